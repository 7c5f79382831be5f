// Gregorian dates as counts of days and milliseconds since 1601-01-01, the platform's epoch.
#pragma once

#include <sysinfoapi.h>

namespace tqplat::calendar {

inline bool LeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

inline int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a civil date (any year).
inline int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

inline void CivilFromDays(int64_t z, int64_t* year, unsigned* month, unsigned* day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2);
}

constexpr int64_t kEpochDays = -134774;  // 1601-01-01 from 1970-01-01

// Whether the date (and, when asked, the time) of the record is valid; the day of the week is
// not looked at.
inline bool Valid(const SYSTEMTIME& t, bool withTime)
{
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > DaysInMonth(t.wYear, t.wMonth))
        return false;
    return !withTime || (t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000);
}

// 0 is Sunday.
inline WORD DayOfWeek(int year, int month, int day)
{
    const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

inline int64_t ToMilliseconds(const SYSTEMTIME& t)
{
    const int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kEpochDays;
    return ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000 + t.wSecond * 1000 + t.wMilliseconds;
}

inline SYSTEMTIME FromMilliseconds(int64_t ms)
{
    const int64_t days = ms / 86400000;
    int64_t rest = ms % 86400000;
    int64_t year;
    unsigned month, day;
    CivilFromDays(days + kEpochDays, &year, &month, &day);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wDayOfWeek = DayOfWeek(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
    t.wHour = static_cast<WORD>(rest / 3600000);
    rest %= 3600000;
    t.wMinute = static_cast<WORD>(rest / 60000);
    rest %= 60000;
    t.wSecond = static_cast<WORD>(rest / 1000);
    t.wMilliseconds = static_cast<WORD>(rest % 1000);
    return t;
}

}  // namespace tqplat::calendar
