// The offline data manager's run side across threads (also under ThreadSanitizer): the batch data
// replaced while snapshots of them are taken, and an import running while a view thread asks the
// manager about its groups.
#include <atomic>
#include <thread>

#include "common.h"

namespace offlinebatch {
namespace {

TEST_F(BatchTest, BatchDataAreReplacedWhileSnapshotsOfThemAreTaken)
{
    std::atomic<bool> done{false};
    std::thread setter([&] {
        IUnknown* one[] = {Unknown(data[0])};
        IUnknown* two[] = {Unknown(data[1]), Unknown(data[2])};
        BSTR name = SysAllocString(u"Batch");
        // Even passes set the single data and odd passes the pair, so the batch keeps changing
        // size; the loop ends after 400 passes or once the main thread sets done.
        for (int i = 0; i < 400 && !done; ++i)
            manager->SetBatchData(i % 2 ? two : one, i % 2 ? 2 : 1, name, nullptr, 0);
        SysFreeString(name);
    });
    size_t taken = 0;
    for (int i = 0; i < 20; ++i) {
        CtqComPtr<IvxwSnapshotDataGroup> made;
        const HRESULT hr = manager->TakeBatchSnapshot(&made);
        // S_FALSE is accepted as a take that made no group; only S_OK counts towards taken.
        EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
        if (hr == S_OK) {
            ++taken;
            const CtqComPtr<CvxwOfflineDataGroup> group = CvxwOfflineDataGroup::FromUnknown(made);
            ASSERT_TRUE(group);
            // The two sets hold one and two data, so a count of 0 or 3 would mean a snapshot taken
            // from a half-replaced batch.
            const size_t n = group->CopyDataList().size();
            EXPECT_TRUE(n == 1 || n == 2) << n;
        }
        const size_t live = manager->CollectBatchData().size();
        EXPECT_LE(live, 2u);
    }
    done = true;
    setter.join();
    // Every S_OK must have left exactly one group in the manager, and S_FALSE none.
    EXPECT_EQ(manager->CopyGroups().size(), taken);
}

TEST_F(BatchTest, AnImportRunsWhileAViewThreadQueriesTheManager)
{
    ASSERT_TRUE(Snapshot(u"Kept", {data[0], data[1]}));
    ASSERT_TRUE(Log(u"Logged", {data[2]}));
    CtqComPtr<ItqStream> section = blocks::NewStream();
    {
        CvxwOutStream out(section, nullptr, 0);
        ASSERT_EQ(manager->WriteGroups(out, manager->CopyGroups()), S_OK);
    }
    std::atomic<bool> done{false};
    std::atomic<uint32_t> largest{0};
    std::thread view([&] {
        while (!done) {
            ULONG count = 0;
            manager->GetOfflineGroupCount(&count);
            if (count > largest)
                largest = count;
            IvxwOfflineDataGroup** groups = nullptr;
            ULONG n = 0;
            // The caller owns the array and one reference to each group in it, so each group is
            // released before the array is freed.
            if (SUCCEEDED(manager->GetOfflineGroups(&groups, &n))) {
                for (ULONG i = 0; i < n; ++i) {
                    BSTR name = nullptr;
                    groups[i]->GetName(&name);
                    SysFreeString(name);
                    groups[i]->Release();
                }
                CoTaskMemFree(groups);
            }
            manager->HasLoggedGroups();
            manager->HasSnapshotGroups();
            for (const auto& group : manager->CopyGroups())
                group->GetName();
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 4; ++i) {
        // The same stream serves all four imports, so it must go back to its start before each
        // one.
        CtqStreamBase::RewindAll(section);
        EXPECT_EQ(manager->ImportFromStream(section, nullptr, 1, 1, 0), S_OK);
    }
    done = true;
    view.join();
    // The two groups made at the start stay, and each of the four imports adds two more: 2 + 4 * 2
    // = 10.
    EXPECT_EQ(manager->CopyGroups().size(), 10u);
    // How far the view thread got is left to timing, so only the upper bound can be checked.
    EXPECT_LE(largest.load(), 10u);
    EXPECT_FALSE(task->IsTransactionOpen());
}

}  // namespace
}  // namespace offlinebatch
