// Threads: their handles, exit codes, suspended starts, pseudo handles.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <windows.h>
#include <process.h>
#include <tqsim/kernel.h>

namespace {

// The event is manual-reset and starts unsignalled: once set it stays set, so a thread that comes
// to its wait late still gets through. The destructor closes the handle, so the object must
// outlive the thread waiting on it.
struct Blocker {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Blocker() { CloseHandle(go); }
};

DWORD WaitThenReturn(LPVOID p)
{
    WaitForSingleObject(static_cast<Blocker*>(p)->go, INFINITE);
    return 42;
}

// Leaves a trace in the caller's flag when its destructor runs; the flag must outlive the thread.
struct Unwound {
    std::atomic<bool>* flag;
    ~Unwound() { *flag = true; }
};

DWORD EndsEarly(LPVOID p)
{
    Unwound u{static_cast<std::atomic<bool>*>(p)};
    // Ends the thread with 7. The 1 below is a different value, so the code the test reads tells
    // which of the two ended it.
    ExitThread(7);
    return 1;
}

unsigned CrtThread(void* p)
{
    *static_cast<DWORD*>(p) = GetCurrentThreadId();
    return 9;
}

TEST(Threads, AThreadHandleIsSignalledWithTheExitCodeWhenItEnds)
{
    Blocker b;
    DWORD tid = 0;
    HANDLE t = CreateThread(nullptr, 0, WaitThenReturn, &b, 0, &tid);
    ASSERT_TRUE(t);
    EXPECT_NE(tid, 0u);
    EXPECT_EQ(GetThreadId(t), tid);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // A timeout of 0 only polls. The thread cannot have ended, as the event is not set before the
    // next line.
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    SetEvent(b.go);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(t));
}

TEST(Threads, ExitThreadUnwindsAndSetsTheCode)
{
    std::atomic<bool> unwound{false};
    HANDLE t = CreateThread(nullptr, 0, EndsEarly, &unwound, 0, nullptr);
    // The wait comes before both checks: until the thread has ended its code is not final, and the
    // flag it writes lives on this stack.
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(unwound.load());
    CloseHandle(t);
}

TEST(Threads, RuntimeThreadsAndSuspendedStarts)
{
    DWORD seen = 0;
    unsigned id = 0;
    const uintptr_t h = _beginthreadex(nullptr, 0, CrtThread, &seen, CREATE_SUSPENDED, &id);
    ASSERT_NE(h, 0u);
    HANDLE t = reinterpret_cast<HANDLE>(h);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    // ResumeThread returns the suspend count from before the call: 1 for the suspended start, so
    // it drops to 0 and the thread runs.
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    // seen may be read now, because the wait above ended with the thread.
    EXPECT_EQ(seen, id);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 9u);
    EXPECT_EQ(ResumeThread(t), 0u);
    CloseHandle(t);
}

TEST(Threads, TheCurrentThreadPseudoHandleBecomesARealHandle)
{
    HANDLE real = nullptr;
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        // GetCurrentThread means whichever thread uses it, so the copy must be made in the new
        // thread; made outside, it would name the caller.
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real, 0, FALSE, DUPLICATE_SAME_ACCESS);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
        SetEvent(started);
        WaitForSingleObject(go, INFINITE);
    });
    // The event is set after the copy and the priority, so both are in place for the checks below.
    WaitForSingleObject(started, INFINITE);
    ASSERT_TRUE(real);
    EXPECT_NE(real, GetCurrentThread());
    EXPECT_EQ(GetThreadPriority(real), THREAD_PRIORITY_HIGHEST);
    EXPECT_EQ(WaitForSingleObject(real, 0), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(real, INFINITE), WAIT_OBJECT_0);
    other.join();
    // Starts at 1, so the 0 expected below must come from the call.
    DWORD code = 1;
    GetExitCodeThread(real, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(real);
    CloseHandle(started);
    CloseHandle(go);
    // The process runs: its pseudo handle is never signalled.
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(GetProcessId(GetCurrentProcess()), GetCurrentProcessId());
}

TEST(Threads, OpenThreadGivesAHandleThatIsSignalledWhenTheThreadEnds)
{
    // The caller's own thread, and a thread that is running.
    const HANDLE self = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
    ASSERT_TRUE(self);
    EXPECT_EQ(GetThreadId(self), GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(self, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(CloseHandle(self));

    Blocker blocker;
    std::atomic<DWORD> id{0};
    std::atomic<HANDLE> opened{nullptr};
    std::thread other([&] {
        id = GetCurrentThreadId();
        opened = OpenThread(SYNCHRONIZE, FALSE, id);  // the thread gets its object here
        WaitForSingleObject(blocker.go, INFINITE);
    });
    // id is stored before opened, so a handle seen here means that id is set too.
    while (!opened.load())
        std::this_thread::yield();
    const HANDLE fromOutside = OpenThread(SYNCHRONIZE, FALSE, id);
    ASSERT_TRUE(fromOutside);
    EXPECT_EQ(WaitForSingleObject(fromOutside, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(blocker.go);
    other.join();
    EXPECT_EQ(WaitForSingleObject(fromOutside, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(opened.load(), 0), WAIT_OBJECT_0);
    CloseHandle(fromOutside);
    CloseHandle(opened.load());

    // An ended thread, and ids that name none.
    for (const DWORD gone : {id.load(), DWORD(0)}) {
        SetLastError(0);
        EXPECT_EQ(OpenThread(SYNCHRONIZE, FALSE, gone), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(Handles, TheOpenHandleCountFollowsCreationAndClosing)
{
    // Other handles may be open already, so the test counts from here: two created make before +
    // 2, and the duplicate of the event counts as a third.
    const size_t before = tqsim::OpenHandleCount();
    const HANDLE a = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HANDLE b = CreateMutexW(nullptr, FALSE, nullptr);
    EXPECT_EQ(tqsim::OpenHandleCount(), before + 2);
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), a, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(tqsim::OpenHandleCount(), before + 3);
    for (HANDLE h : {a, b, copy})
        CloseHandle(h);
    EXPECT_EQ(tqsim::OpenHandleCount(), before);
}

}  // namespace

