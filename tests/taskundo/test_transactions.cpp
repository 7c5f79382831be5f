/*
 * Checks how CvxwActionTransaction scopes gather undoable actions into entries of the task's undo
 * stack. A scope begun while none is open makes one entry of what was added until it ends, even if
 * it ends by an exception; a scope inside it joins that entry, and one without actions leaves
 * nothing. The tests then walk the stack with Undo and Redo and compare its count, its
 * descriptions, the task's flags and a counter that each Counting action raises when done and
 * lowers when undone.
 */
#include <stdexcept>

#include "common.h"

using namespace taskundo;

TEST_F(UndoTest, ANestedUndoableOperationJoinsTheCommandsOneEntry)
{
    {
        CvxwActionTransaction command(task, u"Rename both");
        EXPECT_TRUE(command.Opened());
        // Each rename is an undoable operation of its own; inside the command it opens nothing.
        task->DoSetDescription(&element, u"First", true);
        task->DoSetDescription(&other, u"Second", true);
        CvxwActionTransaction inner(task, u"Inner");
        EXPECT_FALSE(inner.Opened());
    }
    EXPECT_FALSE(task->IsTransactionOpen());
    ASSERT_EQ(task->GetUndoStack()->GetCount(), 1u);
    EXPECT_EQ(task->GetUndoDescription(), u"Rename both");
    task->GetUndoStack()->Undo();
    EXPECT_EQ(element.Name(), u"Step");
    EXPECT_EQ(other.Name(), u"Step");
    task->GetUndoStack()->Redo();
    EXPECT_EQ(element.Name(), u"First");
    EXPECT_EQ(other.Name(), u"Second");
}

TEST_F(UndoTest, AnEmptyTransactionLeavesTheStackAndItsRedoPartAsTheyWere)
{
    int performed = 0;
    Command(u"One", &performed);
    Command(u"Two", &performed);
    task->GetUndoStack()->Undo();
    { CvxwActionTransaction nothing(task, u"Nothing"); }
    EXPECT_EQ(task->GetUndoStack()->GetCount(), 2u);
    EXPECT_EQ(task->GetRedoDescription(), u"Two");
    EXPECT_EQ(task->GetUndoDescription(), u"One");
    // Adding an action performs it, so the counter went 1, 2 and back to 1 with the undo; the
    // empty transaction moved nothing.
    EXPECT_EQ(performed, 1);
}

TEST_F(UndoTest, AddingUndoingAndRedoingMarkTheTaskModified)
{
    int performed = 0;
    // Resets the flag directly, so that each following check proves the step just before it set
    // the flag again.
    const auto clear = [&] { task->m_Modified = false; };
    clear();
    Command(u"One", &performed);
    EXPECT_TRUE(task->IsModified());
    clear();
    task->GetUndoStack()->Undo();
    EXPECT_TRUE(task->IsModified());
    EXPECT_FALSE(task->IsInUndoRedo());
    clear();
    task->GetUndoStack()->Redo();
    EXPECT_TRUE(task->IsModified());
    EXPECT_EQ(performed, 1);
}

TEST_F(UndoTest, AFailureThrownInsideATransactionLeavesNoneOpen)
{
    int performed = 0;
    const auto failing = [&] {
        CvxwActionTransaction transaction(task, u"Failing");
        task->GetCurrentActionStack()->AddAction(new Counting(&performed));
        // Leaves while the transaction is still a local object: its destructor, run by the
        // unwinding, is all that can close it.
        throw std::runtime_error("stream");
    };
    EXPECT_THROW(failing(), std::runtime_error);
    EXPECT_FALSE(task->IsTransactionOpen());
    EXPECT_FALSE(task->m_ActionTransaction.load());
    EXPECT_EQ(task->m_TransactionCounter.load(), 0u);
    EXPECT_EQ(task->GetCurrentActionStack(), task->GetUndoStack());
    // What was added before the failure is the entry of the failed command.
    EXPECT_EQ(task->GetUndoStack()->GetCount(), 1u);
    EXPECT_EQ(task->GetUndoDescription(), u"Failing");

    // The next command opens and closes its own entry.
    {
        CvxwActionTransaction next(task, u"Next");
        EXPECT_TRUE(next.Opened());
        task->GetCurrentActionStack()->AddAction(new Counting(&performed));
    }
    EXPECT_EQ(task->GetUndoStack()->GetCount(), 2u);
    EXPECT_EQ(task->GetUndoDescription(), u"Next");
    EXPECT_EQ(performed, 2);

    // Their hints are delivered when the lock is left: both transaction ends reach the listener.
    Exit();
    // Tells TearDown that the lock is already given up; otherwise it would call Exit a second
    // time.
    locked = false;
    size_t ends = 0;
    for (const auto& hint : listener.Hints())
        ends += hint->m_TransactionEnd ? 1 : 0;
    EXPECT_EQ(ends, 2u);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(UndoTest, TheApplyNestingCountIsLoweredOnEveryWayOut)
{
    const auto failing = [&] {
        CvxwApplyNesting outer(task);
        CvxwApplyNesting inner(task);
        // Unwinding destroys inner and then outer, so the count has to go from 2 over 1 to 0.
        EXPECT_EQ(task->m_ApplyNestingCount, 2u);
        throw std::runtime_error("plug-in");
    };
    EXPECT_THROW(failing(), std::runtime_error);
    EXPECT_EQ(task->m_ApplyNestingCount, 0u);
}
