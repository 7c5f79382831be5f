// The framework block's execution stages: the cycle and run brackets, pre-execution, the export of
// shared resources, the two device stages with their asynchronous completion, execution (on the
// engine's thread or as a job of its own), post-execution, and the disabled switch.
#include <Task/Elements/EBlock.h>

#include <chrono>
#include <thread>

#include <oleauto.h>
#include <tq/hresult.h>

#include <Task/Core/Language.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

// Execute did not run the plug-in now; the engine treats the block as not yet executed.
constexpr HRESULT kNotExecutedNow = 0x40207;
// A device stage of the plug-in continues asynchronously.
constexpr HRESULT kStageContinues = 0x40209;
// The stage runs its bookkeeping but does not call the plug-in.
constexpr ULONG kReasonNoPluginCall = 0x1000;
// The kBehavior bits are tested in the word from GetExecutionBehaviorFlags, kContextScopeBarrier
// in the one from GetExecutionContext and kLoopPostStructure in the loop controller flags, so
// equal-looking bits of different words must not be mixed.
constexpr ULONG kBehaviorAsyncExecute = 0x04;
constexpr ULONG kBehaviorSimulateUnchanged = 0x10;
constexpr ULONG kBehaviorUpdateViewers = 0x40;
constexpr ULONG kContextScopeBarrier = 0x80;
constexpr ULONG kBehaviorSequenceNeighbours = 0x20;
constexpr ULONG kLoopPostStructure = 0x20000;
constexpr UINT kCircularMessage = 762;
constexpr UINT kCircularSource = 761;
constexpr ULONG kWaitCancelled = 4;
// Length of one try at taking m_StageEvent. WaitForStageEvent looks for a stop request between
// tries, so a larger step makes a stop take longer to be noticed.
constexpr DWORD kStageWaitStep = 250;
constexpr UINT kMissingInputMessage = 510;
constexpr UINT kMissingInputSource = 511;

// A block without an engine counts as not traced, so callers may pass the result of Engine()
// unchecked.
bool TraceStages(IvxwBlockEngine* engine)
{
    return engine && engine->TraceStages();
}

bool TraceReadiness(IvxwBlockEngine* engine)
{
    return engine && engine->TraceReadiness();
}

// Blocks the calling thread. Execute uses it on refusals, so an engine that asks again at once is
// held to about twenty tries a second instead of spinning.
void Pause50ms()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cycle and run brackets

STDMETHODIMP CvxwEBlock::StartExecutionCycle(ULONG reasons)
{
    VXW_ASSERT(!m_IsExecuting, u"Block is executing before we start executing.");
    m_ExecutionStatus.SetCycleStarted();
    if (m_PluginBlock5)
        m_PluginBlock5->StartExecutionCycle(reasons);
    return S_OK;
}

// Puts the run state back to its starting values before the plug-in is told, so the plug-in's own
// reset finds the block already cleared. m_IsPreExecuted is left alone; only PreExecute and
// PostExecute change it here.
STDMETHODIMP CvxwEBlock::ResetForRun(ULONG reasons)
{
    m_ExecuteWaitsForLoop = false;
    // Execute asserts that this set is empty, so whatever is copied in here has to be removed
    // again before the block is told to execute.
    m_CurrentRunDependencies = m_FirstRunDependencies;
    m_ExecuteCount = 0;
    m_RemainingLoopedBlocks.clear();
    m_ExecuteComplete = false;
    m_ExecuteEntered = false;
    m_IterationCompleteMark = false;
    m_ExecutedOnce = false;
    m_JustSimulated = false;
    m_PluginExecuteCalled = false;
    m_PreDelayState = DelayState{};
    m_PostDelayState = DelayState{};
    m_LoopContinue = false;
    m_LoopContinueStopped = false;
    m_LoopContinueSaved = false;
    m_SavedLoopContinue = false;
    m_LoopContinuePropagates = false;
    m_IsExecuting = false;
    m_BlockHasCommittedDevices = false;
    m_BlockHasInitiatedDevices = false;
    m_IterationCount = 0;
    m_IterationIndex = 0;
    m_StageInProgress = 0;
    if (m_PluginBlock5)
        m_PluginBlock5->ResetForRun(reasons);
    return S_OK;
}

// The plug-in is called first, while the loop and stage state of the run is still in place; the
// fields are cleared afterwards.
STDMETHODIMP CvxwEBlock::FinishRun(ULONG value)
{
    if (m_PluginBlock5)
        m_PluginBlock5->FinishRun(value);
    // PreExecute, PostExecute and Execute each merge these bits into the reasons they are given,
    // so clearing them here ends their effect with the run.
    m_PendingReasons = 0;
    m_ExecuteComplete = false;
    m_ExecuteEntered = false;
    m_LoopContinue = false;
    m_LoopContinueStopped = false;
    m_LoopContinueSaved = false;
    m_SavedLoopContinue = false;
    m_LoopContinuePropagates = false;
    m_StageInProgress = 0;
    return S_OK;
}

