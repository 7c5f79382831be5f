// Consumers through converted and grouped data and down a chain of blocks; the grouped-data record
// replayed when a block moves; the added and removed records of a user group; sub-types; binding
// entries.
#include <algorithm>

#include <oleauto.h>

#include "common.h"

using namespace dataconsumers;

namespace {

// Blocks are compared by their identity pointer, the form in which a data reports its consumers.
// The set holds plain pointers without references, so the blocks must outlive it.
std::set<IUnknown*> Ids(std::initializer_list<CvxwEBlock*> blocks)
{
    std::set<IUnknown*> out;
    for (CvxwEBlock* block : blocks)
        out.insert(block->GetElementIdentity());
    return out;
}

tq::wstring Name(CvxwEData* data)
{
    return data->GetNameText();
}

}  // namespace

// Four blocks are entered as consumers: one on the group, one on its converted data, one on its
// member, and one whose work area differs. The answer has to gather the first three from wherever
// they are recorded and leave out the fourth.
TEST_F(ConsumersTest, ConsumersComeThroughConvertedAndGroupedDataInTheDataWorkAreaOnly)
{
    CvxwEBlock* source = Add("Source");
    CvxwEBlock* direct = Add("Direct");
    CvxwEBlock* viaChain = Add("ViaChain");
    CvxwEBlock* viaMember = Add("ViaMember");
    CvxwEBlock* elsewhere = Add("Elsewhere");
    CvxwEData* group = Output(source, u"G");
    CvxwEData* member = Output(source, u"M");
    ASSERT_EQ(member->DoSetDataGroup(group, false, -1), S_OK);
    CvxwEData* chain = group->FindTypeAliasedData(datakit::kTypeChain, true);
    ASSERT_NE(chain, nullptr);
    group->AddConsumer(direct->GetElementIdentity());
    chain->AddConsumer(viaChain->GetElementIdentity());
    member->AddConsumer(viaMember->GetElementIdentity());
    // A block of another work area that is recorded as a consumer does not count here.
    CvxwWorkArea* own = elsewhere->m_WorkArea;
    elsewhere->m_WorkArea = nullptr;
    group->AddConsumer(elsewhere->GetElementIdentity());

    std::set<IUnknown*> found = {reinterpret_cast<IUnknown*>(0x1)};  // emptied first
    group->GetConsumers(found, true);
    EXPECT_EQ(found, Ids({direct, viaChain, viaMember}));
    // The flag covers the members of the group only. Consumers of converted data are found with
    // either value, as they use the same data in another form.
    group->GetConsumers(found, false);
    EXPECT_EQ(found, Ids({direct, viaChain}));
    // A converted data answers for its top parent.
    chain->GetConsumers(found, true);
    EXPECT_EQ(found, Ids({direct, viaChain, viaMember}));
    // Same search, but the set holds a reference on each block, so the result stays usable after
    // the lock is given up.
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> held;
    group->DoGetConsumerInterfaces(held, true);
    EXPECT_EQ(held.size(), 3u);

    // The consumers were entered by hand and the blocks do not list these data as inputs, so the
    // entries are taken out by hand as well.
    group->EraseEntryLocked(elsewhere->GetElementIdentity());
    elsewhere->m_WorkArea = own;
    for (auto [data, block] : {std::pair{group, direct}, {chain, viaChain}, {member, viaMember}})
        data->EraseEntryLocked(block->GetElementIdentity());
}

// A feeds Second, which makes B, and Third reads both B and A to make C. The walk from A therefore
// reaches C by two ways and must list it once, giving exactly B and C. C has no reader, so its own
// list stays empty.
TEST_F(ConsumersTest, ConsumersWithParentsFollowAChainOfBlocksOnce)
{
    CvxwEBlock* first = Add("First");
    CvxwEBlock* second = Add("Second");
    CvxwEBlock* third = Add("Third");
    CvxwEData* a = Output(first, u"A");
    CvxwEData* b = Output(second, u"B");
    CvxwEData* c = Output(third, u"C");
    Declare(second, {a});
    Declare(third, {b, a});
    std::vector<CtqComPtr<CvxwEData>> list;
    a->GetConsumersWithParents(list);
    std::vector<tq::wstring> names;
    for (const auto& data : list)
        names.push_back(Name(data));
    // Third consumes A directly and through B: its output is listed once.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"B"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"C"), 1);
    list.clear();
    c->GetConsumersWithParents(list);
    EXPECT_TRUE(list.empty());
}

