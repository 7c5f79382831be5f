// The view copies while an engine thread completes iterations under the view-data write lock, two
// view threads read under the shared lock and a plug-in's thread keeps changing the data.
#include <atomic>
#include <thread>

#include "common.h"

using namespace viewdata;

TEST_F(ViewDataTest, ViewsReadWhileTheEngineCompletesAndThePlugInChanges)
{
    auto group = Make(kTypeHigh, u"G");
    auto member = Make(kTypeHigh, u"M");
    Group(group, member);
    const CtqComPtr<CvxwEData> extra = AddCopy(member);
    answers["High:ClusterExecutionComplete"] = kvxwDataNotHandled;

    std::atomic<bool> stop{false};
    std::thread engine([&] {
        for (int i = 0; i < 200; ++i) {
            ViewDataWriteLock hold(task);
            member->ClusterExecutionCompletePass1(false, 1);
            group->UpdateViewData();
            member->ClusterExecutionCompletePass2(false, 1);
        }
        stop = true;
    });
    const auto read = [&] {
        while (!stop) {
            task->LockViewData(INFINITE, FALSE);
            CtqComPtr<IvxwEData> shown;
            member->GetViewDataOrSelf(&shown);
            vxwViewDataPair* pairs = nullptr;
            ULONG count = 0;
            member->GetPendingViewDataPairs(&pairs, &count);
            // No pass runs while views read.
            EXPECT_EQ(count, 0u);
            CoTaskMemFree(pairs);
            task->UnlockViewData();
        }
    };
    std::thread view(read);
    std::thread otherView(read);
    std::thread plugin([&] {
        while (!stop)
            Change(member);
    });
    engine.join();
    view.join();
    otherView.join();
    plugin.join();

    {
        ViewDataWriteLock hold(task);
        member->ClusterExecutionCompletePass1(false, 1);
        member->ClusterExecutionCompletePass2(false, 1);
    }
    EXPECT_FALSE(group->UpdateViewData());
    EXPECT_TRUE(Current(extra));
    EXPECT_TRUE(Current(member->GetViewData(false)));
    EXPECT_TRUE(Problems().empty());
}
