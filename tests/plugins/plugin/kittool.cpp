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

class KitToolViews final : public IvxwToolViews4, public IvxwKitToolViewsControl {
public:
    KitToolViews(std::string module, std::string source, IUnknown* outer, IUnknown* container, ULONG flags)
        : m_Module(std::move(module)), m_Source(std::move(source)), m_Outer(outer), m_Container(container),
          m_Only2((flags & (kKitViewsOnly2 | kKitViewsNone)) != 0), m_None((flags & kKitViewsNone) != 0)
    {
        if (m_Container)
            m_Container->AddRef();
        tqkit::CountObject(m_Module, 1);
    }
    ~KitToolViews()
    {
        if (m_Container)
            m_Container->Release();
        tqkit::CountObject(m_Module, -1);
    }

    IUnknown* Inner() { return &m_Inner; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

    STDMETHOD(Reserved3)() override { return Call("Reserved3", ""); }
    STDMETHOD(Reserved4)() override { return Call("Reserved4", ""); }
    STDMETHOD(OnExecutionNotice)(ULONG first, ULONG second) override
    {
        return Call("OnExecutionNotice", "(" + std::to_string(first) + "," + std::to_string(second) + ")");
    }
    STDMETHOD(OnRunState)(ULONG state) override { return Call("OnRunState", "(" + std::to_string(state) + ")"); }
    STDMETHOD(OnCurrentBlock)(IUnknown*) override { return Call("OnCurrentBlock", ""); }
    STDMETHOD(OnCurrentPluginBlock)(IUnknown*) override { return Call("OnCurrentPluginBlock", ""); }
    STDMETHOD(ViewData)(ItqStream* stream, ULONG direction) override
    {
        const HRESULT result = Call("ViewData", "(" + std::to_string(direction) + ")");
        if (result != S_OK || !stream)
            return result;
        ULONG done = 0;
        if (direction == 2)
            return stream->Write(&m_Bytes, sizeof m_Bytes, &done);
        ULONG bytes = 0;
        const HRESULT hr = stream->Read(&bytes, sizeof bytes, &done);
        m_Loaded = bytes;
        return FAILED(hr) || done != sizeof bytes ? E_FAIL : S_OK;
    }
    STDMETHOD(CreatePrimaryView)(HWND, HWND* view) override
    {
        if (view)
            *view = nullptr;
        return Call("CreatePrimaryView", "");
    }
    STDMETHOD(ToolViews2Call)() override { return Call("ToolViews2Call", ""); }
    STDMETHOD(ApplyFeatureCall0)() override { return Call("ApplyFeatureCall0", ""); }
    STDMETHOD(RefreshView)(ULONG mode) override { return Call("RefreshView", "(" + std::to_string(mode) + ")"); }
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream*, ULONG flags) override
    {
        return Call("PostLoadFromStorage2", "(" + std::to_string(pass) + "," + std::to_string(flags) + ")");
    }
    STDMETHOD(PostCommitToStorage2)(ULONG a, ULONG b) override
    {
        return Call("PostCommitToStorage2", "(" + std::to_string(a) + "," + std::to_string(b) + ")");
    }
    STDMETHOD(ApplyFeatureCall1)() override { return Call("ApplyFeatureCall1", ""); }
    STDMETHOD(ToolViews4Call)() override { return Call("ToolViews4Call", ""); }

    STDMETHOD(SetResult)(LPCSTR operation, HRESULT result) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Results[operation ? operation : ""] = result;
        return S_OK;
    }
    STDMETHOD(SetBytes)(ULONG bytes) override
    {
        m_Bytes = bytes;
        return S_OK;
    }
    STDMETHOD(GetBytes)(ULONG* bytes) override
    {
        if (!bytes)
            return E_POINTER;
        *bytes = m_Loaded;
        return S_OK;
    }
    STDMETHOD(GetCallThread)(LPCSTR operation, ULONG* thread) override
    {
        if (!thread)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_Lock);
        const auto it = m_Threads.find(operation ? operation : "");
        *thread = it == m_Threads.end() ? 0 : it->second;
        return S_OK;
    }
    STDMETHOD(GetContainer)(IUnknown** container) override
    {
        if (!container)
            return E_POINTER;
        *container = m_Container;
        if (m_Container)
            m_Container->AddRef();
        return S_OK;
    }

