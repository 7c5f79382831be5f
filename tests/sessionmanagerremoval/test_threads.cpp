// A removal on one thread while another walks the items: the walk works on its own copy, so the
// removed item is still told once and ends only when the walk lets it go. And an item put back by
// undo is told so without the manager's lock held, so that a plug-in holding a lock of its own
// while it asks the manager cannot deadlock against it.
#include <mutex>
#include <thread>

#include "common.h"

using namespace sessionmanagerremoval;

namespace {

// Holds the item's NotifyExecutePass until released, after saying that it is inside.
struct Gate {
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Gate()
    {
        CloseHandle(entered);
        CloseHandle(release);
    }
    static void Hold(void* context)
    {
        auto* gate = static_cast<Gate*>(context);
        SetEvent(gate->entered);
        WaitForSingleObject(gate->release, INFINITE);
    }
};

}  // namespace

TEST_F(RemovalTest, AnItemRemovedDuringAWalkIsToldOnceAndEndsAfterTheWalk)
{
    ItemPtr p = Make(kP);
    ItemPtr q = Make(kQ);
    ASSERT_TRUE(p && q);
    Gate gate;
    ASSERT_EQ(Control(p->GetUnknown())->SetCallback("NotifyExecutePass", &Gate::Hold, &gate), S_OK);
    tqkit::ClearCalls();

    HRESULT walked = E_FAIL;
    std::thread walker([&] { walked = manager->NotifyExecutePass(7); });
    ASSERT_EQ(WaitForSingleObject(gate.entered, 10000), WAIT_OBJECT_0);

    // The next item in the walk leaves the manager and its action the stack, while P holds the walk.
    EXPECT_EQ(Api()->RemoveSessionItem(Plugin(q.get())), S_OK);
    EXPECT_EQ(Listed(), (std::vector<CvxwESessionItem*>{p.get()}));
    q = nullptr;
    Undo().Clear();
    EXPECT_EQ(tqkit::CallsOf(kTagQ), (std::vector<std::string>{"NotifyAddRemove(1)"}));

    SetEvent(gate.release);
    walker.join();
    EXPECT_EQ(walked, S_OK);
    EXPECT_EQ(tqkit::CallsOf(kTagQ),
              (std::vector<std::string>{"NotifyAddRemove(1)", "NotifyExecutePass(7)", "Shutdown", "released"}));
    EXPECT_EQ(tqkit::CallsOf(kTagP), (std::vector<std::string>{"NotifyExecutePass(7)"}));
    Control(p->GetUnknown())->SetCallback("NotifyExecutePass", nullptr, nullptr);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(RemovalTest, AnItemPutBackIsToldWithoutTheManagersLock)
{
    ItemPtr p = Make(kP);
    ASSERT_EQ(Api()->RemoveSessionItem(Plugin(p.get())), S_OK);

    // The plug-in's own lock: another of its threads holds it while it asks the manager, and the
    // item takes it when told that it is back.
    struct Plugin {
        std::mutex lock;
        HANDLE told = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ~Plugin()
        {
            CloseHandle(told);
            CloseHandle(holding);
        }
    } plugin;
    ASSERT_EQ(Control(p->GetUnknown())
                  ->SetCallback("NotifyAddRemove",
                                [](void* c) {
                                    auto* self = static_cast<Plugin*>(c);
                                    SetEvent(self->told);
                                    std::lock_guard<std::mutex> hold(self->lock);
                                },
                                &plugin),
              S_OK);
    size_t seen = 0;
    std::thread other([&] {
        std::lock_guard<std::mutex> hold(plugin.lock);
        SetEvent(plugin.holding);
        if (WaitForSingleObject(plugin.told, 10000) == WAIT_OBJECT_0)
            seen = manager->GetItemCount();
    });
    ASSERT_EQ(WaitForSingleObject(plugin.holding, 10000), WAIT_OBJECT_0);
    Undo().Undo();
    other.join();
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(AddRemove(kTagP), (std::vector<std::string>{"1", "2"}));
    Control(p->GetUnknown())->SetCallback("NotifyAddRemove", nullptr, nullptr);
}
