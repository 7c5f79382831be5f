// The framework block's loops and execution clusters: who controls whom, how the completion of one
// block reaches the blocks that wait for it, when a loop iteration is complete and how the next one
// is re-armed, the numbering of execution clusters and loop sub-clusters, and the operations the
// engine calls at the end of a cluster iteration.
//
// Everything here runs on the engine's execute thread, or on the thread that rebuilds the clusters,
// with the task locked. The block lock guards the collections other threads read (the looped
// blocks, the pending waits, the inputs and outputs); no other block's lock is taken while it is
// held, and requests and plug-ins are called after it is released.
#include <Task/Elements/EBlock.h>

#include <vector>

#include <objbase.h>

#include <Task/Elements/BlockList.h>
#include <Task/Elements/EParamData.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Execution/ExecutionTrace.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// Tested against BehaviorFlags(). Only a block with this bit pre-executes and post-executes its
// sequence neighbours: on its own completion, between loop iterations and at the end of a cluster
// iteration.
constexpr ULONG kBehaviorSequenced = 0x20;
// Bits of LoopControllerFlags(). A pre-structure controller executes before the blocks it loops,
// so its iteration ends when the last of them completes; a post-structure one executes after them,
// so its own completion ends the iteration.
constexpr uint32_t kPreStructureController = 0x10000;
constexpr uint32_t kPostStructureController = 0x20000;
// Bit in the SequencingFlags() of a block that ties it to the block listed just before it, so that
// both share a cluster.
constexpr ULONG kSeqPrevious = 0x1;
// The answer a pending wait gets when its block completed with changed data.
constexpr ULONG kWaitCompleted = 1;
// The engine's reconfiguration of looped blocks whose parameters are bound to their controller's
// outputs.
constexpr uint32_t kReconfigureLoop = 3;

using BlockSet = std::set<CvxwEBlock*>;

IvxwEBlock* AsEBlock(CvxwEBlock* block)
{
    // Going through IvxwEBlock10 names one base path to IvxwEBlock, so the same block yields the
    // same interface pointer in each array and out parameter filled here.
    return static_cast<IvxwEBlock10*>(block);
}

// The blocks in the order of the work area's list; blocks no longer listed are left out.
std::vector<CvxwEBlock*> InListOrder(CvxwWorkArea* area, const BlockSet& blocks)
{
    std::vector<CvxwEBlock*> out;
    if (blocks.empty())
        return out;
    // Without a work area or a list the blocks come in the order of the set, by address, and none
    // is left out.
    if (area && area->m_BlockList)
        area->m_BlockList->GetBlocksInListOrder(blocks, out);
    else
        out.assign(blocks.begin(), blocks.end());
    return out;
}

// The work area's blocks, each referenced, taken under the list's lock.
std::vector<CtqComPtr<CvxwEBlock>> ListCopy(CvxwWorkArea* area)
{
    return area && area->m_BlockList ? area->m_BlockList->Snapshot() : std::vector<CtqComPtr<CvxwEBlock>>();
}

// A task-allocator array of the blocks' IvxwEBlock, one reference each; null and 0 for none.
HRESULT ToBlockArray(const std::vector<CvxwEBlock*>& blocks, IvxwEBlock*** array, ULONG* count)
{
    *array = nullptr;
    *count = 0;
    if (blocks.empty())
        return S_OK;
    auto* out = static_cast<IvxwEBlock**>(CoTaskMemAlloc(sizeof(IvxwEBlock*) * blocks.size()));
    if (!out)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < blocks.size(); ++i) {
        out[i] = AsEBlock(blocks[i]);
        // This reference belongs to the caller, who releases each entry and frees the array with
        // CoTaskMemFree. The input must hold no null pointer, as each entry is used unchecked.
        out[i]->AddRef();
    }
    *array = out;
    *count = static_cast<ULONG>(blocks.size());
    return S_OK;
}

// The blocks whose identities are among the consumers, referenced; other consumers are skipped.
std::vector<CtqComPtr<CvxwEBlock>> BlocksOf(const std::set<IUnknown*>& consumers)
{
    std::vector<CtqComPtr<CvxwEBlock>> out;
    for (IUnknown* consumer : consumers)
        if (CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(consumer))
            out.push_back(block);
    return out;
}

// The blocks that registered a callback with the event: the ones waiting for that stage.
std::vector<CtqComPtr<CvxwEBlock>> WaitingBlocks(CvxwBlockExecutionStageEvent* event)
{
    std::vector<CtqComPtr<CvxwEBlock>> out;
    IvxwExecutionEventCallback** callbacks = nullptr;
    ULONG count = 0;
    if (!event || FAILED(event->GetListeners(&callbacks, &count)) || !callbacks)
        return out;
    // The array and one reference on each entry are handed over by GetListeners. Each callback is
    // therefore released whether or not it belongs to a block, and the array is freed at the end.
    for (ULONG i = 0; i < count; ++i) {
        if (!callbacks[i])
            continue;
        if (CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(callbacks[i]))
            out.push_back(block);
        callbacks[i]->Release();
    }
    CoTaskMemFree(callbacks);
    return out;
}

// The blocks whose stage events one stage of the block waits for. The set holds the events, not
// their blocks: an event whose block has gone names none and is skipped.
std::vector<CvxwEBlock*> StageSetBlocks(const CvxwEBlock::StageDependencySet& set)
{
    // Unlike WaitingBlocks, the result holds plain pointers without references.
    std::vector<CvxwEBlock*> out;
    for (const auto& entry : set)
        if (CvxwEBlock* block = CvxwEBlock::BlockOfStageEvent(entry.first, nullptr))
            out.push_back(block);
    return out;
}

// Whether a stage link from one block to another joins their clusters in the pass.
bool CrossesStageLink(CvxwEBlock* from, CvxwEBlock* to, bool second)
{
    // The second pass, which numbers the extended clusters, follows every stage link. In the first
    // pass the mode of the block the walk comes from decides: 0 joins, 2 joins only within the
    // same execution context, any other value does not. The answer can thus depend on the
    // direction: from a block of mode 0 to one of mode 1 the link joins, the other way round it
    // does not.
    if (second)
        return true;
    switch (from->m_StageClusterMode) {
    case 0:
        return true;
    case 2:
        return from->ExecutionContext() == to->ExecutionContext();
    default:
        return false;
    }
}

