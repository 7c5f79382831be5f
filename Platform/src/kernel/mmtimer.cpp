// Multimedia timers: one timer thread per process that sleeps to absolute deadlines on the host's
// monotonic clock, so that timers are punctual, and looks again whenever the clock is moved.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <windows.h>
#include <mmsystem.h>
#include <tqsim/kernel.h>

#include "engine.h"
#include "syncobjects.h"

namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;
constexpr UINT kKnownFlags =
    TIME_PERIODIC | TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE | TIME_KILL_SYNCHRONOUS;

struct Timer {
    uint64_t dueNs = 0;
    uint64_t periodNs = 0;  // 0: one-shot
    bool fired = false;     // a one-shot whose callback runs or ran
    UINT flags = 0;
    LPTIMECALLBACK callback = nullptr;
    // Held, not looked up by handle when the timer fires: a handle closed and reused meanwhile
    // never makes a timer signal some other object.
    std::shared_ptr<tqplat::EventObject> event;
    DWORD_PTR user = 0;
};

struct TimerState {
    std::mutex lock;
    std::condition_variable changed;      // timers, or the clock, changed
    std::condition_variable callbackDone;
    std::map<UINT, Timer> timers;
    uint64_t generation = 0;
    UINT lastId = 0;
    UINT running = 0;  // the timer whose callback runs now
    bool started = false;
    DWORD threadId = 0;
    std::multiset<UINT> periods;
};

// Never destroyed: the timer thread outlives static destruction.
TimerState& State()
{
    static TimerState* state = new TimerState;
    return *state;
}

void Fire(UINT id, const Timer& t)
{
    if (t.event) {
        if (t.flags & TIME_CALLBACK_EVENT_PULSE)
            t.event->Pulse();
        else
            t.event->Set();
    } else {
        t.callback(id, 0, t.user, 0, 0);
    }
}

void TimerThread()
{
    TimerState& s = State();
    const DWORD self = GetCurrentThreadId();
    std::unique_lock<std::mutex> g(s.lock);
    s.threadId = self;
    for (;;) {
        auto next = s.timers.end();
        for (auto it = s.timers.begin(); it != s.timers.end(); ++it)
            if (!it->second.fired && (next == s.timers.end() || it->second.dueNs < next->second.dueNs))
                next = it;
        const uint64_t seen = s.generation;
        if (next == s.timers.end()) {
            s.changed.wait(g, [&] { return s.generation != seen; });
            continue;
        }
        const uint64_t now = tqplat::ClockNs();
        if (next->second.dueNs > now) {
            const uint64_t hostNs = next->second.dueNs - tqplat::ClockAdvanceNs();
            const std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(hostNs)};
            s.changed.wait_until(g, until, [&] { return s.generation != seen; });
            continue;
        }
        const UINT id = next->first;
        Timer& t = next->second;
        if (t.periodNs) {
            // Keeps the phase; periods the clock jumped over fire once.
            t.dueNs += t.periodNs;
            if (t.dueNs <= now)
                t.dueNs += (now - t.dueNs) / t.periodNs * t.periodNs + t.periodNs;
        } else {
            t.fired = true;
        }
        const Timer fire = t;
        s.running = id;
        g.unlock();
        Fire(id, fire);
        g.lock();
        s.running = 0;
        if (!fire.periodNs)
            s.timers.erase(id);
        s.callbackDone.notify_all();
    }
}

// Lock held. Starts the timer thread on first need; false when no thread can be had.
bool StartTimerThread(TimerState& s)
{
    if (s.started)
        return true;
    try {
        std::thread(TimerThread).detach();
    } catch (const std::system_error&) {
        return false;
    }
    s.started = true;
    return true;
}

}  // namespace

namespace tqplat {

void WakeTimerThread()
{
    TimerState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    ++s.generation;
    s.changed.notify_all();
}

}  // namespace tqplat

MMRESULT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    const UINT kind = flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE);
    if (delay < kPeriodMin || delay > kPeriodMax || !callback || (flags & ~kKnownFlags) ||
        kind == (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE))
        return 0;
    Timer t;
    t.flags = flags;
    t.user = user;
    if (kind) {
        t.event = tqplat::LookupAs<tqplat::EventObject>(reinterpret_cast<HANDLE>(callback), tqplat::HandleKind::Event);
        if (!t.event)
            return 0;
    } else {
        t.callback = callback;
    }
    t.periodNs = (flags & TIME_PERIODIC) ? static_cast<uint64_t>(delay) * 1000000u : 0;
    t.dueNs = tqplat::DeadlineAfter(delay);

    TimerState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!StartTimerThread(s))
        return 0;
    UINT id = s.lastId;
    do {
        ++id;
    } while (id == 0 || s.timers.count(id));
    s.lastId = id;
    s.timers.emplace(id, std::move(t));
    ++s.generation;
    s.changed.notify_all();
    return id;
}

MMRESULT timeKillEvent(UINT id)
{
    const DWORD caller = GetCurrentThreadId();
    TimerState& s = State();
    std::unique_lock<std::mutex> g(s.lock);
    auto it = s.timers.find(id);
    if (it == s.timers.end())
        return MMSYSERR_INVALPARAM;
    const bool synchronous = (it->second.flags & TIME_KILL_SYNCHRONOUS) != 0;
    s.timers.erase(it);
    ++s.generation;
    s.changed.notify_all();
    // A callback that kills its own timer would wait for itself.
    if (synchronous && caller != s.threadId)
        s.callbackDone.wait(g, [&] { return s.running != id; });
    return MMSYSERR_NOERROR;
}

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size)
{
    if (!caps || size < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = kPeriodMin;
    caps->wPeriodMax = kPeriodMax;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period)
{
    if (period < kPeriodMin || period > kPeriodMax)
        return TIMERR_NOCANDO;
    TimerState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.periods.insert(period);
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period)
{
    TimerState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.periods.find(period);
    if (it == s.periods.end())
        return TIMERR_NOCANDO;
    s.periods.erase(it);
    return TIMERR_NOERROR;
}

namespace tqsim {

UINT TimerPeriod()
{
    TimerState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return s.periods.empty() ? 0 : *s.periods.begin();
}

}  // namespace tqsim
