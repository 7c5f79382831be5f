// The key state of a thread: what GetKeyState reads as the thread takes key input, and the keys a
// test holds on a thread.
#include <iterator>
#include <mutex>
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

// The high bit of the SHORT means down, which makes it negative. The toggle bit alone reads as 1
// and does not count as down.
bool Down(int vk)
{
    return GetKeyState(vk) < 0;
}

// Runs f on a new thread with a queue of its own, so that no key state of another test is there.
template <class F>
void OnFreshThread(F f)
{
    // Capturing f by reference is fine because the join keeps it alive until the thread ends. A
    // failed ASSERT inside f leaves f alone, not the calling test.
    std::thread([&f] {
        MSG m;
        // The first peek gives the thread its message queue, and with it the key state under test.
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        f();
    }).join();
}

// A window on a thread of its own whose procedure answers WM_USER with GetKeyState(wParam), read
// on that thread.
class KeyThread {
public:
    explicit KeyThread(Recorder& r) : m_Ui([&] { m_Window = r.Create(); }) {}
    DWORD Tid() const { return m_Ui.Tid(); }
    // GetKeyState reads the state of the calling thread, so the question is sent to the window's
    // own thread. The cast back to SHORT keeps the sign: a held, toggled key travels as -127 and
    // is still negative here.
    SHORT State(int vk) { return static_cast<SHORT>(SendMessageW(m_Window, WM_USER, static_cast<WPARAM>(vk), 0)); }

    // Install this before creating a KeyThread on the recorder, since the window threads read the
    // hook without a lock.
    static void Answer(Recorder& r)
    {
        r.onMessage = [](HWND, UINT message, WPARAM wParam, LPARAM, bool* handled) -> LRESULT {
            if (message != WM_USER)
                return 0;
            *handled = true;
            return GetKeyState(static_cast<int>(wParam));
        };
    }

private:
    // Must be declared before m_Ui. Members are initialised in order, and this null would
    // otherwise overwrite the handle that the new thread stores.
    HWND m_Window = nullptr;
    UiThread m_Ui;
};

TEST(KeyState, ChangesWhenTheThreadTakesKeyInput)
{
    // Peek leaves the message queued, while the other two remove it.
    enum class Take { Peek, PeekRemove, Get };
    const struct {
        const char* name;
        bool inject;  // as input, otherwise posted
        UINT message;
        UINT vk;
        Take take;
        bool down;
    } cases[] = {
        {"queued and peeked, not taken", true, WM_KEYDOWN, 'A', Take::Peek, false},
        {"taken by PeekMessageW", true, WM_KEYDOWN, 'A', Take::PeekRemove, true},
        {"taken by GetMessageW", true, WM_KEYDOWN, VK_F6, Take::Get, true},
        {"system key taken", true, WM_SYSKEYDOWN, VK_MENU, Take::PeekRemove, true},
        {"posted, not input", false, WM_KEYDOWN, 'A', Take::PeekRemove, false},
    };
    // A fresh thread per case matters: the second case leaves 'A' down, which would spoil the last
    // one, where 'A' must stay up.
    for (const auto& c : cases) {
        OnFreshThread([&] {
            Recorder r;
            HWND w = r.Create();
            if (c.inject)
                ASSERT_TRUE(tqsim::InjectInput(w, c.message, c.vk, 1));
            else
                ASSERT_TRUE(PostMessageW(w, c.message, c.vk, 1));
            EXPECT_FALSE(Down(static_cast<int>(c.vk))) << c.name << ": not down while only queued";
            MSG m{};
            if (c.take == Take::Get)
                ASSERT_GT(GetMessageW(&m, nullptr, 0, 0), 0);
            else
                ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, c.take == Take::Peek ? PM_NOREMOVE : PM_REMOVE));
            // Confirms that the key message itself was retrieved, so an unchanged key state cannot
            // be blamed on an empty queue.
            EXPECT_EQ(m.message, c.message) << c.name;
            EXPECT_EQ(Down(static_cast<int>(c.vk)), c.down) << c.name;
            DestroyWindow(w);
        });
    }
}

