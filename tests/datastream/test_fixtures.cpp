// The data stream against hand-built bytes: each kind of data writes exactly its stored form and
// reads back into a new data that writes the same form again; older streams at each version gate
// and a stream of the other byte order read into the fields they hold.
#include <functional>

#include "common.h"

using namespace datastream;
using datakit::kTypeHigh;
using datakit::kTypeLow;
using datakit::kTypeMade;
using datakit::kTypePlain;

class DataStreamFixtureTest;

namespace {

// A case: the live data made by the test, the stored form expected of it, and what a data that
// read it must hold (beyond writing the same form).
struct FixtureCase {
    const char* name;
    std::function<CtqComPtr<CvxwEData>(DataStreamFixtureTest&, Stored&)> make;
    std::function<void(DataStreamFixtureTest&, CvxwEData* read, Stored& again)> check;
};

}  // namespace

class DataStreamFixtureTest : public DataStreamTest {
public:
    CvxwEBlock* Producer() { return producer; }
    CtqComPtr<CvxwEData> Make(const GUID& type, const tq::wstring& name, const GUID& id, CvxwEBlock* owner = nullptr)
    {
        return New(type, name, owner ? owner : producer, id);
    }
    CvxwEData* Output(CvxwEBlock* block, const tq::wstring& name) { return BlockDataTest::Output(block, name, kTypePlain); }
    CvxwEBlock* AppendBlock() { return Append(); }
    // Kept until the test ends.
    CvxwEData* Keep(CtqComPtr<CvxwEData> data)
    {
        kept.push_back(data);
        return data.get();
    }
    CtqComPtr<CvxwEData> Orphan(const tq::wstring& name, const GUID& id) { return New(kTypePlain, name, nullptr, id); }
    void TearDown() override
    {
        for (const auto& data : kept)
            data->Cleanup();
        kept.clear();
        DataStreamTest::TearDown();
    }
    std::vector<CtqComPtr<CvxwEData>> kept;
    // Converted data are made by hand, with identities of the test.
    CtqComPtr<CvxwEData> Converted(CvxwEData* source, const GUID& type, const GUID& id, bool to)
    {
        CtqComPtr<CvxwEData> made = New(type, source->GetNameText(), nullptr, id);
        made->m_TypeAliasSource = source;
        (to ? source->m_ConvertToData : source->m_ConvertFromData)[type] = made;
        return made;
    }
};

