// The list's stream forms against hand-built bytes: the empty list, records inline, records in the
// numbered sub-streams (forced or by the flags), the in-place form, the task's external-input list
// that skips a type no longer registered where a block's list fails; and the counts and entries
// that are outside input: nothing read beyond the stream, nothing half-made left behind.
#include "common.h"

using namespace datalists;

namespace {

constexpr GUID kUnknownType = {0xDEAD0001, 0x0001, 0x4001, {0x80, 0, 0, 0, 0, 0, 0, 0x77}};

Stored Named(const std::string& name, const GUID& id, bool snapshot = false)
{
    Stored s;
    s.name = s.label = name;
    s.id = id;
    s.snapshot = snapshot;
    return s;
}

// The bytes after a writer's header.
Bytes Tail(const Bytes& own)
{
    return own.size() < Header().size() ? Bytes{} : Bytes(own.begin() + static_cast<std::ptrdiff_t>(Header().size()), own.end());
}

std::vector<std::string> ChildNamesOf(const Tree& tree)
{
    std::vector<std::string> names;
    for (const auto& child : tree.children)
        names.push_back(child.first);
    return names;
}

}  // namespace

class DataListStreamTest : public DataListTest {
protected:
    HRESULT Read(List& list, ItqStream* s, DWORD flags = 0, CvxwEData* group = nullptr)
    {
        const HRESULT hr = ReadBlockList(list, s, flags, group);
        made.insert(made.end(), list.begin(), list.end());
        return hr;
    }
};

TEST_F(DataListStreamTest, AnEmptyListIsAZeroCountAndNoCountBelowOneChangesTheList)
{
    for (DWORD flags : {DWORD{0}, DWORD{kvxwStreamInline}, DWORD{kvxwStreamSnapshot}}) {
        SCOPED_TRACE(flags);
        ExpectTree(Capture(WriteList({}, flags, false)), Tree{Header() + U32(0), {}});
    }
    CvxwEData* kept = Item(u"Kept", kId);
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        for (DWORD flags : {DWORD{0}, DWORD{kvxwStreamInline}, DWORD{kvxwStreamSnapshot}}) {
            SCOPED_TRACE(testing::Message() << count << " " << flags);
            List list{CtqComPtr<CvxwEData>(kept)};
            const size_t filed = Filed();
            EXPECT_EQ(Read(list, Build(Tree{Header() + U32(count) + Guid(kTypePlain), {}}), flags), S_OK);
            EXPECT_EQ(Raw(list), std::vector<CvxwEData*>{kept});
            EXPECT_EQ(Filed(), filed);
        }
    }
}

