// The kit's session item objects (see kit/kitsessionitem.h). Compiled into the kit modules
// against the plug-in interface and the platform headers only, as a plug-in is.
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <tq/wstring.h>
#include <tqstream/tqstreamif.h>

#include <Hosts/Include/vxItemUI.h>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <PluginInterface/vxwCodeGenerationTarget.h>
#include <PluginInterface/vxwElementInterfaces.h>
#include <PluginInterface/vxwSessionItemInterfaces.h>

#include "../kit/kitcompare.h"
#include "../kit/kitsessionitem.h"

namespace {

std::string Number(ULONG value)
{
    return std::to_string(value);
}

// Where a view leaves its container when asked to keep it past its end; shared with the item.
struct KeptContainer {
    std::mutex lock;
    IUnknown* container = nullptr;
    ~KeptContainer()
    {
        if (container)
            container->Release();
    }
};

class KitSessionItemView final : public IvxwSessionItemView, public IvxwKitSessionItemViewControl {
public:
    KitSessionItemView(std::string module, std::string tag, IUnknown* outer, IUnknown* container,
                       std::shared_ptr<KeptContainer> kept, ULONG number)
        : m_Module(std::move(module)), m_Tag(std::move(tag)), m_Outer(outer), m_Container(container),
          m_Kept(std::move(kept)), m_Number(number)
    {
        if (m_Container)
            m_Container->AddRef();
        tqkit::CountObject(m_Module, 1);
    }
    ~KitSessionItemView()
    {
        if (m_Container) {
            if (m_Kept) {
                std::lock_guard<std::mutex> lock(m_Kept->lock);
                if (m_Kept->container)
                    m_Kept->container->Release();
                m_Kept->container = m_Container;
            } else {
                m_Container->Release();
            }
        }
        tqkit::CountObject(m_Module, -1);
    }

    IUnknown* Inner() { return &m_Inner; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

    STDMETHOD(Reserved3)() override { return Note("Reserved3"); }
    STDMETHOD(Reserved4)() override { return Note("Reserved4"); }
    STDMETHOD(Reserved5)() override { return Note("Reserved5"); }
    STDMETHOD(Reserved6)() override { return Note("Reserved6"); }
    STDMETHOD(Reserved7)() override { return Note("Reserved7"); }
    STDMETHOD(Notify)(ULONG what) override { return Note("Notify(" + Number(what) + ")"); }

    STDMETHOD(GetContainer)(IUnknown** container) override
    {
        if (!container)
            return E_POINTER;
        *container = m_Container;
        if (m_Container)
            m_Container->AddRef();
        return S_OK;
    }
    STDMETHOD(GetNumber)(ULONG* number) override
    {
        if (!number)
            return E_POINTER;
        *number = m_Number;
        return S_OK;
    }

private:
    HRESULT Note(const std::string& what)
    {
        tqkit::Record(m_Module, Source(), what);
        return S_OK;
    }
    std::string Source() const { return "view:" + m_Tag + "#" + Number(m_Number); }

    HRESULT InnerQuery(REFIID iid, void** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown))
            *out = &m_Inner;
        else if (IsEqualGUID(iid, IID_IvxwSessionItemView))
            *out = static_cast<IvxwSessionItemView*>(this);
        else if (IsEqualGUID(iid, IID_IvxwKitSessionItemViewControl))
            *out = static_cast<IvxwKitSessionItemViewControl*>(this);
        else
            return E_NOINTERFACE;
        static_cast<IUnknown*>(*out)->AddRef();
        return S_OK;
    }
    ULONG InnerRelease()
    {
        const ULONG count = --m_Refs;
        if (count == 0) {
            tqkit::Record(m_Module, Source(), "released");
            delete this;
        }
        return count;
    }

    struct InnerUnknown : IUnknown {
        explicit InnerUnknown(KitSessionItemView* self) : self(self) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return self->InnerQuery(iid, out); }
        STDMETHOD_(ULONG, AddRef)() override { return ++self->m_Refs; }
        STDMETHOD_(ULONG, Release)() override { return self->InnerRelease(); }
        KitSessionItemView* self;
    };

    std::string m_Module;
    std::string m_Tag;
    IUnknown* m_Outer;
    IUnknown* m_Container;
    std::shared_ptr<KeptContainer> m_Kept;
    ULONG m_Number;
    std::atomic<ULONG> m_Refs{1};
    InnerUnknown m_Inner{this};
};

