// The run queue, the readiness of blocks, execution timers and simulated execution.
#include <Task/Execution/ExecutionEngine.h>

#include <algorithm>

#include <objbase.h>

#include <Task/Data/EData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/ExecutionTrace.h>
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr uint32_t kExecuteFirstController = 0x10000;
// The execute flag of a simulated execution: the block books an execution without its plug-in.
constexpr ULONG kSimulatedExecution = 0x1000;
constexpr DWORD kAsyncLockTry = 250;

}  // namespace

void CvxwExecutionEngine::QueueFirstRunBlocks()
{
    AssertTaskLocked(u"Task is not locked.");
    {
        // A pass starts from an empty queue: what was queued outside a pass (a completion told
        // while no pass ran) is decided again by the pass's own queueing. The event is reset
        // only together with the queue, so that a queued block never waits unseen.
        std::deque<CtqComPtr<CvxwEBlock>> stale;
        CtqSingleLock lock(m_ScheduleLock);
        stale.swap(m_RunQueue);
        ResetEvent(m_BlockReadyEvent);
        lock.Unlock();
    }
    CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr;
    vxwBlockRefSet changed;
    {
        CtqSingleLock lock(m_EngineLock);
        changed = m_ChangedBlocks;
    }
    const uint32_t count = list ? static_cast<uint32_t>(list->GetCount()) : 0;
    if (count != 0) {
        uint32_t first = count;
        for (const auto& block : changed) {
            if (!block) {
                first = 0;
                continue;
            }
            // A block deleted since its change has no place in the list.
            if (list->ContainsBlock(block.get()))
                first = std::min(first, list->GetBlockIndex(block.get()));
        }
        if (first == count)
            first = 0;

        std::vector<CvxwEBlock*> listed;
        auto* array = static_cast<IvxwEBlock**>(CoTaskMemAlloc(sizeof(IvxwEBlock*) * count));
        ULONG filled = 0;
        if (array) {
            CtqSingleLock lock(*list);
            for (const auto& block : list->m_Blocks) {
                if (filled == count)
                    break;
                IvxwEBlock* element = nullptr;
                block->GetElementIdentity()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&element));
                // The array holds plain pointers: the list keeps the blocks.
                if (element)
                    element->Release();
                array[filled++] = element;
                listed.push_back(block.get());
            }
        }
        CvxwTask* task = GetTask();
        const CtqComPtr<CvxwEStyle> style = task ? task->GetActiveStyle() : nullptr;
        if (style && array) {
            const uint32_t before = first;
            DWORD reasons = 0;
            {
                CtqSingleLock lock(m_EngineLock);
                reasons = m_CurrentReasons;
            }
            style->AdjustFirstRunBlock(&first, &reasons, array, filled);
            {
                CtqSingleLock lock(m_EngineLock);
                m_CurrentReasons = reasons;
            }
            if (first != before && first < filled) {
                CtqSingleLock lock(m_EngineLock);
                m_ChangedBlocks.insert(CtqComPtr<CvxwEBlock>(listed[first]));
                changed.insert(CtqComPtr<CvxwEBlock>(listed[first]));
            }
        }
        CoTaskMemFree(array);
    }

    DWORD reasons = 0;
    {
        CtqSingleLock lock(m_EngineLock);
        reasons = m_CurrentReasons;
    }
    if (!changed.empty() && !(reasons & (kReasonRunOnLoad | kReasonRequested))) {
        // Only the changed part of the work area runs; the rest counts as executed.
        std::set<uint32_t> changedClusters;
        std::vector<CtqComPtr<CvxwEData>> changedData;
        changedData.reserve(10);
        for (const auto& block : changed)
            if (block) {
                changedClusters.insert(block->m_ExecutionClusterID);
                block->CollectOutputData(changedData);
            }
        // The loop controllers of the changed blocks, out to the outermost. Each walk stops at a
        // block it has seen: a stored project can make a controller chain circular.
        std::set<CvxwEBlock*> controllersOfChanged;
        for (const auto& block : changed) {
            if (!block)
                continue;
            std::set<CvxwEBlock*> seen{block.get()};
            for (CvxwEBlock* c = block->m_LoopController; c && seen.insert(c).second; c = c->m_LoopController)
                controllersOfChanged.insert(c);
        }
        const auto controlledByChanged = [&](CvxwEBlock* block) {
            std::set<CvxwEBlock*> seen{block};
            for (CvxwEBlock* c = block->m_LoopController; c && seen.insert(c).second; c = c->m_LoopController)
                if (changed.find(c) != changed.end())
                    return true;
            return false;
        };
        for (const auto& held : ListedBlocks()) {
            CvxwEBlock* block = held.get();
            // The first rule that applies decides; the blocks of other clusters do not run.
            bool runs = false;
            if (changedClusters.count(block->m_ExecutionClusterID)) {
                if (changed.find(block) != changed.end() || controlledByChanged(block))
                    runs = true;
                else if (controllersOfChanged.count(block))
                    runs = !(block->LoopControllerFlags() & kExecuteFirstController);
                else
                    runs = block->HasInputFrom(changedData) || LoopContainsChangedBlock(block);
            }
            if (!runs)
                BlockExecuteCompleteOf(block, false, true);
        }
    }

    vxwBlockRefSet released;
    {
        CtqSingleLock lock(m_EngineLock);
        released.swap(m_ChangedBlocks);
    }
}

