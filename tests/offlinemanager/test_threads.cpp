// The manager's queries from a view thread while the task's load appends groups on another.
#include <thread>

#include "common.h"

namespace offline {
namespace {

class ThreadTest : public OfflineTest {};

TEST_F(ThreadTest, QueriesFromAViewThreadWhileALoadAppendsGroups)
{
    // Every third group from i = 1 is a log: 1, 4, 7 and 10, which makes 4 logs and 8 snapshots,
    // named a to l.
    for (int i = 0; i < 12; ++i) {
        if (i % 3 == 1)
            Log(u"log " + tq::wstring(1, static_cast<char16_t>(u'a' + i)));
        else
            Snapshot(u"snap " + tq::wstring(1, static_cast<char16_t>(u'a' + i)), {data[static_cast<size_t>(i) % 3]});
    }
    const Tree written = Written(0);
    std::vector<GUID> ids;
    for (const auto& group : manager->CopyGroups())
        ids.push_back(group->GetId());
    Empty();

    std::atomic<bool> done{false};
    std::atomic<size_t> seen{0};
    std::thread view([&] {
        while (!done.load()) {
            ULONG count = 0;
            manager->GetOfflineGroupCount(&count);
            IvxwOfflineDataGroup** groups = nullptr;
            ULONG listed = 0;
            manager->GetOfflineGroups(&groups, &listed);
            for (ULONG i = 0; i < listed; ++i) {
                BSTR name = nullptr;
                groups[i]->GetName(&name);
                SysFreeString(name);
                // Each listed group comes with a reference for the caller, given back here before
                // the array itself is freed.
                groups[i]->Release();
            }
            CoTaskMemFree(groups);
            manager->HasLoggedGroups();
            manager->HasSnapshotGroups();
            CtqComPtr<IvxwOfflineDataGroup> found;
            manager->FindOfflineGroupById(&ids.back(), &found);
            manager->GetLastLoggedDataGroup();
            manager->FindData(data[0]->m_Id);
            // Only this thread stores to seen, so the separate load and store cannot lose a value.
            seen = std::max<size_t>(seen.load(), listed);
        }
    });
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(ReadTree(written), S_OK);
        ULONG count = 0;
        manager->GetOfflineGroupCount(&count);
        // The load is over on this thread, so all 12 groups must be there whatever the view thread
        // is asking.
        EXPECT_EQ(count, ids.size());
        Empty();
    }
    // Has to come before the join, or the view loop would never end.
    done = true;
    view.join();
    // Only an upper bound: the view thread may miss every load, but must not see more groups than
    // one load brings.
    EXPECT_LE(seen.load(), ids.size());
}

}  // namespace
}  // namespace offline
