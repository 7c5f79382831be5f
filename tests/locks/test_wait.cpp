// The message-pumping wait: what it dispatches, holds back, defers and posts again, in which
// order, and what it answers.
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tqcom/tqlock.h>
#include <tqsim/tqsim.h>

#include "Platform/tests/window/recorder.h"

namespace {

using tqtest::Recorder;

constexpr UINT kSignal = WM_APP + 1;   // the procedure sets the wait's event
constexpr UINT kAdvance = WM_APP + 2;  // the procedure moves the clock by wParam
constexpr UINT kObserve = WM_APP + 3;  // the procedure notes the current cursor
constexpr UINT kDestroy = WM_APP + 4;  // the procedure destroys the window in wParam
// The fixture's procedure sets the event only for this timer id.
constexpr UINT_PTR kSignalTimer = 100;
// WAIT_FAILED has this value too, so the result alone does not tell a time-out from a failed wait.
constexpr DWORD kTimedOut = 0xFFFFFFFF;

using WaitFunction = std::function<DWORD(const HANDLE*, DWORD, DWORD)>;

// One way to call the wait, with the mode it stands for. Tests that loop over kForms take their
// expectations from discard and name the form in failures.
struct Form {
    const char* name;
    bool discard;
    WaitFunction wait;
};

// Both modes, and the two other names of the discarding form.
const Form kForms[] = {
    {"keep input", false, [](const HANDLE* h, DWORD n, DWORD t) { return tqWaitWithMessageLoop(h, n, t, false); }},
    {"discard input", true, [](const HANDLE* h, DWORD n, DWORD t) { return tqWaitWithMessageLoop(h, n, t, true); }},
    {"DiscardInput", true, tqWaitWithMessageLoopDiscardInput},
    {"PumpAll", true, tqWaitWithMessageLoopPumpAll},
};

// Two windows report to one recorder, and the window procedure turns posted messages into actions.
// A test thus scripts what happens during a wait by the order in which it posts: set the event,
// move the clock, note the cursor or destroy a window.
class PumpingWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = r.Create();
        other = r.Create();
        SetActiveWindow(w);
        // A manual-reset event stays set after a wait has seen it, so tests that wait again on a
        // fresh signal call ResetEvent first.
        e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        r.onMessage = [this](HWND, UINT message, WPARAM wParam, LPARAM, bool* handled) -> LRESULT {
            switch (message) {
            case kSignal:
                SetEvent(e);
                break;
            case kAdvance:
                tqsim::AdvanceClock(static_cast<DWORD>(wParam));
                break;
            case kObserve:
                cursors.push_back(GetCursor());
                break;
            case kDestroy:
                DestroyWindow(reinterpret_cast<HWND>(wParam));
                break;
            case WM_TIMER:
                if (wParam == kSignalTimer) {
                    // The timer would otherwise come due every 10 ms and show up in later records.
                    KillTimer(w, kSignalTimer);
                    SetEvent(e);
                }
                break;
            case WM_CLOSE:
                *handled = true;  // kept open, to see what comes after
                break;
            default:
                break;
            }
            return 0;
        };
        // Drops what creating and activating the windows recorded, so a test starts with an empty
        // record.
        r.Clear();
    }
    void TearDown() override
    {
        CloseHandle(e);
        // A test may have changed the cursor, and the cursor tests expect to start from the arrow.
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    }

    // Sets the event once everything queued before it was looked at: timers come last.
    void SignalAfterTheQueue()
    {
        // The clock is moved by hand, so the timer is already due when the wait begins. WM_TIMER
        // is handed out only when no posted message is left, so the signal comes after the rest.
        SetTimer(w, kSignalTimer, 10, nullptr);
        tqsim::AdvanceClock(10);
    }
    // What the window procedures saw, then empties the record.
    std::vector<UINT> Seen(HWND hwnd)
    {
        // Clearing empties the record for both windows, not just for the one asked about.
        std::vector<UINT> out = r.MessagesOf(hwnd);
        r.Clear();
        return out;
    }
    // Dispatches what is queued now; the record then holds what arrived after the wait.
    void Pump()
    {
        // Messages are not translated here, so a key press that was posted again yields no extra
        // WM_CHAR.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    }

    Recorder r;
    HWND w = nullptr;
    HWND other = nullptr;
    HANDLE e = nullptr;
    std::vector<HCURSOR> cursors;
    // Registering the same text gives the same number everywhere, so this equals the message the
    // wait sends in place of WM_CLOSE.
    const UINT customClose = RegisterWindowMessageW(u"TQ:VEX:CustomClose");
};

