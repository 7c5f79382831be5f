// The two forms of the consumer walk (a multiset counting every item a consumer was found on, and
// a set of references), what they leave out, and the task-memory arrays they are handed out in.
#include <objbase.h>

#include <Task/Data/DataList.h>

#include "common.h"

using namespace dataconsumers;

namespace {

// Builds the expected result from block identities, the same pointers the walk collects. {both, 2}
// enters the identity of Both twice, so comparing the multisets also compares how often each
// consumer was found.
std::multiset<IUnknown*> Many(std::initializer_list<std::pair<CvxwEBlock*, size_t>> counts)
{
    std::multiset<IUnknown*> out;
    for (const auto& [block, n] : counts)
        for (size_t i = 0; i < n; ++i)
            out.insert(block->GetElementIdentity());
    return out;
}

}  // namespace

// Both is entered on the group and on its converted data, OnMember on the grouped member. With
// recursion that makes three finds of two consumers; without it the member drops out and two finds
// of one consumer remain.
TEST_F(ConsumersTest, TheMultisetCountsEveryItemAConsumerWasFoundOnAndTheSetEachConsumerOnce)
{
    CvxwEBlock* source = Add("Source");
    CvxwEBlock* both = Add("Both");
    CvxwEBlock* onMember = Add("OnMember");
    CvxwEBlock* elsewhere = Add("Elsewhere");
    CvxwEData* group = Output(source, u"G");
    CvxwEData* member = Output(source, u"M");
    ASSERT_EQ(member->DoSetDataGroup(group, false, -1), S_OK);
    CvxwEData* chain = group->FindTypeAliasedData(datakit::kTypeChain, true);
    ASSERT_NE(chain, nullptr);
    group->AddConsumer(both->GetElementIdentity());
    chain->AddConsumer(both->GetElementIdentity());
    member->AddConsumer(onMember->GetElementIdentity());
    // The block's work area is set aside while the walks run, so that it no longer matches that of
    // the source. The pointer is kept to be put back afterwards.
    CvxwWorkArea* own = elsewhere->m_WorkArea;
    elsewhere->m_WorkArea = nullptr;
    chain->AddConsumer(elsewhere->GetElementIdentity());

    struct Case {
        bool recurse;
        std::multiset<IUnknown*> many;
        size_t once;
    };
    // Converted items count whatever the flag; grouped members only with recursion; the block of
    // another work area never.
    const Case cases[] = {
        {true, Many({{both, 2}, {onMember, 1}}), 2},
        {false, Many({{both, 2}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recurse);
        std::multiset<IUnknown*> many;
        group->DoGetConsumers(many, c.recurse);
        EXPECT_EQ(many, c.many);
        // The comparer orders the references by their pointers, so a consumer found twice takes
        // one place: Both counts 2 in the multiset above and 1 here.
        std::set<CtqComPtr<IUnknown>, vxwComPtrLess> once;
        group->DoGetConsumerInterfaces(once, c.recurse);
        EXPECT_EQ(once.size(), c.once);
    }

    // These entries were added directly and not through a declaration, so they are taken out one
    // by one. That of Elsewhere goes while its work area is still null, as it was when the entry
    // was made.
    chain->EraseEntryLocked(elsewhere->GetElementIdentity());
    elsewhere->m_WorkArea = own;
    group->EraseEntryLocked(both->GetElementIdentity());
    chain->EraseEntryLocked(both->GetElementIdentity());
    member->EraseEntryLocked(onMember->GetElementIdentity());
}

// Group lists Member and Member lists Group, so a walk that did not remember where it had been
// would not end. Reader is still found once from either side.
TEST_F(ConsumersTest, ANullEntryIsReportedAndSkippedAndACircleOfGroupedDataIsWalkedOnce)
{
    CvxwEBlock* source = Add("Source");
    CvxwEBlock* reader = Add("Reader");
    CvxwEData* group = Output(source, u"G");
    CvxwEData* member = Output(source, u"M");
    ASSERT_EQ(member->DoSetDataGroup(group, false, -1), S_OK);
    member->AddConsumer(reader->GetElementIdentity());
    // What a stream can make: the member lists its own group as a member, and a null consumer.
    {
        // Written straight into the fields under the member's lock, past the calls that normally
        // keep the links and consumers in order.
        CtqSingleLock lock(member->m_DataLock);
        member->m_GroupedData.emplace_back(group);
        member->m_Consumers.insert(nullptr);
    }
    std::multiset<IUnknown*> many;
    group->DoGetConsumers(many, true);
    EXPECT_EQ(many, Many({{reader, 1}}));
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> once;
    member->DoGetConsumerInterfaces(once, true);
    EXPECT_EQ(once.size(), 1u);
    // One report per walk: both walks pass the member once, and each meets its null entry there.
    EXPECT_EQ(CountReports(u"NULL data consumer"), 2u);
    {
        CtqSingleLock lock(member->m_DataLock);
        // Takes off the back link appended last, which opens the circle again and leaves Member in
        // its group.
        member->m_GroupedData.pop_back();
        member->m_Consumers.erase(nullptr);
    }
    member->EraseEntryLocked(reader->GetElementIdentity());
}

// Three kinds of input go through the same steps: an empty container, interfaces queried from the
// elements, and bare pointers copied as they are. They differ in what the caller must release.
TEST_F(ConsumersTest, ArraysHoldTheQueriedInterfaceInSetOrderAndNothingForAnEmptySet)
{
    CvxwEBlock* first = Add("First");
    CvxwEBlock* second = Add("Second");
    CvxwEData* a = Output(first, u"A");
    CvxwEData* b = Output(first, u"B");
    // The out places start with values that differ from the expected null and 0, so a call that
    // left them untouched would show. The count goes back to 7 before each further call for the
    // same reason.
    IvxwEBlock** blocks = reinterpret_cast<IvxwEBlock**>(0x1);
    IvxwEData** data = reinterpret_cast<IvxwEData**>(0x1);
    IUnknown** values = reinterpret_cast<IUnknown**>(0x1);
    ULONG count = 7;

    // Empty containers: null and 0, nothing allocated.
    GetInterfaceArray(std::set<CtqComPtr<IUnknown>, vxwComPtrLess>(), &blocks, &count);
    EXPECT_EQ(blocks, nullptr);
    EXPECT_EQ(count, 0u);
    count = 7;
    GetInterfaceArray(std::set<CvxwEData*>(), &data, &count);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(count, 0u);
    count = 7;
    GetInterfaceArray(std::set<CtqComPtr<CvxwEData>, vxwComPtrLess>(), &data, &count);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(count, 0u);
    count = 7;
    CopyValuesToCoTaskMemArray(std::set<IUnknown*>(), &values, &count);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(count, 0u);

    // Consumers as their block interface, referenced; an element without it gives a null slot.
    CtqComPtr<CvxwEData> plain = Free(u"plain");
    // The plain data has an identity but no block interface, so it is the element that yields the
    // null slot. The set is ordered by pointer, so which slot that is can change from run to run.
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> consumers{CtqComPtr<IUnknown>(first->GetElementIdentity()),
                                                           CtqComPtr<IUnknown>(second->GetElementIdentity()),
                                                           CtqComPtr<IUnknown>(plain->GetElementIdentity())};
    GetInterfaceArray(consumers, &blocks, &count);
    ASSERT_EQ(count, 3u);
    size_t i = 0;
    // Walks the set beside the array: element i of the set must stand in slot i, and a missing
    // interface must not move the later ones forward.
    for (const auto& consumer : consumers) {
        const CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(consumer);
        if (block)
            EXPECT_TRUE(tqIsSameComObject(blocks[i], block->GetElementIdentity()));
        else
            EXPECT_EQ(blocks[i], nullptr);
        if (blocks[i])
            blocks[i]->Release();
        ++i;
    }
    // The array and the references in it are owned separately; freeing the memory alone would
    // leave the interfaces referenced.
    CoTaskMemFree(blocks);

    // Data items, plain and referenced sets, with a null item.
    const std::set<CvxwEData*> raw{a, b, nullptr};
    GetInterfaceArray(raw, &data, &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(data[0], nullptr);  // null sorts first
    EXPECT_TRUE(tqIsSameComObject(data[1], (*std::next(raw.begin()))->GetElementIdentity()));
    // Starts at 1 because slot 0 holds the null item. The two data behind it each carry a
    // reference for the caller.
    for (i = 1; i < count; ++i)
        data[i]->Release();
    CoTaskMemFree(data);
    GetInterfaceArray(std::set<CtqComPtr<CvxwEData>, vxwComPtrLess>{a, b}, &data, &count);
    ASSERT_EQ(count, 2u);
    for (i = 0; i < count; ++i) {
        ASSERT_NE(data[i], nullptr);
        data[i]->Release();
    }
    CoTaskMemFree(data);

    // Values: the pointers themselves, no reference taken.
    const std::set<IUnknown*> pointers{a->GetElementIdentity(), b->GetElementIdentity()};
    CopyValuesToCoTaskMemArray(pointers, &values, &count);
    // No release follows here, unlike above: it would give up references that the copy never took.
    // With two elements, the first and last of the set are slots 0 and 1.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(values[0], *pointers.begin());
    EXPECT_EQ(values[1], *pointers.rbegin());
    CoTaskMemFree(values);
}