STDMETHODIMP CvxwEBlock::EndExecutionCycle(ULONG value)
{
    if (m_PluginBlock5)
        m_PluginBlock5->EndExecutionCycle(value);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Pre- and post-execution

STDMETHODIMP CvxwEBlock::PreExecute(ULONG reasons, ULONG* iterationCount, ULONG* second)
{
    // A second call without a PostExecute in between changes nothing and leaves both out
    // parameters unwritten; S_FALSE tells the caller so.
    if (m_IsPreExecuted)
        return S_FALSE;
    m_InPreExecute = true;
    reasons |= m_PendingReasons;
    VXW_ASSERT_EXPR(u"m_Task->IsLocked()", m_Task && m_Task->IsLocked(), u"Task should be locked.");

    m_LateIteration = false;
    m_RatePassed = false;
    m_RunReasons = reasons;
    m_PreDelayState.started = false;
    m_LoopContinue = false;
    m_LoopContinueStopped = false;
    m_LoopContinueSaved = false;
    m_SavedLoopContinue = false;
    m_LoopContinuePropagates = false;
    m_IsExecuting = false;
    m_BlockHasCommittedDevices = false;
    m_BlockHasInitiatedDevices = false;
    m_IterationCount = 0;
    m_IterationIndex = 0;

    HRESULT hr = S_OK;
    // A cycle among the stage dependencies could never be satisfied, so the plug-in is not called.
    // An error already recorded is kept rather than replaced by the circular one.
    if (CheckForCircularExecutionStageDependencies()) {
        if (!m_ExecutionStatus.HasErrorStatus())
            RecordFrameworkError(kCircularMessage, kCircularSource);
        hr = E_FAIL;
    }

    {
        // The error flags are cleared under the status lock and before the input check below,
        // which may record a new error for this run. A keep state of 1 becomes 2 and spares the
        // flags this once; a later call that still finds 2 clears them.
        CtqSingleLock lock(m_ExecutionStatus.m_Lock);
        m_ExecutionStatus.m_ExecuteStarted = false;
        if (m_ExecutionStatus.m_KeepState == 1) {
            m_ExecutionStatus.m_KeepState = 2;
        } else {
            m_ExecutionStatus.m_RunStarted = true;
            m_ExecutionStatus.m_ErrorThisRun = false;
            m_ExecutionStatus.m_ErrorBeforeExecute = false;
        }
    }

    if (SUCCEEDED(hr)) {
        ULONG context = 0;
        GetExecutionContext(&context);
        // With the scope barrier bit the start time is fixed now. Otherwise 0.0 stands for "not
        // set", and Execute fills in the time just before it first calls the plug-in.
        m_NextStartTime = (context & kContextScopeBarrier) ? vxwGetTimeSeconds() : 0.0;
        CheckForMissingInputs();
        m_StageCalled = true;
        if (!HasErrorThisRun()) {
            // Set before the plug-in is called, so that when the call fails, the PostExecute at
            // the end of this method still reaches the plug-in and the blocklets.
            m_IsPreExecuted = true;
            ULONG count = 0;
            ULONG value = 0;
            // A disabled block still counts as pre-executed, with an iteration count of 0, so its
            // later stages can complete and release the blocks that depend on them.
            if (!m_IsDisabled) {
                hr = m_PluginBlock->PreExecute(reasons, &count, &value);
                m_IterationCount = count;
            }
            if (iterationCount)
                *iterationCount = m_IterationCount;
            if (second)
                *second = value;
            if (SUCCEEDED(hr) && !m_IsDisabled) {
                // The loop runs over a copy whose smart pointers keep each blocklet alive, so a
                // callee may change the block's own list meanwhile.
                const std::vector<CtqComPtr<CvxwEBlocklet>> blocklets = CopyBlocklets();
                if (!blocklets.empty()) {
                    for (const auto& blocklet : blocklets) {
                        // Each blocklet is handed the member itself and may replace the plug-in's
                        // iteration count, which Execute later compares with the iteration index.
                        // The first failure ends the loop, and the plug-in is then not told that
                        // the blocklets are ready.
                        hr = blocklet->PreExecute(reasons, &m_IterationCount, &value);
                        if (FAILED(hr))
                            break;
                    }
                    if (SUCCEEDED(hr))
                        m_PluginBlock->BlockletsPreExecuted(reasons);
                }
            }
        }
    }

    // The data objects are pre-executed even after a failure above. Inputs that have a producer
    // are passed over, since this block only looks after its own outputs and the inputs nobody
    // produces.
    for (const auto& input : m_Inputs)
        if (IsInputWithoutProducer(input.get()))
            input->PreExecute(reasons);
    for (const auto& output : m_Outputs)
        if (output)
            output->PreExecute(reasons);

    // Undoes a failed start at once, so the caller need not call PostExecute for it. After a
    // circular dependency m_IsPreExecuted is still false, and then only the data objects are
    // post-executed.
    if (HasErrorThisRun() || FAILED(hr))
        PostExecute(reasons);
    m_InPreExecute = false;
    return hr;
}

// Can be called at any time: the delay and stage state and the data objects are handled on each
// call, while the plug-in, the blocklets and the looped blocks are reached only if the block was
// pre-executed.
STDMETHODIMP CvxwEBlock::PostExecute(ULONG reasons)
{
    VXW_ASSERT_EXPR(u"m_Task->IsLocked()", m_Task && m_Task->IsLocked(), u"Task should be locked.");
    reasons |= m_PendingReasons;
    const bool wasPreExecuted = m_IsPreExecuted;
    m_PreDelayState = DelayState{};
    m_PostDelayState = DelayState{};
    m_PlaybackPositionSet = false;
    m_ExecutedOnce = false;
    m_StageInProgress = 0;

    if (wasPreExecuted) {
        m_InPostExecute = true;
        // Cleared before any callee runs. A nested call, for example through looped blocks that
        // lead back here, then finds the block no longer pre-executed and does not call the
        // plug-in a second time.
        m_IsPreExecuted = false;
        HRESULT hr = S_OK;
        if (!m_IsDisabled)
            hr = m_PluginBlock->PostExecute(reasons);
        if (SUCCEEDED(hr) && !m_IsDisabled) {
            const std::vector<CtqComPtr<CvxwEBlocklet>> blocklets = CopyBlocklets();
            if (!blocklets.empty()) {
                for (const auto& blocklet : blocklets) {
                    hr = blocklet->PostExecute(reasons);
                    if (FAILED(hr))
                        break;
                }
                if (SUCCEEDED(hr))
                    m_PluginBlock->BlockletsPostExecuted(reasons);
            }
        }
        // Ending a loop controller ends its looped blocks too, also when the controller is
        // disabled, as hr is then still S_OK. The set is copied so that a callee may change
        // m_LoopedBlocks during the walk.
        if (SUCCEEDED(hr))
            for (CvxwEBlock* looped : std::set<CvxwEBlock*>(m_LoopedBlocks))
                if (FAILED(looped->PostExecute(reasons)))
                    break;
    }

    for (const auto& input : m_Inputs)
        if (IsInputWithoutProducer(input.get()))
            input->PostExecute(reasons);
    for (const auto& output : m_Outputs)
        if (output)
            output->PostExecute(reasons);

    m_InPostExecute = false;
    m_RunReasons = 0;
    // The callees' failures stay with them: the block's run is over either way.
    return S_OK;
}

STDMETHODIMP CvxwEBlock::ExportSharedResources(ULONG reasons)
{
    // A block that is not pre-executed, has an error or has a plug-in without the m_PluginBlock4
    // interface has nothing to export and reports success, so it does not hold up the others.
    if (!m_IsPreExecuted)
        return S_OK;
    IvxwBlockEngine* engine = Engine();
    if (TraceStages(engine))
        VXW_TRACE(u"Block: %s, exporting shared resources", GetDebugName().c_str());
    if (!m_PluginBlock4 || HasErrorThisRun())
        return S_OK;
    m_StageCalled = true;
    // This stage has no asynchronous form, so the in-call mark is set and cleared around the one
    // call. The device stages leave it set until AsyncExecutionStageComplete.
    m_ExecutionStatus.SetInStageCall(true);
    m_ExecutionStatus.StartRun();
    if (!m_IsDisabled)
        m_PluginBlock4->ExportSharedResources(reasons);
    m_ExecutionStatus.SetInStageCall(false);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The device stages

HRESULT CvxwEBlock::DoCommitDevicesIfPossible()
{
    // Tries the commit stage and may be called repeatedly: S_FALSE means not now or still under
    // way, S_OK means done. The order of the tests matters, as the error case below is placed
    // ahead of the dependency test.
    IvxwBlockEngine* engine = Engine();
    const bool detailed = TraceReadiness(engine);
    if (m_ReClusterIDPending) {
        if (detailed)
            VXW_TRACE(u"    m_ExecutionClusterID: %d", static_cast<int>(m_ExecutionClusterID));
        return S_FALSE;
    }
    if (m_StageInProgress == kvxwStageCommitDevices) {
        if (detailed)
            VXW_TRACE(u"    Block is currently committing devices asynchronously");
        return S_FALSE;
    }
    if (m_BlockHasCommittedDevices) {
        if (detailed)
            VXW_TRACE(u"    m_BlockHasCommittedDevices: %d", 1);
        return S_OK;
    }
    if (!AreCommitDependenciesSatisfied())
        return S_FALSE;
    ULONG flags = 0;
    GetExecutionBehaviorFlags(&flags);
    // In a continuous run, a block with this behaviour that has executed once and whose inputs are
    // unchanged does not commit again.
    if ((flags & kBehaviorSimulateUnchanged) && m_ExecutedOnce && engine && engine->IsContinuousRun() &&
        !HaveAnyInputsChanged()) {
        if (detailed)
            VXW_TRACE(u"    No Inputs have changed");
        return S_FALSE;
    }
    // A block with an error does not wait for its remaining dependencies. RunDeviceStage then
    // skips the plug-in but still completes the stage and signals its event, so blocks waiting on
    // this one are not left hanging.
    if (HasErrorThisRun())
        return CommitDevices(m_RunReasons);
    // Stage numbers start at 1, as 0 means no stage, so the arrays kept per stage are indexed with
    // the number less one.
    if (!m_RemainingStageDependencies[kvxwStageCommitDevices - 1].empty()) {
        if (detailed)
            VXW_TRACE(u"    Remaining CommitDevices Stage Dependencies: %d",
                      static_cast<int>(m_RemainingStageDependencies[kvxwStageCommitDevices - 1].size()));
        // Takes the block out of the runnable queue while it waits. OnExecutionEvent tries again
        // each time one of the awaited events arrives.
        if (engine)
            engine->UnQueueRunnableBlock(GetElementIdentity(), false);
        return S_FALSE;
    }
    return CommitDevices(m_RunReasons);
}

// Works like DoCommitDevicesIfPossible for the next stage, with two more conditions: the devices
// must be committed and the pre-delay must be over. AsyncExecutionStageComplete calls it as soon
// as the commit is done, so a refusal here is normal.
HRESULT CvxwEBlock::DoInitiateDevicesIfPossible(ULONG reasons)
{
    IvxwBlockEngine* engine = Engine();
    const bool detailed = TraceReadiness(engine);
    if (m_ReClusterIDPending) {
        if (detailed)
            VXW_TRACE(u"    Not a valid cluster ID");
        return S_FALSE;
    }
    if (m_StageInProgress == kvxwStageInitiateDevices) {
        if (detailed)
            VXW_TRACE(u"    Block is currently initiating devices asynchronously");
        return S_FALSE;
    }
    if (m_BlockHasInitiatedDevices)
        return S_OK;
    if (!m_BlockHasCommittedDevices) {
        if (detailed)
            VXW_TRACE(u"    Has not commited devices");
        return S_FALSE;
    }
    if (!IsPreDelayComplete())
        return S_FALSE;
    // Placed after the commit and delay tests but before the dependencies: an error lets the block
    // pass its remaining dependencies, yet not the order of its own stages.
    if (HasErrorThisRun())
        return InitiateDevices(reasons);
    if (!m_RemainingStageDependencies[kvxwStageInitiateDevices - 1].empty()) {
        if (detailed)
            VXW_TRACE(u"    Has remaining initiate devices stage dependencies: %d",
                      static_cast<int>(m_RemainingStageDependencies[kvxwStageInitiateDevices - 1].size()));
        if (engine)
            engine->UnQueueRunnableBlock(GetElementIdentity(), false);
        return S_FALSE;
    }
    return InitiateDevices(reasons);
}

// Returns true with m_StageEvent taken, which the caller must give back, and false on a stop
// without having taken it.
bool CvxwEBlock::WaitForStageEvent()
{
    IvxwBlockEngine* engine = Engine();
    uint32_t failedWaits = 0;
    while (!m_StageEvent.Lock(kStageWaitStep)) {
        // The engine thread holds the task lock while it waits here: a stop must end the wait,
        // else a plug-in whose asynchronous stage never completes could never be stopped.
        if (engine && engine->IsStopRequested())
            return false;
        // Whoever holds the event may itself be waiting for this block, so pending waits are
        // cancelled after each failed try. The plug-in sees the number of earlier failures: 0 on
        // the first, then 1, 2 and so on.
        CancelPendingWaits(failedWaits++);
    }
    return true;
}

// Shared body of both device stages. S_OK means that the stage is complete, with or without a
// plug-in call; S_FALSE means that the plug-in goes on asynchronously and
// AsyncExecutionStageComplete is still to come.
HRESULT CvxwEBlock::RunDeviceStage(uint32_t stage, ULONG reasons)
{
    // Must be set before anything else: AsyncExecutionStageComplete uses it to tell which stage
    // has ended, and the DoXxxIfPossible methods use it to refuse a second start while this one
    // waits.
    m_StageInProgress = stage;
    if (!WaitForStageEvent()) {
        // Stopped while another stage held the event: this stage completes without the plug-in
        // and gives back nothing it did not take.
        AsyncExecutionStageComplete();
        return S_OK;
    }
    // Whenever one of the tests from here on fails, control falls through to the end, where the
    // stage completes without the plug-in having been called.
    if (m_IsPreExecuted && m_PluginBlock4 && !HasErrorThisRun()) {
        ULONG flags = 0;
        GetExecutionBehaviorFlags(&flags);
        if (!m_ExecuteWaitsForLoop && !(reasons & kReasonNoPluginCall)) {
            if ((flags & kBehaviorSimulateUnchanged) && m_ExecutedOnce && !HaveAnyInputsChanged()) {
                m_StageEvent.Unlock();
                AsyncExecutionStageComplete();
                return S_OK;
            }
            m_StageCalled = true;
            m_ExecutionStatus.SetInStageCall(true);
            if (!m_IsDisabled) {
                bool skip = false;
                // Only the initiate stage asks the plug-in whether to skip. Any answer other than
                // S_OK, S_FALSE included, skips the call but still completes the stage.
                if (stage == kvxwStageInitiateDevices)
                    skip = QuerySkipStage(kvxwStageInitiateDevices) != S_OK;
                if (!skip) {
                    const HRESULT hr = stage == kvxwStageCommitDevices ? m_PluginBlock4->CommitDevices(reasons)
                                                                       : m_PluginBlock4->InitiateDevices(reasons);
                    // The event stays taken and the stage under way until the plug-in reports
                    // its end through its container and the engine.
                    if (hr == kStageContinues)
                        return S_FALSE;
                }
            }
        }
    }
    // The event has to be free before the completion call: a finished commit goes straight on to
    // DoInitiateDevicesIfPossible, which can enter this method again on the same thread and would
    // wait for an event its own caller holds.
    m_StageEvent.Unlock();
    AsyncExecutionStageComplete();
    return S_OK;
}

// Asking again after the commit is harmless and returns S_OK. The caller must make sure that the
// block is not executing and that no other stage is under way, as the asserts state.
STDMETHODIMP CvxwEBlock::CommitDevices(ULONG reasons)
{
    VXW_ASSERT_EXPR_FMT(u"!m_ReClusterIDPending", !m_ReClusterIDPending, u"Block %s not fully added to task",
                        GetDebugName().c_str());
    if (m_BlockHasCommittedDevices)
        return S_OK;
    if (TraceStages(Engine()))
        VXW_TRACE(u"Block: %s, commiting devices", GetDebugName().c_str());
    VXW_ASSERT(!m_IsExecuting, u"Block should not be executing");
    VXW_ASSERT_EXPR(u"m_StageInProgress == vxwExecutionStageNone", m_StageInProgress == 0,
                    u"A Stage is already in progress");
    m_ExecutionStatus.StartRun();
    return RunDeviceStage(kvxwStageCommitDevices, reasons);
}

STDMETHODIMP CvxwEBlock::InitiateDevices(ULONG reasons)
{
    VXW_ASSERT_EXPR_FMT(u"!m_BlockHasInitiatedDevices", !m_BlockHasInitiatedDevices,
                        u"Block: %s has already initiated devices", GetDebugName().c_str());
    VXW_ASSERT_EXPR_FMT(u"!m_ReClusterIDPending", !m_ReClusterIDPending, u"Block %s not fully added to task",
                        GetDebugName().c_str());
    if (m_BlockHasInitiatedDevices)
        return S_OK;
    if (TraceStages(Engine()))
        VXW_TRACE(u"Block: %s, initiating devices", GetDebugName().c_str());
    VXW_ASSERT(!m_IsExecuting, u"Block should not be executing");
    VXW_ASSERT_EXPR(u"m_StageInProgress == vxwExecutionStageNone", m_StageInProgress == 0,
                    u"A Stage is already in progress");
    m_ExecutionStatus.StartRun();
    return RunDeviceStage(kvxwStageInitiateDevices, reasons);
}

STDMETHODIMP CvxwEBlock::QuerySkipStage(ULONG stage)
{
    return m_PluginBlock4 ? m_PluginBlock4->QuerySkipStage(stage) : S_OK;
}

// Ends the stage named by m_StageInProgress, whether RunDeviceStage finished it directly or the
// plug-in reported its end later. It must be called once for each started stage, since a second
// call finds 0 and lands in the default case.
void CvxwEBlock::AsyncExecutionStageComplete()
{
    const bool trace = TraceStages(Engine());
    const auto signal = [](CvxwBlockExecutionStageEvent* event) {
        if (event)
            event->Signal(0, 1);
    };
    switch (m_StageInProgress) {
    case kvxwStageCommitDevices:
        if (trace)
            VXW_TRACE(u"Block: %s, commit devices async complete", GetDebugName().c_str());
        m_BlockHasCommittedDevices = true;
        m_ExecutionStatus.SetInStageCall(false);
        // Cleared before the signal and the next stage, because a listener may react to the event
        // at once and InitiateDevices asserts that no stage is in progress.
        m_StageInProgress = 0;
        signal(m_StageCompleteEvents[kvxwStageCommitDevices - 1].get());
        // Chains the two stages: if the delay and the dependencies allow it, the initiate stage
        // starts within this call. Otherwise a later event or another call has to start it.
        DoInitiateDevicesIfPossible(m_RunReasons);
        break;
    case kvxwStageInitiateDevices:
        if (trace)
            VXW_TRACE(u"Block: %s, initiate devices async complete", GetDebugName().c_str());
        m_BlockHasInitiatedDevices = true;
        m_ExecutionStatus.SetInStageCall(false);
        m_StageInProgress = 0;
        signal(m_StageCompleteEvents[kvxwStageInitiateDevices - 1].get());
        break;
    default:
        VXW_FAILURE(u"Not a valid execution stage");
        break;
    }
}

STDMETHODIMP CvxwEBlock::OnExecutionEvent(IUnknown* event, ULONG flags)
{
    if (flags & 0x100)
        return S_OK;
    // The sets are keyed by the event's IvxwExecutionEvent pointer, as it was registered.
    CtqComPtr<IvxwExecutionEvent> key;
    if (!event ||
        FAILED(event->QueryInterface(tq::uuidof<IvxwExecutionEvent>(), reinterpret_cast<void**>(&key))) || !key)
        return S_OK;
    // While code is being generated, events are still struck off the sets but start no device
    // stage.
    const bool generating = m_Task && m_Task->IsGeneratingCode();
    // erase returns 1 only if this block was waiting for the event, so unrelated events start
    // nothing. With two events awaited, the first leaves one entry and the attempt returns
    // S_FALSE; the second empties the set and the commit can go ahead.
    if (m_RemainingStageDependencies[kvxwStageCommitDevices - 1].erase(key) && !generating)
        DoCommitDevicesIfPossible();
    if (m_RemainingStageDependencies[kvxwStageInitiateDevices - 1].erase(key) && !generating)
        DoInitiateDevicesIfPossible(m_RunReasons);
    // Only the entry is removed here; Execute itself is not started from an event.
    m_RemainingStageDependencies[kvxwStageExecute - 1].erase(key);
    return S_OK;
}

STDMETHODIMP CvxwEBlock::CancelPendingWaits(ULONG failedWaits)
{
    // Someone waits for the block's execution lock: every pending wait is answered with 4, after
    // the lock is released, so that a requester that needs the block cannot hold it up.
    std::multimap<CvxwEBlock*, PendingWait> cancelled;
    {
        // The whole map is swapped out in one step, so each request is answered by one caller
        // only, even if two threads cancel at the same time.
        CtqSingleLock lock(m_BlockLock);
        cancelled.swap(m_PendingWaits);
    }
    for (const auto& entry : cancelled) {
        CtqComPtr<IvxwPendingWaitRequest> request;
        if (entry.second.request)
            entry.second.request->QueryInterface(tq::uuidof<IvxwPendingWaitRequest>(),
                                                 reinterpret_cast<void**>(&request));
        if (request)
            request->Complete(kWaitCancelled);
    }
    cancelled.clear();
    return m_PluginBlock2 ? m_PluginBlock2->CancelPendingWaits(failedWaits) : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Execution

STDMETHODIMP CvxwEBlock::Execute(ULONG reasons, ULONG, ULONG third)
{
    // Cleared first and set again only just before the plug-in is called, so after each early
    // return below it tells that the plug-in was not reached.
    m_PluginExecuteCalled = false;
    VXW_ASSERT_EXPR_FMT(u"!m_ReClusterIDPending", !m_ReClusterIDPending, u"Block %s not fully added to task",
                        GetDebugName().c_str());
    const ULONG r = reasons | m_PendingReasons;
    IvxwBlockEngine* engine = Engine();

    // In a continuous run a block that is not yet pre-executed is pre-executed here, on the spot.
    // In other runs it is sent back with kNotExecutedNow until its PreExecute has been called.
    if (engine && engine->IsContinuousRun()) {
        if (!(r & kReasonNoPluginCall))
            m_ExecutionStatus.StartRun();
        if (!m_ExecuteWaitsForLoop && !m_IsPreExecuted)
            PreExecute(r, nullptr, nullptr);
    } else if (!m_IsPreExecuted) {
        if (!m_ExecuteWaitsForLoop)
            Pause50ms();
        return kNotExecutedNow;
    }

    m_IsExecuting = true;
    if (!m_ExecuteWaitsForLoop) {
        m_PlaybackPositionSet = false;
        std::vector<CtqComPtr<CvxwEData>> inputs;
        {
            // The inputs are copied under the lock and advanced after it is released, so
            // AdvancePlayback does not run with the block locked.
            CtqSingleLock lock(m_BlockLock);
            inputs = m_Inputs;
        }
        for (const auto& input : inputs)
            if (input)
                input->AdvancePlayback(r);
    }
    m_RatePassed = false;
    CheckForMissingInputs();

    ULONG flagsA = 0;
    GetExecutionBehaviorFlags(&flagsA);
    if ((flagsA & kBehaviorUpdateViewers) && engine)
        engine->UpdateClusterViewers(m_ExecutionClusterID, true);
    if (LoopControllerFlags() & kLoopPostStructure) {
        // A post-structure controller goes round again while one of its looped blocks asks.
        bool asked = false;
        for (CvxwEBlock* looped : m_LoopedBlocks)
            if (looped->m_LoopContinue) {
                asked = true;
                m_ExecuteWaitsForLoop = true;
                // Only the first asking block saves the controller's own value. If that value is
                // false and two looped blocks ask, the first stores false and raises
                // m_LoopContinue; without this test the second would store the raised true.
                if (!m_LoopContinueSaved) {
                    m_SavedLoopContinue = m_LoopContinue;
                    m_LoopContinueSaved = true;
                }
                m_LoopContinue = true;
            }
        // Nobody asks any more, so the controller gets back the value it had before the extra
        // rounds.
        if (!asked && m_LoopContinueSaved)
            m_LoopContinue = m_SavedLoopContinue;
    }

    // A request found just above also ends here, since it has set m_ExecuteWaitsForLoop. The pause
    // is only for errors; a block waiting for its loop returns without delay.
    if (m_ExecuteWaitsForLoop || HasErrorThisRun()) {
        const bool error = HasErrorThisRun();
        m_IsExecuting = false;
        m_LoopContinue = false;
        m_LoopContinueStopped = false;
        if (error)
            Pause50ms();
        return kNotExecutedNow;
    }

    VXW_ASSERT_EXPR(u"m_CurrentRunDependencies.size() == 0", m_CurrentRunDependencies.empty(),
                    u"Block told to execute with outstanding dependencies.");
    // m_LoopContinue still holds the outcome of the previous call: false begins a new loop at
    // index 0 with empty loop parameters, true moves on to the next index.
    if (!m_LoopContinue) {
        m_IterationIndex = 0;
        CtqSingleLock lock(m_BlockLock);
        m_LoopParameters.Clear();
    } else
        ++m_IterationIndex;
    VXW_ASSERT_EXPR(u"(m_RemainingLoopedBlocks.size() == m_LoopedBlocks.size()) || (m_RemainingLoopedBlocks.size() == 0)",
                    m_RemainingLoopedBlocks.size() == m_LoopedBlocks.size() || m_RemainingLoopedBlocks.empty(),
                    u"Executing again before looped blocks finished.");
    ULONG iteration = m_IterationIndex;
    // A looped block without a loop of its own hands its plug-in the controller's index: in the
    // controller's round 3 the plug-in gets 3, although this block's own index is 0.
    if (m_LoopController && !m_LoopContinue && m_LoopedBlocks.empty())
        iteration = m_LoopController->m_IterationIndex;

    // The count is the number of repeats after the first pass. With a count of 2, indexes 0 and 1
    // ask for another round and index 2 does not, which makes three passes; a count of 0 gives a
    // single pass.
    m_LoopContinue = m_IterationIndex < m_IterationCount;
    m_LoopContinueStopped = false;
    m_LoopContinuePropagates = false;
    ++m_ExecuteCount;
    m_ExecutionStatus.BeginExecute();

    // By now the index, the execute count and the status have moved on, so a call with this reason
    // still counts as a pass although the plug-in does not run.
    if (r & kReasonNoPluginCall)
        return kNotExecutedNow;
    // Leaving here skips UpdateInputDirtyIndexs, so the inputs' dirty indexes stay as the last
    // real pass left them.
    if ((flagsA & kBehaviorSimulateUnchanged) && m_ExecutedOnce && !HaveAnyInputsChanged())
        return kNotExecutedNow;

    ULONG flagsB = 0;
    GetExecutionBehaviorFlags(&flagsB);
    if ((flagsB & kBehaviorSequenceNeighbours) && m_WorkArea && m_WorkArea->m_BlockList) {
        std::vector<CvxwEBlock*> successors;
        m_WorkArea->m_BlockList->GetBlocksInListOrder(m_SequenceSuccessors, successors);
        // The sequence successors are post-executed before this block's plug-in starts.
        for (CvxwEBlock* successor : successors)
            successor->PostExecute(r);
    }
    UpdateInputDirtyIndexs();
    m_StageCalled = true;
    m_ExecutedOnce = true;
    m_JustSimulated = false;
    m_PreDelayState.started = false;

    // Comes after the bookkeeping, so a disabled block also counts as executed once and has its
    // input indexes updated.
    if (m_IsDisabled)
        return kNotExecutedNow;
    if (m_NextStartTime == 0.0)
        m_NextStartTime = vxwGetTimeSeconds();
    if (m_LateIteration) {
        m_LateIteration = false;
        ReportLateIteration();
    }

    // These marks must be set before the call, since the plug-in may report completion from within
    // it, or from the job's thread before ExecuteAsync has returned.
    m_ExecuteOutstanding = true;
    m_PluginExecuteCalled = true;
    m_ExecuteEntered = true;
    m_LoopContinueSaved = false;
    m_SavedLoopContinue = false;

    // On this path S_OK says only that the job was handed over. The plug-in's own result reaches
    // the engine later through BlockAsyncExecuteComplete.
    if (flagsB & kBehaviorAsyncExecute)
        return ExecuteAsync(r, iteration, third);
    return m_PluginBlock->Execute(r, iteration, third);
}

// Failure to create the job is thrown as a long holding the HRESULT, not returned, so callers of
// Execute must be ready for an exception.
HRESULT CvxwEBlock::ExecuteAsync(ULONG reasons, ULONG iteration, ULONG third)
{
    CTQComObject<CvxwEBlockAsyncExecuteJob>* created = nullptr;
    const HRESULT hr = CTQComObject<CvxwEBlockAsyncExecuteJob>::CreateInstance(&created);
    if (FAILED(hr) || !created)
        throw static_cast<long>(FAILED(hr) ? hr : E_OUTOFMEMORY);
    CtqComPtr<CTQComObject<CvxwEBlockAsyncExecuteJob>> job(created);
    job->m_Reasons = reasons;
    job->m_Iteration = iteration;
    job->m_Third = third;
    job->m_PluginBlock = m_PluginBlock;
    // The job keeps a plain pointer with a reference of its own, which its destructor releases.
    // The plug-in thus stays alive while the job exists, even if the block lets go of it.
    m_PluginBlock->AddRef();
    job->m_Block = this;
    job->m_BlockIdentity = GetElementIdentity();
    if (IvxwBlockEngine* engine = Engine())
        engine->RunAsyncJob(static_cast<IvxwAsyncJob2*>(job.get()));
    return S_OK;
}

// Gives back the reference taken in ExecuteAsync; the pointer is null if the job was never filled.
CvxwEBlockAsyncExecuteJob::~CvxwEBlockAsyncExecuteJob()
{
    if (m_PluginBlock)
        m_PluginBlock->Release();
}

STDMETHODIMP CvxwEBlockAsyncExecuteJob::Execute()
{
    if (!m_PluginBlock)
        return E_UNEXPECTED;
    // The plug-in's result is not returned from the job. It goes to the engine as a success flag,
    // and the job itself reports S_OK.
    const HRESULT result = m_PluginBlock->Execute(m_Reasons, m_Iteration, m_Third);
    if (!m_Block)
        return S_OK;
    // A failing Execute stops the run as it does when the plug-in runs on the engine's thread.
    if (IvxwBlockEngine* engine = m_Block->Engine())
        engine->BlockAsyncExecuteComplete(m_Block->GetElementIdentity(), SUCCEEDED(result));
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The disabled switch, missing inputs and the plug-in's flag words

STDMETHODIMP CvxwEBlock::GetDisabled()
{
    // Both answers are success codes, so callers must compare with S_OK; SUCCEEDED would be true
    // for an enabled block as well.
    return m_IsDisabled ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEBlock::SetDisabled(int disabled)
{
    // Any non-zero value means disabled, so 1 followed by 5 is no change: it neither ends the run
    // nor sends a hint.
    const bool flag = disabled != 0;
    if (flag == m_IsDisabled)
        return S_OK;
    // A pre-executed block ends its run while its plug-in is still to be called.
    if (!m_IsDisabled)
        PostExecute(m_RunReasons);
    m_IsDisabled = flag;
    SendChangedHint();
    return S_OK;
}

void CvxwEBlock::CheckForMissingInputs()
{
    bool missing = false;
    for (const auto& input : m_Inputs)
        if (!input)
            missing = true;
    // However many input slots are empty, one error is recorded. PreExecute and Execute both make
    // this check just ahead of their error tests, so an empty slot keeps the plug-in from being
    // called.
    if (missing)
        RecordFrameworkError(kMissingInputMessage, kMissingInputSource);
}

void CvxwEBlock::RecordFrameworkError(UINT messageId, UINT sourceId)
{
    const tq::wstring message = vxwLoadResourceString(messageId);
    const tq::wstring source = vxwLoadResourceString(sourceId);
    // Value initialisation zeroes the fields that are not set below.
    vxwExecutionStatusInfo info{};
    info.cbSize = sizeof(vxwExecutionStatusInfo);
    info.code = CvxwBlockExecutionStatus::kFrameworkCode;
    // The two BSTRs belong to this method and are freed after SetError returns. Each is null if
    // memory runs out, which SysFreeString accepts.
    info.message = SysAllocString(message.c_str());
    info.source = SysAllocString(source.c_str());
    info.kind = 1;
    m_ExecutionStatus.SetError(GUID_NULL, 0, &info);
    SysFreeString(info.message);
    SysFreeString(info.source);
}

STDMETHODIMP CvxwEBlock::GetExecutionBehaviorFlags(ULONG* flags)
{
    // The default of 1 is written before the plug-in is asked, so a plug-in without m_PluginBlock2
    // yields 1. The callers in these stages ignore the HRESULT and go by the word alone.
    if (!flags)
        return E_POINTER;
    *flags = 1;
    return m_PluginBlock2 ? m_PluginBlock2->GetExecutionBehaviorFlags(flags) : S_OK;
}

STDMETHODIMP CvxwEBlock::GetLoopControllerFlags(ULONG* flags)
{
    // Without m_PluginBlock3 the caller gets 0 and S_FALSE, whereas the other two flag queries
    // return S_OK when their interface is absent.
    if (!flags)
        return E_POINTER;
    *flags = 0;
    return m_PluginBlock3 ? m_PluginBlock3->GetLoopControllerFlags(flags) : S_FALSE;
}

STDMETHODIMP CvxwEBlock::GetExecutionContext(ULONG* context)
{
    if (!context)
        return E_POINTER;
    *context = 0;
    CtqComPtr<CvxwEBlocklet> current;
    {
        // The smart pointer copied under the lock keeps the blocklet alive, so it can be asked
        // after the lock is released.
        CtqSingleLock lock(m_BlockLock);
        current = m_CurrentBlocklet;
    }
    if (current) {
        ULONG own = 0;
        const HRESULT hr = current->GetExecutionContext(&own);
        // A non-zero context of the current blocklet wins over the plug-in's. Zero counts as no
        // answer, whatever the HRESULT, and the plug-in is asked instead.
        if (own) {
            *context = own;
            return hr;
        }
    }
    return m_PluginBlock4 ? m_PluginBlock4->GetExecutionContext(context) : S_OK;
}
