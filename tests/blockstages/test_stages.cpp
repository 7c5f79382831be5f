// The block's execution stages with kit blocks: what each stage calls on the plug-in, the
// per-run flags it leaves, the asynchronous device stages, the reasons that skip the plug-in,
// the disabled switch, the simulated stages of flag 0x10, the iteration count, and a whole run
// of three blocks in the engine's order.
#include "common.h"

using namespace blockstages;

namespace {

// These tests call a block's stages by hand, script the plug-in's answers through Control, and
// compare the calls it recorded with exact lists, in which the first number is the reason, 2 for
// kRequested. PreExecute opens the block, a completed commit starts initiation by itself, Execute
// follows and PostExecute closes the block. A plug-in that answers kStageContinues leaves its
// stage open until engine.BlockAsyncExecutionStageComplete and then engine.ProcessStageCompletions
// have run. Tests that execute one block repeatedly clear m_IsExecuting between the calls, because
// no engine loop does it for them.
class Stages : public StageTest {};

// ---- single stages

TEST_F(Stages, PreExecuteTwiceCallsThePluginOnce)
{
    CvxwEBlock* block = Add("P");
    // Both start at 99, so the checks for 1 and 0 show that PreExecute wrote them. The repeated
    // call finds m_IsPreExecuted set, answers S_FALSE and accepts null for both outputs.
    ULONG count = 99, second = 99;
    EXPECT_EQ(block->PreExecute(kRequested, &count, &second), S_OK);
    EXPECT_TRUE(block->m_IsPreExecuted);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(block->PreExecute(kRequested, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(Seen("P"), (std::vector<std::string>{"PreExecute(2)"}));
    EXPECT_TRUE(Problems().empty());
}

TEST_F(Stages, FailingPreExecuteEndsTheBlocksRun)
{
    CvxwEBlock* block = Add("P");
    Control(block)->SetStageResult("PreExecute", E_FAIL);
    EXPECT_EQ(block->PreExecute(kRequested, nullptr, nullptr), E_FAIL);
    EXPECT_FALSE(block->m_IsPreExecuted);
    EXPECT_FALSE(block->m_InPreExecute);
    // The plug-in gets PostExecute although its PreExecute failed and m_IsPreExecuted was never
    // left set. A plug-in must therefore cope with a PostExecute after a PreExecute that did not
    // finish.
    EXPECT_EQ(Seen("P"), (std::vector<std::string>{"PreExecute(2)", "PostExecute(2)"}));
}

TEST_F(Stages, ExportBeforePreExecuteCallsNothing)
{
    CvxwEBlock* block = Add("P");
    // S_OK here does not mean that the plug-in exported anything. Without a preceding PreExecute
    // the stage is passed over, and m_StageCalled stays false to tell the two cases apart.
    EXPECT_EQ(block->ExportSharedResources(kRequested), S_OK);
    EXPECT_TRUE(Seen("P").empty());
    EXPECT_FALSE(block->m_StageCalled);
}

TEST_F(Stages, PluginWithoutBlock4CompletesDeviceStagesAtOnce)
{
    CvxwEBlock* block = Add("Plain", blocks::kOnlyBlock);
    ASSERT_EQ(block->m_PluginBlock4, nullptr);
    ASSERT_EQ(block->PreExecute(kRequested, nullptr, nullptr), S_OK);
    EXPECT_EQ(block->ExportSharedResources(kRequested), S_OK);
    // Commit completes, and its completion tries initiation, which completes too.
    EXPECT_EQ(block->DoCommitDevicesIfPossible(), S_OK);
    EXPECT_TRUE(block->m_BlockHasCommittedDevices);
    EXPECT_TRUE(block->m_BlockHasInitiatedDevices);
    EXPECT_EQ(block->m_StageInProgress, 0u);
    // The two entries differ only in their first number, 1 and then 2. These are the values
    // m_StageInProgress shows in the tests below while a commit and an initiation are open.
    EXPECT_EQ(engine.Signals(), (std::vector<StageEngine::Signalled>{{1, 0, 1}, {2, 0, 1}}));
    // The stage event was given back.
    EXPECT_TRUE(block->TakeExecutionLock(0));
    block->ReleaseExecutionLock();
    // A completed commit neither waits nor calls anything.
    EXPECT_EQ(block->CommitDevices(kRequested), S_OK);
    EXPECT_EQ(engine.Signals().size(), 2u);
    // PreExecute is the only call recorded: a plug-in without the device-stage interface sees none
    // of the later stages, yet both device flags are set and both completions are signalled.
    EXPECT_EQ(Seen("Plain"), (std::vector<std::string>{"PreExecute(2)"}));
    EXPECT_TRUE(Problems().empty());
}

TEST_F(Stages, AsynchronousCommitKeepsStageOneUntilTheEngineReportsIt)
{
    engine.traceReadiness = true;
    CvxwEBlock* block = Add("P");
    Control(block)->SetStageResult("CommitDevices", kStageContinues);
    ASSERT_EQ(block->PreExecute(kRequested, nullptr, nullptr), S_OK);

    // S_FALSE means that the commit was started but is not finished. The stage number stays 1 and
    // the stage event stays taken, and these two keep a second commit or an early initiation from
    // starting.
    EXPECT_EQ(block->DoCommitDevicesIfPossible(), S_FALSE);
    EXPECT_EQ(block->m_StageInProgress, 1u);
    EXPECT_FALSE(block->m_BlockHasCommittedDevices);
    EXPECT_FALSE(block->TakeExecutionLock(0));  // the event stays taken
    EXPECT_EQ(block->DoCommitDevicesIfPossible(), S_FALSE);
    // Initiation has to wait for the commit, so this attempt is refused as well. The list at the
    // end proves that neither repeated attempt reached the plug-in: CommitDevices and
    // InitiateDevices appear once each.
    EXPECT_EQ(block->DoInitiateDevicesIfPossible(kRequested), S_FALSE);
    EXPECT_TRUE(Reported(u"    Block is currently committing devices asynchronously"));
    EXPECT_TRUE(engine.Signals().empty());

    // The plug-in reports through its container; the engine gives the event back and then
    // processes the completion, which goes on with initiation.
    engine.BlockAsyncExecutionStageComplete(block->GetElementIdentity());
    engine.ProcessStageCompletions();
    EXPECT_TRUE(block->m_BlockHasCommittedDevices);
    EXPECT_TRUE(block->m_BlockHasInitiatedDevices);
    EXPECT_EQ(block->m_StageInProgress, 0u);
    // The completion arrives outside any call into the plug-in, so the status record must not be
    // left marked as inside a stage; errors set under that mark are kept differently at the end of
    // a run.
    EXPECT_FALSE(block->m_ExecutionStatus.IsInStageCall());
    EXPECT_TRUE(block->TakeExecutionLock(0));
    block->ReleaseExecutionLock();
    EXPECT_EQ(Seen("P"), (std::vector<std::string>{"PreExecute(2)", "CommitDevices(2)", "QuerySkipStage(2)",
                                                   "InitiateDevices(2)"}));
    EXPECT_TRUE(Problems().empty());
}

TEST_F(Stages, AsynchronousInitiateKeepsStageTwo)
{
    CvxwEBlock* block = Add("P");
    Control(block)->SetStageResult("InitiateDevices", kStageContinues);
    ASSERT_EQ(block->PreExecute(kRequested, nullptr, nullptr), S_OK);
    EXPECT_EQ(block->DoCommitDevicesIfPossible(), S_OK);  // the commit itself completed
    EXPECT_TRUE(block->m_BlockHasCommittedDevices);
    // Completing the commit already started initiation, which the plug-in left open. The S_OK
    // above is the commit's result alone, so a caller can't conclude from it that initiation is
    // done.
    EXPECT_EQ(block->m_StageInProgress, 2u);
    EXPECT_EQ(block->DoInitiateDevicesIfPossible(kRequested), S_FALSE);
    engine.BlockAsyncExecutionStageComplete(block->GetElementIdentity());
    engine.ProcessStageCompletions();
    EXPECT_TRUE(block->m_BlockHasInitiatedDevices);
    EXPECT_EQ(engine.Signals(), (std::vector<StageEngine::Signalled>{{1, 0, 1}, {2, 0, 1}}));
}

TEST_F(Stages, CompletionWithoutAStageIsReported)
{
    CvxwEBlock* block = Add("P");
    // No stage is in progress here, so there is nothing to complete. The block reports the failure
    // and leaves the commit flag alone instead of taking the call for a commit.
    block->AsyncExecutionStageComplete();
    EXPECT_TRUE(Reported(u"Failure - Not a valid execution stage"));
    EXPECT_FALSE(block->m_BlockHasCommittedDevices);
}

TEST_F(Stages, InitiateIsSkippedWhenThePluginAsksForIt)
{
    CvxwEBlock* block = Add("P");
    // S_FALSE is the plug-in's way to ask for the skip. Initiation then counts as done without
    // InitiateDevices being called, so m_BlockHasInitiatedDevices alone does not prove that the
    // plug-in initiated anything.
    Control(block)->SetStageResult("QuerySkipStage", S_FALSE);
    ASSERT_EQ(block->PreExecute(kRequested, nullptr, nullptr), S_OK);
    EXPECT_EQ(block->DoCommitDevicesIfPossible(), S_OK);
    EXPECT_TRUE(block->m_BlockHasInitiatedDevices);
    EXPECT_EQ(Seen("P"), (std::vector<std::string>{"PreExecute(2)", "CommitDevices(2)", "QuerySkipStage(2)"}));
}

TEST_F(Stages, ReasonsThatSkipThePluginStillCompleteTheStages)
{
    // 0x1000 is 4096, and with kRequested, which is 2, the reason becomes 4098. PreExecute still
    // hands that reason to the plug-in, as the recorded call shows; the device stages and Execute
    // then complete without it.
    constexpr ULONG kSkip = 0x1000 | kRequested;
    CvxwEBlock* block = Add("P");
    ASSERT_EQ(block->PreExecute(kSkip, nullptr, nullptr), S_OK);
    EXPECT_EQ(block->CommitDevices(kSkip), S_OK);
    EXPECT_TRUE(block->m_BlockHasCommittedDevices);
    EXPECT_TRUE(block->m_BlockHasInitiatedDevices);
    // kNotExecutedNow tells the caller that the plug-in did not run, and m_PluginExecuteCalled
    // agrees. m_ExecuteCount still rises to 1, so it counts the block's executions and not the
    // plug-in's.
    EXPECT_EQ(block->Execute(kSkip, 0, 0), kNotExecutedNow);
    EXPECT_FALSE(block->m_PluginExecuteCalled);
    EXPECT_EQ(block->m_ExecuteCount, 1u);  // the bookkeeping ran
    EXPECT_EQ(Seen("P"), (std::vector<std::string>{"PreExecute(4098)"}));
}

TEST_F(Stages, DisabledBlockKeepsItsBookkeepingWithoutThePlugin)
{
    CvxwEBlock* block = Add("P");
    ASSERT_EQ(block->PreExecute(kRequested, nullptr, nullptr), S_OK);
    // The answer is in the HRESULT: S_FALSE means enabled and S_OK means disabled. SUCCEEDED holds
    // for both, so a caller has to compare with S_OK.
    EXPECT_EQ(block->GetDisabled(), S_FALSE);
    // Disabling a pre-executed block post-executes it first.
    EXPECT_EQ(block->SetDisabled(5), S_OK);
    EXPECT_EQ(block->GetDisabled(), S_OK);
    EXPECT_FALSE(block->m_IsPreExecuted);
    EXPECT_EQ(Seen("P"), (std::vector<std::string>{"PreExecute(2)", "PostExecute(2)"}));
    EXPECT_EQ(block->SetDisabled(1), S_OK);  // unchanged: nothing happens

    tqkit::ClearCalls();
    block->ResetForRun(kRequested);
    EXPECT_EQ(block->PreExecute(kRequested, nullptr, nullptr), S_OK);
    EXPECT_TRUE(block->m_IsPreExecuted);
    EXPECT_EQ(block->ExportSharedResources(kRequested), S_OK);
    EXPECT_EQ(block->DoCommitDevicesIfPossible(), S_OK);
    EXPECT_TRUE(block->m_BlockHasInitiatedDevices);
    EXPECT_EQ(block->Execute(kRequested, 0, 0), kNotExecutedNow);
    EXPECT_EQ(block->PostExecute(kRequested), S_OK);
    EXPECT_FALSE(block->m_IsPreExecuted);
    // Only the run bracket of IvxwBlock5 reaches a disabled block's plug-in.
    EXPECT_EQ(Seen("P"), (std::vector<std::string>{"ResetForRun(2)"}));

    EXPECT_EQ(block->SetDisabled(0), S_OK);
    EXPECT_EQ(block->GetDisabled(), S_FALSE);
}

TEST_F(Stages, UnchangedInputsSimulateTheStagesOfFlag0x10)
{
    CvxwEBlock* block = Add("P");
    // 0x11 contains the flag 0x10 under test. The iteration count of 0 keeps the loop out of the
    // picture, so the second Execute below is decided by the unchanged inputs.
    Control(block)->SetBehaviorFlags(0x11);
    Control(block)->SetIterationCount(0);
    ASSERT_EQ(block->PreExecute(kRequested, nullptr, nullptr), S_OK);
    ASSERT_EQ(block->DoCommitDevicesIfPossible(), S_OK);
    EXPECT_EQ(block->Execute(kRequested, 0, 0), S_OK);
    EXPECT_TRUE(block->m_ExecutedOnce);

    tqkit::ClearCalls();
    // The first Execute was real and set m_ExecutedOnce. Nothing changed since, so this one is
    // simulated and the plug-in records no call.
    EXPECT_EQ(block->Execute(kRequested, 0, 0), kNotExecutedNow);
    // Commit and initiation of the next iteration complete without the plug-in.
    block->m_IsExecuting = false;
    // The flags are cleared by hand to imitate the start of another iteration. Left set, they
    // would make the commit below count as already done, and the test would show nothing about
    // simulation.
    block->m_BlockHasCommittedDevices = block->m_BlockHasInitiatedDevices = false;
    EXPECT_EQ(block->DoCommitDevicesIfPossible(), S_OK);
    EXPECT_TRUE(block->m_BlockHasInitiatedDevices);
    EXPECT_TRUE(Seen("P").empty());

    // A continuous run does not start the commit at all.
    engine.continuous = true;
    block->m_BlockHasCommittedDevices = block->m_BlockHasInitiatedDevices = false;
    EXPECT_EQ(block->DoCommitDevicesIfPossible(), S_FALSE);
    EXPECT_FALSE(block->m_BlockHasCommittedDevices);
}

TEST_F(Stages, IterationCountOfThreeContinuesTheLoopForIndexesZeroToTwo)
{
    CvxwEBlock* block = Add("P");
    Control(block)->SetIterationCount(3);
    ULONG count = 0;
    ASSERT_EQ(block->PreExecute(kRequested, &count, nullptr), S_OK);
    ASSERT_EQ(count, 3u);
    ASSERT_EQ(block->DoCommitDevicesIfPossible(), S_OK);
    tqkit::ClearCalls();

    // With a count of 3 the loop flag holds after indexes 0, 1 and 2 and drops at index 3. The
    // count is thus the number of repetitions: the plug-in executes four times, and m_ExecuteCount
    // ends at 4.
    const struct {
        uint32_t index;
        bool continues;
    } rows[] = {{0, true}, {1, true}, {2, true}, {3, false}};
    for (const auto& row : rows) {
        // The caller passes 0 as the second argument each time, but the plug-in receives 0, 1, 2
        // and 3. The block puts in its own m_IterationIndex, while the third argument, 7, goes
        // through unchanged.
        EXPECT_EQ(block->Execute(kRequested, 0, 7), S_OK);
        EXPECT_EQ(block->m_IterationIndex, row.index);
        EXPECT_EQ(block->m_LoopContinue, row.continues) << "index " << row.index;
        block->m_IsExecuting = false;
    }
    EXPECT_EQ(block->m_ExecuteCount, 4u);
    EXPECT_EQ(Seen("P"), (std::vector<std::string>{"Execute(2,0,7)", "Execute(2,1,7)", "Execute(2,2,7)",
                                                   "Execute(2,3,7)"}));
}

TEST_F(Stages, ExecuteBeforePreExecuteWaitsOutsideAContinuousRun)
{
    CvxwEBlock* block = Add("P");
    // The refused Execute leaves m_IsExecuting false, so the block is not stuck as running and the
    // same call can succeed below once the run is continuous.
    EXPECT_EQ(block->Execute(kRequested, 0, 0), kNotExecutedNow);
    EXPECT_FALSE(block->m_IsExecuting);
    // A continuous run pre-executes the block itself.
    engine.continuous = true;
    EXPECT_EQ(block->Execute(kRequested, 0, 0), S_OK);
    EXPECT_EQ(Seen("P"), (std::vector<std::string>{"PreExecute(2)", "Execute(2,0,0)"}));
}

TEST_F(Stages, MissingInputSkipsThePluginForTheRun)
{
    CvxwEBlock* block = Add("P");
    // A null entry stands for an input that is missing. PreExecute still returns S_OK, so the
    // error can be seen only through HasErrorThisRun and the unset m_IsPreExecuted.
    block->m_Inputs.push_back(nullptr);
    EXPECT_EQ(block->PreExecute(kRequested, nullptr, nullptr), S_OK);
    EXPECT_TRUE(block->HasErrorThisRun());
    EXPECT_FALSE(block->m_IsPreExecuted);
    EXPECT_EQ(block->CommitDevices(kRequested), S_OK);
    EXPECT_TRUE(Seen("P").empty());
    // The null entry was put in by hand and is taken out again before the fixture tears the block
    // down.
    block->m_Inputs.clear();
}

TEST_F(Stages, PendingWaitCancellationForwardsToThePlugin)
{
    CvxwEBlock* withBlock2 = Add("P");
    CvxwEBlock* without = Add("Plain", blocks::kOnlyBlock);
    EXPECT_EQ(withBlock2->CancelPendingWaits(3), S_OK);
    // S_FALSE says that this plug-in has no interface to forward the cancellation to; it is not an
    // error, and nothing is recorded for the block.
    EXPECT_EQ(without->CancelPendingWaits(3), S_FALSE);
    EXPECT_EQ(Seen("P"), (std::vector<std::string>{"CancelPendingWaits(3)"}));
}

// ---- the device-stage wait ends when the engine is asked to stop

TEST_F(Stages, StageWaitEndsWhenTheEngineIsAskedToStop)
{
    CvxwEBlock* block = Add("P");
    ASSERT_EQ(block->PreExecute(kRequested, nullptr, nullptr), S_OK);
    // Someone else holds the stage event and never gives it back.
    ASSERT_TRUE(block->TakeExecutionLock(0));
    // The stop comes after 600 ms, which gives the commit time to start waiting and to call
    // CancelPendingWaits at least once. The flag is atomic because the waiting thread reads it
    // while this one writes it.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        engine.stop.store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(block->CommitDevices(kRequested), S_OK);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The join stands before the fatal ASSERT below: leaving the test with a joinable std::thread
    // would end the whole process.
    stopper.join();
    EXPECT_LT(waited, std::chrono::seconds(5));
    // The stage completed without the plug-in; the pending waits had their turns meanwhile.
    EXPECT_TRUE(block->m_BlockHasCommittedDevices);
    EXPECT_EQ(block->m_StageInProgress, 0u);
    const auto seen = Seen("P");
    ASSERT_GE(seen.size(), 2u);
    // The first entry is PreExecute(2), so the wait's first call is the second entry. How many
    // cancellations follow depends on timing, which is why the list is not compared as a whole.
    EXPECT_EQ(seen[1], "CancelPendingWaits(0)");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "CommitDevices(2)"), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "InitiateDevices(2)"), 0);
    // What the block did not take it did not give back.
    EXPECT_FALSE(block->TakeExecutionLock(0));
    // This gives back the event the test itself took before the wait; the probe just above failed
    // and took nothing.
    block->ReleaseExecutionLock();
}

