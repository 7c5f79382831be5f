#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Task/Hosting/ThreadIdentity.h>

namespace {

uint32_t Logical()
{
    uint32_t id = 0;
    EXPECT_EQ(S_OK, vxwGetCurrentThreadID(&id));
    return id;
}

// Runs `work` on a thread of its own and waits for it; answers that thread's real id.
template <class Work>
uint32_t OnThread(Work work)
{
    std::atomic<uint32_t> real{0};
    std::thread t([&] {
        real = GetCurrentThreadId();
        work();
    });
    t.join();
    return real;
}

}  // namespace

TEST(ThreadIdentity, AThreadWithoutImpersonationIsItself)
{
    EXPECT_EQ(GetCurrentThreadId(), Logical());
    EXPECT_EQ(E_POINTER, vxwGetCurrentThreadID(nullptr));
    // Its own id changes nothing; ending without an impersonation changes nothing.
    EXPECT_EQ(S_FALSE, vxwImpersonateThread(GetCurrentThreadId()));
    EXPECT_EQ(S_OK, vxwImpersonateThread(0));
    EXPECT_EQ(GetCurrentThreadId(), Logical());
}

TEST(ThreadIdentity, ImpersonationsNestAndEndInReverseOrder)
{
    const uint32_t self = GetCurrentThreadId();
    EXPECT_EQ(S_OK, vxwImpersonateThread(self + 1000));
    EXPECT_EQ(self + 1000, Logical());
    EXPECT_EQ(S_OK, vxwImpersonateThread(self + 2000));
    EXPECT_EQ(self + 2000, Logical());
    EXPECT_EQ(S_OK, vxwImpersonateThread(0));
    EXPECT_EQ(self + 1000, Logical());
    EXPECT_EQ(S_OK, vxwImpersonateThread(0));
    EXPECT_EQ(self, Logical());
}

TEST(ThreadIdentity, ChainsResolveToTheLastThreadAndCirclesEnd)
{
    // A acts for B (this thread), B acts for C: A is C.
    const uint32_t b = GetCurrentThreadId();
    const uint32_t c = b + 5000;
    ASSERT_EQ(S_OK, vxwImpersonateThread(c));
    uint32_t seenByA = 0;
    const uint32_t a = OnThread([&] {
        vxwImpersonateThread(b);
        seenByA = Logical();
        vxwImpersonateThread(0);
    });
    EXPECT_EQ(c, seenByA);
    vxwImpersonateThread(0);

    // B acts for X while X acts for B: the lookup stops at the id met again.
    std::atomic<uint32_t> x{0};
    std::atomic<bool> acting{false}, done{false};
    std::thread other([&] {
        x = GetCurrentThreadId();
        vxwImpersonateThread(b);
        acting = true;
        while (!done)
            std::this_thread::yield();
        vxwImpersonateThread(0);
    });
    while (!acting)
        std::this_thread::yield();
    ASSERT_EQ(S_OK, vxwImpersonateThread(x));
    EXPECT_EQ(x.load(), Logical());
    vxwImpersonateThread(0);
    done = true;
    other.join();
    EXPECT_NE(0u, a);
}

TEST(ThreadIdentity, ManyThreadsImpersonateAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            const uint32_t self = GetCurrentThreadId();
            for (int n = 0; n < 1000; ++n) {
                const uint32_t target = 100000u + static_cast<uint32_t>(i * 1000 + n);
                vxwImpersonateThread(target);
                uint32_t id = 0;
                vxwGetCurrentThreadID(&id);
                if (id != target)
                    ++wrong;
                vxwImpersonateThread(0);
                vxwGetCurrentThreadID(&id);
                if (id != self)
                    ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, wrong.load());
}
