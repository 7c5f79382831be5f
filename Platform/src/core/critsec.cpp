/*
 * Builds re-entrant critical sections on a plain pthread mutex kept inside the CRITICAL_SECTION
 * itself. The owner's thread id decides whether an enter only raises the recursion count or has to
 * take the mutex, and the mutex is released when the count returns to zero. Initialization must
 * come before any other call, deletion last.
 */
#include <pthread.h>

#include <new>

#include <winbase.h>

namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::HostLock), "host lock storage");

pthread_mutex_t* HostLock(LPCRITICAL_SECTION cs)
{
    return reinterpret_cast<pthread_mutex_t*>(cs->HostLock);
}

// The owner field is read by other threads to decide on re-entry, so it is accessed atomically.
DWORD Owner(LPCRITICAL_SECTION cs)
{
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(__atomic_load_n(&cs->OwningThread, __ATOMIC_ACQUIRE)));
}

void SetOwner(LPCRITICAL_SECTION cs, DWORD tid)
{
    __atomic_store_n(&cs->OwningThread, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(tid)), __ATOMIC_RELEASE);
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    cs->DebugInfo = nullptr;
    cs->LockCount = -1;
    cs->RecursionCount = 0;
    cs->OwningThread = nullptr;
    cs->LockSemaphore = nullptr;
    cs->SpinCount = 0;
    new (cs->HostLock) pthread_mutex_t;
    pthread_mutex_init(HostLock(cs), nullptr);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount)
{
    InitializeCriticalSection(cs);
    cs->SpinCount = spinCount;
    return TRUE;
}

BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spinCount, DWORD)
{
    return InitializeCriticalSectionAndSpinCount(cs, spinCount);
}

void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    const DWORD me = GetCurrentThreadId();
    // The mutex is not recursive, so a second lock by its owner must be caught here. Only the
    // thread itself stores its own id, so a match cannot be another thread's doing.
    if (Owner(cs) == me) {
        ++cs->RecursionCount;
        return;
    }
    pthread_mutex_lock(HostLock(cs));
    SetOwner(cs, me);
    cs->RecursionCount = 1;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    const DWORD me = GetCurrentThreadId();
    if (Owner(cs) == me) {
        ++cs->RecursionCount;
        return TRUE;
    }
    if (pthread_mutex_trylock(HostLock(cs)) != 0)
        return FALSE;
    SetOwner(cs, me);
    cs->RecursionCount = 1;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    // Leaving a section this thread does not own is a caller's fault; it must not release
    // another thread's hold.
    if (Owner(cs) != GetCurrentThreadId())
        return;
    // After two enters the first leave goes from 2 to 1 and keeps the mutex; the second reaches 0
    // and releases it.
    if (--cs->RecursionCount > 0)
        return;
    cs->RecursionCount = 0;
    // The owner is cleared while the mutex is still held; done later, it could wipe out the id of
    // the next owner.
    SetOwner(cs, 0);
    pthread_mutex_unlock(HostLock(cs));
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutex_destroy(HostLock(cs));
}
