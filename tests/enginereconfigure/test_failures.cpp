// The restart of reconfigured blocks when something fails: a pre-execution that fails stops the
// run, a refusal of the session items ends the restart without stopping it, a refusal for one
// block is only traced, and a block whose reconfiguration fails is restarted.
#include "common.h"

using namespace enginereconfigure;

namespace {

class RestartFailures : public ReconfigureTest {
protected:
    void SetUp() override
    {
        ReconfigureTest::SetUp();
        x = Add("X");
        y = Add("Y");
        Structure();
        // Y follows X in the run, and its execution waits for X's.
        ASSERT_EQ(y->m_FirstRunDependencies, (std::set<CvxwEBlock*>{x}));
        ASSERT_TRUE(Enter());
        auto* executed = static_cast<IvxwExecutionEvent*>(x->m_StageCompleteEvents[2].get());
        ASSERT_EQ(y->AddExecutionStageDependency(3, 1, executed), S_OK);
        Leave();
        Run(0x2, false);
    }
    void TearDown() override
    {
        for (CvxwEBlock* block : {x, y})
            if (block)
                Control(block)->SetStageResult("PreExecute", S_OK);
        ReconfigureTest::TearDown();
    }
    // Both blocks prepared, then asked to restart, with what the run had set up of Y cleared so
    // that the restart shows what it sets up again.
    void RestartBoth()
    {
        ASSERT_TRUE(Enter());
        y->m_CurrentRunDependencies.clear();
        y->m_RemainingStageDependencies[2].clear();
        Leave();
        Request(2, x, 0x1);
        Request(2, y, 0x1);
        Process();
    }

    CvxwEBlock* x = nullptr;
    CvxwEBlock* y = nullptr;
};

TEST_F(RestartFailures, WhatEachFailureLeavesUndone)
{
    const DWORD restart = 0x2 | kRestartMarks;
    const Labels both{"X", "Y"};
    ActingItem& item = AddActingItem("session");
    ASSERT_TRUE(item.control);
    const auto answer = [&](const char* question, HRESULT hr) { item.control->SetResult(question, hr); };
    const struct {
        const char* name;
        std::function<void()> fail;
        bool stops;
        Labels preExecuted;
        Labels exported;
        bool sessionTold;
        bool dependenciesSet;
        const char16_t* trace;
    } rows[] = {
        {"nothing fails", [] {}, false, both, both, true, true, nullptr},
        // After the first pre-execution (in Prepare), of the block that is restarted first (in
        // address order), so that the other comes after it.
        {"the first block's pre-execution fails",
         [this] { Control(std::min(x, y))->SetStageResult("PreExecute", E_FAIL); }, true, both, {}, false, false,
         u"Pre-Execute of restart blocks (CvxwExecutionEngine::ProcessPendingReconfigures) failed: -2147467259"},
        {"the session refuses to pre-execute", [&] { answer("NotifyPreExecuteQuery", E_FAIL); }, false, {}, {}, false,
         false, nullptr},
        {"the session's pre-execution fails", [&] { answer("NotifyPreExecute", E_FAIL); }, false, both, {}, true, false,
         nullptr},
        {"the session refuses one block", [&] { answer("NotifyPreExecuteBlock", E_FAIL); }, false, both, both, true,
         true, u"Pre-Execute failed: -2147467259"},
        // The block answers 0 for its export whatever its plug-in answered.
        {"X's plug-in fails its export", [this] { Control(x)->SetStageResult("ExportSharedResources", E_FAIL); }, false,
         both, both, true, true, nullptr},
    };
    for (const auto& row : rows) {
        for (CvxwEBlock* block : {x, y})
            Control(block)->SetStageResult("PreExecute", S_OK);
        Control(x)->SetStageResult("ExportSharedResources", S_OK);
        for (const char* question : {"NotifyPreExecuteQuery", "NotifyPreExecuteBlock", "NotifyPreExecute"})
            answer(question, S_OK);
        engine->m_Stop = false;
        ResetEvent(engine->m_StopEvent);
        Prepare();
        row.fail();

        RestartBoth();
        EXPECT_EQ(engine->IsStopping(), row.stops) << row.name;
        EXPECT_EQ(Signalled(engine->m_StopEvent), row.stops) << row.name;
        // Every restarted block is post-executed; the pre-executions go on past a failing one.
        EXPECT_EQ(With(both, Stage("PostExecute", restart)), both) << row.name;
        EXPECT_EQ(With(both, Stage("PreExecute", restart)), row.preExecuted) << row.name;
        EXPECT_EQ(With(both, Stage("ExportSharedResources", restart)), row.exported) << row.name;
        EXPECT_EQ(tqkit::Count("element:session", enginerun::Told("NotifyPreExecuteQuery", restart)), 1u) << row.name;
        EXPECT_EQ(tqkit::Count("element:session", enginerun::Told("NotifyPreExecute", restart)), row.sessionTold ? 1u : 0u)
            << row.name;
        // Y waits for X's execution again, and its stage dependency is restored, only after a
        // restart that went through.
        EXPECT_EQ(y->m_CurrentRunDependencies.count(x), row.dependenciesSet ? 1u : 0u) << row.name;
        EXPECT_EQ(y->m_RemainingStageDependencies[2].size(), row.dependenciesSet ? 1u : 0u) << row.name;
        if (row.trace) {
            EXPECT_TRUE(Reported(row.trace)) << row.name;
        }
    }
}

TEST_F(RestartFailures, ABlockWhoseReconfigurationFailsIsRestarted)
{
    const DWORD restart = 0x2 | kRestartMarks;
    const struct {
        HRESULT result;
        bool restarted;
    } rows[] = {{E_FAIL, true}, {S_FALSE, true}, {E_NOTIMPL, true}, {S_OK, false}};
    for (const auto& row : rows) {
        Prepare();
        Control(x)->SetStageResult("Reconfigure", row.result);
        Request(2, x, 0);
        Process();
        EXPECT_EQ(tqkit::Count("X", "Reconfigure(2)"), 1u) << row.result;
        EXPECT_EQ(tqkit::Count("X", Stage("PostExecute", restart)), row.restarted ? 1u : 0u) << row.result;
        EXPECT_EQ(tqkit::Count("X", Stage("PreExecute", restart)), row.restarted ? 1u : 0u) << row.result;
        EXPECT_EQ(CountOf("Y", "PreExecute("), 0u) << row.result;
        EXPECT_FALSE(engine->IsStopping()) << row.result;
    }
    Control(x)->SetStageResult("Reconfigure", S_OK);
}

}  // namespace
