// The fixture of the symbol-table tests: the data-element tests' task and data types, a hint
// listener on the task, and small doubles of a task chain and its tools for the unique tool name.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <objbase.h>
#include <oleauto.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Data/ChangedDataList.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/WorkArea.h>

#include "../dataelement/common.h"
#include "../plugins/kit/hints.h"

namespace symboltable {

class SymbolTableTest : public dataelement::DataElementTest {
protected:
    void SetUp() override
    {
        dataelement::DataElementTest::SetUp();
        list = task->GetChangedDataList();
        ASSERT_NE(list, nullptr);
        task->AddHintListener(&listener);
    }
    void TearDown() override
    {
        task->RemoveHintListener(&listener);
        listener.Clear();
        dataelement::DataElementTest::TearDown();
    }
    // The selection hints told so far: for each, the data it carries (null for none).
    std::vector<IvxwEData*> Selections()
    {
        std::vector<IvxwEData*> out;
        for (const auto& hint : listener.Hints()) {
            IvxwEData* data = nullptr;
            if (hint->GetSelectedData(&data) != S_OK)
                continue;
            out.push_back(data);
            if (data)
                data->Release();
        }
        return out;
    }
    static bool Listed(const std::vector<CtqComPtr<CvxwEData>>& data, CvxwEData* wanted)
    {
        for (const auto& entry : data)
            if (entry.get() == wanted)
                return true;
        return false;
    }

    CvxwChangedDataList* list = nullptr;
    tqkit::RecordingListener listener;
};

// A tool with a name (null: it answers a null name; failing: its name query fails).
class TestTool : public IvxwETool {
public:
    TestTool(const char16_t* name, bool failing = false) : name(name), failing(failing) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwETool>()))
            return E_NOINTERFACE;
        *out = static_cast<IvxwETool*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetName)(BSTR* out) override
    {
        *out = name ? SysAllocString(name) : nullptr;
        return failing ? E_FAIL : S_OK;
    }
    STDMETHOD(GetInstanceGuid)(GUID* out) override
    {
        *out = GUID_NULL;
        return S_OK;
    }
    // The rest of the tool element's interface is not asked of it.
    STDMETHOD(SetContainer)(IvxwContainer*) override { return E_NOTIMPL; }
    STDMETHOD(Serialize)(ItqStream*, ULONG) override { return E_NOTIMPL; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return E_NOTIMPL; }
    STDMETHOD(PostCommitToStorage)(void*) override { return E_NOTIMPL; }
    STDMETHOD(InitTool)() override { return E_NOTIMPL; }
    STDMETHOD(Shutdown)() override { return E_NOTIMPL; }
    STDMETHOD(CreateDefaultViews)(IUnknown*, IUnknown*, IUnknown**) override { return E_NOTIMPL; }
    STDMETHOD(GetDefaultView)(IUnknown**) override { return E_NOTIMPL; }
    STDMETHOD(Reserved11)() override { return E_NOTIMPL; }
    STDMETHOD(GetTypeID)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetPackageID)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetLargeIcon)(HICON*) override { return E_NOTIMPL; }
    STDMETHOD(GetSmallIcon)(HICON*) override { return E_NOTIMPL; }
    STDMETHOD(GetTask)(IvxwTask**) override { return E_NOTIMPL; }
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo**) override { return E_NOTIMPL; }
    STDMETHOD(Show)(ULONG) override { return E_NOTIMPL; }
    STDMETHOD(IsActive)() override { return E_NOTIMPL; }
    STDMETHOD(Activate)() override { return E_NOTIMPL; }
    STDMETHOD(GetCustomView)(const GUID*, IUnknown**) override { return E_NOTIMPL; }
    STDMETHOD(GetWorkAreaInterface)(IvxwWorkArea**) override { return E_NOTIMPL; }

    const char16_t* name;
    bool failing;
    ULONG refs = 1;
};

// A task chain that hands out its tools of one type in a task-allocator array, each referenced.
class ToolTask : public CvxwTaskChainBase {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwTask4>()))
            return E_NOINTERFACE;
        *out = static_cast<IvxwTask4*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetTools)(const GUID* type, IUnknown*** out, ULONG* count) override
    {
        *out = nullptr;
        *count = 0;
        if (!IsEqualGUID(*type, toolType) || tools.empty())
            return S_FALSE;
        *out = static_cast<IUnknown**>(CoTaskMemAlloc(tools.size() * sizeof(IUnknown*)));
        for (size_t i = 0; i < tools.size(); ++i) {
            (*out)[i] = tools[i];
            tools[i]->AddRef();
        }
        *count = static_cast<ULONG>(tools.size());
        return S_OK;
    }

    GUID toolType = {0x7001, 0, 0, {0}};
    std::vector<IvxwETool*> tools;
    ULONG refs = 1;
};

}  // namespace symboltable
