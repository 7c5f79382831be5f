// The container that a tool's views are made with: through it the plug-in's views object talks
// back to the framework (Apply, the two status texts). The plug-in's views keep it; it points at
// the framework's views and the task without counting them. The views clear both pointers at
// their last release; from then on every operation answers E_UNEXPECTED and reaches neither the
// task nor the views.
#pragma once

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>

#include <PluginInterface/vxwToolInterfaces.h>
#include <Task/Styles/ViewsContainer.h>

class CvxwEToolViews;
class CvxwTask;

class VXW_INTERNAL CvxwToolViewsContainer : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                            public IvxwToolViewsContainer3 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwToolViewsContainer)
        TQ_INTERFACE_ENTRY(IvxwToolViewsContainer3)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwToolViewsContainer2, IvxwToolViewsContainer3)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwToolViewsContainer, IvxwToolViewsContainer3)
    TQ_END_INTERFACE_MAP()

    // Set by the tool right after creating the container, before the plug-in sees it.
    void Init(CvxwTask* task, CvxwEToolViews* views);
    // Lets go of the views and the task.
    void Detach() noexcept;

    // Shows the two texts in the host's status bar with the views' pane record; an empty text is
    // not passed. Nothing without views or task.
    void RefreshStatusTexts();

    // ---- IvxwToolViewsContainer to IvxwToolViewsContainer3 -------------------------------------
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(SetStatusText)(LPCWSTR text, ULONG number) override;
    STDMETHOD(SetStatusText2)(LPCWSTR text, ULONG number) override;
    STDMETHOD(GetNestedContextValue)(ULONG* value) override;
    STDMETHOD(Reserved7)() override { return S_OK; }
    STDMETHOD(Reserved8)() override { return S_OK; }
    STDMETHOD(EnableApply)(ULONG force) override;
    STDMETHOD(Apply)() override;

    // ---- Fields -----------------------------------------------------------------------------------
    // Guards the two pointers and the texts.
    Bramble::CtqCS m_Lock;
    CvxwTask* m_Task = nullptr;
    CvxwEToolViews* m_Views = nullptr;
    CvxwViewsStatusTexts m_Status;

private:
    struct Bound {
        CtqComPtr<CvxwEToolViews> views;
        CvxwTask* task = nullptr;
    };
    // The views with a reference and the task for one call; nothing once the views are on their
    // way out or gone.
    Bound Hold();
    HRESULT StoreStatusText(bool second, LPCWSTR text, ULONG number);
};
