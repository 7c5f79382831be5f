// The execution cluster record and the rebuild of a work area's clusters.
#include <Task/Execution/ExecutionEngine.h>

#include <Task/Elements/EBlock.h>
#include <Task/Workspace/WorkArea.h>

CvxwExecutionCluster::CvxwExecutionCluster() = default;
CvxwExecutionCluster::~CvxwExecutionCluster() = default;
void CvxwExecutionCluster::AddExecuteTimeSample() {}
void CvxwExecutionEngine::RebuildExecutionClusters() {}
std::vector<CvxwExecutionCluster*>& CvxwExecutionEngine::Clusters() { return m_WorkArea->m_ExecutionClusters; }
CvxwExecutionCluster* CvxwExecutionEngine::ClusterAt(uint32_t clusterID, const char16_t*)
{
    auto& clusters = Clusters();
    return clusterID < clusters.size() ? clusters[clusterID] : nullptr;
}
