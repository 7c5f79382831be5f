// Construction, reasons, changes, starting, stopping, the run configuration, waiting, and what
// blocks and data read of the engine.
#include <Task/Execution/ExecutionEngine.h>

#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Execution/CreateBlockletJob.h>
#include <Task/Execution/ExecutionThreadPool.h>
#include <Task/Execution/TaskJob.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>

std::atomic<int32_t> CvxwExecutionEngine::s_ThrottleCount{0};
// {47C113E0-7FF0-4EE6-8E9B-9F6FDA3C5D8A}
const GUID CvxwExecutionEngine::kSettingsCategory = {0x47C113E0, 0x7FF0, 0x4EE6, {0x8E, 0x9B, 0x9F, 0x6F, 0xDA, 0x3C, 0x5D, 0x8A}};
// {A679E785-F482-4EE5-B6D3-4CE609ED5B68}
const GUID CvxwExecutionEngine::kRunningChangeReportId = {0xA679E785, 0xF482, 0x4EE5, {0xB6, 0xD3, 0x4C, 0xE6, 0x09, 0xED, 0x5B, 0x68}};

CvxwExecutionEngine::CvxwExecutionEngine(CvxwWorkArea* workArea) : m_WorkArea(workArea)
{
    m_ExecutionCompleteEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    m_ContinuousEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    m_RunDoneEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    m_StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_BlockReadyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_EventQueuedEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    m_RunStatistics.size = sizeof m_RunStatistics;
}

CvxwExecutionEngine::~CvxwExecutionEngine()
{
    WaitForSingleObject(m_RunDoneEvent, INFINITE);
    ClearEngineEvents();
    for (HANDLE event : {m_ExecutionCompleteEvent, m_ContinuousEvent, m_RunDoneEvent, m_StopEvent, m_BlockReadyEvent,
                         m_EventQueuedEvent})
        if (event)
            CloseHandle(event);
}

CtqComPtr<IUnknown> CvxwExecutionEngine::GetWorkAreaRef() { return CtqComPtr<IUnknown>(GetWorkArea()); }
CvxwTask* CvxwExecutionEngine::GetTask() { return m_WorkArea ? m_WorkArea->m_Task : nullptr; }
HRESULT CvxwExecutionEngine::WriteRunConfiguration(CvxwOutStream&) { return S_OK; }
HRESULT CvxwExecutionEngine::ReadRunConfiguration(CvxwInStream&) { return S_OK; }
HRESULT CvxwExecutionEngine::SetRunConfigurationRecord(const vxwRunConfiguration&) { return S_OK; }
bool CvxwExecutionEngine::IsCurrentlyExecuting(bool includeReserved)
{
    if (includeReserved && m_Reserved.load())
        return true;
    return WaitForSingleObject(m_ExecutionCompleteEvent, 0) == WAIT_TIMEOUT;
}
void CvxwExecutionEngine::NeedToExecuteBlock(CvxwEBlock*, IUnknown*, bool) {}
void CvxwExecutionEngine::NoteBlockChangeOf(CvxwEBlock*, IUnknown*, bool) {}
void CvxwExecutionEngine::SetAnimatedExecution(bool) {}
bool CvxwExecutionEngine::DoExecute(DWORD) { return true; }
bool CvxwExecutionEngine::WaitForExecuteComplete(DWORD milliseconds)
{
    return WaitForSingleObject(m_ExecutionCompleteEvent, milliseconds) == WAIT_OBJECT_0;
}
void CvxwExecutionEngine::StopExecution(uint32_t, uint32_t, uint32_t) {}
void CvxwExecutionEngine::SendExecuteRequestHints() {}
CtqComPtr<CvxwUpdateHint> CvxwExecutionEngine::NewHint() { return nullptr; }
void CvxwExecutionEngine::DispatchHint(CvxwUpdateHint*) {}
void CvxwExecutionEngine::SendHint(CvxwUpdateHint*) {}
void CvxwExecutionEngine::DispatchExecuteRequestHint(DWORD, IUnknown*) {}
void CvxwExecutionEngine::DispatchExecutionStateHint(DWORD, IUnknown*, IUnknown*, bool) {}
void CvxwExecutionEngine::DispatchExecutingHint(bool) {}
bool CvxwExecutionEngine::AssertTaskLocked(const char16_t*) { return true; }
bool CvxwExecutionEngine::IsTaskLockedByCaller() { return true; }
void CvxwExecutionEngine::NotifyHostChanged() {}
bool CvxwExecutionEngine::IsInExecution() { return false; }
DWORD CvxwExecutionEngine::GetActiveExecuteReasons() { return 0; }
uint32_t CvxwExecutionEngine::GetErrorHandlingMode() { return 0; }
uint32_t CvxwExecutionEngine::GetApplySemanticsWhileRunning() { return 0; }
uint32_t CvxwExecutionEngine::NextStageDependencyClusterID() { return ++m_StageDependencyClusterCounter; }
bool CvxwExecutionEngine::TraceStages() { return false; }
bool CvxwExecutionEngine::TraceReadiness() { return false; }
bool CvxwExecutionEngine::TraceExecution() { return false; }
IUnknown* CvxwExecutionEngine::GetWorkArea() { return nullptr; }
void CvxwExecutionEngine::SetErrorSeen() {}
void CvxwExecutionEngine::RequestStop() {}
void CvxwExecutionEngine::NoteBlockChange(IUnknown*, IUnknown*) {}
double CvxwExecutionEngine::GetExecuteTime() { return 0.0; }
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
    if (made)
        return S_OK;
    if (FAILED(started))
        return started;
    return FAILED(static_cast<HRESULT>(result)) ? static_cast<HRESULT>(result) : E_FAIL;
}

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
    if (job.m_Blocklet) {
        *blocklet = job.m_Blocklet->GetUnknown();
        (*blocklet)->AddRef();
    }
    return CreationResult(started, job.m_Blocklet != nullptr, job.m_Result);
}

