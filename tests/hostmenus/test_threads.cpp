// A task's command handler looks tool instances up while another thread builds tool menus that
// add instances.
#include <atomic>
#include <memory>
#include <thread>

#include "hostmenutest.h"

namespace {

using namespace hostmenutest;

class ToolMenuThreads : public MenuTest {};

TEST_F(ToolMenuThreads, InstancesAreLookedUpWhileMenusAddThem)
{
    Register(Block("B", 9, u"Block", {u"F"}));  // the tool is not descriptor 0
    TypeDesc tool;
    tool.tag = "T";
    tool.kind = Kind::Tool;
    tool.type = Type(1);
    tool.name = u"Scope";
    tool.menuFolder = u"Tools";
    Register(tool);
    Load();

    constexpr int kRounds = 50;
    std::vector<std::unique_ptr<TestTool>> tools;
    for (int i = 0; i < 2 * kRounds; ++i)
        tools.push_back(std::make_unique<TestTool>(Type(0x300 + i), u"Scope"));
    std::atomic<bool> done{false};
    std::thread builder([&] {
        const GUID parent = Type(0x200);
        for (int round = 0; round < kRounds; ++round) {
            TestTask task;
            task.tools[Type(1)] = {tools[2 * round].get(), tools[2 * round + 1].get()};
            vxwMenuTask view;
            view.Task = &task;
            RecordingSink sink;
            Mgr()->AddInfoMenuItems(view, sink.Menu(), vxwCommandKey{parent, 0});
        }
        done = true;
    });
    // An ID the builder has not handed out yet gives the null GUID; one it has, its instance.
    while (!done)
        for (uint32_t id = 0; id < 2 * kRounds; ++id) {
            const GUID instance = Mgr()->GetGuidForCommandID(id);
            EXPECT_TRUE(IsEqualGUID(instance, GUID_NULL) || IsEqualGUID(instance, Type(0x300 + static_cast<int>(id))));
        }
    builder.join();
    for (uint32_t id = 0; id < 2 * kRounds; ++id)
        EXPECT_TRUE(IsEqualGUID(Mgr()->GetGuidForCommandID(id), Type(0x300 + static_cast<int>(id)))) << id;
}

}  // namespace
