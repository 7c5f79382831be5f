// A task whose pages a test creates, activates, edits, undoes and redoes through the manager.
#pragma once

#include <string>
#include <vector>

#include <Task/Core/Language.h>
#include <Task/Execution/ExecutionEngine.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "../blockdata/common.h"
#include "kit/engine.h"
#include "kit/undo.h"

namespace wam {

using Area = CvxwWorkAreaManager::Area;

class ManagerTest : public blockdata::BlockDataTest {
protected:
    // The pages are edited as the user's commands and the plug-ins do it: outside the task lock.
    void SetUp() override
    {
        blockdata::BlockDataTest::SetUp();
        if (task && task->IsLocked())
            Exit();
    }
    void TearDown() override
    {
        for (const auto& page : engines)
            page->SetExecutionEngine(nullptr);
        engines.clear();
        blockdata::BlockDataTest::TearDown();
    }
    CvxwWorkAreaManager* M() { return task->GetWorkAreaManager(); }
    Area Create(const char16_t* name, bool activate = false)
    {
        return M()->CreateWorkArea(name, u"", false, false, activate);
    }
    // The pages' names in list order, the active one marked with '*'.
    std::string Pages()
    {
        std::string out;
        const Area active = M()->GetActiveWorkArea();
        for (size_t i = 0; i < M()->GetWorkAreaCount(); ++i) {
            const Area page = M()->GetWorkArea(i);
            if (!out.empty())
                out += ' ';
            out += tq::ToUtf8(page->GetName());
            if (page == active)
                out += '*';
        }
        return out;
    }
    size_t Actions() { return task->GetUndoStack()->GetCount(); }
    bool Undo() { return tqkit::UndoInLock(*task); }
    bool Redo() { return tqkit::UndoInLock(*task, true); }
    // Undo (redo) inside the task lock taken without waiting for a run to end.
    void UndoDuringRun(bool redo = false)
    {
        ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false));
        if (redo)
            task->GetUndoStack()->Redo();
        else
            task->GetUndoStack()->Undo();
        task->DoModifyExit(0, 0, false);
    }
    // The active page runs on the test's engine until the fixture ends.
    void Run(const Area& page)
    {
        page->SetExecutionEngine(&running);
        engines.push_back(page);
        running.StartRun();
    }
    // What the hints since the last Clear said: "active" (a change of the active page, for all
    // pages), "block" (the current block), "added", "removed".
    std::vector<std::string> HintKinds()
    {
        std::vector<std::string> out;
        for (const auto& hint : listener.Hints()) {
            if (hint->m_NewActiveWorkArea)
                out.push_back("active");
            if (hint->m_CurrentBlockChanged)
                out.push_back("block");
            if (hint->m_AddedWorkArea)
                out.push_back("added");
            if (hint->m_RemovedWorkArea)
                out.push_back("removed");
        }
        return out;
    }

    tqkit::RunStateEngine running;
    std::vector<Area> engines;
};

}  // namespace wam
