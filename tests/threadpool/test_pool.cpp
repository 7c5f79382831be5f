// The pool's execute threads: reuse, repeated jobs on the moved clock, completion events,
// impersonation, engine runs, failures of jobs; the two-handle wait; message pumping on an idle
// pool thread; the service exports.
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <ole2.h>
#include <tqsim/tqsim.h>

#include <Task/Core/ServiceExports.h>
#include <Task/Hosting/ThreadIdentity.h>

#include "common.h"
#include "kit/engine.h"

using namespace threadpool;

namespace {

// Answers the id the calling thread acts under, which is its real id unless it is impersonating
// another; a job calls it to record the identity it was run with.
uint32_t LogicalThread()
{
    uint32_t id = 0;
    vxwGetCurrentThreadID(&id);
    return id;
}

// A job that tells where it runs and waits for the gate.
ScriptedJob* GatedJob(HANDLE started, HANDLE gate, std::atomic<DWORD>& thread)
{
    // The caller owns the one reference the job is made with and has to release it.
    auto* job = new ScriptedJob;
    job->work = [started, gate, &thread] {
        // Stored before the event is set, so a test that has waited for started can rely on the
        // id. The variable is captured by reference and must outlive the run.
        thread.store(GetCurrentThreadId());
        SetEvent(started);
        WaitForSingleObject(gate, INFINITE);
    };
    return job;
}

class PoolThreads : public PoolTest {};

TEST_F(PoolThreads, TwoJobsAtOnceRunOnTwoThreadsAndALaterOneReusesAnIdleThread)
{
    // These are manual-reset events: once the gate is set it stays open, so the third job passes
    // it without waiting.
    Event gate, started1, started2, done1, done2, done3, started3;
    std::atomic<DWORD> thread1{0}, thread2{0}, thread3{0};
    ScriptedJob* job1 = GatedJob(started1, gate, thread1);
    ScriptedJob* job2 = GatedJob(started2, gate, thread2);
    ASSERT_EQ(Pool()->Execute(nullptr, nullptr, job1, done1), S_OK);
    ASSERT_EQ(Pool()->Execute(nullptr, nullptr, job2, done2), S_OK);
    ASSERT_TRUE(started1.Wait());
    ASSERT_TRUE(started2.Wait());
    EXPECT_NE(thread1.load(), thread2.load());
    EXPECT_NE(thread1.load(), GetCurrentThreadId());
    EXPECT_FALSE(done1.IsSet());
    SetEvent(gate);
    ASSERT_TRUE(done1.Wait());
    ASSERT_TRUE(done2.Wait());
    // The pool holds nothing of a job once its completion is signalled.
    EXPECT_EQ(job1->References(), 1u);
    EXPECT_EQ(job1->executed.load(), 1);
    // Completion is signalled before the thread is back among the idle ones. Without these waits
    // the third job could find no idle thread and get a new one.
    ASSERT_TRUE(BackInIdleWait(thread1.load()));
    ASSERT_TRUE(BackInIdleWait(thread2.load()));

    ScriptedJob* job3 = GatedJob(started3, gate, thread3);
    ASSERT_EQ(Pool()->Execute(nullptr, nullptr, job3, done3), S_OK);
    ASSERT_TRUE(done3.Wait());
    EXPECT_TRUE(thread3.load() == thread1.load() || thread3.load() == thread2.load());
    job1->Release();
    job2->Release();
    job3->Release();
}

TEST_F(PoolThreads, ThreadsAreOleThreads)
{
    Event done;
    std::atomic<DWORD> ole{0};
    auto* job = new ScriptedJob;
    // Has to be read inside the job, as the count belongs to the thread that asks.
    job->work = [&] { ole.store(tqsim::OleInitializeCount()); };
    ASSERT_EQ(Pool()->Execute(nullptr, nullptr, job, done), S_OK);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(ole.load(), 1u);
    job->Release();
}

// The job is asked for a repeat first, then sleeps the delay and executes. With kRepeats = 3 the
// answers are S_OK three times and then S_FALSE, and the run announced with S_FALSE still takes
// place, which makes four questions and four runs.
TEST_F(PoolThreads, ARepeatingJobRunsAgainAfterEachDelayOnTheMovedClock)
{
    constexpr int kRepeats = 3;
    std::mutex lock;
    std::condition_variable asked;
    int questions = 0;
    DWORD thread = 0;
    auto* job = new ScriptedJob;
    std::atomic<bool> released{false};
    int runs = 0;
    job->released = &released;
    job->work = [&] {
        std::lock_guard<std::mutex> guard(lock);
        ++runs;
        asked.notify_all();
    };
    job->repeat = [&](ULONG* delay) {
        std::lock_guard<std::mutex> guard(lock);
        thread = GetCurrentThreadId();
        *delay = 100;
        // The count is compared before it is raised: questions 0, 1 and 2 get S_OK, question 3
        // gets S_FALSE.
        const HRESULT answer = questions < kRepeats ? S_OK : S_FALSE;
        ++questions;
        asked.notify_all();
        return answer;
    };
    ASSERT_EQ(vxwQueueAsyncJob(job), S_OK);
    // From here the pool holds the only references, so the job may be deleted at any time after
    // its last run; the test watches the released flag instead of the pointer.
    job->Release();
    for (int run = 0; run <= kRepeats; ++run) {
        DWORD sleeper = 0;
        {
            std::unique_lock<std::mutex> guard(lock);
            ASSERT_TRUE(asked.wait_for(guard, std::chrono::seconds(10), [&] { return questions > run; }));
            sleeper = thread;
        }
        // The job sleeps its delay before it executes; 60 ms are not enough (the clock also runs
        // with real time, so the step leaves room for it).
        ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(sleeper, 10000));
        tqsim::AdvanceClock(60);
        // Lets the thread settle again after the clock moved, so a job that woke too early would
        // already have counted its run.
        ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(sleeper, 10000));
        std::unique_lock<std::mutex> guard(lock);
        EXPECT_EQ(runs, run);
        // The job's work takes the same lock, so it is not held while the clock moves.
        guard.unlock();
        // 60 + 40 reaches the delay of 100, so this step is the one that lets the job run.
        tqsim::AdvanceClock(40);
        guard.lock();
        ASSERT_TRUE(asked.wait_for(guard, std::chrono::seconds(10), [&] { return runs > run; }));
        EXPECT_EQ(runs, run + 1);
    }
    // After the last answer (S_FALSE) the job ran once more and was let go.
    CvxwExecutionThreadPool::DestroyPool();
    EXPECT_TRUE(released.load());
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(questions, kRepeats + 1);
}

