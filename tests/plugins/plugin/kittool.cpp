// The kit's tool objects (see kit/kittool.h). Compiled into the kit modules against the plug-in
// interface and the platform headers only, as a plug-in is.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <tq/wstring.h>
#include <tqstream/tqstreamif.h>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <PluginInterface/vxwElementInterfaces.h>
#include <PluginInterface/vxwToolInterfaces.h>

#include "../kit/kittool.h"

namespace {

class KitTool final : public IvxwTool3, public IvxwBase4, public IvxwKitToolControl {
public:
    KitTool(const tqkit::TypeDesc& desc, std::string module, IUnknown* outer)
        : m_Module(std::move(module)), m_Tag("element:" + desc.tag), m_Withheld(desc.failing), m_Outer(outer)
    {
        tqkit::CountObject(m_Module, 1);
    }
    ~KitTool()
    {
        if (m_PopupMenu)
            m_PopupMenu->Release();
        if (m_Container)
            m_Container->Release();
        tqkit::CountObject(m_Module, -1);
    }

    // The IUnknown to hand out at creation: the inner one when aggregated.
    IUnknown* Creation() { return m_Outer ? static_cast<IUnknown*>(&m_Inner) : Identity(); }

    // ---- IUnknown of every interface: the outer object's when aggregated
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        return m_Outer ? m_Outer->QueryInterface(iid, out) : InnerQuery(iid, out);
    }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer ? m_Outer->AddRef() : ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return m_Outer ? m_Outer->Release() : InnerRelease(); }

    // ---- IvxwBase
    STDMETHOD(SetContainer)(IvxwContainer* container) override
    {
        Record(container ? "SetContainer" : "SetContainer(null)");
        if (container)
            container->AddRef();
        if (m_Container)
            m_Container->Release();
        m_Container = container;
        return Result("SetContainer");
    }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override
    {
        const bool writing = (flags & 0x2) != 0;
        const char* operation = writing ? "Serialize(write)" : "Serialize(read)";
        Record(operation);
        RunCallback(operation);
        const HRESULT scripted = Result("Serialize");
        if (scripted != S_OK)
            return scripted;
        if (!stream)
            return E_FAIL;
        ULONG done = 0;
        if (writing)
            return stream->Write(&m_Data, sizeof m_Data, &done);
        const HRESULT hr = stream->Read(&m_Data, sizeof m_Data, &done);
        return FAILED(hr) || done != sizeof m_Data ? E_FAIL : S_OK;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return Call("PostLoadFromStorage"); }
    STDMETHOD(PostCommitToStorage)(void*) override { return Call("PostCommitToStorage"); }

    // ---- IvxwTool .. IvxwTool3
    STDMETHOD(InitTool)() override { return Call("InitTool"); }
    STDMETHOD(Shutdown)() override { return Call("Shutdown"); }
    STDMETHOD(CreateDefaultViews)(IUnknown*, IUnknown*, IUnknown** inner) override
    {
        if (inner)
            *inner = nullptr;
        return Call("CreateDefaultViews");
    }
    STDMETHOD(CreateViews)(const GUID*, IUnknown*, IUnknown*, IUnknown** inner) override
    {
        if (inner)
            *inner = nullptr;
        return Call("CreateViews");
    }
    STDMETHOD(NotifyPreExecuteQuery)(ULONG reasons) override { return Call("NotifyPreExecuteQuery", reasons); }
    STDMETHOD(NotifyPreExecute)(ULONG reasons) override { return Call("NotifyPreExecute", reasons); }
    STDMETHOD(NotifyExecutePass)(ULONG reasons) override { return Call("NotifyExecutePass", reasons); }
    STDMETHOD(NotifyLoopComplete)(ULONG cluster) override { return Call("NotifyLoopComplete", cluster); }
    STDMETHOD(GetPopupMenu)(IUnknown*, IUnknown** menu) override
    {
        if (menu) {
            std::lock_guard<std::mutex> lock(m_Lock);
            *menu = m_PopupMenu;
            if (m_PopupMenu)
                m_PopupMenu->AddRef();
        }
        return Call("GetPopupMenu");
    }
    STDMETHOD(Reserved16)() override { return Call("Reserved16"); }
    STDMETHOD(Reserved17)() override { return Call("Reserved17"); }
    STDMETHOD(Reserved18)(void*, ULONG value) override { return Call("Reserved18", value); }
    STDMETHOD(NotifyExecutionStarting)(ULONG reasons) override { return Call("NotifyExecutionStarting", reasons); }
    STDMETHOD(Reserved20)(ULONG value) override { return Call("Reserved20", value); }
    STDMETHOD(Reserved21)(ULONG value) override { return Call("Reserved21", value); }
    STDMETHOD(NotifyExecutionStopped)(ULONG reasons) override { return Call("NotifyExecutionStopped", reasons); }

    // ---- IvxwBase2 .. IvxwBase4
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream*, ULONG) override
    {
        return Call("PostLoadFromStorage2", pass);
    }
    STDMETHOD(PostCommitToStorage)(void*, ULONG value) override { return Call("PostCommitToStorage2", value); }
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter*** parameters, ULONG* count) override
    {
        if (parameters)
            *parameters = nullptr;
        if (count)
            *count = 0;
        return Call("GetListCopy");
    }
    STDMETHOD(NotifyPluginBase3)() override { return Call("NotifyPluginBase3"); }
    STDMETHOD(GetPluginXml)(BSTR* xml) override
    {
        Record("GetPluginXml");
        if (xml)
            *xml = m_Xml.empty() ? nullptr : SysAllocStringLen(m_Xml.data(), static_cast<UINT>(m_Xml.size()));
        return Result("GetPluginXml");
    }
    STDMETHOD(PassToPluginXml)(ULONG_PTR, ULONG second) override { return Call("PassToPluginXml", second); }

    // ---- IvxwKitToolControl
    STDMETHOD(SetResult)(LPCSTR operation, HRESULT result) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Results[operation ? operation : ""] = result;
        return S_OK;
    }
    STDMETHOD(SetData)(ULONG data) override
    {
        m_Data = data;
        return S_OK;
    }
    STDMETHOD(GetData)(ULONG* data) override
    {
        if (!data)
            return E_POINTER;
        *data = m_Data;
        return S_OK;
    }
    STDMETHOD(SetXml)(LPCWSTR xml) override
    {
        m_Xml = xml ? tq::wstring(xml) : tq::wstring();
        return S_OK;
    }
    STDMETHOD(SetCallback)(LPCSTR operation, void (*call)(void* context), void* context) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Callbacks[operation ? operation : ""] = {call, context};
        return S_OK;
    }
    STDMETHOD(SetPopupMenu)(IUnknown* menu) override
    {
        if (menu)
            menu->AddRef();
        IUnknown* previous = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            previous = m_PopupMenu;
            m_PopupMenu = menu;
        }
        if (previous)
            previous->Release();
        return S_OK;
    }