bool IsLoopController(CvxwEBlock* block)
{
    return (block->LoopControllerFlags() & (kPreStructureController | kPostStructureController)) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loop membership

bool CvxwEBlock::SetLoopController(CvxwEBlock* controller)
{
    // The checks of the list order run only while the execution flow is traced. The refusal of a
    // closed chain further down does not depend on them.
    if (vxwTraceExecutionFlow()) {
        VXW_TRACE(u"Changing loop controller of block: %s, to %s", GetDebugName().c_str(),
                  controller ? controller->GetDebugName().c_str() : u"NULL");
        VXW_ASSERT_EXPR(u"block != this", controller != this, u"Block cannot be loop controller for itself");
        CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr;
        if (controller && controller != this && list && list->ContainsBlock(this) && list->ContainsBlock(controller)) {
            const uint32_t mine = list->GetBlockIndex(this);
            const uint32_t theirs = list->GetBlockIndex(controller);
            if (controller->IsPostStructureLoopController())
                VXW_ASSERT(theirs > mine, u"Post Structure Loop controller must be after block in sequence.");
            if (controller->IsPreStructureLoopController())
                VXW_ASSERT(theirs < mine, u"Pre Structure Loop controller must be before block in sequence.");
        }
    }
    // A closed chain would send every walk over the loops round it for ever.
    if (controller == this || (controller && controller->IsLoopControlledBy(this)))
        return false;

    // The old controller's set, the own pointer and the new controller's set change one after the
    // other, each under the lock of the block that owns it. No two block locks are nested, so two
    // threads working on the same pair of blocks cannot block each other here.
    CvxwEBlock* const old = m_LoopController;
    if (old) {
        {
            CtqSingleLock lock(old->m_BlockLock);
            old->m_LoopedBlocks.erase(this);
        }
        if (m_Task)
            m_Task->AddInvalidDataUser(old->GetElementIdentity());
    }
    {
        CtqSingleLock lock(m_BlockLock);
        m_LoopController = controller;
    }
    if (controller) {
        CtqSingleLock lock(controller->m_BlockLock);
        controller->m_LoopedBlocks.insert(this);
    }
    if (m_Task)
        m_Task->AddInvalidDataUser(GetElementIdentity());

    IvxwBlockEngine* engine = Engine();
    // MarkLoopExecuted reports looped blocks to the engine when their loop ends, by walking down
    // from the controller. A block that leaves its loop during a run after it has completed is no
    // longer reached from the old controller, so it is reported here.
    if (engine && engine->IsExecuting() && old && m_ExecuteComplete) {
        if (vxwTraceExecutionFlow())
            VXW_TRACE(u"Setting now non loop controlled block to executed");
        engine->AddToExecuted(GetElementIdentity());
    }
    return true;
}

// Walks up the chain, so indirect controllers count as well: if A loops B and B loops C, then C is
// controlled by B and by A. A block does not count as controlled by itself. The seen set ends the
// walk should the chain ever be closed.
bool CvxwEBlock::IsLoopControlledBy(CvxwEBlock* block)
{
    if (!block)
        return false;
    BlockSet seen;
    for (CvxwEBlock* c = m_LoopController; c && seen.insert(c).second; c = c->m_LoopController)
        if (c == block)
            return true;
    return false;
}

STDMETHODIMP CvxwEBlock::IsLoopControlledBy(IvxwEBlock* block)
{
    // An object that does not resolve to a block gives S_FALSE, the same answer as a block that is
    // no controller of this one.
    CtqComPtr<CvxwEBlock> other = FromUnknown(block);
    return other && IsLoopControlledBy(other.get()) ? S_OK : S_FALSE;
}

bool CvxwEBlock::LoopsBlock(CvxwEBlock* block)
{
    BlockSet visited;
    return LoopsBlock(block, visited);
}

// The downward counterpart of IsLoopControlledBy. The directly looped blocks are tested first,
// then each is searched in turn; visited makes sure that a block is searched once at most.
bool CvxwEBlock::LoopsBlock(CvxwEBlock* block, BlockSet& visited)
{
    if (!block || !visited.insert(this).second)
        return false;
    const BlockSet looped = GetLoopedBlocks();
    if (looped.count(block))
        return true;
    for (CvxwEBlock* inner : looped)
        if (inner->LoopsBlock(block, visited))
            return true;
    return false;
}

bool CvxwEBlock::IsPreStructureLoopController()
{
    return (LoopControllerFlags() & kPreStructureController) != 0;
}

bool CvxwEBlock::IsPostStructureLoopController()
{
    return (LoopControllerFlags() & kPostStructureController) != 0;
}

std::set<CvxwEBlock*> CvxwEBlock::GetLoopedBlocks()
{
    // Returns a copy, so that callers can call into the looped blocks after the lock is released
    // and a change of membership meanwhile does not invalidate their iteration.
    CtqSingleLock lock(m_BlockLock);
    return m_LoopedBlocks;
}

bool CvxwEBlock::LoopHasErrorThisRun()
{
    BlockSet visited;
    return LoopHasErrorThisRun(visited);
}

// True if this block or one looped by it at any depth is in the error state. ThisLoopComplete uses
// the answer to give up further iterations.
bool CvxwEBlock::LoopHasErrorThisRun(BlockSet& visited)
{
    if (!visited.insert(this).second)
        return false;
    if (IsInErrorState())
        return true;
    for (CvxwEBlock* block : GetLoopedBlocks())
        if (block->LoopHasErrorThisRun(visited))
            return true;
    return false;
}

// Asks this block and then its controllers upwards, stopping before below, which is not asked
// itself. With A looping B and B looping C, a call on C with A as below asks C and B. If below is
// null or not in the chain, the walk goes to the top. A stopping engine answers false, so that no
// block keeps waiting for an iteration that will not come.
bool CvxwEBlock::IsRepeatRequestedInLoopChain(CvxwEBlock* below)
{
    IvxwBlockEngine* engine = Engine();
    if (engine && engine->IsStopping())
        return false;
    BlockSet seen;
    for (CvxwEBlock* c = this; c && c != below && seen.insert(c).second; c = c->m_LoopController)
        if (c->m_LoopContinue)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Completion propagation

void CvxwEBlock::PropagateExecuteComplete(CvxwEBlock* completed, bool simulated, CvxwEBlock* origin)
{
    // A null origin reports that completed has executed. Any other origin is the controller whose
    // loop has ended, with completed being that controller or a block inside its loop. A block
    // told of its own loop completion still answers its waits, but does not go through
    // ThisExecuteComplete again.
    if (!completed)
        return;
    if (completed == this && !m_JustSimulated && !m_ExecuteWaitsForLoop && (BehaviorFlags() & kBehaviorSequenced)) {
        const std::vector<CvxwEBlock*> successors = InListOrder(m_WorkArea, m_SequenceSuccessors);
        // Two loops are needed: every successor is pre-executed before the first one exports its
        // shared resources. A simulated block, or one still waiting for a loop, leaves its
        // successors alone.
        for (CvxwEBlock* block : successors)
            block->PreExecute(m_RunReasons, nullptr, nullptr);
        for (CvxwEBlock* block : successors)
            block->ExportSharedResources(m_RunReasons);
    }

    // The waits whose data changed leave the map under the lock and are answered after it.
    std::vector<PendingWait> answered;
    {
        CtqSingleLock lock(m_BlockLock);
        const auto range = m_PendingWaits.equal_range(completed);
        for (auto it = range.first; it != range.second;) {
            // A wait registered at change count 5 stays in the map while the data still report 5
            // and is answered once they report 6. A wait without data has nothing to compare, so
            // any completion of the block answers it.
            ULONG count = 0;
            if (it->second.data)
                it->second.data->GetChangeCount(&count);
            if (it->second.data && count == it->second.counter) {
                ++it;
                continue;
            }
            // The wait is moved out before its entry is erased, and the walk goes on from the
            // iterator erase returns, since the erased one is no longer valid.
            answered.push_back(std::move(it->second));
            it = m_PendingWaits.erase(it);
        }
    }
    for (const PendingWait& wait : answered) {
        CtqComPtr<IvxwPendingWaitRequest> request;
        if (wait.request)
            wait.request->QueryInterface(tq::uuidof<IvxwPendingWaitRequest>(), reinterpret_cast<void**>(&request));
        if (request)
            request->Complete(kWaitCompleted);
    }
    // Lets go of the requests and data of the answered waits now, before the completion is passed
    // on, instead of at the end of the method.
    answered.clear();

    if (completed == this) {
        if (!origin)
            ThisExecuteComplete(simulated);
    } else {
        DependencyExecuteComplete(completed, simulated, origin);
    }
}

// Settles the block's own state after its execution. The order matters: the flags come first, then
// the completions that arrived meanwhile, then the end of the loop iteration, and the stage event
// that other blocks wait for is signalled last.
void CvxwEBlock::ThisExecuteComplete(bool simulated)
{
    IvxwBlockEngine* engine = Engine();
    // A stop withdraws the request for another iteration, and m_LoopContinueStopped remembers that
    // there was one. ThisLoopComplete repeats the test, as it is also reached from the completion
    // of a looped block, when the stop may have come later.
    if (m_LoopContinue && engine && engine->IsStopping()) {
        m_LoopContinue = false;
        m_LoopContinueStopped = true;
    }
    m_ExecuteComplete = true;
    // A looped block's iteration is complete here: its loop has advanced its inputs between the
    // loop's iterations. Any other block's inputs advance with the end of its cluster's iteration.
    if (m_LoopController)
        m_IterationCompleteMark = true;
    if (simulated) {
        m_BlockHasCommittedDevices = true;
        m_BlockHasInitiatedDevices = true;
        m_JustSimulated = true;
    }
    // Has to be cleared before the pending completions are delivered below: while it is set,
    // DependencyExecuteComplete would only store them again.
    m_IsExecuting = false;
    SetCurrentRunDependencies(false);

    const std::vector<CtqComPtr<CvxwEData>> outputs = CopyOutputs();
    for (const auto& output : outputs)
        if (output)
            output->PropagateToTypeAliasedData();

    const bool pre = IsPreStructureLoopController();
    const bool post = IsPostStructureLoopController();
    // A pre-structure controller has just produced the outputs its looped blocks are about to use;
    // for a post-structure one this matters only if another iteration follows. Blocks with
    // parameters bound to these outputs are reconfigured before they execute with them. A
    // simulated completion skips this.
    if ((pre || (post && m_LoopContinue)) && !simulated) {
        const std::vector<CvxwEBlock*> looped = InListOrder(m_WorkArea, GetLoopedBlocks());
        BlockSet bound;
        BlockSet visited;
        for (CvxwEBlock* block : looped)
            block->CollectBlocksBoundToLoopOutputs(this, bound, visited);
        if (!bound.empty() && engine) {
            std::set<IUnknown*> identities;
            for (CvxwEBlock* block : bound)
                identities.insert(block->GetElementIdentity());
            engine->ReconfigureBlocks(kReconfigureLoop, identities, true);
        }
    }

    // Completions that arrived while the block executed; a delivery may not add to the set now
    // that the block no longer executes, but works on its own copy all the same.
    BlockSet pending;
    pending.swap(m_PendingCompletions);
    for (CvxwEBlock* block : pending)
        PropagateExecuteComplete(block, simulated, nullptr);

    m_ExecutionStatus.Finish(simulated);

    const bool hasLooped = !GetLoopedBlocks().empty();
    // A post-structure controller's looped blocks have already run, so the iteration ends here. A
    // pre-structure one without looped blocks has nothing to wait for and ends at once; otherwise
    // the last looped block to complete ends the iteration through DependencyExecuteComplete or
    // LoopedBlockComplete.
    if (post || (pre && !hasLooped))
        ThisLoopComplete(simulated);
    if (pre) {
        const BlockSet looped = GetLoopedBlocks();
        // Filled anew each time the controller executes. Each looped block is taken out as it
        // completes, and BeginNextLoopIterationPass1 expects the set to be empty again.
        m_RemainingLoopedBlocks = looped;
        if (engine)
            engine->UpdateClusterViewers(m_ExecutionClusterID, false);
    }
    // A block that controls no loop by structure but wants to go on is opened for another
    // execution without passing through ThisLoopComplete. Its m_LoopContinue stays set, which is
    // how a pre-structure controller above it learns of the wish.
    if (!pre && !post && m_LoopContinue) {
        m_ExecuteComplete = false;
        m_ExecuteEntered = false;
        if (engine)
            engine->UpdateClusterViewers(m_ExecutionClusterID, false);
    }

    // Stages count from 1 and the events from 0, hence the subtraction. A stage without an event
    // is skipped.
    const auto signal = [this](uint32_t stage) {
        if (CvxwBlockExecutionStageEvent* event = m_StageCompleteEvents[stage - 1].get())
            event->Signal(0, 1);
    };
    if (m_JustSimulated) {
        if (!m_BlockHasCommittedDevices)
            signal(kvxwStageCommitDevices);
        if (!m_BlockHasInitiatedDevices)
            signal(kvxwStageInitiateDevices);
    }
    signal(kvxwStageExecute);
}

void CvxwEBlock::DependencyExecuteComplete(CvxwEBlock* completed, bool simulated, CvxwEBlock* origin)
{
    // The controller whose loop has ended gets its own announcement back from the walk over the
    // list and has nothing to learn from it.
    if (origin == this)
        return;
    // An executing block must not have its dependencies changed under it, so the completion is
    // kept until ThisExecuteComplete delivers it. Several completions of the same block collapse
    // into one entry.
    if (m_IsExecuting) {
        m_PendingCompletions.insert(completed);
        return;
    }
    if (m_CurrentRunDependencies.count(completed)) {
        // Stays true for the plain cases: a simulated completion, a controller completing for a
        // block inside its loop, and a block that loops nothing.
        bool counts = true;
        if (!simulated && origin) {
            // Inside a loop that goes on, the loop's completion does not count yet: the
            // dependency is re-armed with the next iteration.
            const bool repeatBelowController = completed->IsRepeatRequestedInLoopChain(m_LoopController);
            // The exception for a post-structure controller: if the only repeat asked for is its
            // own and no loop inside it goes on, the dependency counts. The controller has to run
            // in order to end the iteration, so waiting for its own repeat would hold it up for
            // ever.
            const bool ownRepeatOnly = IsPostStructureLoopController() && !completed->IsRepeatRequestedInLoopChain(this);
            if (IsLoopControlledBy(origin) || (repeatBelowController && !ownRepeatOnly))
                counts = false;
        } else if (!simulated && !IsLoopControlledBy(completed) && !completed->GetLoopedBlocks().empty()) {
            // A controller's own execution is not the end of its loop for the blocks outside it:
            // they wait for the loop's completion.
            counts = false;
        }
        if (counts) {
            // A dependency that failed, is no longer outstanding, or belongs to another loop that
            // still goes on passes its state on. This block then waits for a loop and is no longer
            // outstanding itself, which does the same to the blocks that depend on it when it
            // completes in turn.
            if (completed->m_ExecutionStatus.HasErrorStatus() || !completed->m_ExecuteOutstanding ||
                (!IsLoopControlledBy(completed) && (completed->m_LoopContinue || completed->m_ExecuteWaitsForLoop))) {
                m_ExecuteWaitsForLoop = true;
                m_ExecuteOutstanding = false;
            }
            m_CurrentRunDependencies.erase(completed);
            DoCommitDevicesIfPossible();
        }
    }
    // The end of an inner loop reaches its controller through LoopedBlockComplete, so only plain
    // executions are counted below.
    if (origin)
        return;

    // A looped block that is itself a controller is not finished when it has executed, but only
    // when its own loop has ended. It is left in the set here and taken out by
    // LoopedBlockComplete.
    if (IsPreStructureLoopController() && !IsLoopController(completed) && GetLoopedBlocks().count(completed)) {
        // Only the completion that takes the last remaining block out ends the iteration: a
        // block that completes twice does not end it again.
        if (m_RemainingLoopedBlocks.erase(completed) && m_RemainingLoopedBlocks.empty())
            ThisLoopComplete(simulated);
    }
}

// Ends one iteration of the loop this block controls. It works out whether another one follows,
// from its own wish, the looped blocks, a stop and errors, and then either reports the loop as
// complete or re-arms all its blocks.
void CvxwEBlock::ThisLoopComplete(bool simulated)
{
    IvxwBlockEngine* engine = Engine();
    if (m_LoopContinue && engine && engine->IsStopping()) {
        m_LoopContinue = false;
        m_LoopContinueStopped = true;
    }
    // A deleted block neither reports the end of its loop nor starts another iteration, though a
    // stop has been recorded by then.
    if (m_Deleted.load(std::memory_order_acquire))
        return;
    m_IterationCompleteMark = true;
    const bool flow = vxwTraceExecutionFlow();
    if (flow)
        VXW_TRACE(u"This Loop Complete: %s", GetDebugName().c_str());

    const std::vector<CvxwEBlock*> looped = InListOrder(m_WorkArea, GetLoopedBlocks());
    bool accumulate = true;
    if (IsPreStructureLoopController()) {
        bool asked = false;
        // One looped block that wants to go on is enough to repeat the whole loop, whatever the
        // controller itself wants.
        for (CvxwEBlock* block : looped) {
            if (!block->m_LoopContinue)
                continue;
            asked = true;
            m_ExecuteWaitsForLoop = true;
            // Saved once only. On the next iteration m_LoopContinue may already hold the true
            // forced below, and saving that would lose the controller's own wish, which is put
            // back as soon as no looped block asks any more.
            if (!m_LoopContinueSaved) {
                m_LoopContinueSaved = true;
                m_SavedLoopContinue = m_LoopContinue;
            }
            m_LoopContinue = true;
        }
        if (asked)
            accumulate = false;
        else if (m_LoopContinueSaved)
            m_LoopContinue = m_SavedLoopContinue;
    } else if (m_LoopContinueSaved) {
        m_LoopContinue = true;
        accumulate = false;
    }
    // Outputs are accumulated under m_IterationIndex only when the iteration counts as the
    // controller's own. If the loop merely repeats because a looped block asked for it, the
    // outputs are left out until the last of these repeats.
    if (accumulate) {
        const std::vector<CtqComPtr<CvxwEData>> outputs = CopyOutputs();
        for (const auto& output : outputs)
            if (output)
                output->Accumulate(nullptr, nullptr, m_IterationIndex);
    }

    // An error in the loop ends it after this iteration.
    if (LoopHasErrorThisRun())
        m_LoopContinue = false;

    // Reached with the final decision: the error test above overrides both the controller's wish
    // and that of the looped blocks.
    if (!m_LoopContinue) {
        if (flow)
            VXW_TRACE(u"Loop Complete");
        // An inner loop reports to its controller, which may end the outer iteration in turn. Only
        // an outermost loop enters its blocks as executed, since those of an inner one can still
        // run again with the outer loop.
        if (m_LoopController)
            m_LoopController->LoopedBlockComplete(this, simulated);
        else
            MarkLoopExecuted();
        // Releases the blocks outside the loop: DependencyExecuteComplete did not count the
        // controller's plain execution for them, so they have been waiting for this announcement.
        if (!simulated)
            PropagateLoopComplete(this);
    } else {
        if (flow)
            VXW_TRACE(u"Starting next loop iteration");
        // Each pass covers the whole loop before the next one begins. No block has its stages
        // reset for the new iteration while another still carries the flags and dependencies of
        // the last one.
        EndLoopIterationPass1(this);
        if (m_WorkArea)
            m_WorkArea->NotifyLoopComplete(m_ExecutionClusterID);
        BeginNextLoopIterationPass1(this);
        BeginNextLoopIterationPass2(this);
    }
    if (engine)
        engine->UpdateClusterViewers(m_ExecutionClusterID, false);
}

// Called by an inner controller when its loop has ended for good. A post-structure controller
// ignores it, because its own execution ends the iteration. As with plain completions, only the
// call that takes out the last remaining block has an effect.
void CvxwEBlock::LoopedBlockComplete(CvxwEBlock* block, bool simulated)
{
    if (!IsPreStructureLoopController())
        return;
    if (m_RemainingLoopedBlocks.erase(block) && m_RemainingLoopedBlocks.empty())
        ThisLoopComplete(simulated);
}

void CvxwEBlock::MarkLoopExecuted()
{
    BlockSet visited;
    MarkLoopExecuted(visited);
}

// Covers the controller and all blocks below it. A block that is deleted or has not completed is
// not reported, but the blocks it loops are still visited.
void CvxwEBlock::MarkLoopExecuted(BlockSet& visited)
{
    if (!visited.insert(this).second)
        return;
    if (m_ExecuteComplete && !m_Deleted.load(std::memory_order_acquire))
        if (IvxwBlockEngine* engine = Engine())
            engine->AddToExecuted(GetElementIdentity());
    for (CvxwEBlock* block : InListOrder(m_WorkArea, GetLoopedBlocks()))
        block->MarkLoopExecuted(visited);
}

void CvxwEBlock::PropagateLoopComplete(CvxwEBlock* origin)
{
    BlockSet visited;
    PropagateLoopComplete(origin, visited);
}

// Announces this block to the whole list and then does the same for each block looped at any
// depth, with the same origin. This is needed because a block outside may depend on an inner block
// and not on the controller. A controller with two looped blocks in a list of ten makes 3 times
// 10, so 30 calls.
void CvxwEBlock::PropagateLoopComplete(CvxwEBlock* origin, BlockSet& visited)
{
    if (!visited.insert(this).second)
        return;
    // The snapshot holds a reference on each block, so the list may change while the completions
    // are delivered.
    for (const auto& block : ListCopy(m_WorkArea))
        block->PropagateExecuteComplete(this, false, origin);
    for (CvxwEBlock* block : InListOrder(m_WorkArea, GetLoopedBlocks()))
        block->PropagateLoopComplete(origin, visited);
}

// ---------------------------------------------------------------------------------------------
// The next loop iteration

void CvxwEBlock::EndLoopIterationPass1(CvxwEBlock* top)
{
    BlockSet visited;
    EndLoopIterationPass1(top, visited);
}

void CvxwEBlock::EndLoopIterationPass1(CvxwEBlock* top, BlockSet& visited)
{
    if (!visited.insert(this).second)
        return;
    // A post-structure controller executes after its looped blocks, so it completes after them.
    const bool post = IsPostStructureLoopController();
    // Any other block goes before the blocks it loops, so the inputs advance in the order in which
    // the blocks executed.
    if (!post)
        InputsIterationCompletePass1();
    for (CvxwEBlock* block : InListOrder(m_WorkArea, GetLoopedBlocks()))
        block->EndLoopIterationPass1(top, visited);
    if (post)
        InputsIterationCompletePass1();
}

void CvxwEBlock::BeginNextLoopIterationPass1(CvxwEBlock* top)
{
    BlockSet visited;
    BeginNextLoopIterationPass1(top, visited);
}

// Puts the loop's blocks back to their state before execution. The dependencies are cleared and
// restored only for relations within the loop; those on blocks outside stay settled, because these
// blocks do not run again with the loop and would never report a completion.
void CvxwEBlock::BeginNextLoopIterationPass1(CvxwEBlock* top, BlockSet& visited)
{
    if (!visited.insert(this).second)
        return;
    m_CurrentRunDependencies.clear();
    VXW_ASSERT_EXPR(u"m_RemainingLoopedBlocks.size() == 0", m_RemainingLoopedBlocks.empty(),
                    u"Cluster finished with remaining looped blocks");
    m_ExecuteComplete = false;
    m_ExecuteEntered = false;
    m_IterationCompleteMark = false;

    const std::vector<CvxwEBlock*> looped = InListOrder(m_WorkArea, GetLoopedBlocks());
    const bool pre = IsPreStructureLoopController();
    for (CvxwEBlock* block : looped) {
        // The recursion has to come first: it clears the looped block's dependencies, and anything
        // restored before it would be lost.
        block->BeginNextLoopIterationPass1(top, visited);
        BlockSet seen;
        // The block may depend on any controller around it, not only the nearest. If top loops B
        // and B loops C, then C is offered B and then top, where the walk ends; controllers above
        // top do not start a new iteration.
        for (CvxwEBlock* c = block->m_LoopController; c && seen.insert(c).second; c = c->m_LoopController) {
            block->RestoreRunDependency(c);
            if (c == top)
                break;
        }
        // The direction follows the kind of controller: looped blocks wait for one that executes
        // before them, while one that executes after them waits for its looped blocks.
        if (pre)
            block->RestoreRunDependency(this);
        else
            RestoreRunDependency(block);
        // Every sibling is offered without regard to order, as RestoreRunDependency takes only
        // real dependencies.
        for (CvxwEBlock* sibling : looped)
            block->RestoreRunDependency(sibling);
    }
}

void CvxwEBlock::BeginNextLoopIterationPass2(CvxwEBlock* top)
{
    BlockSet visited;
    BeginNextLoopIterationPass2(top, visited);
}

// Runs after pass 1 has re-armed the whole loop. It completes the advance of the inputs and resets
// the commit and initiate stages, from the controller downwards.
void CvxwEBlock::BeginNextLoopIterationPass2(CvxwEBlock* top, BlockSet& visited)
{
    if (!visited.insert(this).second)
        return;
    InputsIterationCompletePass2();
    ResetCommitInitiate(true, false);
    for (CvxwEBlock* block : InListOrder(m_WorkArea, GetLoopedBlocks()))
        block->BeginNextLoopIterationPass2(top, visited);

    if (!(BehaviorFlags() & kBehaviorSequenced))
        return;
    const std::vector<CvxwEBlock*> successors = InListOrder(m_WorkArea, m_SequenceSuccessors);
    // While a successor is itself still repeating, the sequence is left as it stands; neither side
    // is post-executed or pre-executed.
    for (CvxwEBlock* block : successors)
        if (block->m_LoopContinue)
            return;
    // The successors are finished before the predecessors are prepared, so the sequence is closed
    // at its end before it opens again at its start.
    for (CvxwEBlock* block : successors)
        block->PostExecute(m_RunReasons);
    for (CvxwEBlock* block : InListOrder(m_WorkArea, m_SequencePredecessors))
        block->PreExecute(m_RunReasons, nullptr, nullptr);
}

// m_CurrentRunDependencies shrinks as completions arrive, while m_FirstRunDependencies serves as
// the reference for what may be put back. With A and B in the reference, restoring A makes the
// block wait for A again, and restoring C changes nothing.
void CvxwEBlock::RestoreRunDependency(CvxwEBlock* dependency)
{
    if (m_FirstRunDependencies.count(dependency))
        m_CurrentRunDependencies.insert(dependency);
}

void CvxwEBlock::CollectBlocksBoundToLoopOutputs(CvxwEBlock* controller, BlockSet& result)
{
    BlockSet visited;
    CollectBlocksBoundToLoopOutputs(controller, result, visited);
}

void CvxwEBlock::CollectBlocksBoundToLoopOutputs(CvxwEBlock* controller, BlockSet& result, BlockSet& visited)
{
    if (!visited.insert(this).second)
        return;
    // One parameter fed by the controller makes the block a candidate, and one fed from inside the
    // loop rules it out, whichever is met first. Parameters without bound data, and data from
    // blocks outside the loop, have no influence.
    bool bound = false;
    bool inside = false;
    {
        CtqSingleLock lock(m_BlockLock);
        for (const auto& entry : m_BindableParameters) {
            CvxwEProgrammaticParameter* parameter = entry.second.get();
            if (!parameter || !parameter->HasBoundData())
                continue;
            CtqComPtr<IvxwEData> data;
            if (parameter->GetBoundData(&data) != S_OK || !data)
                continue;
            const CtqComPtr<CvxwEData> element = CvxwEData::FromUnknown(data);
            CvxwEBlock* producer = element ? InputProducer(element.get()) : nullptr;
            if (producer == controller) {
                bound = true;
            } else if (producer && producer->IsLoopControlledBy(controller)) {
                // Fed from inside the loop as well: the block follows the loop on its own.
                inside = true;
                break;
            }
        }
    }
    if (bound && !inside)
        result.insert(this);
    // The descent goes on even if this block was ruled out, since the blocks it loops may be bound
    // to the controller on their own.
    for (CvxwEBlock* block : InListOrder(m_WorkArea, GetLoopedBlocks()))
        block->CollectBlocksBoundToLoopOutputs(controller, result, visited);
}

// ---------------------------------------------------------------------------------------------
// Execution clusters and loop sub-clusters

bool CvxwEBlock::SetExecutionClusterID(uint32_t id, bool second)
{
    // Spreads the id from this block over every link that makes blocks iterate together: run
    // dependencies, loops, execute dependencies, data, sequence and stages. Both passes share this
    // walk but keep their own id and visited flag. True means that the block was numbered just
    // now, false that the pass had already reached it. The visited flags are not cleared here, so
    // that has to happen before a renumbering.
    VXW_ASSERT_EXPR(u"m_Task->IsLocked()", m_Task && m_Task->IsLocked(), u"Task not locked.");
    m_ReClusterIDPending = false;
    bool& visited = second ? m_ExtendedClusterVisited : m_ClusterVisited;
    if (visited)
        return false;
    // Set before the id is spread: many links are followed from both ends, and the walk would
    // otherwise come back to this block without end.
    visited = true;
    uint32_t& own = second ? m_ExtendedClusterID : m_ExecutionClusterID;
    if (own != id) {
        own = id;
        m_ClusterIDChanged = true;
    }

    const auto spread = [&](CvxwEBlock* other) {
        if (other && other != this)
            other->SetExecutionClusterID(id, second);
    };
    // A copy is walked, because the recursion runs through other blocks and may come back to this
    // one.
    for (CvxwEBlock* block : BlockSet(m_FirstRunDependencies))
        spread(block);
    const BlockSet looped = GetLoopedBlocks();
    for (CvxwEBlock* block : looped)
        spread(block);
    spread(m_LoopController);

    // Sub-clusters are numbered from 0 within each controller, and only in the first pass. A
    // looped block already reached through a sibling returns false and uses up no number: if B and
    // C are linked and D stands apart, they get 0, 0 and 1.
    if (!second && !looped.empty()) {
        uint32_t n = 0;
        for (CvxwEBlock* block : InListOrder(m_WorkArea, looped))
            if (block->SetLoopSubClusterID(n, this))
                ++n;
    }

    // The maps are copied under their lock; the numbering goes on without it, as it reaches other
    // blocks' maps.
    std::vector<CvxwEBlock*> linked;
    {
        CtqSingleLock lock(m_DependencyLock);
        // A dependency joins the clusters only if its entry is flagged; the dependents below are
        // followed without such a test.
        for (const auto& entry : m_ExecuteDependencies)
            if (entry.second.flag)
                linked.push_back(entry.first);
        for (const auto& entry : m_ExecuteDependents)
            linked.push_back(entry.first);
    }
    for (CvxwEBlock* block : linked)
        spread(block);

    // Copied together under the lock, since the consumers are asked for and numbered after it is
    // released.
    std::vector<CtqComPtr<CvxwEData>> outputs;
    std::vector<CtqComPtr<CvxwEData>> inputs;
    {
        CtqSingleLock lock(m_BlockLock);
        outputs = m_Outputs;
        inputs = m_Inputs;
    }
    std::set<IUnknown*> consumers;
    for (const auto& output : outputs)
        if (output)
            output->DoGetConsumers(consumers, true);
    for (const auto& block : BlocksOf(consumers))
        spread(block.get());

    // Played-back data iterate with every block that takes them.
    std::set<IUnknown*> offlineConsumers;
    for (const auto& input : inputs) {
        if (!input)
            continue;
        // The offline group is looked up at the top parent, so an input nested inside other data
        // is recognised as well.
        CvxwEData* top = input->GetTopParent();
        if (top->GetOfflineDataGroup())
            top->DoGetConsumers(offlineConsumers, false);
    }
    for (const auto& block : BlocksOf(offlineConsumers))
        spread(block.get());

    // The next block decides through its own flag whether it belongs with the one before it. A
    // block that is not in the list has no neighbour to ask.
    if (CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr)
        if (list->ContainsBlock(this))
            if (CvxwEBlock* next = list->GetNextBlock(this))
                if (next->SequencingFlags() & kSeqPrevious)
                    spread(next);

    // Stage links are followed both ways: first to the blocks that wait for this block's events,
    // then to the blocks whose events this one waits for.
    for (const auto& event : m_StageCompleteEvents)
        if (event)
            SetClusterIDThroughStageEvent(event.get(), id, second);
    for (uint32_t stage = kvxwStageCommitDevices; stage <= kvxwStageExecute; ++stage)
        SetClusterIDThroughStageSet(stage, id, second);
    return true;
}

void CvxwEBlock::SetClusterIDThroughStageEvent(CvxwBlockExecutionStageEvent* event, uint32_t id, bool second)
{
    for (const auto& block : WaitingBlocks(event))
        if (block.get() != this && CrossesStageLink(this, block.get(), second))
            block->SetExecutionClusterID(id, second);
}

void CvxwEBlock::SetClusterIDThroughStageSet(uint32_t stage, uint32_t id, bool second)
{
    // The stage becomes an index by subtracting 1, so a value outside the range would read beyond
    // the array.
    if (stage < kvxwStageCommitDevices || stage > kvxwStageExecute)
        return;
    for (CvxwEBlock* block : StageSetBlocks(m_StageDependencies[stage - 1]))
        if (block != this && CrossesStageLink(this, block, second))
            block->SetExecutionClusterID(id, second);
}

// Gives id to the group of blocks linked to this one inside the loop of controller. A block
// directly under controller takes the id; one deeper inside hands it to its own controller, so
// that an inner loop is numbered through its head. The result is false for a block in no loop, one
// the walk is already passing through, or one directly under controller that already has its
// number.
bool CvxwEBlock::SetLoopSubClusterID(uint32_t id, CvxwEBlock* controller)
{
    if (m_SubClusterInProgress || !m_LoopController)
        return false;
    // Stops the walk from re-entering this block and has to be cleared on each way out, or the
    // block would refuse the next number. m_SubClusterVisited, in contrast, stays set and records
    // that the number has been given.
    m_SubClusterInProgress = true;
    if (m_LoopController == controller) {
        if (m_SubClusterVisited) {
            m_SubClusterInProgress = false;
            return false;
        }
        m_SubClusterVisited = true;
        if (m_LoopSubClusterID != id) {
            m_LoopSubClusterID = id;
            SendDataChangedHint();
        }
    } else {
        m_LoopController->SetLoopSubClusterID(id, controller);
    }

    const std::vector<CvxwEBlock*> looped = InListOrder(m_WorkArea, GetLoopedBlocks());
    if (!looped.empty()) {
        // The inner loop counts from 0 again, as its numbers are relative to this block. The
        // second walk then carries the outer id through the inner blocks, because they may be
        // linked to blocks of the outer loop that are reached in no other way.
        uint32_t n = 0;
        for (CvxwEBlock* block : looped)
            if (block->SetLoopSubClusterID(n, this))
                ++n;
        for (CvxwEBlock* block : looped)
            block->SetLoopSubClusterID(id, controller);
    }

    // All links are gathered first, with the dependency lock held only for the copying, since the
    // numbering enters the maps of other blocks.
    std::vector<CvxwEBlock*> linked(m_FirstRunDependencies.begin(), m_FirstRunDependencies.end());
    {
        CtqSingleLock lock(m_DependencyLock);
        for (const auto& entry : m_ExecuteDependencies)
            linked.push_back(entry.first);
        for (const auto& entry : m_ExecuteDependents)
            linked.push_back(entry.first);
    }
    const std::vector<CtqComPtr<CvxwEData>> outputs = CopyOutputs();
    std::set<IUnknown*> consumers;
    for (const auto& output : outputs)
        if (output)
            output->DoGetConsumers(consumers, true);
    // Kept in a variable of its own: linked holds plain pointers, and these references keep the
    // consuming blocks alive until the loop below is done.
    const std::vector<CtqComPtr<CvxwEBlock>> consuming = BlocksOf(consumers);
    for (const auto& block : consuming)
        linked.push_back(block.get());
    for (CvxwEBlock* block : linked)
        if (block != this)
            block->SetLoopSubClusterID(id, controller);

    for (const auto& event : m_StageCompleteEvents)
        if (event)
            SetClusterIDThroughStageEvent(event.get(), m_ExecutionClusterID, false);
    for (uint32_t stage = kvxwStageCommitDevices; stage <= kvxwStageExecute; ++stage)
        SetClusterIDThroughStageSet(stage, m_ExecutionClusterID, false);

    m_SubClusterInProgress = false;
    return true;
}

STDMETHODIMP CvxwEBlock::GetExecutionClusterID(ULONG* id)
{
    if (!id)
        return E_POINTER;
    *id = m_ExecutionClusterID;
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetExtendedClusterID(ULONG* id)
{
    if (!id)
        return E_POINTER;
    *id = m_ExtendedClusterID;
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetLoopSubClusterID(ULONG* id)
{
    if (!id)
        return E_POINTER;
    *id = m_LoopSubClusterID;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// What the engine, the task and the container ask

STDMETHODIMP CvxwEBlock::GetLoopController(IvxwEBlock** controller)
{
    if (!controller)
        return E_POINTER;
    CvxwEBlock* own = nullptr;
    {
        // The reference is taken under the same lock as the pointer is read, so SetLoopController
        // cannot change the controller in between.
        CtqSingleLock lock(m_BlockLock);
        own = m_LoopController;
        *controller = own ? AsEBlock(own) : nullptr;
        if (own)
            (*controller)->AddRef();
    }
    return own ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEBlock::GetRunDependencySources(ULONG kind, IvxwEBlock*** blocks, ULONG* count)
{
    if (!blocks || !count)
        return E_POINTER;
    *blocks = nullptr;
    *count = 0;
    // Kinds 0 and 1 are accepted and give the same list. S_FALSE with a null array and a count of
    // 0 means that there are no dependencies.
    if (kind > 1)
        return E_INVALIDARG;
    const HRESULT hr = ToBlockArray(InListOrder(m_WorkArea, m_FirstRunDependencies), blocks, count);
    return FAILED(hr) ? hr : (*count ? S_OK : S_FALSE);
}

STDMETHODIMP CvxwEBlock::GetLoopedBlocksArray(IvxwEBlock*** blocks, ULONG* count)
{
    if (!blocks || !count)
        return E_POINTER;
    std::vector<CvxwEBlock*> ordered;
    {
        CtqSingleLock lock(m_BlockLock);
        ordered = InListOrder(m_WorkArea, m_LoopedBlocks);
    }
    // The references are added and the array allocated after the lock is released. A block that
    // loops nothing gives S_FALSE with null and 0.
    const HRESULT hr = ToBlockArray(ordered, blocks, count);
    return FAILED(hr) ? hr : (*count ? S_OK : S_FALSE);
}

STDMETHODIMP CvxwEBlock::GetIndex(LONG* index)
{
    if (!index)
        return E_POINTER;
    *index = m_WorkArea && m_WorkArea->m_BlockList ? static_cast<LONG>(m_WorkArea->m_BlockList->GetBlockIndex(this)) : 0;
    return S_OK;
}

STDMETHODIMP CvxwEBlock::IsBefore(IvxwEBlock* other)
{
    if (!other)
        return E_POINTER;
    CtqComPtr<CvxwEBlock> block = FromUnknown(other);
    // S_FALSE also covers the cases in which the order cannot be judged: a foreign object, or a
    // block without a work area or list.
    if (!block || !m_WorkArea || !m_WorkArea->m_BlockList)
        return S_FALSE;
    return m_WorkArea->m_BlockList->IsBefore(this, block.get()) ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEBlock::GetSpareValue(ULONG* value)
{
    if (!value)
        return E_POINTER;
    *value = m_SpareValue;
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetClusterValue(ULONGLONG* value)
{
    if (!value)
        return E_POINTER;
    // The lock spans both the range check and the read, so that the cluster count and the value
    // belong to the same numbering. DoModifyExit gives it back.
    if (m_Task)
        m_Task->LockTask();
    if (m_WorkArea && m_ExecutionClusterID < m_WorkArea->GetClusterCount())
        *value = m_WorkArea->GetClusterValue(m_ExecutionClusterID);
    if (m_Task)
        m_Task->DoModifyExit(0, 0, false);
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetStageDependencyBlocks(IvxwEBlock*** blocks, ULONG* count)
{
    if (!blocks || !count)
        return E_POINTER;
    // Collected in a set, because a block can be waited for at several stages and is to be listed
    // once. Having none gives S_OK with null and 0, where GetLoopedBlocksArray answers S_FALSE.
    BlockSet owners;
    for (const auto& set : m_StageDependencies)
        for (CvxwEBlock* block : StageSetBlocks(set))
            owners.insert(block);
    return ToBlockArray(InListOrder(m_WorkArea, owners), blocks, count);
}

STDMETHODIMP CvxwEBlock::IsIterationComplete()
{
    // A block that has executed but asks for another iteration is not complete yet.
    return m_ExecuteComplete && !m_LoopContinue ? S_OK : S_FALSE;
}

bool CvxwEBlock::HasMissingInputs(void*, int32_t index)
{
    CtqSingleLock lock(m_BlockLock);
    if (!m_PendingInputs)
        return false;
    // Counts the slots that need data and compares them with the inputs that are pending. An empty
    // slot counts, an invisible input does not: with three slots, one of them invisible, two are
    // needed, so a single pending entry means that inputs are missing.
    size_t count = 0;
    for (size_t i = 0; i < m_Inputs.size(); ++i) {
        CvxwEData* data = m_Inputs[i].get();
        if (data && data->IsVisible() != S_OK)
            continue;
        // A negative index switches this filter off. Otherwise slots whose threshold lies above
        // index are not needed yet; a slot without an entry in m_InputFlags has the threshold 0
        // and is counted.
        if (index >= 0) {
            const int32_t threshold = i < m_InputFlags.size() ? m_InputFlags[i] : 0;
            if (threshold > index)
                continue;
        }
        ++count;
    }
    return count > m_PendingInputData.size();
}

CtqComPtr<IUnknown> CvxwEBlock::GetViews()
{
    // Attach takes over the reference that TryAddRef obtained under the lock, without adding
    // another. It keeps the views object alive for the QueryInterface, which is called after the
    // lock is released.
    CtqComPtr<CvxwEBlockViews> held;
    {
        CtqSingleLock lock(m_BlockLock);
        // A views object that is ending gives no reference.
        if (m_CurrentViews && m_CurrentViews->TryAddRef())
            held.Attach(m_CurrentViews);
    }
    CtqComPtr<IUnknown> views;
    if (held)
        held->GetUnknown()->QueryInterface(tq::uuidof<IvxwEBlockViews>(), reinterpret_cast<void**>(&views));
    return views;
}

// ---------------------------------------------------------------------------------------------
// The end of a cluster iteration

bool CvxwEBlock::IsInputWithoutProducer(CvxwEData* data)
{
    // Such an input has no block whose outputs would advance it, so the block that takes it has to
    // do so.
    return data && (data->IsExternalInput() == S_OK || data->GetOfflineSource(nullptr, nullptr) == S_OK);
}

void CvxwEBlock::ClusterExecutionCompletePass(void (CvxwEData::*pass)(bool, uint32_t), bool flag, uint32_t value)
{
    // A block that already completed its iteration, or only simulated it, does not advance.
    const bool advance = flag && !m_IterationCompleteMark && !m_JustSimulated;
    // Both passes share this code and differ only in the data method they hand in. The data are
    // called even when the block does not advance, then with false.
    std::vector<CtqComPtr<CvxwEData>> inputs;
    std::vector<CtqComPtr<CvxwEData>> outputs;
    {
        CtqSingleLock lock(m_BlockLock);
        inputs = m_Inputs;
        outputs = m_Outputs;
    }
    // Inputs that another block produces are handed on by that block's outputs.
    for (const auto& input : inputs)
        if (IsInputWithoutProducer(input.get()))
            (input.get()->*pass)(advance, value);
    for (const auto& output : outputs)
        if (output)
            (output.get()->*pass)(advance, value);
}

void CvxwEBlock::ClusterExecutionCompletePass1(bool flag, uint32_t value)
{
    ClusterExecutionCompletePass(&CvxwEData::ClusterExecutionCompletePass1, flag, value);
}

void CvxwEBlock::ClusterExecutionCompletePass2(bool flag, uint32_t value)
{
    ClusterExecutionCompletePass(&CvxwEData::ClusterExecutionCompletePass2, flag, value);
}

// Treats only the view data of the outputs and runs both passes on each in a row. In contrast to
// ClusterExecutionCompletePass, the block must also have executed once for the data to advance.
void CvxwEBlock::ClusterExecutionCompleteOutputs(uint32_t value, bool flag)
{
    const bool advance = flag && m_ExecutedOnce && !m_IterationCompleteMark && !m_JustSimulated;
    const std::vector<CtqComPtr<CvxwEData>> outputs = CopyOutputs();
    for (const auto& output : outputs) {
        if (!output)
            continue;
        if (CtqComPtr<CvxwEData> view = output->GetViewData(false)) {
            view->ClusterExecutionCompletePass1(advance, value);
            view->ClusterExecutionCompletePass2(advance, value);
        }
    }
}

namespace {

// The inputs of a block that a loop iteration advances: those the block hands on itself, each
// root data once (converted data and view copies follow their source).
std::vector<CtqComPtr<CvxwEData>> LoopInputs(const std::vector<CtqComPtr<CvxwEData>>& inputs)
{
    std::vector<CtqComPtr<CvxwEData>> out;
    std::set<CvxwEData*> seen;
    for (const auto& input : inputs) {
        CvxwEData* data = input.get();
        if (!CvxwEBlock::IsInputWithoutProducer(data) || data->m_TypeAliasSource || data->m_ViewDataSource)
            continue;
        // The same data may fill two slots, and without this test it would advance twice in one
        // iteration.
        if (seen.insert(data).second)
            out.push_back(input);
    }
    return out;
}

// The view copies of an input are made current for the next loop iteration: the views show the
// iterations the engine completes, not each pass of the loop.
void RenewViewData(CvxwEData* data)
{
    data->GetViewData(true);
    data->ResetViewData(1);
    // The members are copied under the lock of the data, and their view trees are built after it
    // is released.
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(data->m_DataLock);
        grouped = data->m_GroupedData;
    }
    for (const auto& member : grouped)
        if (member)
            member->CreateViewDataTree();
}

}  // namespace

// Used between the iterations of a loop, where the data advance unconditionally. Pass 1 runs while
// the old iteration is being closed, pass 2 only after the whole loop has been re-armed; both
// select their data through LoopInputs.
void CvxwEBlock::InputsIterationCompletePass1()
{
    std::vector<CtqComPtr<CvxwEData>> inputs;
    {
        CtqSingleLock lock(m_BlockLock);
        inputs = m_Inputs;
    }
    for (const auto& input : LoopInputs(inputs)) {
        RenewViewData(input.get());
        input->ClusterExecutionCompletePass1(true, 0);
    }
}

void CvxwEBlock::InputsIterationCompletePass2()
{
    std::vector<CtqComPtr<CvxwEData>> inputs;
    {
        CtqSingleLock lock(m_BlockLock);
        inputs = m_Inputs;
    }
    for (const auto& input : LoopInputs(inputs)) {
        // Renewed in this pass as well, before the data advance for the second time.
        RenewViewData(input.get());
        input->ClusterExecutionCompletePass2(true, 0);
    }
}

// Closes a cluster iteration for a sequenced block. If a successor repeats, this block and its
// predecessors are reported as complete where they are not yet; if none does and the run is
// continuous, the sequence is prepared for its next round. In a single run without repeats nothing
// happens.
void CvxwEBlock::FinishClusterIteration()
{
    if (!(BehaviorFlags() & kBehaviorSequenced))
        return;
    IvxwBlockEngine* engine = Engine();
    const std::vector<CvxwEBlock*> successors = InListOrder(m_WorkArea, m_SequenceSuccessors);
    const std::vector<CvxwEBlock*> predecessors = InListOrder(m_WorkArea, m_SequencePredecessors);
    bool repeats = false;
    for (CvxwEBlock* block : successors)
        repeats = repeats || block->m_LoopContinue;
    if (repeats) {
        if (!engine)
            return;
        // Blocks that have already completed are passed over, so that they are not reported a
        // second time. The predecessors are reported before the block itself.
        for (CvxwEBlock* block : predecessors)
            if (!block->m_ExecuteComplete)
                engine->BlockExecuteComplete(block->GetElementIdentity(), false, true);
        if (!m_ExecuteComplete)
            engine->BlockExecuteComplete(GetElementIdentity(), false, true);
    } else if (engine && engine->IsContinuousRun()) {
        // The same order as in BeginNextLoopIterationPass2: the end of the sequence is closed
        // before its start is prepared again.
        for (CvxwEBlock* block : successors)
            block->PostExecute(m_RunReasons);
        for (CvxwEBlock* block : predecessors)
            block->PreExecute(m_RunReasons, nullptr, nullptr);
    }
}
