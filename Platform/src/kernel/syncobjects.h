// Events, mutexes and semaphores. Each keeps its state record either in its own memory
// (unnamed) or in the shared arena (named); the wait engine sees both alike.
#pragma once

#include <memory>
#include <functional>
#include <optional>

#include "arena.h"
#include "engine.h"

namespace tqplat {

// A named object's place in the arena, for the local object that stands for it.
class ArenaBinding {
public:
    ArenaBinding() = default;
    ArenaBinding(int index, uint32_t serial) : m_Member(std::in_place, index, serial) {}
    bool Bound() const { return m_Member.has_value(); }
    int Index() const { return m_Member->Index(); }

private:
    std::optional<arena::Membership> m_Member;
};

class EventObject : public WaitableObject {
public:
    EventObject(bool manualReset, bool initialState);  // unnamed
    EventObject(int arenaIndex, uint32_t serial);       // named
    bool IsSignalledFor(DWORD) const override { return m_State->signalled != 0; }
    bool TakeFor(DWORD) override;
    bool InArena() const override { return m_Arena.Bound(); }

    // Take the engine lock themselves.
    void Set();
    void Reset();
    // Releases the threads waiting for it now (a manual-reset event) or one of them (auto-reset)
    // and leaves it reset. Only waits of this process see a pulse.
    void Pulse();
    // Marks a named auto-reset event as a process lock; false with the last error set otherwise.
    bool MarkProcessLock();

private:
    arena::EventState m_Own{};
    arena::EventState* m_State;
    ArenaBinding m_Arena;
};

class MutexObject : public WaitableObject, public std::enable_shared_from_this<MutexObject> {
public:
    MutexObject();
    MutexObject(int arenaIndex, uint32_t serial);
    bool IsSignalledFor(DWORD threadId) const override;
    bool TakeFor(DWORD threadId) override;
    bool InArena() const override { return m_Arena.Bound(); }
    void OnOwnerThreadEnded(DWORD threadId) override;

    // Takes the engine lock itself; false when the calling thread does not own the mutex.
    bool Release();

private:
    bool OwnedBy(DWORD threadId) const;
    arena::MutexState m_Own{};
    arena::MutexState* m_State;
    ArenaBinding m_Arena;
};

class SemaphoreObject : public WaitableObject {
public:
    SemaphoreObject(LONG initial, LONG maximum);
    SemaphoreObject(int arenaIndex, uint32_t serial);
    bool IsSignalledFor(DWORD) const override { return m_State->count > 0; }
    bool TakeFor(DWORD) override;
    bool InArena() const override { return m_Arena.Bound(); }

    // Takes the engine lock itself; the last error on failure.
    bool Release(LONG count, LONG* previous);

private:
    arena::SemaphoreState m_Own{};
    arena::SemaphoreState* m_State;
    ArenaBinding m_Arena;
};

// Opens or creates a named object in the arena and hands out the one local object that stands
// for it in this process. `init` fills the state of a new entry (arena guard held). Null with the
// last error set on failure; *existed tells whether the name was there.
std::shared_ptr<HandleObject> OpenNamedObject(arena::Kind kind, tq::wstring_view name, bool create,
                                              const std::function<void(int index)>& init,
                                              const std::function<std::shared_ptr<HandleObject>(int index, uint32_t serial)>& make,
                                              bool* existed);

// Inserts the object into the handle table; null with ERROR_NOT_ENOUGH_MEMORY when it is full.
HANDLE NewHandle(std::shared_ptr<HandleObject> object);

}  // namespace tqplat
