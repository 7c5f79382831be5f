// The run of a task on its pool thread: the reserve, release and normal paths, the passes, the
// pre-execution, the block loop, the post-execution and the notifications around them.
#include <Task/Execution/ExecutionEngine.h>

#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>

void CvxwExecutionEngine::ThreadExecuteTask() {}
bool CvxwExecutionEngine::PreExecuteTask(bool) { return false; }
void CvxwExecutionEngine::ExecuteTask() {}
void CvxwExecutionEngine::PostExecuteTask(bool) {}
uint32_t CvxwExecutionEngine::WaitForReadyBlock() { return kWakeLeave; }
CtqComPtr<CvxwEBlock> CvxwExecutionEngine::GetNextExecutableBlock() { return nullptr; }
void CvxwExecutionEngine::WaitForAllAsyncExecuteComplete() {}
void CvxwExecutionEngine::StartExecutionTimers() {}
void CvxwExecutionEngine::StopExecutionTimers() {}
void CvxwExecutionEngine::NotifyTaskExecuted(uint32_t, bool, DWORD) {}
bool CvxwExecutionEngine::PrepareRun(DWORD, bool) { return false; }
bool CvxwExecutionEngine::PreExecuteBlocks(DWORD, bool, const std::vector<CtqComPtr<CvxwEBlock>>&) { return false; }
void CvxwExecutionEngine::ResetBlocksForRun(DWORD, bool, const std::vector<CtqComPtr<CvxwEBlock>>&) {}
bool CvxwExecutionEngine::ExportBlockResources(DWORD, bool, const std::vector<CtqComPtr<CvxwEBlock>>&) { return false; }
void CvxwExecutionEngine::BroadcastExecutionStarting(DWORD) {}
void CvxwExecutionEngine::BroadcastExecutionStopped(DWORD) {}
void CvxwExecutionEngine::ResetPassState() {}
DWORD CvxwExecutionEngine::ExecuteFlagsFor(CvxwEBlock*) { return m_CurrentReasons; }
