// The event queue of a run on the page's own engine: what producers hand the run, and its
// processing under the task lock (completions, the completion-pending set, stops and signals).
#include "common.h"

#include <PluginInterface/vxwTaskInterfaces.h>
#include <tqsim/kernel.h>

#include "../stageevent/common.h"

namespace enginescheduling {
namespace {

constexpr DWORD kRequestedRun = 0x2;

class EngineEventTest : public SchedulingTest {
protected:
    // A block whose execution-complete condition holds only once its post delay has passed; the
    // delay applies while a requested run is in progress.
    CvxwEBlock* Delayed(const char* name, uint32_t milliseconds)
    {
        CvxwEBlock* block = Add(name);
        if (block)
            block->m_PostDelay = milliseconds;
        return block;
    }
    void RequestedRun()
    {
        e->m_CurrentReasons = kRequestedRun;
        Running(true);
    }
    static CvxwEngineEventRecord Record(uint32_t kind, CvxwEBlock* block, IUnknown* object = nullptr)
    {
        CvxwEngineEventRecord record;
        record.kind = kind;
        if (block)
            record.block = block->GetElementIdentity();
        record.object = object;
        return record;
    }
    void Process(std::vector<CvxwEngineEventRecord> records)
    {
        for (auto& record : records)
            e->AppendEngineEvent(std::move(record));
        e->TakeAndProcessExecutionEvents();
    }
    bool Pending(CvxwEBlock* block) { return e->m_CompletionPending.find(block) != e->m_CompletionPending.end(); }
    bool HasTimer(CvxwEBlock* block)
    {
        const std::vector<CvxwEBlock*> timers = Timers();
        return std::find(timers.begin(), timers.end(), block) != timers.end();
    }
};

TEST_F(EngineEventTest, TwoCompletionsBackToBackWakeTheRunOnceAndAFailureSetsTheStopFlag)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    Clusters({{a, b}});
    HANDLE queued = e->m_EventQueuedEvent;
    // The run took the queue, and the execution locks of the blocks it executed.
    e->ClearEngineEvents();
    ResetEvent(queued);
    ASSERT_TRUE(a->TakeExecutionLock(0));
    ASSERT_TRUE(b->TakeExecutionLock(0));

    e->BlockAsyncExecuteComplete(a->GetElementIdentity(), true);
    EXPECT_TRUE(Signalled(queued));
    EXPECT_FALSE(e->m_Stop.load());
    ResetEvent(queued);
    e->BlockAsyncExecuteComplete(b->GetElementIdentity(), false);
    EXPECT_FALSE(Signalled(queued));
    EXPECT_TRUE(e->m_Stop.load());
    EXPECT_TRUE(Signalled(e->m_StopEvent));
    // Each producer gave the execution lock back.
    for (CvxwEBlock* block : {a, b}) {
        EXPECT_TRUE(block->TakeExecutionLock(0));
        block->ReleaseExecutionLock();
    }

    // The failed completion is still processed as a completion.
    std::vector<CvxwEngineEventRecord> records = e->TakeEngineEvents();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].block.get(), a->GetElementIdentity());
    EXPECT_EQ(records[1].block.get(), b->GetElementIdentity());
    e->ProcessExecutionEvents(records);
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(a->m_ExecuteComplete);
    EXPECT_TRUE(b->m_ExecuteComplete);
    EXPECT_TRUE(e->m_CompletionPending.empty());
    ResetEvent(e->m_StopEvent);
}

TEST_F(EngineEventTest, ACompletionWaitsForItsConditionUntilItHoldsOrTheRunStops)
{
    CvxwEBlock* a = Delayed("A", 100);
    CvxwEBlock* b = Delayed("B", 10000);
    Clusters({{a}, {b}});
    RequestedRun();

    Process({Record(kvxwEngineEventAsyncComplete, a), Record(kvxwEngineEventAsyncComplete, b)});
    EXPECT_TRUE(Pending(a));
    EXPECT_TRUE(Pending(b));
    EXPECT_FALSE(a->m_ExecuteComplete);
    // The delay asked for a timer to wake the run.
    EXPECT_TRUE(HasTimer(a));

    Process({});
    EXPECT_TRUE(Pending(a));
    tqsim::AdvanceClock(150);
    Process({});
    EXPECT_FALSE(Pending(a));
    EXPECT_TRUE(a->m_ExecuteComplete);
    EXPECT_TRUE(Pending(b));

    // A stopping run completes what is pending whatever its condition.
    e->m_Stop = true;
    Process({});
    EXPECT_TRUE(e->m_CompletionPending.empty());
    EXPECT_TRUE(b->m_ExecuteComplete);
}

