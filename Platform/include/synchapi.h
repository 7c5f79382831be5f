// Synchronisation: events, mutexes, semaphores, the wait functions, Sleep.
//
// Every waitable object goes through one wait engine: a wait-any answers the lowest index among
// the signalled handles, a wait-all takes all objects at once or none. Named events, mutexes and
// semaphores live in a namespace shared by every process of the same sandbox and user.
#pragma once

#include <windef.h>
#include <winerror.h>

#ifndef TQ_SECURITY_ATTRIBUTES_DEFINED
#define TQ_SECURITY_ATTRIBUTES_DEFINED
// Security descriptors are not modelled; the structure exists so that calls read as usual.
typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
#endif

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#endif
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3u)
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1u)
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3u)

#define CREATE_EVENT_MANUAL_RESET 0x00000001u
#define CREATE_EVENT_INITIAL_SET 0x00000002u
#define CREATE_MUTEX_INITIAL_OWNER 0x00000001u

// Creating an object under a name that exists opens it with its state kept; GetLastError then
// says ERROR_ALREADY_EXISTS (0 otherwise). A name taken by an object of another kind gives null
// and ERROR_INVALID_HANDLE. Names compare exactly.
TQ_EXTERN_C TQPLAT_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
TQ_EXTERN_C TQPLAT_API HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES sa, LPCWSTR name, DWORD flags, DWORD access);
TQ_EXTERN_C TQPLAT_API HANDLE OpenEventW(DWORD access, BOOL inheritHandle, LPCWSTR name);
TQ_EXTERN_C TQPLAT_API BOOL SetEvent(HANDLE event);
TQ_EXTERN_C TQPLAT_API BOOL ResetEvent(HANDLE event);
// Releases the threads of this process that wait for the event now (all of them for a
// manual-reset event, one for an auto-reset event) and leaves it reset.
TQ_EXTERN_C TQPLAT_API BOOL PulseEvent(HANDLE event);

// A mutex belongs to the thread that took it and may be taken again by it (each take needs its
// release). A mutex whose owner ends is abandoned: the next wait that takes it answers
// WAIT_ABANDONED_0 + index.
TQ_EXTERN_C TQPLAT_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name);
TQ_EXTERN_C TQPLAT_API HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES sa, LPCWSTR name, DWORD flags, DWORD access);
TQ_EXTERN_C TQPLAT_API HANDLE OpenMutexW(DWORD access, BOOL inheritHandle, LPCWSTR name);
TQ_EXTERN_C TQPLAT_API BOOL ReleaseMutex(HANDLE mutex);

TQ_EXTERN_C TQPLAT_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount, LPCWSTR name);
TQ_EXTERN_C TQPLAT_API HANDLE CreateSemaphoreExW(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount, LPCWSTR name,
                                                 DWORD flags, DWORD access);
TQ_EXTERN_C TQPLAT_API HANDLE OpenSemaphoreW(DWORD access, BOOL inheritHandle, LPCWSTR name);
TQ_EXTERN_C TQPLAT_API BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

// Results: WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT, or WAIT_FAILED with the reason in
// GetLastError (ERROR_INVALID_HANDLE for a handle that is not waitable). Time-outs run on the
// stand-in's clock, which tests can move forward.
TQ_EXTERN_C TQPLAT_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
TQ_EXTERN_C TQPLAT_API DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
TQ_EXTERN_C TQPLAT_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
TQ_EXTERN_C TQPLAT_API DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                                      BOOL alertable);

// Sleep(0) gives up the rest of the time slice; other values wait on the stand-in's clock.
TQ_EXTERN_C TQPLAT_API void Sleep(DWORD milliseconds);
TQ_EXTERN_C TQPLAT_API DWORD SleepEx(DWORD milliseconds, BOOL alertable);
