/*
 * Keeps logged events under running positions, so that a reader can fetch only what is new since
 * its last call. Push and SetCapacity drop from the front and count that in m_Dropped, while Clear
 * folds everything into m_Removed; the oldest queued event thus sits at position m_Removed +
 * m_Dropped. All three change the list under m_Lock and call AnnounceChange only once the lock is
 * released.
 */
#include <Task/Execution/ExecutionEventQueue.h>

#include <objbase.h>
#include <tuple>

#include <tqstream/tqtypedstream.h>

#include <PluginInterface/vxwSupportInterfaces.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>

// Shared by the queues of every task: concurrent pushes into different tasks' queues still give
// different numbers.
std::atomic<uint32_t> g_LoggedEventCounter{1};

CvxwLoggedEventQueue::~CvxwLoggedEventQueue()
{
    CtqSingleLock lock(m_Lock);
    m_Events.clear();
}

void CvxwLoggedEventQueue::AnnounceChange()
{
    if (!m_Task)
        return;
    IvxwBlockEngine* engine = m_Task->GetActiveExecutionEngine();
    if (engine && engine->IsExecuting())
        return;
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    if (!hint)
        throw static_cast<long>(E_OUTOFMEMORY);
    hint->m_Changed = true;
    hint->m_LoggedEventsChanged = true;
    m_Task->DispatchUpdateHint(hint);
}

HRESULT CvxwLoggedEventQueue::Push(IUnknown* loggedEvent)
{
    if (!loggedEvent)
        return S_OK;
    {
        CtqSingleLock lock(m_Lock);
        if (m_Capacity == 0)
            return S_OK;
        // One pop is enough, as SetCapacity trims the list whenever it lowers the limit. At
        // capacity 1024 the 1025th push drops the first event and the size stays 1024.
        if (m_Events.size() >= m_Capacity) {
            m_Events.pop_front();
            ++m_Dropped;
        }
        CtqComPtr<IvxwLoggedEvent> asEvent;
        if (SUCCEEDED(loggedEvent->QueryInterface(tq::uuidof<IvxwLoggedEvent>(), reinterpret_cast<void**>(&asEvent))) &&
            asEvent)
            asEvent->SetID(g_LoggedEventCounter.fetch_add(1, std::memory_order_relaxed));
        m_Events.emplace_back(loggedEvent);
    }
    AnnounceChange();
    return S_OK;
}

HRESULT CvxwLoggedEventQueue::GetEvents(uint32_t* nextPosition, uint32_t* reset, IUnknown*** events, uint32_t* count)
{
    if (!nextPosition || !reset || !events || !count)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    *count = 0;
    *events = nullptr;
    if (m_Capacity == 0)
        return S_OK;
    // An out value: without lost continuity the caller reads 0, not what it passed in.
    *reset = 0;
    const uint32_t queued = static_cast<uint32_t>(m_Events.size());
    uint32_t skip = 0;
    if (*nextPosition <= m_Removed) {
        *reset = 1;
    } else {
        // Signed, as the result can be negative. With m_Removed 5, m_Dropped 2 and 4 events
        // queued, the list covers positions 7 to 10: a caller at 9 skips 2 and receives two, one
        // at 11 skips all 4.
        const int64_t wanted = static_cast<int64_t>(*nextPosition) - (static_cast<int64_t>(m_Removed) + m_Dropped);
        skip = wanted < 0 ? 0 : static_cast<uint32_t>(wanted);
        if (skip > queued) {
            *reset = 1;
            skip = 0;
        }
    }
    const uint32_t n = queued - skip;
    if (n) {
        auto** array = static_cast<IUnknown**>(CoTaskMemAlloc(sizeof(IUnknown*) * n));
        if (!array)
            return E_OUTOFMEMORY;
        for (uint32_t i = 0; i < n; ++i) {
            array[i] = nullptr;
            IUnknown* e = m_Events[skip + i].get();
            // QueryInterface adds the reference that the caller must release. An entry without the
            // interface leaves a null slot that still counts, so slots and positions stay in step.
            if (e)
                e->QueryInterface(tq::uuidof<IvxwLoggedEvent>(), reinterpret_cast<void**>(&array[i]));
        }
        *events = array;
    }
    *count = n;
    *nextPosition = m_Removed + m_Dropped + queued;
    return S_OK;
}

HRESULT CvxwLoggedEventQueue::Clear()
{
    bool removed = false;
    {
        CtqSingleLock lock(m_Lock);
        removed = !m_Events.empty();
        // With 5 removed, 2 dropped and 4 queued this gives 11, the position an up-to-date reader
        // holds. Its next call finds 11 <= 11 and sets the reset flag.
        m_Removed += m_Dropped + static_cast<uint32_t>(m_Events.size());
        m_Dropped = 0;
        std::deque<CtqComPtr<IUnknown>>().swap(m_Events);
    }
    if (removed)
        AnnounceChange();
    return S_OK;
}

HRESULT CvxwLoggedEventQueue::SetCapacity(uint32_t capacity)
{
    bool removed = false;
    {
        CtqSingleLock lock(m_Lock);
        m_Capacity = capacity;
        // Counting the drops keeps the positions of the remaining events unchanged. Capacity 0
        // empties the list, and Push then ignores events.
        while (m_Events.size() > capacity) {
            m_Events.pop_front();
            ++m_Dropped;
            removed = true;
        }
    }
    if (removed)
        AnnounceChange();
    return S_OK;
}

uint32_t CvxwLoggedEventQueue::GetCapacity()
{
    CtqSingleLock lock(m_Lock);
    return m_Capacity;
}

uint32_t CvxwLoggedEventQueue::GetCount()
{
    CtqSingleLock lock(m_Lock);
    return static_cast<uint32_t>(m_Events.size());
}

bool PackageVersionIsAtLeast(CvxwInStream& reader, uint32_t major, uint32_t minor, uint32_t build)
{
    return std::make_tuple(static_cast<uint32_t>(reader.GetMajorVersion()), static_cast<uint32_t>(reader.GetMinorVersion()),
                           static_cast<uint32_t>(reader.GetBuildVersion())) >= std::make_tuple(major, minor, build);
}
