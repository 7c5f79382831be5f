// The container that a block's views are made with: through it the plug-in's views object talks
// back to the framework (Apply, status texts, execution status, notifications to itself). The
// plug-in's views keep it; it points at the framework's views and the task without counting them.
// The views clear both pointers when they go (DetachViews at their last release); from then on
// every operation answers E_UNEXPECTED and reaches neither the task nor the views.
#pragma once

#include <atomic>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/interface.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwBlockViewsInterfaces.h>
#include <Task/Styles/ViewsContainer.h>

class CvxwEBlockViews;
class CvxwTask;

class VXW_INTERNAL CvxwBlockViewsContainer : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                             public IvxwBlockViewsContainer2 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwBlockViewsContainer)
        TQ_INTERFACE_ENTRY(IvxwBlockViewsContainer2)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockViewsContainer, IvxwBlockViewsContainer2)
    TQ_END_INTERFACE_MAP()

    CvxwBlockViewsContainer() = default;
    virtual ~CvxwBlockViewsContainer() = default;
    CvxwBlockViewsContainer(const CvxwBlockViewsContainer&) = delete;
    CvxwBlockViewsContainer& operator=(const CvxwBlockViewsContainer&) = delete;

    // Set by the block right after creating the container, before the plug-in sees it.
    void Init(CvxwTask* task, CvxwEBlockViews* views);
    // The views are being destroyed: when they are this container's, it lets go of them and of
    // the task. A container handed to other views stays with them.
    void DetachViews(CvxwEBlockViews* views) noexcept;
    // Lets go of the views and the task, whoever they are.
    void Detach() noexcept;

    CvxwTask* GetTask() const { return m_Task.load(std::memory_order_acquire); }
    CvxwEBlockViews* GetViews() const { return m_Views.load(std::memory_order_acquire); }

    // Shows the two texts: to the views' status sink (the first text only) when they have one,
    // else in the host's status bar with the views' pane record. Nothing without views.
    void RefreshStatusTexts();

    // ---- IvxwBlockViewsContainer, IvxwBlockViewsContainer2 ----------------------------------
    STDMETHOD(NotifyItemChanged)(DWORD flags) override;
    STDMETHOD(EnableApply)(DWORD force) override;
    STDMETHOD(Apply)() override;
    STDMETHOD(SetStatusText)(LPCWSTR text, DWORD number) override;
    STDMETHOD(SetStatusText2)(LPCWSTR text, DWORD number) override;
    STDMETHOD(GetNestedContextValue)(DWORD* value) override;
    STDMETHOD(PostViewNotification)(const GUID* id, DWORD value) override;
    STDMETHOD(SetExecutionStatus)(const vxwExecutionStatusInfo* info, LONG flag) override;
    STDMETHOD(ClearExecutionStatus)() override;

    // ---- Fields ----------------------------------------------------------------------------------
    // Not counted; cleared with the views.
    std::atomic<CvxwTask*> m_Task{nullptr};
    // Not counted: the views count this container and clear this pointer when they go.
    std::atomic<CvxwEBlockViews*> m_Views{nullptr};
    // Guards the texts and the clearing of the two pointers against a call that is taking hold of
    // the views.
    Bramble::CtqCS m_Lock;
    CvxwViewsStatusTexts m_Status;

private:
    // The views with a reference and the task for one call; no views once they are on their way
    // out or were detached.
    struct Bound {
        CtqComPtr<CvxwEBlockViews> views;
        CvxwTask* task = nullptr;
    };
    Bound Hold();
    HRESULT StoreStatusText(bool second, LPCWSTR text, DWORD number);
};
