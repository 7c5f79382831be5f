/*
 * Exercises an undo stack by the traces its actions leave. TestAction writes each Do call and its
 * own destruction into a Journal, and the tests compare those lists with the order they expect.
 * Added actions belong to the stack, which deletes them when they are trimmed, cut off with the
 * redo part or cleared. CtqAggregateAction is an action and a stack in one, so it can be nested or
 * be the target of a move. The generic actions are checked by their effect on an owner object
 * instead.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tqundo/tqaction.h>

namespace {

// Records what was done and undone, and which actions were destroyed.
struct Journal {
    std::vector<std::string> log;
    std::vector<std::string> destroyed;
};

// Keeps the journal by reference and writes to it from its destructor, so the journal must outlive
// the stack that owns the action. A fixture member does, as the stacks are locals of the test
// body.
class TestAction : public CtqAction {
public:
    TestAction(Journal& journal, const std::string& name) : CtqAction(tq::FromUtf8(name)), m_Journal(journal), m_Name(name) {}
    ~TestAction() override { m_Journal.destroyed.push_back(m_Name); }
    void Do(bool redo) override { m_Journal.log.push_back((redo ? "do " : "undo ") + m_Name); }

private:
    Journal& m_Journal;
    std::string m_Name;
};

class ActionStackTest : public ::testing::Test {
protected:
    // Hands out a raw pointer; the stack it is added to becomes the owner.
    TestAction* Make(const std::string& name) { return new TestAction(journal, name); }
    Journal journal;
};

TEST_F(ActionStackTest, ANewStackHasNothingToUndoOrRedo)
{
    CtqActionStack stack;
    EXPECT_FALSE(stack.CanUndo());
    EXPECT_FALSE(stack.CanRedo());
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetUndoName(), u"");
    EXPECT_EQ(stack.GetRedoName(), u"");
    // With nothing to do, the moves change nothing.
    stack.Undo();
    stack.Redo();
    stack.UndoAll();
    stack.RedoAll();
    EXPECT_TRUE(journal.log.empty());
    EXPECT_FALSE(stack.CanUndo());
}

TEST_F(ActionStackTest, AddingPerformsAnActionOnlyWhenItIsNotDone)
{
    CtqActionStack stack;
    stack.AddAction(Make("a"));
    TestAction* b = Make("b");
    b->SetDoneFlag(true);  // already made by the caller
    stack.AddAction(b);
    EXPECT_EQ(journal.log, (std::vector<std::string>{"do a"}));
    EXPECT_TRUE(stack.CanUndo());
    EXPECT_FALSE(stack.CanRedo());
    EXPECT_EQ(stack.GetUndoName(), u"b");

    stack.Undo();
    EXPECT_EQ(stack.GetUndoName(), u"a");
    EXPECT_EQ(stack.GetRedoName(), u"b");
    stack.Redo();
    stack.Redo();  // nothing more to redo
    EXPECT_EQ(journal.log, (std::vector<std::string>{"do a", "undo b", "do b"}));
}

TEST_F(ActionStackTest, AddingAfterAnUndoDiscardsTheRedoPartFirst)
{
    CtqActionStack stack;
    stack.AddAction(Make("a"));
    stack.AddAction(Make("b"));
    stack.Undo();
    stack.AddAction(Make("c"));
    EXPECT_EQ(journal.destroyed, (std::vector<std::string>{"b"}));
    EXPECT_EQ(journal.log, (std::vector<std::string>{"do a", "do b", "undo b", "do c"}));
    EXPECT_EQ(stack.GetCount(), 2u);
    EXPECT_FALSE(stack.CanRedo());
}

TEST_F(ActionStackTest, DepthLimitTrimsTheOldest)
{
    CtqActionStack stack;
    stack.SetMaxDepth(25);
    for (int i = 0; i < 26; ++i)
        stack.AddAction(Make(std::to_string(i)));
    EXPECT_EQ(journal.destroyed, (std::vector<std::string>{"0"}));
    EXPECT_EQ(stack.GetCount(), 25u);
    int undone = 0;
    while (stack.CanUndo()) {
        stack.Undo();
        ++undone;
    }
    EXPECT_EQ(undone, 25);
    EXPECT_EQ(stack.GetRedoName(), u"1");

    CtqActionStack unlimited;  // depth 0: never trimmed
    for (int i = 0; i < 100; ++i)
        unlimited.AddAction(Make("u"));
    EXPECT_EQ(unlimited.GetCount(), 100u);
}

TEST_F(ActionStackTest, TrimmingNeverLeavesThePositionOnADeletedAction)
{
    CtqActionStack stack;
    for (const char* n : {"a", "b", "c", "d"})
        stack.AddAction(Make(n));
    stack.UndoAll();  // every action undone: the position is at the first
    // Lowering the limit trims at once, from the oldest end, although the actions there are
    // undone. a and b go, and the position that stood at a has to move on to c, or RedoAll would
    // start at a deleted action.
    stack.SetMaxDepth(2);
    EXPECT_EQ(stack.GetCount(), 2u);
    EXPECT_EQ(stack.GetRedoName(), u"c");
    EXPECT_FALSE(stack.CanUndo());
    journal.log.clear();
    stack.RedoAll();
    EXPECT_EQ(journal.log, (std::vector<std::string>{"do c", "do d"}));
}

TEST_F(ActionStackTest, UndoAllRevertsNewestFirstAndRedoAllReplaysInOrder)
{
    CtqActionStack stack;
    for (const char* n : {"a", "b", "c"})
        stack.AddAction(Make(n));
    journal.log.clear();
    stack.UndoAll();
    EXPECT_EQ(journal.log, (std::vector<std::string>{"undo c", "undo b", "undo a"}));
    stack.RedoAll();
    EXPECT_EQ(journal.log, (std::vector<std::string>{"undo c", "undo b", "undo a", "do a", "do b", "do c"}));
    stack.Clear();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(journal.destroyed.size(), 3u);
}

TEST_F(ActionStackTest, AnAggregateReplaysInOrderAndRevertsInReverse)
{
    CtqActionStack stack;
    auto* group = new CtqAggregateAction(u"group");
    for (const char* n : {"A", "B", "C"})
        group->AddAction(Make(n));  // not done yet: only appended
    EXPECT_TRUE(journal.log.empty());
    // The group is not done, so the stack performs it now, which performs its children. Adding
    // them to the group before did not.
    stack.AddAction(group);
    EXPECT_EQ(journal.log, (std::vector<std::string>{"do A", "do B", "do C"}));
    journal.log.clear();
    stack.Undo();
    EXPECT_EQ(journal.log, (std::vector<std::string>{"undo C", "undo B", "undo A"}));
    journal.log.clear();
    stack.Redo();
    EXPECT_EQ(journal.log, (std::vector<std::string>{"do A", "do B", "do C"}));
    EXPECT_EQ(stack.GetUndoName(), u"group");
}

TEST_F(ActionStackTest, AChildAddedToADoneAggregateIsPerformedAtOnce)
{
    // A transaction marks its aggregate done when it opens it.
    auto* transaction = new CtqAggregateAction(u"edit");
    // Sets the mark without performing anything. It decides two later steps: a child added now is
    // performed at once, and the stack, finding the aggregate done, does not perform x a second
    // time.
    transaction->SetDoneFlag(true);
    transaction->AddAction(Make("x"));
    EXPECT_EQ(journal.log, (std::vector<std::string>{"do x"}));
    CtqActionStack stack;
    stack.AddAction(transaction);
    EXPECT_EQ(journal.log.size(), 1u);
    stack.Undo();
    EXPECT_EQ(journal.log.back(), "undo x");
}

TEST_F(ActionStackTest, IsLastActionLooksIntoNestedAggregates)
{
    CtqActionStack stack;
    stack.AddAction(Make("first"));
    auto* outer = new CtqAggregateAction(u"outer");
    auto* inner = new CtqAggregateAction(u"inner");
    TestAction* x = Make("x");
    inner->AddAction(x);
    outer->AddAction(inner);
    stack.AddAction(outer);
    // The search goes down the levels: x is last in inner, inner is last in outer, and outer is
    // last in the stack.
    EXPECT_TRUE(stack.IsLastAction(x));
    EXPECT_TRUE(stack.IsLastAction(outer));
    EXPECT_TRUE(stack.ContainsAction(x));
    stack.Undo();
    EXPECT_FALSE(stack.IsLastAction(x));  // something can be redone
    EXPECT_TRUE(stack.ContainsAction(x));
    EXPECT_FALSE(CtqActionStack().IsLastAction(x));
}

TEST_F(ActionStackTest, MovingActionsToAnotherStackKeepsTheirOrder)
{
    CtqActionStack stack;
    std::vector<TestAction*> actions;
    for (const char* n : {"1", "2", "3", "4", "5"}) {
        actions.push_back(Make(n));
        stack.AddAction(actions.back());
    }
    CtqAggregateAction target(u"target");
    target.SetDoneFlag(true);
    // The named action stays: 4 and 5 move, 1 to 3 remain. MoveActionsFrom below takes the named
    // one along, so it moves 2 and 3, leaving 1 here and 2 + 2 = 4 in the target.
    ASSERT_TRUE(stack.MoveActionsAfter(actions[2], &target));
    EXPECT_EQ(stack.GetCount(), 3u);
    EXPECT_EQ(stack.GetUndoName(), u"3");
    EXPECT_EQ(target.GetCount(), 2u);
    EXPECT_TRUE(journal.destroyed.empty());
    journal.log.clear();
    target.UndoAll();  // moved actions count as done in the target
    EXPECT_EQ(journal.log, (std::vector<std::string>{"undo 5", "undo 4"}));

    ASSERT_TRUE(stack.MoveActionsFrom(actions[1], &target));
    EXPECT_EQ(stack.GetCount(), 1u);
    EXPECT_EQ(target.GetCount(), 4u);
    EXPECT_EQ(target.GetRedoName(), u"4");  // the target's position did not move
}

TEST_F(ActionStackTest, MovingWithoutATargetDeletesTheRemovedActions)
{
    CtqActionStack stack;
    std::vector<TestAction*> actions;
    for (const char* n : {"1", "2", "3", "4", "5"}) {
        actions.push_back(Make(n));
        stack.AddAction(actions.back());
    }
    ASSERT_TRUE(stack.MoveActionsAfter(actions[2], nullptr));
    EXPECT_EQ(journal.destroyed, (std::vector<std::string>{"4", "5"}));
    EXPECT_EQ(stack.GetCount(), 3u);
    EXPECT_FALSE(stack.CanRedo());
    EXPECT_EQ(stack.GetUndoName(), u"3");

    // An unknown action: false, and the redo part is discarded all the same.
    stack.Undo();
    // The Undo above made 3 the redo part, so 3 is deleted although the search fails. This action
    // is a local, so its own entry in the journal comes after the checks.
    TestAction stranger(journal, "stranger");
    EXPECT_FALSE(stack.MoveActionsFrom(&stranger, nullptr));
    EXPECT_EQ(journal.destroyed, (std::vector<std::string>{"4", "5", "3"}));
    EXPECT_FALSE(stack.CanRedo());
}

TEST_F(ActionStackTest, SetDoneActsOnlyOnAChangeAndSetDoneFlagNever)
{
    TestAction a(journal, "a");
    a.SetDoneFlag(true);
    a.SetDone(true);
    EXPECT_TRUE(journal.log.empty());
    // The one real change, from done to not done, and so the one call of Do. The flag set
    // afterwards goes back to done without a log entry.
    a.SetDone(false);
    a.SetDoneFlag(true);
    EXPECT_EQ(journal.log, (std::vector<std::string>{"undo a"}));
}

TEST_F(ActionStackTest, AnActionMayUseItsStackWhileItIsPerformed)
{
    struct Reentrant : CtqAction {
        CtqActionStack* stack;
        bool sawUndo = false;
        explicit Reentrant(CtqActionStack* s) : stack(s) {}
        // Asks the stack from inside the call. On adding, the answer is true, so the stack has
        // already moved its position past the action; on Undo it is false, so the position moves
        // back before Do runs.
        void Do(bool) override { sawUndo = stack->CanUndo(); }
    };
    CtqActionStack stack;
    auto* r = new Reentrant(&stack);
    stack.AddAction(r);
    EXPECT_TRUE(r->sawUndo);
    stack.Undo();
    EXPECT_FALSE(r->sawUndo);
}

// An owner whose members are the do and undo bodies.
struct Owner {
    struct NameInfo {
        std::string name;
    };
    struct ToggleInfo {
        bool add = true;  // the record carries its direction and flips it on every call
    };
    void SetName(NameInfo& info) { name = info.name; }
    // Takes no direction from the caller, so do and undo calls must alternate: the first adds 1
    // and turns add to false, the next subtracts 1 and turns it back.
    void Toggle(ToggleInfo& info)
    {
        count += info.add ? 1 : -1;
        info.add = !info.add;
    }
    std::string name = "old";
    int count = 0;
};

struct CountedInfo {
    static int& Live()
    {
        static int n = 0;
        return n;
    }
    // Copies are not counted in but are counted out, so records have to be passed by pointer or
    // reference for the number of live ones to stay right.
    CountedInfo() { ++Live(); }
    ~CountedInfo() { --Live(); }
    std::string name;
};

struct CountedOwner {
    void Set(CountedInfo& info) { name = info.name; }
    std::string name;
};

TEST(GenericActions, CallTheOwnerWithTheirInfo)
{
    Owner owner;
    CtqActionStack stack;
    // The first record goes to SetName on do, the second on undo. The action is given a pointer to
    // owner, so owner is declared ahead of the stack and outlives it.
    stack.AddAction(new CtqGenericAction<Owner, Owner::NameInfo>(u"rename", {"new"}, {"old"}, &owner, &Owner::SetName));
    EXPECT_EQ(owner.name, "new");
    stack.Undo();
    EXPECT_EQ(owner.name, "old");

    // One record serves both directions here, so the same Toggle takes count from 0 to 1, back to
    // 0 and to 1 again.
    stack.AddAction(new CtqGenericActionSingleDataPtr<Owner, Owner::ToggleInfo>(u"add", new Owner::ToggleInfo, &owner,
                                                                                &Owner::Toggle));
    EXPECT_EQ(owner.count, 1);
    stack.Undo();
    EXPECT_EQ(owner.count, 0);
    stack.Redo();
    EXPECT_EQ(owner.count, 1);

    Owner::ToggleInfo plain;
    CtqGenericActionSingleData<Owner, Owner::ToggleInfo> single(u"", plain, &owner, &Owner::Toggle);
    // Works without a stack: SetDone performs the action because it was not done, and count goes
    // from 1 to 2.
    single.SetDone(true);
    EXPECT_EQ(owner.count, 2);
}

TEST(GenericActions, OwningFormsDeleteTheirRecords)
{
    CountedOwner owner;
    {
        CtqActionStack stack;
        auto* doInfo = new CountedInfo;
        doInfo->name = "new";
        auto* undoInfo = new CountedInfo;
        undoInfo->name = "old";
        stack.AddAction(new CtqGenericActionPtr<CountedOwner, CountedInfo>(u"", doInfo, undoInfo, &owner, &CountedOwner::Set));
        EXPECT_EQ(owner.name, "new");
        stack.Undo();
        EXPECT_EQ(owner.name, "old");
        // Adding cuts off the undone action, which deletes both its records: of the three alive
        // during the call one is left.
        stack.AddAction(new CtqGenericActionSingleDataPtr<CountedOwner, CountedInfo>(u"", new CountedInfo, &owner,
                                                                                      &CountedOwner::Set));
        EXPECT_EQ(CountedInfo::Live(), 1);  // the undone pair went with the redo part
    }
    // The end of the inner scope destroyed the stack, and with it the last action and its record.
    EXPECT_EQ(CountedInfo::Live(), 0);
}

}  // namespace
