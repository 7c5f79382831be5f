// Completion of blocks and of cluster iterations: the bookkeeping, the view refreshes of a
// cluster, the elapsed time of a run and the statistics of the iteration periods.
#include <Task/Execution/ExecutionEngine.h>

#include <algorithm>

#include <Task/Data/EData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/ExecutionTrace.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

// The block's loop flags: it controls a loop before, or after, its looped blocks.
constexpr uint32_t kLoopControllerKinds = 0x10000 | 0x20000;
// The block's behaviour flags: it executes only once per pass; it forces view updates.
constexpr uint32_t kBehaviorOncePerPass = 0x8;
constexpr uint32_t kBehaviorForcesViewUpdates = 0x40;
// Run configuration modes and flags.
constexpr uint32_t kRunModeIterations = 0;
constexpr uint32_t kRunModeSeconds = 1;
constexpr uint32_t kRunFlagRepeatPass = 0x1;
// The forced-update bit of a queued viewer update.
constexpr uint32_t kViewersForced = 0x80000000u;

}  // namespace

void CvxwExecutionEngine::BlockExecuteComplete(IUnknown* block, bool simulated, bool propagate)
{
    // The blocks' form: a simulated completion is the quiet one, and a propagating one queues
    // what became runnable.
    if (const CtqComPtr<CvxwEBlock> done = BlockOf(block))
        BlockExecuteCompleteOf(done.get(), propagate, simulated);
}

void CvxwExecutionEngine::AddToExecuted(IUnknown* block)
{
    if (const CtqComPtr<CvxwEBlock> done = BlockOf(block))
        AddToExecutedOf(done.get());
}

// The copy holds references, so callers can walk it while the list itself changes. It is empty
// without a work area or a list.
std::vector<CtqComPtr<CvxwEBlock>> CvxwExecutionEngine::ListedBlocks()
{
    CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr;
    return list ? list->Snapshot() : std::vector<CtqComPtr<CvxwEBlock>>();
}

// The cluster's set does not follow the block list, so the list puts the members in order. The
// pointers returned hold no references.
std::vector<CvxwEBlock*> CvxwExecutionEngine::MembersInListOrder(CvxwExecutionCluster* cluster)
{
    std::vector<CvxwEBlock*> members;
    if (CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr)
        list->GetBlocksInListOrder(cluster->m_Blocks, members);
    return members;
}

// Takes the block out of the executing set, tells it and the other blocks that it is done, counts
// it in its cluster and only then queues what became runnable. The order matters: counting the
// last member ends the iteration and clears the executed marks, so that blocks may run again by
// the time the queue is filled.
void CvxwExecutionEngine::BlockExecuteCompleteOf(CvxwEBlock* block, bool queueRunnable, bool quiet)
{
    if (!block)
        return;
    AssertTaskLocked(u"Task not locked.");
    // The executing set may hold the last reference.
    const CtqComPtr<CvxwEBlock> held(block);
    if (!quiet && vxwTraceExecutionFlow()) {
        CvxwBlockList* list = m_WorkArea ? m_WorkArea->m_BlockList : nullptr;
        // A block that is no longer in the list is traced with index -1.
        const int index = list && list->ContainsBlock(block) ? static_cast<int>(list->GetBlockIndex(block)) : -1;
        VXW_TRACE(u"Block Executed: %s, index: %d", block->GetNameText().c_str(), index);
    }
    const bool controller = (block->LoopControllerFlags() & kLoopControllerKinds) != 0;
    // A loop controller is not counted. A block that repeats without passing its completion on is
    // left out while the run goes on, but counted once a stop is under way, so that its cluster
    // can still fill up and finish.
    const bool countsInCluster =
        !controller &&
        (!block->m_LoopContinue || block->m_LoopContinuePropagates || m_StopRequested.load() || m_Stop.load()) &&
        !block->m_LoopController;
    const auto executing = m_ExecutingBlocks.find(block);
    if (executing != m_ExecutingBlocks.end())
        m_ExecutingBlocks.erase(executing);

    block->PropagateExecuteComplete(block, quiet, nullptr);
    // A block that repeats without passing its completion on keeps its dependents waiting.
    if (controller || !block->m_LoopContinue || block->m_LoopContinuePropagates)
        for (const auto& other : ListedBlocks())
            if (other.get() != block)
                other->PropagateExecuteComplete(block, quiet, nullptr);

    if (countsInCluster)
        AddToExecutedOf(block);
    if (block->BehaviorFlags() & kBehaviorOncePerPass) {
        VXW_ASSERT_EXPR(u"m_ExecuteOnlyOnceBlocks.find(block) == m_ExecuteOnlyOnceBlocks.end()",
                        m_ExecuteOnlyOnceBlocks.find(block) == m_ExecuteOnlyOnceBlocks.end(), u"Block already executed.");
        // The set keeps a reference of its own, so the block stays alive until the set is cleared.
        m_ExecuteOnlyOnceBlocks.insert(held);
    }
    if (queueRunnable)
        QueueRunnableBlocks(block);
}

