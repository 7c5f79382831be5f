// The internal event queue of a run: what other threads hand the run (completions, stage
// completions, stops, execution-event signals), and its processing on the run's thread.
#include <Task/Execution/ExecutionEngine.h>

#include <algorithm>

#include <Task/Elements/EBlock.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Model/Task.h>
#include <Task/Elements/BlockList.h>
#include <Task/Execution/ExecutionTrace.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

// Reports the end of a block's asynchronous execution as a queued record, from which
// ProcessExecutionEvents completes the block later. A failure also stops the run, but the
// completion is queued all the same. An identity that yields no block is ignored.
void CvxwExecutionEngine::BlockAsyncExecuteComplete(IUnknown* identity, bool success)
{
    const CtqComPtr<CvxwEBlock> block = BlockOf(identity);
    if (!block)
        return;
    if (vxwTraceExecutionFlow())
        VXW_TRACE(u"Block Async Execute complete: %s", block->GetDebugName().c_str());
    if (!success) {
        {
            // m_Stop is set before the record is queued, so that processing the record completes
            // the block without asking IsReadForExecutionComplete.
            CtqSingleLock lock(m_EngineLock);
            m_Stop = true;
            SetEvent(m_StopEvent);
        }
        if (vxwTraceExecutionFlow())
            VXW_TRACE(u"Execute Failure: %s", block->GetDebugName().c_str());
    }
    CvxwEngineEventRecord record;
    record.kind = kvxwEngineEventAsyncComplete;
    record.block = block->GetElementIdentity();
    AppendEngineEvent(std::move(record));
    // The run waits for the lock it took before it executed the block.
    block->ReleaseExecutionLock();
}

void CvxwExecutionEngine::BlockAsyncExecutionStageComplete(IUnknown* identity)
{
    const CtqComPtr<CvxwEBlock> block = BlockOf(identity);
    if (!block)
        return;
    if (vxwTraceExecutionFlow())
        VXW_TRACE(u"Block Async Execute Stage complete: %s", block->GetDebugName().c_str());
    CvxwEngineEventRecord record;
    record.kind = kvxwEngineEventAsyncStageComplete;
    record.block = block->GetElementIdentity();
    // Queued before the execution lock is released, so that a run waiting for that lock finds the
    // record already there.
    AppendEngineEvent(std::move(record));
    block->ReleaseExecutionLock();
}

