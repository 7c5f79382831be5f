// The framework tool: the element around a plug-in's tool object, held per task or per work area
// by a tool manager. It aggregates the plug-in object and the plug-in sub-objects registered
// under the tool's type, and answers three chains: IvxwETool4 (down to IvxwTool and IvxwBase),
// IvxwTool3 (the chain the tool manager broadcasts through) and IvxwBase4. Most calls are
// dispatched: each sub-object is asked first, in order, and the first answer other than
// kvxwToolNotHandled is the result; otherwise the plug-in object's own interface answers.
//
// The tool manager makes it: CTQComObject<CvxwETool>::CreateInstance, the descriptor's CreateNew
// with the element as outer object, Init, then SetContainer and InitTool. The plug-in object is
// told to shut down exactly once: by Destroy, or at the last release when nobody did.
//
// Tools form trees: a tool may hold sub-tools. The links of all tools change under one lock, so
// that no two tools' locks are ever held together; a tool's shutdown takes it out of its parent
// and lets its own sub-tools go.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

#include <windows.h>
#include <oleauto.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <PluginInterface/vxwToolInterfaces.h>
#include <Task/Elements/EBase.h>
#include <Task/Styles/RunNotificationItem.h>

class CvxwTask;
class CvxwEToolInfo;
class CvxwEToolViews;
class CvxwToolManager;

// The chunks of a tool.
inline constexpr const char16_t* kvxwToolCoreChunk = u"vxwCore:5.0.0";
inline constexpr const char16_t* kvxwToolSubToolsChunk = u"subTools";
inline constexpr const char16_t* kvxwToolViewInfoChunk = u"vxwToolViewInfo";
inline constexpr const char16_t* kvxwToolPluginViewDataChunk = u"vxwPluginViewData";

// The task interface of an object, counted. A null pointer throws E_FAIL, an object without the
// interface the query's code (both as HRESULT).
VXW_INTERNAL CtqComPtr<IvxwTask> vxwQueryTaskInterface(IUnknown* object);