// Marks the block as done in its cluster's current iteration and ends the iteration with the last
// member. Deleted blocks and blocks without a valid cluster are ignored.
void CvxwExecutionEngine::AddToExecutedOf(CvxwEBlock* block)
{
    if (!block || block->IsDeleted() == S_OK)
        return;
    AssertTaskLocked(u"Task not locked.");
    CvxwExecutionCluster* cluster = ClusterAt(block->m_ExecutionClusterID);
    if (!cluster)
        return;
    VXW_ASSERT_EXPR(u"(*clusterIt)->m_Blocks.find(block) != (*clusterIt)->m_Blocks.end()",
                    cluster->m_Blocks.count(block) != 0, u"Block not found in cluster map");
    // The assertion above only reports. This test keeps a stranger out of the in-progress set,
    // whose size is later compared with that of the member set.
    if (!cluster->m_Blocks.count(block))
        return;
    VXW_ASSERT_EXPR(u"(*clusterIt)->m_InProgressBlocks.find(block) == (*clusterIt)->m_InProgressBlocks.end()",
                    cluster->m_InProgressBlocks.count(block) == 0, u"Block already finished execution");
    // Only the insertion that completes the set ends the iteration: a block reported twice does
    // not end it again.
    if (cluster->m_InProgressBlocks.insert(block).second && cluster->m_InProgressBlocks.size() == cluster->m_Blocks.size())
        ClusterExecutionComplete(cluster, true);
}

// A cluster's number is its position in the list; UINT32_MAX says that the record is not in it.
uint32_t CvxwExecutionEngine::ClusterNumberOf(CvxwExecutionCluster* cluster)
{
    const auto& clusters = Clusters();
    const auto it = std::find(clusters.begin(), clusters.end(), cluster);
    return it == clusters.end() ? UINT32_MAX : static_cast<uint32_t>(it - clusters.begin());
}

// True means that the caller now holds the view-data lock and must call UnlockViewData itself.
bool CvxwExecutionEngine::TakeViewDataLock(CvxwExecutionCluster* cluster, uint32_t now, bool forced)
{
    CvxwTask* task = GetTask();
    if (!task)
        return false;
    // Waited for only when forced or five UI periods overdue; otherwise only when free at once.
    const uint32_t since = now - cluster->m_LastViewRefresh;
    // With a rate of 80 ms, 401 ms since the last refresh waits without limit, while 400 ms only
    // tries. The unsigned difference stays right when the tick count wraps round.
    const DWORD timeout = forced || since > 5 * m_UIUpdateRate ? INFINITE : 0;
    return task->LockViewData(timeout, TRUE) == S_OK;
}

