// Making and destroying offline groups: the "Playback Mode" page, the notices of the first and
// second log during a run, the active-log choice, the recording log, the undoable destruction with
// the host's confirmation, and a creation whose data copy fails.
#include <thread>

#include "common.h"

namespace offline {
namespace {

class CreationTest : public OfflineTest {};

TEST_F(CreationTest, ASnapshotOfEveryDataOfTheTask)
{
    CtqComPtr<IvxwSnapshotDataGroup> made;
    ASSERT_EQ(manager->CreateSnapshotGroupFromData(nullptr, nullptr, nullptr, 0, 0, &made), S_OK);
    const CtqComPtr<CvxwOfflineDataGroup> group = CvxwOfflineDataGroup::FromUnknown(made);
    ASSERT_TRUE(group);
    std::vector<GUID> sources;
    for (const auto& copy : group->CopyDataList())
        sources.push_back(copy->m_OriginalDataId);
    std::vector<GUID> live;
    for (CvxwEData* item : data)
        live.push_back(item->m_Id);
    EXPECT_EQ(sources, live);
    EXPECT_EQ(Groups(), std::vector<CvxwOfflineDataGroup*>{group.get()});
    EXPECT_EQ(manager->HasSnapshotGroups(), S_OK);
    EXPECT_EQ(manager->HasLoggedGroups(), S_FALSE);
    // The same data twice are copied once; an empty log is a log.
    const CtqComPtr<CvxwOfflineDataGroup> twice = Snapshot(u"twice", {data[0], data[0]});
    EXPECT_EQ(twice->CopyDataList().size(), 1u);
    EXPECT_TRUE(Log(u"empty")->CopyDataList().empty());
    // Every creation announced the group for every page.
    size_t added = 0;
    for (const auto& hint : listener.Hints())
        if (hint->m_AddedDataGroup)
            added += hint->m_ForAllWorkAreas ? 1 : 0;
    EXPECT_EQ(added, 3u);
}

TEST_F(CreationTest, AGroupedDataIsCopiedOnceUnderItsGroupsCopy)
{
    ASSERT_TRUE(Enter());
    CvxwEData* parent = Output(producer, u"g");
    CvxwEData* member =
        producer->CreateData(nullptr, &datakit::kTypeA, u"m", u"key:m", static_cast<IvxwEData8*>(parent));
    Exit();
    ASSERT_TRUE(parent && member);
    ASSERT_EQ(member->m_DataGroup, parent);
    // The member first (its group's copy is made for it), then the group and the member again.
    const auto group = Snapshot(u"grouped", {member, parent, member, data[0]});
    const auto items = group->CopyDataList();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->m_OriginalDataId, parent->m_Id);
    EXPECT_EQ(items[1]->m_OriginalDataId, data[0]->m_Id);
    std::vector<GUID> members;
    for (const auto& copy : items[0]->m_GroupedData)
        members.push_back(copy->m_OriginalDataId);
    EXPECT_EQ(members, std::vector<GUID>{member->m_Id});
    EXPECT_TRUE(group->FindDataBySourceId(member->m_Id));
    // The manager's single-data form agrees: nothing new for data the group holds.
    manager->AddDataToGroup(member, group.get());
    manager->AddDataToGroup(parent, group.get());
    EXPECT_EQ(group->CopyDataList().size(), 2u);
    EXPECT_EQ(items[0]->m_GroupedData.size(), 1u);
}

struct PlaybackCase {
    bool secondPage;
    bool playsLogs;
    bool snapshot;
    bool added;
};

class PlaybackModeTest : public OfflineTest, public ::testing::WithParamInterface<PlaybackCase> {};

TEST_P(PlaybackModeTest, IsAddedForTheFirstLogOfASinglePageThatDoesNotPlayLogs)
{
    const PlaybackCase& c = GetParam();
    CvxwWorkAreaManager* areas = task->GetWorkAreaManager();
    ASSERT_EQ(areas->GetWorkAreaCount(), 1u);
    if (c.secondPage)
        areas->CreateWorkArea(u"Second", u"", false);
    area->m_ProcessesLoggedData = c.playsLogs;
    listener.Clear();
    if (c.snapshot)
        Snapshot(u"s");
    else
        Log(u"l");
    ASSERT_EQ(areas->GetWorkAreaCount(), (c.secondPage ? 2u : 1u) + (c.added ? 1u : 0u));
    const auto notices = Notices();
    EXPECT_EQ(std::count(notices.begin(), notices.end(), kPlaybackModeNotice), c.added ? 1 : 0);
    if (c.added) {
        const auto page = areas->GetWorkArea(1);
        EXPECT_EQ(page->GetName(), u"Playback Mode");
        EXPECT_EQ(page->ProcessesLoggedData(), S_OK);
        EXPECT_TRUE(page->m_PendingFirstActivation);
        EXPECT_EQ(areas->GetActiveWorkArea().get(), area.get());
        // Only once: the task has two pages now.
        Log(u"again");
        EXPECT_EQ(areas->GetWorkAreaCount(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackModeTest,
                         ::testing::Values(PlaybackCase{false, false, false, true}, PlaybackCase{false, true, false, false},
                                           PlaybackCase{true, false, false, false},
                                           PlaybackCase{false, false, true, false}));

TEST_F(CreationTest, TheFirstAndSecondLogDuringARunAreAnnouncedAndRecordInto)
{
    area->m_ProcessesLoggedData = true;  // no playback page in the way
    running.executing = true;
    listener.Clear();
    Snapshot(u"before");
    const auto first = Log(u"first", {data[0]});
    EXPECT_EQ(Notices(), std::vector<GUID>{kFirstLogNotice});
    EXPECT_EQ(area->GetRunCreatedLog().get(), static_cast<IUnknown*>(static_cast<IvxwPendingLog*>(
                                               static_cast<CvxwLoggedDataGroup*>(first.get()))));
    listener.Clear();
    Log(u"second");
    EXPECT_EQ(Notices(), std::vector<GUID>{kSecondLogNotice});
    listener.Clear();
    const auto third = Log(u"third");
    Snapshot(u"after");
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(tqIsSameComObject(area->GetRunCreatedLog(), AsGroup(third.get())));
}

TEST_F(CreationTest, LogsMadeWhileTheEngineIsIdleAreNotAnnouncedNorRecordedInto)
{
    area->m_ProcessesLoggedData = true;
    Log(u"first");
    EXPECT_FALSE(area->GetRunCreatedLog());
    running.executing = true;
    const auto second = Log(u"second");  // the second log is announced although the first was not
    running.executing = false;
    Log(u"third");
    EXPECT_EQ(Notices(), std::vector<GUID>{kSecondLogNotice});
    EXPECT_TRUE(tqIsSameComObject(area->GetRunCreatedLog(), AsGroup(second.get())));
}

TEST_F(CreationTest, TheActiveLogChoice)
{
    struct Case {
        ULONG makeActive;
        bool snapshot;
        bool hasActiveLog;
        bool playsLogs;
        bool becomesActive;
    };
    const std::vector<Case> cases{
        {1, false, false, false, true},  {1, false, true, false, true},   {1, false, false, true, false},
        {0, false, false, false, true},  {0, false, true, false, false},  {0, false, false, true, false},
        {1, true, false, false, false},  {0, true, false, false, false},
    };
    // A second page keeps the playback page out of the way.
    const auto second = task->GetWorkAreaManager()->CreateWorkArea(u"Second", u"", false);
    const auto previous = Log(u"previous");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.makeActive << c.snapshot << c.hasActiveLog << c.playsLogs);
        area->SetActiveLog(c.hasActiveLog ? AsGroup(previous.get()) : nullptr, nullptr);
        area->m_ProcessesLoggedData = c.playsLogs;
        listener.Clear();
        CtqComPtr<CvxwOfflineDataGroup> made;
        if (c.snapshot) {
            IvxwEData* one = AsEData(data[0]);
            CtqComPtr<IvxwSnapshotDataGroup> snapshot;
            ASSERT_EQ(manager->CreateSnapshotGroupFromData(nullptr, nullptr, &one, 1, c.makeActive, &snapshot), S_OK);
            made = CvxwOfflineDataGroup::FromUnknown(snapshot);
        } else {
            made = Log(u"new", {data[0]}, c.makeActive);
        }
        ASSERT_TRUE(made);
        EXPECT_EQ(tqIsSameComObject(area->GetActiveLog(), AsGroup(made.get())), c.becomesActive);
        bool announced = false;
        for (const auto& hint : listener.Hints())
            if (hint->m_ActiveLogChanged && tqIsSameComObject(hint->m_NewActiveLog, AsGroup(made.get())))
                announced = true;
        EXPECT_EQ(announced, c.becomesActive);
        area->m_ProcessesLoggedData = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Destruction

class DestroyTest : public OfflineTest {
protected:
    void SetUp() override
    {
        OfflineTest::SetUp();
        task->GetWorkAreaManager()->CreateWorkArea(u"Second", u"", false);
        one = Snapshot(u"one", {data[0]});
        two = Log(u"two", {data[1]});
        three = Log(u"three", {data[2]});
        site.Attach(tqCreateObject<TestSite>());
        task->SetServerSite(site->GetUnknown());
    }
    void TearDown() override
    {
        one = two = three = nullptr;
        site = nullptr;
        OfflineTest::TearDown();
    }
    HRESULT Destroy(CvxwOfflineDataGroup* group, ULONG confirm = 0, ULONG logFlag = 0)
    {
        return manager->DestroyOfflineGroup(AsGroup(group), confirm, logFlag, 0);
    }
    void Undo()
    {
        ASSERT_TRUE(Enter());
        task->GetUndoStack()->Undo();
        Exit();
    }
    std::vector<tq::wstring> Names() { return GroupNames(); }

    CtqComPtr<CvxwOfflineDataGroup> one, two, three;
    CtqComPtr<CTQComObject<TestSite>> site;
};

TEST_F(DestroyTest, TheMiddleGroupComesBackInTheMiddleAndTheLastAtTheEnd)
{
    const std::vector<tq::wstring> all{u"one", u"two", u"three"};
    for (CvxwOfflineDataGroup* group : {two.get(), three.get(), one.get()}) {
        SCOPED_TRACE(tq::ToUtf8(group->GetName()));
        listener.Clear();
        ASSERT_EQ(Destroy(group), S_OK);
        std::vector<tq::wstring> rest = all;
        rest.erase(std::find(rest.begin(), rest.end(), group->GetName()));
        EXPECT_EQ(Names(), rest);
        EXPECT_EQ(group->IsDeleted(), S_OK);
        for (const auto& copy : group->CopyDataList())
            EXPECT_TRUE(copy->m_IsDeleted);
        bool removed = false;
        for (const auto& hint : listener.Hints())
            removed |= tqIsSameComObject(hint->m_RemovedDataGroup, AsGroup(group)) && hint->m_ForAllWorkAreas &&
                       !hint->m_RemovedData.empty();
        EXPECT_TRUE(removed);
        Undo();
        EXPECT_EQ(Names(), all);
        EXPECT_EQ(group->IsDeleted(), S_FALSE);
    }
}

TEST_F(DestroyTest, AnInsertBeforeGroupThatIsGoneSendsTheGroupToTheEnd)
{
    ASSERT_EQ(Destroy(two.get()), S_OK);
    // The group two was to go back before leaves the list without an undo record.
    {
        CtqSingleLock lock(manager->m_Lock);
        manager->m_OfflineGroups.pop_back();
    }
    Monitor().Clear();
    Undo();
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"one", u"two"}));
    EXPECT_EQ(Count(u"Could not find insert before offlineGroup"), 1u);
}

TEST_F(DestroyTest, TheActiveLogMovesToTheLastLogThatRemains)
{
    area->SetActiveLog(AsGroup(three.get()), nullptr);
    ASSERT_EQ(Destroy(three.get()), S_OK);
    EXPECT_TRUE(tqIsSameComObject(area->GetActiveLog(), AsGroup(two.get())));
    ASSERT_EQ(Destroy(two.get()), S_OK);
    EXPECT_FALSE(area->GetActiveLog());
}

TEST_F(DestroyTest, TheHostsConfirmationDecidesForLogs)
{
    area->SetActiveLog(AsGroup(three.get()), nullptr);
    const size_t actions = task->GetUndoStack()->GetCount();
    site->answer = 1;
    listener.Clear();
    EXPECT_EQ(Destroy(three.get(), 1), S_OK);
    EXPECT_EQ(site->confirmations, 1);
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"one", u"two", u"three"}));
    EXPECT_EQ(three->IsDeleted(), S_FALSE);
    EXPECT_EQ(task->GetUndoStack()->GetCount(), actions);
    EXPECT_TRUE(tqIsSameComObject(area->GetActiveLog(), AsGroup(three.get())));
    for (const auto& hint : listener.Hints())
        EXPECT_FALSE(hint->m_RemovedDataGroup);
    // A snapshot is not asked about.
    EXPECT_EQ(Destroy(one.get(), 1), S_OK);
    EXPECT_EQ(site->confirmations, 1);
    // Agreed, with the log flag the host chose.
    site->answer = S_OK;
    site->setLogFlag = true;
    EXPECT_EQ(Destroy(three.get(), 1), S_OK);
    EXPECT_EQ(site->confirmations, 2);
    EXPECT_EQ(Names(), std::vector<tq::wstring>{u"two"});
    EXPECT_EQ(static_cast<CvxwLoggedDataGroup*>(three.get())->IsActive(), S_OK);
}

