/*
 * Times code with the performance counter and keeps running statistics for each named timer.
 * vxwGetTimerManager creates the manager on first use, and the manager makes timers and holds a
 * reference to each in a map keyed by the timer's address. A timer's Start stores a counter value,
 * and its Stop turns the difference into seconds and folds it into the figures through Update. Two
 * locks are at work in the manager: the creation lock covers the manager pointer and the static's
 * reference, the manager's own lock covers the map.
 */
#include <Task/Core/Timer.h>

#include <Task/Core/StaticTables.h>
#include <Utility/vxwDiagnostics.h>

// A plain pointer without a reference: the manager's constructor sets it and its destructor clears
// it. The reference that keeps the manager alive is recorded apart, in g_StaticHoldsManager.
CvxwTimerManager* CvxwTimerManager::s_Manager = nullptr;
// Starts at 1.0 so that Update never divides by zero, even before a manager has stored the real
// rate.
std::atomic<double> CvxwTimerManager::s_Frequency{1.0};

namespace {

int64_t Counter()
{
    LARGE_INTEGER now;
    return QueryPerformanceCounter(&now) ? now.QuadPart : 0;
}

// A counter value as a double: its signed upper half times 2^32 plus its unsigned lower half.
double CounterToDouble(int64_t value)
{
    // 4294967301 splits into 1 and 5, giving 1 * 4294967296 + 5. For -1 the halves are -1 and
    // 4294967295, which add up to -1 again, so the upper half must stay signed and the lower half
    // unsigned.
    const auto high = static_cast<int32_t>(static_cast<uint64_t>(value) >> 32);
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    return static_cast<double>(high) * 4294967296.0 + static_cast<double>(low);
}

// The lazy creation of the manager, s_Manager and the getter's reference are guarded by the
// shared creation lock of the start-up's table.
Bramble::CtqCS& CreationLock()
{
    return vxwGetSharedCreationLock();
}

// Whether s_Manager carries the getter's reference (under the creation lock).
bool g_StaticHoldsManager = false;

}  // namespace

// ---------------------------------------------------------------------------------------------
// CvxwTimer

CvxwTimer::CvxwTimer() = default;

CvxwTimer::~CvxwTimer() = default;

void CvxwTimer::Init(bool traceOnly, const tq::wstring& name)
{
    m_TraceOnly = traceOnly ? 1 : 0;
    m_Name = name;
}

bool CvxwTimer::IsActive() const
{
    return !(m_TraceOnly && g_TraceLevel.load(std::memory_order_relaxed) < 1);
}

// At a frequency of 10000000, a start of 5000000 and a now of 20000000 give 1.5 seconds. If a
// second measurement takes 0.5, the total is 2.0, the minimum 0.5, the maximum 1.5 and the average
// 1.0. No lock is taken here; CvxwThreadSafeTimer calls it under its own.
void CvxwTimer::Update(int64_t start, int64_t now)
{
    const double duration =
        (CounterToDouble(now) - CounterToDouble(start)) / CvxwTimerManager::s_Frequency.load(std::memory_order_relaxed);
    ++m_Count;
    m_Last = duration;
    m_Total += duration;
    // The first duration has to replace the zeros: compared with an initial minimum of 0, no
    // positive duration would ever become the minimum.
    if (m_Count == 1) {
        m_Minimum = duration;
        m_Maximum = duration;
        m_Average = duration;
    } else {
        if (duration > m_Maximum)
            m_Maximum = duration;
        if (duration < m_Minimum)
            m_Minimum = duration;
        m_Average = m_Total / m_Count;
    }
}

STDMETHODIMP CvxwTimer::Start()
{
    if (!IsActive())
        return S_OK;
    VXW_TRACE(u"Starting timer: %s", m_Name.c_str());
    // Read after the trace, so the time spent tracing is not measured; Stop likewise reads the
    // counter before it traces.
    m_StartTime = Counter();
    return S_OK;
}

STDMETHODIMP CvxwTimer::Stop()
{
    if (!IsActive())
        return S_OK;
    Update(m_StartTime, Counter());
    VXW_TRACE(u"Stopping timer: %s", m_Name.c_str());
    return S_OK;
}

