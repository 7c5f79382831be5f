// Snapshot and new-copy modes, and what bad input and failing streams do: counts the bytes cannot
// hold, nesting without end, missing children, a duplicate converted type, chunks that cannot be
// made, and the owners of a user data group's members.
#include "common.h"

using namespace datastream;
using datakit::kTypeLow;
using datakit::kTypeMade;
using datakit::kTypePlain;

class DataStreamModeTest : public DataStreamTest {
protected:
    void TearDown() override
    {
        for (const auto& data : kept)
            data->Cleanup();
        kept.clear();
        DataStreamTest::TearDown();
    }
    CvxwEData* Keep(CtqComPtr<CvxwEData> data)
    {
        kept.push_back(data);
        return data.get();
    }
    static const Tree* ChildOf(const Tree& tree, const std::string& name)
    {
        for (const auto& [n, child] : tree.children)
            if (n == name)
                return &child;
        return nullptr;
    }
    std::vector<CtqComPtr<CvxwEData>> kept;
};

TEST_F(DataStreamModeTest, ASnapshotKeepsConversionsOutAndReadsAUserGroupsMembersInPlace)
{
    CvxwEBlock* other = Append();
    CvxwEData* a = Output(other, u"A", kTypePlain);
    CvxwEData* b = Output(other, u"B", kTypePlain);
    CvxwEData* group = Keep(New(kTypePlain, u"Users", producer, kId));
    group->m_IsUserDataGroup = true;
    ASSERT_EQ(group->DoAddGroupedData(a, false, -1), S_OK);
    ASSERT_EQ(group->DoAddGroupedData(b, false, -1), S_OK);
    CvxwEData* low = Keep(New(kTypeLow, u"Users", nullptr));
    low->m_TypeAliasSource = group;
    group->m_ConvertToData[kTypeLow] = low;
    group->m_AccumulateDataDomain = a;

    CtqComPtr<ItqStream> s = Written(group, kvxwStreamSnapshot);
    const Tree tree = Capture(s);
    EXPECT_EQ(ChildOf(tree, "vxwTypeAliasedData"), nullptr);
    const Tree* references = ChildOf(tree, "vxwCore:4.0.0");
    ASSERT_TRUE(references);
    EXPECT_EQ(Bytes(references->own.begin(), references->own.begin() + 29), Header() + U32(~0u) + U32(~0u) + U32(~0u) + U32(~0u));
    // The members as full data, without their types.
    const Tree* grouped = ChildOf(tree, "vxwGroupedData");
    ASSERT_TRUE(grouped);
    EXPECT_EQ(grouped->own, Header() + U32(2));
    ASSERT_EQ(grouped->children.size(), 2u);

    group->m_Key = u"changed";
    a->m_Label = u"changed";
    group->m_Visible = false;
    ASSERT_EQ(ReadInto(group, s, kvxwStreamSnapshot), S_OK);
    EXPECT_EQ(group->m_Key, u"");
    EXPECT_TRUE(group->m_Visible);
    EXPECT_EQ(a->m_Label, u"A");
    EXPECT_EQ(group->FindTypeAliasedData(kTypeLow, false), low);
    // The members stay with the block that makes them.
    EXPECT_EQ(a->GetOwner(), other);
    EXPECT_EQ(b->GetOwner(), other);
    EXPECT_EQ(Members(group).size(), 2u);
}

