// The command manager under threads: registrations, removals and queries of shared and own keys
// keep their counts, and GetTask racing the task's last release never revives the task.
#include "common.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace commandmanager;

namespace {

constexpr GUID kCommands = tq::MakeGuid("9D41C0E2-5B7A-4C8E-B3F6-0A1E2D3C4B5A");
constexpr int kThreads = 4;
constexpr int kRounds = 2000;

TEST_F(CommandManagerTest, ThreadsRegisteringUnregisteringAndQueryingKeepTheCounts)
{
    const vxwCommandKey shared = Key(kCommands, 0);
    // Only unregistered: it must never appear.
    const vxwCommandKey absent = Key(kCommands, 1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const vxwCommandKey own = Key(kCommands, static_cast<uint32_t>(t + 1));
            for (int i = 0; i < kRounds; ++i) {
                EXPECT_EQ(manager->SetCommandRegistered(&shared, 0), S_OK);
                // This thread holds a use: the key is listed whatever the others do.
                EXPECT_EQ(manager->IsCommandRegistered(&shared), S_OK);
                EXPECT_EQ(manager->SetCommandRegistered(&own, 0), S_OK);
                EXPECT_EQ(manager->SetCommandRegistered(&absent, 1), S_OK);
                if (i % 2) {
                    EXPECT_EQ(manager->SetCommandRegistered(&shared, 1), S_OK);
                }
                EXPECT_EQ(manager->SetCommandRegistered(&own, 1), S_OK);
                EXPECT_EQ(manager->IsCommandRegistered(&own), S_FALSE);
            }
            // One use of its own key is left.
            EXPECT_EQ(manager->SetCommandRegistered(&own, 0), S_OK);
        });
    for (std::thread& thread : threads)
        thread.join();
    CvxwCommandManager& own = *task->GetCommandManager();
    EXPECT_EQ(own.GetUseCount(shared), static_cast<ULONG>(kThreads * (kRounds - kRounds / 2)));
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(own.GetUseCount(Key(kCommands, static_cast<uint32_t>(t + 1))), 1u);
    EXPECT_EQ(manager->IsCommandRegistered(&absent), S_FALSE);
    EXPECT_EQ(own.m_Commands.size(), static_cast<size_t>(kThreads + 1));
}

TEST_F(CommandManagerTest, GetTaskRacingTheTasksLastReleaseAnswersALiveTaskOrNull)
{
    manager = nullptr;
    task = nullptr;
    constexpr int kTakers = 3;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        CtqComPtr<CTQComObject<CvxwTask>> made = tqCreateObject<CvxwTask>();
        made->Release();
        const CtqComPtr<IvxwCommandManager> held = ManagerOf(made.get());
        ASSERT_TRUE(held);
        std::atomic<int> seen{0};
        // Each taker takes and gives back the task until the manager answers null: the last
        // release is any thread's, while the others keep asking.
        std::vector<std::thread> takers;
        for (int t = 0; t < kTakers; ++t)
            takers.emplace_back([&] {
                bool counted = false;
                for (;;) {
                    CtqComPtr<IvxwTask> got = GetTaskOf(held.get());
                    if (!got)
                        break;
                    GUID guid = GUID_NULL;
                    EXPECT_EQ(got->GetTaskGuid(&guid), S_OK);
                    if (!counted) {
                        counted = true;
                        ++seen;
                    }
                }
            });
        while (seen < kTakers)
            std::this_thread::yield();
        made = nullptr;
        for (std::thread& taker : takers)
            taker.join();
        EXPECT_FALSE(GetTaskOf(held.get()));
    }
}

}  // namespace
