// Multimedia timers: they fire on the movable clock and in real time, keep their phase, and a
// synchronous kill waits for a callback in progress.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>
#include <tqsim/tqsim.h>

namespace {

// What a function callback saw; `fired` is set on every call.
struct Probe {
    // Auto reset, so each successful wait consumes the signal and the next wait can only succeed
    // on a new firing.
    HANDLE fired = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> calls{0};
    std::atomic<UINT> id{0};
    // Starts at 1 because Record is expected to receive 0. A probe that was never called therefore
    // can't pass for one that was.
    std::atomic<UINT> message{1};
    std::atomic<DWORD> thread{0};
    std::atomic<DWORD> at{0};  // timeGetTime of the last call
    ~Probe() { CloseHandle(fired); }
};

// Runs on the timer thread and reaches its Probe through the user value given to timeSetEvent.
void CALLBACK Record(UINT id, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* p = reinterpret_cast<Probe*>(user);
    p->at = timeGetTime();
    p->id = id;
    p->message = message;
    p->thread = GetCurrentThreadId();
    ++p->calls;
    // Signalled last, so a test that wakes on the event finds all the fields of this call already
    // stored.
    SetEvent(p->fired);
}

// A timer whose firing shows as a signal of `p.fired`: the callback or the event itself.
UINT Start(Probe& p, UINT delay, UINT flags)
{
    // With this flag the callback argument carries an event handle instead of a function. Record
    // doesn't run then, so the probe's counters keep their initial values and the tests check them
    // only for the function kind.
    if (flags & TIME_CALLBACK_EVENT_SET)
        return timeSetEvent(delay, 1, reinterpret_cast<LPTIMECALLBACK>(p.fired), 0, flags);
    return timeSetEvent(delay, 1, Record, reinterpret_cast<DWORD_PTR>(&p), flags);
}

// Real milliseconds to let the timer thread act on a clock move that must not fire anything.
constexpr DWORD kQuiet = 20;
// Limit for waits that are expected to succeed. They return as soon as the signal comes, so the
// full ten seconds pass only in a failing run.
constexpr DWORD kBound = 10000;

// The parameter is the flag that chooses between calling a function and setting an event. Each
// test combines it with one-shot or periodic.
class MMTimerKinds : public ::testing::TestWithParam<UINT> {};

TEST_P(MMTimerKinds, AOneShotFiresOnceWhenTheClockPassesItsDelay)
{
    Probe p;
    const UINT id = Start(p, 60000, TIME_ONESHOT | GetParam());
    ASSERT_NE(id, 0u);
    // Leaves about one second of the 60000 ms, far more than the real time that passes during the
    // quiet wait.
    tqsim::AdvanceClock(59000);
    EXPECT_EQ(WaitForSingleObject(p.fired, kQuiet), WAIT_TIMEOUT) << "not before its delay";
    tqsim::AdvanceClock(1000);
    ASSERT_EQ(WaitForSingleObject(p.fired, kBound), WAIT_OBJECT_0);
    // Two more full delays, enough for a timer that had wrongly been armed again to show itself.
    tqsim::AdvanceClock(120000);
    EXPECT_EQ(WaitForSingleObject(p.fired, kQuiet), WAIT_TIMEOUT) << "once";
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM)) << "a fired one-shot is gone";
    if (!(GetParam() & TIME_CALLBACK_EVENT_SET)) {
        EXPECT_EQ(p.calls.load(), 1);
        EXPECT_EQ(p.id.load(), id);
        EXPECT_EQ(p.message.load(), 0u);
        EXPECT_NE(p.thread.load(), GetCurrentThreadId()) << "on the timer thread";
    }
}

