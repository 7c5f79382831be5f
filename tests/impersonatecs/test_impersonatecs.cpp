// The hand-off lock with real threads: ownership in arrival order, re-entry by thread identity, a
// waiter that locks again from a message it dispatches, what a wait does with user input, stray
// unlocks, a wait without its wake-up event, and many threads at once.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>
#include <tqsim/tqsim.h>

#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Styles/ImpersonateCS.h>
#include <Utility/vxwDiagnostics.h>

#include "actor.h"

namespace {

using namespace std::chrono_literals;
using threadtest::Actor;
using threadtest::Eventually;
using threadtest::Finishes;
using threadtest::StillWaiting;

// A window whose messages go to a function of the test; made and destroyed on its owner thread.
class TestWindow {
public:
    using Handler = std::function<void(UINT message, WPARAM wParam)>;

    explicit TestWindow(Handler handler) : m_Handler(std::move(handler))
    {
        static const ATOM registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &Proc;
            wc.lpszClassName = kClass;
            return RegisterClassW(&wc);
        }();
        EXPECT_NE(0, registered);
        m_Hwnd = CreateWindowExW(0, kClass, u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(nullptr, m_Hwnd);
        SetWindowLongPtrW(m_Hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~TestWindow() { DestroyWindow(m_Hwnd); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Handle() const { return m_Hwnd; }

private:
    static constexpr const char16_t* kClass = u"ImpersonateCSTestWindow";

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && self->m_Handler)
            self->m_Handler(message, wParam);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    Handler m_Handler;
    HWND m_Hwnd = nullptr;
};

constexpr UINT kLockAgain = WM_APP + 1;
constexpr UINT_PTR kDrainTimer = 7;

uint32_t LogicalID()
{
    uint32_t id = 0;
    EXPECT_EQ(S_OK, vxwGetCurrentThreadID(&id));
    return id;
}

// Failure reports go to the assertion log; every test ends with none it did not take.
class ImpersonateCSTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vxwSetSuppressAsserts(0);
        vxwSetLogAsserts(1);
        vxwSetTraceLevel(1);
        vxwClearAssertStatus();
    }
    void TearDown() override
    {
        EXPECT_TRUE(TakeReports().empty());
        vxwSetTraceLevel(0);
    }
    static std::vector<tq::wstring> TakeReports()
    {
        BSTR* texts = nullptr;
        uint32_t count = 0;
        std::vector<tq::wstring> out;
        if (vxwGetAssertLogStatus(1, &texts, &count) != S_OK)
            return out;
        for (uint32_t i = 0; i < count; ++i) {
            out.emplace_back(texts[i]);
            SysFreeString(texts[i]);
        }
        CoTaskMemFree(texts);
        return out;
    }
    static void ExpectFree(const CvxwImpersonateCS& lock)
    {
        EXPECT_EQ(0u, lock.GetOwnerThreadID());
        EXPECT_EQ(0u, lock.GetLockCount());
        EXPECT_EQ(0u, lock.GetWaiterCount());
    }
};

}  // namespace

TEST_F(ImpersonateCSTest, LockingTwiceAndUnlockingTwiceOnOneThreadLeavesTheLockFree)
{
    for (const bool logical : {true, false}) {
        SCOPED_TRACE(logical ? "logical identities" : "system identities");
        CvxwImpersonateCS lock(logical, false);
        ExpectFree(lock);
        EXPECT_TRUE(lock.Lock(0));
        EXPECT_EQ(GetCurrentThreadId(), lock.GetOwnerThreadID());
        EXPECT_EQ(1u, lock.GetLockCount());
        EXPECT_TRUE(lock.Lock());
        EXPECT_EQ(2u, lock.GetLockCount());
        EXPECT_EQ(0u, lock.GetWaiterCount());
        lock.Unlock();
        EXPECT_EQ(GetCurrentThreadId(), lock.GetOwnerThreadID());
        EXPECT_EQ(1u, lock.GetLockCount());
        lock.Unlock();
        ExpectFree(lock);
        {
            // The framework's scoped guard holds it too.
            CtqSingleLock guard(lock);
            EXPECT_TRUE(guard.held);
            EXPECT_EQ(1u, lock.GetLockCount());
        }
        ExpectFree(lock);
    }
}

