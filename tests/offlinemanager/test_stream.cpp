// The offline data section of the task's stream: the bytes the manager writes, what it reads back,
// the other byte order, the counts and entries a reader must survive, and which groups a save
// writes under its flags.
#include "common.h"

namespace offline {
namespace {

// The exact failure a read has to return when the stored count asks for more type words than the
// section holds.
constexpr HRESULT kEndOfStream = static_cast<HRESULT>(0x80030026);

using Child = std::pair<std::string, Tree>;

// Children are put in name order, so callers may list them freely. Names compare as text: from
// eleven groups on, entry 10 would come before entry 2, so a child's place in the tree is not its
// group's number.
Tree Section(const Bytes& own, std::vector<Child> entries)
{
    std::sort(entries.begin(), entries.end(), [](const Child& a, const Child& b) { return a.first < b.first; });
    return Tree{own, std::move(entries)};
}

// The number is the group's place among the groups written, from 0, and pairs the chunk with the
// type word at the same place in the parent's own bytes.
std::string Entry(size_t i)
{
    return "vxwOfflineGroup:" + std::to_string(i);
}

class StreamTest : public OfflineTest {
protected:
    void SetUp() override
    {
        OfflineTest::SetUp();
        // Two items, so that the read-back can check that the data list came along with the group.
        first = Snapshot(u"First", {data[0], data[1]});
        log = Log(u"Run 1");
        second = Snapshot(u"Second");
        ASSERT_TRUE(first && log && second);
        CtqSingleLock lock(manager->m_Lock);
        // The value has an exact binary form, so the tests may compare it with EXPECT_EQ after its
        // way through the stream.
        manager->m_PlaybackSpeed = 2.5;
    }
    void TearDown() override
    {
        // The fixture's references go first, so that it keeps no group alive while the base class
        // tears down.
        first = log = second = nullptr;
        OfflineTest::TearDown();
    }
    // The whole section as the writer lays it out, the groups' own chunks as each writes itself.
    Tree Expected(double speed, const std::vector<CvxwOfflineDataGroup*>& groups, DWORD flags = 0)
    {
        // Header, group count, then one type word per group: 2 for a log, 1 for a snapshot. The
        // three groups of SetUp give 3, 1, 2, 1.
        Bytes own = Header() + U32(static_cast<uint32_t>(groups.size()));
        std::vector<Child> entries;
        for (size_t i = 0; i < groups.size(); ++i) {
            own = own + U32(groups[i]->IsLogged() ? 2 : 1);
            entries.emplace_back(Entry(i), GroupChunk(groups[i], flags));
        }
        return Section(Header(), {{"OfflineDataManagerState", Tree{Header() + F64(speed), {}}},
                                  {"vxwOfflineData", Section(own, entries)}});
    }

