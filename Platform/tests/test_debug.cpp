/*
 * Checks debugger output and breaks through the tqsim hooks, and that thread ids and last errors
 * belong to one thread.
 */
#include <thread>

#include <gtest/gtest.h>

#include <windows.h>
#include <tqsim/tqsim.h>

namespace {

TEST(DebugOutput, ReachesTheCaptureInOrder)
{
    tqsim::DebugCapture capture;
    OutputDebugStringW(u"one ");
    OutputDebugStringA("two \xE9");
    OutputDebugStringW(nullptr);
    // The null string adds nothing, and the narrow byte 0xE9 arrives as one wide character.
    EXPECT_EQ(capture.Text(), u"one two \u00e9");
}

TEST(Debugger, BreaksOnlyWhenAttached)
{
    // Breaks are compared by difference, so those counted before this test do not matter.
    const unsigned before = tqsim::DebugBreakCount();
    tqsim::SimulateDebugger(false);
    EXPECT_FALSE(IsDebuggerPresent());
    DebugBreak();
    EXPECT_EQ(tqsim::DebugBreakCount(), before);
    tqsim::SimulateDebugger(true);
    EXPECT_TRUE(IsDebuggerPresent());
    DebugBreak();
    EXPECT_EQ(tqsim::DebugBreakCount(), before + 1);
    tqsim::SimulateDebugger(false);
}

TEST(Threads, IdsAndLastErrorArePerThread)
{
    const DWORD mine = GetCurrentThreadId();
    EXPECT_EQ(GetCurrentThreadId(), mine);
    EXPECT_NE(mine, 0u);
    SetLastError(ERROR_MORE_DATA);
    // Starting at 1 makes the later 0 proof that the new thread has its own, cleared error.
    DWORD other = 0, otherError = 1;
    std::thread t([&] {
        other = GetCurrentThreadId();
        otherError = GetLastError();
    });
    t.join();
    EXPECT_NE(other, mine);
    EXPECT_EQ(otherError, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

}  // namespace
