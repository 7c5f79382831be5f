// Lookups racing with a writer that changes the tables under the manager lock, as loading a module
// on demand does: every lookup that reads the type index or the descriptor list takes the lock, so
// readers see either state and never a table being changed.
#include <atomic>
#include <thread>
#include <vector>

#include "lookuptest.h"

namespace {

using namespace lookuptest;

constexpr int kTypes = 48;
constexpr int kReaders = 4;

GUID TypeOf(int n)
{
    GUID type = tq::MakeGuid("60000000-6666-4000-8000-000000000000");
    type.Data4[7] = static_cast<uint8_t>(n);
    return type;
}

class LookupThreads : public LookupTest {};

TEST_F(LookupThreads, LookupsTakeTheLockAgainstAWriter)
{
    // The descriptors are made first; the writer only enters them, one at a time, each entry
    // replacing the type index and the redirect maps as loading does.
    std::vector<CtqComPtr<CTQComObject<CvxwEBlockInfo>>> made;
    for (int n = 0; n < kTypes; ++n) {
        TypeDesc desc = Desc(Kind::Block, TypeOf(n), "block");
        if (n > 0)
            desc.replacedType = TypeOf(n + 100);
        made.push_back(Describe<CvxwEBlockInfo>(module, desc));
    }

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int n = 0; n < kTypes; ++n) {
            CtqSingleLock lock(manager->m_Lock);
            Base(made[n].p)->AddRef();
            manager->m_InfoList.push_back(made[n].p);
            Index();
            lock.Unlock();
            std::this_thread::yield();
        }
        done = true;
    });

    std::vector<std::thread> readers;
    std::atomic<int> found{0};
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            IvxwPluginManager8* lookup = manager;
            int n = r;
            while (!done.load()) {
                n = (n + 7) % kTypes;
                const GUID type = TypeOf(n);
                const GUID retired = TypeOf(n + 100);
                if (manager->GetInfoByType(retired, true, true))
                    ++found;
                ULONG id = 0;
                lookup->GetInfoID(&type, &id);
                GUID back = GUID_NULL;
                lookup->GetInfoGuid(id, &back);
                IvxwBaseInfo* info = nullptr;
                if (lookup->GetInfoByGuid(&type, &info) == S_OK)
                    info->Release();
                IvxwBlockInfo** blocks = nullptr;
                ULONG count = 0;
                if (lookup->GetBlockInfos3(nullptr, 0, 0, &blocks, &count) == S_OK)
                    TakeTypes(blocks, count);
            }
        });
    }
    writer.join();
    for (std::thread& t : readers)
        t.join();

    // Afterwards every retired type is found through its replacement.
    for (int n = 1; n < kTypes; ++n)
        EXPECT_EQ(manager->GetInfoByType(TypeOf(n + 100), true, false), made[n].p) << n;
    IvxwBlockInfo** blocks = nullptr;
    ULONG count = 0;
    ASSERT_EQ(static_cast<IvxwPluginManager8*>(manager)->GetBlockInfos3(nullptr, 0, 0, &blocks, &count), S_OK);
    EXPECT_EQ(TakeTypes(blocks, count).size(), static_cast<size_t>(kTypes));
    made.clear();
}

}  // namespace
