#include <Task/Styles/EBlockViews.h>

#include <new>

#include <oleauto.h>

#include <Hosts/Include/vxServerSite.h>
#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Elements/EBase.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Styles/BlockViewsContainer.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// Blocks of this package make their parameters view under a window of the host frame first and
// have it moved to the real parent afterwards.
constexpr GUID kReparentedViewsPackage = {
    0x0E084A67, 0x9B2A, 0x4E39, {0xAA, 0x02, 0x57, 0x49, 0x23, 0x8D, 0xCA, 0x16}};
// What the task's server-site query hands out: the host frame, whose tenth operation gives its
// window.
constexpr GUID kHostFrameIid = {0xE35CA790, 0xDB20, 0x11D2, {0x95, 0x4D, 0x00, 0x60, 0x97, 0xB7, 0x7F, 0xC1}};

// The task's view-call counter around a call that the framework drives: the plug-in's changes to
// its controls meanwhile are no user edits.
class ViewCallCount {
public:
    explicit ViewCallCount(CvxwTask* task) : m_Task(task)
    {
        if (m_Task)
            ++m_Task->m_ApplyNestingCount;
    }
    ~ViewCallCount()
    {
        if (m_Task)
            --m_Task->m_ApplyNestingCount;
    }
    ViewCallCount(const ViewCallCount&) = delete;
    ViewCallCount& operator=(const ViewCallCount&) = delete;

private:
    CvxwTask* m_Task;
};

// A window made for the length of a scope, destroyed on every way out of it.
class ScopedWindow {
public:
    explicit ScopedWindow(HWND window) : m_Window(window) {}
    ~ScopedWindow()
    {
        if (m_Window)
            DestroyWindow(m_Window);
    }
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;
    HWND get() const { return m_Window; }

private:
    HWND m_Window;
};

BSTR CopyText(BSTR text)
{
    return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
}

// Whether the caller's record holds the field: a record is read and written only as far as its
// size says.
bool Holds(const vxwExecutionStatusInfo& info, size_t offset, size_t size)
{
    return info.cbSize >= offset + size;
}
#define VXW_HOLDS(info, field) Holds(info, offsetof(vxwExecutionStatusInfo, field), sizeof((info).field))

}  // namespace

LRESULT CvxwEBlockViewsMsgWnd::OnViewCall(UINT message, WPARAM, LPARAM lParam, BOOL& handled)
{
    if (message == WM_USER + 8) {
        // Not one of the calls.
        handled = FALSE;
        return 0;
    }
    // Views that are gone have nobody waiting on this record any more: it is not touched.
    CvxwEBlockViews* views = m_Views.load(std::memory_order_acquire);
    return views ? views->RunMarshalled(message, lParam) : 0;
}

CvxwEBlockViews::CvxwEBlockViews()
{
    m_Status.cbSize = kvxwFullRecordSize;
    m_Status.severity = 1;
}

CvxwEBlockViews::~CvxwEBlockViews()
{
    vxwClearMsgInfo(&m_Status);
}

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

bool CvxwEBlockViews::TryAddRef() noexcept
{
    return vxwTryAddRef(&m_lRefs);
}