TEST_F(ImpersonateCSTest, OwnershipPassesToTheWaitersInArrivalOrder)
{
    CvxwImpersonateCS lock(true, false);
    Actor a, b, c;
    a.Do([&] { EXPECT_TRUE(lock.Lock()); });
    a.Do([&] { EXPECT_TRUE(lock.Lock()); });

    std::future<void> bLocked = b.Post([&] { EXPECT_TRUE(lock.Lock()); });
    ASSERT_TRUE(Eventually([&] { return lock.GetWaiterCount() == 1; }));
    // The time-out is ignored: C waits until it is its turn, however much time passes.
    std::future<void> cLocked = c.Post([&] { EXPECT_TRUE(lock.Lock(1)); });
    ASSERT_TRUE(Eventually([&] { return lock.GetWaiterCount() == 2; }));
    tqsim::AdvanceClock(5000);
    EXPECT_TRUE(StillWaiting(bLocked));
    EXPECT_TRUE(StillWaiting(cLocked));

    // Not A's last level: nothing is handed over.
    a.Do([&] { lock.Unlock(); });
    EXPECT_EQ(a.Id(), lock.GetOwnerThreadID());
    EXPECT_EQ(1u, lock.GetLockCount());
    EXPECT_TRUE(StillWaiting(bLocked));

    // A's last Unlock makes B the owner before B runs again.
    a.Do([&] { lock.Unlock(); });
    EXPECT_EQ(b.Id(), lock.GetOwnerThreadID());
    EXPECT_EQ(1u, lock.GetLockCount());
    EXPECT_EQ(1u, lock.GetWaiterCount());
    ASSERT_TRUE(Finishes(bLocked));
    EXPECT_TRUE(StillWaiting(cLocked));

    // A comes back and queues behind C.
    std::future<void> aLocked = a.Post([&] { EXPECT_TRUE(lock.Lock()); });
    ASSERT_TRUE(Eventually([&] { return lock.GetWaiterCount() == 2; }));

    b.Do([&] { lock.Unlock(); });
    EXPECT_EQ(c.Id(), lock.GetOwnerThreadID());
    EXPECT_EQ(1u, lock.GetLockCount());
    ASSERT_TRUE(Finishes(cLocked));
    EXPECT_TRUE(StillWaiting(aLocked));

    // The thread that just released cannot overtake: B queues behind A.
    std::future<void> bAgain = b.Post([&] { EXPECT_TRUE(lock.Lock()); });
    ASSERT_TRUE(Eventually([&] { return lock.GetWaiterCount() == 2; }));

    c.Do([&] { lock.Unlock(); });
    EXPECT_EQ(a.Id(), lock.GetOwnerThreadID());
    ASSERT_TRUE(Finishes(aLocked));
    EXPECT_TRUE(StillWaiting(bAgain));

    a.Do([&] { lock.Unlock(); });
    EXPECT_EQ(b.Id(), lock.GetOwnerThreadID());
    ASSERT_TRUE(Finishes(bAgain));
    b.Do([&] { lock.Unlock(); });
    ExpectFree(lock);
}

