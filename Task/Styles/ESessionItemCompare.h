// The compare session item: the key by which a caller names the session item it wants. It wraps
// the plug-in's own compare object, which it aggregates (every identity the element does not know
// is the plug-in object's, so the plug-in sets the key up through its own interfaces), and adds
// the item type, the task and the type's package. The session manager takes the type from it and
// lets each item of that type decide whether it is the one the key names.
//
// The element containers make it (CvxwBaseContainer::CreateSessionItemCompare): they create the
// element, have the session-item descriptor make the plug-in object aggregated in it and call
// Init. It has no container, no chunk of its own (the element base's Read and Write), no instance
// identity and no entry in the valid-object registry; its last release is the element base's
// with nothing to shut down.
#pragma once

#include <tqcom/tqcom.h>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <PluginInterface/vxwSessionItemInterfaces.h>
#include <Task/Elements/EBase.h>

class CvxwTask;
class CvxwESessionItemInfo;

class VXW_INTERNAL CvxwESessionItemCompare : public CvxwEBase,
                                             public IvxwBase4,
                                             public IvxwESessionItemCompare {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwESessionItemCompare)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase, IvxwESessionItemCompare)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase2, IvxwBase4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase3, IvxwBase4)
        TQ_INTERFACE_ENTRY(IvxwBase4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwSessionItemCompare, IvxwESessionItemCompare)
        TQ_INTERFACE_ENTRY(IvxwESessionItemCompare)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBase)
        TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_PluginObject)
    TQ_END_INTERFACE_MAP()

    CvxwESessionItemCompare();
    ~CvxwESessionItemCompare() override;

    IUnknown* GetElementIdentity() noexcept override { return GetUnknown(); }

    // Binds the element: takes over the plug-in object (with the reference its creation gave),
    // records the descriptor and the task (may be null), with an empty name. A plug-in object that
    // offers no IvxwBase or no IvxwSessionItemCompare cannot be a key: E_NOINTERFACE is thrown
    // (the object is still the element's, released with it).
    void Init(IUnknown* pluginObject, CvxwESessionItemInfo* info, CvxwTask* task);

    // Run by the object template before the destructors: the element base's (the plug-in object).
    void FinalRelease();

    // ---- The element base's class-specific slots ----------------------------------------------
    // A key belongs to no work area: it names items of the task's active one.
    STDMETHOD(GetWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(GetOwnWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(GetTypeName)(BSTR* name) override;

    // ---- IvxwBase: passed on to the plug-in's compare object ----------------------------------
    STDMETHOD(SetContainer)(IvxwContainer* container) override;
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostLoadFromStorage)(ItqStream* stream) override;
    STDMETHOD(PostCommitToStorage)(void* storage) override;

    // ---- IvxwESessionItemCompare ---------------------------------------------------------------
    STDMETHOD(GetTypeID)(GUID* type) override;
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) override;

    // ---- IvxwBase2 .. IvxwBase4: the plug-in's own versions when it offers them ---------------
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostCommitToStorage)(void* storage, ULONG value) override;
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter*** parameters, ULONG* count) override;
    STDMETHOD(NotifyPluginBase3)() override { return E_NOTIMPL; }
    STDMETHOD(GetPluginXml)(BSTR* xml) override;
    STDMETHOD(PassToPluginXml)(ULONG_PTR value, ULONG second) override;

    // The plug-in object's IvxwSessionItemCompare; no reference (the object is aggregated, so a
    // reference would count on the element itself).
    IvxwSessionItemCompare* m_PlugInCompare = nullptr;
};
