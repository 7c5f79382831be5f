// The framework's views object of a block: it wraps the plug-in's views object, answers the
// framework's views interfaces in front of it and passes every other query on to it, and keeps
// the plug-in's view code on the one thread that made its windows (the view thread).
//
// The block makes it together with its container (CvxwBlockViewsContainer): it creates both,
// gives the container its task and views (CvxwBlockViewsContainer::Init), has the plug-in make
// its views object with the container, and binds this object to it with Init. The last release
// tells the block (IvxwBlockViewsOwner::RemoveViews) once, with no lock held.
#pragma once

#include <atomic>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tq/interface.h>

#include <PluginInterface/vxwBlockViewsInterfaces.h>
#include <Task/Styles/ApplyFeature.h>

class CvxwBlockViewsContainer;
class CvxwEBlockViews;
class CvxwTask;

// What the views object needs of the block that made it. The block implements it on its identity.
TQ_INTERFACE(IvxwBlockViewsOwner, IUnknown, "FFB4F81C-6262-49A3-89F6-C204B7DEE748")
{
    // The views object's last release: drop it from the views list and clear the current views
    // when they are these. Called once per views object, with no lock held; the object is still
    // whole but must not be counted again from here on.
    STDMETHOD_(void, RemoveViews)(CvxwEBlockViews* views) PURE;
    // The block's shut-down flag: once it is set, the views' calls no longer reach the plug-in.
    STDMETHOD_(bool, IsViewsOwnerShutDown)() PURE;
};

