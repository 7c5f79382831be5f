// The local clock: the host's, or one that a test stopped at a time of its choosing.
#include <ctime>
#include <mutex>

#include <windows.h>
#include <tqsim/sysinfo.h>

#include "calendar.h"

namespace {

std::mutex& ClockLock()
{
    static std::mutex lock;
    return lock;
}

// Milliseconds since 1601-01-01 of the stopped clock, or -1 while the host's clock runs.
int64_t& Stopped()
{
    static int64_t stopped = -1;
    return stopped;
}

}  // namespace

void GetLocalTime(LPSYSTEMTIME lpSystemTime)
{
    if (!lpSystemTime)
        return;
    {
        std::lock_guard<std::mutex> lock(ClockLock());
        if (Stopped() >= 0) {
            *lpSystemTime = tqplat::calendar::FromMilliseconds(Stopped());
            return;
        }
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(local.tm_year + 1900);
    t.wMonth = static_cast<WORD>(local.tm_mon + 1);
    t.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    t.wDay = static_cast<WORD>(local.tm_mday);
    t.wHour = static_cast<WORD>(local.tm_hour);
    t.wMinute = static_cast<WORD>(local.tm_min);
    // A leap second shows as the last second of its minute.
    t.wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
    t.wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
    *lpSystemTime = t;
}

namespace tqsim {

bool SetLocalTime(const SYSTEMTIME* time)
{
    std::lock_guard<std::mutex> lock(ClockLock());
    if (!time) {
        Stopped() = -1;
        return true;
    }
    if (!tqplat::calendar::Valid(*time, true))
        return false;
    Stopped() = tqplat::calendar::ToMilliseconds(*time);
    return true;
}

void AdvanceLocalTime(int64_t milliseconds)
{
    std::lock_guard<std::mutex> lock(ClockLock());
    if (Stopped() >= 0 && Stopped() + milliseconds >= 0)
        Stopped() += milliseconds;
}

}  // namespace tqsim
