// The refresh of a view copy after its view changed its configuration (at once, left to the next
// execution, forced after a wait), the batch refresh root by root, the additional view copies and
// the member copies of a user data group, the offline source, the value pairs and the containing
// groups.
#include <chrono>

#include <Task/Data/SymbolTable.h>

#include "common.h"

using namespace viewconfig;

namespace {

// One row of the refresh table: the state set up before the call and the result that must follow.
// The expected code also decides which checks run afterwards, since S_OK means the call itself
// copied and kDeferred means a later cluster completion has to.
struct RefreshCase {
    const char* name;
    bool executing;
    // Milliseconds given to the call. kNoWait has the same bits as the Win32 INFINITE but means
    // the opposite here: the call returns without waiting.
    ULONG wait;
    // The producing block executes (its execution lock is taken) while the change is made.
    bool busy;
    // The copy was brought up to date before, and nothing changed since.
    bool synchronisedBefore;
    HRESULT expected;
    // The copy was made because the wait ran out, seen both in the trace text and in the time the
    // call took.
    bool forced;
};

}  // namespace

// Each row gets a fresh copy of the same output, so its copy count and synchronised count start
// anew. The row's engine and lock state is set only around the one call under test and undone
// before the results are read.
TEST_F(ViewConfigTest, RefreshOfOneCopyAtOnceDeferredOrForced)
{
    // The last two rows differ only in synchronisedBefore: with nothing pending the call copies at
    // once, while with a change pending it waits the 50 ms for an execution that never comes and
    // then copies by force.
    const RefreshCase cases[] = {
        {"idle copies at once", false, kNoWait, false, false, S_OK, false},
        {"busy producer without wait is left to the execution", true, kNoWait, true, false, kDeferred, false},
        {"busy producer that does not execute within the wait", true, 50, true, false, S_OK, true},
        {"free producer and nothing pending copies at once", true, 50, false, true, S_OK, false},
        {"free producer with a change pending waits, then forces", true, 50, false, false, S_OK, true},
    };
    // The fixture's TearDown puts the level back to 1, so the raised level stays within this test.
    vxwSetTraceLevel(2);
    for (const RefreshCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CtqComPtr<CvxwEData> copy = CopyOf(output);
        ASSERT_TRUE(copy);
        // This first refresh must come before Clear, or its copy would be counted with the one
        // under test. The engine is not executing yet, so it completes at once.
        if (c.synchronisedBefore) {
            ASSERT_EQ(copy->CustomViewDataConfigurationChanged(kNoWait), S_OK);
        }
        Clear();
        Monitor().Clear();
        engine.executing = c.executing;
        // The test's own thread holds the lock across the call and nobody completes the cluster
        // meanwhile, so a wait in a busy row can only run out.
        if (c.busy) {
            ASSERT_TRUE(producer->TakeExecutionLock(0));
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(copy->CustomViewDataConfigurationChanged(c.wait), c.expected);
        const auto waited = std::chrono::steady_clock::now() - start;
        if (c.busy)
            producer->ReleaseExecutionLock();
        engine.executing = false;

        // An S_OK refresh copies exactly once, also when it was forced; a deferred one must not
        // have touched the copy.
        EXPECT_EQ(CopiesInto(copy), c.expected == S_OK ? 1u : 0u);
        EXPECT_EQ(ForcedCopyTraced(), c.forced);
        // The wait is 50 ms; the bound of 40 leaves room for coarse timers while still telling a
        // real wait from an immediate copy.
        if (c.forced) {
            EXPECT_GE(waited, std::chrono::milliseconds(40));
        }
        // Whichever way the call ended, it must leave neither an event nor a waiter count behind
        // on the copy.
        EXPECT_FALSE(HasUpdateEvent(copy));
        EXPECT_EQ(Waiters(copy), 0u);
        if (c.expected == S_OK) {
            EXPECT_EQ(Synchronised(copy), output->GetRootChangeCount());
        } else {
            // Left to the next execution: the producer's cluster completion brings it up to date.
            CompleteProducerCluster();
            // The count runs since Clear: 0 after the deferred call, 1 after the completion.
            EXPECT_EQ(CopiesInto(copy), 1u);
            EXPECT_EQ(Synchronised(copy), output->GetRootChangeCount());
        }
        // Takes the copy out of the output's additional copies, so the next row's cluster
        // completion does not reach it.
        EXPECT_EQ(output->RemoveViewDataCopy(AsEData(copy)), S_OK);
    }
    // A data that is no view copy has nothing to refresh.
    EXPECT_EQ(output->CustomViewDataConfigurationChanged(kNoWait), E_FAIL);
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

// The same busy state is tried twice with only the engine's answer about simulation changed, so
// the different results can come from nothing else.
TEST_F(ViewConfigTest, ClusterThatOnlySimulatesCopiesAtOnceEvenWhenBusy)
{
    // An engine whose run started and whose producing cluster only simulates its execution.
    struct SimulatingEngine : tqkit::ClusterEngine {
        using tqkit::ClusterEngine::ClusterEngine;
        bool IsInExecution() override { return true; }
        // The cluster ID is ignored: the flag answers for whichever cluster is asked about, and
        // the test flips it between the two calls.
        bool AreAllBlocksInClusterSimulatingExecution(uint32_t) override { return simulating; }
        bool simulating = true;
    } simulated(area.get());
    simulated.executing = true;
    area->SetExecutionEngine(&simulated);
    const CtqComPtr<CvxwEData> copy = CopyOf(output);
    ASSERT_TRUE(copy);
    // With the lock held and no wait allowed, a really executing cluster would give kDeferred, as
    // the second call shows.
    ASSERT_TRUE(producer->TakeExecutionLock(0));
    Clear();
    EXPECT_EQ(copy->CustomViewDataConfigurationChanged(kNoWait), S_OK);
    EXPECT_EQ(CopiesInto(copy), 1u);
    // A cluster that really executes leaves it to the execution.
    simulated.simulating = false;
    EXPECT_EQ(copy->CustomViewDataConfigurationChanged(kNoWait), kDeferred);
    // Still the one copy of the first call; the deferred call added none.
    EXPECT_EQ(CopiesInto(copy), 1u);
    producer->ReleaseExecutionLock();
    // The simulating engine lives on this function's stack, so the area gets the fixture's engine
    // back before it goes.
    area->SetExecutionEngine(&engine);
    EXPECT_EQ(output->RemoveViewDataCopy(AsEData(copy)), S_OK);
}

// The batch names copies below three roots: the group (three members), the output and the other
// data. Members of one group must be served by a single pass on their root, not by one pass each.
TEST_F(ViewConfigTest, BatchRefreshesEachGroupRootInOnePass)
{
    // The type fills the copies of a forced pass itself.
    ClearAnswers();
    // Drops the E_NOTIMPL set in SetUp, with which the data would copy into the member copies
    // itself and the zero counts checked below would fail.
    CvxwEData* group = Output(producer, u"G");
    ASSERT_TRUE(group);
    std::vector<CvxwEData*> members;
    for (const char16_t* name : {u"M1", u"M2", u"M3"})
        members.push_back(producer->CreateData(nullptr, &datakit::kTypeA, name, tq::wstring(u"key:") + name,
                                               group->GetElementIdentity()));
    for (CvxwEData* member : members)
        ASSERT_TRUE(member && member->m_DataGroup == group);
    CvxwEData* other = Output(producer, u"Other");
    ASSERT_TRUE(other);

    const CtqComPtr<CvxwEData> groupCopy = CopyOf(group);
    ASSERT_TRUE(groupCopy);
    std::vector<CtqComPtr<CvxwEData>> memberCopies;
    {
        // The member list is read under the data lock and copied out, so the checks and calls that
        // follow run without holding it.
        CtqSingleLock lock(groupCopy->m_DataLock);
        memberCopies = groupCopy->m_GroupedData;
    }
    ASSERT_EQ(memberCopies.size(), 3u);
    // The member copies stand in the order of their sources and belong to the group's copy, not to
    // the source group.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(memberCopies[i]->m_ViewDataSource, members[i]);
        EXPECT_EQ(memberCopies[i]->m_DataGroup, groupCopy.get());
    }
    const CtqComPtr<CvxwEData> outputCopy = CopyOf(output);
    const CtqComPtr<CvxwEData> otherCopy = CopyOf(other);

    std::vector<std::pair<CvxwEData*, CvxwEData*>> pending;
    // The pairs are fetched from inside the root's completion call, where the type's object would
    // ask for them. Completions of other data are passed over.
    during = [&](const std::string& call, CvxwEData* data) {
        if (call != "A:ClusterExecutionComplete" || data != group)
            return;
        vxwViewDataPair* pairs = nullptr;
        ULONG count = 0;
        EXPECT_EQ(group->GetPendingViewDataPairs(&pairs, &count), S_OK);
        for (ULONG i = 0; i < count; ++i) {
            // Raw pointers are enough for the later comparison: the references of the pairs are
            // given back here, and memberCopies keeps the copies alive.
            pending.emplace_back(CvxwEData::FromUnknown(pairs[i].data).get(),
                                 CvxwEData::FromUnknown(pairs[i].viewData).get());
            pairs[i].data->Release();
            pairs[i].viewData->Release();
        }
        // The caller owns the array as well as the two references in each pair.
        CoTaskMemFree(pairs);
    };
    Clear();
    // The members are deliberately not adjacent, so grouping by root cannot rely on neighbours,
    // and the null entry must be skipped without failing the batch.
    IvxwEData* batch[] = {AsEData(memberCopies[0]), AsEData(outputCopy), nullptr, AsEData(memberCopies[1]),
                          AsEData(memberCopies[2]), AsEData(otherCopy)};
    EXPECT_EQ(outputCopy->MultiCustomViewDataConfigurationChanged(batch, 6, kNoWait), S_OK);
    // The hook captures locals by reference and must not run again once they are gone, for
    // instance during TearDown.
    during = nullptr;

    // One forced pass on the group root, told exactly the three copies with their sources.
    const std::vector<std::string> asked = Asked(group);
    // Five copies were named, three of them under this root, and still the root completes once.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "A:ClusterExecutionComplete"), 1);
    ASSERT_EQ(pending.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pending[i].first, members[i]);
        EXPECT_EQ(pending[i].second, memberCopies[i].get());
        // The type's object accepted the completion, so the data made no copies of its own on top.
        EXPECT_EQ(CopiesInto(memberCopies[i]), 0u);
    }
    // The other roots, one copy each.
    EXPECT_EQ(CopiesInto(outputCopy), 1u);
    EXPECT_EQ(CopiesInto(otherCopy), 1u);

    // A null array with a count is refused; no count is nothing to do.
    EXPECT_EQ(outputCopy->MultiCustomViewDataConfigurationChanged(nullptr, 2, kNoWait), E_POINTER);
    EXPECT_EQ(outputCopy->MultiCustomViewDataConfigurationChanged(nullptr, 0, kNoWait), S_OK);
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

// Data without a task has no cluster to wait for: the wait of 20 is given but each copy is
// refreshed at once, and the missing task is reported.
TEST_F(ViewConfigTest, BatchWithoutTaskCopiesEachAtOnce)
{
    std::vector<CtqComPtr<CvxwEData>> sources;
    std::vector<CtqComPtr<CvxwEData>> copies;
    for (int i = 0; i < 2; ++i) {
        sources.push_back(CvxwEData::FromUnknown(vxwCreateTemporaryData(nullptr, datakit::kTypeA).get()));
        ASSERT_TRUE(sources.back());
        ASSERT_EQ(sources.back()->m_Task, nullptr);
        copies.push_back(CopyOf(sources.back()));
        ASSERT_TRUE(copies.back());
    }
    Clear();
    IvxwEData* batch[] = {AsEData(copies[0]), nullptr, AsEData(copies[1])};
    EXPECT_EQ(copies[0]->MultiCustomViewDataConfigurationChanged(batch, 3, 20), S_OK);
    EXPECT_EQ(CopiesInto(copies[0]), 1u);
    EXPECT_EQ(CopiesInto(copies[1]), 1u);
    EXPECT_TRUE(Reported(u"No Task"));
    // No block owns these temporary data, so the test removes their copies and cleans them up
    // itself.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(sources[i]->RemoveViewDataCopy(AsEData(copies[i])), S_OK);
        sources[i]->Cleanup();
    }
}

