// The engine a work area has until the execution engine is built: it never runs.
#include <Task/Execution/BlockEngine.h>

#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Execution/CreateBlockletJob.h>
#include <Task/Execution/ExecutionThreadPool.h>
#include <Task/Execution/TaskJob.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>

// All four events are manual-reset, so a wait does not consume their state and several waiters can
// see it. The queue and stop events start unset, matching an empty queue and no stop request.
CvxwLeastEngine::CvxwLeastEngine(IUnknown* workArea, CvxwWorkArea* area)
    : m_WorkArea(workArea),
      m_Area(area),
      m_EventQueuedEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      // Manual-reset and signalled for good: nothing ever runs.
      m_ContinuousRunEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      m_ExecuteCompleteEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      m_StopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

CvxwLeastEngine::~CvxwLeastEngine()
{
    {
        // Queued records release their events here, outside the lock.
        std::vector<CvxwEngineEventRecord> records;
        CtqSingleLock lock(m_EventQueueLock);
        records.swap(m_EventQueue);
        lock.Unlock();
    }
    // An event that could not be created is null and has nothing to close.
    for (HANDLE event : {m_ContinuousRunEvent, m_ExecuteCompleteEvent, m_StopEvent, m_EventQueuedEvent})
        if (event)
            CloseHandle(event);
}

bool CvxwLeastEngine::IsExecuting()
{
    // The zero time-out makes this a poll. Only WAIT_TIMEOUT counts as executing, so a missing
    // event or a failed wait answers false.
    return m_ExecuteCompleteEvent && WaitForSingleObject(m_ExecuteCompleteEvent, 0) == WAIT_TIMEOUT;
}

void CvxwLeastEngine::SetEventQueuedEvent()
{
    // This can signal with nothing queued, so whoever wakes must accept an empty list from
    // TakeEngineEvents.
    SetEvent(m_EventQueuedEvent);
}

void CvxwLeastEngine::AppendEngineEvent(CvxwEngineEventRecord record)
{
    CtqSingleLock lock(m_EventQueueLock);
    m_EventQueue.push_back(std::move(record));
    // Only the step from empty to one record signals. With three appends in a row the first sets
    // the event, and it is still set for the other two because TakeEngineEvents alone resets it
    // here, together with emptying the queue.
    if (m_EventQueue.size() == 1)
        SetEvent(m_EventQueuedEvent);
}

std::vector<CvxwEngineEventRecord> CvxwLeastEngine::TakeEngineEvents()
{
    std::vector<CvxwEngineEventRecord> records;
    CtqSingleLock lock(m_EventQueueLock);
    records.swap(m_EventQueue);
    // The reset must share the lock hold with the swap. Done after unlocking, it could wipe out
    // the signal of a record appended in between, and the next append would see a size of 2 and
    // not signal again.
    ResetEvent(m_EventQueuedEvent);
    return records;
}

// Delivers a signal in one of three ways: directly on the run's own thread, through the event
// queue from other threads during a run, or directly when idle if the kind asks for it. An object
// that is no execution event is ignored.
void CvxwLeastEngine::SignalExecutionEvent(IUnknown* event, uint32_t kind, bool queueOnly)
{
    const CtqComPtr<CvxwExecutionEvent> target = CvxwExecutionEvent::FromUnknown(event);
    if (!target)
        return;
    // While the task generates code, stage completions reach their listeners on the generating
    // thread at once; what follows still applies.
    CvxwTask* task = m_Area ? m_Area->m_Task : nullptr;
    if (!queueOnly && task && task->IsGeneratingCode())
        target->NotifyListeners(kind);
    if (IsExecuting()) {
        DWORD runThread = 0;
        {
            // The lock covers just the read of the thread id, so listeners are called without it
            // and may call back into the engine.
            CtqSingleLock lock(m_Lock);
            runThread = m_ExecutingThreadID;
        }
        // A plug-in signalling while the run executes its block must not queue to itself.
        if (!queueOnly && runThread != 0 && runThread == GetCurrentThreadId()) {
            target->NotifyListeners(kind);
            return;
        }
        CvxwEngineEventRecord record;
        record.kind = kvxwEngineEventSignal;
        record.object = event;
        AppendEngineEvent(std::move(record));
        return;
    }
    // With no run in progress nothing is queued, whatever queueOnly says; a kind without this bit
    // ends here.
    if (kind & kvxwSignalNotifyWhenIdle)
        target->NotifyListeners(kind);
}

