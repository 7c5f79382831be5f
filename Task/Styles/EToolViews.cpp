#include <Task/Styles/EToolViews.h>

#include <new>

#include <PluginInterface/vxwBlockletInterfaces.h>
#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <PluginInterface/vxwUpdateHintInterfaces.h>
#include <Task/Elements/EBase.h>
#include <Task/Execution/ExecutionEngine.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/ToolViewsContainer.h>
#include <Task/Workspace/WorkArea.h>
#include <tqstream/tqtypedstream.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// The task's interface for one call (counted; null without a task).
CtqComPtr<IvxwTask12> TaskInterfaceOf(CvxwTask* task)
{
    return CtqComPtr<IvxwTask12>(task ? task->GetTaskInterface() : nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The message window

LRESULT CvxwEToolViewsMsgWnd::OnViewCall(UINT message, WPARAM, LPARAM lParam, BOOL&)
{
    CvxwEToolViews* views = m_Views.load(std::memory_order_acquire);
    return views ? views->RunMarshalled(message, lParam) : 0;
}

// ---------------------------------------------------------------------------------------------
// The notify target

void CvxwEToolViewsNotifyTarget::SetViews(CvxwEToolViews* views, CvxwTask* task)
{
    CtqSingleLock lock(m_Lock);
    m_Views = views;
    m_Task = task;
}

void CvxwEToolViewsNotifyTarget::ClearViews()
{
    CtqSingleLock lock(m_Lock);
    m_Views = nullptr;
}

STDMETHODIMP CvxwEToolViewsNotifyTarget::OnUpdateHint(IvxwUpdateHint* hint)
{
    CtqComPtr<CvxwEToolViews> views;
    {
        CtqSingleLock lock(m_Lock);
        if (m_Views && m_Views->TryAddRef())
            views.Attach(m_Views);
    }
    if (!views || !hint)
        return S_OK;
    // Each views operation marshals itself to the view thread.
    DWORD first = 0;
    DWORD second = 0;
    IUnknown* source = nullptr;
    if (hint->GetExecutionNotice(&second, &first, &source) == S_OK)
        views->OnExecutionNotice(first, second);
    if (source)
        source->Release();
    DWORD reasons = 0;
    source = nullptr;
    IvxwEBlock** blocks = nullptr;
    DWORD count = 0;
    if (hint->GetExecutionState(&reasons, &source, &blocks, &count) == S_OK)
        views->OnRunState(reasons);
    if (source)
        source->Release();
    if (blocks) {
        for (DWORD i = 0; i < count; ++i)
            if (blocks[i])
                blocks[i]->Release();
        CoTaskMemFree(blocks);
    }
    IvxwEBlock* block = nullptr;
    if (hint->GetCurrentBlock(&block) == S_OK)
        views->OnCurrentBlock(block);
    if (block)
        block->Release();
    IvxwEBlocklet* blocklet = nullptr;
    if (hint->GetCurrentBlocklet(&blocklet) == S_OK)
        views->OnCurrentPluginBlock(blocklet);
    if (blocklet)
        blocklet->Release();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The views object: binding and release

HRESULT CvxwEToolViews::Init(IUnknown* pluginObject, CvxwETool* tool, CvxwToolViewsContainer* container,
                             CvxwTask* task)
{
    if (container)
        container->AddRef();
    m_Container = container;
    m_PluginObject = pluginObject;
    m_PluginViews = vxwAggregatedInterface<IvxwToolViews>(pluginObject);
    m_PluginViews2 = vxwAggregatedInterface<IvxwToolViews2>(pluginObject);
    m_PluginViews3 = vxwAggregatedInterface<IvxwToolViews3>(pluginObject);
    m_PluginViews4 = vxwAggregatedInterface<IvxwToolViews4>(pluginObject);
    if (tool)
        tool->GetUnknown()->AddRef();
    m_Tool = tool;
    m_Task = task;

    CtqComPtr<CTQComObject<CvxwEToolViewsNotifyTarget>> target;
    if (SUCCEEDED(CTQComObject<CvxwEToolViewsNotifyTarget>::CreateInstance(&target.p)) && target) {
        target->AddRef();
        target->SetViews(this, task);
        // A task-level tool hears every hint through the work-area manager; a work area's tool
        // through its work area.
        const bool taskLevel = !tool || !tool->m_ToolManager || tool->m_ToolManager->IsTaskLevel();
        if (const CtqComPtr<IvxwTask12> own = TaskInterfaceOf(task))
            m_Registered =
                SUCCEEDED(own->AddListener2(static_cast<IvxwHintListener*>(target.get()), taskLevel ? 1 : 0));
        m_NotifyTarget = target.Detach();
    }
    return m_PluginViews ? S_OK : E_NOINTERFACE;
}

bool CvxwEToolViews::TryAddRef() noexcept
{
    return vxwTryAddRef(&m_lRefs);
}

ULONG CvxwEToolViews::InternalRelease() noexcept
{
    CvxwETool* tool = m_Tool;
    return vxwReleaseListedViews(&m_lRefs, tool ? &tool->m_ToolLock : nullptr, [&] {
        tool->RemoveViewLocked(static_cast<IvxwEToolViews4*>(this));
        if (m_Container)
            m_Container->Detach();
        if (m_NotifyTarget)
            m_NotifyTarget->ClearViews();
    });
}

void CvxwEToolViews::FinalRelease()
{
    if (CvxwEToolViewsNotifyTarget* target = m_NotifyTarget) {
        m_NotifyTarget = nullptr;
        target->ClearViews();
        if (m_Registered) {
            if (const CtqComPtr<IvxwTask12> own = TaskInterfaceOf(m_Task))
                own->RemoveListener(static_cast<IvxwHintListener*>(target));
        }
        target->GetUnknown()->Release();
    }
    if (m_Container)
        m_Container->Detach();
    m_PluginViews = nullptr;
    m_PluginViews2 = nullptr;
    m_PluginViews3 = nullptr;
    m_PluginViews4 = nullptr;
    if (IUnknown* object = m_PluginObject) {
        m_PluginObject = nullptr;
        object->Release();
    }
    if (CvxwEToolViewsMsgWnd* window = m_MsgWnd) {
        m_MsgWnd = nullptr;
        // First: a message still queued for the window reaches no views.
        window->m_Views.store(nullptr, std::memory_order_release);
        const HWND handle = m_MsgWndHandle.exchange(nullptr, std::memory_order_acq_rel);
        if (GetCurrentThreadId() == m_ViewThreadID.load(std::memory_order_acquire)) {
            if (!IsWindow(handle) || !DestroyWindow(handle))
                delete window;
        } else if (!PostMessageW(handle, kvxwToolViewsMsgClose, 0, 0)) {
            // The view thread has ended and its windows with it.
            delete window;
        }
    }
    if (CvxwToolViewsContainer* container = m_Container) {
        m_Container = nullptr;
        container->Release();
    }
    if (CvxwETool* tool = m_Tool) {
        m_Tool = nullptr;
        tool->GetUnknown()->Release();
    }
}

bool CvxwEToolViews::BindViewThread()
{
    const DWORD current = GetCurrentThreadId();
    DWORD bound = 0;
    if (!m_ViewThreadID.compare_exchange_strong(bound, current, std::memory_order_acq_rel)) {
        VXW_ASSERT_EXPR(u"m_ViewThreadID == 0 || m_ViewThreadID == GetCurrentThreadId()", bound == current,
                        u"All tool views must be created in the same thread.");
        return bound == current;
    }
    auto* window = new (std::nothrow) CvxwEToolViewsMsgWnd(this);
    const HWND handle = window ? window->Create(nullptr, nullptr, nullptr, WS_POPUP, 0) : nullptr;
    if (!handle) {
        delete window;
        window = nullptr;
    } else {
        window->m_OwnsItself = true;
    }
    VXW_ASSERT(window, u"Failure creating msg window.");
    m_MsgWnd = window;
    m_MsgWndHandle.store(handle, std::memory_order_release);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The marshalled slots

template <class Direct>
HRESULT CvxwEToolViews::Marshalled(UINT message, LPARAM lParam, Direct&& direct)
{
    const DWORD viewThread = m_ViewThreadID.load(std::memory_order_acquire);
    if (viewThread != 0 && viewThread == GetCurrentThreadId())
        return m_PluginViews ? direct(m_PluginViews) : E_UNEXPECTED;
    const HWND window = m_MsgWndHandle.load(std::memory_order_acquire);
    if (!window)
        return S_OK;
    return static_cast<HRESULT>(SendMessageW(window, message, 0, lParam));
}

LRESULT CvxwEToolViews::RunMarshalled(UINT message, LPARAM lParam)
{
    switch (message) {
    case kvxwToolViewsMsg3:
        return static_cast<LRESULT>(static_cast<IvxwEToolViews4*>(this)->Reserved3());
    case kvxwToolViewsMsg4:
        return Reserved4();
    case kvxwToolViewsMsgNotice: {
        const auto* record = reinterpret_cast<const vxwToolViewsNoticeRecord*>(lParam);
        return record ? OnExecutionNotice(record->first, record->second) : E_POINTER;
    }
    case kvxwToolViewsMsgRunState:
        return OnRunState(static_cast<ULONG>(lParam));
    case kvxwToolViewsMsgBlock:
        return OnCurrentBlock(reinterpret_cast<IUnknown*>(lParam));
    case kvxwToolViewsMsgPluginBlock:
        return OnCurrentPluginBlock(reinterpret_cast<IUnknown*>(lParam));
    case kvxwToolViewsMsgViewData: {
        const auto* record = reinterpret_cast<const vxwToolViewsDataRecord*>(lParam);
        return record ? ViewData(reinterpret_cast<ItqStream*>(static_cast<uintptr_t>(record->stream)), record->direction)
                      : E_POINTER;
    }
    default:
        return 0;
    }
}

STDMETHODIMP CvxwEToolViews::Reserved3()
{
    const HRESULT answer =
        Marshalled(kvxwToolViewsMsg3, 0, [](IvxwToolViews* views) { return views->Reserved3(); });
    // Whatever the answer, the task hears that the views changed.
    if (m_Task) {
        try {
            CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
            if (m_Tool)
                hint->m_ToolViewTool = m_Tool->GetUnknown();
            hint->m_ToolViewObject = static_cast<IvxwEToolViews4*>(this);
            for (size_t i = 0; i < 5; ++i)
                hint->m_ToolViewValues[i] = m_HostPaneID.values[i];
            m_Task->SendUpdateHint(hint);
        } catch (HRESULT) {
            // A hint that cannot be made leaves the views' answer as it was.
        }
    }
    return answer;
}

STDMETHODIMP CvxwEToolViews::Reserved4()
{
    return Marshalled(kvxwToolViewsMsg4, 0, [](IvxwToolViews* views) { return views->Reserved4(); });
}

STDMETHODIMP CvxwEToolViews::OnExecutionNotice(ULONG first, ULONG second)
{
    vxwToolViewsNoticeRecord record{first, second};
    return Marshalled(kvxwToolViewsMsgNotice, reinterpret_cast<LPARAM>(&record),
                      [&](IvxwToolViews* views) { return views->OnExecutionNotice(first, second); });
}

STDMETHODIMP CvxwEToolViews::OnRunState(ULONG state)
{
    return Marshalled(kvxwToolViewsMsgRunState, static_cast<LPARAM>(state),
                      [&](IvxwToolViews* views) { return views->OnRunState(state); });
}

STDMETHODIMP CvxwEToolViews::OnCurrentBlock(IUnknown* block)
{
    return Marshalled(kvxwToolViewsMsgBlock, reinterpret_cast<LPARAM>(block),
                      [&](IvxwToolViews* views) { return views->OnCurrentBlock(block); });
}

STDMETHODIMP CvxwEToolViews::OnCurrentPluginBlock(IUnknown* block)
{
    return Marshalled(kvxwToolViewsMsgPluginBlock, reinterpret_cast<LPARAM>(block),
                      [&](IvxwToolViews* views) { return views->OnCurrentPluginBlock(block); });
}

STDMETHODIMP CvxwEToolViews::ViewData(ItqStream* stream, ULONG direction)
{
    vxwToolViewsDataRecord record{static_cast<uint64_t>(reinterpret_cast<uintptr_t>(stream)), direction};
    return Marshalled(kvxwToolViewsMsgViewData, reinterpret_cast<LPARAM>(&record),
                      [&](IvxwToolViews* views) { return views->ViewData(stream, direction); });
}

// ---------------------------------------------------------------------------------------------
// The primary view

STDMETHODIMP CvxwEToolViews::CreatePrimaryView(HWND parent, HWND* view)
{
    if (!BindViewThread())
        return E_UNEXPECTED;
    if (!m_PluginViews)
        return E_UNEXPECTED;
    CtqComPtr<ItqStream> data;
    if (m_Tool)
        data = m_Tool->GetViewData();
    const HRESULT result = m_PluginViews->CreatePrimaryView(parent, view);
    if (data) {
        CtqStreamBase::RewindAll(data.get());
        ViewData(data.get(), 1);
        PostLoadFromStorage2(1, data.get(), 1);
        data = nullptr;
    }
    if (FAILED(result))
        return result;
    static_cast<IvxwEToolViews4*>(this)->Reserved3();
    // A work area that has finished a run already: the new view shows its results.
    if (m_Tool && m_Tool->HasWorkAreaRun()) {
        RefreshView(1);
        OnRunState(1);
    }
    if (const CtqComPtr<IvxwTask12> own = TaskInterfaceOf(m_Task)) {
        CtqComPtr<IvxwEBlock> block;
        if (SUCCEEDED(own->GetCurrentBlock(&block.p)) && block) {
            OnCurrentBlock(block.get());
            CtqComPtr<IvxwEBlocklet> blocklet;
            if (SUCCEEDED(block->GetCurrentBlocklet(&blocklet.p)) && blocklet)
                OnCurrentPluginBlock(blocklet.get());
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// On the calling thread

STDMETHODIMP CvxwEToolViews::ApplyFeatureCall0()
{
    return m_PluginViews3 ? m_PluginViews3->ApplyFeatureCall0() : E_NOTIMPL;
}

STDMETHODIMP CvxwEToolViews::ApplyFeatureCall1()
{
    return m_PluginViews3 ? m_PluginViews3->ApplyFeatureCall1() : E_NOTIMPL;
}

STDMETHODIMP CvxwEToolViews::ToolViews2Call()
{
    return m_PluginViews2 ? m_PluginViews2->ToolViews2Call() : S_OK;
}

STDMETHODIMP CvxwEToolViews::RefreshView(ULONG mode)
{
    return m_PluginViews3 ? m_PluginViews3->RefreshView(mode) : E_NOTIMPL;
}

STDMETHODIMP CvxwEToolViews::ToolViews4Call()
{
    return m_PluginViews4 ? m_PluginViews4->ToolViews4Call() : E_NOTIMPL;
}

STDMETHODIMP CvxwEToolViews::PostLoadFromStorage2(ULONG pass, ItqStream* stream, ULONG flags)
{
    const DWORD viewThread = m_ViewThreadID.load(std::memory_order_acquire);
    if (viewThread == 0)
        return S_OK;
    if (viewThread != GetCurrentThreadId()) {
        VXW_ASSERT(false, u"PostLoadFromStorage2 called from wrong thread.");
        return S_OK;
    }
    return m_PluginViews3 ? m_PluginViews3->PostLoadFromStorage2(pass, stream, flags) : S_OK;
}

STDMETHODIMP CvxwEToolViews::PostCommitToStorage2(ULONG a, ULONG b)
{
    const DWORD viewThread = m_ViewThreadID.load(std::memory_order_acquire);
    if (viewThread == 0)
        return S_OK;
    if (viewThread != GetCurrentThreadId()) {
        VXW_ASSERT(false, u"PostCommitToStorage2 called from wrong thread.");
        return S_OK;
    }
    return m_PluginViews3 ? m_PluginViews3->PostCommitToStorage2(a, b) : S_OK;
}

// ---------------------------------------------------------------------------------------------
// The framework's own slots

STDMETHODIMP CvxwEToolViews::GetTool(IvxwETool** tool)
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    if (m_Tool && FAILED(m_Tool->GetUnknown()->QueryInterface(tq::uuidof<IvxwETool>(), reinterpret_cast<void**>(tool))))
        *tool = nullptr;
    return S_OK;
}

STDMETHODIMP CvxwEToolViews::GetTask(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    if (const CtqComPtr<IvxwTask12> own = TaskInterfaceOf(m_Task))
        own->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
    return S_OK;
}

void CvxwEToolViews::RefreshContainerStatus()
{
    if (m_Container)
        m_Container->RefreshStatusTexts();
}

STDMETHODIMP CvxwEToolViews::SetHostPaneID(const vxwHostPaneID* id)
{
    if (!id)
        return E_POINTER;
    m_HostPaneID = *id;
    RefreshContainerStatus();
    return S_OK;
}

STDMETHODIMP CvxwEToolViews::GetHostPaneID(vxwHostPaneID* id)
{
    if (!id)
        return E_POINTER;
    *id = m_HostPaneID;
    return S_OK;
}

STDMETHODIMP CvxwEToolViews::SetSaveViewData(ULONG save)
{
    m_SaveViewData.store(save != 0, std::memory_order_release);
    return S_OK;
}

STDMETHODIMP CvxwEToolViews::IsSaveViewData()
{
    return m_SaveViewData.load(std::memory_order_acquire) ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEToolViews::ItemViewCall(void* argument)
{
    CtqComPtr<IvxwItemView> view;
    if (!m_PluginObject ||
        FAILED(m_PluginObject->QueryInterface(tq::uuidof<IvxwItemView>(), reinterpret_cast<void**>(&view.p))) || !view)
        return E_FAIL;
    return view->ItemViewCall(argument);
}