namespace {

Stored Named(const std::string& name, const GUID& id)
{
    Stored s;
    s.name = name;
    s.label = name;
    s.id = id;
    return s;
}

const FixtureCase kCases[] = {
    {"plain",
     [](DataStreamFixtureTest& t, Stored& want) {
         want = Named("Plain", kId);
         return t.Make(kTypePlain, u"Plain", kId);
     },
     [](DataStreamFixtureTest&, CvxwEData* read, Stored&) {
         EXPECT_EQ(read->GetNameText(), u"Plain");
         EXPECT_TRUE(read->m_Enabled && read->m_Visible && !read->m_NameSetByUser);
     }},
    {"every field",
     [](DataStreamFixtureTest& t, Stored& want) {
         CtqComPtr<CvxwEData> data = t.Make(kTypePlain, u"Voltage", kId);
         data->m_Enabled = false;
         data->m_Visible = false;
         data->m_SubTypes = {kSubTypeTwo, kSubTypeOne};
         data->m_Key = u"key:volt";
         data->m_OriginalDataId = kOriginalId;
         data->m_AlternativeName = u"Alt";
         data->m_Label = u"Label";
         data->m_NameSetByUser = true;
         data->m_DeleteWhenUnused = true;
         // A domain made by a listed block, a range made by none.
         CvxwEData* linked = t.Output(t.Producer(), u"Linked");
         CvxwEData* orphan = t.Keep(t.Orphan(u"Orphan", kFourthId));
         data->m_AccumulateDataDomain = linked;
         data->m_AccumulateDataRange = orphan;
         want = Named("Voltage", kId);
         want.enabled = 0;
         want.visible = 0;
         want.subTypes = {kSubTypeOne, kSubTypeTwo};
         want.key = "key:volt";
         want.original = kOriginalId;
         want.alternative = "Alt";
         want.label = "Label";
         want.nameSet = 1;
         want.deleteWhenUnused = 1;
         want.references[0] = 0;
         want.references[1] = t.Producer()->GetDataIndex(linked);
         return data;
     },
     [](DataStreamFixtureTest& t, CvxwEData* read, Stored& again) {
         EXPECT_FALSE(read->m_Enabled);
         EXPECT_FALSE(read->m_Visible);
         EXPECT_EQ(read->m_SubTypes, (std::set<GUID>{kSubTypeOne, kSubTypeTwo}));
         EXPECT_EQ(read->m_Key, u"key:volt");
         EXPECT_TRUE(IsEqualGUID(read->m_OriginalDataId, kOriginalId));
         EXPECT_EQ(read->m_AlternativeName, u"Alt");
         EXPECT_EQ(read->m_Label, u"Label");
         EXPECT_TRUE(read->m_NameSetByUser && read->m_DeleteWhenUnused);
         // The links are kept as numbers until the task is loaded; unresolved they write as none.
         const int32_t index = again.references[1];
         EXPECT_EQ(std::vector<int32_t>(read->m_AccumulateReferences, read->m_AccumulateReferences + 4),
                   (std::vector<int32_t>{0, index, -1, -1}));
         EXPECT_GE(index, 0);
         (void)t;
         again.references[0] = again.references[1] = -1;
     }},
    {"converted data",
     [](DataStreamFixtureTest& t, Stored& want) {
         CtqComPtr<CvxwEData> data = t.Make(kTypePlain, u"Parent", kId);
         t.Converted(data, kTypeLow, kSecondId, true);
         t.Converted(data, kTypeHigh, kThirdId, true);
         t.Converted(data, kTypeMade, kFourthId, false);
         want = Named("Parent", kId);
         for (const auto& [type, converted] : data->m_ConvertToData)
             want.to.push_back({type, StoredTree(Named("Parent", converted->m_Id))});
         want.from.push_back({kTypeMade, StoredTree(Named("Parent", kFourthId))});
         return data;
     },
     [](DataStreamFixtureTest&, CvxwEData* read, Stored&) {
         ASSERT_EQ(read->m_ConvertToData.size(), 2u);
         ASSERT_EQ(read->m_ConvertFromData.size(), 1u);
         EXPECT_TRUE(IsEqualGUID(read->m_ConvertToData.at(kTypeLow)->m_Id, kSecondId));
         EXPECT_TRUE(IsEqualGUID(read->m_ConvertToData.at(kTypeHigh)->m_Id, kThirdId));
         EXPECT_EQ(read->m_ConvertFromData.at(kTypeMade)->m_TypeAliasSource, read);
     }},
    {"plug-in group",
     [](DataStreamFixtureTest& t, Stored& want) {
         CtqComPtr<CvxwEData> group = t.Make(kTypePlain, u"Group", kId);
         CvxwEData* first = t.Keep(t.Make(kTypePlain, u"One", kSecondId));
         CvxwEData* second = t.Keep(t.Make(kTypePlain, u"Two", kThirdId));
         EXPECT_EQ(group->DoAddGroupedData(first, false, -1), S_OK);
         EXPECT_EQ(group->DoAddGroupedData(second, false, -1), S_OK);
         want = Named("Group", kId);
         want.grouped = U32(2) + Guid(kTypePlain) + Guid(kTypePlain);
         want.groupedChildren = {{"vxwData:0", StoredTree(Named("One", kSecondId))},
                                 {"vxwData:1", StoredTree(Named("Two", kThirdId))}};
         return group;
     },
     [](DataStreamFixtureTest& t, CvxwEData* read, Stored&) {
         const auto members = Members(read);
         ASSERT_EQ(members.size(), 2u);
         EXPECT_EQ(members[0]->GetNameText(), u"One");
         EXPECT_EQ(members[1]->GetNameText(), u"Two");
         for (const auto& member : members) {
             EXPECT_EQ(member->m_DataGroup, read);
             EXPECT_EQ(member->GetOwner(), t.Producer());
             EXPECT_NE(std::find(member->m_ContainingGroups.begin(), member->m_ContainingGroups.end(), read),
                       member->m_ContainingGroups.end());
         }
     }},
    {"user data group",
     [](DataStreamFixtureTest& t, Stored& want) {
         CtqComPtr<CvxwEData> group = t.Make(kTypePlain, u"Users", kId);
         group->m_IsUserDataGroup = true;
         CvxwEBlock* other = t.AppendBlock();
         CvxwEData* a = t.Output(other, u"A");
         CvxwEData* b = t.Output(other, u"B");
         EXPECT_EQ(group->DoAddGroupedData(a, false, -1), S_OK);
         EXPECT_EQ(group->DoAddGroupedData(b, false, -1), S_OK);
         want = Named("Users", kId);
         want.userGroup = 1;
         want.grouped = U32(2) + Guid(a->m_Id) + Guid(b->m_Id);
         return group;
     },
     [](DataStreamFixtureTest&, CvxwEData* read, Stored&) {
         EXPECT_TRUE(read->m_IsUserDataGroup);
         ASSERT_EQ(read->m_UserGroupMemberIds.size(), 2u);
         EXPECT_TRUE(Members(read).empty());
         // Linked as after a load, the members are those of the other block again.
         read->FixUpUserGroups();
         ASSERT_EQ(Members(read).size(), 2u);
     }},
    {"subclass chunk",
     [](DataStreamFixtureTest& t, Stored& want) {
         CtqComPtr<CvxwEData> data = t.Make(kTypePlain, u"Sub", kId);
         AddTestSubclass(data);
         want = Named("Sub", kId);
         want.subclass = Bytes{0x5C, 0x1A, 0x55, 0xED};
         return data;
     },
     nullptr},
};

}  // namespace

