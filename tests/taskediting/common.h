// Helpers of the editing tests: the blocklet fixture (kit blocks and blocklets, a quiet engine)
// with edits made as one command each, undo and redo, and the block order and current block by
// name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>

#include "../blocklets/common.h"
#include "kit/undo.h"

namespace taskediting {

using blocks::kFull;
using blocks::kUnknown;
using blocklets::kBlocklet;

class EditTest : public blocklets::BlockletTest {
protected:
    // The edit as one command, as the task interface makes it.
    template <class F>
    auto Command(F&& edit)
    {
        EXPECT_TRUE(Enter());
        auto result = edit();
        Exit();
        return result;
    }
    void Undo() { ASSERT_TRUE(tqkit::UndoInLock(*task)); }
    void Redo() { ASSERT_TRUE(tqkit::UndoInLock(*task, true)); }
    // A new block of the kit's type after the predecessor (none given: after the current block),
    // named; null when nothing was inserted.
    CvxwEBlock* Insert(const tq::wstring& name, bool makeCurrent = true, CvxwEBlock* const* after = nullptr,
                       const GUID& type = kFull)
    {
        CvxwEBlock* made = nullptr;
        const bool inserted = Command(
            [&] { return task->DoInsertBlock(nullptr, &type, nullptr, 0, after, makeCurrent, &made, nullptr); });
        CtqComPtr<CvxwEBlock> held;
        held.Attach(made);
        if (!inserted || !held)
            return nullptr;
        held->SetNameRaw(name.c_str());
        return held.get();
    }
    std::vector<tq::wstring> Order() { return Names(); }
    std::vector<tq::wstring> Names()
    {
        std::vector<tq::wstring> out;
        for (const auto& block : list->m_Blocks)
            out.push_back(block->GetNameText());
        return out;
    }
    tq::wstring Current()
    {
        CtqSingleLock lock(task->GetWorkAreaManager()->m_Lock);
        return area->m_ActiveBlock ? area->m_ActiveBlock->GetNameText() : tq::wstring();
    }
    CvxwEBlock* Named(const tq::wstring& name)
    {
        for (const auto& block : list->m_Blocks)
            if (block->GetNameText() == name)
                return block.get();
        return nullptr;
    }
    size_t CountHints(const std::function<bool(CvxwUpdateHint*)>& kind)
    {
        size_t n = 0;
        for (const auto& hint : listener.Hints())
            if (kind(hint.get()))
                ++n;
        return n;
    }
    size_t Entries() { return task->GetUndoStack()->GetCount(); }
};

}  // namespace taskediting