STDMETHODIMP CvxwTimer::GetName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = SysAllocStringLen(m_Name.data(), static_cast<UINT>(m_Name.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CvxwTimer::GetStatistics(uint32_t* count, double* last, double* total, double* minimum, double* maximum,
                                      double* average)
{
    if (count)
        *count = m_Count;
    if (last)
        *last = m_Last;
    if (total)
        *total = m_Total;
    if (minimum)
        *minimum = m_Minimum;
    if (maximum)
        *maximum = m_Maximum;
    if (average)
        *average = m_Average;
    return S_OK;
}

STDMETHODIMP CvxwTimer::Reset()
{
    // A count of 0 makes the next Update take its duration as the new minimum and maximum. The
    // start time is left alone, so a timer that is running still measures from its earlier Start.
    m_Count = 0;
    m_Total = 0;
    m_Minimum = 0;
    m_Maximum = 0;
    m_Average = 0;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// CvxwThreadSafeTimer

CvxwThreadSafeTimer::CvxwThreadSafeTimer()
{
    for (auto& slot : m_StartTimes)
        slot.store(0, std::memory_order_relaxed);
}

CvxwThreadSafeTimer::~CvxwThreadSafeTimer() = default;

STDMETHODIMP CvxwThreadSafeTimer::Start()
{
    if (!IsActive())
        return S_OK;
    // Thread ids 8 and 8200 both map to slot 8, and the later Start then overwrites the earlier
    // one. The same holds for nested starts on one thread.
    m_StartTimes[GetCurrentThreadId() % kSlots].store(Counter(), std::memory_order_relaxed);
    return S_OK;
}

STDMETHODIMP CvxwThreadSafeTimer::Stop()
{
    if (!IsActive())
        return S_OK;
    // Read before the lock is entered, so waiting for another thread's Stop does not lengthen the
    // duration.
    const int64_t now = Counter();
    const int64_t start = m_StartTimes[GetCurrentThreadId() % kSlots].load(std::memory_order_relaxed);
    CtqSingleLock lock(m_Lock);
    Update(start, now);
    return S_OK;
}

STDMETHODIMP CvxwThreadSafeTimer::GetStatistics(uint32_t* count, double* last, double* total, double* minimum,
                                                double* maximum, double* average)
{
    CtqSingleLock lock(m_Lock);
    return CvxwTimer::GetStatistics(count, last, total, minimum, maximum, average);
}

STDMETHODIMP CvxwThreadSafeTimer::Reset()
{
    // Only the figures are cleared; the start slots stay, and measurements under way are counted
    // when they stop.
    CtqSingleLock lock(m_Lock);
    return CvxwTimer::Reset();
}

// ---------------------------------------------------------------------------------------------
// CvxwTimerManager

CvxwTimerManager::CvxwTimerManager()
{
    // The constructor takes no lock for s_Manager itself; vxwGetTimerManager creates the manager
    // while holding the creation lock.
    VXW_ASSERT(s_Manager == NULL, u"Timer Manager already created");
    // A second manager never takes the place of the process's one.
    if (!s_Manager)
        s_Manager = this;
    LARGE_INTEGER frequency;
    s_Frequency.store(QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0
                          ? static_cast<double>(frequency.QuadPart)
                          : 1.0);
}

CvxwTimerManager::~CvxwTimerManager()
{
    {
        CtqSingleLock lock(CreationLock());
        VXW_ASSERT(s_Manager == this, u"Timer manager out of sync");
        // Only this manager's own entry is cleared; another one stays the process's.
        if (s_Manager == this) {
            s_Manager = nullptr;
            g_StaticHoldsManager = false;
        }
    }
    // Declared outside the locked block so that the timers are released after the lock is left. A
    // timer that a caller still holds lives on without the manager.
    std::map<IvxwTimer*, CtqComPtr<IvxwTimer>> timers;
    {
        CtqSingleLock lock(m_Lock);
        timers.swap(m_Timers);
    }
}

STDMETHODIMP CvxwTimerManager::GetTimers(IvxwTimer*** timers, uint32_t* count)
{
    if (!timers || !count)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    ULONG n = 0;
    const HRESULT hr = tqCollectInterfaces<IvxwTimer>(m_Timers, IID_IvxwTimer, timers, &n);
    *count = n;
    return hr;
}

// On success the new timer has a reference in the map and another for the caller, so releasing the
// caller's pointer alone does not end it; ReleaseTimer must drop the map's.
template <class T>
HRESULT CvxwTimerManager::Create(int32_t traceOnly, BSTR name, IvxwTimer** timer)
{
    if (!timer)
        return E_POINTER;
    *timer = nullptr;
    CtqSingleLock lock(m_Lock);
    CTQComObject<T>* object = nullptr;
    const HRESULT hr = CTQComObject<T>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    CtqComPtr<IvxwTimer> holder(object);
    try {
        // Named before it enters the map or reaches the caller, which lets GetName read the name
        // without a lock. A null name becomes an empty one.
        object->Init(traceOnly != 0, name ? tq::wstring(name) : tq::wstring());
        m_Timers.emplace(holder.p, holder);
    } catch (...) {
        // The holder's destructor gives up the object here, and the caller's pointer is still
        // null.
        return E_OUTOFMEMORY;
    }
    return holder.CopyTo(timer);
}

STDMETHODIMP CvxwTimerManager::CreateTimer(int32_t traceOnly, BSTR name, IvxwTimer** timer)
{
    return Create<CvxwTimer>(traceOnly, name, timer);
}

STDMETHODIMP CvxwTimerManager::CreateThreadSafeTimer(int32_t traceOnly, BSTR name, IvxwTimer** timer)
{
    return Create<CvxwThreadSafeTimer>(traceOnly, name, timer);
}

STDMETHODIMP CvxwTimerManager::ReleaseTimer(IvxwTimer* timer)
{
    CtqComPtr<IvxwTimer> dropped;
    {
        CtqSingleLock lock(m_Lock);
        auto it = m_Timers.find(timer);
        if (it == m_Timers.end())
            return S_OK;
        // Moves the map's reference into the local without changing the count; the erased entry is
        // empty by then and releases nothing.
        dropped.Attach(it->second.Detach());
        m_Timers.erase(it);
    }
    // The manager's reference goes after the lock is left.
    return S_OK;
}

STDMETHODIMP CvxwTimerManager::GetFrequency(double* frequency)
{
    if (!frequency)
        return E_POINTER;
    *frequency = s_Frequency.load();
    return S_OK;
}

STDMETHODIMP CvxwTimerManager::ResetAllTimers()
{
    // Lock order: the manager's lock first, then that of a thread-safe timer inside its Reset.
    // Timer methods must not call the manager while holding their own lock.
    CtqSingleLock lock(m_Lock);
    for (auto& entry : m_Timers)
        entry.second->Reset();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The process's manager

HRESULT vxwGetTimerManager(IvxwTimerManager** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    CtqSingleLock lock(CreationLock());
    // The constructor has set s_Manager when creation succeeds, so the local pointer is not needed
    // afterwards.
    if (!CvxwTimerManager::s_Manager) {
        CTQComObject<CvxwTimerManager>* created = nullptr;
        const HRESULT hr = CTQComObject<CvxwTimerManager>::CreateInstance(&created);
        if (FAILED(hr))
            return hr;
    }
    // Also true for an existing manager whose static reference vxwReleaseTimerManager dropped
    // while others kept it alive; the static then takes a new one.
    if (!g_StaticHoldsManager) {
        CvxwTimerManager::s_Manager->GetUnknown()->AddRef();
        g_StaticHoldsManager = true;
    }
    return CvxwTimerManager::s_Manager->GetUnknown()->QueryInterface(IID_IvxwTimerManager,
                                                                     reinterpret_cast<void**>(manager));
}

void vxwReleaseTimerManager()
{
    CtqSingleLock lock(CreationLock());
    if (!CvxwTimerManager::s_Manager || !g_StaticHoldsManager)
        return;
    // Cleared before the release, which may run the destructor. That enters the creation lock
    // again on this thread and sets s_Manager to null, so the manager must not be touched after
    // the release.
    g_StaticHoldsManager = false;
    CvxwTimerManager::s_Manager->GetUnknown()->Release();
}
