// The registry where threads meet: two lookups of one stored identity make one task, and a
// release racing a lookup of the same task either hands the living task out or lets it end, each
// task ending exactly once.
#include <map>
#include <thread>

#include "common.h"

namespace {

using namespace taskmanager;
using RegistryThreads = ManagerTest;

const GUID kTask = tq::MakeGuid("7D2E3F40-5B6C-4D7E-8F90-A1B2C3D4E201");

// Starts both functions at once on two threads and waits for them.
template <class A, class B>
void Together(A&& a, B&& b)
{
    std::atomic<int> ready{0};
    auto start = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
    };
    std::thread first([&] {
        start();
        a();
    });
    std::thread second([&] {
        start();
        b();
    });
    first.join();
    second.join();
}

TEST_F(RegistryThreads, TwoLookupsOfOneStoredIdentityMakeOneTask)
{
    StoreObject(m_Local, kTask, Bytes());
    StoreStyle(m_Local, kTask, kStyle);
    const CvxwTQIMHolder identity = Stored(kTask);
    for (int round = 0; round < 20; ++round) {
        CtqComPtr<CvxwTask> a;
        CtqComPtr<CvxwTask> b;
        Together([&] { a = CvxwTaskManager::GetManager().GetTask(&identity.Get()); },
                 [&] { b = CvxwTaskManager::GetManager().GetTask(&identity.Get()); });
        ASSERT_TRUE(a);
        EXPECT_EQ(a.get(), b.get());
        EXPECT_EQ(CvxwTaskManager::GetManager().GetLoadedTaskCount(), 1u);
    }
}

TEST_F(RegistryThreads, ReleaseRacingALookupEndsEachTaskOnce)
{
    const CvxwTQIMHolder identity = Unstored(kTask);
    std::map<IUnknown*, int> seen;
    Monitor().Clear();
    for (int round = 0; round < 300; ++round) {
        CtqComPtr<CvxwTask> held = CvxwTaskManager::GetManager().GetTask(&identity.Get());
        ASSERT_TRUE(held);
        seen[held->GetUnknown()];
        CtqComPtr<CvxwTask> found;
        Together([&] { held = nullptr; }, [&] { found = CvxwTaskManager::GetManager().GetTask(&identity.Get()); });
        ASSERT_TRUE(found);
        seen[found->GetUnknown()];
        found = nullptr;
        EXPECT_EQ(CvxwTaskManager::GetManager().GetLoadedTaskCount(), 0u);
    }
    // Every task entered the valid-object registry once and left it once.
    std::map<IUnknown*, int> balance;
    for (IUnknown* added : Monitor().Added())
        if (seen.count(added))
            ++balance[added];
    for (IUnknown* removed : Monitor().Removed())
        if (seen.count(removed))
            --balance[removed];
    for (const auto& entry : balance)
        EXPECT_EQ(entry.second, 0);
    EXPECT_FALSE(balance.empty());
}

}  // namespace
