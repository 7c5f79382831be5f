// The run and playback commands on the page's own engine with kit blocks: the run buttons as
// run/stop toggles (the grace of a first stop and the limit of a second, a configured run left
// alone, a continuous run ended after its pass, the single run the standard button stops), the
// state of every run command in each situation of a run, the view update mode, the playback
// rate, the run icon, running from the current block and the choice of the active work area.
#include <iterator>

#include "runcommon.h"

namespace runcommands {
namespace {

using taskcommands::kFull;

// The first press on the run button during its own continuous run asks the run to stop within a
// grace period; a second press while that stop is pending cuts what is left to 500 ms, unless a
// shorter limit is already set.
TEST_F(RunCommandTest, RunTwiceDuringItsOwnContinuousRunStopsWithGraceThenLimitsTheRest)
{
    struct Case {
        DWORD limitBefore;  // 0: none
        DWORD limitAfter;
    };
    CvxwEBlock* block = AddBlock("A", true);
    for (const Case c : {Case{0, 500}, Case{2000, 500}, Case{300, 300}}) {
        SCOPED_TRACE(c.limitBefore);
        tqkit::ClearCalls();
        ASSERT_EQ(Exec(CMDID_Run), S_OK);
        ASSERT_TRUE(RunWaitsAfter("A", 1));
        EXPECT_TRUE(engine->IsContinuousRun());
        EXPECT_EQ(StateBits(CMDID_Run), kEnabled | kChecked | kRadio);

        ASSERT_EQ(Exec(CMDID_Run), S_OK);
        EXPECT_TRUE(engine->IsStopRequested());
        EXPECT_FALSE(engine->IsStopping());
        const ULONGLONG left = CountdownLeft();
        EXPECT_GT(left, 500u);
        EXPECT_LE(left, 1000u);
        EXPECT_EQ(RunTimeLimit(), 0u);
        ASSERT_TRUE(RunWaits());
        EXPECT_TRUE(Running());

        if (c.limitBefore)
            engine->LimitRunTime(c.limitBefore);
        ASSERT_EQ(Exec(CMDID_Run), S_OK);
        EXPECT_EQ(RunTimeLimit(), c.limitAfter);
        EXPECT_FALSE(engine->IsStopping());

        // The limit is a deadline on the clock: once it passed, the run stops and ends when its
        // block has completed.
        ASSERT_TRUE(RunWaits());
        tqsim::AdvanceClock(c.limitAfter);
        EXPECT_TRUE(Eventually([&] { return engine->IsRunTimeLimitReached(); }));
        CompletePass(block);
        ASSERT_TRUE(Finish());
        EXPECT_EQ(Calls("A", "Execute("), 1u);
    }
}

// A run the run configuration shapes is not the run button's: pressing it changes nothing, and
// the button is disabled while that run goes on.
TEST_F(RunCommandTest, RunDuringAConfiguredRunIsIgnoredAndDisabled)
{
    AddBlock("A", true);
    for (const uint32_t iterations : {1u, 3u}) {
        SCOPED_TRACE(iterations);
        SetRunConfiguration(0, iterations);
        tqkit::ClearCalls();
        ASSERT_EQ(Exec(CMDID_RunByConfiguration), S_OK);
        ASSERT_TRUE(RunWaitsAfter("A", 1));
        ASSERT_TRUE(engine->GetActiveExecuteReasons() & Engine::kReasonRunConfiguration);

        ASSERT_EQ(Exec(CMDID_Run), S_OK);
        EXPECT_FALSE(engine->IsStopRequested());
        EXPECT_FALSE(engine->IsStopping());
        EXPECT_EQ(RunTimeLimit(), 0u);
        EXPECT_EQ(CountdownLeft(), 0u);
        EXPECT_EQ(StateBits(CMDID_Run, 0, kChecked | kEnabled), 0u);
        EndHeldRun();
    }
}

// Run once during a continuous run: the run finishes the pass in progress and ends. The host
// hears of it (0xC00) while the engine's lock is free.
TEST_F(RunCommandTest, RunOnceDuringAContinuousRunEndsItAfterThePass)
{
    CvxwEBlock* block = AddBlock("A", true);
    LockCheckingSite checking(site.get(), engine);
    task->SetServerSite(&checking);
    ASSERT_EQ(Exec(CMDID_Run), S_OK);
    ASSERT_TRUE(RunWaitsAfter("A", 1));
    const size_t before = HostChangeNotices();

    ASSERT_EQ(Exec(CMDID_RunOnce), S_OK);
    EXPECT_EQ(HostChangeNotices(), before + 1);
    EXPECT_FALSE(engine->IsContinuousRun());
    EXPECT_FALSE(engine->IsStopRequested());
    EXPECT_EQ(WaitForSingleObject(engine->GetContinuousRunEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(RunWaits());
    EXPECT_TRUE(Running());

    CompletePass(block);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Calls("A", "Execute("), 1u);
    EXPECT_EQ(Calls("A", "PostExecute("), 1u);
    task->SetServerSite(site.get());
    const auto notices = checking.Notices();
    ASSERT_FALSE(notices.empty());
    for (const auto& notice : notices)
        EXPECT_TRUE(notice.engineLockFree) << std::hex << notice.flags;
}

// A continuous run without blocks has no pass to finish: it ends at once.
TEST_F(RunCommandTest, RunOnceEndsAContinuousRunWithoutBlocks)
{
    ASSERT_EQ(Exec(CMDID_Run), S_OK);
    ASSERT_TRUE(RunWaits());
    EXPECT_TRUE(Running());
    const size_t before = HostChangeNotices();
    ASSERT_EQ(Exec(CMDID_RunOnce), S_OK);
    ASSERT_TRUE(Finish());
    EXPECT_GE(HostChangeNotices(), before + 1);
    EXPECT_FALSE(engine->IsStopping());
}

// Run once during a single run a user command started: where the style offers the standard run
// button and keeps it, that button stops the run and this one does nothing; otherwise this one
// stops the run at once.
TEST_F(RunCommandTest, RunOnceDuringASingleUserRunStopsItOnlyWithoutTheStandardRunButton)
{
    struct Case {
        const char* what;
        GUID style;
        HRESULT keepsCommands;
        bool stopped;
    };
    const Case cases[] = {
        {"standard, keeps the run button", taskcommands::kCommandStyle, S_OK, false},
        {"standard, excludes the run button", taskcommands::kCommandStyle, S_FALSE, true},
        {"not standard", taskcommands::kNonStandardStyle, S_OK, true},
    };
    AddBlock("A", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(ActivateStyle(task, c.style), nullptr);
        StyleKeepsCommands(c.keepsCommands);
        tqkit::ClearCalls();
        ASSERT_EQ(Exec(CMDID_RunOnce), S_OK);
        ASSERT_TRUE(RunWaitsAfter("A", 1));
        EXPECT_FALSE(engine->IsContinuousRun());
        EXPECT_EQ(StateBits(CMDID_RunOnce), kEnabled | kChecked | kRadio);

        ASSERT_EQ(Exec(CMDID_RunOnce), S_OK);
        EXPECT_EQ(engine->IsStopping(), c.stopped);
        EXPECT_FALSE(engine->IsStopRequested());
        EXPECT_TRUE(Running());
        EndHeldRun();
    }
}

// The situations of the engine in which the state handlers are asked; each leaves its run held
// by a block that has not completed.
enum class Situation { Idle, UserRun, BlockChangeRun, ConfiguredRun, ContinuousRun, StopRequested, StopFlag };
const char* NameOf(Situation s)
{
    switch (s) {
    case Situation::Idle: return "idle";
    case Situation::UserRun: return "single user run (0x2)";
    case Situation::BlockChangeRun: return "run without 0x2";
    case Situation::ConfiguredRun: return "configured run (0x40002)";
    case Situation::ContinuousRun: return "continuous run";
    case Situation::StopRequested: return "stop requested";
    case Situation::StopFlag: return "stop flag";
    }
    return "";
}

class RunStateTest : public RunCommandTest {
protected:
    void EnterSituation(Situation situation)
    {
        tqkit::ClearCalls();
        switch (situation) {
        case Situation::Idle:
            return;
        case Situation::UserRun:
        case Situation::StopRequested:
        case Situation::StopFlag:
            ASSERT_EQ(Exec(CMDID_StartSingleRun), S_OK);
            break;
        case Situation::BlockChangeRun:
            ASSERT_TRUE(Lock());
            engine->DoExecute(Engine::kReasonBlockChanged);
            Unlock();
            break;
        case Situation::ConfiguredRun:
            ASSERT_EQ(Exec(CMDID_StartConfiguredRun), S_OK);
            break;
        case Situation::ContinuousRun:
            ASSERT_EQ(Exec(CMDID_StartContinuousRun), S_OK);
            break;
        }
        ASSERT_TRUE(RunWaitsAfter("A", 1));
        if (situation == Situation::StopRequested)
            engine->StopExecution(1000, 0, Engine::kStopCommand);
        if (situation == Situation::StopFlag) {
            ASSERT_EQ(Exec(CMDID_Stop), S_OK);
        }
        ASSERT_TRUE(RunWaits());
        ASSERT_TRUE(Running());
    }
    void LeaveSituation(Situation situation)
    {
        if (situation != Situation::Idle)
            EndHeldRun();
    }
};

// One row per state handler: the state bits (checked 0x1, enabled 0x2, radio mark 0x8) it leaves
// from a record that starts checked and marked, in each situation.
TEST_F(RunStateTest, EveryRunCommandsStateInEachSituation)
{
    constexpr Situation kSituations[] = {Situation::Idle,          Situation::UserRun,
                                         Situation::BlockChangeRun, Situation::ConfiguredRun,
                                         Situation::ContinuousRun, Situation::StopRequested,
                                         Situation::StopFlag};
    struct Row {
        const char* handler;
        GUID command;
        uint32_t expected[7];  // in the order of kSituations
    };
    const Row rows[] = {
        {"OnUpdateRun", CMDID_Run, {0xA, 0xA, 0xA, 0x8, 0xB, 0xA, 0xA}},
        {"OnUpdateRunOnce", CMDID_RunOnce, {0xA, 0xB, 0xA, 0x8, 0xA, 0x8, 0xB}},
        {"OnUpdateRunByConfiguration", CMDID_RunByConfiguration, {0xB, 0xB, 0xA, 0xB, 0xB, 0xB, 0xB}},
        {"OnUpdateWhenNotExecuting (single)", CMDID_StartSingleRun, {0xB, 0x9, 0x9, 0x9, 0x9, 0x9, 0x9}},
        {"OnUpdateWhenNotExecuting (continuous)", CMDID_StartContinuousRun, {0xB, 0x9, 0x9, 0x9, 0x9, 0x9, 0x9}},
        {"OnUpdateWhenExecuting", CMDID_StopRun, {0x9, 0xB, 0xB, 0xB, 0xB, 0xB, 0xB}},
        {"OnUpdateStop", CMDID_Stop, {0x8, 0xA, 0xA, 0xA, 0xA, 0xA, 0xB}},
        {"OnUpdatePlayback (previous)", CMDID_PlaybackPrevious, {0xB, 0x9, 0x9, 0x9, 0x9, 0x9, 0x9}},
        {"OnUpdatePlayback (resume)", CMDID_PlaybackResume, {0xB, 0x9, 0x9, 0x9, 0x9, 0x9, 0x9}},
        {"OnUpdatePlayback (next)", CMDID_PlaybackNext, {0xB, 0x9, 0x9, 0x9, 0x9, 0x9, 0x9}},
        // The task may be changed while it runs: a run leaves it idle.
        {"OnUpdateRunCurrentBlock", CMDID_RunCurrentBlock, {0xB, 0xB, 0xB, 0xB, 0xB, 0xB, 0xB}},
    };
    CvxwEBlock* block = AddBlock("A", true);
    ASSERT_TRUE(Lock());
    task->InternalMakeCurrentBlock(block);
    Unlock();
    for (size_t s = 0; s < std::size(kSituations); ++s) {
        SCOPED_TRACE(NameOf(kSituations[s]));
        EnterSituation(kSituations[s]);
        if (HasFatalFailure())
            return;
        for (const Row& row : rows)
            EXPECT_EQ(StateBits(row.command), row.expected[s]) << row.handler;
        // Other bits of the record stay as the host set them.
        EXPECT_EQ(State(CMDID_Run, 0, 0x100) & 0x100, 0x100u);
        LeaveSituation(kSituations[s]);
    }
}

// Stop at once also when nothing runs: the flag is up (the stop button shows it) until the next
// run's start clears it.
TEST_F(RunStateTest, StopWhileNothingRunsSetsTheFlagTheNextRunClears)
{
    CvxwEBlock* block = AddBlock("B", false);
    ASSERT_EQ(Exec(CMDID_Stop), S_OK);
    EXPECT_TRUE(engine->IsStopping());
    EXPECT_EQ(WaitForSingleObject(engine->GetStopEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(StateBits(CMDID_Stop, 0, 0), kChecked);
    ASSERT_EQ(Exec(CMDID_StartSingleRun), S_OK);
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(engine->IsStopping());
    EXPECT_EQ(Calls("B", "Execute("), 1u);
    (void)block;
}

// Stop run: a continuous run gets the grace and at once the 500 ms limit; a single run stops at
// once; nothing happens while nothing runs.
TEST_F(RunStateTest, StopRunGivesAContinuousRunItsGraceAndStopsASingleRunAtOnce)
{
    AddBlock("A", true);
    ASSERT_EQ(Exec(CMDID_StopRun), S_OK);
    EXPECT_FALSE(engine->IsStopping());
    EXPECT_FALSE(engine->IsStopRequested());

    EnterSituation(Situation::ContinuousRun);
    ASSERT_EQ(Exec(CMDID_StopRun), S_OK);
    EXPECT_TRUE(engine->IsStopRequested());
    EXPECT_FALSE(engine->IsStopping());
    EXPECT_GT(CountdownLeft(), 500u);
    EXPECT_EQ(RunTimeLimit(), 500u);
    EndHeldRun();

    EnterSituation(Situation::UserRun);
    ASSERT_EQ(Exec(CMDID_StopRun), S_OK);
    EXPECT_TRUE(engine->IsStopping());
    EXPECT_EQ(RunTimeLimit(), 0u);
    EndHeldRun();
}

// The start commands do nothing while a run goes on.
TEST_F(RunStateTest, StartCommandsDoNothingWhileARunGoesOn)
{
    AddBlock("A", true);
    EnterSituation(Situation::UserRun);
    for (const GUID& command : {CMDID_StartSingleRun, CMDID_StartContinuousRun, CMDID_StartConfiguredRun}) {
        ASSERT_EQ(Exec(command), S_OK);
        EXPECT_FALSE(engine->IsContinuousRun());
        EXPECT_FALSE(engine->IsStopRequested());
    }
    EXPECT_EQ(engine->GetActiveExecuteReasons() & Engine::kReasonRunConfiguration, 0u);
    EndHeldRun();
    EXPECT_EQ(Calls("A", "Execute("), 1u);
}

// The toggle moves the mode off 0 and on to 2, where it stays; the radio marks follow the mode.
TEST_F(RunCommandTest, ViewUpdateModeToggleAndMarks)
{
    ASSERT_EQ(Exec(CMDID_ViewUpdateMode0), S_OK);
    EXPECT_EQ(area->GetViewUpdateMode(), 0u);
    const GUID marks[] = {CMDID_ViewUpdateMode0, CMDID_ViewUpdateMode1, CMDID_ViewUpdateMode2};
    for (const uint32_t expected : {1u, 2u, 2u}) {
        SCOPED_TRACE(expected);
        const uint32_t before = area->GetViewUpdateMode();
        EXPECT_EQ(StateBits(CMDID_ViewUpdateModeToggle, 0, kRadio), (before == 0 ? kChecked : 0) | kEnabled | kRadio);
        ASSERT_EQ(Exec(CMDID_ViewUpdateModeToggle), S_OK);
        EXPECT_EQ(area->GetViewUpdateMode(), expected);
        for (uint32_t mode = 0; mode < 3; ++mode)
            EXPECT_EQ(StateBits(marks[mode], 0, kChecked), kChecked | kEnabled | (mode == expected ? kRadio : 0)) << mode;
    }
    ASSERT_EQ(Exec(CMDID_ViewUpdateMode1), S_OK);
    EXPECT_EQ(area->GetViewUpdateMode(), 1u);
}

// The rate of every id (an id outside 1 to 11 gives 0.0), and the id the rate marks back by
// exact equality: 0.0 marks id 11, a rate of no id marks none.
TEST_F(RunCommandTest, PlaybackRatesAndTheirMarks)
{
    CvxwOfflineDataManager* data = task->GetOfflineDataManager();
    ASSERT_NE(data, nullptr);
    const double rates[] = {0.0, 0.001, 0.01, 0.1, 0.5, 1.0, 2.0, 5.0, 10.0, 100.0, 1000.0, 0.0, 0.0};
    for (uint32_t id = 0; id <= 12; ++id) {
        ASSERT_EQ(data->SetPlaybackRate(123.0), S_OK);
        ASSERT_EQ(Exec(CMDID_PlaybackRate, id), S_OK);
        double rate = -1.0;
        ASSERT_EQ(data->GetPlaybackRate(&rate), S_OK);
        EXPECT_EQ(rate, rates[id]) << id;
    }
    struct Case {
        double rate;
        uint32_t marked;  // 0: none
    };
    for (const Case c : {Case{0.0, 11}, Case{1.0, 5}, Case{0.001, 1}, Case{1000.0, 10}, Case{3.0, 0}, Case{0.0011, 0}}) {
        SCOPED_TRACE(c.rate);
        ASSERT_EQ(data->SetPlaybackRate(c.rate), S_OK);
        for (uint32_t id = 0; id <= 12; ++id)
            EXPECT_EQ(StateBits(CMDID_PlaybackRate, id, kRadio), kEnabled | ((id == c.marked && id != 0) ? kRadio : 0)) << id;
    }
}

// The run icon by the run configuration; the continuous-run feature gives the continuous icon
// whatever the configuration says.
TEST_F(RunCommandTest, RunIconByTheRunConfigurationAndTheFeature)
{
    struct Case {
        uint32_t mode;
        uint32_t iterations;
        uint32_t icon;
    };
    for (const Case c : {Case{0, 1, 4009}, Case{0, 3, 610}, Case{0, 0, 610}, Case{1, 1, 611}, Case{2, 1, 4010},
                         Case{7, 1, 4010}}) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.iterations);
        SetRunConfiguration(c.mode, c.iterations);
        EXPECT_EQ(task->GetRunCommandBitmap(), c.icon);
        const uint32_t feature = 3;
        task->AddFeatures(&feature, 1);
        EXPECT_EQ(task->GetRunCommandBitmap(), 4010u);
        task->RemoveFeatures(&feature, 1);
        const uint32_t other = 4;
        task->AddFeatures(&other, 1);
        EXPECT_EQ(task->GetRunCommandBitmap(), c.icon);
        task->RemoveFeatures(&other, 1);
    }
}

// Animated execution toggles, also while a run goes on (the run reads it at each pass).
TEST_F(RunCommandTest, AnimateExecutionToggles)
{
    CvxwEBlock* block = AddBlock("A", true);
    for (const bool during : {false, true}) {
        SCOPED_TRACE(during);
        if (during) {
            tqkit::ClearCalls();
            ASSERT_EQ(Exec(CMDID_Run), S_OK);
            ASSERT_TRUE(RunWaitsAfter("A", 1));
        }
        ASSERT_FALSE(engine->IsAnimatedExecution());
        EXPECT_EQ(StateBits(CMDID_AnimateExecution, 0, kChecked), kEnabled);
        ASSERT_EQ(Exec(CMDID_AnimateExecution), S_OK);
        EXPECT_TRUE(engine->IsAnimatedExecution());
        EXPECT_EQ(StateBits(CMDID_AnimateExecution, 0, 0), kEnabled | kChecked);
        if (during) {
            // The run goes on with its next iteration.
            CompletePass(block);
            ASSERT_TRUE(RunWaitsAfter("A", 2));
        }
        ASSERT_EQ(Exec(CMDID_AnimateExecution), S_OK);
        EXPECT_FALSE(engine->IsAnimatedExecution());
        if (during)
            EndHeldRun();
    }
    EXPECT_FALSE(task->IsLocked());
    // The engine's change of its pending reasons found the task lock held.
    EXPECT_FALSE(Reported(u"Task not locked."));
}

// Run from the current block: the block waits for execution, the run applies with the default
// semantics and the block runs; without a current block nothing runs.
TEST_F(RunCommandTest, RunCurrentBlockMarksTheBlockAndRuns)
{
    CvxwEBlock* block = AddBlock("B", false);
    EXPECT_EQ(StateBits(CMDID_RunCurrentBlock, 0, 0), 0u);
    ASSERT_EQ(Exec(CMDID_RunCurrentBlock), S_OK);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Calls("B", "Execute("), 0u);
    EXPECT_EQ(block->m_ExecutionState.load(), 0u);

    ASSERT_TRUE(Lock());
    task->InternalMakeCurrentBlock(block);
    Unlock();
    EXPECT_EQ(StateBits(CMDID_RunCurrentBlock, 0, 0), kEnabled);
    ASSERT_EQ(Exec(CMDID_RunCurrentBlock), S_OK);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(block->m_ExecutionState.load(), 2u);
    EXPECT_FALSE(task->m_DefaultApply.load());
    EXPECT_EQ(Calls("B", "Execute("), 1u);
}

// The playback commands run through the task interface: previous and next run once, resume runs
// continuously.
TEST_F(RunCommandTest, PlaybackCommandsRunOnceOrContinuously)
{
    AddBlock("B", false);
    for (const GUID& command : {CMDID_PlaybackPrevious, CMDID_PlaybackNext}) {
        tqkit::ClearCalls();
        ASSERT_EQ(Exec(command), S_OK);
        ASSERT_TRUE(Finish());
        EXPECT_EQ(Calls("B", "Execute("), 1u);
    }
    tqkit::ClearCalls();
    ASSERT_EQ(Exec(CMDID_PlaybackResume), S_OK);
    EXPECT_TRUE(Eventually([&] { return Calls("B", "Execute(") >= 2; }));
    ASSERT_EQ(Exec(CMDID_Stop), S_OK);
    ASSERT_TRUE(Finish());
}

// The active work area by index, checked in the state of its index alone; an index past the list
// changes nothing.
TEST_F(RunCommandTest, ActivateWorkAreaByIndex)
{
    CvxwWorkAreaManager* areas = task->GetWorkAreaManager();
    const auto second = areas->CreateWorkArea(u"Second", u"", false);
    ASSERT_TRUE(second);
    ASSERT_EQ(areas->GetActiveWorkArea().get(), area.get());
    const auto marks = [&] {
        std::vector<uint32_t> out;
        for (uint32_t id = 0; id < 3; ++id)
            out.push_back(StateBits(CMDID_ActivateWorkArea, id, kChecked));
        return out;
    };
    EXPECT_EQ(marks(), (std::vector<uint32_t>{kChecked | kEnabled, kEnabled, kEnabled}));
    ASSERT_EQ(Exec(CMDID_ActivateWorkArea, 1), S_OK);
    EXPECT_EQ(areas->GetActiveWorkArea().get(), second.get());
    EXPECT_EQ(marks(), (std::vector<uint32_t>{kEnabled, kChecked | kEnabled, kEnabled}));
    ASSERT_EQ(Exec(CMDID_ActivateWorkArea, 2), S_OK);
    EXPECT_EQ(areas->GetActiveWorkArea().get(), second.get());
    ASSERT_EQ(Exec(CMDID_ActivateWorkArea, 0), S_OK);
    EXPECT_EQ(areas->GetActiveWorkArea().get(), area.get());
}

}  // namespace
}  // namespace runcommands
