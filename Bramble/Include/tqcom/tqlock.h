// The framework's locks: one small lock interface with a critical-section form and an event
// form, a scoped guard, the message-pumping wait that locks taken on a window thread use, and
// named shared memory.
#pragma once

#include <windows.h>
#include <tqcom/tqexport.h>

namespace Bramble {

// The lock interface. Only the event form reads the pump flag.
class VXW_INTERNAL CtqSyncObject {
public:
    CtqSyncObject() = default;
    virtual ~CtqSyncObject();
    CtqSyncObject(const CtqSyncObject&) = delete;
    CtqSyncObject& operator=(const CtqSyncObject&) = delete;

    // True when the lock was obtained within the time-out (milliseconds; INFINITE: no limit).
    virtual bool Lock(DWORD dwTimeout = INFINITE) = 0;
    virtual void Unlock() = 0;

    void SetPumpMessages(bool pump) { pumpMessages = pump; }

    bool pumpMessages = false;
};

// A critical section: re-entrant for the thread that holds it; Lock waits whatever the time-out
// and answers true. It never pumps messages.
class VXW_INTERNAL CtqCS : public CtqSyncObject {
public:
    CtqCS();
    ~CtqCS() override;
    bool Lock(DWORD dwTimeout = INFINITE) override;
    void Unlock() override;

private:
    CRITICAL_SECTION m_cs;
};

// An event. Used as a lock, an auto-reset event that starts signalled admits one holder at a
// time: Lock takes the signal, Unlock gives it back. Named, it serialises processes. A failed
// creation leaves a null handle, and every Lock answers false.
class VXW_INTERNAL CtqEvent : public CtqSyncObject {
public:
    explicit CtqEvent(LPCWSTR name = nullptr, bool initiallySignalled = false, bool manualReset = false);
    ~CtqEvent() override;
    bool Lock(DWORD dwTimeout = INFINITE) override;
    void Unlock() override;

    operator HANDLE() const { return m_hEvent; }

    HANDLE m_hEvent;
};

}  // namespace Bramble

// Takes a lock for the length of a scope. Code that unlocks before the end of the scope clears
// `held` (or calls Unlock), so that the destructor does not unlock again.
class VXW_INTERNAL CtqSingleLock {
public:
    explicit CtqSingleLock(Bramble::CtqSyncObject* object);
    explicit CtqSingleLock(Bramble::CtqSyncObject& object) : CtqSingleLock(&object) {}
    ~CtqSingleLock();
    CtqSingleLock(const CtqSingleLock&) = delete;
    CtqSingleLock& operator=(const CtqSingleLock&) = delete;

    void Unlock();

    Bramble::CtqSyncObject* m_pObject;
    bool held;
};

// Waits for any one of the handles for at most the time-out while dispatching the calling
// thread's harmless window messages (painting, timers, window management). User input, close
// requests, the quit request and the two host messages "TQ:VEX:CustomClose" and
// "TQ:VEX:RootDispatchMsg" are held back and posted again, in arrival order, when the wait ends;
// with the discard flag set, held-back input is dropped (client mouse input and the host messages
// are kept in both modes). A WM_CLOSE reaches its window at once as "TQ:VEX:CustomClose" (and
// again after the wait) unless input is discarded. After a second of waiting, input for the
// active window shows the busy cursor; the arrow comes back when the wait ends.
//
// Returns the index of the signalled handle (the lowest when several are), 0x80 + index for an
// abandoned mutex, or 0xFFFFFFFF when the time-out passed or a wait failed; never 0x102.
VXW_INTERNAL DWORD tqWaitWithMessageLoop(const HANDLE* handles, DWORD count, DWORD timeout, bool discardInput);
// The numbers of the wait's two host messages, registered by the library's start-up (0 before).
VXW_INTERNAL extern UINT g_tqCustomCloseMsg;    // "TQ:VEX:CustomClose"
VXW_INTERNAL extern UINT g_tqRootDispatchMsg;   // "TQ:VEX:RootDispatchMsg"
// The same with the discard flag set; both names are the one function.
VXW_INTERNAL DWORD tqWaitWithMessageLoopDiscardInput(const HANDLE* handles, DWORD count, DWORD timeout);
VXW_INTERNAL DWORD tqWaitWithMessageLoopPumpAll(const HANDLE* handles, DWORD count, DWORD timeout);

// A named shared block: the view and the mapping behind it.
struct tqSharedMemory {
    void* pView = nullptr;
    HANDLE hMapping = nullptr;
};

// Creates, or opens when it exists, the named page-file mapping of size + 8 bytes and maps all of
// it for writing; keeps view and mapping in the record and returns the view. Null (and an empty
// record) on failure, also for a size whose + 8 does not fit 32 bits.
VXW_INTERNAL void* tqCreateSharedMemory(LPCWSTR name, DWORD size, tqSharedMemory* record);
// Unmaps the view and closes the mapping; the record is empty afterwards.
VXW_INTERNAL void tqCloseSharedMemory(tqSharedMemory* record);
