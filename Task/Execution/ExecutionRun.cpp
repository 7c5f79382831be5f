// The run of a task on its pool thread: the reserve, release and normal paths,
// the passes, the pre-execution, the block loop, the post-execution and the
// notifications around them.
//
// The run holds the run lock throughout and the task lock only for single
// steps, so commands on other threads run between blocks. Both the task lock
// and a block's execution lock are held by scoped guards: a step that throws
// leaves neither held.
#include <Task/Execution/ExecutionEngine.h>

#include <algorithm>

#include <mmsystem.h>
#include <oleauto.h>

#include <Task/Core/HostHelpers.h>
#include <Task/Core/ServiceExports.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Execution/ExecutionTrace.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Styles/ToolManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

// The reasons of a pass that a reconfiguration restarted.
constexpr DWORD kRestartReasons = CvxwExecutionEngine::kReasonBlockChanged | CvxwExecutionEngine::kReasonRestartedPass;
// Passed to NotifyTaskExecuted where the message is about the run as a whole and not about one
// cluster.
constexpr uint32_t kNoCluster = 0xFFFFFFFF;
// A block completed within its execute call: the engine reports its completion.
constexpr HRESULT kCompletedInCall = 0x40207;
// A bit of the block's BehaviorFlags: with it the engine reports the completion after Execute,
// whatever success code the call returned.
constexpr ULONG kFlagCompletesInCall = 0x1;
// The phase filter of the error state cleared before a run: errors that did not
// arise while the task was loaded or saved.
constexpr ULONG kErrorPhaseOfRuns = 3;
constexpr UINT kMessageLogWithoutData = 494;
constexpr UINT kMessageNoLog = 495;
constexpr UINT kInformationIcon = 64;
// What a block waits for its completion between the cycles of the end of a
// pass.
constexpr DWORD kAsyncWaitCycle = 1000;
constexpr uint32_t kRunSignalKind = 0x104;

// A block's execution lock taken for its execution: given back when the
// execution ends before the block was handed over, kept once the completion
// owns it (the completion releases it).
class BlockExecutionLockScope {
public:
    // Construction does not take the lock. Taken is called once the lock is really held, so a
    // throw while waiting for it releases nothing.
    explicit BlockExecutionLockScope(CvxwEBlock* block) : m_Block(block) {}
    ~BlockExecutionLockScope()
    {
        if (m_Held)
            m_Block->ReleaseExecutionLock();
    }
    BlockExecutionLockScope(const BlockExecutionLockScope&) = delete;
    BlockExecutionLockScope& operator=(const BlockExecutionLockScope&) = delete;
    void Taken() { m_Held = true; }
    void HandOver() { m_Held = false; }

private:
    CvxwEBlock* m_Block;
    bool m_Held = false;
};

// A one-shot multimedia timer that sets an event of its own.
class OneShotTimer {
public:
    OneShotTimer() = default;
    ~OneShotTimer() { Kill(); }
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;
    // Returns an event that stays owned by this object, or null when the event or the timer could
    // not be made; the caller then waits without it. Arm an object once, or again after Kill,
    // because both members are overwritten.
    HANDLE Arm(DWORD delay)
    {
        m_Event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!m_Event)
            return nullptr;
        // With TIME_CALLBACK_EVENT_SET the callback argument is taken as an event handle, hence
        // the cast. A delay of 0 is raised to 1 millisecond.
        m_Id = timeSetEvent(delay == 0 ? 1 : delay, 1, reinterpret_cast<LPTIMECALLBACK>(m_Event), 0,
                            TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
        if (m_Id == 0) {
            CloseHandle(m_Event);
            m_Event = nullptr;
        }
        return m_Event;
    }
    // The timer goes before the event, so that it cannot set a handle already closed. Both members
    // are cleared, which makes the destructor's second call do nothing.
    void Kill()
    {
        if (m_Id != 0)
            timeKillEvent(m_Id);
        m_Id = 0;
        if (m_Event)
            CloseHandle(m_Event);
        m_Event = nullptr;
    }

private:
    UINT m_Id = 0;
    HANDLE m_Event = nullptr;
};

// The thread waits at raised priority so that its wake is punctual.
class RaisedPriority {
public:
    // Meant for a thread that runs at normal priority, since that is what the destructor sets,
    // whatever the priority was before.
    RaisedPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST); }
    ~RaisedPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL); }
    RaisedPriority(const RaisedPriority&) = delete;
    RaisedPriority& operator=(const RaisedPriority&) = delete;
};

// An integer user setting of the engine's category, keyed by the active style's
// application.
ULONG ReadEngineSetting(CvxwTask* task, const char16_t* name, ULONG defaultValue)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    if (!manager || !task)
        return defaultValue;
    const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
    const GUID application = style ? style->GetApplicationID() : GUID_NULL;
    ULONG value = defaultValue;
    BSTR setting = SysAllocString(name);
    // A failed call may have touched the value, so the default is put back.
    if (FAILED(manager->GetPreferenceUInt(&application, &CvxwExecutionEngine::kSettingsCategory, setting, defaultValue,
                                          &value)))
        value = defaultValue;
    SysFreeString(setting);
    return value;
}

// The execution event of an object, referenced; null when it answers none.
CtqComPtr<IvxwExecutionEvent> ExecutionEventOf(IUnknown* object)
{
    CtqComPtr<IvxwExecutionEvent> event;
    if (object)
        object->QueryInterface(tq::uuidof<IvxwExecutionEvent>(), reinterpret_cast<void**>(&event));
    return event;
}

