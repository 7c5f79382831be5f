// The offline data groups of a task: the stored group record (byte for byte, the format gate of the
// initial name, the log parameters in either byte order), the log state, the range of a log's
// values, items made in a log, the refresh of a snapshot from the task's data, names and texts.
#include <algorithm>
#include <cstring>

#include <PluginInterface/vxwEnumData.h>
#include <Task/Data/DataObject.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/SymbolTable.h>

#include "../datarun/common.h"

namespace {

using blocks::Tree;
using tqkit::Bytes;
using tqkit::U32;
using tqkit::operator+;

// A fixed id with distinct bytes, so that a stored record can be compared byte for byte and a byte
// out of place shows.
constexpr GUID kGroupId = {0x0FF1CE00, 0x1234, 0x4321, {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88}};
// A type id that CreateData is expected to refuse.
constexpr GUID kUnregistered = {0x0BADBAD0, 0x0001, 0x4001, {0x80, 0, 0, 0, 0, 0, 0, 0x99}};

// The leading 0 marks little-endian numbers; the foreign header further down starts with 1 and has
// its numbers reversed. HeaderOf(5, 0, 12) gives 00, then 05 00 00 00, 00 00 00 00 and 0C 00 00
// 00.
Bytes HeaderOf(uint32_t major, uint32_t minor, uint32_t build)
{
    return Bytes{0} + U32(major) + U32(minor) + U32(build);
}
// The parameter is a copy, so the caller's bytes keep their order.
Bytes Reversed(Bytes bytes)
{
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}
Bytes BigEndian32(uint32_t v)
{
    return Reversed(U32(v));
}

// The group record with an empty data list under a header; the initial name only when given.
Tree GroupRecord(const Bytes& header, const std::string& name, const std::string& description,
                 const std::string& details, const std::string* initial)
{
    using blocks::Narrow;
    using blocks::Wide;
    // Each text is stored twice: narrow in the record's own bytes and wide in the
    // UnicodeStringStream child, in the same order. The child carries the header again in front of
    // its texts.
    Bytes own = header + tqkit::Guid(kGroupId) + Narrow(name) + Narrow(description) + Narrow(details);
    Bytes side = Wide(name) + Wide(description) + Wide(details);
    // The initial name comes last among the texts in both places, so leaving it out gives exactly
    // the form of the older formats.
    if (initial) {
        own = own + Narrow(*initial);
        side = side + Wide(*initial);
    }
    // The trailing zero is the item count of the empty data list. It follows the texts, so a
    // reader that takes one text too many or too few would misread it.
    return Tree{own + U32(0), {{"UnicodeStringStream", Tree{header + side, {}}}}};
}

// Widens one char at a time, which is right for ASCII text only.
tq::wstring W(const std::string& text)
{
    return tq::wstring(text.begin(), text.end());
}

// Runs groups outside the manager's own list: Make creates one, Written and ReadInto turn it into
// a block tree and back, and Delivered collects the hints that a change has sent.
class GroupTest : public datarun::RunTest {
protected:
    CvxwOfflineDataManager* Owner() { return task->GetOfflineDataManager(); }

    // Attach takes over the reference that creation returned, so the caller holds the only one.
    // The test of the last release depends on this: setting its pointer to null must destroy the
    // group.
    template <class T>
    CtqComPtr<CTQComObject<T>> Make(const tq::wstring& name = u"Group", const tq::wstring& details = u"")
    {
        CtqComPtr<CTQComObject<T>> group;
        group.Attach(tqCreateObject<T>());
        group->Init(Owner(), name, details);
        return group;
    }

    // Sets the fields directly, past the setters, to the values that the hand-built record holds.
    static void Fill(CvxwOfflineDataGroup& group)
    {
        group.m_Id = kGroupId;
        group.m_Name = u"Snap";
        group.m_Description = u"Desc";
        group.m_CreationDetails = u"Made";
        group.m_InitialName = u"First";
    }

    static Tree Written(CvxwOfflineDataGroup& group, DWORD flags = 0)
    {
        // The writer lives in an inner scope so that it is finished and destroyed before the
        // stream is rewound and captured.
        CtqComPtr<ItqStream> s = tqkit::NewStream();
        {
            CvxwOutStream out(s, nullptr, flags);
            group.Write(out);
        }
        CtqStreamBase::RewindAll(s);
        return blocks::Capture(s);
    }
    // What Read throws passes through to the caller, which the test of the cut parameter record
    // expects.
    static void ReadInto(CvxwOfflineDataGroup& group, const Tree& tree, DWORD flags = 0)
    {
        CtqComPtr<ItqStream> s = blocks::Build(tree);
        CvxwInStream in(s, nullptr, flags);
        group.Read(in);
    }

