// Test control: the system's version, the local clock and the user's locale.
#pragma once

#include <windef.h>
#include <sysinfoapi.h>

namespace tqsim {

// What GetVersionExW reports from now on; ResetWindowsVersion goes back to 10.0.19045, NT.
TQPLAT_API void SetWindowsVersion(DWORD major, DWORD minor, DWORD build, DWORD platformId = VER_PLATFORM_WIN32_NT,
                                  LPCWSTR servicePack = u"");
TQPLAT_API void ResetWindowsVersion();

// Stops the local clock at the given time (GetLocalTime returns it, day of the week worked out);
// null lets the host's clock run again. False for a time that is not a valid date and time.
TQPLAT_API bool SetLocalTime(const SYSTEMTIME* time);
// Moves a stopped clock on by that many milliseconds.
TQPLAT_API void AdvanceLocalTime(int64_t milliseconds);

// The user's locale (en-US by default): false for a locale that is not known.
TQPLAT_API bool SetUserLocale(LCID locale);

}  // namespace tqsim
