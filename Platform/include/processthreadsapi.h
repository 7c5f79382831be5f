// Threads and processes: creation, exit codes, pseudo handles, handle duplication.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <synchapi.h>

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define THREAD_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFFFu)
#define PROCESS_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFFFu)

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

// A thread handle is signalled when the thread has ended, after the mutexes it held were
// abandoned and its windows destroyed. ExitThread ends the calling thread with the given code;
// the thread's C++ objects are unwound.
TQ_EXTERN_C TQPLAT_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                           LPVOID parameter, DWORD flags, LPDWORD threadId);
TQ_EXTERN_C TQPLAT_API void ExitThread(DWORD exitCode);
TQ_EXTERN_C TQPLAT_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
TQ_EXTERN_C TQPLAT_API DWORD ResumeThread(HANDLE thread);
TQ_EXTERN_C TQPLAT_API DWORD GetThreadId(HANDLE thread);
// A new handle to a living thread of this process, by its id; null with ERROR_INVALID_PARAMETER
// for an id that names no thread (never started, or already ended). Access rights are not checked.
TQ_EXTERN_C TQPLAT_API HANDLE OpenThread(DWORD access, BOOL inheritHandle, DWORD threadId);
// Priorities are recorded, not applied.
TQ_EXTERN_C TQPLAT_API BOOL SetThreadPriority(HANDLE thread, int priority);
TQ_EXTERN_C TQPLAT_API int GetThreadPriority(HANDLE thread);
TQ_EXTERN_C TQPLAT_API BOOL SwitchToThread(void);

// Pseudo handles of the calling thread and process: valid only in the calling thread, never
// closed; DuplicateHandle turns them into real handles.
TQ_EXTERN_C TQPLAT_API HANDLE GetCurrentThread(void);
TQ_EXTERN_C TQPLAT_API HANDLE GetCurrentProcess(void);
TQ_EXTERN_C TQPLAT_API DWORD GetProcessId(HANDLE process);
TQ_EXTERN_C TQPLAT_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Ends the current process at once (no unwinding, no exit handlers); other processes have no
// handles here.
TQ_EXTERN_C TQPLAT_API BOOL TerminateProcess(HANDLE process, UINT exitCode);

// Duplicates a kernel-object or file handle within this process (both process handles must name
// the calling process); the new handle names the same object.
TQ_EXTERN_C TQPLAT_API BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                                            DWORD access, BOOL inheritHandle, DWORD options);