// Two records of the same group are taken: before holds kept and lost, after holds kept and
// gained. MoveToBlock has to bring the group to either one, with the group's list, each member's
// links back to it and the hint's added and removed lists all telling the same story.
TEST_F(ConsumersTest, MovingAGroupBackToItsRecordKeepsListLinksAndHintConsistent)
{
    CvxwEBlock* block = Add("Owner");
    CvxwEData* group = Output(block, u"G");
    CtqComPtr<CvxwEData> kept = Free(u"kept");
    CtqComPtr<CvxwEData> lost = Free(u"lost");
    CtqComPtr<CvxwEData> gained = Free(u"gained");
    for (CvxwEData* m : {kept.get(), lost.get()})
        ASSERT_EQ(m->DoSetDataGroup(group, false, -1), S_OK);
    vxwOutputDataTree before;
    block->GetOutputDataUsers(before);
    // Since the record: one member lost, another gained.
    group->DoRemoveGroupedData(lost, false);
    ASSERT_EQ(gained->DoSetDataGroup(group, false, -1), S_OK);
    vxwOutputDataTree after;
    block->GetOutputDataUsers(after);

    // Checks both directions of the link. Members in the record appear in the group's list in
    // order and name the group exactly once, and the others have no link left and are marked
    // deleted.
    const auto check = [&](const std::vector<CvxwEData*>& in, const std::vector<CvxwEData*>& out,
                           CvxwUpdateHint* hint) {
        std::vector<CvxwEData*> list;
        // Held to the end of the check, so the list and the members' links are read as one state.
        CtqSingleLock lock(group->m_DataLock);
        for (const auto& m : group->m_GroupedData)
            list.push_back(m.get());
        EXPECT_EQ(list, in);
        for (CvxwEData* m : in) {
            EXPECT_EQ(m->m_DataGroup, group);
            EXPECT_EQ(std::count(m->m_ContainingGroups.begin(), m->m_ContainingGroups.end(), group), 1);
        }
        for (CvxwEData* m : out) {
            EXPECT_EQ(m->m_DataGroup, nullptr);
            EXPECT_EQ(std::count(m->m_ContainingGroups.begin(), m->m_ContainingGroups.end(), group), 0);
            EXPECT_TRUE(m->m_IsDeleted);
        }
        const auto count = [](const std::vector<CtqComPtr<IUnknown>>& v, CvxwEData* d) {
            return std::count_if(v.begin(), v.end(), [&](const CtqComPtr<IUnknown>& x) {
                return x.get() == d->GetElementIdentity();
            });
        };
        // A member that moved stands in just one of the hint's lists: added if it is now in the
        // group, removed if not. In round 0 lost comes back and gained leaves, so lost counts as
        // added and gained as removed. kept never moves and must be in neither.
        for (CvxwEData* m : {kept.get(), lost.get(), gained.get()}) {
            const bool isIn = std::find(in.begin(), in.end(), m) != in.end();
            const bool moved = m != kept.get();
            EXPECT_EQ(count(hint->m_AddedData, m) + count(hint->m_RemovedData, m), moved ? 1 : 0);
            EXPECT_EQ(count(hint->m_AddedData, m), moved && isIn ? 1 : 0);
        }
    };
    // Deleting the block replays the earlier record (undo), then the later one (redo), then the
    // earlier one again.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const bool back = round != 1;
        // A new hint each round, as the entries of an earlier move would spoil the counts.
        CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        group->MoveToBlock(back ? before : after, block, hint.get());
        if (back)
            check({kept, lost}, {gained}, hint.get());
        else
            check({kept, gained}, {lost}, hint.get());
    }
    // Runs for all three although one of them is outside the group by now, so removing a data that
    // is no member has to be harmless.
    for (CvxwEData* m : {kept.get(), lost.get(), gained.get()})
        group->DoRemoveGroupedData(m, false);
}

