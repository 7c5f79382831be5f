// The playback step of a log under the engine's pacing: only data that no block consumes are
// played; a data whose step is not yet due gets a timer of at most 100 ms (an overdue one of 0)
// and waits; a data whose position the user set is played without asking; the pass time is the
// time of the pass; each pass pre-executes and ends the unconsumed data again.
#include <algorithm>

#include <Utility/vxwHelpers.h>

#include "common.h"

namespace offlinegroups {
namespace {

class PlaybackTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        area->m_ProcessesLoggedData = true;
    }
    bool Advanced(CvxwEData* data)
    {
        const std::vector<std::string> asked = Asked(data);
        return std::any_of(asked.begin(), asked.end(),
                           [](const std::string& line) { return line.find("AdvanceData") != std::string::npos; });
    }
};

TEST_F(PlaybackTest, DataNotYetDueWaitForATimerOfAtMostAHundredMilliseconds)
{
    auto log = Make<CvxwLoggedDataGroup>();
    struct Case {
        const char16_t* name;
        bool paced;
        int32_t wait;
        bool userSet;
        bool consumed;
        bool asked;
        int32_t timer;  // -1: none
        bool advanced;
    } cases[] = {
        {u"soon", true, 50, false, false, true, 50, false},
        {u"late", true, 250, false, false, true, 100, false},
        {u"hundred", true, 100, false, false, true, 100, false},
        {u"overdue", true, -20, false, false, true, 0, false},
        {u"due", false, 0, false, false, true, -1, true},
        {u"moved", true, 70, true, false, false, -1, true},
        {u"consumed", true, 30, false, true, false, -1, false},
    };
    PacingEngine pacing;
    CvxwEBlock* consumer = Add("Consumer");
    ASSERT_TRUE(consumer);
    std::vector<CvxwEData*> items;
    std::vector<CvxwEData*> consumed;
    for (const Case& c : cases) {
        CvxwEData* item = Item(*log, c.name);
        ASSERT_TRUE(item);
        items.push_back(item);
        if (c.paced)
            pacing.waits[item->GetUnknown()] = c.wait;
        if (c.userSet) {
            CtqSingleLock lock(item->m_DataLock);
            item->m_UserSetPlayback = true;
        }
        if (c.consumed)
            consumed.push_back(item);
    }
    Declare(consumer, consumed);
    Clear();

    const double before = vxwGetTimeSeconds();
    EXPECT_TRUE(log->AdvancePlayback(&pacing, kRequested));
    const double after = vxwGetTimeSeconds();
    ASSERT_EQ(pacing.passTimes.size(), 1u);
    EXPECT_GE(pacing.passTimes[0], before);
    EXPECT_LE(pacing.passTimes[0], after);

    std::vector<IUnknown*> asked;
    std::vector<std::pair<IUnknown*, uint32_t>> timers;
    for (size_t i = 0; i < items.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(tqkit::U8(c.name));
        if (c.asked)
            asked.push_back(items[i]->GetUnknown());
        if (c.timer >= 0)
            timers.emplace_back(items[i]->GetUnknown(), static_cast<uint32_t>(c.timer));
        EXPECT_EQ(Advanced(items[i]), c.advanced);
    }
    EXPECT_EQ(pacing.asked, asked);
    EXPECT_EQ(pacing.timers, timers);
    Declare(consumer, {});
}

TEST_F(PlaybackTest, EachPassPreExecutesAndEndsTheUnconsumedDataAgain)
{
    auto log = Make<CvxwLoggedDataGroup>();
    CvxwEData* item = Item(*log, u"free");
    ASSERT_TRUE(item);
    for (int pass = 0; pass < 2; ++pass) {
        log->PreExecute(0);
        log->ExecutePass(0);
    }
    // The plug-in object's own calls (its subclasses are asked alike).
    const std::vector<std::string> asked = Asked(item);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "A:PreExecute"), 2);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "A:PostExecute"), 2);
}

TEST_F(PlaybackTest, WithoutPacingEveryUnconsumedDataIsPlayed)
{
    auto log = Make<CvxwLoggedDataGroup>();
    CvxwEData* first = Item(*log, u"First");
    CvxwEData* second = Item(*log, u"Second");
    ASSERT_TRUE(first && second);
    tqkit::QuietEngine quiet;
    Clear();
    EXPECT_TRUE(log->AdvancePlayback(&quiet, kRequested));
    EXPECT_TRUE(Advanced(first));
    EXPECT_TRUE(Advanced(second));
    // An empty log and a snapshot play nothing.
    auto empty = Make<CvxwLoggedDataGroup>();
    EXPECT_FALSE(empty->AdvancePlayback(&quiet, kRequested));
    auto snapshot = Make<CvxwSnapshotDataGroup>();
    EXPECT_FALSE(snapshot->AdvancePlayback(&quiet, kRequested));
}

TEST_F(PlaybackTest, TheTimerDelayIsTheEnginesWaitClampedToZeroToAHundred)
{
    struct Case {
        uint32_t wait;
        uint32_t delay;
    } cases[] = {{0, 0}, {1, 1}, {99, 99}, {100, 100}, {101, 100}, {0x7FFFFFFF, 100}, {0x80000000, 0}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        EXPECT_EQ(vxwOfflinePlaybackDelay(c.wait), c.delay);
    }
}

}  // namespace
}  // namespace offlinegroups