    CtqComPtr<CvxwOfflineDataGroup> first, log, second;
};

TEST_F(StreamTest, WritesStateAndEveryGroupInItsNumberedChunk)
{
    const Tree written = Written(0);
    std::vector<std::string> differences;
    blocks::Compare(written, Expected(2.5, {first.get(), log.get(), second.get()}), "", differences);
    EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
    // The log's chunk carries its parameters, the snapshots' do not.
    const Tree& section = written.children[1].second;
    auto names = [](const Tree& tree) {
        std::vector<std::string> out;
        for (const auto& child : tree.children)
            out.push_back(child.first);
        return out;
    };
    ASSERT_EQ(section.children.size(), 3u);
    // SetUp made the log between the two snapshots, which puts it in entry 1 and them in entries 0
    // and 2.
    const auto logChildren = names(section.children[1].second);
    EXPECT_EQ(std::count(logChildren.begin(), logChildren.end(), "vxwLogParameters"), 1);
    for (size_t snapshot : {0u, 2u}) {
        const auto list = names(section.children[snapshot].second);
        EXPECT_EQ(std::count(list.begin(), list.end(), "vxwLogParameters"), 0);
    }
}

TEST_F(StreamTest, ReadsBackGroupsInOrderWithTheirIdentitiesAndTheSpeed)
{
    const Tree written = Written(0);
    // Taken before Empty drops the groups; those read back must carry these ids and not new ones.
    const std::vector<GUID> ids{first->GetId(), log->GetId(), second->GetId()};
    Empty();
    {
        CtqSingleLock lock(manager->m_Lock);
        // Moves the speed away from the written 2.5, so that finding 2.5 after the read proves it
        // came from the stream.
        manager->m_PlaybackSpeed = 1.0;
    }
    ASSERT_EQ(ReadTree(written), S_OK);
    const auto groups = manager->CopyGroups();
    ASSERT_EQ(groups.size(), 3u);
    std::vector<GUID> read;
    for (const auto& group : groups)
        read.push_back(group->GetId());
    EXPECT_EQ(read, ids);
    EXPECT_EQ(GroupNames(), (std::vector<tq::wstring>{u"First", u"Run 1", u"Second"}));
    EXPECT_FALSE(groups[0]->IsLogged());
    EXPECT_TRUE(groups[1]->IsLogged());
    EXPECT_EQ(groups[0]->CopyDataList().size(), 2u);
    double speed = 0;
    {
        CtqSingleLock lock(manager->m_Lock);
        speed = manager->m_PlaybackSpeed;
    }
    EXPECT_EQ(speed, 2.5);
    // Written again, the section is the same bytes.
    std::vector<std::string> differences;
    blocks::Compare(Written(0), written, "", differences);
    EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
}

TEST_F(StreamTest, ReadsTheOtherByteOrder)
{
    const Tree snapshotChunk = GroupChunk(first.get());
    const Tree logChunk = GroupChunk(log.get());
    Empty();
    // Only the parts under HeaderForeign are swapped; the outer section and the group chunks keep
    // the native order, so the reader has to go by each part's own header. Read the wrong way, the
    // count 2 would be 0x02000000. The log is named first, unlike the order of creation, so the
    // order found afterwards comes from the stream.
    const Tree foreign = Section(
        Header(), {{"OfflineDataManagerState", Tree{HeaderForeign() + F64Foreign(0.75), {}}},
                   {"vxwOfflineData", Section(HeaderForeign() + U32Foreign(2) + U32Foreign(2) + U32Foreign(1),
                                              {{Entry(0), logChunk}, {Entry(1), snapshotChunk}})}});
    ASSERT_EQ(ReadTree(foreign), S_OK);
    EXPECT_EQ(GroupNames(), (std::vector<tq::wstring>{u"Run 1", u"First"}));
    CtqSingleLock lock(manager->m_Lock);
    EXPECT_EQ(manager->m_PlaybackSpeed, 0.75);
}

TEST_F(StreamTest, CountsOfZeroAndBelowCreateNothing)
{
    const Tree chunk = GroupChunk(first.get());
    Empty();
    // As signed 32-bit values the last two are -1 and -2147483648. They must count as nothing to
    // read, not as huge counts that run past the end of the section.
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(count);
        // A valid type word and a matching chunk follow the count, so a reader that overlooked the
        // count would create a group.
        const Tree tree = Section(Header(), {{"vxwOfflineData", Section(Header() + U32(count) + U32(1), {{Entry(0), chunk}})}});
        EXPECT_EQ(ReadTree(tree), S_OK);
        EXPECT_TRUE(Groups().empty());
        // The stored count is handed back as it was.
        CtqComPtr<ItqStream> s = Build(tree.children[0].second);
        CvxwInStream in(s, nullptr, 0);
        // None of the counts is 7, so a DoRead that leaves the value unset is caught.
        uint32_t stored = 7;
        EXPECT_EQ(manager->DoRead(in, false, true, true, false, &stored), S_OK);
        EXPECT_EQ(stored, count);
    }
}

TEST_F(StreamTest, UnknownTypesAndMissingEntriesAreSkippedAndLaterEntriesStillRead)
{
    const Tree snapshotChunk = GroupChunk(first.get());
    const Tree logChunk = GroupChunk(log.get());
    const Tree secondChunk = GroupChunk(second.get());
    Empty();
    Monitor().Clear();
    // Entry 1 is of a later kind, entry 2 has no chunk.
    const Tree tree = Section(
        Header(), {{"vxwOfflineData", Section(Header() + U32(4) + U32(1) + U32(3) + U32(1) + U32(2),
                                              {{Entry(0), snapshotChunk}, {Entry(1), secondChunk}, {Entry(3), logChunk}})}});
    // Neither gap fails the read. Type word 3 leaves entry 1 unused although its chunk holds a
    // good snapshot, and the last type word still belongs to entry 3: the numbers do not close up
    // over what is skipped.
    EXPECT_EQ(ReadTree(tree), S_OK);
    EXPECT_EQ(GroupNames(), (std::vector<tq::wstring>{u"First", u"Run 1"}));
    EXPECT_EQ(Count(u"Unknown offline group type"), 1u);
    EXPECT_EQ(Count(u"Could not open offline group stream."), 1u);
}

TEST_F(StreamTest, ACountBeyondTheRemainingTypeWordsIsRefusedBeforeAnyGroup)
{
    const Tree chunk = GroupChunk(first.get());
    Empty();
    // The count is 3 but only two type words follow. Both chunks are good, so an empty manager
    // afterwards shows that the shortfall is found before the first group is made, not at the
    // third.
    const Tree tree = Section(Header(), {{"vxwOfflineData", Section(Header() + U32(3) + U32(1) + U32(1),
                                                                    {{Entry(0), chunk}, {Entry(1), chunk}})}});
    EXPECT_EQ(ReadTree(tree), kEndOfStream);
    EXPECT_TRUE(Groups().empty());
    // The largest count that is still positive as a signed value. At four bytes a type word it
    // needs 0x1FFFFFFFC bytes, which would wrap to 0xFFFFFFFC in 32 bits.
    const Tree huge = Section(Header(), {{"vxwOfflineData", Section(Header() + U32(0x7FFFFFFF) + U32(1), {{Entry(0), chunk}})}});
    EXPECT_EQ(ReadTree(huge), kEndOfStream);
    EXPECT_TRUE(Groups().empty());
}

TEST_F(StreamTest, AStateWithoutGroupsOnlySetsTheSpeed)
{
    Empty();
    // A missing "vxwOfflineData" child is not an error. The 4.0 differs from the speed of SetUp,
    // so the state must have been applied.
    EXPECT_EQ(ReadTree(Section(Header(), {{"OfflineDataManagerState", Tree{Header() + F64(4.0), {}}}})), S_OK);
    EXPECT_TRUE(Groups().empty());
    CtqSingleLock lock(manager->m_Lock);
    EXPECT_EQ(manager->m_PlaybackSpeed, 4.0);
}

// A stream of plain bytes, without sub-streams.
class FlatStream : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public ItqStream {
public:
    // The map lists ItqStream alone, so a query for an interface that makes sub-streams finds
    // none.
    TQ_BEGIN_INTERFACE_MAP(FlatStream)
        TQ_INTERFACE_ENTRY(ItqStream)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* read) override { return bytes->Read(pv, cb, read); }
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* written) override { return bytes->Write(pv, cb, written); }
    STDMETHOD(Seek)(LONG offset, DWORD origin, ULONGLONG* position) override
    {
        return bytes->Seek(offset, origin, position);
    }
    STDMETHOD(SetSize)(ULONGLONG size) override { return bytes->SetSize(size); }
    STDMETHOD(Commit)() override { return S_OK; }

    CtqComPtr<ItqStream> bytes = blocks::NewStream();
};

