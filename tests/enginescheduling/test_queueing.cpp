// The blocks that run first in a run, the run queue and its ready event, taking blocks back out of
// the schedule, execution timers and simulated execution, on the page's own engine.
#include "common.h"

#include <tqsim/kernel.h>

namespace enginescheduling {
namespace {

using blockloops::kPost;
using blockloops::kPre;

constexpr DWORD kChange = 0x4;
constexpr ULONG kSimulateUnchanged = 0x10;

TEST_F(SchedulingTest, AChangeOnlyRunRunsTheChangedPartOfItsClusterAndCountsTheRestAsExecuted)
{
    // Outer loops First, First (its own part first) loops Changed, Changed loops Body.
    CvxwEBlock* outer = Add("Outer", kPost);
    CvxwEBlock* first = Add("First", kPre);
    CvxwEBlock* changed = Add("Changed");
    CvxwEBlock* body = Add("Body");
    CvxwEBlock* consumer = Add("Consumer");
    CvxwEBlock* unrelated = Add("Unrelated");
    CvxwEBlock* other1 = Add("Other1");
    CvxwEBlock* other2 = Add("Other2");
    ASSERT_TRUE(first->SetLoopController(outer));
    ASSERT_TRUE(changed->SetLoopController(first));
    ASSERT_TRUE(body->SetLoopController(changed));
    Declare(consumer, {Output(changed, u"out")});
    const std::vector<CvxwEBlock*> all{outer, first, changed, body, consumer, unrelated, other1, other2};

    const struct {
        DWORD reasons;
        std::vector<CvxwEBlock*> executed;
    } rows[] = {
        {kChange, {first, unrelated, other1, other2}},
        // On load or by request every block runs, whatever changed.
        {kChange | 0x1, {}},
        {kChange | 0x2, {}},
    };
    for (const auto& row : rows) {
        Clusters({{outer, first, changed, body, consumer, unrelated}, {other1, other2}});
        for (CvxwEBlock* block : all)
            block->m_ExecuteComplete = block->m_IterationCompleteMark = false;
        e->m_ChangedBlocks.insert(CtqComPtr<CvxwEBlock>(changed));
        e->m_CurrentReasons = row.reasons;

        e->QueueFirstRunBlocks();

        for (CvxwEBlock* block : all) {
            const bool executed = std::count(row.executed.begin(), row.executed.end(), block) != 0;
            EXPECT_EQ(block->m_ExecuteComplete, executed)
                << tq::ToUtf8(block->GetNameText()) << " with reasons " << row.reasons;
        }
        EXPECT_TRUE(e->m_ChangedBlocks.empty());
        // Counting as executed only books the blocks: nothing is queued.
        EXPECT_TRUE(Queue().empty());
    }
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

TEST_F(SchedulingTest, ACircularLoopControllerChainFromAStoredProjectEndsEveryWalk)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    CvxwEBlock* c = Add("C");
    CvxwEBlock* unrelated = Add("Unrelated");
    // As a corrupt project links them on load: A, B and C control each other in a circle.
    a->m_LoopController = b;
    b->m_LoopController = c;
    c->m_LoopController = a;
    a->m_LoopedBlocks = {c};
    b->m_LoopedBlocks = {a};
    c->m_LoopedBlocks = {b};
    Clusters({{a, b, c, unrelated}});
    e->m_ChangedBlocks.insert(CtqComPtr<CvxwEBlock>(b));
    e->m_CurrentReasons = kChange;

    e->QueueFirstRunBlocks();

    EXPECT_FALSE(a->m_ExecuteComplete);
    EXPECT_FALSE(b->m_ExecuteComplete);
    EXPECT_FALSE(c->m_ExecuteComplete);
    EXPECT_TRUE(unrelated->m_ExecuteComplete);
    EXPECT_TRUE(e->m_ChangedBlocks.empty());
    for (CvxwEBlock* block : {a, b, c}) {
        block->m_LoopController = nullptr;
        block->m_LoopedBlocks.clear();
    }
}

TEST_F(SchedulingTest, ThePassQueuesTheBlockJustCompletedLastAndTheReadyEventFollowsTheQueue)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    CvxwEBlock* waiting = Add("Waiting");
    // Added since the clusters were made: its number is beyond them.
    CvxwEBlock* stray = Add("Stray");
    Clusters({{a, b, waiting}});
    Ready({a, b, stray});
    stray->m_ExecutionClusterID = 7;
    Running(true);
    HANDLE ready = e->m_BlockReadyEvent;
    ASSERT_FALSE(Signalled(ready));
    e->m_SchedulingTrace = true;