TEST_F(DataStreamModeTest, ANewCopyTakesANewIdentityAndRecordsTheOldOneAsAlias)
{
    struct Case {
        const char* name;
        bool nameSetByUser;
        GUID stored;
        DWORD flags;
        bool newIdentity;
        bool alias;
        bool keepsName;
    };
    const Case cases[] = {
        {"new copy", false, kSecondId, kvxwStreamNewCopy, true, true, false},
        {"new copy named by the user", true, kSecondId, kvxwStreamNewCopy, true, true, true},
        {"plain read", false, kSecondId, 0, false, false, true},
        {"stored GUID_NULL, plain read", false, GUID_NULL, 0, true, false, true},
        {"stored GUID_NULL, new copy", false, GUID_NULL, kvxwStreamNewCopy, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CvxwEData* source = Keep(New(kTypePlain, u"Source", producer));
        source->m_Id = c.stored;
        source->m_NameSetByUser = c.nameSetByUser;
        CtqComPtr<ItqStream> s = Written(source);
        // The source leaves the table, so that only an alias can find its identity.
        area->m_SymbolTable->RemoveData(source);

        CvxwEData* copy = Keep(Fresh());
        ASSERT_EQ(ReadInto(copy, s, c.flags), S_OK);
        EXPECT_EQ(!IsEqualGUID(copy->m_Id, c.stored), c.newIdentity);
        EXPECT_FALSE(IsEqualGUID(copy->m_Id, GUID_NULL));
        EXPECT_EQ(copy->m_InSymbolTable, c.keepsName);
        EXPECT_EQ(area->m_SymbolTable->FindDataById(copy->m_Id), copy);
        if (!IsEqualGUID(c.stored, GUID_NULL)) {
            EXPECT_EQ(area->m_SymbolTable->FindDataById(c.stored) == copy, c.alias || !c.newIdentity);
        }
        // GUID_NULL is never an alias.
        EXPECT_EQ(area->m_SymbolTable->FindDataById(GUID_NULL), nullptr);
    }
}

TEST_F(DataStreamModeTest, ADataWithoutAWorkAreaRecordsNoAlias)
{
    CvxwSymbolTable alone(nullptr, false);
    auto* info = dynamic_cast<CvxwEDataInfo*>(Manager()->GetInfoByType(kTypePlain, false, false));
    CtqComPtr<CvxwEData> source;
    source.Attach(vxwCreateDataObject(info, &alone, u"Alone", nullptr, nullptr, nullptr, true));
    source->m_Id = kSecondId;
    CtqComPtr<ItqStream> s = Written(source);
    alone.RemoveData(source);
    CtqComPtr<CvxwEData> copy;
    copy.Attach(vxwCreateDataObject(info, &alone, u"", nullptr, nullptr, nullptr, true));
    ASSERT_EQ(ReadInto(copy, s, kvxwStreamNewCopy), S_OK);
    EXPECT_FALSE(IsEqualGUID(copy->m_Id, kSecondId));
    EXPECT_EQ(alone.FindDataById(kSecondId), nullptr);
    EXPECT_EQ(area->m_SymbolTable->FindDataById(kSecondId), nullptr);
    copy->Cleanup();
    source->Cleanup();
    alone.Clear();
}

// ---------------------------------------------------------------------------------------------
// Bad input

namespace {

Tree Element(const Bytes& tail, std::vector<std::pair<std::string, Tree>> chunks, const Bytes& header = Header())
{
    Tree tree{header + Narrow("Bad") + Guid(kId) + tail,
              {{"vxwConfigParameters", Tree{Header() + U32(0), {}}}, {"vxwPluginData", Tree{}}}};
    for (auto& chunk : chunks)
        tree.children.push_back(std::move(chunk));
    return Sorted(tree);
}

// A data whose grouped data holds one data, and so on, depth times.
Tree Nested(int depth, bool converted)
{
    Tree tree = Element(Bytes{1, 1}, {});
    if (depth == 0)
        return tree;
    if (converted)
        tree.children.push_back(
            {"vxwTypeAliasedData", Tree{Header() + U32(1) + Guid(kTypeLow) + U32(0), {{"vxwData:0", Nested(depth - 1, true)}}}});
    else
        tree.children.push_back(
            {"vxwGroupedData", Tree{Header() + U32(1) + Guid(kTypePlain), {{"vxwData:0", Nested(depth - 1, false)}}}});
    return Sorted(tree);
}

// The same with the members inline: each level is one child deeper only.
Tree NestedInline(int depth)
{
    Tree level{Narrow("Bad") + Guid(kId) + Bytes{1, 1}, {}};
    if (depth > 0) {
        const Tree inner = NestedInline(depth - 1);
        level.children.push_back({"vxwGroupedData", Tree{Header() + U32(1) + Guid(kTypePlain) + inner.own, inner.children}});
    }
    return level;
}

}  // namespace

TEST_F(DataStreamModeTest, CorruptStreamsFailWithoutCrashing)
{
    const Bytes huge = U32(0x7FFFFFFF);
    struct Case {
        const char* name;
        Tree stream;
        bool userGroup;
    };
    const Case cases[] = {
        {"sub-type count beyond the bytes", Element(Bytes{1, 1}, {{"vxwSubTypes", Tree{Header() + huge, {}}}}), false},
        {"convert-to count beyond the bytes",
         Element(Bytes{1, 1}, {{"vxwTypeAliasedData", Tree{Header() + huge, {}}}}), false},
        {"convert-from count beyond the bytes",
         Element(Bytes{1, 1}, {{"vxwTypeAliasedData", Tree{Header() + U32(0) + huge, {}}}}), false},
        {"old convert-from count beyond the bytes",
         Element(Bytes{1, 1} + huge, {{"vxwTypeAliasedData", Tree{HeaderOf(4, 1, 2) + U32(0), {}}}}, HeaderOf(4, 1, 2)), false},
        {"user-group member count beyond the bytes",
         Element(Bytes{1, 1}, {{"vxwGroupedData", Tree{Header() + huge, {}}}}), true},
        {"group count beyond the bytes", Element(Bytes{1, 1}, {{"vxwGroupedData", Tree{Header() + huge, {}}}}), false},
        {"a missing converted child",
         Element(Bytes{1, 1}, {{"vxwTypeAliasedData", Tree{Header() + U32(1) + Guid(kTypeLow) + U32(0), {}}}}), false},
        {"an unknown converted type",
         Element(Bytes{1, 1}, {{"vxwTypeAliasedData", Tree{Header() + U32(1) + Guid(kId) + U32(0), {{"vxwData:0", Nested(0, false)}}}}}),
         false},
        {"a cut chunk", Element(Bytes{1, 1}, {{"vxwCore:4.0.0", Tree{Header() + U32(1) + U32(2), {}}}}), false},
        {"a cut element stream", Tree{Header() + Narrow("Bad") + Bytes{1, 2, 3}, {}}, false},
        {"a chunk without its header", Element(Bytes{1, 1}, {{"vxwCore:4.5.0", Tree{Bytes{0, 7}, {}}}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CvxwEData* read = Keep(Fresh());
        read->m_IsUserDataGroup = c.userGroup;
        EXPECT_EQ(ReadInto(read, Build(c.stream)), E_FAIL);
    }
    // Nesting of a depth that tasks have reads; inline members nested deeper than that fail.
    for (bool converted : {false, true}) {
        CvxwEData* read = Keep(Fresh());
        EXPECT_EQ(ReadInto(read, Build(Nested(8, converted))), S_OK);
    }
    const auto inlineTree = [](int depth) {
        Tree level = NestedInline(depth);
        return Tree{Header() + level.own, level.children};
    };
    CvxwEData* top = Keep(Fresh());
    EXPECT_EQ(ReadInto(top, Build(inlineTree(20)), kvxwStreamInline), S_OK);
    int levels = 0;
    for (std::vector<CtqComPtr<CvxwEData>> members = Members(top); members.size() == 1; members = Members(members[0]))
        ++levels;
    EXPECT_EQ(levels, 20);
    EXPECT_EQ(ReadInto(Keep(Fresh()), Build(inlineTree(50)), kvxwStreamInline), E_FAIL);
}

TEST_F(DataStreamModeTest, ADuplicateConvertedTypeGivesUpTheOlderConversion)
{
    const Tree first = StoredTree([] {
        Stored s;
        s.id = kSecondId;
        return s;
    }());
    const Tree second = StoredTree([] {
        Stored s;
        s.id = kThirdId;
        return s;
    }());
    const Tree stream = Element(
        Bytes{1, 1}, {{"vxwTypeAliasedData", Tree{Header() + U32(2) + Guid(kTypeLow) + Guid(kTypeLow) + U32(0),
                                                  {{"vxwData:0", first}, {"vxwData:1", second}}}}});
    CvxwEData* read = Keep(Fresh());
    const size_t before = Count(u"Type conversion already created");
    ASSERT_EQ(ReadInto(read, Build(stream)), S_OK);
    EXPECT_EQ(Count(u"Type conversion already created"), before + 1);
    ASSERT_EQ(read->m_ConvertToData.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(read->m_ConvertToData.at(kTypeLow)->m_Id, kThirdId));
    // The older one is filed nowhere.
    EXPECT_EQ(area->m_SymbolTable->FindDataById(kSecondId), nullptr);
    EXPECT_EQ(area->m_SymbolTable->FindDataById(kThirdId), read->m_ConvertToData.at(kTypeLow).get());
}

TEST_F(DataStreamModeTest, AChunkThatCannotBeMadeFailsWrite)
{
    CvxwEData* data = Keep(New(kTypePlain, u"Whole", producer, kId));
    CvxwEData* low = Keep(New(kTypeLow, u"Whole", nullptr));
    low->m_TypeAliasSource = data;
    data->m_ConvertToData[kTypeLow] = low;
    ASSERT_EQ(data->DoAddGroupedData(Keep(New(kTypePlain, u"Member", producer)), false, -1), S_OK);
    const char16_t* refused[] = {u"vxwSubTypes",    u"vxwCore:5.5.0",      u"vxwCore:4.8.0",  u"vxwCore:4.0.0",
                                 u"vxwCore:4.5.0",  u"vxwTypeAliasedData", u"vxwGroupedData", u"vxwSubclass:6.0.1",
                                 u"vxwData:0",      u"vxwPluginData",      u"vxwConfigParameters"};
    for (const char16_t* name : refused) {
        SCOPED_TRACE(tq::ToUtf8(name));
        CtqComPtr<ItqStream> inner = NewStream();
        CtqComPtr<ItqStream> s;
        s.Attach(new RefusingStream(inner, name));
        CvxwOutStream out(s, nullptr, kvxwStreamWriting);
        EXPECT_EQ(data->Write(out), E_FAIL);
    }
    // The same stream without a refusal writes.
    CtqComPtr<ItqStream> s;
    s.Attach(new RefusingStream(NewStream(), u"none"));
    CvxwOutStream out(s, nullptr, kvxwStreamWriting);
    EXPECT_EQ(data->Write(out), S_OK);
}

TEST_F(DataStreamModeTest, APlugInGroupTakesItsMembersToItsOwner)
{
    // A group of the producer whose stored members were made elsewhere: read anew, they follow
    // the group's block; a user data group's members are never moved.
    CvxwEData* group = Keep(New(kTypePlain, u"Group", producer, kId));
    ASSERT_EQ(group->DoAddGroupedData(Keep(New(kTypePlain, u"One", producer)), false, -1), S_OK);
    CtqComPtr<ItqStream> s = Written(group);
    CvxwEBlock* other = Append();
    CvxwEData* read = Keep(New(kTypePlain, u"", other));
    ASSERT_EQ(ReadInto(read, s), S_OK);
    const auto members = Members(read);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]->GetOwner(), other);
}
