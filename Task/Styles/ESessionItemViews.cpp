/*
 * Wraps a plug-in's view of a session item and gives that plug-in view a way back to the task.
 * Calls from the framework go through PassOn to the aggregated view; calls from the plug-in reach
 * the container, which pins the views with Hold before it touches the task or the item. The views
 * count their container and item, while the container's pointers back are uncounted, since
 * counting them would make a cycle that never ends. Detach cuts those pointers under the
 * container's lock, and must do so before the views are destroyed.
 */
#include <Task/Styles/ESessionItemViews.h>

#include <Task/Model/Task.h>
#include <Task/Styles/ESessionItem.h>
#include <Task/Styles/ViewsContainer.h>

// ---------------------------------------------------------------------------------------------
// The views object

void CvxwESessionItemViews::Bind(IUnknown* inner, CvxwSessionItemViewsContainer* container, CvxwESessionItem* item,
                                 CvxwTask* task)
{
    if (container)
        container->AddRef();
    m_Container = container;
    if (item)
        item->GetUnknown()->AddRef();
    m_SessionItem = item;
    m_Inner = inner;
    m_Task = task;
    // Through the aggregated view's own unknown: the reference the query takes is ours, given back
    // at once.
    m_InnerView = vxwAggregatedInterface<IvxwSessionItemView>(inner);
}

// Hold calls this with the container's lock held. Detach needs the same lock, so the object's
// memory cannot go away between the check of the pointer and the attempt to count it.
bool CvxwESessionItemViews::TryAddRef() noexcept
{
    return vxwTryAddRef(&m_lRefs);
}

ULONG CvxwESessionItemViews::InternalRelease() noexcept
{
    // Unbound views have neither an item nor a container.
    CvxwESessionItem* item = m_SessionItem;
    return vxwReleaseListedViews(&m_lRefs, item ? &item->m_ViewsLock : nullptr, [&] {
        item->RemoveView(static_cast<IvxwSessionItemView*>(this));
        // Before the destruction holds the count at 1 again: from here on the container cannot
        // take a reference to these views.
        if (m_Container)
            m_Container->Detach();
    });
}

void CvxwESessionItemViews::FinalRelease()
{
    // The plug-in's view may keep the container: it must not reach back into what goes now. The
    // last release detached it already; once more costs nothing.
    if (m_Container)
        m_Container->Detach();
    // Cleared before the plug-in's view is released: a call that comes back in during that release
    // finds null in PassOn and gets E_UNEXPECTED instead of reaching a view being destroyed.
    m_InnerView = nullptr;
    if (IUnknown* inner = m_Inner) {
        m_Inner = nullptr;
        inner->Release();
    }
    if (CvxwSessionItemViewsContainer* container = m_Container) {
        m_Container = nullptr;
        container->Release();
    }
    // The item goes last, because this reference is what keeps it alive while the plug-in's view
    // is torn down above.
    if (CvxwESessionItem* item = m_SessionItem) {
        m_SessionItem = nullptr;
        item->GetUnknown()->Release();
    }
}

