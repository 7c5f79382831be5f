// Members added and removed, data put into groups, the refused cycles, the queries and the
// enumerator, the order after block data creation, the links of user groups after loading and the
// XML description.
#include <functional>

#include <gtest/gtest.h>

#include "common.h"

using namespace datagroups;

namespace {

struct InsertCase {
    int32_t index;
    std::vector<int> order;  // positions of the new member (2) among the old ones (0, 1)
};

}  // namespace

TEST_F(GroupsTest, InsertIndexAppendsWhenNegativeOrPastTheEndAndInsertsBeforeOtherwise)
{
    const InsertCase cases[] = {
        {-1, {0, 1, 2}}, {-7, {0, 1, 2}}, {2, {0, 1, 2}}, {9, {0, 1, 2}}, {0, {2, 0, 1}}, {1, {0, 2, 1}},
    };
    for (const InsertCase& c : cases) {
        Data group = Plain(u"G");
        Data m[3] = {Plain(u"m0"), Plain(u"m1"), Plain(u"m2")};
        ASSERT_EQ(group->DoAddGroupedData(m[0], false, -1), S_OK);
        ASSERT_EQ(group->DoAddGroupedData(m[1], false, -1), S_OK);
        EXPECT_EQ(group->DoAddGroupedData(m[2], false, c.index), S_OK);
        std::vector<CvxwEData*> want;
        for (int i : c.order)
            want.push_back(m[i].get());
        EXPECT_EQ(Members(group), want) << "index " << c.index;
        EXPECT_EQ(Containing(m[2]), std::vector<CvxwEData*>{group.get()});
    }
}

