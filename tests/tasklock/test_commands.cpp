// The end of a command on one thread: what reaches the listeners and the engine, transactions,
// and that a failed hint creation gives everything back.
#include <cstdlib>
#include <new>

#include <tq/hresult.h>
#include <tqundo/tqaction.h>

#include "common.h"

using namespace tasklock;

namespace {

// Fails the next allocation of exactly the armed size on the arming thread: the update hint's
// creation fails as it does when memory runs out.
thread_local size_t t_FailSize = 0;

}  // namespace

// The replacement pair: malloc and free behind new and delete, as the compiler cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
__attribute__((visibility("default"))) void* operator new(size_t size)
{
    // The armed size is cleared before the throw, so one arming fails one allocation and the next
    // request of the same size succeeds. The match is exact: a request of another size leaves the
    // arming in place, and as the variable is thread-local, other threads are not affected.
    if (t_FailSize != 0 && size == t_FailSize) {
        t_FailSize = 0;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhausted memory, so a request for 0 bytes
    // asks for 1.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
__attribute__((visibility("default"))) void operator delete(void* p) noexcept
{
    std::free(p);
}
// Both forms end in free, as each block from the operator new above came from malloc. The size is
// not needed for that.
__attribute__((visibility("default"))) void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

void FailNextHintCreation()
{
    // The size is that of the complete COM object, not of CvxwUpdateHint alone, because operator
    // new compares it with the whole request. Call this on the thread that will create the hint,
    // and set t_FailSize back to 0 afterwards, or a creation that did not happen in time would
    // fail somewhere else.
    t_FailSize = sizeof(CTQComObject<CvxwUpdateHint>);
}

// An element of a work area or of none, as the task's changed-element sets hold them.
using Element = tqkit::TaskElement;

// An action that shows its state as a number: doing it adds 1 and undoing it takes 1 away, so the
// shared counter tells how many actions are in effect. The counter is not owned and must still
// exist whenever Do is called.
class Counted : public CtqAction {
public:
    explicit Counted(int* performed) : CtqAction(u"Counted"), m_Performed(performed) {}
    void Do(bool redo) override { *m_Performed += redo ? 1 : -1; }
    int* m_Performed;
};

class CommandTest : public LockTest {
protected:
    // Hints other than the bare transaction marks, in delivery order (a hint sent outside any
    // command carries both marks itself).
    std::vector<CtqComPtr<CvxwUpdateHint>> Content()
    {
        // A hint with a transaction mark is kept only if it has a notice id. One that carries
        // marks and changed elements but no id is dropped here, so a test that counts elements
        // under such marks has to walk listener.Hints() itself.
        std::vector<CtqComPtr<CvxwUpdateHint>> out;
        for (auto& hint : listener.Hints())
            if (!(hint->m_TransactionStart || hint->m_TransactionEnd) || !IsEqualGUID(hint->m_CustomNoticeId, GUID_NULL))
                out.push_back(hint);
        return out;
    }
    // True when another thread can take the lock at once: the lock is free and its event set.
    bool FreeForOthers()
    {
        // The attempt needs a thread of its own, since the owner could re-enter and its success
        // would prove nothing. With a time-out of 0 the answer comes without waiting for an owner,
        // and the exit does not notify the engine, so the probe leaves no execute reasons behind.
        // The join comes before the plain bool is read.
        bool taken = false;
        std::thread other([&] {
            taken = task->DoModifyEnter(false, false, 0, false, false, true, 0, false);
            if (taken)
                task->DoModifyExit(0, 0, false);
        });
        other.join();
        return taken;
    }
    static CtqComPtr<CTQComObject<CvxwUpdateHint>> Notice(const GUID& id)
    {
        // The id makes the hint recognisable: Content() keeps it even when it carries transaction
        // marks, and tests count its deliveries by it.
        CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_Changed = true;
        hint->m_CustomNoticeId = id;
        return hint;
    }

    void TearDown() override
    {
        // The recorded hints hold the elements.
        listener.Clear();
        LockTest::TearDown();
    }

    // Members rather than locals, because the task's sets and the recorded hints refer to them
    // after a test body has ended. The array fixes the address order: pair[0] lies below pair[1],
    // on which the work area test relies.
    Element element, data, pair[2];
};

constexpr GUID kQueued = tq::MakeGuid("2A4E7C11-5D3B-4F60-8E21-9B0C3D4E5F61");

}  // namespace

// The first three flags set up the engine, the last two fields are the expected result. runReasons
// is compared only when announced is true, so its 0 in the other rows is not checked.
struct ExecutionStateCase {
    const char* name;
    bool suspended;
    bool changedBlocks;
    bool reserved;
    bool announced;
    DWORD runReasons;
};

TEST_F(CommandTest, TheEndOfACommandDeliversQueuedThenChangedThenExecutionStateAfterTheLockIsFree)
{
    // The fourth hint needs changed blocks and an engine that is not suspended. The reservation
    // only decides its reasons: the first row reports the engine's active 0x2004, the second, with
    // the same active reasons but no reservation, reports 0.
    const ExecutionStateCase cases[] = {
        {"reserved engine with changed blocks", false, true, true, true, 0x2004},
        {"idle engine with changed blocks", false, true, false, true, 0},
        {"suspended engine", true, true, true, false, 0},
        {"no changed blocks", false, false, true, false, 0},
    };
    for (const ExecutionStateCase& c : cases) {
        SCOPED_TRACE(c.name);
        listener.Clear();
        engine.suspended = c.suspended;
        engine.changedBlocks = c.changedBlocks;
        engine.reserved = c.reserved;
        engine.activeReasons = 0x2004;
        bool freeAtDelivery = true;
        // The result is accumulated, so a single delivery made while the command is open keeps it
        // false. The lambda refers to a local of this loop round and is therefore removed again
        // right after the exit.
        listener.m_Reaction = [&](CvxwUpdateHint*) { freeAtDelivery = freeAtDelivery && !task->InCommand(); };

        ASSERT_TRUE(Enter());
        task->SendUpdateHint(Notice(kQueued));
        // The two sets are filled in the opposite order to the delivery checked below, where the
        // data elements come first. The order thus comes from the end of the command and not from
        // the order of these calls.
        task->AddChangedElement2(element.Unknown());
        task->AddChangedElement(data.Unknown());
        EXPECT_TRUE(Content().empty());
        // The 2 passed here is not what the execution state hint is expected to report; that value
        // comes from activeReasons.
        Exit(2);
        listener.m_Reaction = nullptr;

        const auto hints = Content();
        // An assertion, not an expectation, because the checks below index into the list.
        ASSERT_EQ(hints.size(), c.announced ? 4u : 3u);
        EXPECT_TRUE(IsEqualGUID(hints[0]->m_CustomNoticeId, kQueued));
        EXPECT_EQ(hints[1]->m_ChangedDataElements.size(), 1u);
        EXPECT_EQ(hints[2]->m_ChangedElements.size(), 1u);
        if (c.announced) {
            EXPECT_TRUE(hints[3]->m_ExecutionStateChanged);
            EXPECT_FALSE(hints[3]->m_ForAllWorkAreas);
            EXPECT_EQ(hints[3]->m_RunReasons, c.runReasons);
        }
        EXPECT_TRUE(freeAtDelivery);
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(CommandTest, ATransactionOnlyRecordPostponesTheEndOfCommandWorkUntilItEnds)
{
    ASSERT_TRUE(Enter());
    task->DoStartTransaction(u"Batch", 0, 1, nullptr);
    task->SendUpdateHint(Notice(kQueued));
    task->AddChangedElement2(element.Unknown());
    // This is the last exit, so the lock is given up although the transaction stays open. The
    // changed element remains in the task's set for a later command to deliver.
    Exit(4);
    EXPECT_FALSE(task->InCommand());
    EXPECT_TRUE(Content().empty()) << "nothing is delivered while the transaction is open";
    EXPECT_EQ(task->m_ChangedElements.size(), 1u);
    EXPECT_TRUE(engine.executeIfNeededRequests.empty()) << "no run starts inside a transaction";
    EXPECT_EQ(engine.ExecuteReasons(), 4u) << "the reasons are collected all the same";

    // The record is ended under a new command. wasCommand starts with the opposite of the expected
    // value, so the check also shows that the call wrote it; it becomes false because the record
    // was opened with 0 as its second argument.
    ASSERT_TRUE(Enter());
    bool wasCommand = true;
    EXPECT_TRUE(task->DoEndTransaction(&wasCommand, false, false));
    EXPECT_FALSE(wasCommand);
    Exit();
    EXPECT_TRUE(task->m_ChangedElements.empty());
    // The counts are summed over the raw hints, marks included, so a second delivery would show up
    // as 2.
    size_t queued = 0, elements = 0;
    for (const auto& hint : listener.Hints()) {
        queued += IsEqualGUID(hint->m_CustomNoticeId, kQueued);
        elements += hint->m_ChangedElements.size();
    }
    EXPECT_EQ(queued, 1u);
    EXPECT_EQ(elements, 1u);
}

TEST_F(CommandTest, ARevertedTransactionLeavesNothingOnTheUndoStack)
{
    for (const bool keepEmpty : {false, true}) {
        SCOPED_TRACE(keepEmpty ? "keep empty" : "drop empty");
        int performed = 0;
        ASSERT_TRUE(Enter());
        const size_t before = task->GetUndoStack()->GetCount();
        task->DoStartTransaction(u"Outer", 1, 1, nullptr);
        task->GetCurrentActionStack()->AddAction(new Counted(&performed));
        task->DoStartTransaction(u"Inner", 0, 1, nullptr);
        task->GetCurrentActionStack()->AddAction(new Counted(&performed));
        task->GetCurrentActionStack()->AddAction(new Counted(&performed));
        // AddAction performs each action as it is added, which gives 3. Ending the inner
        // transaction undoes its two actions, 3 - 2 = 1, and ending the outer one undoes the last,
        // leaving 0.
        EXPECT_EQ(performed, 3);
        bool wasCommand = true;
        task->DoEndTransaction(&wasCommand, keepEmpty, true);
        EXPECT_FALSE(wasCommand);
        EXPECT_EQ(performed, 1) << "the inner transaction's actions are undone";
        // Transactions end in reverse order of their start. This call ends the outer one, opened
        // with 1, so it reports a command where the inner one, opened with 0, did not.
        task->DoEndTransaction(&wasCommand, keepEmpty, true);
        EXPECT_TRUE(wasCommand);
        EXPECT_EQ(performed, 0);
        EXPECT_EQ(task->GetUndoStack()->GetCount(), before);
        EXPECT_EQ(task->GetCurrentActionStack(), task->GetUndoStack());
        EXPECT_FALSE(task->IsTransactionOpen());
        Exit();
    }
}

struct ReasonCase {
    const char* name;
    DWORD reasons;
    bool notify;
    bool transactionOpen;
    DWORD collected;
    std::vector<DWORD> executes;
    std::vector<DWORD> executesIfNeeded;
};

TEST_F(CommandTest, TheExecuteReasonsOfTheLastExitReachTheEngine)
{
    // In the first row 4 | 8 = 12 is collected and passed on as a run if needed. In the second, 2
    // | 4 = 6 is collected too, but the 2 in it leads to a direct request with just 2. An open
    // transaction collects without any request, and without notification nothing is collected.
    const ReasonCase cases[] = {
        {"changed blocks", 4 | 8, true, false, 12, {}, {12}},
        {"a single run", 2 | 4, true, false, 6, {2}, {}},
        {"inside a transaction", 4, true, true, 4, {}, {}},
        {"engine not told", 4, false, false, 0, {}, {}},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The engine outlives a row, so its records are emptied first, under its own lock;
            // otherwise the requests of earlier rows would be compared as well.
            CtqSingleLock guard(engine.lock);
            engine.executeReasons = 0;
            engine.executeRequests.clear();
            engine.executeIfNeededRequests.clear();
        }
        ASSERT_TRUE(Enter());
        if (c.transactionOpen)
            task->DoStartTransaction(u"Batch", 0, 1, nullptr);
        // The second entry makes the exit with 0x4000 an inner one. Its reasons are not kept for
        // later either: the first row ends with 12, not with 0x400C.
        ASSERT_TRUE(Enter());
        task->DoModifyExit(0x4000, 0, true);  // an inner exit tells nobody
        EXPECT_EQ(engine.ExecuteReasons(), 0u);
        task->DoModifyExit(c.reasons, 0, c.notify);
        EXPECT_EQ(engine.ExecuteReasons(), c.collected);
        EXPECT_EQ(engine.executeRequests, c.executes);
        EXPECT_EQ(engine.executeIfNeededRequests, c.executesIfNeeded);
        if (c.transactionOpen) {
            // The transaction has outlived the last exit and must not reach the next row. The
            // closing exit does not notify the engine.
            ASSERT_TRUE(Enter());
            task->DoEndTransaction(nullptr, false, false);
            task->DoModifyExit(0, 0, false);
        }
    }
}

TEST_F(CommandTest, EndingATransactionWhenNoneIsOpenChangesNothing)
{
    int performed = 0;
    ASSERT_TRUE(Enter());
    task->GetCurrentActionStack()->AddAction(new Counted(&performed));
    // The stack and its count are noted beforehand, so that the refused call can be shown to have
    // left both as they were, along with the action already performed.
    CtqActionStack* current = task->GetCurrentActionStack();
    const size_t entries = task->GetUndoStack()->GetCount();
    bool wasCommand = true;
    EXPECT_FALSE(task->DoEndTransaction(&wasCommand, false, false));
    EXPECT_FALSE(wasCommand) << "the caller leaves no lock for it";
    EXPECT_TRUE(Reported(u"Assertion Failed - m_TransactionStack.size() - No current transaction."));
    EXPECT_EQ(task->GetCurrentActionStack(), current);
    EXPECT_EQ(task->GetUndoStack()->GetCount(), entries);
    EXPECT_EQ(task->m_CommandCounter.load(), 0u);
    EXPECT_EQ(task->m_TransactionCounter.load(), 0u);
    // The refused call does not release the lock, so the one entry still has to be matched by the
    // Exit below.
    EXPECT_EQ(task->m_CurrentCommandCount.load(), 1u);
    EXPECT_EQ(performed, 1);
    Exit();
    EXPECT_FALSE(task->InCommand());
}

TEST_F(CommandTest, AChangedElementHintConcernsEveryWorkAreaWhenAnyOfItsElementsAsks)
{
    // The element of a work area comes first in the set (the lower address), the loose one last:
    // the last one alone would narrow the hint to one work area.
    Element& inArea = pair[0];
    Element& loose = pair[1];
    inArea.m_WorkArea = area->GetUnknown();
    for (const bool dataSet : {false, true}) {
        SCOPED_TRACE(dataSet ? "data elements" : "elements");
        listener.Clear();
        ASSERT_TRUE(Enter());
        for (Element* e : {&inArea, &loose})
            dataSet ? task->AddChangedElement(e->Unknown()) : task->AddChangedElement2(e->Unknown());
        Exit();
        const auto hints = Content();
        // Both elements were added within one command and arrive in one hint.
        ASSERT_EQ(hints.size(), 1u);
        EXPECT_EQ((dataSet ? hints[0]->m_ChangedDataElements : hints[0]->m_ChangedElements).size(), 2u);
        EXPECT_TRUE(hints[0]->m_ForAllWorkAreas);
    }
}

TEST_F(CommandTest, AFailedHintCreationGivesTheLockBackAndKeepsTheBookkeeping)
{
    // At the end of a command: the failure reaches the caller after the lock is free and the
    // hints already taken are delivered.
    engine.changedBlocks = true;
    ASSERT_TRUE(Enter());
    task->SendUpdateHint(Notice(kQueued));
    // Armed after Notice() has created its own hint, so that the failing creation is a later one,
    // in the exit.
    FailNextHintCreation();
    bool thrown = false;
    try {
        Exit(2);
    } catch (HRESULT hr) {
        thrown = hr == E_OUTOFMEMORY;
    }
    t_FailSize = 0;
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(task->InCommand());
    EXPECT_EQ(task->m_CurrentCommandCount.load(), 0u);
    EXPECT_TRUE(FreeForOthers());
    // An empty command gives anything left behind the chance to be delivered. A count of 1 after
    // it shows that the queued hint was neither lost nor repeated.
    ASSERT_TRUE(Enter());
    Exit();
    size_t queued = 0;
    for (const auto& hint : listener.Hints())
        queued += IsEqualGUID(hint->m_CustomNoticeId, kQueued);
    EXPECT_EQ(queued, 1u) << "the queued hint is delivered once";

    // At the start of a transaction: no counter raised, no record open.
    ASSERT_TRUE(Enter());
    FailNextHintCreation();
    EXPECT_THROW(task->DoStartTransaction(u"Failed", 1, 1, nullptr), HRESULT);
    t_FailSize = 0;
    EXPECT_EQ(task->m_CommandCounter.load(), 0u);
    EXPECT_EQ(task->m_TransactionCounter.load(), 0u);
    EXPECT_FALSE(task->IsTransactionOpen());
    // The sixth argument forbids re-entry, which an open command would override. The refusal
    // therefore shows that the failed start left no command open, and it adds no entry that would
    // need an exit.
    EXPECT_FALSE(task->DoModifyEnter(false, false, 0, false, true, false, 0, false))
        << "no command is open, so the owner may not re-enter";

    // At the end of a transaction: the transaction stays open and can be ended again.
    task->DoStartTransaction(u"Open", 1, 1, nullptr);
    FailNextHintCreation();
    EXPECT_THROW(task->DoEndTransaction(nullptr, false, false), HRESULT);
    t_FailSize = 0;
    EXPECT_TRUE(task->IsTransactionOpen());
    EXPECT_EQ(task->m_CommandCounter.load(), 1u);
    bool wasCommand = false;
    // The same record is ended a second time, now with memory available, and it still counts as a
    // command.
    EXPECT_TRUE(task->DoEndTransaction(&wasCommand, false, false));
    EXPECT_TRUE(wasCommand);
    Exit();
    EXPECT_FALSE(task->InCommand());
    EXPECT_TRUE(FreeForOthers());
}
