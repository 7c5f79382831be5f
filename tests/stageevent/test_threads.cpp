// The stage event across threads (also under ThreadSanitizer): callbacks added and removed on
// several threads while another thread signals, and callbacks that change the set while the
// notification runs.
#include <thread>

#include "common.h"

using namespace stageevent;

// Registration changes race with a single signalling thread. TestEngine notifies inside Signal, so
// every callback runs on the signaller's thread and the counts are final once it is joined.
TEST(StageEventThreads, AddAndRemoveOnThreadsWhileAnotherSignals)
{
    TestEngine engine;
    // Must stand before NewEvent, which takes its work area from the current scope; through it
    // Signal reaches the recording engine.
    EngineScope scope(&engine);
    auto event = NewEvent(kvxwStageExecute);
    IvxwExecutionEvent* e = static_cast<IvxwExecutionEvent*>(event.get());
    // A callback that stays registered throughout: it sees every signal.
    auto steady = NewCallback();
    ASSERT_EQ(e->AddListener(steady->Callback()), S_OK);

    constexpr int kThreads = 4;
    constexpr int kRounds = 400;
    constexpr int kSignals = 300;
    std::vector<std::vector<CtqComPtr<CTQComObject<TestCallback>>>> own(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < 8; ++i)
            own[t].push_back(NewCallback(i % 2 == 0));
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int r = 0; r < kRounds; ++r) {
                // Each thread cycles through its own eight callbacks, 50 rounds each (400 / 8). No
                // other thread touches them, so adding and removing must answer S_OK, never
                // S_FALSE for a duplicate or a missing one.
                auto& c = own[t][r % own[t].size()];
                EXPECT_EQ(e->AddListener(c->Callback()), S_OK);
                if (r % 3 == 0) {
                    IvxwExecutionEventCallback** array = nullptr;
                    ULONG count = 0;
                    EXPECT_EQ(e->GetListeners(&array, &count), S_OK);
                    // Steady and this thread's own callback are certainly listed. The juggler may
                    // be out for a moment, so it cannot be counted on.
                    EXPECT_GE(count, 2u);
                    for (ULONG i = 0; i < count; ++i)
                        if (array[i])
                            array[i]->Release();
                    CoTaskMemFree(array);
                }
                EXPECT_EQ(e->RemoveListener(c->Callback()), S_OK);
            }
        });
    }
    // A callback that removes itself and puts itself back while being called.
    auto juggler = NewCallback();
    // Captures a plain pointer, since a counted one stored in the callback's own onCall would keep
    // it alive for good.
    juggler->onCall = [e, j = juggler.get()] {
        (void)e->RemoveListener(j->Callback());
        (void)e->AddListener(j->Callback());
    };
    ASSERT_EQ(e->AddListener(juggler->Callback()), S_OK);
    std::thread signaller([&] {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < kSignals; ++i)
            EXPECT_EQ(e->Signal(0, 1), S_OK);
    });
    // Released only now, so that steady and juggler are both in the set before the first signal.
    go = true;
    for (auto& t : threads)
        t.join();
    signaller.join();

    EXPECT_EQ(steady->count.load(), kSignals);
    // The juggler is back in the set before its call returns, hence before the next Signal, and
    // misses none.
    EXPECT_EQ(juggler->count.load(), kSignals);
    EXPECT_EQ(engine.Signals().size(), static_cast<size_t>(kSignals));
    // Only the two that stayed are left; every thread's callbacks left with their removal.
    EXPECT_EQ(event->ListenerCount(), 2u);
    for (auto& list : own)
        for (auto& c : list) {
            c->AddRef();
            // One reference is left, the one in `own`: neither the set nor a notification's copy
            // still holds the callback.
            EXPECT_EQ(c->Release(), 1u);
        }
    juggler->onCall = nullptr;
}

TEST(StageEventThreads, SeveralThreadsSignalOneEvent)
{
    TestEngine engine;
    EngineScope scope(&engine);
    auto event = NewEvent(kvxwStageCommitDevices);
    IvxwExecutionEvent* e = static_cast<IvxwExecutionEvent*>(event.get());
    auto a = NewCallback(), b = NewCallback(false);
    ASSERT_EQ(e->AddListener(a->Callback()), S_OK);
    ASSERT_EQ(e->AddListener(b->Callback()), S_OK);
    constexpr int kThreads = 4, kSignals = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kSignals; ++i)
                EXPECT_EQ(e->Signal(0, 1), S_OK);
        });
    for (auto& t : threads)
        t.join();
    // 4 * 200 = 800 calls for each listener, whichever interface it answers. Calls may overlap on
    // one callback, which is why its count is atomic.
    EXPECT_EQ(a->count.load(), kThreads * kSignals);
    EXPECT_EQ(b->count.load(), kThreads * kSignals);
}