private:
    HRESULT Call(const char* operation, const std::string& arguments)
    {
        tqkit::Record(m_Module, m_Source, operation + arguments);
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Threads[operation] = GetCurrentThreadId();
        const auto it = m_Results.find(operation);
        return it == m_Results.end() ? S_OK : it->second;
    }

    HRESULT InnerQuery(REFIID iid, void** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown))
            *out = &m_Inner;
        else if (IsEqualGUID(iid, IID_IvxwKitToolViewsControl))
            *out = static_cast<IvxwKitToolViewsControl*>(this);
        else if (!m_None && (IsEqualGUID(iid, IID_IvxwToolViews) || IsEqualGUID(iid, IID_IvxwToolViews2)))
            *out = static_cast<IvxwToolViews4*>(this);
        else if (!m_Only2 && (IsEqualGUID(iid, IID_IvxwToolViews3) || IsEqualGUID(iid, IID_IvxwToolViews4)))
            *out = static_cast<IvxwToolViews4*>(this);
        if (!*out)
            return E_NOINTERFACE;
        static_cast<IUnknown*>(*out)->AddRef();
        return S_OK;
    }

    struct InnerUnknown : IUnknown {
        explicit InnerUnknown(KitToolViews* self) : self(self) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return self->InnerQuery(iid, out); }
        STDMETHOD_(ULONG, AddRef)() override { return ++self->m_Refs; }
        STDMETHOD_(ULONG, Release)() override
        {
            const ULONG count = --self->m_Refs;
            if (count == 0)
                delete self;
            return count;
        }
        KitToolViews* self;
    };

    std::string m_Module;
    std::string m_Source;
    IUnknown* m_Outer;
    IUnknown* m_Container;
    bool m_Only2;
    bool m_None;
    std::atomic<ULONG> m_Refs{1};
    InnerUnknown m_Inner{this};
    std::mutex m_Lock;
    std::map<std::string, HRESULT> m_Results;
    std::map<std::string, ULONG> m_Threads;
    std::atomic<ULONG> m_Bytes{0};
    std::atomic<ULONG> m_Loaded{0};
};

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
    STDMETHOD(CreateDefaultViews)(IUnknown* container, IUnknown* outer, IUnknown** inner) override
    {
        return MakeViewsObject("CreateDefaultViews", container, outer, inner);
    }
    STDMETHOD(CreateViews)(const GUID*, IUnknown* container, IUnknown* outer, IUnknown** inner) override
    {
        return MakeViewsObject("CreateViews", container, outer, inner);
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

    STDMETHOD(MakeViews)(ULONG flags) override
    {
        m_ViewsFlags = flags;
        return S_OK;
    }

private:
    IUnknown* Identity() { return static_cast<IvxwTool3*>(this); }

    HRESULT MakeViewsObject(const char* operation, IUnknown* container, IUnknown* outer, IUnknown** inner)
    {
        if (inner)
            *inner = nullptr;
        const HRESULT hr = Call(operation);
        const ULONG flags = m_ViewsFlags.load();
        if (hr != S_OK || (flags & kKitMakeViews) == 0 || !inner || !outer)
            return hr;
        const std::string source = "view:" + m_Tag.substr(m_Tag.find(':') + 1) + "#" + std::to_string(++m_ViewCount);
        auto* views = new KitToolViews(m_Module, source, outer, container, flags);
        *inner = views->Inner();
        return S_OK;
    }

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
    std::atomic<ULONG> m_ViewsFlags{0};
    std::atomic<ULONG> m_ViewCount{0};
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