// Mode 0 means that no refresh takes place: output copies and views are left alone, but pass 2
// still runs. The answer tells whether the member calls for new period statistics, which takes a
// finished member that really executed, was not merely simulated and whose loop was not stopped.
bool CvxwExecutionEngine::RefreshMemberViews(CvxwEBlock* block, bool finished, uint32_t mode)
{
    if (mode != 0) {
        // The view copies of the outputs are brought up to date for the views to read.
        block->m_InputsChanged = false;
        for (const auto& output : block->CopyOutputs())
            if (output)
                output->UpdateViewData();
    }
    block->ClusterExecutionCompletePass2(finished, mode);
    // The views of a block that executed in this iteration are told; the others keep what they
    // show.
    const bool executed = block->m_ExecuteComplete && !block->m_JustSimulated;
    if (mode != 0 && executed)
        block->NotifyViews();
    return finished && !block->m_LoopContinueStopped && executed;
}

// Ends one iteration of a cluster whose members have all reported. It settles whether the loops
// are done, measures the period, refreshes the views if it can, and prepares the members for
// another iteration. At the end the in-progress set is either emptied, so that the cluster goes
// on, or left full, which is how AllClustersComplete recognises a finished cluster.
void CvxwExecutionEngine::ClusterExecutionComplete(CvxwExecutionCluster* cluster, bool)
{
    // Taken first, so that the time spent on views and members below does not count towards the
    // time limit of the run.
    const double now = vxwGetTimeSeconds();
    AssertTaskLocked(u"Task not locked.");
    if (!cluster)
        return;
    cluster->m_LastCompletionTime = now;
    const uint32_t number = ClusterNumberOf(cluster);
    if (number == UINT32_MAX) {
        VXW_ASSERT_EXPR(u"clusterID < executionClusters.size()", false, u"Cluster ID not in cluster map");
        return;
    }
    VXW_ASSERT_EXPR(u"(**clusterIt)->m_Blocks == (**clusterIt)->m_InProgressBlocks",
                    cluster->m_Blocks == cluster->m_InProgressBlocks, u"InProgress blocks not in sync with cluster blocks.");
    if (vxwTraceExecutionFlow())
        VXW_TRACE(u"Cluster %d has finished execution", static_cast<int>(number));
    const std::vector<CvxwEBlock*> members = MembersInListOrder(cluster);

    // While stopping, open loops are not looked at and loopsFinished stays true, so a block that
    // wants to repeat cannot keep the run alive.
    const bool stopping = m_StopRequested.load() || m_Stop.load();
    bool loopsFinished = true;
    if (!stopping) {
        for (CvxwEBlock* member : members)
            if (member->m_LoopContinue)
                loopsFinished = false;
        if (loopsFinished)
            loopsFinished = !DidUserSetPlaybackPosition(cluster);
    }

    if (loopsFinished) {
        // The period between the ends of consecutive iterations.
        if (!cluster->m_TimerRunning) {
            // The first completed iteration has no earlier end to measure from, so it only starts
            // the stopwatch and adds no sample.
            cluster->m_LastPeriod = 0.0;
            if (cluster->m_IterationTimer)
                cluster->m_IterationTimer->Start();
            cluster->m_TimerRunning = true;
        } else {
            double last = 0.0;
            if (cluster->m_IterationTimer) {
                // The measurement is closed before it is read and the next one starts straight
                // away, so that periods run from end to end.
                cluster->m_IterationTimer->Stop();
                cluster->m_IterationTimer->GetStatistics(nullptr, &last, nullptr, nullptr, nullptr, nullptr);
                cluster->m_IterationTimer->Start();
            }
            cluster->m_LastPeriod = last;
            cluster->AddExecuteTimeSample();
        }
        cluster->m_ReadyForNextIteration = false;
    }

    const bool outOfData = IsClusterOutOfData(cluster);

    const uint32_t ticks = GetTickCount();
    const bool forced = AreAllBlocksInClusterSimulatingExecution(number) || DoesClusterForceUpdate(number);
    // A cluster marked late skips its regular refresh for this iteration; the mark is cleared
    // further down. A forced refresh heeds neither the mark nor the rate.
    const bool due = !cluster->m_Late && ticks - cluster->m_LastViewRefresh > m_UIUpdateRate;
    uint32_t mode = ViewUpdateMode();
    bool refreshed = false;
    if ((forced || due) && mode != 0)
        refreshed = TakeViewDataLock(cluster, ticks, forced);
    if (!refreshed)
        mode = 0;

    // An unfinished loop continues even in a run that is not continuous, as long as there is data.
    const bool continueIterating = !outOfData && (m_Continuous.load() || !loopsFinished);
    // Taken before the next iteration clears the members' executed marks.
    std::set<CvxwEBlock*> finishedMembers;
    // With a loop still open, only members that executed and do not want to repeat count as
    // finished; otherwise all do.
    for (CvxwEBlock* member : members)
        if (loopsFinished || (member->m_ExecuteComplete && !member->m_LoopContinue))
            finishedMembers.insert(member);
    const auto finished = [&](CvxwEBlock* block) { return finishedMembers.count(block) != 0; };

    // Kept apart from the loop below, so that each member has been through pass 1 before the first
    // one enters pass 2.
    for (CvxwEBlock* member : members)
        member->ClusterExecutionCompletePass1(finished(member), mode);
    bool statisticsDue = false;
    for (CvxwEBlock* member : members)
        if (RefreshMemberViews(member, finished(member), mode))
            statisticsDue = true;
    // The lock covers both passes and is given back before the hints about the executed task go
    // out.
    if (refreshed) {
        cluster->m_LastViewRefresh = ticks;
        GetTask()->UnlockViewData();
    }
    if (statisticsDue) {
        m_WorkArea->NotifyLoopComplete(number);
        RecomputeCurAvgExecuteTime();
    }

    if (continueIterating) {
        for (CvxwEBlock* member : members) {
            // The executed-in-iteration marks: the block may run again in the next iteration.
            member->m_ExecuteComplete = false;
            member->m_ExecuteEntered = false;
            member->m_IterationCompleteMark = false;
            member->SetCurrentRunDependencies(false);
            // A member in an error state is not reset as finished, even if it was; it is queued
            // for a reconfigure instead.
            const bool reconfigure = member->IsInErrorState();
            member->ResetCommitInitiate(false, finished(member) && !reconfigure);
            if (reconfigure)
                RequestStatusReconfigure(member);
        }
    }
    for (CvxwEBlock* member : members)
        member->ClusterExecutionCompleteOutputs(mode, finished(member));
    if (refreshed) {
        NotifyTaskExecuted(number, true, 0);
        UpdateExecuteTime(false);
    }
    cluster->m_Late = false;

    bool keepRunning = m_Continuous.load();
    bool checkCompletion = outOfData;
    if (!outOfData) {
        if (!m_StopRequested.load() && loopsFinished && (m_CurrentReasons & kReasonRunConfiguration)) {
            ++cluster->m_IterationCount;
            vxwRunConfiguration configuration;
            {
                // Copied under the lock, because SetRunConfigurationRecord may replace the fields
                // from another thread.
                CtqSingleLock lock(m_EngineLock);
                configuration = m_RunConfiguration;
            }
            // With three iterations, counts 1 and 2 go on and count 3 ends the run. With 30.0
            // seconds, the first iteration to complete after that time ends it; an iteration under
            // way is not cut short here.
            if (configuration.mode == kRunModeIterations && cluster->m_IterationCount >= configuration.iterations)
                keepRunning = false;
            else if (configuration.mode == kRunModeSeconds && now - m_RunStartTime > configuration.seconds)
                keepRunning = false;
        }
        // An open loop empties the set even when the run is to end, because its members still have
        // to repeat. Only a cluster with finished loops that is not to continue keeps its full set
        // and asks whether the whole run is over.
        if (!m_StopRequested.load() && keepRunning)
            cluster->m_InProgressBlocks.clear();
        else if (!loopsFinished)
            cluster->m_InProgressBlocks.clear();
        else
            checkCompletion = true;
    }
    // With two clusters, the first to finish gets false here and merely stays full; the second
    // finds both full and ends the pass.
    if (checkCompletion && AllClustersComplete()) {
        bool repeatPass = false;
        {
            CtqSingleLock lock(m_EngineLock);
            repeatPass = (m_CurrentReasons & kReasonContinuous) && (m_CurrentReasons & kReasonRequested) &&
                         (m_RunConfiguration.flags & kRunFlagRepeatPass);
        }
        if (repeatPass && !m_Reserved.load() && !m_StopRequested.load()) {
            if (!m_Stop.load())
                m_PassPending = true;
        } else {
            // Set before the event, so that a thread woken by it finds the flag.
            m_Finished = true;
            SetEvent(m_BlockReadyEvent);
        }
    }

    for (CvxwEBlock* member : members)
        member->FinishClusterIteration();
}

