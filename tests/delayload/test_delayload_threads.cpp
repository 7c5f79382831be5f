/*
 * Eight threads make the first call through one delay-load record at the same moment, and the
 * helper must load the module once and run its post-load hook once. A spin barrier lines the
 * threads up, and they count wrong answers in an atomic. The record must still be unbound when
 * they start, since only the first call loads.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <tq/paths.h>
#include <tqdelay/tqdelayimp.h>

#define TARGET_IMPORTS(X, m)               \
    X(m, int, Who, (), ())                 \
    X(m, int, Add, (int a, int b), (a, b)) \
    X(m, int, PostLoadCount, (), ())
TQ_DELAYLOAD_RECORD(Target, "tqdltarget.dll", TARGET_IMPORTS)
namespace target {
TARGET_IMPORTS(TQ_DELAYLOAD_THUNK, Target)
}

namespace {

TEST(DelayLoadThreads, ThreadsRacingForTheFirstCallLoadTheModuleOnceAndRunItsHookOnce)
{
    tqAddDelayLoadSearchPath(tq::HostPathToWindows(std::string(TQ_DELAY_MODULES) + "/lib").c_str());
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            // Odd threads call Add: for i = 3, 3 + 1 + 100 - 3 - 1 = 100. Even ones call Who and
            // expect 1.
            if ((i % 2 ? target::Add(i, 1) - i - 1 : target::Who()) != (i % 2 ? 100 : 1))
                wrong.fetch_add(1);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(target::PostLoadCount(), 1);
    HMODULE module = tqDelayImports_Target::g_Module;
    ASSERT_NE(module, nullptr);
    // One load is kept, counted once: one FreeLibrary unloads what the helper loaded.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(u"tqdltarget.dll"), nullptr);
}

}  // namespace
