// Delivery under contention: two threads dispatching at once, and hints sent by one thread while
// another's commands begin and end. Every hint arrives exactly once and one at a time (dispatched
// hints in the order each thread sent them), and none is left in a queue when the threads are done.
#include <thread>

#include "common.h"

using namespace updatehints;

namespace {

// Tags a hint with its sender and number (carried as the progress value).
CtqComPtr<CTQComObject<CvxwUpdateHint>> Tagged(uint32_t sender, uint32_t number)
{
    auto hint = Marked();
    hint->m_Progress = sender * 100000 + number;
    return hint;
}

// Every tag once (each sender's in its own order when asked), never two deliveries at a time.
void ExpectOncePerTag(tqkit::RecordingListener& listener, uint32_t senders, uint32_t perSender, bool inOrder)
{
    std::vector<std::vector<int>> count(senders + 1, std::vector<int>(perSender, 0));
    std::vector<uint32_t> next(senders + 1, 0);
    size_t seen = 0;
    for (const auto& hint : listener.Hints()) {
        if (hint->m_Progress == 0)
            continue;  // the marks and batched hints of the owner's commands
        const uint32_t sender = hint->m_Progress / 100000;
        const uint32_t number = hint->m_Progress % 100000;
        ASSERT_LE(sender, senders);
        ASSERT_LT(number, perSender);
        if (inOrder) {
            ASSERT_EQ(number, next[sender]) << "sender " << sender;
        }
        ++next[sender];
        ASSERT_EQ(++count[sender][number], 1) << "sender " << sender << " hint " << number;
        ++seen;
    }
    EXPECT_EQ(seen, static_cast<size_t>(senders) * perSender);
    for (int depth : listener.m_Depth)
        ASSERT_EQ(depth, 1);
}

}  // namespace

TEST_F(HintTest, TwoThreadsDispatchingAtOnceDeliverEveryHintOnceInQueueOrder)
{
    constexpr uint32_t kRounds = 200;
    constexpr uint32_t kPerSender = 40;
    for (uint32_t round = 0; round < kRounds; ++round) {
        listener.Clear();
        std::atomic<int> ready{0};
        auto send = [&](uint32_t sender) {
            ++ready;
            while (ready.load() < 2) {
            }
            for (uint32_t i = 0; i < kPerSender; ++i)
                task->DispatchUpdateHint(Tagged(sender, i));
        };
        std::thread a(send, 1);
        std::thread b(send, 2);
        a.join();
        b.join();
        ExpectOncePerTag(listener, 2, kPerSender, true);
        if (HasFatalFailure() || HasFailure())
            return;
    }
}

TEST_F(HintTest, AHintSentWhileACommandEndsIsDeliveredNotLeftBehind)
{
    constexpr uint32_t kRounds = 50;
    constexpr uint32_t kHints = 200;
    for (uint32_t round = 0; round < kRounds; ++round) {
        listener.Clear();
        std::atomic<bool> sending{true};
        std::thread owner([&] {
            while (sending.load()) {
                ASSERT_TRUE(Enter());
                ASSERT_TRUE(task->StartActionTransaction(u"Edit"));
                task->EndActionTransaction(false);
                Exit();
            }
        });
        std::thread sender([&] {
            for (uint32_t i = 0; i < kHints; ++i)
                task->SendUpdateHint(Tagged(1, i));
            sending = false;
        });
        sender.join();
        owner.join();
        // Queued hints wait for the flush while one sent between the end of the transaction and the
        // flush goes at once: the order may differ, the count may not.
        ExpectOncePerTag(listener, 1, kHints, false);
        if (HasFatalFailure() || HasFailure())
            return;
    }
}
