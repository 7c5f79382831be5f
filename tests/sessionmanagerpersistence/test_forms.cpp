// The "vxwSessionManager" chunk of a work area in its three forms, against hand-written bytes in
// both directions: each item's data in a sub-stream of its index, each item stored as an element
// in the chunk itself (chosen by the active style, read so only from format 5.0.0 on), and
// everything in place under the single-stream flag; records that cannot be read, the other byte
// order, the failures, reuse on load, and the XML fragment.
#include "common.h"

using namespace smpersist;

namespace {

constexpr ULONG kD1 = 0x11111111;
constexpr ULONG kD2 = 0x22222222;
constexpr ULONG kD3 = 0x33333333;
constexpr GUID kId1 = {0xA1000001, 0x1111, 0x2222, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr GUID kId2 = {0xA1000002, 0x1111, 0x2222, {2, 2, 2, 2, 2, 2, 2, 2}};
constexpr GUID kId3 = {0xA1000003, 0x1111, 0x2222, {3, 3, 3, 3, 3, 3, 3, 3}};

enum class Form { Plain, Elements, Single };

const char* Name(Form form)
{
    return form == Form::Plain ? "plain" : form == Form::Elements ? "elements" : "single stream";
}

}  // namespace

class SessionManagerForms : public PersistenceTest {
protected:
    void UseForm(Form form)
    {
        if (form == Form::Elements)
            ElementStorage(true);
    }
    static DWORD WriteFlags(Form form) { return form == Form::Single ? kWriting | kSingleStream : kWriting; }
    static DWORD ReadFlags(Form form) { return form == Form::Single ? kReading | kSingleStream : kReading; }
    // The hand-written stream of the form, as the work area's stream holds it.
    static Bytes Stream(Form form, const std::vector<Record>& records)
    {
        if (form == Form::Single)
            return SingleStream(records);
        return WorkAreaStream(form == Form::Plain ? PlainChunk(records) : ElementChunk(records));
    }
    // Items of the records, with their identities.
    void AddAll(const std::vector<Record>& records)
    {
        for (const Record& r : records)
            if (Item item = Add(r.type, r.data))
                item->m_ID = r.id;
    }
    void ExpectWritten(Form form, CtqMemoryStream* root, const std::vector<Record>& records)
    {
        if (form == Form::Single) {
            EXPECT_EQ(tqkit::AllBytes(root), SingleStream(records));
            EXPECT_TRUE(tqkit::ChildNames(root).empty());
            return;
        }
        // The work area's stream holds the chunk alone.
        EXPECT_EQ(tqkit::AllBytes(root), Header());
        EXPECT_EQ(tqkit::ChildNames(root), (std::vector<std::string>{"vxwSessionManager"}));
        CtqComPtr<ItqStream> chunk = tqkit::Child(root, u"vxwSessionManager");
        ASSERT_TRUE(chunk);
        ExpectImage(Capture(chunk), form == Form::Plain ? PlainChunk(records) : ElementChunk(records));
    }
};

TEST_F(SessionManagerForms, EachFormWritesItsRecordsByteForByteInKeyOrder)
{
    // Created out of key order: the records follow the key, items of one type in creation order.
    const std::vector<Record> created = {{kMinimal, kD3, kId3}, {kFull, kD1, kId1}, {kFull, kD2, kId2}};
    const std::vector<Record> saved = {{kFull, kD1, kId1}, {kFull, kD2, kId2}, {kMinimal, kD3, kId3}};
    for (Form form : {Form::Plain, Form::Single, Form::Elements}) {
        SCOPED_TRACE(Name(form));
        UseForm(form);
        Reset();
        AddAll(created);
        ExpectWritten(form, Save(WriteFlags(form)), saved);
    }
}

TEST_F(SessionManagerForms, ElementStorageFollowsTheStyleAndNeverTheSingleStreamForm)
{
    const std::vector<Record> records = {{kFull, kD1, kId1}};
    struct Case {
        const char* what;
        bool style;
        bool uniqueNames;
        DWORD flags;
        Form written;
    };
    const Case cases[] = {
        {"no active style", false, false, kWriting, Form::Plain},
        {"a style without the unique-names answer", true, false, kWriting, Form::Plain},
        {"a style with both answers", true, true, kWriting, Form::Elements},
        {"both answers, single stream", true, true, kWriting | kSingleStream, Form::Single},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.style)
            ElementStorage(c.uniqueNames);
        Reset();
        AddAll(records);
        ExpectWritten(c.written, Save(c.flags), records);
    }
}