ULONG CvxwEBlockViews::InternalRelease() noexcept
{
    // The shared last release: the block is told once, with the object held alive, and a holder
    // that took a reference meanwhile (TryAddRef before the block dropped it) ends it later.
    return vxwElementFinalRelease(
        &m_lRefs, GetUnknown(), &m_Registered, &m_CleanedUp,
        [](void* self) {
            auto* views = static_cast<CvxwEBlockViews*>(self);
            // The container may outlive us in the plug-in's hands: it lets go of us here, while a
            // reference it takes meanwhile still keeps us alive, not once we are being destroyed.
            if (views->m_Container)
                views->m_Container->DetachViews(views);
            if (views->m_Block)
                views->m_Block->RemoveViews(views);
        },
        this);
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

bool CvxwEBlockViews::BindViewThread()
{
    const DWORD current = GetCurrentThreadId();
    DWORD bound = 0;
    if (!m_ViewThreadID.compare_exchange_strong(bound, current, std::memory_order_acq_rel)) {
        VXW_ASSERT_EXPR(u"m_ViewThreadID == 0 || m_ViewThreadID == GetCurrentThreadId()", bound == current,
                        u"All views must be created in the same thread.");
        return bound == current;
    }
    // Watched by every marshalled wait: a caller must not wait for a thread that has ended.
    m_ViewThreadHandle = OpenThread(SYNCHRONIZE, FALSE, current);
    auto* window = new (std::nothrow) CvxwEBlockViewsMsgWnd(this);
    const HWND handle = window ? window->Create(nullptr, nullptr, nullptr, WS_POPUP, 0) : nullptr;
    if (!handle) {
        delete window;
        window = nullptr;
    } else {
        window->m_OwnsItself = true;
    }
    VXW_ASSERT(m_MsgWnd || window, u"Failure creating msg window.");
    m_MsgWnd = window;
    m_MsgWndHandle.store(handle, std::memory_order_release);
    return true;
}

void CvxwEBlockViews::FinalRelease()
{
    if (CvxwEBlockViewsMsgWnd* window = m_MsgWnd) {
        m_MsgWnd = nullptr;
        // First: a call still queued for the window reaches no views.
        window->m_Views.store(nullptr, std::memory_order_release);
        const HWND handle = m_MsgWndHandle.exchange(nullptr, std::memory_order_acq_rel);
        if (GetCurrentThreadId() == m_ViewThreadID.load(std::memory_order_acquire)) {
            // Its final message deletes it; a window lost with its thread left the object to us.
            if (!IsWindow(handle) || !DestroyWindow(handle))
                delete window;
        } else if (!PostMessageW(handle, kvxwViewsMsgClose, 0, 0)) {
            // The view thread has ended and its windows with it.
            delete window;
        }
    }
    if (m_ViewThreadHandle) {
        CloseHandle(m_ViewThreadHandle);
        m_ViewThreadHandle = nullptr;
    }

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
    if (IUnknown* sink = m_StatusSink) {
        m_StatusSink = nullptr;
        sink->Release();
    }
}

bool CvxwEBlockViews::IsShutDown() const
{
    return m_Block && m_Block->IsViewsOwnerShutDown();
}

template <class Record>
HRESULT CvxwEBlockViews::PostAndWait(UINT message, Record& record)
{
    // Not bound yet: there is no view thread to run the call.
    const HWND window = m_MsgWndHandle.load(std::memory_order_acquire);
    if (!window)
        return S_OK;
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event)
        return E_OUTOFMEMORY;
    record.event = event;
    record.result = 0;
    HRESULT result = S_OK;
    // A failed post (the view thread or its window gone) is answered at once, as an unbound call.
    if (PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(&record))) {
        const HANDLE handles[2] = {event, m_ViewThreadHandle};
        const DWORD count = m_ViewThreadHandle ? 2 : 1;
        // The lowest index wins: an answer given just before the thread ended is still taken.
        if (tqWaitWithMessageLoopPumpAll(handles, count, INFINITE) == 0)
            result = static_cast<HRESULT>(record.result);
    }
    CloseHandle(event);
    return result;
}

template <class Record, class Direct>
HRESULT CvxwEBlockViews::Marshalled(bool counted, UINT message, Record& record, Direct&& direct)
{
    if (IsShutDown())
        return S_OK;
    const DWORD viewThread = m_ViewThreadID.load(std::memory_order_acquire);
    if (viewThread == 0 || viewThread != GetCurrentThreadId())
        return PostAndWait(message, record);
    if (!m_PluginViews)
        return E_UNEXPECTED;
    ViewCallCount count(counted ? m_Task : nullptr);
    return direct(m_PluginViews);
}

