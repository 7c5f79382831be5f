// The view update mode and the animated flag are set on one thread while a run's thread reads
// them without a lock: every value read is one that was set.
#include <atomic>
#include <thread>

#include "../engine/common.h"

using enginetest::EngineTest;

namespace {

TEST_F(EngineTest, TheModeAndTheAnimatedFlagAreReadWhileAnotherThreadSetsThem)
{
    constexpr int kRounds = 2000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            area->SetViewUpdateMode(static_cast<uint32_t>(i % 3));
            if (i % 50 == 0 && Lock()) {
                Engine()->SetAnimatedExecution(i % 100 == 0);
                Unlock();
            }
        }
        done = true;
    });
    bool outOfRange = false;
    long reads = 0;
    while (!done.load() || reads == 0) {
        outOfRange |= area->GetViewUpdateMode() > 2 || Engine()->ViewUpdateMode() > 2;
        (void)Engine()->IsAnimatedExecution();
        ++reads;
    }
    writer.join();
    EXPECT_FALSE(outOfRange);
    EXPECT_EQ(area->GetViewUpdateMode(), static_cast<uint32_t>((kRounds - 1) % 3));
    ASSERT_TRUE(Lock());
    Engine()->SetAnimatedExecution(false);
    Unlock();
    EXPECT_FALSE(Engine()->IsAnimatedExecution());
}

}  // namespace
