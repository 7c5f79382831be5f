// Locales: the user's and the thread's locale, date and time formats, and locale values.
//
// The locales known are en-US (the default), en-GB, de-DE, fr-FR and ja-JP, with their short and
// long date formats, time format, time markers, separators and day and month names. Tests choose
// the user's locale with tqsim/sysinfo.h. Format pictures are the platform's: d dd ddd dddd,
// M MM MMM MMMM, y yy yyyy, g gg (era), h hh H HH, m mm, s ss, t tt, and 'quoted text' ('' is a
// quote).
#pragma once

#include <windef.h>
#include <winerror.h>
#include <sysinfoapi.h>

typedef DWORD LCTYPE;

#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))
#define PRIMARYLANGID(lgid) (static_cast<WORD>(lgid) & 0x3ff)
#define SUBLANGID(lgid) (static_cast<WORD>(lgid) >> 10)
#define MAKELCID(lgid, srtid) (static_cast<DWORD>((static_cast<DWORD>(static_cast<WORD>(srtid)) << 16) | static_cast<DWORD>(static_cast<WORD>(lgid))))
#define LANGIDFROMLCID(lcid) (static_cast<WORD>(lcid))

#define LOCALE_NEUTRAL 0x0000u
#define LOCALE_INVARIANT 0x007Fu
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_CUSTOM_DEFAULT 0x0C00u

#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_USE_CP_ACP 0x40000000u
#define LOCALE_RETURN_NUMBER 0x20000000u

#define LOCALE_ILANGUAGE 0x0001u
#define LOCALE_SLANGUAGE 0x0002u
#define LOCALE_SENGLISHLANGUAGENAME 0x1001u
#define LOCALE_SENGLISHCOUNTRYNAME 0x1002u
#define LOCALE_IMEASURE 0x000Du  // "0" metric, "1" U.S. system
#define LOCALE_SDECIMAL 0x000Eu
#define LOCALE_STHOUSAND 0x000Fu
#define LOCALE_SDATE 0x001Du
#define LOCALE_STIME 0x001Eu
#define LOCALE_SSHORTDATE 0x001Fu
#define LOCALE_SLONGDATE 0x0020u
#define LOCALE_STIMEFORMAT 0x1003u
#define LOCALE_IDEFAULTANSICODEPAGE 0x1004u
#define LOCALE_S1159 0x0028u
#define LOCALE_S2359 0x0029u
#define LOCALE_SDAYNAME1 0x002Au  // Monday ... LOCALE_SDAYNAME7 0x0030 Sunday
#define LOCALE_SDAYNAME7 0x0030u
#define LOCALE_SABBREVDAYNAME1 0x0031u
#define LOCALE_SABBREVDAYNAME7 0x0037u
#define LOCALE_SMONTHNAME1 0x0038u
#define LOCALE_SMONTHNAME12 0x0043u
#define LOCALE_SABBREVMONTHNAME1 0x0044u
#define LOCALE_SABBREVMONTHNAME12 0x004Fu
#define LOCALE_SISO639LANGNAME 0x0059u
#define LOCALE_SISO3166CTRYNAME 0x005Au
#define LOCALE_SNAME 0x005Cu

#define DATE_SHORTDATE 0x00000001u
#define DATE_LONGDATE 0x00000002u
#define DATE_USE_ALT_CALENDAR 0x00000004u
#define DATE_YEARMONTH 0x00000008u

#define TIME_NOMINUTESORSECONDS 0x00000001u
#define TIME_NOSECONDS 0x00000002u
#define TIME_NOTIMEMARKER 0x00000004u
#define TIME_FORCE24HOURFORMAT 0x00000008u

// The user's locale (en-US unless a test chose another); the system's is the same.
TQ_EXTERN_C TQPLAT_API LCID GetUserDefaultLCID(void);
TQ_EXTERN_C TQPLAT_API LCID GetSystemDefaultLCID(void);
TQ_EXTERN_C TQPLAT_API LANGID GetUserDefaultLangID(void);
TQ_EXTERN_C TQPLAT_API LANGID GetSystemDefaultLangID(void);
TQ_EXTERN_C TQPLAT_API LANGID GetUserDefaultUILanguage(void);
// The calling thread's locale: the user's until the thread sets one of the known locales.
TQ_EXTERN_C TQPLAT_API LCID GetThreadLocale(void);
TQ_EXTERN_C TQPLAT_API BOOL SetThreadLocale(LCID Locale);
TQ_EXTERN_C TQPLAT_API BOOL IsValidLocale(LCID Locale, DWORD dwFlags);

// The formatted date or time in units including the terminator; 0 with ERROR_INSUFFICIENT_BUFFER
// when cch is too small (cch 0 asks for the size), ERROR_INVALID_PARAMETER for an unknown locale
// or an invalid date or time, ERROR_INVALID_FLAGS for flags together with a picture. A null time
// is the current local time.
TQ_EXTERN_C TQPLAT_API int GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat,
                                          LPWSTR lpDateStr, int cchDate);
TQ_EXTERN_C TQPLAT_API int GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat,
                                          LPWSTR lpTimeStr, int cchTime);
// A value of the locale, counted as GetDateFormatW counts. With LOCALE_RETURN_NUMBER a numeric
// value (LOCALE_ILANGUAGE, LOCALE_IDEFAULTANSICODEPAGE) is stored as a DWORD (cch 2).
TQ_EXTERN_C TQPLAT_API int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);
