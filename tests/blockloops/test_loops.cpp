// Loop membership and its refusals, completion propagation into and out of loops, the re-arming of
// the next iteration, pending completions and waits, and walks over a controller circle read from
// a stored task.
#include <thread>

#include "common.h"

using namespace blockloops;

namespace {

class BlockLoops : public LoopTest {};

// ---- membership

TEST_F(BlockLoops, ControllerClosingACircleIsRefusedAndTheOldOneKept)
{
    g_TraceExecutionFlow = true;
    CvxwEBlock* outer = Add("Outer", kPre);
    CvxwEBlock* inner = Add("Inner", kPre);
    CvxwEBlock* x = Add("X");
    // Builds the chain X, Inner, Outer, each controlled by the next.
    ASSERT_TRUE(inner->SetLoopController(outer));
    ASSERT_TRUE(x->SetLoopController(inner));

    // Itself: reported, then refused.
    EXPECT_FALSE(x->SetLoopController(x));
    EXPECT_TRUE(Reported(u"Block cannot be loop controller for itself"));
    // A refusal must leave the earlier assignment as it was.
    EXPECT_EQ(x->m_LoopController, inner);
    // Through the chain, directly above and further up.
    EXPECT_FALSE(outer->SetLoopController(x));
    EXPECT_FALSE(outer->SetLoopController(inner));
    // Inner already controls X, so X above Inner would lead from X to Inner and back to X.
    EXPECT_FALSE(inner->SetLoopController(x));
    EXPECT_EQ(outer->m_LoopController, nullptr);
    EXPECT_EQ(inner->m_LoopController, outer);
    // The pointer up and the set down must agree. The set holds direct members only: X is in
    // Inner's set and not in Outer's.
    EXPECT_EQ(outer->GetLoopedBlocks(), (std::set<CvxwEBlock*>{inner}));
    EXPECT_EQ(inner->GetLoopedBlocks(), (std::set<CvxwEBlock*>{x}));

    EXPECT_TRUE(x->IsLoopControlledBy(inner));
    // The question covers the whole chain, so Outer controls X through Inner.
    EXPECT_TRUE(x->IsLoopControlledBy(outer));
    EXPECT_FALSE(outer->IsLoopControlledBy(x));
    EXPECT_EQ(x->IsLoopControlledBy(static_cast<IvxwEBlock10*>(outer)), S_OK);
    // The interface form answers a null block with S_FALSE, not with an error.
    EXPECT_EQ(x->IsLoopControlledBy(static_cast<IvxwEBlock*>(nullptr)), S_FALSE);
    // The same relation seen from above, again across more than one level.
    EXPECT_TRUE(outer->LoopsBlock(x));
    EXPECT_FALSE(inner->LoopsBlock(outer));
}

TEST_F(BlockLoops, MovingABlockToAnotherControllerRecordsBothAndReportsItExecuted)
{
    CvxwEBlock* first = Add("First", kPre);
    CvxwEBlock* second = Add("Second", kPre);
    CvxwEBlock* x = Add("X");
    ASSERT_TRUE(x->SetLoopController(first));
    // Emptied after the first assignment, so that what is found later was recorded by the move.
    task->m_InvalidDataUsers.clear();
    engine.executing = true;
    // X has finished while the engine is still executing, which is the situation in which leaving
    // a controller must be reported to the engine.
    x->m_ExecuteComplete = true;
    g_TraceExecutionFlow = true;

    EXPECT_TRUE(x->SetLoopController(second));
    EXPECT_TRUE(first->GetLoopedBlocks().empty());
    EXPECT_EQ(second->GetLoopedBlocks(), (std::set<CvxwEBlock*>{x}));
    // The set is keyed by identity, so the elements are looked up by GetElementIdentity and not by
    // their block pointers.
    EXPECT_EQ(task->m_InvalidDataUsers.count(CtqComPtr<IUnknown>(first->GetElementIdentity())), 1u);
    EXPECT_EQ(task->m_InvalidDataUsers.count(CtqComPtr<IUnknown>(x->GetElementIdentity())), 1u);
    EXPECT_TRUE(Reported(u"Changing loop controller of block: X, index: 2, to Second, index: 1"));
    EXPECT_TRUE(Reported(u"Setting now non loop controlled block to executed"));
    EXPECT_EQ(engine.Calls(), (std::vector<std::string>{"AddToExecuted(X)"}));

    // A first controller is no move: nothing to report.
    engine.ClearCalls();
    CvxwEBlock* y = Add("Y");
    // Complete like X before, but without an earlier controller, so the difference in outcome
    // comes from that alone.
    y->m_ExecuteComplete = true;
    EXPECT_TRUE(y->SetLoopController(second));
    EXPECT_TRUE(engine.Calls().empty());
}

TEST_F(BlockLoops, ControllerOnTheWrongSideIsReportedWhileTracing)
{
    // A pre-structure controller belongs before its block and a post-structure one after it; each
    // is tried on both sides, and just the wrong side has a report.
    const struct {
        ULONG flags;
        bool controllerFirst;
        const char16_t* report;
    } rows[] = {
        {kPre, true, nullptr},
        {kPre, false, u"Pre Structure Loop controller must be before block in sequence."},
        {kPost, false, nullptr},
        {kPost, true, u"Post Structure Loop controller must be after block in sequence."},
    };
    for (const auto& row : rows) {
        Monitor().Clear();
        g_TraceExecutionFlow = true;
        // The list is not cleared between rows. New pairs are added behind the old ones, which
        // does no harm, as only the order within a pair matters.
        CvxwEBlock* a = Add("A", row.controllerFirst ? row.flags : 0);
        CvxwEBlock* b = Add("B", row.controllerFirst ? 0 : row.flags);
        CvxwEBlock* controller = row.controllerFirst ? a : b;
        CvxwEBlock* looped = row.controllerFirst ? b : a;
        // Reported only; the assignment is made.
        EXPECT_TRUE(looped->SetLoopController(controller));
        EXPECT_EQ(looped->m_LoopController, controller);
        if (row.report)
            EXPECT_TRUE(Reported(row.report)) << tq::ToUtf8(row.report);
        else
            EXPECT_TRUE(LoopProblems().empty()) << row.flags << " " << row.controllerFirst;
        // Without tracing nothing is checked.
        Monitor().Clear();
        g_TraceExecutionFlow = false;
        // Taken off first, so that the next line is a real assignment again and not a repetition
        // of the existing one.
        EXPECT_TRUE(looped->SetLoopController(nullptr));
        EXPECT_TRUE(looped->SetLoopController(controller));
        EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
    }
}

// ---- loop iterations

TEST_F(BlockLoops, RepeatRequestOfALoopedBlockRearmsTheIteration)
{
    CvxwEBlock* controller = Add("L", kPre);
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    const std::vector<CvxwEBlock*> blocks{controller, a, b};
    // With a count of 0 no block wants a second iteration by itself, so a repeat seen later comes
    // from the request A is given below.
    for (CvxwEBlock* block : blocks)
        Control(block)->SetIterationCount(0);
    ASSERT_TRUE(a->SetLoopController(controller));
    ASSERT_TRUE(b->SetLoopController(controller));
    Structure(blocks);
    ASSERT_EQ(a->m_FirstRunDependencies, (std::set<CvxwEBlock*>{controller}));
    // B waits for the controller and also for A, which precedes it in the sequence.
    ASSERT_EQ(b->m_FirstRunDependencies, (std::set<CvxwEBlock*>{controller, a}));
    PreExecuteAll(blocks);

    Run(controller);
    // The controller's own run opens the iteration: it notes which looped blocks still have to
    // finish and releases A.
    EXPECT_EQ(controller->m_RemainingLoopedBlocks, (std::set<CvxwEBlock*>{a, b}));
    EXPECT_TRUE(a->m_CurrentRunDependencies.empty());

    // A asks for another iteration of the loop and passes its completion on.
    a->Execute(kRequested, 0, 0);
    a->m_LoopContinue = true;
    a->m_LoopContinuePropagates = true;
    engine.BlockExecuteComplete(a->GetElementIdentity(), false, true);
    // A is done for this iteration even though it asked to repeat, so only B is left to wait for.
    EXPECT_EQ(controller->m_RemainingLoopedBlocks, (std::set<CvxwEBlock*>{b}));
    EXPECT_FALSE(a->m_ExecuteComplete);  // it runs again
    // The request is passed on to B, which may still run: its dependencies are empty, so the
    // current iteration can be finished.
    EXPECT_TRUE(b->m_ExecuteWaitsForLoop);
    EXPECT_TRUE(b->m_CurrentRunDependencies.empty());
    tqkit::ClearCalls();

    // B is the last remaining block, so its completion also ends L's iteration and arms the next
    // one within this call.
    Run(b);
    EXPECT_TRUE(controller->m_ExecuteWaitsForLoop);
    // A's request overrides L's own answer. L, with its count of 0, would have stopped, and that
    // false is what is kept in m_SavedLoopContinue.
    EXPECT_TRUE(controller->m_LoopContinue);
    EXPECT_TRUE(controller->m_LoopContinueSaved);
    EXPECT_FALSE(controller->m_SavedLoopContinue);
    // Re-armed: every block of the loop runs again after the controller, A before B.
    EXPECT_FALSE(controller->m_ExecuteComplete);
    EXPECT_FALSE(b->m_ExecuteComplete);
    EXPECT_TRUE(controller->m_CurrentRunDependencies.empty());
    EXPECT_EQ(a->m_CurrentRunDependencies, (std::set<CvxwEBlock*>{controller}));
    // The sets equal the first-run dependencies again, so the second iteration is held to the same
    // order as the first.
    EXPECT_EQ(b->m_CurrentRunDependencies, (std::set<CvxwEBlock*>{controller, a}));
    // Empty until L executes again, which fills it as it did above.
    EXPECT_TRUE(controller->m_RemainingLoopedBlocks.empty());
    // The tools heard of the iteration, and the views were brought up to date.
    EXPECT_EQ(Seen({"tools"}), (std::vector<std::string>{"tools NotifyLoopComplete(0)"}));
    // Only the last call is checked, since the views may be updated several times on the way.
    EXPECT_EQ(engine.Calls("UpdateClusterViewers").back(), "UpdateClusterViewers(0,0)");
    EXPECT_EQ(controller->IsIterationComplete(), S_FALSE);
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

TEST_F(BlockLoops, ControllerWithoutLoopedBlocksCompletesAnIterationEachExecution)
{
    CvxwEBlock* controller = Add("L", kPre);
    // A count of 2 gives three executions, with indices 0, 1 and 2.
    Control(controller)->SetIterationCount(2);
    CvxwEData* index = Output(controller, u"Index");
    CtqComPtr<CvxwEData> range = Free(u"Range");
    ASSERT_TRUE(index && range);
    // Gives Index a range to accumulate into, so each iteration leaves a visible call.
    index->m_AccumulateDataRange = range.get();
    Structure({controller});
    PreExecuteAll({controller});
    tqkit::ClearCalls();

    for (int i = 0; i < 3; ++i) {
        // After the first two runs the controller must be ready again by itself, as there is no
        // looped block whose completion could re-arm it.
        ASSERT_TRUE(controller->IsReadyToExecute()) << i;
        Run(controller);
    }
    EXPECT_FALSE(controller->IsReadyToExecute());
    EXPECT_EQ(controller->IsIterationComplete(), S_OK);
    // Each run executes, completes and accumulates, in that order. The first two end with the
    // notice to the tools; the third ends with AddToExecuted instead, because no iteration
    // follows.
    EXPECT_EQ(Seen({"L", "data:Index", "tools", "engine"}, {"engine UpdateClusterViewers"}),
              (std::vector<std::string>{
                  "L Execute(2,0,0)", "engine BlockExecuteComplete(L,0,1)", "data:Index Accumulate",
                  "tools NotifyLoopComplete(0)",
                  "L Execute(2,1,0)", "engine BlockExecuteComplete(L,0,1)", "data:Index Accumulate",
                  "tools NotifyLoopComplete(0)",
                  "L Execute(2,2,0)", "engine BlockExecuteComplete(L,0,1)", "data:Index Accumulate",
                  "engine AddToExecuted(L)"}));
    // The range is held by this test, so the link to it is cut before the test ends.
    index->m_AccumulateDataRange = nullptr;
}

TEST_F(BlockLoops, ErrorInANestedLoopEndsTheOuterLoop)
{
    CvxwEBlock* outer = Add("Outer", kPre);
    CvxwEBlock* inner = Add("Inner", kPre);
    CvxwEBlock* x = Add("X");
    CvxwEBlock* other = Add("Other");
    ASSERT_TRUE(inner->SetLoopController(outer));
    ASSERT_TRUE(x->SetLoopController(inner));
    // Checked before the error is set, so that the later true must come from X.
    EXPECT_FALSE(outer->LoopHasErrorThisRun());

    vxwExecutionStatusInfo info{kvxwFullRecordSize, 7, SysAllocString(u"broken"), 0, nullptr, 1};
    x->m_ExecutionStatus.SetError(GUID_NULL, 0, &info);
    SysFreeString(info.message);
    ASSERT_TRUE(x->IsInErrorState());
    // X is two levels below Outer; the search goes down through Inner.
    EXPECT_TRUE(outer->LoopHasErrorThisRun());
    EXPECT_TRUE(inner->LoopHasErrorThisRun());
    // Other is in neither loop and is not touched by the error.
    EXPECT_FALSE(other->LoopHasErrorThisRun());

    // The outer loop would go on, but ends with this iteration.
    outer->m_LoopContinue = true;
    outer->m_ExecuteComplete = true;
    outer->ThisLoopComplete(false);
    // The error wins over the wish to repeat: the request is dropped, the loop is recorded as
    // executed, and the tools hear of no finished iteration.
    EXPECT_FALSE(outer->m_LoopContinue);
    EXPECT_EQ(engine.Calls("AddToExecuted"), (std::vector<std::string>{"AddToExecuted(Outer)"}));
    EXPECT_TRUE(Seen({"tools"}).empty());
}

// ---- completions between blocks

TEST_F(BlockLoops, CompletionArrivingDuringExecutionIsDeliveredAfterTheBlocksOwn)
{
    CvxwEBlock* producer = Add("P");
    CvxwEBlock* consumer = Add("C");
    Structure({producer, consumer});
    ASSERT_EQ(consumer->m_FirstRunDependencies, (std::set<CvxwEBlock*>{producer}));
    PreExecuteAll({producer, consumer});

    // Puts the consumer by hand in the state of a block in the middle of its execution: nothing
    // left to wait for, and marked as executing.
    consumer->m_CurrentRunDependencies.clear();
    consumer->m_IsExecuting = true;
    engine.BlockExecuteComplete(producer->GetElementIdentity(), false, true);
    // The completion is set aside instead of being applied at once to a running block.
    EXPECT_EQ(consumer->m_PendingCompletions, (std::set<CvxwEBlock*>{producer}));

    // The own completion re-arms the dependencies first; the waiting one then counts for the
    // next iteration.
    engine.BlockExecuteComplete(consumer->GetElementIdentity(), false, true);
    EXPECT_TRUE(consumer->m_PendingCompletions.empty());
    EXPECT_TRUE(consumer->m_CurrentRunDependencies.empty());
    EXPECT_TRUE(consumer->m_ExecuteComplete);
}

TEST_F(BlockLoops, ControllersOwnExecutionDoesNotReleaseBlocksAfterItsLoop)
{
    CvxwEBlock* controller = Add("L", kPre);
    CvxwEBlock* a = Add("A");
    CvxwEBlock* after = Add("After");
    for (CvxwEBlock* block : {controller, a, after})
        Control(block)->SetIterationCount(0);
    ASSERT_TRUE(a->SetLoopController(controller));
    // After waits for the loop through the block before it in the list (A) and for L itself.
    after->AddExecuteDependency(controller, false);
    Structure({controller, a, after});
    ASSERT_EQ(after->m_FirstRunDependencies, (std::set<CvxwEBlock*>{controller, a}));
    PreExecuteAll({controller, a, after});

    Run(controller);
    // A is free to run now, but After keeps both entries, since L has executed and its loop has
    // not finished.
    EXPECT_EQ(after->m_CurrentRunDependencies, (std::set<CvxwEBlock*>{controller, a}));
    // A is the loop's one block and does not repeat, so its completion finishes the loop, which
    // takes out both entries together.
    Run(a);
    // The loop's completion releases it.
    EXPECT_TRUE(after->m_CurrentRunDependencies.empty());
    EXPECT_FALSE(after->m_ExecuteWaitsForLoop);
    EXPECT_TRUE(after->IsReadyToExecute());
}

// A request for a pending wait: records the code, and whether the block's lock was free.
class WaitRequest : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwPendingWaitRequest {
public:
    TQ_BEGIN_INTERFACE_MAP(WaitRequest)
        TQ_INTERFACE_ENTRY(IvxwPendingWaitRequest)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(Complete)(ULONG code) override
    {
        codes.push_back(code);
        // Tried from a second thread, because a lock that its owner may take again would look free
        // to the calling thread even while held.
        std::thread probe([this] {
            // Tries without waiting; if the caller held the lock, a waiting call would never
            // return and the join would hang.
            lockWasFree = block->m_BlockLock.Lock(0);
            if (lockWasFree)
                block->m_BlockLock.Unlock();
        });
        // Joined before returning, so that the test can read lockWasFree without a race.
        probe.join();
        return S_OK;
    }

    // Must be set before the request is answered, as the probe uses it unchecked.
    CvxwEBlock* block = nullptr;
    std::vector<ULONG> codes;
    bool lockWasFree = false;
};

TEST_F(BlockLoops, PendingWaitsOfChangedDataAreAnsweredOutsideTheBlockLock)
{
    CvxwEBlock* producer = Add("P");
    CvxwEBlock* waiting = Add("W");
    CvxwEData* data = Output(producer, u"Out");
    ASSERT_TRUE(data);
    ULONG count = 0;
    // The present count is the reference for both waits. If it is 4, one wait stores 5 and is
    // answered, while the other stores 4 and stays.
    data->GetChangeCount(&count);

    CtqComPtr<CTQComObject<WaitRequest>> changed, unchanged;
    changed.Attach(tqCreateObject<WaitRequest>());
    unchanged.Attach(tqCreateObject<WaitRequest>());
    changed->block = unchanged->block = waiting;
    // Both waits are stored under the same producer, so answering one must remove that single
    // entry and not everything under the key.
    waiting->m_PendingWaits.emplace(producer, CvxwEBlock::PendingWait{changed->GetUnknown(), count + 1, data, 0});
    waiting->m_PendingWaits.emplace(producer, CvxwEBlock::PendingWait{unchanged->GetUnknown(), count, data, 0});

    waiting->PropagateExecuteComplete(producer, false, nullptr);
    // Answered exactly once, with code 1.
    EXPECT_EQ(changed->codes, (std::vector<ULONG>{1}));
    EXPECT_TRUE(changed->lockWasFree);
    EXPECT_TRUE(unchanged->codes.empty());
    ASSERT_EQ(waiting->m_PendingWaits.size(), 1u);
    // The entry left over is compared by identity, to be sure the right one was removed.
    EXPECT_EQ(waiting->m_PendingWaits.begin()->second.request.get(), unchanged->GetUnknown());
    waiting->m_PendingWaits.clear();
}

// ---- a circle of controllers read from a stored task

TEST_F(BlockLoops, EveryWalkReturnsOnAStoredControllerCircle)
{
    CvxwEBlock* a = Add("A", kPre);
    CvxwEBlock* b = Add("B", kPre);
    CvxwEBlock* c = Add("C");
    // Written directly into the members, because SetLoopController refuses to close a circle.
    a->m_LoopController = b;
    b->m_LoopController = a;
    a->m_LoopedBlocks = {b};
    b->m_LoopedBlocks = {a};
    a->m_ExecuteComplete = b->m_ExecuteComplete = true;

    EXPECT_TRUE(a->IsLoopControlledBy(b));
    // On the circle A is found above itself, which cannot happen in a proper chain.
    EXPECT_TRUE(a->IsLoopControlledBy(a));
    // C is not on the circle, so the walk has to notice that it has been round once and give up.
    EXPECT_FALSE(a->IsLoopControlledBy(c));
    EXPECT_TRUE(a->LoopsBlock(a));
    EXPECT_FALSE(a->LoopsBlock(c));
    EXPECT_FALSE(a->LoopHasErrorThisRun());
    EXPECT_FALSE(a->IsRepeatRequestedInLoopChain(nullptr));
    a->MarkLoopExecuted();
    // Each block is reported once; without a stop the walk would go from A to B and back to A.
    EXPECT_EQ(engine.Calls("AddToExecuted"), (std::vector<std::string>{"AddToExecuted(A)", "AddToExecuted(B)"}));
    // These calls have no expectation of their own: the test passes them by getting back from
    // each.
    a->PropagateLoopComplete(a);
    a->EndLoopIterationPass1(a);
    a->BeginNextLoopIterationPass1(a);
    a->BeginNextLoopIterationPass2(a);
    std::set<CvxwEBlock*> bound;
    a->CollectBlocksBoundToLoopOutputs(b, bound);
    EXPECT_TRUE(bound.empty());
    // Each block is made to wait for the other, so ending A's loop could run into B's and return
    // to A.
    a->m_RemainingLoopedBlocks = {b};
    b->m_RemainingLoopedBlocks = {a};
    a->ThisLoopComplete(false);
    engine.RebuildExecutionClusters();
    // The rebuild also returns, and the loop relation puts both blocks into one cluster.
    EXPECT_EQ(a->m_ExecutionClusterID, b->m_ExecutionClusterID);
    // Neither joins the other's chain again.
    EXPECT_FALSE(b->SetLoopController(a));
    // C may still join, as the circle above A does not contain it.
    EXPECT_TRUE(c->SetLoopController(a));

    // The circle is taken apart by hand, so that nothing done with these blocks afterwards meets
    // it.
    for (CvxwEBlock* block : {a, b, c}) {
        block->m_LoopController = nullptr;
        block->m_LoopedBlocks.clear();
        block->m_RemainingLoopedBlocks.clear();
    }
}

}  // namespace
