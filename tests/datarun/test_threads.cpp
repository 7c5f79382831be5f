// Threads: an execute thread runs the iteration of many data (pre-execution, the advance of
// recorded values, post-execution and playback steps) while the user-interface thread renames and
// relabels them, relinks their accumulate domain and range and chooses playback positions; and a
// view's catch-up while the engine's thread holds the task lock finishes once the lock is left,
// without running the data's iteration twice.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "common.h"

using namespace datarun;

TEST_F(RunTest, ExecuteThreadIteratesWhileTheUserInterfaceEdits)
{
    area->m_ProcessesLoggedData = true;
    std::vector<CtqComPtr<CvxwEData>> data;
    for (int i = 0; i < 8; ++i) {
        const std::string text = "Data" + std::to_string(i);
        data.push_back(i % 2 ? Logged(tq::wstring(text.begin(), text.end())) : Free(tq::wstring(text.begin(), text.end())));
        ASSERT_TRUE(data.back());
    }
    CvxwEBlock* consumer = Add("Consumer");
    Declare(consumer, {data[1].get(), data[3].get()});
    std::atomic<bool> stop{false};
    std::thread execute([&] {
        for (int iteration = 0; iteration < 300; ++iteration) {
            for (const auto& d : data)
                d->PreExecute(kRequested);
            for (const auto& d : data) {
                double current = 0.0;
                double next = 0.0;
                double previous = 0.0;
                LONG last = 0;
                d->AdvanceData2(kRequested, 1, iteration, 0, &current, &next, &previous, &last);
                d->AdvancePlayback(kRequested);
            }
            for (const auto& d : data)
                d->PostExecute(kRequested);
        }
        stop = true;
    });
    int round = 0;
    while (!stop) {
        for (size_t i = 0; i < data.size(); ++i) {
            const std::string text = "Renamed" + std::to_string(round) + "_" + std::to_string(i);
            const tq::wstring name(text.begin(), text.end());
            data[i]->SetNameRaw(name.c_str());
            data[i]->SetLabel(name.c_str());
            CvxwEData* linked = data[(i + 1) % data.size()];
            data[i]->SetAccumulateData(round % 2 ? linked : nullptr, linked);
            data[i]->SetNextPlaybackPosition(round);
            (void)data[i]->GetAccumulateRangeUsers();
        }
        ++round;
    }
    execute.join();
    for (const auto& d : data)
        d->SetAccumulateData(nullptr, nullptr);
    for (const auto& d : data) {
        EXPECT_TRUE(d->GetAccumulateRangeUsers().empty());
        EXPECT_FALSE(d->m_PreExecuted);
    }
}

TEST_F(RunTest, ViewCatchUpWhileTheEngineHoldsTheTaskLockFinishes)
{
    area->m_ProcessesLoggedData = true;
    CtqComPtr<CvxwEData> data = Logged(u"Logged");
    ASSERT_TRUE(data);
    // The engine's thread, not the test's, holds the task lock now.
    Exit();
    locked = false;
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread engineThread([&] {
        task->LockTask();
        held.set_value();
        released.wait();
        // The iteration reaches the data before the lock is left.
        data->PreExecute(kRequested);
        task->DoModifyExit(0, 0, false);
    });
    held.get_future().wait();
    Clear();
    std::future<void> view = std::async(std::launch::async, [&] { data->CatchUpIteration(); });
    // The view waits for the lock ...
    EXPECT_EQ(view.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    // ... and finishes once it is left, finding the data pre-executed.
    EXPECT_EQ(view.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    engineThread.join();
    size_t preExecutes = 0;
    for (const auto& line : Asked(data))
        preExecutes += line == "A:PreExecute" ? 1 : 0;
    EXPECT_EQ(preExecutes, 1u);
    // Inside the iteration a catch-up returns at once, also while another thread holds the lock.
    std::promise<void> heldAgain;
    std::promise<void> releaseAgain;
    std::thread holder([&] {
        task->LockTask();
        heldAgain.set_value();
        releaseAgain.get_future().wait();
        task->DoModifyExit(0, 0, false);
    });
    heldAgain.get_future().wait();
    std::future<void> quick = std::async(std::launch::async, [&] { data->CatchUpIteration(); });
    EXPECT_EQ(quick.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    releaseAgain.set_value();
    holder.join();
    data->PostExecute(kRequested);
    ASSERT_TRUE(Enter());
    locked = true;
}