TEST(KeyState, FollowsTheMessageLoopInMessageOrder)
{
    // One key message together with the key states its window procedure read while handling it.
    struct Seen {
        UINT message;
        WPARAM vk;
        bool keyDown;
        bool controlDown;
        bool operator==(const Seen& o) const
        {
            return message == o.message && vk == o.vk && keyDown == o.keyDown && controlDown == o.controlDown;
        }
    };
    Recorder r;
    std::mutex lock;
    std::vector<Seen> seen;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Runs on the UI thread. It leaves handled false, so the messages still get default
    // processing.
    r.onMessage = [&](HWND, UINT message, WPARAM wParam, LPARAM, bool*) -> LRESULT {
        if (message == WM_KEYDOWN || message == WM_KEYUP) {
            std::lock_guard<std::mutex> g(lock);
            seen.push_back(Seen{message, wParam, Down(static_cast<int>(wParam)), Down(VK_CONTROL)});
            // The release of B is the last message queued, so the event means that seen is
            // complete.
            if (message == WM_KEYUP && wParam == 'B')
                SetEvent(done);
        }
        return 0;
    };
    // w, seen and the lock are declared before ui, so they outlive the thread that uses them.
    HWND w = nullptr;
    UiThread ui([&] { w = r.Create(); });
    // Control+A, then B, all queued before the loop takes any of it.
    ASSERT_TRUE(tqsim::InjectInput(w, WM_KEYDOWN, VK_CONTROL, 1));
    ASSERT_TRUE(tqsim::InjectKeyPress(w, 'A'));
    // The lParam of a key release: repeat count 1 with the previous-state and transition bits, 30
    // and 31, set.
    ASSERT_TRUE(tqsim::InjectInput(w, WM_KEYUP, VK_CONTROL, static_cast<LPARAM>(0xC0000001u)));
    ASSERT_TRUE(tqsim::InjectKeyPress(w, 'B'));
    ASSERT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    CloseHandle(done);
    // The state must match the message being handled, not the end of the queue. Control reads down
    // through both 'A' messages, though its release is already queued, and up again for 'B'.
    const std::vector<Seen> expected = {
        {WM_KEYDOWN, VK_CONTROL, true, true}, {WM_KEYDOWN, 'A', true, true},  {WM_KEYUP, 'A', false, true},
        {WM_KEYUP, VK_CONTROL, false, false}, {WM_KEYDOWN, 'B', true, false}, {WM_KEYUP, 'B', false, false},
    };
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(seen, expected);
}

