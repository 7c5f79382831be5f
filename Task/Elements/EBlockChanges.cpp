// What a block does when it is added to its task, removed from it or its data become invalid for
// their users, when the engine reconfigures it during a run and when an execution event concerns
// it: its links to data, loop controllers, the blocks it waits for and the engine are brought in
// line before the plug-in's block object hears of it.
#include <Task/Elements/EBlock.h>

#include <vector>

#include <tq/hresult.h>

#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EParamData.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

// A call that arrives here changes nothing: the block's links stay as they are and the plug-in is
// not told. The work is done in NotifyBlockChanged2.
STDMETHODIMP CvxwEBlock::NotifyBlockChanged(ULONG)
{
    VXW_FAILURE(u"NotifyBlockChanged should not be called.  NotifyBlockChanged2 should always be called.");
    return E_NOTIMPL;
}

// The parameters are copied under the block lock first, and then each one's binding is read under
// that parameter's own lock. A parameter without bound data, or bound to an object that
// CvxwEData::FromUnknown does not recognize, is left out of the result.
std::vector<std::pair<CtqComPtr<CvxwEProgrammaticParameter>, CtqComPtr<CvxwEData>>> CvxwEBlock::BoundParameters()
{
    std::vector<CtqComPtr<CvxwEProgrammaticParameter>> parameters;
    {
        CtqSingleLock lock(m_BlockLock);
        for (const auto& entry : m_BindableParameters)
            if (entry.second)
                parameters.push_back(entry.second);
    }
    std::vector<std::pair<CtqComPtr<CvxwEProgrammaticParameter>, CtqComPtr<CvxwEData>>> bound;
    for (const auto& parameter : parameters) {
        CtqComPtr<IUnknown> data;
        {
            CtqSingleLock lock(parameter->m_Lock);
            data = parameter->m_BoundData;
        }
        if (CtqComPtr<CvxwEData> own = CvxwEData::FromUnknown(data))
            bound.emplace_back(parameter, own);
    }
    return bound;
}

// Called by NotifyBlockChanged2 for kind 0, with the block lock held and the task expected to be
// locked. It restores the links that OnRemovedFromTask takes down: consumer entries, output marks,
// loop membership, parameter bindings and the entries in other blocks' dependents.
void CvxwEBlock::OnAddedToTask()
{
    IUnknown* const self = GetElementIdentity();
    IvxwBlockEngine* engine = Engine();
    // IsReadyToExecute answers false as long as this is set, so a block that has just been added
    // cannot run under a stale cluster ID.
    m_ReClusterIDPending = true;
    if (engine && engine->TraceStages())
        VXW_TRACE(u"Notify BlockChanged2 Block Added");
    SetDeleted(false);

    for (const auto& input : std::vector<CtqComPtr<CvxwEData>>(m_Inputs))
        if (input)
            input->AddConsumer(self);

    // The active reasons are read under the engine lock, which is released again before
    // ResetForRun is called.
    if (engine && engine->IsContinuousRun()) {
        DWORD reasons = 0;
        {
            CtqSingleLock lock(engine->GetEngineLock());
            reasons = engine->GetActiveExecuteReasons();
        }
        ResetForRun(reasons);
    }

    for (const auto& output : CopyOutputs())
        if (output)
            output->SetIsDeleted(false, false);

    // The blocks it looped before it left come back under it; it rejoins its own controller.
    const std::set<CvxwEBlock*> looped = m_LoopedBlocks;
    m_LoopedBlocks.clear();
    for (CvxwEBlock* block : looped)
        block->SetLoopController(this);
    if (m_LoopController)
        m_LoopController->AddLoopedBlock(this);

    // The parameter is registered through its IvxwEProgrammaticParameter2 pointer.
    // OnRemovedFromTask passes the same interface to RemoveBindingParameter, and the two must stay
    // alike for the entries to match.
    for (const auto& [parameter, data] : BoundParameters())
        data->AddBindingParameter(static_cast<IvxwEProgrammaticParameter2*>(parameter.get()));
    // The block kept its own m_ExecuteDependencies while it was out of the task. This puts it back
    // among the dependents of each block it waits for.
    RelinkExecuteDependencies(true);

    // A block that plays back offline data, added to a page that processes logged data, starts
    // the playback from the beginning at full stop.
    CvxwWorkArea* area = m_WorkArea;
    CvxwTask* task = area ? area->m_Task : nullptr;
    // The answer is compared with S_OK rather than tested with SUCCEEDED, because S_FALSE is a
    // success code too and must not count as a yes.
    if (area && task && task->GetOfflineDataManager() && area->ProcessesLoggedData() == S_OK) {
        ULONG context = 0;
        if (SUCCEEDED(GetExecutionContext(&context)) && (context & 0x3))
            task->GetOfflineDataManager()->SetPlaybackSpeed(0.0);
    }
}

