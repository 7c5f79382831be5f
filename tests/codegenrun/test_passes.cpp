// The phases of a code-generation run over a real task: the style tree, the session items and the
// kit's blocks in the order of the phase table, the clusters with their device and execute code
// scheduled by stage dependencies, stage-dependency clusters and loops, the black-box fallback,
// and what a run does with circular dependencies, self-looping controllers, sparse cluster ids and
// a block order that is not the cluster's.
#include "common.h"

namespace {

using namespace codegenrun;
using Lines = std::vector<std::string>;

Lines operator+(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class CodeGenPasses : public CodeGenTest {};

TEST_F(CodeGenPasses, ATaskWithoutBlocksVisitsTheStylesAndTheItemsOnly)
{
    AddCodeGenItem("I1");
    AddCodeGenItem("I2");
    RecipeHolder made;
    ASSERT_EQ(Generate(&made.recipe), S_OK);
    EXPECT_EQ(Transcript(), (Lines{"S:6", "T:6", "I1:6", "I2:6", "S:1", "T:1", "S:3", "T:3", "I1:7", "I2:7", "S:7", "T:7"}));
    ASSERT_NE(made.recipe, nullptr);
    EXPECT_EQ(made.recipe->cbSize, 96u);
    EXPECT_EQ(made.recipe->itemCount, 0u);
    // The root's plug-in is asked again while it answers 0.
    EXPECT_EQ(Of("element:S"), (Lines{"BeginCodeGeneration", "GetCodeGenerationMode", "GetCodeGenerationMode", "GenerateCode(6)", "GenerateCode(1)",
                             "GenerateCode(3)", "GenerateCode(7)", "EndCodeGeneration(path=)"}));
    EXPECT_FALSE(task->IsGeneratingCode());
}

TEST_F(CodeGenPasses, BlackBoxGenerationLeavesOnlyTheStyleTree)
{
    AddCodeGenItem("I1");
    Place("A", 0);
    CvxwEBlock* b = Place("B", 0);
    Place("C", 0);
    const struct {
        const char* name;
        ULONG mode;
        bool blockAsks;
        HRESULT result;
        Lines transcript;
        const char* styleAt24 = "item";
        HRESULT thrown = S_OK;
    } rows[] = {
        // The style asks at the start: only phase 24, begun but never ended.
        {"style", 2, false, S_OK, {"S:24", "T:24"}},
        // The second block asks during phase 12: the run stops after its visit and starts over.
        {"block", 1, true, S_OK, {"S:6", "T:6", "I1:6", "A:12", "B:12", "S:24", "T:24"}},
        // A style that cannot generate black-box code fails the fallback.
        {"none", 0, true, E_FAIL, {"S:6", "T:6", "I1:6", "A:12", "B:12"}},
        // What the style throws in the black-box run is its result; the run still ends cleanly.
        {"style throws", 2, false, static_cast<HRESULT>(0x80040999), {"S:24"}, "throw", static_cast<HRESULT>(0x80040999)},
        {"style crashes", 2, false, E_FAIL, {"S:24"}, "crash"},
    };
    for (const auto& row : rows) {
        tqkit::ClearCalls();
        styleControl->SetCodeGenerationMode(row.mode);
        styleControl->SetPhaseAction(24, row.styleAt24, row.thrown);
        ControlOf(placed[0].block)->SetPhaseAction(12, "item", S_OK);
        ControlOf(b)->SetPhaseAction(12, row.blockAsks ? "blackbox" : "", S_OK);
        RecipeHolder made;
        EXPECT_EQ(Generate(&made.recipe), row.result) << row.name;
        EXPECT_EQ(Transcript(), row.transcript) << row.name;
        // What the run collected before the fallback is gone.
        EXPECT_EQ(ItemTexts(made.recipe), SUCCEEDED(row.result) ? Lines{"element:S@24"} : Lines{}) << row.name;
        EXPECT_EQ(tqkit::Count("element:S", "BeginCodeGeneration"), 1u) << row.name;
        EXPECT_EQ(CountOf("element:S", "EndCodeGeneration"), 0u) << row.name;
        EXPECT_FALSE(task->IsGeneratingCode()) << row.name;
        EXPECT_FALSE(task->IsLocked()) << row.name;
    }
    // A run after all of them starts normally.
    styleControl->SetCodeGenerationMode(0);
    ControlOf(b)->SetPhaseAction(12, "", S_OK);
    RecipeHolder next;
    EXPECT_EQ(Generate(&next.recipe), S_OK);
}

TEST_F(CodeGenPasses, TheTranscriptFollowsThePhaseTableAndTheScheduling)
{
    AddCodeGenItem("I1");
    AddCodeGenItem("I2");
    // Cluster 0: A and B form a stage-dependency cluster (B's devices wait for A's execution),
    // C stands outside every such cluster.
    CvxwEBlock* a = Place("A", 0, 7);
    CvxwEBlock* b = Place("B", 0, 7);
    CvxwEBlock* c = Place("C", 0);
    // Cluster 1: L1 puts its execute code before its loop body (0x10000), L2 after.
    CvxwEBlock* l1 = Place("L1", 1, kNone, 0x10001);
    CvxwEBlock* x = Place("X", 1);
    CvxwEBlock* l2 = Place("L2", 1, kNone, 0x1);
    CvxwEBlock* y = Place("Y", 1);
    ASSERT_TRUE(x->SetLoopController(l1));
    ASSERT_TRUE(y->SetLoopController(l2));
    Depend(b, kvxwStageCommitDevices, a, kvxwStageExecute);
    for (CvxwEBlock* block : {a, b, c, l1, x, l2, y})
        ControlOf(block)->SetPhaseAction(2, "item", S_OK);

    RecipeHolder made;
    ASSERT_EQ(Generate(&made.recipe), S_OK);

    const std::vector<CvxwEBlock*> all{a, b, c, l1, x, l2, y};
    const std::vector<CvxwEBlock*> first = InSetOrder({a, b, c});
    const std::vector<CvxwEBlock*> second = InSetOrder({l1, x, l2, y});
    const Lines itemsAt8{"I1:8", "I2:8"};
    const Lines clusterStart = Lines{"S:8", "T:8"} + itemsAt8;
    const Lines clusterEnd{"S:9", "T:9", "I1:9", "I2:9"};
    const Lines loop1{"X:16", "L1:4", "L1:2", "X:10", "X:2", "X:11", "L1:5", "X:17", "L1:20"};
    const Lines loop2{"Y:16", "L2:4", "Y:10", "Y:2", "Y:11", "L2:2", "L2:5", "Y:17", "L2:20"};
    // The loops in the order of the cluster, one per widening step.
    const bool l1First = std::find(second.begin(), second.end(), l1) < std::find(second.begin(), second.end(), l2);
    const Lines want =
        Lines{"S:6", "T:6", "I1:6", "I2:6"} + Calls(all, 12) + Calls(all, 1) + Calls(all, 13) + Calls(all, 18) +
        Lines{"S:1", "T:1"} +
        // Outside the stage-dependency cluster first; the cluster once widened to it, opened by
        // its first execute code and closed after its last.
        clusterStart + Calls(first, 10) +
        Lines{"C:19", "C:20", "C:2", "A:19", "A:20", "I1:21", "I2:21", "A:2", "B:19", "B:20", "B:2", "I1:22", "I2:22"} +
        Calls(first, 11) + clusterEnd +
        // The looped blocks' devices first; the controllers wait for their loops.
        clusterStart + Calls(InSetOrder({x, y}), 19) + Calls(InSetOrder({x, y}), 20) +
        (l1First ? loop1 + loop2 : loop2 + loop1) + clusterEnd +
        Lines{"S:3", "T:3"} + Calls(all, 14) + Calls(all, 3) + Calls(all, 15) + Lines{"I1:7", "I2:7", "S:7", "T:7"};
    EXPECT_EQ(Transcript(), want);
    EXPECT_EQ(ItemTexts(made.recipe).size(), 7u);
    EXPECT_EQ(Of("element:I1"), Of("element:I2"));
}

TEST_F(CodeGenPasses, DevicesFollowTheirDependenciesInOneSweepOrTheNext)
{
    CvxwEBlock* a = Place("A", 0);
    CvxwEBlock* b = Place("B", 0);
    CvxwEBlock* c = Place("C", 0);
    const struct {
        const char* order;
        bool dependent;
    } rows[] = {
        // Without dependencies: every block's 19, then every 20, then every 2.
        {"", false},
        // B's devices wait for A's: in the same sweep when A comes first, else in the next one.
        {"", true},
        {"reverse", true},
    };
    for (const auto& row : rows) {
        tqkit::ClearCalls();
        b->ClearExecutionStageDependencies();
        if (row.dependent)
            Depend(b, kvxwStageCommitDevices, a, kvxwStageCommitDevices);
        styleControl->SetBlockOrder(row.order);
        RecipeHolder made;
        ASSERT_EQ(Generate(&made.recipe), S_OK) << row.order;
        std::vector<CvxwEBlock*> order = InSetOrder({a, b, c});
        if (std::string(row.order) == "reverse")
            std::reverse(order.begin(), order.end());
        Lines scheduled;
        for (const auto& line : Transcript()) {
            const std::string phase = line.substr(line.find(':') + 1);
            if (phase == "19" || phase == "20" || phase == "2")
                scheduled.push_back(line);
        }
        Lines want;
        if (!row.dependent) {
            want = Calls(order, 19) + Calls(order, 20) + Calls(order, 2);
        } else {
            // The dependency puts A and B in a stage-dependency cluster of their own: C, outside
            // it, comes first; B's devices follow A's in the same sweep when A comes first, else
            // in the next one.
            std::vector<CvxwEBlock*> pair;
            for (CvxwEBlock* block : order)
                if (block != c)
                    pair.push_back(block);
            const Lines devices = pair[0] == a ? Lines{"A:19", "B:19", "A:20", "B:20"} : Lines{"A:19", "A:20", "B:19", "B:20"};
            want = Lines{"C:19", "C:20", "C:2"} + devices + Calls(pair, 2);
        }
        EXPECT_EQ(scheduled, want) << row.order << (row.dependent ? " dependent" : "");
    }
    b->ClearExecutionStageDependencies();
}

TEST_F(CodeGenPasses, TheBlockOrderOfTheStyleCannotDropRepeatOrForgeBlocks)
{
    AddCodeGenItem("I1");
    std::vector<CvxwEBlock*> blocks{Place("A", 0), Place("B", 0), Place("C", 0)};
    const std::vector<CvxwEBlock*> set = InSetOrder(blocks);
    const struct {
        const char* order;
        std::vector<CvxwEBlock*> want;
    } rows[] = {
        {"", set},
        {"reverse", {set[2], set[1], set[0]}},
        // The repeated first block is taken once; the block it replaced comes at the end.
        {"repeat", {set[0], set[1], set[2]}},
        // An object that is no block of the cluster is dropped; its block comes at the end.
        {"foreign", {set[0], set[1], set[2]}},
    };
    for (const auto& row : rows) {
        tqkit::ClearCalls();
        styleControl->SetBlockOrder(row.order);
        RecipeHolder made;
        ASSERT_EQ(Generate(&made.recipe), S_OK) << row.order;
        Lines tens;
        for (const auto& line : Transcript())
            if (line.size() > 3 && line.compare(line.size() - 3, 3, ":10") == 0)
                tens.push_back(line);
        EXPECT_EQ(tens, Calls(row.want, 10)) << row.order;
        EXPECT_EQ(tqkit::Count("element:S", "OrderBlocks(3)"), 1u) << row.order;
        // The item's GenerateCode is its part in the block order.
        EXPECT_EQ(tqkit::Count("element:I1", "GenerateCode(3)"), 1u) << row.order;
    }
}

// The items' part in the block order goes from item to item until one fails; the run goes on.
TEST_F(CodeGenPasses, AnItemsFailingBlockOrderEndsTheItemsWalkNotTheRun)
{
    CodeGenItem& first = AddCodeGenItem("I1");
    ASSERT_TRUE(first.control);
    AddCodeGenItem("I2");
    Place("A", 0);
    Place("B", 0);
    for (const HRESULT answer : {S_OK, S_FALSE, E_FAIL}) {
        first.control->SetResult("GenerateCode", answer);
        tqkit::ClearCalls();
        RecipeHolder made;
        EXPECT_EQ(Generate(&made.recipe), S_OK) << answer;
        EXPECT_EQ(tqkit::Count("element:I1", "GenerateCode(2)"), 1u) << answer;
        EXPECT_EQ(tqkit::Count("element:I2", "GenerateCode(2)"), FAILED(answer) ? 0u : 1u) << answer;
        EXPECT_EQ(tqkit::Count("A", "GenerateCode(2)"), 1u) << answer;
        EXPECT_EQ(tqkit::Count("B", "GenerateCode(2)"), 1u) << answer;
    }
}

TEST_F(CodeGenPasses, ClustersAreTheIdsPresentInAscendingOrder)
{
    CodeGenItem& item = AddCodeGenItem("I1");
    ASSERT_TRUE(item.control);
    ASSERT_EQ(item.control->SetPhaseAction(8, "cluster"), S_OK);
    Place("A", 0xFFFFFFFF);
    Place("B", 3);
    Place("C", 3);
    RecipeHolder made;
    ASSERT_EQ(Generate(&made.recipe), S_OK);
    Lines clusters;
    for (const auto& call : Of("element:I1"))
        if (call.compare(0, 8, "Cluster(") == 0)
            clusters.push_back(call);
    EXPECT_EQ(clusters, (Lines{"Cluster(3)", "Cluster(4294967295)"}));
}

TEST_F(CodeGenPasses, CircularStageDependenciesFailTheRunNamingTheBlocks)
{
    CvxwEBlock* a = Place("A", 0);
    CvxwEBlock* b = Place("B", 0);
    Place("C", 0);
    // The framework refuses to close the circle; a stored project can still hold one.
    Depend(b, kvxwStageCommitDevices, a, kvxwStageExecute);
    CtqComPtr<IvxwExecutionEvent> closing;
    ASSERT_EQ(b->GetStageCompleteExecutionEvent(kvxwStageExecute, &closing), S_OK);
    a->m_StageDependencies[kvxwStageCommitDevices - 1][closing] = true;
    RecipeHolder made;
    EXPECT_EQ(Generate(&made.recipe), E_FAIL);
    EXPECT_EQ(made.recipe, nullptr);
    bool named = false;
    for (const tq::wstring& line : Reports())
        if (line.find(u"Circular stage dependencies") != tq::wstring::npos &&
            line.find(a->GetDebugName()) != tq::wstring::npos && line.find(b->GetDebugName()) != tq::wstring::npos)
            named = true;
    EXPECT_TRUE(named);
    EXPECT_EQ(tqkit::Count("C", "GenerateCode(2)"), 1u);
    EXPECT_FALSE(task->IsGeneratingCode());
    a->ClearExecutionStageDependencies();
    b->ClearExecutionStageDependencies();
    // The next run starts normally.
    RecipeHolder next;
    EXPECT_EQ(Generate(&next.recipe), S_OK);
}

TEST_F(CodeGenPasses, AControllerInsideItsOwnLoopIsGeneratedOnce)
{
    CvxwEBlock* loop = Place("L", 0, kNone, 0x1);
    CvxwEBlock* x = Place("X", 0);
    ASSERT_TRUE(x->SetLoopController(loop));
    // As a stored project can leave it: the controller among its own looped blocks.
    {
        CtqSingleLock lock(loop->m_BlockLock);
        loop->m_LoopedBlocks.insert(loop);
    }
    RecipeHolder made;
    EXPECT_EQ(Generate(&made.recipe), S_OK);
    EXPECT_EQ(tqkit::Count("L", "GenerateCode(4)"), 1u);
    EXPECT_EQ(tqkit::Count("L", "GenerateCode(2)"), 1u);
    EXPECT_EQ(tqkit::Count("X", "GenerateCode(2)"), 1u);
    bool reported = false;
    for (const tq::wstring& line : Reports())
        if (line.find(u"inside its own loop") != tq::wstring::npos)
            reported = true;
    EXPECT_TRUE(reported);
    CtqSingleLock lock(loop->m_BlockLock);
    loop->m_LoopedBlocks.erase(loop);
}

}  // namespace
