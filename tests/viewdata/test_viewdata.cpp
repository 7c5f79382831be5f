// The data element's view copies: the copy and the style that wants it, the two completion passes
// (their marks, modes and the change count they hold still), the copies a plug-in that takes a
// pass over is told, forced updates, what a copy that could not be made leaves behind, the
// forwarded operations of an iteration, the group structure of a replacement, and stored cycles.
#include <future>
#include <thread>

#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "common.h"

using namespace viewdata;

namespace {

// An offline group as the data sees it: an identity, never counted.
struct OfflineGroup : IUnknown {
    // Answers for IUnknown alone and takes no reference, because AddRef and Release below return
    // constants. The object lives on a test's stack, so a test that points m_OfflineDataGroup at
    // it sets that field back to null before it ends.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = IsEqualGUID(iid, IID_IUnknown) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
};

using Pair = std::pair<IvxwEData*, IvxwEData*>;

// The pairs the data answers, as plain pointers (references released, array freed).
std::vector<Pair> PendingPairs(CvxwEData* data)
{
    // Both out values start empty, so a call that fails without writing them still leaves the loop
    // and the free below with defined input.
    vxwViewDataPair* pairs = nullptr;
    ULONG count = 0;
    EXPECT_EQ(data->GetPendingViewDataPairs(&pairs, &count), S_OK);
    // Holds both ways: no pairs means a null array, and an array means at least one pair.
    EXPECT_EQ(pairs == nullptr, count == 0);
    std::vector<Pair> out;
    for (ULONG i = 0; i < count; ++i) {
        // The addresses are kept past the Release below, so they serve only for comparison, and
        // the caller must hold the objects itself.
        out.emplace_back(pairs[i].data, pairs[i].viewData);
        if (pairs[i].data)
            pairs[i].data->Release();
        if (pairs[i].viewData)
            pairs[i].viewData->Release();
    }
    // CoTaskMemFree accepts null, so the empty answer needs no branch of its own.
    CoTaskMemFree(pairs);
    return out;
}

// Type and operation joined by a colon, the form in which the hook receives a call. It also keys
// the answers map: with kvxwDataNotHandled there the plug-in declines the pass and the data makes
// the copies itself.
const std::string kCompleteHigh = "High:ClusterExecutionComplete";

}  // namespace

// ---------------------------------------------------------------------------------------------
// The view copy

