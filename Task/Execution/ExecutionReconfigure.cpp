// Reconfiguration while a continuous run goes on: a change that needs a block to reconfigure itself
// is recorded here by whichever thread made it and applied by the run between two blocks; the
// reconfiguration may widen to the block's producers, consumers, cluster or loop, and the blocks
// it restarts take part in the iteration that is running.
#include <Task/Execution/ExecutionEngine.h>

#include <objbase.h>

#include <Task/Data/EData.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/ExecutionTrace.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// Kinds of a pending reconfiguration.
constexpr uint32_t kKindChange = 1;
// Given to blocks that another block's reconfiguration pulls in. It ranks below kKindChange, which
// replaces it when both are asked for the same block.
constexpr uint32_t kKindWidened = 2;
constexpr uint32_t kKindImmediate = 3;
// The block's Reconfigure is not called for this kind, so just the flags recorded with the entry
// decide what follows.
constexpr uint32_t kKindRebuild = 5;
// Its flags.
constexpr uint32_t kFlagRestart = 0x1;
constexpr uint32_t kFlagAnotherPass = 0x2;
constexpr uint32_t kFlagProducers = 0x4;
constexpr uint32_t kFlagConsumers = 0x8;
// Without this flag the array a block hands back from Reconfigure is released but its entries are
// not used.
constexpr uint32_t kFlagNamedBlocks = 0x20;
constexpr uint32_t kFlagCluster = 0x40;
constexpr uint32_t kFlagSettle = 0x80;
// What the run waits at the end of a reconfiguration that asked to settle.
constexpr DWORD kSettleMilliseconds = 100;

}  // namespace

// Gives null both for an object that BlockOf cannot resolve and for a block of another work area,
// so callers drop either with one test.
CtqComPtr<CvxwEBlock> CvxwExecutionEngine::OwnBlockOf(IUnknown* identity)
{
    CtqComPtr<CvxwEBlock> block = BlockOf(identity);
    if (block && block->m_WorkArea != m_WorkArea)
        return nullptr;
    return block;
}

// Merges a request into the single entry kept per block. It takes no lock itself; its callers here
// hold m_ReconfigureLock, which guards both m_PendingReconfigures and m_ReconfiguringBlocks.
void CvxwExecutionEngine::AddPendingReconfigure(uint32_t kind, CvxwEBlock* block, uint32_t flags,
                                                IUnknown* const* blocks, uint32_t count)
{
    // ProcessPendingReconfigures fences a block before it calls the block's Reconfigure. A change
    // reported from inside that call ends here, otherwise the block would queue itself again and
    // again.
    if (m_ReconfiguringBlocks.find(block) != m_ReconfiguringBlocks.end())
        return;
    vxwBlockRefSet given;
    if (blocks) {
        for (uint32_t i = 0; i < count; ++i) {
            if (!blocks[i]) {
                given.insert(CtqComPtr<CvxwEBlock>());
                continue;
            }
            // Only a block of this page is ever reconfigured here.
            if (CtqComPtr<CvxwEBlock> own = OwnBlockOf(blocks[i]))
                given.insert(std::move(own));
        }
    }
    auto entry = m_PendingReconfigures.find(block);
    if (entry == m_PendingReconfigures.end()) {
        // The key holds a reference, so the block outlives the wait until the run gets to the
        // entry.
        vxwPendingReconfigure& added = m_PendingReconfigures[CtqComPtr<CvxwEBlock>(block)];
        added.kind = kind;
        added.flags = flags;
        added.blocks = std::move(given);
        return;
    }
    vxwPendingReconfigure& pending = entry->second;
    // Flags add up whichever kind wins: a restart (0x1) followed by a consumers request (0x8)
    // leaves 0x9.
    pending.flags |= flags;
    // The kind moves only towards the stronger one: 3 and 4 give way to 2 or 1, and 2 gives way to
    // 1. Requests of kind 3, 2, 3 and 1 for one block therefore leave 3, 2, 2 and 1 in turn. A 5
    // that comes later does not displace 1 to 4.
    switch (pending.kind) {
    case 0:
        pending.kind = kind;
        break;
    case kKindWidened:
        if (kind == kKindChange)
            pending.kind = kind;
        break;
    case kKindImmediate:
    case 4:
        if (kind == kKindChange || kind == kKindWidened)
            pending.kind = kind;
        break;
    default:
        // 1 and 5 keep their kind.
        break;
    }
    pending.blocks.insert(given.begin(), given.end());
}

