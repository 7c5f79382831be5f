// The framework session item: the element around a plug-in's session item object, one per item
// type (and, where the plug-in asks for it, per context) in a work area. It aggregates the
// plug-in object and forwards IvxwSessionItem to IvxwSessionItem6 and IvxwBase2 to IvxwBase4 to
// it by version, with fixed answers for the versions the plug-in lacks; it adds the element
// interfaces (type, task, package, views, work area), the element base, the explorer item glue
// (commands and items go to the plug-in object), an instance identity with its own chunk and the
// list of its open views.
//
// The work area's session manager makes it: CTQComObject<CvxwESessionItem>::CreateInstance, the
// descriptor's CreateNew with the element as outer object, Init, then SetContainer and
// InitSessionItem. The plug-in object is told to shut down exactly once: by the manager, or at
// the last release when nobody did.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <windows.h>
#include <oleauto.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <PluginInterface/vxwSessionItemInterfaces.h>
#include <Task/Elements/EBase.h>
#include <Task/Styles/CodeGenerationItem.h>
#include <Task/Styles/RunNotificationItem.h>
#include <vxProvider/vxItemUISimple.h>

class CvxwTask;
class CvxwWorkArea;
class CvxwEBaseInfo;
class CvxwESessionItemInfo;

// The chunk of the item's instance identity.
inline constexpr const char16_t* kvxwSessionItemCoreChunk = u"vxwCore:4.8.0";

// The package of an element's type as its IvxwPackageInfo (counted; null when the type names no
// known package), with the plug-in manager made when there is none yet. S_OK; E_POINTER for a
// null out-parameter.
VXW_INTERNAL HRESULT vxwGetTypePackageInfo(CvxwEBaseInfo* info, IvxwPackageInfo** out);