// ---- asynchronous Execute reports the plug-in's result

TEST_F(Stages, AsynchronousExecuteReportsThePluginsResult)
{
    // Success follows the sign of the HRESULT, so S_FALSE counts as a success and only E_FAIL
    // reports false. Execute itself returns S_OK in all three rows, since it only starts the job.
    const struct {
        HRESULT result;
        bool success;
    } rows[] = {{S_OK, true}, {S_FALSE, true}, {E_FAIL, false}};
    for (const auto& row : rows) {
        CvxwEBlock* block = Add("P");
        Control(block)->SetBehaviorFlags(0x5);
        Control(block)->SetStageResult("Execute", row.result);
        ASSERT_EQ(block->PreExecute(kRequested, nullptr, nullptr), S_OK);
        // Completions pile up over the rows, so each row waits for one more than it found. The
        // count must be read before Execute, because the job may complete before that call
        // returns.
        const size_t before = engine.Completions().size();
        EXPECT_EQ(block->Execute(kRequested, 0, 0), S_OK);
        ASSERT_TRUE(engine.WaitForCompletion(before + 1));
        const auto completion = engine.Completions().back();
        EXPECT_EQ(completion.block, block->GetElementIdentity());
        EXPECT_EQ(completion.success, row.success) << std::hex << row.result;
        EXPECT_EQ(engine.stop.load(), !row.success);
        // The job is joined before the stop flag is cleared, so a job of this row can't touch the
        // engine while the next row is set up.
        engine.JoinJobs();
        engine.stop.store(false);
        block->PostExecute(kRequested);
    }
}

