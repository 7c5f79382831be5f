/*
 * Sends change records through the task's SendUpdateHint and DispatchUpdateHint and reads back
 * what the fixture's listener recorded. With no command open a marked record arrives before the
 * send returns; between Enter and Exit it is queued, whichever thread sent it, and the test must
 * leave the command before it reads the result. Records need m_Changed to be delivered, which is
 * why most come from Marked(). The last test needs no delivery: it calls the record's setters and
 * getters directly and checks the fields.
 */
#include <thread>

#include "common.h"

using namespace taskcore;

TEST_F(TaskCoreTest, AHintOutsideAnyCommandIsDeliveredAtOnceAsATransactionOfItsOwn)
{
    // The hint goes out from a second thread that holds no lock. The join comes before the
    // listener is read, so a delivery put off until later would show as an empty list.
    auto hint = Marked();
    std::thread sender([&] { task->SendUpdateHint(hint); });
    sender.join();
    const auto hints = listener.Hints();
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].get(), hint.get());
    EXPECT_EQ(hint->IsTransactionStart(), S_OK);
    EXPECT_EQ(hint->IsTransactionEnd(), S_OK);

    // A record without a change is never delivered.
    auto unchanged = vxwCreateUpdateHint();
    task->DispatchUpdateHint(unchanged);
    EXPECT_EQ(listener.Hints().size(), 1u);
}

TEST_F(TaskCoreTest, AHintInsideACommandWaitsForItsEndAndCarriesItsTransaction)
{
    ASSERT_TRUE(Enter());
    ASSERT_TRUE(task->StartActionTransaction(u"Command"));
    // The transaction's identity is the address of its aggregate, used as a plain number. It must
    // be read while the transaction is open, because the entry at the back of the stack is the
    // source of the value that the queued hints are compared with.
    const uintptr_t transaction = reinterpret_cast<uintptr_t>(task->m_TransactionStack.back().aggregate);
    auto first = Marked();
    auto second = Marked();
    task->SendUpdateHint(first);
    std::thread other([&] { task->SendUpdateHint(second); });  // a command is open: queued too
    other.join();
    EXPECT_TRUE(ContentHints().empty());
    EXPECT_EQ(first->m_Transaction, transaction);
    EXPECT_EQ(first->IsTransactionStart(), S_FALSE);
    // The batched hint itself is not queued: the end of the transaction delivers it.
    task->SendUpdateHint(task->GetBatchedUpdateHint());
    // The mark is set only after the send above, but it must be there before EndActionTransaction,
    // since a record without a change is not delivered.
    task->GetBatchedUpdateHint()->m_Changed = true;
    task->EndActionTransaction(true);
    Exit();

    const auto hints = listener.Hints();
    std::vector<CvxwUpdateHint*> order;
    for (const auto& hint : hints)
        order.push_back(hint.get());
    // Gives the position of a hint in the delivery order. A hint that never arrived gets
    // order.size(), so the first check below proves that it is present before its place is
    // compared.
    const auto at = [&](CvxwUpdateHint* h) { return std::find(order.begin(), order.end(), h) - order.begin(); };
    ASSERT_LT(at(first), static_cast<ptrdiff_t>(order.size()));
    EXPECT_LT(at(first), at(second));
    size_t starts = 0, ends = 0;
    for (const auto& hint : hints) {
        starts += hint->m_TransactionStart;
        ends += hint->m_TransactionEnd;
    }
    // The marks are summed over all the hints because the queued ones belong to the same
    // transaction: however many records arrive, a listener must see one start and one end.
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(ends, 1u);
    // The batched hint came before the queued ones: it is delivered as the transaction ends.
    EXPECT_EQ(hints.size(), 5u);
}

TEST_F(TaskCoreTest, AListenerThatSendsAHintDoesNotRecurse)
{
    auto inner = Marked();
    bool sent = false;
    // The reaction runs inside a delivery, after the current hint was recorded, hence the size of
    // 1 seen there. The flag matters because inner triggers the reaction too and would otherwise
    // be sent again from its own delivery.
    listener.m_Reaction = [&](CvxwUpdateHint*) {
        if (!sent) {
            sent = true;
            task->DispatchUpdateHint(inner);
            EXPECT_EQ(listener.Hints().size(), 1u) << "the new hint waits for the current delivery";
        }
    };
    auto outer = Marked();
    task->DispatchUpdateHint(outer);
    const auto hints = listener.Hints();
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[0].get(), outer.get());
    EXPECT_EQ(hints[1].get(), inner.get());
    // One depth is recorded per delivery. Two entries of 1 mean that inner was delivered after the
    // reaction to outer had returned, by the loop already running and not by a nested one.
    EXPECT_EQ(listener.m_Depth, (std::vector<int>{1, 1}));
}

