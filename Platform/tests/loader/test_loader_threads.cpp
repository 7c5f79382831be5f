/*
 * Loads and frees one module from several threads at once, in two situations. In the first nothing
 * outside the threads holds a reference, so the module may come and go between rounds; in the
 * second the main thread holds one throughout, so the handle must stay put. Workers only add to an
 * atomic counter, which the main thread checks after joining them.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "loadertest.h"

using namespace loadertest;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 150;

// Threads loading and freeing one module at once: every load that succeeds gives a ready module
// whose exports work and that knows its own handle, and the last free unloads it.
TEST(LoaderThreads, ConcurrentLoadsAndFreesOfOneModule)
{
    const std::string path = Module("tqexports.dll");
    const tq::wstring win = Win(path);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Adding t shifts the pattern per thread: in round 0 thread 0 uses the altered
                // search path while threads 1 and 2 load plainly.
                const DWORD flags = (i + t) % 3 == 0 ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
                HMODULE h = LoadLibraryExW(win.c_str(), nullptr, flags);
                auto who = Export<int (*)()>(h, "Who");
                auto own = Export<HMODULE (*)()>(h, "OwnHandle");
                auto atLoad = Export<HMODULE (*)()>(h, "HandleAtLoad");
                if (!h || !who || who() != 0 || !own || own() != h || !atLoad || atLoad() != h)
                    ++failures;
                // Asked before this thread's FreeLibrary, because only its own reference
                // guarantees that the module is still loaded.
                if (i % 4 == 0 && GetModuleHandleW(u"tqexports.dll") != h)
                    ++failures;
                if (!FreeLibrary(h))
                    ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(InProcess(path));
    EXPECT_EQ(GetModuleHandleW(u"tqexports.dll"), nullptr);
}

// While one reference is held the handle never changes.
TEST(LoaderThreads, AHeldModuleKeepsItsHandle)
{
    const tq::wstring win = Win(Module("tqexports.dll"));
    HMODULE held = LoadLibraryW(win.c_str());
    ASSERT_NE(held, nullptr);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // Odd rounds ask for a data file, even ones for code; both must answer the handle
                // already held.
                HMODULE h = LoadLibraryExW(win.c_str(), nullptr, i % 2 ? LOAD_LIBRARY_AS_DATAFILE : 0);
                if (h != held || !FreeLibrary(h))
                    ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(FreeLibrary(held));
}

}  // namespace
