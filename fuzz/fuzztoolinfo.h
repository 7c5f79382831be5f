// Tool types registered in-process by the tool manager's fuzz targets and their replaying tests:
// two types whose plug-in objects (aggregated in the framework tool) offer IvxwBase and IvxwTool
// and read and write four bytes raw, and a task with two work areas whose managers read them.
#pragma once

#include <atomic>

#include <objbase.h>
#include <oleauto.h>

#include <PluginInterface/vxwHelper.h>
#include <PluginInterface/vxwInfoInterfaces.h>
#include <PluginInterface/vxwToolInterfaces.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/ToolManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "fuzzplugin.h"

namespace fuzztools {

constexpr GUID kToolTypeA = {0xF0221137, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kToolTypeB = {0xF0221137, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 2}};

class FuzzToolObject final : public IvxwTool {
public:
    explicit FuzzToolObject(IUnknown* outer) : m_Outer(outer) {}
    IUnknown* Inner() { return &m_Inner; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override
    {
        if (!stream)
            return E_POINTER;
        ULONG done = 0;
        if (flags & 0x2)
            return stream->Write(m_Data, sizeof m_Data, &done);
        const HRESULT hr = stream->Read(m_Data, sizeof m_Data, &done);
        return FAILED(hr) || done != sizeof m_Data ? E_FAIL : S_OK;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }
    STDMETHOD(InitTool)() override { return S_OK; }
    STDMETHOD(Shutdown)() override { return S_OK; }
    STDMETHOD(CreateDefaultViews)(IUnknown*, IUnknown*, IUnknown** inner) override
    {
        if (inner)
            *inner = nullptr;
        return E_NOTIMPL;
    }

private:
    friend class FuzzInnerUnknown<FuzzToolObject>;
    void* Find(REFIID iid)
    {
        if (IsEqualGUID(iid, tq::uuidof<IvxwBase>()) || IsEqualGUID(iid, tq::uuidof<IvxwTool>()))
            return static_cast<IvxwTool*>(this);
        return nullptr;
    }

    IUnknown* m_Outer;
    std::atomic<ULONG> m_Refs{1};
    FuzzInnerUnknown<FuzzToolObject> m_Inner{this};
    unsigned char m_Data[4] = {};
};

class FuzzToolInfo final : public FuzzTypeInfo<IvxwToolInfo, IvxwBaseInfo, IvxwToolInfo> {
public:
    explicit FuzzToolInfo(const GUID& type) : FuzzTypeInfo(type) {}

    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        if (!object || !outer)
            return E_POINTER;
        *object = (new FuzzToolObject(outer))->Inner();
        return S_OK;
    }
    STDMETHOD(GetName)(BSTR* name) override { return Text(name, u"Fuzz Tool"); }
    STDMETHOD(GetMenuFolder)(BSTR* folder) override { return Text(folder, u""); }
    STDMETHOD(GetDescription)(BSTR* description) override { return Text(description, u""); }
};

inline void RegisterToolTypes()
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return;
    for (const GUID& type : {kToolTypeA, kToolTypeB}) {
        // A type known only from the plug-in cache (a test's manager made again) is bound again.
        CvxwEBaseInfo* known = manager->GetInfoByType(type, false, false);
        if (known && known->m_BaseInfo)
            continue;
        FuzzToolInfo* info = new FuzzToolInfo(type);
        static_cast<IvxwHelper7*>(manager)->RegisterTool(static_cast<IvxwToolInfo*>(info));
        info->Release();
    }
}

// A task with two work areas, the first one active.
struct ToolPage {
    ToolPage()
    {
        task = tqCreateObject<CvxwTask>();
        task->Release();  // tqCreateObject's reference now belongs to the holder
        if (CvxwWorkAreaManager* areas = task->GetWorkAreaManager()) {
            first = areas->GetActiveWorkArea();
            second = areas->CreateWorkArea(u"Second", u"", false);
        }
    }
    ~ToolPage()
    {
        if (!task)
            return;
        task->GetToolManager().RemoveAllTools();
        for (auto* area : {first.get(), second.get()})
            if (area && area->GetToolManager())
                area->GetToolManager()->RemoveAllTools();
    }
    bool Ready() const { return task && first && second && first->GetToolManager() && second->GetToolManager(); }

    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<CTQComObject<CvxwWorkArea>> first, second;
};

}  // namespace fuzztools
