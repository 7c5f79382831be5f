// Runs of a task from start to end on its page's own engine: the empty task, blocks that complete
// in their call, a failing block, the error state, the reserve and release paths, a page that
// plays back logged data without any, the order of the notifications of a normal run, and a
// continuous run with the run configuration over two clusters.
#include "common.h"

#include <Task/Core/Language.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Plugins/PluginManager.h>

namespace enginerun {
namespace {

TEST_F(RunTest, AnEmptyTaskLeavesTheBlockLoopAtOnceAndStillBroadcastsAndHints)
{
    AddTool("tool");
    tqkit::ClearCalls();
    RunByRequest();
    ASSERT_TRUE(Finish());

    EXPECT_TRUE(engine->HasRun());
    EXPECT_EQ(engine->GetExecutingThread(), 0u);
    const std::vector<std::string> hints = Of("hint");
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints.front(), "RunStarted(0x2)");
    EXPECT_NE(std::find(hints.begin(), hints.end(), "RunEnded(0x2)"), hints.end());
    // The end: the state of an idle engine, then the executing hint of a run that was not
    // continuous.
    ASSERT_GE(hints.size(), 2u);
    EXPECT_EQ(hints[hints.size() - 2], "ExecutionState(0x0)");
    EXPECT_EQ(hints.back(), "Executing(0)");
    EXPECT_EQ(tqkit::Count("tool", "ExecutionStarting(0x2)"), 1u);
    EXPECT_EQ(tqkit::Count("tool", "ExecutionStopped(0x2)"), 1u);
    EXPECT_TRUE(Problems().empty());
}

// A block that completes within its call, by its flags or by its answer, is completed by the
// engine itself: the run ends without anyone reporting for it.
TEST_F(RunTest, ABlockCompletingInItsCallIsCompletedByTheEngine)
{
    struct Case {
        ULONG behaviour;
        HRESULT result;
    } cases[] = {{1, S_OK}, {0, 0x40207}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        CvxwEBlock* block = AddBlock("A", c.behaviour, c.result);
        tqkit::ClearCalls();
        RunByRequest();
        ASSERT_TRUE(Finish());
        EXPECT_EQ(CountOf("A", "Execute("), 1u);
        EXPECT_EQ(CountOf("A", "PostExecute("), 1u);
        EXPECT_TRUE(engine->m_ExecutingBlocks.empty());
        // Its execution lock is free again.
        EXPECT_TRUE(block->TakeExecutionLock(0));
        block->ReleaseExecutionLock();
        ASSERT_TRUE(Enter());
        list->Clear();
        task->DoModifyExit(0, 0, false);
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(RunTest, AFailingBlockAbortsTheRunAfterItAndBecomesTheCurrentBlock)
{
    CvxwEBlock* first = AddBlock("A", 1, S_FALSE);
    AddBlock("B");
    tqkit::ClearCalls();
    RunByRequest();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(CountOf("A", "Execute("), 1u);
    EXPECT_EQ(CountOf("B", "Execute("), 0u);
    // Both still end their run.
    EXPECT_EQ(CountOf("A", "PostExecute("), 1u);
    EXPECT_EQ(CountOf("B", "PostExecute("), 1u);
    EXPECT_EQ(task->CurrentBlock().get(), first);
    EXPECT_FALSE(engine->IsContinuousRun());
}

TEST_F(RunTest, RunsOnLoadAndRestartedPassesKeepTheErrorStateOtherRunsClearIt)
{
    const GUID id = {0x5EEDE110, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    struct Case {
        DWORD reasons;
        bool kept;
    } cases[] = {{0x1, true}, {0x10, true}, {0x11, true}, {0x2, false}, {0x8, false}, {0x4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reasons);
        task->m_ErrorState->SetErrorState(&id, 0x80004005, 1, u"broken", 0, u"", 2, true);
        ASSERT_EQ(task->GetCurrentErrorState(nullptr, nullptr, nullptr, nullptr), S_OK);
        RunAndFinish(c.reasons);
        EXPECT_EQ(task->GetCurrentErrorState(nullptr, nullptr, nullptr, nullptr) == S_OK, c.kept);
        task->ClearErrorState(0, &GUID_NULL, 0);
    }
}

// Only the reserve run pre-executes the blocks and only the release run post-executes them; the
// normal runs between them execute the blocks as prepared.
TEST_F(RunTest, AReservedTaskIsPreparedOnceAndEndedOnce)
{
    AddBlock("A");
    tqkit::ClearCalls();
    RunAndFinish(0x2000);
    EXPECT_TRUE(engine->IsTaskReserved());
    EXPECT_EQ(CountOf("A", "PreExecute("), 1u);
    EXPECT_EQ(CountOf("A", "PostExecute("), 0u);
    EXPECT_EQ(CountOf("A", "Execute("), 0u);

    for (int run = 0; run < 2; ++run) {
        RunAndFinish(0x2);
        EXPECT_TRUE(engine->IsTaskReserved());
    }
    EXPECT_EQ(CountOf("A", "PreExecute("), 1u);
    EXPECT_EQ(CountOf("A", "PostExecute("), 0u);
    EXPECT_EQ(CountOf("A", "Execute("), 2u);

    RunAndFinish(0x4000);
    EXPECT_FALSE(engine->IsTaskReserved());
    EXPECT_EQ(CountOf("A", "PreExecute("), 1u);
    EXPECT_EQ(CountOf("A", "PostExecute("), 1u);
    EXPECT_EQ(CountOf("A", "Execute("), 2u);
}

// A page that plays back logged data cannot run by request without recorded data: the user is
// told why (no log, or a log without data) and no block executes.
TEST_F(RunTest, APlaybackPageWithoutRecordedDataShowsWhyAndExecutesNothing)
{
    CtqComPtr<IUnknown> site = tqhost::CreateHostSite();
    CvxwPluginManager::StaticSetServerSite(site.get());
    AddBlock("A");
    area->m_ProcessesLoggedData = true;
    struct Case {
        bool withLog;
        UINT message;
    } cases[] = {{false, 495}, {true, 494}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.withLog) {
            CvxwOfflineDataManager* manager = task->GetOfflineDataManager();
            ASSERT_TRUE(Enter());
            CtqComPtr<IvxwLoggedDataGroup> log;
            EXPECT_EQ(manager->CreateLoggedGroup(nullptr, nullptr, 0, &log), S_OK);
            CtqComPtr<IvxwOfflineDataGroup> group;
            if (log)
                log->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&group));
            area->SetActiveLog(group.get(), nullptr);
            task->DoModifyExit(0, 0, false);
            ASSERT_TRUE(area->GetActiveLog());
        }
        tqkit::ClearCalls();
        RunByRequest();
        ASSERT_TRUE(Finish());
        const std::string text = tq::ToUtf8(vxwLoadResourceString(c.message));
        EXPECT_FALSE(text.empty());
        std::vector<std::string> boxes;
        for (const auto& call : tqhost::SiteCalls())
            if (call.compare(0, 14, "ShowMessageBox") == 0)
                boxes.push_back(call);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("style=0x40"), std::string::npos);
        EXPECT_NE(boxes[0].find("text=" + text), std::string::npos);
        EXPECT_EQ(CountOf("A", "Execute("), 0u);
        EXPECT_EQ(CountOf("A", "PreExecute("), 0u);
    }
    CvxwPluginManager::StaticSetServerSite(nullptr);
}

