#include <Task/Styles/EBlockViews.h>

#include <Task/Elements/EBase.h>
#include <Task/Styles/BlockViewsContainer.h>
#include <Utility/vxwDiagnostics.h>

HRESULT CvxwEBlockViews::Init(IUnknown* pluginObject, CvxwBlockViewsContainer* container, IvxwBlockViewsOwner* block,
                              CvxwTask* task, const GUID* viewType)
{
    // The plug-in object is ours from here on, whatever follows: destruction gives it back.
    m_PluginObject = pluginObject;
    m_PluginViews = nullptr;
    IvxwBlockViews* views = nullptr;
    if (pluginObject &&
        SUCCEEDED(pluginObject->QueryInterface(tq::uuidof<IvxwBlockViews>(), reinterpret_cast<void**>(&views))) &&
        views) {
        // Lives as long as m_PluginObject, which is counted.
        views->Release();
        m_PluginViews = views;
    }
    if (container)
        container->AddRef();
    m_Container = container;
    m_Task = task;
    if (block)
        block->AddRef();
    m_Block = block;
    m_ViewType = viewType ? *viewType : GUID_NULL;
    return m_PluginViews ? S_OK : E_NOINTERFACE;
}

bool CvxwEBlockViews::BindViewThread()
{
    const DWORD current = GetCurrentThreadId();
    DWORD bound = 0;
    if (m_ViewThreadID.compare_exchange_strong(bound, current, std::memory_order_acq_rel))
        return true;
    VXW_ASSERT_EXPR(u"m_ViewThreadID == 0 || m_ViewThreadID == GetCurrentThreadId()", bound == current,
                    u"All views must be created in the same thread.");
    return bound == current;
}

bool CvxwEBlockViews::TryAddRef() noexcept
{
    ULONG count = __atomic_load_n(&m_lRefs, __ATOMIC_ACQUIRE);
    while (count != 0) {
        if (__atomic_compare_exchange_n(&m_lRefs, &count, count + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return true;
    }
    return false;
}

ULONG CvxwEBlockViews::InternalRelease() noexcept
{
    // The shared last release: the block is told once, with the object held alive, and a holder
    // that took a reference meanwhile (TryAddRef before the block dropped it) ends it later.
    return vxwElementFinalRelease(
        &m_lRefs, GetUnknown(), &m_Registered, &m_CleanedUp,
        [](void* self) {
            auto* views = static_cast<CvxwEBlockViews*>(self);
            if (views->m_Block)
                views->m_Block->RemoveViews(views);
        },
        this);
}

void CvxwEBlockViews::FinalRelease()
{
    // The container may outlive us in the plug-in's hands: it must not reach back into this one.
    if (m_Container)
        m_Container->DetachViews(this);
    m_PluginViews = nullptr;
    if (IUnknown* object = m_PluginObject) {
        m_PluginObject = nullptr;
        object->Release();
    }
    if (IvxwBlockViewsOwner* block = m_Block) {
        m_Block = nullptr;
        block->Release();
    }
    if (CvxwBlockViewsContainer* container = m_Container) {
        m_Container = nullptr;
        container->Release();
    }
}

template <class Call>
HRESULT CvxwEBlockViews::CallOnViewThread(bool counted, Call&& call)
{
    if (m_Block && m_Block->IsViewsOwnerShutDown())
        return S_OK;
    const DWORD viewThread = m_ViewThreadID.load(std::memory_order_acquire);
    if (viewThread == 0)
        return S_OK;
    // Another thread's call is posted to the view thread's message window and waited for; that
    // window is made with the views' windows, which are not built yet. Until then it is refused
    // rather than run on the wrong thread.
    if (viewThread != GetCurrentThreadId())
        return E_NOTIMPL;
    if (!m_PluginViews)
        return E_UNEXPECTED;
    // The task's view-call counter goes around the counted calls (the plug-in's control changes
    // while the framework drives it are no user edits) once the task keeps one.
    (void)counted;
    return call(m_PluginViews);
}

STDMETHODIMP CvxwEBlockViews::ApplyFeatureCall1()
{
    return CallOnViewThread(true, [](IvxwBlockViews* views) { return views->ApplyFeatureCall1(); });
}

STDMETHODIMP CvxwEBlockViews::ApplyFeatureCall0()
{
    // From another thread the caller's logical identity goes with the call, so that the plug-in
    // may call back into a task whose lock the caller holds; that is part of the marshalled path.
    return CallOnViewThread(true, [](IvxwBlockViews* views) { return views->ApplyFeatureCall0(); });
}

STDMETHODIMP CvxwEBlockViews::OnViewNotification(DWORD code)
{
    return CallOnViewThread(true, [code](IvxwBlockViews* views) { return views->OnViewNotification(code); });
}

STDMETHODIMP CvxwEBlockViews::OnViewMessage(DWORD message, LONGLONG parameter)
{
    return CallOnViewThread(false, [message, parameter](IvxwBlockViews* views) {
        return views->OnViewMessage(message, parameter);
    });
}

STDMETHODIMP CvxwEBlockViews::GetViewType(GUID* viewType)
{
    if (!viewType)
        return E_POINTER;
    *viewType = m_ViewType;
    return S_OK;
}

STDMETHODIMP CvxwEBlockViews::BlockViews2Call()
{
    IvxwBlockViews2* views = nullptr;
    if (m_PluginObject &&
        SUCCEEDED(m_PluginObject->QueryInterface(tq::uuidof<IvxwBlockViews2>(), reinterpret_cast<void**>(&views))) &&
        views) {
        views->BlockViews2Call();
        views->Release();
    }
    return S_OK;
}

STDMETHODIMP CvxwEBlockViews::BlockViews3Call(void* argument)
{
    IvxwBlockViews3* views = nullptr;
    if (m_PluginObject &&
        SUCCEEDED(m_PluginObject->QueryInterface(tq::uuidof<IvxwBlockViews3>(), reinterpret_cast<void**>(&views))) &&
        views) {
        views->BlockViews3Call(argument);
        views->Release();
    }
    return S_OK;
}
