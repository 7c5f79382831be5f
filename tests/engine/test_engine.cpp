// The engine's own operations that need no run: the execute reasons, the changes it notes, a
// block of another page, the run-time limit and the stop, the run configuration with its user
// defaults, its stream form and its records, a start the pool refuses and the destructor's stop.
#include "common.h"

#include <thread>

#include <Task/Styles/EStyle.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkAreaManager.h>

namespace enginetest {
namespace {

// Each row starts from ClearExecuteReasons, which has to empty the changed blocks as well as the
// pending reasons: the third row expects no changed block although the second one inserted one.
// The task lock is held throughout, since AddExecuteReason reports a caller without it, as the
// last part shows.
TEST_F(EngineTest, AReasonIsTakenAsItsKindAllows)
{
    CvxwEBlock* block = Append();
    const struct {
        const char* name;
        DWORD reason;
        bool changedBlock;
        bool suspended;
        DWORD pending;
    } rows[] = {
        {"a block change without a changed block is dropped", 4, false, false, 0},
        {"a block change with one is kept", 4, true, false, 4},
        {"a full run always", 8, false, false, 8},
        {"a requested run always", 2, false, false, 2},
        {"a run on load always", 1, false, false, 1},
        {"nothing while suspended", 8, false, true, 0},
    };
    ASSERT_TRUE(Lock());
    for (const auto& row : rows) {
        Engine()->ClearExecuteReasons();
        // The block goes in before the reason is added, because reason 4 is judged by whether a
        // changed block is present at that moment.
        if (row.changedBlock)
            Engine()->m_ChangedBlocks.insert(CtqComPtr<CvxwEBlock>(block));
        Engine()->ChangeSuspendCount(row.suspended ? 1 : 0);
        Engine()->AddExecuteReason(row.reason);
        EXPECT_EQ(Engine()->m_PendingReasons, row.pending) << row.name;
        EXPECT_EQ(Engine()->HasChangedBlocks(), row.changedBlock) << row.name;
        // The suspension is a count, not a flag, so the row that raised it has to lower it again;
        // otherwise the engine would stay suspended and refuse the reasons added below.
        Engine()->ChangeSuspendCount(row.suspended ? -1 : 0);
    }
    // Animation adds its reason; turning it off empties every pending reason.
    Engine()->ClearExecuteReasons();
    Engine()->AddExecuteReason(8);
    Engine()->SetAnimatedExecution(true);
    // 0x408 is the full run's 8, still pending, with animation's own 0x400 added to it.
    EXPECT_EQ(Engine()->m_PendingReasons, 0x408u);
    EXPECT_TRUE(Engine()->m_Animated.load());
    Engine()->SetAnimatedExecution(false);
    EXPECT_EQ(Engine()->m_PendingReasons, 0u);
    EXPECT_FALSE(Engine()->m_Animated.load());
    // An idle engine has no active reasons, whatever is pending.
    Engine()->AddExecuteReason(2);
    EXPECT_EQ(Engine()->GetActiveExecuteReasons(), 0u);
    Unlock();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Problems().empty()) << U8(Problems().front());