// A thread acting for the owner, with identities logical and with the system's.
TEST_F(ImpersonateCSTest, AThreadActingForTheOwner)
{
    for (const bool logical : {true, false}) {
        SCOPED_TRACE(logical ? "logical identities: it re-enters" : "system identities: it waits");
        CvxwImpersonateCS lock(logical, false);
        Actor owner, actor;
        owner.Do([&] { EXPECT_TRUE(lock.Lock()); });
        actor.Do([&] {
            EXPECT_EQ(S_OK, vxwImpersonateThread(owner.Id()));
            EXPECT_EQ(owner.Id(), LogicalID());
        });

        std::future<void> locked = actor.Post([&] { EXPECT_TRUE(lock.Lock()); });
        if (logical) {
            ASSERT_TRUE(Finishes(locked));
            EXPECT_EQ(owner.Id(), lock.GetOwnerThreadID());
            EXPECT_EQ(2u, lock.GetLockCount());
            EXPECT_EQ(0u, lock.GetWaiterCount());
            // Its Unlock lowers the owner's count.
            actor.Do([&] { lock.Unlock(); });
            EXPECT_EQ(owner.Id(), lock.GetOwnerThreadID());
            EXPECT_EQ(1u, lock.GetLockCount());
            owner.Do([&] { lock.Unlock(); });
        } else {
            ASSERT_TRUE(Eventually([&] { return lock.GetWaiterCount() == 1; }));
            EXPECT_TRUE(StillWaiting(locked));
            owner.Do([&] { lock.Unlock(); });
            EXPECT_EQ(actor.Id(), lock.GetOwnerThreadID());
            EXPECT_EQ(1u, lock.GetLockCount());
            ASSERT_TRUE(Finishes(locked));
            actor.Do([&] { lock.Unlock(); });
        }
        ExpectFree(lock);
        actor.Do([] { EXPECT_EQ(S_OK, vxwImpersonateThread(0)); });
    }
}

// Entries of one identity go over together, even past an older waiter of another: they are one
// logical thread, which already stood first in the queue.
TEST_F(ImpersonateCSTest, AWaiterIsHandedTheLockTogetherWithTheEntriesOfThoseActingForIt)
{
    CvxwImpersonateCS lock(true, false);
    Actor owner, waiter, other, deputy;
    owner.Do([&] { EXPECT_TRUE(lock.Lock()); });
    std::future<void> waiterLocked = waiter.Post([&] { EXPECT_TRUE(lock.Lock()); });
    ASSERT_TRUE(Eventually([&] { return lock.GetWaiterCount() == 1; }));
    std::future<void> otherLocked = other.Post([&] { EXPECT_TRUE(lock.Lock()); });
    ASSERT_TRUE(Eventually([&] { return lock.GetWaiterCount() == 2; }));
    std::future<void> deputyLocked = deputy.Post([&] {
        EXPECT_EQ(S_OK, vxwImpersonateThread(waiter.Id()));
        EXPECT_TRUE(lock.Lock());
    });
    ASSERT_TRUE(Eventually([&] { return lock.GetWaiterCount() == 3; }));

    owner.Do([&] { lock.Unlock(); });
    EXPECT_EQ(waiter.Id(), lock.GetOwnerThreadID());
    EXPECT_EQ(2u, lock.GetLockCount());
    EXPECT_EQ(1u, lock.GetWaiterCount());
    ASSERT_TRUE(Finishes(waiterLocked));
    ASSERT_TRUE(Finishes(deputyLocked));
    EXPECT_TRUE(StillWaiting(otherLocked));

    waiter.Do([&] { lock.Unlock(); });
    EXPECT_EQ(waiter.Id(), lock.GetOwnerThreadID());
    EXPECT_TRUE(StillWaiting(otherLocked));
    deputy.Do([&] {
        lock.Unlock();
        EXPECT_EQ(S_OK, vxwImpersonateThread(0));
    });
    EXPECT_EQ(other.Id(), lock.GetOwnerThreadID());
    EXPECT_EQ(1u, lock.GetLockCount());
    ASSERT_TRUE(Finishes(otherLocked));
    other.Do([&] { lock.Unlock(); });
    ExpectFree(lock);
}