TEST_F(DataListStreamTest, EachFormWritesItsFixtureAndReadsBack)
{
    struct Case {
        const char* name;
        DWORD flags;
        bool force;
        bool inlineRecords;
    };
    const Case cases[] = {
        {"inline, not forced: count, type, record, type, record", kvxwStreamInline, false, true},
        {"inline but forced into vxwData:0 and vxwData:1", kvxwStreamInline, true, false},
        {"without the inline flag: the records in the sub-streams", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CvxwEData* a = Item(u"A", kId);
        CvxwEData* b = Item(u"B", kSecondId);
        // Keys live in chunks with side streams: each item must read back its own.
        a->m_Key = u"key of A";
        b->m_Key = u"key of B";
        Stored wantA = Named("A", kId);
        Stored wantB = Named("B", kSecondId);
        wantA.key = "key of A";
        wantB.key = "key of B";
        const CtqComPtr<ItqStream> written = WriteList({a, b}, c.flags, c.force);
        const Tree got = Capture(written);
        if (c.inlineRecords) {
            // The records are the items' own, written where the list stands; their chunks are the
            // list's children, shared by both (what they hold is the data's own form, read back
            // below).
            const Tree recordA = Capture(Written(a, kvxwStreamInline));
            const Tree recordB = Capture(Written(b, kvxwStreamInline));
            EXPECT_EQ(got.own, Header() + U32(2) + Guid(kTypePlain) + Tail(recordA.own) + Guid(kTypePlain) + Tail(recordB.own));
            EXPECT_EQ(ChildNamesOf(got), ChildNamesOf(recordA));
        } else if (c.flags & kvxwStreamInline) {
            ExpectTree(got, Tree{Header() + U32(2) + Guid(kTypePlain) + Guid(kTypePlain),
                                 {{"vxwData:0", Capture(Written(a, kvxwStreamInline))},
                                  {"vxwData:1", Capture(Written(b, kvxwStreamInline))}}});
        } else {
            ExpectTree(got, Tree{Header() + U32(2) + Guid(kTypePlain) + Guid(kTypePlain),
                                 {{"vxwData:0", StoredTree(wantA)}, {"vxwData:1", StoredTree(wantB)}}});
        }
        Forget(a);
        Forget(b);
        // With the inline flag only the task's external inputs read records from the sub-streams
        // (the task writes them forced).
        const bool external = c.force && (c.flags & kvxwStreamInline);
        CvxwSymbolTable* table = external ? task->GetSymbolTable2() : area->m_SymbolTable;
        List read;
        ASSERT_EQ(ReadList(read, written, c.flags, task, table, external ? nullptr : producer), S_OK);
        made.insert(made.end(), read.begin(), read.end());
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(Names(read), (std::vector<tq::wstring>{u"A", u"B"}));
        EXPECT_TRUE(IsEqualGUID(read[0]->m_Id, kId));
        EXPECT_TRUE(IsEqualGUID(read[1]->m_Id, kSecondId));
        EXPECT_EQ(read[0]->GetOwner(), external ? nullptr : producer);
        EXPECT_EQ(read[0]->m_Key, u"key of A");
        EXPECT_EQ(read[1]->m_Key, u"key of B");
        EXPECT_EQ(read[1]->m_Label, u"B");
        for (const auto& item : read) {
            item->Cleanup();
            table->RemoveData(item);
        }
    }
}

TEST_F(DataListStreamTest, TheInPlaceFormHoldsOnlyTheCountAndReadsIntoTheExistingEntries)
{
    CvxwEData* a = Item(u"A", kId);
    CvxwEData* b = Item(u"B", kSecondId);
    const Tree stored = Capture(WriteList({a, b}, kvxwStreamSnapshot, false));
    ExpectTree(stored, Tree{Header() + U32(2), {{"vxwData:0", StoredTree(Named("A", kId, true))},
                                     {"vxwData:1", StoredTree(Named("B", kSecondId, true))}}});

    // The count is outside input: it reads at most the entries there are, and skips null ones.
    struct Case {
        const char* name;
        uint32_t count;
        std::vector<CvxwEData*> entries;
        std::vector<bool> restored;
    };
    const std::vector<Case> cases = {
        {"both entries", 2, {a, b}, {true, true}},
        {"more entries than the list holds", 2, {a}, {true}},
        {"a count far beyond the list", 0x7FFFFFFF, {a, b}, {true, true}},
        {"a null entry", 2, {nullptr, b}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a->m_Enabled = false;
        b->m_Enabled = false;
        List list;
        for (CvxwEData* entry : c.entries)
            list.emplace_back(entry);
        const size_t filed = Filed();
        Tree stream = stored;
        stream.own = Header() + U32(c.count);
        EXPECT_EQ(ReadBlockList(list, Build(stream), kvxwStreamSnapshot), S_OK);
        EXPECT_EQ(Raw(list), c.entries);
        EXPECT_EQ(Filed(), filed);
        for (size_t i = 0; i < c.entries.size(); ++i) {
            if (c.entries[i]) {
                EXPECT_EQ(c.entries[i]->m_Enabled, c.restored[i]) << i;
            }
        }
    }
    // An entry's sub-stream missing fails the read after the entries before it.
    a->m_Enabled = false;
    b->m_Enabled = false;
    List list{CtqComPtr<CvxwEData>(a), CtqComPtr<CvxwEData>(b)};
    EXPECT_EQ(ReadBlockList(list, Build(Tree{Header() + U32(2), {stored.children[0]}}), kvxwStreamSnapshot), E_FAIL);
    EXPECT_TRUE(a->m_Enabled);
    EXPECT_FALSE(b->m_Enabled);
}

TEST_F(DataListStreamTest, TheExternalInputListSkipsATypeNoLongerRegisteredWhereABlocksListFails)
{
    const Tree stream{Header() + U32(3) + Guid(kTypePlain) + Guid(kUnknownType) + Guid(kTypePlain),
                      {{"vxwData:0", StoredTree(Named("A", kThirdId))},
                       {"vxwData:1", Tree{Bytes{1, 2, 3}, {}}},
                       {"vxwData:2", StoredTree(Named("B", kFourthId))}}};
    CvxwSymbolTable* inputs = task->GetSymbolTable2();
    ASSERT_TRUE(inputs);
    List external;
    EXPECT_EQ(ReadList(external, Build(stream), 0, task, inputs, nullptr), S_OK);
    made.insert(made.end(), external.begin(), external.end());
    EXPECT_EQ(Names(external), (std::vector<tq::wstring>{u"A", u"B"}));
    for (const auto& item : external) {
        item->Cleanup();
        inputs->RemoveData(item);
    }
    // The inline flag does not apply to the external inputs: their records stay in the sub-streams.
    List inlineFlag;
    EXPECT_EQ(ReadList(inlineFlag, Build(stream), kvxwStreamInline, task, inputs, nullptr), S_OK);
    made.insert(made.end(), inlineFlag.begin(), inlineFlag.end());
    EXPECT_EQ(inlineFlag.size(), 2u);
    for (const auto& item : inlineFlag) {
        item->Cleanup();
        inputs->RemoveData(item);
    }

    List block;
    EXPECT_EQ(Read(block, Build(stream)), kTypeNotRegistered);
    EXPECT_EQ(Names(block), std::vector<tq::wstring>{u"A"});
}

TEST_F(DataListStreamTest, ACountOrEntryOutsideTheInputLeavesTheEntriesBeforeItAndNothingHalfMade)
{
    const Tree good = StoredTree(Named("A", kThirdId));
    const Tree alone = Capture(Written(Item(u"A", kThirdId), kvxwStreamInline));
    Forget(made.back());
    const Bytes type = Guid(kTypePlain);
    struct Case {
        const char* name;
        DWORD flags;
        Tree stream;
        HRESULT expected;
        size_t read;
    };
    Tree cutInline = alone;
    cutInline.own = Header() + U32(2) + type + Tail(alone.own) + type + Bytes{1, 2};
    const std::vector<Case> cases = {
        {"a count beyond the bytes of the types", 0, Tree{Header() + U32(1000) + type + type, {{"vxwData:0", good}}}, kEndOfStream, 0},
        {"an inline count beyond the bytes", kvxwStreamInline, Tree{Header() + U32(0x7FFFFFFF) + type, {}}, kEndOfStream, 0},
        {"a record that does not read", 0,
         Tree{Header() + U32(2) + type + type, {{"vxwData:0", good}, {"vxwData:1", Tree{Header() + Bytes{1, 2, 3}, {}}}}}, E_FAIL,
         1},
        {"a record stream that ends in its header", 0,
         Tree{Header() + U32(2) + type + type, {{"vxwData:0", good}, {"vxwData:1", Tree{Bytes{1, 2, 3}, {}}}}}, kEndOfStream, 1},
        {"a sub-stream missing", 0, Tree{Header() + U32(2) + type + type, {{"vxwData:0", good}}}, E_FAIL, 1},
        {"an inline record cut short", kvxwStreamInline, cutInline, E_FAIL, 1},
        {"a type not registered", 0, Tree{Header() + U32(2) + type + Guid(kUnknownType), {{"vxwData:0", good}}}, kTypeNotRegistered, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read into a group: each item joins it as it is made.
        CvxwEData* group = Item(u"Group");
        const size_t filed = Filed();
        List list;
        EXPECT_EQ(Read(list, Build(c.stream), c.flags, group), c.expected);
        ASSERT_EQ(list.size(), c.read);
        EXPECT_EQ(Raw(Members(group)), Raw(list));
        EXPECT_EQ(Filed(), filed + c.read);
        for (const auto& item : list)
            EXPECT_TRUE(area->m_SymbolTable->Contains(item->GetUnknown()));
        for (const auto& item : list)
            Forget(item);
    }
}

TEST_F(DataListStreamTest, NullEntriesAreLeftOutOfTheWrittenListExceptInPlace)
{
    CvxwEData* a = Item(u"A", kId);
    ExpectTree(Capture(WriteList({nullptr, a}, 0, false)),
               Tree{Header() + U32(1) + Guid(kTypePlain), {{"vxwData:0", StoredTree(Named("A", kId))}}});
    ExpectTree(Capture(WriteList({nullptr, a}, kvxwStreamSnapshot, false)),
               Tree{Header() + U32(2), {{"vxwData:1", StoredTree(Named("A", kId, true))}}});
}