// Comparing sizes is enough, because only a cluster's own members are put into its in-progress
// set. A work area without clusters counts as complete.
bool CvxwExecutionEngine::AllClustersComplete()
{
    AssertTaskLocked(u"Task not locked.");
    for (const CvxwExecutionCluster* cluster : Clusters())
        if (cluster->m_InProgressBlocks.size() != cluster->m_Blocks.size())
            return false;
    return true;
}

// Cluster records are touched only under the task lock. A caller without it leaves an event record
// instead of waiting for the lock.
void CvxwExecutionEngine::ClusterIterationIsLate(uint32_t clusterID)
{
    if (IsTaskLockedByCaller()) {
        ApplyClusterIterationIsLate(clusterID);
        return;
    }
    CvxwEngineEventRecord record;
    record.kind = kvxwEngineEventClusterLate;
    record.value = clusterID;
    AppendEngineEvent(std::move(record));
}

void CvxwExecutionEngine::UpdateClusterViewers(uint32_t clusterID, bool force)
{
    if (IsTaskLockedByCaller()) {
        ApplyUpdateClusterViewers(clusterID, force);
        return;
    }
    CvxwEngineEventRecord record;
    record.kind = kvxwEngineEventUpdateViewers;
    // The top bit carries the force flag, which leaves 31 bits for the number: cluster 5 gives
    // 0x80000005 when forced and 0x00000005 otherwise.
    record.value = (clusterID & ~kViewersForced) | (force ? kViewersForced : 0);
    AppendEngineEvent(std::move(record));
}