TEST_F(PumpingWait, AnAlreadySignalledHandleReturnsZeroWithNothingDispatched)
{
    // Set once for all forms, since a manual-reset event is not used up by a wait.
    SetEvent(e);
    PostMessageW(w, WM_USER, 0, 0);
    for (const Form& f : kForms) {
        EXPECT_EQ(f.wait(&e, 1, INFINITE), 0u) << f.name;
        EXPECT_TRUE(Seen(w).empty()) << f.name;
    }
    MSG m;
    // The peek leaves the message in place; it shows that the wait did not take it out of the
    // queue.
    EXPECT_TRUE(PeekMessageW(&m, w, WM_USER, WM_USER, PM_NOREMOVE)) << "still queued";
}

TEST_F(PumpingWait, AKeyPressArrivesAfterTheWaitBehindWhatWasDeferredBeforeIt)
{
    for (const Form& f : kForms) {
        ResetEvent(e);
        // The click is queued before the key press, and this order must survive the wait: in the
        // keeping mode the button messages come first, then the key messages.
        tqsim::InjectMouseClick(w, 1, 2);
        tqsim::InjectKeyPress(w, 'K');
        SignalAfterTheQueue();
        EXPECT_EQ(f.wait(&e, 1, INFINITE), 0u) << f.name;
        EXPECT_EQ(Seen(w), std::vector<UINT>{WM_TIMER}) << f.name << ": no window sees the input during the wait";
        Pump();
        std::vector<UINT> after = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP};
        if (f.discard)
            after.resize(2);  // the key press is lost; client mouse input is kept in both modes
        EXPECT_EQ(Seen(w), after) << f.name;
    }
}

TEST_F(PumpingWait, HeldBackInputOfEveryKindIsPostedAgainInArrivalOrder)
{
    // This registered message is held back like input, although it is not a keyboard or mouse
    // message.
    const UINT root = RegisterWindowMessageW(u"TQ:VEX:RootDispatchMsg");
    const std::vector<UINT> input = {WM_NCLBUTTONDOWN, WM_IME_STARTCOMPOSITION, WM_IME_CHAR, WM_CHAR,
                                     WM_SYSCOMMAND, root, WM_MOUSEWHEEL};
    // WM_SYSCOMMAND is held back only for SC_KEYMENU. The SC_MINIMIZE posted below goes to the
    // window during the wait, which is why the first record has one WM_SYSCOMMAND and the second
    // has the other.
    for (UINT m : input)
        PostMessageW(w, m, m == WM_SYSCOMMAND ? SC_KEYMENU : 0, 0);
    PostMessageW(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);  // other system commands are dispatched
    PostMessageW(w, kSignal, 0, 0);
    EXPECT_EQ(tqWaitWithMessageLoop(&e, 1, INFINITE, false), 0u);
    EXPECT_EQ(Seen(w), (std::vector<UINT>{WM_SYSCOMMAND, kSignal}));
    Pump();
    EXPECT_EQ(Seen(w), input);
}

