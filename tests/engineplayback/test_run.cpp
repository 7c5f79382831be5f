// Playback runs of the page's active log on its own engine: two clusters replay the steps of the
// items they consume in time order and the run ends by itself when the data are used up; a log
// whose items are all consumed has data for a run; a position the user sets with start while the
// run goes on starts no second run and the run plays from there; the same while the page is idle
// starts a run for the changed position (reasons 0x4 | 0x8).
#include "common.h"

namespace engineplayback {
namespace {

// The run hints of one kind recorded so far.
size_t HintsOf(const std::string& prefix)
{
    size_t n = 0;
    for (const auto& call : tqkit::CallsOf("hint"))
        if (call.compare(0, prefix.size(), prefix) == 0)
            ++n;
    return n;
}

TEST_F(PlaybackTest, TwoClustersReplayEveryStepInTimeOrderUntilTheDataAreUsedUp)
{
    struct Case {
        const char* what;
        double rateOverride;
        double rate;
    } cases[] = {
        {"pacing off (rate 0.0)", 0.0, 0.0},
        {"a rate override of 1000", 1000.0, 1.0},
    };
    CvxwEBlock* a = AddBlock("A", 1, S_OK, 0);
    CvxwEBlock* b = AddBlock("B", 1, S_OK, 0);
    ASSERT_TRUE(a && b);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // X recorded every second from 1 to 4, Y half a second later from 1.5 to 3.5.
        CvxwEData* x = Record(u"X", Every(1.0, 1.0, 4.0));
        CvxwEData* y = Record(u"Y", Every(1.0, 1.5, 3.5));
        ASSERT_TRUE(x && y);
        ASSERT_TRUE(Enter());
        Consume(a, {x});
        Consume(b, {y});
        engine->RebuildExecutionClusters();
        ASSERT_EQ(area->GetClusterCount(), 2u);
        task->DoModifyExit(0, 0, false);
        SetRate(c.rateOverride, c.rate);
        tqkit::ClearCalls();

        StartContinuous();
        const bool finished = Finish(10000);
        EXPECT_TRUE(finished) << "the run did not end when the data were used up";
        if (!finished) {
            engine->LimitRunTime(0);
            ASSERT_TRUE(Finish());
        }
        // The run's start plays each item's first step; then the cluster whose next data are
        // the earliest goes on, one step per iteration, until each item played its last step.
        EXPECT_EQ(Played({"X", "Y"}), (std::vector<std::string>{"X 0,0", "Y 0,0", "X 1,2", "Y 1,2.5", "X 1,3",
                                                                  "Y 1,3.5", "X 1,4"}));
        EXPECT_EQ(CountOf("A", "Execute("), 4u);
        EXPECT_EQ(CountOf("B", "Execute("), 3u);
        EXPECT_EQ(HintsOf("RunStarted("), 1u);
        EXPECT_EQ(HintsOf("RunEnded("), 1u);
        // Nobody asked it to stop: the data ran out.
        EXPECT_FALSE(engine->m_StopRequested.load());
        EXPECT_EQ(Manager()->IsOutOfData(), S_OK);
        ASSERT_TRUE(Enter());
        EXPECT_EQ(engine->IsOutOfData(), 1);
        Consume(a, {});
        Consume(b, {});
        ClearLog();
        engine->RebuildExecutionClusters();
        task->DoModifyExit(0, 0, false);
    }
}

// The recorded duration of the log counts every item: a log whose items are all consumed by the
// page's blocks has data, and a run by request plays it.
TEST_F(PlaybackTest, ALogWhoseItemsAreAllConsumedHasDataForARun)
{
    CvxwEBlock* a = AddBlock("A");
    CvxwEData* x = Record(u"X", Every(1.0, 2.0, 5.0));
    ASSERT_TRUE(a && x);
    ASSERT_TRUE(Enter());
    Consume(a, {x});
    EXPECT_TRUE(area->ActiveLogHasData());
    task->DoModifyExit(0, 0, false);
    tqkit::ClearCalls();
    RunByRequest();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(CountOf("A", "PreExecute("), 1u);
    EXPECT_EQ(CountOf("A", "Execute("), 1u);
    // The block's pre-execution played the item's first step.
    EXPECT_EQ(Steps("X"), (std::vector<std::string>{"0,0"}));
    // An empty log has none.
    ASSERT_TRUE(Enter());
    Consume(a, {});
    ClearLog();
    EXPECT_FALSE(area->ActiveLogHasData());
    task->DoModifyExit(0, 0, false);
}

// The log's own items (no block consumes them) are played by the log under the engine's pacing:
// one step a second at rate 1.0, on the movable clock. A position set with start while the run
// goes on starts nothing; the next pass plays from the position.
TEST_F(PlaybackTest, APositionSetWithStartDuringTheRunIsTakenUpByTheRunningRun)
{
    AddTool("tool");
    CvxwEData* z = Record(u"Z", Every(1.0, 1.0, 10.0));
    ASSERT_TRUE(z);
    SetRate(0.0, 1.0);
    tqkit::ClearCalls();
    StartContinuous();
    // The run's start plays the first step and, the next being due at once, its first pass the
    // second.
    ASSERT_TRUE(WaitForCall("Z", "AdvanceData2(1,2)"));
    ASSERT_TRUE(RunWaits());
    EXPECT_EQ(Steps("Z"), (std::vector<std::string>{"0,0", "1,2"}));
    // Step 3 is a second away: a tenth of it plays nothing.
    tqsim::AdvanceClock(100);
    ASSERT_TRUE(RunWaits());
    EXPECT_EQ(Steps("Z").size(), 2u);

    engine->SetNextPlaybackPosition(1.0, true);
    EXPECT_TRUE(Running());
    EXPECT_TRUE(engine->IsContinuousRun());
    // The moved item is played at the next pass without waiting for its step.
    tqsim::AdvanceClock(100);
    ASSERT_TRUE(WaitForCall("Z", "AdvanceData2(2,1)"));
    ASSERT_TRUE(RunWaits());
    EXPECT_EQ(Steps("Z"), (std::vector<std::string>{"0,0", "1,2", "2,1"}));
    // From there on, a step a second again.
    tqsim::AdvanceClock(1000);
    ASSERT_TRUE(WaitForCall("Z", "AdvanceData2(1,2)", 2));

    engine->LimitRunTime(0);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(HintsOf("RunStarted("), 1u);
    EXPECT_EQ(CountOf("tool", "ExecutionStarting("), 1u);
}

// While the page is idle the same call starts a run for the changed position (reasons 0x4 | 0x8),
// which plays the position; a call without start only moves it.
TEST_F(PlaybackTest, APositionSetWithStartWhileIdleStartsARunForTheChange)
{
    AddTool("tool");
    AddBlock("A");
    CvxwEData* z = Record(u"Z", Every(1.0, 3.0, 10.0));
    ASSERT_TRUE(z);
    struct Case {
        bool start;
        std::vector<std::string> tool;
        std::vector<std::string> steps;
    } cases[] = {
        {false, {}, {}},
        {true, {"ExecutionStarting(0xc)", "PreExecute(0xc)", "LoopComplete(0x0)", "ExecutePass(0xc)", "ExecutionStopped(0xc)"}, {"2,2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        tqkit::ClearCalls();
        engine->SetNextPlaybackPosition(2.0, c.start);
        ASSERT_TRUE(Finish());
        // The run played the position; without a run it is still to be played.
        EXPECT_EQ(z->DidUserSetPlaybackPosition(), !c.start);
        std::vector<std::string> tool = Of("tool");
        tool.erase(std::remove_if(tool.begin(), tool.end(),
                                  [](const std::string& call) { return call.find("Query") != std::string::npos; }),
                   tool.end());
        EXPECT_EQ(tool, c.tool);
        EXPECT_EQ(HintsOf("RunStarted(0xc)"), c.start ? 1u : 0u);
        EXPECT_EQ(CountOf("A", "PreExecute(12)"), c.start ? 1u : 0u);
        EXPECT_EQ(Steps("Z"), c.steps);
    }
}

}  // namespace
}  // namespace engineplayback
