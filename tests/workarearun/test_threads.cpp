// The run's thread tells the page's groups of the run and asks its playback while the
// user-interface thread takes the active log away and back, changes the view refresh and asks the
// playback queries itself: the groups come and go from the run's snapshots meanwhile.
#include <atomic>
#include <chrono>
#include <thread>

#include "../engineplayback/common.h"

namespace {

using engineplayback::PlaybackTest;

// An item of the log, recorded at the time stamps, as the fixture records into its own log.
CtqComPtr<CvxwEData> RecordIn(IvxwOfflineDataGroup* group, const char16_t* name, const std::vector<double>& times,
                              recordedkit::SetSeriesFn setSeries)
{
    const CtqComPtr<CvxwOfflineDataGroup> own = CvxwOfflineDataGroup::FromUnknown(group);
    if (!own || times.empty())
        return nullptr;
    BSTR text = SysAllocString(name);
    CtqComPtr<IvxwData> made;
    static_cast<CvxwLoggedDataGroup*>(own.get())->CreateData(&recordedkit::kTypeRecorded, text, nullptr, &made);
    SysFreeString(text);
    const CtqComPtr<CvxwEData> item = CvxwEData::FromUnknown(made);
    if (!item)
        return nullptr;
    setSeries(item->GetUnknown(), tq::ToUtf8(name).c_str(), times.data(), static_cast<ULONG>(times.size()));
    CtqSingleLock lock(item->m_DataLock);
    item->m_CurrentStartTime = times.front();
    item->m_NextStartTime = times.front();
    return item;
}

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

// The run's thread plays the log back (its block loop's turns, the iteration times, the pass
// notifications) and takes a host's position moves, while the user-interface thread makes new logs
// of the offline data manager the active log and destroys them again, takes the group set anew as
// a playback query of an idle page does, renames the page and turns the view refresh off and on.
TEST_F(PlaybackTest, TheRunPlaysBackWhileThePageChangesAroundIt)
{
    CvxwEBlock* a = AddBlock("A", 1, S_OK, 0);
    ASSERT_TRUE(a);
    ASSERT_TRUE(Record(u"X", Every(1.0, 1.0, 100000.0)));
    // The views are refreshed at every turn the clock allows: the refresh takes its part.
    ASSERT_EQ(area->SetUIUpdateRate(1), S_OK);
    SetRate(1000.0);
    IvxwTask12* api = task->GetTaskInterface();
    IvxwWorkArea3* page = static_cast<IvxwWorkArea3*>(area.get());
    ASSERT_TRUE(api);
    tqkit::ClearCalls();
    StartContinuous();
    for (int i = 0; i < 10000 && CountOf("A", "Execute(") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(CountOf("A", "Execute("), 0u);

    const CtqComPtr<IvxwOfflineDataGroup> active = area->GetActiveLog();
    ASSERT_TRUE(active);
    std::atomic<bool> going{true};
    std::thread host([&] {
        for (int i = 0; going.load() && i < 100000; ++i) {
            api->SetPlaybackPosition(1.0 + (i % 3), TRUE);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const std::vector<double> series = Every(1.0, 1.0, 10000.0);
    const tq::wstring names[] = {u"North", u"South"};
    int rounds = 0, made = 0, destroyed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (; rounds < 200 && std::chrono::steady_clock::now() < end; ++rounds) {
        CtqComPtr<IvxwOfflineDataGroup> other;
        CtqComPtr<CvxwEData> recorded;
        if (Enter()) {
            CtqComPtr<IvxwLoggedDataGroup> log2;
            if (Manager()->CreateLoggedGroup(nullptr, nullptr, 0, &log2) == S_OK && log2)
                log2->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&other));
            // Recorded steps of its own: the run goes on playing while it is the active log.
            // Through no active log: a change from one log straight to another rebinds the
            // page's data, which is not what this test is about.
            if (other && (recorded = RecordIn(other.get(), u"Y", series, setSeries))) {
                ++made;
                area->SetActiveLog(nullptr, nullptr);
                area->SetActiveLog(other.get(), nullptr);
            }
            task->DoModifyExit(0, 0, false);
        }
        area->RebuildGroupSet();
        page->SetName(names[rounds % 2].c_str());
        const ULONG off = (rounds / 2) % 2, skip = (rounds / 3) % 2;
        page->SetViewUpdateFlags(&off, &skip);
        area->GetMinNextIterationTime();
        if (Enter()) {
            area->SetActiveLog(nullptr, nullptr);
            area->SetActiveLog(active.get(), nullptr);
            task->DoModifyExit(0, 0, false);
        }
        // The manager takes the task lock itself; a run's turn may hold it longer than it waits.
        if (other && Manager()->DestroyOfflineGroup(other.get(), 0, 0, 0) == S_OK)
            ++destroyed;
        // The item's steps are forgotten; a turn still on it plays nothing.
        if (recorded)
            setSeries(recorded->GetUnknown(), nullptr, nullptr, 0);
    }
    const ULONG on = 0, noSkip = 0;
    page->SetViewUpdateFlags(&on, &noSkip);
    // The last new log leaves the group set as the next query takes it anew; the run plays the
    // page's log on.
    area->RebuildGroupSet();
    const size_t playedBefore = Steps("X").size();
    for (int i = 0; i < 5000 && Steps("X").size() <= playedBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    going = false;
    host.join();
    EXPECT_GT(Steps("X").size(), playedBefore);
    EXPECT_GT(rounds, 0);
    EXPECT_EQ(made, rounds);
    EXPECT_GT(destroyed, 0);
    EXPECT_TRUE(tqIsSameComObject(area->GetActiveLog(), active.get()));
    EXPECT_EQ(area->GetName(), names[(rounds - 1) % 2]);
    EXPECT_TRUE(Running());
    engine->LimitRunTime(0);
    EXPECT_TRUE(Finish());
    CtqSingleLock lock(area->m_Lock);
    EXPECT_TRUE(area->m_Groups.empty());
}

}  // namespace
