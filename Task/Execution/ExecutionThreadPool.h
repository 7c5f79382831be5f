// The process-wide pool of threads the framework runs work on that must not run on the caller's
// thread: the runs of a task, task jobs (block, blocklet and code creation) under the caller's
// logical identity, asynchronous jobs of plug-ins and hosts, and the two-handle waits of threads
// that must keep their own message loop running. Finished threads stay idle for reuse; their
// number is never limited, so a job starts at once on an idle thread or a new one.
#pragma once

#include <cstdint>
#include <deque>
#include <set>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqexport.h>
#include <tqcom/tqlock.h>

class CvxwTaskJob;
class IvxwBlockEngine;

class VXW_INTERNAL CvxwExecutionThreadPool {
public:
    // What Execute answers once the pool is being destroyed: nothing is started.
    static constexpr HRESULT kShuttingDown = HRESULT_FROM_WIN32(1115);  // ERROR_SHUTDOWN_IN_PROGRESS

    // The one pool of the process, made on first use (under the pool's creation lock).
    static CvxwExecutionThreadPool* GetPool();
    // The task manager's final cleanup: waits for every running job and wait, ends the threads
    // and destroys the pool; a later GetPool makes a new one. Never from a pool thread.
    static void DestroyPool();
    // Whether the calling thread is one of the pool's.
    static bool IsPoolThread();

    virtual ~CvxwExecutionThreadPool();
    CvxwExecutionThreadPool(const CvxwExecutionThreadPool&) = delete;
    CvxwExecutionThreadPool& operator=(const CvxwExecutionThreadPool&) = delete;

    // Starts one kind of work on an idle or a new execute thread: an engine's run
    // (ThreadExecuteTask), a task job (PerformJob) or an asynchronous job (IvxwAsyncJob, with
    // IvxwAsyncJob2's repetition); exactly one of the three is given. The completion event (or
    // INVALID_HANDLE_VALUE for none) is reset now and signalled when the work has ended; the work
    // runs under the logical thread identity `logicalThread` when it is not 0. The pool lets go
    // of an asynchronous job before it signals the completion.
    // S_OK when the work was started. Otherwise nothing runs and the completion event is
    // signalled: E_INVALIDARG when not exactly one kind of work is given, E_OUTOFMEMORY when a
    // thread or an event cannot be made, kShuttingDown while the pool is destroyed.
    HRESULT Execute(IvxwBlockEngine* engine, CvxwTaskJob* taskJob, IUnknown* asyncJob,
                    HANDLE completion = INVALID_HANDLE_VALUE, uint32_t logicalThread = 0);

    // Waits for both handles at once (one wait for all) for at most timeout milliseconds
    // (INFINITE for no limit). The wait runs on a wait thread of the pool while the caller keeps
    // its window messages flowing: with pumpAll every message is dispatched, otherwise user input
    // is held back and posted again when the wait ends. True when both handles were signalled
    // before the time-out; false also when no wait thread can be had or the pool is destroyed.
    bool WaitForObjects(const HANDLE* handles, DWORD timeout, bool pumpAll);

private:
    struct ExecuteThread;
    struct WaitThread;
    struct ThreadStart;

    CvxwExecutionThreadPool() = default;

    static unsigned __stdcall ThreadStartProc(void* start);
    static unsigned __stdcall WaitThreadProc(void* record);
    void ExecuteThreadProc(ExecuteThread* record);
    // Runs the record's work on the calling pool thread; an asynchronous job that asks to repeat
    // comes back with one reference, and its delay.
    IUnknown* RunWork(ExecuteThread* record);
    WaitThread* TakeWaitThread();

    Bramble::CtqCS m_Lock;
    std::set<ExecuteThread*> m_IdleThreads;
    std::set<ExecuteThread*> m_InUseThreads;
    std::deque<WaitThread*> m_IdleWaitThreads;
    // Wait threads given to a caller and not yet back (a caller returns its record once it has
    // taken the completion): the destructor waits for them as for in-use execute threads.
    uint32_t m_BusyWaitThreads = 0;
    // Set by the destructor, under the same hold of the lock as its finding that nothing runs.
    bool m_ShuttingDown = false;
};
