// Batch playback and the hooks around each run: the queue of logs, the stop kinds against the
// options, the dialog's answer, the result snapshots; the batch data and their snapshots, the
// playback speed, the descriptor and the last-run values.
#include "common.h"

#include <Hosts/Include/StandInScripts.h>
#include <Task/Core/ValidUnknowns.h>
#include <Task/Data/SymbolTable.h>

#include "../support/support.h"

namespace offlinebatch {
namespace {

class BatchPlaybackTest : public BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const char16_t* name : {u"Run 1", u"Run 2", u"Run 3"}) {
            logs.push_back(Log(name, {data[0]}));
            ASSERT_TRUE(logs.back());
        }
    }
    void TearDown() override
    {
        logs.clear();
        BatchTest::TearDown();
    }
    std::vector<IUnknown*> Logs()
    {
        std::vector<IUnknown*> out;
        for (const auto& log : logs)
            out.push_back(Unknown(log.get()));
        return out;
    }

    std::vector<CtqComPtr<CvxwOfflineDataGroup>> logs;
};

TEST_F(BatchPlaybackTest, ThreeLogsRunInTurnEachAsTheActiveLogThenTheBatchStops)
{
    Describe(Logs(), {}, 0, 0, 0, 0);
    ASSERT_EQ(manager->StartBatchPlayback(), S_OK);
    EXPECT_TRUE(BatchActive());
    EXPECT_EQ(running.continuousStarts, 1u);
    for (size_t run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        Prepare();
        EXPECT_EQ(ActiveLog(), Unknown(logs[run].get()));
        EXPECT_EQ(running.batchSwitches, run + 1);
        EXPECT_EQ(running.batchSwitchCount, 0);
        Finish();
        // The last run ends the batch instead of asking for another.
        EXPECT_EQ(running.restarts, std::min<uint32_t>(static_cast<uint32_t>(run) + 1, 2u));
        EXPECT_EQ(BatchActive(), run < 2);
    }
    EXPECT_GE(running.clusterRebuilds, 3u);
    // Option 1 is clear: the run-end kind is left alone; no snapshot is taken.
    EXPECT_EQ(running.runEndKind, 0u);
    EXPECT_EQ(manager->CopyGroups().size(), 3u);
    // Nothing more runs once the batch is over.
    Prepare();
    EXPECT_EQ(running.batchSwitches, 3u);
}

TEST_F(BatchPlaybackTest, AStartReplacesTheQueueAndQueuesOnlyOfflineGroups)
{
    // A data and a null entry are no groups: they are left out, not queued as empty places.
    Describe({Unknown(logs[0].get()), Unknown(data[1]), nullptr, Unknown(logs[1].get())}, {}, 0, 0, 0, 0);
    ASSERT_EQ(manager->StartBatchPlayback(), S_OK);
    EXPECT_EQ(Queued(), 2u);
    Run();
    EXPECT_EQ(ActiveLog(), Unknown(logs[0].get()));
    // A new start does not append to what the first batch left queued.
    Describe({Unknown(logs[2].get())}, {}, 0, 0, 0, 0);
    ASSERT_EQ(manager->StartBatchPlayback(), S_OK);
    EXPECT_EQ(Queued(), 1u);
    Run();
    EXPECT_EQ(ActiveLog(), Unknown(logs[2].get()));
    EXPECT_FALSE(BatchActive());
}

TEST_F(BatchPlaybackTest, AStartWithoutGroupsReturns0AndStartsNothing)
{
    Describe({}, {}, 0, 0, 0, 0);
    EXPECT_EQ(manager->StartBatchPlayback(), S_OK);
    EXPECT_FALSE(BatchActive());
    EXPECT_EQ(running.continuousStarts, 0u);
    Describe({Unknown(data[0])}, {}, 0, 0, 0, 0);
    EXPECT_EQ(manager->StartBatchPlayback(), S_OK);
    EXPECT_FALSE(BatchActive());
    EXPECT_EQ(running.continuousStarts, 0u);
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(BatchPlaybackTest, AStopIsKeptOrClearedAsTheOptionsSay)
{
    struct Case {
        uint32_t kind;
        bool requested;
        bool timeLimit;
        uint32_t option1, option2;
        bool restarts;
        bool cleared;
    };
    const Case cases[] = {
        {0, false, false, 0, 0, true, false},  // no stop: the next log runs
        {1, true, false, 0, 0, true, true},    // a kind-1 stop is forgotten without option 2
        {1, true, false, 0, 1, false, false},  // ... and ends the batch with it
        {3, true, false, 0, 0, true, true},    // a kind-3 stop is forgotten without option 1
        {3, true, false, 1, 0, false, false},  // ... and ends the batch with it
        {3, true, false, 0, 1, true, true},    // option 2 does not keep a kind-3 stop
        {2, true, false, 0, 0, false, false},  // another kind is always kept
        {0, false, true, 0, 0, false, false},  // the run-time limit ends the batch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " options " << c.option1 << c.option2
                                          << " limit " << c.timeLimit);
        Describe(Logs(), {}, c.option1, c.option2, 0, 0);
        ASSERT_EQ(manager->StartBatchPlayback(), S_OK);
        running.restarts = running.stopClears = 0;
        running.runEndKind = 0;
        Prepare();
        EXPECT_EQ(running.runEndKind, c.option1 ? 3u : 0u);
        running.stopKind = c.kind;
        running.stopRequested = c.requested;
        running.runTimeLimitReached = c.timeLimit;
        Finish();
        EXPECT_EQ(running.restarts, c.restarts ? 1u : 0u);
        EXPECT_EQ(running.stopClears, c.cleared ? 1u : 0u);
        // A kept stop leaves the batch active with the other logs queued.
        EXPECT_TRUE(BatchActive());
        EXPECT_EQ(Queued(), 2u);
        running.stopKind = 0;
        running.stopRequested = running.runTimeLimitReached = false;
    }
}