TEST_F(DestroyTest, AGroupNotInTheListIsNotRemovedAndRecordsNothing)
{
    ASSERT_EQ(Destroy(two.get()), S_OK);
    const size_t actions = task->GetUndoStack()->GetCount();
    listener.Clear();
    EXPECT_EQ(Destroy(two.get()), S_FALSE);
    EXPECT_EQ(manager->DestroyOfflineGroup(nullptr, 0, 0, 0), S_FALSE);
    EXPECT_EQ(manager->DestroyOfflineGroup(reinterpret_cast<IvxwOfflineDataGroup*>(site.get()->GetUnknown()), 0, 0, 0),
              S_FALSE);
    EXPECT_EQ(task->GetUndoStack()->GetCount(), actions);
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"one", u"three"}));
    for (const auto& hint : listener.Hints())
        EXPECT_FALSE(hint->m_RemovedDataGroup);
    // One undo brings back the group destroyed first.
    Undo();
    EXPECT_EQ(Names(), (std::vector<tq::wstring>{u"one", u"two", u"three"}));
}

// ---------------------------------------------------------------------------------------------
// A creation that fails half way

class FailingCopyTest : public OfflineTest {
protected:
    static void Hook(void* context, const char*, const char* operation, IUnknown*, HRESULT*)
    {
        auto* test = static_cast<FailingCopyTest*>(context);
        if (test->armed.load() && test->operation == operation)
            throw static_cast<HRESULT>(0x8007000E);
    }
    std::atomic<bool> armed{false};
    std::string operation;
};

