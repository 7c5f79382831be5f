// The internal event queue of a run: what other threads hand the run (completions, stage
// completions, stops, execution-event signals), and its processing on the run's thread.
#include <Task/Execution/ExecutionEngine.h>

#include <Task/Elements/EBlock.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>

void CvxwExecutionEngine::BlockAsyncExecuteComplete(IUnknown*, bool) {}
void CvxwExecutionEngine::BlockAsyncExecutionStageComplete(IUnknown*) {}
void CvxwExecutionEngine::SignalExecutionEvent(IUnknown* event, uint32_t kind, bool queueOnly)
{
    const CtqComPtr<CvxwExecutionEvent> target = CvxwExecutionEvent::FromUnknown(event);
    if (!target)
        return;
    // While the task generates code, stage completions reach their listeners on the generating
    // thread at once; what follows still applies.
    CvxwTask* task = GetTask();
    if (!queueOnly && task && task->IsGeneratingCode())
        target->NotifyListeners(kind);
    if (IsExecuting()) {
        const DWORD runThread = m_ExecutingThread.load();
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
    if (kind & kvxwSignalNotifyWhenIdle)
        target->NotifyListeners(kind);
}
void CvxwExecutionEngine::ProcessExecutionEvents(std::vector<CvxwEngineEventRecord>&) {}
void CvxwExecutionEngine::AppendEngineEvent(CvxwEngineEventRecord record)
{
    CtqSingleLock lock(m_EventQueueLock);
    m_EventQueue.push_back(std::move(record));
    if (m_EventQueue.size() == 1)
        SetEvent(m_EventQueuedEvent);
}
std::vector<CvxwEngineEventRecord> CvxwExecutionEngine::TakeEngineEvents()
{
    std::vector<CvxwEngineEventRecord> records;
    CtqSingleLock lock(m_EventQueueLock);
    records.swap(m_EventQueue);
    ResetEvent(m_EventQueuedEvent);
    return records;
}
void CvxwExecutionEngine::ClearEngineEvents()
{
    std::vector<CvxwEngineEventRecord> records;
    CtqSingleLock lock(m_EventQueueLock);
    records.swap(m_EventQueue);
    lock.Unlock();
}
bool CvxwExecutionEngine::RemoveEngineEventOf(CvxwEBlock*) { return false; }
void CvxwExecutionEngine::TakeAndProcessExecutionEvents() {}
