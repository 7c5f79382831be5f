// Message queues: retrieval order and filters, sending between threads, the message wait,
// timers and injected input.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <tqsim/tqsim.h>

#include "recorder.h"
#include "uithread.h"

namespace {

using tqtest::Recorder;
using tqtest::UiThread;

// Takes messages off the queue without dispatching them, so what was posted does not reach a
// window procedure. WM_QUIT is collected like the rest, since PeekMessageW does not stop at it.
std::vector<UINT> Drain(HWND filter = nullptr)
{
    std::vector<UINT> out;
    MSG m;
    while (PeekMessageW(&m, filter, 0, 0, PM_REMOVE))
        out.push_back(m.message);
    return out;
}

TEST(Queues, RetrievalOrderIsPostedInputQuitPaintTimer)
{
    Recorder r;
    HWND w = r.Create();
    // Queued in the opposite order of retrieval.
    SetTimer(w, 1, 10, nullptr);
    // Moves the simulated clock by one full period, so the timer is already due before anything
    // else is queued.
    tqsim::AdvanceClock(10);
    tqsim::InvalidateWindow(w);
    PostQuitMessage(3);
    tqsim::InjectKeyPress(w, 'A');
    PostMessageW(w, WM_USER, 0, 0);
    // A null window posts to the thread itself; Drain's null filter takes these as well as window
    // messages.
    PostMessageW(nullptr, WM_USER + 1, 0, 0);
    const std::vector<UINT> expected = {WM_USER, WM_USER + 1, WM_KEYDOWN, WM_KEYUP, WM_QUIT, WM_PAINT, WM_TIMER};
    EXPECT_EQ(Drain(), expected);
    EXPECT_TRUE(Drain().empty()) << "one WM_TIMER per period, one WM_PAINT per invalidation";
    // A further period makes the timer due once more, and nothing else is pending by now.
    tqsim::AdvanceClock(10);
    EXPECT_EQ(Drain(), std::vector<UINT>{WM_TIMER});
    KillTimer(w, 1);
    // Ten periods pass, but the timer is killed and must stay silent.
    tqsim::AdvanceClock(100);
    EXPECT_TRUE(Drain().empty());
}

TEST(Queues, MessagesSentFromOtherThreadsComeFirst)
{
    Recorder r;
    HWND w = r.Create();
    PostMessageW(w, WM_USER, 0, 0);
    // A non-zero id also tells the loop below that the sender has started.
    std::atomic<DWORD> tid{0};
    std::atomic<LRESULT> answer{0};
    std::thread sender([&] {
        tid = GetCurrentThreadId();
        answer = SendMessageW(w, WM_USER + 5, 0, 0);
    });
    while (!tid)
        std::this_thread::yield();
    // The sender must be blocked in SendMessageW before the peek, otherwise the peek could run
    // before there is anything to serve.
    ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(tid, 10000));
    r.onMessage = [](HWND, UINT message, WPARAM, LPARAM, bool* handled) -> LRESULT {
        *handled = message == WM_USER + 5;
        // InSendMessage is true only for a message sent by another thread, so 77 proves both that
        // the hook ran and where the message came from.
        return InSendMessage() ? 77 : 1;
    };
    MSG m;
    // The peek serves the sent message by calling the window procedure, but returns the posted
    // one, although that was queued first.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER);
    sender.join();
    EXPECT_EQ(answer.load(), 77) << "handled inside PeekMessageW, as a message from another thread";
    EXPECT_EQ(r.MessagesOf(w).back(), WM_USER + 5);
    EXPECT_FALSE(InSendMessage());
    // Removes the WM_USER that PM_NOREMOVE left, so it does not leak into a later test on this
    // thread.
    Drain();
}

TEST(Queues, Filters)
{
    Recorder r;
    HWND a = r.Create();
    HWND child = r.Create(a, WS_CHILD);
    HWND b = r.Create();
    // The posts go to b, the child, the thread and a, in that order, so each filter below has to
    // pass over messages queued earlier.
    PostMessageW(b, WM_USER + 1, 0, 0);
    PostMessageW(child, WM_USER + 2, 0, 0);
    PostMessageW(nullptr, WM_USER + 3, 0, 0);
    PostMessageW(a, WM_USER + 4, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, a, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 2u) << "a window filter takes its children's messages";
    ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 3u) << "(HWND)-1: the thread's own messages";
    // The range takes the message for a although WM_USER + 1 and + 2 are still ahead of it in the
    // queue.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 4, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 4u);
    PostQuitMessage(0);
    ASSERT_TRUE(PeekMessageW(&m, b, WM_USER + 9, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT)) << "WM_QUIT passes every filter";
    // What the filters did not take is still there, in posting order.
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    // PeekMessageW returns FALSE for an empty queue too, so the last error is what tells a bad
    // handle apart. GetMessageW reports it as -1.
    EXPECT_FALSE(PeekMessageW(&m, reinterpret_cast<HWND>(0x7777770), 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(GetMessageW(&m, reinterpret_cast<HWND>(0x7777770), 0, 0), -1);
}

TEST(Queues, GetMessageEndsWithTheQuitCode)
{
    std::atomic<int> code{-1};
    std::atomic<DWORD> tid{0};
    std::thread t([&] {
        MSG m;
        // Creates the queue before tid is published, so the posts below have somewhere to go.
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        tid = GetCurrentThreadId();
        // Comparing with > 0 ends the loop on both WM_QUIT, which gives 0, and an error, which
        // gives -1.
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        }
        code = static_cast<int>(m.wParam);
    });
    while (!tid)
        std::this_thread::yield();
    ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(tid, 10000));
    // An ordinary message goes first, to show that it keeps the loop running; the exit code then
    // travels in the wParam of WM_QUIT.
    PostThreadMessageW(tid, WM_USER, 0, 0);
    PostThreadMessageW(tid, WM_QUIT, 12, 0);
    t.join();
    EXPECT_EQ(code.load(), 12);
}