// During a run, queueOnly forces the signal through the queue even on the run's own thread. When
// nothing executes, the last test passes it on only if kind has the kvxwSignalNotifyWhenIdle bit.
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
        // The record does not carry kind: ProcessExecutionEvents notifies the listeners with 1,
        // whatever was signalled.
        CvxwEngineEventRecord record;
        record.kind = kvxwEngineEventSignal;
        record.object = event;
        AppendEngineEvent(std::move(record));
        return;
    }
    if (kind & kvxwSignalNotifyWhenIdle)
        target->NotifyListeners(kind);
}
// Works in a fixed order: completions left pending by earlier calls, then the signals, then the
// other records in queue order, and last a single QueueRunnableBlocks for the batch. The task must
// be locked, and records comes back empty.
void CvxwExecutionEngine::ProcessExecutionEvents(std::vector<CvxwEngineEventRecord>& records)
{
    AssertTaskLocked(u"Task not locked");
    CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr;
    const auto isDeleted = [&](CvxwEBlock* block, bool named) {
        const bool deleted = block->IsDeleted() == S_OK;
        if (list && vxwCheckAssertLevel(1) == 0) {
            const bool consistent = deleted == !list->ContainsBlock(block);
            const char16_t* text = u"(block->IsDeleted() == S_OK) == !m_WorkArea->GetBlockList()->ContainsBlock(block)";
            if (named)
                VXW_ASSERT_EXPR_FMT(text, consistent, u"Block deleted does not match block list\n   %s",
                                    block->GetDebugName().c_str());
            else
                VXW_ASSERT_EXPR(text, consistent, u"Block deleted does not match block list");
        }
        return deleted;
    };

    // Completions reported earlier whose condition was not met yet. A deleted block completes at
    // once and quietly, without asking its condition.
    vxwBlockRefSet pending;
    // Swapped out first, because the loop puts blocks that are still not ready back into
    // m_CompletionPending.
    pending.swap(m_CompletionPending);
    for (const auto& block : pending) {
        const bool deleted = isDeleted(block.get(), false);
        if (deleted || m_Stop.load() || block->IsReadForExecutionComplete())
            BlockExecuteCompleteOf(block.get(), true, deleted);
        else
            m_CompletionPending.insert(block);
    }

    // Signals get a pass of their own, so listeners hear them before a completion or stop from the
    // same records takes effect, even one queued earlier.
    bool signalled = false;
    for (const auto& record : records)
        if (record.kind == kvxwEngineEventSignal) {
            signalled = true;
            if (const CtqComPtr<CvxwExecutionEvent> event = CvxwExecutionEvent::FromUnknown(record.object))
                event->NotifyListeners(1);
        }

    // Completions of A and then B lead to one closing QueueRunnableBlocks call, with B; signals or
    // stage completions alone make it pass null.
    CtqComPtr<CvxwEBlock> lastCompleted;
    bool requeue = signalled;
    for (const auto& record : records) {
        switch (record.kind) {
        case kvxwEngineEventAsyncComplete: {
            const CtqComPtr<CvxwEBlock> block = BlockOf(record.block);
            if (!block)
                break;
            const bool deleted = isDeleted(block.get(), true);
            if (deleted || m_Stop.load() || block->IsReadForExecutionComplete()) {
                BlockExecuteCompleteOf(block.get(), false, deleted);
                lastCompleted = block;
                requeue = true;
            } else {
                m_CompletionPending.insert(block);
            }
            break;
        }
        case kvxwEngineEventAsyncStageComplete: {
            const CtqComPtr<CvxwEBlock> block = BlockOf(record.block);
            // The stage of a block deleted meanwhile is dropped.
            if (block && block->IsDeleted() != S_OK) {
                block->AsyncExecutionStageComplete();
                requeue = true;
            }
            break;
        }
        case kvxwEngineEventStop: {
            m_Continuous = false;
            // With every cluster complete the run is marked finished here, before the event is
            // set, so that a thread woken by it finds m_Finished already true.
            if (AllClustersComplete()) {
                m_Finished = true;
                SetEvent(m_BlockReadyEvent);
            } else {
                QueueRunnableBlocks(nullptr);
            }
            if (const CtqComPtr<CvxwUpdateHint> hint = NewHint()) {
                hint->m_StopRequested = true;
                DispatchHint(hint.get());
            }
            break;
        }
        case kvxwEngineEventSignal:
            break;
        case kvxwEngineEventClusterLate:
            ApplyClusterIterationIsLate(record.value);
            break;
        case kvxwEngineEventUpdateViewers:
            // The value packs two arguments: 0x80000003 gives 3 with true, plain 3 gives 3 with
            // false.
            ApplyUpdateClusterViewers(record.value & 0x7FFFFFFFu, (record.value & 0x80000000u) != 0);
            break;
        default:
            VXW_FAILURE(u"Unknown execution event");
            break;
        }
    }
    if (requeue)
        QueueRunnableBlocks(lastCompleted.get());
    records.clear();
}
void CvxwExecutionEngine::AppendEngineEvent(CvxwEngineEventRecord record)
{
    CtqSingleLock lock(m_EventQueueLock);
    m_EventQueue.push_back(std::move(record));
    // Set only when the queue goes from empty to one record. TakeEngineEvents resets the event as
    // it empties the queue, so further records need not set it again.
    if (m_EventQueue.size() == 1)
        SetEvent(m_EventQueuedEvent);
}
std::vector<CvxwEngineEventRecord> CvxwExecutionEngine::TakeEngineEvents()
{
    std::vector<CvxwEngineEventRecord> records;
    // Swap and reset share one hold of the lock. With the reset outside it, a record appended in
    // between would lose its wake-up.
    CtqSingleLock lock(m_EventQueueLock);
    records.swap(m_EventQueue);
    ResetEvent(m_EventQueuedEvent);
    return records;
}
void CvxwExecutionEngine::ClearEngineEvents()
{
    // Declared before the lock, so the records release their objects after it is given up. The
    // event is not reset, so a waiter may wake to an empty queue and simply take an empty batch.
    std::vector<CvxwEngineEventRecord> records;
    CtqSingleLock lock(m_EventQueueLock);
    records.swap(m_EventQueue);
    lock.Unlock();
}
bool CvxwExecutionEngine::RemoveEngineEventOf(CvxwEBlock* block)
{
    if (!block)
        return false;
    IUnknown* identity = block->GetElementIdentity();
    CvxwEngineEventRecord removed;
    CtqSingleLock lock(m_EventQueueLock);
    // Finds the first record of the block, of whatever kind; later ones stay queued.
    const auto it = std::find_if(m_EventQueue.begin(), m_EventQueue.end(),
                                 [&](const CvxwEngineEventRecord& record) { return record.block.get() == identity; });
    if (it == m_EventQueue.end())
        return false;
    removed = std::move(*it);
    m_EventQueue.erase(it);
    lock.Unlock();
    return true;
}
void CvxwExecutionEngine::TakeAndProcessExecutionEvents()
{
    // The queue lock is free again during processing, so handlers can append; their records wait
    // for the next call.
    std::vector<CvxwEngineEventRecord> records = TakeEngineEvents();
    ProcessExecutionEvents(records);
}
