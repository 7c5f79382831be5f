// The lock objects, the scoped guard and named shared memory.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tqcom/tqlock.h>
#include <tqsim/tqsim.h>

#include "Platform/tests/window/recorder.h"

namespace {

// Holds the lock with several threads at once and checks that only one is ever inside.
void Contend(Bramble::CtqSyncObject& lock, int threads, bool pumpOnHalf, Bramble::CtqSyncObject* pumped = nullptr)
{
    // inside counts the threads that hold the lock at this moment. Both counters are atomic so
    // that they stay reliable even if the lock under test fails.
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    int counter = 0;  // guarded by the lock alone
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // With pumpOnHalf the odd threads lock through a second object for the same named
            // event, so exclusion is tested across two objects and both ways of waiting.
            Bramble::CtqSyncObject& mine = (pumpOnHalf && t % 2 && pumped) ? *pumped : lock;
            for (int i = 0; i < 300; ++i) {
                // The guard releases at the end of each round. A round whose lock fails is skipped
                // and leaves the total short, so the last check notices it.
                CtqSingleLock guard(mine);
                if (!guard.held)
                    continue;
                if (++inside != 1)
                    ++overlaps;
                ++counter;
                // Lowered while the lock is still held. After the release, the next holder could
                // see a 2 without any overlap.
                --inside;
            }
        });
    for (auto& t : pool)
        t.join();
    EXPECT_EQ(overlaps.load(), 0);
    // Four threads give 4 * 300 = 1200. The counter is a plain int, so increments lost to an
    // overlap would show here too.
    EXPECT_EQ(counter, threads * 300);
}

TEST(CtqCS, ReentrantAndExclusive)
{
    Bramble::CtqCS cs;
    // The same thread may enter again, but each Lock needs its own Unlock: after the first one
    // below, the other thread must still be kept out.
    EXPECT_TRUE(cs.Lock(0));
    EXPECT_TRUE(cs.Lock(0));
    std::atomic<bool> got{false};
    std::thread other([&] {
        // The time-out is not honoured: the lock is waited for until it is free.
        EXPECT_TRUE(cs.Lock(0));
        got = true;
        cs.Unlock();
    });
    cs.Unlock();
    // Yielding many times gives the other thread the chance to get in wrongly.
    for (int i = 0; i < 1000; ++i) {
        std::this_thread::yield();
        EXPECT_FALSE(got.load()) << "still held once";
    }
    cs.Unlock();
    other.join();
    EXPECT_TRUE(got.load());
    Contend(cs, 4, false);
}

TEST(CtqEvent, AnAutoResetEventThatStartsSignalledAdmitsOneHolderAtATime)
{
    Bramble::CtqEvent plain(nullptr, true, false);
    Contend(plain, 4, false);
    // The same event taken by some threads with message pumping and by others without.
    Bramble::CtqEvent named(u"TQ:test:lock-event", true, false);
    Bramble::CtqEvent sameName(u"TQ:test:lock-event", true, false);
    sameName.SetPumpMessages(true);
    Contend(named, 4, true, &sameName);
    // Taking the lock uses up the event's signal, so the second object finds it held. Unlock sets
    // the signal again for either of them.
    EXPECT_TRUE(named.Lock(0));
    EXPECT_FALSE(sameName.Lock(0)) << "held";
    named.Unlock();
    EXPECT_TRUE(sameName.Lock(0));
    sameName.Unlock();
}

TEST(CtqEvent, APumpingLockKeepsTheThreadsWindowsServed)
{
    tqtest::Recorder r;
    HWND w = r.Create();
    Bramble::CtqEvent lock(nullptr, true, false);
    lock.SetPumpMessages(true);
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        CtqSingleLock guard(lock);
        SetEvent(taken);
        WaitForSingleObject(release, INFINITE);
    });
    // Without this wait the main thread could take the lock first, and the holder would never be
    // needed.
    WaitForSingleObject(taken, INFINITE);
    // Only a message dispatched while this thread waits lets the holder go.
    r.onMessage = [&](HWND, UINT message, WPARAM, LPARAM, bool*) -> LRESULT {
        if (message == WM_USER)
            SetEvent(release);
        return 0;
    };
    // The key press is queued ahead of WM_USER, so the wait has to get past it before the holder
    // is released.
    PostMessageW(w, WM_KEYDOWN, 'Z', 0);
    PostMessageW(w, WM_USER, 0, 0);
    EXPECT_TRUE(lock.Lock(INFINITE));
    holder.join();
    EXPECT_EQ(r.MessagesOf(w).back(), WM_USER);
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "an event lock discards input";
    // Unlike CtqCS, the event knows no owner: a second Lock by the same thread fails.
    EXPECT_FALSE(lock.Lock(0)) << "held by this thread now";
    lock.Unlock();
    CloseHandle(taken);
    CloseHandle(release);
}