LRESULT CvxwEBlockViews::RunMarshalled(UINT message, LPARAM lParam)
{
    auto answer = [](auto* record, HRESULT result) {
        record->result = static_cast<DWORD>(result);
        SetEvent(record->event);
        return 0;
    };
    switch (message) {
    case kvxwViewsMsgApplyTest:
        return answer(reinterpret_cast<vxwViewsCallRecord*>(lParam), ApplyFeatureCall1());
    case kvxwViewsMsgApply: {
        auto* record = reinterpret_cast<vxwViewsApplyRecord*>(lParam);
        HRESULT result;
        {
            // The plug-in counts as its caller while it applies, so it may call into a task whose
            // lock the caller holds. The guard ends exactly this impersonation: one that was in
            // force before (an outer apply waiting in the plug-in's own message loop) remains.
            CvxwThreadImpersonator impersonator;
            if (record->callerThreadID != 0 && record->callerThreadID != GetCurrentThreadId())
                impersonator.ImpersonateThread(record->callerThreadID);
            result = ApplyFeatureCall0();
        }
        return answer(record, result);
    }
    case kvxwViewsMsgNotify: {
        auto* record = reinterpret_cast<vxwViewsCodeRecord*>(lParam);
        return answer(record, OnViewNotification(record->code));
    }
    case kvxwViewsMsgNotify2: {
        auto* record = reinterpret_cast<vxwViewsCodeRecord*>(lParam);
        return answer(record, OnViewNotification2(record->code));
    }
    case kvxwViewsMsgCall14:
        return answer(reinterpret_cast<vxwViewsCallRecord*>(lParam), Reserved14());
    case kvxwViewsMsgUpdate:
        return answer(reinterpret_cast<vxwViewsCallRecord*>(lParam), UpdateView());
    case kvxwViewsMsgCall16:
        return answer(reinterpret_cast<vxwViewsCallRecord*>(lParam), Reserved16());
    case kvxwViewsMsgMessage: {
        auto* record = reinterpret_cast<vxwViewsMessageRecord*>(lParam);
        return answer(record, OnViewMessage(record->message, record->parameter));
    }
    default:
        return 0;
    }
}

void CvxwEBlockViews::RefreshContainerStatus()
{
    if (m_Container)
        m_Container->RefreshStatusTexts();
}

// ---- the marshalled slots

STDMETHODIMP CvxwEBlockViews::ApplyFeatureCall1()
{
    vxwViewsCallRecord record{};
    return Marshalled(true, kvxwViewsMsgApplyTest, record, [](IvxwBlockViews* views) { return views->ApplyFeatureCall1(); });
}

STDMETHODIMP CvxwEBlockViews::ApplyFeatureCall0()
{
    vxwViewsApplyRecord record{};
    record.callerThreadID = GetCurrentThreadId();
    return Marshalled(true, kvxwViewsMsgApply, record, [](IvxwBlockViews* views) { return views->ApplyFeatureCall0(); });
}

STDMETHODIMP CvxwEBlockViews::OnViewNotification(DWORD code)
{
    vxwViewsCodeRecord record{};
    record.code = code;
    return Marshalled(true, kvxwViewsMsgNotify, record,
                      [code](IvxwBlockViews* views) { return views->OnViewNotification(code); });
}

STDMETHODIMP CvxwEBlockViews::OnViewNotification2(DWORD code)
{
    vxwViewsCodeRecord record{};
    record.code = code;
    return Marshalled(true, kvxwViewsMsgNotify2, record,
                      [code](IvxwBlockViews* views) { return views->OnViewNotification2(code); });
}

STDMETHODIMP CvxwEBlockViews::Reserved14()
{
    vxwViewsCallRecord record{};
    return Marshalled(false, kvxwViewsMsgCall14, record, [](IvxwBlockViews* views) { return views->Reserved14(); });
}

STDMETHODIMP CvxwEBlockViews::UpdateView()
{
    vxwViewsCallRecord record{};
    return Marshalled(false, kvxwViewsMsgUpdate, record, [this](IvxwBlockViews* views) {
        RefreshContainerStatus();
        return views->UpdateView();
    });
}

STDMETHODIMP CvxwEBlockViews::Reserved16()
{
    vxwViewsCallRecord record{};
    return Marshalled(false, kvxwViewsMsgCall16, record, [](IvxwBlockViews* views) { return views->Reserved16(); });
}

STDMETHODIMP CvxwEBlockViews::OnViewMessage(DWORD message, LONGLONG parameter)
{
    vxwViewsMessageRecord record{};
    record.message = message;
    record.parameter = parameter;
    return Marshalled(false, kvxwViewsMsgMessage, record, [message, parameter](IvxwBlockViews* views) {
        return views->OnViewMessage(message, parameter);
    });
}

