// The plug-in manager under concurrent first use: many threads ask for it at once, one manager
// is built and all get it; it is destroyed cleanly, and the next round builds a fresh one.
#include <atomic>
#include <thread>
#include <vector>

#include <tqsim/tqsim.h>

#include <Task/Plugins/PluginManager.h>

#include "kit/fixture.h"

namespace {

using namespace tqkit;

class ManagerThreads : public PluginKitTest {};

TEST_F(ManagerThreads, ConcurrentFirstUseBuildsOneManagerThatEveryoneGets)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 4;
    const uint64_t lists = tqsim::LiveImageLists();
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<CvxwPluginManager*> got(kThreads, nullptr);
        std::vector<IvxwPluginManager*> lookups(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                ++ready;
                while (!go.load())
                    std::this_thread::yield();
                // Half take the manager directly, half through the host's accessor.
                if (i % 2 == 0) {
                    got[i] = CvxwPluginManager::GetManager(true);
                } else {
                    vxwGetPluginManager(&lookups[i]);
                    got[i] = CvxwPluginManager::GetManager(false);
                }
            });
        }
        while (ready.load() < kThreads)
            std::this_thread::yield();
        go = true;
        for (std::thread& t : threads)
            t.join();

        CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
        ASSERT_NE(manager, nullptr);
        for (int i = 0; i < kThreads; ++i) {
            EXPECT_EQ(got[i], manager);
            if (lookups[i]) {
                EXPECT_EQ(lookups[i], static_cast<IvxwPluginManager*>(manager));
                lookups[i]->Release();
            }
        }
        // One manager: three image lists, one set of built-in packages.
        EXPECT_EQ(tqsim::LiveImageLists(), lists + 3);
        EXPECT_EQ(manager->m_Packages.size(), 4u);
        EXPECT_EQ(manager->RefCount(), 1u);

        CvxwPluginManager::DestroyManager();
        EXPECT_EQ(CvxwPluginManager::GetManager(false), nullptr);
        EXPECT_EQ(tqsim::LiveImageLists(), lists);
    }
    EXPECT_TRUE(Problems().empty());
}

}  // namespace
