// The container that a block's views are made with: through it the plug-in's views object talks
// back to the framework (Apply, status texts, execution status, notifications to itself). The
// plug-in's views keep it; it points at the framework's views and the task without counting them.
#pragma once

#include <atomic>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwBlockViewsInterfaces.h>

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
    // The views are being destroyed: from here on the container acts as one without views.
    void DetachViews(CvxwEBlockViews* views) noexcept;

    CvxwTask* GetTask() const { return m_Task; }
    CvxwEBlockViews* GetViews() const { return m_Views.load(std::memory_order_acquire); }

    // ---- IvxwBlockViewsContainer, IvxwBlockViewsContainer2 ----------------------------------
    // Not yet built: the host notification, Apply and its enabling, the status texts, the nested
    // context value, the view notifications and the execution status. They answer E_NOTIMPL.
    STDMETHOD(NotifyItemChanged)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(EnableApply)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Apply)() override { return E_NOTIMPL; }
    STDMETHOD(SetStatusText)(LPCWSTR, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetStatusText2)(LPCWSTR, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetNestedContextValue)(DWORD*) override { return E_NOTIMPL; }
    STDMETHOD(PostViewNotification)(const GUID*, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetExecutionStatus)(const vxwExecutionStatusInfo*, LONG) override { return E_NOTIMPL; }
    STDMETHOD(ClearExecutionStatus)() override { return E_NOTIMPL; }

    // ---- Fields ----------------------------------------------------------------------------------
    // Not counted.
    CvxwTask* m_Task = nullptr;
    // Not counted: the views count this container and clear this pointer when they go.
    std::atomic<CvxwEBlockViews*> m_Views{nullptr};
    tq::wstring m_StatusText;
    tq::wstring m_StatusText2;
    DWORD m_StatusNumber = 0;
    DWORD m_StatusNumber2 = 0;
};