TEST_F(BatchPlaybackTest, ResultSnapshotsAreNamedAfterTheLogThatRan)
{
    // With data in the descriptor the snapshot holds those; without, every data of the task.
    Describe({Unknown(logs[0].get()), Unknown(logs[1].get())}, {Unknown(data[1])}, 0, 0, 1, 0);
    ASSERT_EQ(manager->StartBatchPlayback(), S_OK);
    Run();
    Describe({Unknown(logs[2].get())}, {}, 0, 0, 1, 0);
    ASSERT_EQ(manager->StartBatchPlayback(), S_OK);
    Run();
    const std::vector<tq::wstring> names = GroupNames();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[3], u"Batch result for Run 1");
    EXPECT_EQ(names[4], u"Batch result for Run 3");
    const auto groups = manager->CopyGroups();
    ASSERT_EQ(groups[3]->CopyDataList().size(), 1u);
    EXPECT_NE(groups[3]->FindDataBySourceId(data[1]->m_Id), nullptr);
    EXPECT_GE(groups[4]->CopyDataList().size(), data.size());
    EXPECT_FALSE(groups[3]->IsLogged());
}

class BatchDialogTest : public BatchPlaybackTest {
protected:
    void SetUp() override
    {
        BatchPlaybackTest::SetUp();
        if (HasFatalFailure())
            return;
        support::LinkStaged("UI Providers", FrameworkFolder() + u"\\UI Providers");
        provider = support::Staged("UI Providers") + u"\\AsstntUI.vxx";
    }
    AsstntUIRecord Record()
    {
        AsstntUIRecord record = {};
        if (auto get = support::StandIn<AsstntUIGetRecordProc>(provider, "AsstntUIGetRecord"))
            get(&record);
        return record;
    }
    void Script(ULONG stop)
    {
        AsstntUIScript script = {S_OK, S_OK, 1, stop};
        if (auto set = support::StandIn<AsstntUISetScriptProc>(provider, "AsstntUISetScript"))
            set(&script);
    }
    tq::wstring provider;
};

TEST_F(BatchDialogTest, TheDialogSeesTheRunAndItsStopAnswerEndsTheBatch)
{
    Describe(Logs(), {}, 0, 0, 0, 1, u"Nightly");
    ASSERT_EQ(manager->StartBatchPlayback(), S_OK);
    Script(0);
    Run();
    AsstntUIRecord record = Record();
    EXPECT_EQ(record.batchDialogs, 1u);
    EXPECT_EQ(tq::wstring(record.lastBatchName), u"Nightly");
    EXPECT_EQ(record.lastBatchLog, Unknown(logs[0].get()));
    EXPECT_EQ(record.lastBatchTask, task->GetUnknown());
    EXPECT_EQ(running.restarts, 1u);
    // The user stops: no restart, the batch keeps its place.
    Script(1);
    Run();
    EXPECT_EQ(Record().batchDialogs, 2u);
    EXPECT_EQ(running.restarts, 1u);
    EXPECT_TRUE(BatchActive());
    EXPECT_EQ(Queued(), 1u);
}

TEST_F(BatchDialogTest, WithoutOption4NoDialogIsShown)
{
    Describe(Logs(), {}, 0, 0, 0, 0);
    ASSERT_EQ(manager->StartBatchPlayback(), S_OK);
    Script(1);
    Run();
    EXPECT_EQ(Record().batchDialogs, 0u);
    EXPECT_EQ(running.restarts, 1u);
}

// ---- the batch data, their snapshots, names and the playback speed