// Sub-types behave as a sorted set: adding one twice succeeds and changes nothing, and removing an
// absent one gives S_FALSE and no error.
TEST_F(ConsumersTest, SubTypesReplacementAndConversionChain)
{
    CtqComPtr<CvxwEData> data = Free(u"D");
    const GUID one = {0x1, 0, 0, {0}};
    const GUID two = {0x80000000, 0, 0, {0}};
    // Starts with values that cannot be right, so the checks below show that an empty set makes
    // the call write null and 0 itself.
    GUID* array = reinterpret_cast<GUID*>(0x1);
    ULONG count = 7;
    EXPECT_EQ(data->GetSubTypes(&array, &count), S_OK);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(data->HasAnySubType(&one, 0, nullptr), S_FALSE);
    EXPECT_EQ(data->RemoveSubType(&one), S_FALSE);
    // Added first although it sorts last. As a signed number 0x80000000 would be negative and come
    // before 1, so the order checked below also shows an unsigned comparison.
    EXPECT_EQ(data->AddSubType(&two), S_OK);
    EXPECT_EQ(data->AddSubType(&one), S_OK);
    EXPECT_EQ(data->AddSubType(&one), S_OK);
    const GUID asked[] = {GUID_NULL, two, one};
    ULONG index = 99;
    // The index refers to the list asked for, not to the stored set, and names the first hit:
    // GUID_NULL at 0 is not there, two at 1 is, and one at 2 no longer matters.
    EXPECT_EQ(data->HasAnySubType(asked, 3, &index), S_OK);
    EXPECT_EQ(index, 1u);
    ASSERT_EQ(data->GetSubTypes(&array, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_TRUE(IsEqualGUID(array[0], one));  // unsigned order of the first field
    EXPECT_TRUE(IsEqualGUID(array[1], two));
    CoTaskMemFree(array);
    EXPECT_EQ(data->RemoveSubType(&one), S_OK);
    EXPECT_EQ(data->HasSubType(&one), S_FALSE);

    EXPECT_EQ(data->IsDerivedFrom(nullptr), S_FALSE);
    EXPECT_EQ(data->IsDerivedFrom(AsEData(data)), S_OK);
    CtqComPtr<IvxwEData> replacement;
    EXPECT_EQ(data->GetReplacementData(&replacement), S_FALSE);
    EXPECT_FALSE(replacement);
}

// An entry is known by owner and parameter name together, so the two parameters called Gain on
// different blocks make two entries. Order is the order of first binding, and it has to survive
// unbinding, binding again and the removal of another entry.
TEST_F(ConsumersTest, BindingEntriesAreOnePerOwnerAndNameAndKeepTheirOrder)
{
    CvxwEBlock* left = Add("Left");
    CvxwEBlock* right = Add("Right");
    CtqComPtr<CvxwEData> data = Free(u"D");
    auto gainLeft = Parameter(left, u"Gain");
    auto gainRight = Parameter(right, u"Gain");
    auto offset = Parameter(left, u"Offset");
    EXPECT_EQ(gainLeft->SetBoundData(AsEData(data)), S_OK);
    EXPECT_EQ(data->AddBindingParameter(gainLeft), S_OK);  // twice: one entry
    EXPECT_EQ(gainRight->SetBoundData(AsEData(data)), S_OK);
    EXPECT_EQ(offset->SetBoundData(AsEData(data)), S_OK);
    const std::vector<std::string> order = {"Left/Gain", "Right/Gain", "Left/Offset"};
    EXPECT_EQ(Entries(data), order);
    EXPECT_EQ(data->AddBindingParameter(nullptr), E_POINTER);
    EXPECT_EQ(CountReports(u"NULL programmatic parameter being bound"), 1u);

    IvxwEProgrammaticParameter** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(data->GetBoundProgrammaticParameters(&array, &count), S_OK);
    ASSERT_EQ(count, 3u);
    for (ULONG i = 0; i < count; ++i)
        array[i]->Release();
    CoTaskMemFree(array);

    data->UnBindProgrammaticParameters();
    EXPECT_EQ(Entries(data), order);  // remembered while unbound
    CtqComPtr<IvxwEData> bound;
    // Seen from the parameter the binding is gone, while the data still lists it. That remembered
    // list is what ReBindProgrammaticParameters works from.
    EXPECT_EQ(gainRight->GetBoundData(&bound), S_FALSE);
    data->ReBindProgrammaticParameters();
    EXPECT_EQ(Entries(data), order);
    EXPECT_EQ(gainRight->GetBoundData(&bound), S_OK);
    bound = nullptr;

    // A parameter that left its block is reported and left out; the count covers what is returned.
    right->m_BindableParameters.clear();
    ASSERT_EQ(data->GetBoundProgrammaticParameters(&array, &count), S_OK);
    EXPECT_EQ(count, 2u);
    for (ULONG i = 0; i < count; ++i)
        array[i]->Release();
    CoTaskMemFree(array);
    EXPECT_EQ(CountReports(u"Bound progrmatic parameter is no longer a parameter of the block"), 1u);
    EXPECT_EQ(data->RemoveBindingParameter(gainLeft), S_OK);
    EXPECT_EQ(Entries(data), (std::vector<std::string>{"Right/Gain", "Left/Offset"}));
}

// An entry holds its owner block, so a block can end its use while a data still remembers one of
// its parameters. Binding again then finds no parameter, reports it and drops the entry.
TEST_F(ConsumersTest, AnEntryKeepsItsReleasedOwnerUntilTheDataEnds)
{
    CtqComPtr<CvxwEData> data = Free(u"D");
    blocks::Block owner = Make(blocks::kFull);
    ASSERT_TRUE(owner);
    owner->SetNameRaw(u"Gone");
    CtqComPtr<IvxwEProgrammaticParameter> gain = Parameter(owner, u"Gain");
    ASSERT_EQ(gain->SetBoundData(AsEData(data)), S_OK);
    data->UnBindProgrammaticParameters();
    ASSERT_EQ(Entries(data), (std::vector<std::string>{"Gone/Gain"}));
    // The block ends (its cleanup and every reference but the entry's).
    declared.clear();
    gain = nullptr;
    // The parameter is unbound by now and the block does not take the data in, so the cleanup
    // leaves the entry where it is. The report after the next call proves that it was still there.
    owner->Cleanup();
    owner = nullptr;
    data->ReBindProgrammaticParameters();
    EXPECT_EQ(CountReports(u"Programmatic parameter not found"), 1u);
    EXPECT_EQ(CountReports(u"ReBinding parameters did not work"), 1u);
    EXPECT_EQ(Entries(data), std::vector<std::string>{});
    data = nullptr;
}

// Covers two ways in which a cleanup reaches the data's entries: through a parameter that is still
// bound, and through an input of the block when the parameter is already unbound and only
// remembered.
TEST_F(ConsumersTest, ABlockCleanupTakesItsBoundParametersOutOfTheData)
{
    CtqComPtr<CvxwEData> data = Free(u"D");
    blocks::Block owner = Make(blocks::kFull);
    ASSERT_TRUE(owner);
    CtqComPtr<IvxwEProgrammaticParameter> gain = Parameter(owner, u"Gain");
    ASSERT_EQ(gain->SetBoundData(AsEData(data)), S_OK);
    ASSERT_EQ(Entries(data).size(), 1u);
    declared.clear();
    gain = nullptr;
    owner->Cleanup();
    EXPECT_TRUE(Entries(data).empty());
    owner = nullptr;  // ends here: nothing holds it any more (leak check)

    // A block that takes the data in and whose parameter the deleted data remembers.
    CvxwEBlock* reader = Add("Reader");
    // This input makes the difference to the test before: the block knows the data as one it
    // reads, so its cleanup can find and remove the remembered entry.
    Declare(reader, {data});
    CtqComPtr<IvxwEProgrammaticParameter> offset = Parameter(reader, u"Offset");
    ASSERT_EQ(offset->SetBoundData(AsEData(data)), S_OK);
    data->UnBindProgrammaticParameters();
    ASSERT_EQ(Entries(data), (std::vector<std::string>{"Reader/Offset"}));
    reader->Cleanup();
    EXPECT_TRUE(Entries(data).empty());
}

// The member belongs to a block and lives on when the user group goes, so the removed list names
// the group alone. When the group is added, the member is listed with it.
TEST_F(ConsumersTest, AUserGroupIsRecordedWithItsMembersWhenAddedAndAloneWhenRemoved)
{
    CtqComPtr<CvxwEData> group = Free(u"U");
    ASSERT_EQ(group->SetIsUserDataGroup(1), S_OK);
    CvxwEBlock* block = Add("Owner");
    CvxwEData* member = Output(block, u"M");
    ASSERT_EQ(group->DoAddGroupedData(member, false, -1), S_OK);
    const auto has = [](const std::vector<CtqComPtr<IUnknown>>& list, CvxwEData* data) {
        return std::any_of(list.begin(), list.end(),
                           [&](const CtqComPtr<IUnknown>& x) { return x.get() == data->GetElementIdentity(); });
    };
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    group->NotifyDataAdded(hint.get(), false);
    EXPECT_TRUE(has(hint->m_AddedData, group));
    EXPECT_TRUE(has(hint->m_AddedData, member));
    group->NotifyDataRemoved(hint.get(), false);
    EXPECT_TRUE(has(hint->m_RemovedData, group));
    EXPECT_FALSE(has(hint->m_RemovedData, member));
    // Parts the member from the group before either ends, as the group is held by this test and
    // the member by its block.
    group->DoRemoveGroupedData(member, false);
}
