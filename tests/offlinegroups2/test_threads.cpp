// Offline groups across threads: a view reader while a snapshot refreshes its copies, and items
// made in a log while the log plays back and its state is read and set.
#include <atomic>
#include <thread>

#include "common.h"

namespace offlinegroups {
namespace {

using ThreadTest = GroupTest;

TEST_F(ThreadTest, AViewReaderWaitsForASnapshotRefresh)
{
    CvxwEBlock* block = Add("B");
    ASSERT_TRUE(block);
    std::vector<CvxwEData*> outputs;
    for (int i = 0; i < 4; ++i) {
        CvxwEData* made = Output(block, u"X" + tq::wstring(1, static_cast<char16_t>(u'0' + i)));
        ASSERT_TRUE(made);
        outputs.push_back(made);
    }
    auto snapshot = Make<CvxwSnapshotDataGroup>();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done) {
            if (task->LockViewData(INFINITE, FALSE) != S_OK)
                continue;
            // Between refreshes the copies are whole: every data has its one copy or none yet.
            const size_t copies = snapshot->CopyDataList().size();
            EXPECT_TRUE(copies == 0 || copies == outputs.size());
            for (const auto& copy : snapshot->CopyDataList())
                EXPECT_FALSE(copy->GetNameText().empty());
            task->UnlockViewData();
            ++reads;
        }
    });
    for (int round = 0; round < 30; ++round)
        EXPECT_EQ(snapshot->UpdateValues(1, 1, 1), S_OK);
    while (reads < 5)
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(snapshot->CopyDataList().size(), outputs.size());
}

TEST_F(ThreadTest, ItemsAreMadeInALogWhileItPlaysBack)
{
    area->m_ProcessesLoggedData = true;
    auto log = Make<CvxwLoggedDataGroup>();
    PacingEngine pacing;
    constexpr int kItems = 40;
    std::atomic<bool> made{false};
    std::thread maker([&] {
        for (int i = 0; i < kItems; ++i) {
            EXPECT_TRUE(Item(*log, u"Item"));
            // The log state is read and set from this thread too.
            log->SetActive(i % 2);
            log->SetLogParameterValue(i);
            (void)log->IsActive();
            (void)log->IsStored();
        }
        made = true;
    });
    int passes = 0;
    while (!made || passes < 5) {
        log->AdvancePlayback(&pacing, kRequested);
        double lowest = 0.0;
        log->GetMinDataValue(&lowest);
        (void)log->IsStored();
        double value = 0.0;
        log->GetLogParameterValue(&value);
        ++passes;
    }
    maker.join();
    EXPECT_EQ(log->CopyDataList().size(), static_cast<size_t>(kItems));
    EXPECT_EQ(log->IsActive(), S_OK);
    log->AdvancePlayback(&pacing, kRequested);
    std::lock_guard<std::mutex> guard(pacing.m_Lock);
    EXPECT_GE(pacing.passTimes.size(), 6u);
}

}  // namespace
}  // namespace offlinegroups
