// Views released on one thread while another walks the tool's views or tells their target a hint:
// each views object dies once, and no walk revives one on its way out.
#include "common.h"

#include <atomic>

#include <Task/Model/UpdateHint.h>

namespace toolviews {
namespace {

TEST_F(ToolViewsTest, ViewsReleasedWhileWalkedOrToldAHintDieOnce)
{
    enum class Other { WalkViews, WalkInterfaces, DeliverHint };
    for (const Other other : {Other::WalkViews, Other::WalkInterfaces, Other::DeliverHint}) {
        SCOPED_TRACE(static_cast<int>(other));
        CvxwETool* tool = MakeTool();
        const int live = tqkit::LiveObjects("KitAlpha.vxw");
        for (int round = 0; round < 200; ++round) {
            CtqComPtr<CvxwEToolViews> views = ViewsOf(tool);
            ASSERT_TRUE(views);
            // The target outlives the views' last release: the hub holds it until it leaves.
            CtqComPtr<IvxwNotifyTarget> target(static_cast<IvxwNotifyTarget*>(views->m_NotifyTarget));
            CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
            std::atomic<bool> go{false};
            std::thread walker([&] {
                while (!go.load()) {
                }
                for (int i = 0; i < 20; ++i) {
                    switch (other) {
                    case Other::WalkViews:
                        tool->GetViews();
                        break;
                    case Other::WalkInterfaces: {
                        IUnknown** array = nullptr;
                        ULONG count = 0;
                        if (tool->GetViewInterfaces(&array, &count) == S_OK && array) {
                            for (ULONG k = 0; k < count; ++k)
                                array[k]->Release();
                            CoTaskMemFree(array);
                        }
                        break;
                    }
                    case Other::DeliverHint:
                        target->OnUpdateHint(static_cast<IvxwUpdateHint*>(hint.get()));
                        break;
                    }
                }
            });
            go = true;
            views = nullptr;
            walker.join();
            target = nullptr;
            ASSERT_TRUE(tool->m_Views.empty());
            ASSERT_EQ(tqkit::LiveObjects("KitAlpha.vxw"), live);
        }
    }
}

}  // namespace
}  // namespace toolviews
