// The looped blocks and the controller read by another thread (a view, the task) while the thread
// that holds the task lock moves blocks between two controllers.
#include <atomic>
#include <thread>

#include "common.h"

using namespace blockloops;

namespace {

class BlockLoopThreads : public LoopTest {};

TEST_F(BlockLoopThreads, LoopedBlocksAreReadWhileBlocksMoveBetweenControllers)
{
    constexpr int kRounds = 200;
    CvxwEBlock* first = Add("First", kPre);
    CvxwEBlock* second = Add("Second", kPre);
    std::vector<CvxwEBlock*> looped;
    for (const char* name : {"A", "B", "C"}) {
        looped.push_back(Add(name));
        ASSERT_TRUE(looped.back()->SetLoopController(first));
    }

    // The flag ends the reader and the counter shows that it ran. The counter rises only after a
    // full pass over both controllers and the three blocks.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            for (CvxwEBlock* controller : {first, second}) {
                IvxwEBlock** array = nullptr;
                ULONG count = 0;
                // The caller owns the array and a reference on each entry, so both are given back
                // on every pass.
                controller->GetLoopedBlocksArray(&array, &count);
                for (ULONG i = 0; i < count; ++i)
                    array[i]->Release();
                CoTaskMemFree(array);
                // A block belongs to one controller at a time, so a list read in the middle of a
                // move can't hold more than three.
                EXPECT_LE(controller->GetLoopedBlocks().size(), looped.size());
            }
            for (CvxwEBlock* block : looped) {
                IvxwEBlock* controller = nullptr;
                if (block->GetLoopController(&controller) == S_OK && controller)
                    controller->Release();
            }
            ++reads;
        }
    });
    // Even rounds move the blocks to the second controller and odd rounds back. The last round,
    // 199, is odd, so all three end under the first.
    for (int round = 0; round < kRounds; ++round)
        for (CvxwEBlock* block : looped)
            EXPECT_TRUE(block->SetLoopController(round % 2 ? first : second));
    while (reads.load() < 10)
        std::this_thread::yield();
    done.store(true);
    reader.join();

    EXPECT_EQ(first->GetLoopedBlocks().size(), 3u);
    EXPECT_TRUE(second->GetLoopedBlocks().empty());
}

}  // namespace
