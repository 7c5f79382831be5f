/*
 * Blocks threads on kernel objects, message queues and plain deadlines, all through one loop,
 * EngineWait. The Win32 wait functions and sleeps turn their arguments into a WaitRequest; the
 * loop tries to take the objects, then sleeps on the thread's own Waiter until something notifies
 * it or time runs out. A notification hands nothing over: the woken thread tries again under the
 * engine lock, which guards the waiter lists here and in the objects. Arena objects add the arena
 * guard, always taken after the engine lock, and a wake-up for other processes.
 */
#include "engine.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>

#include <tqsim/kernel.h>

#include "arena.h"

namespace tqplat {

namespace {

// Guarded by the engine lock. The Waiter pointers refer to locals of EngineWait, so each must
// leave these lists before that call returns.
struct EngineState {
    std::vector<Waiter*> all;     // every wait in progress
    std::vector<Waiter*> shared;  // the waits that include arena objects
    // Keyed by thread id; an entry exists only while that thread sleeps inside EngineWait.
    std::unordered_map<DWORD, int> blocked;
    std::condition_variable blockedChanged;
};

EngineState& State()
{
    static EngineState* s = new EngineState;  // used by threads that end after static destruction
    return *s;
}

void Erase(std::vector<Waiter*>& list, Waiter* w)
{
    // Removes one occurrence, filling the gap with the last element, so order is not kept. A
    // wait-any that names an object twice is added twice and needs both removals.
    auto it = std::find(list.begin(), list.end(), w);
    if (it != list.end()) {
        *it = list.back();
        list.pop_back();
    }
}

// Engine lock held. Takes what the wait asks for when it can have it.
bool TryTake(const WaitRequest& desc, DWORD tid, bool arenaObjects, const Waiter& w, DWORD* result)
{
    // Held across test and take, so no other process can take an arena object in between.
    arena::Guard ag(arenaObjects);
    const size_t n = desc.objects.size();
    if (!desc.waitAll) {
        for (size_t i = 0; i < n; ++i) {
            // A pulse has already chosen this wait, so it succeeds without TakeFor, even if the
            // object is no longer signalled.
            if (std::find(w.pulsed.begin(), w.pulsed.end(), desc.objects[i].get()) != w.pulsed.end()) {
                *result = WAIT_OBJECT_0 + static_cast<DWORD>(i);
                return true;
            }
            if (desc.objects[i]->IsSignalledFor(tid)) {
                // The lowest ready index wins; an abandoned mutex at index 2 yields
                // WAIT_ABANDONED_0 + 2.
                const bool abandoned = desc.objects[i]->TakeFor(tid);
                *result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
                return true;
            }
        }
        return false;
    }
    // Without this, an empty wait-all would pass the test below and succeed at once.
    if (n == 0)
        return false;
    for (const auto& object : desc.objects)
        if (!object->IsSignalledFor(tid))
            return false;
    // All at once, under the one lock: no other wait sees a part of them taken.
    DWORD abandoned = WAIT_FAILED;
    // TakeFor stands first in the condition so that every object is taken, even after an abandoned
    // one is found; the first such index is reported.
    for (size_t i = 0; i < n; ++i)
        if (desc.objects[i]->TakeFor(tid) && abandoned == WAIT_FAILED)
            abandoned = static_cast<DWORD>(i);
    *result = abandoned == WAIT_FAILED ? WAIT_OBJECT_0 : WAIT_ABANDONED_0 + abandoned;
    return true;
}

}  // namespace

std::mutex& EngineLock()
{
    static std::mutex* lock = new std::mutex;  // used by threads that end after static destruction
    return *lock;
}

void WaitableObject::AddWaiter(Waiter* w)
{
    m_Waiters.push_back(w);
}

void WaitableObject::RemoveWaiter(Waiter* w)
{
    Erase(m_Waiters, w);
}

void WaitableObject::WakeWaiters()
{
    for (Waiter* w : m_Waiters)
        w->Notify();
}

void WaitableObject::Pulse(bool onlyOne)
{
    // Wait-all requests are skipped, and with no eligible waiter the pulse leaves no trace.
    for (Waiter* w : m_Waiters) {
        // A wait already ended by a pulse leaves the next pulse to another.
        if (!w->takesPulses || !w->pulsed.empty())
            continue;
        w->pulsed.push_back(this);
        w->Notify();
        if (onlyOne)
            return;
    }
}

void ObjectChanged(WaitableObject& object)
{
    object.WakeWaiters();
    if (object.InArena()) {
        // Waits on arena objects may be registered with a different object, so all of them check
        // again.
        WakeSharedWaiters();
        arena::Publish();
    }
}

void WakeAllWaiters()
{
    // Takes the engine lock itself, so a caller must not hold it; WakeSharedWaiters below expects
    // it held.
    EngineGuard g(EngineLock());
    for (Waiter* w : State().all)
        w->Notify();
}

void WakeSharedWaiters()
{
    for (Waiter* w : State().shared)
        w->Notify();
}

bool HaveSharedWaiters()
{
    return !State().shared.empty();
}

bool ResolveWaitHandles(DWORD count, const HANDLE* handles, bool waitAll, DWORD maxCount,
                        std::vector<std::shared_ptr<WaitableObject>>* objects)
{
    if (count > maxCount || (count > 0 && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    objects->clear();
    objects->reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<WaitableObject> object;
        if (handles[i] == PseudoThreadHandle())
            object = CurrentThreadObject();
        else if (handles[i] == PseudoProcessHandle())
            object = CurrentProcessObject();
        else
            object = std::dynamic_pointer_cast<WaitableObject>(LookupHandle(HandleValue(handles[i])));
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        // Duplicates are refused only for wait-all.
        if (waitAll && std::find(objects->begin(), objects->end(), object) != objects->end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        // The shared pointer keeps the object alive for the whole wait.
        objects->push_back(std::move(object));
    }
    return true;
}

DWORD EngineWait(const WaitRequest& desc)
{
    const DWORD tid = GetCurrentThreadId();
    const bool arenaObjects =
        std::any_of(desc.objects.begin(), desc.objects.end(), [](const auto& o) { return o->InArena(); });
    EngineState& st = State();
    EngineGuard g(EngineLock());
    Waiter w;
    w.takesPulses = !desc.waitAll;
    bool registered = false;
    bool swept = false;
    DWORD result;
    for (;;) {
        // Tried before the deadline check, so a zero timeout can still take a signalled object.
        if (TryTake(desc, tid, arenaObjects, w, &result))
            break;
        const uint64_t now = ClockNs();
        if (desc.queue && desc.queue->HasWakeInput(desc.wakeMask, desc.wakeFlags, now)) {
            // Queue input is reported one past the last object: with three objects, WAIT_OBJECT_0
            // + 3.
            result = WAIT_OBJECT_0 + static_cast<DWORD>(desc.objects.size());
            break;
        }
        if (now >= desc.deadlineNs) {
            result = WAIT_TIMEOUT;
            break;
        }
        // The lock stays held from the failed try until the condition variable releases it, so no
        // change slips by unnoticed.
        if (!registered) {
            for (const auto& object : desc.objects)
                object->AddWaiter(&w);
            if (desc.queue)
                desc.queue->m_Waiter = &w;
            st.all.push_back(&w);
            if (arenaObjects)
                st.shared.push_back(&w);
            registered = true;
        }
        if (arenaObjects && !swept) {
            // A holder that died while nobody waited is noticed before blocking.
            swept = true;
            arena::SweepDeadProcesses(true);
            continue;
        }
        uint64_t until = desc.deadlineNs;
        if (desc.queue && (desc.wakeMask & QS_TIMER))
            until = std::min(until, desc.queue->NextTimerNs());
        // Clearing loses nothing: a notification from the sweep above was followed by another try.
        w.notified = false;
        ++st.blocked[tid];
        st.blockedChanged.notify_all();
        if (until == kForever) {
            w.cv.wait(g, [&] { return w.notified; });
        } else {
            // The deadline is on the movable clock, so only the remaining span is carried over to
            // the steady clock. If the movable clock is advanced, AdvanceClock wakes this wait and
            // the span is computed again.
            const auto real = std::chrono::steady_clock::now() + std::chrono::nanoseconds(until > now ? until - now : 0);
            w.cv.wait_until(g, real, [&] { return w.notified; });
        }
        if (--st.blocked[tid] == 0)
            st.blocked.erase(tid);
    }
    // A wait that ended on its first pass was never registered and has nothing to undo.
    if (registered) {
        for (const auto& object : desc.objects)
            object->RemoveWaiter(&w);
        if (desc.queue && desc.queue->m_Waiter == &w)
            desc.queue->m_Waiter = nullptr;
        Erase(st.all, &w);
        if (arenaObjects)
            Erase(st.shared, &w);
    }
    return result;
}

}  // namespace tqplat

// ---------------------------------------------------------------------------------------------
// The wait functions.

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL)
{
    tqplat::WaitRequest desc;
    if (count == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (!tqplat::ResolveWaitHandles(count, handles, waitAll != FALSE, MAXIMUM_WAIT_OBJECTS, &desc.objects))
        return WAIT_FAILED;
    desc.waitAll = waitAll != FALSE;
    desc.deadlineNs = tqplat::DeadlineAfter(milliseconds);
    return tqplat::EngineWait(desc);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return WaitForMultipleObjectsEx(count, handles, waitAll, milliseconds, FALSE);
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable)
{
    return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, alertable);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, FALSE);
}

DWORD SleepEx(DWORD milliseconds, BOOL)
{
    if (milliseconds == 0) {
        std::this_thread::yield();
        return 0;
    }
    tqplat::WaitRequest desc;
    desc.deadlineNs = tqplat::DeadlineAfter(milliseconds);
    // With no objects to take, the sleep ends by its deadline and so follows AdvanceClock.
    tqplat::EngineWait(desc);
    return 0;
}

void Sleep(DWORD milliseconds)
{
    SleepEx(milliseconds, FALSE);
}

namespace tqsim {

bool WaitUntilThreadBlocks(DWORD threadId, DWORD milliseconds)
{
    auto& st = tqplat::State();
    tqplat::EngineGuard g(tqplat::EngineLock());
    // True at once if the thread is already blocked, false on timeout. The timeout runs in real
    // time, and waiting releases the engine lock so the other thread can get to its wait.
    return st.blockedChanged.wait_for(g, std::chrono::milliseconds(milliseconds),
                                      [&] { return st.blocked.count(threadId) != 0; });
}

}  // namespace tqsim
