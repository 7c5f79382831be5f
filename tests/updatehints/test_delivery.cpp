// Delivery of hints by the task: at once from a thread that holds no command, queued until the
// end of a command otherwise, never nested, once for three user-steps hints, past a throwing
// listener, to the hubs of the manager and of the work areas, and not at all for a work area other
// than the manager's target.
#include <thread>

#include "common.h"

using namespace updatehints;

TEST_F(HintTest, AHintFromAnotherThreadWithNoCommandOpenArrivesBeforeTheCallReturns)
{
    auto hint = Marked();
    size_t seenBeforeReturn = 0;
    std::thread sender([&] {
        task->SendUpdateHint(hint);
        seenBeforeReturn = listener.Hints().size();
    });
    sender.join();
    EXPECT_EQ(seenBeforeReturn, 1u);
    EXPECT_EQ(hint->IsTransactionStart(), S_OK);
    EXPECT_EQ(hint->IsTransactionEnd(), S_OK);
    // Not for all work areas: the active one was stamped in.
    EXPECT_TRUE(tqIsSameComObject(hint->m_WorkArea, task->GetActiveWorkArea()));
}

TEST_F(HintTest, AListenersOwnHintArrivesAfterTheCurrentOneNeverNested)
{
    auto first = Marked();
    auto reaction = Marked();
    listener.m_Reaction = [&](CvxwUpdateHint* hint) {
        if (hint == first.get())
            task->DispatchUpdateHint(reaction);
    };
    task->DispatchUpdateHint(first);
    const auto hints = listener.Hints();
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[0].get(), first.get());
    EXPECT_EQ(hints[1].get(), reaction.get());
    EXPECT_EQ(listener.m_Depth, (std::vector<int>{1, 1}));
}

TEST_F(HintTest, ThreeUserStepsHintsInOneCommandArriveOnce)
{
    ASSERT_TRUE(Enter());
    ASSERT_TRUE(task->StartActionTransaction(u"Steps"));
    for (int i = 0; i < 3; ++i) {
        auto hint = Marked();
        hint->m_UserStepsChanged = true;
        task->SendUpdateHint(hint);
    }
    task->EndActionTransaction(false);
    Exit();
    size_t userSteps = 0;
    for (const auto& hint : listener.Hints())
        userSteps += hint->IsUserStepsChanged() == S_OK;
    EXPECT_EQ(userSteps, 1u);
}

TEST_F(HintTest, AThrowingListenerDoesNotStopDelivery)
{
    ThrowingListener thrower;
    tqkit::RecordingListener after;
    task->RemoveHintListener(&listener);
    task->AddHintListener(&thrower);
    task->AddHintListener(&after);
    auto first = Marked();
    auto second = Marked();
    thrower.m_Reaction = [&](CvxwUpdateHint* hint) {
        if (hint == first.get())
            task->DispatchUpdateHint(second);
    };
    task->DispatchUpdateHint(first);
    ASSERT_EQ(after.Hints().size(), 2u);
    EXPECT_EQ(after.Hints()[1].get(), second.get());
    // The loop ended properly: the next hint is delivered by a loop of its own.
    auto third = Marked();
    task->DispatchUpdateHint(third);
    EXPECT_EQ(after.Hints().size(), 3u);
    EXPECT_EQ(thrower.Hints().size(), 3u);
    EXPECT_TRUE(Reported(u"A hint listener failed."));
    task->RemoveHintListener(&thrower);
    task->RemoveHintListener(&after);
}

