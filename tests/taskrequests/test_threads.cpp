// A commit while a run ignores the first stop request: the commit waits for the run without the
// task lock, takes the lock only between runs and commits once the run has ended on its own thread.
#include "common.h"

#include <thread>

#include <tqsim/kernel.h>

namespace {

using taskrequests::RequestTest;

class CommitThreads : public RequestTest {};

TEST_F(CommitThreads, CommitTakesTheLockOnlyOnceTheRunHasEnded)
{
    engine.endsWhenStopped = false;
    engine.StartContinuousRun();
    std::atomic<DWORD> committer{0};
    std::atomic<bool> lockedWhileRunning{false};
    std::thread run([&] {
        while (committer.load() == 0)
            std::this_thread::yield();
        // The first stop request goes unheeded: the commit's wait runs out, it looks again.
        while (engine.StopFlagSets() < 1)
            std::this_thread::yield();
        if (!tqsim::WaitUntilThreadBlocks(committer.load(), 10000)) {
            ADD_FAILURE() << "the commit never waited";
            engine.EndRun();
            return;
        }
        lockedWhileRunning = task->IsLocked();
        tqsim::AdvanceClock(1000);
        while (engine.StopFlagSets() < 2)
            std::this_thread::yield();
        // The second request ends the run.
        engine.EndRun();
    });
    committer = GetCurrentThreadId();
    EXPECT_EQ(chain->Commit(0, 0), S_OK);
    run.join();
    EXPECT_FALSE(lockedWhileRunning.load()) << "the run is waited for without the lock";
    EXPECT_GE(engine.StopFlagSets(), 2u);
    EXPECT_FALSE(engine.IsExecuting());
    EXPECT_EQ(engine.ContinuousMarks(), 0u);
    EXPECT_FALSE(task->IsLocked());
    EXPECT_TRUE(Reported(u"Commit Succeeded"));
}

}  // namespace
