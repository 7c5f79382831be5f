// Named performance timers: stopwatches that keep count, total, minimum, maximum, average and
// last duration in seconds of the high-resolution counter, created through the process's one
// timer manager, which keeps each until it is told to drop it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include <windows.h>
#include <oleauto.h>
#include <tq/wstring.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>

// Every operation returns 0 unless stated.
TQ_INTERFACE(IvxwTimer, IUnknown, "A8E18E0A-D713-4986-AAA5-1BF4E2AC1314")
{
    STDMETHOD(Start)() PURE;
    STDMETHOD(Stop)() PURE;
    // A new BSTR that the caller frees.
    STDMETHOD(GetName)(BSTR* name) PURE;
    // Each pointer may be null.
    STDMETHOD(GetStatistics)(uint32_t* count, double* last, double* total, double* minimum, double* maximum,
                             double* average) PURE;
    // Count, total, minimum, maximum and average become 0; the last duration stays.
    STDMETHOD(Reset)() PURE;
};

TQ_INTERFACE(IvxwTimerManager, IUnknown, "459C4E61-9EC8-45BD-9922-9DEA86F8ECDE")
{
    // The manager's timers in its order, each with a reference, in an array from the COM task
    // allocator (null with a count of 0 when there are none).
    STDMETHOD(GetTimers)(IvxwTimer*** timers, uint32_t* count) PURE;
    // A new timer with the name (need not be unique); traceOnly != 0: it does nothing while the
    // trace level is below 1. The manager keeps it until ReleaseTimer.
    STDMETHOD(CreateTimer)(int32_t traceOnly, BSTR name, IvxwTimer** timer) PURE;
    // Drops the manager's reference; a timer it does not hold is ignored.
    STDMETHOD(ReleaseTimer)(IvxwTimer* timer) PURE;
    STDMETHOD(GetFrequency)(double* frequency) PURE;
    STDMETHOD(ResetAllTimers)() PURE;
};

TQ_INTERFACE(IvxwTimerManager2, IvxwTimerManager, "8F5F24DE-E450-4E4E-A6D3-2B0147BBB21C")
{
    // A timer that many threads may start and stop at once.
    STDMETHOD(CreateThreadSafeTimer)(int32_t traceOnly, BSTR name, IvxwTimer** timer) PURE;
};

class VXW_INTERNAL CvxwTimer : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwTimer {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwTimer)
    TQ_INTERFACE_ENTRY(IvxwTimer)
    TQ_END_INTERFACE_MAP()

    CvxwTimer();
    virtual ~CvxwTimer();

    void Init(bool traceOnly, const tq::wstring& name);

    STDMETHOD(Start)() override;
    STDMETHOD(Stop)() override;
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(GetStatistics)(uint32_t* count, double* last, double* total, double* minimum, double* maximum,
                             double* average) override;
    STDMETHOD(Reset)() override;

protected:
    // False while a trace-only timer is to do nothing.
    bool IsActive() const;
    // Adds one measurement from start to now.
    void Update(int64_t start, int64_t now);

    uint8_t m_TraceOnly = 0;
    int64_t m_StartTime = 0;
    tq::wstring m_Name;
    uint32_t m_Count = 0;
    double m_Total = 0;
    double m_Minimum = 0;
    double m_Maximum = 0;
    double m_Average = 0;
    double m_Last = 0;
};

// A timer that keeps one start time per thread slot (the thread id's low 13 bits; threads that
// agree in them share a slot) and updates its figures under a lock. It does not trace.
class VXW_INTERNAL CvxwThreadSafeTimer : public CvxwTimer {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwThreadSafeTimer)
    TQ_INTERFACE_ENTRY(IvxwTimer)
    TQ_END_INTERFACE_MAP()

    static constexpr size_t kSlots = 8192;

    CvxwThreadSafeTimer();
    ~CvxwThreadSafeTimer() override;

    STDMETHOD(Start)() override;
    STDMETHOD(Stop)() override;
    STDMETHOD(GetStatistics)(uint32_t* count, double* last, double* total, double* minimum, double* maximum,
                             double* average) override;
    STDMETHOD(Reset)() override;

