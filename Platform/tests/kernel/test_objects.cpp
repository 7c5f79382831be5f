// Events, mutexes, semaphores and the result codes of the wait functions.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <tqsim/tqsim.h>

namespace {

// Owns one handle and closes it at the end of its scope, also when an ASSERT leaves the test
// early. A null handle is skipped. Copying is deleted because two owners would close the same
// handle twice.
struct Handle {
    explicit Handle(HANDLE handle = nullptr) : h(handle) {}
    ~Handle()
    {
        if (h)
            CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Lets a Handle be passed straight to the API functions. The object keeps ownership, so the
    // result must not be closed by the caller.
    operator HANDLE() const { return h; }
    HANDLE h;
};

TEST(Events, ManualAndAutoReset)
{
    struct Case {
        BOOL manual;
        DWORD second;  // the second wait after one SetEvent
    } cases[] = {{TRUE, WAIT_OBJECT_0}, {FALSE, WAIT_TIMEOUT}};
    for (const Case& c : cases) {
        Handle e(CreateEventW(nullptr, c.manual, FALSE, nullptr));
        ASSERT_TRUE(e.h);
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(SetEvent(e));
        // This wait succeeds for both kinds, but it also resets the auto-reset event. That is why
        // the next wait differs.
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.second) << "manual " << c.manual;
        // Needed for the manual event, which stays signalled through any number of waits. For the
        // auto-reset one it changes nothing and still succeeds.
        EXPECT_TRUE(ResetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    }
}

TEST(Events, AnAutoResetEventReleasesOneWaiterPerSignal)
{
    Handle e(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            if (WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0)
                ++woken;
        });
    // An auto-reset event remembers at most one signal. Two SetEvent calls in a row could merge
    // into one and leave a thread waiting for ever, so the loop goes in step with `woken`.
    for (int i = 0; i < 4; ++i) {
        SetEvent(e);
        // The next signal is given only once this one was taken.
        while (woken.load() != i + 1)
            std::this_thread::yield();
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(woken.load(), 4);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(Events, ANameThatExistsOpensTheObjectWithItsState)
{
    Handle first(CreateEventW(nullptr, TRUE, FALSE, u"TQ:test:event"));
    ASSERT_TRUE(first.h);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    SetEvent(first);
    // The second creation's own arguments (auto reset, unsignalled) do not apply.
    Handle second(CreateEventW(nullptr, FALSE, FALSE, u"TQ:test:event"));
    ASSERT_TRUE(second.h);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Two different handle values that refer to one event, as the waits and the reset below show.
    EXPECT_NE(first.h, second.h);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);  // still manual reset
    ResetEvent(second);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);