TEST(KeyState, TogglesOnEachPressAndSidesAddUp)
{
    // The steps build on each other and must stay in order. 0xFF81 is down with the toggle on,
    // 0xFF80 down with it off, 1 and 0 the same for a released key. For 'A', the first press turns
    // the toggle on, the release leaves 1, the second press turns it off and the release leaves 0.
    const struct {
        UINT vk;
        bool down;
        int read;
        SHORT expected;
    } steps[] = {
        {'A', true, 'A', static_cast<SHORT>(0xFF81u)},
        {'A', true, 'A', static_cast<SHORT>(0xFF81u)},  // a repeat does not toggle
        {'A', false, 'A', 1},
        {'A', true, 'A', static_cast<SHORT>(0xFF80u)},
        {'A', false, 'A', 0},
        {VK_LSHIFT, true, VK_SHIFT, static_cast<SHORT>(0xFF81u)},
        {VK_RSHIFT, true, VK_SHIFT, static_cast<SHORT>(0xFF81u)},
        {VK_LSHIFT, false, VK_SHIFT, static_cast<SHORT>(0xFF81u)},  // the right one is still down
        {VK_RSHIFT, false, VK_SHIFT, 1},
        {VK_RCONTROL, true, VK_CONTROL, static_cast<SHORT>(0xFF81u)},
        {VK_CONTROL, false, VK_RCONTROL, 1},  // the generic key lets go of both sides
    };
    OnFreshThread([&] {
        // The thread sets its own state, so GetKeyState can read each step back directly.
        const DWORD me = GetCurrentThreadId();
        for (size_t i = 0; i < std::size(steps); ++i) {
            ASSERT_TRUE(tqsim::SetThreadKeyState(me, steps[i].vk, steps[i].down));
            EXPECT_EQ(GetKeyState(steps[i].read), steps[i].expected) << "step " << i;
        }
    });

    // A key message for a generic key names its side.
    const struct {
        UINT down, up;
        UINT vk;
        LPARAM flags;
        int side, otherSide;
    } messages[] = {
        {WM_KEYDOWN, WM_KEYUP, VK_CONTROL, 1 << 24, VK_RCONTROL, VK_LCONTROL},
        {WM_KEYDOWN, WM_KEYUP, VK_CONTROL, 0x1D << 16, VK_LCONTROL, VK_RCONTROL},
        {WM_KEYDOWN, WM_KEYUP, VK_SHIFT, 0x36 << 16, VK_RSHIFT, VK_LSHIFT},
        {WM_KEYDOWN, WM_KEYUP, VK_SHIFT, 0x2A << 16, VK_LSHIFT, VK_RSHIFT},
        {WM_SYSKEYDOWN, WM_SYSKEYUP, VK_MENU, (1 << 24) | (0x38 << 16), VK_RMENU, VK_LMENU},
    };
    for (const auto& c : messages) {
        OnFreshThread([&] {
            Recorder r;
            HWND w = r.Create();
            MSG m;
            // The low word of lParam is the repeat count, hence the 1.
            ASSERT_TRUE(tqsim::InjectInput(w, c.down, c.vk, c.flags | 1));
            ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
            // The generic key and the named side go down together, while the opposite side must
            // stay up.
            EXPECT_TRUE(Down(static_cast<int>(c.vk)) && Down(c.side) && !Down(c.otherSide)) << "side " << c.side;
            ASSERT_TRUE(tqsim::InjectInput(w, c.up, c.vk, c.flags | static_cast<LPARAM>(0xC0000001u)));
            ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
            EXPECT_FALSE(Down(static_cast<int>(c.vk)) || Down(c.side)) << "side " << c.side;
            DestroyWindow(w);
        });
    }
}

TEST(KeyState, KeysHeldOnAThreadAreThatThreadsOnly)
{
    // Declared outside the block so that it outlives both window threads, whose messages it
    // records.
    Recorder r;
    KeyThread::Answer(r);
    DWORD gone = 0;
    {
        KeyThread one(r), two(r);
        // VK_LCONTROL is set but VK_CONTROL is read back below, so the side must show in the
        // generic key too.
        for (UINT vk : {static_cast<UINT>('A'), VK_LCONTROL, VK_F6})
            ASSERT_TRUE(tqsim::SetThreadKeyState(one.Tid(), vk, true));
        ASSERT_TRUE(tqsim::SetThreadKeyState(two.Tid(), 'A', true));
        EXPECT_LT(one.State('A'), 0);
        EXPECT_LT(one.State(VK_CONTROL), 0);
        EXPECT_LT(one.State(VK_F6), 0);
        EXPECT_FALSE(Down('A') || Down(VK_F6)) << "the thread that set them holds nothing";
        EXPECT_GE(two.State(VK_F6), 0);

        tqsim::ReleaseAllKeys(one.Tid());
        // Exactly 1, not merely non-negative: the down bit is gone and the toggle from the single
        // press remains.
        EXPECT_EQ(one.State('A'), 1) << "let go, the toggle stays";
        EXPECT_EQ(one.State(VK_CONTROL), 1);
        EXPECT_EQ(one.State(VK_LCONTROL), 1);
        EXPECT_EQ(one.State(VK_F6), 1);
        EXPECT_LT(two.State('A'), 0) << "another thread's keys stay held";
        // Saved now, because the block's end finishes the thread and the id is needed to ask about
        // it afterwards.
        gone = one.Tid();
    }
    // The state went with the thread's queue; keys outside 1..255 are refused.
    EXPECT_FALSE(tqsim::SetThreadKeyState(gone, 'A', true));
    // Zero and 0x100 are the values just outside the valid range at either end.
    EXPECT_FALSE(tqsim::SetThreadKeyState(GetCurrentThreadId(), 0, true));
    EXPECT_FALSE(tqsim::SetThreadKeyState(GetCurrentThreadId(), 0x100, true));
    EXPECT_EQ(GetKeyState(0x100), 0);
}

}  // namespace