class VXW_INTERNAL CvxwEBlockViews : public CvxwApplyFeature,
                                     public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                     public IvxwEBlockViews4,
                                     public IvxwBlockViews3,
                                     public IvxwItemView {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEBlockViews)
        TQ_INTERFACE_ENTRY(IvxwEBlockViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlockViews3, IvxwEBlockViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlockViews2, IvxwEBlockViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlockViews, IvxwEBlockViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockViews, IvxwEBlockViews4)
        TQ_INTERFACE_ENTRY(IvxwBlockViews3)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockViews2, IvxwBlockViews3)
        TQ_INTERFACE_ENTRY(IvxwItemView)
        VXW_APPLY_FEATURE_ENTRY()
        TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_PluginObject)
    TQ_END_INTERFACE_MAP()

    CvxwEBlockViews() = default;
    ~CvxwEBlockViews() override = default;

    // Binds the object. It takes over the caller's reference to the plug-in object (also when it
    // is refused: one without IvxwBlockViews gives E_NOINTERFACE), keeps the container and the
    // task, counts the block and copies the view type (null: GUID_NULL).
    HRESULT Init(IUnknown* pluginObject, CvxwBlockViewsContainer* container, IvxwBlockViewsOwner* block,
                 CvxwTask* task, const GUID* viewType);

    // Makes the calling thread the view thread when there is none yet (the first step of making a
    // view window). False, with the report "All views must be created in the same thread.", when
    // another thread already is; the binding never changes.
    bool BindViewThread();
    DWORD GetViewThreadID() const { return m_ViewThreadID.load(std::memory_order_acquire); }

    // A reference for a holder that found the object in an uncounted list (the block's views
    // list): false once the count reached 0, when the object is on its way out and must be passed
    // over. A plain AddRef from 0 would revive an object that is being destroyed.
    bool TryAddRef() noexcept;

    CvxwBlockViewsContainer* GetContainer() const { return m_Container; }

    ULONG InternalRelease() noexcept;
    void FinalRelease();

    // ---- the apply feature (IvxwBlockViews slots 10 and 11 as well) ---------------------------
    STDMETHOD(ApplyFeatureCall1)() override;
    STDMETHOD(ApplyFeatureCall0)() override;

    // ---- IvxwBlockViews -------------------------------------------------------------------------
    // Not yet built: the plug-in's own slots 3, 4, 19 (forwarded), the destruction of the views
    // (5, 6), the creation of the views with the message window of the view thread (7, 8), the
    // marshalled slots 13 to 16 and slot 18. They answer E_NOTIMPL until then.
    STDMETHOD(Reserved3)(void*) override { return E_NOTIMPL; }
    STDMETHOD(Reserved4)(void*) override { return E_NOTIMPL; }
    STDMETHOD(DestroyParametersView)() override { return E_NOTIMPL; }
    STDMETHOD(DestroyPreviewView)() override { return E_NOTIMPL; }
    STDMETHOD(CreateParametersView)(HWND, HWND*) override { return E_NOTIMPL; }
    STDMETHOD(CreatePreviewView)(HWND, HWND*) override { return E_NOTIMPL; }
    STDMETHOD(Reserved9)() override { return E_FAIL; }
    STDMETHOD(OnViewNotification)(DWORD code) override;
    STDMETHOD(OnViewNotification2)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Reserved14)() override { return E_NOTIMPL; }
    STDMETHOD(UpdateView)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved16)() override { return E_NOTIMPL; }
    STDMETHOD(OnViewMessage)(DWORD message, LONGLONG parameter) override;
    STDMETHOD(Reserved18)(void*) override { return E_NOTIMPL; }
    STDMETHOD(Reserved19)(void*) override { return E_NOTIMPL; }

    // ---- IvxwEBlockViews to IvxwEBlockViews4 ------------------------------------------------------
    // Not yet built: the block and the task (20, 21), the host pane record with the status texts
    // (23, 24), the execution status (26) and the status sink (27).
    STDMETHOD(GetBlock)(IvxwEBlock**) override { return E_NOTIMPL; }
    STDMETHOD(GetTask)(IvxwTask**) override { return E_NOTIMPL; }
    STDMETHOD(GetViewType)(GUID* viewType) override;
    STDMETHOD(SetHostPaneID)(const vxwHostPaneID*) override { return E_NOTIMPL; }
    STDMETHOD(GetHostPaneID)(vxwHostPaneID*) override { return E_NOTIMPL; }
    STDMETHOD(IsApplyEnabled)() override { return m_ApplyEnabled ? S_OK : S_FALSE; }
    STDMETHOD(GetExecutionStatus)(vxwExecutionStatusInfo*, DWORD*) override { return E_NOTIMPL; }
    STDMETHOD(SetStatusSink)(IUnknown*) override { return E_NOTIMPL; }

    // ---- IvxwBlockViews2, IvxwBlockViews3: passed on when the plug-in has them ---------------------
    STDMETHOD(BlockViews2Call)() override;
    STDMETHOD(BlockViews3Call)(void* argument) override;

    // ---- IvxwItemView -----------------------------------------------------------------------------
    STDMETHOD(ItemViewCall)(void*) override { return E_NOTIMPL; }

    // ---- Fields -----------------------------------------------------------------------------------
    // The plug-in's views object: the block's reference, given back at destruction.
    IUnknown* m_PluginObject = nullptr;
    // Its IvxwBlockViews, not counted: valid while m_PluginObject lives.
    IvxwBlockViews* m_PluginViews = nullptr;
    // Not counted.
    CvxwTask* m_Task = nullptr;
    // Counted: the block outlives its views.
    IvxwBlockViewsOwner* m_Block = nullptr;
    HWND m_ParametersView = nullptr;
    HWND m_PreviewView = nullptr;
    // The operating-system id of the view thread; 0 until bound, fixed after.
    std::atomic<DWORD> m_ViewThreadID{0};
    // Counted here although the plug-in's views keep it too: a plug-in that lets it go early must
    // not leave this pointer dangling. The container's pointer back is cleared at destruction.
    CvxwBlockViewsContainer* m_Container = nullptr;
    GUID m_ViewType = {};

private:
    // The direct path of the calls that the view thread runs: nothing once the block has shut
    // down, nothing before the views are bound (there is no view thread to run them yet).
    template <class Call>
    HRESULT CallOnViewThread(bool counted, Call&& call);

    // The last release: the views object is never entered in the valid-object registry.
    bool m_Registered = false;
    bool m_CleanedUp = false;
};
