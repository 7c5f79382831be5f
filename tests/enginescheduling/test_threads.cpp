// A completion reported from a plug-in's thread while the run waits, under the task lock, for the
// execution lock of a block that is busy asynchronously.
#include "common.h"

#include <thread>

#include <tqsim/kernel.h>

namespace enginescheduling {
namespace {

TEST_F(SchedulingTest, TheRunWaitsForABusyBlockInTriesAndTheCompletionFromAnotherThreadFreesIt)
{
    CvxwEBlock* a = Add("Busy");
    Clusters({{a}});
    tqkit::ClearCalls();
    // The run took the lock to execute the block, which went on asynchronously.
    ASSERT_TRUE(a->TakeExecutionLock(0));
    a->m_AsyncExecuteBusy = true;
    const DWORD runThread = GetCurrentThreadId();
    std::thread plugin([&] {
        // A try of the run's wait runs out (the clock may also pass on its own); the completion
        // ends the next one.
        tqsim::WaitUntilThreadBlocks(runThread, 10000);
        tqsim::AdvanceClock(250);
        for (int i = 0; i < 100000 && Seen({"Busy"}).empty(); ++i)
            std::this_thread::yield();
        tqsim::WaitUntilThreadBlocks(runThread, 10000);
        a->m_AsyncExecuteBusy = false;
        e->BlockAsyncExecuteComplete(a->GetElementIdentity(), true);
    });
    e->TakeBlockExecutionLock(a);
    plugin.join();
    const std::vector<std::string> seen = Seen({"Busy"});
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "Busy CancelPendingWaits(1)");

    e->TakeAndProcessExecutionEvents();
    EXPECT_TRUE(a->m_ExecuteComplete);
    a->ReleaseExecutionLock();
}

}  // namespace
}  // namespace enginescheduling
