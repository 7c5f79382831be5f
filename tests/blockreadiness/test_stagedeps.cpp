// Stage dependencies between blocks: the sets, the callbacks registered with the other block's
// events, the cycle check (with the implicit wait of a commit on its inputs' producers), the
// numbering of linked blocks, the run's remaining sets, and events that outlive their block.
#include "common.h"

using namespace blockreadiness;

namespace {

class StageDeps : public ReadinessTest {};

TEST_F(StageDeps, CrossLinksBetweenStagesOneAndTwoAreNoCycleButTheThirdLinkIs)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    ASSERT_EQ(b->AddExecutionStageDependency(2, 0, Event(a, 1)), S_OK);
    ASSERT_EQ(a->AddExecutionStageDependency(2, 0, Event(b, 1)), S_OK);
    EXPECT_EQ(Callbacks(a, 1), 1u);
    EXPECT_EQ(Callbacks(b, 1), 1u);

    // A's commit on B's initiate closes A1 -> B2 -> B1 ... and B2 -> A1.
    EXPECT_EQ(a->AddExecutionStageDependency(1, 1, Event(b, 2)), kCycle);
    EXPECT_TRUE(Reported(u"Circular Dependency Found"));
    EXPECT_TRUE(a->m_StageDependencies[0].empty());
    EXPECT_EQ(a->m_StageDependencies[1].size(), 1u);
    EXPECT_EQ(Callbacks(b, 2), 0u);
    EXPECT_EQ(Callbacks(b, 1), 1u);
    EXPECT_FALSE(a->CheckForCircularExecutionStageDependencies());
}

TEST_F(StageDeps, ARefusedDuplicateLeavesTheEarlierDependency)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    ASSERT_EQ(a->AddExecutionStageDependency(3, 1, Event(b, 3)), S_OK);
    // B's execute on A's execute would close the circle; the earlier dependency of A stays.
    EXPECT_EQ(b->AddExecutionStageDependency(3, 0, Event(a, 3)), kCycle);
    EXPECT_EQ(a->m_StageDependencies[2].size(), 1u);
    EXPECT_EQ(Callbacks(b, 3), 1u);
    EXPECT_EQ(Callbacks(a, 3), 0u);
    // The same event twice keeps one entry with the first flag.
    EXPECT_EQ(a->AddExecutionStageDependency(3, 0, Event(b, 3)), S_OK);
    ASSERT_EQ(a->m_StageDependencies[2].size(), 1u);
    EXPECT_TRUE(a->m_StageDependencies[2].begin()->second);
    EXPECT_EQ(Callbacks(b, 3), 1u);
}

TEST_F(StageDeps, ACommitWaitingForItsConsumersExecutionIsACycle)
{
    CvxwEBlock* producer = Add("P");
    CvxwEBlock* consumer = Add("C");
    CvxwEData* data = Output(producer, u"out");
    ASSERT_TRUE(data);
    SetInputs(consumer, {data});
    EXPECT_EQ(producer->AddExecutionStageDependency(1, 0, Event(consumer, 3)), kCycle);
    EXPECT_TRUE(producer->m_StageDependencies[0].empty());
    // The other way round is what the input already implies.
    EXPECT_EQ(consumer->AddExecutionStageDependency(1, 0, Event(producer, 3)), S_OK);
}

TEST_F(StageDeps, UsesDataAsInputLeavesTheInputsAsTheyWere)
{
    CvxwEBlock* source = Add("S");
    CvxwEBlock* producer = Add("P");
    CvxwEBlock* consumer = Add("C");
    CvxwEData* upstream = Output(source, u"up");
    CvxwEData* own = Output(producer, u"one");
    CvxwEData* downstream = Output(consumer, u"two");
    SetInputs(producer, {nullptr, upstream});
    const std::vector<CtqComPtr<CvxwEData>> before = producer->m_Inputs;
    // The consumer's commit waits for the producer's execution; the consumer's output as the
    // producer's input would make the producer's commit wait for the consumer in turn.
    ASSERT_EQ(consumer->AddExecutionStageDependency(1, 0, Event(producer, 3)), S_OK);
    EXPECT_FALSE(producer->UsesDataAsInput(downstream));
    EXPECT_EQ(producer->m_Inputs, before);
    EXPECT_TRUE(producer->UsesDataAsInput(upstream));
    EXPECT_EQ(producer->m_Inputs, before);
    // A block's own output is never a valid input.
    EXPECT_FALSE(producer->UsesDataAsInput(own));
    EXPECT_EQ(producer->m_Inputs, before);
}

