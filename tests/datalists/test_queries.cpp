// Collecting data out of lists: the reordering by sub-types, the typed query through the leaf types
// of a type and the data's converted instances, the kind tests for groups and user data groups;
// the list searches and index walks, lists from interfaces, the folded copy of a name; and the
// enumerator.
#include <functional>
#include <set>

#include <Task/Plugins/PluginManager.h>

#include "common.h"

using namespace datalists;
using datakit::kTypeA;
using datakit::kTypeHigh;
using datakit::kTypeLow;

namespace {

vxwDataQuery Query()
{
    return vxwDataQuery{};
}

}  // namespace

class DataListQueryTest : public DataListTest {
protected:
    CvxwEData* WithSubTypes(const tq::wstring& name, std::set<GUID> subTypes)
    {
        CvxwEData* data = Item(name);
        data->m_SubTypes = std::move(subTypes);
        return data;
    }
    static List Collect(const List& source, const vxwDataQuery* q, bool filter = false)
    {
        List out;
        vxwAppendDataOfType(source, out, q, filter);
        return out;
    }
};

TEST_F(DataListQueryTest, FilteringBySubTypesPutsThoseOfTheFirstFirstAndKeepsTheRest)
{
    CvxwEData* a = WithSubTypes(u"A", {kSubTypeTwo});
    CvxwEData* b = WithSubTypes(u"B", {});
    CvxwEData* c = WithSubTypes(u"C", {kSubTypeOne});
    CvxwEData* d = WithSubTypes(u"D", {kSubTypeOne, kSubTypeTwo});
    const GUID order[] = {kSubTypeOne, kSubTypeTwo};
    vxwDataQuery q = Query();
    q.subTypes = order;
    q.subTypeCount = 2;

    List list{a, b, c, d};
    vxwFilterDataList(list, &q);
    EXPECT_EQ(Raw(list), (std::vector<CvxwEData*>{c, d, a, b}));
    // A null entry stays with the rest, in its order.
    List withNull{a, nullptr, b, c, d};
    vxwFilterDataList(withNull, &q);
    EXPECT_EQ(Raw(withNull), (std::vector<CvxwEData*>{c, d, a, nullptr, b}));
    // No record, or no sub-types: nothing moves.
    List same{a, b, c, d};
    vxwFilterDataList(same, nullptr);
    q.subTypeCount = 0;
    vxwFilterDataList(same, &q);
    EXPECT_EQ(Raw(same), (std::vector<CvxwEData*>{a, b, c, d}));

    // The query filters afterwards when asked to, and with require sub-type drops what has none.
    q.subTypeCount = 2;
    EXPECT_EQ(Raw(Collect({a, b, c, d}, &q, true)), (std::vector<CvxwEData*>{c, d, a, b}));
    q.requireSubType = 1;
    EXPECT_EQ(Raw(Collect({a, b, c, d}, &q, true)), (std::vector<CvxwEData*>{c, d, a}));
    q.cbSize = 80;  // the field is not read from so short a record
    EXPECT_EQ(Raw(Collect({a, b, c, d}, &q, false)), (std::vector<CvxwEData*>{a, b, c, d}));
}

TEST_F(DataListQueryTest, ATypedQueryTakesTheLeafTypesUnchangedAndOtherTypesThroughTheirConversion)
{
    CvxwPluginManager* manager = Manager();
    {
        CtqSingleLock lock(manager->m_Lock);
        manager->m_SubclassMap[kTypeA] = {kTypeLow, kTypeHigh};
    }
    CvxwEData* low = Item(u"Low", GUID_NULL, kTypeLow);
    CvxwEData* a = Item(u"A", GUID_NULL, kTypeA);
    CvxwEData* plain = Item(u"Plain");

    vxwDataQuery q = Query();
    q.type = kTypeA;
    const List got = Collect({low, nullptr, a, plain}, &q);
    {
        CtqSingleLock lock(manager->m_Lock);
        manager->m_SubclassMap.erase(kTypeA);
    }
    // The null entry and the item without a conversion are left out; the item of the queried type
    // itself is not one of its leaf types and comes through its conversion.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].get(), low);
    ASSERT_TRUE(got[1]);
    EXPECT_NE(got[1].get(), a);
    const GUID converted = got[1]->GetTypeGuid();
    EXPECT_TRUE(IsEqualGUID(converted, kTypeLow) || IsEqualGUID(converted, kTypeHigh));
    EXPECT_EQ(a->GetTypeAliasedData({converted}, false), got[1].get());

    // A type with nothing registered under it is its own leaf.
    q.type = kTypeLow;
    const List lows = Collect({low, a, plain}, &q);
    ASSERT_EQ(lows.size(), 2u);
    EXPECT_EQ(lows[0].get(), low);
    EXPECT_TRUE(IsEqualGUID(lows[1]->GetTypeGuid(), kTypeLow));
    q.type = kTypePlain;
    EXPECT_EQ(Raw(Collect({low, a, plain}, &q)), std::vector<CvxwEData*>{plain});
    // The untyped query keeps null entries.
    EXPECT_EQ(Raw(Collect({nullptr, plain}, nullptr)), (std::vector<CvxwEData*>{nullptr, plain}));
}