TEST_F(PoolThreads, ACompletionEventIsResetFirstAndNoEventIsSignalledWithout)
{
    // The completion event starts out signalled, so finding it unset while the job is held at the
    // gate shows that Execute reset it.
    Event gate, started, completion(true, true);
    std::atomic<DWORD> thread{0};
    ScriptedJob* job = GatedJob(started, gate, thread);
    ASSERT_EQ(Pool()->Execute(nullptr, nullptr, job, completion), S_OK);
    ASSERT_TRUE(started.Wait());
    EXPECT_FALSE(completion.IsSet());
    SetEvent(gate);
    ASSERT_TRUE(completion.Wait());
    ASSERT_TRUE(BackInIdleWait(thread.load()));
    // The same thread runs a job without completion event: the earlier event stays as it is.
    ResetEvent(completion);
    Event ran;
    auto* silent = new ScriptedJob;
    silent->work = [&] { SetEvent(ran); };
    ASSERT_EQ(Pool()->Execute(nullptr, nullptr, silent, INVALID_HANDLE_VALUE), S_OK);
    ASSERT_TRUE(ran.Wait());
    // Ends the pool's threads before the check, so a late signal could not slip in after it.
    CvxwExecutionThreadPool::DestroyPool();
    EXPECT_FALSE(completion.IsSet());
    job->Release();
    silent->Release();
}

