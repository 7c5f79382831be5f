// Run dependencies and readiness: explicit dependencies and their mirror, the sequencing flags
// of a plug-in with and without its sequencing interface, the first-run set, input tracking, and
// the readiness tests in their order.
#include "common.h"

using namespace blockreadiness;

namespace {

class Readiness : public ReadinessTest {
protected:
    static IvxwEBlock* Face(CvxwEBlock* block) { return static_cast<IvxwEBlock10*>(block); }
};

TEST_F(Readiness, DependenciesAreCountedAndMirrored)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    EXPECT_EQ(a->AddExecuteDependency(static_cast<IvxwEBlock*>(nullptr), 0), E_POINTER);
    ASSERT_EQ(a->AddExecuteDependency(Face(b), 0), S_OK);
    ASSERT_EQ(a->AddExecuteDependency(Face(b), 1), S_OK);
    EXPECT_EQ(a->m_ExecuteDependencies.at(b).count, 2u);
    EXPECT_FALSE(a->m_ExecuteDependencies.at(b).flag);  // the first call's flag
    EXPECT_EQ(b->m_ExecuteDependents.count(a), 1u);
    EXPECT_EQ(a->RemoveExecuteDependency(Face(b)), S_OK);
    EXPECT_EQ(a->m_ExecuteDependencies.count(b), 1u);
    EXPECT_EQ(a->RemoveExecuteDependency(Face(b)), S_OK);
    EXPECT_EQ(a->m_ExecuteDependencies.count(b), 0u);
    EXPECT_EQ(b->m_ExecuteDependents.count(a), 0u);
    EXPECT_EQ(a->RemoveExecuteDependency(Face(b)), S_OK);  // not there: ignored

    ASSERT_EQ(a->AddExecuteDependency(Face(b), 0), S_OK);
    EXPECT_EQ(a->ClearExecuteDependencies(), S_OK);
    EXPECT_TRUE(a->m_ExecuteDependencies.empty());
    EXPECT_TRUE(b->m_ExecuteDependents.empty());
}

TEST_F(Readiness, AFlaggedDependencyNeverMakesTheBlockWait)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    CvxwEBlock* c = Add("C");
    for (CvxwEBlock* block : {a, b, c})
        SetWord(block, "Sequencing", 0);
    c->AddExecuteDependency(a, true);
    c->AddExecuteDependency(b, false);
    c->UpdateExecuteDependencies();
    EXPECT_EQ(c->m_FirstRunDependencies, (std::set<CvxwEBlock*>{b}));
    EXPECT_EQ(c->m_CurrentRunDependencies, (std::set<CvxwEBlock*>{b}));
    EXPECT_EQ(engine.log, (std::vector<std::string>{"unqueue"}));
    // Once B executed in this iteration it no longer counts.
    b->m_ExecuteComplete = true;
    c->SetCurrentRunDependencies(true);
    EXPECT_TRUE(c->m_CurrentRunDependencies.empty());
    b->m_ExecuteComplete = false;
}

TEST_F(Readiness, WithoutTheSequencingInterfaceABlockWaitsForItsPredecessorAndProducers)
{
    CvxwEBlock* producer = Add("P");
    CvxwEBlock* middle = Add("M");
    CvxwEBlock* plain = Add("Plain", blocks::kOnlyBlock);
    ASSERT_EQ(plain->m_PluginBlock2, nullptr);
    ULONG flags = 0;
    ASSERT_EQ(plain->GetSequencingFlags(&flags), S_OK);
    EXPECT_EQ(flags, 7u);
    CvxwEData* data = Output(producer, u"out");
    SetInputs(plain, {data, nullptr});
    plain->UpdateExecuteDependencies();
    EXPECT_EQ(plain->m_FirstRunDependencies, (std::set<CvxwEBlock*>{producer, middle}));

    // What a consumer requires of its producers joins the producer's own word.
    SetWord(producer, "Sequencing", 0);
    Declare(middle, {data});
    SetWord(middle, "RequiredProducer", 0x10);
    ASSERT_EQ(producer->GetSequencingFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0x10u);
}

