// What the engine asks of a block at the end of a cluster iteration: which inputs its completion
// passes hand on and with which flag, the sequenced blocks' iteration end, missing inputs after a
// load, and the reconfiguration of looped blocks bound to their controller's outputs.
#include "../elementbase/common.h"
#include "common.h"

using namespace blockloops;

namespace {

class ClusterCompletion : public LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        // Restricts the comparisons of data calls to the one operation these tests are about.
        recordedDataOperations = {"ClusterExecutionComplete"};
    }
    // Pass 2 after every pass 1: the data's marks are armed for the next pass 1.
    static void BothPasses(CvxwEBlock* block, bool flag)
    {
        // The flag says whether the iteration advances; the 0 is the mode, under which a pass that
        // does not advance stays away from the data's plug-in.
        block->ClusterExecutionCompletePass1(flag, 0);
        block->ClusterExecutionCompletePass2(flag, 0);
    }
};

TEST_F(ClusterCompletion, InputsFedByABlockAreHandedOnByTheirProducerOnly)
{
    CvxwEBlock* producer = Add("P");
    CvxwEBlock* consumer = Add("X");
    // Four kinds of data: Fed is X's input but made by P, External and Offline are inputs that no
    // block here produces, and Own is X's output.
    CvxwEData* fed = Output(producer, u"Fed");
    CvxwEData* own = Output(consumer, u"Own");
    CtqComPtr<CvxwEData> external = Free(u"External");
    CtqComPtr<CvxwEData> offline = Free(u"Offline");
    CtqComPtr<CvxwEData> group = Free(u"Group");
    ASSERT_TRUE(fed && own && external && offline && group);
    // Registers External with the task by id and identity, which marks it as coming from outside.
    task->AddExternalInput(external->m_Id, external->GetElementIdentity());
    // Belonging to a group is what makes this one offline data.
    offline->m_OfflineDataGroup = group->GetElementIdentity();
    Declare(consumer, {fed, external, offline});
    tqkit::ClearCalls();

    // X completes the inputs that have no producing block, and its own output. Fed is left to P,
    // so when both blocks complete, no data is completed twice in an iteration.
    BothPasses(consumer, true);
    EXPECT_EQ(Seen({"data:Fed", "data:External", "data:Offline", "data:Own"}),
              (std::vector<std::string>{"data:External ClusterExecutionComplete",
                                        "data:Offline ClusterExecutionComplete", "data:Own ClusterExecutionComplete"}));
    tqkit::ClearCalls();
    BothPasses(producer, true);
    EXPECT_EQ(Seen({"data:Fed", "data:External", "data:Offline", "data:Own"}),
              (std::vector<std::string>{"data:Fed ClusterExecutionComplete"}));

    // The declarations, the group and the task's entry refer to data held by locals of this test,
    // so they are undone before those go.
    Declare(consumer, {});
    offline->m_OfflineDataGroup = nullptr;
    task->RemoveExternalInput(external->m_Id);
}

TEST_F(ClusterCompletion, FlagIsWithheldWhileTheIterationIsCompleteOrOnlySimulated)
{
    CvxwEBlock* block = Add("X");
    ASSERT_TRUE(Output(block, u"Own"));
    // With mode 0 a pass reaches the data's plug-in only when it advances.
    const struct {
        // Only the first row reaches the plug-in: the flag must be given, and neither the
        // completion mark nor the simulation mark may be set.
        bool flag, complete, simulated, reaches;
    } rows[] = {{true, false, false, true},
                {true, true, false, false},
                {true, false, true, false},
                {false, false, false, false}};
    for (const auto& row : rows) {
        tqkit::ClearCalls();
        block->m_IterationCompleteMark = row.complete;
        block->m_JustSimulated = row.simulated;
        BothPasses(block, row.flag);
        // One call, not two: of the two passes, just one leads to a recorded completion when the
        // iteration advances.
        EXPECT_EQ(Seen({"data:Own"}).size(), row.reaches ? 1u : 0u)
            << row.flag << row.complete << row.simulated;
    }
}

