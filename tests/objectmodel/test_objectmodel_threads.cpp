#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testinterfaces.h"

namespace {

TEST(ObjectThreads, CountsAreAtomicAndTheLastReleaseDestroysOnce)
{
    const int live = LiveCount::Value();
    CTQComObject<CTestFoo>* obj = tqCreateObject<CTestFoo>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        obj->AddRef();
        threads.emplace_back([obj] {
            for (int i = 0; i < 5000; ++i) {
                CtqComPtr<ITestBar> bar;
                obj->QueryInterface(IID_ITestBar, reinterpret_cast<void**>(&bar));
                CtqComPtr<ITestBar> copy(bar);
            }
            obj->Release();
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(obj->RefCount(), 1u);
    obj->Release();
    EXPECT_EQ(LiveCount::Value(), live);
}

TEST(ObjectThreads, ModuleMutexExcludesOtherThreads)
{
    CTQMutex mutex;
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                mutex.Lock();
                ++counter;
                mutex.Unlock();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}

}  // namespace
