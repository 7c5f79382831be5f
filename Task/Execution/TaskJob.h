// A task job: work on a task that must run on a thread of the execution thread pool although the
// caller holds the task lock on its own thread (creating a block or a blocklet around a plug-in
// object: the plug-in makes its objects and windows on a thread that outlives the call). The job
// lives on the caller's stack; the caller waits for it with its window messages flowing, and the
// job runs under the caller's logical thread identity, so the task lock counts as held inside it.
#pragma once

#include <windows.h>
#include <tqcom/tqexport.h>

class CvxwTask;

class VXW_INTERNAL CvxwTaskJob {
public:
    explicit CvxwTaskJob(CvxwTask* task) : m_Task(task) {}
    virtual ~CvxwTaskJob() = default;
    CvxwTaskJob(const CvxwTaskJob&) = delete;
    CvxwTaskJob& operator=(const CvxwTaskJob&) = delete;

    // The job's work, on the pool thread. A job catches and reports its own failures.
    virtual void PerformJob() = 0;

    // The task the job works on; not referenced (the caller holds it).
    CvxwTask* m_Task;
};

// Runs the job on a pool thread and waits for it: asserts that the caller holds the job's task
// lock, hands the job to the pool with a new auto-reset completion event and the caller's logical
// thread identity, and waits without limit while dispatching every window message. S_OK once the
// job has run; when the event or the pool's thread cannot be had, the failure code, and the job
// never ran (its results keep their failure values).
VXW_INTERNAL HRESULT vxwRunTaskJob(CvxwTaskJob& job);