TEST_F(ViewConfigTest, RemoveViewDataCopyFindsOnlyItsOwnCopies)
{
    CvxwEData* other = Output(producer, u"Other");
    ASSERT_TRUE(other);
    const CtqComPtr<CvxwEData> copy = CopyOf(output);
    const CtqComPtr<CvxwEData> otherCopy = CopyOf(other);
    ASSERT_TRUE(copy && otherCopy);

    EXPECT_EQ(output->RemoveViewDataCopy(nullptr), E_POINTER);
    // A copy of another source gives S_FALSE, not an error, and the checks below show that it
    // keeps its source and its place there.
    EXPECT_EQ(output->RemoveViewDataCopy(AsEData(otherCopy)), S_FALSE);
    EXPECT_EQ(otherCopy->m_ViewDataSource, other);
    EXPECT_EQ(other->m_AdditionalViewCopies.count(otherCopy), 1u);
    EXPECT_EQ(output->m_AdditionalViewCopies.size(), 1u);

    // A copy asked of a copy mirrors the source and is kept with the source's copies, where the
    // completion passes synchronise it; the copy it was asked of removes it all the same.
    const CtqComPtr<CvxwEData> copyOfCopy = CopyOf(copy);
    ASSERT_TRUE(copyOfCopy);
    EXPECT_EQ(copyOfCopy->m_ViewDataSource, output);
    EXPECT_EQ(output->m_AdditionalViewCopies.count(copyOfCopy), 1u);
    Clear();
    CompleteProducerCluster();
    EXPECT_EQ(CopiesInto(copyOfCopy), 1u);
    EXPECT_EQ(copy->RemoveViewDataCopy(AsEData(copyOfCopy)), S_OK);

    const GUID id = IdOf(copy);
    // The copy may be registered in either table, so both are searched. Finding it now gives the
    // same search after the removal its meaning.
    EXPECT_TRUE(area->m_SymbolTable->FindItemById(id) || task->m_SymbolTable->FindItemById(id));
    EXPECT_EQ(output->RemoveViewDataCopy(AsEData(copy)), S_OK);
    // The test's own reference keeps the object readable after its removal, which clears the
    // source link, cleans the copy up and takes it out of the symbol tables.
    EXPECT_EQ(copy->m_ViewDataSource, nullptr);
    EXPECT_TRUE(copy->m_CleanupDone);
    EXPECT_FALSE(area->m_SymbolTable->FindItemById(id) || task->m_SymbolTable->FindItemById(id));
    EXPECT_TRUE(output->m_AdditionalViewCopies.empty());
    // A second removal no longer finds the copy and is harmless: S_FALSE again.
    EXPECT_EQ(output->RemoveViewDataCopy(AsEData(copy)), S_FALSE);
    EXPECT_EQ(other->RemoveViewDataCopy(AsEData(otherCopy)), S_OK);
}

