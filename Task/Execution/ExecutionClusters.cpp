// The execution cluster record and the rebuild of a work area's clusters.
#include <Task/Execution/ExecutionEngine.h>

#include <oleauto.h>

#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/ExecutionTrace.h>
#include <Task/Model/Task.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

// Makes the stopwatch for the iteration periods. A cluster whose timer could not be made still
// runs: ClusterExecutionComplete tests the pointer and then records a period of 0.0, which is
// never averaged.
CvxwExecutionCluster::CvxwExecutionCluster()
{
    IvxwTimerManager* manager = nullptr;
    if (FAILED(vxwGetTimerManager(&manager)) || !manager)
        return;
    // The low 32 bits of the record's address tell the clusters' timers apart in the manager.
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
    // The number is signed, so a low half of 0xFFFFFFF0 appears in the name as -16.
    const std::string digits = std::to_string(low);
    const tq::wstring name = u"Execution Timer: " + tq::wstring(digits.begin(), digits.end());
    BSTR text = SysAllocStringLen(name.c_str(), static_cast<UINT>(name.size()));
    // Not trace-only: the period statistics need the stopwatch whatever the trace level.
    if (!text || FAILED(manager->CreateTimer(0, text, &m_IterationTimer)))
        m_IterationTimer = nullptr;
    SysFreeString(text);
    manager->Release();
}

CvxwExecutionCluster::~CvxwExecutionCluster()
{
    if (!m_IterationTimer)
        return;
    IvxwTimerManager* manager = nullptr;
    if (SUCCEEDED(vxwGetTimerManager(&manager)) && manager) {
        // A rebuild deletes the old records, so each one hands its timer back to the manager
        // instead of leaving it registered there.
        manager->ReleaseTimer(m_IterationTimer);
        manager->Release();
    }
    m_IterationTimer = nullptr;
}

// Keeps at most 100 periods together with their running sum, so that the average needs no new
// summing. A period of 0.0 means nothing was measured and is skipped. At the division the window
// holds at least the sample just added.
void CvxwExecutionCluster::AddExecuteTimeSample()
{
    if (m_LastPeriod == 0.0)
        return;
    m_SampleWindow.push_back(m_LastPeriod);
    m_PeriodSum += m_LastPeriod;
    if (m_SampleWindow.size() > 100) {
        m_PeriodSum -= m_SampleWindow.front();
        m_SampleWindow.pop_front();
    } else if (m_SampleWindow.size() >= 3 && m_LastPeriod - m_SampleWindow.front() > 1.0) {
        // A much longer period (a pause, a reconfiguration) pushes the oldest, short sample out
        // so that the average follows the new pace sooner.
        m_PeriodSum -= m_SampleWindow.front();
        m_SampleWindow.pop_front();
    }
    // Example: with 0.1 and 0.1 in the window a period of 2.0 makes three samples and exceeds the
    // oldest by more than 1.0, so one 0.1 goes and the average is 2.1 / 2 = 1.05 instead of 2.2 /
    // 3 = 0.73.
    m_AveragePeriod = m_PeriodSum / static_cast<double>(m_SampleWindow.size());
}

