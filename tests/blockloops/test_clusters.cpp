// The numbering of execution clusters and loop sub-clusters through the engine's rebuild, stage
// links under the stage-cluster modes, stage events of blocks that are gone, and the block's slots
// that report loops, positions and clusters.
#include "common.h"

using namespace blockloops;

namespace {

class BlockClusters : public LoopTest {
protected:
    // The result follows the order of the argument, not of the list, so a test can compare it with
    // a literal; second picks the extended number instead of the execution number.
    static std::vector<uint32_t> Ids(const std::vector<CvxwEBlock*>& blocks, bool second = false)
    {
        std::vector<uint32_t> out;
        for (CvxwEBlock* block : blocks)
            out.push_back(second ? block->m_ExtendedClusterID : block->m_ExecutionClusterID);
        return out;
    }
};

TEST_F(BlockClusters, BlocksAreNumberedInListOrderAndJoinedByTheirData)
{
    // No sequencing: only the data link joins two of them.
    CvxwEBlock* lone = Add("Lone", 0, 0);
    // P and C are kept apart in the list by Other, so a shared number must come from the data link
    // and not from their being neighbours.
    CvxwEBlock* producer = Add("P", 0, 0);
    CvxwEBlock* other = Add("Other", 0, 0);
    CvxwEBlock* consumer = Add("C", 0, 0);
    CvxwEData* out = Output(producer, u"Out");
    ASSERT_TRUE(out);
    Declare(consumer, {out});
    // Set by hand before the rebuild, so that finding the mark cleared afterwards shows the
    // rebuild did it.
    for (CvxwEBlock* block : {lone, producer, other, consumer})
        block->m_ReClusterIDPending = true;

    engine.RebuildExecutionClusters();
    const std::vector<CvxwEBlock*> blocks{lone, producer, other, consumer};
    // Lone takes 0, P takes 1 and hands it to C through Out, Other takes 2. C uses up no number of
    // its own, so no 3 appears.
    EXPECT_EQ(Ids(blocks), (std::vector<uint32_t>{0, 1, 2, 1}));
    // With no stage link between the blocks, the extended numbers agree with the execution
    // numbers.
    EXPECT_EQ(Ids(blocks, true), (std::vector<uint32_t>{0, 1, 2, 1}));
    for (CvxwEBlock* block : blocks)
        EXPECT_FALSE(block->m_ReClusterIDPending);
    // P went from 0 to 1, and a real change of number is what sets the mark.
    EXPECT_TRUE(producer->m_ClusterIDChanged);
    EXPECT_FALSE(lone->m_ClusterIDChanged);  // 0 before and after

    // The cluster table: one entry per cluster; an id past it leaves the value alone.
    ASSERT_EQ(area->GetClusterCount(), 3u);
    // 99 is a value the table does not give here, so an untouched variable can be told from a
    // written one.
    ULONGLONG value = 99;
    EXPECT_EQ(consumer->GetClusterValue(&value), S_OK);
    EXPECT_EQ(value, 2u);
    // The three entries serve ids 0 to 2, so 7 is out of range. The call still returns S_OK; a
    // caller can notice it only by the value it put in beforehand.
    consumer->m_ExecutionClusterID = 7;
    value = 99;
    EXPECT_EQ(consumer->GetClusterValue(&value), S_OK);
    EXPECT_EQ(value, 99u);
    ULONG id = 0;
    EXPECT_EQ(other->GetExecutionClusterID(&id), S_OK);
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(other->GetExtendedClusterID(&id), S_OK);
    EXPECT_EQ(id, 2u);
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

TEST_F(BlockClusters, StageLinkJoinsTheFirstPassOnlyAsTheModeAllows)
{
    // Mode 0 joins even blocks with different contexts (1 and 2). Mode 2 joins only when the
    // contexts are equal: 3 and 3 do, 3 and 4 do not. Modes 1 and 5 keep the blocks apart even
    // with equal contexts.
    const struct {
        uint32_t mode;
        ULONG contextA, contextB;
        bool joined;
    } rows[] = {{0, 1, 2, true}, {2, 3, 3, true}, {2, 3, 4, false}, {1, 0, 0, false}, {5, 0, 0, false}};
    for (const auto& row : rows) {
        // Each row starts from an empty list, so A and B are again the first blocks and the
        // expected numbers can start at 0.
        list->Clear();
        CvxwEBlock* a = Add("A", 0, 0);
        CvxwEBlock* b = Add("B", 0, 0);
        Control(a)->SetFlagWord("ExecutionContext", row.contextA);
        Control(b)->SetFlagWord("ExecutionContext", row.contextB);
        a->m_StageClusterMode = b->m_StageClusterMode = row.mode;
        // B's initiation waits for A's execution; registered again after every clearing, as the
        // session items do.
        engine.afterClear = [&] {
            // An ASSERT in here leaves the lambda only, not the test; the link is then absent and
            // the checks after the rebuild still run.
            CtqComPtr<IvxwExecutionEvent> event;
            ASSERT_EQ(a->GetStageCompleteExecutionEvent(kvxwStageExecute, &event), S_OK);
            ASSERT_EQ(b->AddExecutionStageDependency(kvxwStageInitiateDevices, 1, event), S_OK);
        };
        engine.RebuildExecutionClusters();
        // The hook refers to this row's a and b, which go out of scope with the row, so it must
        // not outlive them.
        engine.afterClear = nullptr;
        // Joined, B shares A's 0; otherwise B is numbered by itself and gets 1.
        EXPECT_EQ(Ids({a, b}), (std::vector<uint32_t>{0, row.joined ? 0u : 1u})) << "mode " << row.mode;
        // The extended numbers follow the stage link in each mode, so both blocks get 0 even on
        // the rows where the first pass separates them.
        EXPECT_EQ(Ids({a, b}, true), (std::vector<uint32_t>{0, 0})) << "mode " << row.mode;
        // The first link between unnumbered blocks took the counter's first value.
        EXPECT_EQ(a->m_StageDependencyClusterID, 0u);
        // One engine serves all five rows and still shows 1 after each, so the count does not
        // carry over from one row to the next.
        EXPECT_EQ(engine.stageClusterCounter, 1u);
        // B's link holds an event of A; it is dropped before the next row clears the list.
        b->ClearExecutionStageDependencies();
    }
}

TEST_F(BlockClusters, StageEventsOfBlocksThatAreGoneAreSkipped)
{
    CvxwEBlock* a = Add("A", 0, 0);
    CvxwEBlock* b = Add("B", 0, 0);
    // Held by this handle, so the test can end the block while B still keeps its event.
    blocks::Block gone = Make(blocks::kFull);
    ASSERT_TRUE(gone);
    for (CvxwEBlock* source : std::vector<CvxwEBlock*>{a, gone.get()}) {
        CtqComPtr<IvxwExecutionEvent> event;
        ASSERT_EQ(source->GetStageCompleteExecutionEvent(kvxwStageCommitDevices, &event), S_OK);
        ASSERT_EQ(b->AddExecutionStageDependency(kvxwStageExecute, 1, event), S_OK);
    }
    gone->Cleanup();
    gone = nullptr;
    // Both links are still stored, in the slot of the execute stage, after their source has gone.
    // Dead ones are passed over when the links are read, not removed beforehand.
    ASSERT_EQ(b->m_StageDependencies[2].size(), 2u);

    IvxwEBlock** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(b->GetStageDependencyBlocks(&array, &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(CvxwEBlock::FromUnknown(array[0]).get(), a);
    // The caller owns a reference to each returned block as well as the array itself, so both must
    // be given back.
    array[0]->Release();
    CoTaskMemFree(array);
    // A waits for nothing: that is S_OK with a null array and a zero count, not S_FALSE as with
    // GetLoopedBlocksArray below.
    EXPECT_EQ(a->GetStageDependencyBlocks(&array, &count), S_OK);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0u);

    // The numbering crosses the live link only.
    for (CvxwEBlock* block : {a, b})
        block->m_ClusterVisited = false;
    // Any number other than 3 will do; it shows that the call on B really wrote to A.
    a->m_ExecutionClusterID = 5;
    // The number goes from the waiting block back to the source of its stage event, and the dead
    // source's event must not stop it.
    EXPECT_TRUE(b->SetExecutionClusterID(3, false));
    EXPECT_EQ(a->m_ExecutionClusterID, 3u);
    b->ClearExecutionStageDependencies();
}

TEST_F(BlockClusters, LoopedBlocksAreNumberedWithinTheirController)
{
    // Linked, each looped block waits for the one before it; the number spreads from a block to
    // the blocks that wait for it.
    for (const bool linked : {false, true}) {
        list->Clear();
        CvxwEBlock* controller = Add("L", kPre, 0);
        std::vector<CvxwEBlock*> looped;
        for (const char* name : {"A", "B", "C"}) {
            looped.push_back(Add(name, 0, 0));
            ASSERT_TRUE(looped.back()->SetLoopController(controller));
            // A stale number that neither expected result contains, so a block the numbering
            // missed would show up.
            looped.back()->m_LoopSubClusterID = 9;
        }
        if (linked) {
            looped[1]->AddExecuteDependency(looped[0], false);
            looped[2]->AddExecuteDependency(looped[1], false);
        }
        // The sub-cluster numbers are read straight after this; no rebuild is asked for
        // separately.
        Structure({controller, looped[0], looped[1], looped[2]});
        std::vector<uint32_t> ids;
        for (CvxwEBlock* block : looped) {
            ULONG id = 0;
            EXPECT_EQ(block->GetLoopSubClusterID(&id), S_OK);
            ids.push_back(id);
            // The loop holds its blocks together in one execution cluster, linked or not; only the
            // sub-cluster number tells them apart.
            EXPECT_EQ(block->m_ExecutionClusterID, 0u);
        }
        // Linked, A's 0 reaches B and then C. Unlinked, each block starts a sub-cluster of its
        // own, in list order.
        EXPECT_EQ(ids, linked ? (std::vector<uint32_t>{0, 0, 0}) : (std::vector<uint32_t>{0, 1, 2}));
        for (CvxwEBlock* block : looped)
            block->ClearExecuteDependencies();
    }
}

TEST_F(BlockClusters, SlotsReportLoopsAndPositionsInListOrder)
{
    CvxwEBlock* controller = Add("L", kPre);
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    // Made in the other order: the arrays follow the list.
    ASSERT_TRUE(b->SetLoopController(controller));
    ASSERT_TRUE(a->SetLoopController(controller));
    Structure({controller, a, b});

    IvxwEBlock** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(controller->GetLoopedBlocksArray(&array, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(CvxwEBlock::FromUnknown(array[0]).get(), a);
    EXPECT_EQ(CvxwEBlock::FromUnknown(array[1]).get(), b);
    for (ULONG i = 0; i < count; ++i)
        array[i]->Release();
    CoTaskMemFree(array);
    // A block that loops nothing answers S_FALSE and sets the array to null, so the pointer from
    // the call before cannot be released twice.
    EXPECT_EQ(a->GetLoopedBlocksArray(&array, &count), S_FALSE);
    EXPECT_EQ(array, nullptr);

    // B runs after its controller and after A, the block ahead of it in the same loop, hence two
    // sources.
    ASSERT_EQ(b->GetRunDependencySources(1, &array, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(CvxwEBlock::FromUnknown(array[0]).get(), controller);
    EXPECT_EQ(CvxwEBlock::FromUnknown(array[1]).get(), a);
    for (ULONG i = 0; i < count; ++i)
        array[i]->Release();
    CoTaskMemFree(array);
    // 0 and 1 are accepted as first argument in this test; 2 is refused.
    EXPECT_EQ(b->GetRunDependencySources(2, &array, &count), E_INVALIDARG);
    // The first block in the sequence has nothing to wait for.
    EXPECT_EQ(controller->GetRunDependencySources(0, &array, &count), S_FALSE);
    EXPECT_EQ(count, 0u);

    IvxwEBlock* got = nullptr;
    ASSERT_EQ(a->GetLoopController(&got), S_OK);
    EXPECT_EQ(CvxwEBlock::FromUnknown(got).get(), controller);
    got->Release();
    EXPECT_EQ(controller->GetLoopController(&got), S_FALSE);
    EXPECT_EQ(got, nullptr);

    LONG index = -1;
    EXPECT_EQ(b->GetIndex(&index), S_OK);
    // Positions count from 0: L is 0, A is 1 and B is 2.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(a->IsBefore(static_cast<IvxwEBlock10*>(b)), S_OK);
    // S_FALSE is a success code too, so a caller must compare with S_OK; testing for success alone
    // would take both answers as yes.
    EXPECT_EQ(b->IsBefore(static_cast<IvxwEBlock10*>(a)), S_FALSE);
    ULONG spare = 7;
    EXPECT_EQ(a->GetSpareValue(&spare), S_OK);
    EXPECT_EQ(spare, 0u);

    // An iteration is complete only when the block has executed and does not ask to repeat.
    const struct {
        bool complete, repeats;
        HRESULT result;
    } rows[] = {{false, false, S_FALSE}, {true, true, S_FALSE}, {true, false, S_OK}};
    for (const auto& row : rows) {
        a->m_ExecuteComplete = row.complete;
        a->m_LoopContinue = row.repeats;
        EXPECT_EQ(a->IsIterationComplete(), row.result);
    }
}

}  // namespace