TEST_F(ViewDataTest, ViewCopyIsMadeOnceInTheTaskTableAndAnswersForItsData)
{
    auto data = Make(kTypeHigh, u"Voltage");
    // With false the call only looks for a copy, with true it also makes one. The lookup comes
    // first here to show that creating a data does not create its copy.
    EXPECT_FALSE(data->GetViewData(false));
    EXPECT_TRUE(data->UpdateViewData());  // a copy is wanted and missing
    bool sourceKnownAtFirstValue = false;
    // The hook runs inside the new copy's InitNew, so the flag records whether the source was set
    // by then. A check after GetViewData returns could not show that order.
    during = [&](const std::string& call, CvxwEData* object) {
        if (call == "High:InitNew" && object != data.get())
            sourceKnownAtFirstValue = object->m_ViewDataSource == data.get();
    };
    const CtqComPtr<CvxwEData> view = data->GetViewData(true);
    ASSERT_TRUE(view);
    EXPECT_TRUE(sourceKnownAtFirstValue);
    EXPECT_EQ(view->m_ViewDataSource, data.get());
    EXPECT_EQ(view->IsViewData(), S_OK);
    EXPECT_EQ(data->IsViewData(), S_FALSE);
    EXPECT_EQ(NameOf(view), u"Voltage");
    // The copy has an identity of its own in the task's table, yet no owner. It is tied to its
    // data through m_ViewDataSource.
    EXPECT_EQ(task->m_SymbolTable->FindDataById(view->m_Id), view.get());
    EXPECT_FALSE(view->m_Owner);
    EXPECT_EQ(data->GetViewData(true), view);
    EXPECT_FALSE(view->GetViewData(true));  // a copy gets no copy of its own
    EXPECT_FALSE(data->UpdateViewData());
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ViewDataTest, ViewCopiesFollowTheStyleTheGroupsAndTheUserGroupFlag)
{
    // A member's copy is made after its group's and belongs to it.
    auto group = Make(kTypeHigh, u"Group");
    auto member = Make(kTypeHigh, u"Member");
    Group(group, member);
    // Set before any copy exists, so that the copies show how the flag travels: the group's copy
    // takes it over and the member's stays without it.
    group->m_IsUserDataGroup = true;
    // Only the member is asked to make a copy. The group's copy is then looked up with false,
    // which proves that it was made along the way.
    const CtqComPtr<CvxwEData> memberView = member->GetViewData(true);
    ASSERT_TRUE(memberView);
    const CtqComPtr<CvxwEData> groupView = group->GetViewData(false);
    ASSERT_TRUE(groupView);
    EXPECT_EQ(memberView->m_DataGroup, groupView.get());
    EXPECT_TRUE(groupView->m_IsUserDataGroup);
    EXPECT_FALSE(memberView->m_IsUserDataGroup);

    // A style that does not want copies, and a task without a style, get none.
    auto unwanted = Make(kTypeHigh, u"Unwanted");
    WantViewCopies(false);
    EXPECT_FALSE(unwanted->GetViewData(true));
    EXPECT_FALSE(unwanted->UpdateViewData());
    WantViewCopies(true);
    // This reference keeps the style alive while the task has none, so that the same object can be
    // set again below.
    const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
    task->SetActiveStyle(nullptr);
    EXPECT_FALSE(unwanted->GetViewData(true));
    task->SetActiveStyle(style);
    // The refusals above left nothing behind that would block a later copy: once the style is
    // back, the same data gets one.
    EXPECT_TRUE(unwanted->GetViewData(true));

    // A data of no task asks no style; its copy is filed beside it.
    CvxwSymbolTable loose(nullptr, true);
    auto alone = Make(kTypeHigh, u"Alone", nullptr, &loose);
    const CtqComPtr<CvxwEData> aloneView = alone->GetViewData(true);
    ASSERT_TRUE(aloneView);
    EXPECT_EQ(aloneView->m_SymbolTable, &loose);
    // The test lets go of the data before the table is cleared. aloneView is declared after loose,
    // so it is released before the table is destroyed.
    alone = nullptr;
    loose.Clear();
}

// ---------------------------------------------------------------------------------------------
// The passes