STDMETHODIMP CvxwEBlockViews::Reserved18(void* pointer)
{
    if (IsShutDown() || m_ViewThreadID.load(std::memory_order_acquire) != GetCurrentThreadId())
        return S_OK;
    return m_PluginViews ? m_PluginViews->Reserved18(pointer) : E_UNEXPECTED;
}

// ---- forwarded on the calling thread

STDMETHODIMP CvxwEBlockViews::Reserved3()
{
    return m_PluginViews ? m_PluginViews->Reserved3() : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlockViews::Reserved4()
{
    return m_PluginViews ? m_PluginViews->Reserved4() : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlockViews::Reserved19()
{
    return m_PluginViews ? m_PluginViews->Reserved19() : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlockViews::DestroyParametersView()
{
    m_ParametersView = nullptr;
    return m_PluginViews ? m_PluginViews->DestroyParametersView() : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlockViews::DestroyPreviewView()
{
    m_PreviewView = nullptr;
    return m_PluginViews ? m_PluginViews->DestroyPreviewView() : E_UNEXPECTED;
}

// ---- making the views: the binding

HRESULT CvxwEBlockViews::CreateView(bool parameters, HWND parent, HWND* view)
{
    BindViewThread();
    if (!m_PluginViews)
        return E_UNEXPECTED;
    HWND made = nullptr;
    HRESULT result;
    {
        ViewCallCount count(m_Task);
        result = parameters ? m_PluginViews->CreateParametersView(parent, &made)
                            : m_PluginViews->CreatePreviewView(parent, &made);
    }
    (parameters ? m_ParametersView : m_PreviewView) = made;
    if (view)
        *view = made;
    return result;
}

STDMETHODIMP CvxwEBlockViews::CreateParametersView(HWND parent, HWND* view)
{
    // Some blocks' views must first be made under a window of the host frame.
    bool reparent = false;
    if (m_Block) {
        CtqComPtr<IvxwEBlock> block;
        GUID package = GUID_NULL;
        if (SUCCEEDED(m_Block->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&block.p))) && block &&
            SUCCEEDED(block->GetPackageID(&package)))
            reparent = IsEqualGUID(package, kReparentedViewsPackage);
    }
    HWND frame = nullptr;
    if (reparent && m_Task) {
        // The frame as the task's interface hands it out; a host that answers only the server
        // site's own identity has the same tenth operation there.
        CtqComPtr<IvxServerSite> site;
        if (FAILED(m_Task->QueryServerSite(kHostFrameIid, reinterpret_cast<void**>(&site.p))) || !site)
            m_Task->QueryServerSite(IID_IvxServerSite, reinterpret_cast<void**>(&site.p));
        if (!site || FAILED(site->GetHostWindow(&frame)))
            frame = nullptr;
    }
    // Without a frame window no child can be made: the plug-in then gets the real parent rather
    // than none.
    ScopedWindow temporary(frame ? CreateWindowExW(0, u"STATIC", nullptr, WS_CHILD, 0, 0, 0, 0, frame, nullptr,
                                                   nullptr, nullptr)
                                 : nullptr);
    VXW_ASSERT(!m_ParametersView, u"Parameters view already created.");
    const HRESULT result = CreateView(true, temporary.get() ? temporary.get() : parent, view);
    if (temporary.get() && m_ParametersView)
        SetParent(m_ParametersView, parent);
    return result;
}

STDMETHODIMP CvxwEBlockViews::CreatePreviewView(HWND parent, HWND* view)
{
    VXW_ASSERT(!m_PreviewView, u"Preview view already created.");
    return CreateView(false, parent, view);
}

// ---- the framework's own slots

STDMETHODIMP CvxwEBlockViews::GetBlock(IvxwEBlock** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    if (!m_Block)
        return E_FAIL;
    const HRESULT hr = m_Block->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(block));
    if (FAILED(hr))
        *block = nullptr;
    return FAILED(hr) ? hr : (*block ? S_OK : E_NOINTERFACE);
}

STDMETHODIMP CvxwEBlockViews::GetTask(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    IvxwTask12* taskInterface = m_Task ? m_Task->GetTaskInterface() : nullptr;
    if (!taskInterface)
        return E_FAIL;
    const HRESULT hr = taskInterface->QueryInterface(IID_IvxwTask, reinterpret_cast<void**>(task));
    if (FAILED(hr))
        *task = nullptr;
    return FAILED(hr) ? hr : (*task ? S_OK : E_NOINTERFACE);
}

STDMETHODIMP CvxwEBlockViews::SetHostPaneID(const vxwHostPaneID* id)
{
    if (!id)
        return E_POINTER;
    m_HostPaneID = *id;
    RefreshContainerStatus();
    return S_OK;
}

STDMETHODIMP CvxwEBlockViews::GetHostPaneID(vxwHostPaneID* id)
{
    if (!id)
        return E_POINTER;
    *id = m_HostPaneID;
    return S_OK;
}

STDMETHODIMP CvxwEBlockViews::SetStatusSink(IUnknown* sink)
{
    if (sink)
        sink->AddRef();
    IUnknown* old = nullptr;
    {
        CtqSingleLock lock(m_StatusLock);
        old = m_StatusSink;
        m_StatusSink = sink;
    }
    if (old)
        old->Release();
    return S_OK;
}

CtqComPtr<IUnknown> CvxwEBlockViews::GetStatusSink()
{
    CtqSingleLock lock(m_StatusLock);
    return CtqComPtr<IUnknown>(m_StatusSink);
}

// ---- execution status

void CvxwEBlockViews::SetExecutionStatus(const vxwExecutionStatusInfo* info, LONG flag)
{
    if (!info)
        return;
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint;
    if (m_Task)
        hint = vxwCreateUpdateHint();
    {
        CtqSingleLock lock(m_StatusLock);
        m_HasStatus = true;
        m_StatusFlag = flag != 0;
        vxwClearMsgInfo(&m_Status);
        m_Status.cbSize = kvxwFullRecordSize;
        if (VXW_HOLDS(*info, code))
            m_Status.kind = info->code;
        if (VXW_HOLDS(*info, message))
            m_Status.message = CopyText(info->message);
        if (VXW_HOLDS(*info, value))
            m_Status.context = info->value;
        if (info->cbSize >= kvxwFullRecordSize) {
            m_Status.caption = CopyText(info->source);
            m_Status.severity = info->kind;
        }
        // The hint takes its own copy of what is held now.
        if (hint)
            hint->SetErrorMessage(&m_Status, m_StatusFlag ? 1 : 0, static_cast<IvxwEBlockViews4*>(this));
    }
    if (hint)
        m_Task->DispatchUpdateHint(hint);
}

void CvxwEBlockViews::ClearExecutionStatus()
{
    {
        CtqSingleLock lock(m_StatusLock);
        m_HasStatus = false;
        m_StatusFlag = false;
        vxwClearMsgInfo(&m_Status);
        m_Status.cbSize = kvxwFullRecordSize;
    }
    if (!m_Task)
        return;
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    if (!hint)
        return;
    hint->SetErrorMessage(nullptr, 0, static_cast<IvxwEBlockViews4*>(this));
    m_Task->DispatchUpdateHint(hint);
}

STDMETHODIMP CvxwEBlockViews::GetExecutionStatus(vxwExecutionStatusInfo* info, DWORD* flag)
{
    if (!info)
        return E_POINTER;
    CtqSingleLock lock(m_StatusLock);
    if (!m_HasStatus)
        return S_FALSE;
    if (VXW_HOLDS(*info, code))
        info->code = m_Status.kind;
    if (VXW_HOLDS(*info, message))
        info->message = CopyText(m_Status.message);
    if (VXW_HOLDS(*info, value))
        info->value = m_Status.context;
    if (info->cbSize >= kvxwFullRecordSize) {
        info->source = CopyText(m_Status.caption);
        info->kind = m_Status.severity;
    }
    if (flag)
        *flag = m_StatusFlag ? 1 : 0;
    return S_OK;
}
