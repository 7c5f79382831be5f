// Blocks that die on several threads while another thread looks them up through the valid-object
// registry: a lookup either gets a live block with a reference or nothing, and every block and
// its plug-in object die exactly once, on whichever thread gives back the last reference.
#include <thread>

#include <Task/Core/ValidUnknowns.h>

#include "common.h"

using namespace blocks;

namespace {

constexpr int kBlocks = 48;
constexpr int kReleasers = 4;

// Looks every identity up until told to stop; a block it finds is used and then given back,
// which may be its last reference.
void LookUp(const std::vector<IUnknown*>& identities, const std::atomic<bool>& stop, std::atomic<int>& found)
{
    while (!stop.load()) {
        for (IUnknown* identity : identities) {
            IUnknown* live = nullptr;
            if (vxwIsValidUnknown(identity, &live) == S_OK && live) {
                CtqComPtr<IvxwEBlock10> block;
                EXPECT_EQ(live->QueryInterface(tq::uuidof<IvxwEBlock10>(), reinterpret_cast<void**>(&block)), S_OK);
                block = nullptr;
                live->Release();
                ++found;
            }
        }
    }
}

}  // namespace

TEST_F(BlockTest, BlocksReleasedOnSeveralThreadsWhileLookedUpDieOnce)
{
    std::vector<Block> blocks;
    std::vector<IUnknown*> identities;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(Make(i % 2 ? kSecond : kFull));
        ASSERT_TRUE(blocks.back());
        identities.push_back(blocks.back()->GetUnknown());
    }
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::thread looker(LookUp, std::cref(identities), std::cref(stop), std::ref(found));
    // The releases begin while the lookups are under way.
    while (found.load() == 0)
        std::this_thread::yield();
    // Each releaser drops its share, every kReleasers-th block.
    std::vector<std::thread> releasers;
    for (int r = 0; r < kReleasers; ++r)
        releasers.emplace_back([&, r] {
            for (int i = r; i < kBlocks; i += kReleasers)
                blocks[static_cast<size_t>(i)] = nullptr;
        });
    for (auto& t : releasers)
        t.join();
    stop = true;
    looker.join();

    EXPECT_EQ(tqkit::Count("element:A", "destroyed"), static_cast<size_t>(kBlocks / 2));
    EXPECT_EQ(tqkit::Count("element:S", "destroyed"), static_cast<size_t>(kBlocks / 2));
    EXPECT_EQ(tqkit::Count("element:A", "Cleanup"), static_cast<size_t>(kBlocks / 2));
    EXPECT_EQ(tqkit::Count("element:S", "Cleanup"), static_cast<size_t>(kBlocks / 2));
    for (IUnknown* identity : identities)
        EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_FALSE);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(BlockTest, BlocksErasedFromTheListOnSeveralThreadsWhileLookedUpDieOnce)
{
    std::vector<CvxwEBlock*> listed;
    std::vector<IUnknown*> identities;
    for (int i = 0; i < kBlocks; ++i) {
        listed.push_back(Append(i % 2 ? kSecond : kFull));
        identities.push_back(listed.back()->GetUnknown());
    }
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::thread looker(LookUp, std::cref(identities), std::cref(stop), std::ref(found));
    // The releases begin while the lookups are under way.
    while (found.load() == 0)
        std::this_thread::yield();
    std::vector<std::thread> erasers;
    for (int r = 0; r < kReleasers; ++r)
        erasers.emplace_back([&, r] {
            for (int i = r; i < kBlocks; i += kReleasers) {
                // Looked up here too: the list's reference is not the only one then.
                IUnknown* live = nullptr;
                if (vxwIsValidUnknown(identities[static_cast<size_t>(i)], &live) == S_OK && live) {
                    list->Erase(listed[static_cast<size_t>(i)]);
                    live->Release();
                }
            }
        });
    for (auto& t : erasers)
        t.join();
    stop = true;
    looker.join();

    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_EQ(tqkit::Count("element:A", "destroyed") + tqkit::Count("element:S", "destroyed"),
              static_cast<size_t>(kBlocks));
    EXPECT_EQ(tqkit::Count("element:A", "Cleanup") + tqkit::Count("element:S", "Cleanup"), static_cast<size_t>(kBlocks));
    for (IUnknown* identity : identities)
        EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_FALSE);
    EXPECT_TRUE(Problems().empty());
}