TEST_F(StreamTest, ASectionTheWriterCannotCreateFailsTheSave)
{
    CtqComPtr<CTQComObject<FlatStream>> flat;
    flat.Attach(tqCreateObject<FlatStream>());
    CvxwOutStream out(flat, nullptr, 0);
    // The three groups of SetUp need sub-streams, which this stream cannot give.
    EXPECT_EQ(manager->Write(out), E_FAIL);
    // With nothing to write under the flags, there is nothing to fail.
    out.SetFlags(0x200 | 0x800);
    EXPECT_EQ(manager->Write(out), S_OK);
}

// A data whose plug-in refuses to write its own part fails its group's write and the save, wherever
// it stands in the group's list and whatever the group's kind; with the refusal lifted the same
// groups save and read back.
class RefusedDataTest : public OfflineTest {
protected:
    void SetUp() override
    {
        OfflineTest::SetUp();
        setHook(&Refuse, this);
    }
    // Sets the answer only for the "Serialize" of the item named "a" while refusing is on; in
    // other calls the answer stays as the caller left it.
    static void Refuse(void* context, const char*, const char* operation, IUnknown* outer, HRESULT* answer)
    {
        auto* test = static_cast<RefusedDataTest*>(context);
        // The outer object need not be a data, so the result is tested before its name is read.
        const CtqComPtr<CvxwEData> item = CvxwEData::FromUnknown(outer);
        if (test->refusing && std::string(operation) == "Serialize" && item && item->GetNameText() == u"a")
            *answer = E_FAIL;
    }
    // Read by the hook at each call, so a test can switch the refusal between two saves of the
    // same group.
    std::atomic<bool> refusing{false};
};

