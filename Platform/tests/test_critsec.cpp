/*
 * Checks critical sections and the interlocked calls with real threads. The lock tests take a
 * section on the test thread and probe it from a helper, which is joined before its answer is
 * read. The probe has to run on another thread, because the owner's own attempt would just nest.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Ties the section to a scope; every thread using it must be joined and every enter matched before
// the scope ends.
struct Section {
    Section() { InitializeCriticalSection(&cs); }
    ~Section() { DeleteCriticalSection(&cs); }
    CRITICAL_SECTION cs;
};

TEST(CriticalSection, ReentrantForItsOwner)
{
    Section s;
    EnterCriticalSection(&s.cs);
    EnterCriticalSection(&s.cs);
    EXPECT_EQ(s.cs.RecursionCount, 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.cs.OwningThread), GetCurrentThreadId());

    // Starts true, so the check passes only if the probe ran and was refused.
    std::atomic<bool> otherGotIt{true};
    std::thread([&] { otherGotIt = TryEnterCriticalSection(&s.cs); }).join();
    EXPECT_FALSE(otherGotIt);

    LeaveCriticalSection(&s.cs);
    std::thread([&] { otherGotIt = TryEnterCriticalSection(&s.cs); }).join();
    EXPECT_FALSE(otherGotIt);  // still held once

    LeaveCriticalSection(&s.cs);
    EXPECT_EQ(s.cs.OwningThread, nullptr);
    std::thread([&] {
        otherGotIt = TryEnterCriticalSection(&s.cs);
        if (otherGotIt)
            LeaveCriticalSection(&s.cs);
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(CriticalSection, LeaveByAnotherThreadDoesNotReleaseTheOwner)
{
    Section s;
    EnterCriticalSection(&s.cs);
    // The helper is not the owner, so its leave must not undo the single enter above.
    std::thread([&] { LeaveCriticalSection(&s.cs); }).join();
    std::atomic<bool> otherGotIt{true};
    std::thread([&] { otherGotIt = TryEnterCriticalSection(&s.cs); }).join();
    EXPECT_FALSE(otherGotIt);
    LeaveCriticalSection(&s.cs);
}

TEST(CriticalSection, MutualExclusionUnderContention)
{
    Section s;
    int64_t counter = 0;  // guarded by the section only
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // The nested enter must not let another thread in, and only the outer leave releases.
            // A lost update would leave the total below 160000.
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&s.cs);
                EnterCriticalSection(&s.cs);
                ++counter;
                LeaveCriticalSection(&s.cs);
                LeaveCriticalSection(&s.cs);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 8 * 20000);
}

TEST(Interlocked, ReturnsTheNewValue)
{
    LONG v = 0;
    EXPECT_EQ(InterlockedIncrement(&v), 1);
    EXPECT_EQ(InterlockedDecrement(&v), 0);
    EXPECT_EQ(InterlockedExchange(&v, 7), 0);
    // The value found comes back, not the value stored: 7 matches, so 9 goes in and 7 is returned.
    // The next call finds 9 instead of 7, stores nothing, and 9 + 5 gives 14.
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 7), 7);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 9);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 5), 9);
    EXPECT_EQ(v, 14);
    ULONG u = 0xFFFFFFFFu;
    EXPECT_EQ(InterlockedIncrement(&u), 0u);

    std::atomic<int> start{0};
    LONG shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            ++start;
            for (int i = 0; i < 10000; ++i)
                InterlockedIncrement(&shared);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared, 80000);
}

}  // namespace
