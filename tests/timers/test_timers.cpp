// Named performance timers and their manager. Durations come from moving the clock.
#include <thread>

#include <gtest/gtest.h>

#include <windows.h>
#include <tqsim/tqsim.h>

#include <Task/Core/Timer.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// Real time that passes between two steps of a test, on top of what the clock is moved by.
constexpr double kSlack = 0.2;

// Takes a tq::wstring, so both the BSTR from GetName and the LPCWSTR arguments of Trace can be
// passed directly and compared with narrow literals.
std::string U8(const tq::wstring& s)
{
    return tq::ToUtf8(s);
}

// One snapshot of a timer's statistics. The durations are in seconds, while the clock is moved in
// milliseconds: a move of 2000 shows up as about 2.0.
struct Figures {
    uint32_t count = 0;
    double last = 0, total = 0, minimum = 0, maximum = 0, average = 0;
};

// The check is EXPECT and not ASSERT because a fatal assertion can't be used in a function that
// returns a value. If the call fails, the test goes on with zeros in every figure the timer did
// not write.
Figures Read(IvxwTimer* timer)
{
    Figures f;
    EXPECT_EQ(S_OK, timer->GetStatistics(&f.count, &f.last, &f.total, &f.minimum, &f.maximum, &f.average));
    return f;
}

// A measurement of about `ms` milliseconds.
void Measure(IvxwTimer* timer, DWORD ms)
{
    // A failing ASSERT leaves only this helper, not the calling test. When Start fails, the clock
    // stays where it is and Stop is not called, but the test carries on with its next line.
    ASSERT_EQ(S_OK, timer->Start());
    tqsim::AdvanceClock(ms);
    ASSERT_EQ(S_OK, timer->Stop());
}

class Timers : public ::testing::Test {
protected:
    // The trace level and the assert settings are set through free functions, not on the manager,
    // so a test that changes them would otherwise affect the next one. Each test therefore starts
    // with tracing off and no recorded asserts.
    void SetUp() override
    {
        vxwSetTraceLevel(0);
        vxwSetEnableDebugCommands(0);
        vxwSetSuppressAsserts(0);
        vxwSetLogAsserts(1);
        vxwClearAssertStatus();
        ASSERT_EQ(S_OK, vxwGetTimerManager(&m_Manager));
        ASSERT_NE(nullptr, m_Manager.p);
    }
    // The fixture gives up its own reference before the manager is released. The next test then
    // gets a manager without timers, which ManagerHoldsItsTimers relies on when it expects an
    // empty list first.
    void TearDown() override
    {
        m_Manager.Release();
        vxwReleaseTimerManager();
        vxwSetTraceLevel(0);
        vxwClearAssertStatus();
    }
    // The returned pointer is a reference of its own, next to the one the manager holds. The
    // string is freed right after the call, so the timer can't depend on the caller's buffer:
    // GetName still gives the name later.
    CtqComPtr<IvxwTimer> Create(const char16_t* name, bool traceOnly = false)
    {
        CtqComPtr<IvxwTimer> timer;
        BSTR bstr = SysAllocString(name);
        EXPECT_EQ(S_OK, m_Manager->CreateTimer(traceOnly ? 1 : 0, bstr, &timer));
        SysFreeString(bstr);
        return timer;
    }
    CtqComPtr<IvxwTimerManager> m_Manager;
};