// A call must bring either an engine or a job. The rows try neither and both.
TEST_F(PoolThreads, NotExactlyOneKindOfWorkIsRefusedAndTheCompletionSignalled)
{
    tqkit::QuietEngine engine;
    auto* job = new ScriptedJob;
    struct Row {
        IvxwBlockEngine* engine;
        IUnknown* job;
    } rows[] = {{nullptr, nullptr}, {&engine, job}};
    for (const Row& row : rows) {
        Event completion;
        EXPECT_EQ(Pool()->Execute(row.engine, nullptr, row.job, completion), E_INVALIDARG);
        // A refused call signals the event too, so a caller that waits for it regardless of the
        // result does not hang.
        EXPECT_TRUE(completion.IsSet());
    }
    EXPECT_EQ(job->References(), 1u);
    EXPECT_EQ(job->executed.load(), 0);
    job->Release();
}

// An engine whose run just notes the real and the logical id of the thread it happens on.
class RunRecordingEngine : public tqkit::QuietEngine {
public:
    void ThreadExecuteTask() override
    {
        thread.store(GetCurrentThreadId());
        logical.store(LogicalThread());
    }
    std::atomic<DWORD> thread{0};
    std::atomic<uint32_t> logical{0};
};

TEST_F(PoolThreads, AnEngineRunsItsTaskOnAPoolThread)
{
    RunRecordingEngine engine;
    Event completion;
    ASSERT_EQ(Pool()->Execute(&engine, nullptr, nullptr, completion), S_OK);
    ASSERT_TRUE(completion.Wait());
    EXPECT_NE(engine.thread.load(), 0u);
    EXPECT_NE(engine.thread.load(), GetCurrentThreadId());
    // A run is not impersonated.
    EXPECT_EQ(engine.logical.load(), engine.thread.load());
}

TEST_F(PoolThreads, AJobRunsUnderTheLogicalThreadItIsGivenAndAnAsynchronousJobWithout)
{
    struct Seen {
        Event done;
        std::atomic<DWORD> thread{0};
        std::atomic<uint32_t> logical{0};
    } impersonated, plain;
    auto record = [](Seen& seen) {
        auto* job = new ScriptedJob;
        job->work = [&seen] {
            seen.thread.store(GetCurrentThreadId());
            seen.logical.store(LogicalThread());
            // The jobs signal their own event because neither is queued with a completion event.
            SetEvent(seen.done);
        };
        return job;
    };
    ScriptedJob* first = record(impersonated);
    ScriptedJob* second = record(plain);
    // The last argument is the thread the job acts for, here the test's own.
    ASSERT_EQ(Pool()->Execute(nullptr, nullptr, first, INVALID_HANDLE_VALUE, GetCurrentThreadId()), S_OK);
    ASSERT_TRUE(impersonated.done.Wait());
    EXPECT_EQ(impersonated.logical.load(), GetCurrentThreadId());
    // The job signals from inside its work, while it is still impersonating. Queueing the second
    // job before the thread is idle could bring in another thread, and the test would no longer
    // show that the identity was put back.
    ASSERT_TRUE(BackInIdleWait(impersonated.thread.load()));
    // The next job on the same (only) thread: the thread is itself again.
    ASSERT_EQ(vxwQueueAsyncJob(second), S_OK);
    ASSERT_TRUE(plain.done.Wait());
    EXPECT_EQ(plain.thread.load(), impersonated.thread.load());
    EXPECT_EQ(plain.logical.load(), plain.thread.load());
    first->Release();
    second->Release();
}