// ---- a whole run in the engine's order

// Drives the blocks through one run as the execution engine orders it: the cycle bracket, then
// each pass over every block before the next. A failing completion stops the run: the blocks
// still to execute are left out, but every block is post-executed and finished.
void RunAll(StageEngine& engine, const std::vector<CvxwEBlock*>& blocks)
{
    // The passes are separate loops on purpose: B3 is pre-executed before B1 commits its devices.
    // Merging them would change the call order that the whole-run test compares line by line.
    for (CvxwEBlock* b : blocks)
        b->StartExecutionCycle(kRequested);
    for (CvxwEBlock* b : blocks)
        b->ResetForRun(kRequested);
    for (CvxwEBlock* b : blocks)
        b->PreExecute(kRequested, nullptr, nullptr);
    for (CvxwEBlock* b : blocks) {
        // A failing ASSERT leaves only RunAll, not the test that called it, so the checks after
        // the call still run.
        ASSERT_EQ(b->ExportSharedResources(kRequested), S_OK);
    }
    for (CvxwEBlock* b : blocks)
        b->DoCommitDevicesIfPossible();
    for (CvxwEBlock* b : blocks) {
        if (engine.IsStopRequested())
            break;
        do {
            // Both counts are taken before Execute because a job can finish at once. Comparing
            // jobsStarted afterwards separates a block that ran on a job from one that ran in the
            // call and books no completion.
            const size_t before = engine.Completions().size();
            const int jobs = engine.jobsStarted;
            b->Execute(kRequested, 0, 0);
            b->m_IsExecuting = false;
            // An execute job completes on its own thread; the engine books it before going on.
            if (engine.jobsStarted > jobs) {
                ASSERT_TRUE(engine.WaitForCompletion(before + 1));
            }
        } while (b->m_LoopContinue && !engine.IsStopRequested());
    }
    // The closing passes don't look at the stop request, so blocks that never executed go through
    // them too.
    for (CvxwEBlock* b : blocks)
        b->PostExecute(kRequested);
    for (CvxwEBlock* b : blocks)
        b->FinishRun(0);
    for (CvxwEBlock* b : blocks)
        b->EndExecutionCycle(0);
}