TEST_F(PumpingWait, WmCloseReachesTheWindowAtOnceAsCustomCloseAndAgainAfter)
{
    PostMessageW(w, WM_CLOSE, 0, 0);
    PostMessageW(w, kSignal, 0, 0);
    EXPECT_EQ(tqWaitWithMessageLoop(&e, 1, INFINITE, false), 0u);
    // The window hears of the close request during the wait under the custom message, and the pump
    // afterwards brings that message once more, never WM_CLOSE itself.
    EXPECT_EQ(Seen(w), (std::vector<UINT>{customClose, kSignal}));
    Pump();
    EXPECT_EQ(Seen(w), std::vector<UINT>{customClose});

    // With input discarded the close request goes through unchanged, once.
    ResetEvent(e);
    PostMessageW(w, WM_CLOSE, 0, 0);
    PostMessageW(w, kSignal, 0, 0);
    EXPECT_EQ(tqWaitWithMessageLoop(&e, 1, INFINITE, true), 0u);
    // The fixture marks WM_CLOSE as handled, so the window survives to receive kSignal. Nothing
    // was put aside, and the pump finds nothing.
    EXPECT_EQ(Seen(w), (std::vector<UINT>{WM_CLOSE, kSignal}));
    Pump();
    EXPECT_TRUE(Seen(w).empty());
}

TEST_F(PumpingWait, PaintAndTimersAreDispatchedDuringTheWait)
{
    // No paint message is posted: an invalid window gets WM_PAINT once the posted messages are
    // through, here ahead of the timer.
    tqsim::InvalidateWindow(w);
    SignalAfterTheQueue();
    EXPECT_EQ(tqWaitWithMessageLoop(&e, 1, INFINITE, false), 0u);
    EXPECT_EQ(Seen(w), (std::vector<UINT>{WM_PAINT, WM_TIMER}));
}

TEST_F(PumpingWait, AQuitRequestIsIssuedAgainAfterTheWaitUnlessInputIsDiscarded)
{
    for (const Form& f : kForms) {
        ResetEvent(e);
        // The wait meets WM_QUIT while it pumps and goes on until the event is set. The exit code
        // 7 shows that the request issued afterwards is the same one.
        PostQuitMessage(7);
        SignalAfterTheQueue();
        EXPECT_EQ(f.wait(&e, 1, INFINITE), 0u) << f.name;
        MSG m;
        // PM_REMOVE takes the request away, so the next form does not start with a quit pending.
        const bool quit = PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && m.message == WM_QUIT;
        EXPECT_EQ(quit, !f.discard) << f.name;
        if (quit) {
            EXPECT_EQ(m.wParam, 7u);
        }
    }
}

TEST_F(PumpingWait, HeldBackMessagesOfAWindowDestroyedDuringTheWaitAreDropped)
{
    // Both messages are put aside before kDestroy is dispatched, so their window is gone by the
    // time they would be posted again.
    PostMessageW(other, WM_KEYDOWN, 'X', 0);
    PostMessageW(other, WM_LBUTTONDOWN, 0, 0);
    PostMessageW(w, kDestroy, reinterpret_cast<WPARAM>(other), 0);
    PostMessageW(w, kSignal, 0, 0);
    EXPECT_EQ(tqWaitWithMessageLoop(&e, 1, INFINITE, false), 0u);
    EXPECT_FALSE(IsWindow(other));
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(PumpingWait, HeldBackMessagesOfTheThreadArePostedToTheThreadAgain)
{
    const UINT root = RegisterWindowMessageW(u"TQ:VEX:RootDispatchMsg");
    PostThreadMessageW(GetCurrentThreadId(), root, 5, 6);
    PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, 'T', 0);
    PostMessageW(w, kSignal, 0, 0);
    EXPECT_EQ(tqWaitWithMessageLoop(&e, 1, INFINITE, false), 0u);
    MSG m;
    // A window handle of -1 restricts the peek to messages posted to the thread itself, which
    // shows that they came back without a window and in their old order, with both parameters
    // intact.
    ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, root);
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_EQ(m.lParam, 6);
    ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
}

