// The movable clock: the tick count wraps, and waits see the clock move without real sleeping.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>
#include <tqsim/tqsim.h>

namespace {

TEST(Clock, TheTickCountIs32BitAndWraps)
{
    // 16 ticks below the wrap, so advancing by 0x20 brings the 32-bit count to about 0x10.
    tqsim::SetTickCount(0xFFFFFFF0u);
    const DWORD before = GetTickCount();
    EXPECT_GE(before, 0xFFFFFFF0u);
    const ULONGLONG before64 = GetTickCount64();
    EXPECT_EQ(static_cast<DWORD>(before64), before);
    tqsim::AdvanceClock(0x20);
    const DWORD after = GetTickCount();
    EXPECT_LT(after, 0x100u) << "wrapped";
    // Unsigned subtraction survives the wrap: 0x10 - 0xFFFFFFF0 is 0x20.
    EXPECT_GE(static_cast<DWORD>(after - before), 0x20u);
    EXPECT_GT(GetTickCount64(), before64) << "the 64-bit count does not wrap";
    const DWORD mm = timeGetTime();
    EXPECT_LE(static_cast<DWORD>(mm - after), 5u) << "the multimedia clock is the same clock";
}

TEST(Clock, ThePerformanceCounterMovesWithTheClock)
{
    LARGE_INTEGER f, a, b;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 10000000);
    QueryPerformanceCounter(&a);
    tqsim::AdvanceClock(1000);
    QueryPerformanceCounter(&b);
    // 1000 ms is one second, so the counter must gain at least one full frequency.
    EXPECT_GE(b.QuadPart - a.QuadPart, f.QuadPart);
}

TEST(Clock, WaitsEndWhenTheClockIsMovedPastTheirTimeOut)
{
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> result{0};
    std::atomic<DWORD> tid{0};
    std::thread waiter([&] {
        tid = GetCurrentThreadId();
        result = WaitForSingleObject(e, 3600 * 1000);
    });
    while (!tid)
        std::this_thread::yield();
    // The waiter must be blocked before the clock moves, or its time-out would be counted from the
    // moved time and not run out.
    ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(tid, 10000));
    tqsim::AdvanceClock(1800 * 1000);
    // Zero is also WAIT_OBJECT_0, but nothing sets the event, so it means the wait has not
    // returned.
    EXPECT_EQ(result.load(), 0u) << "half the time-out";
    // Together 3,600,001 ms, one past the time-out.
    tqsim::AdvanceClock(1800 * 1000 + 1);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);

    std::atomic<bool> slept{false};
    // Reset before the second thread starts, or the loop below would accept the first thread's id.
    tid = 0;
    std::thread sleeper([&] {
        tid = GetCurrentThreadId();
        Sleep(24 * 3600 * 1000);
        slept = true;
    });
    while (!tid)
        std::this_thread::yield();
    ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(tid, 10000));
    tqsim::AdvanceClock(24 * 3600 * 1000);
    sleeper.join();
    EXPECT_TRUE(slept.load());
    CloseHandle(e);
}

}  // namespace
