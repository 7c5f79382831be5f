// Blocks saved and read back: through a work area whose blocks moved, as a user-defined step, as
// a new copy next to a context block, and as a snapshot read back into the same live block (its
// outputs kept, an external input restored); the loop-controller links that a stored index must
// not make; and the type's name for a block stored without one.
#include <algorithm>
#include <cstring>

#include "common.h"

using namespace blockstream;

namespace {

// Names come from the resolved m_LoopController pointer, not from the stored index, so the result
// shows what loading really linked. There is one entry per block in list order, with "-" for a
// block without a controller.
std::vector<std::string> Controllers(CvxwBlockList* list)
{
    std::vector<std::string> out;
    for (const auto& block : list->m_Blocks)
        out.push_back(block->m_LoopController ? tq::ToUtf8(block->m_LoopController->GetNameText()) : "-");
    return out;
}

}  // namespace

class BlockRoundTripTest : public BlockStreamTest {
protected:
    // The pointer returned is raw. A test that erases the block from the list and goes on using it
    // must first take a reference of its own.
    CvxwEBlock* Named(const char16_t* name, const GUID& type = kFull)
    {
        CvxwEBlock* block = Append(type);
        block->SetNameRaw(name);
        return block;
    }
    // A failed write is recorded with EXPECT because gtest's ASSERT macros can't be used in a
    // function that returns a value. The bytes are returned even then.
    tqkit::Bytes SavedList(CvxwBlockList* from)
    {
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            // The inner scope destroys the out stream before the bytes are collected from the
            // root.
            CvxwOutStream out(root, nullptr, kvxwStreamWriting);
            EXPECT_EQ(from->DoWrite(out), S_OK);
        }
        return tqkit::PluginKitTest::Committed(root);
    }
};

// The list starts as First 0, Loop 1, Looped 2, Inner 3 and becomes Loop 0, Looped 1, Inner 2,
// First 3. Looped's controller index thus goes from 1 to 0 and Inner's from 2 to 1, while the
// controllers themselves stay the same.
TEST_F(BlockRoundTripTest, MovedBlocksStoreOtherIndexesButKeepTheirLinks)
{
    CvxwEBlock* first = Named(u"First");
    CvxwEBlock* controller = Named(u"Loop");
    CvxwEBlock* looped = Named(u"Looped");
    CvxwEBlock* inner = Named(u"Inner");
    ASSERT_TRUE(looped->SetLoopController(controller));
    ASSERT_TRUE(inner->SetLoopController(looped));
    const tqkit::Bytes before = SavedList(list);
    EXPECT_EQ(looped->m_LoopControllerIndex, 1);
    // The first block moves to the end: every stored index changes.
    CtqComPtr<CvxwEBlock> keep(first);
    list->Erase(first);
    // The last block is looked up after the erase, so it is Inner, and First lands behind it at
    // position 3.
    list->Insert(list->GetLastBlock(), first);
    const tqkit::Bytes after = SavedList(list);
    EXPECT_EQ(looped->m_LoopControllerIndex, 0);
    EXPECT_EQ(inner->m_LoopControllerIndex, 1);
    EXPECT_NE(before, after);

    CtqComPtr<CTQComObject<CvxwWorkArea>> copy = task->GetWorkAreaManager()->CreateWorkArea(u"Copy", u"", false);
    CtqComPtr<CtqMemoryStream> stored = Loaded(after);
    {
        CvxwInStream in(stored, nullptr, kvxwStreamReading);
        ASSERT_EQ(copy->m_BlockList->DoRead(in), S_OK);
    }
    // Links are made in this second pass: an index can become a pointer only once the block it
    // names is in the list.
    ASSERT_EQ(copy->m_BlockList->PostLoadFromStorage(0, stored, kvxwStreamReading), S_OK);
    EXPECT_EQ(Controllers(copy->m_BlockList), (std::vector<std::string>{"-", "Loop", "Looped", "-"}));
    // The link has two sides. Loading must also enter Looped in Loop's own set, not just set the
    // pointer.
    EXPECT_TRUE(copy->m_BlockList->GetBlockFromIndex(0)->GetLoopedBlocks().count(copy->m_BlockList->GetBlockFromIndex(1)));
    copy->m_BlockList->Clear();
}