TEST_P(MMTimerKinds, APeriodicTimerKeepsItsPhase)
{
    Probe p;
    const UINT id = Start(p, 10000, TIME_PERIODIC | GetParam());
    ASSERT_NE(id, 0u);
    tqsim::AdvanceClock(25000);  // past two periods: fires, next due at 30000
    ASSERT_EQ(WaitForSingleObject(p.fired, kBound), WAIT_OBJECT_0);
    // The clock stands at about 29000, just short of the third period.
    tqsim::AdvanceClock(4000);
    EXPECT_EQ(WaitForSingleObject(p.fired, kQuiet), WAIT_TIMEOUT);
    // Brings the clock to 30000. Had the timer counted its next period from the late firing at
    // 25000, it would be due only at 35000 and this wait would time out.
    tqsim::AdvanceClock(1000);
    EXPECT_EQ(WaitForSingleObject(p.fired, kBound), WAIT_OBJECT_0) << "at 30000, not 35000";
    tqsim::AdvanceClock(10000);
    EXPECT_EQ(WaitForSingleObject(p.fired, kBound), WAIT_OBJECT_0);
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    // Three calls: one at 25000 for the two periods due at 10000 and 20000, one at 30000 and one
    // at 40000.
    if (!(GetParam() & TIME_CALLBACK_EVENT_SET)) {
        EXPECT_EQ(p.calls.load(), 3) << "periods jumped over fire once";
    }
}

TEST_P(MMTimerKinds, AKilledTimerNeverFires)
{
    Probe p;
    // Both kinds of timer report to the same probe, so the single check after the loop covers a
    // firing of either.
    for (UINT kind : {TIME_ONESHOT, TIME_PERIODIC}) {
        const UINT id = Start(p, 1000, kind | GetParam());
        ASSERT_NE(id, 0u);
        EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_NOERROR));
        EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    }
    tqsim::AdvanceClock(5000);
    EXPECT_EQ(WaitForSingleObject(p.fired, kQuiet), WAIT_TIMEOUT);
    EXPECT_EQ(p.calls.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, MMTimerKinds,
                         ::testing::Values(UINT{TIME_CALLBACK_FUNCTION}, UINT{TIME_CALLBACK_EVENT_SET}));

// A pulse frees only threads that are waiting at that moment: all of them for a manual-reset
// event, one for an auto-reset event. The event holds no signal afterwards.
TEST(MMTimer, APulseReleasesTheWaitersOfTheMomentAndLeavesTheEventReset)
{
    for (BOOL manualReset : {TRUE, FALSE}) {
        SCOPED_TRACE(manualReset ? "manual reset" : "auto reset");
        HANDLE e = CreateEventW(nullptr, manualReset, FALSE, nullptr);
        std::atomic<int> released{0};
        // Each waiter publishes its thread id here before it waits. Zero means that the thread
        // hasn't got that far.
        std::atomic<DWORD> tids[2] = {{0}, {0}};
        std::thread waiters[2];
        for (int i = 0; i < 2; ++i)
            waiters[i] = std::thread([&, i] {
                tids[i] = GetCurrentThreadId();
                if (WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0)
                    ++released;
            });
        for (auto& tid : tids) {
            while (!tid)
                std::this_thread::yield();
            // Both waiters must really be blocked before the timer fires. The pulse leaves nothing
            // behind for a thread that arrives later.
            ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(tid, kBound));
        }
        const UINT id = timeSetEvent(10, 1, reinterpret_cast<LPTIMECALLBACK>(e), 0,
                                     TIME_ONESHOT | TIME_CALLBACK_EVENT_PULSE);
        ASSERT_NE(id, 0u);
        tqsim::AdvanceClock(10);
        const int expected = manualReset ? 2 : 1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBound);
        while (released < expected && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        // The loop above ends as soon as the expected count is reached. This pause gives one
        // release too many the time to show before the exact comparison.
        std::this_thread::sleep_for(std::chrono::milliseconds(kQuiet));
        EXPECT_EQ(released.load(), expected);
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "left reset";
        // After the auto-reset pulse one thread still waits, and joining it would hang. The signal
        // is repeated until both have been counted.
        while (released < 2) {
            SetEvent(e);
            std::this_thread::yield();
        }
        for (auto& t : waiters)
            t.join();
        CloseHandle(e);
    }
}

// Lets a test hold a callback open: `entered` reports that it has begun, and it can't return until
// `release` is set. Both events are manual reset and stay signalled once set.
struct Blocker {
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    ~Blocker()
    {
        CloseHandle(entered);
        CloseHandle(release);
    }
};

void CALLBACK Block(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* b = reinterpret_cast<Blocker*>(user);
    b->inside = true;
    ++b->calls;
    SetEvent(b->entered);
    WaitForSingleObject(b->release, INFINITE);
    // Cleared only after the release, so a thread that reads true here knows that the callback
    // hasn't finished.
    b->inside = false;
}

