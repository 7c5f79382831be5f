// The wait engine: one lock, one wait loop and one waiter protocol for every waitable object of
// the process (events, mutexes, semaphores, threads, the process) and for message-queue input.
//
// The engine lock guards the state of every process-local object, every waiter list and every
// message queue. Named objects keep their state in the shared arena (arena.h), guarded by the
// arena's lock, which is always taken after the engine lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <windows.h>

#include "../core/handletable.h"

namespace tqplat {

std::mutex& EngineLock();
using EngineGuard = std::unique_lock<std::mutex>;

// ---------------------------------------------------------------------------------------------
// The clock: the host's monotonic clock plus what tests moved it by. Wait deadlines are points on
// it; kForever is no deadline.

constexpr uint64_t kForever = UINT64_MAX;
uint64_t ClockNs();
// The deadline of a time-out given now (kForever for INFINITE).
uint64_t DeadlineAfter(DWORD milliseconds);
// What tests moved the clock forward by: a point on the clock less this is the host's
// monotonic clock (std::chrono::steady_clock).
uint64_t ClockAdvanceNs();
// The clock moved: the multimedia timer thread looks at its deadlines again.
void WakeTimerThread();

// ---------------------------------------------------------------------------------------------
// Waiters. A wait in progress registers one waiter on every object it waits for (and on its
// thread's queue); whoever changes what the wait could see notifies the waiter, under the engine
// lock, and the waiting thread evaluates again.

struct Waiter {
    std::condition_variable cv;
    bool notified = false;
    // A wait for any one object: a pulse of one of them ends it (see WaitableObject::Pulse).
    bool takesPulses = false;
    std::vector<const void*> pulsed;
    void Notify()
    {
        notified = true;
        cv.notify_one();
    }
};

class WaitableObject : public HandleObject {
public:
    explicit WaitableObject(HandleKind kind) : HandleObject(kind) {}

    // Under the engine lock and, for arena objects, the arena lock.
    virtual bool IsSignalledFor(DWORD threadId) const = 0;
    // Takes the signal for the thread (resets an auto-reset event, owns a mutex, counts a
    // semaphore down); true when the object was an abandoned mutex.
    virtual bool TakeFor(DWORD threadId) = 0;
    virtual bool InArena() const { return false; }
    // The thread ended: a mutex it owns becomes abandoned. Called without any lock held.
    virtual void OnOwnerThreadEnded(DWORD threadId) {}

    // Engine lock held.
    void AddWaiter(Waiter* w);
    void RemoveWaiter(Waiter* w);
    void WakeWaiters();
    // Ends the waits for any one object that wait for this one now, as if it had been signalled
    // for them, without it being signalled for anybody else: all of them, or the first one.
    void Pulse(bool onlyOne);

private:
    std::vector<Waiter*> m_Waiters;
};

// A change that waiters may see: wakes the object's own waiters and, for an arena object, every
// wait of this process on arena objects and the other processes. Engine lock held.
void ObjectChanged(WaitableObject& object);

// ---------------------------------------------------------------------------------------------
// The message queue as the engine sees it; the window area implements it.

class QueueWaitSource {
public:
    virtual ~QueueWaitSource() = default;
    // Engine lock held: whether queued input wakes a wait with this mask (QS_*) and these flags
    // (MWMO_INPUTAVAILABLE: any queued input, otherwise input that arrived since the last look).
    virtual bool HasWakeInput(DWORD mask, DWORD flags, uint64_t nowNs) = 0;
    // Engine lock held: when the next timer falls due, kForever when none runs.
    virtual uint64_t NextTimerNs() const = 0;

    // The owner thread's wait in progress, notified when input arrives. Engine lock held.
    Waiter* m_Waiter = nullptr;
};

struct WaitRequest {
    std::vector<std::shared_ptr<WaitableObject>> objects;
    bool waitAll = false;
    uint64_t deadlineNs = kForever;
    QueueWaitSource* queue = nullptr;
    DWORD wakeMask = 0;
    DWORD wakeFlags = 0;
};

// Resolves wait handles (the pseudo handles included); false with the last error set for a count
// out of range, a handle that is not waitable, or the same object twice in a wait-all.
bool ResolveWaitHandles(DWORD count, const HANDLE* handles, bool waitAll, DWORD maxCount,
                        std::vector<std::shared_ptr<WaitableObject>>* objects);

// Runs a wait without the engine lock held. WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i,
// WAIT_TIMEOUT, or WAIT_OBJECT_0 + count when the queue woke it.
DWORD EngineWait(const WaitRequest& desc);

// Wakes every wait in progress (the clock moved). Takes the engine lock.
void WakeAllWaiters();
// Engine lock held: wakes every wait of this process that includes arena objects.
void WakeSharedWaiters();
bool HaveSharedWaiters();

// ---------------------------------------------------------------------------------------------
// Threads.

class ThreadObject : public WaitableObject {
public:
    ThreadObject() : WaitableObject(HandleKind::Thread) {}
    bool IsSignalledFor(DWORD) const override { return m_Exited; }
    bool TakeFor(DWORD) override { return false; }

    // Engine lock.
    DWORD m_Tid = 0;
    bool m_Exited = false;
    DWORD m_ExitCode = STILL_ACTIVE;
    int m_Priority = THREAD_PRIORITY_NORMAL;
    DWORD m_Suspended = 0;
    std::condition_variable m_Changed;
};

// Work the window area does when a thread ends, before its mutexes are abandoned and its thread
// object is signalled.
class ThreadExitHook {
public:
    virtual ~ThreadExitHook() = default;
    virtual void OnThreadExit() = 0;
};

struct ThreadState {
    ThreadState() = default;
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;
    ~ThreadState();

    std::shared_ptr<ThreadObject> thread;                  // made on first need
    std::vector<std::shared_ptr<WaitableObject>> owned;    // mutexes this thread owns
    std::shared_ptr<ThreadExitHook> queue;                 // the thread's message queue
    DWORD exitCode = 0;
    bool exiting = false;
};

// The calling thread's state, made on first use.
ThreadState& CurrentThread();
// False while the calling thread's state is being torn down.
bool ThreadAlive();
// The calling thread's thread object (made on first need) and the process object.
std::shared_ptr<ThreadObject> CurrentThreadObject();
std::shared_ptr<WaitableObject> CurrentProcessObject();

inline HANDLE PseudoThreadHandle()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}
inline HANDLE PseudoProcessHandle()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

}  // namespace tqplat
