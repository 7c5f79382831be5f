// The in-use bracket, the output order, the array getters and the walks over consumers.
#include "common.h"

using namespace blockdata;
using datakit::kTypeA;
using datakit::kTypeLow;

// Declare opens and closes a whole bracket, so each call states the full input list anew.
// Repeating the same data, tip and label keeps one slot and one consumer entry, and m_InUseChanged
// goes back to false.
TEST_F(BlockDataTest, DeclaringTheSameInputsAgainChangesNothing)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* consumer = Append();
    CvxwEData* voltage = Output(producer, u"Voltage");
    ASSERT_TRUE(voltage);
    Declare(consumer, {voltage});
    EXPECT_TRUE(consumer->m_InUseChanged);
    EXPECT_EQ(voltage->m_Consumers.count(consumer->GetElementIdentity()), 1u);
    EXPECT_TRUE(consumer->m_PendingInputs);

    listener.Clear();
    Declare(consumer, {voltage});
    EXPECT_FALSE(consumer->m_InUseChanged);
    EXPECT_EQ(voltage->m_Consumers.size(), 1u);
    ASSERT_EQ(consumer->m_Inputs.size(), 1u);
    EXPECT_EQ(consumer->m_Inputs[0].get(), voltage);
    EXPECT_FALSE(consumer->m_InUpdateInUseData);
    EXPECT_FALSE(consumer->m_UpdateDataHint);

    // Another tip text is another slot: the hint names the block, the consumers stay.
    consumer->BeginUpdateInUseData();
    consumer->DataIsInput(voltage, GUID_NULL, false, 0, nullptr, false, u"other", u"label", -1);
    // The end of the bracket drops the block's hint, so a reference of the test's own is taken
    // first to read it afterwards.
    CtqComPtr<CvxwUpdateHint> hint = consumer->m_UpdateDataHint;
    consumer->EndUpdateInUseData(true);
    // The flag follows which data are in use, not the slot's text: a new tip leaves it false
    // although the hint lists one changed block.
    EXPECT_FALSE(consumer->m_InUseChanged);
    EXPECT_EQ(hint->m_ChangedBlocks.size(), 1u);

    // Dropping the input takes the block out of the data's consumers.
    Declare(consumer, {});
    EXPECT_TRUE(consumer->m_InUseChanged);
    EXPECT_TRUE(voltage->m_Consumers.empty());
    EXPECT_EQ(Count(u"Already in UpdateInUseData") + Count(u"Data updating hinting is broken."), 0u);
}

TEST_F(BlockDataTest, AnEmptyInputSlotKeepsTheBlockFromBeingComplete)
{
    CvxwEBlock* block = Append();
    // Across these tests the flag ends up true when each slot holds data or there are no slots,
    // and false while a slot is empty.
    block->m_PendingInputs = false;
    Declare(block, {nullptr});
    EXPECT_FALSE(block->m_PendingInputs);
    ASSERT_EQ(block->m_Inputs.size(), 1u);
    IvxwEData** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(block->GetInputs(&array, &count), S_OK);
    ASSERT_EQ(count, 1u);
    // An empty slot keeps its index and is handed out as null, so a caller has to test an element
    // before releasing it.
    EXPECT_EQ(array[0], nullptr);
    CoTaskMemFree(array);

    // More slots than before, outside a load: the block is checked again.
    block->m_PendingInputs = true;
    block->m_JustLoaded = true;
    Declare(block, {nullptr, nullptr});
    EXPECT_FALSE(block->m_PendingInputs);
    EXPECT_FALSE(block->m_JustLoaded);

    Declare(block, {});
    // array still holds the pointer freed above and count is still 1, so these checks show that
    // the getter writes both for an empty list.
    ASSERT_EQ(block->GetInputs(&array, &count), S_OK);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(block->m_PendingInputs);
}