TEST_F(Readiness, AProducerInsideALoopBringsItsControllersButNotTheBlocksOwn)
{
    CvxwEBlock* outer = Add("Outer");
    CvxwEBlock* inner = Add("Inner");
    CvxwEBlock* producer = Add("P");
    CvxwEBlock* consumer = Add("C");
    for (CvxwEBlock* block : {outer, inner, producer, consumer})
        SetWord(block, "Sequencing", 0);
    SetWord(consumer, "Sequencing", 0x4);
    producer->m_LoopController = inner;
    inner->m_LoopController = outer;
    consumer->m_LoopController = outer;
    SetInputs(consumer, {Output(producer, u"out")});
    consumer->UpdateExecuteDependencies();
    // The producer, then its controllers outward until the consumer's own controller (outer,
    // which comes in as the consumer's controller, not through the walk).
    EXPECT_EQ(consumer->m_FirstRunDependencies, (std::set<CvxwEBlock*>{producer, inner, outer}));
    consumer->m_LoopController = nullptr;
    consumer->UpdateExecuteDependencies();
    EXPECT_EQ(consumer->m_FirstRunDependencies, (std::set<CvxwEBlock*>{producer, inner, outer}));
    producer->m_LoopController = inner->m_LoopController = nullptr;
}

TEST_F(Readiness, SequenceNeighboursOfALoopBecomeDependencies)
{
    CvxwEBlock* controller = Add("L");
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    CvxwEBlock* c = Add("C");
    SetWord(controller, "LoopController", 0x10000);
    for (CvxwEBlock* block : {a, b, c})
        block->m_LoopController = controller;
    SetWord(b, "Sequencing", 0x8 | 0x10);
    b->RebuildLoopedBlocks();
    EXPECT_EQ(b->m_SequencePredecessors, (std::set<CvxwEBlock*>{a}));
    EXPECT_EQ(b->m_SequenceSuccessors, (std::set<CvxwEBlock*>{c}));
    EXPECT_EQ(b->m_ExecuteDependencies.count(a), 1u);
    EXPECT_EQ(c->m_ExecuteDependencies.count(b), 1u);
    // Without the flags they go again.
    SetWord(b, "Sequencing", 0);
    b->RebuildLoopedBlocks();
    EXPECT_TRUE(b->m_SequencePredecessors.empty());
    EXPECT_TRUE(b->m_SequenceSuccessors.empty());
    EXPECT_TRUE(b->m_ExecuteDependencies.empty());
    EXPECT_TRUE(c->m_ExecuteDependencies.empty());
    for (CvxwEBlock* block : {a, b, c})
        block->m_LoopController = nullptr;
}

TEST_F(Readiness, InputsChangeWithTheirDataAndBoundParameters)
{
    CvxwEBlock* producer = Add("P");
    CvxwEBlock* consumer = Add("C");
    CvxwEData* data = Output(producer, u"out");
    SetInputs(consumer, {data, nullptr});
    consumer->UpdateInputDirtyIndexs();
    EXPECT_FALSE(consumer->HaveAnyInputsChanged());
    consumer->m_InputsChanged = false;
    data->IncrementChangeCount();
    EXPECT_TRUE(consumer->HaveAnyInputsChanged());
    consumer->UpdateInputDirtyIndexs();
    EXPECT_TRUE(consumer->m_InputsChanged);
    EXPECT_FALSE(consumer->HaveAnyInputsChanged());
    // Records out of step are reported; the common length is walked.
    consumer->m_InputsInfo.pop_back();
    EXPECT_FALSE(consumer->HaveAnyInputsChanged());
    EXPECT_TRUE(Reported(u"Input data and enum type size mismatch."));
}

TEST_F(Readiness, TheFirstTestNeedsSomethingToDo)
{
    CvxwEBlock* producer = Add("P");
    CvxwEBlock* block = Add("C");
    SetInputs(block, {Output(producer, u"out")});
    // Every input connected, not pre-executed, no loop pending: nothing to do.
    EXPECT_FALSE(block->AreInitialCommitDependenciesSatisfied());
    SetInputs(block, {Output(producer, u"out2"), nullptr});
    EXPECT_TRUE(block->AreInitialCommitDependenciesSatisfied());
    SetInputs(block, {});
    EXPECT_FALSE(block->AreInitialCommitDependenciesSatisfied());
    block->m_ExecuteWaitsForLoop = true;
    EXPECT_TRUE(block->AreInitialCommitDependenciesSatisfied());
    block->m_ExecuteWaitsForLoop = false;
    // An error status of this run passes the step too.
    SetInputs(block, {nullptr});
    block->m_ExecutionStatus.StartRun();
    block->CheckForMissingInputs();
    SetInputs(block, {Output(producer, u"out3")});
    EXPECT_TRUE(block->IsInErrorState());
    EXPECT_TRUE(block->AreInitialCommitDependenciesSatisfied());
}