// The end of a command, seen only through the lock's public calls: the hints queued during it in
// their order, then one hint per non-empty changed-element set (data first), then the rest.
TEST_F(HintTest, AtTheEndOfACommandQueuedHintsComeFirstThenTheChangedElementHints)
{
    ASSERT_TRUE(Enter());
    ASSERT_TRUE(task->StartActionTransaction(u"Edit"));
    auto first = Marked();
    auto second = Marked();
    task->SendUpdateHint(first);
    std::thread sender([&] { task->SendUpdateHint(second); });
    sender.join();
    task->AddChangedElement(element.Unknown());
    task->AddChangedElement2(other.Unknown());
    task->EndActionTransaction(true);
    EXPECT_TRUE(Content().empty());
    Exit();

    std::vector<CvxwUpdateHint*> order;
    for (const auto& hint : listener.Hints())
        order.push_back(hint.get());
    const auto at = [&](CvxwUpdateHint* h) { return std::find(order.begin(), order.end(), h) - order.begin(); };
    ptrdiff_t dataAt = -1, elementAt = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        if (!order[i]->m_ChangedDataElements.empty())
            dataAt = static_cast<ptrdiff_t>(i);
        if (!order[i]->m_ChangedElements.empty())
            elementAt = static_cast<ptrdiff_t>(i);
    }
    ASSERT_LT(at(first), static_cast<ptrdiff_t>(order.size()));
    ASSERT_LT(at(second), static_cast<ptrdiff_t>(order.size()));
    EXPECT_LT(at(first), at(second));
    ASSERT_GE(dataAt, 0);
    ASSERT_GE(elementAt, 0);
    EXPECT_LT(at(second), dataAt);
    EXPECT_LT(dataAt, elementAt);
    // The queued hints carry the command's transaction.
    EXPECT_NE(first->m_Transaction, 0u);
    EXPECT_EQ(first->m_Transaction, second->m_Transaction);
}

TEST_F(HintTest, AHintForAnotherWorkAreaThanTheTargetIsDropped)
{
    CvxwWorkAreaManager* manager = task->GetWorkAreaManager();
    auto second = manager->CreateWorkArea(u"Second", u"", false);
    listener.Clear();
    {
        // While the active pointer names another page than the one shown, hints are dropped.
        CvxwWorkAreaManager::ActiveSwitch shown(*manager, second.get());
        task->SendUpdateHint(Marked());
        EXPECT_TRUE(listener.Hints().empty());
    }
    // The shown page active again lets hints through.
    task->SendUpdateHint(Marked());
    EXPECT_EQ(listener.Hints().size(), 1u);
}

TEST_F(HintTest, WorkAreaHubsHearTheirOwnHintsAndAllOfThemTheHintsForEveryWorkArea)
{
    CvxwWorkAreaManager* manager = task->GetWorkAreaManager();
    auto active = manager->GetActiveWorkArea();
    auto second = manager->CreateWorkArea(u"Second", u"", false);
    tqkit::RecordingListener onActive, onSecond;
    active->m_ListenerHub.AddListener(&onActive);
    second->m_ListenerHub.AddListener(&onSecond);
    // The creation's own hint is not what this is about.
    listener.Clear();

    auto single = Marked();
    auto forAll = Marked();
    forAll->m_ForAllWorkAreas = true;
    task->DispatchUpdateHint(single);
    task->DispatchUpdateHint(forAll);
    EXPECT_EQ(listener.Hints().size(), 2u);
    ASSERT_EQ(onActive.Hints().size(), 2u);
    ASSERT_EQ(onSecond.Hints().size(), 1u);
    EXPECT_EQ(onSecond.Hints()[0].get(), forAll.get());

    // A work area that suppresses hints gets none of its own, nor does the manager's hub.
    active->m_SuppressHints = true;
    task->DispatchUpdateHint(Marked());
    EXPECT_EQ(listener.Hints().size(), 2u);
    active->m_SuppressHints = false;
    active->m_ListenerHub.RemoveListener(&onActive);
    second->m_ListenerHub.RemoveListener(&onSecond);
}

TEST_F(HintTest, BroadcastsReachTheTaskUntilItsFinalRelease)
{
    auto notice = Marked();
    notice->m_ElementTypesChanged = true;
    vxwBroadcastUpdateHint(notice);
    ASSERT_EQ(listener.Hints().size(), 1u);
    EXPECT_EQ(listener.Hints()[0].get(), notice.get());

    task->RemoveHintListener(&listener);
    task = nullptr;  // final release: the task leaves the broadcasts
    vxwBroadcastUpdateHint(Marked());
    EXPECT_EQ(listener.Hints().size(), 1u);
}