class VXW_INTERNAL CvxwETool : public CvxwEBase, public IvxwETool4, public IvxwTool3, public IvxwBase4 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwETool)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase, IvxwETool4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwTool, IvxwETool4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwETool, IvxwETool4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwETool2, IvxwETool4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwETool3, IvxwETool4)
        TQ_INTERFACE_ENTRY(IvxwETool4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwTool2, IvxwTool3)
        TQ_INTERFACE_ENTRY(IvxwTool3)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase2, IvxwBase4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase3, IvxwBase4)
        TQ_INTERFACE_ENTRY(IvxwBase4)
        // The framework's own: the element itself and the entries the run reaches tools through.
        TQ_INTERFACE_ENTRY_FUNC(kSelfIid, 0, AnswerSelf)
        TQ_INTERFACE_ENTRY_FUNC(IID_IvxwRunNotificationItem, 0, AnswerRunNotification)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBase)
        TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_PluginObject)
        TQ_INTERFACE_ENTRY_FUNC_BLIND(0, AnswerFromSubObjects)
    TQ_END_INTERFACE_MAP()

    // A plug-in sub-object: its inner unknown (counted) and its interfaces (not counted: the
    // object is aggregated in the tool).
    struct SubObjectEntry {
        CtqComPtr<IUnknown> Object;
        IvxwBase4* Base4 = nullptr;
        IvxwTool* Tool = nullptr;
        IvxwTool2* Tool2 = nullptr;
        IvxwTool3* Tool3 = nullptr;
    };
    // The tool that replaced another: the replaced tool's type and activation number.
    struct ReplacedTool {
        GUID Type = GUID_NULL;
        uint32_t Activation = 0;
    };

    CvxwETool();
    ~CvxwETool() override;

    IUnknown* GetElementIdentity() noexcept override { return GetUnknown(); }
    // The framework tool behind an interface pointer, or null when the object is none of ours
    // (asked through a query of the framework's own, never by casting it).
    static CtqComPtr<CvxwETool> FromUnknown(IUnknown* object) noexcept;

    // Binds the element right after the plug-in object was made inside it: the manager (may be
    // null), a new instance identity, a name unique among the task's tools of the type, the
    // plug-in object with the descriptor and the task, its interfaces, the sub-objects and the
    // entry in the valid-object registry. A plug-in object without IvxwBase or IvxwTool is
    // refused with E_NOINTERFACE thrown; the object is still the element's and goes with it.
    void Init(IUnknown* pluginObject, CvxwEToolInfo* info, CvxwToolManager* toolManager, CvxwTask* task);
    // The manager removes the tool: its shutdown, then each of its sub-tools is removed through
    // the manager in turn.
    void Destroy();
    // The last release: the plug-in object is told to shut down unless it was, and the tool
    // leaves the tree.
    void OnLastRelease() noexcept override;
    // Run by the object template before the destructors.
    void FinalRelease();

    // The views, one reference each (taken under the tool lock); a views object leaves the list
    // itself when it dies.
    std::vector<CtqComPtr<IUnknown>> GetViews();
    void RemoveView(IUnknown* views);
    // The same with m_ToolLock held by the caller (the views' last release).
    void RemoveViewLocked(IUnknown* views);
    // The view data held now (counted; null when none).
    CtqComPtr<ItqStream> GetViewData();
    // Whether the tool's work area has finished a run.
    bool HasWorkAreaRun();
    // The XML form: type, instance identity, escaped name and the plug-in's own text.
    void WriteXml(tq::wstring& out);

    const GUID& GetID() const noexcept { return m_ID; }
    bool IsShutDown() const noexcept { return m_ShutDown.load(std::memory_order_acquire) != 0; }

    // ---- The element base's class-specific slots ----------------------------------------------
    STDMETHOD(SetUserName)(LPCWSTR name) override;
    STDMETHOD(SetNameRaw)(LPCWSTR name) override;
    // Hook 4 (a restore read): the views are refreshed.
    STDMETHOD(OnElementHook)(ULONG hook, IUnknown* argument) override;
    // The manager's work area, else the task's active one (both slots).
    STDMETHOD(GetWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(GetOwnWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    // The element base's chunks, then the tool's. A failure of the base part is the result; a
    // stream failure in the tool's chunks is thrown.
    STDMETHOD(Read)(CvxwInStream& in) override;
    STDMETHOD(Write)(CvxwOutStream& out) override;
    // The plug-in's own data go through the dispatch as well.
    STDMETHOD(SerializePlugin)(ItqStream* stream, ULONG flags) override;
    STDMETHOD(GetPluginDataChunkName)(tq::wstring& name, bool inlineMode) override;
    STDMETHOD(GetTypeName)(BSTR* name) override;

    // ---- IvxwBase and IvxwTool (3 to 9), the same on both tool chains --------------------------
    STDMETHOD(SetContainer)(IvxwContainer* container) override;
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostLoadFromStorage)(ItqStream* stream) override;
    STDMETHOD(PostCommitToStorage)(void* storage) override;
    STDMETHOD(InitTool)() override;
    STDMETHOD(Shutdown)() override;
    STDMETHOD(CreateDefaultViews)(IUnknown* container, IUnknown* outer, IUnknown** inner) override;

    // ---- IvxwETool to IvxwETool4 (10 to 36) ------------------------------------------------------
    STDMETHOD(GetDefaultView)(IUnknown** views) override;
    STDMETHOD(Reserved11)() override;
    STDMETHOD(GetTypeID)(GUID* type) override;
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(GetPackageID)(GUID* package) override;
    STDMETHOD(GetLargeIcon)(HICON* icon) override;
    STDMETHOD(GetSmallIcon)(HICON* icon) override;
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) override;
    STDMETHOD(Show)(ULONG show) override;
    STDMETHOD(IsActive)() override;
    STDMETHOD(Activate)() override;
    STDMETHOD(GetCustomView)(const GUID* viewType, IUnknown** views) override;
    STDMETHOD(GetWorkAreaInterface)(IvxwWorkArea** area) override;
    STDMETHOD(GetInstanceGuid)(GUID* instance) override;
    STDMETHOD(GetViewInterfaces)(IUnknown*** views, ULONG* count) override;
    STDMETHOD(ShowTool)(ULONG reserved, ULONG show) override;
    STDMETHOD(SetHidden)(ULONG hidden) override;
    STDMETHOD(IsVisible)() override;
    STDMETHOD(AddSubTool)(IUnknown* tool) override;
    STDMETHOD(RemoveSubTool)(IUnknown* tool) override;
    STDMETHOD(GetSubTools)(IvxwETool*** tools, ULONG* count) override;
    STDMETHOD(GetParentTool)(IvxwETool** parent) override;
    STDMETHOD(ReplaceSubTool)(IUnknown* oldTool, IUnknown* newTool) override;
    STDMETHOD(GetReplacedTool)(GUID* type, ULONG* activation) override;
    STDMETHOD(AttachObject)(IUnknown* object) override;
    STDMETHOD(GetAttachedObject)(IUnknown** object) override;

    // ---- IvxwTool2, IvxwTool3 (10 to 22) -------------------------------------------------------
    STDMETHOD(CreateViews)(const GUID* viewType, IUnknown* container, IUnknown* outer, IUnknown** inner) override;
    STDMETHOD(NotifyPreExecuteQuery)(ULONG reasons) override;
    STDMETHOD(NotifyPreExecute)(ULONG reasons) override;
    STDMETHOD(NotifyExecutePass)(ULONG reasons) override;
    STDMETHOD(NotifyLoopComplete)(ULONG cluster) override;
    STDMETHOD(GetPopupMenu)(IUnknown* element, IUnknown** menu) override;
    STDMETHOD(Reserved16)() override;
    STDMETHOD(Reserved17)() override;
    STDMETHOD(Reserved18)(void* pointer, ULONG value) override;
    STDMETHOD(NotifyExecutionStarting)(ULONG reasons) override;
    STDMETHOD(Reserved20)(ULONG value) override;
    STDMETHOD(Reserved21)(ULONG value) override;
    STDMETHOD(NotifyExecutionStopped)(ULONG reasons) override;

    // ---- IvxwBase2 to IvxwBase4 (3 to 8) -------------------------------------------------------
    // Resolves the sub-tools read from a stream first (once: later passes keep them).
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostCommitToStorage)(void* storage, ULONG value) override;
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter*** parameters, ULONG* count) override;
    STDMETHOD(NotifyPluginBase3)() override;
    STDMETHOD(GetPluginXml)(BSTR* xml) override;
    STDMETHOD(PassToPluginXml)(ULONG_PTR value, ULONG second) override;

    // ---- Fields --------------------------------------------------------------------------------
    // Guards m_Views, m_ViewData and m_PendingSubToolIDs. The tree links (m_SubTools,
    // m_ParentTool) are guarded by the lock all tools share (see ETool.cpp).
    Bramble::CtqCS m_ToolLock;
    GUID m_ID = GUID_NULL;
    // The stored identity that a read replaced by a new one; zero otherwise.
    GUID m_PreviousID = GUID_NULL;
    // The plug-in object's interfaces; no references (the object is aggregated, so a reference
    // would count on the element itself).
    IvxwTool* m_PluginTool = nullptr;
    IvxwTool2* m_PluginTool2 = nullptr;
    IvxwTool3* m_PluginTool3 = nullptr;
    IvxwBase2* m_PluginBase2 = nullptr;
    IvxwBase3* m_PluginBase3 = nullptr;
    IvxwBase4* m_PluginBase4 = nullptr;
    // The live views objects in order of creation, not counted (the views hold the tool). An
    // entry's count reaches 0 and the entry leaves the list under m_ToolLock, so a walk under
    // that lock takes references with TryAddRef and never meets a dying entry.
    std::vector<CvxwEToolViews*> m_Views;
    // The plug-in's view data as last read or saved (a memory stream), or null.
    CtqComPtr<ItqStream> m_ViewData;
    // 1 once the plug-in object was told to shut down; set before it is told.
    std::atomic<uint8_t> m_ShutDown{0};
    CvxwToolManager* m_ToolManager = nullptr;
    std::atomic<uint8_t> m_Hidden{0};
    std::atomic<uint8_t> m_NameSet{0};
    // The tree: not counted; a tool's shutdown and its last release unlink it both ways.
    CvxwETool* m_ParentTool = nullptr;
    std::set<CvxwETool*> m_SubTools;
    ReplacedTool m_ReplacedTool;
    std::vector<GUID> m_PendingSubToolIDs;
    std::vector<SubObjectEntry> m_SubObjects;
    CtqComPtr<IUnknown> m_Attached;

