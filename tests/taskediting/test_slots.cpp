// The block and blocklet operations of the task interface, called through the chain as a plug-in
// or a host calls them: each answers null and foreign arguments as its contract says, maps its
// edit's outcome to S_OK or S_FALSE, and block streams written by one operation insert again by
// another.
#include "slots.h"

using namespace taskediting;


TEST_F(SlotTest, EachOperationMapsItsEditAndItsNullOrForeignArguments)
{
    // An object that is no framework block.
    tqkit::TaskElement foreign;
    // Callers hand in whatever they hold: only its IUnknown part is asked.
    IvxwEBlock* stranger = reinterpret_cast<IvxwEBlock*>(foreign.Unknown());
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
        Order_ order;
        tq::wstring current;
        size_t entries;
    } rows[] = {
        {"current block made current again", [&] { return api().SetCurrentBlock(Api(c)); }, S_FALSE,
         {u"A", u"B", u"C"}, u"C", 0},
        {"another block made current", [&] { return api().SetCurrentBlock(Api(a)); }, S_OK, {u"A", u"B", u"C"},
         u"A", 0},
        {"no current block", [&] { return api().SetCurrentBlock(nullptr); }, S_OK, {u"A", u"B", u"C"}, u"", 0},
        {"a foreign block made current", [&] { return api().SetCurrentBlock(stranger); }, S_FALSE,
         {u"A", u"B", u"C"}, u"C", 0},
        {"a block of the page outside its list made current",
         [&] {
             const blocks::Block unlisted = vxwRunCreateBlockJob(dynamic_cast<CvxwEBlockInfo*>(Info(kFull)), area);
             return unlisted ? api().SetCurrentBlock(Api(unlisted.get())) : E_UNEXPECTED;
         },
         S_FALSE, {u"A", u"B", u"C"}, u"C", 0},
        {"delete a block", [&] { return api().DeleteBlock(Api(b)); }, S_OK, {u"A", u"C"}, u"C", 1},
        {"delete the current block", [&] { return api().DeleteBlock(nullptr); }, S_OK, {u"A", u"B"}, u"B", 1},
        {"delete a foreign block", [&] { return api().DeleteBlock(stranger); }, S_FALSE, {u"A", u"B", u"C"}, u"C",
         0},
        {"delete without a current blocklet", [&] { return api().DeleteBlocklet(nullptr); }, S_FALSE,
         {u"A", u"B", u"C"}, u"C", 0},
        {"move after the last block", [&] { return api().MoveBlock(Api(a), Api(c)); }, S_OK, {u"B", u"C", u"A"},
         u"C", 1},
        {"move first", [&] { return api().MoveBlock(Api(c), nullptr); }, S_OK, {u"C", u"A", u"B"}, u"C", 1},
        {"move no block", [&] { return api().MoveBlock(nullptr, Api(a)); }, S_FALSE, {u"A", u"B", u"C"}, u"C", 0},
        {"move onto itself", [&] { return api().MoveBlock(Api(b), Api(b)); }, S_OK, {u"A", u"B", u"C"}, u"C", 0},
        {"move after a foreign block", [&] { return api().MoveBlock(Api(b), stranger); }, S_FALSE,
         {u"A", u"B", u"C"}, u"C", 0},
        {"mark no block", [&] { return api().MarkBlockForExecution(nullptr); }, S_FALSE, {u"A", u"B", u"C"}, u"C",
         0},
        {"a blocklet of no type", [&] { return api().InsertBlocklet(&GUID_NULL, Api(c), 0, nullptr); }, S_FALSE,
         {u"A", u"B", u"C"}, u"C", 0},
        {"a current blocklet that is no blocklet", [&] { return api().SetCurrentBlocklet(foreign.Unknown()); },
         E_INVALIDARG, {u"A", u"B", u"C"}, u"C", 0},
        {"a stream that holds nothing",
         [&] {
             IvxwEBlock* made = nullptr;
             return api().InsertBlockFromStream(nullptr, nullptr, &made);
         },
         E_POINTER, {u"A", u"B", u"C"}, u"C", 0},
        {"write no block", [&] { return api().WriteBlockForClipboard(nullptr, tqkit::NewStream().get()); },
         E_POINTER, {u"A", u"B", u"C"}, u"C", 0},
        {"insert a type first, not made current",
         [&] {
             return api().InsertBlockWithWorkAreaCheck(&kFull, nullptr, 0, FALSE, nullptr, 0, FALSE, nullptr,
                                                       nullptr, nullptr, nullptr);
         },
         S_OK, {u"Step A", u"A", u"B", u"C"}, u"C", 1},
        {"insert looped by a controller that is no block",
         [&] {
             return api().InsertBlockWithWorkAreaCheck(&kFull, nullptr, 0, TRUE, nullptr, 0, FALSE, nullptr,
                                                       foreign.Unknown(), nullptr, nullptr);
         },
         S_FALSE, {u"A", u"B", u"C"}, u"C", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        const size_t entries = Entries();
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(Order(), row.order);
        EXPECT_EQ(Current(), row.current);
        EXPECT_EQ(Entries(), entries + row.entries);
        EXPECT_FALSE(task->IsTransactionOpen());
        EXPECT_FALSE(task->InCommand());
    }
}