TEST_F(ImpersonateCSTest, AWaiterThatLocksAgainFromAMessageItDispatchesIsNotStuck)
{
    CvxwImpersonateCS lock(true, false);
    Actor waiter;
    std::unique_ptr<TestWindow> window;
    std::atomic<bool> outerWaiting{false};
    std::atomic<bool> handledDuringWait{false};
    std::atomic<uint32_t> innerCount{0};
    std::atomic<uint32_t> outerCount{0};
    waiter.Do([&] {
        window = std::make_unique<TestWindow>([&](UINT message, WPARAM) {
            if (message != kLockAgain)
                return;
            handledDuringWait = outerWaiting.load();
            EXPECT_TRUE(lock.Lock());
            innerCount = lock.GetLockCount();
            lock.Unlock();
        });
    });

    ASSERT_TRUE(lock.Lock());
    std::future<void> done = waiter.Post([&] {
        outerWaiting = true;
        EXPECT_TRUE(lock.Lock());
        outerWaiting = false;
        outerCount = lock.GetLockCount();
        lock.Unlock();
    });
    ASSERT_TRUE(Eventually([&] { return lock.GetWaiterCount() == 1; }));
    ASSERT_TRUE(PostMessageW(window->Handle(), kLockAgain, 0, 0));
    // The message is dispatched inside the wait and its Lock queues a second entry.
    ASSERT_TRUE(Eventually([&] { return lock.GetWaiterCount() == 2; }));

    lock.Unlock();
    ASSERT_TRUE(Finishes(done)) << "the waiter hangs in the inner wait";
    EXPECT_TRUE(handledDuringWait);
    EXPECT_EQ(2u, innerCount.load()) << "one level for each entry";
    EXPECT_EQ(1u, outerCount.load());
    ExpectFree(lock);
    waiter.Do([&] { window.reset(); });
}

// What happens to user input that arrives while a thread waits: client mouse input is posted
// again after the wait in both modes, keyboard input only when input is kept.
TEST_F(ImpersonateCSTest, UserInputDuringAWaitIsKeptOrDiscardedAsTheLockSays)
{
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "input kept" : "input discarded");
        CvxwImpersonateCS lock(true, keep);
        Actor waiter;
        std::mutex seenLock;
        std::vector<UINT> during, after;
        std::atomic<bool> waiting{false};
        std::atomic<bool> drained{false};
        std::unique_ptr<TestWindow> window;
        waiter.Do([&] {
            window = std::make_unique<TestWindow>([&](UINT message, WPARAM wParam) {
                if (message == WM_TIMER && wParam == kDrainTimer) {
                    KillTimer(window->Handle(), kDrainTimer);
                    drained = true;
                    return;
                }
                const bool input = message == WM_KEYDOWN || message == WM_KEYUP || message == WM_LBUTTONDOWN ||
                                   message == WM_LBUTTONUP;
                if (input) {
                    std::lock_guard<std::mutex> g(seenLock);
                    (waiting ? during : after).push_back(message);
                }
            });
        });

        ASSERT_TRUE(lock.Lock());
        std::future<void> done = waiter.Post([&] {
            const HWND hwnd = window->Handle();
            tqsim::InjectMouseClick(hwnd, 3, 4);
            tqsim::InjectKeyPress(hwnd, 'K');
            // Timers come after input: once it fires, the wait has looked at the input.
            SetTimer(hwnd, kDrainTimer, 10, nullptr);
            tqsim::AdvanceClock(10);
            waiting = true;
            EXPECT_TRUE(lock.Lock());
            waiting = false;
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&m);
            lock.Unlock();
        });
        ASSERT_TRUE(Eventually([&] { return drained.load(); }));
        lock.Unlock();
        ASSERT_TRUE(Finishes(done));

        std::lock_guard<std::mutex> g(seenLock);
        EXPECT_TRUE(during.empty());
        std::vector<UINT> expected = {WM_LBUTTONDOWN, WM_LBUTTONUP};
        if (keep)
            expected = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP};
        EXPECT_EQ(expected, after);
        waiter.Do([&] { window.reset(); });
    }
}