TEST_F(DataStreamFixtureTest, EachKindOfDataWritesItsStoredFormAndReadsBackEqual)
{
    for (const FixtureCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Stored want;
        CtqComPtr<CvxwEData> data = c.make(*this, want);
        ASSERT_TRUE(data);
        ExpectTree(Capture(Written(data)), StoredTree(want));

        CtqComPtr<CvxwEData> read = Fresh();
        TestSubclass* subclass = want.subclass.empty() ? nullptr : AddTestSubclass(read);
        if (subclass)
            std::fill(std::begin(subclass->bytes), std::end(subclass->bytes), 0);
        ASSERT_EQ(ReadInto(read, Written(data)), S_OK);
        EXPECT_TRUE(IsEqualGUID(read->m_Id, want.id));
        if (subclass) {
            EXPECT_EQ(Bytes(subclass->bytes, subclass->bytes + 4), want.subclass);
            EXPECT_EQ(subclass->serialized, 1);
        }
        Stored again = want;
        if (c.check)
            c.check(*this, read, again);
        ExpectTree(Capture(Written(read)), StoredTree(again));
        read->Cleanup();
        data->Cleanup();
    }
}

// ---------------------------------------------------------------------------------------------
// Older streams and the other byte order

namespace {

// An element stream of the given version with its base part and identity, the flag bytes the
// version holds, and chunks of their own versions (strings without side streams are narrow).
struct OldCase {
    const char* name;
    Tree stream;
    std::function<void(CvxwEData*)> check;
};

Tree Base(const Bytes& header, const Bytes& tail, std::vector<std::pair<std::string, Tree>> chunks)
{
    Tree tree{header + Narrow("Old") + Guid(kId) + tail,
              {{"vxwConfigParameters", Tree{Header() + U32(0), {}}}, {"vxwPluginData", Tree{}}}};
    for (auto& chunk : chunks)
        tree.children.push_back(std::move(chunk));
    return Sorted(tree);
}

Tree Chunk(const Bytes& own, std::vector<std::pair<std::string, Tree>> children = {})
{
    return Tree{own, std::move(children)};
}

// A stored Made data as a converted entry.
Tree MadeEntry()
{
    return StoredTree(Named("Old", kSecondId));
}

Bytes BE32(uint32_t v)
{
    return Bytes{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                 static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}
Bytes BEGuid(const GUID& g)
{
    return BE32(g.Data1) + Bytes{static_cast<unsigned char>(g.Data2 >> 8), static_cast<unsigned char>(g.Data2),
                                 static_cast<unsigned char>(g.Data3 >> 8), static_cast<unsigned char>(g.Data3)} +
           Bytes(g.Data4, g.Data4 + 8);
}
Bytes BEHeader()
{
    return Bytes{1} + BE32(7) + BE32(0) + BE32(30);
}
Bytes BENarrow(const std::string& s)
{
    return BE32(static_cast<uint32_t>(s.size())) + Bytes(s.begin(), s.end());
}

std::vector<OldCase> OldCases()
{
    const auto core = [](const Bytes& header, int32_t a, const Bytes& tail) {
        return std::pair<std::string, Tree>{"vxwCore:4.0.0", Chunk(header + U32(static_cast<uint32_t>(a)) + U32(1) + U32(2) +
                                                                   U32(3) + tail)};
    };
    std::vector<OldCase> cases;
    cases.push_back({"below 2.0.0: no flag bytes", Base(HeaderOf(1, 9, 9), {}, {}), [](CvxwEData* d) {
                         EXPECT_TRUE(d->m_Enabled && d->m_Visible);
                         EXPECT_EQ(std::vector<int32_t>(d->m_AccumulateReferences, d->m_AccumulateReferences + 4),
                                   (std::vector<int32_t>{-1, -1, -1, -1}));
                     }});
    cases.push_back({"exactly 2.0.0: the enabled byte only", Base(HeaderOf(2, 0, 0), Bytes{0}, {}), [](CvxwEData* d) {
                         EXPECT_FALSE(d->m_Enabled);
                         EXPECT_TRUE(d->m_Visible);
                     }});
    cases.push_back({"4.1.2: the convert-from count in the element stream",
                     Base(HeaderOf(4, 1, 2), Bytes{1, 0} + U32(1),
                          {{"vxwTypeAliasedData", Chunk(HeaderOf(4, 1, 2) + U32(0) + Guid(kTypeMade), {{"vxwData:0", MadeEntry()}})}}),
                     [](CvxwEData* d) {
                         EXPECT_FALSE(d->m_Visible);
                         ASSERT_EQ(d->m_ConvertFromData.count(kTypeMade), 1u);
                         EXPECT_TRUE(IsEqualGUID(d->m_ConvertFromData.at(kTypeMade)->m_Id, kSecondId));
                     }});
    cases.push_back({"4.1.3: the convert-from count in the chunk",
                     Base(HeaderOf(4, 1, 3), Bytes{1, 1},
                          {{"vxwTypeAliasedData",
                            Chunk(HeaderOf(4, 1, 3) + U32(0) + U32(1) + Guid(kTypeMade), {{"vxwData:0", MadeEntry()}})}}),
                     [](CvxwEData* d) { EXPECT_EQ(d->m_ConvertFromData.count(kTypeMade), 1u); }});
    cases.push_back({"vxwCore:4.0.0 at 4.0.3: the indexes only", Base(Header(), Bytes{1, 1}, {core(HeaderOf(4, 0, 3), 7, {})}),
                     [](CvxwEData* d) {
                         EXPECT_EQ(std::vector<int32_t>(d->m_AccumulateReferences, d->m_AccumulateReferences + 4),
                                   (std::vector<int32_t>{7, 1, 2, 3}));
                         EXPECT_EQ(d->m_Label, u"Before");
                         EXPECT_FALSE(d->m_NameSetByUser);
                     }});
    cases.push_back({"vxwCore:4.0.0 at 4.0.4: label and name flag",
                     Base(Header(), Bytes{1, 1}, {core(HeaderOf(4, 0, 4), 7, Narrow("Lab") + Bytes{1})}), [](CvxwEData* d) {
                         EXPECT_EQ(d->m_Label, u"Lab");
                         EXPECT_TRUE(d->m_NameSetByUser);
                     }});
    cases.push_back({"vxwCore:4.8.0 at 5.0.15: no user-group flag",
                     Base(Header(), Bytes{1, 1},
                          {{"vxwCore:4.8.0", Chunk(HeaderOf(5, 0, 15) + Guid(kOriginalId) + Narrow("Alt"))}}),
                     [](CvxwEData* d) {
                         EXPECT_TRUE(IsEqualGUID(d->m_OriginalDataId, kOriginalId));
                         EXPECT_EQ(d->m_AlternativeName, u"Alt");
                         EXPECT_FALSE(d->m_IsUserDataGroup);
                     }});
    cases.push_back({"vxwCore:4.8.0 at 5.0.16: the user-group flag",
                     Base(Header(), Bytes{1, 1},
                          {{"vxwCore:4.8.0", Chunk(HeaderOf(5, 0, 16) + Guid(kOriginalId) + Narrow("Alt") + Bytes{1})}}),
                     [](CvxwEData* d) { EXPECT_TRUE(d->m_IsUserDataGroup); }});
    {
        Tree foreign{BEHeader() + BENarrow("Old") + BEGuid(kId) + Bytes{1, 0},
                     {{"vxwConfigParameters", Tree{Header() + U32(0), {}}},
                      {"vxwPluginData", Tree{}},
                      {"vxwSubTypes", Chunk(BEHeader() + BE32(1) + BEGuid(kSubTypeOne))},
                      {"vxwCore:5.5.0", Chunk(BEHeader() + BENarrow("key"))},
                      {"vxwCore:4.0.0", Chunk(BEHeader() + BE32(4) + BE32(5) + BE32(0xFFFFFFFF) + BE32(0xFFFFFFFF) +
                                              BENarrow("Lab") + Bytes{1})},
                      {"vxwTypeAliasedData", Chunk(BEHeader() + BE32(0) + BE32(0))},
                      {"vxwGroupedData", Chunk(BEHeader() + BE32(0))}}};
        cases.push_back({"the other byte order", Sorted(foreign), [](CvxwEData* d) {
                             EXPECT_TRUE(IsEqualGUID(d->m_Id, kId));
                             EXPECT_FALSE(d->m_Visible);
                             EXPECT_EQ(d->m_SubTypes, (std::set<GUID>{kSubTypeOne}));
                             EXPECT_EQ(d->m_Key, u"key");
                             EXPECT_EQ(d->m_Label, u"Lab");
                             EXPECT_EQ(std::vector<int32_t>(d->m_AccumulateReferences, d->m_AccumulateReferences + 4),
                                       (std::vector<int32_t>{4, 5, -1, -1}));
                         }});
    }
    return cases;
}

}  // namespace

TEST_F(DataStreamFixtureTest, OlderStreamsAndTheOtherByteOrderReadIntoTheFieldsTheyHold)
{
    for (const OldCase& c : OldCases()) {
        SCOPED_TRACE(c.name);
        CtqComPtr<CvxwEData> read = Fresh();
        read->m_Label = u"Before";
        ASSERT_EQ(ReadInto(read, Build(c.stream)), S_OK);
        EXPECT_EQ(read->GetNameText(), u"Old");
        EXPECT_TRUE(IsEqualGUID(read->m_Id, kId));
        c.check(read);
        read->Cleanup();
    }
}