TEST_F(DataListQueryTest, TheKindTestsDecideOnGroupsUserDataGroupsAndTheirMembers)
{
    CvxwEData* group = Item(u"G");
    CvxwEData* m1 = Item(u"M1");
    CvxwEData* m2 = Item(u"M2");
    ASSERT_EQ(group->DoAddGroupedData(m1, false, -1), S_OK);
    ASSERT_EQ(group->DoAddGroupedData(m2, false, -1), S_OK);
    CvxwEData* user = Item(u"U");
    user->SetIsUserDataGroup(TRUE);
    CvxwEData* m3 = Item(u"M3");
    ASSERT_EQ(user->DoAddGroupedData(m3, false, -1), S_OK);
    CvxwEData* x = Item(u"X");
    CvxwEData* hidden = Item(u"H");
    hidden->m_Visible = false;
    const List source{group, user, x, hidden};

    struct Case {
        const char* name;
        std::function<void(vxwDataQuery&)> set;
        std::vector<tq::wstring> want;
    };
    const std::vector<Case> cases = {
        {"the default record: a group's members, no user data group", [](vxwDataQuery&) {}, {u"M1", u"M2", u"X"}},
        {"hidden items too", [](vxwDataQuery& q) { q.includeHidden = 1; }, {u"M1", u"M2", u"X", u"H"}},
        {"groups too", [](vxwDataQuery& q) { q.includeGroups = 1; }, {u"G", u"M1", u"M2", u"X"}},
        {"groups without their members", [](vxwDataQuery& q) { q.includeGroups = 1, q.recurse = 0; }, {u"G", u"X"}},
        {"user data groups, not searched",
         [](vxwDataQuery& q) { q.includeGroups = 1, q.includeUserGroups = 1; },
         {u"G", u"M1", u"M2", u"U", u"X"}},
        {"user data groups, searched",
         [](vxwDataQuery& q) { q.includeGroups = 1, q.includeUserGroups = 1, q.descendUserGroups = 1; },
         {u"G", u"M1", u"M2", u"U", u"M3", u"X"}},
        {"a record too short for the user-group fields",
         [](vxwDataQuery& q) { q.includeGroups = 1, q.includeUserGroups = 1, q.cbSize = 88; },
         {u"G", u"M1", u"M2", u"U", u"M3", u"X"}},
        {"groups only",
         [](vxwDataQuery& q) { q.includeGroups = 1, q.includeUserGroups = 1, q.groupsOnly = 1; },
         {u"G", u"U"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxwDataQuery q = Query();
        c.set(q);
        EXPECT_EQ(Names(Collect(source, &q)), c.want);
    }
}

TEST_F(DataListQueryTest, TheListSearchesWalkTheItemsAndTheirMembersInOrder)
{
    CvxwEData* group = Item(u"G");
    CvxwEData* m1 = Item(u"M1");
    CvxwEData* m2 = Item(u"M2");
    ASSERT_EQ(group->DoAddGroupedData(m1, false, -1), S_OK);
    ASSERT_EQ(group->DoAddGroupedData(m2, false, -1), S_OK);
    CvxwEData* x = Item(u"X");
    CvxwEData* stranger = Item(u"S");
    const List list{group, nullptr, x};

    EXPECT_TRUE(vxwDataListContains(list, m2));
    EXPECT_TRUE(vxwDataListContains(list, x));
    EXPECT_FALSE(vxwDataListContains(list, stranger));
    EXPECT_FALSE(vxwDataListContains(list, nullptr));

    // G 0, M1 1, M2 2, X 3; a miss stands past the list.
    const std::vector<CvxwEData*> order{group, m1, m2, x};
    for (uint32_t i = 0; i < order.size(); ++i) {
        uint32_t index = 0;
        EXPECT_TRUE(vxwFindDataIndexInList(list, order[i], index)) << i;
        EXPECT_EQ(index, i);
        uint32_t at = i;
        EXPECT_EQ(vxwGetDataAtIndexInList(list, at), order[i]) << i;
    }
    uint32_t index = 10;
    EXPECT_FALSE(vxwFindDataIndexInList(list, stranger, index));
    EXPECT_EQ(index, 14u);
    uint32_t beyond = 6;
    EXPECT_EQ(vxwGetDataAtIndexInList(list, beyond), nullptr);
    EXPECT_EQ(beyond, 2u);

    // Interfaces: the data behind each, null for none and for an object that is no data.
    CtqComPtr<ItqStream> notData = NewStream();
    List fromInterfaces{x};
    vxwDataListFromInterfaces(fromInterfaces,
                              {AsEData(m1), nullptr, reinterpret_cast<IvxwEData*>(static_cast<IUnknown*>(notData.get()))});
    EXPECT_EQ(Raw(fromInterfaces), (std::vector<CvxwEData*>{x, m1, nullptr, nullptr}));

    EXPECT_EQ(vxwLowerCaseCopy(u"MiXed NAME 1"), u"mixed name 1");
    EXPECT_EQ(vxwLowerCaseCopy(u""), u"");
    EXPECT_EQ(vxwLowerCaseCopy(u"MiXed NAME 1"), CvxwSymbolTable::Fold(u"MiXed NAME 1"));
}

class DataListEnumTest : public DataListTest {
protected:
    CtqComPtr<IvxwEnumData> Enumerator(const List& list)
    {
        CTQComObject<CvxwEnumData>* made = nullptr;
        EXPECT_EQ(CTQComObject<CvxwEnumData>::CreateInstance(&made), S_OK);
        CtqComPtr<IvxwEnumData> e(made);
        made->m_DataList = list;
        return e;
    }
    // Next(n): its answer and the entries handed out (their references released).
    static std::pair<HRESULT, std::vector<IvxwEData*>> Next(IvxwEnumData* e, ULONG n)
    {
        std::vector<IvxwEData*> out(n + 1, reinterpret_cast<IvxwEData*>(1));
        ULONG fetched = 99;
        const HRESULT hr = e->Next(n, out.data(), &fetched);
        out.resize(fetched);
        for (IvxwEData* item : out)
            if (item)
                item->Release();
        return {hr, out};
    }
};

TEST_F(DataListEnumTest, NextSkipCloneAndGetCount)
{
    CvxwEData* a = Item(u"A");
    CvxwEData* b = Item(u"B");
    IvxwEData* ia = AsEData(a);
    IvxwEData* ib = AsEData(b);
    using Step = std::pair<HRESULT, std::vector<IvxwEData*>>;
    CtqComPtr<IvxwEnumData> e = Enumerator({a, nullptr, b});

    EXPECT_EQ(Next(e, 0), Step(S_FALSE, {}));
    EXPECT_EQ(Next(e, 1), Step(S_OK, {ia}));
    EXPECT_EQ(Next(e, 3), Step(S_OK, {nullptr, ib}));
    EXPECT_EQ(Next(e, 1), Step(S_FALSE, {}));
    ULONG fetched = 7;
    EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);

    // Skip saturates at the end: a position that wrapped would hand the entries out again.
    struct SkipCase {
        const char* name;
        std::vector<ULONG> skips;
        Step next;
    };
    const std::vector<SkipCase> skips = {
        {"one", {1}, {S_OK, {nullptr}}},
        {"to the end", {3}, {S_FALSE, {}}},
        {"past the end, twice", {0xFFFFFFFFu, 2}, {S_FALSE, {}}},
        {"the largest count after one", {1, 0xFFFFFFFFu}, {S_FALSE, {}}},
    };
    for (const SkipCase& c : skips) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(e->Reset(), S_OK);
        for (ULONG n : c.skips)
            EXPECT_EQ(e->Skip(n), S_OK);
        EXPECT_EQ(Next(e, 1), c.next);
    }

    // A clone made after Next starts at the first entry and holds its own references.
    EXPECT_EQ(e->Reset(), S_OK);
    Next(e, 2);
    IvxwEnumData* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    CtqComPtr<IvxwEnumData> held;
    held.Attach(clone);
    e = nullptr;
    EXPECT_EQ(Next(held, 3), Step(S_OK, {ia, nullptr, ib}));
    ULONG count = 0;
    EXPECT_EQ(held->GetCount(&count), S_OK);
    EXPECT_EQ(count, 3u);

    CtqComPtr<IvxwEnumData> empty = Enumerator({});
    count = 9;
    EXPECT_EQ(empty->GetCount(&count), S_FALSE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Next(empty, 2), Step(S_FALSE, {}));
}
