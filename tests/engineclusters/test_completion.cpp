// The completion of blocks and cluster iterations by the engine: when an iteration ends, the run
// configuration's limits, the period statistics, the rate of view refreshes, deleted blocks,
// numbers past the clusters and the hand-over from threads that do not hold the task lock.
#include <thread>

#include <tqsim/kernel.h>

#include "common.h"

using namespace engineclusters;

namespace {

class Completion : public EngineTest {
protected:
    // Three blocks joined by their data into one cluster.
    std::vector<CvxwEBlock*> Chain()
    {
        CvxwEBlock* a = Add("A", 0, 0);
        CvxwEBlock* b = Add("B", 0, 0);
        CvxwEBlock* c = Add("C", 0, 0);
        CvxwEData* x = Output(a, u"X");
        CvxwEData* y = Output(b, u"Y");
        Declare(b, {x});
        Declare(c, {y});
        Rebuild({a, b, c});
        return {a, b, c};
    }
};

TEST_F(Completion, AnIterationEndsAtTheLastMembersCompletionAndNotOnARepeatedOne)
{
    const auto blocks = Chain();
    ASSERT_EQ(area->m_ExecutionClusters.size(), 1u);
    CvxwExecutionCluster* cluster = Cluster(blocks[0]);
    StartRun(0x40002, true, 0, 2);
    Complete(blocks[0]);
    // Reported twice: counted once, and the report says so.
    real->AddToExecuted(blocks[0]->GetElementIdentity());
    EXPECT_EQ(CountProblems(u"Block already finished execution"), 1u);
    Complete(blocks[1]);
    EXPECT_EQ(cluster->m_InProgressBlocks.size(), 2u);
    EXPECT_EQ(cluster->m_IterationCount, 0u);
    Complete(blocks[2]);
    EXPECT_EQ(cluster->m_IterationCount, 1u);
    EXPECT_TRUE(cluster->m_InProgressBlocks.empty());
    EXPECT_TRUE(cluster->m_TimerRunning);

    // The second iteration end stops the cluster (2 iterations): it stays complete and, being
    // the only cluster, ends the block loop.
    ResetEvent(real->m_BlockReadyEvent);
    for (CvxwEBlock* block : blocks)
        Complete(block);
    EXPECT_EQ(cluster->m_IterationCount, 2u);
    EXPECT_EQ(cluster->m_InProgressBlocks.size(), 3u);
    EXPECT_TRUE(real->m_Finished.load());
    EXPECT_EQ(WaitForSingleObject(real->m_BlockReadyEvent, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // A completion reported again does not end the iteration again.
    real->AddToExecuted(blocks[2]->GetElementIdentity());
    EXPECT_EQ(cluster->m_IterationCount, 2u);
}

TEST_F(Completion, InSecondsModeTheFirstIterationEndAfterTheTimeStopsTheCluster)
{
    CvxwEBlock* a = Add("A", 0, 0);
    Rebuild({a});
    CvxwExecutionCluster* cluster = Cluster(a);
    StartRun(0x40002, true, 1, 0, 0.5);
    for (const DWORD step : {0u, 300u, 300u}) {
        tqsim::AdvanceClock(step);
        EXPECT_FALSE(real->m_Finished.load()) << "before the end at " << step;
        Complete(a);
    }
    EXPECT_EQ(cluster->m_IterationCount, 3u);
    EXPECT_EQ(cluster->m_InProgressBlocks.size(), 1u);
    EXPECT_TRUE(real->m_Finished.load());
}

TEST_F(Completion, ALongPeriodPushesTheOldestSampleOut)
{
    CvxwEBlock* a = Add("A", 0, 0);
    Rebuild({a});
    // Directly, and through the iteration timer with the clock moved.
    CvxwExecutionCluster direct;
    for (const double period : {0.2, 0.25, 0.25, 1.5}) {
        direct.m_LastPeriod = period;
        direct.AddExecuteTimeSample();
    }
    CvxwExecutionCluster* timed = Cluster(a);
    StartRun(0x2, true);
    Complete(a);
    EXPECT_EQ(timed->m_LastPeriod, 0.0);
    EXPECT_TRUE(timed->m_SampleWindow.empty());
    for (const DWORD step : {200u, 250u, 250u, 1500u}) {
        tqsim::AdvanceClock(step);
        Complete(a);
    }
    for (CvxwExecutionCluster* cluster : {&direct, timed}) {
        ASSERT_EQ(cluster->m_SampleWindow.size(), 3u);
        // The moved clock also runs on in real time, which a loaded machine makes visible.
        const double slack = cluster == &direct ? 0.001 : 0.02;
        const double want[] = {0.25, 0.25, 1.5};
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(cluster->m_SampleWindow[i], want[i], slack);
        EXPECT_NEAR(cluster->m_PeriodSum, 2.0, 3 * slack);
        EXPECT_NEAR(cluster->m_AveragePeriod, 2.0 / 3, slack);
    }
    // A period of 0.0 is no sample.
    direct.m_LastPeriod = 0.0;
    direct.AddExecuteTimeSample();
    EXPECT_EQ(direct.m_SampleWindow.size(), 3u);
}

TEST_F(Completion, ViewsRefreshAtTheUIRateNotWhileLateAndAlwaysWhenForced)
{
    CvxwEBlock* a = Add("A", 0, 0);
    CvxwEBlock* dependent = Add("D", 0, 0);
    dependent->AddExecuteDependency(a, true);
    Rebuild({a, dependent});
    CvxwExecutionCluster* cluster = Cluster(a);
    StartRun(0x2, true);
    const struct {
        const char* name;
        ULONG behavior;
        bool late;
        size_t refreshes;
    } rows[] = {
        {"at the rate", 1, false, 2},   // at 90 and 180 ms
        {"late", 1, true, 0},
        {"forced", 0x41, true, 20},     // a member forcing updates with a dependent
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Control(a)->SetBehaviorFlags(row.behavior);
        cluster->m_LastViewRefresh = GetTickCount();
        size_t refreshes = 0;
        for (int i = 0; i < 20; ++i) {
            tqsim::AdvanceClock(10);
            if (row.late)
                real->ClusterIterationIsLate(a->m_ExecutionClusterID);
            const uint32_t before = cluster->m_LastViewRefresh;
            Complete(a);
            Complete(dependent);
            if (cluster->m_LastViewRefresh != before) {
                ++refreshes;
                EXPECT_TRUE(row.behavior == 0x41 || cluster->m_LastViewRefresh - before > 80u);
            }
            // The end of an iteration clears the late flag.
            EXPECT_FALSE(cluster->m_Late);
        }
        EXPECT_EQ(refreshes, row.refreshes);
    }
    // No refresh while the page's views are off, even when forced.
    Control(a)->SetBehaviorFlags(0x41);
    area->m_ViewsDisabled = true;
    const uint32_t before = cluster->m_LastViewRefresh;
    tqsim::AdvanceClock(200);
    Complete(a);
    Complete(dependent);
    EXPECT_EQ(cluster->m_LastViewRefresh, before);
    area->m_ViewsDisabled = false;
    // A forced update of the viewers refreshes at once on the lock's owner.
    // The clock also runs on in real time, so the stamp lies between the readings around the call.
    tqsim::AdvanceClock(5);
    const uint32_t called = GetTickCount();
    real->UpdateClusterViewers(a->m_ExecutionClusterID, true);
    EXPECT_GE(cluster->m_LastViewRefresh, called);
    EXPECT_LE(cluster->m_LastViewRefresh, GetTickCount());
    dependent->RemoveExecuteDependency(a);
}

TEST_F(Completion, ADeletedBlockIsNotCounted)
{
    const auto blocks = Chain();
    CvxwExecutionCluster* cluster = Cluster(blocks[0]);
    StartRun(0x2, true);
    blocks[1]->m_Deleted = true;
    real->AddToExecuted(blocks[1]->GetElementIdentity());
    blocks[1]->m_Deleted = false;
    EXPECT_TRUE(cluster->m_InProgressBlocks.empty());
}

TEST_F(Completion, TheAverageOfNoClustersIsZeroAndTheSmoothedOneStays)
{
    CvxwEBlock* a = Add("A", 0, 0);
    CvxwEBlock* b = Add("B", 0, 0);
    Rebuild({a, b});
    Cluster(a)->m_AveragePeriod = 0.2;
    Cluster(b)->m_AveragePeriod = 0.4;
    real->RecomputeCurAvgExecuteTime();
    vxwRunStatistics statistics = real->GetRunStatistics();
    EXPECT_NEAR(statistics.periodSum, 0.6, 1e-9);
    EXPECT_NEAR(statistics.currentPeriod, 0.3, 1e-9);
    EXPECT_NEAR(statistics.smoothedPeriod, 0.3, 1e-9);

    list->Clear();
    real->RebuildExecutionClusters();
    real->RecomputeCurAvgExecuteTime();
    statistics = real->GetRunStatistics();
    EXPECT_EQ(statistics.periodSum, 0.0);
    EXPECT_EQ(statistics.currentPeriod, 0.0);
    EXPECT_NEAR(statistics.smoothedPeriod, 0.3, 1e-9);
}

TEST_F(Completion, ANumberPastTheClustersIsReportedAndChangesNothing)
{
    const auto blocks = Chain();
    CvxwExecutionCluster* cluster = Cluster(blocks[0]);
    StartRun(0x2, true);
    const uint32_t refreshed = cluster->m_LastViewRefresh;
    blocks[0]->m_ExecutionClusterID = 7;
    real->AddToExecuted(blocks[0]->GetElementIdentity());
    real->ClusterIterationIsLate(7);
    real->UpdateClusterViewers(7, true);
    EXPECT_FALSE(real->DoesClusterForceUpdate(7));
    blocks[0]->m_ExecutionClusterID = 0;
    EXPECT_EQ(CountProblems(u"Invalid Cluster ID"), 4u);
    ASSERT_EQ(area->m_ExecutionClusters.size(), 1u);
    EXPECT_TRUE(cluster->m_InProgressBlocks.empty());
    EXPECT_FALSE(cluster->m_Late);
    EXPECT_EQ(cluster->m_LastViewRefresh, refreshed);
}

TEST_F(Completion, LateAndViewerUpdatesFromAnotherThreadAreQueuedForTheRun)
{
    CvxwEBlock* a = Add("A", 0, 0);
    Rebuild({a});
    CvxwExecutionCluster* cluster = Cluster(a);
    StartRun(0x2, true);
    real->TakeEngineEvents();
    const uint32_t refreshed = cluster->m_LastViewRefresh;
    std::thread other([this] {
        real->ClusterIterationIsLate(0);
        real->UpdateClusterViewers(0, true);
        real->UpdateClusterViewers(0, false);
    });
    other.join();
    EXPECT_FALSE(cluster->m_Late);
    EXPECT_EQ(cluster->m_LastViewRefresh, refreshed);
    const std::vector<CvxwEngineEventRecord> records = real->TakeEngineEvents();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, static_cast<uint32_t>(kvxwEngineEventClusterLate));
    EXPECT_EQ(records[0].value, 0u);
    EXPECT_EQ(records[1].kind, static_cast<uint32_t>(kvxwEngineEventUpdateViewers));
    EXPECT_EQ(records[1].value, 0x80000000u);
    EXPECT_EQ(records[2].value, 0u);
    // Applied under the lock, as the run does.
    real->ApplyClusterIterationIsLate(records[0].value);
    EXPECT_TRUE(cluster->m_Late);
}

}  // namespace
