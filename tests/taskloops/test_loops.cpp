// The task's loop-controller edits with undo over kit blocks: where the controller goes and which
// blocks end up looped for each combination of the two loop flags, undo and redo of the whole
// edit, the same controller set twice, the refusal of a change that would close a circle of
// controllers (directly, through the task interface and in the backward growth of a range), and
// the chain walk of the loop accumulation.
#include <map>

#include "../blockloops/common.h"

using namespace blockloops;

namespace {

class TaskLoopTest : public LoopTest {
protected:
    // Blocks appended in order; a name's flags are looked up in the map (0 when absent).
    void Build(const std::vector<std::string>& names, const std::map<std::string, ULONG>& flags = {})
    {
        for (const std::string& name : names) {
            const auto found = flags.find(name);
            blocks[name] = Add(name.c_str(), found == flags.end() ? 0 : found->second);
        }
    }
    CvxwEBlock* B(const std::string& name) { return blocks.at(name); }
    std::vector<std::string> Order()
    {
        std::vector<std::string> out;
        for (const auto& block : list->m_Blocks)
            out.push_back(tq::ToUtf8(block->GetNameText()));
        return out;
    }
    std::set<std::string> Looped(const std::string& controller)
    {
        std::set<std::string> out;
        for (CvxwEBlock* block : B(controller)->GetLoopedBlocks())
            out.insert(tq::ToUtf8(block->GetNameText()));
        return out;
    }
    // Each block's controller ("" for none), in list order.
    std::vector<std::string> Controllers()
    {
        std::vector<std::string> out;
        for (const auto& block : list->m_Blocks)
            out.push_back(block->m_LoopController ? tq::ToUtf8(block->m_LoopController->GetNameText()) : "");
        return out;
    }
    size_t Entries() { return task->GetUndoStack()->GetCount(); }

