// What runs while the tools' own data are written: the plug-in's code finds the manager's lock
// free (another thread takes it at once), and a tool removed meanwhile leaves the shown list that
// is written in step with the tools that are written.
#include <functional>
#include <thread>

#include "common.h"

using namespace tmpersist;

namespace {

// Run whenever the tool's plug-in object writes its data.
struct Hook {
    std::function<void()> call;
    static void Run(void* context) { static_cast<Hook*>(context)->call(); }
};

void SetHook(CvxwETool* tool, Hook* hook)
{
    Control(tool)->SetCallback("Serialize(write)", hook ? &Hook::Run : nullptr, hook);
}

// Whether another thread takes the lock without waiting.
bool FreeForOthers(Bramble::CtqCS& lock)
{
    bool taken = false;
    std::thread other([&] {
        taken = lock.Lock(0);
        if (taken)
            lock.Unlock();
    });
    other.join();
    return taken;
}

}  // namespace

class ToolWritesUnlocked : public PersistenceTest {};

TEST_F(ToolWritesUnlocked, ThePlugInWritesItsDataWithTheManagersLockFree)
{
    const Tool tool = Make(Shared(), kAlpha, 1);
    const Tool local = Local().CreateTool(&kBeta, false, true, false, nullptr);
    int calls = 0;
    Hook hook{[&] {
        ++calls;
        EXPECT_TRUE(FreeForOthers(Shared().m_Lock));
        EXPECT_TRUE(FreeForOthers(Local().m_Lock));
    }};
    SetHook(tool.get(), &hook);
    SetHook(local.get(), &hook);
    Save(Shared());
    Save(Local());
    for (CvxwETool* referenced : {tool.get(), local.get()}) {
        IvxwETool* ref = static_cast<IvxwETool4*>(referenced);
        EXPECT_EQ(Shared().SerializeToolReference(&ref, tqkit::NewStream(), kvxwStreamWriting), S_OK);
    }
    EXPECT_EQ(calls, 4);
    SetHook(tool.get(), nullptr);
    SetHook(local.get(), nullptr);
}

TEST_F(ToolWritesUnlocked, AToolRemovedDuringTheWriteLeavesTheShownListInStepWithTheToolsWritten)
{
    const Tool a1 = Make(Shared(), kAlpha, 1);
    const Tool a2 = Make(Shared(), kAlpha, 2);
    const Tool b1 = Make(Shared(), kBeta, 3);
    const uint32_t n1 = Shared().ActivateTool(a1.get());
    const uint32_t n2 = Shared().ActivateTool(a2.get());
    const uint32_t n3 = Shared().ActivateTool(b1.get());
    // B1 is written last; while it is, A1 and then A2 leave the manager on another thread.
    Hook hook{[&] {
        std::thread remover([&] {
            Shared().RemoveTool(a1.get());
            Shared().RemoveTool(a2.get());
        });
        remover.join();
    }};
    SetHook(b1.get(), &hook);
    const Bytes saved = Save(Shared());
    SetHook(b1.get(), nullptr);
    EXPECT_EQ(Tools(Shared()), (std::vector<CvxwETool*>{b1.get()}));
    EXPECT_EQ(OwnBytes(saved, {"vxwSharedTools", "vxwActiveSharedTools"}),
              Header() + U32(3) + Guid(kAlpha) + U32(0) + U32(n1) + Guid(kAlpha) + U32(1) + U32(n2) + Guid(kBeta) +
                  U32(0) + U32(n3));
    ASSERT_EQ(Load(Shared(), saved), S_OK);
    EXPECT_EQ(ShownData(Shared()), (std::vector<std::pair<ULONG, uint32_t>>{{1, n1}, {2, n2}, {3, n3}}));
}
