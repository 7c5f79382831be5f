// The run queue, the readiness of blocks, execution timers and simulated execution.
#include <Task/Execution/ExecutionEngine.h>

#include <Task/Elements/EBlock.h>
#include <Task/Workspace/WorkArea.h>

void CvxwExecutionEngine::QueueFirstRunBlocks() {}
void CvxwExecutionEngine::QueueRunnableBlocks(CvxwEBlock*) {}
bool CvxwExecutionEngine::IsBlockReadyToExecute(CvxwEBlock*) { return false; }
void CvxwExecutionEngine::UnQueueRunnableBlockOf(CvxwEBlock*, bool) {}
void CvxwExecutionEngine::AddExecutionTimerFor(CvxwEBlock*, uint32_t) {}
void CvxwExecutionEngine::RemoveExecutionTimerFor(CvxwEBlock*) {}
void CvxwExecutionEngine::SimulateExecutionCycleOf(CvxwEBlock*) {}
bool CvxwExecutionEngine::LoopContainsChangedBlock(CvxwEBlock*) { return false; }
void CvxwExecutionEngine::TakeBlockExecutionLock(CvxwEBlock*) {}
CtqComPtr<CvxwEBlock> CvxwExecutionEngine::PopRunQueue() { return nullptr; }
bool CvxwExecutionEngine::RunQueueEmpty() { return true; }
DWORD CvxwExecutionEngine::NextTimerDelay() { return INFINITE; }
void CvxwExecutionEngine::TakeDueTimers() {}
void CvxwExecutionEngine::AddExecutionTimer(IUnknown*, uint32_t) {}
void CvxwExecutionEngine::RemoveExecutionTimer(IUnknown*) {}
void CvxwExecutionEngine::UnQueueRunnableBlock(IUnknown*, bool) {}
bool CvxwExecutionEngine::AreAllBlocksInClusterSimulatingExecution(uint32_t) { return false; }
void CvxwExecutionEngine::SimulateExecutionCycle(IUnknown*) {}