TEST_F(BlockDataTest, BracketMistakesAreReportedAndTheBracketGoesOn)
{
    CvxwEBlock* block = Append();
    block->BeginUpdateInUseData();
    // Brackets do not nest: the second begin brings one report for the open bracket and one for
    // its hint, and a single end then closes everything.
    block->BeginUpdateInUseData();
    EXPECT_EQ(Count(u"Already in UpdateInUseData"), 1u);
    EXPECT_EQ(Count(u"Data updating hinting is broken."), 1u);
    block->EndUpdateInUseData(true);
    EXPECT_FALSE(block->m_InUpdateInUseData);
    EXPECT_FALSE(block->m_UpdateDataHint);
}

TEST_F(BlockDataTest, RequestedOrdersSkipRepeatsAndForeignObjects)
{
    CvxwEBlock* block = Append();
    CvxwEBlock* other = Append();
    CvxwEData* x = Output(block, u"X");
    CvxwEData* y = Output(block, u"Y");
    CvxwEData* z = Output(block, u"Z");
    CvxwEData* foreign = Output(other, u"F");
    ASSERT_TRUE(x && y && z && foreign);
    struct Case {
        const char* name;
        std::vector<CvxwEData*> requested;
        std::vector<CvxwEData*> result;
    };
    // The cases share one block and each starts from the order the last one left. The first turns
    // x, y, z into z, x, y: the second z, the null and the foreign output are skipped, and y,
    // which was not named, follows. The third moves y ahead of z, x.
    const Case cases[] = {
        {"repeats and foreign", {z, foreign, z, nullptr, x}, {z, x, y}},
        {"the same order", {z, x, y}, {z, x, y}},
        {"only one", {y}, {y, z, x}},
        {"nothing", {}, {y, z, x}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<IvxwEData*> array;
        for (CvxwEData* data : c.requested)
            array.push_back(data ? AsEData(data) : nullptr);
        // With no bracket open the order is applied at once, which leaves neither a stored request
        // nor a hint.
        block->ReorderOutputData(array.data(), static_cast<ULONG>(array.size()));
        EXPECT_EQ(Outputs(block), c.result);
        EXPECT_TRUE(block->m_RequestedOutputOrder.empty());
        EXPECT_FALSE(block->m_UpdateDataHint);
    }
    EXPECT_EQ(Outputs(other), std::vector<CvxwEData*>{foreign});

    // Inside a bracket the order waits for its end.
    block->BeginUpdateInUseData();
    IvxwEData* first[] = {AsEData(x)};
    block->ReorderOutputData(first, 1);
    // Still the order left by the last case; the end of the bracket then puts x first and keeps y
    // before z.
    EXPECT_EQ(Outputs(block), (std::vector<CvxwEData*>{y, z, x}));
    block->EndUpdateInUseData(true);
    EXPECT_EQ(Outputs(block), (std::vector<CvxwEData*>{x, y, z}));
}

TEST_F(BlockDataTest, OfferedDataOrderTheOutputsAtTheBracketEnd)
{
    CvxwEBlock* block = Append();
    CvxwEData* a = Output(block, u"A");
    CvxwEData* b = Output(block, u"B");
    CvxwEData* c = Output(block, u"C");
    // The calls outside a bracket are counted until a bracket ends.
    Declare(block, {});
    // The empty bracket above ended the count of the three creating calls, so only the two offers
    // below decide the order.
    block->BeginUpdateInUseData();
    // Offering an output the block already has gives back the same object. C and A are offered in
    // that order, so they lead, and B, not offered, comes after them.
    EXPECT_EQ(Output(block, u"C", kTypeA, AsEData(c)), c);
    EXPECT_EQ(Output(block, u"A", kTypeA, AsEData(a)), a);
    block->EndUpdateInUseData(true);
    EXPECT_EQ(Outputs(block), (std::vector<CvxwEData*>{c, a, b}));
    EXPECT_FALSE(block->m_ExistingDataOffered);
    EXPECT_TRUE(block->m_InUseData.empty());
}

TEST_F(BlockDataTest, ArrayGettersHandOutCountedInterfaces)
{
    CvxwEBlock* block = Append();
    CvxwEData* a = Output(block, u"A");
    CvxwEData* b = Output(block, u"B");
    IvxwEData** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(block->GetOutputs(&array, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(array[0], AsEData(a));
    EXPECT_EQ(array[1], AsEData(b));
    // Each element carries a reference for the caller, and the array itself is a separate COM
    // allocation: release the elements first, then free the array.
    for (ULONG i = 0; i < count; ++i)
        array[i]->Release();
    CoTaskMemFree(array);

    // GUID_NULL asks for no particular type, so the outputs come back as they are, without
    // conversion.
    ASSERT_EQ(block->GetOutputsOfType(&GUID_NULL, 0, &array, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(array[0], AsEData(a));
    for (ULONG i = 0; i < count; ++i)
        array[i]->Release();
    CoTaskMemFree(array);

    // Converted to the type asked for.
    ASSERT_EQ(block->GetOutputsOfType(&kTypeLow, 0, &array, &count), S_OK);
    ASSERT_EQ(count, 2u);
    const CtqComPtr<CvxwEData> low = CvxwEData::FromUnknown(array[0]);
    ASSERT_TRUE(low);
    EXPECT_TRUE(IsEqualGUID(low->GetTypeGuid(), kTypeLow));
    // The converted element is an object of its own that points back to the output it was made
    // from.
    EXPECT_EQ(low->m_TypeAliasSource, a);
    for (ULONG i = 0; i < count; ++i)
        array[i]->Release();
    CoTaskMemFree(array);
}

TEST_F(BlockDataTest, WalksOverACyclicFlowVisitEachBlockOnce)
{
    CvxwEBlock* first = Append();
    CvxwEBlock* second = Append();
    CvxwEData* a = Output(first, u"A");
    CvxwEData* b = Output(second, u"B");
    // A stored task can make each block consume the other's output.
    Declare(second, {a});
    // This closes the ring: first makes a, second reads a and makes b, first reads b. The walk
    // must stop on coming back to first, with a and b collected once each.
    Declare(first, {b});
    std::vector<CtqComPtr<CvxwEData>> collected;
    first->CollectOutputData(collected);
    ASSERT_EQ(collected.size(), 2u);
    EXPECT_EQ(collected[0].get(), a);
    EXPECT_EQ(collected[1].get(), b);

    EXPECT_TRUE(second->HasInputFrom({CtqComPtr<CvxwEData>(a)}));
    // b is second's own output and returns to it only by way of first, which does not count as an
    // input.
    EXPECT_FALSE(second->HasInputFrom({CtqComPtr<CvxwEData>(b)}));
    // Empty declarations undo the ring, so neither block is still a consumer of the other at
    // teardown.
    Declare(first, {});
    Declare(second, {});
}

TEST_F(BlockDataTest, SavedOutputStructureIsRestored)
{
    CvxwEBlock* block = Append();
    CvxwEData* a = Output(block, u"A");
    CvxwEData* b = Output(block, u"B");
    vxwOutputDataTree tree;
    block->GetOutputDataUsers(tree);
    ASSERT_EQ(tree.allData.size(), 2u);
    // The null key holds the outputs that have no parent; here that is both of them.
    ASSERT_EQ(tree.children[nullptr].size(), 2u);
    // The block gives b up below, so the test holds a reference to go on reading it; keepC does
    // the same for c.
    const CtqComPtr<CvxwEData> keepB(b);
    block->RemoveOutputData(b);
    EXPECT_TRUE(b->m_IsDeleted);
    EXPECT_EQ(b->GetOwner(), nullptr);
    CvxwEData* c = Output(block, u"C");
    const CtqComPtr<CvxwEData> keepC(c);
    // The block's outputs become those of the saved tree: b is owned again and no longer marked
    // deleted, while c, made after the tree was taken, loses its owner and is marked deleted.
    block->TransferOutputData(tree);
    EXPECT_EQ(Outputs(block), (std::vector<CvxwEData*>{a, b}));
    EXPECT_EQ(b->GetOwner(), block);
    EXPECT_FALSE(b->m_IsDeleted);
    EXPECT_EQ(c->GetOwner(), nullptr);
    EXPECT_TRUE(c->m_IsDeleted);
}