void CvxwExecutionEngine::ApplyClusterIterationIsLate(uint32_t clusterID)
{
    if (CvxwExecutionCluster* cluster = ClusterAt(clusterID))
        cluster->m_Late = true;
}

// Refreshes the views without ending an iteration: both passes are told that no member has
// finished, so no statistics are taken and the in-progress set stays as it is.
void CvxwExecutionEngine::ApplyUpdateClusterViewers(uint32_t clusterID, bool force)
{
    CvxwExecutionCluster* cluster = ClusterAt(clusterID);
    if (!cluster)
        return;
    const uint32_t ticks = GetTickCount();
    const bool due = force || (!cluster->m_Late && ticks - cluster->m_LastViewRefresh > m_UIUpdateRate);
    // A forced update uses mode 1 even where ViewUpdateMode would answer 0, for example with the
    // views disabled.
    const uint32_t mode = force ? 1 : ViewUpdateMode();
    // The lock is tried last, so it is not taken for an update that is not due.
    if (!due || mode == 0 || !TakeViewDataLock(cluster, ticks, force))
        return;
    const std::vector<CvxwEBlock*> members = MembersInListOrder(cluster);
    for (CvxwEBlock* member : members)
        member->ClusterExecutionCompletePass1(false, mode);
    for (CvxwEBlock* member : members)
        RefreshMemberViews(member, false, mode);
    cluster->m_LastViewRefresh = ticks;
    GetTask()->UnlockViewData();
    NotifyTaskExecuted(clusterID, true, 0);
}