TEST_F(PoolThreads, AThrowingJobIsReportedAndItsThreadServesTheNextJob)
{
    std::atomic<DWORD> thrower{0}, next{0};
    auto* job = new ScriptedJob;
    // Always asks for another run at once, so only the crash can be what stops the repeats.
    job->repeat = [](ULONG* delay) {
        *delay = 0;
        return S_OK;
    };
    job->work = [&] {
        thrower.store(GetCurrentThreadId());
        // The thrown value is a plain HRESULT, not a std::exception, so a handler for the latter
        // alone would miss it.
        throw HRESULT(E_FAIL);
    };
    Event completion;
    ASSERT_EQ(Pool()->Execute(nullptr, nullptr, job, completion), S_OK);
    // The completion is signalled although the work threw.
    ASSERT_TRUE(completion.Wait());
    EXPECT_TRUE(Reported(u"Crash executing a job of the execution thread pool."));
    ASSERT_TRUE(BackInIdleWait(thrower.load()));
    auto* after = new ScriptedJob;
    after->work = [&] { next.store(GetCurrentThreadId()); };
    Event done;
    ASSERT_EQ(Pool()->Execute(nullptr, nullptr, after, done), S_OK);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(next.load(), thrower.load());
    CvxwExecutionThreadPool::DestroyPool();
    // A job that crashed is not repeated, and the pool let go of it.
    EXPECT_EQ(job->References(), 1u);
    job->Release();
    after->Release();
}

TEST_F(PoolThreads, QueueAsyncJobRefusesNull)
{
    EXPECT_EQ(vxwQueueAsyncJob(nullptr), E_POINTER);
}

TEST_F(PoolThreads, ThrottleCallsArePaired)
{
    EXPECT_FALSE(vxwIsExecutionThrottled());
    EXPECT_EQ(vxwThrottleExecution(TRUE), S_OK);
    EXPECT_EQ(vxwThrottleExecution(TRUE), S_OK);
    EXPECT_EQ(vxwThrottleExecution(FALSE), S_OK);
    // Calls are counted: two with TRUE and one with FALSE leave one outstanding, and the second
    // FALSE lifts the throttle.
    EXPECT_TRUE(vxwIsExecutionThrottled());
    EXPECT_EQ(vxwThrottleExecution(FALSE), S_OK);
    EXPECT_FALSE(vxwIsExecutionThrottled());
}

// ---- the two-handle wait

TEST_F(PoolThreads, WaitForObjectsWaitsForBothHandlesAtOnce)
{
    struct Row {
        bool first, second, result;
    } rows[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const Row& row : rows) {
        Event a(true, row.first), b(true, row.second);
        const HANDLE handles[2] = {a, b};
        // A time-out of 0 makes this a plain test of the state: true only in the row where both
        // are set. The two flags are printed to name a failing row.
        EXPECT_EQ(Pool()->WaitForObjects(handles, 0, true), row.result) << row.first << row.second;
    }
}

TEST_F(PoolThreads, TwoAutoResetEventsAreConsumedOnlyTogether)
{
    Event a(false), b(false);
    const HANDLE handles[2] = {a, b};
    SetEvent(a);
    // Only a is set, so the wait fails and must leave a's signal in place; taking it here would
    // lose it for the next waiter.
    EXPECT_FALSE(Pool()->WaitForObjects(handles, 0, false));
    EXPECT_TRUE(a.IsSet());  // consumes it
    SetEvent(a);
    SetEvent(b);
    EXPECT_TRUE(Pool()->WaitForObjects(handles, 0, false));
    EXPECT_FALSE(a.IsSet());
    EXPECT_FALSE(b.IsSet());
}

TEST_F(PoolThreads, AWaitWithATimeOutEndsFalseWhileOneHandleStaysUnsignalled)
{
    Event a, b;
    const HANDLE handles[2] = {a, b};
    SetEvent(a);
    // The result starts as true, so a false at the end can only come from the call.
    std::atomic<bool> done{false}, result{true};
    std::thread caller([&] {
        result.store(Pool()->WaitForObjects(handles, 500, true));
        done.store(true);
    });
    // The time-out starts whenever the caller gets to its wait, which may be after several steps;
    // the clock is therefore moved in small steps until the call returns instead of once by 500.
    for (int i = 0; i < 1000 && !done.load(); ++i) {
        tqsim::AdvanceClock(100);
        std::this_thread::yield();
    }
    caller.join();
    EXPECT_FALSE(result.load());
    // The signalled one was not taken.
    EXPECT_TRUE(a.IsSet());
}