// Called by NotifyBlockChanged2 for kind 1. The links in other objects are taken down, but the
// block's inputs, parameter bindings and m_ExecuteDependencies stay in its own members, which is
// what lets OnAddedToTask link it again.
void CvxwEBlock::OnRemovedFromTask()
{
    IUnknown* const self = GetElementIdentity();
    IvxwBlockEngine* engine = Engine();
    ClearExecutionStageDependencies();
    SetDeleted(true);

    for (const auto& input : std::vector<CtqComPtr<CvxwEData>>(m_Inputs))
        if (input)
            input->EraseEntryLocked(self);

    if (engine)
        engine->UnQueueRunnableBlock(self, true);
    // A block that is removed while it is pre-executed gets its PostExecute here, with the reasons
    // of its own run. One that is not pre-executed skips the call.
    if (m_IsPreExecuted)
        PostExecute(m_RunReasons);

    for (const auto& output : CopyOutputs())
        if (output)
            output->SetIsDeleted(true, false);

    // Its looped blocks pass to its own controller. Each change takes the block out of the set,
    // so the walk is over a copy.
    const std::set<CvxwEBlock*> looped = m_LoopedBlocks;
    // If C loops this block and this block loops A, then A ends up under C. Without a controller
    // of its own the block passes null, and A is left in no loop.
    for (CvxwEBlock* block : looped)
        block->SetLoopController(m_LoopController);
    VXW_ASSERT_EXPR(u"m_LoopedBlocks.size() == 0", m_LoopedBlocks.empty(), u"Still have some looped blocks.");

    // This comes before RemoveLoopedBlock below, so the controller still lists the block while
    // MarkLoopExecuted runs.
    if (engine && engine->IsExecuting())
        MarkLoopExecuted();
    if (m_LoopController)
        m_LoopController->RemoveLoopedBlock(this);

    for (const auto& [parameter, data] : BoundParameters()) {
        data->RemoveBindingParameter(static_cast<IvxwEProgrammaticParameter2*>(parameter.get()));
        if (CvxwEBlock* owner = CvxwEData::GetTopLevelOwner(data.get()); owner && m_Task)
            m_Task->AddInvalidDataUser(owner->GetElementIdentity());
    }
    // With false only the entries in the other blocks' m_ExecuteDependents go. The counts and
    // flags on this side survive for a later OnAddedToTask.
    RelinkExecuteDependencies(false);
    std::vector<CtqComPtr<CvxwEBlock>> dependents;
    {
        CtqSingleLock lock(m_DependencyLock);
        for (const auto& entry : m_ExecuteDependents)
            dependents.emplace_back(entry.first);
    }
    // Dropping the dependency changes this block's dependents: the walk is over the copy.
    for (const auto& dependent : dependents) {
        dependent->RemoveExecuteDependency(this);
        if (m_Task)
            m_Task->AddInvalidDataUser(dependent->GetElementIdentity());
    }

    // The delays, the update rate and the cluster wait register timers under this identity. One
    // left behind could still come due for a block that is no longer in the task.
    if (engine)
        engine->RemoveExecutionTimer(self);
    m_ExecutionStatus.ResetAfterLoad();
    m_IsExecuting = false;
}