TEST_F(Readiness, ABlockIsReadyOnlyWhenEveryTestPasses)
{
    g_TraceExecutionReadiness = true;
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    ASSERT_EQ(b->PreExecute(blockstages::kRequested, nullptr, nullptr), S_OK);
    b->m_ReClusterIDPending = true;
    EXPECT_FALSE(b->IsReadyToExecute());
    EXPECT_TRUE(Reported(u"    m_ExecutionClusterID: 0, m_ReClusterIDPending: 1"));
    b->m_ReClusterIDPending = false;

    b->m_CurrentRunDependencies = {a};
    EXPECT_FALSE(b->IsReadyToExecute());
    EXPECT_TRUE(Reported(u"    Has run dependencies: 1"));
    b->m_CurrentRunDependencies.clear();

    // The cluster's next iteration is not due: a timer of at most 100 ms.
    engine.clusterReady = false;
    engine.waitMs = 250;
    EXPECT_FALSE(b->IsReadyToExecute());
    EXPECT_TRUE(b->m_BlockHasInitiatedDevices);
    EXPECT_EQ(engine.log.back(), "timer 100");
    engine.clusterReady = true;
    EXPECT_TRUE(b->IsReadyToExecute());
    EXPECT_TRUE(Reported(u"    Block Is Ready To Execute"));
    // A moved playback position runs the block whatever the cluster says.
    engine.clusterReady = false;
    b->m_PlaybackPositionSet = true;
    EXPECT_TRUE(b->IsReadyToExecute());
    b->m_PlaybackPositionSet = false;

    b->m_ExecuteComplete = true;
    EXPECT_FALSE(b->IsReadyToExecute());
    EXPECT_TRUE(Reported(u"    Has already executed this iteration"));
    b->PostExecute(blockstages::kRequested);
}

TEST_F(Readiness, UnchangedInputsSimulateAnExecution)
{
    CvxwEBlock* producer = Add("P");
    CvxwEBlock* block = Add("S");
    Control(block)->SetBehaviorFlags(0x10);
    SetInputs(block, {Output(producer, u"out")});
    ASSERT_EQ(block->PreExecute(blockstages::kRequested, nullptr, nullptr), S_OK);
    block->m_ExecutedOnce = true;
    EXPECT_FALSE(block->IsReadyToExecute());
    EXPECT_TRUE(block->m_JustSimulated);
    EXPECT_EQ(engine.log, (std::vector<std::string>{"simulate"}));
    // Every block of the cluster simulating: in a continuous run nothing happens at all.
    engine.allSimulating = true;
    engine.continuous = true;
    engine.log.clear();
    EXPECT_FALSE(block->IsReadyToExecute());
    EXPECT_TRUE(engine.log.empty());
    engine.continuous = false;
    block->PostExecute(blockstages::kRequested);
}

TEST_F(Readiness, GetExecutionResultStateAnswersWhetherTheStateIsSet)
{
    CvxwEBlock* block = Add("A");
    ULONG state = 9;
    EXPECT_EQ(block->GetExecutionResultState(nullptr), E_POINTER);
    EXPECT_EQ(block->GetExecutionResultState(&state), S_FALSE);
    EXPECT_EQ(state, 0u);
    ULONG pre = 1, post = 1;
    EXPECT_EQ(block->SetExecutionDelays(500, 20), S_OK);
    EXPECT_EQ(block->GetExecutionDelays(&pre, nullptr), S_OK);
    EXPECT_EQ(block->GetExecutionDelays(nullptr, &post), S_OK);
    EXPECT_EQ(pre, 500u);
    EXPECT_EQ(post, 20u);
}

}  // namespace
