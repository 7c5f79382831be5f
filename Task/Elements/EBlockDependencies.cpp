// The framework block's waits on other blocks: stage dependencies (one stage of a block waiting
// for a stage of another), explicit and sequencing run dependencies, input tracking, the
// readiness tests the engine asks before it runs a block, and the pre-delay, post-delay and update
// rate that hold a block back in time.
#include <Task/Elements/EBlock.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <mmsystem.h>
#include <oleauto.h>

#include <Task/Core/Language.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EParamData.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Execution/ExecutionTrace.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwHelpers.h>

namespace {

// The result of AddExecutionStageDependency when the new dependency would close a circle; the
// dependency has been taken back by then.
constexpr HRESULT kCircularStageDependency = static_cast<HRESULT>(0x8004010DL);
// Bits of the word that GetSequencingFlags builds. UpdateExecuteDependencies reads the first two
// and RebuildLoopedBlocks the last two. The default of 7 includes 0x1 and 0x4, so the last two
// apply only when a plug-in asks for them.
constexpr ULONG kSeqPrevious = 0x1;
constexpr ULONG kSeqProducers = 0x4;
constexpr ULONG kSeqLoopPredecessors = 0x8;
constexpr ULONG kSeqLoopSuccessors = 0x10;
constexpr ULONG kBehaviorSimulateUnchanged = 0x10;
constexpr ULONG kContextScopeBarrier = 0x80;
constexpr ULONG kReasonRun = 0x2;
constexpr ULONG kReasonBlockChanged = 0x4;
constexpr ULONG kReasonContinuous = 0x100;
// Compared for equality with the whole flag word, not tested as a mask: a controller with a
// further bit set does not match.
constexpr uint32_t kLoopFlagsOwnerLoop = 0x20004;
constexpr DWORD kExecutionLockStep = 250;
constexpr uint32_t kMaxTimerWait = 100;
constexpr UINT kLateIterationMessage = 472;
constexpr UINT kLateIterationSource = 473;
// Controller chains are refused when they close a circle; the walks still stop after this many
// steps so that a chain read from an old stored task cannot keep them going.
constexpr int kMaxChain = 4096;

bool FlowTrace()
{
    return vxwTraceExecutionFlow();
}

bool ReadinessTrace()
{
    return vxwTraceExecutionReadiness();
}

// Whether the event is one of the block's own three stage events.
int OwnStageOf(const std::array<CtqComPtr<CvxwBlockExecutionStageEvent>, 3>& events, IUnknown* event)
{
    // The pointers the block itself hands around first: the cycle check asks this for every
    // stage of every block.
    for (int i = 0; i < 3; ++i)
        if (events[i] && (events[i]->GetUnknown() == event ||
                          static_cast<IvxwExecutionEvent*>(events[i].get()) == static_cast<void*>(event)))
            return i + 1;
    // An event that arrives through another of its interfaces has a different pointer value. The
    // COM identity test is made only after the quick comparison has found nothing.
    for (int i = 0; i < 3; ++i)
        if (events[i] && tqIsSameComObject(events[i]->GetUnknown(), event))
            return i + 1;
    return 0;
}

// Two blocks' dependency locks, always in address order: one thread adding A -> B while another
// removes B -> A must not take them the other way round.
class PairLock {
public:
    // If both arguments are the same block, m_First and m_Second are equal and the lock is taken
    // once. The destructor makes the same test, so locks and unlocks balance.
    PairLock(CvxwEBlock* a, CvxwEBlock* b)
    {
        m_First = a < b ? a : b;
        m_Second = a < b ? b : a;
        m_First->m_DependencyLock.Lock();
        if (m_Second != m_First)
            m_Second->m_DependencyLock.Lock();
    }
    ~PairLock()
    {
        if (m_Second != m_First)
            m_Second->m_DependencyLock.Unlock();
        m_First->m_DependencyLock.Unlock();
    }
    PairLock(const PairLock&) = delete;
    PairLock& operator=(const PairLock&) = delete;

private:
    CvxwEBlock* m_First;
    CvxwEBlock* m_Second;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers shared by the waits, loops and clusters

IvxwBlockEngine* CvxwEBlock::Engine()
{
    // Null while the block has no work area or the area has no engine, so callers test the result
    // before they use it.
    return m_WorkArea ? m_WorkArea->GetBlockEngine() : nullptr;
}

// Finds the block that produces an input, which may be only a member or a view of what that block
// made. If the data is a view of a member of group G, the walk ends at G and answers with G's
// owner, or with its creator when it has no owner. Null data gives null.
CvxwEBlock* CvxwEBlock::InputProducer(CvxwEData* data)
{
    // The topmost data: up the group link, else the conversion or view-source link.
    CvxwEData* top = data;
    for (int depth = 0; top && depth < kMaxChain; ++depth) {
        CvxwEData* next = top->m_DataGroup ? top->m_DataGroup
                                           : (top->m_TypeAliasSource ? top->m_TypeAliasSource : top->m_ViewDataSource);
        if (!next)
            break;
        top = next;
    }
    if (!top)
        return nullptr;
    return top->m_Owner ? top->m_Owner : top->m_Creator;
}

// The copy holds references, so a caller's walk is not disturbed when m_Outputs changes while it
// calls into the outputs.
std::vector<CtqComPtr<CvxwEData>> CvxwEBlock::CopyOutputs()
{
    CtqSingleLock lock(m_BlockLock);
    return m_Outputs;
}

bool CvxwEBlock::IsInErrorState()
{
    return m_ExecutionStatus.HasErrorThisRun();
}

// In this and the three wrappers that follow, the word starts at 0 and the getter's result is not
// checked. A getter that fails without writing therefore reads as "no flags set".
uint32_t CvxwEBlock::BehaviorFlags()
{
    ULONG flags = 0;
    GetExecutionBehaviorFlags(&flags);
    return flags;
}

uint32_t CvxwEBlock::LoopControllerFlags()
{
    ULONG flags = 0;
    GetLoopControllerFlags(&flags);
    return flags;
}

uint32_t CvxwEBlock::ExecutionContext()
{
    ULONG context = 0;
    GetExecutionContext(&context);
    return context;
}

uint32_t CvxwEBlock::SequencingFlags()
{
    ULONG flags = 0;
    GetSequencingFlags(&flags);
    return flags;
}

// A null result has two meanings, and isStageEvent tells them apart: false for an event of another
// kind, true for a stage event that no longer has a block. ResetCommitInitiate keeps the first and
// drops the second. The returned pointer is not counted.
CvxwEBlock* CvxwEBlock::BlockOfStageEvent(IUnknown* event, uint32_t* stage, bool* isStageEvent)
{
    if (stage)
        *stage = 0;
    if (isStageEvent)
        *isStageEvent = false;
    if (!event)
        return nullptr;
    CtqComPtr<IvxwBlockExecutionStageEvent> stageEvent;
    if (FAILED(event->QueryInterface(tq::uuidof<IvxwBlockExecutionStageEvent>(),
                                     reinterpret_cast<void**>(&stageEvent))) ||
        !stageEvent)
        return nullptr;
    if (isStageEvent)
        *isStageEvent = true;
    CtqComPtr<IvxwEBlock> block;
    stageEvent->GetBlock(&block);
    if (!block)
        return nullptr;
    // The stage is written only once the block is known, so it stays 0 on the paths that return
    // null before this.
    if (stage) {
        ULONG value = 0;
        stageEvent->GetStage(&value);
        *stage = value;
    }
    // The events' owners hold them while they live; the pointer stays valid under the task lock.
    return FromUnknown(block).get();
}

const char16_t* CvxwEBlock::GetExecutionStageName(uint32_t stage)
{
    switch (stage) {
    case kvxwStageNone:
        return u"None";
    case kvxwStageCommitDevices:
        return u"CommitDevices";
    case kvxwStageInitiateDevices:
        return u"InitiateDevices";
    case kvxwStageExecute:
        return u"Execute";
    default:
        return u"Unknown";
    }
}

// ---------------------------------------------------------------------------------------------
// Stage dependencies

STDMETHODIMP CvxwEBlock::AddExecutionStageDependency(ULONG stage, ULONG flag, IvxwExecutionEvent* event)
{
    // Stages run from 1 to 3 and index arrays of three as stage - 1. Anything else has to be
    // refused before the lookup below.
    if (stage < kvxwStageCommitDevices || stage > kvxwStageExecute) {
        VXW_TRACE(u"Invalid myEvent: %d, in AddExecutionEventDependency", static_cast<int>(stage));
        return E_FAIL;
    }
    if (!event)
        return E_POINTER;
    StageDependencySet& set = m_StageDependencies[stage - 1];
    // The dependency goes in before the check, because the check walks m_StageDependencies. For an
    // event that is already there, emplace changes nothing and the earlier flag stays. The two
    // results record what this call really added, so that the rollback undoes no more than that.
    const bool inserted = set.emplace(CtqComPtr<IvxwExecutionEvent>(event), flag != 0).second;
    const bool registered = event->AddListener(static_cast<IvxwExecutionEventCallback2*>(this)) == S_OK;
    if (CheckForCircularExecutionStageDependencies()) {
        // Only what this call added goes: an earlier dependency on the same event stays.
        if (inserted)
            set.erase(CtqComPtr<IvxwExecutionEvent>(event));
        if (registered)
            event->RemoveListener(static_cast<IvxwExecutionEventCallback2*>(this));
        return kCircularStageDependency;
    }
    // Both blocks end up in one cluster. If this block has 3 and the other none, the other gets 3;
    // if neither has one, both get a new ID, or 0 without an engine; if the other has 5 and this
    // one 3, this one becomes 5. An event that belongs to no block leaves the IDs alone.
    if (CvxwEBlock* other = BlockOfStageEvent(event, nullptr)) {
        const uint32_t mine = m_StageDependencyClusterID;
        const uint32_t theirs = other->m_StageDependencyClusterID;
        constexpr uint32_t none = 0xFFFFFFFF;
        if (mine != none && theirs == none) {
            other->SetStageDependencyClusterID(mine);
        } else if (mine == none && theirs == none) {
            IvxwBlockEngine* engine = Engine();
            const uint32_t id = engine ? engine->NextStageDependencyClusterID() : 0;
            other->SetStageDependencyClusterID(id);
            SetStageDependencyClusterID(id);
        } else if (theirs != none && theirs != mine) {
            SetStageDependencyClusterID(theirs);
        }
    }
    return S_OK;
}

// On success the caller receives a counted reference and must release it. On the failures after
// the pointer check *event is null.
STDMETHODIMP CvxwEBlock::GetStageCompleteExecutionEvent(ULONG stage, IvxwExecutionEvent** event)
{
    if (!event)
        return E_POINTER;
    *event = nullptr;
    if (stage < kvxwStageCommitDevices || stage > kvxwStageExecute) {
        VXW_FAILURE_FMT(u"Invalid myEvent: %d, in GetStageCompleteExecutionEvent", static_cast<int>(stage));
        return E_FAIL;
    }
    CvxwBlockExecutionStageEvent* own = m_StageCompleteEvents[stage - 1].get();
    if (!own)
        return E_FAIL;
    *event = static_cast<IvxwExecutionEvent*>(own);
    (*event)->AddRef();
    return S_OK;
}

// The stage returned is the stage of this block that waits, not the stage it waits for. The commit
// stage is searched first, so a block that waits in both commit and execute reports 1. S_FALSE
// comes with stage 0.
STDMETHODIMP CvxwEBlock::GetExecutionStageDependency(IUnknown* other, ULONG* stage)
{
    if (!stage)
        return E_POINTER;
    *stage = 0;
    CtqComPtr<CvxwEBlock> block = FromUnknown(other);
    if (!block)
        return S_FALSE;
    for (uint32_t i = 0; i < 3; ++i)
        for (const auto& entry : m_StageDependencies[i])
            if (BlockOfStageEvent(entry.first, nullptr) == block.get()) {
                *stage = i + 1;
                return S_OK;
            }
    return S_FALSE;
}

// The listeners are removed first, while the sets still hold the events to call. The cluster ID
// then returns to 0xFFFFFFFF, the value that AddExecutionStageDependency reads as "none".
void CvxwEBlock::ClearExecutionStageDependencies()
{
    for (auto& set : m_StageDependencies)
        for (const auto& entry : set)
            if (entry.first)
                entry.first->RemoveListener(static_cast<IvxwExecutionEventCallback2*>(this));
    for (auto& set : m_StageDependencies)
        set.clear();
    for (auto& set : m_RemainingStageDependencies)
        set.clear();
    m_StageDependencyClusterID = 0xFFFFFFFF;
}

// A depth-first walk over the stages of all blocks in the list. The marks are reset once and then
// shared by all starting points, so a stage finished from one start is not walked again from the
// next. Without a list the walk starts from this block alone.
bool CvxwEBlock::CheckForCircularExecutionStageDependencies()
{
    if (ReadinessTrace())
        VXW_TRACE(u"Checking for Circular Execution Stage Dependencies");
    if (!m_WorkArea || !m_WorkArea->m_BlockList)
        return CheckForCircularDependenciesFromBlock(true);
    std::vector<CtqComPtr<CvxwEBlock>> blocks;
    {
        auto& list = m_WorkArea->m_BlockList->AccessList(false);
        blocks.assign(list.begin(), list.end());
    }
    for (const auto& block : blocks)
        block->m_CircularCheckState = {{0, 0, 0}};
    // Reset separately because this block may not be in the list.
    m_CircularCheckState = {{0, 0, 0}};
    for (const auto& block : blocks)
        for (uint32_t stage = kvxwStageCommitDevices; stage <= kvxwStageExecute; ++stage)
            if (block->DoCircularDependencyCheckOnStage(stage))
                return true;
    return false;
}

// Starts from this block only. That is enough when only this block's own links have changed, since
// a circle closed by such a change runs through this block.
bool CvxwEBlock::CheckForCircularDependenciesFromBlock(bool resetMarks)
{
    if (resetMarks) {
        m_CircularCheckState = {{0, 0, 0}};
        if (m_WorkArea && m_WorkArea->m_BlockList)
            for (const auto& block : m_WorkArea->m_BlockList->AccessList(false))
                block->m_CircularCheckState = {{0, 0, 0}};
    }
    for (uint32_t stage = kvxwStageCommitDevices; stage <= kvxwStageExecute; ++stage)
        if (DoCircularDependencyCheckOnStage(stage))
            return true;
    return false;
}

// Answers whether the data could become an input without closing a circle, not whether it already
// is one. The data is appended for the length of the check, true means that no circle was found,
// and the inputs are restored either way.
bool CvxwEBlock::UsesDataAsInput(CvxwEData* data)
{
    {
        CtqSingleLock lock(m_BlockLock);
        m_Inputs.push_back(CtqComPtr<CvxwEData>(data));
    }
    // The destructor runs after the check on every way out. It removes the last entry, so nothing
    // else may append to or shorten m_Inputs while the check runs.
    struct Restore {
        CvxwEBlock* block;
        ~Restore()
        {
            CtqSingleLock lock(block->m_BlockLock);
            block->m_Inputs.pop_back();
        }
    } restore{this};
    return !CheckForCircularDependenciesFromBlock(true);
}

bool CvxwEBlock::DoCircularDependencyCheckOnStage(uint32_t stage)
{
    if (stage < kvxwStageCommitDevices || stage > kvxwStageExecute) {
        VXW_TRACE(u"Unknown execution stage: %d", static_cast<int>(stage));
        return false;
    }
    CvxwBlockExecutionStageEvent* event = m_StageCompleteEvents[stage - 1].get();
    return event && DoCircularDependencyCheckOnEvent(event->GetUnknown());
}

// Mark 0 is a stage not yet visited, 1 one on the current path and 2 one that is finished;
// reaching a 1 again is a circle. Say A's commit waits for B's execute and B has an input from A.
// The walk goes from A's commit (now 1) through B's execute and initiate to B's commit, then to
// A's execute and initiate, and meets A's commit at 1.
bool CvxwEBlock::DoCircularDependencyCheckOnEvent(IUnknown* event)
{
    const int stage = OwnStageOf(m_StageCompleteEvents, event);
    if (stage == 0)
        return false;
    // Held by reference: the recursion below can change the mark, and the tests after it must read
    // the current value.
    uint32_t& mark = m_CircularCheckState[stage - 1];
    if (mark == 2)
        return false;
    // Within a block each stage follows the one before it.
    if (stage > 1 && DoCircularDependencyCheckOnStage(static_cast<uint32_t>(stage - 1)))
        return true;
    if (mark == 1) {
        VXW_TRACE(u"Circular Dependency Found");
        return true;
    }
    if (mark == 2)
        return false;
    mark = 1;
    if (TraverseCircularDependenciesFor(static_cast<uint32_t>(stage)))
        return true;
    // The later stages need no walk of the inputs of their own, because they reach the commit
    // stage through the stage before them. The inputs are copied so that this block's lock is not
    // held while the walk enters other blocks.
    if (stage == kvxwStageCommitDevices) {
        // A block's commit stage waits for the execution of the producers of its inputs.
        std::vector<CtqComPtr<CvxwEData>> inputs;
        {
            CtqSingleLock lock(m_BlockLock);
            inputs = m_Inputs;
        }
        for (const auto& input : inputs) {
            CvxwEBlock* producer = input ? InputProducer(input.get()) : nullptr;
            CvxwBlockExecutionStageEvent* execute =
                producer ? producer->m_StageCompleteEvents[kvxwStageExecute - 1].get() : nullptr;
            if (execute && producer->DoCircularDependencyCheckOnEvent(execute->GetUnknown()))
                return true;
        }
    }
    // Set only when everything behind the stage has been walked without a circle. A producer
    // shared by many blocks is thus walked once.
    mark = 2;
    return false;
}

// Follows the explicit dependencies of one stage into the blocks they wait for. An event without a
// block cannot lead back to a stage and is skipped.
bool CvxwEBlock::TraverseCircularDependenciesFor(uint32_t stage)
{
    const StageDependencySet& set = m_StageDependencies[stage - 1];
    for (const auto& entry : set) {
        uint32_t otherStage = 0;
        CvxwEBlock* other = BlockOfStageEvent(entry.first, &otherStage);
        if (!other)
            continue;
        if (ReadinessTrace())
            VXW_TRACE(u"   Block: %s, stage %s depends on block %s stage %s", GetDebugName().c_str(),
                      GetExecutionStageName(stage), other->GetDebugName().c_str(), GetExecutionStageName(otherStage));
        if (other->DoCircularDependencyCheckOnEvent(entry.first))
            return true;
    }
    return false;
}

// The ID spreads to the blocks that listen to this block's stage events, and from them to their
// own listeners. If C waits for B and B for A, giving A the ID 4 gives it to B and C as well. An
// unchanged ID ends the call at once.
void CvxwEBlock::SetStageDependencyClusterID(uint32_t id)
{
    if (m_StageDependencyClusterID == id)
        return;
    m_StageDependencyClusterID = id;
    for (const auto& event : m_StageCompleteEvents)
        if (event)
            PropagateStageDependencyClusterID(event.get());
}

void CvxwEBlock::PropagateStageDependencyClusterID(CvxwBlockExecutionStageEvent* event)
{
    IvxwExecutionEventCallback** callbacks = nullptr;
    ULONG count = 0;
    if (FAILED(event->GetListeners(&callbacks, &count)) || !callbacks)
        return;
    for (ULONG i = 0; i < count; ++i) {
        CtqComPtr<CvxwEBlock> waiting = FromUnknown(callbacks[i]);
        // The ID is stored before the recursion, so blocks that listen to each other find it
        // already equal and the spreading ends.
        if (waiting && waiting->m_StageDependencyClusterID != m_StageDependencyClusterID) {
            waiting->m_StageDependencyClusterID = m_StageDependencyClusterID;
            for (const auto& own : waiting->m_StageCompleteEvents)
                if (own)
                    waiting->PropagateStageDependencyClusterID(own.get());
        }
    }
    // GetListeners hands over the array together with a reference to each entry. Both are given
    // back here, after the last use of the pointers.
    for (ULONG i = 0; i < count; ++i)
        if (callbacks[i])
            callbacks[i]->Release();
    CoTaskMemFree(callbacks);
}

// Puts back the waits of the device stages that are to be done again. With sameLoopOnly, waits on
// blocks under another loop controller are left out; with redoStages, the stages are tried at once
// after the refill.
void CvxwEBlock::ResetCommitInitiate(bool sameLoopOnly, bool redoStages)
{
    const auto refill = [&](const StageDependencySet& from, StageDependencySet& into) {
        for (const auto& entry : from) {
            uint32_t stage = 0;
            bool isStageEvent = false;
            CvxwEBlock* other = BlockOfStageEvent(entry.first, &stage, &isStageEvent);
            // An event that is not a stage event has no done flag to ask, so its wait always comes
            // back.
            if (!isStageEvent) {
                into.insert(entry);
                continue;
            }
            // A stage event whose block is gone has nothing left to wait for.
            if (!other)
                continue;
            if (sameLoopOnly && other->m_LoopController != m_LoopController)
                continue;
            switch (stage) {
            case kvxwStageCommitDevices:
                if (!other->m_BlockHasCommittedDevices)
                    into.insert(entry);
                break;
            case kvxwStageInitiateDevices:
                if (!other->m_BlockHasInitiatedDevices)
                    into.insert(entry);
                break;
            // Unlike the two device stages, a wait for an execution comes back without a look at
            // whether the other block has executed.
            case kvxwStageExecute:
                into.insert(entry);
                break;
            default:
                VXW_FAILURE(u"Unknown Execution Stage");
                break;
            }
        }
    };
    if (!m_BlockHasCommittedDevices && m_RecommitRequested)
        refill(m_StageDependencies[0], m_RemainingStageDependencies[0]);
    // A request to initiate again also brings back the waits of the execute stage, which comes
    // after it. Commit waits return only through the test above.
    if (!m_BlockHasInitiatedDevices && m_ReinitiateRequested) {
        refill(m_StageDependencies[1], m_RemainingStageDependencies[1]);
        refill(m_StageDependencies[2], m_RemainingStageDependencies[2]);
    }
    if (redoStages) {
        DoCommitDevicesIfPossible();
        DoInitiateDevicesIfPossible(m_RunReasons);
    }
}

// Starts the stage state afresh: the done flags fall, and the remaining waits for commit and
// initiate are copied from the full sets. The execute stage starts with none.
// m_FirstRunDependencies must be up to date by now, because the current run dependencies are taken
// from it.
void CvxwEBlock::SaveExecutionStageDependencies()
{
    m_RemainingStageDependencies[0] = m_StageDependencies[0];
    m_RemainingStageDependencies[1] = m_StageDependencies[1];
    m_RemainingStageDependencies[2].clear();
    m_BlockHasCommittedDevices = false;
    m_BlockHasInitiatedDevices = false;
    m_ExecuteComplete = false;
    m_ExecuteEntered = false;
    m_CurrentRunDependencies = m_FirstRunDependencies;
    // A loop controller's device code waits until its looped blocks have their Execute code.
    m_RemainingLoopedBlocks = GetLoopedBlocks();
}

void CvxwEBlock::RestoreExecutionStageDependencies()
{
    if (!m_IsPreExecuted)
        return;
    IvxwBlockEngine* engine = Engine();
    const uint32_t mode = m_RunReasons;
    const bool continuous = (mode & kReasonContinuous) && engine && engine->IsContinuousRun();
    // A wait returns if its flag is set, if the run is continuous, or if the run was not started
    // by a changed block. With reasons 0x4 only the flagged waits return; with 0x2 all of them do.
    // Inserting leaves waits that are still open as they are.
    for (size_t i = 0; i < m_StageDependencies.size(); ++i)
        for (const auto& entry : m_StageDependencies[i])
            if (entry.second || continuous || !(mode & kReasonBlockChanged))
                m_RemainingStageDependencies[i].insert(entry);
}

// ---------------------------------------------------------------------------------------------
// Flag words

STDMETHODIMP CvxwEBlock::GetRequiredProducerFlags(ULONG* flags)
{
    if (!flags)
        return E_POINTER;
    *flags = 0;
    // Without m_PluginBlock2 the block asks nothing of its producers, and GetSequencingFlags adds
    // nothing on its behalf.
    return m_PluginBlock2 ? m_PluginBlock2->GetRequiredProducerFlags(flags) : S_OK;
}

// The word starts at 7, the plug-in may replace it, and then each consuming block adds the bits it
// requires of its producers. From 7, a consumer that requires 0x10 makes it 0x17, and this block
// then also orders its successors in RebuildLoopedBlocks.
STDMETHODIMP CvxwEBlock::GetSequencingFlags(ULONG* flags)
{
    if (!flags)
        return E_POINTER;
    *flags = 7;
    if (m_PluginBlock2)
        m_PluginBlock2->GetSequencingFlags(flags);
    // The consumers are collected under the block lock and asked after it: each answers from its
    // own plug-in, and no other block's lock is taken while this one is held.
    std::set<IUnknown*> consumers;
    {
        CtqSingleLock lock(m_BlockLock);
        for (const auto& output : m_Outputs)
            if (output)
                output->GetTopParent()->DoGetConsumers(consumers, false);
    }
    for (IUnknown* consumer : consumers) {
        CtqComPtr<CvxwEBlock> block = FromUnknown(consumer);
        // A block that consumes its own output puts no requirement on itself.
        if (!block || block.get() == this)
            continue;
        ULONG required = 0;
        block->GetRequiredProducerFlags(&required);
        *flags |= required;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Explicit run dependencies

STDMETHODIMP CvxwEBlock::AddExecuteDependency(IvxwEBlock* other, ULONG flag)
{
    if (!other)
        return E_POINTER;
    CtqComPtr<CvxwEBlock> block = FromUnknown(other);
    if (!block)
        return E_INVALIDARG;
    AddExecuteDependency(block.get(), flag != 0);
    return S_OK;
}

// Dependencies are counted, so two adds need two removes before the wait ends. A repeated add
// keeps the flag of the first. Both sides, m_ExecuteDependencies here and m_ExecuteDependents
// there, change under both locks, so that neither names a block the other has dropped.
void CvxwEBlock::AddExecuteDependency(CvxwEBlock* other, bool flag)
{
    PairLock lock(this, other);
    auto found = m_ExecuteDependencies.find(other);
    if (found != m_ExecuteDependencies.end()) {
        ++found->second.count;
        return;
    }
    m_ExecuteDependencies.emplace(other, ExecuteDependency{1, flag});
    other->m_ExecuteDependents.emplace(this, flag);
}

STDMETHODIMP CvxwEBlock::RemoveExecuteDependency(IvxwEBlock* other)
{
    if (!other)
        return S_OK;
    if (CtqComPtr<CvxwEBlock> block = FromUnknown(other))
        RemoveExecuteDependency(block.get());
    return S_OK;
}

// A count that goes from 2 to 1 changes nothing else; at 0 both sides are erased. A block that is
// not waited for is ignored.
void CvxwEBlock::RemoveExecuteDependency(CvxwEBlock* other)
{
    PairLock lock(this, other);
    auto found = m_ExecuteDependencies.find(other);
    if (found == m_ExecuteDependencies.end())
        return;
    if (--found->second.count > 0)
        return;
    other->m_ExecuteDependents.erase(this);
    m_ExecuteDependencies.erase(found);
}

// Adds this block to, or takes it from, the dependents of the blocks it waits for, and leaves its
// own entries and their counts alone. This is how the links survive a removal from the task and a
// later return.
void CvxwEBlock::RelinkExecuteDependencies(bool linked)
{
    std::vector<std::pair<CvxwEBlock*, bool>> dependencies;
    {
        CtqSingleLock lock(m_DependencyLock);
        for (const auto& entry : m_ExecuteDependencies)
            dependencies.emplace_back(entry.first, entry.second.flag);
    }
    for (const auto& [other, flag] : dependencies) {
        PairLock lock(this, other);
        // The lock was free between the copy and this point, so the dependency may have gone.
        // Without the test a dropped one would be linked again on the other side.
        if (!m_ExecuteDependencies.count(other))
            continue;
        if (linked)
            other->m_ExecuteDependents.emplace(this, flag);
        else
            other->m_ExecuteDependents.erase(this);
    }
}

bool CvxwEBlock::CheckDependencyFlags()
{
    std::vector<CvxwEBlock*> dependencies;
    {
        CtqSingleLock lock(m_DependencyLock);
        for (const auto& entry : m_ExecuteDependencies)
            dependencies.push_back(entry.first);
    }
    // The other blocks' flags come from their plug-ins: asked with no lock held.
    for (CvxwEBlock* other : dependencies)
        if (other->BehaviorFlags() & 0x20)
            return false;
    return true;
}

STDMETHODIMP CvxwEBlock::HasNoWaitOnFlaggedBlock()
{
    return CheckDependencyFlags() ? S_OK : S_FALSE;
}

// Ends the wait whatever its count, where RemoveExecuteDependency takes off one.
void CvxwEBlock::ForgetExecuteDependency(CvxwEBlock* other)
{
    PairLock lock(this, other);
    other->m_ExecuteDependents.erase(this);
    m_ExecuteDependencies.erase(other);
}

// Takes one dependency at a time until none is left. The lock is released between picking a block
// and locking the pair; if another thread has removed the entry by then, both erases do nothing
// and the loop picks the next.
STDMETHODIMP CvxwEBlock::ClearExecuteDependencies()
{
    for (;;) {
        CvxwEBlock* other = nullptr;
        {
            CtqSingleLock lock(m_DependencyLock);
            if (m_ExecuteDependencies.empty())
                break;
            other = m_ExecuteDependencies.begin()->first;
        }
        // The other block's lock is taken in address order, never inside this one's.
        PairLock lock(this, other);
        other->m_ExecuteDependents.erase(this);
        m_ExecuteDependencies.erase(other);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Sequence and first-run dependencies

void CvxwEBlock::RebuildLoopedBlocks()
{
    // What is rebuilt here are the waits that follow from the order of the list, not
    // m_LoopedBlocks. Predecessors are blocks this one waits for, successors are blocks that wait
    // for this one, and each group is collected only if its sequencing flag is set.
    const uint32_t flags = SequencingFlags();
    CvxwEBlock* controller = m_LoopController;
    std::vector<CvxwEBlock*> list;
    if (m_WorkArea && m_WorkArea->m_BlockList)
        for (const auto& block : m_WorkArea->m_BlockList->AccessList(false))
            list.push_back(block.get());
    // For a block that is not in the list both new sets stay empty, so the update at the end takes
    // down the links made earlier.
    const auto self = std::find(list.begin(), list.end(), this);

    std::set<CvxwEBlock*> predecessors;
    if ((flags & kSeqLoopPredecessors) && self != list.end()) {
        // Under a pre-structure controller the predecessors start after that controller in the
        // list. Otherwise they start at the top.
        bool open = !controller || !controller->IsPreStructureLoopController();
        CvxwEBlock* barrier = nullptr;
        // Finds the last barrier before this block; the walk below skips everything up to and
        // including it. In the list X, P (barrier), Y, Z, this block, with all under no
        // controller, the predecessors are Y and Z.
        for (auto it = list.begin(); it != self; ++it)
            if ((*it)->ExecutionContext() & kContextScopeBarrier)
                barrier = *it;
        for (CvxwEBlock* block : list) {
            if (barrier) {
                if (block == barrier)
                    barrier = nullptr;
                continue;
            }
            if (block == controller) {
                open = true;
            } else if (open) {
                if (block == this)
                    break;
                if (block->m_LoopController == controller)
                    predecessors.insert(block);
            }
        }
    }

    std::set<CvxwEBlock*> successors;
    if ((flags & kSeqLoopSuccessors) && self != list.end()) {
        const bool stopAtController = controller && controller->IsPostStructureLoopController();
        for (auto it = std::next(self); it != list.end(); ++it) {
            CvxwEBlock* block = *it;
            if (block->m_LoopController == controller ||
                (block->m_LoopController && block->m_LoopController->LoopControllerFlags() == kLoopFlagsOwnerLoop))
                successors.insert(block);
            // Tested after the insert above, so a barrier that qualifies is itself a successor and
            // the walk ends behind it. In the predecessor walk the barrier is left out.
            if ((block->ExecutionContext() & kContextScopeBarrier) || (stopAtController && block == controller))
                break;
        }
    }

    // Only the differences are applied, because the dependencies are counted and adding one again
    // would raise its count. Going from {A, B} to {B, C} removes A, adds C and leaves B's count
    // alone.
    for (CvxwEBlock* block : m_SequencePredecessors)
        if (!predecessors.count(block))
            RemoveExecuteDependency(block);
    for (CvxwEBlock* block : predecessors)
        if (!m_SequencePredecessors.count(block))
            AddExecuteDependency(block, false);
    m_SequencePredecessors = predecessors;
    // The same for the successors, but here the wait belongs to the other block, so the calls are
    // made on it with this block as the argument.
    for (CvxwEBlock* block : m_SequenceSuccessors)
        if (!successors.count(block))
            block->RemoveExecuteDependency(this);
    for (CvxwEBlock* block : successors)
        if (!m_SequenceSuccessors.count(block))
            block->AddExecuteDependency(this, false);
    m_SequenceSuccessors = successors;
}

// Builds m_FirstRunDependencies from nothing: the execute dependencies without a flag, the
// previous block, the producers with the loops around them, and the loop structure. Waits made by
// RebuildLoopedBlocks are among the first kind, so they count only if that has run before.
void CvxwEBlock::UpdateExecuteDependencies()
{
    m_FirstRunDependencies.clear();
    const uint32_t flags = SequencingFlags();
    {
        CtqSingleLock lock(m_DependencyLock);
        for (const auto& entry : m_ExecuteDependencies)
            if (!entry.second.flag)
                m_FirstRunDependencies.insert(entry.first);
    }
    if ((flags & kSeqPrevious) && m_WorkArea && m_WorkArea->m_BlockList)
        if (CvxwEBlock* previous = m_WorkArea->m_BlockList->GetPreviousBlock(this))
            m_FirstRunDependencies.insert(previous);

    // This block's own enclosing controllers end the outward walks below.
    std::set<CvxwEBlock*> enclosing;
    // The insert fails at a controller that was already seen, which ends the loop even if the
    // chain is circular.
    for (CvxwEBlock* c = m_LoopController; c && enclosing.size() < kMaxChain && enclosing.insert(c).second;
         c = c->m_LoopController) {
    }

    if (flags & kSeqProducers) {
        std::vector<CtqComPtr<CvxwEData>> inputs;
        {
            CtqSingleLock lock(m_BlockLock);
            inputs = m_Inputs;
        }
        for (const auto& input : inputs) {
            CvxwEBlock* producer = input ? InputProducer(input.get()) : nullptr;
            if (!producer)
                continue;
            m_FirstRunDependencies.insert(producer);
            std::set<CvxwEBlock*> seen;
            // A producer inside a loop is not enough to wait for, because the loops around it must
            // have run too. If producer P is in L1, L1 is in L2 and this block is also in L2, it
            // waits for P and L1 and stops at L2.
            for (CvxwEBlock* c = producer->m_LoopController; c && seen.insert(c).second && seen.size() < kMaxChain;
                 c = c->m_LoopController) {
                if (c == this || enclosing.count(c))
                    break;
                m_FirstRunDependencies.insert(c);
            }
        }
    }

    if (CvxwEBlock* controller = m_LoopController) {
        // A pre-structure controller is waited for directly. A post-structure one cannot be, since
        // it waits for its looped blocks itself and the two would hold each other. The nearest
        // controller further out that is not post-structure takes its place.
        if (!controller->IsPostStructureLoopController()) {
            m_FirstRunDependencies.insert(controller);
        } else {
            std::set<CvxwEBlock*> seen;
            for (CvxwEBlock* c = controller->m_LoopController; c && seen.insert(c).second && seen.size() < kMaxChain;
                 c = c->m_LoopController)
                if (!c->IsPostStructureLoopController()) {
                    m_FirstRunDependencies.insert(c);
                    break;
                }
        }
    }
    if (IsPostStructureLoopController())
        m_FirstRunDependencies.insert(m_LoopedBlocks.begin(), m_LoopedBlocks.end());

    SetCurrentRunDependencies(true);

    if (ReadinessTrace()) {
        VXW_TRACE(u"ExecutionDependencies for block: %s", GetDebugName().c_str());
        VXW_TRACE(u"   First Run Dependencies:");
        for (CvxwEBlock* block : m_FirstRunDependencies)
            VXW_TRACE(u"      %s", block->GetDebugName().c_str());
        VXW_TRACE(u"   Current Dependencies:");
        for (CvxwEBlock* block : m_CurrentRunDependencies)
            VXW_TRACE(u"      %s", block->GetDebugName().c_str());
        VXW_TRACE(u"   Remainging looped blocks:");
        for (CvxwEBlock* block : m_RemainingLoopedBlocks)
            VXW_TRACE(u"      %s", block->GetDebugName().c_str());
        VXW_TRACE(u"   Has Executed this cluster iteration: %d", m_ExecuteComplete ? 1 : 0);
        VXW_TRACE(u"   Is Ready To Execute: %d", IsReadyToExecute() ? 1 : 0);
        VXW_TRACE(u"");
    }
}

// Starts an iteration's waits from the first-run set; RemoveRunDependency then takes blocks out as
// they finish. With removeExecuted, blocks that have already finished this iteration are left out
// from the start, since no later notice would remove them.
void CvxwEBlock::SetCurrentRunDependencies(bool removeExecuted)
{
    if (FlowTrace())
        VXW_TRACE(u"Setting current run dependencies: %s", GetDebugName().c_str());
    m_CurrentRunDependencies = m_FirstRunDependencies;
    m_ExecuteWaitsForLoop = false;
    // The walk is over the first-run set and the erasing is done in the copy, so the walk's
    // iterator stays valid.
    if (removeExecuted)
        for (CvxwEBlock* block : m_FirstRunDependencies) {
            if (!block->m_ExecuteComplete)
                continue;
            const auto currentIt = m_CurrentRunDependencies.find(block);
            VXW_ASSERT_EXPR(u"currentIt != m_CurrentRunDependencies.end()", currentIt != m_CurrentRunDependencies.end(),
                            u"Not in current run dependencies.");
            if (currentIt != m_CurrentRunDependencies.end())
                m_CurrentRunDependencies.erase(currentIt);
        }
    if (!m_CurrentRunDependencies.empty())
        if (IvxwBlockEngine* engine = Engine())
            engine->UnQueueRunnableBlock(GetElementIdentity(), false);
}

// ---------------------------------------------------------------------------------------------
// Input tracking

bool CvxwEBlock::HaveAnyInputsChanged()
{
    // Inputs and stored counters are copied together under the lock, so that pairs match, and the
    // data is asked after its release. Nothing is stored here: a change is reported until
    // UpdateInputDirtyIndexs records it.
    std::vector<CtqComPtr<CvxwEData>> inputs;
    std::vector<uint32_t> counters;
    {
        CtqSingleLock lock(m_BlockLock);
        VXW_ASSERT_EXPR(u"m_Inputs.size() == m_InputsInfo.size()", m_Inputs.size() == m_InputsInfo.size(),
                        u"Input data and enum type size mismatch.");
        const size_t count = std::min(m_Inputs.size(), m_InputsInfo.size());
        inputs.assign(m_Inputs.begin(), m_Inputs.begin() + static_cast<std::ptrdiff_t>(count));
        for (size_t i = 0; i < count; ++i)
            counters.push_back(m_InputsInfo[i].updateCounter);
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        CvxwEData* input = inputs[i].get();
        if (!input)
            continue;
        // Played-back data always counts as changed.
        if (input->IsInLoggedDataGroup())
            return true;
        ULONG count = 0;
        input->GetChangeCount(&count);
        // Any difference counts, not just a higher number. With 5 stored, 5 is unchanged while
        // both 6 and 2 are changed, so a counter that starts again is noticed as well.
        if (count != counters[i])
            return true;
    }
    // No counter is kept for bound parameters, so a block with one that has bound data always
    // counts as changed and is not simulated on this ground.
    CtqSingleLock lock(m_BlockLock);
    for (const auto& entry : m_BindableParameters)
        if (entry.second && entry.second->HasBoundData())
            return true;
    return false;
}

// Records the present counters as seen and sets m_InputsChanged if one differs. The flag is not
// cleared here, so a change noted by an earlier call is not lost.
void CvxwEBlock::UpdateInputDirtyIndexs()
{
    CtqSingleLock lock(m_BlockLock);
    VXW_ASSERT_EXPR(u"m_Inputs.size() == m_InputsInfo.size()", m_Inputs.size() == m_InputsInfo.size(),
                    u"Input data and enum type size mismatch.");
    const size_t count = std::min(m_Inputs.size(), m_InputsInfo.size());
    for (size_t i = 0; i < count; ++i) {
        if (!m_Inputs[i])
            continue;
        ULONG current = 0;
        m_Inputs[i]->GetChangeCount(&current);
        if (current != m_InputsInfo[i].updateCounter) {
            m_InputsInfo[i].updateCounter = current;
            m_InputsChanged = true;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Readiness

bool CvxwEBlock::AreInitialCommitDependenciesSatisfied()
{
    const bool detailed = ReadinessTrace();
    // A block without an error and with all its inputs must have been pre-executed, unless it
    // waits for its loop. A block in error or with an empty input is let past this test, but the
    // checks below still apply to it.
    if (!IsInErrorState()) {
        bool allPresent = true;
        {
            CtqSingleLock lock(m_BlockLock);
            for (const auto& input : m_Inputs)
                if (!input)
                    allPresent = false;
        }
        if (allPresent && !m_ExecuteWaitsForLoop && !m_IsPreExecuted)
            return false;
    }
    if (m_IsExecuting) {
        if (detailed)
            VXW_TRACE(u"    Is Currently Executing");
        return false;
    }
    if (m_ExecuteComplete) {
        if (detailed)
            VXW_TRACE(u"    Has already executed this iteration");
        return false;
    }
    if (!m_CurrentRunDependencies.empty()) {
        if (detailed)
            VXW_TRACE(u"    Has run dependencies: %d", static_cast<int>(m_CurrentRunDependencies.size()));
        return false;
    }
    return true;
}

bool CvxwEBlock::AreCommitDependenciesSatisfied()
{
    if (!AreInitialCommitDependenciesSatisfied())
        return false;
    const bool detailed = ReadinessTrace();
    // A block in an error state does not wait for stages of other blocks. Its run dependencies,
    // tested above, and its looped blocks, tested below, still hold it back.
    if (!IsInErrorState() && !m_RemainingStageDependencies[0].empty()) {
        if (detailed)
            VXW_TRACE(u"    Has Commit Dependencies: %d", static_cast<int>(m_RemainingStageDependencies[0].size()));
        return false;
    }
    if (IsPreStructureLoopController() && !m_RemainingLoopedBlocks.empty()) {
        if (detailed)
            VXW_TRACE(u"    Has remaining looped blocks: %d", static_cast<int>(m_RemainingLoopedBlocks.size()));
        return false;
    }
    return true;
}

bool CvxwEBlock::IsReadyToExecute()
{
    // More than a query: on the way it can simulate a cycle, commit and initiate devices, start a
    // delay or set a timer. The order matters, since commit leads to the pre-delay, that to the
    // initiate stage, and the update rate is asked last.
    IvxwBlockEngine* engine = Engine();
    const bool detailed = ReadinessTrace();
    if (detailed)
        VXW_TRACE(u"Checking IsExecuteReady for: %s", GetDebugName().c_str());
    if (m_ReClusterIDPending) {
        if (detailed)
            VXW_TRACE(u"    m_ExecutionClusterID: %d, m_ReClusterIDPending: %d", static_cast<int>(m_ExecutionClusterID),
                      1);
        return false;
    }
    if (!AreInitialCommitDependenciesSatisfied())
        return false;
    if ((BehaviorFlags() & kBehaviorSimulateUnchanged) && m_ExecutedOnce) {
        // When all blocks of the cluster only simulate, a continuous run simply gets no for an
        // answer. In any other run one cycle is simulated and m_JustSimulated records it.
        if (engine && engine->AreAllBlocksInClusterSimulatingExecution(m_ExecutionClusterID)) {
            if (engine->IsContinuousRun()) {
                if (detailed)
                    VXW_TRACE(u"    All blocks are simulating execution");
                return false;
            }
            engine->SimulateExecutionCycle(GetElementIdentity());
            m_JustSimulated = true;
            if (detailed)
                VXW_TRACE(u"    Just simulated an execution so execution can stop");
            return false;
        }
        if (!HaveAnyInputsChanged()) {
            if (engine)
                engine->SimulateExecutionCycle(GetElementIdentity());
            m_JustSimulated = true;
            if (detailed)
                VXW_TRACE(u"    Just simulated an execution");
            return false;
        }
    }
    // The commit has to be tried before the test, because IsPreDelayComplete also requires
    // m_BlockHasCommittedDevices.
    DoCommitDevicesIfPossible();
    if (!AreCommitDependenciesSatisfied() || !IsPreDelayComplete())
        return false;
    DoInitiateDevicesIfPossible(m_RunReasons);
    if (!m_BlockHasInitiatedDevices) {
        if (detailed)
            VXW_TRACE(u"    BlockHasInitiatedDevices: %d", 0);
        return false;
    }
    if (detailed)
        VXW_TRACE(u"    Block Is Ready To Execute");
    if (!IsInErrorState() && !m_RemainingStageDependencies[2].empty())
        return false;
    // Asked only when no other block is waited for, because a yes moves m_NextStartTime on. Asked
    // earlier, it would use up a period while the block still could not run.
    if (!HasUpdateRateElapsed())
        return false;
    if (m_PlaybackPositionSet)
        return true;
    if (!engine)
        return true;
    uint32_t wait = 0;
    if (engine->IsClusterReadyForNextIteration(GetElementIdentity(), &wait))
        return true;
    // The timer is capped at kMaxTimerWait: a wait of 250 sets one of 100, after which readiness
    // can be tested again instead of relying on the whole estimate.
    engine->AddExecutionTimer(GetElementIdentity(), std::min(wait, kMaxTimerWait));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Delays and the update rate. The multimedia clock wraps every 49.7 days: due times are compared
// by their signed difference.

namespace {

// Delays and the update rate hold a block back only in runs with kReasonRun. A true result also
// means that the engine is not null, which the callers rely on when they set timers.
bool DelayApplies(IvxwBlockEngine* engine)
{
    return engine && (engine->GetActiveExecuteReasons() & kReasonRun);
}

// Milliseconds still to wait; 0 when the due time has passed.
int32_t Remaining(uint32_t due, uint32_t now)
{
    // A due time of 1000 at 1005 gives -5, which the callers report as an overshoot of 5. Across
    // the wrap, due 0x10 at 0xFFFFFFF0 gives 32. The sign is right only for delays below 2^31
    // milliseconds.
    return static_cast<int32_t>(due - now);
}

}  // namespace

// The first call that gets this far starts the delay, later ones set the timer again for the rest.
// With a delay of 200 started at 1000, a call at 1150 sets a timer of 50, one at 1200 a timer of
// 0, and one at 1201 answers true.
bool CvxwEBlock::IsPreDelayComplete()
{
    if (!AreCommitDependenciesSatisfied() || !m_BlockHasCommittedDevices)
        return false;
    IvxwBlockEngine* engine = Engine();
    if (m_ExecuteWaitsForLoop || m_PreDelayState.completed || !DelayApplies(engine) || m_PreDelay == 0)
        return true;
    const uint32_t now = timeGetTime();
    if (!m_PreDelayState.started) {
        if (FlowTrace())
            VXW_TRACE(u"Block %s is starting delayed pre execution: %d", GetDebugName().c_str(),
                      static_cast<int>(m_PreDelay));
        m_PreDelayState.started = true;
        m_PreDelayState.start = now;
        m_PreDelayState.due = now + m_PreDelay;
        engine->AddExecutionTimer(GetElementIdentity(), m_PreDelay);
        if (FlowTrace())
            VXW_TRACE(u"    Set Pre-delay timer: %d", static_cast<int>(m_PreDelay));
        return false;
    }
    const int32_t remaining = Remaining(m_PreDelayState.due, now);
    if (remaining >= 0) {
        engine->AddExecutionTimer(GetElementIdentity(), static_cast<uint32_t>(remaining));
        if (FlowTrace())
            VXW_TRACE(u"    Set Pre-delay timer: %d", static_cast<int>(remaining));
        return false;
    }
    if (FlowTrace())
        VXW_TRACE(u"Block %s finished delayed pre execution, overshoot: %d", GetDebugName().c_str(),
                  static_cast<int>(-remaining));
    m_PreDelayState.started = false;
    engine->RemoveExecutionTimer(GetElementIdentity());
    // Remembered so that later readiness tests in the same run pass at once instead of starting
    // the delay again.
    m_PreDelayState.completed = true;
    return true;
}

// The post-delay works like the pre-delay but keeps no completed mark. After it has answered true,
// the next call starts a new delay, so the caller has to act on the first true.
bool CvxwEBlock::IsReadForExecutionComplete()
{
    if (m_ExecuteWaitsForLoop)
        return true;
    IvxwBlockEngine* engine = Engine();
    if (!DelayApplies(engine) || m_PostDelay == 0)
        return true;
    const uint32_t now = timeGetTime();
    if (m_PostDelayState.started) {
        const int32_t remaining = Remaining(m_PostDelayState.due, now);
        if (remaining < 0) {
            if (FlowTrace())
                VXW_TRACE(u"Block %s finished delayed post execution, overshoot: %d", GetDebugName().c_str(),
                          static_cast<int>(-remaining));
            m_PostDelayState.started = false;
            engine->RemoveExecutionTimer(GetElementIdentity());
            return true;
        }
        engine->AddExecutionTimer(GetElementIdentity(), static_cast<uint32_t>(remaining));
        return false;
    }
    if (FlowTrace())
        VXW_TRACE(u"Block %s is starting delayed post execution: %d", GetDebugName().c_str(),
                  static_cast<int>(m_PostDelay));
    m_PostDelayState.started = true;
    m_PostDelayState.start = now;
    m_PostDelayState.due = now + m_PostDelay;
    engine->AddExecutionTimer(GetElementIdentity(), m_PostDelay);
    return false;
}

bool CvxwEBlock::HasUpdateRateElapsed()
{
    IvxwBlockEngine* engine = Engine();
    // A rate that is not finite (infinite or not a number) sets no cadence.
    if (m_RatePassed || !(m_UpdateRate > 0.0) || !std::isfinite(m_UpdateRate) || !DelayApplies(engine) ||
        m_NextStartTime == 0.0)
        return true;
    if (engine->IsStopping()) {
        // This also makes IsPreDelayComplete and IsReadForExecutionComplete pass their delays, so
        // a stopping run is not held up by any of the three.
        m_ExecuteWaitsForLoop = true;
        return true;
    }
    const double period = 1.0 / m_UpdateRate;
    const double now = vxwGetTimeSeconds();
    if (now - m_NextStartTime < period) {
        // Rounded up so that the timer does not fire before the period ends. The small deduction
        // keeps a rounding error from turning 60 into 61. At a rate of 10 with 0.04 s gone, the
        // timer is 60 ms. The limits below keep the conversion to an integer within range.
        const double ms = std::ceil((period - (now - m_NextStartTime)) * 1000.0 - 1e-6);
        const double capped = std::min(std::max(ms, 1.0), static_cast<double>(std::numeric_limits<uint32_t>::max()));
        engine->AddExecutionTimer(GetElementIdentity(), static_cast<uint32_t>(capped));
        return false;
    }
    // The cadence does not drift: the next period starts where this one ended. The missed
    // boundaries are counted by division, so a long pause or a tiny period costs nothing.
    m_NextStartTime += period;
    // With a period of 0.1, a start time of 10.0 and now at 10.35, the start moves to 10.1 and the
    // block is 0.25 behind. That is ceil(2.5) - 1 = 2 missed boundaries, 10.2 and 10.3.
    const double behind = now - m_NextStartTime;
    double missed = 0.0;
    if (behind > period)
        missed = std::ceil(behind / period) - 1.0;
    // A tiny period can make the division overflow. The largest finite value takes its place, so
    // the comparison with the tolerance still works.
    if (!std::isfinite(missed))
        missed = std::numeric_limits<double>::max();
    if (missed <= 0.0) {
        m_RatePassed = true;
        return true;
    }
    const double tolerance = static_cast<double>(engine->GetLateIterationTolerance());
    // The start time is kept, so the following periods are already due and the block catches up.
    // In the example above, a tolerance of 2 leaves the start at 10.1; a tolerance of 1 leads to
    // the restart below, at 10.1 + 3 * 0.1 = 10.4.
    if (missed <= tolerance) {
        engine->ClusterIterationIsLate(m_ExecutionClusterID);
        m_RatePassed = true;
        return true;
    }
    // Too far behind: the cadence restarts at the first boundary at or after now.
    double boundary = m_NextStartTime + (missed + 1.0) * period;
    // Covers a sum that overflowed and one that rounding left just before now.
    if (!std::isfinite(boundary) || boundary < now)
        boundary = now;
    m_NextStartTime = boundary;
    m_LateIteration = true;
    m_RatePassed = true;
    return true;
}

void CvxwEBlock::ReportLateIteration()
{
    const tq::wstring message = vxwLoadResourceString(kLateIterationMessage);
    const tq::wstring source = vxwLoadResourceString(kLateIterationSource);
    vxwExecutionStatusInfo info{};
    info.cbSize = sizeof(vxwExecutionStatusInfo);
    tqFillErrorRecord(&info, CvxwBlockExecutionStatus::kFrameworkCode, message.c_str(), 0, source.c_str(), 1);
    m_ExecutionStatus.SetError(GUID_NULL, 0, &info);
    // The record's strings belong to this method. They are freed only after SetError, which
    // receives the record by its address.
    SysFreeString(info.message);
    SysFreeString(info.source);
}

// Both values are in milliseconds. A delay that is already running keeps the due time computed
// when it started, but a value of 0 ends the wait at the next test.
STDMETHODIMP CvxwEBlock::SetExecutionDelays(ULONG preDelay, ULONG postDelay)
{
    m_PreDelay = preDelay;
    m_PostDelay = postDelay;
    SendDataChangedHint();
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetExecutionDelays(ULONG* preDelay, ULONG* postDelay)
{
    if (preDelay)
        *preDelay = m_PreDelay;
    if (postDelay)
        *postDelay = m_PostDelay;
    return S_OK;
}

// With wait set and the block busy, the lock is tried in steps of kExecutionLockStep, with a call
// to CancelPendingWaits after each miss. This path ignores the timeout and returns only with the
// lock. Otherwise there is one try, and S_FALSE means the lock was not taken. Each S_OK needs one
// UnlockExecution.
STDMETHODIMP CvxwEBlock::LockExecution(ULONG wait, ULONG timeout)
{
    if (wait && (m_IsExecuting || m_StageInProgress != kvxwStageNone)) {
        for (uint32_t attempt = 0;; ++attempt) {
            if (m_StageEvent.Lock(kExecutionLockStep))
                return S_OK;
            CancelPendingWaits(attempt);
        }
    }
    return m_StageEvent.Lock(timeout) ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEBlock::UnlockExecution()
{
    m_StageEvent.Unlock();
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetExecutionResultState(ULONG* state)
{
    if (!state)
        return E_POINTER;
    *state = m_ExecutionStatus.GetLastClearKind();
    return *state != 0 ? S_OK : S_FALSE;
}
