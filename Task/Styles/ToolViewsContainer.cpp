/*
 * Turns a plug-in's calls on its container into work on the task and the host's status bar. Each
 * operation first goes through Hold, which yields the views and the task together or neither, and
 * then works on those local copies without m_Lock. A status text is translated, stored in m_Status
 * and then sent on by RefreshStatusTexts. Apply, EnableApply and the task lookup go to the shared
 * vxwContainer functions. Init has to come first, because until then Hold finds no views.
 */
#include <Task/Styles/ToolViewsContainer.h>

#include <Task/Model/Task.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/EToolViews.h>

void CvxwToolViewsContainer::Init(CvxwTask* task, CvxwEToolViews* views)
{
    CtqSingleLock lock(m_Lock);
    m_Task = task;
    m_Views = views;
}

void CvxwToolViewsContainer::Detach() noexcept
{
    CtqSingleLock lock(m_Lock);
    m_Views = nullptr;
    m_Task = nullptr;
}

CvxwToolViewsContainer::Bound CvxwToolViewsContainer::Hold()
{
    Bound bound;
    CtqSingleLock lock(m_Lock);
    // The container holds no reference of its own, so the views' count may already be at zero
    // here; TryAddRef then refuses and the result stays empty. The lock keeps Detach from clearing
    // the pointers between the test and the reference.
    if (m_Views && m_Views->TryAddRef()) {
        bound.views.Attach(m_Views);
        bound.task = m_Task;
    }
    return bound;
}

void CvxwToolViewsContainer::RefreshStatusTexts()
{
    const Bound bound = Hold();
    if (!bound.views || !bound.task)
        return;
    CvxwViewsStatusTexts texts;
    vxwHostPaneID pane{};
    {
        // The texts are copied so that the host is called without the lock.
        CtqSingleLock lock(m_Lock);
        texts = m_Status;
    }
    bound.views->GetHostPaneID(&pane);
    vxwPassStatusTextsToHost(bound.task, pane, texts, true);
}

STDMETHODIMP CvxwToolViewsContainer::GetTask(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    const Bound bound = Hold();
    if (!bound.views)
        return E_UNEXPECTED;
    *task = vxwContainerTaskInterface(bound.task).Detach();
    return S_OK;
}

HRESULT CvxwToolViewsContainer::StoreStatusText(bool second, LPCWSTR text, ULONG number)
{
    const Bound bound = Hold();
    if (!bound.views || !bound.task)
        return E_UNEXPECTED;
    CvxwETool* tool = bound.views->GetToolObject();
    GUID type = GUID_NULL;
    if (tool)
        tool->GetTypeID(&type);
    CvxwViewsStatusTexts texts;
    {
        CtqSingleLock lock(m_Lock);
        texts = m_Status;
    }
    // The style is asked without the container's lock: its plug-in may call back.
    vxwTranslateToolStatusText(bound.task, tool ? tool->GetUnknown() : nullptr, type, second, text, number, texts);
    {
        // Only the pair that was set is written back: texts is a copy taken before the
        // translation, and the other pair may have been changed by another call since.
        CtqSingleLock lock(m_Lock);
        (second ? m_Status.text2 : m_Status.text) = second ? texts.text2 : texts.text;
        (second ? m_Status.number2 : m_Status.number) = second ? texts.number2 : texts.number;
    }
    RefreshStatusTexts();
    return S_OK;
}

STDMETHODIMP CvxwToolViewsContainer::SetStatusText(LPCWSTR text, ULONG number)
{
    return StoreStatusText(false, text, number);
}

STDMETHODIMP CvxwToolViewsContainer::SetStatusText2(LPCWSTR text, ULONG number)
{
    return StoreStatusText(true, text, number);
}

STDMETHODIMP CvxwToolViewsContainer::GetNestedContextValue(ULONG* value)
{
    if (!value)
        return E_POINTER;
    *value = 0;
    const Bound bound = Hold();
    const CtqComPtr<IvxwTask> task = vxwContainerTaskInterface(bound.views ? bound.task : nullptr);
    if (!task)
        return E_UNEXPECTED;
    return task->GetPendingHoldCookie(value);
}

STDMETHODIMP CvxwToolViewsContainer::EnableApply(ULONG force)
{
    const Bound bound = Hold();
    CvxwEToolViews* views = bound.views.get();
    CvxwETool* tool = views ? views->GetToolObject() : nullptr;
    // Without views the task is null too, since Hold fills both together, and the helper then
    // answers E_UNEXPECTED.
    return vxwContainerEnableApply(bound.task, u"CvxwToolViewsContainer::EnableApply",
                                   tool ? tool->GetUnknown() : nullptr,
                                   views ? static_cast<IvxwItemView*>(views) : nullptr, force);
}

STDMETHODIMP CvxwToolViewsContainer::Apply()
{
    const Bound bound = Hold();
    CvxwEToolViews* views = bound.views.get();
    CvxwETool* tool = views ? views->GetToolObject() : nullptr;
    return vxwContainerApply(bound.task, u"CvxwToolViewsContainer::Apply", tool ? tool->GetUnknown() : nullptr,
                             views ? static_cast<IvxwItemView*>(views) : nullptr, false);
}
