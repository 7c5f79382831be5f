// The fixture of the tests of the task interface's block and blocklet operations: a list A, B, C
// with C current, reached through the task's interface chain.
#pragma once

#include "common.h"
#include "kit/element.h"

namespace taskediting {

using Order_ = std::vector<tq::wstring>;
using tqkit::operator+;

inline IvxwEBlock* Api(CvxwEBlock* block)
{
    return static_cast<IvxwEBlock*>(block);
}

// A list A, B, C with C current, reached through the task's interface chain.
class SlotTest : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        ASSERT_TRUE(a = Insert(u"A"));
        ASSERT_TRUE(b = Insert(u"B"));
        ASSERT_TRUE(c = Insert(u"C"));
        listener.Clear();
    }
    // A stream holding the block as the clipboard carries it, written through the chain.
    CtqComPtr<ItqStream> StreamOf(CvxwEBlock* block)
    {
        CtqComPtr<ItqStream> stream = tqkit::NewStream();
        EXPECT_EQ(api().WriteBlockForClipboard(Api(block), stream.get()), S_OK);
        return stream;
    }
    IvxwTask& api() { return task->m_TaskInterface; }
    size_t EngineChangesFor(CvxwEBlock* block)
    {
        CtqSingleLock guard(engine.lock);
        size_t n = 0;
        for (const auto& change : engine.changes)
            if (change.block == block->GetElementIdentity())
                ++n;
        return n;
    }

    CvxwEBlock* a = nullptr;
    CvxwEBlock* b = nullptr;
    CvxwEBlock* c = nullptr;
};

}  // namespace taskediting