// Kind 0 is an addition, 1 a removal and 2 a change that makes the data of the execute dependents
// invalid; other kinds concern the plug-in alone. The framework's part runs under the block lock,
// the plug-in is called after its release, and the result is the plug-in's.
STDMETHODIMP CvxwEBlock::NotifyBlockChanged2(ULONG kind, ULONG value, ULONG_PTR)
{
    {
        CtqSingleLock lock(m_BlockLock);
        VXW_ASSERT_EXPR(u"m_Task->IsLocked()", !m_Task || m_Task->IsLocked(), u"Task should be locked.");
        switch (kind) {
        case 0:
            OnAddedToTask();
            break;
        case 1:
            OnRemovedFromTask();
            break;
        case 2: {
            // The dependents are collected under the dependency lock and marked after it is
            // released, so the task is not called with that lock held.
            std::vector<CvxwEBlock*> dependents;
            {
                CtqSingleLock dependencies(m_DependencyLock);
                for (const auto& entry : m_ExecuteDependents)
                    dependents.push_back(entry.first);
            }
            if (m_Task)
                for (CvxwEBlock* dependent : dependents)
                    m_Task->AddInvalidDataUser(dependent->GetElementIdentity());
            break;
        }
        default:
            break;
        }
    }
    // The newer interface receives kind and value, with 0 as the last argument. The older one
    // receives the kind alone, and a block without a plug-in answers S_OK.
    if (m_PluginBlock2)
        return m_PluginBlock2->NotifyBlockChanged2(kind, value, 0);
    return m_PluginBlock ? m_PluginBlock->NotifyBlockChanged(kind) : S_OK;
}

STDMETHODIMP CvxwEBlock::Reconfigure(ULONG kind, ULONG* flags, ULONG_PTR value1, ULONG_PTR value2)
{
    if (!flags)
        return E_POINTER;
    IvxwBlockEngine* engine = Engine();
    if (engine && engine->TraceStages())
        VXW_TRACE(u"Block reconfigured: %s", GetDebugName().c_str());
    // With this cleared, IsReadyToExecute cannot take the path that simulates an unchanged block,
    // so the next run is a real one.
    m_ExecutedOnce = false;

    if (kind == 3) {
        // Only a bound parameter whose binding changed makes the plug-in reconfigure.
        std::vector<CtqComPtr<CvxwEProgrammaticParameter>> parameters;
        {
            CtqSingleLock lock(m_BlockLock);
            for (const auto& entry : m_BindableParameters)
                if (entry.second)
                    parameters.push_back(entry.second);
        }
        {
            CtqSingleLock lock(m_ElementLock);
            for (const auto& parameter : m_ProgrammaticParameters)
                if (parameter)
                    parameters.push_back(parameter);
        }
        bool changed = false;
        for (const auto& parameter : parameters) {
            bool bound = false;
            {
                CtqSingleLock lock(parameter->m_Lock);
                bound = parameter->m_BoundData != nullptr;
            }
            if (bound && parameter->QueryBindingChanged() == S_OK) {
                changed = true;
                break;
            }
        }
        // On this path the plug-in is not asked and *flags keeps the value the caller passed in.
        if (!changed)
            return S_OK;
    }

    HRESULT result = S_OK;
    if (m_PluginBlock2)
        result = m_PluginBlock2->Reconfigure(kind, flags, value1, value2);
    else
        *flags = 1;
    // The engine's bit is added to whatever was answered above. Without m_PluginBlock2 the flags
    // are 1, and 0x41 when the engine's setting is 2.
    if (engine) {
        CtqSingleLock lock(engine->GetEngineLock());
        if (engine->GetApplySemanticsWhileRunning() == 2)
            *flags |= 0x40;
    }
    return result;
}