TEST_F(BlockRoundTripTest, AControllerThatIsNotListedIsStoredAsNone)
{
    Block controller = Make(kFull);
    list->Insert(nullptr, controller);
    CvxwEBlock* looped = Named(u"Looped");
    ASSERT_TRUE(looped->SetLoopController(controller));
    // Gone from the list (deleted, still alive): it has no position to store.
    list->Erase(controller);
    Block reader = Make(kFull);
    list->Insert(nullptr, reader);
    ASSERT_EQ(ReadInto(reader, WrittenBlock(looped)), S_OK);
    // Writing sets the index on the source block as well, so -1, meaning no controller, is checked
    // on both the writer and the reader.
    EXPECT_EQ(looped->m_LoopControllerIndex, -1);
    EXPECT_EQ(reader->m_LoopControllerIndex, -1);
    reader->PostLoadFromStorage2(0, nullptr, kvxwStreamReading);
    EXPECT_EQ(reader->m_LoopController, nullptr);
    // looped still points at the erased controller, so the link is undone while the local
    // reference keeps that controller alive.
    looped->SetLoopController(nullptr);
}

TEST_F(BlockRoundTripTest, AStoredIndexThatWouldCloseTheChainLeavesTheBlockUnlooped)
{
    CvxwEBlock* outer = Named(u"Outer");
    CvxwEBlock* block = Named(u"Block");
    ASSERT_TRUE(outer->SetLoopController(block));
    struct Case {
        const char* what;
        int32_t index;
    };
    // Outer is at 0 and Block at 1, and Block already controls Outer. Index 1 would make Block its
    // own controller, index 0 would close the ring Block, Outer, Block, and 7 lies past the end of
    // a two-block list.
    const Case cases[] = {{"the block itself", 1}, {"a block it loops", 0}, {"no block", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages from the previous case are dropped, otherwise its report would satisfy the
        // check below.
        Monitor().Clear();
        block->m_LoopControllerIndex = c.index;
        // A refused link is reported to the monitor but does not fail the load: the result stays
        // S_OK.
        EXPECT_EQ(block->PostLoadFromStorage2(0, nullptr, kvxwStreamReading), S_OK);
        EXPECT_EQ(block->m_LoopController, nullptr);
        EXPECT_TRUE(Reported(u"Unable to get streamed loop controller."));
    }
    EXPECT_EQ(outer->m_LoopController, block);
    outer->SetLoopController(nullptr);
}

TEST_F(BlockRoundTripTest, AUserStepReloadsWithoutItsController)
{
    CvxwEBlock* controller = Named(u"Loop");
    CvxwEBlock* looped = Named(u"Looped");
    ASSERT_TRUE(looped->SetLoopController(controller));
    looped->m_SavedAsUserStep = true;
    CvxwEBlock* reader = Named(u"Reader");
    ASSERT_EQ(ReadInto(reader, WrittenBlock(looped)), S_OK);
    EXPECT_TRUE(reader->m_SavedAsUserStep);
    // Loop is still listed at position 0, so an ordinary save would have stored 0. The -1 is due
    // to the user-step flag alone.
    EXPECT_EQ(reader->m_LoopControllerIndex, -1);
    reader->PostLoadFromStorage2(0, nullptr, kvxwStreamReading);
    EXPECT_EQ(reader->m_LoopController, nullptr);
    looped->SetLoopController(nullptr);
}

TEST_F(BlockRoundTripTest, ANewCopyKeepsItsIdTakesNoBindingsAndLoopsLikeItsNeighbour)
{
    CvxwEBlock* controller = Named(u"Loop");
    CvxwEBlock* context = Named(u"Context");
    CvxwEBlock* next = Named(u"Next");
    ASSERT_TRUE(next->SetLoopController(controller));
    CvxwEBlock* source = Named(u"Source");
    CvxwEData* output = Output(controller, u"Out");
    ASSERT_EQ(Bindable(source, u"Gain")->SetBoundData(AsEData(output)), S_OK);
    const CtqComPtr<ItqStream> stored = WrittenBlock(source);

    Block copy = Make(kFull);
    CvxwEProgrammaticParameter* gain = Bindable(copy, u"Gain");
    const GUID id = copy->m_BlockID;
    // Neither Source nor Context has a controller here. Only Next, the block after Context, is
    // looped, so the Loop controller expected below can come only from that neighbour.
    ASSERT_EQ(ReadInto(copy, stored, kvxwStreamNewCopy, context->GetElementIdentity()), S_OK);
    EXPECT_TRUE(IsEqualGUID(copy->m_BlockID, id));
    EXPECT_FALSE(IsEqualGUID(copy->m_BlockID, source->m_BlockID));
    EXPECT_EQ(Bound(gain), nullptr);
    EXPECT_FALSE(copy->m_JustLoaded);
    // The link only: the inserting code decides on the looped-block set.
    EXPECT_EQ(copy->m_LoopController, controller);
    EXPECT_FALSE(controller->GetLoopedBlocks().count(copy.get()));
    // The pointer is cleared directly because the controller's set never held this copy. The
    // second copy below is in its controller's set and is unlinked through SetLoopController.
    copy->m_LoopController = nullptr;
    next->SetLoopController(nullptr);

    // A stored index is resolved by the read's own first pass instead.
    ASSERT_TRUE(source->SetLoopController(context));
    Block second = Make(kFull);
    ASSERT_EQ(ReadInto(second, WrittenBlock(source), kvxwStreamNewCopy, context->GetElementIdentity()), S_OK);
    EXPECT_EQ(second->m_LoopController, context);
    EXPECT_TRUE(context->GetLoopedBlocks().count(second.get()));
    second->SetLoopController(nullptr);
    source->SetLoopController(nullptr);
}

TEST_F(BlockRoundTripTest, ASnapshotReadBackRestoresTheCoreAndKeepsTheInputObjects)
{
    CvxwEBlock* producer = Named(u"Producer");
    CvxwEBlock* controller = Named(u"Loop");
    CvxwEBlock* block = Named(u"Block");
    CvxwEData* input = Output(producer, u"In");
    ASSERT_TRUE(block->SetLoopController(controller));
    // The null entry checks that an empty input keeps its place: two inputs must come back, the
    // second still null.
    Declare(block, {input, nullptr});
    block->m_PreDelay = 9;
    block->m_UserDescription = u"before";
    const CtqComPtr<ItqStream> snapshot = WrittenBlock(block, kvxwStreamSnapshot);
    block->m_PreDelay = 1;
    block->m_UserDescription = u"after";
    // Emptying the inputs makes sure that the two found after the read were put there by the read.
    Declare(block, {});
    ASSERT_EQ(ReadInto(block, snapshot, kvxwStreamSnapshot), S_OK);
    EXPECT_EQ(block->m_PreDelay, 9u);
    EXPECT_EQ(block->m_UserDescription, u"before");
    ASSERT_EQ(block->m_Inputs.size(), 2u);
    EXPECT_EQ(block->m_Inputs[0].get(), input);
    EXPECT_EQ(block->m_Inputs[1].get(), nullptr);
    // The link is kept in snapshot mode.
    EXPECT_EQ(block->m_LoopController, controller);
    block->SetLoopController(nullptr);
}

// The output objects write and read themselves in place (their element-base part for now).
TEST_F(BlockRoundTripTest, ASnapshotReadBackKeepsTheOutputObjects)
{
    CvxwEBlock* producer = Named(u"Producer");
    CvxwEBlock* block = Named(u"Block");
    CvxwEData* first = Output(block, u"One");
    CvxwEData* second = Output(block, u"Two");
    CvxwEData* input = Output(producer, u"In");
    Declare(block, {input});
    block->m_PreDelay = 9;
    const CtqComPtr<ItqStream> snapshot = WrittenBlock(block, kvxwStreamSnapshot);
    block->m_PreDelay = 1;
    ASSERT_EQ(ReadInto(block, snapshot, kvxwStreamSnapshot), S_OK);
    EXPECT_EQ(block->m_PreDelay, 9u);
    // Addresses are compared, so outputs recreated with equal contents, or returned in another
    // order, would fail.
    EXPECT_EQ(Outputs(block), (std::vector<CvxwEData*>{first, second}));
    ASSERT_EQ(block->m_Inputs.size(), 1u);
    EXPECT_EQ(block->m_Inputs[0].get(), input);
}

// A removed output may still be held elsewhere, so the released object is stood in for by an
// address that was freed: it is looked up by value and never touched.
TEST_F(BlockRoundTripTest, ASnapshotReferenceToAReleasedDataReadsAsNone)
{
    CvxwEBlock* producer = Named(u"Producer");
    CvxwEBlock* block = Named(u"Block");
    CvxwEData* input = Output(producer, u"In");
    Declare(block, {input});
    Tree snapshot = Capture(WrittenBlock(block, kvxwStreamSnapshot));
    Declare(block, {});

    const auto bytesOf = [](uint64_t value) {
        Bytes b(8);
        std::memcpy(b.data(), &value, 8);
        return b;
    };
    // The cast to IvxwData matters: with several base classes, the address of an interface can
    // differ from that of the object, and the search below needs the exact eight bytes that the
    // snapshot holds.
    const Bytes live = bytesOf(reinterpret_cast<uintptr_t>(static_cast<IvxwData*>(AsEData(input))));
    auto* gone = new CvxwBlockInputInfo();
    // The address is turned into a number before the delete, and only that number is used
    // afterwards.
    const uintptr_t freed = reinterpret_cast<uintptr_t>(gone);
    delete gone;
    bool replaced = false;
    for (auto& [name, child] : snapshot.children) {
        if (name != "vxwCore:4.0.0")
            continue;
        const auto at = std::search(child.own.begin(), child.own.end(), live.begin(), live.end());
        ASSERT_NE(at, child.own.end());
        const Bytes stale = bytesOf(freed);
        std::copy(stale.begin(), stale.end(), at);
        replaced = true;
    }
    // Guards against a snapshot without the core segment, where the loop would have changed
    // nothing.
    ASSERT_TRUE(replaced);
    ASSERT_EQ(ReadInto(block, Build(snapshot), kvxwStreamSnapshot), S_OK);
    // The unknown reference does not shorten the list: its slot remains and holds null.
    ASSERT_EQ(block->m_Inputs.size(), 1u);
    EXPECT_EQ(block->m_Inputs[0].get(), nullptr);
    // The live one still reads back as itself.
    Declare(block, {input});
    ASSERT_EQ(ReadInto(block, WrittenBlock(block, kvxwStreamSnapshot), kvxwStreamSnapshot), S_OK);
    ASSERT_EQ(block->m_Inputs.size(), 1u);
    EXPECT_EQ(block->m_Inputs[0].get(), input);
}

TEST_F(BlockRoundTripTest, ABlockStoredWithoutANameTakesItsTypesNameAndANamedOneKeepsItsOwn)
{
    const tq::wstring typeName = Info(kFull)->GetDisplayName();
    // With an empty type name the first case could pass without any name having been filled in.
    ASSERT_FALSE(typeName.empty());
    struct Case {
        const char16_t* stored;
        tq::wstring read;
    };
    for (const Case& c : {Case{u"", typeName}, Case{u"Mine", u"Mine"}}) {
        SCOPED_TRACE(tq::ToUtf8(c.stored));
        CvxwEBlock* source = Named(c.stored);
        // The reader starts with a name that neither case expects, so a read that left the name
        // alone would fail both.
        CvxwEBlock* reader = Named(u"Reader");
        ASSERT_EQ(ReadInto(reader, WrittenBlock(source)), S_OK);
        EXPECT_EQ(reader->GetNameText(), c.read);
    }
}

TEST_F(BlockRoundTripTest, ASnapshotRestoresAnExternalInputFromItsStoredCopy)
{
    CvxwEBlock* block = Named(u"Block");
    const CtqComPtr<CvxwEData> outside = task->DoCreateExternalInputData(datakit::kTypeA, u"Outside");
    ASSERT_TRUE(outside);
    // Having no creator is what makes this data external, unlike the inputs of the other tests,
    // which are outputs of a producer block.
    ASSERT_EQ(outside->GetCreator(), nullptr);
    Declare(block, {outside.get()});
    const CtqComPtr<ItqStream> snapshot = WrittenBlock(block, kvxwStreamSnapshot);
    // The rename comes after the snapshot, so the live object and the stored copy now disagree.
    outside->SetNameRaw(u"Renamed");
    ASSERT_EQ(ReadInto(block, snapshot, kvxwStreamSnapshot), S_OK);
    ASSERT_EQ(block->m_Inputs.size(), 1u);
    // Together these two checks show that the stored copy is read into the existing object: the
    // address is unchanged, yet the name has gone from "Renamed" back to "Outside".
    EXPECT_EQ(block->m_Inputs[0].get(), outside.get());
    EXPECT_EQ(outside->GetNameText(), u"Outside");
}