TEST_F(ClusterCompletion, SequencedBlockEndsItsClusterIterationOnlyWithFlag0x20)
{
    // 0x21 is 0x1 with 0x20 added. With 0x1 alone nothing happens, whatever the successor wants.
    // With 0x20 the successor decides: if it repeats, P and F are reported complete; if not, S is
    // closed and P is prepared again.
    const struct {
        ULONG behavior;
        bool successorRepeats;
        std::vector<std::string> seen;
    } rows[] = {
        {0x1, true, {}},
        {0x1, false, {}},
        // The finishing block's own completion lets its successor export its resources again.
        {0x21, true,
         {"engine BlockExecuteComplete(P,0,1)", "engine BlockExecuteComplete(F,0,1)", "S ExportSharedResources(2)"}},
        {0x21, false, {"S PostExecute(2)", "P PreExecute(2)"}},
    };
    engine.continuous = true;
    for (const auto& row : rows) {
        list->Clear();
        CvxwEBlock* predecessor = Add("P");
        CvxwEBlock* finishing = Add("F");
        CvxwEBlock* successor = Add("S");
        Control(finishing)->SetBehaviorFlags(row.behavior);
        // The neighbours are entered by hand on the finishing block alone, which is the one whose
        // iteration end is tested.
        finishing->m_SequencePredecessors = {predecessor};
        finishing->m_SequenceSuccessors = {successor};
        finishing->m_RunReasons = kRequested;
        successor->m_LoopContinue = row.successorRepeats;
        // S counts as prepared, so that ending its part has something to close with PostExecute.
        successor->m_IsPreExecuted = true;
        tqkit::ClearCalls();

        finishing->FinishClusterIteration();
        // The second list leaves out engine calls that do not matter to the order checked here.
        EXPECT_EQ(Seen({"P", "F", "S", "engine"}, {"engine UnQueueRunnableBlock", "engine UpdateClusterViewers"}),
                  row.seen)
            << std::hex << row.behavior << " " << row.successorRepeats;
        // No calls must also mean no silent change: P is neither completed nor prepared, and S
        // stays prepared.
        if (row.seen.empty()) {
            EXPECT_FALSE(predecessor->m_ExecuteComplete);
            EXPECT_FALSE(predecessor->m_IsPreExecuted);
            EXPECT_TRUE(successor->m_IsPreExecuted);
        }
        // On the last row P has been prepared again, and S's mark was set by hand; both are taken
        // back before the next row drops the blocks.
        predecessor->PostExecute(kRequested);
        successor->m_IsPreExecuted = false;
    }
}

TEST_F(ClusterCompletion, MissingInputsAreCountedOnlyWhileTheBlockIsToBeChecked)
{
    CvxwEBlock* block = Add("X");
    CtqComPtr<CvxwEData> visible = Free(u"Visible");
    CtqComPtr<CvxwEData> hidden = Free(u"Hidden");
    ASSERT_TRUE(visible && hidden);
    // An input that is not visible does not count as missing, as the rows with Hidden show.
    hidden->m_Visible = false;
    // An input counts when it is null or visible and the index is -1 or has reached its threshold.
    // The block misses inputs when more count than are declared: one null input with 0 declared is
    // missing, with 1 declared it is not. With threshold 5, index 3 is too early, while 5 and -1
    // count.
    const struct {
        bool pending;
        std::vector<CvxwEData*> inputs;
        std::vector<int32_t> thresholds;
        size_t declared;
        int32_t index;
        bool missing;
    } rows[] = {
        {false, {nullptr, nullptr}, {0, 0}, 0, -1, false},
        {true, {nullptr}, {0}, 0, -1, true},
        {true, {nullptr}, {0}, 1, -1, false},
        {true, {visible.get(), hidden.get()}, {0, 0}, 0, -1, true},
        {true, {hidden.get()}, {0}, 0, -1, false},
        {true, {nullptr}, {5}, 0, 3, false},
        {true, {nullptr}, {5}, 0, 5, true},
        {true, {nullptr}, {5}, 0, -1, true},
    };
    for (const auto& row : rows) {
        block->m_PendingInputs = row.pending;
        // Inputs and thresholds are parallel lists and have to be set together with equal lengths.
        block->m_Inputs.assign(row.inputs.begin(), row.inputs.end());
        block->m_InputFlags = row.thresholds;
        // Null entries are enough here, because it is the number of declared inputs that is
        // compared.
        block->m_PendingInputData.assign(row.declared, CtqComPtr<CvxwEData>());
        EXPECT_EQ(block->HasMissingInputs(nullptr, row.index), row.missing)
            << row.pending << " " << row.inputs.size() << " " << row.declared << " " << row.index;
    }
    // Visible and Hidden belong to this test, so the block must let go of them before it ends.
    block->m_Inputs.clear();
    block->m_InputFlags.clear();
    block->m_PendingInputData.clear();
}

