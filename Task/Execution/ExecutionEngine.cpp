// Construction, reasons, changes, starting, stopping, the run configuration, waiting, and what
// blocks and data read of the engine.
#include <algorithm>
#include <Task/Execution/ExecutionEngine.h>

#include <utility>

#include <oleauto.h>
#include <tqcom/tqlock.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Core/Language.h>
#include <Task/Data/EData.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Execution/CreateBlockletJob.h>
#include <Task/Execution/ExecutionThreadPool.h>
#include <Task/Execution/ExecutionTrace.h>
#include <Task/Execution/GenerateCodeJob.h>
#include <Task/Execution/TaskJob.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>
#include <Utility/vxwRecords.h>

// {47C113E0-7FF0-4EE6-8E9B-9F6FDA3C5D8A}
const GUID CvxwExecutionEngine::kSettingsCategory = {0x47C113E0, 0x7FF0, 0x4EE6, {0x8E, 0x9B, 0x9F, 0x6F, 0xDA, 0x3C, 0x5D, 0x8A}};
// {A679E785-F482-4EE5-B6D3-4CE609ED5B68}
const GUID CvxwExecutionEngine::kRunningChangeReportId = {0xA679E785, 0xF482, 0x4EE5, {0xB6, 0xD3, 0x4C, 0xE6, 0x09, 0xED, 0x5B, 0x68}};

