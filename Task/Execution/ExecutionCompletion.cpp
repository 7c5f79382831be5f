// Completion of blocks and of cluster iterations: the bookkeeping, the view refreshes of a
// cluster, the elapsed time of a run and the statistics of the iteration periods.
#include <Task/Execution/ExecutionEngine.h>

#include <Task/Elements/EBlock.h>
#include <Task/Workspace/WorkArea.h>

void CvxwExecutionEngine::BlockExecuteCompleteOf(CvxwEBlock*, bool, bool) {}
void CvxwExecutionEngine::AddToExecutedOf(CvxwEBlock*) {}
void CvxwExecutionEngine::ClusterExecutionComplete(CvxwExecutionCluster*, bool) {}
bool CvxwExecutionEngine::AllClustersComplete() { return true; }
void CvxwExecutionEngine::ClusterIterationIsLate(uint32_t) {}
void CvxwExecutionEngine::UpdateClusterViewers(uint32_t, bool) {}
void CvxwExecutionEngine::ApplyClusterIterationIsLate(uint32_t) {}
void CvxwExecutionEngine::ApplyUpdateClusterViewers(uint32_t, bool) {}
bool CvxwExecutionEngine::DoesClusterForceUpdate(uint32_t) { return false; }
void CvxwExecutionEngine::UpdateExecuteTime(bool) {}
void CvxwExecutionEngine::RecomputeCurAvgExecuteTime() {}
void CvxwExecutionEngine::ClearCurAvgExecuteTime() {}
HRESULT CvxwExecutionEngine::ResetClusterIterations() { return S_OK; }
uint32_t CvxwExecutionEngine::ViewUpdateMode() { return 0; }
void CvxwExecutionEngine::BlockExecuteComplete(IUnknown*, bool, bool) {}
void CvxwExecutionEngine::AddToExecuted(IUnknown*) {}