TEST_F(PumpingWait, TimeOutZeroWithNothingSignalledReturnsAtOnce)
{
    EXPECT_EQ(tqWaitWithMessageLoop(&e, 1, 0, false), kTimedOut);
    // Without any handle a zero time-out also returns at once.
    EXPECT_EQ(tqWaitWithMessageLoop(nullptr, 0, 0, true), kTimedOut);
}

TEST_F(PumpingWait, ATimeOutIsCountedInTicksModulo2To32)
{
    // The second start lies 16 ticks before the wrap. After 40 ms the count reads 0x18, and 0x18 -
    // 0xFFFFFFF0 is still 40 in 32 bits; comparing with an end time instead would go wrong there.
    for (DWORD start : {0x1000u, 0xFFFFFFF0u}) {
        tqsim::SetTickCount(start);
        for (int i = 0; i < 4; ++i)
            PostMessageW(w, kAdvance, 40, 0);
        EXPECT_EQ(tqWaitWithMessageLoop(nullptr, 0, 100, false), kTimedOut);
        // 40, 80 and 120 ms: the third exceeds the time-out; the fourth is not reached.
        EXPECT_EQ(Seen(w).size(), 3u) << std::hex << start;
        // Dispatches the fourth message that the wait left queued, so it cannot count in the next
        // round.
        Pump();
        r.Clear();
    }
}

TEST_F(PumpingWait, WithNoHandlesItPumpsUntilTheTimeOut)
{
    // This replaces the fixture's procedure. Each dispatched timer moves the clock by 40 ms, which
    // makes the 10 ms timer due again, so the wait feeds itself: 40, 80, then 120 ms, past the
    // time-out of 100 after three timers.
    r.onMessage = [](HWND hwnd, UINT message, WPARAM, LPARAM, bool*) -> LRESULT {
        if (message == WM_TIMER)
            tqsim::AdvanceClock(40);
        return 0;
    };
    SetTimer(w, 1, 10, nullptr);
    // Makes the first timer due before the wait starts; with nothing to dispatch, the clock would
    // stand still.
    tqsim::AdvanceClock(10);
    EXPECT_EQ(tqWaitWithMessageLoop(nullptr, 0, 100, true), kTimedOut);
    EXPECT_EQ(Seen(w), (std::vector<UINT>{WM_TIMER, WM_TIMER, WM_TIMER}));
    KillTimer(w, 1);
}

TEST_F(PumpingWait, ATimeOutWhileBlockedReturnsAllOnes)
{
    const DWORD me = GetCurrentThreadId();
    // The clock moves only once this thread is blocked, so the time-out is found by the blocked
    // wait itself and not between two messages. Exactly 5000 ms is enough to end it.
    std::thread mover([me] {
        tqsim::WaitUntilThreadBlocks(me, 10000);
        tqsim::AdvanceClock(5000);
    });
    EXPECT_EQ(tqWaitWithMessageLoop(&e, 1, 5000, false), kTimedOut);
    mover.join();
}

TEST_F(PumpingWait, AnAbandonedMutexGives0x80PlusItsIndex)
{
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    // The thread ends while it owns the mutex, which abandons it. The join makes sure of this
    // before the wait.
    std::thread([m] { WaitForSingleObject(m, INFINITE); }).join();
    HANDLE handles[] = {e, m};
    // The mutex has index 1, so the answer is 0x80 + 1 = 0x81. The caller owns it all the same,
    // hence the ReleaseMutex; the next wait then gives the plain index 1.
    EXPECT_EQ(tqWaitWithMessageLoop(handles, 2, INFINITE, false), 0x81u);
    ReleaseMutex(m);
    EXPECT_EQ(tqWaitWithMessageLoop(handles, 2, INFINITE, false), 1u);
    ReleaseMutex(m);
    CloseHandle(m);
    // A null handle makes the wait fail at once despite the infinite time-out.
    HANDLE bad[] = {e, nullptr};
    EXPECT_EQ(tqWaitWithMessageLoop(bad, 2, INFINITE, false), kTimedOut) << "a failed wait reads as a time-out";
}