// One member is enough, but it must both carry the behaviour flag and have blocks that depend on
// its execution.
bool CvxwExecutionEngine::DoesClusterForceUpdate(uint32_t clusterID)
{
    AssertTaskLocked(u"Task not locked.");
    CvxwExecutionCluster* cluster = ClusterAt(clusterID);
    if (!cluster)
        return false;
    for (CvxwEBlock* member : cluster->m_Blocks) {
        if (!(member->BehaviorFlags() & kBehaviorForcesViewUpdates))
            continue;
        CtqSingleLock lock(member->m_DependencyLock);
        if (!member->m_ExecuteDependents.empty())
            return true;
    }
    return false;
}

void CvxwExecutionEngine::UpdateExecuteTime(bool ignoreOutOfData)
{
    AssertTaskLocked(u"Task not locked.");
    const bool playback = m_WorkArea && m_WorkArea->ProcessesLoggedData() == S_OK;
    // Worked out before m_EngineLock is taken, so the search for the playback time does not hold
    // up other users of that lock.
    const double playbackTime = playback ? GetMaxPlaybackTime(ignoreOutOfData) : 0.0;
    CtqSingleLock lock(m_EngineLock);
    if (!playback)
        m_ElapsedTime = vxwGetTimeSeconds() - m_RunStartTime;
    else if (playbackTime != 0.0 || (m_CurrentReasons & kReasonPlayback))
        m_ElapsedTime = playbackTime;
}

// Averages the clusters' averages and smooths the result. Averages of 0.2 and 0.4 give a sum of
// 0.6 and a current period of 0.3; a smoothed period of 0.5 then becomes (0.5 + 0.3) / 2 = 0.4. A
// smoothed value of 0.0 means none yet, and the current one is taken as it is.
void CvxwExecutionEngine::RecomputeCurAvgExecuteTime()
{
    AssertTaskLocked(u"Task not locked.");
    double sum = 0.0;
    const auto& clusters = Clusters();
    for (const CvxwExecutionCluster* cluster : clusters)
        sum += cluster->m_AveragePeriod;
    // Without clusters there is no average: 0.0, and the smoothed one keeps what it had.
    const double current = clusters.empty() ? 0.0 : sum / static_cast<double>(clusters.size());
    CtqSingleLock lock(m_EngineLock);
    m_RunStatistics.periodSum = sum;
    m_RunStatistics.currentPeriod = current;
    if (clusters.empty())
        return;
    m_RunStatistics.smoothedPeriod =
        m_RunStatistics.smoothedPeriod == 0.0 ? current : (m_RunStatistics.smoothedPeriod + current) / 2.0;
}

void CvxwExecutionEngine::ClearCurAvgExecuteTime()
{
    AssertTaskLocked(u"Task not locked.");
    for (CvxwExecutionCluster* cluster : Clusters()) {
        // Sum and window are cleared together: AddExecuteTimeSample subtracts dropped samples from
        // the sum, so clearing only one would spoil later averages.
        cluster->m_PeriodSum = 0.0;
        cluster->m_SampleWindow.clear();
    }
    CtqSingleLock lock(m_EngineLock);
    m_RunStatistics.currentPeriod = 0.0;
}

HRESULT CvxwExecutionEngine::ResetClusterIterations()
{
    CvxwTask* task = GetTask();
    if (!task)
        return E_UNEXPECTED;
    task->LockTask();
    for (CvxwExecutionCluster* cluster : Clusters()) {
        cluster->m_PeriodSum = 0.0;
        cluster->m_SampleWindow.clear();
    }
    RecomputeCurAvgExecuteTime();
    // DoModifyExit gives back the lock taken by LockTask, so nothing may return between the two
    // calls.
    return task->DoModifyExit(0, 0, false) ? S_OK : E_FAIL;
}

// 0 stands for no view update and is also the answer without a work area.
uint32_t CvxwExecutionEngine::ViewUpdateMode()
{
    if (!m_WorkArea || m_WorkArea->m_ViewsDisabled)
        return 0;
    return m_WorkArea->GetViewUpdateMode();
}