    // Without the task lock the reason is still taken, and the caller is reported.
    Engine()->AddExecuteReason(8);
    EXPECT_TRUE(Reported(u"Task not locked."));
    EXPECT_TRUE(Reported(u"m_WorkArea->GetTask()->IsLocked()"));
}

// Goes through the note's life in three steps: directly on the engine with descriptions whose
// reference counts are watched, then through the task's NeedToExecute as a real change, then
// through the same call with hints alone.
TEST_F(EngineTest, AChangeIsNotedOnceAndTwoChangesOfABlockMeanTheWholeBlock)
{
    CvxwEBlock* block = Append();
    const CtqComPtr<CvxwUpdateHint> first(vxwCreateUpdateHint().get());
    const CtqComPtr<CvxwUpdateHint> second(vxwCreateUpdateHint().get());
    // COM gives no way to ask for a reference count, but Release returns the count that is left.
    // Taking a reference and dropping it again reads the count without changing it.
    const auto refs = [](IUnknown* object) {
        object->AddRef();
        return object->Release();
    };
    const ULONG before = refs(first->GetUnknown());
    ASSERT_TRUE(Lock());
    Engine()->NoteBlockChangeOf(block, first->GetUnknown(), false);
    ASSERT_EQ(Engine()->m_NotedChanges.size(), 1u);
    EXPECT_EQ(Engine()->m_NotedChanges.begin()->second.description.get(), first->GetUnknown());
    EXPECT_EQ(refs(first->GetUnknown()), before + 1) << "the description is kept";
    // A second note for the same block must not add an entry. One description can no longer cover
    // both changes, so the entry drops the one it had, and a null description stands for the whole
    // block.
    Engine()->NoteBlockChangeOf(block, second->GetUnknown(), true);
    ASSERT_EQ(Engine()->m_NotedChanges.size(), 1u);
    EXPECT_EQ(Engine()->m_NotedChanges.begin()->second.description, nullptr);
    EXPECT_TRUE(Engine()->m_NotedChanges.begin()->second.reconfigure);
    EXPECT_EQ(refs(first->GetUnknown()), before) << "and let go of";
    // Empties the map so that the entry found after the task's call cannot be a leftover of the
    // direct calls.
    Engine()->m_NotedChanges.clear();

    // The task's change of a block: noted for reconfiguration, the block changed, reason 4.
    listener.Clear();
    // The listener and the engine are both cleared before the first of the two task calls. The
    // exact hint counts at the end therefore cover both: the change that is really noted
    // contributes none of the three hints.
    Engine()->ClearExecuteReasons();
    task->NeedToExecute(block->GetElementIdentity(), 1, 0);
    EXPECT_EQ(Engine()->m_ChangedBlocks.count(block), 1u);
    EXPECT_EQ(Engine()->m_PendingReasons, 4u);
    ASSERT_EQ(Engine()->m_NotedChanges.count(block), 1u);
    EXPECT_TRUE(Engine()->m_NotedChanges.find(block)->second.reconfigure);
    EXPECT_EQ(Engine()->m_NotedChanges.find(block)->second.description, nullptr);
    // With the send-hints flag the change is only announced: request, state, not executing.
    Engine()->ClearExecuteReasons();
    Engine()->m_NotedChanges.clear();
    task->NeedToExecute(block->GetElementIdentity(), 0, 1);
    EXPECT_FALSE(Engine()->HasChangedBlocks());
    EXPECT_TRUE(Engine()->m_NotedChanges.empty());
    Unlock();
    ASSERT_EQ(HintsWith(&CvxwUpdateHint::m_ExecuteRequested).size(), 1u);
    // The hint carries reason 4, although the reasons were cleared before and the announced change
    // left neither a changed block nor a note in the engine.
    EXPECT_EQ(HintsWith(&CvxwUpdateHint::m_ExecuteRequested)[0]->m_ExecuteReasons, 4u);
    ASSERT_EQ(HintsWith(&CvxwUpdateHint::m_ExecutionStateChanged).size(), 1u);
    EXPECT_EQ(HintsWith(&CvxwUpdateHint::m_ExecutionStateChanged)[0]->m_TriggerBlock.get(),
              block->GetElementIdentity());
    ASSERT_EQ(HintsWith(&CvxwUpdateHint::m_ExecutingChanged).size(), 1u);
    EXPECT_FALSE(HintsWith(&CvxwUpdateHint::m_ExecutingChanged)[0]->m_Executing);
    EXPECT_TRUE(Problems().empty()) << U8(Problems().front());
}

TEST_F(EngineTest, ABlockOfAnotherPageIsReportedAndNeverEntersTheEngine)
{
    // The block is created on a second page of the same task, so the task lock is the right one
    // and the page is the sole thing that does not match.
    const CtqComPtr<CTQComObject<CvxwWorkArea>> other =
        task->GetWorkAreaManager()->CreateWorkArea(u"Other", u"", false);
    ASSERT_TRUE(other);
    const blocks::Block stranger = vxwRunCreateBlockJob(Info(blocks::kFull), other.get());
    ASSERT_TRUE(stranger);
    ASSERT_TRUE(Lock());
    Engine()->NeedToExecute(stranger->GetElementIdentity(), 0, 0);
    // This way of leaving the lock hands no reasons to the engine, so the sets still hold what
    // NeedToExecute put there when they are checked below.
    Unlock();
    EXPECT_TRUE(Reported(u"Invalid WorkArea."));
    EXPECT_TRUE(Reported(u"block->GetRealWorkArea().p == m_WorkArea"));
    // Taken as a change without a block.
    EXPECT_EQ(Engine()->m_ChangedBlocks.count(stranger.get()), 0u);
    // The change is not lost: it is filed under a null block. Code that walks these two containers
    // therefore has to expect a null key.
    EXPECT_EQ(Engine()->m_ChangedBlocks.count(nullptr), 1u);
    EXPECT_EQ(Engine()->m_NotedChanges.count(stranger.get()), 0u);
    EXPECT_EQ(Engine()->m_NotedChanges.count(nullptr), 1u);
}

// The rows build on each other, so their order matters: 500 is taken, 1000 is longer and leaves
// 500, a second 500 is not shorter and changes nothing, 200 replaces it.
TEST_F(EngineTest, AShorterRunTimeLimitReplacesALongerOneAndZeroStops)
{
    HANDLE queued = Engine()->m_EventQueuedEvent;
    const struct {
        DWORD asked;
        DWORD kept;
        bool wakes;
    } rows[] = {{500, 500, true}, {1000, 500, false}, {500, 500, false}, {200, 200, true}};
    ULONGLONG deadline = 0;
    for (const auto& row : rows) {
        // The event is reset for each row, so the wait of zero milliseconds further down tells
        // whether this very call signalled it and not an earlier one.
        ResetEvent(queued);
        // Read before the call, so the engine's own clock reading cannot be earlier. That makes
        // now + kept a lower bound for the new deadline, however long the call takes.
        const ULONGLONG now = GetTickCount64();
        Engine()->LimitRunTime(row.asked);
        EXPECT_EQ(Engine()->m_RunTimeLimit, row.kept) << row.asked;
        // A limit that replaces the one before counts from now; one that does not leaves the
        // deadline where it was (the clock may have moved on meanwhile).
        if (row.wakes)
            EXPECT_GE(Engine()->m_RunTimeLimitDeadline, now + row.kept) << row.asked;
        else
            EXPECT_EQ(Engine()->m_RunTimeLimitDeadline, deadline) << row.asked;
        deadline = Engine()->m_RunTimeLimitDeadline;
        EXPECT_EQ(WaitForSingleObject(queued, 0) == WAIT_OBJECT_0, row.wakes) << row.asked;
        EXPECT_FALSE(Engine()->IsStopping());
    }
    // Zero is no limit of zero length but an immediate stop: the stop event is signalled, which
    // none of the limits above did.
    Engine()->LimitRunTime(0);
    EXPECT_TRUE(Engine()->IsStopping());
    EXPECT_EQ(WaitForSingleObject(Engine()->GetStopEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST_F(EngineTest, AStopOfASingleRunOnlyMarksItAndTellsTheHost)
{
    const CtqComPtr<IUnknown> site = tqhost::CreateHostSite();
    task->SetServerSite(site.get());
    size_t told = tqhost::ChangeFlags().size();
    // The host's list of notices keeps growing, so the lambda returns what was added since its
    // last call and moves the mark forward. Each call consumes the notices it returns.
    const auto newNotices = [&] {
        const std::vector<DWORD> flags = tqhost::ChangeFlags();
        std::vector<DWORD> out(flags.begin() + static_cast<std::ptrdiff_t>(told), flags.end());
        told = flags.size();
        return out;
    };

    Engine()->StopExecution(0, 0, 3);
    EXPECT_TRUE(Engine()->IsStopRequested());
    EXPECT_FALSE(Engine()->IsStopping()) << "the run is not interrupted";
    // Kind 3 was asked for but is not kept, because no continuous run is going on. The request
    // flag is set, and no stop record is queued.
    EXPECT_EQ(Engine()->GetStopKind(), 0u);
    EXPECT_TRUE(Engine()->TakeEngineEvents().empty());
    EXPECT_EQ(newNotices(), std::vector<DWORD>{0xC00 | 0x800});

    // While continuous: the kind is kept, the shortest grace counts down, a stop record wakes the
    // run, and the host hears at once only of a stop without grace.
    Engine()->ClearStopRequest();
    // The flag is set by hand and no run exists, so nothing takes the stop records away before the
    // test counts them.
    Engine()->m_Continuous = true;
    const ULONGLONG now = GetTickCount64();
    Engine()->StopExecution(1000, 0, 2);
    EXPECT_EQ(Engine()->GetStopKind(), 2u);
    EXPECT_TRUE(Engine()->IsStopRequested());
    // The grace of 1000 ms is counted from a moment after now was read, so the deadline can be
    // equal or later, not earlier.
    EXPECT_GE(Engine()->m_StopCountdownDeadline, now + 1000);
    const ULONGLONG first = Engine()->m_StopCountdownDeadline;
    Engine()->StopExecution(5000, 0, 2);
    // A later stop with 5000 ms of grace would end after the first one, so it must not push the
    // deadline back. The stop without grace that follows leaves the deadline alone too, but does
    // replace the kind, 2 by 1.
    EXPECT_EQ(Engine()->m_StopCountdownDeadline, first);
    Engine()->StopExecution(0, 0, 1);
    EXPECT_EQ(Engine()->m_StopCountdownDeadline, first);
    EXPECT_EQ(Engine()->GetStopKind(), 1u);
    EXPECT_EQ(WaitForSingleObject(Engine()->GetContinuousRunEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    const std::vector<CvxwEngineEventRecord> records = Engine()->TakeEngineEvents();
    ASSERT_EQ(records.size(), 3u);
    for (const auto& record : records)
        EXPECT_EQ(record.kind, static_cast<uint32_t>(kvxwEngineEventStop));
    // Three stops, yet a single new notice: the two with a grace period stay silent towards the
    // host at this point.
    EXPECT_EQ(newNotices(), std::vector<DWORD>{0xC00 | 0x800});
    Engine()->m_Continuous = false;
    // No run ends here to signal the event, so the test does it by hand after taking the
    // continuous flag back.
    SetEvent(Engine()->GetContinuousRunEvent());
    Engine()->ClearStopRequest();
}

// The first field of the record is its own size, and the engine uses it to tell whether it can
// read the rest.
TEST_F(EngineTest, ARunConfigurationOfAnotherSizeChangesNothingAndOneOf32IsAnnounced)
{
    const vxwRunConfiguration before = Engine()->GetRunConfiguration();
    listener.Clear();
    // Says 28 bytes instead of 32. The other fields hold unusual values, so a record that was
    // taken even in part would show in the comparison with the earlier configuration.
    vxwRunConfiguration wrong{28, 0, 1, 9, 4.5, 1, 0};
    // 0x80070057 is E_INVALIDARG.
    EXPECT_EQ(Engine()->SetRunConfigurationRecord(wrong), static_cast<HRESULT>(0x80070057));
    EXPECT_EQ(BytesOf(Engine()->GetRunConfiguration()), BytesOf(before));
    EXPECT_TRUE(HintsWith(&CvxwUpdateHint::m_RunConfigurationChanged).empty());

    const vxwRunConfiguration right{32, 0, 0x5, 9, 4.5, 1, 0x77};
    EXPECT_EQ(Engine()->SetRunConfigurationRecord(right), S_OK);
    // The test did not take the task lock for this call, so if the setter enters it, it must have
    // left it again on return.
    EXPECT_FALSE(task->IsLocked());
    const vxwRunConfiguration expected{32, 0, 0x5, 9, 4.5, 1, 0};
    EXPECT_EQ(BytesOf(Engine()->GetRunConfiguration()), BytesOf(expected)) << "the reserved field is not taken";
    const auto hints = HintsWith(&CvxwUpdateHint::m_RunConfigurationChanged);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(BytesOf(hints[0]->m_RunConfiguration), BytesOf(expected));
    EXPECT_FALSE(hints[0]->m_ForAllWorkAreas);
}

TEST_F(EngineTest, TheDefaultsComeFromTheUsersSettingsOfTheStylesApplication)
{
    const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
    // Preferences are stored per application, and the active style names it. Without a style the
    // null GUID is the key, and the values have to be stored under the same key the engine reads.
    const GUID application = style ? style->GetApplicationID() : GUID_NULL;
    CvxwPluginManager* manager = Manager();
    const auto storeUInt = [&](const char16_t* name, ULONG value) {
        BSTR text = SysAllocString(name);
        EXPECT_EQ(manager->SetPreferenceUInt(&application, &CvxwExecutionEngine::kSettingsCategory, text, value), S_OK);
        SysFreeString(text);
    };
    const auto storeDouble = [&](const char16_t* name, double value) {
        BSTR text = SysAllocString(name);
        EXPECT_EQ(manager->SetPreferenceDouble(&application, &CvxwExecutionEngine::kSettingsCategory, text, value),
                  S_OK);
        SysFreeString(text);
    };
    const auto engineDefaults = [&] {
        // The defaults are read while an engine is constructed, so each call builds a temporary
        // one on the same page. The page's own engine keeps its configuration, and the results are
        // copied out before the temporary is gone.
        CvxwExecutionEngine engine(area.get());
        return std::make_pair(engine.GetRunConfiguration(), engine.m_UIUpdateRate.load());
    };

    // Nothing stored: until stopped, one iteration, 30 seconds, 80 ms.
    auto [none, noneRate] = engineDefaults();
    EXPECT_EQ(BytesOf(none), BytesOf(vxwRunConfiguration{32, 2, 0, 1, 30.0, 0, 0}));
    EXPECT_EQ(noneRate, 80u);

    // A stored rate of 0 counts as not set and gives the default of 80 ms, while 1 is taken as it
    // is. Each row carries values for iterations and seconds whatever its mode, and all of them
    // must arrive.
    const struct {
        ULONG mode, iterations;
        double seconds;
        ULONG rate, expectedRate;
    } rows[] = {{0, 5, 2.5, 40, 40}, {1, 1, 12.0, 0, 80}, {2, 3, 30.0, 1, 1}};
    for (const auto& row : rows) {
        storeUInt(u"vxwDefaultRunConfiguration", row.mode);
        storeUInt(u"vxwDefaultRunConfigurationIterations", row.iterations);
        storeDouble(u"vxwDefaultRunConfigurationSeconds", row.seconds);
        storeUInt(u"vxwUIUpdateRate", row.rate);
        auto [configuration, rate] = engineDefaults();
        EXPECT_EQ(BytesOf(configuration), BytesOf(vxwRunConfiguration{32, row.mode, 0, row.iterations, row.seconds, 0, 0}))
            << row.mode;
        EXPECT_EQ(rate, row.expectedRate) << row.rate;
    }
    // Stores the values that apply when nothing is stored, so an engine that reads these settings
    // later gets the same defaults as before the test.
    storeUInt(u"vxwDefaultRunConfiguration", 2);
    storeUInt(u"vxwDefaultRunConfigurationIterations", 1);
    storeDouble(u"vxwDefaultRunConfigurationSeconds", 30.0);
    storeUInt(u"vxwUIUpdateRate", 80);
}

TEST_F(EngineTest, TheStreamFormHoldsFiveValuesInEitherByteOrder)
{
    const vxwRunConfiguration configuration{32, 1, 0x3, 7, 2.5, 1, 0};
    ASSERT_EQ(Engine()->SetRunConfigurationRecord(configuration), S_OK);
    const CtqComPtr<ItqStream> written = blocks::NewStream();
    {
        CvxwOutStream out(written, nullptr, 0);
        EXPECT_EQ(Engine()->WriteRunConfiguration(out), S_OK);
    }
    // Mode, iterations, seconds, create data group, flags.
    const Bytes native = blocks::Header() + blocks::U32(1) + blocks::U32(7) + blocks::F64(2.5) + blocks::U32(1) +
                         blocks::U32(3);
    // The stream is not a copy of the record: size and reserved field are left out, and the flags,
    // third in the record, come last. The values take 4 + 4 + 8 + 4 + 4 = 24 bytes after the
    // header.
    EXPECT_EQ(blocks::AllBytes(written), native);

    const struct {
        const char* name;
        Bytes bytes;
        vxwRunConfiguration read;
    } rows[] = {
        {"this byte order", blocks::Header() + blocks::U32(0) + blocks::U32(4) + blocks::F64(9.25) + blocks::U32(0) +
                                blocks::U32(1),
         {32, 0, 1, 4, 9.25, 0, 0}},
        {"the other byte order",
         HeaderForeign() + U32Foreign(2) + U32Foreign(11) + F64Foreign(0.5) + U32Foreign(1) + U32Foreign(0x10),
         {32, 2, 0x10, 11, 0.5, 1, 0}},
    };
    // The reader learns the byte order from the header, then has to turn each value by its own
    // width, four bytes or eight. Read without turning, the foreign mode 2 would come out as
    // 0x02000000. Size 32 and reserved 0 in the result are supplied by the engine, as the stream
    // has neither.
    for (const auto& row : rows) {
        const CtqComPtr<ItqStream> stream = StreamOf(row.bytes);
        CvxwInStream in(stream, nullptr, 0);
        EXPECT_EQ(Engine()->ReadRunConfiguration(in), S_OK) << row.name;
        EXPECT_EQ(BytesOf(Engine()->GetRunConfiguration()), BytesOf(row.read)) << row.name;
    }

    // A stream that ends after two values throws and leaves the configuration as it was.
    const vxwRunConfiguration kept = Engine()->GetRunConfiguration();
    // Mode 1 and iterations 99 are complete; the stream ends where the seconds should start.
    const CtqComPtr<ItqStream> shortStream = StreamOf(blocks::Header() + blocks::U32(1) + blocks::U32(99));
    CvxwInStream in(shortStream, nullptr, 0);
    EXPECT_THROW(Engine()->ReadRunConfiguration(in), CtqEndOfStreamException);
    // The second row above left mode 2 and 11 iterations. They must still be there, so the values
    // may not be stored one by one as they are read.
    EXPECT_EQ(BytesOf(Engine()->GetRunConfiguration()), BytesOf(kept));
}

TEST_F(EngineTest, TheRecordsHaveTheirLayoutByteForByte)
{
    const vxwRunConfiguration configuration{32, 1, 0xA5, 7, 2.5, 1, 0xDEAD};
    // Four numbers of 4 bytes put the double at offset 16, a multiple of eight, so the record
    // needs no padding and its 32 bytes can be compared whole.
    const Bytes expected = blocks::U32(32) + blocks::U32(1) + blocks::U32(0xA5) + blocks::U32(7) + blocks::F64(2.5) +
                           blocks::U32(1) + blocks::U32(0xDEAD);
    EXPECT_EQ(BytesOf(configuration), expected);
    static_assert(offsetof(vxwRunConfiguration, mode) == 4 && offsetof(vxwRunConfiguration, flags) == 8 &&
                      offsetof(vxwRunConfiguration, iterations) == 12 && offsetof(vxwRunConfiguration, seconds) == 16 &&
                      offsetof(vxwRunConfiguration, createDataGroup) == 24 &&
                      offsetof(vxwRunConfiguration, reserved) == 28,
                  "run configuration offsets");

    vxwRunStatistics statistics{};
    statistics.size = 96;
    statistics.blocksExecuted = 11;
    statistics.runs = 3;
    statistics.blocksExecutedThisRun = 4;
    statistics.periodSum = 1.5;
    statistics.smoothedPeriod = 0.75;
    statistics.currentPeriod = 0.5;
    // The sixteen bytes of counters are followed by 32 reserved ones, which puts periodSum at 48,
    // the other two periods at 56 and 64, and the last 24 reserved bytes at 72, for 96 in all.
    const Bytes statisticsBytes = blocks::U32(96) + blocks::U32(11) + blocks::U32(3) + blocks::U32(4) + Bytes(32, 0) +
                                  blocks::F64(1.5) + blocks::F64(0.75) + blocks::F64(0.5) + Bytes(24, 0);
    EXPECT_EQ(BytesOf(statistics), statisticsBytes);
    static_assert(offsetof(vxwRunStatistics, reserved1) == 16 && offsetof(vxwRunStatistics, smoothedPeriod) == 56 &&
                      offsetof(vxwRunStatistics, currentPeriod) == 64 && offsetof(vxwRunStatistics, reserved2) == 72,
                  "run statistics offsets");
    // A new engine's record: its size and nothing else.
    EXPECT_EQ(BytesOf(Engine()->GetRunStatistics()), blocks::U32(96) + Bytes(92, 0));
}

// A start that fails halfway must undo everything it had set up for the run: flags, reasons and
// events. Otherwise the engine would look busy with a run that does not exist.
TEST_F(EngineTest, ARunThePoolCannotStartLeavesTheEngineIdleAndIsReported)
{
    // A pool without threads that can make none.
    CvxwExecutionThreadPool::DestroyPool();
    tqsim::FailThreadCreation(true);
    ASSERT_TRUE(Lock());
    // A run with the run configuration (until stopped) would be continuous.
    Engine()->DoExecute(0x40002);
    // Asked while the lock is still held and kept in a variable, so that the lock and the failing
    // thread creation are both undone before the checks begin.
    const bool executing = Engine()->IsCurrentlyExecuting(false);
    Unlock();
    tqsim::FailThreadCreation(false);
    EXPECT_FALSE(executing);
    EXPECT_FALSE(Engine()->IsContinuousRun());
    EXPECT_FALSE(Engine()->m_InDoExecute.load());
    EXPECT_EQ(Engine()->m_CurrentReasons, 0u);
    EXPECT_EQ(Engine()->GetActiveExecuteReasons(), 0u);
    // Both events have to be signalled, since waiters treat them as the end of a run. The same
    // goes for WaitForRunsDone, which with a timeout of 0 succeeds only if no run is outstanding.
    EXPECT_EQ(WaitForSingleObject(Engine()->GetExecuteCompleteEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(Engine()->GetContinuousRunEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(Engine()->WaitForRunsDone(0));
    EXPECT_TRUE(Reported(u"The run could not be started on the execution thread pool"));
    // A caller that waits for the run does not wait.
    EXPECT_TRUE(Engine()->WaitForExecuteComplete(INFINITE));
}

TEST_F(EngineTest, TheDestructorStopsARunStillOnItsThreadBeforeItWaitsForIt)
{
    // Created on the heap so that the test decides when the destructor runs, with the thread
    // already in place.
    auto* engine = new CvxwExecutionEngine(area.get());
    // A run job that returns once it is told to stop (its done event the engine's, as for a run
    // it handed to the pool).
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    engine->m_RunDoneEvents.push_back(done);
    std::atomic<bool> sawStop{false};
    // The handle is copied before the thread starts, so the thread waits on it without reading the
    // member while the engine is being destroyed.
    HANDLE stop = engine->m_StopEvent;
    std::thread run([&] {
        // The thread waits for the stop and the destructor for the done event. If the destructor
        // waited first, neither would move on, and the test would hang instead of failing.
        WaitForSingleObject(stop, INFINITE);
        // The engine is in its destructor here, but that cannot finish before done is signalled,
        // so its members are still valid. After SetEvent the thread must not touch the engine
        // again.
        sawStop = engine->IsStopping();
        SetEvent(done);
    });
    delete engine;
    run.join();
    EXPECT_TRUE(sawStop.load());
}

}  // namespace
}  // namespace enginetest