private:
    IUnknown* Identity() { return static_cast<IvxwTool3*>(this); }

    bool Withheld(const char* name) const { return m_Withheld.count(name) != 0; }

    void* Find(REFIID iid)
    {
        if (IsEqualGUID(iid, IID_IvxwKitToolControl))
            return Withheld("IvxwKitToolControl") ? nullptr : static_cast<IvxwKitToolControl*>(this);
        const struct {
            const IID* iid;
            const char* name;
        } tools[] = {{&IID_IvxwBase, "IvxwBase"},
                     {&IID_IvxwTool, "IvxwTool"},
                     {&IID_IvxwTool2, "IvxwTool2"},
                     {&IID_IvxwTool3, "IvxwTool3"}};
        for (const auto& entry : tools)
            if (IsEqualGUID(iid, *entry.iid))
                return Withheld(entry.name) ? nullptr : static_cast<IvxwTool3*>(this);
        const struct {
            const IID* iid;
            const char* name;
        } bases[] = {{&IID_IvxwBase2, "IvxwBase2"}, {&IID_IvxwBase3, "IvxwBase3"}, {&IID_IvxwBase4, "IvxwBase4"}};
        for (const auto& entry : bases)
            if (IsEqualGUID(iid, *entry.iid))
                return Withheld(entry.name) ? nullptr : static_cast<IvxwBase4*>(this);
        return nullptr;
    }

    HRESULT InnerQuery(REFIID iid, void** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = m_Outer ? static_cast<IUnknown*>(&m_Inner) : Identity();
            ++m_Refs;
            return S_OK;
        }
        void* found = Find(iid);
        if (!found)
            return E_NOINTERFACE;
        *out = found;
        AddRef();
        return S_OK;
    }
    ULONG InnerRelease()
    {
        const ULONG count = --m_Refs;
        if (count == 0) {
            tqkit::Record(m_Module, m_Tag, "released");
            delete this;
        }
        return count;
    }

    void Record(const std::string& what) { tqkit::Record(m_Module, m_Tag, what); }
    HRESULT Result(const char* operation)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const auto it = m_Results.find(operation);
        return it == m_Results.end() ? S_OK : it->second;
    }
    void RunCallback(const char* operation)
    {
        std::pair<void (*)(void*), void*> callback{nullptr, nullptr};
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            const auto it = m_Callbacks.find(operation);
            if (it != m_Callbacks.end())
                callback = it->second;
        }
        if (callback.first)
            callback.first(callback.second);
    }
    HRESULT Call(const char* operation)
    {
        Record(operation);
        RunCallback(operation);
        return Result(operation);
    }
    HRESULT Call(const char* operation, ULONG value)
    {
        Record(std::string(operation) + "(" + std::to_string(value) + ")");
        RunCallback(operation);
        return Result(operation);
    }

    struct InnerUnknown : IUnknown {
        explicit InnerUnknown(KitTool* self) : self(self) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return self->InnerQuery(iid, out); }
        STDMETHOD_(ULONG, AddRef)() override { return ++self->m_Refs; }
        STDMETHOD_(ULONG, Release)() override { return self->InnerRelease(); }
        KitTool* self;
    };

    std::string m_Module;
    std::string m_Tag;
    std::set<std::string> m_Withheld;
    IUnknown* m_Outer;
    std::atomic<ULONG> m_Refs{1};
    InnerUnknown m_Inner{this};
    std::mutex m_Lock;
    std::map<std::string, HRESULT> m_Results;
    std::map<std::string, std::pair<void (*)(void*), void*>> m_Callbacks;
    IUnknown* m_PopupMenu = nullptr;
    IvxwContainer* m_Container = nullptr;
    ULONG m_Data = 0;
    tq::wstring m_Xml;
};

}  // namespace

namespace tqkit {

HRESULT MakeTool(const TypeDesc& desc, const std::string& module, IUnknown* outer, IUnknown** object)
{
    if (!object)
        return E_POINTER;
    auto* tool = new KitTool(desc, module, outer);
    *object = tool->Creation();
    return S_OK;
}

}  // namespace tqkit
