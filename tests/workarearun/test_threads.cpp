// The run's thread tells the page's groups of the run and asks its playback while the
// user-interface thread takes the active log away and back, changes the view refresh and asks the
// playback queries itself: the groups come and go from the run's snapshots meanwhile.
#include <atomic>
#include <thread>

#include "../engineplayback/common.h"

namespace {

using engineplayback::PlaybackTest;

TEST_F(PlaybackTest, TheActiveLogAndTheViewRefreshChangeWhileARunPlaysItBack)
{
    CvxwEBlock* a = AddBlock("A", 1, S_OK, 0);
    ASSERT_TRUE(a);
    CvxwEData* x = Record(u"X", Every(1.0, 1.0, 100000.0));
    ASSERT_TRUE(x);
    SetRate(1000.0);
    tqkit::ClearCalls();
    StartContinuous();
    for (int i = 0; i < 10000 && CountOf("A", "Execute(") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(CountOf("A", "Execute("), 0u);

    const CtqComPtr<IvxwOfflineDataGroup> active = area->GetActiveLog();
    ASSERT_TRUE(active);
    std::atomic<bool> going{true};
    std::thread ui([&] {
        for (int i = 0; going.load() && i < 300; ++i) {
            if (Enter()) {
                area->SetActiveLog(i % 2 ? active.get() : nullptr, nullptr);
                task->DoModifyExit(0, 0, false);
            }
            area->SetViewUpdateMode(static_cast<uint32_t>(i % 3));
            area->m_SkipViewUpdates = (i % 4) == 0;
            area->GetMinNextIterationTime();
            area->GetMaxPrevIterationTime();
        }
    });
    ui.join();
    going = false;
    ASSERT_TRUE(Enter());
    area->SetActiveLog(active.get(), nullptr);
    task->DoModifyExit(0, 0, false);
    EXPECT_TRUE(Running());
    engine->LimitRunTime(0);
    EXPECT_TRUE(Finish());
    // Between runs the group set is empty again.
    CtqSingleLock lock(area->m_Lock);
    EXPECT_TRUE(area->m_Groups.empty());
}

}  // namespace