TEST_F(BatchTest, UniqueGroupNamesCountOnFromTheBase)
{
    EXPECT_EQ(manager->MakeUniqueGroupName(u"base"), u"base");
    ASSERT_TRUE(Snapshot(u"base", {data[0]}));
    ASSERT_TRUE(Snapshot(u"base1", {data[0]}));
    ASSERT_TRUE(Snapshot(u"other", {data[0]}));
    EXPECT_EQ(manager->MakeUniqueGroupName(u"base"), u"base2");
    EXPECT_EQ(manager->MakeUniqueGroupName(u"other"), u"other1");
}

TEST_F(BatchTest, BatchSnapshotsTakeTheLiveBatchDataUnderTheBatchName)
{
    std::vector<IUnknown*> items = {Unknown(data[0]), Unknown(data[2])};
    BSTR name = SysAllocString(u"Batch");
    BSTR description = SysAllocString(u"what");
    ASSERT_EQ(manager->SetBatchData(items.data(), 2, name, description, 0), S_OK);
    SysFreeString(name);
    SysFreeString(description);
    for (const tq::wstring expected : {u"Batch", u"Batch1"}) {
        CtqComPtr<IvxwSnapshotDataGroup> made;
        ASSERT_EQ(manager->TakeBatchSnapshot(&made), S_OK);
        const CtqComPtr<CvxwOfflineDataGroup> group = CvxwOfflineDataGroup::FromUnknown(made);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->GetName(), expected);
        EXPECT_EQ(group->CopyDataList().size(), 2u);
    }
    IvxwEData** out = nullptr;
    ULONG count = 0;
    BSTR outName = nullptr;
    ULONG isTime = 7;
    ASSERT_EQ(manager->GetBatchData(&out, &count, &outName, nullptr, &isTime), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(out[0], AsEData(data[0]));
    EXPECT_EQ(out[1], AsEData(data[2]));
    for (ULONG i = 0; i < count; ++i)
        out[i]->Release();
    CoTaskMemFree(out);
    EXPECT_EQ(tqkit::TakeBstr(outName), u"Batch");
    EXPECT_EQ(isTime, 0u);
}