// Unlike AddPendingReconfigure this merges nothing: an entry that exists keeps its kind and its
// flags, and the new flags are dropped. It does not look at the fence and takes no lock, so the
// caller must hold m_ReconfigureLock.
void CvxwExecutionEngine::InsertPendingReconfigure(CvxwEBlock* block, uint32_t flags)
{
    if (m_PendingReconfigures.find(block) != m_PendingReconfigures.end())
        return;
    vxwPendingReconfigure& added = m_PendingReconfigures[CtqComPtr<CvxwEBlock>(block)];
    added.kind = kKindChange;
    added.flags = flags;
}

bool CvxwExecutionEngine::HasPendingReconfigures()
{
    return !m_PendingReconfigures.empty();
}

bool CvxwExecutionEngine::HasPendingReconfigureFor(CvxwEBlock* block)
{
    return m_PendingReconfigures.find(block) != m_PendingReconfigures.end();
}

// Records the same kind and flags for each block given. Outside a continuous run nothing is
// recorded unless the caller forces it.
void CvxwExecutionEngine::AddPendingReconfigures(uint32_t kind, uint32_t flags, IUnknown* const* blocks,
                                                 uint32_t count, bool force)
{
    if (!m_Continuous.load() && !force)
        return;
    {
        CtqSingleLock lock(m_ReconfigureLock);
        if (blocks) {
            for (uint32_t i = 0; i < count; ++i) {
                if (!blocks[i]) {
                    // A null entry is recorded under the null key; ProcessPendingReconfigures
                    // takes it out and passes over it.
                    AddPendingReconfigure(kind, nullptr, flags, nullptr, 0);
                    continue;
                }
                if (const CtqComPtr<CvxwEBlock> block = OwnBlockOf(blocks[i]))
                    AddPendingReconfigure(kind, block.get(), flags, nullptr, 0);
            }
        }
    }
    // Set once the lock is left, so the run thread it wakes from WaitForReadyBlock does not at
    // once block on m_ReconfigureLock.
    SetEvent(m_EventQueuedEvent);
}

// Records one block together with the blocks it names. No event is set here: WaitForReadyBlock
// looks for pending entries before it waits, and the block loop applies them before it picks the
// next block.
void CvxwExecutionEngine::UpdateBlockInCluster(uint32_t kind, IUnknown* identity, ULONG flags,
                                               IUnknown* const* blocks, ULONG count)
{
    if (!m_Continuous.load())
        return;
    const CtqComPtr<CvxwEBlock> block = OwnBlockOf(identity);
    if (!block)
        return;
    CtqSingleLock lock(m_ReconfigureLock);
    AddPendingReconfigure(kind, block.get(), flags, blocks, count);
}

// Works on a map of its own in the caller's thread and leaves m_PendingReconfigures alone. Being
// immediate, it restarts no loop or cluster and asks for no further pass. The caller must hold the
// task lock.
void CvxwExecutionEngine::ReconfigureBlocks(uint32_t, const std::set<IUnknown*>& blocks, bool)
{
    AssertTaskLocked(u"Task not locked");
    vxwPendingReconfigureMap map;
    for (IUnknown* identity : blocks)
        if (CtqComPtr<CvxwEBlock> block = OwnBlockOf(identity))
            map[block].kind = kKindImmediate;
    ProcessPendingReconfigures(&map, true);
}