TEST_F(ViewConfigTest, CopyOfUserDataGroupHoldsAndCleansUpItsMemberCopies)
{
    CvxwEData* other = Output(producer, u"Other");
    CtqComPtr<CvxwEData> userGroup = Free(u"User group");
    ASSERT_TRUE(other && userGroup);
    ASSERT_EQ(userGroup->SetIsUserDataGroup(1), S_OK);
    ASSERT_EQ(userGroup->DoAddGroupedData(output, false, -1), S_OK);
    ASSERT_EQ(userGroup->DoAddGroupedData(other, false, -1), S_OK);
    {
        IvxwEData** groups = nullptr;
        ULONG count = 0;
        ASSERT_EQ(output->GetContainingGroups(&groups, &count), S_OK);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(CvxwEData::FromUnknown(groups[0]).get(), userGroup.get());
        groups[0]->Release();
        CoTaskMemFree(groups);
    }

    // The order of the rounds matters: the second cleans up the user group itself, after which
    // there is no source left to copy.
    for (const bool removeCopy : {true, false}) {
        SCOPED_TRACE(removeCopy ? "removed" : "source cleaned up");
        const CtqComPtr<CvxwEData> copy = CopyOf(userGroup);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->IsGroupData(1), S_OK);
        IvxwEData** grouped = nullptr;
        ULONG count = 0;
        ASSERT_EQ(copy->GetGroupedData(1, 0, 1, &grouped, &count), S_OK);
        ASSERT_EQ(count, 2u);
        std::vector<CtqComPtr<CvxwEData>> memberCopies;
        for (ULONG i = 0; i < count; ++i) {
            // The smart pointer takes its own reference before the one from the array is released,
            // so the member copies can still be examined after the cleanup.
            memberCopies.push_back(CvxwEData::FromUnknown(grouped[i]));
            grouped[i]->Release();
        }
        CoTaskMemFree(grouped);
        EXPECT_EQ(memberCopies[0]->m_ViewDataSource, output);
        EXPECT_EQ(memberCopies[1]->m_ViewDataSource, other);
        for (const auto& memberCopy : memberCopies) {
            CtqComPtr<IvxwEData> parent;
            // A member copy reports the group's copy as its group, although its source is a member
            // of the user group.
            EXPECT_EQ(memberCopy->GetDataGroup(0, &parent), S_OK);
            EXPECT_EQ(CvxwEData::FromUnknown(parent).get(), copy.get());
        }

        if (removeCopy)
            EXPECT_EQ(userGroup->RemoveViewDataCopy(AsEData(copy)), S_OK);
        else
            userGroup->Cleanup();
        // Both ways must end alike: the group copy and its member copies are cleaned up, unlinked
        // from their sources and unregistered.
        for (const auto& data : {copy, memberCopies[0], memberCopies[1]}) {
            EXPECT_TRUE(data->m_CleanupDone);
            EXPECT_EQ(data->m_ViewDataSource, nullptr);
            EXPECT_FALSE(task->m_SymbolTable->FindItemById(IdOf(data)));
        }
    }
    // The members are other blocks' data: they stay.
    EXPECT_FALSE(output->m_CleanupDone);
    EXPECT_FALSE(other->m_CleanupDone);
}