// What a normal run by request tells, in order (blocks, tools, session items, the page's
// listeners and the hints recorded into one list).
TEST_F(RunTest, ANormalRunTellsEveryoneInItsOrder)
{
    AddTool("tool");
    ASSERT_TRUE(AddSessionItem("item"));
    AddHubListener("listener");
    // It completes in its call and has its views refreshed whenever it executes.
    AddBlock("A", 0x41);
    tqkit::ClearCalls();
    RunByRequest();
    ASSERT_TRUE(Finish());

    char execute[64];
    std::snprintf(execute, sizeof execute, "A:Execute(2,0,%lu)",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(engine->m_StopEvent)));
    const std::vector<std::string> expected = {
        // The execution-starting broadcast.
        "A:StartExecutionCycle(2)",
        "tool:ExecutionStarting(0x2)",
        "element:item:NotifyExecutionStarting(2)",
        "hint:RunStarted(0x2)",
        // The pass: the execute-request hints, validation and preparation, then the tools'
        // pre-execution.
        "hint:ExecuteRequest(0x2)",
        "element:item:NotifyPreExecuteQuery(2)",
        "tool:PreExecuteQuery(0x2)",
        "A:ResetForRun(2)",
        "element:item:NotifyPreExecuteBlock(2,block)",
        "A:PreExecute(2)",
        "element:item:NotifyPreExecute(2)",
        "A:ExportSharedResources(2)",
        "tool:PreExecute(0x2)",
        // The block loop: the block refreshes its cluster's views (the page's listeners hear of
        // it) as it starts executing.
        "listener:TaskExecuted(0,0x2)",
        execute,
        // The cluster's iterations ended: the page's loops tell the tools.
        "tool:LoopComplete(0x0)",
        // The post-execution.
        "A:PostExecute(2)",
        "element:item:NotifyExecutePass(2)",
        "tool:ExecutePass(0x2)",
        "A:FinishRun(0)",
        "hint:ExecutionState(0x802)",
        // The execution-stopped broadcast, then the state of the idle engine.
        "A:EndExecutionCycle(2)",
        "tool:ExecutionStopped(0x2)",
        "element:item:NotifyExecutionStopped(2)",
        "hint:RunEnded(0x2)",
        "hint:ExecutionState(0x0)",
        "hint:Executing(0)",
    };
    // The device stages follow the block's own dependencies; they are not the run's order.
    std::vector<std::string> seen = Sequence({"A", "tool", "element:item", "listener", "hint"});
    seen.erase(std::remove_if(seen.begin(), seen.end(),
                              [](const std::string& line) {
                                  return line.find("Devices(") != std::string::npos ||
                                         line.find("QuerySkipStage") != std::string::npos;
                              }),
               seen.end());
    EXPECT_EQ(seen, expected);
}

