#include <Task/Execution/ExecutionThreadPool.h>

#include <atomic>

#include <ole2.h>
#include <process.h>

#include <PluginInterface/vxwSupportInterfaces.h>
#include <Task/Core/StaticTables.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Execution/TaskJob.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Utility/vxwDiagnostics.h>

// One execute thread. Its work fields are filled by Execute and taken by the thread under the
// pool lock; exactly one of engine, task job and asynchronous job is set while it is in use.
struct CvxwExecutionThreadPool::ExecuteThread {
    HANDLE thread = nullptr;
    HANDLE wakeEvent = nullptr;
    HANDLE completion = INVALID_HANDLE_VALUE;
    CvxwTaskJob* taskJob = nullptr;
    CtqComPtr<IUnknown> asyncJob;
    IvxwBlockEngine* engine = nullptr;
    // The engine's owner, held until the run's completion is signalled.
    CtqComPtr<IUnknown> engineOwner;
    uint32_t logicalThread = 0;
};

// One wait thread; the handles and the result are the caller's, valid while its wait lasts.
struct CvxwExecutionThreadPool::WaitThread {
    CvxwExecutionThreadPool* pool = nullptr;
    const HANDLE* handles = nullptr;
    uint32_t count = 0;
    DWORD timeout = 0;
    HANDLE completion = nullptr;
    HANDLE wakeEvent = nullptr;
    HANDLE thread = nullptr;
    bool* result = nullptr;
};

struct CvxwExecutionThreadPool::ThreadStart {
    CvxwExecutionThreadPool* pool;
    ExecuteThread* record;
};

namespace {

std::atomic<CvxwExecutionThreadPool*> s_Pool{nullptr};
// Pool threads may not destroy the pool: it would wait for themselves.
thread_local bool t_PoolThread = false;

bool HasEvent(HANDLE event)
{
    return event && event != INVALID_HANDLE_VALUE;
}

void SignalCompletion(HANDLE completion)
{
    if (HasEvent(completion))
        SetEvent(completion);
}

}  // namespace

CvxwExecutionThreadPool* CvxwExecutionThreadPool::GetPool()
{
    CvxwExecutionThreadPool* pool = s_Pool.load(std::memory_order_acquire);
    if (pool)
        return pool;
    CtqSingleLock lock(vxwGetExecutionThreadPoolLock());
    pool = s_Pool.load(std::memory_order_acquire);
    if (!pool) {
        pool = new CvxwExecutionThreadPool;
        s_Pool.store(pool, std::memory_order_release);
    }
    return pool;
}

bool CvxwExecutionThreadPool::IsPoolThread()
{
    return t_PoolThread;
}

void CvxwExecutionThreadPool::DestroyPool()
{
    if (t_PoolThread) {
        VXW_FAILURE(u"The execution thread pool cannot be destroyed on one of its threads.");
        return;
    }
    CtqSingleLock lock(vxwGetExecutionThreadPoolLock());
    CvxwExecutionThreadPool* pool = s_Pool.load(std::memory_order_acquire);
    if (!pool)
        return;
    // The pointer stays valid while the destructor waits, so that running jobs still reach the
    // pool through GetPool.
    delete pool;
    s_Pool.store(nullptr, std::memory_order_release);
}

HRESULT CvxwExecutionThreadPool::Execute(IvxwBlockEngine* engine, CvxwTaskJob* taskJob, IUnknown* asyncJob,
                                         HANDLE completion, uint32_t logicalThread)
{
    if ((engine ? 1 : 0) + (taskJob ? 1 : 0) + (asyncJob ? 1 : 0) != 1) {
        SignalCompletion(completion);
        return E_INVALIDARG;
    }
    const CtqComPtr<IUnknown> owner = engine ? engine->GetRunOwner() : CtqComPtr<IUnknown>();
    ExecuteThread* record = nullptr;
    {
        CtqSingleLock lock(m_Lock);
        if (m_ShuttingDown) {
            lock.Unlock();
            SignalCompletion(completion);
            return kShuttingDown;
        }
        if (!m_IdleThreads.empty()) {
            record = *m_IdleThreads.begin();
            m_IdleThreads.erase(m_IdleThreads.begin());
        } else {
            auto* made = new ExecuteThread;
            made->wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            HRESULT failure = S_OK;
            if (!made->wakeEvent) {
                failure = E_OUTOFMEMORY;
            } else {
                auto* start = new ThreadStart{this, made};
                made->thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ThreadStartProc, start, 0, nullptr));
                if (!made->thread) {
                    failure = E_OUTOFMEMORY;
                    delete start;
                    CloseHandle(made->wakeEvent);
                }
            }
            if (FAILED(failure)) {
                delete made;
                lock.Unlock();
                VXW_FAILURE(u"The execution thread pool could not start a thread.");
                SignalCompletion(completion);
                return failure;
            }
            record = made;
        }
        m_InUseThreads.insert(record);
        record->engine = engine;
        record->engineOwner = owner;
        record->taskJob = taskJob;
        record->asyncJob = asyncJob;
        record->logicalThread = logicalThread;
        if (HasEvent(completion))
            ResetEvent(completion);
        record->completion = completion;
    }
    SetEvent(record->wakeEvent);
    return S_OK;
}