TEST_F(ViewDataTest, Pass1OnAMemberRunsOnceOnItsRootUntilPass2)
{
    auto group = Make(kTypeHigh, u"G");
    auto member = Make(kTypeHigh, u"M");
    Group(group, member);
    // The plug-in declines, so the copying is left to the data and shows up in the log as
    // CopyAsViewDataFrom calls.
    answers[kCompleteHigh] = kvxwDataNotHandled;
    Change(member);
    // Held across both passes, because copying into a view copy reports a problem when the calling
    // thread does not have the write lock.
    ViewDataWriteLock hold(task);
    clearLog();
    // The pass climbs from the member to its group and runs there. So the group alone gets the
    // mark and the plug-in call, while the copies of both are filled.
    member->ClusterExecutionCompletePass1(false, 1);
    EXPECT_TRUE(group->m_Pass1Complete);
    EXPECT_FALSE(member->m_Pass1Complete);
    EXPECT_EQ(Calls(group, "ClusterExecutionComplete"), 1u);
    EXPECT_EQ(Calls(member, "ClusterExecutionComplete"), 0u);
    const CtqComPtr<CvxwEData> groupView = group->GetViewData(false);
    const CtqComPtr<CvxwEData> memberView = member->GetViewData(false);
    ASSERT_TRUE(groupView && memberView);
    EXPECT_EQ(Calls(groupView, "CopyAsViewDataFrom"), 1u);
    EXPECT_EQ(Calls(memberView, "CopyAsViewDataFrom"), 1u);
    EXPECT_TRUE(Current(groupView) && Current(memberView));
    EXPECT_FALSE(member->UpdateViewData());
    // The mode is set only for the length of the pass and is back at 0 afterwards.
    EXPECT_EQ(group->m_CompletionMode, 0u);

    // Again before pass 2: nothing, though the member changed.
    Change(member);
    // Cleared after the change, so that an empty log below means the second pass 1 did nothing at
    // all. The root's m_Pass1Complete mark is what stops it.
    clearLog();
    member->ClusterExecutionCompletePass1(false, 1);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(member->UpdateViewData());

    // Pass 2 on the member re-arms its root first; then pass 1 copies again.
    member->ClusterExecutionCompletePass2(false, 1);
    // Clearing this mark is what lets the next pass 1 run. Without a pass 2 in between, the
    // member's change would stay uncopied.
    EXPECT_FALSE(group->m_Pass1Complete);
    EXPECT_TRUE(group->m_Pass2Complete);
    EXPECT_TRUE(member->m_Pass2Complete);
    member->ClusterExecutionCompletePass1(false, 1);
    // Counted from the last clearLog, not from the start of the test: the skipped pass added 0 and
    // this one added 1.
    EXPECT_EQ(Calls(memberView, "CopyAsViewDataFrom"), 1u);
    EXPECT_TRUE(Current(memberView));
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ViewDataTest, NoAdvanceAndModeZeroOnlyFlipTheMarks)
{
    auto data = Make(kTypeHigh);
    Change(data);
    clearLog();
    // With no advance and mode 0 there is no plug-in call and no copy, so the pass runs without
    // the write lock and still reports nothing. The change made above stays unhandled, and not
    // even a view copy is created.
    data->ClusterExecutionCompletePass1(false, 0);
    EXPECT_TRUE(data->m_Pass1Complete);
    EXPECT_FALSE(data->m_Pass2Complete);
    data->ClusterExecutionCompletePass2(false, 0);
    EXPECT_FALSE(data->m_Pass1Complete);
    EXPECT_TRUE(data->m_Pass2Complete);
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(data->GetViewData(false));
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ViewDataTest, ModeTwoAndForcedUpdatesLeaveTheMainViewCopyAlone)
{
    auto data = Make(kTypeHigh);
    const CtqComPtr<CvxwEData> view = data->GetViewData(true);
    // These are further copies besides the main one that GetViewData answers. Mode 2 serves them
    // and passes over the main copy.
    const CtqComPtr<CvxwEData> first = AddCopy(data);
    const CtqComPtr<CvxwEData> second = AddCopy(data);
    answers[kCompleteHigh] = kvxwDataNotHandled;
    ViewDataWriteLock hold(task);

    Change(data);
    clearLog();
    data->ClusterExecutionCompletePass1(false, 2);
    data->ClusterExecutionCompletePass2(false, 2);
    EXPECT_EQ(Calls(view, "CopyAsViewDataFrom"), 0u);
    // Still behind after both passes, which is what gives the mode 1 run below something to copy.
    EXPECT_FALSE(Current(view));
    EXPECT_TRUE(Current(first) && Current(second));
    // Mode 1 takes the main copy along; the current ones are not copied again.
    clearLog();
    data->ClusterExecutionCompletePass1(false, 1);
    data->ClusterExecutionCompletePass2(false, 1);
    EXPECT_EQ(Calls(view, "CopyAsViewDataFrom"), 1u);
    // Mode 1 covers these copies too, but they already match the data's change count from the mode
    // 2 run, so they are skipped.
    EXPECT_EQ(Calls(first, "CopyAsViewDataFrom"), 0u);

    // A forced update that the data completes itself runs as mode 2.
    Change(data);
    clearLog();
    // Only first is forced, yet second becomes current as well: when the plug-in declines, the
    // data runs an ordinary mode 2 completion over its further copies.
    data->ForceViewDataUpdate({first});
    EXPECT_EQ(Calls(view, "CopyAsViewDataFrom"), 0u);
    EXPECT_TRUE(Current(first) && Current(second));
    EXPECT_TRUE(data->m_ForcedViews.empty());
    EXPECT_TRUE(data->m_Pass2Complete);
    // The forced list goes also when the plug-in throws.
    during = [](const std::string& call, CvxwEData*) {
        if (call == kCompleteHigh)
            throw std::runtime_error("plug-in");
    };
    // Nothing has changed since the last update, so first is current, and still the plug-in is
    // called. A forced update does not depend on a copy lagging.
    EXPECT_ANY_THROW(data->ForceViewDataUpdate({first}));
    EXPECT_TRUE(data->m_ForcedViews.empty());
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ViewDataTest, WithoutViewCopiesTheViewsLagThroughCopiesConversionsAndMembers)
{
    // Without main copies, the further copies alone decide whether the data needs an update.
    WantViewCopies(false);
    auto data = Make(kTypeLow, u"Source");
    auto member = Make(kTypeHigh, u"Member");
    Group(data, member);
    CvxwEData* converted = data->FindTypeAliasedData(kTypeChain, true);
    ASSERT_NE(converted, nullptr);
    EXPECT_FALSE(data->GetViewData(true));
    EXPECT_FALSE(data->UpdateViewData());
    ViewDataWriteLock hold(task);
    // One place where a copy can lag: the data whose copy falls behind, and the data on which the
    // synchronizing is started.
    struct Place {
        const char* name;
        CvxwEData* lagging;
        CvxwEData* synchronized;
    };
    // For the grouped case the synchronizing starts at the group, so it has to reach the member by
    // itself. The converted data is synchronized directly.
    for (const Place& place : {Place{"own copy", data.get(), data.get()}, Place{"converted data", converted, converted},
                               Place{"grouped data", member.get(), data.get()}}) {
        const CtqComPtr<CvxwEData> copy = AddCopy(place.lagging);
        Change(place.lagging);
        // The question goes to the source data in all three cases, so its walk must cover its own
        // copies, its conversions and its members.
        EXPECT_TRUE(data->UpdateViewData()) << place.name;
        place.synchronized->SynchronizeViewData(2, nullptr, true);
        EXPECT_TRUE(Current(copy)) << place.name;
        // Also sets up the next round: were an earlier place still lagging, the true answer above
        // would prove nothing about the new one.
        EXPECT_FALSE(data->UpdateViewData()) << place.name;
        EXPECT_FALSE(place.lagging->GetViewData(false)) << place.name;
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ViewDataTest, APlugInThatTakesThePassOverIsToldTheLaggingCopies)
{
    auto data = Make(kTypeLow, u"D");
    auto member = Make(kTypeHigh, u"M");
    Group(data, member);
    // Makes the main copies of the data and its member in one call, so both can be looked up with
    // false below.
    data->CreateViewDataTree();
    const CtqComPtr<CvxwEData> view = data->GetViewData(false);
    const CtqComPtr<CvxwEData> memberView = member->GetViewData(false);
    ASSERT_TRUE(view && memberView);
    const CtqComPtr<CvxwEData> extra = AddCopy(data);
    ViewDataWriteLock hold(task);
    EXPECT_TRUE(PendingPairs(data).empty());  // nothing lags

    // Outside a pass nothing is pending, though copies lag.
    Change(member);
    EXPECT_TRUE(PendingPairs(data).empty());

    std::vector<Pair> told;
    // The pairs exist only while the pass is running, so they are collected from inside the
    // plug-in call and compared afterwards.
    during = [&](const std::string& call, CvxwEData* object) {
        if (call == "Low:ClusterExecutionComplete")
            told = PendingPairs(object);
    };
    clearLog();
    data->ClusterExecutionCompletePass1(false, 1);
    // The order matters to the comparison: the data's main copy, then its further copy, then the
    // member's. The member changed, but all three count as lagging.
    const std::vector<Pair> lagging = {{AsEData(data), AsEData(view)},
                                       {AsEData(data), AsEData(extra)},
                                       {AsEData(member), AsEData(memberView)}};
    EXPECT_EQ(told, lagging);
    // It filled them: they are current without a copy of the data's.
    EXPECT_FALSE(data->UpdateViewData());
    // No answer is set for this type, so the plug-in takes the pass over. The data then marks the
    // copies current without copying into them.
    for (CvxwEData* copy : {view.get(), extra.get(), memberView.get()})
        EXPECT_EQ(Calls(copy, "CopyAsViewDataFrom"), 0u);
    data->ClusterExecutionCompletePass2(false, 1);

    // A forced update tells exactly the forced copies, with their sources.
    Change(member);
    told.clear();
    data->ForceViewDataUpdate({extra});
    // The member's main copy lags after the change but was not forced, so it is left out.
    EXPECT_EQ(told, (std::vector<Pair>{{AsEData(data), AsEData(extra)}}));
    EXPECT_TRUE(PendingPairs(data).empty());
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ViewDataTest, PassesHoldTheChangeCountStillAndGiveItBackOnEveryWayOut)
{
    auto data = Make(kTypeLow, u"D");
    CvxwEData* converted = data->FindTypeAliasedData(kTypeChain, true);
    ASSERT_NE(converted, nullptr);
    const CtqComPtr<CvxwEData> view = data->GetViewData(true);
    // Starting at 2 rather than 0 shows that a pass adds its own hold and removes just that one,
    // instead of setting and clearing the count.
    data->m_ChangeFreezeCount = 2;  // held by someone else already
    std::map<std::string, uint32_t> seen;
    during = [&](const std::string& call, CvxwEData*) {
        if (call == "Low:ClusterExecutionComplete")
            seen["root"] = data->m_ChangeFreezeCount.load();
        if (call == "Chain:ClusterExecutionComplete") {
            seen["root while converted"] = data->m_ChangeFreezeCount.load();
            seen["converted"] = converted->m_ChangeFreezeCount.load();
        }
    };
    ViewDataWriteLock hold(task);
    data->ClusterExecutionCompletePass1(true, 1);
    // The root goes from 2 to 3 and stays there while the converted data, going from 0 to 1, is
    // completed.
    EXPECT_EQ(seen, (std::map<std::string, uint32_t>{{"converted", 1}, {"root", 3}, {"root while converted", 3}}));
    EXPECT_EQ(data->m_ChangeFreezeCount.load(), 2u);
    EXPECT_EQ(converted->m_ChangeFreezeCount.load(), 0u);
    data->ClusterExecutionCompletePass2(true, 1);
    EXPECT_EQ(data->m_ChangeFreezeCount.load(), 2u);
    EXPECT_TRUE(converted->m_Pass2Complete);

    // The root of an offline copy is not held.
    OfflineGroup offline;
    data->m_OfflineDataGroup = &offline;
    data->ClusterExecutionCompletePass1(true, 1);
    // Still 2 during the call: no hold was added, where the same pass gave 3 before.
    EXPECT_EQ(seen["root"], 2u);
    data->ClusterExecutionCompletePass2(true, 1);
    // offline is declared after data and so is destroyed first. The pointer must not outlast it.
    data->m_OfflineDataGroup = nullptr;

    // A plug-in that fails leaves the iteration step and the copy to the data.
    data->m_ChangeFreezeCount = 0;
    // A failure counts like a refusal: the data does the Reset and the copying itself, each once.
    answers["Low:ClusterExecutionComplete"] = E_FAIL;
    // Set by hand so that the check below can see the Reset clear it.
    data->m_AdvancedForConsumers = true;
    Change(data);
    clearLog();
    data->ClusterExecutionCompletePass1(true, 1);
    EXPECT_EQ(Calls(data, "Reset"), 1u);
    EXPECT_EQ(Calls(view, "CopyAsViewDataFrom"), 1u);
    EXPECT_FALSE(data->m_AdvancedForConsumers);
    data->ClusterExecutionCompletePass2(true, 1);

    // One that throws: the count and the mode are given back.
    during = [](const std::string& call, CvxwEData*) {
        if (call == "Low:ClusterExecutionComplete")
            throw std::runtime_error("plug-in");
    };
    EXPECT_ANY_THROW(data->ClusterExecutionCompletePass1(true, 1));
    // Both values must be restored while the exception passes through. A hold left behind would
    // keep the count frozen for later changes.
    EXPECT_EQ(data->m_ChangeFreezeCount.load(), 0u);
    EXPECT_EQ(data->m_CompletionMode, 0u);
    EXPECT_TRUE(Problems().empty());
}

// ---------------------------------------------------------------------------------------------
// Copying into a view copy

TEST_F(ViewDataTest, ACopyIsCurrentOnlyWhenCopyingSucceeded)
{
    auto data = Make(kTypeHigh);
    const CtqComPtr<CvxwEData> view = data->GetViewData(true);
    answers[kCompleteHigh] = kvxwDataNotHandled;
    answers["High:CopyAsViewDataFrom"] = E_FAIL;
    Change(data);
    ViewDataWriteLock hold(task);
    clearLog();
    data->ClusterExecutionCompletePass1(false, 1);
    data->ClusterExecutionCompletePass2(false, 1);
    // One attempt over both passes: pass 2 does not try the failed copy again.
    EXPECT_EQ(Calls(view, "CopyAsViewDataFrom"), 1u);
    EXPECT_FALSE(Current(view));
    EXPECT_TRUE(data->UpdateViewData());
    answers.erase("High:CopyAsViewDataFrom");
    // There was no new change, so this copy happens only because the failed one was not marked
    // current. The pass 2 above had cleared the mark that would have stopped this pass.
    data->ClusterExecutionCompletePass1(false, 1);
    EXPECT_TRUE(Current(view));

    // A type that cannot copy releases a waiter with the source's count, and stays lagging.
    auto plain = Make(kTypePlain);
    const CtqComPtr<CvxwEData> plainView = plain->GetViewData(true);
    ASSERT_TRUE(plainView);
    // A manual-reset event that starts unsignaled, so a later wait succeeds only if the pass has
    // set it.
    plainView->m_UpdateEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Change(plain);
    Change(plain);
    plain->ClusterExecutionCompletePass1(false, 1);
    // Two changes give the source a count of 2, and the copy takes over that number. A waiter is
    // released by it, although the copy is still not current.
    EXPECT_EQ(plainView->m_SynchronizedCount, 2u);
    EXPECT_EQ(WaitForSingleObject(plainView->m_UpdateEvent, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(Current(plainView));
    EXPECT_EQ(CountReports(u"Data type does not support copying"), 1u);
}

TEST_F(ViewDataTest, CopyingIntoAViewCopyChecksTheWriteLock)
{
    auto data = Make(kTypeHigh);
    const CtqComPtr<CvxwEData> view = data->GetViewData(true);
    const auto copy = [&] { return view->CopyAsViewDataFrom(AsEData(data)); };
    EXPECT_EQ(copy(), S_OK);  // reported, then copied all the same
    EXPECT_EQ(CountReports(u"View data is not write locked"), 1u);
    // Compares the reported condition word for word, so rewording that expression where it is
    // checked breaks this test.
    EXPECT_TRUE(Reported(u"(m_Task->IsStreaming() == S_OK) || (m_Task->m_ViewDataWriteLockedId == GetCurrentThreadId())"));
    {
        ViewDataWriteLock hold(task);
        copy();
    }
    // While the task is persisting, the first half of the condition holds and no lock is needed.
    // The report count stays at 1.
    task->m_Persisting = true;
    copy();
    task->m_Persisting = false;
    EXPECT_EQ(CountReports(u"View data is not write locked"), 1u);

    // Held by another thread is not held by this one.
    std::promise<void> locked;
    std::promise<void> done;
    std::thread writer([&] {
        task->LockViewData(INFINITE, TRUE);
        locked.set_value();
        done.get_future().wait();
        task->UnlockViewData();
    });
    locked.get_future().wait();
    copy();
    done.set_value();
    writer.join();
    // One report from the unlocked copy at the start and one from this copy. The lock is tied to a
    // thread id, so being locked somewhere is not enough.
    EXPECT_EQ(CountReports(u"View data is not write locked"), 2u);
}

TEST_F(ViewDataTest, TheSingleCompletionSlotIsRefused)
{
    auto data = Make(kTypeHigh);
    clearLog();
    // Refused before the plug-in is reached, as the empty log shows, and without touching the pass
    // marks.
    EXPECT_EQ(data->ClusterExecutionComplete(TRUE, 1), E_FAIL);
    EXPECT_EQ(CountReports(u"Should call Pass1/Pass2 functions."), 1u);
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(data->m_Pass1Complete);
}

// ---------------------------------------------------------------------------------------------
// Forwarded operations of an iteration

TEST_F(ViewDataTest, AccumulateAsksOnlyWithARangeAndResetGoesToTheGroup)
{
    auto data = Make(kTypeHigh, u"Sum");
    auto range = Make(kTypeHigh, u"Range");
    // A success code other than S_OK, so the checks below can tell the plug-in's own answer from
    // the S_OK given without asking it.
    answers["High:Accumulate"] = 0x00040301;
    clearLog();
    EXPECT_EQ(data->Accumulate(nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(Calls(data, "Accumulate"), 0u);
    EXPECT_EQ(data->Accumulate(nullptr, static_cast<IvxwData*>(range.get()), 0), 0x00040301);
    // A range stored on the data counts as much as one passed in, so the plug-in is asked although
    // the argument is null.
    data->m_AccumulateDataRange = range.get();
    EXPECT_EQ(data->Accumulate(nullptr, nullptr, 0), 0x00040301);
    data->m_AccumulateDataRange = nullptr;
    // One call for the passed range and one for the stored range. The first Accumulate, with
    // neither, added none.
    EXPECT_EQ(Calls(data, "Accumulate"), 2u);
    auto plain = Make(kTypePlain);
    EXPECT_EQ(plain->Accumulate(nullptr, static_cast<IvxwData*>(range.get()), 0), E_FAIL);

    auto group = Make(kTypeHigh, u"Group");
    auto member = Make(kTypeHigh, u"Member");
    Group(group, member);
    // The plug-in's failure does not reach the caller: Reset on the member still answers S_OK, and
    // the group's flag is cleared all the same.
    answers["High:Reset"] = E_FAIL;
    group->m_AdvancedForConsumers = true;
    clearLog();
    EXPECT_EQ(member->Reset(), S_OK);
    EXPECT_EQ(Calls(group, "Reset"), 1u);
    EXPECT_EQ(Calls(member, "Reset"), 0u);
    EXPECT_FALSE(group->m_AdvancedForConsumers);
    // Offline data keeps its values.
    OfflineGroup offline;
    group->m_OfflineDataGroup = &offline;
    EXPECT_EQ(member->Reset(), S_OK);
    // Still the single call from before, so the offline group was not asked again.
    EXPECT_EQ(Calls(group, "Reset"), 1u);
    group->m_OfflineDataGroup = nullptr;
    EXPECT_EQ(plain->Reset(), S_OK);
}

TEST_F(ViewDataTest, AReplacementTakesTheGroupStructureThroughItsOwnerOnly)
{
    auto old = Make(kTypeHigh, u"Old");
    auto a = Make(kTypeHigh, u"A");
    auto nested = Make(kTypeHigh, u"Nested");
    Group(old, a);
    Group(old, nested);
    nested->m_IsUserDataGroup = true;  // not made again: its members belong elsewhere

    // Without an owner nothing is made; the plug-in's answer is the answer.
    auto external = Make(kTypeHigh, u"External");
    // An answer other than S_OK, so that it can be recognized when it comes back unchanged.
    answers["High:MatchGroupStructure"] = S_FALSE;
    EXPECT_EQ(external->MatchGroupStructure(static_cast<IvxwEData8*>(old.get())), S_FALSE);
    EXPECT_TRUE(external->m_PendingGroupOrder.empty());
    answers.clear();

    // The owner makes one member per plain member of the other's group, under the data.
    auto area = task->GetWorkAreaManager()->CreateWorkArea(u"Page", u"", false);
    ASSERT_TRUE(area);
    auto block = NewBlock(area->m_SymbolTable);
    block->m_WorkArea = area.get();
    auto replacement = Make(kTypeHigh, u"New", AsBlock(block), area->m_SymbolTable);
    EXPECT_EQ(replacement->MatchGroupStructure(static_cast<IvxwEData8*>(old.get())), S_OK);
    // The other group has two members, but only A is made again. The nested user group is left
    // out.
    ASSERT_EQ(replacement->m_PendingGroupOrder.size(), 1u);
    const CtqComPtr<CvxwEData> made = replacement->m_PendingGroupOrder[0];
    EXPECT_EQ(made->GetNameText(), u"A");
    EXPECT_EQ(made->GetTypeGuid(), kTypeHigh);
    EXPECT_EQ(made->m_Owner, AsBlock(block));
    EXPECT_EQ(made->GetKey(), u"");
    EXPECT_EQ(CountReports(u"Failed to create data"), 0u);
    made->ForgetBlock(AsBlock(block));
    replacement->ForgetBlock(AsBlock(block));

    // A user group's structure is its members' identities.
    external->MatchGroupStructure(static_cast<IvxwEData8*>(nested.get()));
    auto inner = Make(kTypeHigh, u"Inner");
    Group(nested, inner);
    EXPECT_EQ(external->MatchGroupStructure(static_cast<IvxwEData8*>(nested.get())), S_OK);
    EXPECT_TRUE(external->m_IsUserDataGroup);
    EXPECT_EQ(external->m_UserGroupMemberIds, std::vector<GUID>{inner->m_Id});
    EXPECT_TRUE(external->m_PendingGroupOrder.empty());
}

// ---------------------------------------------------------------------------------------------
// Stored cycles

TEST_F(ViewDataTest, StoredCyclesOfGroupsAndConversionsEndEveryWalk)
{
    auto a = Make(kTypeHigh, u"A");
    auto b = Make(kTypeHigh, u"B");
    // Each is now a member of the other, and the conversions below close a second loop between
    // them. A walk that did not notice where it had been would never return.
    Group(a, b);
    Group(b, a);
    a->m_ConvertToData[kTypeLow] = b;
    b->m_ConvertFromData[kTypeMade] = a;
    answers[kCompleteHigh] = kvxwDataNotHandled;
    ViewDataWriteLock hold(task);
    a->CreateViewDataTree();
    ASSERT_TRUE(a->GetViewData(false) && b->GetViewData(false));
    EXPECT_FALSE(a->UpdateViewData());
    a->SynchronizeViewData(1, nullptr, true);
    a->ResetViewData(1);
    vxwPendingViewDataPairs pairs;
    a->CollectPendingViewDataPairs(1, pairs);
    EXPECT_TRUE(pairs.empty());
    a->ClusterExecutionCompletePass1(true, 1);
    a->ClusterExecutionCompletePass2(true, 1);
    // The same passes are started from the other side, since either data may be where a completion
    // enters the loop.
    b->ClusterExecutionCompletePass1(true, 1);
    b->ClusterExecutionCompletePass2(true, 1);
    EXPECT_TRUE(a->m_Pass2Complete && b->m_Pass2Complete);
    EXPECT_FALSE(a->UpdateViewData());
    // Taken apart by hand, so that the two data no longer refer to each other through their
    // conversions when the test ends.
    a->m_ConvertToData.clear();
    b->m_ConvertFromData.clear();
    EXPECT_TRUE(Problems().empty());
}
