// The execution requests of the task interface (the reasons its lock exit hands the engine), the
// engine's state and records as the interface reads them, and what it sets in the engine.
#include "common.h"

#include <cstring>
#include <functional>

#include <Task/Elements/BlockList.h>

namespace {

using taskrequests::RequestTest;

class Requests : public RequestTest {};

TEST_F(Requests, ExecuteRequestsHandTheEngineTheirReasonBits)
{
    const struct {
        const char* name;
        std::function<HRESULT(IvxwTask12*)> call;
        DWORD reasons;  // collected by the engine
        std::vector<DWORD> requests;
    } rows[] = {
        {"ExecuteTask3 run configuration", [](IvxwTask12* t) { return t->ExecuteTask3(0, 1, 1, 0x10); }, 0x40012, {2}},
        {"ExecuteTask3 run configuration alone", [](IvxwTask12* t) { return t->ExecuteTask3(0, 0, 1, 0); }, 0x40002, {2}},
        {"ExecuteTask3 run once", [](IvxwTask12* t) { return t->ExecuteTask3(0, 1, 0, 0x400); }, 0x402, {2}},
        {"ExecuteTask3 full run", [](IvxwTask12* t) { return t->ExecuteTask3(0, 0, 0, 0x400); }, 0x40C, {0x40C}},
        {"ExecuteTask", [](IvxwTask12* t) { return t->ExecuteTask(0); }, 2, {2}},
        {"ExecuteTask2 once", [](IvxwTask12* t) { return t->ExecuteTask2(1, 0); }, 2, {2}},
        {"ExecuteTask2 full", [](IvxwTask12* t) { return t->ExecuteTask2(0, 0); }, 12, {12}},
        {"ReserveForExecution", [](IvxwTask12* t) { return t->ReserveForExecution(4); }, 0x2004, {0x2004}},
        {"ReleaseReservation", [](IvxwTask12* t) { return t->ReleaseReservation(); }, 0x4000, {0x4000}},
        {"RunContinuously", [](IvxwTask12* t) { return t->RunContinuously(); }, 2, {2}},
        {"UpdateBlocksInClusters restart", [](IvxwTask12* t) { return t->UpdateBlocksInClusters(3, 0, nullptr, 9, 1); }, 12, {12}},
        {"UpdateBlocksInClusters", [](IvxwTask12* t) { return t->UpdateBlocksInClusters(3, 0, nullptr, 9, 0); }, 0, {0}},
    };
    for (const auto& row : rows) {
        engine.ClearRequests();
        EXPECT_EQ(row.call(chain), S_OK) << row.name;
        EXPECT_EQ(engine.ExecuteReasons(), row.reasons) << row.name;
        EXPECT_EQ(engine.Requests(), row.requests) << row.name;
        EXPECT_FALSE(task->IsLocked()) << row.name;
    }
    EXPECT_EQ(engine.ContinuousMarks(), 1u);
    // Waiting asks the engine for the end of the run without limit, after the lock is left.
    engine.ClearRequests();
    EXPECT_EQ(chain->ExecuteTask(1), S_OK);
    EXPECT_EQ(engine.waits, (std::vector<DWORD>{INFINITE}));
}

TEST_F(Requests, StopsAndWaits)
{
    engine.endsWhenStopped = false;
    // Nothing running: no stop flag, the waits end at once.
    EXPECT_EQ(chain->CancelTaskExecution(1), S_OK);
    EXPECT_EQ(engine.StopFlagSets(), 0u);
    EXPECT_EQ(chain->WaitForExecutionComplete(0), S_OK);

    engine.StartContinuousRun();
    EXPECT_EQ(chain->CancelTaskExecution(0), S_OK);
    EXPECT_EQ(engine.StopFlagSets(), 1u);
    EXPECT_EQ(chain->IsStopping(), S_OK);
    EXPECT_EQ(WaitForSingleObject(engine.stopEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(chain->WaitForExecutionComplete(0), S_FALSE) << "still running";
    engine.EndRun();
    EXPECT_EQ(chain->WaitForExecutionComplete(0), S_OK);
    EXPECT_EQ(chain->StopExecution(1), S_OK);
}

TEST_F(Requests, EngineQuestionsAnswerItsState)
{
    struct State {
        bool executing, continuous, reserved, stopRequested, stopping;
    };
    const struct {
        State state;
        HRESULT isExecuting, isCurrent, isCurrentOrReserved, isContinuous, isReserved, isStopRequested, isStopping;
    } rows[] = {
        {{false, false, false, false, false}, S_FALSE, S_FALSE, S_FALSE, S_FALSE, S_FALSE, S_FALSE, S_FALSE},
        {{true, true, false, false, false}, S_OK, S_OK, S_OK, S_OK, S_FALSE, S_FALSE, S_FALSE},
        {{false, false, true, false, false}, S_OK, S_FALSE, S_OK, S_FALSE, S_OK, S_FALSE, S_FALSE},
        {{true, false, false, true, true}, S_OK, S_OK, S_OK, S_FALSE, S_FALSE, S_OK, S_OK},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const auto& row = rows[i];
        engine.executing = row.state.executing;
        engine.continuous = row.state.continuous;
        engine.reserved = row.state.reserved;
        {
            CtqSingleLock guard(engine.lock);
            engine.stopRequested = row.state.stopRequested;
            engine.stopFlag = row.state.stopping;
            engine.passPending = false;
        }
        EXPECT_EQ(chain->IsExecuting(), row.isExecuting) << i;
        EXPECT_EQ(chain->IsCurrentlyExecuting(0), row.isCurrent) << i;
        EXPECT_EQ(chain->IsCurrentlyExecuting(1), row.isCurrentOrReserved) << i;
        EXPECT_EQ(chain->IsContinuous(), row.isContinuous) << i;
        EXPECT_EQ(chain->IsReserved(), row.isReserved) << i;
        EXPECT_EQ(chain->IsStopRequested(), row.isStopRequested) << i;
        EXPECT_EQ(chain->IsStopping(), row.isStopping) << i;
        // An extra pass is wanted only while no stop is on its way.
        EXPECT_EQ(chain->RequestExtraPass(), S_OK) << i;
        CtqSingleLock guard(engine.lock);
        EXPECT_EQ(engine.passPending, !row.state.stopRequested && !row.state.stopping) << i;
    }
}

TEST_F(Requests, RunStatisticsAreCopiedOnlyIntoARecordOfTheirSize)
{
    {
        CtqSingleLock guard(engine.lock);
        engine.runStatistics.runs = 7;
        engine.runStatistics.currentPeriod = 0.25;
    }
    const struct {
        uint32_t size;
        HRESULT result;
    } rows[] = {{0, S_OK}, {96, S_OK}, {72, E_INVALIDARG}, {97, E_INVALIDARG}, {32, E_INVALIDARG}};
    for (const auto& row : rows) {
        vxwRunStatistics record{};
        record.size = row.size;
        record.blocksExecuted = 0xAAAA;
        EXPECT_EQ(chain->GetRunStatistics(&record), row.result) << row.size;
        if (SUCCEEDED(row.result)) {
            EXPECT_EQ(record.size, 96u);
            EXPECT_EQ(record.runs, 7u);
            EXPECT_EQ(record.blocksExecuted, 0u);
            EXPECT_EQ(record.currentPeriod, 0.25);
        } else {
            EXPECT_EQ(record.size, row.size) << "a refused record is left as it was";
            EXPECT_EQ(record.blocksExecuted, 0xAAAAu);
        }
    }
    EXPECT_EQ(chain->GetRunStatistics(nullptr), E_POINTER);
}

TEST_F(Requests, RunConfigurationGoesThroughARecordOf32Bytes)
{
    GiveSite();
    tqkit::ClearCalls();
    vxwRunConfiguration wanted{32, 0, 1, 25, 2.5, 1, 0xDEAD};
    EXPECT_EQ(chain->SetRunConfiguration(&wanted), S_OK);
    EXPECT_EQ(tqhost::ChangeFlags(), (std::vector<DWORD>{1024u | 0x800u}));
    {
        CtqSingleLock guard(engine.lock);
        EXPECT_EQ(engine.runConfiguration.iterations, 25u);
        EXPECT_EQ(engine.runConfiguration.reserved, 0u) << "the reserved field is not stored";
    }
    const struct {
        uint32_t size;
        HRESULT result;
    } rows[] = {{32, S_OK}, {0, E_INVALIDARG}, {36, E_INVALIDARG}, {16, E_INVALIDARG}};
    for (const auto& row : rows) {
        vxwRunConfiguration record{};
        record.size = row.size;
        record.reserved = 0x1234;
        EXPECT_EQ(chain->GetRunConfiguration(&record), row.result) << row.size;
        if (SUCCEEDED(row.result)) {
            EXPECT_EQ(record.mode, 0u);
            EXPECT_EQ(record.flags, 1u);
            EXPECT_EQ(record.iterations, 25u);
            EXPECT_EQ(record.seconds, 2.5);
            EXPECT_EQ(record.createDataGroup, 1u);
        } else {
            EXPECT_EQ(record.mode, 0u);
            EXPECT_EQ(record.iterations, 0u);
        }
        EXPECT_EQ(record.reserved, 0x1234u) << "the reserved field is not copied";
        EXPECT_FALSE(task->IsLocked());
    }
    vxwRunConfiguration wrong = wanted;
    wrong.size = 28;
    EXPECT_EQ(chain->SetRunConfiguration(&wrong), E_INVALIDARG);
    EXPECT_EQ(tqhost::ChangeFlags().size(), 1u);
    EXPECT_EQ(chain->SetRunConfiguration(nullptr), E_POINTER);
    EXPECT_EQ(chain->GetRunConfiguration(nullptr), E_POINTER);
}

TEST_F(Requests, SettingsReachTheEngineAndTheTask)
{
    EXPECT_EQ(chain->SetExecutionOption(0, 5), S_OK);
    EXPECT_EQ(chain->SetExecutionOption(1, 6), S_OK);
    EXPECT_EQ(task->m_ExecutionOption.load(), 5u) << "engine only leaves the task's value";
    EXPECT_EQ(chain->SetApplySemantics(0, 3), S_OK);
    EXPECT_EQ(chain->SetApplySemantics(1, 4), S_OK);
    EXPECT_EQ(task->m_ApplySemantics.load(), 3u);
    EXPECT_EQ(chain->SetPlaybackPosition(12.5, 1), S_OK);
    {
        CtqSingleLock guard(engine.lock);
        EXPECT_EQ(engine.executionOption, 6u);
        EXPECT_EQ(engine.applySemantics, 4u);
        EXPECT_EQ(engine.playbackPosition, 12.5);
        EXPECT_TRUE(engine.playbackStart);
    }
    engine.minNextIterationTime = 1.5;
    engine.maxPrevIterationTime = 0.5;
    {
        CtqSingleLock guard(engine.lock);
        engine.executeReasons = 0;
    }
    double time = 0;
    EXPECT_EQ(chain->GetMinNextIterationTime(&time), S_OK);
    EXPECT_EQ(time, 1.5);
    EXPECT_EQ(chain->GetMaxPrevIterationTime(&time), S_OK);
    EXPECT_EQ(time, 0.5);
    EXPECT_FALSE(task->IsLocked());
    EXPECT_EQ(engine.Requests(), std::vector<DWORD>{}) << "the engine-style lock tells the engine nothing";
    EXPECT_EQ(chain->GetExecuteTime(&time), S_OK);
    EXPECT_EQ(time, 0.0);
    for (const auto& call : std::vector<std::function<HRESULT()>>{
             [&] { return chain->GetMinNextIterationTime(nullptr); },
             [&] { return chain->GetMaxPrevIterationTime(nullptr); },
             [&] { return chain->GetExecuteTime(nullptr); }})
        EXPECT_EQ(call(), E_POINTER);
}

TEST_F(Requests, UpdateBlocksInClustersHandsTheEngineTheFrameworkBlocks)
{
    CvxwBlockList* list = area->m_BlockList;
    ASSERT_NE(list, nullptr);
    CtqComPtr<CTQComObject<CvxwEBlock>> block = tqCreateObject<CvxwEBlock>();
    block->Release();
    IvxwEBlock* blocks[] = {static_cast<IvxwEBlock*>(block.get())};
    EXPECT_EQ(chain->UpdateBlocksInClusters2(1, blocks, 7), S_OK);
    {
        CtqSingleLock guard(engine.lock);
        ASSERT_EQ(engine.reconfigures.size(), 1u);
        EXPECT_EQ(engine.reconfigures[0].kind, 2u);
        EXPECT_EQ(engine.reconfigures[0].flags, 7u);
        EXPECT_FALSE(engine.reconfigures[0].force);
        EXPECT_EQ(engine.reconfigures[0].blocks, (std::vector<IUnknown*>{block->GetElementIdentity()}));
    }
    // Bad arguments are refused before the lock and before the engine.
    IvxwEBlock* foreign[] = {reinterpret_cast<IvxwEBlock*>(static_cast<IUnknown*>(&listener))};
    IvxwEBlock* none[] = {nullptr};
    EXPECT_EQ(chain->UpdateBlocksInClusters(1, 1, foreign, 0, 1), E_INVALIDARG);
    EXPECT_EQ(chain->UpdateBlocksInClusters(1, 1, none, 0, 1), E_INVALIDARG);
    EXPECT_EQ(chain->UpdateBlocksInClusters(1, 2, nullptr, 0, 1), E_POINTER);
    CtqSingleLock guard(engine.lock);
    EXPECT_EQ(engine.reconfigures.size(), 1u);
}

TEST_F(Requests, TheIdleEngineAnswersAsIdleAndKeepsWhatItIsGiven)
{
    area->SetExecutionEngine(nullptr);
    CvxwExecutionEngine* own = area->GetExecutionEngine();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(chain->IsExecuting(), S_FALSE);
    EXPECT_EQ(chain->WaitForExecutionComplete(0), S_OK);
    EXPECT_EQ(chain->RequestExtraPass(), S_OK);
    EXPECT_EQ(chain->SetExecutionOption(0, 8), S_OK);
    EXPECT_EQ(chain->SetPlaybackPosition(4.0, 0), S_OK);
    const vxwRunConfiguration configuration{32, 1, 0, 1, 9.0, 0, 0};
    EXPECT_EQ(chain->SetRunConfiguration(&configuration), S_OK);
    EXPECT_TRUE(own->m_PassPending.load());
    EXPECT_EQ(own->m_ExecutionOption, 8u);
    vxwRunConfiguration read{};
    read.size = 32;
    EXPECT_EQ(chain->GetRunConfiguration(&read), S_OK);
    EXPECT_EQ(read.mode, 1u);
    EXPECT_EQ(read.seconds, 9.0);
    vxwRunStatistics statistics{};
    EXPECT_EQ(chain->GetRunStatistics(&statistics), S_OK);
    EXPECT_EQ(statistics.size, 96u);
    EXPECT_EQ(statistics.runs, 0u);
    // A continuous run is marked and started, and goes on until it is cancelled.
    EXPECT_EQ(chain->RunContinuously(), S_OK);
    EXPECT_TRUE(own->IsContinuousRun());
    EXPECT_EQ(chain->IsExecuting(), S_OK);
    EXPECT_EQ(chain->CancelTaskExecution(1), S_OK);
    EXPECT_EQ(chain->IsExecuting(), S_FALSE);
    EXPECT_FALSE(own->IsContinuousRun());
    area->SetExecutionEngine(&engine);
}

}  // namespace
