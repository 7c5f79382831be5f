/*
 * Runs the lock and the hint delivery under real contention. Threads rename one element in turn,
 * and later several threads send hints at the same time. Atomic counters inside the protected
 * regions detect an overlap, and the totals are checked after all the threads have been joined.
 */
#include <thread>

#include "common.h"

using namespace taskcore;

TEST_F(TaskCoreTest, TwoThreadsTakeTheLockInTurnAndRename)
{
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    constexpr int kRounds = 40;
    auto work = [&](const char16_t* prefix) {
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_TRUE(Enter());
            // Any value but 1 means that the other thread is inside too. The decrement must come
            // before Exit: after it, the other thread could enter and see a count not yet lowered.
            if (++inside != 1)
                overlapped = true;
            // The prefix and the round make all 80 texts different, so each rename is a real
            // change with an undo entry. The stack still ends at its limit of 25.
            task->DoSetDescription(&element, prefix + tq::FromUtf8(std::to_string(i)), true);
            --inside;
            Exit();
        }
    };
    std::thread a(work, u"a");
    std::thread b(work, u"b");
    a.join();
    b.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(element.m_UserRenames, 2 * kRounds);
    EXPECT_EQ(task->GetUndoStack()->GetCount(), 25u);
    EXPECT_FALSE(task->InCommand());
    {
        CtqSingleLock guard(task->m_LockGuard);
        EXPECT_TRUE(task->m_InModifyEnterThreads.empty());
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(TaskCoreTest, HintsFromManyThreadsAreDeliveredOnceEachInOneLoop)
{
    constexpr int kThreads = 6;
    constexpr int kHints = 50;
    std::atomic<int> concurrent{0};
    std::atomic<bool> nested{false};
    listener.m_Reaction = [&](CvxwUpdateHint*) {
        if (++concurrent != 1)
            nested = true;
        // Yielding while the counter is raised gives another thread the chance to enter, so a
        // second delivery loop would be noticed.
        std::this_thread::yield();
        --concurrent;
    };
    std::vector<std::vector<CtqComPtr<CTQComObject<CvxwUpdateHint>>>> sent(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kHints; ++i)
            sent[t].push_back(Marked());
        // The thread number is captured by value because the loop goes on changing t. The outer
        // vector has its full size from the start, so the lists do not move while threads read
        // them.
        threads.emplace_back([&, t] {
            for (auto& hint : sent[t])
                task->DispatchUpdateHint(hint);
        });
    }
    for (auto& thread : threads)
        thread.join();

    const auto hints = listener.Hints();
    ASSERT_EQ(hints.size(), static_cast<size_t>(kThreads * kHints));
    EXPECT_FALSE(nested) << "one delivery loop at a time";
    // Each hint once, and each thread's hints in the order it sent them.
    for (int t = 0; t < kThreads; ++t) {
        // Walks through all the deliveries and advances only on this thread's next expected hint,
        // skipping those of others. If its second hint came before its first, the second would be
        // missed and the count would fall short of 50.
        size_t next = 0;
        for (const auto& hint : hints)
            if (next < sent[t].size() && hint.get() == sent[t][next].get())
                ++next;
        EXPECT_EQ(next, sent[t].size()) << "thread " << t;
    }
    std::set<CvxwUpdateHint*> distinct;
    for (const auto& hint : hints)
        distinct.insert(hint.get());
    EXPECT_EQ(distinct.size(), hints.size());
}