TEST_F(RefusedDataTest, ADataThatDoesNotWriteFailsItsGroupAndTheSave)
{
    struct Case {
        const char* name;
        bool logged;
        std::vector<size_t> items;  // indexes into data; data[0] ("a") refuses
    };
    const std::vector<Case> cases{
        {"snapshot, refusing data first", false, {0, 1}},
        {"snapshot, refusing data last", false, {1, 0}},
        {"log, refusing data alone", true, {0}},
        {"log, refusing data first", true, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The group read back by the previous case has to go, as the final check expects exactly
        // one.
        Empty();
        std::vector<CvxwEData*> items;
        for (size_t i : c.items)
            items.push_back(data[i]);
        const CtqComPtr<CvxwOfflineDataGroup> group = c.logged ? Log(u"G", items) : Snapshot(u"G", items);
        ASSERT_TRUE(group);
        ASSERT_EQ(group->CopyDataList().size(), items.size());

        refusing = true;
        {
            // The group is written alone first and through the manager afterwards: the failure has
            // to arise in the group and then be passed on by the save.
            CtqComPtr<ItqStream> s = blocks::NewStream();
            CvxwOutStream out(s, nullptr, kvxwStreamWriting);
            EXPECT_EQ(group->Write(out), E_FAIL);
        }
        Written(kvxwStreamWriting, E_FAIL);

        refusing = false;
        // This saves the same group object again, so a refused save must not leave it unable to
        // write.
        const Tree saved = Written(kvxwStreamWriting);
        Empty();
        ASSERT_EQ(ReadTree(saved), S_OK);
        const auto groups = manager->CopyGroups();
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0]->IsLogged(), c.logged);
        EXPECT_EQ(groups[0]->CopyDataList().size(), items.size());
    }
}

// ---------------------------------------------------------------------------------------------
// Which groups a save writes

class SelectionTest : public OfflineTest {
protected:
    void SetUp() override
    {
        OfflineTest::SetUp();
        plain = Snapshot(u"S", {data[0]});
        used = Snapshot(u"Sc", {data[1]});
        log1 = Log(u"L1", {data[2]});
        log2 = Log(u"L2", {data[2]});
        ASSERT_TRUE(plain && used && log1 && log2);
        // The consumed snapshot's data is an input of a step on another page.
        other = task->GetWorkAreaManager()->CreateWorkArea(u"Other", u"", false);
        ASSERT_TRUE(Enter());
        // The block is made for the other page and not for area, so that the snapshot is consumed
        // somewhere in the task but not on area.
        Block block = vxwRunCreateBlockJob(Info(blocks::kFull), other);
        ASSERT_TRUE(block);
        other->m_BlockList->Insert(other->m_BlockList->GetLastBlock(), block);
        Declare(block.get(), {used->CopyDataList().at(0).get()});
        Exit();
        // S_OK and S_FALSE are both success codes, so the answers are compared exactly. Without a
        // page the question covers the other page too; with area it does not.
        ASSERT_EQ(used->IsConsumed(nullptr), S_OK);
        ASSERT_EQ(used->IsConsumed(area.get()), S_FALSE);
        ASSERT_EQ(plain->IsConsumed(nullptr), S_FALSE);
    }
    void TearDown() override
    {
        plain = used = log1 = log2 = nullptr;
        other = nullptr;
        OfflineTest::TearDown();
    }
    using Block = blocks::Block;
    std::string Name(CvxwOfflineDataGroup* group) { return tq::ToUtf8(group->GetName()); }

