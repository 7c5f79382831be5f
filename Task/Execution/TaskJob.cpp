#include <Task/Execution/TaskJob.h>

#include <cstdint>

#include <tqcom/tqlock.h>

#include <Task/Execution/ExecutionThreadPool.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Model/Task.h>
#include <Utility/vxwDiagnostics.h>

HRESULT vxwRunTaskJob(CvxwTaskJob& job)
{
    VXW_ASSERT_EXPR(u"m_Task->IsLocked()", !job.m_Task || job.m_Task->IsLocked(), u"Task not locked.");
    uint32_t caller = 0;
    vxwGetCurrentThreadID(&caller);
    CvxwExecutionThreadPool* pool = CvxwExecutionThreadPool::GetPool();
    if (!pool)
        return E_UNEXPECTED;
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!done)
        return E_OUTOFMEMORY;
    const HRESULT started = pool->Execute(nullptr, &job, nullptr, done, caller);
    // The job lives in the caller's frame: the wait must not end before the pool thread is done
    // with it, so a message wait that ends any other way is followed by a plain one.
    if (SUCCEEDED(started) && tqWaitWithMessageLoopPumpAll(&done, 1, INFINITE) != 0)
        WaitForSingleObject(done, INFINITE);
    CloseHandle(done);
    return started;
}
