#include <Task/Styles/BlockViewsContainer.h>

#include <oleauto.h>

#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwStatusSink.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Styles/EBlockViews.h>

namespace {

// The block of the views as its element interface (counted; null without one).
CtqComPtr<IUnknown> BlockOf(CvxwEBlockViews* views)
{
    CtqComPtr<IUnknown> block;
    if (views && views->m_Block)
        views->m_Block->QueryInterface(tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(&block));
    return block;
}

IvxwItemView* ItemViewOf(CvxwEBlockViews* views)
{
    return static_cast<IvxwItemView*>(views);
}

}  // namespace

void CvxwBlockViewsContainer::Init(CvxwTask* task, CvxwEBlockViews* views)
{
    CtqSingleLock lock(m_Lock);
    m_Task.store(task, std::memory_order_release);
    m_Views.store(views, std::memory_order_release);
}

void CvxwBlockViewsContainer::DetachViews(CvxwEBlockViews* views) noexcept
{
    CtqSingleLock lock(m_Lock);
    if (m_Views.load(std::memory_order_acquire) != views)
        return;
    m_Views.store(nullptr, std::memory_order_release);
    m_Task.store(nullptr, std::memory_order_release);
}

void CvxwBlockViewsContainer::Detach() noexcept
{
    CtqSingleLock lock(m_Lock);
    m_Views.store(nullptr, std::memory_order_release);
    m_Task.store(nullptr, std::memory_order_release);
}

CvxwBlockViewsContainer::Bound CvxwBlockViewsContainer::Hold()
{
    Bound bound;
    CtqSingleLock lock(m_Lock);
    bound.task = m_Task.load(std::memory_order_acquire);
    CvxwEBlockViews* views = m_Views.load(std::memory_order_acquire);
    if (views && views->TryAddRef())
        bound.views.Attach(views);
    return bound;
}

void CvxwBlockViewsContainer::RefreshStatusTexts()
{
    const Bound bound = Hold();
    if (!bound.views)
        return;
    CvxwViewsStatusTexts texts;
    {
        CtqSingleLock lock(m_Lock);
        texts = m_Status;
    }
    const CtqComPtr<IUnknown> sinkObject = bound.views->GetStatusSink();
    if (sinkObject) {
        // A sink takes the place of the status bar, and it shows one text only.
        CtqComPtr<IvxwStatusSink> sink;
        sinkObject->QueryInterface(tq::uuidof<IvxwStatusSink>(), reinterpret_cast<void**>(&sink));
        if (sink) {
            vxwMsgInfo message{kvxwFullRecordSize, 1, nullptr, texts.number, nullptr, 1};
            message.message = SysAllocStringLen(texts.text.data(), static_cast<UINT>(texts.text.size()));
            sink->ShowStatus(&message);
            vxwClearMsgInfo(&message);
        }
        return;
    }
    vxwHostPaneID pane{};
    if (FAILED(static_cast<IvxwEBlockViews4*>(bound.views.get())->GetHostPaneID(&pane)))
        pane = vxwHostPaneID{};
    vxwPassStatusTextsToHost(bound.task, pane, texts, false);
}

STDMETHODIMP CvxwBlockViewsContainer::NotifyItemChanged(DWORD flags)
{
    const Bound bound = Hold();
    const CtqComPtr<IvxwTask> task = vxwContainerTaskInterface(bound.task);
    if (!bound.views || !task)
        return E_UNEXPECTED;
    task->NotifyHostChanged(flags);
    return S_OK;
}

STDMETHODIMP CvxwBlockViewsContainer::EnableApply(DWORD force)
{
    const Bound bound = Hold();
    if (bound.task && !bound.views)
        return E_UNEXPECTED;
    const CtqComPtr<IUnknown> block = BlockOf(bound.views.get());
    return vxwContainerEnableApply(bound.task, u"CvxwBlockViewsContainer::EnableApply", block.get(),
                                   bound.views ? ItemViewOf(bound.views.get()) : nullptr, force);
}

STDMETHODIMP CvxwBlockViewsContainer::Apply()
{
    const Bound bound = Hold();
    if (bound.task && !bound.views)
        return E_UNEXPECTED;
    const CtqComPtr<IUnknown> block = BlockOf(bound.views.get());
    return vxwContainerApply(bound.task, u"CvxwBlockViewsContainer::Apply", block.get(),
                             bound.views ? ItemViewOf(bound.views.get()) : nullptr, true);
}

HRESULT CvxwBlockViewsContainer::StoreStatusText(bool second, LPCWSTR text, DWORD number)
{
    {
        const Bound bound = Hold();
        if (!bound.views || !bound.task)
            return E_UNEXPECTED;
        CtqSingleLock lock(m_Lock);
        (second ? m_Status.text2 : m_Status.text) = text ? tq::wstring(text) : tq::wstring();
        (second ? m_Status.number2 : m_Status.number) = number;
    }
    RefreshStatusTexts();
    return S_OK;
}

STDMETHODIMP CvxwBlockViewsContainer::SetStatusText(LPCWSTR text, DWORD number)
{
    return StoreStatusText(false, text, number);
}

STDMETHODIMP CvxwBlockViewsContainer::SetStatusText2(LPCWSTR text, DWORD number)
{
    return StoreStatusText(true, text, number);
}

STDMETHODIMP CvxwBlockViewsContainer::GetNestedContextValue(DWORD* value)
{
    if (!value)
        return E_POINTER;
    *value = 0;
    const Bound bound = Hold();
    const CtqComPtr<IvxwTask> task = vxwContainerTaskInterface(bound.task);
    if (!bound.views || !task)
        return E_UNEXPECTED;
    ULONG held = 0;
    const HRESULT hr = task->GetPendingHoldCookie(&held);
    *value = held;
    return hr;
}

STDMETHODIMP CvxwBlockViewsContainer::PostViewNotification(const GUID* id, DWORD value)
{
    if (!id)
        return E_POINTER;
    const Bound bound = Hold();
    if (!bound.views || !bound.task)
        return E_UNEXPECTED;
    try {
        CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        // Handed back only to these views (the key), which read it once.
        hint->m_Changed = true;
        hint->m_ViewRequestKey = bound.views->GetUnknown();
        hint->m_ViewRequestBlock = BlockOf(bound.views.get());
        hint->m_ViewRequestId = *id;
        hint->m_ViewRequestValue = value;
        bound.task->DispatchUpdateHint(hint);
    } catch (HRESULT hr) {
        return hr;
    }
    return S_OK;
}

STDMETHODIMP CvxwBlockViewsContainer::SetExecutionStatus(const vxwExecutionStatusInfo* info, LONG flag)
{
    const Bound bound = Hold();
    if (!bound.views)
        return E_UNEXPECTED;
    bound.views->SetExecutionStatus(info, flag);
    return S_OK;
}

STDMETHODIMP CvxwBlockViewsContainer::ClearExecutionStatus()
{
    const Bound bound = Hold();
    if (!bound.views)
        return E_UNEXPECTED;
    bound.views->ClearExecutionStatus();
    return S_OK;
}
