// The task's view-data lock and its active style.
//
// The view-data lock lets views read the values an execution writes while keeping the writers that
// replace those values apart from them: any number of readers, or one writer that may re-enter on
// its own thread. Waiters queue in arrival order, each on an event of its own; the thread that
// releases the lock hands it over (writers before readers), so a woken waiter never competes again.
#include <Task/Model/Task.h>

#include <algorithm>

#include <Task/Styles/EStyle.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr HRESULT kViewDataBusy = S_FALSE;

uint32_t CurrentOsThreadId()
{
    return static_cast<uint32_t>(GetCurrentThreadId());
}

}  // namespace

HRESULT CvxwTask::LockViewData(DWORD timeout, BOOL forWrite)
{
    const bool lockForWrite = forWrite != FALSE;
    const uint32_t self = CurrentOsThreadId();
    HANDLE event = nullptr;
    {
        CtqSingleLock guard(m_ViewDataGuard);
        if (lockForWrite) {
            if (!m_ViewDataWriteLocked && m_ViewDataReaderCount == 0 && m_ViewDataWaitingWriters.empty()) {
                m_ViewDataWriteLockedId = self;
                m_ViewDataWriteLocked = 1;
                m_ViewDataWriteNesting = 1;
                return S_OK;
            }
            if (m_ViewDataWriteLocked && m_ViewDataWriteLockedId == self) {
                ++m_ViewDataWriteNesting;
                return S_OK;
            }
        } else if (m_ViewDataReaderCount > 0 || !m_ViewDataWriteLocked) {
            // Readers join the readers inside even while writers wait.
            ++m_ViewDataReaderCount;
            return S_OK;
        }
        if (timeout == 0)
            return kViewDataBusy;
        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!event) {
            VXW_FAILURE(u"Failed to create the view data wait event.");
            return kViewDataBusy;
        }
        if (lockForWrite)
            m_ViewDataWaitingWriters.push_back(ViewDataWaiter{event, self});
        else
            m_ViewDataWaitingReaders.push_back(event);
    }

    // The thread's messages keep flowing meanwhile; keyboard input is held back and posted again
    // after the wait (the wait has no mode that lets it through).
    const DWORD waited = tqWaitWithMessageLoop(&event, 1, timeout, false);

    bool granted = waited == 0;
    {
        // Taken in every case: the releasing thread signals under the guard, so once it is ours the
        // event is no longer used by anyone and may be closed.
        CtqSingleLock guard(m_ViewDataGuard);
        if (!granted) {
            // A waiter that stops waiting leaves its queue. When its record is gone, the releasing
            // thread handed it the lock just as the time ran out: it owns it.
            bool queued = false;
            if (lockForWrite) {
                const auto it = std::find_if(m_ViewDataWaitingWriters.begin(), m_ViewDataWaitingWriters.end(),
                                             [&](const ViewDataWaiter& waiter) { return waiter.event == event; });
                queued = it != m_ViewDataWaitingWriters.end();
                if (queued)
                    m_ViewDataWaitingWriters.erase(it);
            } else {
                const auto it = std::find(m_ViewDataWaitingReaders.begin(), m_ViewDataWaitingReaders.end(), event);
                queued = it != m_ViewDataWaitingReaders.end();
                if (queued)
                    m_ViewDataWaitingReaders.erase(it);
            }
            granted = !queued;
        }
        if (granted) {
            VXW_ASSERT_EXPR(u"!lockForWrite || m_ViewDataWriteLocked", !lockForWrite || m_ViewDataWriteLocked,
                            u"View Data Locking is broken");
            if (!lockForWrite) {
                // The first reader let in admits every reader still waiting.
                for (HANDLE waiting : m_ViewDataWaitingReaders) {
                    ++m_ViewDataReaderCount;
                    SetEvent(waiting);
                }
                m_ViewDataWaitingReaders.clear();
            }
        }
    }
    CloseHandle(event);
    return granted ? S_OK : kViewDataBusy;
}

HRESULT CvxwTask::UnlockViewData()
{
    CtqSingleLock guard(m_ViewDataGuard);
    if (m_ViewDataWriteLocked) {
        VXW_ASSERT_EXPR(u"m_ViewDataReaderCount == 0", m_ViewDataReaderCount == 0, u"Had a view data reader and writer");
        // Only the writer's own thread gives back a level: a stray unlock elsewhere (a reader's
        // one too many) holds nothing, and taking the writer's level would let others in while
        // it still writes.
        if (m_ViewDataWriteLockedId != CurrentOsThreadId()) {
            VXW_ASSERT_EXPR(u"m_ViewDataReaderCount > 0", false, u"Invalid View Data Reader Count");
            return S_OK;
        }
        if (--m_ViewDataWriteNesting > 0)
            return S_OK;
        m_ViewDataWriteNesting = 0;
        m_ViewDataWriteLockedId = 0;
        m_ViewDataWriteLocked = 0;
    } else {
        VXW_ASSERT_EXPR(u"m_ViewDataReaderCount > 0", m_ViewDataReaderCount > 0, u"Invalid View Data Reader Count");
        // An unlock without a lock releases nothing: the count stays as it is.
        if (m_ViewDataReaderCount <= 0)
            return S_OK;
        --m_ViewDataReaderCount;
    }
    if (m_ViewDataReaderCount != 0)
        return S_OK;
    // The new owner's state is set before it wakes.
    if (!m_ViewDataWaitingWriters.empty()) {
        const ViewDataWaiter next = m_ViewDataWaitingWriters.front();
        m_ViewDataWaitingWriters.pop_front();
        m_ViewDataWriteLocked = 1;
        m_ViewDataWriteNesting = 1;
        m_ViewDataWriteLockedId = next.threadId;
        SetEvent(next.event);
    } else if (!m_ViewDataWaitingReaders.empty()) {
        m_ViewDataReaderCount = 1;
        const HANDLE next = m_ViewDataWaitingReaders.front();
        m_ViewDataWaitingReaders.pop_front();
        SetEvent(next);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The active style.

CtqComPtr<CvxwEStyle> CvxwTask::GetActiveStyle()
{
    CtqSingleLock lock(m_StyleLock);
    return CtqComPtr<CvxwEStyle>(m_ActiveStyle);
}

void CvxwTask::SetActiveStyle(CvxwEStyle* style)
{
    if (style)
        style->GetUnknown()->AddRef();
    CvxwEStyle* previous = nullptr;
    {
        CtqSingleLock lock(m_StyleLock);
        previous = m_ActiveStyle;
        m_ActiveStyle = style;
    }
    // The last release of a style runs its plug-in's shutdown: not under the lock.
    if (previous)
        previous->GetUnknown()->Release();
}