    CtqComPtr<CvxwOfflineDataGroup> plain, used, log1, log2;
    CtqComPtr<CTQComObject<CvxwWorkArea>> other;
};

TEST_F(SelectionTest, TheSaveFlagsChooseTheGroupsNumberedConsecutively)
{
    struct Case {
        DWORD flags;
        const char* active;   // the page's active log
        const char* pending;  // the log it records into
        std::vector<std::string> written;  // empty with section false: no section at all
        bool section;
    };
    // Row by row: 0x200 drops both logs. 0x400 keeps one log, the pending one if there is one,
    // else the active one, else none, and it also decides when 0x200 is set with it. 0x800 drops
    // S, and keeps Sc only in rows where a log is written too. 0x1000 drops Sc when joined with
    // 0x800 and changes nothing alone.
    const std::vector<Case> cases{
        {0, "L2", "", {"S", "Sc", "L1", "L2"}, true},
        {0x200, "L2", "", {"S", "Sc"}, true},
        {0x400, "L2", "", {"S", "Sc", "L2"}, true},
        {0x400, "", "", {"S", "Sc"}, true},
        {0x400, "L2", "L1", {"S", "Sc", "L1"}, true},
        {0x800, "L2", "", {"Sc", "L1", "L2"}, true},
        {0x800 | 0x1000, "L2", "", {"L1", "L2"}, true},
        {0x400 | 0x800, "L2", "", {"Sc", "L2"}, true},
        {0x400 | 0x800, "", "", {}, false},
        {0x200 | 0x800, "L2", "", {}, false},
        {0x200 | 0x400, "L1", "", {"S", "Sc", "L1"}, true},
        {0x1000, "", "", {"S", "Sc", "L1", "L2"}, true},
    };
    // An empty name matches no group and gives null, which below means no active or no pending
    // log.
    auto byName = [&](const std::string& name) -> CvxwOfflineDataGroup* {
        for (CvxwOfflineDataGroup* group : {plain.get(), used.get(), log1.get(), log2.get()})
            if (Name(group) == name)
                return group;
        return nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags << " active " << c.active << " pending "
                                          << c.pending);
        area->SetActiveLog(byName(c.active), nullptr);
        CvxwOfflineDataGroup* pending = byName(c.pending);
        // The downcast is unchecked, so a pending name in the table has to be that of a log.
        area->SetRunCreatedLog(pending ? static_cast<IvxwPendingLog*>(static_cast<CvxwLoggedDataGroup*>(pending)) : nullptr);
        const Tree tree = Written(c.flags, S_OK, true);
        // When no group is selected the section is left out altogether, not written with a count
        // of 0.
        if (!c.section) {
            EXPECT_TRUE(tree.children.empty());
            continue;
        }
        ASSERT_EQ(tree.children.size(), 1u);
        ASSERT_EQ(tree.children[0].first, "vxwOfflineData");
        const Tree& section = tree.children[0].second;
        Bytes own = Header() + U32(static_cast<uint32_t>(c.written.size()));
        std::vector<Child> entries;
        for (size_t i = 0; i < c.written.size(); ++i) {
            CvxwOfflineDataGroup* group = byName(c.written[i]);
            own = own + U32(group->IsLogged() ? 2 : 1);
            // Numbers follow the written list: under 0x400 with L2 active, L2 comes fourth in a
            // full save but goes to entry 2 here.
            entries.emplace_back(Entry(i), GroupChunk(group, c.flags));
        }
        std::vector<std::string> differences;
        blocks::Compare(section, Section(own, entries), "vxwOfflineData", differences);
        EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
    }
    area->SetRunCreatedLog(nullptr);
}

}  // namespace
}  // namespace offline