    std::map<std::string, CvxwEBlock*> blocks;
};

struct ControllerCase {
    const char* name;
    std::vector<std::string> order;
    ULONG flags;  // the flags of block "C", the controller
    const char* block;
    std::vector<std::string> orderAfter;
    std::set<std::string> looped;
};

void PrintTo(const ControllerCase& c, std::ostream* os)
{
    *os << c.name;
}

const ControllerCase kControllerCases[] = {
    {"AfterRangeStandingBeforeMovesAfterTheRange", {"C", "A", "B"}, kPost, "A", {"A", "C", "B"}, {"A"}},
    {"AfterRangeStandingAfterLoopsEveryBlockBetween", {"A", "B", "D", "C"}, kPost, "A", {"A", "B", "D", "C"},
     {"A", "B", "D"}},
    {"AfterRangeGrowingBackwardLoopsThePrecedingBlocks", {"C", "A", "B"}, kPost | kPre, "B", {"A", "B", "C"},
     {"A", "B"}},
    {"BeforeRangeStandingAfterMovesFirstAndLoopsTheFollowingBlocks", {"A", "B", "C"}, 0, "A", {"C", "A", "B"},
     {"A", "B"}},
    {"BeforeRangeGrowingBackwardStopsAtTheController", {"X", "A", "B", "C"}, kPre, "B", {"X", "A", "C", "B"}, {"B"}},
};

class ControllerCases : public TaskLoopTest, public ::testing::WithParamInterface<ControllerCase> {};

TEST_P(ControllerCases, OneEntryWhoseUndoAndRedoRestoreOrderAndLoops)
{
    const ControllerCase& c = GetParam();
    Build(c.order, {{"C", c.flags}});
    const std::vector<std::string> before = Order();
    const size_t entries = Entries();

    ASSERT_TRUE(task->DoSetLoopController(B(c.block), B("C")));
    EXPECT_EQ(Order(), c.orderAfter);
    EXPECT_EQ(Looped("C"), c.looped);
    EXPECT_EQ(Entries(), entries + 1);
    EXPECT_FALSE(task->IsTransactionOpen());

    task->GetUndoStack()->Undo();
    EXPECT_EQ(Order(), before);
    EXPECT_TRUE(Looped("C").empty());
    EXPECT_EQ(Controllers(), std::vector<std::string>(before.size()));

    task->GetUndoStack()->Redo();
    EXPECT_EQ(Order(), c.orderAfter);
    EXPECT_EQ(Looped("C"), c.looped);
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

INSTANTIATE_TEST_SUITE_P(TaskLoops, ControllerCases, ::testing::ValuesIn(kControllerCases),
                         [](const ::testing::TestParamInfo<ControllerCase>& info) { return info.param.name; });

TEST_F(TaskLoopTest, TheSameControllerTwiceAddsNothing)
{
    Build({"A", "B", "C"}, {{"C", kPost}});
    ASSERT_TRUE(task->DoSetLoopController(B("A"), B("C")));
    const size_t entries = Entries();
    EXPECT_TRUE(task->DoSetLoopController(B("A"), B("C")));
    EXPECT_TRUE(task->DoSetLoopController(B("B"), B("C")));
    EXPECT_EQ(Entries(), entries);
    EXPECT_EQ(Looped("C"), (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(TaskLoopTest, UndoGivesEachBlockItsPreviousController)
{
    Build({"A", "B", "P", "C"}, {{"C", kPost}});
    ASSERT_TRUE(B("A")->SetLoopController(B("P")));
    ASSERT_TRUE(task->DoSetLoopController(B("A"), B("C")));
    EXPECT_EQ(Controllers(), (std::vector<std::string>{"C", "C", "C", ""}));
    task->GetUndoStack()->Undo();
    EXPECT_EQ(Controllers(), (std::vector<std::string>{"P", "", "", ""}));
    EXPECT_EQ(Looped("P"), (std::set<std::string>{"A"}));
}

TEST_F(TaskLoopTest, AChangeThatWouldCloseACircleChangesNothing)
{
    // C loops B; B looping C would close the circle B, C, B.
    Build({"X", "B", "C"}, {{"B", kPost}, {"C", kPost}});
    ASSERT_TRUE(task->DoSetLoopController(B("B"), B("C")));
    const size_t entries = Entries();
    const std::vector<std::string> order = Order();
    const std::vector<std::string> controllers = Controllers();
    tqkit::ClearCalls();

    EXPECT_FALSE(task->DoSetLoopController(B("C"), B("B")));
    EXPECT_FALSE(task->DoSetLoopController(B("B"), B("B")));
    // Through the task interface, for a range that holds the controller's controller.
    IvxwTask12* chain = task->GetTaskInterface();
    EXPECT_EQ(chain->SetLoopController(B("B"), B("X"), B("C")), S_FALSE);
    EXPECT_EQ(chain->SetLoopController(B("B"), B("C"), nullptr), S_FALSE);

    EXPECT_EQ(Entries(), entries);
    EXPECT_FALSE(task->IsTransactionOpen());
    EXPECT_EQ(Order(), order);
    EXPECT_EQ(Controllers(), controllers);
    EXPECT_FALSE(B("C")->IsLoopControlledBy(B("C")));
    EXPECT_FALSE(B("B")->IsLoopControlledBy(B("B")));
}

TEST_F(TaskLoopTest, TheTaskInterfaceLoopsARangeInOneEntry)
{
    Build({"A", "B", "D", "C"}, {{"C", kPost}});
    const size_t entries = Entries();
    IvxwTask12* chain = task->GetTaskInterface();
    EXPECT_EQ(chain->SetLoopController(B("C"), B("A"), B("B")), S_OK);
    EXPECT_EQ(Entries(), entries + 1);
    EXPECT_EQ(Looped("C"), (std::set<std::string>{"A", "B", "D"}));
    EXPECT_EQ(chain->SetLoopController(B("C"), nullptr, nullptr), E_POINTER);
    // No controller: the range is looped by none again.
    EXPECT_EQ(chain->SetLoopController(nullptr, B("A"), B("D")), S_OK);
    EXPECT_TRUE(Looped("C").empty());
}

TEST_F(TaskLoopTest, BackwardGrowthPassesOverTheControllersOwnController)
{
    // P loops C; C grows its range backward from A and would reach P.
    Build({"P", "A", "C"}, {{"C", kPost | kPre}, {"P", kPost}});
    ASSERT_TRUE(B("C")->SetLoopController(B("P")));
    const size_t entries = Entries();
    ASSERT_TRUE(task->DoSetLoopController(B("A"), B("C")));
    EXPECT_EQ(Entries(), entries + 1);
    EXPECT_EQ(Controllers(), (std::vector<std::string>{"", "C", "P"}));
    // The walks over the loops end.
    EXPECT_TRUE(B("P")->LoopsBlock(B("A")));
    EXPECT_FALSE(B("A")->LoopsBlock(B("P")));
    EXPECT_FALSE(B("P")->IsLoopControlledBy(B("P")));
}

TEST_F(TaskLoopTest, AccumulationLoopsTheOutermostBlockOfTheRangeCreatorsChain)
{
    // Q loops R; the data of D accumulates over R's values, so D comes to loop Q (and with it R).
    Build({"R", "Q", "D"}, {{"Q", kPost}, {"D", kPost}});
    ASSERT_TRUE(B("R")->SetLoopController(B("Q")));
    CvxwEData* sum = Output(B("D"), u"Sum");
    CvxwEData* values = Output(B("R"), u"Values");
    ASSERT_TRUE(sum && values);
    ASSERT_EQ(values->GetCreator(), B("R"));
    const size_t entries = Entries();

    task->DoSetLoopAccumulator(sum, nullptr, values);
    EXPECT_EQ(Entries(), entries + 1);
    EXPECT_EQ(Controllers(), (std::vector<std::string>{"Q", "D", ""}));
    EXPECT_EQ(sum->m_AccumulateDataRange, values);

    task->GetUndoStack()->Undo();
    EXPECT_EQ(Controllers(), (std::vector<std::string>{"Q", "", ""}));
    EXPECT_EQ(sum->m_AccumulateDataRange, nullptr);
    // Already in the chain: the walk adds no loop.
    task->GetUndoStack()->Redo();
    task->DoSetLoopAccumulator(sum, nullptr, values);
    EXPECT_EQ(Controllers(), (std::vector<std::string>{"Q", "D", ""}));
}

TEST_F(TaskLoopTest, TheTaskInterfaceSetsAnAccumulationAndRefusesWrongArguments)
{
    Build({"R", "D"}, {{"D", kPost}});
    CvxwEData* sum = Output(B("D"), u"Sum");
    CvxwEData* values = Output(B("R"), u"Values");
    ASSERT_TRUE(sum && values);
    IvxwTask12* chain = task->GetTaskInterface();
    const size_t entries = Entries();
    EXPECT_EQ(chain->SetLoopAccumulator(static_cast<IvxwEData*>(sum), nullptr, static_cast<IvxwEData*>(values)), S_OK);
    EXPECT_EQ(Entries(), entries + 1);
    EXPECT_EQ(sum->m_AccumulateDataRange, values);
    EXPECT_EQ(Controllers(), (std::vector<std::string>{"D", ""}));

    EXPECT_EQ(chain->SetLoopAccumulator(nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(chain->SetLoopingParameter(B("D"), nullptr, nullptr), E_POINTER);
    // A block is no programmatic parameter.
    EXPECT_EQ(chain->SetLoopingParameter(B("D"), nullptr, static_cast<IvxwEBlock*>(B("R"))), E_INVALIDARG);
    EXPECT_EQ(Entries(), entries + 1);
}

}  // namespace

TEST_F(TaskLoopTest, ABlockAsksForItsControllerAsOneUndoEntry)
{
    Build({"A", "B", "C"}, {{"C", kPost}});
    const size_t entries = Entries();
    IvxwEBlock2* a = B("A");
    EXPECT_EQ(a->SetLoopControllerUndoable(B("C")), S_OK);
    // A controller standing after the block loops every block in between.
    EXPECT_EQ(Controllers(), (std::vector<std::string>{"C", "C", ""}));
    EXPECT_EQ(Entries(), entries + 1);
    EXPECT_FALSE(task->IsTransactionOpen());
    task->GetUndoStack()->Undo();
    EXPECT_EQ(Controllers(), (std::vector<std::string>{"", "", ""}));
    // A change the task refuses (a block looping itself) is no failure of the call.
    EXPECT_EQ(a->SetLoopControllerUndoable(B("A")), S_OK);
    EXPECT_EQ(Controllers(), (std::vector<std::string>{"", "", ""}));
}