// Threads take turns at a lock made of an auto-reset event (with a second, manual event) through
// WaitForObjects, as the task lock does: a wait answers only for its own caller, so no two hold
// the lock at once and no signal is lost.
TEST_F(PoolThreads, ContendingWaitsEachAnswerForTheirOwnCaller)
{
    constexpr int kThreads = 16;
    constexpr int kRounds = 300;
    // A signalled lock means free. The second event stays signalled throughout, so the lock alone
    // decides each wait.
    Event lock(false, true), open(true, true);
    const HANDLE handles[2] = {lock, open};
    std::atomic<int> holders{0}, overlaps{0}, turns{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                if (!Pool()->WaitForObjects(handles, INFINITE, true))
                    continue;
                // fetch_add answers the value before the addition: anything but 0 means another
                // thread is inside.
                if (holders.fetch_add(1) != 0)
                    ++overlaps;
                ++turns;
                // Must come before SetEvent: the next thread may enter as soon as the lock is set
                // and would count this one as an overlap.
                holders.fetch_sub(1);
                SetEvent(lock);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    // 16 threads with 300 rounds give 4800 turns; a wait that answered false skips its turn and
    // leaves the sum short.
    EXPECT_EQ(turns.load(), kThreads * kRounds);
    EXPECT_TRUE(lock.IsSet());
}

// ---- messages on an idle pool thread

std::atomic<int> g_Posted{0};
std::atomic<DWORD> g_PostedOn{0};
// Global because the window procedure has no other way to the test's event. It is set before a
// window exists and cleared once the pool is destroyed.
HANDLE g_PostedEvent = nullptr;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP + 1) {
        // Noted before the event is set, since the test reads it right after its wait.
        g_PostedOn.store(GetCurrentThreadId());
        ++g_Posted;
        SetEvent(g_PostedEvent);
        return 0;
    }
    // Answers a sent message with the id of the thread that handled it.
    if (message == WM_APP + 2)
        return static_cast<LRESULT>(GetCurrentThreadId());
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(PoolThreads, AnIdlePoolThreadServesTheWindowsItsJobMade)
{
    Event posted;
    g_PostedEvent = posted;
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"PoolRecordingWindow";
    wc.hInstance = GetModuleHandleW(nullptr);
    ASSERT_NE(RegisterClassW(&wc), 0);
    std::atomic<HWND> window{nullptr};
    std::atomic<DWORD> owner{0};
    auto* job = new ScriptedJob;
    job->work = [&] {
        owner.store(GetCurrentThreadId());
        // Creating the window inside the job ties it to the pool thread, so its messages can be
        // handled only there.
        window.store(CreateWindowExW(0, u"PoolRecordingWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr));
    };
    Event done;
    ASSERT_EQ(Pool()->Execute(nullptr, nullptr, job, done), S_OK);
    ASSERT_TRUE(done.Wait());
    ASSERT_TRUE(window.load());
    // The job is finished by now, so the message arrives only if the thread handles messages while
    // it is idle.
    ASSERT_TRUE(PostMessageW(window.load(), WM_APP + 1, 0, 0));
    ASSERT_TRUE(posted.Wait());
    EXPECT_EQ(g_PostedOn.load(), owner.load());
    // A cross-thread send is served while the thread waits for work.
    EXPECT_EQ(static_cast<DWORD>(SendMessageW(window.load(), WM_APP + 2, 0, 0)), owner.load());
    job->Release();
    // Ending the thread takes its window along; a class cannot be unregistered while a window of
    // it exists.
    CvxwExecutionThreadPool::DestroyPool();
    UnregisterClassW(u"PoolRecordingWindow", GetModuleHandleW(nullptr));
    g_PostedEvent = nullptr;
}

}  // namespace