class KitSessionItem final : public IvxwSessionItem6,
                       public IvxwBase4,
                       public IvxCommand2,
                       public IvxMenu,
                       public IvxwKitSessionItemControl {
public:
    KitSessionItem(const tqkit::TypeDesc& desc, std::string module, IUnknown* outer)
        : m_Module(std::move(module)), m_Tag("element:" + desc.tag), m_Withheld(desc.failing), m_Outer(outer),
          m_AskInInit(desc.asksInInit)
    {
        tqkit::CountObject(m_Module, 1);
    }
    ~KitSessionItem()
    {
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
        Record(writing ? "Serialize(write)" : "Serialize(read)");
        if (writing)
            Ask(m_AskInSerialize);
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

    // ---- IvxwSessionItem
    STDMETHOD(InitSessionItem)(IUnknown* context) override
    {
        Record("InitSessionItem(" + Describe(context) + ")");
        ULONG key = 0;
        if (KeyOf(context, &key))
            m_Key = key;
        Ask(m_AskInInit);
        return Result("InitSessionItem");
    }
    STDMETHOD(Shutdown)() override
    {
        Record("Shutdown");
        if (m_KeepInShutdown && !m_Kept && m_Outer) {
            m_Outer->AddRef();
            m_Kept = true;
        }
        return Result("Shutdown");
    }
    STDMETHOD(MatchesContext)(IUnknown* context) override
    {
        Record("MatchesContext(" + Describe(context) + ")");
        ULONG key = 0;
        if (KeyOf(context, &key))
            return key == m_Key ? S_OK : S_FALSE;
        return Result("MatchesContext");
    }
    STDMETHOD(NotifyPreExecuteQuery)(ULONG reasons) override { return Call("NotifyPreExecuteQuery", reasons); }
    STDMETHOD(NotifyPreExecuteBlock)(ULONG reasons, IUnknown* block) override
    {
        Record("NotifyPreExecuteBlock(" + Number(reasons) + (block ? ",block)" : ",null)"));
        return Result("NotifyPreExecuteBlock");
    }
    STDMETHOD(NotifyPreExecute)(ULONG reasons) override { return Call("NotifyPreExecute", reasons); }
    STDMETHOD(NotifyExecutePass)(ULONG reasons) override { return Call("NotifyExecutePass", reasons); }
    STDMETHOD(NotifyExecuteReserved)(ULONG value) override { return Call("NotifyExecuteReserved", value); }
    STDMETHOD(GetCodeGenerationText)(const GUID*, ULONG reserved, BSTR* text) override
    {
        Record("GetCodeGenerationText(" + Number(reserved) + ")");
        if (text)
            *text = SysAllocString(u"kit code");
        return Result("GetCodeGenerationText");
    }
    STDMETHOD(BeginCodeGeneration)(const GUID*, IUnknown* target) override
    {
        Record("BeginCodeGeneration");
        RunPhaseAction(6, target);
        return Result("BeginCodeGeneration");
    }
    STDMETHOD(EndCodeGeneration)(const GUID*, IUnknown* target) override
    {
        Record("EndCodeGeneration");
        RunPhaseAction(7, target);
        return Result("EndCodeGeneration");
    }
    STDMETHOD(IsNonPersistent)() override { return Call("IsNonPersistent"); }

    // ---- IvxwSessionItem2 .. IvxwSessionItem6
    STDMETHOD(GenerateCode)(IvxwEBlock**, ULONG count) override { return Call("GenerateCode", count); }
    STDMETHOD(NotifyClustersRebuilt)() override { return Call("NotifyClustersRebuilt"); }
    STDMETHOD(GenerateCodePhase)(ULONG phase, const GUID*, IUnknown* target) override
    {
        Record("GenerateCodePhase(" + Number(phase) + ")");
        RunPhaseAction(phase, target);
        return Result("GenerateCodePhase");
    }
    STDMETHOD(CreateViews)(ULONG_PTR, IUnknown* container, IUnknown* outer, IUnknown** inner) override
    {
        if (inner)
            *inner = nullptr;
        const HRESULT hr = Call("CreateViews");
        if (hr != S_OK || !m_MakeViews || !inner || !outer)
            return hr;
        // A view aggregated in the outer object: the inner unknown goes out with its reference.
        auto* view = new KitSessionItemView(m_Module, m_Tag.substr(m_Tag.find(':') + 1), outer, container,
                                            m_KeepViewContainer ? m_KeptContainer : nullptr, ++m_ViewCount);
        *inner = view->Inner();
        return S_OK;
    }
    STDMETHOD(GetPopupMenuContributor)(IUnknown*, IUnknown** contributor) override
    {
        const HRESULT hr = Call("GetPopupMenuContributor");
        if (contributor) {
            // The item contributes through its own set-up interface (counted on the element).
            *contributor = hr == S_OK ? static_cast<IvxwKitSessionItemControl*>(this) : nullptr;
            if (*contributor)
                (*contributor)->AddRef();
        }
        return hr;
    }
    STDMETHOD(NotifyAddRemove)(ULONG what) override { return Call("NotifyAddRemove", what); }
    STDMETHOD(NotifyExecutionStarting)(ULONG reasons) override { return Call("NotifyExecutionStarting", reasons); }
    STDMETHOD(Reserved26)() override { return Call("Reserved26"); }
    STDMETHOD(Reserved27)() override { return Call("Reserved27"); }
    STDMETHOD(NotifyExecutionStopped)(ULONG reasons) override { return Call("NotifyExecutionStopped", reasons); }
    STDMETHOD(ReuseOnLoad)() override { return Call("ReuseOnLoad"); }

    // ---- IvxwBase2 .. IvxwBase4
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream*, ULONG) override { return Call("PostLoadFromStorage2", pass); }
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

    // ---- IvxCommand2, IvxMenu
    STDMETHOD(Execute)(vxwCommandKey key) override { return Call("Command", key.ID); }
    STDMETHOD(UpdateState)(vxCommandState* state) override
    {
        Record("CommandState(" + Number(state ? state->Key.ID : 0) + ")");
        if (state)
            state->StateFlags = (state->StateFlags & ~m_StateClear.load()) | m_StateSet.load();
        return Result("CommandState");
    }
    STDMETHOD(QueryCommand)(vxwCommandKey, uint32_t*) override { return S_FALSE; }
    STDMETHOD(QueryCommandInfo)(vxwCommandKey, uint32_t, uint32_t*) override { return S_FALSE; }
    STDMETHOD(RouteCommandRequest)(void*) override { return Call("RouteCommandRequest"); }
    STDMETHOD(RouteKeyState)(vxwCommandKey* key) override { return Call("RouteKeyState", key ? key->ID : 0); }
    STDMETHOD(MenuAddItems)(uint32_t flags, IUnknown*) override { return Call("MenuAddItems", flags); }

    // ---- IvxwKitSessionItemControl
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
    STDMETHOD(SetKey)(ULONG key) override
    {
        m_Key = key;
        return S_OK;
    }
    STDMETHOD(SetXml)(LPCWSTR xml) override
    {
        m_Xml = xml ? tq::wstring(xml) : tq::wstring();
        return S_OK;
    }
    STDMETHOD(KeepReferenceInShutdown)(BOOL keep) override
    {
        m_KeepInShutdown = keep != FALSE;
        return S_OK;
    }
    STDMETHOD(ReleaseKept)() override
    {
        if (!m_Kept)
            return S_FALSE;
        m_Kept = false;
        // May be the element's last reference: nothing of this object is touched after it.
        m_Outer->Release();
        return S_OK;
    }
    STDMETHOD(AskInInit)(const GUID* type) override
    {
        m_AskInInit = type ? *type : GUID_NULL;
        return S_OK;
    }
    STDMETHOD(AskInSerialize)(const GUID* type) override
    {
        m_AskInSerialize = type ? *type : GUID_NULL;
        return S_OK;
    }
    STDMETHOD(SetPhaseAction)(ULONG phase, LPCSTR action) override
    {
        const std::string what = action ? action : "";
        if (what != "" && what != "item" && what != "blackbox" && what != "cluster")
            return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_Lock);
        m_PhaseActions[phase] = what;
        return S_OK;
    }
    STDMETHOD(SetCallback)(LPCSTR operation, void (*call)(void* context), void* context) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Callbacks[operation ? operation : ""] = {call, context};
        return S_OK;
    }
    STDMETHOD(MakeViews)(BOOL make, BOOL keepContainer) override
    {
        m_MakeViews = make != FALSE;
        m_KeepViewContainer = keepContainer != FALSE;
        return S_OK;
    }
    STDMETHOD(TakeKeptContainer)(IUnknown** container) override
    {
        if (!container)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_KeptContainer->lock);
        *container = m_KeptContainer->container;
        m_KeptContainer->container = nullptr;
        return *container ? S_OK : S_FALSE;
    }

    STDMETHOD(SetStateBits)(ULONG set, ULONG clear) override
    {
        m_StateSet = set;
        m_StateClear = clear;
        return S_OK;
    }

