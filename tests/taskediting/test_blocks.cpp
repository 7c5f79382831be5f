// Block edits as edit-undo-redo scenarios over a list A, B, C with C current, and the edges that
// record nothing.
#include "common.h"

using namespace taskediting;

namespace {

using Order_ = std::vector<tq::wstring>;

struct State {
    Order_ order;
    tq::wstring current;
};

struct Scenario {
    const char* name;
    std::function<bool()> edit;
    State afterEdit;
    State afterUndo;
    // Redo makes current what undo took away; unset: as after the edit.
    State afterRedo{{u"-"}, u"-"};
};

class BlockEditTest : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        ASSERT_TRUE(Insert(u"A"));
        ASSERT_TRUE(Insert(u"B"));
        ASSERT_TRUE(Insert(u"C"));
        listener.Clear();
    }
    State Now() { return State{Order(), Current()}; }
    void Expect(const State& want, const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(Order(), want.order);
        EXPECT_EQ(Current(), want.current);
    }
    bool Move(const char16_t* name, const char16_t* after)
    {
        CvxwEBlock* block = Named(name);
        CvxwEBlock* predecessor = after ? Named(after) : nullptr;
        return Command([&] { return task->DoMoveBlock(block, predecessor); });
    }
};

}  // namespace

TEST_F(BlockEditTest, EachEditIsOneEntryThatUndoAndRedoReplay)
{
    const Scenario scenarios[] = {
        {"insert after the current block",
         [this] { return Insert(u"X") != nullptr; },
         {{u"A", u"B", u"C", u"X"}, u"X"},
         {{u"A", u"B", u"C"}, u"C"}},
        {"insert after a given block, not made current",
         [this] {
             CvxwEBlock* const after = Named(u"A");
             return Insert(u"X", false, &after) != nullptr;
         },
         {{u"A", u"X", u"B", u"C"}, u"C"},
         // Undo makes the block that followed the removed one current.
         {{u"A", u"B", u"C"}, u"B"},
         {{u"A", u"X", u"B", u"C"}, u"X"}},
        {"delete the current (last) block",
         [this] { return Command([&] { return task->DoDeleteBlock(nullptr); }); },
         {{u"A", u"B"}, u"B"},
         {{u"A", u"B", u"C"}, u"C"}},
        {"delete a middle block",
         [this] {
             CvxwEBlock* b = Named(u"B");
             return Command([&] { return task->DoDeleteBlock(b); });
         },
         {{u"A", u"C"}, u"C"},
         {{u"A", u"B", u"C"}, u"B"}},
        {"move after the last block",
         [this] { return Move(u"A", u"C"); },
         {{u"B", u"C", u"A"}, u"C"},
         {{u"A", u"B", u"C"}, u"C"}},
        {"move first",
         [this] { return Move(u"C", nullptr); },
         {{u"C", u"A", u"B"}, u"C"},
         {{u"A", u"B", u"C"}, u"C"}},
        {"remove all",
         [this] {
             return Command([&] {
                 task->DoRemoveAllBlocks();
                 return true;
             });
         },
         {{}, u""},
         {{u"A", u"B", u"C"}, u""}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        TearDown();
        SetUp();
        const size_t entries = Entries();
        ASSERT_TRUE(scenario.edit());
        EXPECT_EQ(Entries(), entries + 1);
        Expect(scenario.afterEdit, "edit");
        Undo();
        Expect(scenario.afterUndo, "undo");
        Redo();
        Expect(scenario.afterRedo.current == u"-" ? scenario.afterEdit : scenario.afterRedo, "redo");
        EXPECT_FALSE(task->IsTransactionOpen());
    }
}

TEST_F(BlockEditTest, InsertingWithoutCurrentBlockGoesFirstAndDeletingTheOnlyBlockLeavesNoneCurrent)
{
    ASSERT_TRUE(Command([&] {
        task->DoRemoveAllBlocks();
        return true;
    }));
    ASSERT_TRUE(Insert(u"First", false));
    ASSERT_TRUE(Insert(u"Second", false));
    EXPECT_EQ(Order(), (Order_{u"Second", u"First"}));
    EXPECT_EQ(Current(), u"");
    ASSERT_TRUE(Command([&] { return task->DoDeleteBlock(Named(u"First")); }));
    ASSERT_TRUE(Command([&] { return task->DoDeleteBlock(Named(u"Second")); }));
    EXPECT_EQ(Current(), u"");
    EXPECT_FALSE(Command([&] { return task->DoDeleteBlock(nullptr); }));
}

TEST_F(BlockEditTest, MoveUndoAndRedoSendOneMovedHintEach)
{
    const auto moved = [](CvxwUpdateHint* hint) { return hint->m_MovedBlock != nullptr; };
    ASSERT_TRUE(Move(u"A", u"B"));
    EXPECT_EQ(CountHints(moved), 1u);
    Undo();
    EXPECT_EQ(CountHints(moved), 2u);
    Redo();
    EXPECT_EQ(CountHints(moved), 3u);
    EXPECT_EQ(Order(), (Order_{u"B", u"A", u"C"}));
}

TEST_F(BlockEditTest, AMoveOntoItselfOrAfterAStrangerRecordsNothing)
{
    const size_t entries = Entries();
    EXPECT_TRUE(Move(u"B", u"B"));
    // A block of the page that is not listed.
    blocks::Block stranger = vxwRunCreateBlockJob(dynamic_cast<CvxwEBlockInfo*>(Info(kFull)), area);
    ASSERT_TRUE(stranger);
    CvxwEBlock* b = Named(u"B");
    EXPECT_FALSE(Command([&] { return task->DoMoveBlock(b, stranger.get()); }));
    EXPECT_EQ(Entries(), entries);
    EXPECT_EQ(Order(), (Order_{u"A", u"B", u"C"}));
    EXPECT_EQ(CountHints([](CvxwUpdateHint* hint) { return hint->m_MovedBlock != nullptr; }), 0u);
}

TEST_F(BlockEditTest, MakingTheCurrentBlockCurrentSendsNoHint)
{
    const auto currentHints = [&] {
        return CountHints([](CvxwUpdateHint* hint) { return hint->m_CurrentBlockChanged; });
    };
    EXPECT_FALSE(Command([&] { return task->InternalMakeCurrentBlock(Named(u"C")); }));
    EXPECT_EQ(currentHints(), 0u);
    EXPECT_TRUE(Command([&] { return task->InternalMakeCurrentBlock(Named(u"A")); }));
    EXPECT_EQ(currentHints(), 1u);
}

TEST_F(BlockEditTest, AnUnknownTypeInAStreamInsertsNothingAndLeavesNoTransactionOpen)
{
    CtqComPtr<ItqStream> stream;
    stream.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(stream.get(), nullptr, kvxwStreamWriting);
        out << kFull << kUnknown;
    }
    CtqStreamBase::RewindAll(stream.get());
    const size_t entries = Entries();
    EXPECT_FALSE(Command(
        [&] { return task->DoInsertBlock(nullptr, &GUID_NULL, stream.get(), 0, nullptr, true, nullptr, nullptr); }));
    EXPECT_FALSE(task->IsTransactionOpen());
    EXPECT_EQ(Entries(), entries);
    EXPECT_EQ(Order(), (Order_{u"A", u"B", u"C"}));
    // The next edit is an entry of its own.
    ASSERT_TRUE(Insert(u"X"));
    EXPECT_EQ(Entries(), entries + 1);
}

TEST_F(BlockEditTest, AnUndoneDeleteKeepsTheVeryBlockAndTrimmingReleasesIt)
{
    CtqComPtr<CvxwEBlock> b(Named(u"B"));
    ASSERT_TRUE(Command([&] { return task->DoDeleteBlock(b.get()); }));
    Undo();
    EXPECT_EQ(Named(u"B"), b.get());
    EXPECT_EQ(list->GetPreviousBlock(b.get()), Named(u"A"));
    Redo();
    b = nullptr;
    ASSERT_TRUE(Enter());
    task->GetUndoStack()->Clear();
    Exit();
    EXPECT_EQ(Order(), (Order_{u"A", u"C"}));
}
