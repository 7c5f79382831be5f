/*
 * Checks who may take the task's lock, how long a second thread waits for it and what happens when
 * it is given back. Enter and Exit must pair on the owning thread or on one that acts for it, and
 * m_CurrentCommandCount holds the nesting depth. The last Exit frees the lock and then delivers
 * the queued hints and the collected element changes, unless a batching transaction still holds
 * the latter back. Waits that must run out are driven by a simulated clock, and results written by
 * helper threads are read after their join.
 */
#include <thread>

#include <tqsim/kernel.h>

#include "common.h"

using namespace taskcore;

namespace {

// One row of the re-entry test: whether the second enter allows re-entry, whether an action
// transaction is open at that time, and whether the enter should succeed.
struct ReentryCase {
    const char* name;
    bool allowReentry;
    bool openCommand;
    bool expected;
};

}  // namespace

TEST_F(TaskCoreTest, OwnerReentersOnlyInsideACommandOrWhenAllowed)
{
    const ReentryCase cases[] = {
        {"no command, not allowed", false, false, false},
        {"no command, allowed", true, false, true},
        {"command open, not allowed", false, true, true},
    };
    for (const ReentryCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Enter());
        if (c.openCommand) {
            ASSERT_TRUE(task->StartActionTransaction(u"Command"));
        }
        // The lock is already held by this thread, so the result depends only on the re-entry
        // rule. Either condition is enough: an open transaction lets the owner in even when the
        // argument forbids it. A refused enter must leave the count at 1.
        EXPECT_EQ(task->DoModifyEnter(false, false, 0, false, true, c.allowReentry, 0, false), c.expected);
        EXPECT_EQ(task->m_CurrentCommandCount.load(), c.expected ? 2u : 1u);
        // Only an enter that succeeded may be matched by an exit. An extra one here would free the
        // lock early and break the IsLocked check below.
        if (c.expected) {
            Exit();
        }
        if (c.openCommand)
            task->EndActionTransaction(true);
        EXPECT_TRUE(task->IsLocked());
        Exit();
        EXPECT_FALSE(task->InCommand());
        EXPECT_EQ(task->m_CurrentCommandCount.load(), 0u);
        EXPECT_EQ(WaitForSingleObject(task->m_LockEvent, 0), WAIT_OBJECT_0) << "the free lock is signalled";
        // The successful wait may have consumed the event's signal. Setting it again lets the next
        // row's Enter find the lock free.
        SetEvent(task->m_LockEvent);
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(TaskCoreTest, SecondThreadTimesOutAfterItsWaitAndLeavesNoTrace)
{
    ASSERT_TRUE(Enter());
    std::atomic<bool> done{false};
    bool result = true;
    DWORD started = 0;
    DWORD ended = 0;
    std::thread other([&] {
        started = GetTickCount();
        result = Enter(250);
        ended = GetTickCount();
        done = true;
    });
    // The stand-in's clock carries the wait to its end without sleeping through it.
    while (!done) {
        tqsim::AdvanceClock(50);
        Sleep(1);
    }
    other.join();
    EXPECT_FALSE(result);
    // Unsigned subtraction gives the right span even if the tick count wraps between the two
    // readings.
    EXPECT_GE(ended - started, 250u);
    {
        // The list of waiting threads is shared, so it is read under its guard. The inner block
        // drops the guard before the task is called again. A waiter that gave up must have removed
        // itself.
        CtqSingleLock guard(task->m_LockGuard);
        EXPECT_TRUE(task->m_InModifyEnterThreads.empty());
    }
    EXPECT_TRUE(task->IsLocked()) << "the owner keeps the lock";
    Exit();
    // Free again, the other thread gets it at once.
    std::thread again([&] {
        // A time-out of 0 succeeds only if the lock is free at that moment. The exit is made on
        // this same thread because the lock belongs to the thread that took it.
        result = Enter(0);
        if (result)
            Exit();
    });
    again.join();
    EXPECT_TRUE(result);
}

TEST_F(TaskCoreTest, AnExitByAThreadThatDoesNotOwnTheLockIsRefused)
{
    ASSERT_TRUE(Enter());
    std::thread stranger([&] { task->DoModifyExit(0, 0, true); });
    stranger.join();
    // The refused exit is reported as a failed assertion and changes nothing: the count is still
    // 1, so the owner's own Exit remains necessary.
    EXPECT_TRUE(Reported(u"Assertion Failed - InCommand() && IsLocked() - Command locking is broken."));
    EXPECT_TRUE(task->IsLocked());
    EXPECT_EQ(task->m_CurrentCommandCount.load(), 1u);
    Exit();
    EXPECT_FALSE(task->InCommand());
}

TEST_F(TaskCoreTest, AThreadActingForTheOwnerSharesItsOwnership)
{
    ASSERT_TRUE(Enter());
    uint32_t owner = 0;
    vxwGetCurrentThreadID(&owner);
    bool reentered = false;
    std::thread helper([&] {
        // From here the helper counts as the owner, so its enter with a time-out of 0 is a
        // re-entry and not a wait. It must exit before it drops the borrowed identity, or the exit
        // would come from a stranger and be refused.
        vxwImpersonateThread(owner);
        reentered = Enter(0);
        if (reentered)
            Exit();
        vxwImpersonateThread(0);
    });
    helper.join();
    EXPECT_TRUE(reentered);
    EXPECT_TRUE(task->IsLocked());
    Exit();
}

TEST_F(TaskCoreTest, ChangedElementsBecomeOneHintPerSetAfterTheQueuedHintsOnceTheLockIsFree)
{
    IUnknown* workArea = other.Unknown();  // any object stands for a work area
    block.m_WorkArea = workArea;
    bool freeAtDelivery = true;
    // The flag is combined over all deliveries, so a single hint delivered inside the command
    // turns it false for good.
    listener.m_Reaction = [&](CvxwUpdateHint*) { freeAtDelivery = freeAtDelivery && !task->InCommand(); };

    ASSERT_TRUE(Enter());
    auto queued = Marked();
    queued->m_CustomNoticeId = tq::MakeGuid("1C5D0E9A-2B3F-4A11-9C21-7E4D2A6B8F01");
    task->SendUpdateHint(queued);
    task->AddChangedElement2(block.Unknown());
    task->AddChangedElement2(block.Base());  // the same object through another interface
    // Three calls leave two entries: block counts once despite its two interfaces, and other is
    // the second. The data element goes to a separate set and therefore into a separate hint.
    task->AddChangedElement2(other.Unknown());
    task->AddChangedElement(data.Unknown());
    EXPECT_TRUE(listener.Hints().empty()) << "nothing is delivered while the command is open";
    Exit();

    const auto hints = listener.Hints();
    ASSERT_EQ(hints.size(), 3u);
    EXPECT_EQ(hints[0].get(), queued.get());
    EXPECT_EQ(hints[1]->m_ChangedDataElements.size(), 1u);
    EXPECT_EQ(hints[1]->m_ChangedDataElements.begin()->get(), data.Base());
    EXPECT_TRUE(hints[1]->m_ChangedElements.empty());
    EXPECT_EQ(hints[2]->m_ChangedElements.size(), 2u);
    EXPECT_TRUE(hints[2]->m_ChangedDataElements.empty());
    EXPECT_TRUE(freeAtDelivery);
    // The sets must be emptied once they are sent, or the next command, which changes nothing,
    // would announce the same elements again.
    EXPECT_TRUE(task->m_ChangedElements.empty());
    EXPECT_TRUE(task->m_ChangedDataElements.empty());

    // A command without changes raises no element hint.
    ASSERT_TRUE(Enter());
    Exit();
    EXPECT_EQ(listener.Hints().size(), 3u);
}

TEST_F(TaskCoreTest, ABatchingTransactionHoldsTheEndOfCommandWorkUntilItEnds)
{
    ASSERT_TRUE(Enter());
    task->DoStartTransaction(u"Batch", 0, 1, nullptr);
    task->AddChangedElement2(element.Unknown());
    // The lock is released here although the transaction stays open, so a transaction may outlast
    // the command that started it.
    Exit();
    EXPECT_FALSE(task->InCommand());
    EXPECT_EQ(task->m_ChangedElements.size(), 1u) << "collected elements wait for the transaction";

    ASSERT_TRUE(Enter());
    // Starts as true so that the false written by DoEndTransaction can be seen. The collected
    // element is announced in this second command, not in the one that changed it.
    bool wasCommand = true;
    task->DoEndTransaction(&wasCommand, false, false);
    EXPECT_FALSE(wasCommand);
    Exit();
    EXPECT_TRUE(task->m_ChangedElements.empty());
    size_t elementHints = 0;
    for (const auto& hint : listener.Hints())
        elementHints += hint->m_ChangedElements.size();
    EXPECT_EQ(elementHints, 1u);
}

TEST_F(TaskCoreTest, EnteringWithResetClearsTheErrorStateAndAnnouncesIt)
{
    task->m_ErrorState->m_Phase = 3;
    task->m_ErrorState->m_Code = 0x80040103;
    task->m_ErrorState->m_Message.message = SysAllocString(u"Broken");
    // The first two arguments, false in the fixture's Enter, ask for the reset here. The stored
    // phase goes from 3 to 0, the message is dropped and the severity returns to 1.
    ASSERT_TRUE(task->DoModifyEnter(true, true, INFINITE, false, true, true, 0, false));
    Exit();
    EXPECT_EQ(task->m_ErrorState->m_Phase, 0u);
    EXPECT_EQ(task->m_ErrorState->m_Message.message, nullptr);
    EXPECT_EQ(task->m_ErrorState->m_Message.severity, 1u);
    size_t errorHints = 0;
    for (const auto& hint : listener.Hints())
        errorHints += hint->m_ErrorStateChanged && hint->m_ErrorCode == 0 && hint->m_ErrorMessage.severity == 1;
    EXPECT_EQ(errorHints, 1u);

    // With no error stored, or a filter that does not match, nothing changes and nothing is sent.
    task->m_ErrorState->m_Phase = 3;
    // A filter of 2 does not match the stored phase 3. That still counts as success, and the state
    // stays as it was.
    EXPECT_EQ(task->ClearErrorState(2, &GUID_NULL, 0), S_OK);
    EXPECT_EQ(task->m_ErrorState->m_Phase, 3u);
    task->m_ErrorState->m_Phase = 0;
    // With phase 0 there is no error to reset, so the call succeeds without a second hint and the
    // total stays at 1.
    EXPECT_EQ(task->ResetErrorState(), S_OK);
    size_t after = 0;
    for (const auto& hint : listener.Hints())
        after += hint->m_ErrorStateChanged;
    EXPECT_EQ(after, 1u);
}
