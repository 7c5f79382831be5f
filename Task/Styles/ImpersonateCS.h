// A recursive lock that hands ownership to its waiting threads strictly in arrival order and
// knows its owner by thread identity: with logical identities on, a thread that acts for the
// owner (Task/Hosting/ThreadIdentity.h) counts as the owner and re-enters at once. A thread that
// has to wait keeps dispatching its window messages, so a user-interface thread stays responsive
// while it waits. The session manager serialises the lookup and creation of its items with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include <windows.h>
#include <tqcom/tqexport.h>
#include <tqcom/tqlock.h>

class VXW_INTERNAL CvxwImpersonateCS : public Bramble::CtqSyncObject {
public:
    // useLogicalThreadID: identities from vxwGetCurrentThreadID, otherwise the system's thread id.
    // keepInputWhileWaiting: user input that arrives during a wait is posted again when the wait
    // ends; otherwise it is discarded. Client-area mouse input is kept in both cases.
    CvxwImpersonateCS(bool useLogicalThreadID, bool keepInputWhileWaiting);
    // Only when no thread waits; queued entries are dropped without waking anyone.
    ~CvxwImpersonateCS() override;

    // The time-out is ignored: returns true once the caller owns the lock, waiting behind every
    // thread that arrived before it. False, at once and without queuing, only when the wake-up
    // event of a wait cannot be made.
    bool Lock(DWORD dwTimeout = INFINITE) override;
    // Releases one level of ownership. The last one hands the lock to the longest waiting
    // identity together with all its queued entries: a waiter that dispatched a message which
    // locked again holds one level per entry. An Unlock of a free lock is reported and changes
    // nothing. The caller is not checked otherwise.
    void Unlock() override;

    // The state at the moment of the call.
    uint32_t GetOwnerThreadID() const;  // 0 while free
    uint32_t GetLockCount() const;      // 0 while free
    size_t GetWaiterCount() const;

private:
    struct WaitEntry {
        uint32_t ThreadID;
        HANDLE Event;
    };

    uint32_t CallerID() const;

    uint8_t m_UseLogicalThreadID;
    uint8_t m_KeepInputWhileWaiting;
    uint32_t m_OwnerThreadID = 0;
    uint32_t m_LockCount = 0;
    // Guards the owner, the count and the queue; never held during a wait or a report.
    mutable Bramble::CtqCS m_CS;
    std::deque<WaitEntry> m_Waiters;  // oldest first
};