    // The hints delivered so far (the task lock is left and taken again to let them go).
    std::vector<CtqComPtr<CvxwUpdateHint>> Delivered()
    {
        // To be called with the task lock held; it is held again on return. Pointers to data stay
        // in use across the gap, so the tests keep no other thread that could change them.
        Exit();
        EXPECT_TRUE(Enter());
        std::vector<CtqComPtr<CvxwUpdateHint>> hints = listener.Hints();
        // Emptying the listener makes each call return only the hints sent since the one before,
        // so a test can call it first just to drop the hints of its setup.
        listener.Clear();
        return hints;
    }

    static size_t CountOf(const std::vector<std::string>& lines, const std::string& line)
    {
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
    // The id of the live data that a copy was taken from, read under the copy's own data lock.
    // Tests compare it with IdOf the live data.
    static GUID SourceOf(CvxwEData* copy)
    {
        CtqSingleLock lock(copy->m_DataLock);
        return copy->m_OriginalDataId;
    }
};

// Writer and reader are both held against a record built by hand, not against each other, so a
// mistake that both make alike would still show.
TEST_F(GroupTest, GroupRecordsAreStoredByteForByteAndReadBack)
{
    const std::string first = "First";
    const Tree record = GroupRecord(tqkit::Header(), "Snap", "Desc", "Made", &first);

    auto snapshot = Make<CvxwSnapshotDataGroup>();
    Fill(*snapshot);
    std::vector<std::string> differences;
    blocks::Compare(Written(*snapshot), record, "snapshot", differences);
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(differences.empty()) << differences.front();

    auto log = Make<CvxwLoggedDataGroup>();
    Fill(*log);
    log->SetLogParameterValue(2.5);
    log->SetLogParameterFlag(1);
    Tree logged = record;
    // A log is the same record with one more child: a header, the value as an eight-byte double
    // and the flag as one byte. The snapshot above must have no such child.
    const Tree parameters{tqkit::Header() + blocks::F64(2.5) + Bytes{1}, {}};
    logged.children.emplace_back("vxwLogParameters", parameters);
    differences.clear();
    blocks::Compare(Written(*log), logged, "log", differences);
    EXPECT_TRUE(differences.empty()) << differences.front();

    auto readSnapshot = Make<CvxwSnapshotDataGroup>();
    ReadInto(*readSnapshot, record);
    EXPECT_EQ(readSnapshot->GetId(), kGroupId);
    EXPECT_EQ(readSnapshot->GetName(), u"Snap");
    EXPECT_EQ(readSnapshot->m_Description, u"Desc");
    EXPECT_EQ(readSnapshot->m_CreationDetails, u"Made");
    EXPECT_EQ(readSnapshot->m_InitialName, u"First");

    // The log parameters in the writer's order and in the other one; a record without them leaves
    // the parameters as they were.
    const Bytes foreignHeader = Bytes{1} + BigEndian32(7) + BigEndian32(0) + BigEndian32(30);
    // The value and flag columns give what the log must hold after reading, including the case in
    // which nothing is read into them.
    struct Case {
        const char* what;
        bool withParameters;
        Tree parameters;
        double value;
        bool flag;
    } cases[] = {
        {"writer's order", true, parameters, 2.5, true},
        {"other order", true, Tree{foreignHeader + Reversed(blocks::F64(-4.25)) + Bytes{1}, {}}, -4.25, true},
        {"no parameters", false, Tree{}, 9.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto readLog = Make<CvxwLoggedDataGroup>();
        // None of the records holds 9.0, so finding it after the read proves that a log without a
        // parameter child keeps its value, and finding another proves that the child was read.
        readLog->SetLogParameterValue(9.0);
        Tree tree = record;
        if (c.withParameters)
            tree.children.emplace_back("vxwLogParameters", c.parameters);
        EXPECT_NO_THROW(ReadInto(*readLog, tree));
        EXPECT_EQ(readLog->GetName(), u"Snap");
        double value = 0.0;
        EXPECT_EQ(readLog->GetLogParameterValue(&value), S_OK);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(readLog->m_LogParameterFlag, c.flag);
    }

    // A parameter record that ends early is a stream failure, not a value made of missing bytes.
    auto shortLog = Make<CvxwLoggedDataGroup>();
    Tree cut = record;
    // The header is whole, but only three of the nine bytes for value and flag follow, so the read
    // fails inside the double.
    cut.children.emplace_back("vxwLogParameters", Tree{tqkit::Header() + Bytes{0, 0, 0}, {}});
    EXPECT_THROW(ReadInto(*shortLog, cut), CtqEndOfStreamException);
}

// The three version numbers are compared in order, not one by one: 4.9.99 is too old despite its
// high build, and 5.1.0 is new enough despite build 0. The pair 5.0.11 and 5.0.12 pins the edge
// itself.
TEST_F(GroupTest, TheInitialNameIsReadFromFormatVersionFiveZeroTwelveOn)
{
    struct Case {
        uint32_t major, minor, build;
        bool stored;
    } cases[] = {{4, 9, 99, false}, {5, 0, 11, false}, {5, 0, 12, true}, {5, 1, 0, true}, {6, 0, 0, true}};
    const std::string first = "First";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.build));
        auto group = Make<CvxwSnapshotDataGroup>();
        // The record holds the initial name only where the reader should look for it. A wrong gate
        // would therefore either lose the name or take the bytes of the list count for a text.
        ReadInto(*group, GroupRecord(HeaderOf(c.major, c.minor, c.build), "Snap", "", "Made", c.stored ? &first : nullptr));
        EXPECT_EQ(group->GetName(), u"Snap");
        // Where the format has no initial name, the group's current name stands in for it.
        EXPECT_EQ(group->m_InitialName, c.stored ? u"First" : u"Snap");
    }
}