TEST_F(Timers, AccumulateOverMeasurements)
{
    CtqComPtr<IvxwTimer> timer = Create(u"Loading");
    Measure(timer, 2000);
    Figures f = Read(timer);
    EXPECT_EQ(1u, f.count);
    EXPECT_NEAR(2.0, f.last, kSlack);
    // With a single measurement the three figures must be the very same double as the last
    // duration, so they are compared exactly. Only the comparison with 2.0 needs slack, as real
    // time passes too.
    EXPECT_EQ(f.last, f.minimum);
    EXPECT_EQ(f.last, f.maximum);
    EXPECT_EQ(f.last, f.average);

    Measure(timer, 1000);
    // Saved before f is overwritten. After 2 s and then 1 s, the total is about 3, the minimum 1
    // (the new one), the maximum 2 (this one) and the average 1.5.
    const double first = f.last;
    f = Read(timer);
    EXPECT_EQ(2u, f.count);
    EXPECT_NEAR(1.0, f.last, kSlack);
    EXPECT_DOUBLE_EQ(first + f.last, f.total);
    EXPECT_EQ(f.last, f.minimum);
    EXPECT_EQ(first, f.maximum);
    EXPECT_DOUBLE_EQ(f.total / 2, f.average);

    // Each out pointer may be null.
    uint32_t count = 0;
    EXPECT_EQ(S_OK, timer->GetStatistics(&count, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(2u, count);

    // GetName hands out a string that the caller has to free.
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, timer->GetName(&name));
    EXPECT_EQ("Loading", U8(name));
    SysFreeString(name);
    EXPECT_EQ(E_POINTER, timer->GetName(nullptr));
}

TEST_F(Timers, ResetKeepsTheLastDuration)
{
    CtqComPtr<IvxwTimer> timer = Create(u"t");
    Measure(timer, 1500);
    const double last = Read(timer).last;
    ASSERT_EQ(S_OK, timer->Reset());
    Figures f = Read(timer);
    EXPECT_EQ(0u, f.count);
    EXPECT_EQ(0, f.total);
    EXPECT_EQ(0, f.minimum);
    EXPECT_EQ(0, f.maximum);
    EXPECT_EQ(0, f.average);
    EXPECT_EQ(last, f.last);
    // The next measurement starts the figures afresh.
    Measure(timer, 500);
    // After the reset the minimum reads 0, yet a new measurement of about 0.5 s has to replace it.
    // Simply taking the smaller of the two would leave it at 0 for good.
    f = Read(timer);
    EXPECT_EQ(1u, f.count);
    EXPECT_EQ(f.last, f.minimum);
    EXPECT_EQ(f.last, f.total);
}

TEST_F(Timers, TraceOnlyTimersNeedTracing)
{
    CtqComPtr<IvxwTimer> timer = Create(u"only when tracing", true);
    // Start and Stop still answer S_OK here, as Measure asserts; the measurements are just not
    // counted at trace level 0.
    for (int i = 0; i < 3; ++i)
        Measure(timer, 100);
    EXPECT_EQ(0u, Read(timer).count);
    // Debug commands do not count: the trace level must be 1.
    vxwSetEnableDebugCommands(1);
    Measure(timer, 100);
    EXPECT_EQ(0u, Read(timer).count);
    // The level is looked at while measuring, not when the timer is created: the same timer counts
    // from now on. The result is 1 and not 5, so the four earlier measurements are not made up
    // for.
    vxwSetTraceLevel(1);
    Measure(timer, 100);
    EXPECT_EQ(1u, Read(timer).count);
}

// Records the trace lines of the timers.
class Monitor : public IvxwDebugMonitor {
public:
    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the monitor lives on the test's stack and must not be deleted
    // by a release.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(Trace)(double, LPCWSTR, int32_t, LPCWSTR function, LPCWSTR message) override
    {
        // Only the function and the message are kept, giving lines such as "CvxwTimer::Stop:
        // Stopping timer: Plain".
        lines.push_back(U8(function) + ": " + U8(message));
        return S_OK;
    }
    STDMETHOD(ObjectAdded)(double, IUnknown*) override { return S_OK; }
    STDMETHOD(ObjectRemoved)(double, IUnknown*) override { return S_OK; }
    std::vector<std::string> lines;
};

TEST_F(Timers, PlainTimersTraceThreadSafeOnesDoNot)
{
    Monitor monitor;
    ASSERT_EQ(S_OK, vxwRegisterDebugMonitor(&monitor));
    vxwSetTraceLevel(1);
    CtqComPtr<IvxwTimer> plain = Create(u"Plain");
    Measure(plain, 10);
    CtqComPtr<IvxwTimerManager2> manager2;
    ASSERT_EQ(S_OK, m_Manager.QueryInterface(&manager2));
    CtqComPtr<IvxwTimer> safe;
    BSTR name = SysAllocString(u"Safe");
    ASSERT_EQ(S_OK, manager2->CreateThreadSafeTimer(0, name, &safe));
    SysFreeString(name);
    Measure(safe, 10);
    // Both timers have been measured by now, so a line from the thread-safe one would have been
    // recorded. The monitor is a local object and has to be unregistered before it goes out of
    // scope.
    vxwUnregisterDebugMonitor(&monitor);
    EXPECT_EQ((std::vector<std::string>{"CvxwTimer::Start: Starting timer: Plain", "CvxwTimer::Stop: Stopping timer: Plain"}),
              monitor.lines);
    // Shows that the thread-safe timer did measure, so its silence in the trace does not come from
    // being idle.
    EXPECT_EQ(1u, Read(safe).count);
}

TEST_F(Timers, ThreadSafeTimerMeasuresEachThreadsInterval)
{
    CtqComPtr<IvxwTimerManager2> manager2;
    ASSERT_EQ(S_OK, m_Manager.QueryInterface(&manager2));
    CtqComPtr<IvxwTimer> timer;
    ASSERT_EQ(S_OK, manager2->CreateThreadSafeTimer(0, nullptr, &timer));

    // Thread A starts, thread B starts, the clock moves 1 s, A stops, it moves 2 s more, B stops.
    HANDLE aStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The events are manual-reset and start unsignalled. Once set they stay set, so a thread that
    // comes to its wait late still passes.
    HANDLE bStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE aStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE aStopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE bStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    IvxwTimer* t = timer;
    std::thread a([&] {
        t->Start();
        SetEvent(aStarted);
        WaitForSingleObject(aStop, INFINITE);
        t->Stop();
        SetEvent(aStopped);
    });
    std::thread b([&] {
        WaitForSingleObject(aStarted, INFINITE);
        t->Start();
        SetEvent(bStarted);
        WaitForSingleObject(bStop, INFINITE);
        t->Stop();
    });
    WaitForSingleObject(bStarted, INFINITE);
    tqsim::AdvanceClock(1000);
    SetEvent(aStop);
    // Without this wait, A's Stop could run after the next move of the clock and measure 3 s
    // instead of 1 s.
    WaitForSingleObject(aStopped, INFINITE);
    tqsim::AdvanceClock(2000);
    SetEvent(bStop);
    a.join();
    b.join();
    for (HANDLE h : {aStarted, bStarted, aStop, aStopped, bStop})
        CloseHandle(h);

    const Figures f = Read(timer);
    EXPECT_EQ(2u, f.count);
    // A measures 1 s and B 1 + 2 = 3 s. The overlapping intervals are added up to 4 s, not merged
    // into 3, and the total gets twice the slack because it holds two measurements.
    EXPECT_NEAR(1.0, f.minimum, kSlack);
    EXPECT_NEAR(3.0, f.maximum, kSlack);
    EXPECT_NEAR(4.0, f.total, 2 * kSlack);
    // B stops after A, so its interval is also the last one.
    EXPECT_EQ(f.maximum, f.last);
}

TEST_F(Timers, ThreadSafeTimerUnderLoad)
{
    CtqComPtr<IvxwTimerManager2> manager2;
    ASSERT_EQ(S_OK, m_Manager.QueryInterface(&manager2));
    CtqComPtr<IvxwTimer> timer;
    ASSERT_EQ(S_OK, manager2->CreateThreadSafeTimer(0, nullptr, &timer));
    IvxwTimer* t = timer;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([t] {
            for (int n = 0; n < 500; ++n) {
                t->Start();
                t->Stop();
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    // Four threads with 500 pairs each make 2000. A lost update or a mixed-up start would show as
    // a different count.
    EXPECT_EQ(2000u, Read(timer).count);
}

TEST_F(Timers, ManagerHoldsItsTimers)
{
    // Both values are filled with something wrong first, so the checks prove that the call itself
    // writes null and 0 for an empty list.
    IvxwTimer** array = reinterpret_cast<IvxwTimer**>(1);
    uint32_t count = 9;
    ASSERT_EQ(S_OK, m_Manager->GetTimers(&array, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, array);

    CtqComPtr<IvxwTimer> one = Create(u"same");
    CtqComPtr<IvxwTimer> two = Create(u"same");
    EXPECT_NE(one.p, two.p);
    ASSERT_EQ(S_OK, m_Manager->GetTimers(&array, &count));
    ASSERT_EQ(2u, count);
    // The order of the list is not assumed. Each pointer comes with a reference to release, and
    // the array itself is freed by the caller afterwards.
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_TRUE(array[i] == one.p || array[i] == two.p);
        array[i]->Release();
    }
    CoTaskMemFree(array);

    // A timer the manager does not hold changes nothing; a held one is dropped.
    CtqComPtr<IvxwTimer> stranger;
    {
        CTQComObject<CvxwTimer>* p = nullptr;
        // Built directly instead of through CreateTimer, so the manager has no entry for it.
        ASSERT_EQ(S_OK, CTQComObject<CvxwTimer>::CreateInstance(&p));
        stranger = p;
    }
    EXPECT_EQ(S_OK, m_Manager->ReleaseTimer(stranger));
    EXPECT_EQ(S_OK, m_Manager->ReleaseTimer(nullptr));
    ASSERT_EQ(S_OK, m_Manager->GetTimers(&array, &count));
    EXPECT_EQ(2u, count);
    for (uint32_t i = 0; i < count; ++i)
        array[i]->Release();
    CoTaskMemFree(array);
    EXPECT_EQ(S_OK, m_Manager->ReleaseTimer(one));
    ASSERT_EQ(S_OK, m_Manager->GetTimers(&array, &count));
    ASSERT_EQ(1u, count);
    EXPECT_EQ(two.p, array[0]);
    array[0]->Release();
    CoTaskMemFree(array);
    // The released timer lives on with its holder.
    Measure(one, 10);
    EXPECT_EQ(1u, Read(one).count);

    // Resetting all timers.
    Measure(two, 10);
    Measure(two, 10);
    EXPECT_EQ(S_OK, m_Manager->ResetAllTimers());
    EXPECT_EQ(0u, Read(two).count);

    double frequency = 0;
    ASSERT_EQ(S_OK, m_Manager->GetFrequency(&frequency));
    EXPECT_EQ(10000000.0, frequency);
    EXPECT_EQ(E_POINTER, m_Manager->GetFrequency(nullptr));
    EXPECT_EQ(E_POINTER, m_Manager->CreateTimer(0, nullptr, nullptr));
}

TEST_F(Timers, OneManagerPerProcess)
{
    CtqComPtr<IvxwTimerManager> again;
    ASSERT_EQ(S_OK, vxwGetTimerManager(&again));
    EXPECT_EQ(m_Manager.p, again.p);
    CtqComPtr<IvxwTimerManager2> second;
    EXPECT_EQ(S_OK, again.QueryInterface(&second));
    EXPECT_EQ(E_POINTER, vxwGetTimerManager(nullptr));

    // A second manager made behind the getter's back is reported and leaves the first in place.
    vxwSetTraceLevel(1);
    {
        CTQComObject<CvxwTimerManager>* rogue = nullptr;
        ASSERT_EQ(S_OK, CTQComObject<CvxwTimerManager>::CreateInstance(&rogue));
        // The only reference to the second manager: the closing brace destroys it, which gives the
        // second of the two reports. Its creation gave the first.
        CtqComPtr<IvxwTimerManager2> hold(rogue);
    }
    BSTR* texts = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(S_OK, vxwGetAssertLogStatus(1, &texts, &count));
    ASSERT_EQ(2u, count);
    // A find result of 0 means the text begins with this; whatever follows is not compared.
    EXPECT_EQ(0u, tq::wstring(texts[0]).find(u"DebugFailure:\nTimer Manager already created\n\nExpression: s_Manager == NULL"));
    EXPECT_EQ(0u, tq::wstring(texts[1]).find(u"DebugFailure:\nTimer manager out of sync\n\nExpression: s_Manager == this"));
    for (uint32_t i = 0; i < count; ++i)
        SysFreeString(texts[i]);
    CoTaskMemFree(texts);
    vxwSetTraceLevel(0);

    // Released by the final cleanup, the next request builds a new manager without a report.
    again.Release();
    second.Release();
    // Made before the manager goes, to show that a timer still measures for its holder afterwards.
    CtqComPtr<IvxwTimer> kept = Create(u"kept");
    m_Manager.Release();
    vxwReleaseTimerManager();
    // Releasing again with no manager left has to be harmless; TearDown calls it once more as
    // well.
    vxwReleaseTimerManager();
    Measure(kept, 10);
    EXPECT_EQ(1u, Read(kept).count);
    vxwSetTraceLevel(1);
    // Goes into the fixture's member, so TearDown releases it as usual. The new manager starts
    // empty: "kept" belongs to the old one.
    ASSERT_EQ(S_OK, vxwGetTimerManager(&m_Manager));
    IvxwTimer** timers = nullptr;
    ASSERT_EQ(S_OK, m_Manager->GetTimers(&timers, &count));
    EXPECT_EQ(0u, count);
    // The two reports read above must not show again, and building the new manager must not have
    // added one.
    EXPECT_EQ(S_FALSE, vxwGetAssertLogStatus(0, nullptr, nullptr));
}

}  // namespace
