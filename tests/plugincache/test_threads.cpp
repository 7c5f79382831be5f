// On-demand loading from racing threads: a cached module is loaded once whoever asks first, every
// thread gets a bound descriptor, and a walk of the descriptors on one thread while another loads
// a module both finish. Saving the cache while another thread registers, looks up and reads its
// My Steps under the manager's lock order finishes too.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/EStyleInfo.h>

#include "common.h"

using namespace tqkit;
using namespace cachetest;

namespace {

constexpr UINT kAsk = WM_APP + 17;

LRESULT AskingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kAsk)
        return 7;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class CacheThreads : public PluginKitTest {
protected:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        InstallFixedSet();
        ASSERT_NE(Manager(), nullptr);
        CvxwPluginManager::DestroyManager();
        ClearCalls();
    }

    // Runs every function on a thread of its own, all let go at once.
    static void RunTogether(const std::vector<std::function<void()>>& work)
    {
        std::atomic<size_t> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (const auto& f : work)
            threads.emplace_back([&, f] {
                ready.fetch_add(1);
                while (!go.load())
                    std::this_thread::yield();
                f();
            });
        while (ready.load() < work.size())
            std::this_thread::yield();
        go.store(true);
        for (std::thread& t : threads)
            t.join();
    }
};

TEST_F(CacheThreads, RacingFirstUsesLoadEachModuleOnce)
{
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(ModuleCalls().empty());
    CvxwEBaseInfo* block = manager->GetInfoByType(kBlockA, false, false);
    CvxwEBaseInfo* style = manager->GetInfoByType(kStyleS, false, false);
    CvxwEBaseInfo* tool = manager->GetInfoByType(kToolT, false, false);
    ASSERT_TRUE(block && style && tool);

    constexpr int kThreads = 12;
    std::atomic<int> created{0};
    std::atomic<int> liveAnswers{0};
    std::vector<std::function<void()>> work;
    for (int i = 0; i < kThreads; ++i) {
        work.push_back([&, i] {
            if (i % 3 == 2) {
                // The style of the same module: its pass-on question waits for the same load.
                if (static_cast<IvxwStyleInfo*>(static_cast<CvxwEStyleInfo*>(style))->LiveQuery(nullptr) == S_OK)
                    liveAnswers.fetch_add(1);
                return;
            }
            CvxwEBaseInfo* info = i % 3 == 0 ? block : tool;
            IUnknown* element = nullptr;
            if (Base(info)->CreateNew(nullptr, &element, u"") == S_OK && element) {
                created.fetch_add(1);
                element->Release();
            }
        });
    }
    RunTogether(work);

    EXPECT_EQ(created.load(), kThreads * 2 / 3);
    EXPECT_EQ(liveAnswers.load(), kThreads / 3);
    EXPECT_EQ(LoadsOf("KitAlpha.vxw"), 1u);
    EXPECT_EQ(LoadsOf("KitBeta.vxw"), 1u);
    EXPECT_EQ(Count("module", "vxwRegister"), 2u);
}

TEST_F(CacheThreads, AWalkOfTheDescriptorsAndAnOnDemandLoadBothFinish)
{
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    CvxwEBaseInfo* block = manager->GetInfoByType(kBlockA, false, false);
    ASSERT_NE(block, nullptr);
    std::atomic<int> walks{0};
    RunTogether({
        [&] {
            // What building a menu does: the descriptors under the manager lock, their icons
            // through the icon cache's lock.
            for (int round = 0; round < 50; ++round) {
                CtqSingleLock lock(manager->m_Lock);
                IvxwBlockInfo** infos = nullptr;
                ULONG count = 0;
                if (SUCCEEDED(manager->GetBlockInfos(nullptr, &infos, &count))) {
                    for (ULONG i = 0; i < count; ++i) {
                        HICON icon = nullptr;
                        infos[i]->GetSmallIcon(&icon);
                        infos[i]->Release();
                    }
                    CoTaskMemFree(infos);
                }
                walks.fetch_add(1);
            }
        },
        [&] {
            IUnknown* element = nullptr;
            EXPECT_EQ(Base(block)->CreateNew(nullptr, &element, u""), S_OK);
            if (element)
                element->Release();
        },
    });
    EXPECT_EQ(walks.load(), 50);
    EXPECT_EQ(LoadsOf("KitAlpha.vxw"), 1u);
}

// The saver and a thread that takes m_Lock and then the cache lock (the My Steps reading, as the
// manager's rule orders them) while modules register and types are looked up: with the locks taken
// the other way round by the saver, each would hold what the other waits for.
TEST_F(CacheThreads, SavingTheCacheWhileAnotherThreadRegistersAndLooksUpFinishes)
{
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(ModuleCalls().empty());
    constexpr int kRounds = 60;
    std::atomic<int> saves{0};
    std::atomic<int> lookups{0};
    std::atomic<int> finished{0};
    std::atomic<bool> go{false};

    std::thread saver([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round) {
            manager->SaveCache();
            saves.fetch_add(1);
        }
        finished.fetch_add(1);
    });
    std::thread user([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round) {
            // The first rounds load the cached modules on demand: they register again.
            const GUID& type = round % 2 == 0 ? kBlockA : kToolT;
            if (CvxwEBaseInfo* info = manager->GetInfoByType(type, false, false)) {
                IUnknown* element = nullptr;
                if (Base(info)->CreateNew(nullptr, &element, u"") == S_OK && element)
                    element->Release();
            }
            for (const GUID& each : FixedTypes())
                if (manager->GetInfoByType(each, true, true))
                    lookups.fetch_add(1);
            manager->LoadMySteps();
        }
        finished.fetch_add(1);
    });
    go.store(true);

    // A deadlock never ends: the test process is ended with a message rather than left hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (finished.load() < 2) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "Saving the cache and the other thread are deadlocked (%d saves made)\n",
                         saves.load());
            std::fflush(stderr);
            std::_Exit(3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    saver.join();
    user.join();

    EXPECT_EQ(saves.load(), kRounds);
    EXPECT_EQ(lookups.load(), kRounds * static_cast<int>(FixedTypes().size()));
    EXPECT_EQ(LoadsOf("KitAlpha.vxw"), 1u);
    EXPECT_EQ(LoadsOf("KitBeta.vxw"), 1u);
    // The last save is a whole cache: a start from it loads nothing.
    CvxwPluginManager::DestroyManager();
    ClearCalls();
    ASSERT_NE(Manager(), nullptr);
    EXPECT_TRUE(ModuleCalls().empty());
}

// The holder of the cache lock sends a message to a window of the thread that waits for it: the
// wait serves it, so the holder finishes and gives the lock back.
TEST_F(CacheThreads, WaitingForTheCacheLockServesTheWaitingThreadsWindows)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = AskingProc;
    wc.lpszClassName = u"CacheLockWaiter";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND window = CreateWindowExW(0, u"CacheLockWaiter", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    std::atomic<bool> held{false};
    LRESULT answer = 0;
    std::thread holder([&] {
        ASSERT_TRUE(vxwGetCacheLock().Lock());
        held.store(true);
        answer = SendMessageW(window, kAsk, 0, 0);
        vxwGetCacheLock().Unlock();
    });
    while (!held.load())
        std::this_thread::yield();
    EXPECT_TRUE(vxwGetCacheLock().Lock());
    vxwGetCacheLock().Unlock();
    holder.join();
    EXPECT_EQ(answer, 7);
    DestroyWindow(window);
}

}  // namespace