CvxwSessionManager* SessionManagerOf(CvxwWorkArea* area)
{
    return area ? area->GetSessionManager() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The body of a run

DWORD CvxwExecutionEngine::CurrentReasons()
{
    // A copy as of this moment: another thread may change the reasons right after. Code that
    // changes them, or must act on them in one step, takes m_EngineLock itself.
    CtqSingleLock lock(m_EngineLock);
    return m_CurrentReasons;
}

// Copies the task's settings once at the start, so that a change made to them during the run does
// not reach it. An unreserved run sets both copies back to 0 at its end; a reserved task takes
// them over in RunReserve.
void CvxwExecutionEngine::TakeOverTaskRunSettings()
{
    CvxwTask* task = GetTask();
    if (!task)
        return;
    const uint32_t option = task->m_ExecutionOption.load();
    const uint32_t semantics = task->m_ApplySemantics.load();
    CtqSingleLock lock(m_EngineLock);
    m_ExecutionOption = option;
    m_ApplySemanticsWhileRunning = semantics;
}

// Holds the run lock from start to end and chooses one of three paths by the reasons. Whichever
// path ran, and even if it threw, the completion events are set and the executing thread is
// cleared.
void CvxwExecutionEngine::ThreadExecuteTask()
{
    CtqSingleLock runLock(m_RunLock);
    if (vxwTraceExecutionFlow())
        VXW_TRACE(u"Starting Task Execution\n   IsReserved: %d", m_Reserved.load() ? 1 : 0);
    m_ExecutingThread = GetCurrentThreadId();
    std::vector<CtqComPtr<IUnknown>> events;
    try {
        const DWORD reasons = CurrentReasons();
        // Release alone ends a reservation. With both bits set the reserve wins, and with neither
        // it is a normal run, which may still take place inside a reservation.
        if ((reasons & kReasonRelease) && !(reasons & kReasonReserve))
            RunRelease();
        else if (reasons & kReasonReserve)
            RunReserve();
        else
            RunNormal(events);
    } catch (...) {
        // Whatever escaped, the run ends as every run does: nobody waits for it for
        // ever.
        VXW_FAILURE(u"Crash during task execution.");
    }

    // Both at once under the engine lock, which a new run's start takes to reset them: a waiter
    // for the continuous event never wakes while the completion is still due, and a run the
    // completion starts cannot reset the continuous event before it is set here.
    {
        CtqSingleLock engine(m_EngineLock);
        SetEvent(m_ExecutionCompleteEvent);
        SetEvent(m_ContinuousEvent);
    }
    if (!m_Reserved.load())
        NotifyHostChanged();
    ClearEngineEvents();
    m_ExecutingThread = 0;
    if (vxwTraceExecutionFlow())
        VXW_TRACE(u"Signaling all execution events that execution has completed");
    // No run is in progress any more: each event tells its listeners at once.
    for (const auto& object : events)
        if (const CtqComPtr<IvxwExecutionEvent> event = ExecutionEventOf(object))
            event->Signal(0, kRunSignalKind);
    events.clear();
}

// Ends a reservation and does nothing without one. The task lock is held for the whole of it.
void CvxwExecutionEngine::RunRelease()
{
    if (!m_Reserved.load())
        return;
    TaskLockScope lock(GetTask());
    {
        CtqSingleLock engine(m_EngineLock);
        // The reasons the task was reserved with come back, so the post-execution sees them along
        // with the release.
        m_CurrentReasons |= m_SavedReasons;
    }
    // The argument is needed because m_Reserved is still set: without it PostExecuteTask would
    // leave the blocks pre-executed. The flag falls only at the end of this method.
    PostExecuteTask(true);
    {
        CtqSingleLock engine(m_EngineLock);
        // Cleared after the post-execution; PreExecuteTask would otherwise go on adding these
        // reasons to later runs.
        m_SavedReasons = 0;
    }
    NotifyHostChanged();
    const DWORD reasons = CurrentReasons();
    DispatchExecutionStateHint(reasons, nullptr, nullptr);
    DispatchExecutingHint(false);
    BroadcastExecutionStopped(reasons);
    {
        CtqSingleLock engine(m_EngineLock);
        m_CurrentReasons = 0;
    }
    m_Reserved = false;
}

// Does the costly part of a run's start, the pre-execution, and leaves the blocks in that state.
// Later normal runs just start their iteration over, until RunRelease.
void CvxwExecutionEngine::RunReserve()
{
    if (m_Reserved.load())
        return;
    TaskLockScope lock(GetTask());
    if (vxwTraceExecutionFlow())
        VXW_TRACE(u"Reserving task for execution.");
    TakeOverTaskRunSettings();
    BroadcastExecutionStarting(CurrentReasons());
    {
        CtqSingleLock engine(m_EngineLock);
        // Saved while the reserve bit is still set. PreExecuteTask adds these reasons to each pass
        // that follows within the reservation.
        m_SavedReasons = m_CurrentReasons;
    }
    // This call sets m_Reserved itself and queues no block, as nothing is executed yet.
    PreExecuteTask(true);
    SendExecuteRequestHints();
    NotifyHostChanged();
    CtqSingleLock engine(m_EngineLock);
    m_CurrentReasons &= ~kReasonReserve;
}

// Runs passes until none is asked for. Each round prepares the task, executes it and clears what
// the pass left behind, and then decides whether another follows. An unreserved run is framed by
// the starting and stopped broadcasts; within a reservation those belong to RunReserve and
// RunRelease.
void CvxwExecutionEngine::RunNormal(std::vector<CtqComPtr<IUnknown>>& events)
{
    CvxwTask* task = GetTask();
    // Kept from the start, because m_Continuous is cleared by a failing block and again at the
    // end, before the last hint needs it.
    const bool continuousAtStart = m_Continuous.load();
    // Only a reserve or a release run changes the reservation.
    const bool reserved = m_Reserved.load();
    if (!reserved)
        NotifyHostChanged();
    m_BlockToMakeCurrent = nullptr;
    // Lets the first round through the loop's test.
    m_PassPending = true;
    ClearEngineEvents();
    DWORD startReasons = 0;
    {
        CtqSingleLock engine(m_EngineLock);
        if (m_Continuous.load())
            m_CurrentReasons |= kReasonContinuous;
        // Kept for the stopped broadcast, which comes after m_CurrentReasons has been set to 0.
        startReasons = m_CurrentReasons;
    }
    if (!reserved) {
        TakeOverTaskRunSettings();
        BroadcastExecutionStarting(startReasons);
    }

    bool positionMoved = false;
    while (!m_Stop.load()) {
        if (!m_RestartRequested.load() && !m_PassPending.load() && !positionMoved)
            break;
        // The requests are cleared before the pass begins, so one that arrives while it runs leads
        // to another round.
        m_RestartRequested = false;
        ResetPassState();
        m_PassPending = false;
        m_Finished = false;

        const bool valid = PreExecuteTask(false);
        if (valid)
            ExecuteTask();

        {
            TaskLockScope lock(task);
            // A pass that was broken off may leave blocks here. The sets are emptied by swapping,
            // and the queued blocks are released only after the schedule lock is left.
            vxwBlockRefSet executing;
            executing.swap(m_ExecutingBlocks);
            ResetPassState();
            std::deque<CtqComPtr<CvxwEBlock>> queued;
            {
                CtqSingleLock schedule(m_ScheduleLock);
                queued.swap(m_RunQueue);
                // Reset together with emptying the queue, under the same lock, so that the event
                // does not announce blocks that are gone.
                ResetEvent(m_BlockReadyEvent);
            }
        }
        // A restarted pass runs for new reasons: the request bit goes and the restart bits come.
        // PreExecuteTask sets the continuous bit again if the run is still continuous. When a
        // whole pass is pending the reasons stay as they are.
        if (m_RestartRequested.load() && !m_PassPending.load()) {
            CtqSingleLock engine(m_EngineLock);
            m_CurrentReasons = (m_CurrentReasons & ~(kReasonRequested | kReasonContinuous)) | kRestartReasons;
            m_PendingReasons = kRestartReasons;
            // Left set, this would make PrepareRun refuse the next pass of an unreserved task.
            m_StopRequested = false;
            m_StopKind = 0;
        }
        {
            TaskLockScope lock(task);
            positionMoved = false;
            for (CvxwExecutionCluster* cluster : Clusters())
                if (cluster && DidUserSetPlaybackPosition(cluster))
                    positionMoved = true;
            // Within a reservation the moved position does not lead to a normal further pass: the
            // stop flag is set and the playback of the blocks' inputs is advanced here instead.
            if (positionMoved && reserved) {
                SetStopFlag();
                const DWORD reasons = CurrentReasons();
                for (const auto& block : ListedBlocks()) {
                    block->m_PlaybackPositionSet = false;
                    std::vector<CtqComPtr<CvxwEData>> inputs;
                    {
                        CtqSingleLock blockLock(block->m_BlockLock);
                        inputs = block->m_Inputs;
                    }
                    for (const auto& input : inputs)
                        if (input)
                            input->AdvancePlayback(reasons);
                }
                m_WorkArea->UpdateGroupsForBlock(this, reasons);
            }
        }
        // Tested last, so that a pass refused in pre-execution is cleaned up like any other; a
        // pending restart does not bring it back.
        if (!valid)
            break;
    }

    {
        TaskLockScope lock(task);
        const DWORD reasons = CurrentReasons();
        // A run that was stopped stores nothing here, nor does one within a reservation. After a
        // restarted pass the request bit has been taken out above.
        if (!m_Stop.load() && (reasons & kReasonRequested) && !reserved) {
            CvxwOfflineDataManager* manager = task ? task->GetOfflineDataManager() : nullptr;
            if (manager && ReadEngineSetting(task, u"vxwCreateLastRunValues", 0) != 0)
                vxwUpdateLastRunValues(manager, this);
            if (manager && GetRunConfiguration().createDataGroup != 0)
                manager->CreateSnapshotGroup(nullptr, nullptr, 0, nullptr);
        }
        // Either the block that failed, or the block that was current before the run, since an
        // animated run moves the current block along.
        if (m_BlockToMakeCurrent && task)
            task->InternalMakeCurrentBlock(m_BlockToMakeCurrent.get());
        {
            CtqSingleLock engine(m_EngineLock);
            m_CurrentReasons = 0;
        }
        m_Continuous = false;
        // Gathered while the task lock still holds the blocks in place; ThreadExecuteTask signals
        // them once the run is over.
        CollectRunEndEvents(events);
        if (!reserved) {
            BroadcastExecutionStopped(startReasons);
            {
                CtqSingleLock engine(m_EngineLock);
                m_ExecutionOption = 0;
                m_ApplySemanticsWhileRunning = 0;
            }
            // Only a run over logged data keeps its elapsed time; for others it goes back to 0.
            if (m_WorkArea->ProcessesLoggedData() == S_OK) {
                UpdateExecuteTime(true);
            } else {
                CtqSingleLock engine(m_EngineLock);
                m_ElapsedTime = 0.0;
            }
        }
    }
    m_HasRun = true;
    if (!reserved) {
        DispatchExecutionStateHint(CurrentReasons(), nullptr, nullptr);
        DispatchExecutingHint(continuousAtStart);
    }
}

// Collects references and signals nothing, because a listener told at this point would still find
// the run in progress. Objects that answer no execution event are passed over.
void CvxwExecutionEngine::CollectRunEndEvents(std::vector<CtqComPtr<IUnknown>>& events)
{
    if (CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr) {
        CtqSingleLock lock(*list);
        for (const auto& block : list->AccessList(false))
            for (const auto& stage : block->m_StageCompleteEvents)
                if (const CtqComPtr<IvxwExecutionEvent> event =
                        ExecutionEventOf(stage ? static_cast<IvxwExecutionEvent*>(stage.get()) : nullptr))
                    events.push_back(CtqComPtr<IUnknown>(event.get()));
    }
    if (CvxwTask* task = GetTask())
        for (const auto& object : task->GetRegisteredObjects())
            if (const CtqComPtr<IvxwExecutionEvent> event = ExecutionEventOf(object))
                events.push_back(CtqComPtr<IUnknown>(event.get()));
}

// ---------------------------------------------------------------------------------------------
// Pre-execution

bool CvxwExecutionEngine::PreExecuteTask(bool reserve)
{
    CvxwTask* task = GetTask();
    // Set before the preparation, which is why PrepareRun gets a force argument: without it the
    // blocks would look as if they had been pre-executed already.
    if (reserve)
        m_Reserved = true;
    const bool reserved = m_Reserved.load();
    DWORD reasons = 0;
    {
        CtqSingleLock engine(m_EngineLock);
        m_CurrentReasons |= m_SavedReasons;
        reasons = m_CurrentReasons;
    }
    // A restarted pass keeps the errors of the pass before it, and a run on load keeps those
    // already there.
    if (!(reasons & (kReasonRunOnLoad | kReasonRestartedPass)) && task)
        if (IvxwTask12* api = task->GetTaskInterface())
            api->ClearErrorState(kErrorPhaseOfRuns, &GUID_NULL, 0);

    bool valid = true;
    {
        TaskLockScope lock(task);
        if (CvxwOfflineDataManager* manager = task ? task->GetOfflineDataManager() : nullptr)
            manager->PreExecuteTask();

        // A requested run over logged data needs data in the active log. Message 494 tells that
        // there is a log without data, 495 that there is no log. A reserve is not held to this.
        if (!reserve && m_WorkArea->ProcessesLoggedData() == S_OK && (reasons & kReasonRequested) &&
            !m_WorkArea->ActiveLogHasData()) {
            vxwDisplayMessage(task ? task->GetTaskInterface() : nullptr,
                              m_WorkArea->GetActiveLog() ? kMessageLogWithoutData : kMessageNoLog, kInformationIcon);
            valid = false;
        }

        if (valid) {
            const uint32_t now = GetTickCount();
            for (CvxwExecutionCluster* cluster : Clusters()) {
                if (!cluster)
                    continue;
                cluster->m_IterationCount = 0;
                cluster->m_Late = false;
                cluster->m_ReadyForNextIteration = false;
                cluster->m_LastPlaybackWallTime = 0.0;
                // A later run within a reservation keeps the time of the last refresh, so its
                // views go on in their rhythm.
                if (!reserved || reserve)
                    cluster->m_LastViewRefresh = now;
            }
            if (!reserved || reserve)
                SendExecuteRequestHints();
            {
                CtqSingleLock engine(m_EngineLock);
                if (m_Continuous.load())
                    m_CurrentReasons |= kReasonContinuous;
                // Counted for each requested pass, not for each call of RunNormal: two requested
                // passes add 2 to the runs, and the second starts its block count from 0.
                if (m_CurrentReasons & kReasonRequested) {
                    ++m_RunStatistics.runs;
                    m_RunStatistics.blocksExecutedThisRun = 0;
                }
                reasons = m_CurrentReasons;
            }
            ClearCurAvgExecuteTime();
            // An exception in the preparation counts as a refusal, so the pass is still undone
            // below.
            try {
                valid = PrepareRun(reasons, reserve);
            } catch (...) {
                valid = false;
            }
        }

        if (valid) {
            if (!reserve) {
                // The first blocks are queued here, before the block loop starts. If none can run,
                // the ready event is reset so that the loop really waits.
                QueueRunnableBlocks(nullptr);
                if (RunQueueEmpty())
                    ResetEvent(m_BlockReadyEvent);
            }
        } else {
            if (vxwTraceExecutionFlow())
                VXW_TRACE(u"Sequence reported being invalid during pre-execution, "
                          u"aborting execution.");
            m_Continuous = false;
            vxwBlockRefSet changed;
            {
                CtqSingleLock engine(m_EngineLock);
                // The noted changes are dropped with the pass. Swapping them out lets the
                // references go after the engine lock is left.
                changed.swap(m_ChangedBlocks);
            }
            NotifyTaskExecuted(kNoCluster, false, 0);
        }
    }

    // Blocks pre-executed before the refusal have to be post-executed too. A run within a
    // reservation skips the tool manager, which was told when the task was reserved.
    if (!valid)
        PostExecuteTask(reserve);
    else if (!(m_Reserved.load() && !reserve) && task)
        task->GetToolManager().NotifyPreExecute(CurrentReasons());
    return valid;
}

// Returns false at the first refusal and leaves the undoing to PreExecuteTask. The queries,
// notifications and exports are for an unreserved run or for the reserve itself, where force is
// set; a run within a reservation skips them and resets its blocks' iteration.
bool CvxwExecutionEngine::PrepareRun(DWORD reasons, bool force)
{
    CvxwTask* task = GetTask();
    const bool prepare = !m_Reserved.load() || force;
    const std::vector<CtqComPtr<CvxwEBlock>> blocks = ListedBlocks();
    CvxwSessionManager* session = SessionManagerOf(m_WorkArea);

    if (prepare)
        m_WorkArea->NotifyGroupsPreExecuteQuery(reasons);
    // Blocks without m_PluginBlock2 must bring their data in use up to date first. The block that
    // cannot is remembered, and RunNormal makes it current.
    if (prepare && (reasons & (kReasonRunOnLoad | kReasonBlockChanged)))
        for (const auto& block : blocks)
            if (!block->m_PluginBlock2 && block->UpdateInUseData() != S_OK) {
                m_BlockToMakeCurrent = block;
                return false;
            }
    if (prepare) {
        if (session && session->NotifyPreExecuteQuery(reasons) != S_OK)
            return false;
        if (task && task->GetToolManager().NotifyPreExecuteQuery(reasons) != S_OK)
            return false;
        // Looked at after the queries, since a stop may have been requested while they were
        // answered.
        if (m_StopRequested.load())
            return false;
    }
    // The reset has to come before any block is queued or pre-executed, or it would undo their
    // work.
    ResetBlocksForRun(reasons, force, blocks);
    QueueFirstRunBlocks();
    if (!PreExecuteBlocks(reasons, force, blocks))
        return false;
    if (prepare) {
        const DWORD current = CurrentReasons();
        m_WorkArea->NotifyGroupsPreExecute(current);
        DWORD withRecording = 0;
        {
            // The recording bit follows whether this run made a log. It is set or cleared after
            // the groups' pre-execution and before the session is told, so the session gets the
            // final reasons.
            CtqSingleLock engine(m_EngineLock);
            if (m_WorkArea->GetRunCreatedLog())
                m_CurrentReasons |= kReasonRecording;
            else
                m_CurrentReasons &= ~kReasonRecording;
            withRecording = m_CurrentReasons;
        }
        if (session && FAILED(session->NotifyPreExecute(withRecording)))
            return false;
    }
    if (!ExportBlockResources(reasons, force, blocks))
        return false;
    // Inside a reservation the stage dependencies are still in place, so just the commit is reset.
    // Blocks already marked complete take no part.
    const bool reservedRun = m_Reserved.load() && !force;
    for (const auto& block : blocks) {
        if (block->m_ExecuteComplete)
            continue;
        if (reservedRun)
            block->ResetCommitInitiate(false, false);
        else
            block->RestoreExecutionStageDependencies();
    }
    // A reserve stops short of committing; that is left to the runs that follow it.
    if (!force)
        for (const auto& block : blocks)
            if (!block->m_ExecuteComplete)
                block->DoCommitDevicesIfPossible();
    return true;
}

// A run within a reservation keeps its blocks' state; PreExecuteBlocks starts their iteration over
// instead.
void CvxwExecutionEngine::ResetBlocksForRun(DWORD reasons, bool force, const std::vector<CtqComPtr<CvxwEBlock>>& blocks)
{
    if (m_Reserved.load() && !force)
        return;
    for (const auto& block : blocks)
        block->ResetForRun(reasons);
}

// Takes one of two ways: the full pre-execution, or the new iteration of blocks that a reserve has
// already prepared. On a refusal the remaining blocks are left alone and PreExecuteTask
// post-executes the whole list.
bool CvxwExecutionEngine::PreExecuteBlocks(DWORD reasons, bool force, const std::vector<CtqComPtr<CvxwEBlock>>& blocks)
{
    const bool reserved = m_Reserved.load();
    if (!reserved || force) {
        CvxwSessionManager* session = SessionManagerOf(m_WorkArea);
        for (const auto& block : blocks) {
            if (block->m_ExecuteComplete || !block->CheckDependencyFlags())
                continue;
            // The session has to answer S_OK for the block before it is pre-executed, whereas the
            // block itself refuses with a failure code only.
            if (session && session->NotifyPreExecuteBlock(reasons, block->GetElementIdentity()) != S_OK) {
                m_BlockToMakeCurrent = block;
                return false;
            }
            if (FAILED(block->PreExecute(ExecuteFlagsFor(block.get()), nullptr, nullptr))) {
                m_BlockToMakeCurrent = block;
                return false;
            }
        }
    }
    if (reserved && !force) {
        // A new run of a reserved task starts its blocks' iteration over.
        for (const auto& block : blocks)
            block->ClusterExecutionCompletePass1(false, 0);
        // A loop of its own, so that the first step is done for the whole list before the second
        // begins.
        for (const auto& block : blocks)
            block->ClusterExecutionCompletePass2(false, 0);
        for (const auto& block : blocks) {
            block->m_ExecuteComplete = false;
            block->m_IterationCompleteMark = false;
            block->SetCurrentRunDependencies(false);
            block->ResetCommitInitiate(false, false);
            // A block still in error from an earlier run asks for a reconfiguration, since it is
            // not pre-executed again here.
            if (block->IsInErrorState())
                RequestStatusReconfigure(block.get());
        }
    }
    return true;
}

// Here S_FALSE refuses the run as a failure does, and the block is remembered as the one to make
// current. Within a reservation the resources exported by the reserve stay in use.
bool CvxwExecutionEngine::ExportBlockResources(DWORD, bool force, const std::vector<CtqComPtr<CvxwEBlock>>& blocks)
{
    if (m_Reserved.load() && !force)
        return true;
    for (const auto& block : blocks) {
        if (block->m_ExecuteComplete)
            continue;
        if (block->ExportSharedResources(ExecuteFlagsFor(block.get())) != S_OK) {
            m_BlockToMakeCurrent = block;
            return false;
        }
    }
    return true;
}

// The active block's bit goes into the returned copy alone, so m_CurrentReasons stays the same for
// every block.
DWORD CvxwExecutionEngine::ExecuteFlagsFor(CvxwEBlock* block)
{
    DWORD flags = CurrentReasons();
    if (block && m_WorkArea && block == m_WorkArea->m_ActiveBlock)
        flags |= kReasonActiveBlock;
    return flags;
}

// ---------------------------------------------------------------------------------------------
// The block loop

void CvxwExecutionEngine::ExecuteTask()
{
    CvxwTask* task = GetTask();
    try {
        {
            TaskLockScope lock(task);
            DWORD reasons = 0;
            {
                CtqSingleLock engine(m_EngineLock);
                if (IsAnimatedExecution())
                    m_CurrentReasons |= kReasonAnimated;
                reasons = m_CurrentReasons;
            }
            // Remembered before an animated run starts to move the current block, so that
            // RunNormal can put it back.
            if ((reasons & kReasonBlockChanged) && task)
                m_BlockToMakeCurrent = task->CurrentBlock();
            m_WorkArea->UpdateGroupsForBlock(this, reasons);
        }
        {
            CtqSingleLock engine(m_EngineLock);
            m_RunStartTime = vxwGetTimeSeconds();
        }

        bool failed = false;
        bool firstBlock = true;
        // A failed block, a stop, a finished task and a pending pass all end the loop here; the
        // waiting for completions and the post-execution below follow in each case.
        while (!failed && !m_Stop.load() && !m_Finished.load() && !m_PassPending.load()) {
            // A limit reached here sets m_Stop. A block picked in this round is still executed,
            // and the loop ends at its next test.
            CheckRunDeadlines();
            const uint32_t wake = WaitForReadyBlock();
            if (wake == kWakeLeave)
                break;
            CheckRunDeadlines();

            // Taken after the wait, so that commands on other threads get the task while the run
            // has nothing to do. It is given back at the end of each round.
            TaskLockScope lock(task);
            UpdateExecuteTime(false);
            const DWORD reasons = CurrentReasons();
            if (!m_WorkArea->UpdateGroupsForBlock(this, reasons)) {
                // When the groups cannot go on, a requested continuous run may start over with a
                // new pass, provided its configuration has bit 0 set, the task is not reserved and
                // no stop is requested. Otherwise the run is told to stop.
                const bool anotherPass = (reasons & kReasonContinuous) && (reasons & kReasonRequested) &&
                                         (GetRunConfiguration().flags & 1) && !m_Reserved.load() &&
                                         !m_StopRequested.load();
                if (anotherPass) {
                    if (!m_Stop.load())
                        m_PassPending = true;
                } else {
                    StopExecution(0, 0, kStopPassCannotContinue);
                }
            }
            if (wake == kWakeIteration) {
                TakeDueTimers();
                QueueRunnableBlocks(nullptr);
            }
            // Reconfigurations and completions come before the next block is picked, because both
            // can change what is in the run queue.
            ProcessPendingReconfigures(nullptr, false);
            TakeAndProcessExecutionEvents();

            const CtqComPtr<CvxwEBlock> block = GetNextExecutableBlock();
            if (!block)
                continue;
            {
                CtqSingleLock engine(m_EngineLock);
                if (m_CurrentReasons & kReasonRequested) {
                    ++m_RunStatistics.blocksExecuted;
                    ++m_RunStatistics.blocksExecutedThisRun;
                }
            }
            // The iteration timers start with the first block, so the wait before it does not
            // count as part of an iteration.
            if (firstBlock) {
                StartExecutionTimers();
                firstBlock = false;
            }
            const DWORD flags = ExecuteFlagsFor(block.get());
            if ((flags & kReasonAnimated) && task)
                task->InternalMakeCurrentBlock(block.get());
            const uint32_t executionFlags = block->BehaviorFlags();
            if (vxwTraceExecutionFlow()) {
                LONG index = -1;
                block->GetIndex(&index);
                VXW_TRACE(u"Executing Block: %s, index: %d, iteration %d", block->GetNameText().c_str(),
                          static_cast<int>(index), static_cast<int>(block->m_IterationIndex));
            }

            BlockExecutionLockScope executionLock(block.get());
            TakeBlockExecutionLock(block.get());
            executionLock.Taken();
            if (vxwIsExecutionThrottled())
                Sleep(1);
            // Handles fit in 32 bits.
            const HRESULT hr = block->Execute(flags, 0, static_cast<ULONG>(reinterpret_cast<uintptr_t>(m_StopEvent)));
            // S_FALSE counts as a failure too. Either one ends the loop and the continuous run,
            // and the block becomes the current one.
            if (FAILED(hr) || hr == S_FALSE) {
                if (vxwTraceExecutionFlow())
                    VXW_TRACE(u"Block reported error during execution, aborting execution.");
                m_Continuous = false;
                m_BlockToMakeCurrent = block;
                failed = true;
            }
            // The completion releases the lock. A block that failed reports nothing
            // later, so the engine completes it too: the end of the pass must not
            // wait for it.
            executionLock.HandOver();
            if ((executionFlags & kFlagCompletesInCall) || hr == kCompletedInCall || failed)
                BlockAsyncExecuteComplete(block->GetElementIdentity(), true);
        }
        // Called outside the loop's task lock, which it takes and gives back in each cycle.
        // Post-execution must not start while a block of the pass is still working.
        WaitForAllAsyncExecuteComplete();
        PostExecuteTask(false);
    } catch (...) {
        VXW_FAILURE(u"Crash during task execution.");
        TaskLockScope lock(task);
        NotifyTaskExecuted(kNoCluster, false, 0);
    }
}

// Applies the two deadlines, both in GetTickCount64 milliseconds with 0 for none. Each is cleared
// as it is reached, so it takes effect once. The time limit stops the run; the end of the
// countdown just tells the host, after the engine lock is left.
void CvxwExecutionEngine::CheckRunDeadlines()
{
    bool tellHost = false;
    {
        CtqSingleLock engine(m_EngineLock);
        const ULONGLONG now = GetTickCount64();
        if (m_RunTimeLimitDeadline != 0 && now >= m_RunTimeLimitDeadline) {
            m_RunTimeLimitDeadline = 0;
            m_RunTimeLimit = 0;
            m_RunTimeLimitReached = true;
            m_Stop = true;
            SetEvent(m_StopEvent);
        }
        if (m_StopCountdownDeadline != 0 && now >= m_StopCountdownDeadline) {
            // Told once: the countdown is over.
            m_StopCountdownDeadline = 0;
            tellHost = true;
        }
    }
    if (tellHost)
        NotifyHostChanged();
}

// Tells the block loop why it should go on: kWakeWork to look for work, kWakeIteration to take due
// timers and queue blocks as well, kWakeLeave to end the pass. It waits only when neither a queued
// block nor a pending reconfiguration is found.
uint32_t CvxwExecutionEngine::WaitForReadyBlock()
{
    if (!RunQueueEmpty())
        return kWakeWork;
    {
        CtqSingleLock reconfigure(m_ReconfigureLock);
        if (HasPendingReconfigures())
            return kWakeWork;
    }
    bool listEmpty = true;
    if (CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr) {
        CtqSingleLock lock(*list);
        listEmpty = list->AccessList(false).empty();
    }
    if (!m_Continuous.load() && listEmpty)
        return kWakeLeave;
    const DWORD delay = NextTimerDelay();
    // With logged data, no blocks and no timer, the wait might have nothing to end it. The loop
    // goes round instead and lets UpdateGroupsForBlock decide.
    if (m_WorkArea->ProcessesLoggedData() == S_OK && listEmpty && delay == INFINITE)
        return kWakeWork;

    // The order counts: index 1 is read below as the stop. The timers' events follow from index 3,
    // and iterationIndex keeps the place of the first; without that timer it stays INFINITE, which
    // is no valid index.
    HANDLE handles[5] = {m_BlockReadyEvent, m_StopEvent, m_EventQueuedEvent, nullptr, nullptr};
    DWORD count = 3;
    if (vxwTraceExecutionFlow())
        VXW_TRACE(u"WaitForReadyBlock timeout is %d", static_cast<int>(delay));
    OneShotTimer iterationTimer;
    DWORD iterationIndex = INFINITE;
    if (delay != INFINITE)
        if (HANDLE event = iterationTimer.Arm(delay)) {
            iterationIndex = count;
            handles[count++] = event;
        }
    ULONGLONG deadline = 0;
    {
        CtqSingleLock engine(m_EngineLock);
        deadline = m_RunTimeLimitDeadline;
        // The earlier deadline wins and 0 stands for none: a limit at 50000 and a countdown at
        // 42000 give 42000, and so does the countdown alone.
        if (m_StopCountdownDeadline != 0 && (deadline == 0 || m_StopCountdownDeadline < deadline))
            deadline = m_StopCountdownDeadline;
    }
    OneShotTimer limitTimer;
    if (deadline != 0) {
        const ULONGLONG now = GetTickCount64();
        // A deadline already past still gives a delay of 1. Long ones are cut to 1000000
        // milliseconds: with 2500000 left the wait ends early as kWakeWork, and the next one
        // starts with about 1500000.
        const ULONGLONG remaining = deadline > now ? deadline - now : 1;
        if (HANDLE event = limitTimer.Arm(static_cast<DWORD>(std::min<ULONGLONG>(remaining, 1000000))))
            handles[count++] = event;
    }

    DWORD result = 0xFFFFFFFF;
    {
        RaisedPriority priority;
        result = tqWaitWithMessageLoop(handles, count, INFINITE, false);
    }
    iterationTimer.Kill();
    limitTimer.Kill();
    CheckRunDeadlines();

    // A wait that failed is treated like the iteration timer, so the run looks at its timers and
    // blocks again instead of ending.
    if (result == 0xFFFFFFFF || result >= count || result == iterationIndex)
        return kWakeIteration;
    if (result == 1)
        return kWakeLeave;
    // The exchange takes the request, so one debug command leads to one such wake.
    if (m_SchedulingTraceRequest.exchange(false)) {
        // The debug command's wake: the blocks' readiness traces stay on, and the run queues its
        // runnable blocks again as after an iteration timer.
        m_SchedulingTrace = true;
        g_TraceExecutionReadiness.store(true, std::memory_order_relaxed);
        return kWakeIteration;
    }
    return kWakeWork;
}

// Moves a block from the run queue to m_ExecutingBlocks; WaitForAllAsyncExecuteComplete does not
// return before that set is empty. Null means nothing to do in this round. The caller must hold
// the task lock.
CtqComPtr<CvxwEBlock> CvxwExecutionEngine::GetNextExecutableBlock()
{
    AssertTaskLocked();
    if (m_PassPending.load() || m_Finished.load() || RunQueueEmpty())
        return nullptr;
    CtqComPtr<CvxwEBlock> block = PopRunQueue();
    if (!block)
        return nullptr;
    VXW_ASSERT_EXPR(u"m_ExecutingBlocks.find(block) == m_ExecutingBlocks.end()",
                    m_ExecutingBlocks.find(block.get()) == m_ExecutingBlocks.end(), u"Block is already executing.");
    m_ExecutingBlocks.insert(block);
    return block;
}

// Ends only when no block is left in m_ExecutingBlocks and none reports itself busy; either alone
// keeps it going. The task lock is not held while it waits, so a completion that needs it can get
// through.
void CvxwExecutionEngine::WaitForAllAsyncExecuteComplete()
{
    CvxwTask* task = GetTask();
    if (vxwTraceExecutionFlow())
        VXW_TRACE(u"Waiting for execution to complete");
    uint32_t cycle = 0;
    for (bool first = true;; first = false) {
        // A block completing on its own thread queues its completion and signals this event.
        // The first look comes before any wait: a pass whose blocks have all completed ends at
        // once instead of after a whole cycle.
        if (!first)
            tqWaitWithMessageLoop(&m_EventQueuedEvent, 1, kAsyncWaitCycle, false);
        std::vector<CvxwEngineEventRecord> records = TakeEngineEvents();
        TaskLockScope lock(task);
        ProcessExecutionEvents(records);
        bool busy = false;
        for (const auto& block : ListedBlocks())
            if (block->IsAsyncBusy()) {
                busy = true;
                // The number counts the cycles in which some block was busy, so a block can tell
                // how long the run has been waiting.
                block->NotifyExecutionWait(cycle);
            }
        if (busy)
            ++cycle;
        if (m_ExecutingBlocks.empty() && !busy)
            break;
    }
    // Every block's execution lock once: no execution of this pass is still under
    // way.
    TaskLockScope lock(task);
    for (const auto& block : ListedBlocks()) {
        TakeBlockExecutionLock(block.get());
        block->ReleaseExecutionLock();
    }
}

// ExecuteTask calls this in each pass. The running mark keeps a timer from being started twice,
// which matters within a reservation, where the end of a pass does not stop the timers.
void CvxwExecutionEngine::StartExecutionTimers()
{
    AssertTaskLocked();
    for (CvxwExecutionCluster* cluster : Clusters())
        if (cluster && !cluster->m_TimerRunning) {
            if (cluster->m_IterationTimer)
                cluster->m_IterationTimer->Start();
            cluster->m_TimerRunning = true;
        }
}

void CvxwExecutionEngine::StopExecutionTimers()
{
    AssertTaskLocked();
    for (CvxwExecutionCluster* cluster : Clusters())
        if (cluster && cluster->m_TimerRunning) {
            if (cluster->m_IterationTimer)
                cluster->m_IterationTimer->Stop();
            cluster->m_TimerRunning = false;
        }
}

// ---------------------------------------------------------------------------------------------
// Post-execution and the notifications

void CvxwExecutionEngine::PostExecuteTask(bool release)
{
    CvxwTask* task = GetTask();
    {
        TaskLockScope lock(task);
        const std::vector<CtqComPtr<CvxwEBlock>> blocks = ListedBlocks();
        const bool reserved = m_Reserved.load();
        const DWORD reasons = CurrentReasons();
        const CtqComPtr<CvxwOfflineDataGroup> recording =
            CvxwOfflineDataGroup::FromUnknown(m_WorkArea->GetRunCreatedLog());
        // Blocks of a reserved task stay pre-executed between its runs; only the release takes
        // them through this part.
        if (!reserved || release) {
            StopExecutionTimers();
            for (const auto& block : blocks) {
                const HRESULT hr = block->PostExecute(ExecuteFlagsFor(block.get()));
                VXW_ASSERT_EXPR(u"SUCCEEDED(hr)", SUCCEEDED(hr), u"Post execution should always succeed");
            }
            if (CvxwSessionManager* session = SessionManagerOf(m_WorkArea))
                session->NotifyExecutePass(reasons);
            if (task)
                task->GetToolManager().NotifyExecutePass(reasons);
            m_WorkArea->NotifyGroupsExecutePass(reasons);
            // Done after every block has been post-executed and the session, tools and groups have
            // been told.
            for (const auto& block : blocks)
                block->FinishRun(0);
            m_WorkArea->NotifyGroupsExecuteComplete(reasons);
        }
        // Wider than the test above: a playback run within a reservation also shows its results,
        // though its blocks are not post-executed.
        if (!reserved || (reasons & kReasonPlayback) || release) {
            // Held while the views' data and the logs are brought to the end of the iteration, so
            // that a reader taking the same lock does not meet a half-updated set.
            if (task)
                task->LockViewData(INFINITE, TRUE);
            UpdateBlockViews(blocks);
            if (recording)
                recording->CompleteDataIteration(1);
            if (m_WorkArea->ProcessesLoggedData() == S_OK)
                if (const CtqComPtr<CvxwOfflineDataGroup> active =
                        CvxwOfflineDataGroup::FromUnknown(m_WorkArea->GetActiveLog()))
                    active->CompleteDataIteration(1);
            if (task)
                task->UnlockViewData();
            UpdateExecuteTime(false);
            // Set before the observers are told, so that they find the results marked as
            // published.
            m_ResultsPublished = true;
            if (task)
                task->NotifyRunObservers(reasons);
            NotifyTaskExecuted(kNoCluster, false, kReasonEndOfRun);
        }
    }
    if (CvxwOfflineDataManager* manager = task ? task->GetOfflineDataManager() : nullptr)
        manager->DisplayBatchResult();
}

// Closes the iteration in two steps: the first for the whole list, then for each block its
// outputs' view data followed by the second. Each output is updated even after one has reported a
// change, but the views are told once per block.
void CvxwExecutionEngine::UpdateBlockViews(const std::vector<CtqComPtr<CvxwEBlock>>& blocks)
{
    for (const auto& block : blocks)
        block->ClusterExecutionCompletePass1(false, 1);
    for (const auto& block : blocks) {
        bool changed = false;
        for (const auto& output : block->CopyOutputs())
            if (output && output->UpdateViewData())
                changed = true;
        block->ClusterExecutionCompletePass2(false, 1);
        // The views of a block whose data changed show the new values.
        if (changed)
            block->NotifyViews();
    }
}

// Sends the hinted changes first and then either tells the listeners or sends a general hint. The
// caller must hold the task lock.
void CvxwExecutionEngine::NotifyTaskExecuted(uint32_t cluster, bool notifyListeners, DWORD extraReasons)
{
    AssertTaskLocked(u"Task is not locked");
    CvxwTask* task = GetTask();
    const DWORD reasons = CurrentReasons() | extraReasons;
    std::map<CtqComPtr<IUnknown>, CtqComPtr<IUnknown>, vxwComPtrLess> hinted;
    {
        CtqSingleLock engine(m_EngineLock);
        // Swapped out so that the hints go out without the engine lock; a change noted meanwhile
        // waits for the next notification.
        hinted.swap(m_HintedChanges);
    }
    for (const auto& entry : hinted)
        DispatchExecutionStateHint(reasons | kReasonBlockChanged, entry.second.get(), entry.first.get(), true);
    if (notifyListeners) {
        // With view update mode 0 the listeners and run observers hear nothing from this branch,
        // but the hinted changes have already been sent.
        if (ViewUpdateMode() == 0 || !task)
            return;
        if (CvxwWorkAreaManager* manager = task->GetWorkAreaManager()) {
            // Listeners at task level are told when no work area is active or when the active one
            // takes such notifications; this run's own work area is told either way.
            const CtqComPtr<CTQComObject<CvxwWorkArea>> active = manager->GetActiveWorkArea();
            if (!active || active->TakesTaskLevelNotifications())
                manager->GetListenerHub().NotifyTaskExecuted(cluster, reasons);
        }
        m_WorkArea->m_ListenerHub.NotifyTaskExecuted(cluster, reasons);
        task->NotifyRunObservers(reasons);
        return;
    }
    // The general hint is needed only if no change was hinted, since those hints already carried
    // the reasons.
    if (hinted.empty())
        DispatchExecutionStateHint(reasons, nullptr, nullptr, true);
    if (task)
        task->NotifyRunObservers(reasons);
}

// Tells blocks, groups, tools and session in this order, then sends a hint that carries the
// reasons. The session is that of the task's active work area, which need not be the one this
// engine runs.
void CvxwExecutionEngine::BroadcastExecutionStarting(DWORD reasons)
{
    CvxwTask* task = GetTask();
    {
        TaskLockScope lock(task);
        for (const auto& block : ListedBlocks())
            block->StartExecutionCycle(reasons);
        m_WorkArea->NotifyGroupsExecutionStarting(reasons);
        if (task) {
            task->GetToolManager().NotifyExecutionStarting(reasons);
            if (CvxwSessionManager* session = SessionManagerOf(task->GetActiveWorkAreaObject()))
                session->NotifyExecutionStarting(reasons);
        }
    }
    if (task)
        task->ClearPendingTexts();
    const CtqComPtr<CvxwUpdateHint> hint = NewHint();
    hint->m_RunStarted = true;
    hint->m_RunStartReasons = reasons;
    DispatchHint(hint.get());
}

// The counterpart of BroadcastExecutionStarting. It takes no task lock itself; RunRelease and
// RunNormal both call it with the lock held. They pass reasons they read beforehand, as RunNormal
// has cleared m_CurrentReasons by then.
void CvxwExecutionEngine::BroadcastExecutionStopped(DWORD reasons)
{
    CvxwTask* task = GetTask();
    for (const auto& block : ListedBlocks())
        block->EndExecutionCycle(reasons);
    m_WorkArea->NotifyGroupsExecutionStopped(reasons);
    if (task) {
        task->GetToolManager().NotifyExecutionStopped(reasons);
        if (CvxwSessionManager* session = SessionManagerOf(task->GetActiveWorkAreaObject()))
            session->NotifyExecutionStopped(reasons);
    }
    const CtqComPtr<CvxwUpdateHint> hint = NewHint();
    hint->m_RunEnded = true;
    hint->m_RunEndReasons = reasons;
    DispatchHint(hint.get());
}

// RunNormal calls this both before and after a pass, so nothing from one pass reaches the next: no
// block in progress in a cluster, no completion still pending and no timer that would come due
// later.
void CvxwExecutionEngine::ResetPassState()
{
    TaskLockScope lock(GetTask());
    // Released after the schedule lock is left.
    vxwBlockRefSet once;
    vxwBlockRefSet pending;
    std::multimap<ULONGLONG, CtqComPtr<IUnknown>> timers;
    once.swap(m_ExecuteOnlyOnceBlocks);
    for (CvxwExecutionCluster* cluster : Clusters())
        if (cluster)
            cluster->m_InProgressBlocks.clear();
    {
        CtqSingleLock schedule(m_ScheduleLock);
        timers.swap(m_Timers);
    }
    pending.swap(m_CompletionPending);
}
