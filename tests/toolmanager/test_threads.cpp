// Managers used from several threads at once: activation numbers drawn by two managers, the
// type queries walking a manager while tools are created in it, and the passes of a run while
// the user-interface thread creates and removes tools.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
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

// Holds the pass inside a tool until the other thread has removed a tool.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool open = false;

    static void Wait(void* context)
    {
        auto* gate = static_cast<Gate*>(context);
        std::unique_lock<std::mutex> guard(gate->lock);
        gate->inside = true;
        gate->changed.notify_all();
        gate->changed.wait(guard, [&] { return gate->open; });
    }
};

TEST_F(ToolManagerTest, AToolRemovedDuringAPassIsCalledOnceAndFreedAfterIt)
{
    // Both of the task: its pass copied both before it reached the first.
    Tool holder = Create(kAlpha);
    Tool removed = Create(kBeta);
    ASSERT_TRUE(holder && removed);
    Gate gate;
    Control(holder.get())->SetCallback("NotifyExecutePass", &Gate::Wait, &gate);
    tqkit::ClearCalls();
    std::thread run([&] { Shared().NotifyExecutePass(5); });
    {
        std::unique_lock<std::mutex> guard(gate.lock);
        gate.changed.wait(guard, [&] { return gate.inside; });
    }
    // The user-interface thread removes the other tool and makes another one meanwhile.
    Shared().RemoveTool(removed.get());
    removed = nullptr;
    listener.Clear();
    const Tool made = Create(kBeta);
    EXPECT_EQ(tqkit::Count("element:B", "released"), 0u);
    {
        std::lock_guard<std::mutex> guard(gate.lock);
        gate.open = true;
    }
    gate.changed.notify_all();
    run.join();
    Control(holder.get())->SetCallback("NotifyExecutePass", nullptr, nullptr);
    // Called once in that pass (the new tool was not), and freed when the pass let it go.
    const std::vector<std::string> calls = tqkit::CallsOf("element:B");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "NotifyExecutePass(5)"), 1);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "released");
    EXPECT_EQ(tqkit::Count("element:B", "released"), 1u);
}

TEST_F(ToolManagerTest, PassesRunWhileToolsAreCreatedAndRemoved)
{
    constexpr int kRounds = 40;
    std::atomic<bool> done{false};
    std::thread run([&] {
        while (!done.load()) {
            Shared().NotifyPreExecuteQuery(1);
            Shared().NotifyExecutePass(1);
            Shared().NotifyLoopComplete(0);
            Shared().NotifyExecutionStopped(1);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        const Tool shared = Create(kAlpha);
        const Tool local = Create(kBeta, false);
        Shared().ShowTool(local.get(), true);
        Shared().DestroyTool(shared.get());
        Shared().DestroyTool(local.get());
    }
    done = true;
    run.join();
    listener.Clear();
    EXPECT_EQ(Shared().GetToolCount(), 0u);
    EXPECT_EQ(Local().GetToolCount(), 0u);
    EXPECT_EQ(tqkit::Count("element:A", "released"), static_cast<size_t>(kRounds));
}

}  // namespace
}  // namespace toolmanager
