// A host thread moves the playback position through the task interface again and again while a
// continuous playback run goes on: the run takes the moves up without a second run, and it ends
// cleanly when it is stopped while the thread still moves the position.
#include <atomic>
#include <thread>

#include "common.h"

namespace engineplayback {
namespace {

TEST_F(PlaybackTest, AHostThreadMovesThePositionDuringARun)
{
    CvxwEBlock* a = AddBlock("A", 1, S_OK, 0);
    ASSERT_TRUE(a);
    // The steps of the item that went to a position the user set.
    const auto moves = [](const char* item) {
        size_t n = 0;
        for (const auto& step : Steps(item))
            if (step.compare(0, 2, "2,") == 0)
                ++n;
        return n;
    };
    CvxwEData* x = Record(u"X", Every(1.0, 1.0, 1000.0));
    CvxwEData* z = Record(u"Z", Every(1.0, 1.0, 1000.0));
    ASSERT_TRUE(x && z);
    ASSERT_TRUE(Enter());
    Consume(a, {x});
    engine->RebuildExecutionClusters();
    task->DoModifyExit(0, 0, false);
    // A recorded second plays in a millisecond: the run turns fast, so the moves meet it at every
    // point, and it cannot use the recording up before the moves take it back (a moved position
    // is played without waiting).
    SetRate(1000.0);
    IvxwTask12* api = task->GetTaskInterface();
    ASSERT_TRUE(api);
    tqkit::ClearCalls();
    StartContinuous();
    for (int i = 0; i < 10000 && CountOf("A", "Execute(") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(CountOf("A", "Execute("), 0u);

    // With start: the running run takes every move up, no second run begins.
    std::atomic<bool> moving{true};
    std::atomic<int> made{0};
    std::thread host([&] {
        for (int i = 0; moving.load() && i < 10000; ++i) {
            EXPECT_EQ(api->SetPlaybackPosition(1.0 + (i % 2), TRUE), S_OK);
            ++made;
        }
    });
    bool takenUp = false;
    for (int i = 0; i < 20000 && !takenUp; ++i) {
        takenUp = moves("Z") >= 6;
        if (!takenUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    moving = false;
    host.join();
    EXPECT_TRUE(takenUp) << made.load() << " moves, " << moves("Z") << " taken up";
    EXPECT_TRUE(Running());
    EXPECT_EQ(tqkit::Count("hint", "RunStarted(0x102)"), 1u);

    // Without start, while the run is stopped: the run ends and the moves go on harmlessly.
    moving = true;
    std::thread late([&] {
        for (int i = 0; moving.load() && i < 100000; ++i)
            api->SetPlaybackPosition(1.0, FALSE);
    });
    engine->LimitRunTime(0);
    const bool finished = Finish();
    moving = false;
    late.join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(Running());
    EXPECT_FALSE(engine->IsContinuousRun());
    size_t runs = 0;
    for (const auto& call : tqkit::CallsOf("hint"))
        if (call.compare(0, 11, "RunStarted(") == 0)
            ++runs;
    EXPECT_EQ(runs, 1u);
    EXPECT_EQ(CountOf("A", "PostExecute("), 1u);
}

}  // namespace
}  // namespace engineplayback