TEST_F(FailingCopyTest, LeavesTheTaskUnlockedWithNoTransactionOpen)
{
    // Which operation the module's objects are asked while a copy is made: the first one.
    std::vector<std::string> asked;
    setHook(
        [](void* context, const char*, const char* op, IUnknown*, HRESULT*) {
            static_cast<std::vector<std::string>*>(context)->push_back(op);
        },
        &asked);
    Snapshot(u"probe", {data[0]});
    ASSERT_FALSE(asked.empty());
    Empty();
    operation = asked.front();
    setHook(&Hook, this);
    armed = true;
    IvxwEData* one = AsEData(data[0]);
    CtqComPtr<IvxwSnapshotDataGroup> made;
    EXPECT_EQ(manager->CreateSnapshotGroupFromData(nullptr, nullptr, &one, 1, 0, &made),
              static_cast<HRESULT>(0x8007000E));
    CtqComPtr<IvxwLoggedDataGroup> log;
    EXPECT_EQ(manager->CreateLoggedGroupFromData(nullptr, nullptr, &one, 1, 1, &log), static_cast<HRESULT>(0x8007000E));
    armed = false;
    EXPECT_FALSE(made);
    EXPECT_FALSE(log);
    EXPECT_FALSE(task->IsLocked());
    EXPECT_FALSE(task->IsTransactionOpen());
    {
        CtqSingleLock lock(task->m_ViewDataGuard);
        EXPECT_EQ(task->m_ViewDataWriteLocked, 0);
    }
    // Another thread gets the task and the view data at once.
    std::thread other([&] {
        EXPECT_EQ(task->LockViewData(0, TRUE), S_OK);
        task->UnlockViewData();
        EXPECT_TRUE(task->DoModifyEnter(false, false, 0, false, true, true, 0, false));
        task->DoModifyExit(0, 0, true);
    });
    other.join();
    // And the manager works on.
    EXPECT_TRUE(Snapshot(u"after", {data[0]}));
}

}  // namespace
}  // namespace offline