TEST(MMTimer, ASynchronousKillReturnsOnlyOnceTheCallbackHasReturned)
{
    struct Case {
        UINT flags;
        // Whether timeKillEvent is expected to block until the running callback has returned.
        bool waits;
    };
    for (const Case& c : {Case{TIME_ONESHOT | TIME_KILL_SYNCHRONOUS, true},
                          Case{TIME_PERIODIC | TIME_KILL_SYNCHRONOUS, true}, Case{TIME_ONESHOT, false}}) {
        SCOPED_TRACE(c.flags);
        // The callback works on this object through a raw pointer, so it must not be destroyed
        // before the timer thread has left Block.
        Blocker b;
        const UINT id = timeSetEvent(50, 1, Block, reinterpret_cast<DWORD_PTR>(&b), c.flags);
        ASSERT_NE(id, 0u);
        tqsim::AdvanceClock(50);
        ASSERT_EQ(WaitForSingleObject(b.entered, kBound), WAIT_OBJECT_0);
        std::atomic<bool> returned{false};
        // Starts as true so that the check for false after a synchronous kill passes only if the
        // killer has really stored its reading.
        std::atomic<bool> insideAtReturn{true};
        // The kill needs its own thread: a synchronous one blocks until `release` is set, and it
        // is this thread that sets it.
        std::thread killer([&] {
            // A one-shot whose callback is still running can be killed with success. Once the
            // callback is over, the same call gives MMSYSERR_INVALPARAM.
            EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_NOERROR));
            insideAtReturn = b.inside.load();
            returned = true;
        });
        if (c.waits) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kQuiet));
            EXPECT_FALSE(returned.load());
            SetEvent(b.release);
            killer.join();
            EXPECT_FALSE(insideAtReturn.load());
        } else {
            // Joined before `release` is set. The callback is still parked in its wait, so the
            // join can only finish if the kill didn't wait for it.
            killer.join();
            EXPECT_TRUE(insideAtReturn.load()) << "an ordinary kill does not wait";
            SetEvent(b.release);
        }
        // A hundred periods of 50 ms, so a periodic timer that survived its kill would call again.
        tqsim::AdvanceClock(5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(kQuiet));
        EXPECT_EQ(b.calls.load(), 1) << "nothing fires after the kill";
        // The timer thread is done with the blocker once a later timer has fired.
        Probe p;
        ASSERT_NE(Start(p, 1, TIME_ONESHOT), 0u);
        tqsim::AdvanceClock(1);
        ASSERT_EQ(WaitForSingleObject(p.fired, kBound), WAIT_OBJECT_0);
    }
}

void CALLBACK KillSelf(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* p = reinterpret_cast<Probe*>(user);
    // Here `message` carries the result of the kill to the test, not the message argument of the
    // callback.
    p->message = timeKillEvent(id);
    ++p->calls;
    SetEvent(p->fired);
}

// A synchronous kill waits for the callback in progress. Called from inside that callback it would
// wait for itself, so here it has to return at once.
TEST(MMTimer, ACallbackMayKillItsOwnSynchronousTimer)
{
    Probe p;
    const auto user = reinterpret_cast<DWORD_PTR>(&p);
    ASSERT_NE(timeSetEvent(100, 1, KillSelf, user, TIME_PERIODIC | TIME_KILL_SYNCHRONOUS), 0u);
    tqsim::AdvanceClock(100);
    ASSERT_EQ(WaitForSingleObject(p.fired, kBound), WAIT_OBJECT_0);
    EXPECT_EQ(p.message.load(), static_cast<UINT>(MMSYSERR_NOERROR));
    // Ten more periods without a call show that the kill took effect although it came from the
    // callback.
    tqsim::AdvanceClock(1000);
    EXPECT_EQ(WaitForSingleObject(p.fired, kQuiet), WAIT_TIMEOUT);
    EXPECT_EQ(p.calls.load(), 1);
}