    // A has just completed: the other ready block goes first; two blocks in one pass signal.
    e->QueueRunnableBlocks(a);
    EXPECT_EQ(Queue(), (std::vector<CvxwEBlock*>{b, a}));
    EXPECT_TRUE(Signalled(ready));
    EXPECT_FALSE(e->m_SchedulingTrace.load());
    // A queued block is not ready again.
    e->QueueRunnableBlocks(nullptr);
    EXPECT_EQ(Queue(), (std::vector<CvxwEBlock*>{b, a}));

    // The run takes them from the front; taking the last one resets the event.
    EXPECT_EQ(e->PopRunQueue().get(), b);
    EXPECT_TRUE(Signalled(ready));
    EXPECT_EQ(e->PopRunQueue().get(), a);
    EXPECT_FALSE(Signalled(ready));
    EXPECT_TRUE(e->RunQueueEmpty());
    EXPECT_EQ(e->PopRunQueue(), nullptr);

    // Taking the blocks back out: only the last one resets the event.
    e->QueueRunnableBlocks(nullptr);
    EXPECT_EQ(Queue(), (std::vector<CvxwEBlock*>{a, b}));
    EXPECT_TRUE(Signalled(ready));
    e->UnQueueRunnableBlock(b->GetElementIdentity(), false);
    EXPECT_EQ(Queue(), (std::vector<CvxwEBlock*>{a}));
    EXPECT_TRUE(Signalled(ready));
    e->UnQueueRunnableBlock(a->GetElementIdentity(), false);
    EXPECT_TRUE(Queue().empty());
    EXPECT_FALSE(Signalled(ready));

    // Blocks completed in their cluster's iteration, executing, or executed once this pass are
    // not ready; a pass that queues nothing leaves the event alone.
    Cluster(0)->m_InProgressBlocks.insert(a);
    e->m_ExecutingBlocks.insert(CtqComPtr<CvxwEBlock>(b));
    e->QueueRunnableBlocks(nullptr);
    EXPECT_TRUE(Queue().empty());
    EXPECT_FALSE(Signalled(ready));
    e->m_ExecutingBlocks.clear();
    e->m_ExecuteOnlyOnceBlocks.insert(CtqComPtr<CvxwEBlock>(b));
    EXPECT_FALSE(e->IsBlockReadyToExecute(b));
    e->m_ExecuteOnlyOnceBlocks.clear();
    EXPECT_TRUE(e->IsBlockReadyToExecute(b));
    // The stray block is reported and left alone, never queued.
    const std::vector<tq::wstring> problems = LoopProblems();
    EXPECT_FALSE(problems.empty());
    for (const tq::wstring& line : problems)
        EXPECT_NE(line.find(u"Invalid Cluster ID"), tq::wstring::npos) << tq::ToUtf8(line);
}

TEST_F(SchedulingTest, TakingABlockOutWhileIdleOnlyForgetsItsChangeAndWhileRunningUndoesItsIteration)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    Clusters({{a, b}});
    const auto place = [&] {
        e->m_ChangedBlocks.insert(CtqComPtr<CvxwEBlock>(a));
        {
            CtqSingleLock lock(e->m_ScheduleLock);
            e->m_RunQueue.assign(1, CtqComPtr<CvxwEBlock>(a));
        }
        SetEvent(e->m_BlockReadyEvent);
        Cluster(0)->m_InProgressBlocks.insert(a);
        e->m_ExecutingBlocks.insert(CtqComPtr<CvxwEBlock>(a));
        a->m_ExecuteComplete = a->m_IterationCompleteMark = true;
        CvxwEngineEventRecord record;
        record.kind = kvxwEngineEventAsyncComplete;
        record.block = a->GetElementIdentity();
        e->AppendEngineEvent(std::move(record));
    };

    place();
    e->UnQueueRunnableBlock(a->GetElementIdentity(), true);
    EXPECT_TRUE(e->m_ChangedBlocks.empty());
    EXPECT_EQ(Queue(), (std::vector<CvxwEBlock*>{a}));
    EXPECT_TRUE(Cluster(0)->m_InProgressBlocks.count(a));
    EXPECT_EQ(e->m_ExecutingBlocks.size(), 1u);
    EXPECT_TRUE(a->m_ExecuteComplete);
    EXPECT_EQ(e->TakeEngineEvents().size(), 1u);

