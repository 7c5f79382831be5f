// The lock between real threads: re-entry, time-outs, the wait with the engine, and what a
// waiting thread's message loop does meanwhile.
#include <winuser.h>

#include "common.h"

using namespace tasklock;

namespace {

// Private messages in the application's range: kAsk tries to take the lock from inside the window
// procedure, kPing only records that it was dispatched.
constexpr UINT kAsk = WM_APP + 1;
constexpr UINT kPing = WM_APP + 2;

class WaitTest : public LockTest {
protected:
    // Another thread tries the lock at once.
    bool OtherThreadGetsTheLock()
    {
        bool taken = false;
        std::thread other([&] {
            // The time-out of 0 makes this an immediate yes or no. Enter also waits for the
            // engine, so a run that holds commands back would give false as well; the engine test
            // ends its run before it asks.
            taken = Enter(0);
            if (taken)
                Exit();
        });
        other.join();
        return taken;
    }
};

// The window of the waiting thread: what its procedure saw while the thread waited.
struct WindowLog {
    LockTest* test = nullptr;
    CvxwTask* task = nullptr;
    bool waitForEngine = false;
    // These are atomic because the procedure writes them on the waiting thread while another
    // thread may poll them, as the owner does with pinged.
    std::atomic<int> asks{0};
    std::atomic<bool> askRefused{false};
    std::atomic<bool> pinged{false};
    std::atomic<int> keys{0};
};
// The procedure uses this pointer without a check for the three messages it handles. It must be
// set before one of them can arrive and reset only after the window is destroyed, and the log it
// points to must live that long.
WindowLog* g_Log = nullptr;

LRESULT CALLBACK WaiterProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kAsk) {
        ++g_Log->asks;
        // When the message is dispatched by a wait, this is a second request from a thread that is
        // already inside DoModifyEnter. It uses the same engine setting as the outer wait and a
        // time-out of 0.
        const bool taken = g_Log->task->DoModifyEnter(false, false, 0, false, g_Log->waitForEngine, true, 0, false);
        if (taken)
            g_Log->task->DoModifyExit(0, 0, false);
        g_Log->askRefused = !taken;
        // Not zero, so that the sender can tell a handled message from its initial answer of 0.
        return 7;
    }
    if (message == kPing) {
        g_Log->pinged = true;
        return 0;
    }
    if (message == WM_KEYDOWN) {
        ++g_Log->keys;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeWaiterWindow()
{
    // The class is registered once per process, since registering the same name again would fail.
    // The result is remembered, so after a failure each call returns null.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = WaiterProc;
        wc.lpszClassName = u"TaskLockWaiter";
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered)
        return nullptr;
    // A window belongs to the thread that creates it, and its messages are delivered there. Call
    // this on the thread that is going to wait for the lock.
    return CreateWindowExW(0, u"TaskLockWaiter", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

TEST_F(WaitTest, TheOwnerReentersWithAndWithoutAnOpenCommandAndKeepsTheLockUntilTheLastExit)
{
    struct Case {
        const char* name;
        bool openCommand;
        bool allowReentry;
        bool reenters;
    };
    // Re-entry needs either the permission or an open command; only the second row has neither and
    // is refused.
    const Case cases[] = {
        {"no command, re-entry allowed", false, true, true},
        {"no command, re-entry not allowed", false, false, false},
        {"command open, re-entry not allowed", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Enter());
        if (c.openCommand)
            task->DoStartTransaction(u"Command", 1, 1, nullptr);
        // The time-out is infinite although one row is refused: the refusal has to come at once,
        // because the thread would be waiting for itself. A refused entry leaves the count at 1
        // and must not be matched by an exit.
        EXPECT_EQ(task->DoModifyEnter(false, false, INFINITE, false, true, c.allowReentry, 0, false), c.reenters);
        EXPECT_EQ(task->m_CurrentCommandCount.load(), c.reenters ? 2u : 1u);
        EXPECT_FALSE(OtherThreadGetsTheLock());
        if (c.reenters)
            Exit();
        EXPECT_FALSE(OtherThreadGetsTheLock()) << "one exit is not the last";
        if (c.openCommand)
            task->DoEndTransaction(nullptr, false, false);
        Exit();
        EXPECT_TRUE(OtherThreadGetsTheLock());
    }
    EXPECT_TRUE(Problems().empty());
}

struct EngineWaitCase {
    const char* name;
    bool allowWhileExecuting;
    bool ownerHoldsLock;
    int run;  // 0 none, 1 single, 2 continuous
    DWORD timeout;
    bool endsWhenLimited;
    bool waitsForRunEnd;
    bool obtained;
    std::vector<DWORD> limits;
};

TEST_F(WaitTest, ACommandWaitsForTheLockAndTheEngineWithinItsTimeOut)
{
    // A limit is passed to the engine only with a finite time-out and with modification allowed.
    // With 1000 the engine is limited to 1000, ends its run and the command gets in; with 250 the
    // run goes on and the command gives up. A continuous run holds nobody back and is not limited.
    const EngineWaitCase cases[] = {
        // The engine is asked to keep within the time-out whether or not a run is in progress.
        {"another owner, 250 ms", true, true, 0, 250, false, false, false, {250}},
        {"another owner, 250 ms, modification not allowed meanwhile", false, true, 0, 250, false, false, false, {}},
        {"single run, modification not allowed meanwhile", false, false, 1, INFINITE, false, true, true, {}},
        {"single run, no time-out", true, false, 1, INFINITE, false, true, true, {}},
        {"continuous run", true, false, 2, 250, false, false, true, {}},
        {"single run ends when limited", true, false, 1, 1000, true, false, true, {1000}},
        {"single run goes on past the time-out", true, false, 1, 250, false, false, false, {250}},
        {"single run, not allowed, 250 ms", false, false, 1, 250, false, false, false, {}},
    };
    for (const EngineWaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        task->m_AllowModificationWhileExecuting = c.allowWhileExecuting;
        {
            CtqSingleLock guard(engine.lock);
            engine.runTimeLimits.clear();
        }
        engine.endsRunWhenLimited = c.endsWhenLimited;
        if (c.run == 1)
            engine.StartRun();
        else if (c.run == 2)
            engine.StartContinuousRun();
        // Ownership belongs to a thread, so the other owner is a real one. ownerReady makes sure
        // that it holds the lock before the waiter starts.
        std::atomic<bool> ownerReady{false}, release{false};
        std::thread owner;
        if (c.ownerHoldsLock) {
            owner = std::thread([&] {
                ASSERT_TRUE(Enter());
                ownerReady = true;
                while (!release)
                    Sleep(1);
                Exit();
            });
            while (!ownerReady)
                Sleep(1);
        }

        std::atomic<bool> done{false};
        // Starts with the opposite of the expected result, so a waiter that did not set it would
        // be noticed.
        bool obtained = !c.obtained;
        DWORD started = 0, ended = 0;
        std::thread waiter([&] {
            started = GetTickCount();
            obtained = Enter(c.timeout);
            ended = GetTickCount();
            if (obtained)
                Exit();
            done = true;
        });
        if (c.waitsForRunEnd) {
            while (!Waiting())
                Sleep(1);
            // The clock moves on by 20 * 50 = 1000 while the run continues. These rows wait
            // without a time-out, so the waiter must still be there afterwards.
            for (int i = 0; i < 20; ++i) {
                tqsim::AdvanceClock(50);
                Sleep(1);
            }
            EXPECT_FALSE(done.load()) << "the lock is free, but the run goes on";
            engine.EndRun();
        }
        // The clock advances in steps of 50, so a time-out of 250 is reached after about five of
        // them.
        AdvanceUntil(done);
        waiter.join();
        // The owner is released only after the waiter has finished, so the waiter cannot get the
        // lock through an early exit.
        release = true;
        if (owner.joinable())
            owner.join();
        // Ends the run in the rows where the waiter gave up or was let in during it, so that the
        // next row starts with a quiet engine.
        engine.EndRun();

        EXPECT_EQ(obtained, c.obtained);
        if (!c.obtained) {
            // The difference of two unsigned tick counts stays right even if the counter wraps
            // between them.
            EXPECT_GE(ended - started, c.timeout);
        }
        EXPECT_EQ(engine.Limits(), c.limits);
        EXPECT_FALSE(Waiting()) << "the waiting set is empty again";
        EXPECT_FALSE(task->InCommand());
        EXPECT_TRUE(OtherThreadGetsTheLock());
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(WaitTest, AMessageDispatchedDuringTheWaitThatAsksForTheLockIsRefused)
{
    for (const bool waitForEngine : {true, false}) {
        SCOPED_TRACE(waitForEngine ? "waiting with the engine" : "waiting for the lock alone");
        WindowLog log;
        log.test = this;
        log.task = task.get();
        log.waitForEngine = waitForEngine;
        g_Log = &log;
        HWND window = MakeWaiterWindow();
        ASSERT_NE(window, nullptr);
        std::atomic<bool> held{false};
        LRESULT answer = 0;
        std::thread owner([&] {
            ASSERT_TRUE(Enter());
            held = true;
            // The message is sent only once this thread is registered as waiting. Otherwise it
            // might be handled before the wait, and the request inside it would not be a nested
            // one.
            while (!Waiting())
                Sleep(1);
            // Served by the waiting thread's wait; the owner gives the lock back only after.
            answer = SendMessageW(window, kAsk, 0, 0);
            Exit();
        });
        while (!held)
            Sleep(1);
        // The test's thread does the waiting because it created the window. The owner stays in
        // SendMessageW until the message is answered, so a wait that did not serve sent messages
        // would block both threads.
        const bool obtained = task->DoModifyEnter(false, false, INFINITE, false, waitForEngine, true, 0, false);
        owner.join();
        EXPECT_TRUE(obtained);
        EXPECT_EQ(answer, 7);
        EXPECT_EQ(log.asks.load(), 1);
        EXPECT_TRUE(log.askRefused.load());
        EXPECT_TRUE(Reported(u"Same thread in DoCommandModify more than once."));
        if (obtained)
            Exit();
        EXPECT_FALSE(task->InCommand());
        DestroyWindow(window);
        g_Log = nullptr;
        // The expected report is removed, so the second round has to produce its own.
        Monitor().Clear();
    }
}

TEST_F(WaitTest, KeyboardInputThatArrivesDuringAWaitIsPostedAgainAfterIt)
{
    for (const bool waitForEngine : {true, false}) {
        SCOPED_TRACE(waitForEngine ? "waiting with the engine" : "waiting for the lock alone");
        WindowLog log;
        log.task = task.get();
        g_Log = &log;
        HWND window = MakeWaiterWindow();
        ASSERT_NE(window, nullptr);
        std::atomic<bool> held{false};
        std::thread owner([&] {
            ASSERT_TRUE(Enter());
            held = true;
            while (!Waiting())
                Sleep(1);
            // Posted messages keep their order, so once the ping has been seen, the key before it
            // has been dealt with too.
            PostMessageW(window, WM_KEYDOWN, 'A', 0);
            PostMessageW(window, kPing, 0, 0);
            // The ping behind the key is dispatched by the wait: the key was taken before it.
            while (!log.pinged)
                Sleep(1);
            Exit();
        });
        while (!held)
            Sleep(1);
        const bool obtained = task->DoModifyEnter(false, false, INFINITE, false, waitForEngine, true, 0, false);
        owner.join();
        EXPECT_TRUE(obtained);
        EXPECT_TRUE(log.pinged.load());
        EXPECT_EQ(log.keys.load(), 0) << "no keyboard input reaches the window during the wait";
        MSG m{};
        // Peeking takes the message out without dispatching it, so the procedure does not count
        // it, and the queue holds no key for the next round.
        EXPECT_TRUE(PeekMessageW(&m, window, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) << "the key is queued again";
        EXPECT_EQ(m.wParam, static_cast<WPARAM>('A'));
        if (obtained)
            Exit();
        DestroyWindow(window);
        g_Log = nullptr;
    }
}