TEST_F(ClusterCompletion, LoopedBlocksBoundToTheControllersOutputsAreReconfigured)
{
    CvxwEBlock* controller = Add("L", kPre);
    CvxwEBlock* bound = Add("Bound");
    CvxwEBlock* alsoInside = Add("AlsoInside");
    CvxwEBlock* inner = Add("Inner", kPre);
    CvxwEBlock* nested = Add("Nested");
    CvxwEBlock* unbound = Add("Unbound");
    for (CvxwEBlock* block : {bound, alsoInside, inner, unbound})
        ASSERT_TRUE(block->SetLoopController(controller));
    // Nested sits two levels down: in Inner's loop, which is itself in L's.
    ASSERT_TRUE(nested->SetLoopController(inner));
    CvxwEData* level = Output(controller, u"Level");
    // Step is made inside L's loop, since Inner is one of L's looped blocks.
    CvxwEData* step = Output(inner, u"Step");
    ASSERT_TRUE(level && step);

    // Bound: to the controller's output; AlsoInside: to it and to data made inside the loop;
    // Nested: to the controller's output from a nested loop.
    std::vector<CtqComPtr<IvxwEProgrammaticParameter>> parameters;
    // Declares a parameter on the block, binds it to the data and enters it under its name. The
    // vector keeps the parameters so that they can be unbound at the end.
    const auto bind = [&](CvxwEBlock* block, const char16_t* name, CvxwEData* data) {
        CtqComPtr<elementbase::TestParameter> contained = elementbase::NewParameter(name);
        CtqComPtr<IvxwEProgrammaticParameter> parameter = elementbase::Declare(block, contained);
        ASSERT_TRUE(parameter);
        ASSERT_EQ(parameter->SetBoundData(static_cast<IvxwEData8*>(data)), S_OK);
        block->m_BindableParameters[name] = CvxwEProgrammaticParameter::FromUnknown(parameter);
        parameters.push_back(parameter);
    };
    bind(bound, u"Gain", level);
    bind(alsoInside, u"Gain", level);
    bind(alsoInside, u"Offset", step);
    bind(nested, u"Gain", level);

    std::set<CvxwEBlock*> result;
    // Called on L's direct blocks only; Nested gets into the result because the walk goes down
    // through Inner.
    for (CvxwEBlock* block : InOrder(area.get(), controller->GetLoopedBlocks()))
        block->CollectBlocksBoundToLoopOutputs(controller, result);
    // AlsoInside is left out although its Gain is bound to Level: its Offset depends on Step,
    // which changes while the loop runs. Inner and Unbound have no bound parameter.
    EXPECT_EQ(result, (std::set<CvxwEBlock*>{bound, nested}));

    // The controller's own completion hands them to the engine, a simulated one does not.
    controller->ThisExecuteComplete(true);
    EXPECT_TRUE(engine.Calls("ReconfigureBlocks").empty());
    controller->ThisExecuteComplete(false);
    // The names come in list order, Bound before Nested, although the blocks are collected in a
    // set of pointers.
    EXPECT_EQ(engine.Calls("ReconfigureBlocks"), (std::vector<std::string>{"ReconfigureBlocks(3,Bound Nested,1)"}));

    // Blocks, parameters and data are untied from each other here, so none is kept by a binding
    // after the test.
    for (CvxwEBlock* block : {bound, alsoInside, nested})
        block->m_BindableParameters.clear();
    for (const auto& parameter : parameters)
        parameter->SetBoundData(nullptr);
}

}  // namespace