private:
    Bramble::CtqCS m_Lock;
    std::atomic<int64_t> m_StartTimes[kSlots];
};

class VXW_INTERNAL CvxwTimerManager : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwTimerManager2 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwTimerManager)
    TQ_INTERFACE_ENTRY(IvxwTimerManager2)
    TQ_INTERFACE_ENTRY_IID(IID_IvxwTimerManager, IvxwTimerManager2)
    TQ_END_INTERFACE_MAP()

    CvxwTimerManager();
    virtual ~CvxwTimerManager();

    STDMETHOD(GetTimers)(IvxwTimer*** timers, uint32_t* count) override;
    STDMETHOD(CreateTimer)(int32_t traceOnly, BSTR name, IvxwTimer** timer) override;
    STDMETHOD(ReleaseTimer)(IvxwTimer* timer) override;
    STDMETHOD(GetFrequency)(double* frequency) override;
    STDMETHOD(ResetAllTimers)() override;
    STDMETHOD(CreateThreadSafeTimer)(int32_t traceOnly, BSTR name, IvxwTimer** timer) override;

    // The one manager of the process, or null.
    static CvxwTimerManager* s_Manager;
    // Counts per second of the performance counter, taken when a manager is built (1.0 when the
    // counter is not available); every timer measures with it.
    static std::atomic<double> s_Frequency;

private:
    template <class T>
    HRESULT Create(int32_t traceOnly, BSTR name, IvxwTimer** timer);

    Bramble::CtqCS m_Lock;
    std::map<IvxwTimer*, CtqComPtr<IvxwTimer>> m_Timers;
};

// The timer manager, created on first use under its creation lock; the static keeps one
// reference. The out pointer receives IvxwTimerManager with a reference; a failure to create it
// comes back as its code with null.
VXW_EXTERN_C VXW_API HRESULT vxwGetTimerManager(IvxwTimerManager** manager);
// A named timer of the process's timer manager, running while this lives (kind as the manager's
// CreateTimer takes it: 1 for a timer measured only while tracing). The manager keeps every timer
// until it is told to drop one, so the timer is dropped at the end; it is stopped first unless
// the caller says it stays unstopped. Nothing when no timer can be had.
class CvxwScopedTimer {
public:
    CvxwScopedTimer(const tq::wstring& name, int32_t kind, bool stopWhenDone = true) : m_Stop(stopWhenDone)
    {
        if (FAILED(vxwGetTimerManager(&m_Manager)) || !m_Manager)
            return;
        BSTR text = SysAllocStringLen(name.c_str(), static_cast<UINT>(name.size()));
        if (!text || FAILED(m_Manager->CreateTimer(kind, text, &m_Timer)))
            m_Timer = nullptr;
        SysFreeString(text);
        if (m_Timer)
            m_Timer->Start();
    }
    ~CvxwScopedTimer()
    {
        if (m_Timer) {
            if (m_Stop)
                m_Timer->Stop();
            m_Manager->ReleaseTimer(m_Timer);
            m_Timer->Release();
        }
        if (m_Manager)
            m_Manager->Release();
    }
    CvxwScopedTimer(const CvxwScopedTimer&) = delete;
    CvxwScopedTimer& operator=(const CvxwScopedTimer&) = delete;

    void StopWhenDone() { m_Stop = true; }

private:
    IvxwTimerManager* m_Manager = nullptr;
    IvxwTimer* m_Timer = nullptr;
    bool m_Stop;
};

// Drops the static's reference (the task manager's final cleanup): the manager ends when no one
// else holds it, releasing every timer it still holds.
VXW_INTERNAL void vxwReleaseTimerManager();
