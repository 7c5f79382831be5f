/*
 * Pins down the simulated Windows answers for version, local clock, locale text and memory status.
 * The tests set state through tqsim calls, such as a stopped clock or a chosen user locale, then
 * read it back through the ordinary Win32 functions. Small helpers turn the buffer-and-count
 * results of those functions into strings. The tqsim settings outlive a test, so the fixture puts
 * the defaults back after each one.
 */
#include <thread>

#include <gtest/gtest.h>

#include <windows.h>
#include <tqsim/sysinfo.h>

namespace {

// Values are not checked, so impossible dates can be built too. wDayOfWeek stays 0, which means
// Sunday; the formats must work out the weekday from the date, as the Friday expected for 7 March
// 2025 shows.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0)
{
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

// The returned count includes the terminator, hence n - 1. A failed call returns 0, which fails
// the expectation and yields an empty string.
tq::wstring Date(LCID lcid, DWORD flags, const SYSTEMTIME& t, LPCWSTR picture = nullptr)
{
    WCHAR buffer[128];
    const int n = GetDateFormatW(lcid, flags, &t, picture, buffer, 128);
    EXPECT_GT(n, 0);
    return n > 0 ? tq::wstring(buffer, static_cast<size_t>(n - 1)) : tq::wstring();
}

tq::wstring TimeText(LCID lcid, DWORD flags, const SYSTEMTIME& t, LPCWSTR picture = nullptr)
{
    WCHAR buffer[128];
    const int n = GetTimeFormatW(lcid, flags, &t, picture, buffer, 128);
    EXPECT_GT(n, 0);
    return n > 0 ? tq::wstring(buffer, static_cast<size_t>(n - 1)) : tq::wstring();
}

tq::wstring Info(LCID lcid, LCTYPE type)
{
    WCHAR buffer[128];
    const int n = GetLocaleInfoW(lcid, type, buffer, 128);
    EXPECT_GT(n, 0);
    return n > 0 ? tq::wstring(buffer, static_cast<size_t>(n - 1)) : tq::wstring();
}

class SysInfo : public ::testing::Test {
protected:
    void TearDown() override
    {
        tqsim::ResetWindowsVersion();
        tqsim::SetLocalTime(nullptr);
        tqsim::SetUserLocale(0x0409);
    }
};

}  // namespace

TEST_F(SysInfo, VersionIsConfigurable)
{
    // The extended record begins with the fields of the plain one, which allows the cast; the size
    // field tells the call which of the two it was given.
    OSVERSIONINFOEXW ex{};
    ex.dwOSVersionInfoSize = sizeof(ex);
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, 10u);
    EXPECT_EQ(ex.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

    tqsim::SetWindowsVersion(5, 1, 2600, VER_PLATFORM_WIN32_NT, u"Service Pack 3");
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 2600u);
    EXPECT_EQ(tq::wstring(info.szCSDVersion), u"Service Pack 3");

    // 100 is the size of neither record, so the call fails.
    info.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExW(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// A stopped clock gives the time set, with its day of the week, and moves only when told to.
TEST_F(SysInfo, LocalClockCanBeStoppedAndMoved)
{
    const SYSTEMTIME set = Time(2024, 2, 28, 23, 59, 59, 900);
    ASSERT_TRUE(tqsim::SetLocalTime(&set));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2024);
    EXPECT_EQ(now.wDay, 28);
    EXPECT_EQ(now.wDayOfWeek, 3);  // a Wednesday
    EXPECT_EQ(now.wMilliseconds, 900);

    // 23:59:59.900 plus 100 ms is midnight exactly. The second step, 86400000 ms, is one day and
    // leads from 29 February to 1 March.
    tqsim::AdvanceLocalTime(100);  // into the leap day
    GetLocalTime(&now);
    EXPECT_EQ(now.wMonth, 2);
    EXPECT_EQ(now.wDay, 29);
    EXPECT_EQ(now.wHour, 0);
    EXPECT_EQ(now.wDayOfWeek, 4);
    tqsim::AdvanceLocalTime(86400000);
    GetLocalTime(&now);
    EXPECT_EQ(now.wMonth, 3);
    EXPECT_EQ(now.wDay, 1);

    // 2023 is not a leap year, and hours end at 23.
    SYSTEMTIME bad = Time(2023, 2, 29);
    EXPECT_FALSE(tqsim::SetLocalTime(&bad));
    bad = Time(2023, 1, 1, 24);
    EXPECT_FALSE(tqsim::SetLocalTime(&bad));

    ASSERT_TRUE(tqsim::SetLocalTime(nullptr));
    GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2024);
}

