// The process-wide pool of threads the framework runs work on that must not run on the caller's
// thread. For now it offers only the two-handle wait of threads that must keep their own message
// loop running (the task modification lock's wait for the lock and the engine at once).
#pragma once

#include <windows.h>
#include <tqcom/tqexport.h>

class VXW_INTERNAL CvxwExecutionThreadPool {
public:
    // The one pool of the process, made on first use.
    static CvxwExecutionThreadPool* GetPool();

    virtual ~CvxwExecutionThreadPool() = default;

    // Waits for both handles at once (taken together, as one wait for all) for at most timeout
    // milliseconds (INFINITE for no limit). The wait runs on a thread of its own while the caller
    // keeps its window messages flowing: with pumpAll every message is dispatched, otherwise user
    // input is held back and posted again when the wait ends. True when both handles were
    // signalled before the time-out.
    bool WaitForObjects(const HANDLE* handles, DWORD timeout, bool pumpAll);

private:
    CvxwExecutionThreadPool() = default;
};