void CvxwExecutionEngine::QueueRunnableBlocks(CvxwEBlock* last)
{
    AssertTaskLocked(u"Task is not locked.");
    CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr;
    const auto queue = [&](CvxwEBlock* block) {
        if (vxwTraceExecutionFlow())
            VXW_TRACE(u"Queuing block for execution: %s, index: %d", block->GetNameText().c_str(),
                      static_cast<int>(list ? list->GetBlockIndex(block) : 0));
        CtqSingleLock lock(m_ScheduleLock);
        m_RunQueue.push_back(CtqComPtr<CvxwEBlock>(block));
    };
    bool lastReady = false;
    for (const auto& held : ListedBlocks()) {
        CvxwEBlock* block = held.get();
        if (!IsBlockReadyToExecute(block))
            continue;
        if (block == last)
            lastReady = true;
        else
            queue(block);
    }
    // The block that has just completed goes after the others that are ready with it.
    if (lastReady)
        queue(last);
    {
        CtqSingleLock lock(m_ScheduleLock);
        if (!m_RunQueue.empty())
            SetEvent(m_BlockReadyEvent);
    }
    m_SchedulingTrace = false;
}

bool CvxwExecutionEngine::IsBlockReadyToExecute(CvxwEBlock* block)
{
    if (!block)
        return false;
    if (m_ExecutingBlocks.find(block) != m_ExecutingBlocks.end())
        return false;
    if (m_ExecuteOnlyOnceBlocks.find(block) != m_ExecuteOnlyOnceBlocks.end())
        return false;
    {
        CtqSingleLock lock(m_ScheduleLock);
        for (const auto& queued : m_RunQueue)
            if (queued.get() == block)
                return false;
    }
    if (!block->IsReadyToExecute())
        return false;
    CvxwExecutionCluster* cluster = ClusterAt(block->m_ExecutionClusterID);
    if (!cluster || cluster->m_InProgressBlocks.count(block))
        return false;
    CtqSingleLock lock(m_ReconfigureLock);
    return !HasPendingReconfigureFor(block);
}