    Handle opened(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"TQ:test:event"));
    EXPECT_TRUE(opened.h);
    // Names compare exactly.
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"tq:test:event"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // One namespace for every kind.
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"TQ:test:event"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Events, ANamedObjectGoesWithItsLastHandle)
{
    {
        // Created signalled, so that a state surviving under this name would be noticed when the
        // name is created again unsignalled.
        Handle e(CreateEventW(nullptr, TRUE, TRUE, u"TQ:test:short-lived"));
        ASSERT_TRUE(e.h);
    }
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"TQ:test:short-lived"), nullptr);
    Handle again(CreateEventW(nullptr, TRUE, FALSE, u"TQ:test:short-lived"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
}

TEST(Waits, ResultCodes)
{
    Handle a(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle b(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle c(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE all[] = {a, b, c};
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WAIT_TIMEOUT, 0x102u);
    // Signalled in the order c, b, so that the result below can only come from the position in the
    // array and not from which came first.
    SetEvent(c);
    SetEvent(b);
    // The lowest index among the signalled handles.
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
    // Both b and c are signalled, but a wait for all still lacks a.
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);
    SetEvent(a);
    // A wait for all reports no index. Success is plain WAIT_OBJECT_0.
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_OBJECT_0);

    struct Failure {
        const char* what;
        // Passed separately from the vector, so the "no handles" row can give a count of 0
        // together with a valid array.
        DWORD count;
        std::vector<HANDLE> handles;
        BOOL waitAll;
        DWORD error;
    } failures[] = {
        {"null handle", 1, {nullptr}, FALSE, ERROR_INVALID_HANDLE},
        {"unknown handle", 1, {reinterpret_cast<HANDLE>(0x7777770)}, FALSE, ERROR_INVALID_HANDLE},
        {"one bad among good", 2, {a, nullptr}, FALSE, ERROR_INVALID_HANDLE},
        {"no handles", 0, {a}, FALSE, ERROR_INVALID_PARAMETER},
        {"too many", MAXIMUM_WAIT_OBJECTS + 1, std::vector<HANDLE>(MAXIMUM_WAIT_OBJECTS + 1, a.h), FALSE, ERROR_INVALID_PARAMETER},
        {"the same object twice in a wait-all", 2, {a, a}, TRUE, ERROR_INVALID_PARAMETER},
    };
    for (const Failure& f : failures) {
        // Cleared for each row, so an error left by the row before can't satisfy the check.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(f.count, f.handles.data(), f.waitAll, 0), WAIT_FAILED) << f.what;
        EXPECT_EQ(GetLastError(), f.error) << f.what;
    }
    // Created signalled, so the wait can fail only because the handle is closed.
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A mapping is a kernel object but not a waitable one.
    Handle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr));
    EXPECT_EQ(WaitForSingleObject(mapping, 0), WAIT_FAILED);
}