// Only the group is given the log; the member and the member's view copy have to reach it through
// the group. Each still reports an original ID of its own, the view copy that of its source.
TEST_F(ViewConfigTest, OfflineSourceOfAMemberOfALoggedGroup)
{
    CvxwEData* group = Output(producer, u"Logged group");
    ASSERT_TRUE(group);
    CvxwEData* member =
        producer->CreateData(nullptr, &datakit::kTypeA, u"Member", u"key:Member", group->GetElementIdentity());
    ASSERT_TRUE(member && member->m_DataGroup == group);
    const GUID groupSource = {0x0FF11E00, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
    const GUID memberSource = {0x0FF11E00, 2, 2, {1, 2, 3, 4, 5, 6, 7, 9}};
    group->m_OfflineDataGroup = static_cast<IvxwLoggedDataGroup*>(log.get());
    group->m_OriginalDataId = groupSource;
    member->m_OriginalDataId = memberSource;
    const CtqComPtr<CvxwEData> memberCopy = CopyOf(member);
    ASSERT_TRUE(memberCopy);

    // COM promises equal pointers for one object only when both are asked for IUnknown, so
    // identities are compared rather than the interface pointers handed out.
    const CtqComPtr<IUnknown> logIdentity(log->GetUnknown());
    const struct {
        const char* name;
        CvxwEData* data;
        HRESULT expected;
        GUID id;
    } cases[] = {
        {"member", member, S_OK, memberSource},
        {"group", group, S_OK, groupSource},
        {"view copy of the member", memberCopy.get(), S_OK, memberSource},
        {"data of no offline group", output, S_FALSE, GUID_NULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CtqComPtr<IUnknown> offline;
        // Starts as a non-null ID, so the GUID_NULL expected for data without an offline group
        // shows that the call wrote it.
        GUID id = {1, 1, 1, {1}};
        EXPECT_EQ(c.data->GetOfflineSource(&offline, &id), c.expected);
        EXPECT_TRUE(IsEqualGUID(id, c.id));
        CtqComPtr<IUnknown> identity;
        if (offline)
            offline->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        EXPECT_EQ(identity.get(), c.expected == S_OK ? logIdentity.get() : nullptr);
        // Both outputs are optional, and the result code stays the same without them.
        EXPECT_EQ(c.data->GetOfflineSource(nullptr, nullptr), c.expected);
    }
    EXPECT_TRUE(member->IsInLoggedDataGroup());
    EXPECT_EQ(output->RemoveViewDataCopy(AsEData(memberCopy)), S_FALSE);
    EXPECT_EQ(member->RemoveViewDataCopy(AsEData(memberCopy)), S_OK);
    // The test's log goes before the blocks' data.
    group->m_OfflineDataGroup = nullptr;
}

TEST_F(ViewConfigTest, ValuePairsKeepOneCountForBothArrays)
{
    const auto pairs = [&] {
        ULONGLONG* first = nullptr;
        ULONGLONG* second = nullptr;
        // A stale count on purpose: with no pairs the call must set it to 0, or the loop below
        // would read past the arrays.
        ULONG count = 7;
        EXPECT_EQ(output->GetValuePairs(&first, &second, &count), S_OK);
        std::vector<std::pair<uint64_t, uint64_t>> out;
        for (ULONG i = 0; i < count; ++i)
            out.emplace_back(first[i], second[i]);
        CoTaskMemFree(first);
        CoTaskMemFree(second);
        return out;
    };
    using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;
    EXPECT_EQ(pairs(), Pairs{});
    // A pair whose first value is there already is a pair of its own.
    for (const auto& pair : Pairs{{1, 10}, {1, 20}, {2, 5}, {1, 10}})
        EXPECT_EQ(output->AddValuePair(pair.first, pair.second), S_OK);
    // Four pairs were added and three remain: the repeated {1, 10} is accepted with S_OK but not
    // stored twice, and the order of adding is kept.
    EXPECT_EQ(pairs(), (Pairs{{1, 10}, {1, 20}, {2, 5}}));
    // Both values must match for a removal, so {1, 10} stays; removing the absent {9, 9} is no
    // error.
    EXPECT_EQ(output->RemoveValuePair(1, 20), S_OK);
    EXPECT_EQ(output->RemoveValuePair(9, 9), S_OK);
    EXPECT_EQ(pairs(), (Pairs{{1, 10}, {2, 5}}));
    EXPECT_EQ(output->GetValuePairs(nullptr, nullptr, nullptr), E_POINTER);
}