// Numbers the blocks again, makes new cluster records from the numbers and, while the engine is
// reserved or running, carries the progress of the iteration over. The caller holds the task lock.
// Records from before the call are deleted here, so no pointer to one may be kept across it.
void CvxwExecutionEngine::RebuildExecutionClusters()
{
    CvxwTask* task = GetTask();
    VXW_ASSERT_EXPR(u"m_WorkArea->GetTask()->IsLocked()", task && task->IsLocked(), u"Task not locked.");
    if (vxwTraceExecutionFlow())
        VXW_TRACE(u"Rebuilding Execution Clusters");
    if (!m_WorkArea)
        return;

    std::vector<CtqComPtr<CvxwEBlock>> blocks;
    if (CvxwBlockList* list = m_WorkArea->m_BlockList)
        blocks = list->Snapshot();
    // Copies the pointers, not the records: the list is cleared below while the old records are
    // still compared with the new ones.
    std::vector<CvxwExecutionCluster*> oldClusters = Clusters();

    // Entry i belongs to blocks[i] and must be read before the numbering below overwrites it.
    std::vector<uint32_t> oldNumbers;
    oldNumbers.reserve(blocks.size());
    for (const auto& block : blocks) {
        ULONG id = 0;
        block->GetExecutionClusterID(&id);
        oldNumbers.push_back(id);
    }

    // While the numbers are redone the blocks keep their execution state through what the
    // rebuild reaches of them.
    for (const auto& block : blocks)
        block->m_ExecutionStatus.SetInStageCall(true);
    for (const auto& block : blocks)
        block->ClearExecutionStageDependencies();
    // The stage-dependency clusters are numbered anew from 0 by what registers again below.
    m_StageDependencyClusterCounter = 0;
    if (CvxwSessionManager* sessions = m_WorkArea->GetSessionManager())
        sessions->NotifyClustersRebuilt();
    for (const auto& block : blocks) {
        block->m_ClusterVisited = false;
        block->m_ExtendedClusterVisited = false;
        block->m_ClusterIDChanged = false;
    }
    // The counter moves on only when a block answers true. If the first and third of three blocks
    // do so, the blocks are offered 0, 1 and 1, and the counter ends at 2.
    for (const bool second : {false, true}) {
        uint32_t counter = 0;
        for (const auto& block : blocks)
            if (block->SetExecutionClusterID(counter, second))
                ++counter;
    }
    for (const auto& block : blocks)
        block->m_ExecutionStatus.SetInStageCall(false);

    std::vector<CvxwExecutionCluster*>& clusters = Clusters();
    clusters.clear();
    for (const auto& block : blocks) {
        const uint32_t n = block->m_ExecutionClusterID;
        // Grows the list until index n exists, so that a record's position is its cluster number:
        // n = 2 on an empty list makes three records.
        while (clusters.size() <= n)
            clusters.push_back(new CvxwExecutionCluster);
        clusters[n]->m_Blocks.insert(block.get());
    }
    for (const auto& block : blocks)
        if (block->m_ClusterIDChanged)
            block->SendDataChangedHint();

    if ((m_Reserved.load() || IsCurrentlyExecuting(false)) && !oldClusters.empty()) {
        // A cluster that gained a block restarts its members; one that only lost members goes on.
        std::set<uint32_t> restart;
        std::set<uint32_t> met;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const uint32_t n = blocks[i]->m_ExecutionClusterID;
            if (!met.insert(n).second || oldNumbers[i] >= oldClusters.size())
                continue;
            // The first block met stands for its new cluster. If {A} and {B} merge, A's old record
            // lacks B and the cluster restarts; if {A, B} splits, neither part has a newcomer and
            // both go on.
            const CvxwExecutionCluster* old = oldClusters[oldNumbers[i]];
            for (CvxwEBlock* member : clusters[n]->m_Blocks)
                if (!old->m_Blocks.count(member))
                    restart.insert(n);
        }
        for (const uint32_t n : restart) {
            if (vxwTraceExecutionFlow())
                VXW_TRACE(u"Restarting Cluster ID: %d", static_cast<int>(n));
            for (CvxwEBlock* member : clusters[n]->m_Blocks) {
                if (!m_Continuous.load())
                    continue;
                CtqSingleLock lock(m_ReconfigureLock);
                AddPendingReconfigure(5, member, 1, nullptr, 0);
                SetEvent(m_EventQueuedEvent);
            }
        }
        // The progress of the current iteration is carried over into the new clusters.
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (oldNumbers[i] >= oldClusters.size())
                continue;
            CvxwEBlock* block = blocks[i].get();
            if (oldClusters[oldNumbers[i]]->m_InProgressBlocks.count(block))
                clusters[block->m_ExecutionClusterID]->m_InProgressBlocks.insert(block);
        }
        for (size_t n = 0; n < clusters.size(); ++n) {
            CvxwExecutionCluster* cluster = clusters[n];
            VXW_ASSERT_EXPR(u"(*(clusterIt))->m_Blocks.size() != 0", !cluster->m_Blocks.empty(),
                            u"Clusters should have at least 1 block");
            // A split can complete a cluster: {A, B} with only A done becomes {A} and {B}, and {A}
            // is full at once. No further completion would arrive to end its iteration, so it is
            // ended here.
            if (cluster->m_Blocks.size() == cluster->m_InProgressBlocks.size())
                ClusterExecutionComplete(cluster, true);
        }
    }

    for (CvxwExecutionCluster* old : oldClusters)
        delete old;
}

// Needs a work area, and returns its own list, not a copy: a rebuild changes what the reference
// shows.
std::vector<CvxwExecutionCluster*>& CvxwExecutionEngine::Clusters() { return m_WorkArea->m_ExecutionClusters; }

// A number out of range is reported and answered with null, which callers must test for.
CvxwExecutionCluster* CvxwExecutionEngine::ClusterAt(uint32_t clusterID, const char16_t* text)
{
    auto& clusters = Clusters();
    const bool valid = clusterID < clusters.size();
    VXW_ASSERT_EXPR(u"clusterID < executionClusters.size()", valid, text ? text : u"Invalid Cluster ID");
    return valid ? clusters[clusterID] : nullptr;
}
