// The asynchronous execute job on the execution thread pool while the engine's thread, holding the task
// lock, waits for its completion; and asynchronous stage completions reported from another thread.
#include "common.h"

using namespace blockstages;

namespace {

class StageThreads : public StageTest {};

TEST_F(StageThreads, ExecuteJobCompletesWhileTheEngineThreadWaits)
{
    constexpr int kRounds = 20;
    CvxwEBlock* block = Add("P");
    Control(block)->SetBehaviorFlags(0x5);
    Control(block)->SetIterationCount(0);
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(block->PreExecute(kRequested, nullptr, nullptr), S_OK);
        ASSERT_EQ(block->DoCommitDevicesIfPossible(), S_OK);
        EXPECT_EQ(block->Execute(kRequested, 0, static_cast<ULONG>(round)), S_OK);
        ASSERT_TRUE(engine.WaitForCompletion(static_cast<size_t>(round) + 1));
        block->m_IsExecuting = false;
        block->PostExecute(kRequested);
    }
    engine.JoinJobs();
    const auto completions = engine.Completions();
    ASSERT_EQ(completions.size(), static_cast<size_t>(kRounds));
    for (const auto& completion : completions) {
        EXPECT_EQ(completion.block, block->GetElementIdentity());
        EXPECT_TRUE(completion.success);
    }
    const auto seen = Seen("P");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Execute(2,0,7)"), 1);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(StageThreads, StageCompletionReportedFromAnotherThread)
{
    CvxwEBlock* block = Add("P");
    Control(block)->SetStageResult("CommitDevices", kStageContinues);
    ASSERT_EQ(block->PreExecute(kRequested, nullptr, nullptr), S_OK);
    ASSERT_EQ(block->DoCommitDevicesIfPossible(), S_FALSE);
    // The plug-in's device thread reports the end of the stage.
    std::thread device([&] { engine.BlockAsyncExecutionStageComplete(block->GetElementIdentity()); });
    device.join();
    engine.ProcessStageCompletions();
    EXPECT_TRUE(block->m_BlockHasCommittedDevices);
    EXPECT_TRUE(block->m_BlockHasInitiatedDevices);
    EXPECT_TRUE(block->TakeExecutionLock(0));
    block->ReleaseExecutionLock();
}

}  // namespace
