/*
 * Implements events, mutexes and semaphores together with the platform calls that create, open and
 * change them. Each object works through m_State, which points either to its own member or to an
 * entry in the shared arena, so the same methods serve unnamed and named objects. A state change
 * takes the engine lock, then the arena lock for arena objects; where waiters must learn of it,
 * they are told after the arena lock is released but with the engine lock still held. TakeFor
 * takes no lock and relies on its caller for both. Named objects come from OpenNamedObject, which
 * matches arena entries with objects of this process, and handles are given out last.
 */
#include "syncobjects.h"

#include <algorithm>
#include <unordered_map>

#include <windows.h>
#include <tq/processlock.h>
#include <tqsim/kernel.h>

namespace tqplat {

// ---------------------------------------------------------------------------------------------
// Events

EventObject::EventObject(bool manualReset, bool initialState) : WaitableObject(HandleKind::Event), m_State(&m_Own)
{
    // No lock is needed while the object is being built, as no other thread can reach it yet. A
    // takenBy of -1 means that no process slot has taken the event.
    m_Own.signalled = initialState ? 1 : 0;
    m_Own.manualReset = manualReset ? 1 : 0;
    m_Own.takenBy = -1;
}

// Only attaches to the entry. Writing the state here would reset an event that other processes may
// already be using; a new entry is filled by the init callback in NamedEvent.
EventObject::EventObject(int arenaIndex, uint32_t serial)
    : WaitableObject(HandleKind::Event), m_State(arena::Event(arenaIndex)), m_Arena(arenaIndex, serial)
{
}

// A manual-reset event stays signalled, so one Set lets every waiter through. An auto-reset event
// is cleared here, so one Set lets a single wait through. Events are never abandoned, hence the
// constant false.
bool EventObject::TakeFor(DWORD)
{
    if (!m_State->manualReset) {
        m_State->signalled = 0;
        // Recorded whether or not the event is marked yet: the mark may come after the take.
        if (InArena())
            m_State->takenBy = arena::MySlot();
    }
    return false;
}

// Limited to auto-reset arena events because those are the ones for which TakeFor records the
// taking process. The mark leaves takenBy alone, so a take that came before it still counts.
bool EventObject::MarkProcessLock()
{
    if (!InArena() || m_State->manualReset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    EngineGuard g(EngineLock());
    arena::Guard ag;
    m_State->processLock = 1;
    return true;
}

// Sets do not add up: setting an event that is already signalled changes nothing, and an
// auto-reset event still lets only one wait through. Clearing takenBy says that the lock, if the
// event is used as one, has been given back.
void EventObject::Set()
{
    EngineGuard g(EngineLock());
    {
        arena::Guard ag(InArena());
        m_State->signalled = 1;
        m_State->takenBy = -1;
    }
    ObjectChanged(*this);
}

// Waiters are not told, since clearing the signal cannot let any of them through.
void EventObject::Reset()
{
    EngineGuard g(EngineLock());
    arena::Guard ag(InArena());
    m_State->signalled = 0;
}

void EventObject::Pulse()
{
    EngineGuard g(EngineLock());
    bool manualReset;
    {
        arena::Guard ag(InArena());
        manualReset = m_State->manualReset != 0;
        // The event ends up unsignalled even if it was set before, so a wait that starts after the
        // pulse does not see it.
        m_State->signalled = 0;
    }
    // The qualified name reaches the base method, which this class's own Pulse hides. An
    // auto-reset event ends one wait, a manual-reset event all the current ones. The engine lock
    // is still held, as the base method requires.
    WaitableObject::Pulse(!manualReset);
}

// ---------------------------------------------------------------------------------------------
// Mutexes

MutexObject::MutexObject() : WaitableObject(HandleKind::Mutex), m_State(&m_Own)
{
    m_Own.ownerSlot = -1;
}

MutexObject::MutexObject(int arenaIndex, uint32_t serial)
    : WaitableObject(HandleKind::Mutex), m_State(arena::Mutex(arenaIndex)), m_Arena(arenaIndex, serial)
{
}

// Thread ids are enough within one process. For an arena mutex the process slot must match as
// well, so an equal thread id in another process does not count as ownership.
bool MutexObject::OwnedBy(DWORD threadId) const
{
    return m_State->ownerTid == threadId && (!InArena() || m_State->ownerSlot == arena::MySlot());
}

// The owner always gets through, so waiting again on a mutex it holds does not deadlock. An
// abandoned mutex has no owner and therefore counts as free.
bool MutexObject::IsSignalledFor(DWORD threadId) const
{
    return m_State->ownerTid == 0 || OwnedBy(threadId);
}

// The caller must have found the mutex signalled for this thread and must run on that thread,
// because ownership is recorded in CurrentThread(). A repeated take only raises the recursion
// count: three takes need three releases.
bool MutexObject::TakeFor(DWORD threadId)
{
    if (OwnedBy(threadId)) {
        ++m_State->recursion;
        return false;
    }
    // Read before it is cleared below, so only the first taker after the abandonment is told of
    // it.
    const bool abandoned = m_State->abandoned != 0;
    m_State->ownerTid = threadId;
    m_State->ownerSlot = InArena() ? arena::MySlot() : -1;
    m_State->recursion = 1;
    m_State->abandoned = 0;
    // This reference keeps an owned mutex alive even when its last handle is closed. It is added
    // on the first take only, to match the single removal in Release.
    CurrentThread().owned.push_back(shared_from_this());
    return abandoned;
}

bool MutexObject::Release()
{
    const DWORD me = GetCurrentThreadId();
    EngineGuard g(EngineLock());
    {
        arena::Guard ag(InArena());
        if (!OwnedBy(me))
            return false;
        // With a recursion of 3 this leaves 2 and the thread still owns the mutex, so the owned
        // list stays as it is and no waiter is woken.
        if (--m_State->recursion > 0)
            return true;
        m_State->ownerTid = 0;
        m_State->ownerSlot = -1;
    }
    auto& owned = CurrentThread().owned;
    auto it = std::find_if(owned.begin(), owned.end(), [this](const auto& o) { return o.get() == this; });
    std::shared_ptr<WaitableObject> keep;
    if (it != owned.end()) {
        // Moved out first, so that erase does not drop the reference while the engine lock is
        // held.
        keep = std::move(*it);
        owned.erase(it);
    }
    ObjectChanged(*this);
    g.unlock();  // the last reference may go here; an arena object's release takes the arena lock
    keep.reset();
    return true;
}

// Takes both locks itself, so the caller must hold neither. If the thread no longer owns the mutex
// nothing changes. Otherwise ownership ends at once, whatever the recursion depth, and the next
// TakeFor reports the abandonment.
void MutexObject::OnOwnerThreadEnded(DWORD threadId)
{
    EngineGuard g(EngineLock());
    {
        arena::Guard ag(InArena());
        if (!OwnedBy(threadId))
            return;
        m_State->ownerTid = 0;
        m_State->ownerSlot = -1;
        m_State->recursion = 0;
        m_State->abandoned = 1;
    }
    ObjectChanged(*this);
}

// ---------------------------------------------------------------------------------------------
// Semaphores

SemaphoreObject::SemaphoreObject(LONG initial, LONG maximum) : WaitableObject(HandleKind::Semaphore), m_State(&m_Own)
{
    // Stored unchecked; CreateSemaphoreW has already made sure that 0 <= initial <= maximum and
    // that maximum is positive.
    m_Own.count = initial;
    m_Own.maximum = maximum;
}

SemaphoreObject::SemaphoreObject(int arenaIndex, uint32_t serial)
    : WaitableObject(HandleKind::Semaphore), m_State(arena::Semaphore(arenaIndex)), m_Arena(arenaIndex, serial)
{
}

// Does not check for zero: the caller must have found the semaphore signalled under the same
// locks, or the count would go negative.
bool SemaphoreObject::TakeFor(DWORD)
{
    --m_State->count;
    return false;
}

bool SemaphoreObject::Release(LONG count, LONG* previous)
{
    if (count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    EngineGuard g(EngineLock());
    {
        arena::Guard ag(InArena());
        // Compares with the room left instead of adding, so a large count cannot overflow. With a
        // maximum of 10 and a count of 8, releasing 3 fails and changes nothing, while releasing 2
        // gives 10. *previous is written only on success.
        if (count > m_State->maximum - m_State->count) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return false;
        }
        if (previous)
            *previous = m_State->count;
        m_State->count += count;
    }
    ObjectChanged(*this);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Named objects

std::shared_ptr<HandleObject> OpenNamedObject(arena::Kind kind, tq::wstring_view name, bool create,
                                              const std::function<void(int index)>& init,
                                              const std::function<std::shared_ptr<HandleObject>(int index, uint32_t serial)>& make,
                                              bool* existed)
{
    // The cache lock is taken before the arena lock, and both are held to the end. The callbacks
    // run under them, so neither may open another named object: the cache lock is not recursive
    // and would deadlock. Holding the arena lock also means no other process sees an entry before
    // init has filled it.
    DWORD error = ERROR_SUCCESS;
    if (!arena::Available(&error)) {
        SetLastError(error);
        return nullptr;
    }
    if (name.size() > static_cast<size_t>(arena::kMaxName)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    // One local object per named object and process: its waiters are the process's waiters.
    static std::mutex* cacheLock = new std::mutex;
    // Maps an arena index to the entry's serial and its local object. The pointer is weak so that
    // the cache does not keep an object alive after its handles and other holders are gone.
    static auto* cache = new std::unordered_map<int, std::pair<uint32_t, std::weak_ptr<HandleObject>>>;
    std::shared_ptr<HandleObject> object;
    std::lock_guard<std::mutex> cg(*cacheLock);
    arena::Guard ag;
    // A name that only ended processes held is gone, as their handles are.
    arena::SweepUnderGuard();
    arena::Kind found = arena::Kind::Free;
    int index = arena::Find(name, &found);
    if (index >= 0) {
        // All kinds share one set of names: asking for a mutex under the name of an event fails
        // instead of creating a second object.
        if (found != kind) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        *existed = true;
        const uint32_t serial = arena::Serial(index);
        auto it = cache->find(index);
        // An index can be used again for another entry, and the serial tells them apart. If index
        // 5 was cached with serial 1 and now has serial 2, the old object is ignored and a new one
        // is made.
        if (it != cache->end() && it->second.first == serial)
            object = it->second.second.lock();
        if (!object) {
            object = make(index, serial);
            if (!object)
                return nullptr;
            // Counted once per local object, not per open: a cache hit skips this. It comes after
            // make, so a failed make leaves no count behind.
            arena::AddOpen(index);
        }
    } else {
        if (!create) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        index = arena::Create(kind, name);
        if (index < 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        *existed = false;
        // Must come before make, which may read the state, as the mapping callback does for its
        // size.
        init(index);
        object = make(index, arena::Serial(index));
        if (!object) {
            // Gives back the hold that came with creating the entry, which is why this branch has
            // no AddOpen.
            arena::DropOpen(index, arena::Serial(index));
            return nullptr;
        }
    }
    (*cache)[index] = {arena::Serial(index), object};
    return object;
}

// Takes over the caller's reference, so if no handle can be had that reference is gone on return.
// A handle value of 0 stands for failure.
HANDLE NewHandle(std::shared_ptr<HandleObject> object)
{
    const uint32_t value = InsertHandle(std::move(object));
    if (!value) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return ToHandle(value);
}

}  // namespace tqplat

// ---------------------------------------------------------------------------------------------
// The platform functions

using tqplat::arena::Kind;

namespace {

// Yields null, with ERROR_INVALID_HANDLE set, both for an unknown handle and for one of another
// kind. The returned reference keeps the object alive for the whole call, even if another thread
// closes the handle meanwhile.
template <class T>
std::shared_ptr<T> Lookup(HANDLE h, tqplat::HandleKind kind)
{
    auto object = std::dynamic_pointer_cast<T>(tqplat::LookupHandle(tqplat::HandleValue(h)));
    if (!object || object->Kind() != kind)
        SetLastError(ERROR_INVALID_HANDLE);
    return object && object->Kind() == kind ? object : nullptr;
}

// The handle of a newly made or opened object, with the last error the platform leaves.
HANDLE Publish(std::shared_ptr<tqplat::HandleObject> object, bool existed)
{
    // The last error was set by whoever failed to make the object and is left untouched.
    if (!object)
        return nullptr;
    HANDLE h = tqplat::NewHandle(std::move(object));
    if (h)
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

bool Named(LPCWSTR name)
{
    return name && *name;
}

// The reset mode and initial state matter only when the name is new; an existing event keeps its
// own.
std::shared_ptr<tqplat::HandleObject> NamedEvent(LPCWSTR name, bool create, bool manualReset, bool initialState, bool* existed)
{
    return tqplat::OpenNamedObject(
        Kind::Event, name, create,
        [&](int index) {
            tqplat::arena::EventState* s = tqplat::arena::Event(index);
            s->signalled = initialState ? 1 : 0;
            s->manualReset = manualReset ? 1 : 0;
            // Only the framework's mark makes it a lock that a holder gives back when it ends.
            s->processLock = 0;
            s->takenBy = -1;
        },
        [](int index, uint32_t serial) { return std::make_shared<tqplat::EventObject>(index, serial); }, existed);
}

// Initial ownership is not written here. CreateMutexW takes it through TakeFor, because it must
// also enter the thread's list of owned mutexes.
std::shared_ptr<tqplat::HandleObject> NamedMutex(LPCWSTR name, bool create, bool* existed)
{
    return tqplat::OpenNamedObject(
        Kind::Mutex, name, create, [](int) {},
        [](int index, uint32_t serial) { return std::make_shared<tqplat::MutexObject>(index, serial); }, existed);
}

std::shared_ptr<tqplat::HandleObject> NamedSemaphore(LPCWSTR name, bool create, LONG initial, LONG maximum, bool* existed)
{
    return tqplat::OpenNamedObject(
        Kind::Semaphore, name, create,
        [&](int index) {
            tqplat::arena::SemaphoreState* s = tqplat::arena::Semaphore(index);
            s->count = initial;
            s->maximum = maximum;
        },
        [](int index, uint32_t serial) { return std::make_shared<tqplat::SemaphoreObject>(index, serial); }, existed);
}

}  // namespace

namespace {

// Test control: events the calling thread is still to fail to create (tqsim::FailNextEventCreations).
thread_local unsigned t_FailEventCreations = 0;

}  // namespace

// Replaces the remaining number rather than adding to it, for the calling thread only; 0 switches
// the failures off. After a call with 2, this thread's next two creations fail and the third goes
// ahead.
void tqsim::FailNextEventCreations(unsigned count)
{
    t_FailEventCreations = count;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    // Checked before the name is looked at, so opening an existing event through CreateEventW
    // fails too. CreateEventExW passes through here; OpenEventW does not.
    if (t_FailEventCreations != 0) {
        --t_FailEventCreations;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bool existed = false;
    std::shared_ptr<tqplat::HandleObject> object;
    if (Named(name))
        object = NamedEvent(name, true, manualReset != FALSE, initialState != FALSE, &existed);
    else
        object = std::make_shared<tqplat::EventObject>(manualReset != FALSE, initialState != FALSE);
    return Publish(std::move(object), existed);
}

HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES sa, LPCWSTR name, DWORD flags, DWORD)
{
    return CreateEventW(sa, (flags & CREATE_EVENT_MANUAL_RESET) != 0, (flags & CREATE_EVENT_INITIAL_SET) != 0, name);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name)
{
    if (!Named(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    // An open that succeeds has by definition found an existing object, so existed is not passed
    // on and the last error becomes ERROR_SUCCESS.
    return Publish(NamedEvent(name, false, false, false, &existed), false);
}

BOOL SetEvent(HANDLE event)
{
    auto e = Lookup<tqplat::EventObject>(event, tqplat::HandleKind::Event);
    if (!e)
        return FALSE;
    e->Set();
    return TRUE;
}

BOOL tqMarkProcessLock(HANDLE event)
{
    auto e = Lookup<tqplat::EventObject>(event, tqplat::HandleKind::Event);
    if (!e)
        return FALSE;
    if (!e->MarkProcessLock())
        return FALSE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL PulseEvent(HANDLE event)
{
    auto e = Lookup<tqplat::EventObject>(event, tqplat::HandleKind::Event);
    if (!e)
        return FALSE;
    e->Pulse();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    auto e = Lookup<tqplat::EventObject>(event, tqplat::HandleKind::Event);
    if (!e)
        return FALSE;
    e->Reset();
    return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    bool existed = false;
    std::shared_ptr<tqplat::HandleObject> object;
    if (Named(name))
        object = NamedMutex(name, true, &existed);
    else
        object = std::make_shared<tqplat::MutexObject>();
    // Tested before the ownership step, which uses the object; the same test in Publish would come
    // too late.
    if (!object)
        return nullptr;
    // Only the creator takes initial ownership; opening an existing mutex leaves it as it is.
    if (initialOwner && !existed) {
        auto mutex = std::static_pointer_cast<tqplat::MutexObject>(object);
        // TakeFor expects its caller to hold both locks, in this order. Ownership is taken before
        // the handle exists, so no one can use the handle of a mutex that is not owned yet.
        tqplat::EngineGuard g(tqplat::EngineLock());
        tqplat::arena::Guard ag(mutex->InArena());
        mutex->TakeFor(GetCurrentThreadId());
    }
    return Publish(std::move(object), existed);
}

HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES sa, LPCWSTR name, DWORD flags, DWORD)
{
    return CreateMutexW(sa, (flags & CREATE_MUTEX_INITIAL_OWNER) != 0, name);
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name)
{
    if (!Named(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    return Publish(NamedMutex(name, false, &existed), false);
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto m = Lookup<tqplat::MutexObject>(mutex, tqplat::HandleKind::Mutex);
    if (!m)
        return FALSE;
    // Release sets no last error itself; not being the owner is its only reason to fail, so the
    // error can be set here.
    if (!m->Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name)
{
    // Applies to named semaphores as well, before it is known whether the name exists, so bad
    // counts fail even when an existing semaphore would have ignored them.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    std::shared_ptr<tqplat::HandleObject> object;
    if (Named(name))
        object = NamedSemaphore(name, true, initialCount, maximumCount, &existed);
    else
        object = std::make_shared<tqplat::SemaphoreObject>(initialCount, maximumCount);
    return Publish(std::move(object), existed);
}

HANDLE CreateSemaphoreExW(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount, LPCWSTR name, DWORD, DWORD)
{
    return CreateSemaphoreW(sa, initialCount, maximumCount, name);
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name)
{
    if (!Named(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    // The counts 0 and 1 are only fillers: with create false the init callback that would store
    // them does not run.
    return Publish(NamedSemaphore(name, false, 0, 1, &existed), false);
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount)
{
    auto s = Lookup<tqplat::SemaphoreObject>(semaphore, tqplat::HandleKind::Semaphore);
    if (!s)
        return FALSE;
    // Release has already set the last error for a bad count or for one above the maximum, so
    // nothing is added here.
    return s->Release(releaseCount, previousCount) ? TRUE : FALSE;
}