TEST_F(TaskCoreTest, UserStepHintsQueuedInOneCommandArriveOnce)
{
    // Three marked hints with the same flag are queued in one command. Only those that report the
    // user steps are counted afterwards, so other hints sent at the command's end do not disturb
    // the expected 1.
    ASSERT_TRUE(Enter());
    for (int i = 0; i < 3; ++i) {
        auto hint = Marked();
        hint->m_UserStepsChanged = true;
        task->SendUpdateHint(hint);
    }
    Exit();
    size_t steps = 0;
    for (const auto& hint : listener.Hints())
        steps += hint->IsUserStepsChanged() == S_OK;
    EXPECT_EQ(steps, 1u);
}

TEST_F(TaskCoreTest, RecordSettersKeepOneEntryPerObjectAndSetTheScope)
{
    inArea.m_WorkArea = workArea.Unknown();
    auto hint = vxwCreateUpdateHint();
    hint->SetElement(inArea.Unknown());
    EXPECT_TRUE(hint->m_ForAllWorkAreas) << "an element of a work area concerns every work area";
    // Unknown() and Base() are two interfaces of one object. The set must compare objects and not
    // interface pointers, or this second call would make two entries.
    hint->SetElement(inArea.Base());
    EXPECT_EQ(hint->m_ChangedElements.size(), 1u);

    struct Case {
        IUnknown* data;
        bool keepScope;
        bool forAll;
    };
    // Without keepScope, data outside a work area widens the scope to all of them, while data
    // inside one does not. With keepScope the same loose data leaves the scope alone, and null
    // neither widens it nor adds an entry.
    const Case cases[] = {{inArea.Unknown(), false, false}, {loose.Unknown(), false, true}, {loose.Unknown(), true, false}, {nullptr, false, false}};
    for (const Case& c : cases) {
        auto added = vxwCreateUpdateHint();
        // Adding twice checks for duplicates: an object still counts once. A null adds nothing to
        // the list, yet the record is marked as changed.
        added->AddChangedData(c.data, c.keepScope);
        added->AddChangedData(c.data, c.keepScope);
        EXPECT_TRUE(added->m_Changed);
        EXPECT_EQ(added->m_ForAllWorkAreas, c.forAll);
        EXPECT_EQ(added->m_AddedData.size(), c.data ? 1u : 0u);
    }

    IvxwBase* first = nullptr;
    auto empty = vxwCreateUpdateHint();
    EXPECT_EQ(empty->GetFirstChangedElement(&first), S_FALSE);
    // The question itself is remembered, even when the answer is S_FALSE and there is no element
    // to hand out.
    EXPECT_TRUE(empty->m_ChangedElementsAsked);
    EXPECT_EQ(hint->GetFirstChangedElement(&first), S_OK);
    EXPECT_EQ(first, inArea.Base());
    first->Release();

    vxwMsgInfo shortRecord{};
    // The stated size ends before the caption and the severity, so neither may be read although
    // both are filled in: the stored caption stays null and the severity becomes 1, not the 2
    // given here.
    shortRecord.cbSize = 24;
    shortRecord.kind = 5;
    shortRecord.message = SysAllocString(u"Out of range");
    shortRecord.caption = SysAllocString(u"not read");
    shortRecord.severity = 2;
    hint->SetErrorMessage(&shortRecord, 7, loose.Unknown());
    EXPECT_EQ(tq::wstring(hint->m_Message.message), u"Out of range");
    EXPECT_EQ(hint->m_Message.caption, nullptr);
    EXPECT_EQ(hint->m_Message.severity, 1u);
    // The SetElement calls above had set this to true, so false shows that the error call, made
    // with an object outside any work area, replaced the scope.
    EXPECT_FALSE(hint->m_ForAllWorkAreas);
    SysFreeString(shortRecord.message);
    SysFreeString(shortRecord.caption);

    const GUID id = tq::MakeGuid("4A0B7C52-90E3-4D6F-8E12-3B5C9A7D1E20");
    hint->SetCustomNotice(id, u"note", loose.Unknown(), nullptr);
    GUID got = GUID_NULL;
    BSTR text = nullptr;
    IUnknown* object = nullptr;
    // A null for an output that is not wanted is accepted. The text and the object that come back
    // belong to the caller, who frees and releases them below.
    EXPECT_EQ(hint->GetCustomNotice(&got, &text, &object, nullptr), S_OK);
    EXPECT_TRUE(IsEqualGUID(got, id));
    EXPECT_EQ(tq::wstring(text), u"note");
    EXPECT_TRUE(tqIsSameComObject(object, loose.Unknown()));
    SysFreeString(text);
    object->Release();
    hint->SetProgress(40);
    EXPECT_TRUE(hint->m_BusyChanged && hint->m_ProgressChanged);
    EXPECT_EQ(hint->m_Progress, 40u);
}