TEST(MMTimer, InvalidArgumentsFail)
{
    Probe p;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    const auto user = reinterpret_cast<DWORD_PTR>(&p);
    const auto event = reinterpret_cast<LPTIMECALLBACK>(p.fired);
    struct Case {
        UINT delay;
        LPTIMECALLBACK callback;
        UINT flags;
    };
    // The delays 0 and 1000001 lie just outside the accepted range of 1 to 1000000. The other rows
    // have no callback or event, ask for set and pulse together, pass the flag 0x8000, or give a
    // mutex where an event is needed.
    for (const Case& c : {
             Case{0, Record, TIME_ONESHOT},
             Case{1000001, Record, TIME_ONESHOT},
             Case{10, nullptr, TIME_ONESHOT},
             Case{10, nullptr, TIME_CALLBACK_EVENT_SET},
             Case{10, event, TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE},
             Case{10, Record, 0x8000},
             Case{10, reinterpret_cast<LPTIMECALLBACK>(mutex), TIME_CALLBACK_EVENT_SET},
         }) {
        EXPECT_EQ(timeSetEvent(c.delay, 1, c.callback, user, c.flags), 0u) << c.delay << " " << c.flags;
    }
    // The longest delay that is accepted, one millisecond below the refused 1000001.
    const UINT longest = timeSetEvent(1000000, 0, Record, user, TIME_PERIODIC);
    EXPECT_NE(longest, 0u);
    EXPECT_EQ(timeKillEvent(longest), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    // Zero, the timer killed just above and 0xFFFFFFFF all get the same error.
    for (UINT id : {0u, longest, 0xFFFFFFFFu})
        EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM)) << id;
    CloseHandle(mutex);

    TIMECAPS caps{};
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), static_cast<MMRESULT>(TIMERR_NOCANDO));
    // A structure size that is one byte short is refused.
    EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps - 1), static_cast<MMRESULT>(TIMERR_NOCANDO));
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(caps.wPeriodMax, 1000000u);
}

// Requests are counted by value and the smallest outstanding one applies, with 0 for none. After 5
// and 1 the period is 1, and ending the 1 brings back 5.
TEST(MMTimer, PeriodRequestsAreRecordedInPairs)
{
    EXPECT_EQ(timeBeginPeriod(0), static_cast<MMRESULT>(TIMERR_NOCANDO));
    EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOCANDO)) << "no begin";
    EXPECT_EQ(tqsim::TimerPeriod(), 0u);
    EXPECT_EQ(timeBeginPeriod(5), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(tqsim::TimerPeriod(), 1u);
    EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(tqsim::TimerPeriod(), 5u);
    EXPECT_EQ(timeEndPeriod(5), static_cast<MMRESULT>(TIMERR_NOERROR));
    // The only request for 5 has already ended, so this call has no partner left.
    EXPECT_EQ(timeEndPeriod(5), static_cast<MMRESULT>(TIMERR_NOCANDO));
    EXPECT_EQ(tqsim::TimerPeriod(), 0u);
}

// The clock isn't moved by hand here, so only the passing of real time can make the timer fire.
TEST(MMTimer, AOneShotIsPunctualInRealTime)
{
    Probe p;
    const DWORD start = timeGetTime();
    const auto realStart = std::chrono::steady_clock::now();
    ASSERT_NE(Start(p, 20, TIME_ONESHOT), 0u);
    // Generous bound: sanitizers and a loaded machine wake threads late, never early.
    ASSERT_EQ(WaitForSingleObject(p.fired, 1000), WAIT_OBJECT_0);
    EXPECT_GE(p.at.load() - start, 20u) << "not before its delay on the clock";
    // One millisecond of slack, because timeGetTime counts whole milliseconds. A start at 0.9
    // reads as 0, and the clock reads 20 after only 19.1 real milliseconds.
    EXPECT_GE(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(19));
}

TEST(MMTimer, ATimerRunsAcrossTheWrapOfTheTickCount)
{
    // The count starts at 0xFFFFFFF5, eleven milliseconds before it wraps to 0. Advancing it by 30
    // gives 19.
    tqsim::SetTickCount(0xFFFFFFFFu - 10);
    Probe p;
    const DWORD start = timeGetTime();
    ASSERT_NE(Start(p, 30, TIME_ONESHOT), 0u);
    tqsim::AdvanceClock(30);
    ASSERT_EQ(WaitForSingleObject(p.fired, kBound), WAIT_OBJECT_0);
    EXPECT_LT(p.at.load(), start) << "wrapped";
    // Unsigned subtraction stays right across the wrap: 19 - 0xFFFFFFF5 is 30 in 32 bits.
    EXPECT_GE(p.at.load() - start, 30u);
    EXPECT_LT(p.at.load() - start, 30u + kBound);
}

}  // namespace