TEST_F(StageDeps, LinkedBlocksShareTheNumberTakenFromTheEnginesCounter)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    CvxwEBlock* c = Add("C");
    CvxwEBlock* d = Add("D");
    engine.counter = 0;  // as a cluster rebuild leaves it
    ASSERT_EQ(b->AddExecutionStageDependency(2, 0, Event(a, 1)), S_OK);
    EXPECT_EQ(a->m_StageDependencyClusterID, 0u);
    EXPECT_EQ(b->m_StageDependencyClusterID, 0u);
    EXPECT_EQ(engine.counter, 1u);
    // From a numbered block to an unnumbered one the number spreads.
    ASSERT_EQ(b->AddExecutionStageDependency(3, 0, Event(c, 3)), S_OK);
    EXPECT_EQ(c->m_StageDependencyClusterID, 0u);
    // A separate pair takes the next number; linking it to the first moves it over, and the
    // number travels on to the blocks that wait for it.
    CvxwEBlock* e = Add("E");
    ASSERT_EQ(d->AddExecutionStageDependency(1, 0, Event(e, 1)), S_OK);
    EXPECT_EQ(d->m_StageDependencyClusterID, 1u);
    ASSERT_EQ(d->AddExecutionStageDependency(2, 0, Event(a, 2)), S_OK);
    EXPECT_EQ(d->m_StageDependencyClusterID, 0u);
    EXPECT_EQ(engine.counter, 2u);

    a->ClearExecutionStageDependencies();
    b->ClearExecutionStageDependencies();
    EXPECT_EQ(b->m_StageDependencyClusterID, 0xFFFFFFFFu);
    EXPECT_TRUE(b->m_StageDependencies[1].empty());
    EXPECT_EQ(Callbacks(a, 1), 0u);
    EXPECT_EQ(Callbacks(c, 3), 0u);
}

TEST_F(StageDeps, StageEventsAndBadArguments)
{
    CvxwEBlock* a = Add("A");
    struct Case {
        ULONG stage;
        bool valid;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}};
    for (const Case& c : cases) {
        IvxwExecutionEvent* event = reinterpret_cast<IvxwExecutionEvent*>(1);
        const HRESULT hr = a->GetStageCompleteExecutionEvent(c.stage, &event);
        if (c.valid) {
            EXPECT_EQ(hr, S_OK) << c.stage;
            EXPECT_EQ(event, Event(a, c.stage)) << c.stage;
            event->Release();
        } else {
            EXPECT_EQ(hr, E_FAIL) << c.stage;
            EXPECT_EQ(event, nullptr) << c.stage;
        }
    }
    EXPECT_EQ(a->AddExecutionStageDependency(4, 0, Event(a, 1)), E_FAIL);
    EXPECT_EQ(a->AddExecutionStageDependency(2, 0, nullptr), E_POINTER);
    EXPECT_EQ(a->GetStageCompleteExecutionEvent(1, nullptr), E_POINTER);
    EXPECT_EQ(tq::wstring(CvxwEBlock::GetExecutionStageName(9)), u"Unknown");
    EXPECT_EQ(tq::wstring(CvxwEBlock::GetExecutionStageName(2)), u"InitiateDevices");
}

TEST_F(StageDeps, RemainingSetsFollowTheFlagsAndTheRunsReasons)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    CvxwEBlock* c = Add("C");
    ASSERT_EQ(c->AddExecutionStageDependency(1, 1, Event(a, 3)), S_OK);  // always applies
    ASSERT_EQ(c->AddExecutionStageDependency(1, 0, Event(b, 3)), S_OK);
    struct Case {
        ULONG reasons;
        bool continuous;
        size_t expected;
    } cases[] = {{0x2, false, 2}, {0x4, false, 1}, {0x4 | 0x100, false, 1}, {0x4 | 0x100, true, 2}};
    for (const Case& k : cases) {
        engine.continuous = k.continuous;
        c->m_RemainingStageDependencies[0].clear();
        c->m_IsPreExecuted = false;
        c->RestoreExecutionStageDependencies();
        EXPECT_TRUE(c->m_RemainingStageDependencies[0].empty()) << "not pre-executed";
        c->m_IsPreExecuted = true;
        c->m_RunReasons = k.reasons;
        c->RestoreExecutionStageDependencies();
        EXPECT_EQ(c->m_RemainingStageDependencies[0].size(), k.expected) << k.reasons;
    }
    c->m_IsPreExecuted = false;
    engine.continuous = false;
}