uint32_t CvxwExecutionEngine::GetStopKind() { return 0; }
void CvxwExecutionEngine::ClearStopRequest() {}
void CvxwExecutionEngine::RequestRestart() {}
bool CvxwExecutionEngine::IsRunTimeLimitReached() { return false; }
void CvxwExecutionEngine::SetRunEndKind(uint32_t) {}
void CvxwExecutionEngine::ChangeBatchSwitchCount(int32_t) {}
CtqComPtr<IUnknown> CvxwExecutionEngine::GetLastRunSnapshot() { return nullptr; }
void CvxwExecutionEngine::SetLastRunSnapshot(IUnknown*) {}
void CvxwExecutionEngine::ExecuteContinuous() {}
void CvxwExecutionEngine::AddExecuteReason(DWORD) {}
void CvxwExecutionEngine::ClearExecuteReasons() {}
void CvxwExecutionEngine::Execute(DWORD) {}
void CvxwExecutionEngine::ExecuteIfNeeded(DWORD) {}
void CvxwExecutionEngine::NeedToExecute(IUnknown*, DWORD, DWORD) {}
void CvxwExecutionEngine::LimitRunTime(DWORD) {}
bool CvxwExecutionEngine::IsSuspended() { return false; }
bool CvxwExecutionEngine::HasChangedBlocks() { return false; }
void CvxwExecutionEngine::TaskLoadComplete() {}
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

HRESULT CvxwExecutionEngine::GenerateCode(const GUID&, IUnknown*, IUnknown*, IUnknown** recipe)
{
    if (recipe)
        *recipe = nullptr;
    return E_NOTIMPL;
}
void CvxwExecutionEngine::SetStopFlag() {}
vxwRunConfiguration CvxwExecutionEngine::GetRunConfiguration() { return m_RunConfiguration; }
void CvxwExecutionEngine::SetRunConfiguration(const vxwRunConfiguration&) {}
vxwRunStatistics CvxwExecutionEngine::GetRunStatistics() { return m_RunStatistics; }
void CvxwExecutionEngine::MarkForContinuousExecution() {}
void CvxwExecutionEngine::SetPassPending() {}
void CvxwExecutionEngine::SetExecutionOption(uint32_t) {}
void CvxwExecutionEngine::SetApplySemantics(uint32_t) {}
void CvxwExecutionEngine::ChangeSuspendCount(int32_t) {}
void CvxwExecutionEngine::RequestSchedulingTrace() {}
CtqComPtr<CvxwEBlock> CvxwExecutionEngine::BlockOf(IUnknown* block) { return CvxwEBlock::FromUnknown(block); }
CvxwExecutionEngine* vxwExecutionEngineOf(IvxwBlockEngine* engine) { return dynamic_cast<CvxwExecutionEngine*>(engine); }
