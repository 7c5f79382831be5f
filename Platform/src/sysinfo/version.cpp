// GetVersionExW with the version a test configures.
#include <cstring>
#include <mutex>

#include <windows.h>
#include <tqsim/sysinfo.h>

namespace {

// Answers version queries from one process-wide record that starts as Windows 10 build 19045 and
// that tests replace as a whole, with readers and writers under the same lock so that no query
// sees half of a change.
struct Version {
    DWORD major = 10;
    DWORD minor = 0;
    DWORD build = 19045;
    DWORD platform = VER_PLATFORM_WIN32_NT;
    WCHAR servicePack[128] = {};
};

std::mutex& VersionLock()
{
    static std::mutex lock;
    return lock;
}

Version& Current()
{
    static Version version;
    return version;
}

}  // namespace

BOOL GetVersionExW(LPOSVERSIONINFOW info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller states by size which structure it passed, so this field must be set before the
    // call.
    const DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(VersionLock());
    const Version& v = Current();
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    // Outside the NT platform only the low word is reported as the build: 0x040008AE gives 0x08AE,
    // which is 2222.
    info->dwBuildNumber = v.platform == VER_PLATFORM_WIN32_NT ? v.build : (v.build & 0xFFFF);
    info->dwPlatformId = v.platform;
    std::memcpy(info->szCSDVersion, v.servicePack, sizeof(info->szCSDVersion));
    if (size == sizeof(OSVERSIONINFOEXW)) {
        // The extended structure begins with the same fields as the plain one, so the cast only
        // adds the tail.
        auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
        ex->wServicePackMajor = 0;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0x0100;  // single user
        ex->wProductType = v.platform == VER_PLATFORM_WIN32_NT ? VER_NT_WORKSTATION : 0;
        ex->wReserved = 0;
    }
    return TRUE;
}

namespace tqsim {

void SetWindowsVersion(DWORD major, DWORD minor, DWORD build, DWORD platformId, LPCWSTR servicePack)
{
    std::lock_guard<std::mutex> lock(VersionLock());
    Version v;
    v.major = major;
    v.minor = minor;
    v.build = build;
    v.platform = platformId;
    // Copies at most 127 characters; the zero-filled array supplies the terminator. A null
    // servicePack leaves it empty.
    for (size_t i = 0; servicePack && servicePack[i] && i + 1 < 128; ++i)
        v.servicePack[i] = servicePack[i];
    Current() = v;
}

void ResetWindowsVersion()
{
    std::lock_guard<std::mutex> lock(VersionLock());
    Current() = Version();
}

}  // namespace tqsim
