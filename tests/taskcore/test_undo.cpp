/*
 * Drives the task's undo stack through renames, action transactions and a small counting action,
 * then checks which notices reach the host. Adding an action performs it at once; the open
 * transaction collects such actions, and its end turns them into one undo entry, reverts them or
 * leaves nothing if there were none. Code that works on the stack directly does so between Enter
 * and Exit, while SetDescription is called without them.
 */
#include "common.h"

using namespace taskcore;

namespace {

// Counts its performances and records whether the task was undoing or redoing meanwhile.
class CountingAction : public CtqAction {
public:
    // The counter belongs to the test and is only pointed to, so it must exist whenever the action
    // is performed or undone. The test does not delete its actions after AddAction.
    CountingAction(CvxwTask* task, int* performed, const tq::wstring& description = u"Count")
        : CtqAction(description), m_Task(task), m_Performed(performed)
    {
    }
    void Do(bool redo) override
    {
        *m_Performed += redo ? 1 : -1;
        m_SawUndoRedo = m_Task->IsInUndoRedo();
    }
    CvxwTask* m_Task;
    int* m_Performed;
    // Static because the test keeps no pointer to the actions it adds. It holds the state seen by
    // the latest performance only.
    static bool m_SawUndoRedo;
};
bool CountingAction::m_SawUndoRedo = false;

}  // namespace

TEST_F(TaskCoreTest, RenameIsOneUndoEntryThatUndoesAndRedoes)
{
    // A null text is taken as an empty name. The element starts as "Step", so this is a real
    // change and makes the first of the two undo entries.
    ASSERT_EQ(task->SetDescription(&element, nullptr), S_OK);  // "" differs from "Step"
    EXPECT_EQ(element.Name(), u"");
    CtqComPtr<IUnknown> keep;
    BSTR text = SysAllocString(u"Acquire");
    ASSERT_EQ(task->SetDescription(&element, text), S_OK);
    SysFreeString(text);
    EXPECT_EQ(element.Name(), u"Acquire");
    EXPECT_EQ(element.m_UserRenames, 2);
    EXPECT_EQ(task->GetUndoStack()->GetCount(), 2u);
    EXPECT_EQ(task->GetUndoDescription(), u"Rename");
    EXPECT_TRUE(task->IsModified());

    // The same text again changes nothing and leaves no entry.
    ASSERT_TRUE(Enter());
    task->DoSetDescription(&element, u"Acquire", true);
    Exit();
    EXPECT_EQ(task->GetUndoStack()->GetCount(), 2u);

    ASSERT_TRUE(Enter());
    task->GetUndoStack()->Undo();
    EXPECT_EQ(element.Name(), u"");
    EXPECT_EQ(task->GetRedoDescription(), u"Rename");
    task->GetUndoStack()->Redo();
    EXPECT_EQ(element.Name(), u"Acquire");
    // The last argument chooses the setter: false uses the plain one, counted in m_PlainSets, and
    // true the one counted in m_UserRenames. The action has to remember the choice, so its undo
    // raises the plain count from 1 to 2.
    task->DoSetDescription(&element, u"Plain", false);
    EXPECT_EQ(element.m_PlainSets, 1);
    task->GetUndoStack()->Undo();
    EXPECT_EQ(element.m_PlainSets, 2) << "the undo uses the setter the rename used";
    EXPECT_EQ(element.Name(), u"Acquire");
    Exit();
    EXPECT_TRUE(Problems().empty());
}