TEST_F(EngineEventTest, ACompletionOfABlockDeletedMeanwhileCompletesAtOnceAndQuietly)
{
    CvxwEBlock* a = Delayed("A", 100);
    CvxwEBlock* b = Delayed("B", 100);
    CvxwEBlock* stays = Add("Stays");
    Clusters({{a, b, stays}});
    RequestedRun();
    // The records and the pending set hold the blocks; the task's delete takes them off the list.
    const CtqComPtr<CvxwEBlock> heldA(a), heldB(b);
    const auto remove = [&](CvxwEBlock* block) {
        block->SetDeleted(true);
        list->Erase(block);
    };

    Process({Record(kvxwEngineEventAsyncComplete, a)});
    ASSERT_TRUE(Pending(a));
    remove(a);
    Process({});
    EXPECT_FALSE(Pending(a));
    EXPECT_TRUE(a->m_ExecuteComplete);

    // Deleted before its record is processed: its condition is not even asked (it would have
    // started the post delay and its timer).
    e->AppendEngineEvent(Record(kvxwEngineEventAsyncComplete, b));
    remove(b);
    e->TakeAndProcessExecutionEvents();
    EXPECT_FALSE(Pending(b));
    EXPECT_TRUE(b->m_ExecuteComplete);
    EXPECT_FALSE(b->m_PostDelayState.started);
    EXPECT_FALSE(HasTimer(b));
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

TEST_F(EngineEventTest, AStopRecordEndsTheBlockLoopWhenEveryClusterIsCompleteElseQueuesTheReadyBlocks)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    Ready({a, b});
    for (const bool complete : {true, false}) {
        Clusters({{a}, {b}});
        Cluster(0)->m_InProgressBlocks.insert(a);
        if (complete)
            Cluster(1)->m_InProgressBlocks.insert(b);
        Running(true);
        ResetEvent(e->m_BlockReadyEvent);
        e->m_Continuous = true;
        e->m_Finished = false;

        Process({Record(kvxwEngineEventStop, nullptr)});

        EXPECT_FALSE(e->m_Continuous.load());
        EXPECT_EQ(e->m_Finished.load(), complete);
        EXPECT_TRUE(Signalled(e->m_BlockReadyEvent));
        EXPECT_EQ(Queue(), complete ? std::vector<CvxwEBlock*>{} : std::vector<CvxwEBlock*>{b});
        CtqSingleLock lock(e->m_ScheduleLock);
        e->m_RunQueue.clear();
    }
    // Each stop was announced once the task lock was left.
    Exit();
    locked = false;
    size_t announced = 0;
    for (const auto& hint : listener.Hints())
        announced += hint->m_StopRequested ? 1 : 0;
    EXPECT_EQ(announced, 2u);
}

TEST_F(EngineEventTest, ASignalRecordTellsItsListenersOfKindOneAndQueuesTheReadyBlocks)
{
    CvxwEBlock* a = Add("A");
    Clusters({{a}});
    Ready({a});
    Running(true);
    CtqComPtr<IvxwTask12> chain;
    ASSERT_EQ(task->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask12>(), reinterpret_cast<void**>(&chain)), S_OK);
    const GUID id = {0x2F8C1D0E, 0x6A4B, 0x4E37, {0x9D, 0x21, 0x5C, 0x0B, 0x7E, 0x13, 0x48, 0x6A}};
    IUnknown* event = nullptr;
    ASSERT_EQ(chain->CreateExecutionEvent(area->GetUnknown(), 0, nullptr, nullptr, &id, &event), S_OK);
    CtqComPtr<IvxwExecutionEvent> signal;
    event->QueryInterface(tq::uuidof<IvxwExecutionEvent>(), reinterpret_cast<void**>(&signal));
    event->Release();
    ASSERT_TRUE(signal);
    auto listener = stageevent::NewCallback();
    ASSERT_EQ(signal->AddListener(listener->Callback()), S_OK);

    // Signalled while the run is in progress: queued for the run, not told at once.
    EXPECT_EQ(signal->Signal(0, 0x4), S_OK);
    EXPECT_TRUE(listener->Calls().empty());
    e->TakeAndProcessExecutionEvents();
    ASSERT_EQ(listener->Calls().size(), 1u);
    EXPECT_EQ(listener->Calls()[0].flags, 1u);
    EXPECT_EQ(Queue(), (std::vector<CvxwEBlock*>{a}));
}

}  // namespace
}  // namespace enginescheduling
