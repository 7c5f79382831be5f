// What the engine decides when a run is started and while it goes on: a start while running, the
// run configuration that makes a requested run continuous, and the policy for a change made
// during a continuous run. Each case runs the task on the execution thread pool.
#include "common.h"

#include <thread>

#include <Task/Core/Language.h>

namespace enginetest {
namespace {

class RunTest : public EngineTest {
protected:
    void TearDown() override
    {
        // No run outlives its test.
        Engine()->SetStopFlag();
        Engine()->WaitForExecuteComplete(INFINITE);
        Engine()->WaitForRunsDone(INFINITE);
        EngineTest::TearDown();
    }
    // A block in the list and in a cluster, as an insertion command leaves it.
    void AppendClustered()
    {
        Append();
        ASSERT_TRUE(Lock());
        Engine()->RebuildExecutionClusters();
        Unlock();
    }
    // Stops a continuous run and waits for its end.
    void EndRun()
    {
        Engine()->SetStopFlag();
        EXPECT_TRUE(Engine()->WaitForExecuteComplete(INFINITE));
    }
};

TEST_F(RunTest, AStartWhileARunIsInProgressIsReported)
{
    AppendClustered();
    ASSERT_TRUE(Lock());
    Engine()->Execute(0);
    // The run cannot end while the test holds the task lock.
    EXPECT_TRUE(Engine()->IsCurrentlyExecuting(false));
    Engine()->DoExecute(2);
    Unlock();
    EXPECT_TRUE(Reported(u"Can't execute while already executing."));
    EXPECT_TRUE(Reported(u"!IsCurrentlyExecuting(false)"));
    Engine()->WaitForRunsDone(INFINITE);
    EXPECT_TRUE(Engine()->WaitForExecuteComplete(INFINITE));
    // The refused start handed nothing to the pool: one run only.
    EXPECT_EQ(Engine()->GetRunStatistics().runs, 1u);
}

TEST_F(RunTest, TheRunConfigurationMakesARequestedRunContinuousUnlessItIsOneIteration)
{
    AppendClustered();
    const struct {
        uint32_t mode, iterations;
        bool continuous;
    } rows[] = {{0, 1, false}, {0, 2, true}, {1, 1, true}, {2, 1, true}};
    for (const auto& row : rows) {
        ASSERT_EQ(Engine()->SetRunConfigurationRecord(vxwRunConfiguration{32, row.mode, 0, row.iterations, 1.0, 0, 0}),
                  S_OK);
        ASSERT_TRUE(Lock());
        Engine()->DoExecute(0x40002);
        EXPECT_EQ(Engine()->IsContinuousRun(), row.continuous) << row.mode << "/" << row.iterations;
        DWORD reasons = 0;
        {
            // The run's thread adds to the reasons under the engine lock.
            CtqSingleLock lock(Engine()->m_EngineLock);
            reasons = Engine()->m_CurrentReasons;
        }
        EXPECT_EQ((reasons & 0x100) != 0, row.continuous) << row.mode << "/" << row.iterations;
        EXPECT_EQ(WaitForSingleObject(Engine()->GetContinuousRunEvent(), 0) == WAIT_OBJECT_0, row.continuous);
        Unlock();
        if (row.continuous)
            EndRun();
        EXPECT_TRUE(Engine()->WaitForExecuteComplete(INFINITE));
        EXPECT_FALSE(Engine()->IsContinuousRun());
    }
}

TEST_F(RunTest, AChangeDuringAContinuousRunFollowsTheApplySemanticsWhileRunning)
{
    const struct {
        uint32_t semantics;
        bool passPending, stopRequested, stopping;
        UINT caption;
    } rows[] = {{1, true, false, false, 0}, {3, false, true, false, 519}, {4, false, false, true, 520}};
    for (const auto& row : rows) {
        // The run takes the task's value at its start.
        task->m_ApplySemantics = row.semantics;
        ASSERT_TRUE(Lock());
        Engine()->ExecuteContinuous();
        Engine()->Execute(0);
        Unlock();
        // The run of the empty task has begun and waits for work.
        for (int i = 0; i < 100000 && Engine()->GetExecutingThread() == 0; ++i)
            std::this_thread::yield();
        ASSERT_NE(Engine()->GetExecutingThread(), 0u);
        ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(Engine()->GetExecutingThread(), 10000));
        ASSERT_TRUE(Lock());
        Engine()->m_PassPending = false;
        // A change without a block while running continuously.
        Engine()->NeedToExecute(nullptr, 0, 0);
        Engine()->ExecuteIfNeeded(0);
        const bool passPending = Engine()->m_PassPending.load();
        const bool stopRequested = Engine()->IsStopRequested();
        const bool stopping = Engine()->IsStopping();
        const uint32_t kind = Engine()->GetStopKind();
        Unlock();
        EXPECT_EQ(passPending, row.passPending) << row.semantics;
        EXPECT_EQ(stopRequested, row.stopRequested) << row.semantics;
        EXPECT_EQ(stopping, row.stopping) << row.semantics;
        if (row.semantics == 3) {
            EXPECT_EQ(kind, 3u);
        }
        if (row.caption) {
            vxwMsgInfo message{sizeof(vxwMsgInfo), 0, nullptr, 0, nullptr, 1};
            GUID source = GUID_NULL;
            EXPECT_EQ(task->GetCurrentErrorState(nullptr, &source, nullptr, &message), S_OK) << row.semantics;
            EXPECT_EQ(source, CvxwExecutionEngine::kRunningChangeReportId);
            EXPECT_EQ(tqkit::TakeBstr(message.message), vxwLoadResourceString(521));
            EXPECT_EQ(tqkit::TakeBstr(message.caption), vxwLoadResourceString(row.caption));
            task->ResetErrorState();
        }
        EndRun();
    }
    task->m_ApplySemantics = 0;
}

}  // namespace
}  // namespace enginetest
