#include <Task/Execution/ExecutionThreadPool.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <tqcom/tqlock.h>

namespace {

// One wait of one caller. The caller keeps its own reference until the wait thread has signalled
// the completion, so nothing of a request outlives the frame it came from unseen, and no two
// callers ever share a completion event.
struct WaitRequest {
    HANDLE handles[2] = {nullptr, nullptr};
    DWORD timeout = 0;
    HANDLE completion = nullptr;
    bool result = false;
};

// The wait threads take requests from one queue; a thread is added whenever every thread is busy,
// so a wait never queues behind another wait.
struct WaitThreads {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::shared_ptr<WaitRequest>> queue;
    size_t idle = 0;
};

// Made on first use and kept for the process: the pool's final cleanup, which ends the threads,
// comes with the task manager.
WaitThreads& Threads()
{
    static auto* threads = new WaitThreads;
    return *threads;
}

void WaitThreadProc()
{
    WaitThreads& threads = Threads();
    for (;;) {
        std::shared_ptr<WaitRequest> request;
        {
            std::unique_lock<std::mutex> guard(threads.lock);
            ++threads.idle;
            threads.ready.wait(guard, [&] { return !threads.queue.empty(); });
            --threads.idle;
            request = std::move(threads.queue.front());
            threads.queue.pop_front();
        }
        const DWORD waited = WaitForMultipleObjects(2, request->handles, TRUE, request->timeout);
        request->result = waited < WAIT_OBJECT_0 + 2;
        SetEvent(request->completion);
    }
}

void Submit(std::shared_ptr<WaitRequest> request)
{
    WaitThreads& threads = Threads();
    bool spawn = false;
    {
        std::lock_guard<std::mutex> guard(threads.lock);
        threads.queue.push_back(std::move(request));
        spawn = threads.idle < threads.queue.size();
    }
    if (spawn)
        std::thread(WaitThreadProc).detach();
    threads.ready.notify_one();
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
    auto request = std::make_shared<WaitRequest>();
    request->handles[0] = handles[0];
    request->handles[1] = handles[1];
    request->timeout = timeout;
    request->completion = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!request->completion)
        return false;
    Submit(request);
    // The answer is only valid once the wait thread has signalled: a message wait that ends any
    // other way is followed by a plain wait for the completion.
    HANDLE completion = request->completion;
    if (tqWaitWithMessageLoop(&completion, 1, INFINITE, pumpAll) != 0)
        WaitForSingleObject(completion, INFINITE);
    CloseHandle(completion);
    return request->result;
}