TEST_F(GroupTest, TheLogStateAndWhenALogCountsAsStored)
{
    auto log = Make<CvxwLoggedDataGroup>();
    double value = 1.0;
    // A new log is neither active nor stored, and its parameter is zero.
    EXPECT_EQ(log->IsActive(), S_FALSE);
    EXPECT_EQ(log->IsStored(), S_FALSE);
    EXPECT_EQ(log->GetLogParameterValue(&value), S_OK);
    EXPECT_EQ(value, 0.0);

    // Only an ordinary save outside code generation stores the log.
    struct WriteCase {
        const char* what;
        DWORD flags;
        bool generatingCode;
        bool stored;
    } writes[] = {{"ordinary", 0, false, true},       {"bit 0x4", 0x4, false, false}, {"clipboard", 0x10, false, false},
                  {"bit 0x40", 0x40, false, false},   {"code generation", 0, true, false}};
    for (const WriteCase& c : writes) {
        SCOPED_TRACE(c.what);
        // Making the log active also clears its stored state, so each case starts unstored, even
        // after the ordinary save of the first case has set it.
        log->SetActive(1);
        EXPECT_EQ(log->IsActive(), S_OK);
        EXPECT_EQ(log->IsStored(), S_FALSE);
        // Set only around the one write and put back at once, so that the state does not leak into
        // the next case.
        task->m_GeneratingCode = c.generatingCode;
        Written(*log, c.flags);
        task->m_GeneratingCode = false;
        EXPECT_EQ(log->IsStored(), c.stored ? S_OK : S_FALSE);
    }
    // The same for reading.
    const Tree record = Written(*log);
    for (DWORD flags : {0x0u, 0x4u, 0x10u, 0x40u}) {
        SCOPED_TRACE(flags);
        auto read = Make<CvxwLoggedDataGroup>();
        ReadInto(*read, record, flags);
        // Any of the three flag bits keeps a freshly read log from counting as stored; only the
        // read without flags sets it.
        EXPECT_EQ(read->IsStored(), flags ? S_FALSE : S_OK);
    }

    // Making the log inactive keeps it stored; active again, it is not stored until saved.
    log->SetActive(1);
    // An ordinary save, so the log is active and stored when it is made inactive next.
    Written(*log);
    log->SetActive(0);
    EXPECT_EQ(log->IsActive(), S_FALSE);
    EXPECT_EQ(log->IsStored(), S_OK);
    log->SetActive(1);
    EXPECT_EQ(log->IsStored(), S_FALSE);
    // The log parameter flag overrides both answers.
    log->SetLogParameterFlag(1);
    // The log is active and unstored at this point, so with the parameter flag set both answers
    // turn round. Clearing the flag brings the active state back, which shows that the flag only
    // hides it.
    EXPECT_EQ(log->IsActive(), S_FALSE);
    EXPECT_EQ(log->IsStored(), S_OK);
    log->SetLogParameterFlag(0);
    EXPECT_EQ(log->IsActive(), S_OK);
}