STDMETHODIMP CvxwEBlock::PluginSlot8(ULONG_PTR value1, ULONG_PTR value2)
{
    return m_PluginBlock2 ? m_PluginBlock2->PluginSlot8(value1, value2) : S_FALSE;
}

STDMETHODIMP CvxwEBlock::NotifyExecutionEvent(ULONG kind, IUnknown* event, ULONG_PTR value)
{
    const auto signal = [](CvxwBlockExecutionStageEvent* stage) {
        if (stage)
            stage->Signal(0, 1);
    };
    bool executed = false;
    switch (kind) {
    // The list is copied with counted pointers under its own lock. Each block's lock is then taken
    // without the list's lock, and a block that leaves the list meanwhile stays alive for the
    // call.
    case 2: {
        executed = true;
        signal(m_StageCompleteEvents[kvxwStageExecute - 1].get());
        // AreInitialCommitDependenciesSatisfied refuses a block with this set, which keeps it from
        // running twice in one iteration.
        m_ExecuteComplete = true;
        CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr;
        if (list) {
            std::vector<CtqComPtr<CvxwEBlock>> blocks;
            {
                CtqSingleLock lock(*list);
                blocks.assign(list->m_Blocks.begin(), list->m_Blocks.end());
            }
            for (const auto& block : blocks)
                block->RemoveRunDependency(this);
        }
        break;
    }
    case 4:
        // With this flag the looped blocks stop waiting for the controller as soon as its loop
        // starts. Without it this step leaves their waits alone, and they end with kind 2.
        if (LoopControllerFlags() & 0x10000) {
            std::set<CvxwEBlock*> looped;
            {
                CtqSingleLock lock(m_BlockLock);
                looped = m_LoopedBlocks;
            }
            for (CvxwEBlock* block : looped)
                block->RemoveRunDependency(this);
        }
        signal(m_StageCompleteEvents[kvxwStageCommitDevices - 1].get());
        m_BlockHasCommittedDevices = true;
        break;
    case 19:
        signal(m_StageCompleteEvents[kvxwStageCommitDevices - 1].get());
        m_BlockHasCommittedDevices = true;
        break;
    case 20:
        signal(m_StageCompleteEvents[kvxwStageInitiateDevices - 1].get());
        m_BlockHasInitiatedDevices = true;
        break;
    default:
        break;
    }

    // A block with blocklets tells its plug-in and then each blocklet first; a failure ends the
    // walk with 0.
    const std::vector<CtqComPtr<CvxwEBlocklet>> blocklets = CopyBlocklets();
    if (executed && !blocklets.empty() && m_PluginBlock &&
        FAILED(m_PluginBlock->BlockletsExecutionComplete(event, value)))
        return S_OK;
    for (const auto& blocklet : blocklets)
        if (FAILED(blocklet->NotifyExecutionEvent(kind, event, value)))
            return S_OK;
    if (m_PluginBlock3)
        return m_PluginBlock3->NotifyExecutionEvent(kind, event, value);
    // Without m_PluginBlock3 the plug-in hears of kind 2 alone, through CallPluginSlot19. The
    // other kinds end here with S_OK.
    return executed ? CallPluginSlot19(event, value) : S_OK;
}

// Erasing a block that is not in the set does nothing, so NotifyExecutionEvent can call this on
// the whole block list without asking who waits.
void CvxwEBlock::RemoveRunDependency(CvxwEBlock* block)
{
    CtqSingleLock lock(m_BlockLock);
    m_CurrentRunDependencies.erase(block);
}

// The set holds plain pointers and keeps no block alive. Adding the same block twice leaves one
// entry, so a single RemoveLoopedBlock takes it out.
void CvxwEBlock::AddLoopedBlock(CvxwEBlock* block)
{
    CtqSingleLock lock(m_BlockLock);
    m_LoopedBlocks.insert(block);
}

void CvxwEBlock::RemoveLoopedBlock(CvxwEBlock* block)
{
    CtqSingleLock lock(m_BlockLock);
    m_LoopedBlocks.erase(block);
}