class VXW_INTERNAL CvxwESessionItem : public CvxwEBase,
                                      public CvxItemUISimple,
                                      public IvxwBase4,
                                      public IvxwESessionItem2,
                                      public IvxwSessionItem6 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwESessionItem)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase, IvxwESessionItem2)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase2, IvxwBase4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase3, IvxwBase4)
        TQ_INTERFACE_ENTRY(IvxwBase4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwSessionItem, IvxwESessionItem2)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwSessionItem2, IvxwSessionItem6)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwSessionItem3, IvxwSessionItem6)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwSessionItem4, IvxwSessionItem6)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwSessionItem5, IvxwSessionItem6)
        TQ_INTERFACE_ENTRY(IvxwSessionItem6)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwESessionItem, IvxwESessionItem2)
        TQ_INTERFACE_ENTRY(IvxwESessionItem2)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBase)
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
        // The framework's own: the element itself, and the code-generation and run entries the
        // engine reaches items through.
        TQ_INTERFACE_ENTRY_FUNC(kSelfIid, 0, AnswerSelf)
        TQ_INTERFACE_ENTRY_FUNC(IID_IvxwCodeGenerationItem, 0, AnswerCodeGeneration)
        TQ_INTERFACE_ENTRY_FUNC(IID_IvxwRunNotificationItem, 0, AnswerRunNotification)
        TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_PluginObject)
    TQ_END_INTERFACE_MAP()

    // ---- the explorer item glue: commands and items go to the plug-in object
    VX_PLUGIN_ITEM_GLUE

    CvxwESessionItem();
    ~CvxwESessionItem() override;

    IUnknown* GetElementIdentity() noexcept override { return GetUnknown(); }
    // The framework session item behind an interface pointer, or null when the object is none of
    // ours (asked through a query of the framework's own, never by casting it).
    static CtqComPtr<CvxwESessionItem> FromUnknown(IUnknown* object) noexcept;

    // Binds the element right after the plug-in object was made inside it: the work area (may be
    // null), a new instance identity, the entry in the valid-object registry, the plug-in object
    // with the descriptor and the task (empty name), and the plug-in's versions. A plug-in object
    // without IvxwBase or IvxwSessionItem is refused with E_NOINTERFACE thrown; the object is
    // still the element's and goes with it.
    void Init(IUnknown* pluginObject, CvxwESessionItemInfo* info, CvxwWorkArea* workArea, CvxwTask* task);
    // The last release: the plug-in object is told to shut down unless it was.
    void OnLastRelease() noexcept override;
    // Run by the object template before the destructors.
    void FinalRelease();

    // The XML form: type, instance identity and the plug-in's own text.
    void WriteXml(tq::wstring& out);
    // The views list: a views object enters it when GetView made it and leaves at its last
    // release, whose final decrement runs under m_ViewsLock together with the removal, so that a
    // walk may count the entries it finds under the lock. Not counted (the views hold the item).
    // Removing a view that is not listed changes nothing.
    void AddView(IvxwSessionItemView* view);
    void RemoveView(IvxwSessionItemView* view);

    const GUID& GetID() const noexcept { return m_ID; }
    CvxwWorkArea* GetOwningWorkArea() const noexcept { return m_WorkArea; }
    bool IsShutDown() const noexcept { return m_ShutDown.load(std::memory_order_acquire) != 0; }

    // ---- The element base's class-specific slots ----------------------------------------------
    // Its own work area, else the task's active one.
    STDMETHOD(GetWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(GetOwnWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    // The element base's chunks, then "vxwCore:4.8.0"; every failure is 0x80004005.
    STDMETHOD(Read)(CvxwInStream& in) override;
    STDMETHOD(Write)(CvxwOutStream& out) override;
    STDMETHOD(GetPluginDataChunkName)(tq::wstring& name, bool inlineMode) override;
    STDMETHOD(GetTypeName)(BSTR* name) override;

    // ---- IvxwBase and IvxwSessionItem (3 to 18): passed on to m_PlugInItem ------------------
    STDMETHOD(SetContainer)(IvxwContainer* container) override;
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostLoadFromStorage)(ItqStream* stream) override;
    STDMETHOD(PostCommitToStorage)(void* storage) override;
    STDMETHOD(InitSessionItem)(IUnknown* context) override;
    // Marks the item shut down before the plug-in hears of it.
    STDMETHOD(Shutdown)() override;
    STDMETHOD(MatchesContext)(IUnknown* context) override;
    STDMETHOD(NotifyPreExecuteQuery)(ULONG reasons) override;
    STDMETHOD(NotifyPreExecuteBlock)(ULONG reasons, IUnknown* block) override;
    STDMETHOD(NotifyPreExecute)(ULONG reasons) override;
    STDMETHOD(NotifyExecutePass)(ULONG reasons) override;
    STDMETHOD(NotifyExecuteReserved)(ULONG value) override;
    STDMETHOD(GetCodeGenerationText)(const GUID* engine, ULONG reserved, BSTR* text) override;
    STDMETHOD(BeginCodeGeneration)(const GUID* engine, IUnknown* target) override;
    STDMETHOD(EndCodeGeneration)(const GUID* engine, IUnknown* target) override;
    STDMETHOD(IsNonPersistent)() override;

    // ---- IvxwESessionItem, IvxwESessionItem2 (19 to 23) -----------------------------------------
    STDMETHOD(GetTypeID)(GUID* type) override;
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) override;
    STDMETHOD(GetView)(ULONG_PTR request, IvxwESessionItemView** view) override;
    STDMETHOD(GetWorkArea)(IvxwWorkArea** area) override;

    // ---- IvxwSessionItem2 to IvxwSessionItem6 (19 to 29): by version, with defaults --------------
    STDMETHOD(GenerateCode)(IvxwEBlock** blocks, ULONG count) override;
    STDMETHOD(NotifyClustersRebuilt)() override;
    STDMETHOD(GenerateCodePhase)(ULONG phase, const GUID* engine, IUnknown* target) override;
    STDMETHOD(CreateViews)(ULONG_PTR request, IUnknown* container, IUnknown* outer, IUnknown** inner) override;
    STDMETHOD(GetPopupMenuContributor)(IUnknown* subject, IUnknown** contributor) override;
    STDMETHOD(NotifyAddRemove)(ULONG what) override;
    STDMETHOD(NotifyExecutionStarting)(ULONG reasons) override;
    STDMETHOD(Reserved26)() override;
    STDMETHOD(Reserved27)() override;
    STDMETHOD(NotifyExecutionStopped)(ULONG reasons) override;
    STDMETHOD(ReuseOnLoad)() override;

    // ---- IvxwBase2 to IvxwBase4: the plug-in's own versions when it offers them ----------------
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostCommitToStorage)(void* storage, ULONG value) override;
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter*** parameters, ULONG* count) override;
    STDMETHOD(NotifyPluginBase3)() override;
    STDMETHOD(GetPluginXml)(BSTR* xml) override;
    STDMETHOD(PassToPluginXml)(ULONG_PTR value, ULONG second) override;

    // ---- the explorer item glue's own handlers: the plug-in object's IvxCommand2 -------------
    HRESULT CommandRequestHandler(void* argument) override;
    HRESULT KeyStateHandler(vxwCommandKey* key) override;

    // ---- Fields --------------------------------------------------------------------------------
    // Guards m_Views.
    Bramble::CtqCS m_ViewsLock;
    // The owning work area, not counted; null for an item without one.
    CvxwWorkArea* m_WorkArea = nullptr;
    // The plug-in object's versions; no references (the object is aggregated, so a reference
    // would count on the element itself). Versions 2 and 3 are asked for at each call.
    IvxwSessionItem* m_PlugInItem = nullptr;
    IvxwSessionItem4* m_PlugInItem4 = nullptr;
    IvxwSessionItem5* m_PlugInItem5 = nullptr;
    IvxwSessionItem6* m_PlugInItem6 = nullptr;
    // 1 once the plug-in object was told to shut down; set before it is told.
    std::atomic<uint8_t> m_ShutDown{0};
    // The open views in order of creation, not counted.
    std::vector<IvxwSessionItemView*> m_Views;
    // The instance identity: new at Init, replaced by Read.
    GUID m_ID = GUID_NULL;

private:
    // The engine's code-generation and run entries, answered from the element's own operations;
    // their IUnknown methods are the element's.
    class CodeGenerationEntry : public CvxwElementEntry<IvxwCodeGenerationItem, CvxwESessionItem> {
    public:
        using CvxwElementEntry::CvxwElementEntry;
        STDMETHOD(GetCodePath)(const GUID* engine, ULONG reserved, BSTR* path) override;
        STDMETHOD(BeginCodeGeneration)(const GUID* engine, IUnknown* target) override;
        STDMETHOD(EndCodeGeneration)(const GUID* engine, IUnknown* target) override;
        STDMETHOD(GenerateCode)(ULONG phase, const GUID* engine, IUnknown* target) override;
        STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock** blocks, ULONG count) override;
    };
    class RunNotificationEntry : public CvxwElementEntry<IvxwRunNotificationItem, CvxwESessionItem> {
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
    static HRESULT AnswerCodeGeneration(void* self, REFIID iid, void** out, DWORD_PTR);
    static HRESULT AnswerRunNotification(void* self, REFIID iid, void** out, DWORD_PTR);

    // The plug-in object's interface I, asked at the call (counted; null when not offered).
    template <class I>
    CtqComPtr<I> PluginVersion() const;

    CodeGenerationEntry m_CodeGenerationEntry{this};
    RunNotificationEntry m_RunNotificationEntry{this};
};