// The minimum depends on the order of the items. In {5, 0, 7} the zero becomes the running
// minimum, then counts as no value and gives way to 7; in {5, 7, 0} nothing follows the zero, so
// it stays. The maximum is 7 in both.
TEST_F(GroupTest, TheRangeOfALogsValuesTreatsZeroAsNoValue)
{
    struct Case {
        std::vector<double> values;
        double minimum, maximum;
    } cases[] = {{{}, 0.0, 0.0}, {{5.0, 0.0, 7.0}, 7.0, 7.0}, {{5.0, 7.0, 0.0}, 0.0, 7.0}, {{3.0, 1.5, 4.0}, 1.5, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.size());
        auto log = Make<CvxwLoggedDataGroup>();
        int n = 0;
        for (double v : c.values) {
            CtqComPtr<CvxwEData> item = Free(u"Item" + W(std::to_string(n++)));
            ASSERT_TRUE(item);
            // The range is taken over the items' current start times, set here directly instead of
            // by a run.
            item->m_CurrentStartTime = v;
            log->m_DataList.push_back(item);
        }
        // Starting from -1.0 shows that the getters do write 0.0 for an empty log and do not just
        // leave the variable alone.
        double minimum = -1.0;
        double maximum = -1.0;
        EXPECT_EQ(log->GetMinDataValue(&minimum), S_OK);
        EXPECT_EQ(log->GetMaxDataValue(&maximum), S_OK);
        EXPECT_EQ(minimum, c.minimum);
        EXPECT_EQ(maximum, c.maximum);
        // A log cleans up its items on its last release; emptying the list first keeps these
        // items, which the log did not create, out of that.
        log->m_DataList.clear();
    }
}

TEST_F(GroupTest, PlaybackQueriesAskOnlyTheDataThatNoBlockConsumes)
{
    auto log = Make<CvxwLoggedDataGroup>();
    // A log without items counts as out of data and gives 0.0 as its next time.
    EXPECT_TRUE(log->IsOutOfData());
    EXPECT_EQ(log->GetMinNextIterationTime(), 0.0);
    // The items are chosen so that each query has one that must be passed over: c is at its last
    // data, b has a previous time equal to the playback maximum, and d, used once it has a
    // consumer, would win both the minimum and the maximum.
    struct Item {
        const char16_t* name;
        double next, prev, current;
        int32_t last;
    } items[] = {{u"a", 3.0, 1.0, 5.0, 0}, {u"b", 2.0, 5.0, 5.0, 0}, {u"c", 1.0, 0.0, 0.0, 1}, {u"d", 0.5, 7.0, 9.0, 0}};
    std::vector<CtqComPtr<CvxwEData>> made;
    for (const Item& item : items) {
        CtqComPtr<CvxwEData> data = Free(item.name);
        ASSERT_TRUE(data);
        data->m_NextStartTime = item.next;
        data->m_PrevStartTime = item.prev;
        data->m_CurrentStartTime = item.current;
        data->m_IsLastData = item.last;
        made.push_back(data);
    }
    log->m_DataList = {made[0], made[1], made[2]};
    // A null identity asks whether any block at all consumes an item; an identity asks about that
    // block only.
    EXPECT_EQ(log->IsUsedBy(nullptr), S_FALSE);
    // c has the smallest next time, 1.0, but is at its last data, so the minimum of a and b
    // counts: 2.0.
    EXPECT_EQ(log->GetMinNextIterationTime(), 2.0);
    EXPECT_EQ(log->GetMaxPlaybackTime(), 5.0);
    // Previous times equal to the maximum playback time are passed over. That time is 5.0, so b's
    // 5.0 drops out and a's 1.0 is the largest left.
    EXPECT_EQ(log->GetMaxPrevIterationTime(), 1.0);
    EXPECT_FALSE(log->IsOutOfData());
    log->m_DataList = {made[1]};
    // Every item at the maximum: the maximum; every item out of data: out of data.
    EXPECT_EQ(log->GetMaxPrevIterationTime(), 5.0);
    log->m_DataList = {made[2]};
    EXPECT_TRUE(log->IsOutOfData());
    // With only c in the list no item has a next time to offer, and the answer falls back to 0.0.
    EXPECT_EQ(log->GetMinNextIterationTime(), 0.0);

    // A consumed item is the engine's: left out of the times, and the group is never out of data.
    CvxwEBlock* consumer = Add("Consumer");
    CvxwEBlock* other = Add("Other");
    ASSERT_TRUE(consumer && other);
    // From here on d is an input of the consumer block, which is what takes it out of the group's
    // own playback.
    Declare(consumer, {made[3].get()});
    log->m_DataList = {made[0], made[1], made[2], made[3]};
    EXPECT_EQ(log->IsUsedBy(nullptr), S_OK);
    EXPECT_EQ(log->IsUsedBy(consumer->GetElementIdentity()), S_OK);
    EXPECT_EQ(log->IsUsedBy(other->GetElementIdentity()), S_FALSE);
    // Were d still asked, its next time 0.5 and its current time 9.0 would replace the 2.0 and 5.0
    // expected here.
    EXPECT_EQ(log->GetMinNextIterationTime(), 2.0);
    EXPECT_EQ(log->GetMaxPlaybackTime(), 5.0);
    EXPECT_FALSE(log->IsOutOfData());
    log->m_DataList = {made[2], made[3]};
    // c alone would make the group out of data, as shown above; the consumed d beside it prevents
    // that.
    EXPECT_FALSE(log->IsOutOfData());
    // The block gives up its input before the list is emptied and the items are released.
    Declare(consumer, {});
    log->m_DataList.clear();
}

