// Blocklets across threads: the last release racing a thread that takes references through the
// valid-object registry, and the current blocklet set on one thread while another holds the task
// lock and walks the blocklets.
#include "common.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <Task/Core/ValidUnknowns.h>

using namespace blocklets;

TEST_F(BlockletTest, TheLastReleaseRacesReferencesTakenThroughTheRegistry)
{
    CvxwEBlock* block = AddBlock("Block");
    ASSERT_TRUE(block);
    tqkit::ClearCalls();
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        Blocklet blocklet = Make(block, kBlocklet);
        ASSERT_TRUE(blocklet);
        IUnknown* identity = blocklet->GetUnknown();
        std::atomic<bool> go{false};
        std::thread taker([&] {
            while (!go.load())
                std::this_thread::yield();
            // Only the pointer's value is compared: asking after the blocklet died is harmless.
            for (int i = 0; i < 50; ++i) {
                IUnknown* got = nullptr;
                if (vxwIsValidUnknown(identity, &got) == S_OK && got)
                    got->Release();
            }
        });
        go.store(true);
        blocklet = nullptr;
        taker.join();
        EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_FALSE);
    }
    // Each blocklet was cleaned up and destroyed exactly once, whichever thread released it last.
    EXPECT_EQ(tqkit::Count("element:L", "Cleanup"), size_t(kRounds));
    EXPECT_EQ(tqkit::Count("element:L", "destroyed"), size_t(kRounds));
}

TEST_F(BlockletTest, SettingTheCurrentBlockletDoesNotWaitForTheTaskUnderTheBlockLock)
{
    CvxwEBlock* block = AddBlock("Block");
    ASSERT_TRUE(block);
    Blocklet a = Make(block, kBlocklet, "A");
    Blocklet b = Make(block, kBlocklet, "B");
    ASSERT_EQ(block->AddBlocklet(a->GetUnknown()), S_OK);
    ASSERT_EQ(block->AddBlocklet(b->GetUnknown()), S_OK);

    std::atomic<bool> locked{false};
    std::atomic<bool> done{false};
    std::atomic<int> walks{0};
    const auto start = std::chrono::steady_clock::now();
    // The execute thread: the task lock first, then the block's blocklets, again and again.
    std::thread execute([&] {
        ASSERT_TRUE(Enter());
        locked.store(true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        while (std::chrono::steady_clock::now() < until) {
            IvxwEBlocklet** array = nullptr;
            ULONG count = 0;
            if (block->GetBlocklets(0, 0, &array, &count) == S_OK) {
                for (ULONG i = 0; i < count; ++i)
                    array[i]->Release();
                CoTaskMemFree(array);
            }
            block->NotifyExecutionEvent(19, nullptr, 0);
            walks.fetch_add(1);
        }
        Exit();
        done.store(true);
    });
    while (!locked.load())
        std::this_thread::yield();
    // The user-interface thread: the task refuses within its 250 ms while it is held elsewhere.
    int refused = 0;
    for (int i = 0; i < 4 && !done.load(); ++i) {
        const HRESULT hr = block->SetCurrentBlocklet(i % 2 ? a.get() : b.get(), 1);
        EXPECT_TRUE(hr == S_OK || hr == HRESULT(0x80040101)) << std::hex << hr;
        refused += hr == HRESULT(0x80040101);
    }
    execute.join();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GT(refused, 0);
    EXPECT_GT(walks.load(), 4);
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    // Free again, the task makes the block current with the blocklet.
    EXPECT_EQ(block->SetCurrentBlocklet(b.get(), 1), S_OK);
    EXPECT_EQ(area->m_ActiveBlock, block);
    CtqComPtr<IvxwEBlocklet> current;
    block->GetCurrentBlocklet(&current);
    EXPECT_EQ(CvxwEBlocklet::FromUnknown(current).get(), b.get());
}