TEST_F(BatchTest, BatchDataThatWereReleasedAreNeitherHandedOutNorSnapshot)
{
    CtqComPtr<CvxwEData> gone = Free(u"gone");
    ASSERT_TRUE(gone);
    IUnknown* items[] = {Unknown(gone.get())};
    ASSERT_EQ(manager->SetBatchData(items, 1, nullptr, nullptr, 1), S_OK);
    area->m_SymbolTable->RemoveData(gone.get());
    gone->Cleanup();
    gone = nullptr;
    ASSERT_EQ(vxwIsValidUnknown(items[0], nullptr), S_FALSE);
    const size_t before = manager->CopyGroups().size();
    CtqComPtr<IvxwSnapshotDataGroup> made;
    EXPECT_EQ(manager->TakeBatchSnapshot(&made), S_FALSE);
    EXPECT_FALSE(made);
    EXPECT_EQ(manager->CopyGroups().size(), before);
    IvxwEData* unwritten[1] = {nullptr};
    IvxwEData** out = unwritten;
    ULONG count = 9;
    ASSERT_EQ(manager->GetBatchData(&out, &count, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(BatchTest, ABatchEntryCountsOnlyWhileItsIdentityMatches)
{
    IUnknown* items[] = {Unknown(data[1])};
    ASSERT_EQ(manager->SetBatchData(items, 1, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(manager->CollectBatchData().size(), 1u);
    // The object at the stored address is another data now.
    {
        CtqSingleLock lock(data[1]->m_DataLock);
        CoCreateGuid(&data[1]->m_Id);
    }
    EXPECT_TRUE(manager->CollectBatchData().empty());
}

TEST_F(BatchTest, ThePlaybackSpeedSendsAHintOnlyWhenItChanges)
{
    listener.Clear();
    auto speedHints = [&] {
        std::vector<double> out;
        for (const auto& hint : listener.Hints())
            if (hint->m_OfflineValueChanged)
                out.push_back(hint->m_OfflineValue);
        return out;
    };
    EXPECT_EQ(manager->SetPlaybackSpeed(1.0), S_OK);
    EXPECT_TRUE(speedHints().empty());
    EXPECT_EQ(manager->SetPlaybackSpeed(2.5), S_OK);
    EXPECT_EQ(manager->SetPlaybackSpeed(2.5), S_OK);
    EXPECT_EQ(speedHints(), std::vector<double>{2.5});
    double speed = 0;
    EXPECT_EQ(manager->GetPlaybackSpeed(&speed), S_OK);
    EXPECT_EQ(speed, 2.5);
    EXPECT_EQ(manager->SetPlaybackValue(0.75), S_OK);
    double value = 0;
    EXPECT_EQ(manager->GetPlaybackValue(&value), S_OK);
    EXPECT_EQ(value, 0.75);
    EXPECT_EQ(speedHints().size(), 1u);
}

TEST_F(BatchTest, ABlockThatPlaysBackStopsThePlaybackOfAPageWithLogs)
{
    ASSERT_EQ(manager->SetPlaybackSpeed(3.0), S_OK);
    struct Case {
        ULONG context;
        bool logsPage;
        double speed;
    };
    for (const Case& c : {Case{0x4, true, 3.0}, Case{0x1, false, 3.0}, Case{0x2, true, 0.0}}) {
        SCOPED_TRACE(c.context);
        area->m_ProcessesLoggedData = c.logsPage;
        ASSERT_TRUE(Enter());
        CvxwEBlock* block = Add("player");
        ASSERT_TRUE(block);
        Control(block)->SetFlagWord("ExecutionContext", c.context);
        block->OnAddedToTask();
        Exit();
        double speed = -1;
        manager->GetPlaybackSpeed(&speed);
        EXPECT_EQ(speed, c.speed);
    }
    area->m_ProcessesLoggedData = false;
}

TEST_F(BatchTest, ThePersistSettingAndTheDescriptorComeBackAsCopies)
{
    BSTR path = SysAllocString(u"C:\\Runs\\task.vxt");
    ASSERT_EQ(manager->SetPersistStateWhenLogging(5, path), S_OK);
    SysFreeString(path);
    ULONG flag = 0;
    BSTR back = nullptr;
    ASSERT_EQ(manager->GetPersistStateWhenLogging(&flag, &back), S_OK);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(tqkit::TakeBstr(back), u"C:\\Runs\\task.vxt");
    EXPECT_EQ(manager->GetRunName(), u"C:\\Runs\\task.vxt");

    const CtqComPtr<CvxwOfflineDataGroup> log = Log(u"Run");
    Describe({Unknown(log.get())}, {}, 1, 0, 1, 0, u"Set");
    ItemSetDescriptor copy;
    ASSERT_EQ(manager->GetBatchDescriptor(&copy), S_OK);
    uint32_t words[4];
    std::memcpy(words, &copy.id, sizeof words);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[2], 1u);
    EXPECT_EQ(tq::wstring(copy.name, SysStringLen(copy.name)), u"Set");
    ASSERT_EQ(copy.numGroups, 1u);
    EXPECT_EQ(copy.groups[0], Unknown(log.get()));
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_EQ(copy.numData, 0u);
}

// ---- the last-run values

TEST_F(BatchTest, TheLastRunValuesAreMadeRefreshedAndMadeAgainOnceDestroyed)
{
    IvxwBlockEngine* runEngine = &engine;  // the page's cluster engine knows its work area
    engine.area = area.get();
    vxwUpdateLastRunValues(manager, runEngine);
    const CtqComPtr<IUnknown> first = engine.GetLastRunSnapshot();
    ASSERT_TRUE(first);
    EXPECT_EQ(GroupNames(), std::vector<tq::wstring>{u"Last Page Run Values"});
    // Refreshed in place.
    vxwUpdateLastRunValues(manager, runEngine);
    EXPECT_EQ(engine.GetLastRunSnapshot().get(), first.get());
    EXPECT_EQ(manager->CopyGroups().size(), 1u);
    // The user destroys it: the next run makes a new one rather than refreshing a group that is
    // no longer the task's.
    const CtqComPtr<CvxwOfflineDataGroup> group = CvxwOfflineDataGroup::FromUnknown(first.get());
    ASSERT_EQ(manager->DestroyOfflineGroup(group.get(), 0, 0, 0), S_OK);
    EXPECT_TRUE(manager->CopyGroups().empty());
    vxwUpdateLastRunValues(manager, runEngine);
    const CtqComPtr<IUnknown> second = engine.GetLastRunSnapshot();
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(GroupNames(), std::vector<tq::wstring>{u"Last Page Run Values"});
    engine.SetLastRunSnapshot(nullptr);
}

TEST_F(BatchTest, IsOutOfDataAsksTheActiveEngine)
{
    // The quiet engine's data are used up; the page's own engine, idle, has used up none.
    EXPECT_EQ(manager->IsOutOfData(), S_OK);
    EXPECT_FALSE(task->IsLocked());
    area->SetExecutionEngine(nullptr);
    EXPECT_EQ(area->GetExecutionEngine()->IsOutOfData(), 0);
    EXPECT_EQ(manager->IsOutOfData(), S_FALSE);
    EXPECT_FALSE(task->IsLocked());
    area->SetExecutionEngine(&running);
}

}  // namespace
}  // namespace offlinebatch
