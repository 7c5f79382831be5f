// The session manager's requests from several threads: requests for one type at once make one
// item; a thread acting for the holder of the hand-off lock goes in at once while any other waits;
// a request whose wait cannot begin gives nothing; a walk keeps the items it passes alive.
#include <atomic>
#include <thread>
#include <vector>

#include "common.h"

#include <tqsim/tqsim.h>

#include <Task/Hosting/ThreadIdentity.h>

#include "../impersonatecs/actor.h"

using namespace sessionmanager;
using threadtest::Actor;
using threadtest::Eventually;
using threadtest::Finishes;
using threadtest::StillWaiting;

namespace {

// The interface's request for an item of the type; the item's IvxwSessionItem (referenced) or null.
IUnknown* Ask(IvxwSessionManager* manager, const GUID& type, HRESULT* hr = nullptr)
{
    IUnknown* item = nullptr;
    const HRESULT result = manager->GetSessionItem(nullptr, FALSE, &type, &item);
    if (hr)
        *hr = result;
    return item;
}

}  // namespace

TEST_F(ManagerTest, TwoThreadsAskingForOneTypeAtOnceGetOneItem)
{
    IvxwSessionManager* face = manager.get();
    // Both requests are under way before either may go on.
    ASSERT_TRUE(manager->m_CreateLock.Lock());
    Actor first, second;
    IUnknown* items[2] = {nullptr, nullptr};
    std::future<void> firstDone = first.Post([&] { items[0] = Ask(face, kA); });
    std::future<void> secondDone = second.Post([&] { items[1] = Ask(face, kA); });
    ASSERT_TRUE(Eventually([&] { return manager->m_CreateLock.GetWaiterCount() == 2; }));
    EXPECT_EQ(manager->GetItemCount(), 0u);
    manager->m_CreateLock.Unlock();
    ASSERT_TRUE(Finishes(firstDone));
    ASSERT_TRUE(Finishes(secondDone));
    ASSERT_NE(items[0], nullptr);
    EXPECT_EQ(items[0], items[1]);
    EXPECT_EQ(manager->GetItemCount(), 1u);
    EXPECT_EQ(tqkit::Count(kTagA, "InitSessionItem(null)"), 1u);
    items[0]->Release();
    items[1]->Release();

    // Many threads, each asking for two types over and over from one start.
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    std::atomic<int> ready{0};
    std::atomic<int> nothing{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                IUnknown* item = Ask(face, (i + t) % 2 ? kB : kC);
                if (!item) {
                    ++nothing;
                    continue;
                }
                item->Release();
            }
        });
    for (std::thread& t : pool)
        t.join();
    EXPECT_EQ(nothing.load(), 0);
    EXPECT_EQ(manager->GetItemCount(), 3u);
    EXPECT_EQ(tqkit::Count(kTagB, "InitSessionItem(null)"), 1u);
    EXPECT_EQ(tqkit::Count(kTagC, "InitSessionItem(null)"), 1u);
    EXPECT_EQ(manager->m_CreateLock.GetLockCount(), 0u);
}

TEST_F(ManagerTest, AThreadActingForTheLockHolderGoesInAtOnceAndAnyOtherWaits)
{
    IvxwSessionManager* face = manager.get();
    Actor owner, deputy, stranger;
    owner.Do([&] { EXPECT_TRUE(manager->m_CreateLock.Lock()); });
    deputy.Do([&] { EXPECT_EQ(vxwImpersonateThread(owner.Id()), S_OK); });

    IUnknown* deputyItem = nullptr;
    std::future<void> deputyDone = deputy.Post([&] { deputyItem = Ask(face, kA); });
    ASSERT_TRUE(Finishes(deputyDone));
    ASSERT_NE(deputyItem, nullptr);
    EXPECT_EQ(manager->m_CreateLock.GetOwnerThreadID(), owner.Id());
    EXPECT_EQ(manager->m_CreateLock.GetLockCount(), 1u);

    IUnknown* strangerItem = nullptr;
    std::future<void> strangerDone = stranger.Post([&] { strangerItem = Ask(face, kA); });
    ASSERT_TRUE(Eventually([&] { return manager->m_CreateLock.GetWaiterCount() == 1; }));
    EXPECT_TRUE(StillWaiting(strangerDone));
    owner.Do([&] { manager->m_CreateLock.Unlock(); });
    ASSERT_TRUE(Finishes(strangerDone));
    EXPECT_EQ(strangerItem, deputyItem);
    EXPECT_EQ(manager->GetItemCount(), 1u);
    EXPECT_EQ(manager->m_CreateLock.GetLockCount(), 0u);

    deputy.Do([] { EXPECT_EQ(vxwImpersonateThread(0), S_OK); });
    deputyItem->Release();
    strangerItem->Release();
}

TEST_F(ManagerTest, ARequestWhoseWaitCannotBeginGivesNothing)
{
    IvxwSessionManager* face = manager.get();
    Actor owner, other;
    owner.Do([&] { EXPECT_TRUE(manager->m_CreateLock.Lock()); });
    other.Do([&] {
        tqsim::FailNextEventCreations(1);
        HRESULT hr = S_OK;
        EXPECT_EQ(Ask(face, kA, &hr), nullptr);
        EXPECT_EQ(hr, E_FAIL);
        tqsim::FailNextEventCreations(0);
    });
    EXPECT_EQ(manager->m_CreateLock.GetWaiterCount(), 0u);
    EXPECT_EQ(manager->m_CreateLock.GetLockCount(), 1u);
    EXPECT_EQ(manager->GetItemCount(), 0u);
    EXPECT_EQ(tqkit::Count(kTagA, "InitSessionItem(null)"), 0u);
    owner.Do([&] { manager->m_CreateLock.Unlock(); });
    EXPECT_EQ(manager->m_CreateLock.GetLockCount(), 0u);
}

// A walk holds each item it passes: items retired and shut down by another thread meanwhile stay
// valid until the walk is done with them, and go once it is.
TEST_F(ManagerTest, AWalkKeepsTheItemsItPassesAliveWhileAnotherThreadRetiresThem)
{
    constexpr int kRounds = 200;
    const int live = tqkit::LiveObjects(sessionitem::kModule);
    std::atomic<bool> stop{false};
    std::atomic<int> walks{0};
    std::thread walker([&] {
        while (!stop.load()) {
            manager->NotifyExecutePass(1);
            std::vector<CtqComPtr<IUnknown>> contributors;
            manager->GetPopupMenuContributors(contributors, nullptr);
            ++walks;
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        Get(kA);
        Get(kB);
        Get(kC);
        manager->RemoveAllItems(true, true);
    }
    ASSERT_TRUE(Eventually([&] { return walks.load() > 0; }));
    stop = true;
    walker.join();
    EXPECT_EQ(manager->GetItemCount(), 0u);
    EXPECT_EQ(tqkit::Count(kTagA, "Shutdown"), static_cast<size_t>(kRounds));
    EXPECT_EQ(tqkit::Count(kTagA, "released"), static_cast<size_t>(kRounds));
    EXPECT_EQ(tqkit::LiveObjects(sessionitem::kModule), live);
}
