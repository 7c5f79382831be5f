// Runs that other threads act on while they are in progress: a block that reports its completion
// from a thread of its own, the run-time limit and the stop countdown as deadlines on the movable
// clock (also across the wrap of the 32-bit tick count), and a limit of 0 that ends a continuous
// run.
#include "common.h"

namespace enginerun {
namespace {

// The run's thread is waiting in the stand-in (for a block, an event or a timer).
bool RunWaits(CvxwExecutionEngine* engine)
{
    for (int i = 0; i < 2000 && engine->GetExecutingThread() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const DWORD thread = engine->GetExecutingThread();
    return thread != 0 && tqsim::WaitUntilThreadBlocks(thread, 10000);
}

TEST_F(RunTest, AnAsynchronousBlockKeepsExecutingUntilItReportsFromAnotherThread)
{
    CvxwEBlock* block = AddBlock("A", 0, S_OK);
    tqkit::ClearCalls();
    RunByRequest();
    ASSERT_TRUE(WaitForCall("A", "Execute(2,0," +
                                     std::to_string(reinterpret_cast<uintptr_t>(engine->m_StopEvent)) + ")"));
    // The end of the pass waits for it, cycle after cycle.
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_TRUE(RunWaits(engine));
        tqsim::AdvanceClock(1000);
    }
    ASSERT_TRUE(RunWaits(engine));
    EXPECT_TRUE(Running());
    EXPECT_EQ(CountOf("A", "PostExecute("), 0u);

    std::thread reporter([&] { engine->BlockAsyncExecuteComplete(block->GetElementIdentity(), true); });
    reporter.join();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(CountOf("A", "PostExecute("), 1u);
    EXPECT_TRUE(engine->m_ExecutingBlocks.empty());
}

TEST_F(RunTest, ALimitOfZeroEndsAContinuousRun)
{
    ASSERT_TRUE(Enter());
    engine->ExecuteContinuous();
    engine->Execute(0);
    task->DoModifyExit(0, 0, false);
    ASSERT_TRUE(RunWaits(engine));
    EXPECT_TRUE(Running());
    engine->LimitRunTime(0);
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(engine->IsContinuousRun());
}

// The limit is a deadline on the clock: the run ends once the clock passed it, also when the
// 32-bit tick count wraps on the way.
TEST_F(RunTest, TheRunTimeLimitIsADeadlineOnTheClock)
{
    for (const bool acrossTheWrap : {false, true}) {
        SCOPED_TRACE(acrossTheWrap);
        if (acrossTheWrap)
            tqsim::SetTickCount(0xFFFFFFFFu - 2500u);
        ASSERT_TRUE(Enter());
        engine->ExecuteContinuous();
        engine->Execute(0);
        task->DoModifyExit(0, 0, false);
        ASSERT_TRUE(RunWaits(engine));
        engine->LimitRunTime(5000);
        ASSERT_TRUE(RunWaits(engine));
        tqsim::AdvanceClock(4000);
        ASSERT_TRUE(RunWaits(engine));
        EXPECT_TRUE(Running());
        tqsim::AdvanceClock(1000);
        ASSERT_TRUE(Finish());
        EXPECT_TRUE(engine->IsRunTimeLimitReached());
    }
}

// A stop with a grace period of a continuous run whose block has not completed: the host hears
// once the countdown ran out, and the run ends when the block completes.
TEST_F(RunTest, TheStopCountdownTellsTheHostWhenItRunsOut)
{
    CtqComPtr<IUnknown> site = tqhost::CreateHostSite();
    task->SetServerSite(site.get());
    CvxwEBlock* block = AddBlock("A", 0, S_OK);
    ASSERT_TRUE(Enter());
    engine->ExecuteContinuous();
    engine->Execute(0);
    task->DoModifyExit(0, 0, false);
    ASSERT_TRUE(WaitForCall("A", "Execute(258,0," +
                                     std::to_string(reinterpret_cast<uintptr_t>(engine->m_StopEvent)) + ")"));
    ASSERT_TRUE(RunWaits(engine));
    const auto notices = [] {
        size_t n = 0;
        for (DWORD flags : tqhost::ChangeFlags())
            if ((flags & 0xC00) == 0xC00)
                ++n;
        return n;
    };
    engine->StopExecution(1000, 0, CvxwExecutionEngine::kStopCommand);
    ASSERT_TRUE(RunWaits(engine));
    const size_t before = notices();
    // The clock also runs on by itself: half the grace period leaves time to look.
    tqsim::AdvanceClock(500);
    ASSERT_TRUE(RunWaits(engine));
    EXPECT_EQ(notices(), before);
    tqsim::AdvanceClock(500);
    for (int i = 0; i < 2000 && notices() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(notices(), before + 1);
    // Told once.
    tqsim::AdvanceClock(5000);
    ASSERT_TRUE(RunWaits(engine));
    EXPECT_EQ(notices(), before + 1);
    EXPECT_TRUE(Running());

    engine->BlockAsyncExecuteComplete(block->GetElementIdentity(), true);
    ASSERT_TRUE(Finish());
    task->SetServerSite(nullptr);
}

}  // namespace
}  // namespace enginerun
