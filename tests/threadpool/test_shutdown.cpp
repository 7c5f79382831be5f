// The pool's final destruction: it waits for running jobs (in 50 ms steps of the clock) and for
// busy wait threads, drops repeats that come too late, refuses to run on a pool thread, and a
// later GetPool makes a new pool.
#include <chrono>
#include <thread>
#include <vector>

#include <tqsim/tqsim.h>

#include <Task/Core/ServiceExports.h>

#include "common.h"

using namespace threadpool;

namespace {

class Shutdown : public PoolTest {};

// Runs DestroyPool on a thread of its own; Done tells whether it returned.
class Destroyer {
public:
    Destroyer()
        : m_Thread([this] {
              m_Id.store(GetCurrentThreadId());
              CvxwExecutionThreadPool::DestroyPool();
              m_Done.store(true);
          })
    {
        while (m_Id.load() == 0)
            std::this_thread::yield();
    }
    ~Destroyer() { m_Thread.join(); }
    DWORD Id() const { return m_Id.load(); }
    bool Done() const { return m_Done.load(); }
    // Moves the clock in 50 ms steps, each once the destroyer waits, until it returned (at most
    // for the given real time: the threads' ends take what they take).
    bool StepUntilDone(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!Done() && std::chrono::steady_clock::now() < end) {
            tqsim::WaitUntilThreadBlocks(Id(), 1000);
            tqsim::AdvanceClock(50);
            std::this_thread::yield();
        }
        return Done();
    }

private:
    std::atomic<DWORD> m_Id{0};
    std::atomic<bool> m_Done{false};
    std::thread m_Thread;
};

TEST_F(Shutdown, DestroyingThePoolWaitsForARunningJob)
{
    Event gate, started;
    auto* job = new ScriptedJob;
    job->work = [&] {
        SetEvent(started);
        WaitForSingleObject(gate, INFINITE);
    };
    ASSERT_EQ(vxwQueueAsyncJob(job), S_OK);
    ASSERT_TRUE(started.Wait());
    {
        Destroyer destroyer;
        for (int step = 0; step < 4; ++step) {
            ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(destroyer.Id(), 10000));
            EXPECT_FALSE(destroyer.Done());
            tqsim::AdvanceClock(50);
        }
        EXPECT_EQ(job->executed.load(), 0);
        SetEvent(gate);
        EXPECT_TRUE(destroyer.StepUntilDone());
    }
    EXPECT_EQ(job->executed.load(), 1);
    EXPECT_EQ(job->References(), 1u);
    job->Release();
}

TEST_F(Shutdown, DestroyingThePoolWaitsForAWaitInProgress)
{
    Event a, b;
    const HANDLE handles[2] = {a, b};
    CvxwExecutionThreadPool* pool = Pool();
    std::atomic<DWORD> waiter{0};
    std::atomic<bool> result{false};
    std::thread caller([&] {
        waiter.store(GetCurrentThreadId());
        result.store(pool->WaitForObjects(handles, INFINITE, true));
    });
    while (waiter.load() == 0)
        std::this_thread::yield();
    ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(waiter.load(), 10000));
    {
        Destroyer destroyer;
        for (int step = 0; step < 3; ++step) {
            ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(destroyer.Id(), 10000));
            EXPECT_FALSE(destroyer.Done());
            tqsim::AdvanceClock(50);
        }
        SetEvent(a);
        SetEvent(b);
        caller.join();
        EXPECT_TRUE(destroyer.StepUntilDone());
    }
    EXPECT_TRUE(result.load());
}

TEST_F(Shutdown, APoolThreadCannotDestroyThePool)
{
    Event done;
    CvxwExecutionThreadPool* pool = Pool();
    auto* job = new ScriptedJob;
    job->work = [] { CvxwExecutionThreadPool::DestroyPool(); };
    ASSERT_EQ(pool->Execute(nullptr, nullptr, job, done), S_OK);
    ASSERT_TRUE(done.Wait());
    EXPECT_TRUE(Reported(u"The execution thread pool cannot be destroyed on one of its threads."));
    EXPECT_EQ(Pool(), pool);
    job->Release();
}