    place();
    Running(true);
    e->UnQueueRunnableBlock(a->GetElementIdentity(), true);
    EXPECT_TRUE(e->m_ChangedBlocks.empty());
    EXPECT_TRUE(Queue().empty());
    EXPECT_FALSE(Signalled(e->m_BlockReadyEvent));
    EXPECT_FALSE(Cluster(0)->m_InProgressBlocks.count(a));
    EXPECT_TRUE(e->m_ExecutingBlocks.empty());
    EXPECT_FALSE(a->m_ExecuteComplete);
    EXPECT_FALSE(a->m_IterationCompleteMark);
    EXPECT_TRUE(e->TakeEngineEvents().empty());
}

TEST_F(SchedulingTest, TimersKeepOneDeadlinePerBlockInDeadlineThenInsertionOrder)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    CvxwEBlock* c = Add("C");
    CvxwEBlock* late = Add("Late");
    EXPECT_EQ(e->NextTimerDelay(), INFINITE);

    // 0 ms stores 1 ms.
    const ULONGLONG before = GetTickCount64();
    e->AddExecutionTimer(a->GetElementIdentity(), 0);
    const ULONGLONG after = GetTickCount64();
    {
        CtqSingleLock lock(e->m_ScheduleLock);
        ASSERT_EQ(e->m_Timers.size(), 1u);
        EXPECT_GE(e->m_Timers.begin()->first, before + 1);
        EXPECT_LE(e->m_Timers.begin()->first, after + 1);
    }
    // A second timer of a block replaces its first; equal delays keep their insertion order.
    e->AddExecutionTimer(late->GetElementIdentity(), 1000);
    e->AddExecutionTimer(a->GetElementIdentity(), 50);
    e->AddExecutionTimer(b->GetElementIdentity(), 50);
    e->AddExecutionTimer(c->GetElementIdentity(), 50);
    EXPECT_EQ(Timers(), (std::vector<CvxwEBlock*>{a, b, c, late}));
    EXPECT_LE(e->NextTimerDelay(), 50u);
    EXPECT_GE(e->NextTimerDelay(), 1u);

    // The remaining time follows the clock.
    tqsim::AdvanceClock(30);
    EXPECT_LE(e->NextTimerDelay(), 20u);
    tqsim::AdvanceClock(30);
    EXPECT_EQ(e->NextTimerDelay(), 1u);
    // Only the entries that are due are taken.
    e->TakeDueTimers();
    EXPECT_EQ(Timers(), (std::vector<CvxwEBlock*>{late}));
    EXPECT_GT(e->NextTimerDelay(), 500u);
    EXPECT_LE(e->NextTimerDelay(), 940u);

    e->RemoveExecutionTimer(a->GetElementIdentity());
    EXPECT_EQ(Timers(), (std::vector<CvxwEBlock*>{late}));
    e->RemoveExecutionTimer(late->GetElementIdentity());
    EXPECT_TRUE(Timers().empty());
    EXPECT_EQ(e->NextTimerDelay(), INFINITE);
}

TEST_F(SchedulingTest, AClusterOfOnlySimulatingBlocksStopsCyclingInAContinuousRun)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    Clusters({{a, b}});
    Ready({a, b});
    for (CvxwEBlock* block : {a, b}) {
        Control(block)->SetBehaviorFlags(kSimulateUnchanged);
        block->m_ExecutedOnce = true;
        block->m_JustSimulated = true;
    }
    EXPECT_TRUE(e->AreAllBlocksInClusterSimulatingExecution(0));
    b->m_JustSimulated = false;
    EXPECT_FALSE(e->AreAllBlocksInClusterSimulatingExecution(0));
    b->m_JustSimulated = true;

    // Continuous: the block is not ready and nothing is simulated.
    e->m_Continuous = true;
    EXPECT_FALSE(e->IsBlockReadyToExecute(a));
    EXPECT_TRUE(e->m_ExecutingBlocks.empty());
    EXPECT_TRUE(e->TakeEngineEvents().empty());

    // Otherwise the block simulates once more so that the run can end: it executes, its
    // completion is queued and its execution lock is free again.
    e->m_Continuous = false;
    EXPECT_FALSE(e->IsBlockReadyToExecute(a));
    EXPECT_EQ(e->m_ExecutingBlocks.size(), 1u);
    EXPECT_EQ(e->m_ExecutingBlocks.count(a), 1u);
    const std::vector<CvxwEngineEventRecord> records = e->TakeEngineEvents();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, static_cast<uint32_t>(kvxwEngineEventAsyncComplete));
    EXPECT_EQ(records[0].block.get(), a->GetElementIdentity());
    EXPECT_TRUE(a->TakeExecutionLock(0));
    a->ReleaseExecutionLock();
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

}  // namespace
}  // namespace enginescheduling
