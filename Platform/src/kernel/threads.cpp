// Threads: creation, exit codes, the end of a thread (its queue, its mutexes, its handle), the
// pseudo handles, handle duplication.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <unordered_map>

#include <windows.h>
#include <process.h>
#include <tqsim/kernel.h>

#include "engine.h"
#include "syncobjects.h"

namespace tqplat {

namespace {

// Stands for the calling process alone. Since it never reports itself signalled and never lets
// itself be taken, a wait on it cannot be satisfied by this object. CurrentProcessObject makes the
// one instance that IsCurrentProcess compares against.
class ProcessObject : public WaitableObject {
public:
    ProcessObject() : WaitableObject(HandleKind::Process) {}
    // The calling process runs while anything waits for it.
    bool IsSignalledFor(DWORD) const override { return false; }
    bool TakeFor(DWORD) override { return false; }
};

// A plain bool needs no destructor, so it stays readable while the thread's other thread-local
// objects are being destroyed. ThreadAlive can therefore answer without touching a ThreadState
// that may be gone.
thread_local bool t_Exiting = false;

// The living threads that have a thread object, by id, for OpenThread. Engine lock.
std::unordered_map<DWORD, std::weak_ptr<ThreadObject>>& LivingThreads()
{
    // Never freed: a thread that ends while static destructors run still erases its entry here.
    static auto* map = new std::unordered_map<DWORD, std::weak_ptr<ThreadObject>>;
    return *map;
}

// Carries the start function and thread object through the single pointer pthread_create passes
// on. ThreadMain owns it once the thread exists; if creation fails, StartThread still does.
struct StartBlock {
    std::function<DWORD()> start;
    std::shared_ptr<ThreadObject> thread;
};

void* ThreadMain(void* p)
{
    std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(p));
    // The first use in this thread constructs its ThreadState, whose destructor later does all the
    // work of ending the thread.
    ThreadState& state = CurrentThread();
    state.thread = block->thread;
    {
        EngineGuard g(EngineLock());
        // The id is published before the suspension wait below. StartThread waits for a nonzero
        // id, so a thread created suspended would otherwise block its creator until someone
        // resumed it, which nobody could do without the handle.
        block->thread->m_Tid = GetCurrentThreadId();
        LivingThreads()[block->thread->m_Tid] = block->thread;
        block->thread->m_Changed.notify_all();
        block->thread->m_Changed.wait(g, [&] { return block->thread->m_Suspended == 0; });
    }
    // Only the thread's own state gets the code here; ~ThreadState copies it to the shared object.
    // ExitThread writes the same field and does not come back to this line.
    state.exitCode = block->start();
    return nullptr;
}

// Test control: while set, no thread can be started (as when the system has no room for one).
std::atomic<bool> g_FailThreadCreation{false};

// Shared by CreateThread and _beginthreadex. The handle is reserved before the thread is created,
// so a full handle table fails with nothing running, and a failed pthread_create has only the
// block and the handle to undo.
HANDLE StartThread(SIZE_T stackSize, std::function<DWORD()> start, DWORD flags, DWORD* threadId)
{
    if (g_FailThreadCreation.load()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>();
    thread->m_Suspended = (flags & CREATE_SUSPENDED) ? 1 : 0;
    const uint32_t value = InsertHandle(thread);
    if (!value) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins these threads: their end is announced through the ThreadObject, and a detached
    // thread's resources are released by the system.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Zero keeps the default size of pthreads. Smaller requests are raised to 64 KiB: 4096 becomes
    // 65536, while 1048576 passes unchanged.
    if (stackSize) {
        const SIZE_T minimum = 64 * 1024;
        pthread_attr_setstacksize(&attr, stackSize < minimum ? minimum : stackSize);
    }
    auto* block = new StartBlock{std::move(start), thread};
    pthread_t id;
    const int rc = pthread_create(&id, &attr, ThreadMain, block);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete block;
        RemoveHandle(value);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        // The id is the new thread's own, known once it runs.
        EngineGuard g(EngineLock());
        // The thread may already have finished by now. Its id stays set and the local reference
        // keeps the object alive, so the wait still ends and the id can be read.
        thread->m_Changed.wait(g, [&] { return thread->m_Tid != 0; });
        if (threadId)
            *threadId = thread->m_Tid;
    }
    return ToHandle(value);
}

// The pseudo handle yields the caller's own object, created on demand. For other handles the cast
// turns both an unknown handle and an object of another kind into null, with ERROR_INVALID_HANDLE
// set.
std::shared_ptr<ThreadObject> ThreadOf(HANDLE h)
{
    if (h == PseudoThreadHandle())
        return CurrentThreadObject();
    auto object = std::dynamic_pointer_cast<ThreadObject>(LookupHandle(HandleValue(h)));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Comparing pointers is enough because the process has a single ProcessObject, so a real handle
// made by DuplicateHandle is recognised as well as the pseudo handle. Sets no last error; the
// callers do.
bool IsCurrentProcess(HANDLE h)
{
    return h == PseudoProcessHandle() || LookupHandle(HandleValue(h)) == CurrentProcessObject();
}

// A kind not listed, such as Module, is refused, so DuplicateHandle reports ERROR_INVALID_HANDLE
// for it.
bool Duplicable(HandleKind kind)
{
    switch (kind) {
    case HandleKind::Event:
    case HandleKind::Mutex:
    case HandleKind::Semaphore:
    case HandleKind::Thread:
    case HandleKind::Process:
    case HandleKind::FileMapping:
    case HandleKind::File:
    case HandleKind::Other:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Built on first use in each thread, including threads not started by StartThread; those also run
// ~ThreadState when they end.
ThreadState& CurrentThread()
{
    thread_local ThreadState state;
    return state;
}

bool ThreadAlive()
{
    return !t_Exiting;
}

// Runs on the ending thread itself, whether its start function returned or ExitThread was called.
ThreadState::~ThreadState()
{
    t_Exiting = true;
    // Code run by the steps below may still ask for the current thread object. This flag keeps
    // CurrentThreadObject from entering the ending thread in LivingThreads when it has to make
    // one.
    exiting = true;
    const DWORD tid = GetCurrentThreadId();
    // The thread's windows and queue go first, then its mutexes are abandoned, then waiters on the
    // thread learn that it ended: whoever sees the thread ended sees its mutexes abandoned.
    if (queue) {
        queue->OnThreadExit();
        queue.reset();
    }
    std::vector<std::shared_ptr<WaitableObject>> mutexes;
    {
        EngineGuard g(EngineLock());
        // The list is moved out under the lock so that the mutexes can be told of the thread's end
        // after the lock is released.
        mutexes.swap(owned);
    }
    for (auto& m : mutexes)
        m->OnOwnerThreadEnded(tid);
    mutexes.clear();
    if (thread) {
        EngineGuard g(EngineLock());
        LivingThreads().erase(tid);
        thread->m_Exited = true;
        // The exit code is stored before waiters are notified and under the same lock, so a waiter
        // that sees the thread ended reads its final code.
        thread->m_ExitCode = exitCode;
        ObjectChanged(*thread);
    }
}

// Gives a thread not started here its object the first time one is needed. It takes the engine
// lock itself, which is why OpenThread calls it outside its own guarded block.
std::shared_ptr<ThreadObject> CurrentThreadObject()
{
    ThreadState& state = CurrentThread();
    EngineGuard g(EngineLock());
    if (!state.thread) {
        state.thread = std::make_shared<ThreadObject>();
        state.thread->m_Tid = GetCurrentThreadId();
        if (!state.exiting)
            LivingThreads()[state.thread->m_Tid] = state.thread;
    }
    return state.thread;
}

std::shared_ptr<WaitableObject> CurrentProcessObject()
{
    static auto* process = new std::shared_ptr<WaitableObject>(std::make_shared<ProcessObject>());
    return *process;
}

}  // namespace tqplat

using tqplat::EngineGuard;
using tqplat::EngineLock;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId)
{
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return tqplat::StartThread(
        stackSize, [start, parameter] { return start(parameter); }, flags, threadId);
}

// The code must be stored first: pthread_exit runs the thread-local destructors, and ~ThreadState
// passes the stored value on.
void ExitThread(DWORD exitCode)
{
    tqplat::CurrentThread().exitCode = exitCode;
    // Unwinds the thread's stack, running its C++ destructors, then ends it.
    pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    auto t = tqplat::ThreadOf(thread);
    if (!t)
        return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    EngineGuard g(EngineLock());
    *exitCode = t->m_ExitCode;
    return TRUE;
}

// Returns the count before the call. For a thread created suspended the first call returns 1 and
// lets ThreadMain go on; a second returns 0 and changes nothing.
DWORD ResumeThread(HANDLE thread)
{
    auto t = tqplat::ThreadOf(thread);
    if (!t)
        return static_cast<DWORD>(-1);
    EngineGuard g(EngineLock());
    const DWORD previous = t->m_Suspended;
    if (t->m_Suspended > 0 && --t->m_Suspended == 0)
        t->m_Changed.notify_all();
    return previous;
}

DWORD GetThreadId(HANDLE thread)
{
    auto t = tqplat::ThreadOf(thread);
    if (!t)
        return 0;
    EngineGuard g(EngineLock());
    return t->m_Tid;
}

HANDLE OpenThread(DWORD, BOOL, DWORD threadId)
{
    // The caller's own thread always has its object; another thread is known once it has one (it
    // was started here, or it used a handle or wait of its own).
    std::shared_ptr<tqplat::ThreadObject> thread;
    // Once ~ThreadState has begun, the caller goes through the table like a stranger, so no new
    // object is made for a thread that is ending.
    if (threadId == GetCurrentThreadId() && tqplat::ThreadAlive()) {
        thread = tqplat::CurrentThreadObject();
    } else {
        EngineGuard g(EngineLock());
        const auto it = tqplat::LivingThreads().find(threadId);
        if (it != tqplat::LivingThreads().end())
            thread = it->second.lock();
    }
    if (!thread || threadId == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return tqplat::NewHandle(thread);
}

// Stores the value for GetThreadPriority to report; no scheduler call is made here.
BOOL SetThreadPriority(HANDLE thread, int priority)
{
    auto t = tqplat::ThreadOf(thread);
    if (!t)
        return FALSE;
    EngineGuard g(EngineLock());
    t->m_Priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE thread)
{
    auto t = tqplat::ThreadOf(thread);
    if (!t)
        return THREAD_PRIORITY_ERROR_RETURN;
    EngineGuard g(EngineLock());
    return t->m_Priority;
}

BOOL SwitchToThread(void)
{
    return sched_yield() == 0;
}

HANDLE GetCurrentThread(void)
{
    return tqplat::PseudoThreadHandle();
}

HANDLE GetCurrentProcess(void)
{
    return tqplat::PseudoProcessHandle();
}

DWORD GetProcessId(HANDLE process)
{
    if (!tqplat::IsCurrentProcess(process)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return GetCurrentProcessId();
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    if (!tqplat::IsCurrentProcess(process)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (exitCode)
        *exitCode = STILL_ACTIVE;
    return TRUE;
}

// _exit skips atexit handlers and static destructors. A parent waiting in the usual way sees only
// the low eight bits, so 256 reads as 0.
BOOL TerminateProcess(HANDLE process, UINT exitCode)
{
    if (!tqplat::IsCurrentProcess(process)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    _exit(static_cast<int>(exitCode));
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL, DWORD options)
{
    if (!tqplat::IsCurrentProcess(sourceProcess) || !tqplat::IsCurrentProcess(targetProcess)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::shared_ptr<tqplat::HandleObject> object;
    // Remembered because a pseudo handle has no table entry to close, even when
    // DUPLICATE_CLOSE_SOURCE is given.
    const bool pseudo = source == tqplat::PseudoThreadHandle() || source == tqplat::PseudoProcessHandle();
    if (source == tqplat::PseudoThreadHandle())
        object = tqplat::CurrentThreadObject();
    else if (source == tqplat::PseudoProcessHandle())
        object = tqplat::CurrentProcessObject();
    else
        object = tqplat::LookupHandle(tqplat::HandleValue(source));
    if (!object || !tqplat::Duplicable(object->Kind())) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    HANDLE copy = nullptr;
    // Without a target no copy is made, but the source can still be closed below.
    if (target) {
        copy = tqplat::NewHandle(object);
        if (!copy)
            return FALSE;
        *target = copy;
    }
    // Closed only after the copy exists, so the object stays referenced throughout and a failed
    // copy leaves the source open.
    if ((options & DUPLICATE_CLOSE_SOURCE) && !pseudo)
        CloseHandle(source);
    return TRUE;
}

// Reports failure as 0 with errno set: EINVAL for a missing start function, EAGAIN for whatever
// made StartThread fail.
uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*start)(void*), void* argument, unsigned flags, unsigned* threadId)
{
    if (!start) {
        errno = EINVAL;
        return 0;
    }
    DWORD id = 0;
    HANDLE h = tqplat::StartThread(
        stackSize, [start, argument] { return static_cast<DWORD>(start(argument)); }, flags, &id);
    if (!h) {
        errno = EAGAIN;
        return 0;
    }
    if (threadId)
        *threadId = id;
    return reinterpret_cast<uintptr_t>(h);
}

void _endthreadex(unsigned exitCode)
{
    ExitThread(exitCode);
}

void tqsim::FailThreadCreation(bool fail)
{
    tqplat::g_FailThreadCreation.store(fail);
}