DWORD CvxwLeastEngine::ExecuteReasons()
{
    CtqSingleLock lock(m_Lock);
    return m_ExecuteReasons;
}

std::vector<DWORD> CvxwLeastEngine::Requests()
{
    CtqSingleLock lock(m_Lock);
    return m_Requests;
}

std::vector<CvxwLeastEngine::Change> CvxwLeastEngine::Changes()
{
    CtqSingleLock lock(m_Lock);
    return m_Changes;
}

bool CvxwLeastEngine::IsStopRequested()
{
    CtqSingleLock lock(m_Lock);
    return m_StopRequested;
}

uint32_t CvxwLeastEngine::NextStageDependencyClusterID()
{
    CtqSingleLock lock(m_Lock);
    // Incremented and read in one hold, so two threads asking at once get different numbers.
    return ++m_ClusterIDs;
}

void CvxwLeastEngine::RunAsyncJob(IUnknown* job)
{
    // No completion event and no logical identity are passed: the caller neither waits for the job
    // nor learns whether the pool started it.
    if (job)
        CvxwExecutionThreadPool::GetPool()->Execute(nullptr, nullptr, job, INVALID_HANDLE_VALUE, 0);
}

void CvxwLeastEngine::RequestStop()
{
    CtqSingleLock lock(m_Lock);
    m_StopRequested = true;
    // SetStopFlag sets the same event, so a waiter that wakes cannot tell from the event alone
    // which of the two was called.
    SetEvent(m_StopEvent);
}

void CvxwLeastEngine::ClearStopRequest()
{
    CtqSingleLock lock(m_Lock);
    m_StopRequested = false;
    ResetEvent(m_StopEvent);
}

CtqComPtr<IUnknown> CvxwLeastEngine::GetLastRunSnapshot()
{
    CtqSingleLock lock(m_Lock);
    return m_LastRunSnapshot;
}

void CvxwLeastEngine::SetLastRunSnapshot(IUnknown* group)
{
    // Declared before the lock so that it is destroyed after it: the old snapshot's last release,
    // and any clean-up that runs, happens outside m_Lock.
    CtqComPtr<IUnknown> previous;
    CtqSingleLock lock(m_Lock);
    previous = std::move(m_LastRunSnapshot);
    m_LastRunSnapshot = group;
}

void CvxwLeastEngine::AddExecuteReason(DWORD reasons)
{
    CtqSingleLock lock(m_Lock);
    // Reasons accumulate as bits until ClearExecuteReasons: 1 followed by 4 reads back as 5.
    m_ExecuteReasons |= reasons;
}

void CvxwLeastEngine::ClearExecuteReasons()
{
    CtqSingleLock lock(m_Lock);
    m_ExecuteReasons = 0;
}

void CvxwLeastEngine::Execute(DWORD reasons)
{
    CtqSingleLock lock(m_Lock);
    // The request is only recorded, in call order; no run starts.
    m_Requests.push_back(reasons);
}

void CvxwLeastEngine::ExecuteIfNeeded(DWORD reasons)
{
    CtqSingleLock lock(m_Lock);
    // Recorded in the same list as Execute, without testing any need, so Requests does not tell
    // the two apart.
    m_Requests.push_back(reasons);
}

void CvxwLeastEngine::NeedToExecute(IUnknown* block, DWORD change, DWORD flag)
{
    CtqSingleLock lock(m_Lock);
    m_Changes.push_back(Change{block, change, flag});
}

// A created element's code: S_OK with the element; without one, the pool's failure, else the
// failing initialisation result, else E_FAIL.
static HRESULT CreationResult(HRESULT started, bool made, uint32_t result)
{
    if (made)
        return S_OK;
    if (FAILED(started))
        return started;
    // A success code without an element must not reach the caller as success: a result of 0
    // becomes E_FAIL, while 0x80070057 is returned as it is.
    return FAILED(static_cast<HRESULT>(result)) ? static_cast<HRESULT>(result) : E_FAIL;
}

