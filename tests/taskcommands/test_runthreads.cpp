// The run commands from the user-interface thread while a continuous run goes on on its execute
// thread: the flags both threads touch (the continuous flag, the stop flag, the remaining run
// time, the animated flag, the view update mode) under ThreadSanitizer, and every way of ending
// the run leaves no run behind within a bound.
#include "runcommon.h"

namespace runcommands {
namespace {

class RunThreadTest : public RunCommandTest {
protected:
    // A continuous run of two blocks, one of which completes each pass from a plug-in thread of
    // its own, started by the run button.
    void StartContinuousRun()
    {
        AddBlock("S", false);
        CvxwEBlock* held = AddBlock("H", true);
        tqkit::ClearCalls();
        ASSERT_EQ(Exec(CMDID_Run), S_OK);
        ASSERT_TRUE(engine->IsContinuousRun());
        m_Reporter = std::thread([this, held] {
            // Each execution of the block reports its completion while the test lets it, until
            // the run is over.
            while (!m_Done.load()) {
                if (!m_Completing.load()) {
                    m_Paused = true;
                    std::this_thread::yield();
                    continue;
                }
                m_Paused = false;
                const size_t executed = Calls("H", "Execute(");
                if (executed > m_Reported.load()) {
                    engine->BlockAsyncExecuteComplete(held->GetElementIdentity(), true);
                    m_Reported = executed;
                } else {
                    std::this_thread::yield();
                }
            }
        });
        ASSERT_TRUE(Eventually([&] { return Calls("H", "Execute(") >= 3; }));
    }
    // The block stops reporting: the run stays in its iteration, waiting for it.
    void HoldTheRun()
    {
        m_Completing = false;
        ASSERT_TRUE(Eventually([&] { return m_Paused.load(); }));
        ASSERT_TRUE(Eventually([&] { return Calls("H", "Execute(") > m_Reported.load(); }));
        ASSERT_TRUE(RunWaits());
    }
    void ReleaseTheRun() { m_Completing = true; }

    // The commands and state queries a person gives while a run goes on (none that starts one).
    void PressEverythingButTheRunButtons(int rounds)
    {
        const GUID states[] = {CMDID_Run,           CMDID_RunOnce,          CMDID_RunByConfiguration,
                               CMDID_StartSingleRun, CMDID_StartContinuousRun, CMDID_Stop,
                               CMDID_StopRun,       CMDID_PlaybackNext,     CMDID_AnimateExecution,
                               CMDID_ViewUpdateMode0, CMDID_ViewUpdateMode1, CMDID_ViewUpdateMode2,
                               CMDID_ViewUpdateModeToggle, CMDID_RunCurrentBlock};
        const GUID modes[] = {CMDID_ViewUpdateMode0, CMDID_ViewUpdateModeToggle, CMDID_ViewUpdateMode2,
                              CMDID_ViewUpdateMode1};
        for (int round = 0; round < rounds; ++round) {
            Exec(CMDID_AnimateExecution);
            Exec(modes[round % 4]);
            for (const GUID& command : states)
                State(command, 0, 0);
            State(CMDID_PlaybackRate, 5, 0);
            State(CMDID_ActivateWorkArea, 0, 0);
        }
    }
    // The run ended within the bound and nothing of it is left.
    void ExpectRunOver()
    {
        EXPECT_TRUE(engine->WaitForExecuteComplete(30000));
        EXPECT_TRUE(engine->WaitForRunsDone(30000));
        m_Done = true;
        if (m_Reporter.joinable())
            m_Reporter.join();
        EXPECT_FALSE(engine->IsCurrentlyExecuting(true));
        EXPECT_FALSE(engine->IsContinuousRun());
        EXPECT_EQ(engine->GetExecutingThread(), 0u);
        EXPECT_FALSE(task->IsLocked());
        EXPECT_EQ(StateBits(CMDID_StopRun, 0, 0), 0u);
    }
    void TearDown() override
    {
        m_Done = true;
        if (m_Reporter.joinable()) {
            engine->SetStopFlag();
            m_Reporter.join();
        }
        RunCommandTest::TearDown();
    }

    std::thread m_Reporter;
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Completing{true};
    std::atomic<bool> m_Paused{false};
    std::atomic<size_t> m_Reported{0};
};

// The run button twice: the grace stop, then the limit the moving clock lets pass.
TEST_F(RunThreadTest, RunTwiceEndsAContinuousRunWhileOtherCommandsGoOn)
{
    StartContinuousRun();
    PressEverythingButTheRunButtons(50);
    // Held in its iteration, the run is still there for the second press.
    HoldTheRun();
    ASSERT_EQ(Exec(CMDID_Run), S_OK);
    PressEverythingButTheRunButtons(10);
    ASSERT_EQ(Exec(CMDID_Run), S_OK);
    EXPECT_EQ(RunTimeLimit(), 500u);
    tqsim::AdvanceClock(500);
    EXPECT_TRUE(Eventually([&] { return engine->IsRunTimeLimitReached(); }));
    ReleaseTheRun();
    ExpectRunOver();
}

// Run once: the run ends after the pass in progress, however far the run's thread has got.
TEST_F(RunThreadTest, RunOnceEndsAContinuousRunWhileOtherCommandsGoOn)
{
    StartContinuousRun();
    PressEverythingButTheRunButtons(50);
    ASSERT_EQ(Exec(CMDID_RunOnce), S_OK);
    PressEverythingButTheRunButtons(10);
    ExpectRunOver();
}

// Stop run and stop: the grace with its limit, then the stop at once.
TEST_F(RunThreadTest, StopRunAndStopEndAContinuousRunWhileOtherCommandsGoOn)
{
    StartContinuousRun();
    PressEverythingButTheRunButtons(50);
    ASSERT_EQ(Exec(CMDID_StopRun), S_OK);
    PressEverythingButTheRunButtons(10);
    Exec(CMDID_Stop);
    ExpectRunOver();
}

}  // namespace
}  // namespace runcommands