TEST(Queues, PostingToAThreadNeedsItsQueue)
{
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> tid{0};
    std::atomic<bool> useQueue{false};
    std::thread t([&] {
        // Published before the thread makes a queue. The thread then parks on go, so the first
        // post is certain to find none.
        tid = GetCurrentThreadId();
        WaitForSingleObject(go, INFINITE);
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        SetEvent(made);
        // Returns with the WM_USER posted below, which is what lets the thread end and the join
        // succeed.
        GetMessageW(&m, nullptr, 0, 0);
    });
    while (!tid)
        std::this_thread::yield();
    EXPECT_FALSE(PostThreadMessageW(tid, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    SetEvent(go);
    WaitForSingleObject(made, INFINITE);
    EXPECT_TRUE(PostThreadMessageW(tid, WM_USER, 0, 0));
    t.join();
    CloseHandle(go);
    CloseHandle(made);
}

TEST(MessageWait, WokenByAPostFromAnotherThread)
{
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    MSG m;
    // The queue must exist before the poster can post to this thread.
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    const DWORD me = GetCurrentThreadId();
    // Posting only after this thread blocks makes the test cover a real wake-up, not a message
    // that was already waiting.
    std::thread poster([&] {
        tqsim::WaitUntilThreadBlocks(me, 10000);
        PostThreadMessageW(me, WM_USER, 0, 0);
    });
    // Input is reported as the index after the last handle, so with one handle the result is
    // WAIT_OBJECT_0 + 1.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    poster.join();
    // Input that was looked at does not wake the wait again, unless asked for.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    // The message is still queued, but the peek has marked it as seen, so the wait times out.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &never, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
    // Only the kinds of the wake mask wake it.
    Drain();
    PostThreadMessageW(me, WM_USER, 0, 0);
    // A posted message is not key input, so it does not satisfy this mask. With no handles and a
    // zero timeout the call just polls.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_KEY), WAIT_TIMEOUT);
    // The handles come before the input.
    SetEvent(never);
    // The event is signalled while the post is still queued; the result names the handle.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    Drain();
    HANDLE bad = nullptr;
    // An invalid handle fails the call at once, even though the timeout is zero.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &bad, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    CloseHandle(never);
}

TEST(MessageWait, WokenByATimerFallingDue)
{
    Recorder r;
    HWND w = r.Create();
    SetTimer(w, 7, 500, nullptr);
    const DWORD me = GetCurrentThreadId();
    std::thread mover([&] {
        // The clock moves only once the wait has begun, so the timer falls due during the wait.
        tqsim::WaitUntilThreadBlocks(me, 10000);
        tqsim::AdvanceClock(500);
    });
    // With no handles, input is index 0, so this WAIT_OBJECT_0 means the timer and not an object.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_TIMER), WAIT_OBJECT_0);
    mover.join();
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.wParam, 7u);
}

TEST(Sending, ACrossThreadSendWaitsAndServesMessagesSentBack)
{
    // One recorder serves both windows, so the hook tells them apart by handle.
    Recorder r;
    HWND mine = r.Create();
    HWND theirs = nullptr;
    UiThread ui([&] { theirs = r.Create(); });
    // Their procedure sends back to our window while we wait for its answer.
    std::vector<BOOL> inSend;
    r.onMessage = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM, bool* handled) -> LRESULT {
        if (hwnd == theirs && message == WM_USER) {
            *handled = true;
            return SendMessageW(mine, WM_USER + 1, wParam, 0) + 1;
        }
        if (hwnd == mine && message == WM_USER + 1) {
            *handled = true;
            // Runs only on the test thread, which owns mine, so the vector needs no lock.
            inSend.push_back(InSendMessage());
            return static_cast<LRESULT>(wParam) * 10;
        }
        return 0;
    };
    // 4 goes to their thread, which sends it back here; mine answers 40 and their side adds 1.
    // This thread must serve that inner message while it waits, or the two would block each other
    // for good.
    EXPECT_EQ(SendMessageW(theirs, WM_USER, 4, 0), 41);
    EXPECT_EQ(r.MessagesOf(mine).back(), WM_USER + 1);
    EXPECT_EQ(SendMessageW(mine, WM_USER + 1, 2, 0), 20) << "same thread: a direct call";
    // The first call came from the other thread, the second from this one.
    EXPECT_EQ(inSend, (std::vector<BOOL>{TRUE, FALSE}));
}