void CvxwExecutionEngine::UnQueueRunnableBlockOf(CvxwEBlock* block, bool full)
{
    AssertTaskLocked(u"Task not locked.");
    if (!block)
        return;
    CtqComPtr<CvxwEBlock> held(block);
    if (full) {
        CtqComPtr<CvxwEBlock> released;
        CtqSingleLock lock(m_EngineLock);
        const auto it = m_ChangedBlocks.find(block);
        if (it != m_ChangedBlocks.end()) {
            released = *it;
            m_ChangedBlocks.erase(it);
        }
    }
    if (!IsCurrentlyExecuting(false))
        return;
    bool removed = false;
    {
        CtqComPtr<CvxwEBlock> released;
        CtqSingleLock lock(m_ScheduleLock);
        const auto it = std::find_if(m_RunQueue.begin(), m_RunQueue.end(),
                                     [&](const CtqComPtr<CvxwEBlock>& queued) { return queued.get() == block; });
        if (it != m_RunQueue.end()) {
            released = std::move(*it);
            m_RunQueue.erase(it);
            removed = true;
            if (m_RunQueue.empty())
                ResetEvent(m_BlockReadyEvent);
        }
    }
    if (removed && vxwTraceExecutionFlow())
        VXW_TRACE(u"Block was removed from run queue: %s", block->GetDebugName().c_str());
    if (!full)
        return;

    if (RemoveEngineEventOf(block) && vxwTraceExecutionFlow())
        VXW_TRACE(u"Unqueued block was removed from pending execution events: %s", block->GetDebugName().c_str());
    if (CvxwExecutionCluster* cluster = ClusterAt(block->m_ExecutionClusterID, u"Invalid Execution Cluster ID"))
        if (cluster->m_InProgressBlocks.erase(block) && vxwTraceExecutionFlow())
            VXW_TRACE(u"Unqueued block was removed from inporgress cluster: %s", block->GetDebugName().c_str());
    const auto executing = m_ExecutingBlocks.find(block);
    if (executing != m_ExecutingBlocks.end())
        m_ExecutingBlocks.erase(executing);

    // The block's part of the iteration is undone.
    block->ClusterExecutionCompletePass1(false, 0);
    block->ClusterExecutionCompletePass2(false, 0);
    block->m_ExecuteComplete = false;
    block->m_IterationCompleteMark = false;
    // Traces, and takes the block out of the queue again when it now waits for a block.
    block->SetCurrentRunDependencies(false);
    block->ResetCommitInitiate(false, false);

    if (block->IsInErrorState())
        RequestStatusReconfigure(block);
}

void CvxwExecutionEngine::RequestStatusReconfigure(CvxwEBlock* block)
{
    if (!m_Continuous.load())
        return;
    {
        CtqSingleLock lock(m_ReconfigureLock);
        AddPendingReconfigure(2, block, 0xC0, nullptr, 0);
    }
    SetEvent(m_EventQueuedEvent);
}

void CvxwExecutionEngine::AddExecutionTimerFor(CvxwEBlock* block, uint32_t milliseconds)
{
    AssertTaskLocked(u"Task not locked");
    if (block)
        AddTimerOf(block->GetElementIdentity(), milliseconds);
}

void CvxwExecutionEngine::AddTimerOf(IUnknown* identity, uint32_t milliseconds)
{
    CtqComPtr<IUnknown> held(identity);
    RemoveTimerOf(identity);
    const ULONGLONG deadline = GetTickCount64() + std::max<uint32_t>(milliseconds, 1);
    CtqSingleLock lock(m_ScheduleLock);
    // A multimap places the new entry after the ones with the same deadline.
    m_Timers.emplace(deadline, std::move(held));
}

void CvxwExecutionEngine::RemoveExecutionTimerFor(CvxwEBlock* block)
{
    AssertTaskLocked(u"Task not locked");
    if (!block)
        return;
    RemoveTimerOf(block->GetElementIdentity());
}

void CvxwExecutionEngine::RemoveTimerOf(IUnknown* identity)
{
    CtqComPtr<IUnknown> released;
    CtqSingleLock lock(m_ScheduleLock);
    for (auto it = m_Timers.begin(); it != m_Timers.end(); ++it)
        if (it->second.get() == identity) {
            released = std::move(it->second);
            m_Timers.erase(it);
            return;
        }
}

void CvxwExecutionEngine::SimulateExecutionCycleOf(CvxwEBlock* block)
{
    AssertTaskLocked(u"Task not locked");
    if (!block)
        return;
    if (vxwTraceExecutionFlow())
        VXW_TRACE(u"Simulating Block Execution: %s, index: %d", block->GetNameText().c_str(),
                  static_cast<int>(m_WorkArea && m_WorkArea->m_BlockList ? m_WorkArea->m_BlockList->GetBlockIndex(block)
                                                                         : 0));
    VXW_ASSERT_EXPR_FMT(u"m_ExecutingBlocks.find(block) == m_ExecutingBlocks.end()",
                        m_ExecutingBlocks.find(block) == m_ExecutingBlocks.end(), u"Block is already executing.\n   %s",
                        block->GetDebugName().c_str());
    m_ExecutingBlocks.insert(CtqComPtr<CvxwEBlock>(block));
    block->Execute(kSimulatedExecution, 0, static_cast<ULONG>(reinterpret_cast<uintptr_t>(m_StopEvent)));
    TakeBlockExecutionLock(block);
    // Queues the completion and gives the execution lock back.
    BlockAsyncExecuteComplete(block->GetElementIdentity(), true);
}

