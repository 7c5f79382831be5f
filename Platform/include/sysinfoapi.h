// System information and clocks: the tick clock and performance counter, the local time and the
// system's version.
//
// One movable clock: GetTickCount, GetTickCount64, timeGetTime and the performance counter all
// follow the host's monotonic clock plus what tests moved it by (tqsim::AdvanceClock), and
// wait time-outs run on the same clock. GetTickCount is 32-bit and wraps.
#pragma once

#include <windef.h>
#include <winerror.h>

TQ_EXTERN_C TQPLAT_API DWORD GetTickCount(void);
TQ_EXTERN_C TQPLAT_API ULONGLONG GetTickCount64(void);
// The counter runs at 10 MHz.
TQ_EXTERN_C TQPLAT_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
TQ_EXTERN_C TQPLAT_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;  // 0 is Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

typedef struct _OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;

typedef struct _OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME");
static_assert(sizeof(OSVERSIONINFOW) == 276, "OSVERSIONINFOW");
static_assert(sizeof(OSVERSIONINFOEXW) == 284, "OSVERSIONINFOEXW");

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1

// The version tests configure (tqsim/sysinfo.h); by default Windows 10.0.19045, NT. The size
// field must be that of one of the two records (else FALSE, ERROR_INSUFFICIENT_BUFFER).
TQ_EXTERN_C TQPLAT_API BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
// The host's local time, or the time a test set (tqsim/sysinfo.h).
TQ_EXTERN_C TQPLAT_API void GetLocalTime(LPSYSTEMTIME lpSystemTime);

typedef struct _MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile;
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual;
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;
static_assert(sizeof(MEMORYSTATUSEX) == 64, "MEMORYSTATUSEX");

// The host's physical memory and this process's address space. The length field must be that of
// the record (else FALSE, ERROR_INVALID_PARAMETER).
TQ_EXTERN_C TQPLAT_API BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer);