TEST_F(GroupTest, CreateDataMakesItemsOfTheLogAndRefusesUnknownTypes)
{
    auto log = Make<CvxwLoggedDataGroup>();
    CtqComPtr<IvxwData> parent;
    BSTR name = SysAllocString(u"Signal");
    EXPECT_EQ(log->CreateData(&datakit::kTypeA, name, nullptr, &parent), S_OK);
    ASSERT_TRUE(parent);
    ASSERT_EQ(log->m_DataList.size(), 1u);
    CvxwEData* item = log->m_DataList[0].get();
    EXPECT_EQ(CvxwEData::FromUnknown(parent).get(), item);
    // The item points back to its log by COM identity, so identities are compared here and not
    // interface pointers.
    EXPECT_EQ(item->GetOfflineDataGroup(), log->GetIdentity());
    EXPECT_EQ(item->GetNameText(), u"Signal");
    EXPECT_EQ(item->IsInLoggedDataGroup(), true);

    CtqComPtr<IvxwData> child;
    EXPECT_EQ(log->CreateData(&datakit::kTypeA, name, parent, &child), S_OK);
    ASSERT_TRUE(child);
    // Data made under a parent hang under that parent and are not entries of the log's list, yet
    // they still name the log as their group.
    EXPECT_EQ(log->m_DataList.size(), 1u);
    const CtqComPtr<CvxwEData> member = CvxwEData::FromUnknown(child);
    EXPECT_EQ(member->m_DataGroup, item);
    EXPECT_EQ(member->GetOfflineDataGroup(), log->GetIdentity());

    // Counted before the refused call, because a refusal must leave nothing behind: no result, no
    // list entry and no symbol.
    const size_t filed = log->GetSymbolTable()->GetItems().size();
    CtqComPtr<IvxwData> none;
    EXPECT_EQ(log->CreateData(&kUnregistered, name, nullptr, &none), E_FAIL);
    EXPECT_FALSE(none);
    EXPECT_EQ(log->m_DataList.size(), 1u);
    EXPECT_EQ(log->GetSymbolTable()->GetItems().size(), filed);
    SysFreeString(name);

    // The group's data that the default query selects: the member, not its group.
    CtqComPtr<IvxwEnumData> all;
    EXPECT_EQ(log->EnumData(nullptr, &all), S_OK);
    ASSERT_TRUE(all);
    ULONG count = 0;
    all->GetCount(&count);
    EXPECT_EQ(count, 1u);

    // The pending log's search finds the item by its source id.
    const GUID source = {0x50C0FFEE, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // The id is put on the member, not on the list entry, so the search succeeds only if it goes
    // down into groups.
    member->m_OriginalDataId = source;
    CtqComPtr<IUnknown> found;
    EXPECT_EQ(static_cast<IvxwPendingLog*>(log.get())->FindDataBySourceId(&source, &found), S_OK);
    // Two interface pointers to one object can differ, so the COM identities are compared.
    EXPECT_TRUE(tqIsSameComObject(found, child));
    const GUID other = {0x50C0FFEE, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
    EXPECT_EQ(static_cast<IvxwPendingLog*>(log.get())->FindDataBySourceId(&other, &found), S_FALSE);
    // A miss must leave the result null, although it held the child from the search before.
    EXPECT_FALSE(found);
}

// The three arguments of UpdateValues are switches: the first adds copies of live data that have
// none, the second removes copies whose live data are gone, and the third allows a match by name
// and type where the identity finds nothing.
TEST_F(GroupTest, UpdateValuesMatchesCopiesByIdentityThenByNameAndType)
{
    CvxwEBlock* block = Add("B");
    ASSERT_TRUE(block);
    CvxwEData* x = Output(block, u"X");
    CvxwEData* y = Output(block, u"Y");
    ASSERT_TRUE(x && y);
    auto snapshot = Make<CvxwSnapshotDataGroup>();
    // Drops the hints from making the block and its data, so that only those of the update are
    // counted below.
    Delivered();

    // An empty snapshot is filled with copies of all the data, announced in one hint.
    EXPECT_EQ(snapshot->UpdateValues(1, 0, 0), S_OK);
    ASSERT_EQ(snapshot->m_DataList.size(), 2u);
    // Held by reference, because the snapshot later drops Y's copy and the test still reads its
    // deleted mark.
    CtqComPtr<CvxwEData> copyX = snapshot->m_DataList[0];
    CtqComPtr<CvxwEData> copyY = snapshot->m_DataList[1];
    EXPECT_EQ(SourceOf(copyX), IdOf(x));
    EXPECT_EQ(SourceOf(copyY), IdOf(y));
    EXPECT_EQ(copyX->GetOfflineDataGroup(), snapshot->GetIdentity());
    size_t announcing = 0;
    for (const auto& hint : Delivered())
        if (!hint->m_AddedData.empty()) {
            ++announcing;
            EXPECT_EQ(hint->m_AddedData.size(), 2u);
        }
    EXPECT_EQ(announcing, 1u);

    // Matched copies take the new values and stay; no hint announces them.
    Clear();
    EXPECT_EQ(snapshot->UpdateValues(1, 1, 1), S_OK);
    EXPECT_EQ(snapshot->m_DataList, (vxwDataList{copyX, copyY}));
    // One CopyFrom for each copy shows that the value was taken over once, into the same object.
    EXPECT_EQ(CountOf(Asked(copyX), "A:CopyFrom"), 1u);
    EXPECT_EQ(CountOf(Asked(copyY), "A:CopyFrom"), 1u);
    for (const auto& hint : Delivered()) {
        EXPECT_TRUE(hint->m_AddedData.empty());
        EXPECT_TRUE(hint->m_RemovedData.empty());
    }

    // X is made anew under its old name (a new identity), Y goes, Z of another type comes.
    block->RemoveOutputData(x);
    block->RemoveOutputData(y);
    // The new X has the old name and type but another identity, so from here on only a match by
    // name can connect it with copyX.
    CvxwEData* x2 = Output(block, u"X");
    CvxwEData* z = block->CreateData(nullptr, &datakit::kTypePlain, u"Z", u"key:Z", nullptr);
    ASSERT_TRUE(x2 && z);
    Clear();
    // Without adding or removing only matched copies change: here none.
    EXPECT_EQ(snapshot->UpdateValues(0, 0, 0), S_OK);
    EXPECT_EQ(snapshot->m_DataList, (vxwDataList{copyX, copyY}));
    // The third switch is off, so the new X counts as unknown and its copy is left alone.
    EXPECT_EQ(CountOf(Asked(copyX), "A:CopyFrom"), 0u);
    // By name, X's copy takes the new X's value.
    EXPECT_EQ(snapshot->UpdateValues(0, 0, 1), S_OK);
    EXPECT_EQ(CountOf(Asked(copyX), "A:CopyFrom"), 1u);
    // Y's copy stays although its data is gone, and Z gets no copy, because removing and adding
    // are both off.
    EXPECT_EQ(snapshot->m_DataList, (vxwDataList{copyX, copyY}));

    // A same-named live data of another type is no match: its copy is added, the old one removed.
    CvxwEData* y2 = block->CreateData(nullptr, &datakit::kTypePlain, u"Y", u"key:Y2", nullptr);
    ASSERT_TRUE(y2);
    Delivered();
    // copyX is matched by name and keeps its place. The plain Z and the plain Y get new copies
    // behind it, and the old Y's copy goes, so the list ends with three entries.
    EXPECT_EQ(snapshot->UpdateValues(1, 1, 1), S_OK);
    ASSERT_EQ(snapshot->m_DataList.size(), 3u);
    EXPECT_EQ(snapshot->m_DataList[0], copyX);
    EXPECT_EQ(SourceOf(snapshot->m_DataList[1]), IdOf(z));
    EXPECT_EQ(SourceOf(snapshot->m_DataList[2]), IdOf(y2));
    EXPECT_TRUE(copyY->m_IsDeleted);
    EXPECT_FALSE(copyX->m_IsDeleted);
    bool removedY = false;
    // Every hint is searched, since the removal need not come in the same hint as the additions.
    for (const auto& hint : Delivered())
        for (const auto& removed : hint->m_RemovedData)
            removedY = removedY || tqIsSameComObject(removed, copyY->GetUnknown());
    EXPECT_TRUE(removedY);
}

TEST_F(GroupTest, UpdateValuesPutsMembersUnderTheirGroupsCopyAndDropsAnEmptiedGroup)
{
    CvxwEBlock* block = Add("B");
    ASSERT_TRUE(block);
    CvxwEData* group = Output(block, u"G");
    ASSERT_TRUE(group);
    // The last argument makes the new data a member of the group G instead of an output on its
    // own.
    CvxwEData* m1 = block->CreateData(nullptr, &datakit::kTypeA, u"M1", u"key:M1", static_cast<IvxwEData8*>(group));
    CvxwEData* m2 = block->CreateData(nullptr, &datakit::kTypeA, u"M2", u"key:M2", static_cast<IvxwEData8*>(group));
    ASSERT_TRUE(m1 && m2);
    ASSERT_EQ(m1->m_DataGroup, group);

    auto snapshot = Make<CvxwSnapshotDataGroup>();
    // The update meets the group and its members as separate live data; each member's copy must go
    // under the copy of G and not into the list as well.
    EXPECT_EQ(snapshot->UpdateValues(1, 0, 0), S_OK);
    // The group's copy is the one entry of the list; the members hang under it, once each.
    ASSERT_EQ(snapshot->m_DataList.size(), 1u);
    CtqComPtr<CvxwEData> groupCopy = snapshot->m_DataList[0];
    EXPECT_EQ(SourceOf(groupCopy), IdOf(group));
    ASSERT_EQ(groupCopy->m_GroupedData.size(), 2u);
    CtqComPtr<CvxwEData> copy1 = groupCopy->m_GroupedData[0];
    CtqComPtr<CvxwEData> copy2 = groupCopy->m_GroupedData[1];
    EXPECT_EQ(SourceOf(copy1), IdOf(m1));
    EXPECT_EQ(SourceOf(copy2), IdOf(m2));
    // The search finds a copy below a list entry, and GetOrAddCopy for the same member returns
    // that copy instead of making a second one.
    EXPECT_EQ(snapshot->FindDataBySourceId(IdOf(m2)), copy2.get());
    EXPECT_EQ(snapshot->GetOrAddCopy(m2), copy2.get());

    // A vanished member is removed; its group stays while it counts members.
    m1->SetIsDeleted(true, false);
    // Only removing is switched on. The copy of m1 goes, and since m2 is still a member, the copy
    // of G stays.
    EXPECT_EQ(snapshot->UpdateValues(0, 1, 0), S_OK);
    EXPECT_TRUE(copy1->m_IsDeleted);
    EXPECT_EQ(snapshot->m_DataList, (vxwDataList{groupCopy}));
    EXPECT_EQ(groupCopy->m_GroupedData, (vxwDataList{copy2}));
    m2->SetIsDeleted(true, false);
    // G itself is still live in the block. Its copy goes all the same, because removing the copy
    // of m2 leaves it without members.
    EXPECT_EQ(snapshot->UpdateValues(0, 1, 0), S_OK);
    EXPECT_TRUE(copy2->m_IsDeleted);
    EXPECT_TRUE(groupCopy->m_IsDeleted);
    EXPECT_TRUE(snapshot->m_DataList.empty());
    EXPECT_FALSE(Reported(u"in list."));
}

TEST_F(GroupTest, NamesAndTexts)
{
    auto group = Make<CvxwSnapshotDataGroup>(u"", u"Made at noon");
    // Without a name the creation time names it, and is its initial name.
    EXPECT_FALSE(group->GetName().empty());
    EXPECT_EQ(group->m_InitialName, group->GetName());
    Delivered();

    // An empty text and an unchanged name are refused with S_FALSE. A change of case alone is a
    // real change. The initial name is filled from the new name only when it was empty and
    // otherwise survives the renaming.
    struct Case {
        const char16_t* text;
        const char16_t* initialBefore;
        HRESULT result;
        const char16_t* name;
        const char16_t* initialAfter;
    } cases[] = {
        {u"", u"Init", S_FALSE, u"Current", u"Init"},
        {u"Current", u"Init", S_FALSE, u"Current", u"Init"},
        {u"current", u"Init", S_OK, u"current", u"Init"},
        {u"Renamed", u"", S_OK, u"Renamed", u"Renamed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tqkit::U8(c.text));
        // Set directly, so that each case starts from the same name and no hint comes from the
        // preparation.
        group->m_Name = u"Current";
        group->m_InitialName = c.initialBefore;
        BSTR text = SysAllocString(c.text);
        EXPECT_EQ(group->SetName(text), c.result);
        SysFreeString(text);
        EXPECT_EQ(group->GetName(), c.name);
        EXPECT_EQ(group->m_InitialName, c.initialAfter);
        size_t named = 0;
        for (const auto& hint : Delivered())
            if (hint->m_ChangedDataGroup.get() == group->GetIdentity()) {
                ++named;
                EXPECT_TRUE(hint->m_ForAllWorkAreas);
            }
        // A rename sends exactly one hint about the group, meant for all work areas; a refused one
        // sends none.
        EXPECT_EQ(named, c.result == S_OK ? 1u : 0u);
    }

    BSTR full = nullptr;
    // Without a description the full text is the creation details alone, with no blank line in
    // front.
    EXPECT_EQ(group->GetFullDescription(&full), S_OK);
    EXPECT_EQ(tqkit::TakeBstr(full), u"Made at noon");
    BSTR description = SysAllocString(u"Before the change");
    EXPECT_EQ(group->SetDescription(description), S_OK);
    SysFreeString(description);
    EXPECT_EQ(group->GetFullDescription(&full), S_OK);
    EXPECT_EQ(tqkit::TakeBstr(full), u"Before the change\n\nMade at noon");
    size_t named = 0;
    for (const auto& hint : Delivered())
        named += hint->m_ChangedDataGroup.get() == group->GetIdentity() ? 1 : 0;
    // One hint for SetDescription; asking for the full description sends none.
    EXPECT_EQ(named, 1u);

    // The framework finds its group behind the interface; other objects are none.
    CtqComPtr<IvxwOfflineDataGroup> asInterface(static_cast<IvxwOfflineDataGroup*>(group.get()));
    EXPECT_EQ(CvxwOfflineDataGroup::FromUnknown(asInterface).get(), static_cast<CvxwOfflineDataGroup*>(group.get()));
    EXPECT_FALSE(CvxwOfflineDataGroup::FromUnknown(task->GetUnknown()));
    // A living group is in the registry of valid objects under its identity; the end of this test
    // looks for the same entry to be gone.
    EXPECT_EQ(vxwIsValidUnknown(group->GetIdentity(), nullptr), S_OK);

    HICON small = nullptr;
    HICON large = nullptr;
    EXPECT_EQ(group->GetIcons(&small, &large), S_OK);
    EXPECT_TRUE(small && large);
    HICON again = nullptr;
    // Either icon may be left out by passing null, and the group hands out the same small icon
    // each time.
    EXPECT_EQ(group->GetIcons(&again, nullptr), S_OK);
    EXPECT_EQ(again, small);
    auto log = Make<CvxwLoggedDataGroup>();
    HICON logSmall = nullptr;
    EXPECT_EQ(log->GetIcons(&logSmall, &large), S_OK);
    EXPECT_TRUE(logSmall);

    // The last release cleans the group up and takes it out of the valid-object registry.
    BSTR itemName = SysAllocString(u"Item");
    // The caller may pass null when it does not want the new item back.
    ASSERT_EQ(log->CreateData(&datakit::kTypeA, itemName, nullptr, nullptr), S_OK);
    SysFreeString(itemName);
    // This reference keeps the item alive past its log, so that its cleanup mark can still be
    // read.
    const CtqComPtr<CvxwEData> item = log->m_DataList[0];
    // Kept without a reference, since one would keep the log alive; afterwards the pointer serves
    // only as the key for the registry.
    IUnknown* const identity = log->GetIdentity();
    log = nullptr;
    EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_FALSE);
    EXPECT_TRUE(item->m_CleanupDone.load());
}

TEST_F(GroupTest, RemovingADataIsUndoneAtItsOldPlace)
{
    auto log = Make<CvxwLoggedDataGroup>();
    BSTR name = SysAllocString(u"Item");
    // All three items share one name, so only the order of the objects can show whether an undo
    // put the right one back.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(log->CreateData(&datakit::kTypeA, name, nullptr, nullptr), S_OK);
    SysFreeString(name);
    // The copied list holds references too, so a removed item stays alive and can be compared
    // after the undo.
    const vxwDataList before = log->m_DataList;
    ASSERT_EQ(before.size(), 3u);
    CvxwActionStack* undo = task->GetUndoStack();
    ASSERT_TRUE(undo);
    // Index 1 shows that the undo inserts: {0, 2} must become {0, 1, 2} and not {0, 2, 1}. Index 2
    // is the edge where the old place is the end of the shortened list.
    for (size_t at : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(log->RemoveData(static_cast<IvxwEData8*>(before[at].get())), S_OK);
        EXPECT_EQ(log->m_DataList.size(), 2u);
        EXPECT_TRUE(before[at]->m_IsDeleted);
        undo->Undo();
        EXPECT_EQ(log->m_DataList, before);
        EXPECT_FALSE(before[at]->m_IsDeleted);
    }
    EXPECT_FALSE(Reported(u"in list."));
}

}  // namespace