TEST_F(GroupsTest, DataChangedHintsFollowNotifyAndRealChanges)
{
    // Outside the task lock every data-changed hint is delivered at once, so each is counted.
    struct Case {
        const char* what;
        bool member;  // whether the data is a member before the call
        bool add;
        bool notify;
        size_t hints;
        size_t membersAfter;
    };
    const Case cases[] = {
        {"add new, notify", false, true, true, 1, 1},    {"add new, quiet", false, true, false, 0, 1},
        {"add again, notify", true, true, true, 0, 1},    {"remove member, notify", true, false, true, 1, 0},
        {"remove member, quiet", true, false, false, 0, 0}, {"remove other, notify", false, false, true, 1, 0},
        {"remove other, quiet", false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        Data group = Plain(u"G");
        Data data = Plain(u"D");
        if (c.member)
            group->DoAddGroupedData(data, false, -1);
        listener.Clear();
        if (c.add)
            group->DoAddGroupedData(data, c.notify, -1);
        else
            group->DoRemoveGroupedData(data, c.notify);
        EXPECT_EQ(DataHints(group), c.hints) << c.what;
        EXPECT_EQ(Members(group).size(), c.membersAfter) << c.what;
        EXPECT_EQ(Containing(data).size(), c.membersAfter) << c.what;
    }
}

TEST_F(GroupsTest, RemovingALinkedMemberClearsItsLinkAndKeepsTheOthersInOrder)
{
    Data group = Plain(u"G");
    Data a = Plain(u"a"), b = Plain(u"b"), c = Plain(u"c");
    for (CvxwEData* member : {a.get(), b.get(), c.get()})
        ASSERT_EQ(member->DoSetDataGroup(group, false, -1), S_OK);
    EXPECT_EQ(b->m_DataGroup, group.get());
    EXPECT_EQ(group->RemoveGroupedData(AsEData(b)), S_OK);
    EXPECT_EQ(b->m_DataGroup, nullptr);
    EXPECT_TRUE(Containing(b).empty());
    EXPECT_EQ(Members(group), (std::vector<CvxwEData*>{a.get(), c.get()}));
    // A plug-in group records nothing.
    EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(GroupsTest, TheListHoldsTheLastReferenceOfARemovedMemberUntilTheRemovalEnds)
{
    Data group = Plain(u"G");
    CvxwEData* member = nullptr;
    {
        Data made = Plain(u"only the group holds it");
        member = made.get();
        ASSERT_EQ(member->DoSetDataGroup(group, false, -1), S_OK);
        table->RemoveData(member);
    }
    const LONG before = liveObjects();
    // The removal reads the member after the list let it go; under ASan a freed member shows.
    group->DoRemoveGroupedData(member, true);
    EXPECT_TRUE(Members(group).empty());
    EXPECT_LT(liveObjects(), before);
}

TEST_F(GroupsTest, EditsThatWouldMakeAGroupContainItselfAreRefusedWithoutAnUndoAction)
{
    Data outer = UserGroup(u"outer");
    Data inner = UserGroup(u"inner");
    Data plugin = Plain(u"P");
    Data child = Plain(u"C");
    ASSERT_EQ(outer->AddGroupedData(AsEData(inner)), S_OK);
    ASSERT_EQ(child->SetDataGroup(AsEData(plugin)), S_OK);
    const size_t undo = UndoCount();
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
    };
    const Case cases[] = {
        {"a user group adds itself", [&] { return outer->AddGroupedData(AsEData(outer)); }},
        {"a member adds its group", [&] { return inner->AddGroupedData(AsEData(outer)); }},
        {"a plug-in group adds itself", [&] { return plugin->AddGroupedData(AsEData(plugin)); }},
        {"a member adds its group (plug-in)", [&] { return child->AddGroupedData(AsEData(plugin)); }},
        {"a group goes into its own member", [&] { return plugin->SetDataGroup(AsEData(child)); }},
        {"the unrecorded add", [&] { return inner->DoAddGroupedData(outer, true, -1); }},
        {"the unrecorded group change", [&] { return plugin->DoSetDataGroup(child, true, -1); }},
        {"the group is the data", [&] { return plugin->DoSetDataGroup(plugin, true, -1); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), S_FALSE) << c.what;
    EXPECT_EQ(Members(outer), std::vector<CvxwEData*>{inner.get()});
    EXPECT_TRUE(Members(inner).empty());
    EXPECT_EQ(Members(plugin), std::vector<CvxwEData*>{child.get()});
    EXPECT_TRUE(Members(child).empty());
    EXPECT_EQ(plugin->m_DataGroup, nullptr);
    EXPECT_EQ(UndoCount(), undo);
    // The walks end.
    std::vector<Data> all;
    outer->CollectGroupedData(true, true, true, all);
    EXPECT_EQ(all.size(), 1u);
}

TEST_F(GroupsTest, SetDataGroupAnswersForTheCurrentGroupItselfAndUserGroups)
{
    Data data = Plain(u"D");
    Data group = Plain(u"G");
    Data user = UserGroup(u"U");
    EXPECT_EQ(data->SetDataGroup(nullptr), S_OK);
    EXPECT_EQ(data->SetDataGroup(AsEData(data)), S_FALSE);
    EXPECT_EQ(data->SetDataGroup(AsEData(user)), S_FALSE);
    EXPECT_EQ(data->SetDataGroup(AsEData(group)), S_OK);
    EXPECT_EQ(data->SetDataGroup(AsEData(group)), S_OK);
    EXPECT_EQ(Members(group), std::vector<CvxwEData*>{data.get()});
    EXPECT_TRUE(Members(user).empty());
    EXPECT_TRUE(Reported(u"Data Cannot be is own group"));
    EXPECT_TRUE(Reported(u"User group cannot be data group parent."));
    // Moving on takes it out of the old group.
    Data other = Plain(u"H");
    EXPECT_EQ(data->SetDataGroup(AsEData(other)), S_OK);
    EXPECT_TRUE(Members(group).empty());
    EXPECT_EQ(Containing(data), std::vector<CvxwEData*>{other.get()});
    EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(GroupsTest, DeleteSubGroupDeletesOnlyAUserGroupAmongTheMembers)
{
    Data group = Plain(u"G");
    Data plainMember = Plain(u"m");
    ASSERT_EQ(plainMember->DoSetDataGroup(group, false, -1), S_OK);
    Data stranger = UserGroup(u"not a member");
    Data output = Plain(u"some block's output");
    EXPECT_EQ(group->DeleteSubGroup(nullptr), E_POINTER);
    EXPECT_EQ(group->DeleteSubGroup(AsEData(stranger)), S_FALSE);
    EXPECT_EQ(group->DeleteSubGroup(AsEData(output)), S_FALSE);
    EXPECT_EQ(group->DeleteSubGroup(AsEData(plainMember)), S_FALSE);
    for (CvxwEData* data : {stranger.get(), output.get(), plainMember.get()})
        EXPECT_TRUE(data->IsNotDeleted());
    EXPECT_EQ(Members(group), std::vector<CvxwEData*>{plainMember.get()});
    EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(GroupsTest, CreateSubGroupWithoutAPlaceMakesNothing)
{
    Data group = Plain(u"G");
    const LONG before = liveObjects();
    EXPECT_EQ(group->CreateSubGroup(nullptr), E_POINTER);
    EXPECT_TRUE(Members(group).empty());
    EXPECT_EQ(liveObjects(), before);
    EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(GroupsTest, QuerySlotsRefuseNullPlaces)
{
    Data data = Plain(u"D");
    ULONG count = 0;
    IvxwEData** array = nullptr;
    EXPECT_EQ(data->GetGroupedData(0, 0, 0, nullptr, &count), E_POINTER);
    EXPECT_EQ(data->GetGroupedData(0, 0, 0, &array, nullptr), E_POINTER);
    EXPECT_EQ(data->GetGroupedDataEx(0, 0, 0, 0, nullptr, &count), E_POINTER);
    EXPECT_EQ(data->GetGroupedDataEx(0, 0, 0, 0, &array, nullptr), E_POINTER);
    EXPECT_EQ(data->GetGroupedDataCount(0, 0, nullptr), E_POINTER);
    EXPECT_EQ(data->GetGroupedDataEnumerator(0, 0, 0, 0, 0, nullptr), E_POINTER);
}

namespace {

std::vector<IvxwEData*> Array(IvxwEData** array, ULONG count)
{
    std::vector<IvxwEData*> out(array, array + count);
    for (IvxwEData* entry : out)
        entry->Release();
    CoTaskMemFree(array);
    return out;
}

std::vector<IvxwEData*> Enumerated(IvxwEnumData* enumerator)
{
    std::vector<IvxwEData*> out;
    IvxwEData* next = nullptr;
    while (enumerator->Next(1, &next, nullptr) == S_OK) {
        out.push_back(next);
        next->Release();
    }
    enumerator->Release();
    return out;
}

}  // namespace

TEST_F(GroupsTest, QueriesWalkMembersByTheirFlags)
{
    // G: a, H (hidden), S (a group: b, and a user group U linking c).
    Data g = Plain(u"G"), a = Plain(u"a"), h = Plain(u"h"), s = Plain(u"S"), b = Plain(u"b");
    Data u = UserGroup(u"U"), c = Plain(u"c");
    for (CvxwEData* member : {a.get(), h.get(), s.get()})
        ASSERT_EQ(member->DoSetDataGroup(g, false, -1), S_OK);
    ASSERT_EQ(b->DoSetDataGroup(s, false, -1), S_OK);
    ASSERT_EQ(s->DoAddGroupedData(u, false, -1), S_OK);
    ASSERT_EQ(u->DoAddGroupedData(c, false, -1), S_OK);
    h->m_Visible = false;
    const auto I = [](const Data& d) { return AsEData(d); };

    struct Case {
        ULONG recurse, includeGroups, includeHidden;
        std::vector<IvxwEData*> want;
    };
    const Case cases[] = {
        {0, 1, 1, {I(a), I(h), I(s)}},
        {0, 1, 0, {I(a), I(s)}},
        {0, 0, 1, {I(a), I(h)}},
        {1, 1, 0, {I(a), I(s), I(b), I(u), I(c)}},
        {1, 0, 0, {I(a), I(b), I(c)}},
        {1, 0, 1, {I(a), I(h), I(b), I(c)}},
    };
    for (const Case& q : cases) {
        IvxwEData** array = nullptr;
        ULONG count = 0;
        ASSERT_EQ(g->GetGroupedDataEx(1, q.recurse, q.includeGroups, q.includeHidden, &array, &count), S_OK);
        EXPECT_EQ(Array(array, count), q.want) << q.recurse << q.includeGroups << q.includeHidden;
        IvxwEnumData* enumerator = nullptr;
        ASSERT_EQ(g->GetGroupedDataEnumerator(1, q.recurse, q.includeGroups, q.includeHidden, 0, &enumerator), S_OK);
        EXPECT_EQ(Enumerated(enumerator), q.want);
    }
    // Without hidden members, and with the group itself first.
    IvxwEData** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(g->GetGroupedData(1, 0, 1, &array, &count), S_OK);
    EXPECT_EQ(Array(array, count), (std::vector<IvxwEData*>{I(a), I(s)}));
    IvxwEnumData* enumerator = nullptr;
    ASSERT_EQ(g->GetGroupedDataEnumerator(1, 0, 1, 0, 1, &enumerator), S_OK);
    EXPECT_EQ(Enumerated(enumerator), (std::vector<IvxwEData*>{I(g), I(a), I(s)}));

    // Counts: groups are descended into and not counted, user groups are never counted, hidden
    // members are.
    ULONG n = 0;
    EXPECT_EQ(g->GetGroupedDataCount(1, 0, &n), S_OK);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(g->GetGroupedDataCount(1, 1, &n), S_OK);
    EXPECT_EQ(n, 4u);  // a, h, b, c

    // A plain data answers for itself unless only children are asked for.
    ASSERT_EQ(c->GetGroupedDataEx(0, 1, 1, 1, &array, &count), S_OK);
    EXPECT_EQ(Array(array, count), std::vector<IvxwEData*>{I(c)});
    ASSERT_EQ(c->GetGroupedDataEx(1, 1, 1, 1, &array, &count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(c->GetGroupedDataCount(0, 1, &n), S_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(c->GetGroupedDataCount(1, 1, &n), S_OK);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(c->GetGroupedDataEnumerator(0, 0, 0, 0, 1, &enumerator), S_OK);
    EXPECT_EQ(Enumerated(enumerator), std::vector<IvxwEData*>{I(c)});
    ASSERT_EQ(c->GetGroupedDataEnumerator(1, 0, 0, 0, 1, &enumerator), S_OK);
    EXPECT_TRUE(Enumerated(enumerator).empty());
}

TEST_F(GroupsTest, ReorderGroupedDataPutsThePendingOrderFirstAndRecurses)
{
    struct Case {
        const char* what;
        std::vector<int> pending;  // indexes into the members a, b, c, d; 4 is a stranger
        std::vector<int> order;
        bool changed;
    };
    const Case cases[] = {
        {"same order", {0, 1, 2, 3}, {0, 1, 2, 3}, false},
        {"empty", {}, {0, 1, 2, 3}, false},
        {"two first", {2, 0}, {2, 0, 1, 3}, true},
        {"a stranger is dropped", {4, 3}, {3, 0, 1, 2}, true},
        {"reversed", {3, 2, 1, 0}, {3, 2, 1, 0}, true},
    };
    for (const Case& c : cases) {
        Data group = Plain(u"G");
        Data m[5] = {Plain(u"a"), Plain(u"b"), Plain(u"c"), Plain(u"d"), Plain(u"x")};
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(m[i]->DoSetDataGroup(group, false, -1), S_OK);
        for (int i : c.pending)
            group->AddReferencingObject(m[i]);
        std::vector<CvxwEData*> want;
        for (int i : c.order)
            want.push_back(m[i].get());
        EXPECT_EQ(group->ReorderGroupedData(), c.changed) << c.what;
        EXPECT_EQ(Members(group), want) << c.what;
        EXPECT_TRUE(group->m_PendingGroupOrder.empty());
    }
    // Unchanged here, changed below: the change is reported from the member.
    Data top = Plain(u"T"), sub = Plain(u"S"), x = Plain(u"x"), y = Plain(u"y");
    ASSERT_EQ(sub->DoSetDataGroup(top, false, -1), S_OK);
    ASSERT_EQ(x->DoSetDataGroup(sub, false, -1), S_OK);
    ASSERT_EQ(y->DoSetDataGroup(sub, false, -1), S_OK);
    top->AddReferencingObject(sub);
    sub->AddReferencingObject(y);
    EXPECT_TRUE(top->ReorderGroupedData());
    EXPECT_EQ(Members(sub), (std::vector<CvxwEData*>{y.get(), x.get()}));
}

TEST_F(GroupsTest, FixUpUserGroupsLinksWhatResolvesOnceAndSkipsTheRest)
{
    Data group = UserGroup(u"U");
    Data outer = UserGroup(u"holds U");
    Data a = Plain(u"a"), b = Plain(u"b");
    ASSERT_EQ(outer->DoAddGroupedData(group, false, -1), S_OK);
    GUID dangling = GUID_NULL;
    CoCreateGuid(&dangling);
    group->m_UserGroupMemberIds = {IdOf(a), dangling, IdOf(group), IdOf(outer), IdOf(b), IdOf(a)};
    listener.Clear();
    group->FixUpUserGroups();
    EXPECT_EQ(Members(group), (std::vector<CvxwEData*>{a.get(), b.get()}));
    EXPECT_EQ(Containing(a), (std::vector<CvxwEData*>{group.get()}));
    EXPECT_TRUE(group->m_UserGroupMemberIds.empty());
    EXPECT_EQ(DataHints(group), 1u);
    EXPECT_EQ(CountReports(u"User data group contains invalid link to real data."), 1u);
    // The members' own links are resolved too; with nothing to resolve no hint goes out.
    Data inner = UserGroup(u"inner");
    ASSERT_EQ(group->DoAddGroupedData(inner, false, -1), S_OK);
    inner->m_UserGroupMemberIds = {IdOf(b)};
    listener.Clear();
    group->FixUpUserGroups();
    EXPECT_EQ(Members(inner), std::vector<CvxwEData*>{b.get()});
    EXPECT_EQ(DataHints(group), 0u);
    EXPECT_EQ(DataHints(inner), 1u);
}

TEST_F(GroupsTest, MembersRecordTheirUsersAsInvalid)
{
    Data group = Plain(u"G");
    Data member = Plain(u"m");
    auto consumer = NewBlock(table);
    // A consumer counts in the data's work area: the task's page.
    consumer->m_WorkArea = task->GetActiveWorkAreaObject();
    IUnknown* identity = consumer->GetElementIdentity();
    group->AddConsumer(identity);
    ASSERT_TRUE(task->m_InvalidDataUsers.empty());
    ASSERT_EQ(member->DoSetDataGroup(group, false, -1), S_OK);
    EXPECT_TRUE(InvalidUserRecorded(identity));
    task->m_InvalidDataUsers.clear();
    group->DoRemoveGroupedData(member, false);
    EXPECT_TRUE(InvalidUserRecorded(identity));
    task->m_InvalidDataUsers.clear();
    group->EraseEntryLocked(identity);
}

namespace {

// A data whose plug-in writes XML of its own.
class XmlData : public CvxwEData {
public:
    STDMETHOD(GetPluginXml)(BSTR* xml) override
    {
        *xml = m_Xml.empty() ? nullptr : SysAllocStringLen(m_Xml.data(), static_cast<UINT>(m_Xml.size()));
        return m_Xml.empty() ? S_FALSE : S_OK;
    }
    tq::wstring m_Xml;
};

std::string U8(const tq::wstring& text)
{
    return tq::ToUtf8(text);
}

}  // namespace

TEST_F(GroupsTest, DescribeXmlWritesTheSignalElementExactly)
{
    CTQComObject<XmlData>* made = nullptr;
    ASSERT_EQ(CTQComObject<XmlData>::CreateInstance(&made), S_OK);
    CtqComPtr<CvxwEData> group(made);
    IUnknown* plugin = nullptr;
    ASSERT_EQ(static_cast<IvxwBaseInfo*>(static_cast<CvxwEBaseInfo*>(Info(datakit::kTypePlain)))
                  ->CreateNew(group->GetUnknown(), &plugin, u""),
              S_OK);
    group->Init(plugin, nullptr, Info(datakit::kTypePlain), table, u"A<B>&\"C\"", nullptr);
    group->m_Label = u"it's <1>";
    Data member = Plain(u"m");
    member->m_Visible = false;

    const tq::wstring type = tqStringFromGuid(datakit::kTypePlain);
    const tq::wstring memberXml = u"<Signal>\n<Type>" + type + u"</Type>\n<ID>" + tqStringFromGuid(IdOf(member)) +
                                  u"</ID>\n<Name>m</Name>\n<Label>m</Label>\n<Visible>False</Visible></Signal>\n";
    tq::wstring xml;
    member->DescribeXml(xml);
    EXPECT_EQ(U8(xml), U8(memberXml));

    ASSERT_EQ(member->DoSetDataGroup(group, false, -1), S_OK);
    made->m_Xml = u"<Extra a=\"1\">&amp;</Extra>";
    xml.clear();
    group->DescribeXml(xml);
    EXPECT_EQ(U8(xml), U8(u"<Signal>\n<Type>" + type + u"</Type>\n<ID>" + tqStringFromGuid(IdOf(group)) +
                          u"</ID>\n<Name>" + vxwXmlEscape(u"A<B>&\"C\"") + u"</Name>\n<Label>" +
                          vxwXmlEscape(u"it's <1>") + u"</Label>\n<Visible>True</Visible><Channels>\n" + memberXml +
                          u"</Channels>\n<Extra a=\"1\">&amp;</Extra></Signal>\n"));
    EXPECT_NE(xml.find(u"&lt;B&gt;&amp;"), tq::wstring::npos);
    group->DoRemoveGroupedData(member, false);
}

// Deleting a plug-in group deletes its members and keeps them linked, so that undeleting brings
// the group back whole and in order; a user data group leaves the data it links alone.
TEST_F(GroupsTest, DeletingAGroupDeletesItsOwnMembersAndUndeletingRestoresThemInOrder)
{
    Data group = Plain(u"G");
    Data a = Plain(u"a"), b = Plain(u"b");
    for (CvxwEData* member : {a.get(), b.get()})
        ASSERT_EQ(member->DoSetDataGroup(group, false, -1), S_OK);
    Data user = UserGroup(u"U");
    auto producer = NewBlock(table);
    Data linked = Plain(u"linked", producer.get());
    ASSERT_EQ(user->AddGroupedData(AsEData(linked)), S_OK);

    group->SetIsDeleted(true, false);
    user->SetIsDeleted(true, false);
    EXPECT_FALSE(a->IsNotDeleted());
    EXPECT_FALSE(b->IsNotDeleted());
    EXPECT_EQ(a->m_DataGroup, group.get());
    EXPECT_EQ(Members(group), (std::vector<CvxwEData*>{a.get(), b.get()}));
    EXPECT_TRUE(linked->IsNotDeleted());
    EXPECT_EQ(Members(user), std::vector<CvxwEData*>{linked.get()});

    group->SetIsDeleted(false, false);
    user->SetIsDeleted(false, false);
    EXPECT_TRUE(a->IsNotDeleted());
    EXPECT_TRUE(b->IsNotDeleted());
    EXPECT_EQ(Members(group), (std::vector<CvxwEData*>{a.get(), b.get()}));
    EXPECT_EQ(Members(user), std::vector<CvxwEData*>{linked.get()});
    EXPECT_EQ(linked->m_Owner, producer.get());
}