private:
    // The run's entries, answered from the tool's own notifications; their IUnknown methods are
    // the element's.
    class RunNotificationEntry : public CvxwElementEntry<IvxwRunNotificationItem, CvxwETool> {
    public:
        using CvxwElementEntry::CvxwElementEntry;
        STDMETHOD(NotifyPreExecuteQuery)(ULONG reasons) override;
        STDMETHOD(NotifyBlockPreExecuteQuery)(ULONG reasons, IUnknown* block) override;
        STDMETHOD(NotifyPreExecute)(ULONG reasons) override;
        STDMETHOD(NotifyExecutePass)(ULONG reasons) override;
        STDMETHOD(NotifyExecutionStarting)(ULONG reasons) override;
        STDMETHOD(NotifyExecutionStopped)(ULONG reasons) override;
        STDMETHOD(NotifyLoopComplete)(ULONG cluster) override;
    };

    static const IID kSelfIid;
    static HRESULT AnswerSelf(void* self, REFIID iid, void** out, DWORD_PTR);
    static HRESULT AnswerRunNotification(void* self, REFIID iid, void** out, DWORD_PTR);
    static HRESULT AnswerFromSubObjects(void* self, REFIID iid, void** out, DWORD_PTR);

    // The dispatch rule: each sub-object's interface (entry member `slot`) in order, the first
    // answer other than kvxwToolNotHandled wins; then the plug-in's interface, or `missing`
    // without it.
    template <class I, class Call>
    HRESULT Dispatch(I* SubObjectEntry::*slot, I* plugin, HRESULT missing, Call&& call);

    void CollectSubObjects();
    // Takes the tool out of its parent's set and lets its own sub-tools go.
    void UnlinkFromTree() noexcept;
    void ResolvePendingSubTools();
    void RefreshViews();
    // The live views with a reference each, in list order.
    std::vector<CtqComPtr<CvxwEToolViews>> HoldViews();
    // The view data: saved from the first views object that keeps them, and the chunk.
    void SaveViewData();
    HRESULT WriteViewInfo(CvxwOutStream& out);
    HRESULT ReadViewInfo(CvxwInStream& in);
    // Tells the host that the task's item changed (a rename).
    void NotifyRenamed();
    CvxwToolManager* TaskToolManager() const;

    RunNotificationEntry m_RunNotificationEntry{this};
};