// Goes down through nested loops and adds each block it meets to the restart. The entered set ends
// the recursion when a block is reached a second time, for example through a loop that leads back
// to itself.
void CvxwExecutionEngine::AddLoopToRestart(CvxwEBlock* loop, vxwBlockRefSet& restart, std::set<CvxwEBlock*>& entered)
{
    if (!loop || !entered.insert(loop).second)
        return;
    loop->m_RemainingLoopedBlocks.clear();
    if (restart.find(loop) == restart.end()) {
        // Taking the lock and giving it back at once waits for an execution still under way. A
        // block already in the restart set was waited for when it was put there.
        TakeBlockExecutionLock(loop);
        loop->ReleaseExecutionLock();
        restart.insert(CtqComPtr<CvxwEBlock>(loop));
    }
    {
        // A block restarted as part of its loop is fenced like the others for the rest of the call.
        CtqSingleLock lock(m_ReconfigureLock);
        m_ReconfiguringBlocks.insert(CtqComPtr<CvxwEBlock>(loop));
    }
    for (CvxwEBlock* looped : loop->GetLoopedBlocks())
        AddLoopToRestart(looped, restart, entered);
}

// Works through a list that grows as blocks widen their reconfiguration, and restarts the
// collected blocks together at the end. With a map given it works on a copy; without one it takes
// over what is pending.
void CvxwExecutionEngine::ProcessPendingReconfigures(const vxwPendingReconfigureMap* map, bool immediate)
{
    AssertTaskLocked(u"Task not locked");
    vxwPendingReconfigureMap work;
    if (map) {
        work = *map;
    } else {
        CtqSingleLock lock(m_ReconfigureLock);
        // The swap leaves an empty map behind, so a request that arrives from here on is kept for
        // the next call instead of being mixed into this one.
        work.swap(m_PendingReconfigures);
    }
    if (work.empty())
        return;

    VXW_TRACE(u"Starting a reconfigure");
    const bool trace = vxwTraceExecutionFlow();
    vxwBlockRefSet restart;
    bool settle = false;
    bool notify = false;
    const auto fence = [this](CvxwEBlock* block) {
        CtqSingleLock lock(m_ReconfigureLock);
        m_ReconfiguringBlocks.insert(CtqComPtr<CvxwEBlock>(block));
    };
    const auto fenced = [this](CvxwEBlock* block) {
        CtqSingleLock lock(m_ReconfigureLock);
        return m_ReconfiguringBlocks.find(block) != m_ReconfiguringBlocks.end();
    };

    while (!work.empty()) {
        // With a stop requested, the reconfigured blocks get a new pass: RunNormal finds
        // m_RestartRequested after this one and, unless a pass is pending anyway, withdraws the
        // stop request. It goes round again only while m_Stop is clear.
        if (m_StopRequested.load())
            m_RestartRequested = true;
        // Taken out before the erase destroys the entry; the reference keeps the block alive for
        // this round.
        const CtqComPtr<CvxwEBlock> block = work.begin()->first;
        const uint32_t kind = work.begin()->second.kind;
        uint32_t flags = work.begin()->second.flags;
        vxwBlockRefSet affected = work.begin()->second.blocks;
        work.erase(work.begin());
        if (!block || block->IsDeleted() == S_OK)
            continue;
        if (trace)
            VXW_TRACE(u"Reconfiguring block: %s", block->GetDebugName().c_str());
        TakeBlockExecutionLock(block.get());
        block->ReleaseExecutionLock();
        fence(block.get());

        HRESULT result = S_OK;
        IvxwEBlock** returned = nullptr;
        ULONG returnedCount = 0;
        if (kind != kKindRebuild) {
            ULONG answered = 0;
            // The addresses of the two out variables travel as integers. The answered flags join
            // those recorded with the request, so either side can ask for a restart or for
            // widening.
            result = block->Reconfigure(kind, &answered, reinterpret_cast<ULONG_PTR>(&returned),
                                        reinterpret_cast<ULONG_PTR>(&returnedCount));
            flags |= answered;
        }
        if (kind == kKindChange)
            notify = true;
        // A block inside a loop restarts from its controller, so the whole loop starts over; a
        // loop block without a controller restarts itself and the blocks it loops.
        if (!immediate && (kind == kKindChange || kind == kKindWidened) &&
            (block->m_LoopController || !block->GetLoopedBlocks().empty())) {
            VXW_TRACE(u"Restarting Loop Containing: %s", block->GetDebugName().c_str());
            std::set<CvxwEBlock*> entered;
            AddLoopToRestart(block->m_LoopController ? block->m_LoopController : block.get(), restart, entered);
        }
        // The plug-in's array is task memory: every entry is released and the array freed, whatever
        // the flags say; a null array with a count counts as empty.
        if (returned) {
            for (ULONG i = 0; i < returnedCount; ++i) {
                if (flags & kFlagNamedBlocks) {
                    if (!returned[i])
                        affected.insert(CtqComPtr<CvxwEBlock>());
                    else if (CtqComPtr<CvxwEBlock> named = OwnBlockOf(returned[i]))
                        affected.insert(std::move(named));
                }
                if (returned[i])
                    returned[i]->Release();
            }
            CoTaskMemFree(returned);
        }
        // A success code other than S_OK, such as S_FALSE, restarts the block just as a failure
        // does.
        if (result != S_OK || (flags & kFlagRestart))
            restart.insert(block);
        // The other members are restarted without being reconfigured. The fence keeps later
        // widening from adding them to the work, though a member already waiting there is still
        // processed.
        if (!immediate && (flags & kFlagCluster)) {
            const uint32_t cluster = block->m_ExecutionClusterID;
            for (const auto& member : ListedBlocks()) {
                if (member->m_ExecutionClusterID != cluster)
                    continue;
                TakeBlockExecutionLock(member.get());
                member->ReleaseExecutionLock();
                fence(member.get());
                restart.insert(member);
            }
        }
        if (flags & kFlagSettle)
            settle = true;
        if (!immediate && (flags & kFlagAnotherPass))
            m_PassPending = true;
        if (flags & kFlagProducers) {
            std::vector<CtqComPtr<CvxwEData>> inputs;
            {
                // The inputs are copied so that their owners are looked up without the block's
                // lock.
                CtqSingleLock lock(block->m_BlockLock);
                inputs = block->m_Inputs;
            }
            // A producer on another page (an input taken across pages) belongs to that page's engine.
            for (const auto& input : inputs) {
                CvxwEBlock* owner = input ? CvxwEData::GetTopLevelOwner(input.get()) : nullptr;
                if (owner && owner->m_WorkArea == m_WorkArea)
                    affected.insert(CtqComPtr<CvxwEBlock>(owner));
            }
        }
        if (flags & kFlagConsumers) {
            vxwOutputDataTree tree;
            block->GetOutputDataUsers(tree);
            for (const auto& data : tree.allData) {
                if (!data)
                    continue;
                std::set<IUnknown*> consumers;
                data->GetConsumers(consumers, true);
                for (IUnknown* consumer : consumers)
                    if (CtqComPtr<CvxwEBlock> user = OwnBlockOf(consumer))
                        affected.insert(std::move(user));
            }
        }
        // This test is what ends the loop: a block enters the work once at most through widening.
        // If A names B and B names A, A is already fenced when B is processed and is not added
        // again.
        for (const auto& other : affected) {
            if (fenced(other.get()) || work.find(other.get()) != work.end())
                continue;
            work[other].kind = kKindWidened;
        }
    }

    // Another pass prepares every block anew: nothing is restarted for it here.
    if (!m_PassPending.load())
        RestartReconfiguredBlocks(restart);

    if (settle)
        Sleep(kSettleMilliseconds);
    // The restart took blocks out of the run queue and set up their dependencies anew, so those
    // that can run now are queued here rather than at the next timer.
    QueueRunnableBlocks(nullptr);
    {
        // Declared before the lock, so the last references to blocks are dropped after it is left.
        // The fence lifts for all blocks at once, and changes to them are recorded again from
        // here.
        vxwBlockRefSet released;
        CtqSingleLock lock(m_ReconfigureLock);
        released.swap(m_ReconfiguringBlocks);
        lock.Unlock();
    }
    if (notify)
        NotifyTaskExecuted(0xFFFFFFFF, false, 0);
    VXW_TRACE(u"Exit Reconfigure");
}