TEST_F(TaskCoreTest, TransactionsFoldIntoOneEntryAndEmptyOnesLeaveNone)
{
    int performed = 0;
    ASSERT_TRUE(Enter());
    ASSERT_TRUE(task->StartActionTransaction(u"Outer"));
    task->GetCurrentActionStack()->AddAction(new CountingAction(task, &performed));
    // A result of false means that no new transaction was opened, so the single
    // EndActionTransaction below closes the outer one. Both actions end up in one entry.
    EXPECT_FALSE(task->StartActionTransaction(u"Inner")) << "the open transaction takes the inner actions";
    task->GetCurrentActionStack()->AddAction(new CountingAction(task, &performed));
    task->EndActionTransaction(true);
    EXPECT_EQ(performed, 2);
    EXPECT_EQ(task->GetUndoStack()->GetCount(), 1u);
    EXPECT_EQ(task->GetCurrentActionStack(), task->GetUndoStack());

    // Undo one entry, then an empty transaction: the redo part stays.
    task->GetUndoStack()->Undo();
    // One undo takes back both actions of the entry, 2 down to 0. The entry itself stays on the
    // stack for redo, which is why the count is still 1 further down.
    EXPECT_EQ(performed, 0);
    EXPECT_TRUE(CountingAction::m_SawUndoRedo);
    EXPECT_FALSE(task->IsInUndoRedo());
    ASSERT_TRUE(task->StartActionTransaction(u"Nothing"));
    task->EndActionTransaction(true);
    EXPECT_TRUE(task->GetUndoStack()->CanRedo());
    EXPECT_EQ(task->GetUndoStack()->GetCount(), 1u);

    // A reverted transaction undoes its actions and leaves nothing.
    task->DoStartTransaction(u"Reverted", 1, 1, nullptr);
    task->GetCurrentActionStack()->AddAction(new CountingAction(task, &performed));
    EXPECT_EQ(performed, 1);
    bool wasCommand = false;
    // The last argument asks for the revert: the action added above brought the counter to 1 and
    // its undo brings it back to 0. The entry undone earlier can still be redone.
    task->DoEndTransaction(&wasCommand, false, true);
    EXPECT_TRUE(wasCommand);
    EXPECT_EQ(performed, 0);
    EXPECT_TRUE(task->GetUndoStack()->CanRedo());
    Exit();
}

TEST_F(TaskCoreTest, TheStackKeepsTwentyFiveEntries)
{
    int performed = 0;
    ASSERT_TRUE(Enter());
    // Entries 0 to 25 are one more than the stack holds, so entry 0 is dropped. Its action is
    // never undone: 26 performances less 25 undos leave the counter at 1.
    for (int i = 0; i < 26; ++i) {
        // The entry is the transaction's aggregate: its name is what undo shows.
        ASSERT_TRUE(task->StartActionTransaction(u"Entry " + tq::FromUtf8(std::to_string(i)) + u"\nhelp text"));
        task->GetCurrentActionStack()->AddAction(new CountingAction(task, &performed));
        task->EndActionTransaction(true);
    }
    EXPECT_EQ(task->GetUndoStack()->GetCount(), 25u);
    EXPECT_EQ(task->GetUndoDescription(), u"Entry 25") << "the first line only";
    int undone = 0;
    while (task->GetUndoStack()->CanUndo()) {
        task->GetUndoStack()->Undo();
        ++undone;
    }
    EXPECT_EQ(undone, 25);
    EXPECT_EQ(performed, 1) << "the oldest entry was deleted, not undone";
    Exit();
}

TEST_F(TaskCoreTest, MarkingModifiedTellsTheHostOnce)
{
    // Notices may already have been sent before this point, so the checks count from here instead
    // of from zero.
    const size_t before = task->HostNotifications().size();
    task->SetModified();
    // The task is already marked as modified, so this second call sends no further notice.
    task->SetModified();
    auto notices = task->HostNotifications();
    ASSERT_EQ(notices.size(), before + 1);
    EXPECT_EQ(notices.back(), 512u | 0x800u);

    // A command's end sends the structure flag its action transaction left pending.
    ASSERT_TRUE(Enter());
    ASSERT_TRUE(task->StartActionTransaction(u"Nothing"));
    // No notice is expected at this call itself. The flag waits for the Exit below, which sends it
    // as the second notice.
    task->EndActionTransaction(false);
    Exit();
    notices = task->HostNotifications();
    ASSERT_EQ(notices.size(), before + 2);
    EXPECT_EQ(notices.back(), 0x400u | 0x800u);
    EXPECT_EQ(task->NotifyHostChanged(0), S_OK);
    EXPECT_EQ(task->HostNotifications().size(), before + 2) << "nothing to send, nothing sent";
}