// The caller receives its own reference to the blocklet and must release it. Past the pointer
// check the output is null on every failure.
HRESULT CvxwLeastEngine::CreateBlocklet(IUnknown* block, CvxwEBaseInfo* type, IUnknown** blocklet)
{
    if (!blocklet)
        return E_POINTER;
    *blocklet = nullptr;
    const CtqComPtr<CvxwEBlock> owner = CvxwEBlock::FromUnknown(block);
    if (!owner)
        return E_INVALIDARG;
    CvxwTaskCreateBlockletJob job(type, owner.get());
    const HRESULT started = vxwRunTaskJob(job);
    if (job.m_Blocklet) {
        *blocklet = job.m_Blocklet->GetUnknown();
        (*blocklet)->AddRef();
    }
    return CreationResult(started, job.m_Blocklet != nullptr, job.m_Result);
}

HRESULT CvxwLeastEngine::CreateBlock(CvxwEBaseInfo* type, CvxwWorkArea* workArea, IUnknown** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    // The cast gives null both for a null type and for a type that is no block info, so one test
    // covers both.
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

HRESULT CvxwLeastEngine::GenerateCode(const GUID&, IUnknown*, IUnknown*, IUnknown** recipe)
{
    // The output is cleared even though nothing is generated, so a caller never releases a stale
    // pointer.
    if (recipe)
        *recipe = nullptr;
    return E_NOTIMPL;
}

bool CvxwLeastEngine::IsStopping()
{
    CtqSingleLock lock(m_Lock);
    // This reads the flag of SetStopFlag, which is separate from the one RequestStop sets and
    // IsStopRequested reads.
    return m_Settings.stopFlag;
}

void CvxwLeastEngine::SetStopFlag()
{
    CtqSingleLock lock(m_Lock);
    m_Settings.stopFlag = true;
    SetEvent(m_StopEvent);
}

bool CvxwLeastEngine::WaitForExecutionComplete(DWORD milliseconds)
{
    // The event is created signalled, so in that state even a wait of 0 milliseconds answers true.
    // A time-out or a failed wait answers false.
    return WaitForSingleObject(m_ExecuteCompleteEvent, milliseconds) == WAIT_OBJECT_0;
}

vxwRunConfiguration CvxwLeastEngine::GetRunConfiguration()
{
    CtqSingleLock lock(m_Lock);
    return m_RunConfiguration;
}

void CvxwLeastEngine::SetRunConfiguration(const vxwRunConfiguration& configuration)
{
    CtqSingleLock lock(m_Lock);
    m_RunConfiguration = configuration;
    // Size and reserved are overwritten after the copy, so GetRunConfiguration returns well-formed
    // values here whatever the caller had filled in.
    m_RunConfiguration.size = sizeof(vxwRunConfiguration);
    m_RunConfiguration.reserved = 0;
}

vxwRunStatistics CvxwLeastEngine::GetRunStatistics()
{
    vxwRunStatistics statistics{};
    statistics.size = sizeof statistics;
    return statistics;
}

void CvxwLeastEngine::MarkForContinuousExecution()
{
    CtqSingleLock lock(m_Lock);
    // A count, not a flag: two calls raise it by 2.
    ++m_Settings.continuousMarks;
}

void CvxwLeastEngine::SetPassPending()
{
    CtqSingleLock lock(m_Lock);
    m_Settings.passPending = true;
}

void CvxwLeastEngine::SetExecutionOption(uint32_t option)
{
    CtqSingleLock lock(m_Lock);
    m_Settings.executionOption = option;
}

void CvxwLeastEngine::SetApplySemantics(uint32_t semantics)
{
    CtqSingleLock lock(m_Lock);
    m_Settings.applySemantics = semantics;
}

void CvxwLeastEngine::AddPendingReconfigures(uint32_t mode, const std::vector<IUnknown*>& blocks, ULONG_PTR value)
{
    CtqSingleLock lock(m_Lock);
    // Entries are kept in call order and not merged, so the same blocks given twice appear twice.
    m_Settings.reconfigures.push_back(Reconfigure{mode, blocks, value});
}

void CvxwLeastEngine::SetNextPlaybackPosition(double position, bool userSet)
{
    CtqSingleLock lock(m_Lock);
    // Both values change in one hold, so Recorded never pairs a new position with an old user
    // flag.
    m_Settings.playbackPosition = position;
    m_Settings.playbackUserSet = userSet;
}

CvxwLeastEngine::Settings CvxwLeastEngine::Recorded()
{
    CtqSingleLock lock(m_Lock);
    // The copy is made under the lock, which gives one consistent state that later setters do not
    // alter.
    return m_Settings;
}