TEST_F(ImpersonateCSTest, AnUnlockOfAFreeLockIsReportedAndChangesNothing)
{
    CvxwImpersonateCS lock(true, false);
    lock.Unlock();
    ExpectFree(lock);
    ASSERT_TRUE(lock.Lock());
    lock.Unlock();
    lock.Unlock();
    ExpectFree(lock);

    std::vector<tq::wstring> reports = TakeReports();
    ASSERT_EQ(2u, reports.size());
    for (const tq::wstring& r : reports)
        EXPECT_NE(tq::wstring::npos, r.find(u"Unlock of a lock that is not held")) << tq::ToUtf8(r);

    // Still usable: another thread takes it without waiting, and hands it on as before.
    Actor other;
    other.Do([&] { EXPECT_TRUE(lock.Lock()); });
    EXPECT_EQ(other.Id(), lock.GetOwnerThreadID());
    EXPECT_EQ(1u, lock.GetLockCount());
    Actor next;
    std::future<void> nextLocked = next.Post([&] { EXPECT_TRUE(lock.Lock()); });
    ASSERT_TRUE(Eventually([&] { return lock.GetWaiterCount() == 1; }));
    other.Do([&] { lock.Unlock(); });
    ASSERT_TRUE(Finishes(nextLocked));
    EXPECT_EQ(next.Id(), lock.GetOwnerThreadID());
    EXPECT_EQ(1u, lock.GetLockCount());
    next.Do([&] { lock.Unlock(); });
    ExpectFree(lock);
}

TEST_F(ImpersonateCSTest, ManyThreadsTakeTurnsWithoutOverlapping)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 400;
    CvxwImpersonateCS lock(true, false);
    int counter = 0;  // guarded by the lock alone
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                CtqSingleLock guard(lock);
                if (!guard.held) {
                    ++refused;
                    continue;
                }
                if (++inside != 1)
                    ++overlaps;
                ++counter;
                if ((i + t) % 4 == 0) {
                    // Re-entry on the way.
                    CtqSingleLock again(lock);
                    if (lock.GetLockCount() != 2)
                        ++overlaps;
                    ++counter;
                }
                --inside;
            }
        });
    for (std::thread& t : pool)
        t.join();
    EXPECT_EQ(0, refused.load());
    EXPECT_EQ(0, overlaps.load());
    int expected = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kRounds; ++i)
            expected += (i + t) % 4 == 0 ? 2 : 1;
    EXPECT_EQ(expected, counter);
    ExpectFree(lock);
}

// Without a wake-up event nothing could hand the lock over: a contended Lock gives up at once and
// leaves no entry behind, while the owner's own Locks need no event and go on as before.
TEST_F(ImpersonateCSTest, WithoutAWakeUpEventAContendedLockFailsAtOnceAndQueuesNothing)
{
    CvxwImpersonateCS lock(true, false);
    Actor owner, other;
    owner.Do([&] {
        tqsim::FailNextEventCreations(2);
        EXPECT_TRUE(lock.Lock());
        EXPECT_TRUE(lock.Lock());
        tqsim::FailNextEventCreations(0);
    });
    EXPECT_EQ(2u, lock.GetLockCount());

    other.Do([&] {
        tqsim::FailNextEventCreations(1);
        EXPECT_FALSE(lock.Lock());
    });
    EXPECT_EQ(owner.Id(), lock.GetOwnerThreadID());
    EXPECT_EQ(2u, lock.GetLockCount());
    EXPECT_EQ(0u, lock.GetWaiterCount());

    // The next attempt has its event and waits for its turn as usual.
    std::future<void> locked = other.Post([&] { EXPECT_TRUE(lock.Lock()); });
    ASSERT_TRUE(Eventually([&] { return lock.GetWaiterCount() == 1; }));
    owner.Do([&] {
        lock.Unlock();
        lock.Unlock();
    });
    ASSERT_TRUE(Finishes(locked));
    EXPECT_EQ(other.Id(), lock.GetOwnerThreadID());
    other.Do([&] { lock.Unlock(); });
    ExpectFree(lock);
}
