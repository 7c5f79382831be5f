// Managers used from several threads at once: activation numbers drawn by two managers, and the
// type queries walking a manager while tools are created in it.
#include <atomic>
#include <set>
#include <thread>

#include "common.h"

namespace toolmanager {
namespace {

TEST_F(ToolManagerTest, TwoManagersOnTwoThreadsDrawDistinctNumbers)
{
    constexpr int kTools = 40;
    std::vector<uint32_t> numbers[2];
    std::vector<Tool> made[2];
    std::atomic<int> ready{0};
    auto run = [&](int side) {
        ++ready;
        while (ready.load() < 2) {
        }
        for (int i = 0; i < kTools; ++i) {
            const Tool tool = Create(side == 0 ? kAlpha : kBeta, side == 0);
            if (!tool)
                continue;
            made[side].push_back(tool);
            numbers[side].push_back(Shared().ActivateTool(tool.get()));
        }
    };
    std::thread one(run, 0), two(run, 1);
    one.join();
    two.join();
    std::set<uint32_t> all;
    for (const auto& side : numbers)
        for (uint32_t number : side) {
            EXPECT_NE(number, 0xFFFFFFFFu);
            all.insert(number);
        }
    EXPECT_EQ(numbers[0].size(), static_cast<size_t>(kTools));
    EXPECT_EQ(numbers[1].size(), static_cast<size_t>(kTools));
    EXPECT_EQ(all.size(), static_cast<size_t>(2 * kTools));
    EXPECT_EQ(Shared().GetToolCount(), static_cast<size_t>(kTools));
    EXPECT_EQ(Local().GetToolCount(), static_cast<size_t>(kTools));
}

TEST_F(ToolManagerTest, TypeQueriesWalkTheManagersWhileToolsAreCreated)
{
    constexpr int kTools = 30;
    std::atomic<bool> done{false};
    std::thread maker([&] {
        for (int i = 0; i < kTools; ++i) {
            Create(kAlpha, (i % 2) == 0);
            Create(kBeta, (i % 2) != 0);
        }
        done = true;
    });
    int seen = 0;
    while (!done.load()) {
        seen += Shared().HasToolOfType(&kAlpha) ? 1 : 0;
        EXPECT_TRUE(Shared().ShowToolOfType(&kAlpha, true));
        Shared().HasToolOfType(&kBeta);
    }
    maker.join();
    EXPECT_TRUE(Shared().ShowToolOfType(&kAlpha, true));
    EXPECT_TRUE(Shared().HasToolOfType(&kAlpha));
    // Every tool of the type ends up shown, in both scopes; none of the other type is.
    EXPECT_EQ(Shown(Shared()).size() + Shown(Local()).size(), static_cast<size_t>(kTools));
    for (CvxwToolManager* manager : {&Shared(), &Local()})
        for (CvxwETool* tool : Shown(*manager))
            EXPECT_TRUE(IsEqualGUID(tool->m_Info->m_Type, kAlpha));
    (void)seen;
}

}  // namespace
}  // namespace toolmanager