TEST_F(Shutdown, WithoutRoomForAThreadNothingStartsAndTheCallerHearsOfIt)
{
    tqsim::FailThreadCreation(true);
    auto* job = new ScriptedJob;
    Event completion;
    EXPECT_EQ(Pool()->Execute(nullptr, nullptr, job, completion), E_OUTOFMEMORY);
    EXPECT_TRUE(completion.IsSet());
    EXPECT_EQ(job->References(), 1u);
    Event a(true, true), b(true, true);
    const HANDLE handles[2] = {a, b};
    EXPECT_FALSE(Pool()->WaitForObjects(handles, 0, true));
    EXPECT_TRUE(Reported(u"The execution thread pool could not start a thread."));
    tqsim::FailThreadCreation(false);
    // The pool is whole: the next job and wait have their threads.
    ASSERT_EQ(Pool()->Execute(nullptr, nullptr, job, completion), S_OK);
    ASSERT_TRUE(completion.Wait());
    EXPECT_EQ(job->executed.load(), 1);
    EXPECT_TRUE(Pool()->WaitForObjects(handles, 0, true));
    job->Release();
}

TEST_F(Shutdown, AfterTheFinalCleanupANewPoolRunsJobs)
{
    Event first, second;
    auto* job = new ScriptedJob;
    job->work = [&] { SetEvent(first); };
    ASSERT_EQ(vxwQueueAsyncJob(job), S_OK);
    ASSERT_TRUE(first.Wait());
    CvxwExecutionThreadPool::DestroyPool();
    job->work = [&] { SetEvent(second); };
    ASSERT_EQ(vxwQueueAsyncJob(job), S_OK);
    ASSERT_TRUE(second.Wait());
    job->Release();
}

// Many threads queue jobs, some repeating, some queueing more jobs from a pool thread, and wait
// in WaitForObjects, while the pool is destroyed: the destruction waits for what runs and waits,
// repeats that come after it started are dropped, and every job is let go.
TEST_F(Shutdown, ManyThreadsQueueAndWaitWhileThePoolIsDestroyed)
{
    constexpr int kThreads = 8;
    constexpr int kJobsEach = 20;
    std::atomic<int> released{0};
    std::atomic<int> made{0};
    std::atomic<bool> stopRepeating{false};
    CvxwExecutionThreadPool* pool = Pool();

    struct CountedJob : ScriptedJob {
        std::atomic<int>* releasedCount = nullptr;
        ~CountedJob() override { ++*releasedCount; }
    };
    auto makeJob = [&](bool repeating) {
        auto* job = new CountedJob;
        job->releasedCount = &released;
        ++made;
        if (repeating) {
            job->repeat = [&stopRepeating](ULONG* delay) {
                *delay = 0;
                return stopRepeating.load() ? S_FALSE : S_OK;
            };
        }
        return job;
    };

    Event a(true), b(true);
    const HANDLE handles[2] = {a, b};
    std::vector<std::thread> callers;
    std::atomic<int> waitsDone{0};
    std::atomic<int> queued{0};
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kJobsEach; ++i) {
                CountedJob* job = makeJob(i % 5 == 0);
                if (i % 3 == 0) {
                    // A job that queues another one from its pool thread.
                    job->work = [&, pool] {
                        CountedJob* inner = makeJob(false);
                        pool->Execute(nullptr, nullptr, inner, INVALID_HANDLE_VALUE, 0);
                        inner->Release();
                    };
                }
                EXPECT_EQ(pool->Execute(nullptr, nullptr, job, INVALID_HANDLE_VALUE, 0), S_OK);
                job->Release();
                ++queued;
            }
            if (t % 2 == 0) {
                pool->WaitForObjects(handles, INFINITE, true);
                ++waitsDone;
            }
        });
    }
    while (queued.load() < kThreads * kJobsEach)
        std::this_thread::yield();
    {
        Destroyer destroyer;
        SetEvent(a);
        SetEvent(b);
        stopRepeating.store(true);
        for (auto& caller : callers)
            caller.join();
        EXPECT_TRUE(destroyer.StepUntilDone());
    }
    EXPECT_EQ(waitsDone.load(), kThreads / 2);
    EXPECT_EQ(released.load(), made.load());
}

}  // namespace