// The plug-in's result is returned unchanged. Without an inner view, as before Bind or once
// FinalRelease has begun to clear the fields, the answer is E_UNEXPECTED and the call is not made.
template <class Call>
HRESULT CvxwESessionItemViews::PassOn(Call&& call)
{
    return m_InnerView ? call(m_InnerView) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItemViews::ApplyFeatureCall0()
{
    return PassOn([](IvxwSessionItemView* view) { return view->Reserved7(); });
}

STDMETHODIMP CvxwESessionItemViews::ApplyFeatureCall1()
{
    return PassOn([](IvxwSessionItemView* view) { return view->Reserved6(); });
}

STDMETHODIMP CvxwESessionItemViews::Reserved3()
{
    return PassOn([](IvxwSessionItemView* view) { return view->Reserved3(); });
}

STDMETHODIMP CvxwESessionItemViews::Reserved4()
{
    return PassOn([](IvxwSessionItemView* view) { return view->Reserved4(); });
}

STDMETHODIMP CvxwESessionItemViews::Reserved5()
{
    return PassOn([](IvxwSessionItemView* view) { return view->Reserved5(); });
}

STDMETHODIMP CvxwESessionItemViews::Reserved6()
{
    return PassOn([](IvxwSessionItemView* view) { return view->Reserved6(); });
}

STDMETHODIMP CvxwESessionItemViews::Reserved7()
{
    return PassOn([](IvxwSessionItemView* view) { return view->Reserved7(); });
}

STDMETHODIMP CvxwESessionItemViews::Notify(ULONG what)
{
    return PassOn([what](IvxwSessionItemView* view) { return view->Notify(what); });
}

STDMETHODIMP CvxwESessionItemViews::GetSessionItem(IvxwESessionItem2** item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    // The result of the query is not passed on: a caller can get S_OK with a null item, for
    // instance from unbound views, and must test the pointer.
    if (m_SessionItem)
        m_SessionItem->GetUnknown()->QueryInterface(tq::uuidof<IvxwESessionItem2>(), reinterpret_cast<void**>(item));
    return S_OK;
}

STDMETHODIMP CvxwESessionItemViews::GetTask(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = vxwContainerTaskInterface(m_Task).Detach();
    return S_OK;
}

STDMETHODIMP CvxwESessionItemViews::SetViewInfo(const vxwSessionItemViewInfo* info)
{
    if (!info)
        return E_POINTER;
    m_ViewInfo = *info;
    return S_OK;
}

STDMETHODIMP CvxwESessionItemViews::GetViewInfo(vxwSessionItemViewInfo* info)
{
    if (!info)
        return E_POINTER;
    *info = m_ViewInfo;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The container

void CvxwSessionItemViewsContainer::Init(CvxwTask* task, CvxwESessionItem* item, CvxwESessionItemViews* views)
{
    // The three fields change under one lock, so Hold cannot pair the views with a task from
    // another state.
    CtqSingleLock lock(m_Lock);
    m_Task = task;
    m_SessionItem = item;
    m_Views = views;
}

void CvxwSessionItemViewsContainer::Detach() noexcept
{
    CtqSingleLock lock(m_Lock);
    m_Task = nullptr;
    m_SessionItem = nullptr;
    m_Views = nullptr;
}

CvxwTask* CvxwSessionItemViewsContainer::GetTask() const
{
    CtqSingleLock lock(m_Lock);
    return m_Task;
}

// The pointer carries no reference and may be stale once the lock is dropped; code that calls into
// the views needs Hold instead.
CvxwESessionItemViews* CvxwSessionItemViewsContainer::GetViews() const
{
    CtqSingleLock lock(m_Lock);
    return m_Views;
}

CvxwSessionItemViewsContainer::Bound CvxwSessionItemViewsContainer::Hold() const
{
    // Declared before the lock, so the lock is let go first on the way out. Giving back a views
    // reference can be the last release, which calls Detach and takes this lock itself.
    Bound bound;
    CtqSingleLock lock(m_Lock);
    if (m_Views && m_Views->TryAddRef()) {
        // Attach adopts the reference TryAddRef has just taken; a counting assignment would add a
        // second one that nobody gives back.
        bound.views.Attach(m_Views);
        bound.task = m_Task;
    }
    return bound;
}

STDMETHODIMP CvxwSessionItemViewsContainer::GetTask(IvxwTask** task)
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

STDMETHODIMP CvxwSessionItemViewsContainer::GetNestedContextValue(ULONG* value)
{
    const Bound bound = Hold();
    // One null test covers both cases, views that are gone and views bound without a task. The
    // output is zeroed only on this path; otherwise the task receives the caller's pointer as it
    // came, null included.
    const CtqComPtr<IvxwTask> task = vxwContainerTaskInterface(bound.views ? bound.task : nullptr);
    if (!task) {
        if (value)
            *value = 0;
        return E_UNEXPECTED;
    }
    return task->GetPendingHoldCookie(value);
}

STDMETHODIMP CvxwSessionItemViewsContainer::EnableApply(DWORD force)
{
    // Held to the end of the call, which runs without the container's lock. Should the other
    // references to the views go meanwhile, the item, counted by the views, still lasts until the
    // task's work returns.
    const Bound bound = Hold();
    CvxwESessionItemViews* views = bound.views.get();
    return vxwContainerEnableApply(bound.task, u"CvxwSessionItemViewsContainer::EnableApply",
                                   views && views->m_SessionItem ? views->m_SessionItem->GetUnknown() : nullptr,
                                   views ? static_cast<IvxwItemView*>(views) : nullptr, force);
}

STDMETHODIMP CvxwSessionItemViewsContainer::Apply()
{
    const Bound bound = Hold();
    CvxwESessionItemViews* views = bound.views.get();
    return vxwContainerApply(bound.task, u"CvxwSessionItemViewsContainer::Apply",
                             views && views->m_SessionItem ? views->m_SessionItem->GetUnknown() : nullptr,
                             views ? static_cast<IvxwItemView*>(views) : nullptr, false);
}