TEST(Sending, ASendToAThreadThatEndsWithoutAnsweringGivesZero)
{
    Recorder r;
    HANDLE end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND w = nullptr;
    std::thread owner([&] {
        w = r.Create();
        SetEvent(made);
        WaitForSingleObject(end, INFINITE);  // never looks at its queue
    });
    WaitForSingleObject(made, INFINITE);
    std::atomic<DWORD> tid{0};
    // Starts at -1 so that the expected 0 must have come from SendMessageW.
    std::atomic<LRESULT> answer{-1};
    std::thread sender([&] {
        tid = GetCurrentThreadId();
        answer = SendMessageW(w, WM_USER, 0, 0);
    });
    while (!tid)
        std::this_thread::yield();
    // The send has to be pending before the owner is let go; sent later, it would merely meet a
    // window that no longer exists.
    ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(tid, 10000));
    SetEvent(end);
    // When the owning thread ends its window is destroyed, which releases the blocked sender.
    owner.join();
    sender.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(IsWindow(w));
    CloseHandle(end);
    CloseHandle(made);
}

TEST(Input, KeysTranslateAndCloseCommandsCloseTheWindow)
{
    Recorder r;
    HWND w = r.Create();
    tqsim::InjectKeyPress(w, 'Q');
    tqsim::InjectMouseClick(w, 3, 4);
    tqsim::InjectClose(w);
    // Drops the creation messages, so the log holds what the loop dispatches.
    r.Clear();
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    // A single dispatch yields all four: default processing turns the close command into WM_CLOSE,
    // which destroys the window, which sends the last two.
    const std::vector<UINT> expected = {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY};
    // The close command is a posted message, so it comes before the input still queued; the
    // window is gone before the keys reach it.
    EXPECT_EQ(r.MessagesOf(w), expected);
    EXPECT_FALSE(IsWindow(w));

    HWND v = r.Create();
    tqsim::InjectKeyPress(v, 'Q');
    tqsim::InjectMouseClick(v, 3, 4);
    r.Clear();
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    // TranslateMessage posts WM_CHAR while WM_KEYDOWN is in hand. Posted messages come before
    // input, so it arrives ahead of the WM_KEYUP already queued.
    const std::vector<UINT> typed = {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONUP};
    EXPECT_EQ(r.MessagesOf(v), typed);
    const auto log = r.Log();
    // Entry 1 is WM_CHAR, in lower case because no Shift is held. Entry 3 is the button press,
    // with x in the low word and y in the high word.
    EXPECT_EQ(log[1].wParam, static_cast<WPARAM>(u'q'));
    EXPECT_EQ(log[3].lParam, MAKELONG(3, 4));
}

TEST(Timers, ThreadTimersAndTimerProcedures)
{
    // A timer procedure is a plain function with no context argument, and a local struct can use
    // only the static locals around it, so the counter is static.
    static std::atomic<int> calls{0};
    struct P {
        static void Proc(HWND, UINT message, UINT_PTR, DWORD)
        {
            if (message == WM_TIMER)
                ++calls;
        }
    };
    // Without a window the id argument is not used; the system picks one and returns it.
    const UINT_PTR id = SetTimer(nullptr, 0, 20, &P::Proc);
    ASSERT_NE(id, 0u);
    tqsim::AdvanceClock(20);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.wParam, id);
    // The message has no window, so dispatching it calls the timer procedure directly.
    DispatchMessageW(&m);
    EXPECT_EQ(calls.load(), 1);
    // A posted WM_TIMER that names a procedure nobody gave SetTimer calls nothing.
    Recorder r;
    HWND w = r.Create();
    PostMessageW(w, WM_TIMER, 99, reinterpret_cast<LPARAM>(&P::Proc));
    ASSERT_TRUE(PeekMessageW(&m, w, 0, 0, PM_REMOVE));
    DispatchMessageW(&m);
    // Still 1 from the real timer. The posted message went to the window procedure, as the log
    // shows next.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(r.MessagesOf(w).back(), static_cast<UINT>(WM_TIMER));
    EXPECT_TRUE(KillTimer(nullptr, id));
    // The first call removed the timer, so a second finds nothing to kill.
    EXPECT_FALSE(KillTimer(nullptr, id));
}

}  // namespace