TEST(CtqEvent, AFailedEventNeverLocks)
{
    // Events and mutexes share one name space, so the event cannot be created under a name that a
    // mutex has.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"TQ:test:taken-name");
    Bramble::CtqEvent broken(u"TQ:test:taken-name", true, false);
    EXPECT_EQ(broken.m_hEvent, nullptr);
    EXPECT_FALSE(broken.Lock(0));
    broken.SetPumpMessages(true);
    // Even with an infinite time-out and pumping on, a lock without an event must answer false and
    // not wait.
    EXPECT_FALSE(broken.Lock(INFINITE));
    CtqSingleLock guard(broken);
    EXPECT_FALSE(guard.held);
    CloseHandle(mutex);
}

// A lock that only counts its calls and notes the time-out; answer is what Lock returns, so a
// failed lock can be played too.
class CountingLock : public Bramble::CtqSyncObject {
public:
    bool Lock(DWORD timeout) override
    {
        ++locks;
        lastTimeout = timeout;
        return answer;
    }
    void Unlock() override { ++unlocks; }
    int locks = 0, unlocks = 0;
    DWORD lastTimeout = 0;
    bool answer = true;
};

TEST(CtqSingleLock, UnlocksOnceAndOnlyWhenHeld)
{
    CountingLock l;
    EXPECT_FALSE(l.pumpMessages);
    {
        CtqSingleLock guard(l);
        EXPECT_TRUE(guard.held);
        EXPECT_EQ(l.lastTimeout, INFINITE);
    }
    EXPECT_EQ(l.unlocks, 1);
    {
        CtqSingleLock guard(l);
        // An early Unlock clears held, so the destructor does not unlock again: the count goes
        // from 1 to 2, not 3.
        guard.Unlock();
        EXPECT_FALSE(guard.held);
    }
    EXPECT_EQ(l.unlocks, 2);
    {
        CtqSingleLock guard(l);
        // held alone decides whether the destructor unlocks, so code that unlocks the object
        // directly must clear it as well.
        guard.m_pObject->Unlock();
        guard.held = false;  // the caller's own early release
    }
    EXPECT_EQ(l.unlocks, 3);
    l.answer = false;
    {
        CtqSingleLock guard(l);
        EXPECT_FALSE(guard.held);
    }
    EXPECT_EQ(l.unlocks, 3);
    // All four guards called Lock, but the refused one added no Unlock.
    EXPECT_EQ(l.locks, 4);
}

TEST(SharedMemory, ANamedBlockOfSizePlusEightIsSharedByName)
{
    tqSharedMemory a, b;
    auto* view = static_cast<char*>(tqCreateSharedMemory(u"TQ:test:shared", 100, &a));
    ASSERT_TRUE(view);
    EXPECT_EQ(a.pView, view);
    EXPECT_TRUE(a.hMapping);
    // 100 + 8 = 108 bytes, so index 107 is the last one. With the terminator there, the other view
    // reads a string of 107 characters.
    std::memset(view, 'x', 108);  // all of size + 8 is writable
    view[107] = 0;
    auto* again = static_cast<char*>(tqCreateSharedMemory(u"TQ:test:shared", 100, &b));
    ASSERT_TRUE(again);
    EXPECT_EQ(std::strlen(again), 107u);
    // A block asked for as larger than the one that exists cannot be mapped.
    tqSharedMemory c;
    // This asks for 208 bytes where the block has 108. The record must come back empty, with no
    // mapping left open in it.
    EXPECT_EQ(tqCreateSharedMemory(u"TQ:test:shared", 200, &c), nullptr);
    EXPECT_EQ(c.pView, nullptr);
    EXPECT_EQ(c.hMapping, nullptr);
    tqCloseSharedMemory(&a);
    EXPECT_EQ(a.pView, nullptr);
    EXPECT_EQ(a.hMapping, nullptr);
    // The second view keeps the block alive after the first is closed. Only when b is closed too
    // does the name disappear.
    EXPECT_STREQ(again, std::string(107, 'x').c_str());
    tqCloseSharedMemory(&b);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"TQ:test:shared"), nullptr);
    tqCloseSharedMemory(&b);  // closing an empty record does nothing
}

TEST(SharedMemory, ASizeWhosePlusEightWrapsIsRefused)
{
    // In 32 bits 0xFFFFFFF8 + 8 gives 0 and 0xFFFFFFFF + 8 gives 7; the second would pass for a
    // valid tiny block.
    for (DWORD size : {0xFFFFFFF8u, 0xFFFFFFFFu}) {
        tqSharedMemory r;
        // The record starts with a stale pointer, to show that a refused call clears it.
        r.pView = &size;  // whatever was there before
        EXPECT_EQ(tqCreateSharedMemory(u"TQ:test:huge", size, &r), nullptr) << size;
        EXPECT_EQ(r.pView, nullptr);
        EXPECT_EQ(r.hMapping, nullptr);
        EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"TQ:test:huge"), nullptr);
    }
}

}  // namespace
