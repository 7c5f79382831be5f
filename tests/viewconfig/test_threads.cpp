// Threads: a view waits for the refresh of its copy while the engine's thread executes the
// producing block (its execution lock held) and, holding the task lock, completes the block's
// cluster, which copies into the view copy and wakes the view early; and two views that wait on
// one copy share its update event and both wake at the one copy; and the engine copies into the
// copy, holding the task lock, while the view waits for that lock.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "common.h"

using namespace viewconfig;

namespace {

constexpr ULONG kLongWait = 5000;
// Well below the wait: a waiter that was not woken would take the whole wait.
constexpr auto kBound = std::chrono::milliseconds(3000);

// Until the condition holds or the bound passes; whether it holds.
template <class Condition>
bool WaitUntil(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

class ViewConfigThreadTest : public ViewConfigTest {
protected:
    void SetUp() override
    {
        ViewConfigTest::SetUp();
        if (HasFatalFailure())
            return;
        copy = CopyOf(output);
        ASSERT_TRUE(copy);
        // The copy shows the output's value: a view's change must wait for the next one.
        ASSERT_EQ(copy->CustomViewDataConfigurationChanged(kNoWait), S_OK);
        Clear();
        Monitor().Clear();
        vxwSetTraceLevel(2);
        engine.executing = true;
        // The engine's thread, not the test's, takes the task lock from now on.
        Exit();
        locked = false;
    }
    void TearDown() override
    {
        engine.executing = false;
        if (!locked && Enter())
            locked = true;
        if (copy)
            output->RemoveViewDataCopy(AsEData(copy));
        copy = nullptr;
        ViewConfigTest::TearDown();
    }

    // The engine's thread: executes the producing block (its execution lock held) until the
    // number of waiters is there; the block's execution changes the output; then, holding the task
    // lock, the cluster completes. First it completes once with the task lock held while the views
    // start, before anything changed.
    void RunEngine(uint32_t waiters, std::promise<void>& started, bool& sawWaiters)
    {
        EXPECT_TRUE(producer->TakeExecutionLock(INFINITE));
        task->LockTask();
        started.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        CompleteProducerCluster();
        task->DoModifyExit(0, 0, true);
        sawWaiters = WaitUntil([&] { return Waiters(copy) == waiters; });
        {
            // Nobody leaves before the copy, which only this thread makes.
            CtqSingleLock lock(copy->m_SecondLock);
            eventWhileWaiting = copy->m_UpdateEvent;
        }
        output->IncrementChangeCount();
        task->LockTask();
        CompleteProducerCluster();
        task->DoModifyExit(0, 0, true);
        producer->ReleaseExecutionLock();
    }

    CtqComPtr<CvxwEData> copy;
    // The copy's update event as the engine found it while the views waited.
    HANDLE eventWhileWaiting = INVALID_HANDLE_VALUE;
};

TEST_F(ViewConfigThreadTest, WaiterWakesWhenTheProducingBlockExecutesDuringTheWait)
{
    std::promise<void> started;
    std::future<void> engineStarted = started.get_future();
    bool sawWaiter = false;
    std::thread engineThread([&] { RunEngine(1, started, sawWaiter); });
    engineStarted.wait();
    const auto start = std::chrono::steady_clock::now();
    const HRESULT hr = copy->CustomViewDataConfigurationChanged(kLongWait);
    const auto waited = std::chrono::steady_clock::now() - start;
    engineThread.join();

    EXPECT_TRUE(sawWaiter);
    // The execution made the copy: the view was left to it and was not forced.
    EXPECT_EQ(hr, kDeferred);
    EXPECT_LT(waited, kBound);
    EXPECT_EQ(CopiesInto(copy), 1u);
    EXPECT_FALSE(ForcedCopyTraced());
    EXPECT_EQ(Synchronised(copy), output->GetRootChangeCount());
    EXPECT_FALSE(HasUpdateEvent(copy));
    EXPECT_EQ(Waiters(copy), 0u);
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

TEST_F(ViewConfigThreadTest, ConcurrentWaitersShareOneEventAndWakeAtTheOneCopy)
{
    std::promise<void> started;
    std::future<void> engineStarted = started.get_future();
    bool sawWaiters = false;
    std::thread engineThread([&] { RunEngine(2, started, sawWaiters); });
    engineStarted.wait();
    const auto view = [&] {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(copy->CustomViewDataConfigurationChanged(kLongWait), kDeferred);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
    };
    std::thread first(view);
    std::thread second(view);
    first.join();
    second.join();
    engineThread.join();

    EXPECT_TRUE(sawWaiters);
    // Both waited on the one event, which the one copy set.
    EXPECT_NE(eventWhileWaiting, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CopiesInto(copy), 1u);
    EXPECT_FALSE(ForcedCopyTraced());
    EXPECT_FALSE(HasUpdateEvent(copy));
    EXPECT_EQ(Waiters(copy), 0u);
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

TEST_F(ViewConfigThreadTest, EngineCopiesUnderTheTaskLockWhileTheViewWaitsForIt)
{
    // The view reads its copy's state and then waits for the task lock, which the engine's thread
    // holds while the block's execution changes the output and the cluster completes into the copy.
    std::promise<void> started;
    std::future<void> engineStarted = started.get_future();
    std::thread engineThread([&] {
        EXPECT_TRUE(producer->TakeExecutionLock(INFINITE));
        task->LockTask();
        started.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        output->IncrementChangeCount();
        CompleteProducerCluster();
        task->DoModifyExit(0, 0, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        producer->ReleaseExecutionLock();
    });
    engineStarted.wait();
    const auto start = std::chrono::steady_clock::now();
    // The copy came after the view looked: nothing to wait for, the execution made it.
    EXPECT_EQ(copy->CustomViewDataConfigurationChanged(kLongWait), kDeferred);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
    engineThread.join();

    EXPECT_EQ(CopiesInto(copy), 1u);
    EXPECT_FALSE(ForcedCopyTraced());
    EXPECT_FALSE(HasUpdateEvent(copy));
    EXPECT_EQ(Waiters(copy), 0u);
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}
