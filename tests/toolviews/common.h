// The tool views tests' fixture: the run tests' task (kit blocks, a work area with its engine) with
// a kit tool type beside the blocks, tools made as the tool manager makes them, and their views.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include <Task/Plugins/EToolInfo.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/EToolViews.h>
#include <Task/Styles/ToolViewsContainer.h>

#include "../enginerun/common.h"
#include "kit/kittool.h"

namespace toolviews {

constexpr GUID kViewsTool = {0x70011741, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 0x41}};
constexpr const char* kViewSource = "view:V#";
using Tool = CtqComPtr<CTQComObject<CvxwETool>>;

template <class I>
CtqComPtr<I> As(IUnknown* object)
{
    CtqComPtr<I> out;
    if (object)
        object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&out));
    return out;
}

// Runs `body` on a thread of its own while the calling thread dispatches its messages, as a view
// thread does while another thread's call waits for it.
inline void RunElsewhere(const std::function<void()>& body)
{
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        body();
        SetEvent(done);
    });
    while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    other.join();
    CloseHandle(done);
}

class ToolViewsTest : public enginerun::RunTest {
protected:
    tqkit::Scenario KitScenario() override
    {
        tqkit::Scenario scenario = enginerun::RunTest::KitScenario();
        tqkit::TypeDesc desc;
        desc.tag = "V";
        desc.kind = tqkit::Kind::Tool;
        desc.type = kViewsTool;
        desc.name = u"Views tool";
        scenario.Type(desc);
        return scenario;
    }
    void TearDown() override
    {
        tools.clear();
        enginerun::RunTest::TearDown();
    }

    // A tool of the kit type, task-level, with views made as the flags say (kKitMakeViews...).
    CvxwETool* MakeTool(ULONG viewsFlags = kKitMakeViews)
    {
        auto* info = dynamic_cast<CvxwEToolInfo*>(Manager()->GetInfoByType(kViewsTool, false, false));
        EXPECT_NE(info, nullptr);
        if (!info)
            return nullptr;
        CTQComObject<CvxwETool>* made = nullptr;
        EXPECT_EQ(CTQComObject<CvxwETool>::CreateInstance(&made), S_OK);
        Tool tool(made);
        IUnknown* plugin = nullptr;
        EXPECT_EQ(Base(info)->CreateNew(tool->GetUnknown(), &plugin, nullptr), S_OK);
        tool->Init(plugin, info, &task->GetToolManager(), task.get());
        As<IvxwKitToolControl>(tool->GetUnknown())->MakeViews(viewsFlags);
        tools.push_back(tool);
        return tool.get();
    }
    // The tool's default views (counted), or null.
    static CtqComPtr<CvxwEToolViews> ViewsOf(CvxwETool* tool)
    {
        CtqComPtr<IUnknown> views;
        if (FAILED(tool->GetCustomView(nullptr, &views.p)) || !views)
            return nullptr;
        // The framework object behind the interface: the test reaches its fields.
        return CtqComPtr<CvxwEToolViews>(static_cast<CvxwEToolViews*>(static_cast<IvxwEToolViews4*>(
            reinterpret_cast<IvxwEToolViews*>(views.get()))));
    }
    static CtqComPtr<IvxwKitToolViewsControl> Kit(CvxwEToolViews* views)
    {
        return As<IvxwKitToolViewsControl>(static_cast<IvxwEToolViews4*>(views));
    }
    static IvxwEToolViews4* E(CvxwEToolViews* views) { return static_cast<IvxwEToolViews4*>(views); }
    static std::vector<std::string> ViewCalls(int number = 1)
    {
        return tqkit::CallsOf(kViewSource + std::to_string(number));
    }
    static bool Saw(const std::vector<std::string>& calls, const std::string& call)
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // The tool's view data as a stream holding the four bytes.
    static void StoreViewData(CvxwETool* tool, ULONG bytes)
    {
        CtqComPtr<ItqStream> data;
        data.Attach(tqCreateMemoryStream(false));
        ULONG done = 0;
        data->Write(&bytes, sizeof bytes, &done);
        CtqSingleLock lock(tool->m_ToolLock);
        tool->m_ViewData = data;
    }
    static bool ViewDataBytes(CvxwETool* tool, ULONG& bytes)
    {
        const CtqComPtr<ItqStream> data = tool->GetViewData();
        if (!data)
            return false;
        CtqStreamBase::RewindAll(data.get());
        ULONG done = 0;
        return SUCCEEDED(data->Read(&bytes, sizeof bytes, &done)) && done == sizeof bytes;
    }

    std::vector<Tool> tools;
};

}  // namespace toolviews
