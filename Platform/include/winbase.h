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

// ---------------------------------------------------------------------------------------------
// Local memory and message formatting.

#include <cstdarg>

// Local memory is fixed memory of the process heap: the handle is the address. Movable local
// memory does not exist (LMEM_MOVEABLE fails with ERROR_INVALID_PARAMETER).
#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

TQ_EXTERN_C TQPLAT_API HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
// Null on success (also for null); the block itself, with ERROR_INVALID_HANDLE, when it is not one.
TQ_EXTERN_C TQPLAT_API HLOCAL LocalFree(HLOCAL hMem);

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu

// Formats a message text given as a string (FORMAT_MESSAGE_FROM_STRING) or the system's text of an
// error code (FORMAT_MESSAGE_FROM_SYSTEM: a small table of the codes the stand-in sets, each text
// ending in CR LF; another code, or a module's message table, is not found: ERROR_MR_MID_NOT_FOUND).
// Asked on the thread whose load just failed, while the code is still its last error, the system
// text carries the loader's own message before the line break: "The specified module could not be
// found. (libx.so: cannot open shared object file: No such file or directory)". Inserts %1..%99, each
// with an optional printf form between exclamation marks ("%1!d!", "%2!*s!"; "s" by default; a "*"
// takes the next insert's argument); the escapes %0 (end), %n (CR LF), %r, %t, %%, "% ", %. and %!.
// The arguments are integers or pointers: read from the va_list in insert order, or, with
// FORMAT_MESSAGE_ARGUMENT_ARRAY, taken from an array of DWORD_PTR that Arguments points to. Line
// widths (the low byte of the flags) are not supported (ERROR_INVALID_PARAMETER).
// Returns the length without the terminator; 0 on failure (ERROR_INSUFFICIENT_BUFFER when nSize
// units cannot hold the text and its terminator) and for an empty text. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer is an LPWSTR* that receives a LocalAlloc block of at
// least nSize units (null on failure and for an empty text), which the caller frees with LocalFree.
TQ_EXTERN_C TQPLAT_API DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                            LPWSTR lpBuffer, DWORD nSize, va_list* Arguments);