namespace {

// The reasons that are taken without a changed block, and those that start a run whatever the
// apply semantics say.
constexpr DWORD kReasonsWithoutChange =
    CvxwExecutionEngine::kReasonRunOnLoad | CvxwExecutionEngine::kReasonRequested | CvxwExecutionEngine::kReasonFullRun;
constexpr DWORD kReasonsThatStart =
    CvxwExecutionEngine::kReasonRequested | CvxwExecutionEngine::kReasonReserve | CvxwExecutionEngine::kReasonRelease;
// What the host hears when the engine's state changed.
constexpr DWORD kHostChangeExecution = 0xC00;
// A stop with grace: the grace of a first request, and the rest a second one leaves (ms).
constexpr uint32_t kStopGrace = 1000;
constexpr DWORD kPendingStopLimit = 500;
// The texts of a change that stops a continuous run: the message, and its caption for a stop
// by request and for a stop at once.
constexpr UINT kChangeStoppedRunText = 521;
constexpr UINT kRunStoppedCaption = 519;
constexpr UINT kRunAbortedCaption = 520;

// A user setting of the engine's category for the application; the default when it has none.
template <class T, class Getter>
T Preference(CvxwPluginManager* manager, Getter getter, const GUID& application, const char16_t* name, T defaultValue)
{
    // An answer other than S_OK puts the default back, whatever the getter may have written to the
    // value.
    T value = defaultValue;
    BSTR text = SysAllocString(name);
    if (!manager || (manager->*getter)(&application, &CvxwExecutionEngine::kSettingsCategory, text, defaultValue,
                                       &value) != S_OK)
        value = defaultValue;
    SysFreeString(text);
    return value;
}

ULONG PreferenceUInt(CvxwPluginManager* manager, const GUID& application, const char16_t* name, ULONG defaultValue)
{
    return Preference(manager, &CvxwPluginManager::GetPreferenceUInt, application, name, defaultValue);
}

double PreferenceDouble(CvxwPluginManager* manager, const GUID& application, const char16_t* name, double defaultValue)
{
    return Preference(manager, &CvxwPluginManager::GetPreferenceDouble, application, name, defaultValue);
}

// The caller owns the string and has to free it with SysFreeString.
BSTR ResourceBstr(UINT id)
{
    const tq::wstring text = vxwLoadResourceString(id);
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

}  // namespace

// A null task makes the scope do nothing, so callers need not test for one.
CvxwExecutionEngine::TaskLockScope::TaskLockScope(CvxwTask* task) : m_Task(task)
{
    if (m_Task)
        m_Task->LockTask();
}

CvxwExecutionEngine::TaskLockScope::~TaskLockScope()
{
    if (m_Task)
        m_Task->DoModifyExit(0, 0, false);
}

CvxwExecutionEngine::CvxwExecutionEngine(CvxwWorkArea* workArea) : m_WorkArea(workArea)
{
    // All five events are manual-reset. The completion event starts signalled, because an
    // unsignalled one means a run in progress to IsCurrentlyExecuting and would block
    // WaitForExecuteComplete on an idle engine.
    m_ExecutionCompleteEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    m_ContinuousEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    m_StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_BlockReadyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_EventQueuedEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    m_RunStatistics = vxwRunStatistics{};
    m_RunStatistics.size = sizeof m_RunStatistics;
    m_AllowedMissedPeriods = 5;
    m_UIUpdateRate = 80;

    // The user's defaults, kept per application of the task's active style.
    CvxwTask* task = GetTask();
    const CtqComPtr<CvxwEStyle> style = task ? task->GetActiveStyle() : CtqComPtr<CvxwEStyle>();
    const GUID application = style ? style->GetApplicationID() : GUID_NULL;
    // Only a manager that exists is asked: a page made before the plug-ins are found (a task of a
    // host that has not started the manager yet) keeps the defaults rather than scanning for them.
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    vxwRunConfiguration configuration = vxwDefaultRunConfiguration();
    // The default mode 2 is neither the iteration mode nor the seconds mode, so
    // ClusterExecutionComplete sets such a run no limit.
    configuration.mode = PreferenceUInt(manager, application, u"vxwDefaultRunConfiguration", 2);
    configuration.iterations = PreferenceUInt(manager, application, u"vxwDefaultRunConfigurationIterations", 1);
    configuration.seconds = PreferenceDouble(manager, application, u"vxwDefaultRunConfigurationSeconds", 30.0);
    m_RunConfiguration = configuration;
    const ULONG rate = PreferenceUInt(manager, application, u"vxwUIUpdateRate", 80);
    // A stored rate of 0 falls back to 80; otherwise almost every iteration would be due for a
    // view refresh.
    m_UIUpdateRate = rate < 1 ? 80 : rate;
    m_PlaybackPassTime = vxwGetTimeSeconds();
}

// Closes the door first and waits second. Once m_Ending is set under m_StartLock, DoExecute
// refuses new runs, so the copied list holds every run that still has to be waited for. The stop
// flag is set before the event, so that a woken run finds it.
void CvxwExecutionEngine::EndRun()
{
    std::vector<HANDLE> runs;
    {
        CtqSingleLock startLock(m_StartLock);
        m_Ending = true;
        runs = m_RunDoneEvents;
    }
    m_Stop = true;
    if (m_StopEvent)
        SetEvent(m_StopEvent);
    // No run starts any more, so nothing prunes the list while the waits go on.
    for (HANDLE done : runs)
        tqWaitWithMessageLoop(&done, 1, INFINITE, false);
}

// The time applies to each run in turn: two runs with 500 ms may take 1000 ms. After a timeout the
// remaining runs are still waited for, because the wait stands before the && in the expression. No
// runs at all gives true.
bool CvxwExecutionEngine::WaitForRunsDone(DWORD milliseconds)
{
    std::vector<HANDLE> runs;
    {
        CtqSingleLock startLock(m_StartLock);
        runs = m_RunDoneEvents;
    }
    // A done event pruned meanwhile had been signalled: its wait fails at once, which is done too.
    bool done = true;
    for (HANDLE run : runs)
        done = WaitForSingleObject(run, milliseconds) != WAIT_TIMEOUT && done;
    return done;
}

// Lets go of the block references held in the engine's sets, queues and events. The destructor
// calls it after EndRun, when no run can still be using them.
void CvxwExecutionEngine::ReleaseBlocks()
{
    ClearEngineEvents();
    m_BlockToMakeCurrent = nullptr;
    m_ChangedBlocks.clear();
    m_NotedChanges.clear();
    m_HintedChanges.clear();
    m_ExecutingBlocks.clear();
    m_ExecuteOnlyOnceBlocks.clear();
    m_CompletionPending.clear();
    {
        // Released outside the lock: a block's last release may reach the engine again.
        vxwPendingReconfigureMap pending;
        vxwBlockRefSet reconfiguring;
        {
            CtqSingleLock lock(m_ReconfigureLock);
            pending.swap(m_PendingReconfigures);
            reconfiguring.swap(m_ReconfiguringBlocks);
        }
    }
    CtqSingleLock lock(m_ScheduleLock);
    m_RunQueue.clear();
    m_Timers.clear();
}

CvxwExecutionEngine::~CvxwExecutionEngine()
{
    // A run still on its pool thread is told to end, and its job has returned before anything
    // it may touch goes.
    EndRun();
    ReleaseBlocks();
    m_LastRunSnapshot = nullptr;
    for (HANDLE event : {m_ExecutionCompleteEvent, m_ContinuousEvent, m_StopEvent, m_BlockReadyEvent, m_EventQueuedEvent})
        if (event)
            CloseHandle(event);
    for (HANDLE done : m_RunDoneEvents)
        CloseHandle(done);
}

CtqComPtr<IUnknown> CvxwExecutionEngine::GetWorkAreaRef() { return CtqComPtr<IUnknown>(GetWorkArea()); }
// Null without a work area, which is why callers test the task before using it.
CvxwTask* CvxwExecutionEngine::GetTask() { return m_WorkArea ? m_WorkArea->m_Task : nullptr; }

// Writes five fields without size and reserved. The order must match that of ReadRunConfiguration,
// or saved tasks are read back with the values in the wrong fields.
HRESULT CvxwExecutionEngine::WriteRunConfiguration(CvxwOutStream& out)
{
    const vxwRunConfiguration configuration = GetRunConfiguration();
    out << configuration.mode << configuration.iterations << configuration.seconds << configuration.createDataGroup
        << configuration.flags;
    return S_OK;
}

HRESULT CvxwExecutionEngine::ReadRunConfiguration(CvxwInStream& in)
{
    // All five first: a stream that ends early throws and leaves the configuration as it was.
    uint32_t mode = 0;
    uint32_t iterations = 0;
    double seconds = 0.0;
    uint32_t createDataGroup = 0;
    uint32_t flags = 0;
    in >> mode >> iterations >> seconds >> createDataGroup >> flags;
    CtqSingleLock lock(m_EngineLock);
    m_RunConfiguration.mode = mode;
    m_RunConfiguration.iterations = iterations;
    m_RunConfiguration.seconds = seconds;
    m_RunConfiguration.createDataGroup = createDataGroup;
    m_RunConfiguration.flags = flags;
    return S_OK;
}

// Replaces the configuration and tells the views. The task lock is taken before the engine lock,
// and both are left before the hint is sent.
HRESULT CvxwExecutionEngine::SetRunConfigurationRecord(const vxwRunConfiguration& configuration)
{
    // The size field guards against a caller whose structure has another layout; nothing is
    // changed in that case.
    if (configuration.size != sizeof(vxwRunConfiguration))
        return E_INVALIDARG;
    CtqComPtr<CvxwUpdateHint> hint;
    {
        TaskLockScope taskLock(GetTask());
        {
            CtqSingleLock lock(m_EngineLock);
            m_RunConfiguration.mode = configuration.mode;
            m_RunConfiguration.flags = configuration.flags;
            m_RunConfiguration.iterations = configuration.iterations;
            m_RunConfiguration.seconds = configuration.seconds;
            m_RunConfiguration.createDataGroup = configuration.createDataGroup;
        }
        if (GetTask()) {
            hint = NewHint();
            hint->m_RunConfigurationChanged = true;
            // The hint carries a full copy, so its receivers need not ask the engine again.
            hint->m_RunConfiguration = GetRunConfiguration();
        }
    }
    // Sent once the lock is left, so that the views hear of it at once.
    if (hint)
        SendHint(hint.get());
    return S_OK;
}

// Polls the completion event without waiting: DoExecute resets it, so a timeout means that a run
// is in progress. A reservation counts only if the caller asks for it.
bool CvxwExecutionEngine::IsCurrentlyExecuting(bool includeReserved)
{
    if (includeReserved && m_Reserved.load())
        return true;
    return WaitForSingleObject(m_ExecutionCompleteEvent, 0) == WAIT_TIMEOUT;
}

// Either records a change for ExecuteIfNeeded to act on, or announces it at once without a run. A
// block that is null, deleted or from another work area is treated as null, which stands for a
// change without a particular block. The caller holds the task lock.
void CvxwExecutionEngine::NeedToExecuteBlock(CvxwEBlock* block, IUnknown* description, bool sendHints)
{
    AssertTaskLocked();
    CtqComPtr<CvxwEBlock> changed(block);
    if (changed && changed->IsDeleted() != S_OK) {
        if (vxwTraceExecutionFlow())
            VXW_TRACE(u"Block Changed: %s", changed->GetDebugName().c_str());
        const bool own = changed->m_WorkArea == m_WorkArea;
        VXW_ASSERT_EXPR(u"block->GetRealWorkArea().p == m_WorkArea", own, u"Invalid WorkArea.");
        // A block of another work area never enters this engine's sets.
        if (own)
            UnQueueRunnableBlockOf(changed.get(), false);
        else
            changed = nullptr;
    } else {
        changed = nullptr;
    }
    const bool continuous = m_Continuous.load();
    if (!changed && continuous) {
        // Makes ExecuteIfNeeded apply its policy for changes during a run even when no block waits
        // for a reconfigure.
        m_ChangeWhileContinuous = true;
        AddExecuteReason(kReasonBlockChanged);
    }
    if (!sendHints || (continuous && IsCurrentlyExecuting(false))) {
        NoteBlockChangeOf(changed.get(), description, true);
        {
            CtqSingleLock lock(m_EngineLock);
            m_ChangedBlocks.insert(changed);
        }
        // Must follow the insertion: AddExecuteReason drops a plain block change while
        // m_ChangedBlocks is empty. The null entry for a change without a block is enough to fill
        // it.
        AddExecuteReason(kReasonBlockChanged);
        return;
    }
    // A change that is announced without a run.
    RebuildExecutionClusters();
    DispatchExecuteRequestHint(kReasonBlockChanged, description);
    DispatchExecutionStateHint(kReasonBlockChanged, description, changed ? changed->GetElementIdentity() : nullptr);
    DispatchExecutingHint(false);
}

// Keeps one entry per block, with null as the key for changes without one. A first change keeps
// its description, and a second one clears it. The reconfigure flag stays set once any change has
// asked for it. While the engine is suspended, changes are not noted at all.
void CvxwExecutionEngine::NoteBlockChangeOf(CvxwEBlock* block, IUnknown* description, bool reconfigure)
{
    if (m_SuspendCount.load() > 0)
        return;
    // Declared before the lock and therefore destroyed after it, so the old description is not
    // released while the lock is held.
    CtqComPtr<IUnknown> released;
    CtqSingleLock lock(m_EngineLock);
    auto found = m_NotedChanges.find(block);
    if (found == m_NotedChanges.end()) {
        NotedChange change;
        change.description = description;
        change.reconfigure = reconfigure;
        m_NotedChanges.emplace(CtqComPtr<CvxwEBlock>(block), std::move(change));
        return;
    }
    // Two changes of one block: the whole block changed.
    released = std::move(found->second.description);
    found->second.description = nullptr;
    if (reconfigure)
        found->second.reconfigure = true;
}

void CvxwExecutionEngine::SetAnimatedExecution(bool animated)
{
    AssertTaskLocked();
    CtqSingleLock lock(m_EngineLock);
    m_Animated.store(animated, std::memory_order_relaxed);
    if (animated)
        m_PendingReasons |= kReasonAnimated;
    else
        m_PendingReasons = 0;
}

// Hands one run to the thread pool and returns without waiting for it. True comes back on each
// path, also when the run is refused or fails to start, so a caller learns the state from the
// completion event. The caller holds the task lock.
bool CvxwExecutionEngine::DoExecute(DWORD reasons)
{
    AssertTaskLocked();
    VXW_ASSERT_EXPR(u"!m_InDoExecute", !m_InDoExecute.load(), u"Reentrant execution of DoExecute.");
    // A second run handed over while one is in progress would share its events and its
    // completion, and outlive the wait of whoever waits for the first: it is refused, and the
    // pending reasons stay for the next request.
    const bool executing = IsCurrentlyExecuting(false);
    VXW_ASSERT_EXPR(u"!IsCurrentlyExecuting(false)", !executing, u"Can't execute while already executing.");
    if (executing || m_InDoExecute.load())
        return true;
    CtqSingleLock engineLock(m_EngineLock);
    // Nested inside m_EngineLock; code that needs both must take them in this order to avoid a
    // deadlock.
    CtqSingleLock startLock(m_StartLock);
    if (m_Ending)
        return true;
    // The done events of the runs whose threads have finished go; this run gets its own.
    m_RunDoneEvents.erase(std::remove_if(m_RunDoneEvents.begin(), m_RunDoneEvents.end(),
                                         [](HANDLE done) {
                                             if (WaitForSingleObject(done, 0) != WAIT_OBJECT_0)
                                                 return false;
                                             CloseHandle(done);
                                             return true;
                                         }),
                          m_RunDoneEvents.end());
    // Each run has its own event for the end of its pool job, apart from the shared completion
    // event, so that EndRun can wait for the thread itself.
    const HANDLE runDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_InDoExecute = true;
    m_CurrentReasons = m_PendingReasons | reasons;
    m_PendingReasons = 0;
    m_RunTimeLimit = 0;
    m_RunTimeLimitDeadline = 0;
    m_StopCountdownDeadline = 0;
    m_Stop = false;
    m_StopRequested = false;
    m_ResultsPublished = false;
    // Reset before the pool receives the job: a later reset could wipe out the signal of a run
    // that finished quickly.
    ResetEvent(m_ExecutionCompleteEvent);
    const DWORD current = m_CurrentReasons;
    // A requested run with a run configuration becomes continuous if it has to repeat. Mode 0 with
    // one iteration stays a single run; mode 0 with three iterations, or another mode, sets
    // m_Continuous, which ClusterExecutionComplete needs in order to start a further iteration.
    if ((current & kReasonRequested) && !(current & (kReasonContinuous | kReasonReserve | kReasonRelease)) &&
        !m_Reserved.load() && (current & kReasonRunConfiguration) &&
        (m_RunConfiguration.mode != 0 || m_RunConfiguration.iterations >= 2)) {
        m_CurrentReasons |= kReasonRunConfiguration | kReasonContinuous;
        m_Continuous = true;
    }
    // Brings the event in line with the flag, since methods such as ExecuteContinuous set only the
    // flag.
    if (m_Continuous.load())
        SetEvent(m_ContinuousEvent);
    else
        ResetEvent(m_ContinuousEvent);
    ResetEvent(m_StopEvent);
    if (runDone)
        m_RunDoneEvents.push_back(runDone);
    const HRESULT started = runDone ? CvxwExecutionThreadPool::GetPool()->Execute(this, nullptr, nullptr, runDone, 0)
                                    : E_OUTOFMEMORY;
    if (FAILED(started)) {
        // Nothing runs: the engine is idle again, and nobody waits for a run that never comes.
        m_CurrentReasons = 0;
        m_Continuous = false;
        SetEvent(m_ContinuousEvent);
        SetEvent(m_ExecutionCompleteEvent);
        VXW_FAILURE_FMT(u"The run could not be started on the execution thread pool (0x%08X).",
                        static_cast<uint32_t>(started));
    }
    m_InDoExecute = false;
    return true;
}

// True once the completion event is signalled, false on a timeout. The caller must not hold the
// task lock, because the run's completion steps need it and the wait could not end.
bool CvxwExecutionEngine::WaitForExecuteComplete(DWORD milliseconds)
{
    VXW_ASSERT_EXPR(u"!m_WorkArea->GetTask()->IsLocked()", !IsTaskLockedByCaller(),
                    u"Can't wait for execution to complete with the task lock.");
    return tqWaitWithMessageLoop(&m_ExecutionCompleteEvent, 1, milliseconds, false) == 0;
}

// Asks a run to stop, without waiting for that. A continuous run gets a stop event and, with a
// grace, a deadline; for a single run only the request is marked. The second parameter is ignored.
void CvxwExecutionEngine::StopExecution(uint32_t graceMilliseconds, uint32_t, uint32_t kind)
{
    bool notify = false;
    {
        CtqSingleLock lock(m_EngineLock);
        if (m_Continuous.load()) {
            if (graceMilliseconds != 0) {
                const ULONGLONG deadline = GetTickCount64() + graceMilliseconds;
                // The earliest deadline wins. A grace of 1000 ms asked for at tick 5000 gives
                // 6000; the same request at 5500 would give 6500 and changes nothing. 0 means that
                // no deadline is set.
                if (m_StopCountdownDeadline == 0 || m_StopCountdownDeadline > deadline)
                    m_StopCountdownDeadline = deadline;
            }
            m_StopRequested = true;
            m_StopKind = kind;
            ResetEvent(m_ContinuousEvent);
            CvxwEngineEventRecord record;
            record.kind = kvxwEngineEventStop;
            AppendEngineEvent(std::move(record));
            // With a grace the host is not told here, since the run may go on until the deadline.
            notify = graceMilliseconds == 0;
        } else {
            // A single run ends by itself.
            m_StopRequested = true;
            notify = true;
        }
    }
    // Told outside the engine lock: the host may call back into the task.
    if (notify)
        NotifyHostChanged();
}

// Sends one hint for each recorded description and a last one without any. The descriptions are
// copied with references first, so that dispatching happens outside the engine lock.
void CvxwExecutionEngine::SendExecuteRequestHints()
{
    DWORD reasons = 0;
    std::vector<CtqComPtr<IUnknown>> descriptions;
    {
        CtqSingleLock lock(m_EngineLock);
        reasons = m_CurrentReasons | (m_Continuous.load() ? kReasonContinuous : 0);
        for (const auto& entry : m_HintedChanges)
            descriptions.push_back(entry.second);
    }
    for (const auto& description : descriptions)
        DispatchExecuteRequestHint(reasons, description.get());
    DispatchExecuteRequestHint(reasons, nullptr);
}

CtqComPtr<CvxwUpdateHint> CvxwExecutionEngine::NewHint()
{
    CtqComPtr<CvxwUpdateHint> hint(vxwCreateUpdateHint().get());
    hint->m_Changed = true;
    hint->m_ForAllWorkAreas = false;
    return hint;
}

void CvxwExecutionEngine::DispatchHint(CvxwUpdateHint* hint)
{
    if (CvxwTask* task = GetTask())
        task->DispatchUpdateHint(hint);
}

void CvxwExecutionEngine::SendHint(CvxwUpdateHint* hint)
{
    if (CvxwTask* task = GetTask())
        task->SendUpdateHint(hint);
}

void CvxwExecutionEngine::DispatchExecuteRequestHint(DWORD reasons, IUnknown* description)
{
    const CtqComPtr<CvxwUpdateHint> hint = NewHint();
    hint->m_ExecuteRequested = true;
    hint->m_ExecuteReasons = reasons;
    hint->m_Source = description;
    DispatchHint(hint.get());
}

void CvxwExecutionEngine::DispatchExecutionStateHint(DWORD reasons, IUnknown* description, IUnknown* element, bool send)
{
    const CtqComPtr<CvxwUpdateHint> hint = NewHint();
    hint->m_ExecutionStateChanged = true;
    hint->m_RunReasons = reasons;
    hint->m_Source = description;
    hint->m_TriggerBlock = element;
    if (send)
        SendHint(hint.get());
    else
        DispatchHint(hint.get());
}

void CvxwExecutionEngine::DispatchExecutingHint(bool executing)
{
    const CtqComPtr<CvxwUpdateHint> hint = NewHint();
    hint->m_ExecutingChanged = true;
    hint->m_Executing = executing;
    DispatchHint(hint.get());
}

// Only reports and returns the finding. Callers go on regardless, so the check does not protect
// them from a missing lock.
bool CvxwExecutionEngine::AssertTaskLocked(const char16_t* text)
{
    const bool locked = IsTaskLockedByCaller();
    VXW_ASSERT_EXPR(u"m_WorkArea->GetTask()->IsLocked()", locked, text);
    return locked;
}

bool CvxwExecutionEngine::IsTaskLockedByCaller()
{
    CvxwTask* task = GetTask();
    return task && task->IsLocked();
}

void CvxwExecutionEngine::NotifyHostChanged()
{
    if (CvxwTask* task = GetTask())
        task->NotifyHostChanged(kHostChangeExecution);
}

bool CvxwExecutionEngine::IsInExecution() { return IsCurrentlyExecuting(false); }

// Answers 0 when the engine is idle and not reserved, even if m_CurrentReasons still holds the
// bits of the last run.
DWORD CvxwExecutionEngine::GetActiveExecuteReasons()
{
    CtqSingleLock lock(m_EngineLock);
    if (!m_Reserved.load() && !IsCurrentlyExecuting(false))
        return 0;
    return m_SavedReasons | m_CurrentReasons;
}

uint32_t CvxwExecutionEngine::GetErrorHandlingMode()
{
    CtqSingleLock lock(m_EngineLock);
    return m_ExecutionOption;
}

uint32_t CvxwExecutionEngine::GetApplySemanticsWhileRunning()
{
    CtqSingleLock lock(m_EngineLock);
    return m_ApplySemanticsWhileRunning;
}

// Each new stage-dependency cluster takes the counter's value; the rebuild sets it back to 0.
uint32_t CvxwExecutionEngine::NextStageDependencyClusterID() { return m_StageDependencyClusterCounter.fetch_add(1); }
bool CvxwExecutionEngine::TraceStages() { return vxwTraceExecutionFlow(); }
bool CvxwExecutionEngine::TraceReadiness() { return vxwTraceExecutionReadiness(); }
bool CvxwExecutionEngine::TraceExecution() { return vxwTraceExecutionFlow(); }
IUnknown* CvxwExecutionEngine::GetWorkArea() { return m_WorkArea ? m_WorkArea->GetUnknown() : nullptr; }

void CvxwExecutionEngine::SetErrorSeen()
{
    CtqSingleLock lock(m_EngineLock);
    m_ErrorSeen = true;
}

// Marks the stop as requested and signals the stop event. SetStopFlag signals the same event but
// sets m_Stop, and StopExecution queues an engine event instead.
void CvxwExecutionEngine::RequestStop()
{
    CtqSingleLock lock(m_EngineLock);
    m_StopRequested = true;
    SetEvent(m_StopEvent);
}

void CvxwExecutionEngine::NoteBlockChange(IUnknown* block, IUnknown* changes)
{
    // Passes false for reconfigure: a continuous run reports such a change but queues no
    // reconfigure of the block for it.
    NoteBlockChangeOf(BlockOf(block).get(), changes, false);
}

double CvxwExecutionEngine::GetExecuteTime()
{
    CtqSingleLock lock(m_EngineLock);
    return m_ElapsedTime;
}

void CvxwExecutionEngine::RunAsyncJob(IUnknown* job)
{
    if (job)
        CvxwExecutionThreadPool::GetPool()->Execute(nullptr, nullptr, job, INVALID_HANDLE_VALUE, 0);
}

void CvxwExecutionEngine::SetEventQueuedEvent() { SetEvent(m_EventQueuedEvent); }
// A created element's code: S_OK with the element; without one, the pool's failure, else the
// failing initialisation result, else E_FAIL.
static HRESULT CreationResult(HRESULT started, bool made, uint32_t result)
{
    // The element decides: once it exists the codes no longer matter.
    if (made)
        return S_OK;
    if (FAILED(started))
        return started;
    // A success code without an element, such as 0 or 1, becomes E_FAIL, so that a caller never
    // takes a null element for a success.
    return FAILED(static_cast<HRESULT>(result)) ? static_cast<HRESULT>(result) : E_FAIL;
}

// Runs the creation job through the pool and hands the element out. The job is a local object
// whose fields are read right after the call, so this relies on vxwRunTaskJob returning only when
// the job is over.
HRESULT CvxwExecutionEngine::CreateBlocklet(IUnknown* block, CvxwEBaseInfo* type, IUnknown** blocklet)
{
    if (!blocklet)
        return E_POINTER;
    *blocklet = nullptr;
    const CtqComPtr<CvxwEBlock> owner = CvxwEBlock::FromUnknown(block);
    if (!owner)
        return E_INVALIDARG;
    CvxwTaskCreateBlockletJob job(type, owner.get());
    const HRESULT started = vxwRunTaskJob(job);
    // The job's own reference ends with the job, so the caller's is added here.
    if (job.m_Blocklet) {
        *blocklet = job.m_Blocklet->GetUnknown();
        (*blocklet)->AddRef();
    }
    return CreationResult(started, job.m_Blocklet != nullptr, job.m_Result);
}

uint32_t CvxwExecutionEngine::GetStopKind()
{
    CtqSingleLock lock(m_EngineLock);
    return m_StopKind;
}

void CvxwExecutionEngine::ClearStopRequest()
{
    CtqSingleLock lock(m_EngineLock);
    m_StopRequested = false;
    m_StopKind = 0;
}

void CvxwExecutionEngine::RequestRestart()
{
    CtqSingleLock lock(m_EngineLock);
    m_RestartRequested = true;
}

bool CvxwExecutionEngine::IsRunTimeLimitReached()
{
    CtqSingleLock lock(m_EngineLock);
    return m_RunTimeLimitReached;
}

void CvxwExecutionEngine::SetRunEndKind(uint32_t kind)
{
    CtqSingleLock lock(m_EngineLock);
    m_RunEndKind = kind;
}

void CvxwExecutionEngine::ChangeBatchSwitchCount(int32_t delta)
{
    CtqSingleLock lock(m_EngineLock);
    m_BatchSwitchCount += delta;
}

// Copying under the lock takes a reference before SetLastRunSnapshot can let the old group go.
CtqComPtr<IUnknown> CvxwExecutionEngine::GetLastRunSnapshot()
{
    CtqSingleLock lock(m_EngineLock);
    return m_LastRunSnapshot;
}

void CvxwExecutionEngine::SetLastRunSnapshot(IUnknown* group)
{
    // Declared before the lock, so that the old group is released after the lock is left; its last
    // release may run foreign code.
    CtqComPtr<IUnknown> previous;
    CtqSingleLock lock(m_EngineLock);
    previous = std::move(m_LastRunSnapshot);
    m_LastRunSnapshot = group;
}

// Sets the flag only; DoExecute brings the matching event in line when a run starts.
// MarkForContinuousExecution does the same without checking the task lock.
void CvxwExecutionEngine::ExecuteContinuous()
{
    AssertTaskLocked();
    CtqSingleLock lock(m_EngineLock);
    m_Continuous = true;
}

// Collects reasons for the next DoExecute. While the engine is suspended they are dropped, not
// kept for later.
void CvxwExecutionEngine::AddExecuteReason(DWORD reasons)
{
    AssertTaskLocked();
    CtqSingleLock lock(m_EngineLock);
    // A block change counts only when a changed block was recorded.
    if (m_SuspendCount.load() == 0 && (!m_ChangedBlocks.empty() || (reasons & kReasonsWithoutChange)))
        m_PendingReasons |= reasons;
}

void CvxwExecutionEngine::ClearExecuteReasons()
{
    // Takes over the block references, which go only after the lock declared below it has been
    // left.
    vxwBlockRefSet released;
    CtqSingleLock lock(m_EngineLock);
    released.swap(m_ChangedBlocks);
    m_PendingReasons = 0;
    m_CurrentReasons = 0;
}

// The argument is ignored; each call counts as a requested run.
void CvxwExecutionEngine::Execute(DWORD) { ExecuteIfNeeded(kReasonRequested); }

// Turns the noted changes into a new run, a reconfigure of the current run, or mere hints. The
// dependencies and clusters are redone first, so that a run starts from the current structure. The
// choice is then made under the engine lock, while hints, the message and the releases wait until
// it is left, because they may call back into the engine. The caller holds the task lock.
void CvxwExecutionEngine::ExecuteIfNeeded(DWORD reasons)
{
    AssertTaskLocked();
    CvxwTask* task = GetTask();
    // A run from a block (the task's default-apply flag) applies with the default semantics
    // instead of asking the style; the flag holds for this one call.
    const bool defaultApply = task && task->m_DefaultApply.exchange(false);
    bool structureChanged = false;
    {
        CtqSingleLock lock(m_EngineLock);
        structureChanged = !m_NotedChanges.empty();
    }
    if (structureChanged) {
        // Each step covers all blocks before the next begins: looped blocks, then dependencies,
        // then clusters.
        const std::vector<CtqComPtr<CvxwEBlock>> blocks = ListedBlocks();
        for (const auto& block : blocks)
            block->RebuildLoopedBlocks();
        for (const auto& block : blocks)
            block->UpdateExecuteDependencies();
        RebuildExecutionClusters();
    }

    vxwMsgInfo record{sizeof(vxwMsgInfo), 0, nullptr, 0, nullptr, 1};
    bool report = false;
    bool sendHints = false;
    bool notifyWithoutRun = false;
    // What the engine lets go of is released once its lock is left.
    vxwBlockRefSet releasedBlocks;
    decltype(m_NotedChanges) releasedChanges;
    {
        CtqSingleLock lock(m_EngineLock);
        for (const auto& entry : m_NotedChanges) {
            CtqComPtr<IUnknown> element(entry.first ? entry.first->GetElementIdentity() : nullptr);
            // Keyed by the element's identity, with null for a change without a block; a later
            // change of the same element replaces the description.
            m_HintedChanges[element] = entry.second.description;
        }
        // DoExecute would refuse a second run here, so the change has to reach the run in progress
        // by way of pending reconfigures and flags.
        if (m_Continuous.load() && IsCurrentlyExecuting(false)) {
            // A change during a continuous run: the run applies it, or the policy ends the run.
            sendHints = true;
            releasedBlocks.swap(m_ChangedBlocks);
            bool reconfigurePending = false;
            {
                // Taken inside m_EngineLock; code that holds both must keep that order.
                CtqSingleLock reconfigureLock(m_ReconfigureLock);
                for (const auto& entry : m_NotedChanges)
                    if (entry.second.reconfigure)
                        InsertPendingReconfigure(entry.first.get(), entry.first ? 0x1 : 0);
                reconfigurePending = HasPendingReconfigures();
            }
            releasedChanges.swap(m_NotedChanges);
            if (reconfigurePending || m_ChangeWhileContinuous.load()) {
                uint32_t policy = m_ApplySemanticsWhileRunning;
                // While logged data is processed, policy 0 is treated as 1, so the change leads to
                // a further pass.
                if (policy == 0 && m_WorkArea && m_WorkArea->ProcessesLoggedData() == S_OK)
                    policy = 1;
                switch (policy) {
                case 1:
                    if (!m_StopRequested.load() && !m_Stop.load())
                        m_PassPending = true;
                    break;
                case 3:
                    StopExecution(0, 0, kStopOnError);
                    record.kind = 5;
                    record.message = ResourceBstr(kChangeStoppedRunText);
                    record.caption = ResourceBstr(kRunStoppedCaption);
                    report = true;
                    break;
                case 4:
                    // Ends the run through the stop flag and its event, while the case above only
                    // requests a stop.
                    m_Stop = true;
                    SetEvent(m_StopEvent);
                    record.kind = 5;
                    record.message = ResourceBstr(kChangeStoppedRunText);
                    record.caption = ResourceBstr(kRunAbortedCaption);
                    report = true;
                    break;
                default:
                    break;
                }
                if (reconfigurePending)
                    SetEvent(m_EventQueuedEvent);
            }
            // The change has been handed to the current run. Reasons left here would be picked up
            // by the next DoExecute.
            m_PendingReasons = 0;
        } else if (m_ChangedBlocks.empty() && !((m_PendingReasons | reasons) & (kReasonsWithoutChange | kReasonReserve |
                                                                                  kReasonRelease))) {
            // Nothing calls for a run; changes still to report are reported without one.
            notifyWithoutRun = !m_HintedChanges.empty();
        } else {
            // AddExecuteReason and DoExecute take m_EngineLock again on this thread, so the lock
            // has to be re-entrant.
            AddExecuteReason(reasons);
            if (m_PendingReasons & kReasonsThatStart) {
                DoExecute(reasons);
            } else {
                // 1 applies when there is no style, when the style gives no S_OK answer, or when
                // the default-apply flag was set.
                uint32_t semantics = 1;
                if (const CtqComPtr<CvxwEStyle> style =
                        task && !defaultApply ? task->GetActiveStyle() : CtqComPtr<CvxwEStyle>()) {
                    uint32_t asked = 1;
                    if (style->QueryApplySemantics(&asked) == S_OK)
                        semantics = asked;
                }
                switch (semantics) {
                case 0:
                    // Emptied before the run starts, so that the run finds no changed blocks; case
                    // 1 leaves them in place for it.
                    releasedBlocks.swap(m_ChangedBlocks);
                    DoExecute(reasons);
                    break;
                case 1:
                    DoExecute(reasons);
                    break;
                case 2:
                    VXW_FAILURE(u"Apply And Run Only Current Semantics not yet implemented.");
                    break;
                case 3:
                    notifyWithoutRun = true;
                    break;
                default:
                    VXW_FAILURE_FMT(u"Invalid Apply Semantics Specified: %X", semantics);
                    break;
                }
            }
        }
        // The second container takes references first, so that clearing the map under the lock is
        // not the last release of a block or description.
        for (auto& entry : m_NotedChanges)
            releasedChanges.insert(std::move(entry));
        m_NotedChanges.clear();
        m_ChangeWhileContinuous = false;
    }
    if (sendHints)
        SendExecuteRequestHints();
    if (report && task)
        task->ReportMsgInfo(&kRunningChangeReportId, 0, &record);
    if (notifyWithoutRun) {
        SendExecuteRequestHints();
        NotifyTaskExecuted(0xFFFFFFFF, false, 0);
        DispatchExecutingHint(false);
    }
    // These are null unless the policy loaded the texts, and SysFreeString accepts null.
    SysFreeString(record.message);
    SysFreeString(record.caption);
}

void CvxwExecutionEngine::NeedToExecute(IUnknown* block, DWORD, DWORD flag)
{
    // The callers' kinds of change carry no description: the whole block changed.
    NeedToExecuteBlock(BlockOf(block).get(), nullptr, flag != 0);
}

// Sets a time limit for the current run. 0 does not mean unlimited: it stops the run at once.
void CvxwExecutionEngine::LimitRunTime(DWORD milliseconds)
{
    CtqSingleLock lock(m_EngineLock);
    if (milliseconds == 0) {
        m_Stop = true;
        SetEvent(m_StopEvent);
        return;
    }
    // A shorter limit replaces a longer one, never the other way round.
    if (m_RunTimeLimit != 0 && milliseconds >= m_RunTimeLimit)
        return;
    // After a limit of 500 a call with 2000 is ignored and one with 200 replaces it. The lengths
    // are compared, not the deadlines. The event is signalled last, so that a waiting run wakes
    // and finds the new deadline.
    m_RunTimeLimit = milliseconds;
    m_RunTimeLimitDeadline = GetTickCount64() + milliseconds;
    SetEvent(m_EventQueuedEvent);
}

bool CvxwExecutionEngine::IsSuspended() { return m_SuspendCount.load() > 0; }

bool CvxwExecutionEngine::HasChangedBlocks()
{
    CtqSingleLock lock(m_EngineLock);
    return !m_ChangedBlocks.empty();
}

// Prepares a freshly loaded task: dependencies first, then clusters, and the views only if no run
// on load will refresh them anyway. The caller holds the task lock.
void CvxwExecutionEngine::TaskLoadComplete()
{
    AssertTaskLocked();
    const std::vector<CtqComPtr<CvxwEBlock>> blocks = ListedBlocks();
    for (const auto& block : blocks)
        block->UpdateExecuteDependencies();
    RebuildExecutionClusters();
    CvxwTask* task = GetTask();
    // The load adds reason 1 itself, and the run brings the views up to date.
    if (!task || task->GetRunProjectOnLoad())
        return;
    task->LockViewData(INFINITE, TRUE);
    UpdateBlockViews(blocks);
    task->UnlockViewData();
}

// Works like CreateBlocklet, but takes the work area from the caller. A null type and a type that
// makes no blocks are both refused before any job is started.
HRESULT CvxwExecutionEngine::CreateBlock(CvxwEBaseInfo* type, CvxwWorkArea* workArea, IUnknown** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    auto* info = dynamic_cast<CvxwEBlockInfo*>(type);
    if (!info || !workArea)
        return E_INVALIDARG;
    CvxwTaskCreateBlockJob job(info, workArea);
    const HRESULT started = vxwRunTaskJob(job);
    if (job.m_Block) {
        *block = job.m_Block->GetUnknown();
        (*block)->AddRef();
    }
    return CreationResult(started, job.m_Block != nullptr, job.m_Result);
}

// The recipe is cleared first, so a failure to start leaves null there. A failed start is returned
// before the job's own result, which means nothing if the job did not run.
HRESULT CvxwExecutionEngine::GenerateCode(const GUID& engine, CvxwECodeGenerator* generator, IUnknown* options,
                                          vxwCodeGenerationRecipe** recipe)
{
    if (recipe)
        *recipe = nullptr;
    CvxwTaskGenerateCodeJob job(GetTask(), engine, generator, options, recipe);
    const HRESULT started = vxwRunTaskJob(job);
    return FAILED(started) ? started : job.m_Result;
}
void CvxwExecutionEngine::SetStopFlag()
{
    CtqSingleLock lock(m_EngineLock);
    m_Stop = true;
    SetEvent(m_StopEvent);
}

// Lets the current iteration finish: with the flag cleared, ClusterExecutionComplete no longer
// starts another one. False means that the run was not continuous and nothing was changed.
bool CvxwExecutionEngine::EndContinuousRunAfterPass()
{
    CtqSingleLock lock(m_EngineLock);
    if (!m_Continuous.load())
        return false;
    m_Continuous = false;
    ResetEvent(m_ContinuousEvent);
    // A run waiting for work looks at the flag again: one without blocks has nothing to finish
    // and ends, one with blocks ends once its iteration completes.
    SetEvent(m_EventQueuedEvent);
    return true;
}

// The first call requests a stop with 1000 ms of grace. A further call while that request is
// pending limits the rest to 500 ms, unless a shorter limit is already set.
void CvxwExecutionEngine::StopWithGrace()
{
    if (m_StopRequested.load())
        LimitRunTime(kPendingStopLimit);
    else
        StopExecution(kStopGrace, 0, kStopCommand);
}

vxwRunConfiguration CvxwExecutionEngine::GetRunConfiguration()
{
    CtqSingleLock lock(m_EngineLock);
    vxwRunConfiguration configuration = m_RunConfiguration;
    // Filled in anew, so that the copy passes the size check of SetRunConfigurationRecord when it
    // is handed back.
    configuration.size = sizeof configuration;
    configuration.reserved = 0;
    return configuration;
}

void CvxwExecutionEngine::SetRunConfiguration(const vxwRunConfiguration& configuration)
{
    // The result is dropped: a record of the wrong size changes nothing, and the caller is not
    // told.
    SetRunConfigurationRecord(configuration);
}

vxwRunStatistics CvxwExecutionEngine::GetRunStatistics()
{
    CtqSingleLock lock(m_EngineLock);
    return m_RunStatistics;
}

void CvxwExecutionEngine::MarkForContinuousExecution()
{
    CtqSingleLock lock(m_EngineLock);
    m_Continuous = true;
}

void CvxwExecutionEngine::SetPassPending()
{
    CtqSingleLock lock(m_EngineLock);
    m_PassPending = true;
}

void CvxwExecutionEngine::SetExecutionOption(uint32_t option)
{
    CtqSingleLock lock(m_EngineLock);
    m_ExecutionOption = option;
}

void CvxwExecutionEngine::SetApplySemantics(uint32_t semantics)
{
    CtqSingleLock lock(m_EngineLock);
    m_ApplySemanticsWhileRunning = semantics;
}

// Suspensions nest by counting: after +1, +1 and -1 the count is 1 and the engine is still
// suspended. Each suspension therefore needs its matching release.
void CvxwExecutionEngine::ChangeSuspendCount(int32_t delta)
{
    CtqSingleLock lock(m_EngineLock);
    m_SuspendCount += delta;
}

void CvxwExecutionEngine::RequestSchedulingTrace()
{
    // Set before the event is pulsed, so that a thread woken by it finds the request. PulseEvent
    // releases only the threads waiting at that moment.
    m_SchedulingTraceRequest = true;
    PulseEvent(m_BlockReadyEvent);
}

CtqComPtr<CvxwEBlock> CvxwExecutionEngine::BlockOf(IUnknown* block) { return CvxwEBlock::FromUnknown(block); }
// Null for a null pointer and for an engine of another class, so callers have to test the result.
CvxwExecutionEngine* vxwExecutionEngineOf(IvxwBlockEngine* engine) { return dynamic_cast<CvxwExecutionEngine*>(engine); }