TEST_F(SlotTest, TheCurrentBlockIsHandedOutReferencedAndItsChangeIsToldToTheHostOnlyWhenItChanged)
{
    IvxwEBlock* current = nullptr;
    ASSERT_EQ(api().GetCurrentBlock(&current), S_OK);
    EXPECT_EQ(current, Api(c));
    current->Release();
    EXPECT_EQ(api().GetCurrentBlock(nullptr), E_POINTER);

    const size_t engineTold = EngineChangesFor(a);
    const size_t told = task->HostNotifications().size();
    EXPECT_EQ(api().SetCurrentBlock(Api(c)), S_FALSE);
    EXPECT_EQ(task->HostNotifications().size(), told);
    EXPECT_EQ(api().SetCurrentBlock(Api(a)), S_OK);
    const std::vector<DWORD> after = task->HostNotifications();
    ASSERT_GT(after.size(), told);
    EXPECT_NE(after.back() & 1024, 0u);
    // The current block changes without the engine.
    EXPECT_EQ(EngineChangesFor(a), engineTold);
}

TEST_F(SlotTest, InsertingThroughTheChainIsOneEntryAndHandsTheNewElementOut)
{
    // After the current block.
    IvxwEBlock* made = nullptr;
    size_t entries = Entries();
    ASSERT_EQ(api().InsertBlockAfterCurrent(&kFull, 0, TRUE, &made), S_OK);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(list->GetLastBlock(), CvxwEBlock::FromUnknown(made).get());
    EXPECT_EQ(Entries(), entries + 1);
    made->Release();

    // A blocklet into a block, made current there.
    IUnknown* blocklet = nullptr;
    entries = Entries();
    ASSERT_EQ(api().InsertBlocklet(&kBlocklet, Api(a), 0, &blocklet), S_OK);
    ASSERT_NE(blocklet, nullptr);
    CtqComPtr<IvxwEBlocklet> current;
    a->GetCurrentBlocklet(&current);
    EXPECT_EQ(CvxwEBlocklet::FromUnknown(current.get()), CvxwEBlocklet::FromUnknown(blocklet));
    EXPECT_EQ(Entries(), entries + 1);
    // Its block made current with it; then deleted as one entry.
    EXPECT_EQ(api().SetCurrentBlocklet2(nullptr, blocklet), S_OK);
    EXPECT_EQ(Current(), u"A");
    EXPECT_EQ(api().DeleteBlocklet(blocklet), S_OK);
    current = nullptr;
    a->GetCurrentBlocklet(&current);
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(Entries(), entries + 2);
    blocklet->Release();
}

TEST_F(SlotTest, AWrittenBlockStreamInsertsACopyAfterTheGivenBlockAsOneEntry)
{
    const CtqComPtr<ItqStream> stream = StreamOf(a);
    const tqkit::Bytes head = tqkit::Header() + tqkit::Guid(task->m_TaskGuid) + tqkit::Guid(kFull);
    const tqkit::Bytes written = tqkit::AllBytes(stream.get());
    ASSERT_GE(written.size(), head.size());
    EXPECT_EQ(tqkit::Bytes(written.begin(), written.begin() + head.size()), head);

    size_t entries = Entries();
    IvxwEBlock* made = nullptr;
    BYTE inserted = 0;
    ASSERT_EQ(api().InsertBlockFromStream3(stream.get(), Api(b), &made, nullptr, &inserted), S_OK);
    EXPECT_EQ(inserted, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Order(), (Order_{u"A", u"B", u"A", u"C"}));
    EXPECT_EQ(Entries(), entries + 1);
    CtqComPtr<CvxwEBlock> copy = CvxwEBlock::FromUnknown(made);
    made->Release();
    EXPECT_NE(copy.get(), a);
    EXPECT_FALSE(IsEqualGUID(copy->m_BlockID, a->m_BlockID));
    EXPECT_EQ(Current(), u"A");
    EXPECT_EQ(list->GetPreviousBlock(copy.get()), b);

    // Without a predecessor: first.
    entries = Entries();
    ASSERT_EQ(api().InsertBlockFromStream(stream.get(), nullptr, nullptr), S_OK);
    EXPECT_EQ(Order(), (Order_{u"A", u"A", u"B", u"A", u"C"}));
    EXPECT_NE(list->m_Blocks.front().get(), a);
    EXPECT_EQ(Entries(), entries + 1);

    // A stream of a type no plug-in registered inserts nothing.
    const CtqComPtr<ItqStream> unknown = tqkit::NewStream();
    {
        CvxwOutStream out(unknown.get(), nullptr, kvxwStreamWriting);
        out << task->m_TaskGuid << kUnknown;
    }
    HRESULT result = E_FAIL;
    entries = Entries();
    EXPECT_EQ(api().InsertBlockWithWorkAreaCheck(&GUID_NULL, unknown.get(), 0, TRUE, nullptr, 0, FALSE, nullptr,
                                                 nullptr, nullptr, &result),
              S_FALSE);
    EXPECT_EQ(Entries(), entries);
    EXPECT_FALSE(task->IsTransactionOpen());
}

TEST_F(SlotTest, MarkingABlockTellsTheEngineAndLeavesTheBlockWaiting)
{
    const size_t told = EngineChangesFor(b);
    ASSERT_EQ(api().MarkBlockForExecution(Api(b)), S_OK);
    EXPECT_EQ(EngineChangesFor(b), told + 1);
    EXPECT_EQ(b->m_ExecutionState.load(), 2u);
    EXPECT_TRUE(task->m_BlockAwaitsExecution.load());
    EXPECT_EQ(Order(), (Order_{u"A", u"B", u"C"}));
}