private:
    IUnknown* Identity() { return static_cast<IvxwSessionItem6*>(this); }

    bool Withheld(const char* name) const { return m_Withheld.count(name) != 0; }

    void* Find(REFIID iid)
    {
        if (IsEqualGUID(iid, IID_IvxwKitSessionItemControl))
            return static_cast<IvxwKitSessionItemControl*>(this);
        if (IsEqualGUID(iid, IID_IvxwBase))
            return Withheld("IvxwBase") ? nullptr : static_cast<IvxwSessionItem6*>(this);
        const struct {
            const IID* iid;
            const char* name;
        } items[] = {{&IID_IvxwSessionItem, "IvxwSessionItem"},   {&IID_IvxwSessionItem2, "IvxwSessionItem2"},
                     {&IID_IvxwSessionItem3, "IvxwSessionItem3"}, {&IID_IvxwSessionItem4, "IvxwSessionItem4"},
                     {&IID_IvxwSessionItem5, "IvxwSessionItem5"}, {&IID_IvxwSessionItem6, "IvxwSessionItem6"}};
        for (const auto& entry : items)
            if (IsEqualGUID(iid, *entry.iid))
                return Withheld(entry.name) ? nullptr : static_cast<IvxwSessionItem6*>(this);
        const struct {
            const IID* iid;
            const char* name;
        } bases[] = {{&IID_IvxwBase2, "IvxwBase2"}, {&IID_IvxwBase3, "IvxwBase3"}, {&IID_IvxwBase4, "IvxwBase4"}};
        for (const auto& entry : bases)
            if (IsEqualGUID(iid, *entry.iid))
                return Withheld(entry.name) ? nullptr : static_cast<IvxwBase4*>(this);
        if (IsEqualGUID(iid, IID_IvxCommand) || IsEqualGUID(iid, IID_IvxCommand2))
            return Withheld("IvxCommand2") ? nullptr : static_cast<IvxCommand2*>(this);
        if (IsEqualGUID(iid, IID_IvxMenu))
            return Withheld("IvxMenu") ? nullptr : static_cast<IvxMenu*>(this);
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
        std::pair<void (*)(void*), void*> callback{nullptr, nullptr};
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            const auto found = m_Callbacks.find(operation);
            if (found != m_Callbacks.end())
                callback = found->second;
        }
        // Outside the lock: the callback may script this item.
        if (callback.first)
            callback.first(callback.second);
        std::lock_guard<std::mutex> lock(m_Lock);
        const auto it = m_Results.find(operation);
        if (it == m_Results.end())
            return Withheld(operation) ? E_FAIL : S_OK;
        return it->second;
    }
    void RunPhaseAction(ULONG phase, IUnknown* target)
    {
        std::string action;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            const auto found = m_PhaseActions.find(phase);
            if (found != m_PhaseActions.end())
                action = found->second;
        }
        IvxwGenerateCodeTarget7* generating = nullptr;
        if (action.empty() || !target ||
            FAILED(target->QueryInterface(IID_IvxwGenerateCodeTarget7, reinterpret_cast<void**>(&generating))) ||
            !generating)
            return;
        if (action == "item") {
            // The type's tag, without the "element:" of the record's source.
            const std::string text = m_Tag.substr(m_Tag.find(':') + 1) + "@" + Number(phase);
            const std::u16string wide(text.begin(), text.end());
            BSTR item = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
            if (item)
                generating->AddItem(item);
            SysFreeString(item);
        } else if (action == "blackbox") {
            generating->RequestBlackBoxGeneration();
        } else {
            ULONG cluster = 0;
            ULONG stageCluster = 0;
            generating->GetClusterInfo(&cluster, &stageCluster);
            Record("Cluster(" + Number(cluster) + ")");
        }
        generating->Release();
    }
    HRESULT Call(const char* operation)
    {
        Record(operation);
        return Result(operation);
    }
    HRESULT Call(const char* operation, ULONG value)
    {
        Record(std::string(operation) + "(" + Number(value) + ")");
        return Result(operation);
    }

    static bool KeyOf(IUnknown* context, ULONG* key)
    {
        IvxwKitCompareKey* compare = nullptr;
        if (!context || FAILED(context->QueryInterface(IID_IvxwKitCompareKey, reinterpret_cast<void**>(&compare))) ||
            !compare)
            return false;
        compare->GetKey(key);
        compare->Release();
        return true;
    }
    static std::string Describe(IUnknown* context)
    {
        ULONG key = 0;
        if (!context)
            return "null";
        return KeyOf(context, &key) ? "key=" + Number(key) : "other";
    }

    void Ask(const GUID& type)
    {
        if (IsEqualGUID(type, GUID_NULL) || !m_Container)
            return;
        IUnknown* item = nullptr;
        const HRESULT hr = m_Container->GetSessionItem(Identity(), &type, &item);
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
        Record(std::string("Asked(") + text + ")");
        if (item)
            item->Release();
    }

    struct InnerUnknown : IUnknown {
        explicit InnerUnknown(KitSessionItem* self) : self(self) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return self->InnerQuery(iid, out); }
        STDMETHOD_(ULONG, AddRef)() override { return ++self->m_Refs; }
        STDMETHOD_(ULONG, Release)() override { return self->InnerRelease(); }
        KitSessionItem* self;
    };

    std::string m_Module;
    std::string m_Tag;
    std::set<std::string> m_Withheld;
    IUnknown* m_Outer;
    std::atomic<ULONG> m_Refs{1};
    InnerUnknown m_Inner{this};
    std::mutex m_Lock;
    std::map<std::string, HRESULT> m_Results;
    IvxwContainer* m_Container = nullptr;
    ULONG m_Data = 0;
    ULONG m_Key = 0;
    tq::wstring m_Xml;
    bool m_KeepInShutdown = false;
    bool m_Kept = false;
    std::atomic<bool> m_MakeViews{false};
    std::atomic<bool> m_KeepViewContainer{false};
    std::atomic<ULONG> m_ViewCount{0};
    std::shared_ptr<KeptContainer> m_KeptContainer = std::make_shared<KeptContainer>();
    GUID m_AskInInit = GUID_NULL;
    GUID m_AskInSerialize = GUID_NULL;
    std::map<ULONG, std::string> m_PhaseActions;
    std::map<std::string, std::pair<void (*)(void*), void*>> m_Callbacks;
    std::atomic<ULONG> m_StateSet{0};
    std::atomic<ULONG> m_StateClear{0};
};

}  // namespace

namespace tqkit {

HRESULT MakeSessionItem(const TypeDesc& desc, const std::string& module, IUnknown* outer, IUnknown** object)
{
    if (!object)
        return E_POINTER;
    auto* item = new KitSessionItem(desc, module, outer);
    *object = item->Creation();
    return S_OK;
}

}  // namespace tqkit