TEST_F(StageDeps, ASignalledEventLeavesTheRemainingSetAndTheNextStageIsTried)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    ASSERT_EQ(b->AddExecutionStageDependency(1, 1, Event(a, 1)), S_OK);
    ASSERT_EQ(b->PreExecute(blockstages::kRequested, nullptr, nullptr), S_OK);
    b->RestoreExecutionStageDependencies();
    EXPECT_EQ(b->DoCommitDevicesIfPossible(), S_FALSE);
    EXPECT_FALSE(b->m_BlockHasCommittedDevices);
    // The engine calls the callback when A's commit event is handled.
    a->m_StageCompleteEvents[0]->NotifyListeners(0);
    EXPECT_TRUE(b->m_RemainingStageDependencies[0].empty());
    EXPECT_TRUE(b->m_BlockHasCommittedDevices);
    EXPECT_TRUE(b->m_BlockHasInitiatedDevices);
    b->PostExecute(blockstages::kRequested);
}

TEST_F(StageDeps, ResetCommitInitiateRefillsWhatMustRunAgain)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    ASSERT_EQ(b->AddExecutionStageDependency(1, 0, Event(a, 1)), S_OK);
    ASSERT_EQ(b->AddExecutionStageDependency(2, 0, Event(a, 2)), S_OK);
    ASSERT_EQ(b->AddExecutionStageDependency(3, 0, Event(a, 3)), S_OK);
    b->m_RecommitRequested = b->m_ReinitiateRequested = true;
    a->m_BlockHasCommittedDevices = true;  // stage 1 of A is done: no wait for it again
    b->ResetCommitInitiate(false, false);
    EXPECT_TRUE(b->m_RemainingStageDependencies[0].empty());
    EXPECT_EQ(b->m_RemainingStageDependencies[1].size(), 1u);
    EXPECT_EQ(b->m_RemainingStageDependencies[2].size(), 1u);
    // Within a loop iteration only blocks of the same loop count.
    for (auto& set : b->m_RemainingStageDependencies)
        set.clear();
    b->m_LoopController = a;
    b->ResetCommitInitiate(true, false);
    b->m_LoopController = nullptr;
    EXPECT_TRUE(b->m_RemainingStageDependencies[2].empty());
    a->m_BlockHasCommittedDevices = false;
}

TEST_F(StageDeps, EventsOfABlockThatEndedAreSkipped)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    ASSERT_EQ(a->AddExecutionStageDependency(1, 0, Event(b, 3)), S_OK);
    ULONG stage = 0;
    EXPECT_EQ(a->GetExecutionStageDependency(b->GetElementIdentity(), &stage), S_OK);
    EXPECT_EQ(stage, 1u);
    a->m_RecommitRequested = true;
    // B leaves the list and ends (its last reference goes) while A still holds its event.
    {
        CtqComPtr<CvxwEBlock> keep(b);
        area->m_BlockList->Erase(b);
    }
    ASSERT_EQ(a->m_StageDependencies[0].size(), 1u);
    EXPECT_EQ(CvxwEBlock::BlockOfStageEvent(a->m_StageDependencies[0].begin()->first, nullptr), nullptr);
    EXPECT_FALSE(a->CheckForCircularExecutionStageDependencies());
    EXPECT_FALSE(a->CheckForCircularDependenciesFromBlock(true));
    a->ResetCommitInitiate(false, false);
    EXPECT_TRUE(a->m_RemainingStageDependencies[0].empty());
    EXPECT_EQ(a->GetExecutionStageDependency(a->GetElementIdentity(), &stage), S_FALSE);
    // A's own rebuild lets the event go.
    a->ClearExecutionStageDependencies();
    EXPECT_TRUE(a->m_StageDependencies[0].empty());
}

}  // namespace
