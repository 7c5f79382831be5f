// Kernel basics: interlocked operations, critical sections, thread and process ids, the last
// error, the debugger and the debug output, and the lstr string functions.
#pragma once

#include <windef.h>
#include <winerror.h>

// Interlocked operations are sequentially consistent and return the new value where the
// platform's do.
inline LONG InterlockedIncrement(LONG volatile* p) noexcept
{
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* p) noexcept
{
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* p, LONG v) noexcept
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) noexcept
{
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) noexcept
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline LONG InterlockedOr(LONG volatile* p, LONG v) noexcept
{
    return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedAnd(LONG volatile* p, LONG v) noexcept
{
    return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedIncrement64(LONGLONG volatile* p) noexcept
{
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedDecrement64(LONGLONG volatile* p) noexcept
{
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchange64(LONGLONG volatile* p, LONGLONG v) noexcept
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchangeAdd64(LONGLONG volatile* p, LONGLONG v) noexcept
{
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile* p, LONGLONG exchange, LONGLONG comparand) noexcept
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) noexcept
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) noexcept
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
// Unsigned counts (reference counts are ULONG) use the same operations.
inline ULONG InterlockedIncrement(ULONG volatile* p) noexcept
{
    return __atomic_add_fetch(p, 1u, __ATOMIC_SEQ_CST);
}
inline ULONG InterlockedDecrement(ULONG volatile* p) noexcept
{
    return __atomic_sub_fetch(p, 1u, __ATOMIC_SEQ_CST);
}

// A re-entrant critical section. The public fields keep the platform's meaning: the owner's
// thread id and the recursion count, readable by the owner.
typedef struct _RTL_CRITICAL_SECTION {
    void* DebugInfo;
    LONG LockCount;
    LONG RecursionCount;
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    ULONG_PTR SpinCount;
    alignas(8) unsigned char HostLock[48];
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION, RTL_CRITICAL_SECTION;

TQ_EXTERN_C TQPLAT_API void InitializeCriticalSection(LPCRITICAL_SECTION cs);
TQ_EXTERN_C TQPLAT_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
TQ_EXTERN_C TQPLAT_API BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spinCount, DWORD flags);
TQ_EXTERN_C TQPLAT_API void EnterCriticalSection(LPCRITICAL_SECTION cs);
TQ_EXTERN_C TQPLAT_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
TQ_EXTERN_C TQPLAT_API void LeaveCriticalSection(LPCRITICAL_SECTION cs);
TQ_EXTERN_C TQPLAT_API void DeleteCriticalSection(LPCRITICAL_SECTION cs);

TQ_EXTERN_C TQPLAT_API DWORD GetCurrentThreadId(void);
TQ_EXTERN_C TQPLAT_API DWORD GetCurrentProcessId(void);

TQ_EXTERN_C TQPLAT_API DWORD GetLastError(void);
TQ_EXTERN_C TQPLAT_API void SetLastError(DWORD error);

// DebugBreak breaks only while a debugger is attached; otherwise it does nothing.
TQ_EXTERN_C TQPLAT_API BOOL IsDebuggerPresent(void);
TQ_EXTERN_C TQPLAT_API void DebugBreak(void);
TQ_EXTERN_C TQPLAT_API void OutputDebugStringW(LPCWSTR text);
TQ_EXTERN_C TQPLAT_API void OutputDebugStringA(LPCSTR text);

TQ_EXTERN_C TQPLAT_API int lstrlenW(LPCWSTR s);
TQ_EXTERN_C TQPLAT_API int lstrlenA(LPCSTR s);
TQ_EXTERN_C TQPLAT_API LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
TQ_EXTERN_C TQPLAT_API LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max);
TQ_EXTERN_C TQPLAT_API LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
TQ_EXTERN_C TQPLAT_API int lstrcmpW(LPCWSTR a, LPCWSTR b);
TQ_EXTERN_C TQPLAT_API int lstrcmpiW(LPCWSTR a, LPCWSTR b);

// Closes a handle of a kernel object or file; the object lives on while other handles to it
// remain. FALSE with ERROR_INVALID_HANDLE for a closed, unknown or non-kernel handle.
TQ_EXTERN_C TQPLAT_API BOOL CloseHandle(HANDLE h);
