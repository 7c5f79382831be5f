// The store observer of a configuration and its reload thread.
#include <Task/Workspace/VXSObserver.h>

#include <atomic>
#include <map>
#include <new>

#include <windows.h>
#include <ole2.h>
#include <process.h>
#include <tqcom/tqlock.h>

#include <Task/Model/Task.h>
#include <Task/Workspace/TaskManager.h>

namespace {

// How long a reload waits for the task's lock while it holds the task manager's load lock: a
// thread that holds the task's lock may be waiting for the load lock (loading another task).
constexpr DWORD kReloadLockWait = 250;
// How long a reload that could not have the task's lock waits before it is tried again.
constexpr DWORD kRetryDelay = 100;
// The reload's answer when the task's lock was not had in time.
constexpr HRESULT kLockNotHad = static_cast<HRESULT>(0x80040101);

}  // namespace

struct CvxwVXSObserver::State {
    State() : event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~State()
    {
        pending.clear();
        if (event)
            CloseHandle(event);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Queues the task (referenced by the set) unless it is pending already.
    void Queue(CvxwTask* task)
    {
        CtqSingleLock guard(lock);
        pending.try_emplace(task, task);
    }
    // The first pending task, out of the set with its reference; null when none is pending.
    CtqComPtr<CvxwTask> Take()
    {
        CtqSingleLock guard(lock);
        if (pending.empty())
            return nullptr;
        CtqComPtr<CvxwTask> task = std::move(pending.begin()->second);
        pending.erase(pending.begin());
        return task;
    }

    // Guards the pending set and the own identifier; never held while calling out.
    Bramble::CtqCS lock;
    std::map<CvxwTask*, CtqComPtr<CvxwTask>> pending;
    GUID own = GUID_NULL;
    // Auto-reset: new work, or stop.
    HANDLE event;
    std::atomic<bool> enabled{false};
    std::atomic<bool> stop{false};
};

namespace {

using State = CvxwVXSObserver::State;

HRESULT Reload(CvxwTask* task)
{
    // Past the library's unload (an observer its manager dropped) there is nothing to reload.
    CvxwTaskManager* manager = CvxwTaskManager::Instance();
    if (!manager)
        return S_OK;
    try {
        CtqSingleLock load(manager->m_LoadLock);
        return task->m_TaskInterface.ReloadFromStore(kReloadLockWait);
    } catch (...) {
        return E_FAIL;
    }
}

void Run(State& state)
{
    HANDLE event = state.event;
    while (!state.stop) {
        tqWaitWithMessageLoopPumpAll(&event, 1, INFINITE);
        while (!state.stop) {
            CtqComPtr<CvxwTask> task = state.Take();
            if (!task)
                break;
            if (Reload(task) == kLockNotHad) {
                try {
                    state.Queue(task);
                } catch (...) {
                }
                tqWaitWithMessageLoopPumpAll(&event, 1, kRetryDelay);
            }
            // Possibly the last reference of the task, and through its configuration the
            // observer's own end: from here on only the state is used.
            task = nullptr;
        }
    }
}

// The thread keeps the state on its own stack, so that the observer may end on this thread.
unsigned ObserverThread(void* argument)
{
    auto* start = static_cast<std::shared_ptr<State>*>(argument);
    std::shared_ptr<State> state = std::move(*start);
    delete start;
    const HRESULT ole = OleInitialize(nullptr);
    Run(*state);
    state.reset();
    if (SUCCEEDED(ole))
        OleUninitialize();
    return 0;
}

}  // namespace

CvxwVXSObserver::CvxwVXSObserver() = default;

CvxwVXSObserver::~CvxwVXSObserver()
{
    if (m_State) {
        m_State->stop = true;
        if (m_State->event)
            SetEvent(m_State->event);
    }
    if (m_Thread) {
        // A reload in progress is waited for; on the thread itself there is nothing to wait for.
        if (GetCurrentThreadId() != m_ThreadId)
            WaitForSingleObject(m_Thread, INFINITE);
        CloseHandle(m_Thread);
    }
}

void CvxwVXSObserver::StopAtUnload()
{
    if (!m_State || !m_Thread)
        return;
    m_State->stop = true;
    if (m_State->event)
        SetEvent(m_State->event);
    if (GetCurrentThreadId() != m_ThreadId)
        WaitForSingleObject(m_Thread, INFINITE);
}

HRESULT CvxwVXSObserver::FinalConstruct()
{
    std::shared_ptr<State>* start = nullptr;
    try {
        m_State = std::make_shared<State>();
        if (!m_State->event)
            return E_OUTOFMEMORY;
        start = new std::shared_ptr<State>(m_State);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    m_Thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ObserverThread, start, 0, &m_ThreadId));
    if (!m_Thread) {
        delete start;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CvxwVXSObserver::SetOwnIdentifier(const GUID& identifier)
{
    CtqSingleLock guard(m_State->lock);
    m_State->own = identifier;
}

STDMETHODIMP CvxwVXSObserver::OnNotification1(IUnknown*)
{
    return S_OK;
}

STDMETHODIMP CvxwVXSObserver::OnNotification2(IUnknown*)
{
    return S_OK;
}

STDMETHODIMP CvxwVXSObserver::OnNotification3(IUnknown*)
{
    return S_OK;
}

STDMETHODIMP CvxwVXSObserver::OnNotification4(IUnknown*)
{
    return S_OK;
}

STDMETHODIMP CvxwVXSObserver::OnNotification5(IUnknown*)
{
    return S_OK;
}

STDMETHODIMP CvxwVXSObserver::OnStorageEvents(DWORD, IvxsObject* object, ULONG count, const DWORD* codes)
{
    if (!m_State->enabled || count == 0 || !codes || !object)
        return S_OK;
    try {
        // With no task loaded there is nothing to reload: the store is not asked about the object.
        CvxwTaskManager* manager = CvxwTaskManager::Instance();
        if (!manager || manager->GetLoadedTaskCount() == 0)
            return S_OK;
        bool queued = false;
        for (ULONG i = 0; i < count; ++i) {
            if (codes[i] != VXS_PROP_BLOB)
                continue;
            CvxwTQIMHolder identity;
            if (FAILED(vxwTQIMFromVXSObject(&identity.record, object)))
                continue;
            // Only a task that is registered is reloaded; nothing is loaded for a change.
            const CtqComPtr<CvxwTask> task = manager->FindLoadedTask(identity.Get());
            if (!task)
                continue;
            m_State->Queue(task);
            queued = true;
        }
        if (queued)
            SetEvent(m_State->event);
    } catch (...) {
    }
    return S_OK;
}

STDMETHODIMP CvxwVXSObserver::OnNotification7(IUnknown*)
{
    return S_OK;
}

STDMETHODIMP CvxwVXSObserver::OnNotification8(IUnknown*)
{
    return S_OK;
}

STDMETHODIMP CvxwVXSObserver::OnNotification9(IUnknown*)
{
    return S_OK;
}

STDMETHODIMP CvxwVXSObserver::BeginNotifications(const GUID* client)
{
    bool own = false;
    if (client) {
        CtqSingleLock guard(m_State->lock);
        own = IsEqualGUID(*client, m_State->own);
    }
    if (!own)
        m_State->enabled = true;
    return S_OK;
}

STDMETHODIMP CvxwVXSObserver::EndNotifications()
{
    m_State->enabled = false;
    return S_OK;
}
