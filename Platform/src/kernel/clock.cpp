// The one movable clock: GetTickCount, GetTickCount64, timeGetTime, the performance counter and
// every wait deadline.
#include <time.h>

#include <atomic>

#include <windows.h>
#include <mmsystem.h>
#include <tqsim/kernel.h>

#include "engine.h"

namespace {

// What tests moved every clock forward by.
std::atomic<uint64_t> g_AdvanceNs{0};
// What tests added to the 32-bit tick count (modulo 2^32) without moving waits.
std::atomic<uint32_t> g_TickBias{0};

uint64_t MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t TickMs()
{
    return tqplat::ClockNs() / 1000000u + g_TickBias.load();
}

}  // namespace

namespace tqplat {

uint64_t ClockNs()
{
    return MonotonicNs() + g_AdvanceNs.load();
}

uint64_t ClockAdvanceNs()
{
    return g_AdvanceNs.load();
}

uint64_t DeadlineAfter(DWORD milliseconds)
{
    if (milliseconds == INFINITE)
        return kForever;
    return ClockNs() + static_cast<uint64_t>(milliseconds) * 1000000u;
}

}  // namespace tqplat

DWORD GetTickCount(void)
{
    return static_cast<DWORD>(TickMs());
}

ULONGLONG GetTickCount64(void)
{
    return TickMs();
}

DWORD timeGetTime(void)
{
    return static_cast<DWORD>(TickMs());
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    count->QuadPart = static_cast<LONGLONG>(tqplat::ClockNs() / 100u);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    frequency->QuadPart = 10000000;
    return TRUE;
}

namespace tqsim {

void AdvanceClock(DWORD milliseconds)
{
    g_AdvanceNs.fetch_add(static_cast<uint64_t>(milliseconds) * 1000000u);
    tqplat::WakeAllWaiters();
    tqplat::WakeTimerThread();
}

void SetTickCount(DWORD value)
{
    const uint32_t now = static_cast<uint32_t>(tqplat::ClockNs() / 1000000u);
    g_TickBias.store(value - now);
}

}  // namespace tqsim