unsigned __stdcall CvxwExecutionThreadPool::ThreadStartProc(void* start)
{
    const ThreadStart begun = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    begun.pool->ExecuteThreadProc(begun.record);
    return 0;
}

IUnknown* CvxwExecutionThreadPool::RunWork(ExecuteThread* record)
{
    CtqComPtr<IUnknown> repeat;
    // A job that throws would end the process from this thread: it is reported, and the thread
    // goes back to the idle set as after any job. A job that crashed is not repeated.
    try {
        if (record->taskJob) {
            record->taskJob->PerformJob();
        } else if (record->engine) {
            record->engine->ThreadExecuteTask();
        } else {
            IUnknown* job = record->asyncJob.get();
            CtqComPtr<IvxwAsyncJob2> job2;
            if (SUCCEEDED(job->QueryInterface(IID_IvxwAsyncJob2, reinterpret_cast<void**>(&job2))) && job2) {
                ULONG delay = 0;
                const HRESULT asked = job2->GetRepeat(&delay);
                if (asked == S_OK)
                    repeat = job;
                if (SUCCEEDED(asked) && delay != 0)
                    Sleep(delay);
            }
            CtqComPtr<IvxwAsyncJob> asAsync;
            if (SUCCEEDED(job->QueryInterface(IID_IvxwAsyncJob, reinterpret_cast<void**>(&asAsync))) && asAsync)
                asAsync->Execute();
            else
                VXW_FAILURE(u"An asynchronous job is no IvxwAsyncJob.");
        }
    } catch (...) {
        repeat.Release();
        VXW_FAILURE(u"Crash executing a job of the execution thread pool.");
    }
    return repeat.Detach();
}

void CvxwExecutionThreadPool::ExecuteThreadProc(ExecuteThread* record)
{
    t_PoolThread = true;
    const HRESULT ole = OleInitialize(nullptr);
    const HANDLE wake = record->wakeEvent;
    for (;;) {
        tqWaitWithMessageLoopPumpAll(&wake, 1, INFINITE);
        HANDLE completion;
        uint32_t logicalThread;
        {
            CtqSingleLock lock(m_Lock);
            if (!record->engine && !record->taskJob && !record->asyncJob)
                break;
            completion = record->completion;
            logicalThread = record->logicalThread;
        }
        if (logicalThread)
            vxwImpersonateThread(logicalThread);
        IUnknown* repeat = RunWork(record);
        if (logicalThread)
            vxwImpersonateThread(0);
        // The job's reference goes before the completion is signalled, so that whoever waits for
        // the completion knows the pool holds nothing of the job (a repeat keeps its own); its
        // last release may run the job's clean-up, outside the pool lock. Only this thread
        // touches the record while it is in use.
        record->asyncJob.Release();
        // An engine whose other references went during its run goes now, on this thread, after
        // the completion its destructor waits for.
        CtqComPtr<IUnknown> owner;
        {
            CtqSingleLock lock(m_Lock);
            owner = record->engineOwner;
            record->engineOwner = nullptr;
        }
        SignalCompletion(completion);
        owner = nullptr;
        {
            CtqSingleLock lock(m_Lock);
            const auto it = m_InUseThreads.find(record);
            VXW_ASSERT(it != m_InUseThreads.end(), u"A pool thread is not in use.");
            if (it != m_InUseThreads.end())
                m_InUseThreads.erase(it);
            record->engine = nullptr;
            record->taskJob = nullptr;
            record->completion = INVALID_HANDLE_VALUE;
            record->logicalThread = 0;
            m_IdleThreads.insert(record);
        }
        if (repeat) {
            // Dropped once the pool shuts down.
            Execute(nullptr, nullptr, repeat, INVALID_HANDLE_VALUE, 0);
            repeat->Release();
        }
    }
    if (SUCCEEDED(ole))
        OleUninitialize();
}