TEST_F(SysInfo, DateAndTimeFormatsOfTheLocales)
{
    // A single-digit day and month and an afternoon hour make leading zeros and the choice of 12
    // or 24 hour clock visible.
    const SYSTEMTIME t = Time(2025, 3, 7, 14, 5, 9, 42);  // a Friday
    struct Case {
        LCID lcid;
        const char16_t* shortDate;
        const char16_t* longDate;
        const char16_t* time;
        const char16_t* decimal;
    };
    const Case cases[] = {
        {0x0409, u"3/7/2025", u"Friday, March 7, 2025", u"2:05:09 PM", u"."},
        {0x0809, u"07/03/2025", u"07 March 2025", u"14:05:09", u"."},
        {0x0407, u"07.03.2025", u"Freitag, 7. M\u00e4rz 2025", u"14:05:09", u","},
        {0x040C, u"07/03/2025", u"vendredi 7 mars 2025", u"14:05:09", u","},
        {0x0411, u"2025/03/07", u"2025\u5e743\u67087\u65e5", u"14:05:09", u"."},
        {LOCALE_INVARIANT, u"03/07/2025", u"Friday, 07 March 2025", u"14:05:09", u"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcid);
        EXPECT_EQ(Date(c.lcid, DATE_SHORTDATE, t), c.shortDate);
        EXPECT_EQ(Date(c.lcid, 0, t), c.shortDate);
        EXPECT_EQ(Date(c.lcid, DATE_LONGDATE, t), c.longDate);
        EXPECT_EQ(TimeText(c.lcid, 0, t), c.time);
        EXPECT_EQ(Info(c.lcid, LOCALE_SDECIMAL), c.decimal);
    }
    // The user's locale follows the test's choice; the thread locale follows the user's.
    EXPECT_EQ(Date(LOCALE_USER_DEFAULT, DATE_SHORTDATE, t), u"3/7/2025");
    ASSERT_TRUE(tqsim::SetUserLocale(0x0407));
    EXPECT_EQ(Date(LOCALE_USER_DEFAULT, DATE_SHORTDATE, t), u"07.03.2025");
    EXPECT_EQ(GetThreadLocale(), 0x0407u);
    // A locale outside the supported set is refused; 0x0419 serves as that example in other tests
    // as well.
    EXPECT_FALSE(tqsim::SetUserLocale(0x0419));
}

TEST_F(SysInfo, TimeFlagsAndPictures)
{
    const SYSTEMTIME morning = Time(2025, 1, 2, 9, 5, 3);
    // Half past midnight separates the clocks: hour 0 is written 12 in the 12-hour form and 0 in
    // the 24-hour form.
    const SYSTEMTIME midnight = Time(2025, 1, 2, 0, 30, 0);
    struct Case {
        DWORD flags;
        const SYSTEMTIME* time;
        const char16_t* picture;
        const char16_t* text;
    };
    // Quoted text is copied as it stands, and a doubled quote inside it gives one quote, so
    // 'o''clock' becomes o'clock. A single t gives the first letter of the marker. With
    // TIME_NOTIMEMARKER, tt vanishes along with the space after it.
    const Case cases[] = {
        {0, &morning, nullptr, u"9:05:03 AM"},
        {0, &midnight, nullptr, u"12:30:00 AM"},
        {TIME_NOTIMEMARKER, &morning, nullptr, u"9:05:03"},
        {TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, &midnight, nullptr, u"0:30:00"},
        {TIME_NOSECONDS, &morning, nullptr, u"9:05 AM"},
        {TIME_NOMINUTESORSECONDS, &morning, nullptr, u"9 AM"},
        {0, &morning, u"HH'h'mm t", u"09h05 A"},
        {TIME_NOTIMEMARKER, &morning, u"tt hh:mm", u"09:05"},
        {0, &morning, u"h 'o''clock'", u"9 o'clock"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeText(0x0409, c.flags, *c.time, c.picture), c.text) << c.text;

    const SYSTEMTIME d = Time(2025, 1, 2);
    EXPECT_EQ(Date(0x0409, 0, d, u"ddd d MMM yy '(week)'"), u"Thu 2 Jan 25 (week)");
    EXPECT_EQ(Date(0x0409, 0, d, u"dd/MM/yyyy hh"), u"02/01/2025 hh");  // time letters mean nothing in dates
}

// Sizes as the platform counts them: the terminator included, 0 asking, too small failing.
TEST_F(SysInfo, BufferSizesAndErrors)
{
    const SYSTEMTIME t = Time(2025, 3, 7, 14, 5, 9);
    // "3/7/2025" is 8 characters and its terminator makes 9, so a buffer of 8 is one short.
    EXPECT_EQ(GetDateFormatW(0x0409, 0, &t, nullptr, nullptr, 0), 9);
    WCHAR small[8];
    EXPECT_EQ(GetDateFormatW(0x0409, 0, &t, nullptr, small, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    WCHAR exact[9];
    EXPECT_EQ(GetDateFormatW(0x0409, 0, &t, nullptr, exact, 9), 9);
    EXPECT_EQ(tq::wstring(exact), u"3/7/2025");

    EXPECT_EQ(GetDateFormatW(0x0419, 0, &t, nullptr, exact, 9), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A picture already fixes the layout, so a flag that picks one cannot go with it.
    EXPECT_EQ(GetDateFormatW(0x0409, DATE_LONGDATE, &t, u"yyyy", exact, 9), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    const SYSTEMTIME bad = Time(2025, 13, 1);
    EXPECT_EQ(GetDateFormatW(0x0409, 0, &bad, nullptr, exact, 9), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    const SYSTEMTIME late = Time(2025, 1, 1, 25);
    EXPECT_EQ(GetTimeFormatW(0x0409, 0, &late, nullptr, exact, 9), 0);

    DWORD codePage = 0;
    // With LOCALE_RETURN_NUMBER the buffer receives a DWORD, but sizes are still counted in
    // WCHARs: 4 bytes are 2 units, both passed and returned.
    EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPWSTR>(&codePage), 2),
              2);
    EXPECT_EQ(codePage, 932u);
    EXPECT_EQ(Info(0x0407, LOCALE_ILANGUAGE), u"0407");
    EXPECT_EQ(Info(0x0409, LOCALE_SNAME), u"en-US");
    // Day names count from Monday as 1, unlike wDayOfWeek, where Sunday is 0.
    EXPECT_EQ(Info(0x040C, LOCALE_SDAYNAME1), u"lundi");
    EXPECT_EQ(Info(0x0409, LOCALE_SABBREVMONTHNAME12), u"Dec");
    EXPECT_EQ(GetLocaleInfoW(0x0409, 0x7777, exact, 9), 0);
}

// Each thread has a locale of its own once it sets one.
TEST_F(SysInfo, ThreadLocaleIsPerThread)
{
    ASSERT_TRUE(SetThreadLocale(0x040C));
    EXPECT_EQ(GetThreadLocale(), 0x040Cu);
    LCID other = 0;
    // The join comes before other is read, so its value is settled. The new thread has set no
    // locale and sees the user's 0x0409, not its creator's 0x040C.
    std::thread([&] { other = GetThreadLocale(); }).join();
    EXPECT_EQ(other, 0x0409u);
    EXPECT_FALSE(SetThreadLocale(0x0419));
    ASSERT_TRUE(SetThreadLocale(0x0409));
}

// The memory status is given only to a record of the right size.
TEST_F(SysInfo, MemoryStatusNeedsTheRecordSize)
{
    MEMORYSTATUSEX status{};
    EXPECT_FALSE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    status.dwLength = 40;
    EXPECT_FALSE(GlobalMemoryStatusEx(&status));
    // The record is two DWORDs and seven 64-bit counts, 8 + 56 = 64 bytes; lengths of 0 and 40
    // were refused.
    status.dwLength = 64;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_GT(status.ullTotalPhys, 0u);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
}