TEST_F(SessionManagerForms, EachFormReadsItsRecordsBackIntoNewItems)
{
    const std::vector<std::vector<Record>> cases = {
        {{kFull, kD1, kId1}},
        {{kFull, kD1, kId1}, {kMinimal, kD2, kId2}},
        {{kFull, kD1, kId1}, {kFull, kD2, kId2}, {kMinimal, kD3, kId3}},
    };
    for (Form form : {Form::Plain, Form::Single, Form::Elements}) {
        UseForm(form);
        for (const auto& records : cases) {
            SCOPED_TRACE(std::string(Name(form)) + ", records: " + std::to_string(records.size()));
            // The hand-written stream, and the stream the manager writes itself.
            Reset();
            AddAll(records);
            const Bytes own = Committed(Save(WriteFlags(form)));
            for (const Bytes& input : {Stream(form, records), own}) {
                Reset();
                tqkit::ClearCalls();
                ASSERT_EQ(Load(input, ReadFlags(form)), S_OK);
                const std::vector<Item> items = sessions->GetItems();
                ASSERT_EQ(items.size(), records.size());
                for (size_t i = 0; i < items.size(); ++i) {
                    EXPECT_TRUE(IsEqualGUID(TypeOf(items[i].get()), records[i].type)) << i;
                    EXPECT_EQ(Data(items[i].get()), records[i].data) << i;
                    // Only the element form keeps the items' identities.
                    EXPECT_EQ(IsEqualGUID(items[i]->GetID(), records[i].id) != 0, form == Form::Elements) << i;
                }
            }
        }
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(SessionManagerForms, ItemsComeBackFromAFileInEachForm)
{
    // A file root reads each sub-stream through a window of its own, which keeps its place from
    // one item's part to the next.
    const std::vector<Record> records = {{kFull, kD1, kId1}, {kFull, kD2, kId2}, {kMinimal, kD3, kId3}};
    for (Form form : {Form::Plain, Form::Single, Form::Elements}) {
        SCOPED_TRACE(Name(form));
        UseForm(form);
        Reset();
        AddAll(records);
        const tq::wstring path = DataFolder() + u"\\Sessions.vxb";
        {
            CtqComPtr<CtqFileStream> root;
            root.Attach(tqCreateFileStream(path, true, false, true, false));
            ASSERT_TRUE(root);
            CvxwOutStream out(root, nullptr, WriteFlags(form));
            ASSERT_EQ(sessions->Write(&out), S_OK);
        }  // the root commits its tree when it goes
        Reset();
        CtqComPtr<CtqFileStream> root;
        root.Attach(tqCreateFileStream(path, false, true, false, false));
        ASSERT_TRUE(root);
        CtqComPtr<ItqStream> chunk(root.get());
        if (form != Form::Single)
            chunk = tqkit::Child(root, u"vxwSessionManager");
        ASSERT_TRUE(chunk);
        CvxwInStream in(chunk, nullptr, ReadFlags(form));
        ASSERT_EQ(sessions->Read(&in), S_OK);
        const std::vector<Item> items = sessions->GetItems();
        ASSERT_EQ(items.size(), records.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(Data(items[i].get()), records[i].data) << i;
            EXPECT_EQ(IsEqualGUID(items[i]->GetID(), records[i].id) != 0, form == Form::Elements) << i;
        }
    }
}

TEST_F(SessionManagerForms, TheElementFormIsReadOnlyFromFormatFiveOn)
{
    ElementStorage(true);
    struct Case {
        const char* what;
        Image chunk;
        HRESULT result;
        size_t items;
    };
    const Case cases[] = {
        {"4.8.0 in the plain form", PlainChunk({{kFull, kD1}}, HeaderAt(4, 8, 0)), S_OK, 1},
        {"4.99.99 in the plain form", PlainChunk({{kFull, kD1}}, HeaderAt(4, 99, 99)), S_OK, 1},
        // From 5.0.0 on the item is read as an element, and a plain record has none.
        {"5.0.0 in the plain form", PlainChunk({{kFull, kD1}}, HeaderAt(5, 0, 0)), E_FAIL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        EXPECT_EQ(Load(WorkAreaStream(c.chunk)), c.result);
        const auto contents = Contents();
        ASSERT_EQ(contents.size(), c.items);
        if (c.result == S_OK) {
            EXPECT_EQ(contents[0].second, kD1);
        }
    }
}

TEST_F(SessionManagerForms, ACountInTheOtherByteOrderIsRead)
{
    // The writer's marker says the other order: numbers and the GUIDs' first three fields are
    // reversed; the plug-in's own four bytes are its own affair.
    const Bytes header = Bytes{1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 30};
    const Bytes count = {0, 0, 0, 2};
    const Bytes full = {0x5E, 0x55, 0x17, 0x01, 0x7A, 0x11, 0x4C, 0x0E, 0x80, 0x02, 0, 0, 0, 0, 0, 1};
    const Bytes minimal = {0x5E, 0x55, 0x17, 0x02, 0x7A, 0x11, 0x4C, 0x0E, 0x80, 0x02, 0, 0, 0, 0, 0, 2};
    const Image plain{header + count + full + minimal,
                      {{"vxwSessionItem:0", header + U32(kD1)}, {"vxwSessionItem:1", header + U32(kD2)}}};
    const Bytes single = header + count + full + U32(kD1) + minimal + U32(kD2);
    struct Case {
        const char* what;
        Bytes stream;
        DWORD flags;
    };
    const Case cases[] = {
        {"plain", WorkAreaStream(plain), kReading},
        {"single stream", single, kReading | kSingleStream},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        ASSERT_EQ(Load(c.stream, c.flags), S_OK);
        const auto contents = Contents();
        ASSERT_EQ(contents.size(), 2u);
        EXPECT_TRUE(IsEqualGUID(contents[0].first, kFull));
        EXPECT_EQ(contents[0].second, kD1);
        EXPECT_TRUE(IsEqualGUID(contents[1].first, kMinimal));
        EXPECT_EQ(contents[1].second, kD2);
    }
}

TEST_F(SessionManagerForms, ARecordWithoutItemIsSkippedWhereTheNextRecordCanStillBeFound)
{
    struct Case {
        const char* what;
        Form form;
        std::vector<Record> records;
        HRESULT result;
        std::vector<std::pair<GUID, ULONG>> read;
    };
    const Case cases[] = {
        // The following records keep their own indexes.
        {"plain, unknown type", Form::Plain, {{kFull, kD1}, {kUnknown, kD2}, {kMinimal, kD3}}, S_OK,
         {{kFull, kD1}, {kMinimal, kD3}}},
        {"plain, objects that cannot be items", Form::Plain, {{kFull, kD1}, {kNoItem, kD2}, {kMinimal, kD3}}, S_OK,
         {{kFull, kD1}, {kMinimal, kD3}}},
        {"plain, unknown type first", Form::Plain, {{kUnknown, kD1}, {kFull, kD2}}, S_OK, {{kFull, kD2}}},
        // In place, the skipped data cannot be told from the next record.
        {"single stream, unknown type", Form::Single, {{kFull, kD1}, {kUnknown, kD2}, {kMinimal, kD3}}, E_FAIL,
         {{kFull, kD1}}},
        {"single stream, unknown type last", Form::Single, {{kFull, kD1}, {kUnknown, kD2}}, E_FAIL, {{kFull, kD1}}},
        // As elements, the skipped record's name is read past; its parts of the shared chunks
        // cannot be, so a later record ends the read.
        {"elements, unknown type last", Form::Elements, {{kFull, kD1, kId1}, {kUnknown, kD2, kId2}}, S_OK,
         {{kFull, kD1}}},
        {"elements, unknown type before another", Form::Elements, {{kUnknown, kD1, kId1}, {kFull, kD2, kId2}}, E_FAIL,
         {}},
        {"elements, objects that cannot be items before another", Form::Elements,
         {{kFull, kD1, kId1}, {kNoItem, kD2, kId2}, {kMinimal, kD3, kId3}}, E_FAIL, {{kFull, kD1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseForm(c.form);
        Reset();
        EXPECT_EQ(Load(Stream(c.form, c.records), ReadFlags(c.form)), c.result);
        EXPECT_EQ(Contents().size(), c.read.size());
        const auto contents = Contents();
        for (size_t i = 0; i < std::min(contents.size(), c.read.size()); ++i) {
            EXPECT_TRUE(IsEqualGUID(contents[i].first, c.read[i].first)) << i;
            EXPECT_EQ(contents[i].second, c.read[i].second) << i;
        }
    }
}

TEST_F(SessionManagerForms, OnlyTheSavedItemsAreCountedAndIndexed)
{
    for (Form form : {Form::Plain, Form::Single, Form::Elements}) {
        SCOPED_TRACE(Name(form));
        UseForm(form);
        // Nothing but items that are not saved: a count of 0 and no record.
        Reset();
        Control(Add(kFull, kD1).get())->SetResult("IsNonPersistent", S_FALSE);
        Control(Add(kMinimal, kD2).get())->SetResult("IsNonPersistent", S_FALSE);
        ExpectWritten(form, Save(WriteFlags(form)), {});
        // Reading it creates nothing beside the items a reset keeps.
        const Bytes bytes = SavedBytes(WriteFlags(form));
        sessions->RemoveAllItems(false, false);
        ASSERT_EQ(Contents().size(), 2u);
        EXPECT_EQ(Load(bytes, ReadFlags(form)), S_OK);
        EXPECT_EQ(Contents().size(), 2u);

        // A saved item behind one that is not: it is record 0.
        Reset();
        Control(Add(kFull, kD1).get())->SetResult("IsNonPersistent", S_FALSE);
        Add(kMinimal, kD2)->m_ID = kId2;
        ExpectWritten(form, Save(WriteFlags(form)), {{kMinimal, kD2, kId2}});
    }
}

TEST_F(SessionManagerForms, ASecondRecordOfATypeGoesToANewItemUnlessTheFirstAsksToBeReused)
{
    struct Case {
        const char* what;
        GUID type;
        // An item of the type before the load, and its ReuseOnLoad answer.
        bool existing;
        HRESULT existingReuse;
        std::vector<ULONG> after;
    };
    const Case cases[] = {
        {"no item, reuse answers 0", kFull, false, S_OK, {kD1, kD2}},
        {"no item, reuse answers nonzero", kReused, false, S_OK, {kD2}},
        {"an item answering 0", kFull, true, S_OK, {kD3, kD1, kD2}},
        {"an item answering nonzero", kFull, true, S_FALSE, {kD2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        if (c.existing)
            Control(Add(c.type, kD3).get())->SetResult("ReuseOnLoad", c.existingReuse);
        tqkit::ClearCalls();
        ASSERT_EQ(Load(WorkAreaStream(PlainChunk({{c.type, kD1}, {c.type, kD2}}))), S_OK);
        std::vector<ULONG> after;
        for (const auto& [type, data] : Contents()) {
            EXPECT_TRUE(IsEqualGUID(type, c.type));
            after.push_back(data);
        }
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(SessionManagerForms, AWriteThatFailsAnswersGenericallyAndKeepsWhatWasWritten)
{
    for (Form form : {Form::Plain, Form::Single, Form::Elements}) {
        SCOPED_TRACE(Name(form));
        UseForm(form);
        Reset();
        Add(kFull, kD1)->m_ID = kId1;
        Control(Add(kMinimal, kD2).get())->SetResult("Serialize", E_ACCESSDENIED);
        HRESULT result = S_OK;
        CtqComPtr<CtqMemoryStream> root = Save(WriteFlags(form), &result);
        EXPECT_EQ(result, E_FAIL);
        // The first record and what the failing record had written are there.
        if (form == Form::Single) {
            EXPECT_EQ(tqkit::AllBytes(root), Header() + Count(2) + Guid(kFull) + U32(kD1) + Guid(kMinimal));
            continue;
        }
        CtqComPtr<ItqStream> chunk = tqkit::Child(root, u"vxwSessionManager");
        ASSERT_TRUE(chunk);
        const Bytes names = form == Form::Elements ? kNoName : Bytes{};
        EXPECT_EQ(tqkit::AllBytes(chunk), Header() + Count(2) + Guid(kFull) + names + Guid(kMinimal) + names);
        EXPECT_EQ(tqkit::AllBytes(tqkit::Child(chunk, u"vxwSessionItem:1")), Header());
    }
}

TEST_F(SessionManagerForms, AWriteAnswersGenericallyWhenItsSubStreamsCannotBeMade)
{
    Add(kFull, kD1);
    // Streams nest only so deep: the chunk itself, or the record's sub-stream below it, is refused.
    struct Case {
        const char* what;
        int depth;
        Bytes chunk;  // what the chunk holds then
    };
    const Case cases[] = {
        {"no chunk", CtqStreamBaseImp::kMaxDepth, {}},
        {"no record sub-stream", CtqStreamBaseImp::kMaxDepth - 1, Header() + Count(1) + Guid(kFull)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        CtqComPtr<ItqStream> nested(root.get());
        for (int i = 0; i < c.depth; ++i)
            nested = tqkit::Child(nested, u"n", true);
        ASSERT_TRUE(nested);
        {
            CvxwOutStream out(nested, nullptr, kWriting);
            EXPECT_EQ(sessions->Write(&out), E_FAIL);
        }
        CtqComPtr<ItqStream> chunk = tqkit::Child(nested, u"vxwSessionManager");
        EXPECT_EQ(chunk ? tqkit::AllBytes(chunk) : Bytes{}, c.chunk);
    }
}

TEST_F(SessionManagerForms, AReadThatFailsAnswersTheItemsCodeOrGenerically)
{
    struct Case {
        const char* what;
        Form form;
        Bytes stream;
        bool failingItem;  // an item of kFull that is reused and fails to read
        HRESULT result;
        size_t items;
    };
    const Image plain = PlainChunk({{kFull, kD1}, {kMinimal, kD2}});
    Image missing = plain;
    missing.children.pop_back();
    Bytes cutSingle = SingleStream({{kMinimal, kD1}});
    cutSingle.resize(cutSingle.size() - 2);
    const Case cases[] = {
        {"plain, the item fails", Form::Plain, WorkAreaStream(plain), true, E_ACCESSDENIED, 1},
        {"single stream, the item fails", Form::Single, SingleStream({{kFull, kD1}}), true, E_ACCESSDENIED, 1},
        // The element's read makes every failure generic.
        {"elements, the item fails", Form::Elements, WorkAreaStream(ElementChunk({{kFull, kD1}})), true, E_FAIL, 1},
        // The item made for the record stays.
        {"plain, no sub-stream of the record", Form::Plain, WorkAreaStream(missing), false, E_FAIL, 2},
        {"plain, the data end at the count", Form::Plain, WorkAreaStream({Header(), {}}), false, E_FAIL, 0},
        {"plain, the count cut", Form::Plain, WorkAreaStream({Header() + Bytes{1, 0}, {}}), false, E_FAIL, 0},
        {"plain, a type cut", Form::Plain, WorkAreaStream({Header() + Count(1) + Bytes{1, 2, 3}, {}}), false, E_FAIL,
         0},
        {"single stream, the data end at the count", Form::Single, Header(), false, E_FAIL, 0},
        {"single stream, the item's data cut", Form::Single, cutSingle, false, E_FAIL, 1},
        {"elements, a record's parts missing", Form::Elements,
         WorkAreaStream({Header() + Count(1) + Guid(kFull) + kNoName, {{"vxwSessionItem:0", Header()}}}), false,
         E_FAIL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ElementStorage(c.form == Form::Elements);
        Reset();
        if (c.failingItem) {
            Item item = Add(kFull, kD3);
            Control(item.get())->SetResult("ReuseOnLoad", S_FALSE);
            Control(item.get())->SetResult("Serialize", E_ACCESSDENIED);
        }
        EXPECT_EQ(Load(c.stream, ReadFlags(c.form)), c.result);
        EXPECT_EQ(Contents().size(), c.items);
    }
}

TEST_F(SessionManagerForms, TheXmlFragmentListsEveryItemInKeyOrderOrIsNothing)
{
    tq::wstring xml = u"before";
    sessions->WriteXml(xml);
    EXPECT_EQ(tqkit::U8(xml), "before");

    Item minimal = Add(kMinimal, kD2);
    minimal->m_ID = kId2;
    Item full = Add(kFull, kD1);
    full->m_ID = kId1;
    // Written whether it is saved or not.
    Control(full.get())->SetResult("IsNonPersistent", S_FALSE);
    Control(full.get())->SetXml(u"<Kit/>\n");
    xml = u"before";
    sessions->WriteXml(xml);
    EXPECT_EQ(tqkit::U8(xml), "before<SessionItems><SessionItem>\n"
                              "<Type>{5E551701-7A11-4C0E-8002-000000000001}</Type>\n"
                              "<ID>{A1000001-1111-2222-0101-010101010101}</ID>\n"
                              "<Kit/>\n"
                              "</SessionItem>\n"
                              "<SessionItem>\n"
                              "<Type>{5E551702-7A11-4C0E-8002-000000000002}</Type>\n"
                              "<ID>{A1000002-1111-2222-0202-020202020202}</ID>\n"
                              "</SessionItem>\n"
                              "</SessionItems>\n");
}