// Brings the blocks through the end and the start of a run while the others go on, in the order
// PrepareRun keeps: query, pre-execution, export, dependencies, commit. Each step covers the
// blocks before the next one begins.
void CvxwExecutionEngine::RestartReconfiguredBlocks(const vxwBlockRefSet& restart)
{
    const bool trace = vxwTraceExecutionFlow();
    const DWORD reasons = CurrentReasons() | kReasonBlockChanged | kReasonReconfigured;
    VXW_TRACE(u"Restating %d blocks", static_cast<int>(restart.size()));
    for (const auto& block : restart) {
        // Out of the queue first, so that the run does not pick a block that has been
        // post-executed.
        UnQueueRunnableBlockOf(block.get(), true);
        if (trace)
            VXW_TRACE(u"Reconfigure Post Executing block: %s", block->GetDebugName().c_str());
        block->PostExecute(reasons);
    }
    if (restart.empty())
        return;
    // A refusal of the session items ends the restart without stopping the run: the blocks stay
    // post-executed and out of the schedule.
    CvxwSessionManager* session = m_WorkArea ? m_WorkArea->GetSessionManager() : nullptr;
    if (session && FAILED(session->NotifyPreExecuteQuery(reasons)))
        return;
    bool failed = false;
    for (const auto& block : restart) {
        if (trace)
            VXW_TRACE(u"Reconfigure PreExecuting block: %s", block->GetDebugName().c_str());
        // A block whose dependency flags fail the check is not pre-executed, yet the session is
        // still told about it below.
        if (block->CheckDependencyFlags()) {
            const HRESULT pre = block->PreExecute(reasons, nullptr, nullptr);
            if (FAILED(pre)) {
                // As a failing block does: the run stops; the others are still pre-executed.
                failed = true;
                {
                    CtqSingleLock lock(m_EngineLock);
                    // The flag ends the loops that test it; the event wakes a wait that is already
                    // under way.
                    m_Stop = true;
                    SetEvent(m_StopEvent);
                }
                VXW_TRACE(u"Pre-Execute of restart blocks (CvxwExecutionEngine::ProcessPendingReconfigures) failed: %d",
                          static_cast<int>(pre));
                continue;
            }
        }
        const HRESULT query = session ? session->NotifyPreExecuteBlock(reasons, block->GetElementIdentity()) : S_OK;
        if (FAILED(query))
            VXW_TRACE(u"Pre-Execute failed: %d", static_cast<int>(query));
    }
    if (failed)
        return;
    if (session && FAILED(session->NotifyPreExecute(reasons)))
        return;
    // The first failed export ends the exporting, but the dependencies are still restored and the
    // devices committed for the whole set.
    bool exported = true;
    for (const auto& block : restart) {
        const HRESULT hr = block->ExportSharedResources(reasons);
        if (FAILED(hr)) {
            VXW_TRACE(u"ExportShared Resources failed: %d", static_cast<int>(hr));
            exported = false;
            break;
        }
    }
    for (const auto& block : restart)
        block->RestoreExecutionStageDependencies();
    for (const auto& block : restart)
        block->DoCommitDevicesIfPossible();
    // After a failed export no block waits for its run dependencies again.
    if (exported)
        for (const auto& block : restart)
            block->SetCurrentRunDependencies(true);
}