unsigned __stdcall CvxwExecutionThreadPool::WaitThreadProc(void* p)
{
    t_PoolThread = true;
    auto* record = static_cast<WaitThread*>(p);
    CvxwExecutionThreadPool* pool = record->pool;
    for (;;) {
        WaitForSingleObject(record->wakeEvent, INFINITE);
        const HANDLE* handles;
        uint32_t count;
        DWORD timeout;
        bool* result;
        {
            CtqSingleLock lock(pool->m_Lock);
            handles = record->handles;
            count = record->count;
            timeout = record->timeout;
            result = record->result;
        }
        if (count == 0)
            break;
        const DWORD waited = WaitForMultipleObjects(count, handles, TRUE, timeout);
        // A failed wait (a handle that is not valid) is no success.
        *result = waited != WAIT_TIMEOUT && waited != WAIT_FAILED;
        // The caller gives the record back once it has taken this signal (see WaitForObjects).
        SetEvent(record->completion);
    }
    return 0;
}

CvxwExecutionThreadPool::WaitThread* CvxwExecutionThreadPool::TakeWaitThread()
{
    if (!m_IdleWaitThreads.empty()) {
        WaitThread* record = m_IdleWaitThreads.front();
        m_IdleWaitThreads.pop_front();
        return record;
    }
    auto* record = new WaitThread;
    record->pool = this;
    record->completion = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    record->wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (record->completion && record->wakeEvent)
        record->thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &WaitThreadProc, record, 0, nullptr));
    if (record->thread)
        return record;
    if (record->completion)
        CloseHandle(record->completion);
    if (record->wakeEvent)
        CloseHandle(record->wakeEvent);
    delete record;
    VXW_FAILURE(u"The execution thread pool could not start a wait thread.");
    return nullptr;
}

bool CvxwExecutionThreadPool::WaitForObjects(const HANDLE* handles, DWORD timeout, bool pumpAll)
{
    if (!handles)
        return false;
    bool result = true;
    WaitThread* record = nullptr;
    {
        CtqSingleLock lock(m_Lock);
        if (m_ShuttingDown)
            return false;
        record = TakeWaitThread();
        if (!record)
            return false;
        ++m_BusyWaitThreads;
        record->count = 2;
        record->handles = handles;
        record->timeout = timeout;
        record->result = &result;
    }
    SetEvent(record->wakeEvent);
    // Only the wait thread's signal makes the answer valid: a message wait that ends any other
    // way is followed by a plain wait.
    const HANDLE completion = record->completion;
    if (tqWaitWithMessageLoop(&completion, 1, INFINITE, pumpAll) != 0)
        WaitForSingleObject(completion, INFINITE);
    // Back to the idle queue only now: a record returned by its wait thread could be taken by the
    // next caller while this caller's signal is still pending on the shared completion event,
    // and that caller would take the signal for its own and answer before its wait had run.
    CtqSingleLock lock(m_Lock);
    record->handles = nullptr;
    record->result = nullptr;
    m_IdleWaitThreads.push_back(record);
    --m_BusyWaitThreads;
    return result;
}

CvxwExecutionThreadPool::~CvxwExecutionThreadPool()
{
    // Nothing may start once the pool is found idle: the finding and the switch are one hold.
    for (;;) {
        {
            CtqSingleLock lock(m_Lock);
            if (m_InUseThreads.empty() && m_BusyWaitThreads == 0) {
                m_ShuttingDown = true;
                break;
            }
        }
        Sleep(50);
    }
    std::set<ExecuteThread*> idle;
    std::deque<WaitThread*> waits;
    {
        CtqSingleLock lock(m_Lock);
        idle.swap(m_IdleThreads);
        waits.swap(m_IdleWaitThreads);
        for (WaitThread* record : waits)
            record->count = 0;
    }
    for (ExecuteThread* record : idle) {
        // No work in the record: the thread leaves its loop.
        SetEvent(record->wakeEvent);
        tqWaitWithMessageLoopPumpAll(&record->thread, 1, INFINITE);
        CloseHandle(record->thread);
        CloseHandle(record->wakeEvent);
        delete record;
    }
    for (WaitThread* record : waits) {
        SetEvent(record->wakeEvent);
        tqWaitWithMessageLoopPumpAll(&record->thread, 1, INFINITE);
        CloseHandle(record->completion);
        CloseHandle(record->wakeEvent);
        CloseHandle(record->thread);
        delete record;
    }
}
