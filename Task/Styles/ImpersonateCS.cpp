#include <Task/Styles/ImpersonateCS.h>

#include <Task/Hosting/ThreadIdentity.h>
#include <Utility/vxwDiagnostics.h>

CvxwImpersonateCS::CvxwImpersonateCS(bool useLogicalThreadID, bool keepInputWhileWaiting)
    : m_UseLogicalThreadID(useLogicalThreadID ? 1 : 0), m_KeepInputWhileWaiting(keepInputWhileWaiting ? 1 : 0)
{
}

CvxwImpersonateCS::~CvxwImpersonateCS()
{
    // The events belong to their waiters, who close them; there are none by now.
    m_Waiters.clear();
}

uint32_t CvxwImpersonateCS::CallerID() const
{
    if (!m_UseLogicalThreadID)
        return GetCurrentThreadId();
    uint32_t id = 0;
    vxwGetCurrentThreadID(&id);
    return id;
}

bool CvxwImpersonateCS::Lock(DWORD)
{
    // Taken once: an impersonation that starts or ends during the wait does not change whose
    // turn this is.
    const uint32_t id = CallerID();
    HANDLE wake = nullptr;
    {
        CtqSingleLock guard(m_CS);
        if (m_LockCount == 0) {
            m_OwnerThreadID = id;
            m_LockCount = 1;
            return true;
        }
        if (m_OwnerThreadID == id) {
            ++m_LockCount;
            return true;
        }
        // Without an event nothing could wake the caller: it is not queued, and the caller goes
        // without the lock rather than on unguarded.
        wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!wake)
            return false;
        m_Waiters.push_back(WaitEntry{id, wake});
    }
    const DWORD result = tqWaitWithMessageLoop(&wake, 1, INFINITE, m_KeepInputWhileWaiting == 0);
    VXW_ASSERT(result == 0, u"The wait for the lock ended without its wake-up event");
    CloseHandle(wake);
    // Unlock made the caller the owner before it signalled the event.
    return true;
}

void CvxwImpersonateCS::Unlock()
{
    {
        CtqSingleLock guard(m_CS);
        if (m_LockCount != 0) {
            if (--m_LockCount == 0) {
                if (m_Waiters.empty()) {
                    m_OwnerThreadID = 0;
                } else {
                    // A waiter that locks again from a message dispatched during its wait has a
                    // second entry further back, and its inner wait would never end if only the
                    // first were handed over. Every entry of that identity gets one level.
                    const uint32_t next = m_Waiters.front().ThreadID;
                    uint32_t handed = 0;
                    m_OwnerThreadID = next;
                    for (auto it = m_Waiters.begin(); it != m_Waiters.end();) {
                        if (it->ThreadID != next) {
                            ++it;
                            continue;
                        }
                        ++handed;
                        SetEvent(it->Event);
                        it = m_Waiters.erase(it);
                    }
                    m_LockCount = handed;
                }
            }
            return;
        }
    }
    // A free lock would otherwise count below zero and stay held for ever.
    VXW_FAILURE(u"Unlock of a lock that is not held");
}

uint32_t CvxwImpersonateCS::GetOwnerThreadID() const
{
    CtqSingleLock guard(m_CS);
    return m_OwnerThreadID;
}

uint32_t CvxwImpersonateCS::GetLockCount() const
{
    CtqSingleLock guard(m_CS);
    return m_LockCount;
}

size_t CvxwImpersonateCS::GetWaiterCount() const
{
    CtqSingleLock guard(m_CS);
    return m_Waiters.size();
}
