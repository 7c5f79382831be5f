#include <Task/Execution/ExecutionThreadPool.h>

#include <deque>
#include <mutex>
#include <thread>

#include <tqcom/tqlock.h>

namespace {

// One wait thread: it waits for its wake event, then for all the handles of its request, and
// signals the completion event. Between requests it sits in the pool's idle queue.
struct WaitThread {
    HANDLE wake = nullptr;
    HANDLE completion = nullptr;
    const HANDLE* handles = nullptr;
    DWORD count = 0;
    DWORD timeout = 0;
    bool* result = nullptr;
    std::thread thread;
};

// The records of the wait threads live as long as the process: the pool's final cleanup, which
// ends them, comes with the task manager.
std::mutex g_WaitLock;

// Made on first use: nothing of the library runs code before its entry point.
std::deque<WaitThread*>& IdleWaitThreads()
{
    static auto* idle = new std::deque<WaitThread*>;
    return *idle;
}

void WaitThreadProc(WaitThread* record)
{
    for (;;) {
        WaitForSingleObject(record->wake, INFINITE);
        if (record->count == 0)
            return;
        const DWORD waited = WaitForMultipleObjects(record->count, record->handles, TRUE, record->timeout);
        *record->result = waited < WAIT_OBJECT_0 + record->count;
        // Back in the queue only after the completion: a request taken earlier would share the
        // completion event with the one that is ending.
        record->handles = nullptr;
        record->result = nullptr;
        SetEvent(record->completion);
        std::lock_guard<std::mutex> guard(g_WaitLock);
        IdleWaitThreads().push_back(record);
    }
}

WaitThread* TakeWaitThread()
{
    {
        std::lock_guard<std::mutex> guard(g_WaitLock);
        if (!IdleWaitThreads().empty()) {
            WaitThread* record = IdleWaitThreads().front();
            IdleWaitThreads().pop_front();
            return record;
        }
    }
    auto* record = new WaitThread;
    record->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    record->completion = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    record->thread = std::thread(WaitThreadProc, record);
    return record;
}

}  // namespace

CvxwExecutionThreadPool* CvxwExecutionThreadPool::GetPool()
{
    static CvxwExecutionThreadPool* pool = new CvxwExecutionThreadPool;
    return pool;
}

bool CvxwExecutionThreadPool::WaitForObjects(const HANDLE* handles, DWORD timeout, bool pumpAll)
{
    if (!handles)
        return false;
    bool result = false;
    WaitThread* record = TakeWaitThread();
    record->handles = handles;
    record->count = 2;
    record->timeout = timeout;
    record->result = &result;
    HANDLE completion = record->completion;
    SetEvent(record->wake);
    // The answer is only valid once the wait thread has signalled: a message wait that ends any
    // other way is followed by a plain wait for the completion.
    if (tqWaitWithMessageLoop(&completion, 1, INFINITE, pumpAll) != 0)
        WaitForSingleObject(completion, INFINITE);
    return result;
}
