// The framework blocklet: the element around one plug-in blocklet object that a plug-in attaches
// to a block. It presents the plug-in's blocklet interfaces itself and forwards them, adds the
// framework interface IvxwEBlocklet (name, icons, type, owning block, disabled flag, the owning
// block's views), keeps a persisted disabled flag, and is saved inside its block's stream.
//
// The owning block is not counted: an undoable delete keeps a blocklet alive past its block. It is
// used only while it is a live object in the valid-object registry and still the block whose id
// the blocklet recorded when it was attached; otherwise the blocklet answers as if it had none.
#pragma once

#include <windows.h>
#include <tqcom/tqcom.h>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <PluginInterface/vxwBlockletInterfaces.h>
#include <PluginInterface/vxwEBlockInterfaces.h>
#include <Task/Elements/EBase.h>
#include <vxProvider/vxItemUISimple.h>

class CvxwEBlock;

class VXW_INTERNAL CvxwEBlocklet : public CvxwEBase,
                                   public IvxwEBlocklet,
                                   public IvxwBlocklet2,
                                   public IvxwBase4,
                                   public CvxItemUISimple {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEBlocklet)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase, IvxwEBlocklet)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase2, IvxwBase4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase3, IvxwBase4)
        TQ_INTERFACE_ENTRY(IvxwBase4)
        TQ_INTERFACE_ENTRY(IvxwBlocklet2)
        TQ_INTERFACE_ENTRY(IvxwEBlocklet)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlocklet, IvxwBlocklet2)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBase)
        TQ_INTERFACE_ENTRY_FUNC(kSelfIid, 0, AnswerSelf)
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
        TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_PluginObject)
    TQ_END_INTERFACE_MAP()

    // ---- the explorer item glue: commands and items go to the plug-in object
    VX_PLUGIN_ITEM_GLUE

    CvxwEBlocklet();
    ~CvxwEBlocklet() override;

    IUnknown* GetElementIdentity() noexcept override { return GetUnknown(); }
    // The framework blocklet behind an interface pointer, or null when the object is none of ours
    // (asked through a query of the framework's own, never by casting).
    static CtqComPtr<CvxwEBlocklet> FromUnknown(IUnknown* object) noexcept;

    // Binds the blocklet right after creation: the valid-object registry, the plug-in object
    // (the blocklet's from here on, also when refused), the type, task and name. A plug-in object
    // without IvxwBase or IvxwBlocklet is no blocklet object: E_NOINTERFACE is thrown.
    void Init(IUnknown* pluginObject, CvxwEBaseInfo* info, CvxwTask* task, const tq::wstring& name);
    // The last release: the cleanup unless it ran.
    void OnLastRelease() noexcept override;
    void FinalRelease() { CvxwEBase::FinalRelease(); }

    // The owning block with a reference, while it is alive and the block attached last; else
    // null.
    CtqComPtr<CvxwEBlock> GetLiveOwner();
    // The block's cleanup: the blocklet no longer belongs to it.
    void ForgetOwner(CvxwEBlock* block) noexcept;
    bool IsDisabled() const { return m_IsDisabled != 0; }

    // ---- element base, blocklet versions
    STDMETHOD(GetWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(GetOwnWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(Read)(CvxwInStream& in) override;
    STDMETHOD(Write)(CvxwOutStream& out) override;
    STDMETHOD(GetPluginDataChunkName)(tq::wstring& name, bool inlineMode) override;
    STDMETHOD(GetTypeName)(BSTR* name) override;

    // ---- IvxwBase
    STDMETHOD(SetContainer)(IvxwContainer* container) override;
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostLoadFromStorage)(ItqStream* stream) override;
    STDMETHOD(PostCommitToStorage)(void* storage) override;
    // ---- IvxwBlocklet
    STDMETHOD(CreateView)(IUnknown* container, IUnknown* viewsIdentity, IUnknown** view) override;
    STDMETHOD(CreateViewOfType)(const GUID* viewType, IUnknown* views, IUnknown* viewsIdentity,
                                IUnknown** view) override;
    STDMETHOD(UpdateInUseData)() override;
    STDMETHOD(Reserved10)() override { return E_FAIL; }
    STDMETHOD(PluginSlot11)(ULONG_PTR value1, ULONG_PTR value2) override;
    STDMETHOD(SetBlock)(IUnknown* block) override;
    STDMETHOD(PreExecute)(ULONG reasons, ULONG* first, ULONG* second) override;
    STDMETHOD(PostExecute)(ULONG reasons) override;
    STDMETHOD(Cleanup)() override;
    STDMETHOD(PluginSlot16)(ULONG_PTR value1, ULONG_PTR value2) override;
    STDMETHOD(ExecutionComplete)(IUnknown* event, ULONG_PTR value) override;
    // ---- IvxwBlocklet2
    STDMETHOD(NotifyExecutionEvent)(ULONG kind, IUnknown* event, ULONG_PTR value) override;
    STDMETHOD(GetExecutionContext)(ULONG* context) override;
    // ---- IvxwEBlocklet
    STDMETHOD(CreateViews)(const GUID* viewType, BOOL makeCurrent, IUnknown** views) override;
    STDMETHOD(SetCurrentViews)(IUnknown* views) override;
    STDMETHOD(GetTypeGUID)(GUID* type) override;
    STDMETHOD(GetRegistrationGUID)(GUID* id) override;
    STDMETHOD(GetName)(BSTR* name) override { return CvxwEBase::GetName(name); }
    STDMETHOD(SetName)(BSTR name) override { return CvxwEBase::SetName(name); }
    STDMETHOD(GetLargeIcon)(HICON* icon) override;
    STDMETHOD(GetSmallIcon)(HICON* icon) override;
    STDMETHOD(GetTaskInterface)(IvxwTask** task) override { return CvxwEBase::GetTaskInterface(task); }
    STDMETHOD(GetOwnerBlock)(IvxwEBlock** block) override;
    STDMETHOD(GetDisabled)() override;
    STDMETHOD(SetDisabled)(ULONG disabled) override;
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) override;
    // ---- IvxwBase2 .. IvxwBase4: the plug-in's own versions when it offers them
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostCommitToStorage)(void* storage, ULONG value) override;
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter*** parameters, ULONG* count) override
    {
        return CvxwEBase::GetListCopy(parameters, count);
    }
    STDMETHOD(NotifyPluginBase3)() override;
    STDMETHOD(GetPluginXml)(BSTR* xml) override { return GetPluginObjectXml(xml); }
    STDMETHOD(PassToPluginXml)(ULONG_PTR value, ULONG second) override
    {
        PassToPluginObjectXml(value, second);
        return S_OK;
    }

    static const IID kSelfIid;
    static HRESULT AnswerSelf(void* self, REFIID iid, void** out, DWORD_PTR);

    // ---- Fields ------------------------------------------------------------------------------
    // Not counted; trusted only through GetLiveOwner. Its identity and id are recorded with it.
    CvxwEBlock* m_OwnerBlock = nullptr;
    IUnknown* m_OwnerIdentity = nullptr;
    GUID m_OwnerBlockID = GUID_NULL;
    // The plug-in object's IvxwBlocklet; no reference (the object lives aggregated in the
    // blocklet).
    IvxwBlocklet* m_PluginBlocklet = nullptr;
    // Persisted; a reader keeps the byte as it came.
    uint8_t m_IsDisabled = 0;
    // Cleanup ran at least once (the last release does not call it again).
    bool m_CleanedUp = false;

private:
    // Guards the owner fields: the owning block may clear them while another thread asks.
    Bramble::CtqCS m_OwnerLock;
};
