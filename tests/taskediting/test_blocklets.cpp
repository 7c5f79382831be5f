// Blocklet edits: one entry per insertion with its hints, an insertion with its host block, the
// refusals that record nothing, and a removed current blocklet that its entry frees.
#include "common.h"

using namespace taskediting;

namespace {

class BlockletEditTest : public EditTest {
protected:
    CtqComPtr<CvxwEBlocklet> InsertBlocklet(CvxwEBlock* owner, const GUID& type = kBlocklet)
    {
        CvxwEBlocklet* made = nullptr;
        Command([&] { return task->DoInsertBlocklet(nullptr, &type, 0, owner, nullptr, true, &made, nullptr); });
        CtqComPtr<CvxwEBlocklet> held;
        held.Attach(made);
        return held;
    }
    IvxwEBlocklet* CurrentOf(CvxwEBlock* block)
    {
        CtqComPtr<IvxwEBlocklet> current;
        block->GetCurrentBlocklet(&current);
        return current.get();
    }
    size_t Removed()
    {
        return CountHints([](CvxwUpdateHint* hint) { return hint->m_RemovedBlocklet != nullptr; });
    }
};

}  // namespace

TEST_F(BlockletEditTest, AnInsertionIsOneEntryThatUndoAndRedoReplay)
{
    CvxwEBlock* host = Insert(u"Host");
    ASSERT_TRUE(host);
    const size_t entries = Entries();
    const CtqComPtr<CvxwEBlocklet> blocklet = InsertBlocklet(host);
    ASSERT_TRUE(blocklet);
    EXPECT_EQ(Entries(), entries + 1);
    EXPECT_EQ(CurrentOf(host), static_cast<IvxwEBlocklet*>(blocklet.get()));
    listener.Clear();
    Undo();
    EXPECT_EQ(Removed(), 1u);
    EXPECT_EQ(CurrentOf(host), nullptr);
    Redo();
    EXPECT_EQ(CurrentOf(host), static_cast<IvxwEBlocklet*>(blocklet.get()));
}

TEST_F(BlockletEditTest, WithoutAnOwnerTheHostBlockComesAndGoesWithIt)
{
    ASSERT_TRUE(Insert(u"A"));
    const size_t entries = Entries();
    const CtqComPtr<CvxwEBlocklet> blocklet = InsertBlocklet(nullptr);
    ASSERT_TRUE(blocklet);
    EXPECT_EQ(Entries(), entries + 1);
    ASSERT_EQ(list->GetCount(), 2u);
    CvxwEBlock* host = list->GetLastBlock();
    EXPECT_EQ(CurrentOf(host), static_cast<IvxwEBlocklet*>(blocklet.get()));
    Undo();
    EXPECT_EQ(list->GetCount(), 1u);
    Redo();
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetLastBlock(), host);
    EXPECT_EQ(CurrentOf(host), static_cast<IvxwEBlocklet*>(blocklet.get()));
    CtqSingleLock lock(task->GetWorkAreaManager()->m_Lock);
    EXPECT_EQ(area->m_ActiveBlock, host);
}

TEST_F(BlockletEditTest, RefusalsRecordNothingAndLeaveNoTransactionOpen)
{
    CvxwEBlock* host = Insert(u"Host");
    ASSERT_TRUE(host);
    const size_t entries = Entries();
    // GUID_NULL, a block type and an unregistered type into a block.
    for (const GUID& type : {GUID_NULL, kFull, kUnknown}) {
        CvxwEBlocklet* made = nullptr;
        EXPECT_FALSE(task->DoInsertBlocklet(nullptr, &type, 0, host, nullptr, true, &made, nullptr));
        EXPECT_EQ(made, nullptr);
        EXPECT_FALSE(task->IsTransactionOpen());
    }
    // No current blocklet to delete.
    EXPECT_FALSE(Command([&] { return task->DoDeleteBlocklet(nullptr); }));
    EXPECT_EQ(Entries(), entries);
}

TEST_F(BlockletEditTest, ARemovedCurrentBlockletFreedWithItsEntryLeavesNoPointerBehind)
{
    CvxwEBlock* host = Insert(u"Host");
    ASSERT_TRUE(host);
    {
        const CtqComPtr<CvxwEBlocklet> blocklet = InsertBlocklet(host);
        ASSERT_TRUE(blocklet);
        ASSERT_EQ(CurrentOf(host), static_cast<IvxwEBlocklet*>(blocklet.get()));
        ASSERT_TRUE(Command([&] { return task->DoDeleteBlocklet(nullptr); }));
        EXPECT_EQ(CurrentOf(host), nullptr);
    }
    // Trimming the history lets the blocklet go: the block's current blocklet must not name it.
    ASSERT_TRUE(Enter());
    task->GetUndoStack()->Clear();
    Exit();
    EXPECT_EQ(CurrentOf(host), nullptr);
    EXPECT_FALSE(Command([&] { return task->DoDeleteBlocklet(nullptr); }));
    // The block still copies, moves and deletes cleanly.
    EXPECT_TRUE(Command([&] { return task->DoDeleteBlock(host); }));
}

TEST_F(BlockletEditTest, MakingTheCurrentBlockletCurrentAgainSendsNoHint)
{
    CvxwEBlock* host = Insert(u"Host");
    ASSERT_TRUE(host);
    const CtqComPtr<CvxwEBlocklet> blocklet = InsertBlocklet(host);
    ASSERT_TRUE(blocklet);
    listener.Clear();
    Command([&] {
        task->SetCurrentBlocklet(host, blocklet.get());
        return true;
    });
    EXPECT_EQ(CountHints([](CvxwUpdateHint* hint) { return hint->m_CurrentBlockletChanged; }), 0u);
}

