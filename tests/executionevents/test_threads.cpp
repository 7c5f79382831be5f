// Execution events and logged-event queues of real tasks used from several threads at once.
#include <algorithm>
#include <set>
#include <thread>

#include "common.h"

namespace executionevents {
namespace {

// Several threads use one real task's objects at once, and totals are checked only after the
// threads have been joined. One test changes an event's listener list while another thread signals
// it; the other pushes logged events into two queues from four threads while the test's own thread
// follows the first queue. Interleaving differs between runs, so the calls a passing listener gets
// are only bounded, while exact totals are asserted where no interleaving may change them.
TEST_F(EventTest, ListenersComeAndGoOnOneThreadWhileAnotherSignals)
{
    auto event = MakeEvent(area->GetUnknown());
    auto steady = NewCallback();
    ASSERT_EQ(event->AddListener(steady->Callback()), S_OK);
    std::vector<CtqComPtr<CTQComObject<TestCallback>>> passing;
    for (int i = 0; i < 8; ++i)
        passing.push_back(NewCallback(i % 2 == 0));
    constexpr int kSignals = 400;
    std::atomic<bool> done{false};
    std::thread juggler([&] {
        while (!done.load()) {
            for (auto& c : passing)
                EXPECT_EQ(event->AddListener(c->Callback()), S_OK);
            IvxwExecutionEventCallback** array = nullptr;
            ULONG count = 0;
            EXPECT_EQ(event->GetListeners(&array, &count), S_OK);
            // The steady listener is never removed, so even a snapshot taken between other changes
            // holds at least one entry.
            EXPECT_GE(count, 1u);
            // GetListeners hands over a reference with each entry, and the array itself is the
            // caller's to free.
            for (ULONG i = 0; i < count; ++i)
                if (array[i])
                    array[i]->Release();
            CoTaskMemFree(array);
            for (auto& c : passing)
                EXPECT_EQ(event->RemoveListener(c->Callback()), S_OK);
        }
    });
    std::thread signaller([&] {
        // An idle engine tells a kind with bit 0x100 at once, on this thread.
        for (int i = 0; i < kSignals; ++i)
            EXPECT_EQ(event->Signal(0, 0x104), S_OK);
        // Set after the last signal, so the juggler keeps changing the list during the whole
        // signalling and then finishes its round, which removes what it added.
        done = true;
    });
    signaller.join();
    juggler.join();
    // Registered before either thread starts, the steady listener must get all 400 signals; a
    // passing one gets at most one call per signal.
    EXPECT_EQ(steady->count.load(), kSignals);
    for (auto& c : passing)
        EXPECT_LE(c->count.load(), kSignals);
    IvxwExecutionEventCallback** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(event->GetListeners(&array, &count), S_OK);
    ASSERT_EQ(count, 1u);
    array[0]->Release();
    CoTaskMemFree(array);
}

TEST_F(EventTest, PushesFromFourThreadsIntoTwoTasksGetDistinctNumbersInPushOrder)
{
    CtqComPtr<CTQComObject<CvxwTask>> other = tqCreateObject<CvxwTask>();
    other->Release();
    IvxwTask12* otherChain = nullptr;
    ASSERT_EQ(other->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask12>(), reinterpret_cast<void**>(&otherChain)),
              S_OK);
    IvxwTask12* chains[] = {chain, otherChain};
    constexpr int kPerThread = 200;
    std::atomic<int> running{4};
    std::vector<std::vector<ULONG>> own(4);
    std::vector<std::thread> pushers;
    for (int t = 0; t < 4; ++t)
        pushers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                auto event = NewLoggedEvent();
                // Each thread alternates between the queues, 100 pushes to each, so both end with
                // 400 events.
                EXPECT_EQ(chains[(t + i) % 2]->PushLoggedEvent(nullptr, event->GetUnknown()), S_OK);
                own[t].push_back(event->m_ID);
            }
            --running;
        });
    // A reader follows the first task's queue incrementally meanwhile.
    std::vector<ULONG> followed;
    ULONG position = 0;
    bool more = true;
    while (more) {
        // Sampled before the read: once it is 0 all pushes are over, and the read that follows
        // collects the rest. Sampled afterwards, events pushed in between could be missed.
        more = running.load() > 0;
        Read read = ReadEvents(chain, position);
        // Empty reads leave the position at 0, so the reset flag may come back as 1 several times
        // before the first event arrives.
        EXPECT_EQ(read.reset, position == 0 ? 1u : 0u);
        followed.insert(followed.end(), read.sequence.begin(), read.sequence.end());
        position = read.position;
    }
    for (auto& p : pushers)
        p.join();

    // Every number once, over both queues.
    std::set<ULONG> all;
    for (const auto& numbers : own) {
        // Each thread's pushes got increasing numbers.
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        all.insert(numbers.begin(), numbers.end());
    }
    // A set drops duplicates, so 800 entries prove that no number was given twice.
    EXPECT_EQ(all.size(), static_cast<size_t>(4 * kPerThread));
    // The first queue, read as it grew, in increasing order and complete; the second queue as well.
    EXPECT_EQ(followed.size(), static_cast<size_t>(2 * kPerThread));
    EXPECT_TRUE(std::is_sorted(followed.begin(), followed.end()));
    const std::vector<ULONG> second = ReadEvents(otherChain, 0).sequence;
    EXPECT_EQ(second.size(), static_cast<size_t>(2 * kPerThread));
    EXPECT_TRUE(std::is_sorted(second.begin(), second.end()));
    otherChain->Release();
}

}  // namespace
}  // namespace executionevents