std::vector<std::string> Pass(const std::vector<std::string>& labels, const std::string& what)
{
    // Pass({"B1", "B2"}, "PreExecute(2)") gives "B1 PreExecute(2)" and "B2 PreExecute(2)", the
    // form in which SeenAll returns the calls.
    std::vector<std::string> out;
    for (const auto& label : labels)
        out.push_back(label + " " + what);
    return out;
}

TEST_F(Stages, WholeRunCallsEveryStageInTheEnginesOrder)
{
    const std::vector<std::string> labels{"B1", "B2", "B3"};
    std::vector<CvxwEBlock*> blocks;
    for (const auto& label : labels)
        blocks.push_back(Add(label.c_str()));
    tqkit::ClearCalls();
    RunAll(engine, blocks);

    std::vector<std::string> want;
    for (const char* pass : {"StartExecutionCycle(2)", "ResetForRun(2)", "PreExecute(2)", "ExportSharedResources(2)"})
        for (const auto& line : Pass(labels, pass))
            want.push_back(line);
    // Here the block is the outer loop: completing a commit starts initiation, so B1 is through
    // both device stages before B2 commits.
    for (const auto& label : labels)
        for (const char* call : {"CommitDevices(2)", "QuerySkipStage(2)", "InitiateDevices(2)"})
            want.push_back(label + " " + call);
    // The kit's PreExecute asks for one more iteration.
    for (const auto& label : labels)
        for (const char* call : {"Execute(2,0,0)", "Execute(2,1,0)"})
            want.push_back(label + " " + call);
    for (const char* pass : {"PostExecute(2)", "FinishRun(0)", "EndExecutionCycle(0)"})
        for (const auto& line : Pass(labels, pass))
            want.push_back(line);
    EXPECT_EQ(SeenAll({labels.begin(), labels.end()}), want);
    for (CvxwEBlock* b : blocks) {
        EXPECT_FALSE(b->m_IsPreExecuted);
        EXPECT_TRUE(b->m_ExecutionStatus.m_CycleStarted);
        EXPECT_EQ(b->m_StageInProgress, 0u);
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(Stages, FailingAsynchronousExecuteStopsTheRun)
{
    const std::vector<std::string> labels{"B1", "B2", "B3"};
    std::vector<CvxwEBlock*> blocks;
    for (const auto& label : labels)
        blocks.push_back(Add(label.c_str()));
    // With a count of 0 the blocks execute once, so B1's list holds a single Execute(2,0,0).
    for (CvxwEBlock* b : blocks)
        Control(b)->SetIterationCount(0);
    Control(blocks[1])->SetBehaviorFlags(0x5);
    Control(blocks[1])->SetStageResult("Execute", E_FAIL);
    tqkit::ClearCalls();
    RunAll(engine, blocks);

    EXPECT_TRUE(engine.IsStopRequested());
    // Only B2 runs as a job, so its failure is the only completion booked. B1 executed before it
    // and keeps its full list; B3 comes after it and is never executed, but still gets its
    // PostExecute.
    ASSERT_EQ(engine.Completions().size(), 1u);
    EXPECT_FALSE(engine.Completions()[0].success);
    EXPECT_EQ(Seen("B1"), (std::vector<std::string>{"StartExecutionCycle(2)", "ResetForRun(2)", "PreExecute(2)",
                                                    "ExportSharedResources(2)", "CommitDevices(2)",
                                                    "QuerySkipStage(2)", "InitiateDevices(2)", "Execute(2,0,0)",
                                                    "PostExecute(2)", "FinishRun(0)", "EndExecutionCycle(0)"}));
    const auto third = Seen("B3");
    EXPECT_EQ(std::count(third.begin(), third.end(), "Execute(2,0,0)"), 0);
    EXPECT_EQ(std::count(third.begin(), third.end(), "PostExecute(2)"), 1);
}

}  // namespace