// The page's session items are asked in turn until one answers other than 0, which ends the walk:
// a refused query or block query keeps the run from starting, a failing preparation fails it, and
// what else an item answers leaves the run as it is.
TEST_F(RunTest, TheFirstSessionItemThatAnswersOtherThanZeroEndsTheWalkAndDecidesTheRun)
{
    const CtqComPtr<IvxwKitSessionItemControl> first = AddSessionItem("I1");
    ASSERT_TRUE(first);
    ASSERT_TRUE(AddSessionItem("I2"));
    AddBlock("A");
    const struct {
        const char* operation;
        HRESULT answer;
        bool preExecuted;
        bool executed;
    } rows[] = {
        {"NotifyPreExecuteQuery", S_OK, true, true},
        {"NotifyPreExecuteQuery", S_FALSE, false, false},
        {"NotifyPreExecuteBlock", S_FALSE, false, false},
        {"NotifyPreExecute", S_FALSE, true, true},
        {"NotifyPreExecute", E_FAIL, true, false},
        {"NotifyExecutePass", E_FAIL, true, true},
    };
    for (const auto& row : rows) {
        const std::string call = std::string(row.operation) + "(";
        first->SetResult(row.operation, row.answer);
        tqkit::ClearCalls();
        RunByRequest();
        ASSERT_TRUE(Finish()) << call << row.answer;
        EXPECT_EQ(CountOf("A", "PreExecute("), row.preExecuted ? 1u : 0u) << call << row.answer;
        EXPECT_EQ(CountOf("A", "Execute("), row.executed ? 1u : 0u) << call << row.answer;
        EXPECT_EQ(CountOf("element:I1", call), 1u) << call << row.answer;
        EXPECT_EQ(CountOf("element:I2", call), row.answer == S_OK ? 1u : 0u) << call << row.answer;
        first->SetResult(row.operation, S_OK);
    }
}

// With the run configuration (mode 0, three iterations) a run by request is continuous: each of
// the two clusters iterates three times and the run then ends by itself.
TEST_F(RunTest, AContinuousRunWithTheRunConfigurationIteratesEachClusterItsCount)
{
    AddBlock("A", 1, S_OK, 0);
    AddBlock("B", 1, S_OK, 0);
    vxwRunConfiguration configuration = vxwDefaultRunConfiguration();
    configuration.mode = 0;
    configuration.iterations = 3;
    ASSERT_EQ(engine->SetRunConfigurationRecord(configuration), S_OK);
    ASSERT_TRUE(Enter());
    engine->RebuildExecutionClusters();
    EXPECT_EQ(area->GetClusterCount(), 2u);
    task->DoModifyExit(0, 0, false);
    tqkit::ClearCalls();
    Start(0x40002);
    const bool finished = Finish();
    if (!finished)
        engine->LimitRunTime(0);
    EXPECT_TRUE(finished);
    EXPECT_EQ(CountOf("A", "Execute("), 3u);
    EXPECT_EQ(CountOf("B", "Execute("), 3u);
    EXPECT_EQ(CountOf("A", "PreExecute("), 1u);
    EXPECT_EQ(CountOf("A", "PostExecute("), 1u);
    EXPECT_FALSE(engine->IsContinuousRun());
}

}  // namespace
}  // namespace enginerun