TEST_F(PumpingWait, TheBusyCursorAppearsOnlyAfterOneSecond)
{
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    for (const Form& f : kForms) {
        ResetEvent(e);
        cursors.clear();
        // The discarding forms show the plain wait cursor, the others the arrow with the busy
        // sign.
        HCURSOR busy = LoadCursorW(nullptr, f.discard ? IDC_WAIT : IDC_APPSTARTING);
        // Three clicks, each followed by a look at the cursor where it matters: the first comes
        // before a second has passed, the second goes to a window that is not active, and only the
        // third, late and on the active window, brings the busy cursor.
        PostMessageW(w, WM_LBUTTONDOWN, 0, 0);
        PostMessageW(w, kObserve, 0, 0);
        PostMessageW(w, kAdvance, 1001, 0);
        PostMessageW(other, WM_LBUTTONDOWN, 0, 0);  // not the active window
        PostMessageW(w, kObserve, 0, 0);
        PostMessageW(w, WM_LBUTTONDOWN, 0, 0);
        PostMessageW(w, kObserve, 0, 0);
        PostMessageW(w, kSignal, 0, 0);
        EXPECT_EQ(f.wait(&e, 1, INFINITE), 0u);
        EXPECT_EQ(cursors, (std::vector<HCURSOR>{arrow, arrow, busy})) << f.name;
        EXPECT_EQ(GetCursor(), arrow) << f.name << ": the arrow comes back";
        Pump();
    }
}

TEST_F(PumpingWait, TheArrowComesBackWhenThePassFindsTheTimeOut)
{
    PostMessageW(w, kAdvance, 1001, 0);
    PostMessageW(w, WM_LBUTTONDOWN, 0, 0);
    PostMessageW(w, kObserve, 0, 0);
    // 1001 ms is past the second but within the time-out of 2000. These 5000 more exceed it, so
    // the wait ends before the last kObserve and just one cursor is noted, the busy one.
    PostMessageW(w, kAdvance, 5000, 0);
    PostMessageW(w, kObserve, 0, 0);
    EXPECT_EQ(tqWaitWithMessageLoop(&e, 1, 2000, false), kTimedOut);
    ASSERT_EQ(cursors.size(), 1u);
    EXPECT_EQ(cursors[0], LoadCursorW(nullptr, IDC_APPSTARTING));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

// Under a double-byte code page a lead byte takes its trail byte along.
TEST_F(PumpingWait, ALeadByteTakesItsTrailByteAlong)
{
    ASSERT_TRUE(tqsim::SetAnsiCodePage(932));
    ASSERT_TRUE(IsDBCSLeadByte(0x82));
    // 0x82 is a lead byte in code page 932. Its trail byte 0xA0 is queued behind a click, and
    // posting the messages again in plain arrival order would put the click between the two halves
    // of one character.
    PostMessageW(w, WM_CHAR, 0x82, 0);
    PostMessageW(w, WM_LBUTTONDOWN, 0, 0);
    PostMessageW(w, WM_CHAR, 0xA0, 0);
    PostMessageW(w, kSignal, 0, 0);
    EXPECT_EQ(tqWaitWithMessageLoop(&e, 1, INFINITE, false), 0u);
    Pump();
    // The record is not emptied between the wait and the pump, so kSignal from the wait comes
    // first, then both bytes together, then the click.
    EXPECT_EQ(Seen(w), (std::vector<UINT>{kSignal, WM_CHAR, WM_CHAR, WM_LBUTTONDOWN}));
    // Puts a single-byte code page back, so that tests run after this one do not pair bytes.
    tqsim::SetAnsiCodePage(1252);
}

}  // namespace
