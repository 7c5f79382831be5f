// The views of a session item: the framework's views object around the plug-in's view
// (CvxwESessionItemViews, which aggregates it) and the container the plug-in's view talks back
// through (CvxwSessionItemViewsContainer). Made by the item's GetView; not bound to a thread:
// every call goes to the plug-in's view on the caller's thread.
//
// The item lists its views without counting them (CvxwESessionItem::m_Views). The last decrement
// of a listed views object and its removal from that list happen together under the item's views
// lock, so a walk that takes references under the lock never meets a views object on its way out.
#pragma once

#include <atomic>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/interface.h>

#include <PluginInterface/vxwBlockViewsInterfaces.h>
#include <PluginInterface/vxwSessionItemInterfaces.h>
#include <Task/Styles/ApplyFeature.h>

class CvxwESessionItem;
class CvxwSessionItemViewsContainer;
class CvxwTask;

class VXW_INTERNAL CvxwESessionItemViews : public CvxwApplyFeature,
                                           public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                           public IvxwSessionItemView,
                                           public IvxwESessionItemView,
                                           public IvxwItemView {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwESessionItemViews)
        TQ_INTERFACE_ENTRY(IvxwESessionItemView)
        TQ_INTERFACE_ENTRY(IvxwSessionItemView)
        TQ_INTERFACE_ENTRY(IvxwItemView)
        VXW_APPLY_FEATURE_ENTRY()
        TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_Inner)
    TQ_END_INTERFACE_MAP()

    CvxwESessionItemViews() = default;
    ~CvxwESessionItemViews() override = default;

    // Binds the object to the plug-in's view: takes over the reference that came with inner, the
    // caller's container and item (each counted here) and the task. The view's
    // IvxwSessionItemView is kept uncounted (it lives with inner).
    void Bind(IUnknown* inner, CvxwSessionItemViewsContainer* container, CvxwESessionItem* item, CvxwTask* task);

    // A reference for a holder that reached the object through an uncounted pointer; false once
    // it is on its way out.
    bool TryAddRef() noexcept;

    // The last decrement of a listed object happens under its item's views lock, together with
    // its removal from the list.
    ULONG InternalRelease() noexcept;
    void FinalRelease();

    // ---- the apply feature -----------------------------------------------------------------------
    STDMETHOD(ApplyFeatureCall0)() override;
    STDMETHOD(ApplyFeatureCall1)() override;

    // ---- IvxwSessionItemView: passed on to the plug-in's view -------------------------------------
    STDMETHOD(Reserved3)() override;
    STDMETHOD(Reserved4)() override;
    STDMETHOD(Reserved5)() override;
    STDMETHOD(Reserved6)() override;
    STDMETHOD(Reserved7)() override;
    STDMETHOD(Notify)(ULONG what) override;

    // ---- IvxwESessionItemView ----------------------------------------------------------------------
    STDMETHOD(GetSessionItem)(IvxwESessionItem2** item) override;
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(SetViewInfo)(const vxwSessionItemViewInfo* info) override;
    STDMETHOD(GetViewInfo)(vxwSessionItemViewInfo* info) override;

    // ---- IvxwItemView ------------------------------------------------------------------------------
    STDMETHOD(ItemViewCall)(void*) override { return E_NOTIMPL; }

    // ---- Fields ------------------------------------------------------------------------------------
    // The plug-in's view (its own IUnknown), counted.
    IUnknown* m_Inner = nullptr;
    // Its IvxwSessionItemView, not counted: valid while m_Inner lives.
    IvxwSessionItemView* m_InnerView = nullptr;
    // Not counted.
    CvxwTask* m_Task = nullptr;
    vxwSessionItemViewInfo m_ViewInfo{};
    // Counted: the item outlives its views.
    CvxwESessionItem* m_SessionItem = nullptr;
    // Counted: the plug-in's view may keep it longer; its back pointers are cleared at destruction.
    CvxwSessionItemViewsContainer* m_Container = nullptr;

private:
    template <class Call>
    HRESULT PassOn(Call&& call);
};

class VXW_INTERNAL CvxwSessionItemViewsContainer : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                                   public IvxwSessionItemViewContainer {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwSessionItemViewsContainer)
        TQ_INTERFACE_ENTRY(IvxwSessionItemViewContainer)
    TQ_END_INTERFACE_MAP()

    CvxwSessionItemViewsContainer() = default;
    virtual ~CvxwSessionItemViewsContainer() = default;
    CvxwSessionItemViewsContainer(const CvxwSessionItemViewsContainer&) = delete;
    CvxwSessionItemViewsContainer& operator=(const CvxwSessionItemViewsContainer&) = delete;

    // Set by GetView before the plug-in sees the container.
    void Init(CvxwTask* task, CvxwESessionItem* item, CvxwESessionItemViews* views);
    // Lets go of the task, the item and the views (their last release, or a failed creation):
    // from then on every operation that would reach them answers E_UNEXPECTED.
    void Detach() noexcept;

    CvxwTask* GetTask() const;
    CvxwESessionItemViews* GetViews() const;

    // ---- IvxwSessionItemViewContainer -------------------------------------------------------------
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(Reserved4)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved5)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved6)() override { return S_OK; }
    STDMETHOD(GetNestedContextValue)(ULONG* value) override;
    STDMETHOD(Reserved8)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved9)() override { return E_NOTIMPL; }
    STDMETHOD(EnableApply)(DWORD force) override;
    STDMETHOD(Apply)() override;

    // ---- Fields ------------------------------------------------------------------------------------
    // None counted; all three cleared together by Detach, under m_Lock.
    CvxwTask* m_Task = nullptr;
    CvxwESessionItem* m_SessionItem = nullptr;
    CvxwESessionItemViews* m_Views = nullptr;

private:
    // The views with a reference for one call, with the task; null views once detached or while
    // the views are on their way out.
    struct Bound {
        CtqComPtr<CvxwESessionItemViews> views;
        CvxwTask* task = nullptr;
    };
    Bound Hold() const;

    mutable Bramble::CtqCS m_Lock;
};
