// The last release of a descriptor racing with lookups through the valid-object registry: a
// lookup either gets a live descriptor with a reference (and its release may then be the last) or
// does not find it; the descriptor is destroyed once, after it left the registry.
#include <atomic>
#include <thread>
#include <vector>

#include <Task/Core/ValidUnknowns.h>

#include "descriptortest.h"

namespace {

using namespace descriptortest;

class ReleaseRace : public DescriptorTest {};

TEST_F(ReleaseRace, ALookupNeverRevivesADyingDescriptor)
{
    constexpr int kRounds = 200;
    constexpr int kLookers = 3;
    TypeDesc desc;
    desc.tag = "racing";
    int found = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto info = Describe<CvxwEBlockInfo>(m_Alpha, desc);
        IUnknown* identity = info->GetUnknown();
        std::atomic<bool> go{false};
        std::atomic<int> hits{0};
        std::vector<std::thread> lookers;
        for (int i = 0; i < kLookers; ++i) {
            lookers.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                for (int n = 0; n < 50; ++n) {
                    IUnknown* live = nullptr;
                    if (vxwIsValidUnknown(identity, &live) == S_OK) {
                        ++hits;
                        GUID type = GUID_NULL;
                        CtqComPtr<IvxwBaseInfo> base;
                        live->QueryInterface(&base);
                        base->GetType(&type);
                        base.Release();
                        live->Release();
                    }
                }
            });
        }
        go = true;
        info.Release();  // the test's reference: the last unless a looker holds one
        for (std::thread& t : lookers)
            t.join();
        found += hits.load();
        EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_FALSE);
        EXPECT_EQ(Count("racing", "released"), static_cast<size_t>(round + 1));
    }
    EXPECT_EQ(vxwGetValidUnknownCount(), 0u);
    EXPECT_FALSE(Reported(u"InternalRelease is messed up"));
    EXPECT_FALSE(Reported(u"Unknown is not known"));
    RecordProperty("lookupsThatFoundIt", found);
}

}  // namespace
