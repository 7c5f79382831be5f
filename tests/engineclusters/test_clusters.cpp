// The engine's rebuild of the execution clusters: numbers in list order, one number for linked
// blocks, the records with their iteration timers, and a rebuild while idle and during a run.
#include <tqsim/kernel.h>

#include "common.h"

using namespace engineclusters;

namespace {

using Ids = std::vector<uint32_t>;

Ids NumbersOf(const std::vector<CvxwEBlock*>& blocks)
{
    Ids out;
    for (CvxwEBlock* block : blocks)
        out.push_back(block->m_ExecutionClusterID);
    return out;
}

TEST_F(EngineTest, BlocksGetClustersInListOrderAndLinkedBlocksShareOne)
{
    CvxwEBlock* a = Add("A", 0, 0);
    CvxwEBlock* b = Add("B", 0, 0);
    CvxwEBlock* c = Add("C", 0, 0);
    Rebuild({a, b, c});
    EXPECT_EQ(NumbersOf({a, b, c}), (Ids{0, 1, 2}));
    ASSERT_EQ(area->m_ExecutionClusters.size(), 3u);
    for (CvxwEBlock* block : {a, b, c})
        EXPECT_EQ(Cluster(block)->m_Blocks, (std::set<CvxwEBlock*>{block}));
    // Only the blocks whose number changed hear of it.
    EXPECT_FALSE(a->m_ClusterIDChanged);
    EXPECT_TRUE(b->m_ClusterIDChanged);
    EXPECT_TRUE(c->m_ClusterIDChanged);

    // A data link from A to C: they share the number of the clusters before A; B follows.
    CvxwEData* out = Output(a, u"Out");
    ASSERT_TRUE(out);
    Declare(c, {out});
    Rebuild({a, b, c});
    EXPECT_EQ(NumbersOf({a, b, c}), (Ids{0, 1, 0}));
    EXPECT_FALSE(a->m_ClusterIDChanged);
    EXPECT_FALSE(b->m_ClusterIDChanged);
    EXPECT_TRUE(c->m_ClusterIDChanged);
    ASSERT_EQ(area->m_ExecutionClusters.size(), 2u);
    EXPECT_EQ(Cluster(a)->m_Blocks, (std::set<CvxwEBlock*>{a, c}));

    // A loop joins its controller and looped block.
    CvxwEBlock* loop = Add("L", blockloops::kPre, 0);
    CvxwEBlock* looped = Add("X", 0, 0);
    ASSERT_TRUE(looped->SetLoopController(loop));
    Rebuild({a, b, c, loop, looped});
    EXPECT_EQ(NumbersOf({a, b, c, loop, looped}), (Ids{0, 1, 0, 2, 2}));
    EXPECT_EQ(real->m_StageDependencyClusterCounter.load(), 0u);
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

TEST_F(EngineTest, RecordsHaveNamedIterationTimersAndAnEmptyListDestroysThem)
{
    CvxwEBlock* a = Add("A", 0, 0);
    Rebuild({a});
    CvxwExecutionCluster* record = Cluster(a);
    ASSERT_TRUE(record->m_IterationTimer);
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record)));
    const std::string digits = std::to_string(low);
    const tq::wstring name = u"Execution Timer: " + tq::wstring(digits.begin(), digits.end());
    EXPECT_EQ(TimerNames(name), (std::vector<tq::wstring>{name}));
    EXPECT_TRUE(record->m_ReadyForNextIteration);
    // Not trace-only: it measures at the default trace level.
    record->m_IterationTimer->Start();
    tqsim::AdvanceClock(40);
    record->m_IterationTimer->Stop();
    double last = 0.0;
    record->m_IterationTimer->GetStatistics(nullptr, &last, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(last, 0.040, 0.001);

    list->Clear();
    real->RebuildExecutionClusters();
    EXPECT_TRUE(area->m_ExecutionClusters.empty());
    EXPECT_TRUE(TimerNames(u"Execution Timer: ").empty());
}

TEST_F(EngineTest, ARebuildWhileIdleCarriesNothingAndRestartsNothing)
{
    CvxwEBlock* a = Add("A", 0, 0);
    CvxwEBlock* b = Add("B", 0, 0);
    Rebuild({a, b});
    Cluster(a)->m_InProgressBlocks.insert(a);
    ResetEvent(real->m_EventQueuedEvent);
    real->m_Continuous = true;
    a->AddExecuteDependency(b, true);
    Rebuild({a, b});
    EXPECT_EQ(NumbersOf({a, b}), (Ids{0, 0}));
    EXPECT_TRUE(Cluster(a)->m_InProgressBlocks.empty());
    EXPECT_FALSE(Cluster(a)->m_TimerRunning);
    EXPECT_EQ(WaitForSingleObject(real->m_EventQueuedEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    a->RemoveExecuteDependency(b);
}

TEST_F(EngineTest, ARebuildDuringARunCarriesProgressAndCompletesAClusterWhoseMembersAllCompleted)
{
    CvxwEBlock* a = Add("A", 0, 0);
    CvxwEBlock* b = Add("B", 0, 0);
    CvxwEBlock* c = Add("C", 0, 0);
    Rebuild({a, b, c});
    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous" : "single run");
        StartRun(0x2, continuous);
        // A and B completed in their old clusters; C did not.
        Cluster(a)->m_InProgressBlocks.insert(a);
        Cluster(b)->m_InProgressBlocks.insert(b);
        ResetEvent(real->m_EventQueuedEvent);
        a->AddExecuteDependency(b, true);
        Rebuild({a, b, c});
        ASSERT_EQ(NumbersOf({a, b, c}), (Ids{0, 0, 1}));
        // The joined cluster ended its iteration at once: its timer runs, and a continuous run
        // starts its next iteration; C's cluster carried nothing.
        EXPECT_TRUE(Cluster(a)->m_TimerRunning);
        EXPECT_EQ(Cluster(a)->m_InProgressBlocks.size(), continuous ? 0u : 2u);
        EXPECT_TRUE(Cluster(c)->m_InProgressBlocks.empty());
        // The cluster gained B: only a continuous run restarts its members.
        EXPECT_EQ(WaitForSingleObject(real->m_EventQueuedEvent, 0),
                  static_cast<DWORD>(continuous ? WAIT_OBJECT_0 : WAIT_TIMEOUT));
        a->RemoveExecuteDependency(b);
        Rebuild({a, b, c});
    }
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

}  // namespace