bool CvxwExecutionEngine::LoopContainsChangedBlock(CvxwEBlock* block)
{
    if (!block)
        return false;
    vxwBlockRefSet changed;
    {
        CtqSingleLock lock(m_EngineLock);
        changed = m_ChangedBlocks;
    }
    for (const auto& candidate : changed)
        if (candidate && block->LoopsBlock(candidate.get()))
            return true;
    return false;
}

void CvxwExecutionEngine::TakeBlockExecutionLock(CvxwEBlock* block)
{
    if (!block)
        return;
    uint32_t failedTries = 0;
    for (;;) {
        // An asynchronous execution may wait for the task; the block's pending waits get their
        // turn between tries.
        if (!block->IsAsyncBusy()) {
            block->TakeExecutionLock(INFINITE);
            return;
        }
        if (block->TakeExecutionLock(kAsyncLockTry))
            return;
        block->NotifyExecutionWait(++failedTries);
    }
}

CtqComPtr<CvxwEBlock> CvxwExecutionEngine::PopRunQueue()
{
    CtqSingleLock lock(m_ScheduleLock);
    if (m_RunQueue.empty())
        return nullptr;
    CtqComPtr<CvxwEBlock> block = std::move(m_RunQueue.front());
    m_RunQueue.pop_front();
    if (m_RunQueue.empty())
        ResetEvent(m_BlockReadyEvent);
    return block;
}

bool CvxwExecutionEngine::RunQueueEmpty()
{
    CtqSingleLock lock(m_ScheduleLock);
    return m_RunQueue.empty();
}

DWORD CvxwExecutionEngine::NextTimerDelay()
{
    CtqSingleLock lock(m_ScheduleLock);
    if (m_Timers.empty())
        return INFINITE;
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG deadline = m_Timers.begin()->first;
    if (deadline <= now)
        return 1;
    return static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
}

void CvxwExecutionEngine::TakeDueTimers()
{
    std::vector<CtqComPtr<IUnknown>> released;
    CtqSingleLock lock(m_ScheduleLock);
    const ULONGLONG now = GetTickCount64();
    const auto end = m_Timers.upper_bound(now);
    for (auto it = m_Timers.begin(); it != end; ++it)
        released.push_back(std::move(it->second));
    m_Timers.erase(m_Timers.begin(), end);
}

void CvxwExecutionEngine::AddExecutionTimer(IUnknown* object, uint32_t milliseconds)
{
    if (const CtqComPtr<CvxwEBlock> block = BlockOf(object)) {
        AddExecutionTimerFor(block.get(), milliseconds);
        return;
    }
    // A logged data that nobody consumes: its timer wakes the run for the next playback step.
    AssertTaskLocked(u"Task not locked");
    if (const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(object))
        AddTimerOf(data->GetElementIdentity(), milliseconds);
}

void CvxwExecutionEngine::RemoveExecutionTimer(IUnknown* object)
{
    if (const CtqComPtr<CvxwEBlock> block = BlockOf(object))
        RemoveExecutionTimerFor(block.get());
    else if (const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(object))
        RemoveTimerOf(data->GetElementIdentity());
}

void CvxwExecutionEngine::UnQueueRunnableBlock(IUnknown* block, bool full)
{
    UnQueueRunnableBlockOf(BlockOf(block).get(), full);
}

bool CvxwExecutionEngine::AreAllBlocksInClusterSimulatingExecution(uint32_t clusterID)
{
    AssertTaskLocked(u"Task not locked");
    CvxwExecutionCluster* cluster = ClusterAt(clusterID);
    if (!cluster)
        return false;
    for (CvxwEBlock* member : cluster->m_Blocks)
        if (!member->m_ExecutedOnce || !member->m_JustSimulated)
            return false;
    return true;
}

void CvxwExecutionEngine::SimulateExecutionCycle(IUnknown* block)
{
    SimulateExecutionCycleOf(BlockOf(block).get());
}
