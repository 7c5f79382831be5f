// What several threads may do at once: make logged events, bind the store on first use, and show
// the busy dialog through a provider loaded by whichever call comes first.
#include <set>
#include <thread>
#include <vector>

#include <Hosts/Include/StandInScripts.h>
#include <PluginInterface/BusyDlg.h>
#include <PluginInterface/LoggedEvent.h>
#include <Utility/VexInstall.h>

#include "support.h"

namespace {

using support::SupportTest;

constexpr int kThreads = 8;

template <class Work>
void OnThreads(Work work)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (std::thread& thread : threads)
        thread.join();
}

class Concurrent : public SupportTest {};

TEST_F(Concurrent, LoggedEventsTakeDistinctIDs)
{
    constexpr int kEach = 100;
    std::vector<std::vector<ULONG>> ids(kThreads);
    OnThreads([&](int t) {
        for (int i = 0; i < kEach; ++i) {
            CTQComObject<CvxwLoggedEvent>* made = nullptr;
            CTQComObject<CvxwLoggedEvent>::CreateInstance(&made);
            CtqComPtr<CTQComObject<CvxwLoggedEvent>> event(made);
            event->InitWithMessage(1, u"m", nullptr);
            ULONG id = 0;
            event->GetID(&id);
            ids[t].push_back(id);
        }
    });
    std::set<ULONG> all;
    for (const auto& list : ids)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

TEST_F(Concurrent, FirstCallsBindTheStoreOnce)
{
    const tq::wstring vxs = support::Staged("VexStore") + u"\\vxs.dll";
    support::SetMachineString(u"Vex Explorer", u"SelfRegisteredVxsPath", support::Staged("VexStore"));
    support::StandIn<vxsSimSetLocalProc>(vxs, "vxsSimSetLocal")(u"Local");
    std::vector<int> found(kThreads, 0);
    OnThreads([&](int t) {
        IvxsConfiguration* configuration = vxwVxsGetConfiguration(0, 0);
        found[t] = configuration != nullptr;
        if (configuration)
            configuration->Release();
    });
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(found[t], 1) << t;
    EXPECT_EQ(support::StandIn<vxsSimGetCallsProc>(vxs, "vxsSimGetCalls")(), static_cast<uint32_t>(kThreads));
}

TEST_F(Concurrent, BusyDialogsShareOneProvider)
{
    const tq::wstring explorer = tq::HostPathToWindows(tq::SandboxRoot() + "/Explorer");
    support::MakeFolder(explorer);
    support::SetMachineString(u"Vex Explorer", u"SelfRegisteredPath", explorer);
    support::LinkStaged("UI Providers", explorer + u"\\UI Providers");
    std::vector<HRESULT> results(kThreads, E_FAIL);
    OnThreads([&](int t) {
        DWORD cookie = 0;
        results[t] = vxwDisplayBusyDlg(nullptr, u"Busy", &cookie);
        if (SUCCEEDED(results[t]))
            results[t] = vxwCancelBusyDlg(cookie);
    });
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(results[t], S_OK) << t;
    AsstntUIRecord record = {};
    support::StandIn<AsstntUIGetRecordProc>(support::Staged("UI Providers") + u"\\AsstntUI.vxx",
                                            "AsstntUIGetRecord")(&record);
    EXPECT_EQ(record.displays, static_cast<uint32_t>(kThreads));
    EXPECT_EQ(record.cancels, static_cast<uint32_t>(kThreads));
}

}  // namespace
