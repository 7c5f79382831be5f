// A whole run of a loop: a pre-structure controller repeats three looped blocks five times while
// the test plays the execution engine, running whichever block is ready, in list order, and
// booking its completion.
#include "common.h"

using namespace blockloops;

namespace {

class LoopScenario : public LoopTest {};

TEST_F(LoopScenario, ThreeLoopedBlocksRunFiveIterationsUnderAPreStructureController)
{
    CvxwEBlock* controller = Add("L", kPre);
    const std::vector<std::string> names{"A", "B", "C"};
    std::vector<CvxwEBlock*> blocks{controller};
    for (const auto& name : names) {
        CvxwEBlock* block = Add(name.c_str());
        Control(block)->SetIterationCount(0);
        ASSERT_TRUE(block->SetLoopController(controller));
        blocks.push_back(block);
    }
    // The controller asks for four more iterations after the first; its output keeps each one.
    Control(controller)->SetIterationCount(4);
    CvxwEData* index = Output(controller, u"Index");
    CtqComPtr<CvxwEData> range = Free(u"Range");
    ASSERT_TRUE(index && range);
    index->m_AccumulateDataRange = range.get();

    Structure(blocks);
    for (CvxwEBlock* block : blocks)
        EXPECT_EQ(block->m_ExecutionClusterID, 0u);
    engine.executing = true;
    engine.activeReasons = kRequested;
    PreExecuteAll(blocks);
    tqkit::ClearCalls();
    engine.ClearCalls();

    int executions = 0;
    for (bool ran = true; ran && executions < 100;) {
        ran = false;
        for (CvxwEBlock* block : blocks) {
            if (!block->IsReadyToExecute())
                continue;
            ASSERT_EQ(block->Execute(kRequested, 0, 0), S_OK) << tq::ToUtf8(block->GetNameText());
            engine.BlockExecuteComplete(block->GetElementIdentity(), false, true);
            ++executions;
            ran = true;
            break;
        }
    }
    EXPECT_EQ(executions, 20);

    std::vector<std::string> want;
    for (int i = 0; i < 5; ++i) {
        want.push_back("L Execute(2," + std::to_string(i) + ",0)");
        want.push_back("engine BlockExecuteComplete(L,0,1)");
        want.push_back("engine UpdateClusterViewers(0,0)");
        for (const auto& name : names) {
            // The looped blocks' device stages wait for their first run dependencies; each
            // execution is given the controller's iteration.
            if (i == 0)
                for (const char* stage : {" CommitDevices(2)", " QuerySkipStage(2)", " InitiateDevices(2)"})
                    want.push_back(name + stage);
            want.push_back(name + " Execute(2," + std::to_string(i) + ",0)");
            want.push_back("engine BlockExecuteComplete(" + name + ",0,1)");
        }
        want.push_back("data:Index Accumulate");
        if (i < 4) {
            want.push_back("tools NotifyLoopComplete(0)");
        } else {
            want.push_back("engine AddToExecuted(L)");
            for (const auto& name : names)
                want.push_back("engine AddToExecuted(" + name + ")");
        }
        want.push_back("engine UpdateClusterViewers(0,0)");
    }
    EXPECT_EQ(Seen({"L", "A", "B", "C", "engine", "data:Index", "tools"}, {"engine UnQueueRunnableBlock"}), want);

    for (CvxwEBlock* block : blocks) {
        EXPECT_EQ(block->IsIterationComplete(), S_OK) << tq::ToUtf8(block->GetNameText());
        EXPECT_TRUE(block->m_IterationCompleteMark);
    }
    EXPECT_EQ(controller->m_IterationIndex, 4u);
    EXPECT_TRUE(controller->m_RemainingLoopedBlocks.empty());
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();

    for (CvxwEBlock* block : blocks)
        block->PostExecute(kRequested);
    for (CvxwEBlock* block : blocks)
        block->FinishRun(0);
    engine.executing = false;
    index->m_AccumulateDataRange = nullptr;
}

}  // namespace