TEST(Waits, WaitAllTakesEverythingAtOnceOrNothing)
{
    Handle a(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Handle s(CreateSemaphoreW(nullptr, 0, 2, nullptr));
    HANDLE both[] = {a, s};
    SetEvent(a);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    // Besides proving that the signal was still there, this wait takes it. The next part therefore
    // starts with neither object available.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "a failed wait-all must not take a part";

    // A waiter for all of them is not starved by a part being signalled, and takes both together.
    std::atomic<DWORD> result{0xDEAD};
    // The order in which the threads run doesn't matter: both signals stay until they are taken,
    // so the waiter succeeds whether it blocks first or arrives late.
    std::thread waiter([&] { result = WaitForMultipleObjects(2, both, TRUE, INFINITE); });
    SetEvent(a);
    ReleaseSemaphore(s, 1, nullptr);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
}

// Pairs and single units compete for the same two counts, so the wait for all often finds one
// semaphore available and the other empty.
TEST(Waits, WaitAllAgainstSingleWaitersNeverTakesAPart)
{
    // Two semaphores; one thread takes pairs with wait-all, two others take single units. Every
    // unit is taken exactly once.
    constexpr LONG kRounds = 2000;
    // The limit is twice the number of units released into each semaphore, so no release can fail
    // for lack of room.
    Handle a(CreateSemaphoreW(nullptr, 0, kRounds * 2, nullptr));
    Handle b(CreateSemaphoreW(nullptr, 0, kRounds * 2, nullptr));
    HANDLE both[] = {a, b};
    std::atomic<int> pairs{0}, singles{0};
    std::atomic<bool> stop{false};
    std::thread pairTaker([&] {
        // The one-millisecond timeout brings the thread back to check `stop` even when no units
        // are left.
        while (!stop)
            if (WaitForMultipleObjects(2, both, TRUE, 1) == WAIT_OBJECT_0)
                ++pairs;
    });
    std::vector<std::thread> singleTakers;
    for (HANDLE h : {a.h, b.h})
        singleTakers.emplace_back([&, h] {
            while (!stop)
                if (WaitForSingleObject(h, 1) == WAIT_OBJECT_0)
                    ++singles;
        });
    for (LONG i = 0; i < kRounds; ++i) {
        ReleaseSemaphore(a, 1, nullptr);
        ReleaseSemaphore(b, 1, nullptr);
    }
    // A pair counts as two units, so 2000 rounds on two semaphores make 4000. For example, 500
    // pairs and 3000 singles end the loop.
    while (pairs * 2 + singles < kRounds * 2)
        std::this_thread::yield();
    stop = true;
    pairTaker.join();
    for (auto& t : singleTakers)
        t.join();
    // Compared again after all takers have ended, because a unit taken twice would push the sum
    // above 4000.
    EXPECT_EQ(pairs * 2 + singles, kRounds * 2);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
}

TEST(Mutexes, OwnerRecursionAndRelease)
{
    // Created as owned, which counts as the first hold. The wait below makes it two, so two
    // releases are needed.
    Handle m(CreateMutexW(nullptr, TRUE, nullptr));
    ASSERT_TRUE(m.h);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // taken again by its owner
    std::atomic<DWORD> other{0};
    // The thread adds the error of its failed release to its wait result, so one number checks
    // both: 258 for the timeout plus 288 for not being the owner gives 546.
    std::thread([&] {
        other = WaitForSingleObject(m, 0);
        if (!ReleaseMutex(m))
            other = other + GetLastError();
    }).join();
    EXPECT_EQ(other.load(), WAIT_TIMEOUT + ERROR_NOT_OWNER);
    EXPECT_TRUE(ReleaseMutex(m));
    // One of the two holds has been released, so another thread still can't take the mutex.
    std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
    EXPECT_EQ(other.load(), WAIT_TIMEOUT) << "held once more";
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
}

TEST(Mutexes, AMutexWhoseOwnerEndsIsAbandonedOnce)
{
    Handle m(CreateMutexW(nullptr, FALSE, nullptr));
    Handle e(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The thread ends without releasing the mutex, and the join makes sure that it is gone before
    // the next wait.
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
    HANDLE handles[] = {e, m};
    // The event at index 0 isn't signalled, so the result names index 1, in the abandoned range
    // instead of the normal one.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_ABANDONED_0 + 1);
    // An abandoned result still grants ownership, so the mutex has to be released like any other.
    // After that the next wait reports it as normal.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(ReleaseMutex(m));
}

TEST(Mutexes, AWaiterIsHandedTheAbandonedMutex)
{
    Handle m(CreateMutexW(nullptr, FALSE, nullptr));
    Handle taken(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle end(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread owner([&] {
        WaitForSingleObject(m, INFINITE);
        SetEvent(taken);
        WaitForSingleObject(end, INFINITE);
    });
    // Without this wait the second thread could take the mutex before its intended owner, and
    // nothing would be abandoned.
    WaitForSingleObject(taken, INFINITE);
    std::atomic<DWORD> result{0};
    std::thread waiter([&] {
        result = WaitForSingleObject(m, INFINITE);
        ReleaseMutex(m);
    });
    // The owner now ends while holding the mutex. The waiter gets the same result whether it is
    // already blocked or only starts waiting afterwards.
    SetEvent(end);
    owner.join();
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_ABANDONED_0);
}

TEST(Semaphores, CountsAndLimits)
{
    // The initial count of 3 lies above the maximum of 2.
    EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    Handle s(CreateSemaphoreW(nullptr, 1, 3, nullptr));
    LONG previous = -1;
    // 1 + 2 reaches the maximum of 3 exactly. `previous` receives the count from before the
    // release.
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 1);
    // A fourth unit would pass the maximum. The release fails as a whole and leaves the count at
    // 3, which the three successful waits below confirm.
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    // Releasing zero units is an error, not an empty success.
    EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
}

TEST(Handles, DuplicatesNameTheSameObject)
{
    Handle e(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_NE(copy, e.h);
    // Signalled through the copy and seen through the original, so both handles lead to one event.
    SetEvent(copy);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    HANDLE moved = nullptr;
    // The source handle is closed as part of this call. From here on `moved` takes the place of
    // `copy` and is the one to close, while `e` is unaffected.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), copy, GetCurrentProcess(), &moved, 0, FALSE, DUPLICATE_CLOSE_SOURCE));
    EXPECT_FALSE(CloseHandle(copy)) << "the source was closed";
    EXPECT_TRUE(CloseHandle(moved));
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), nullptr, GetCurrentProcess(), &moved, 0, FALSE, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
