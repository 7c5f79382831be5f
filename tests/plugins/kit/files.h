// Small helpers the plug-in tests share: the probe's module records and file bytes and times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "kit/fixture.h"

namespace tqkit {

// The probe's "module" records, as "File.vxw what".
inline std::vector<std::string> ModuleCalls()
{
    std::vector<std::string> out;
    for (const tqkit::Call& call : tqkit::Calls())
        if (call.object == "module")
            out.push_back(call.module + " " + call.what);
    return out;
}

// A file's bytes (Windows-form path); empty when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const tq::wstring& path)
{
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    uint8_t buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(file);
    return bytes;
}

// Writes a file with the given bytes (Windows-form path).
inline void WriteFileBytes(const tq::wstring& path, const std::vector<uint8_t>& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << tqkit::U8(path);
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Moves a file's last-write time by a number of seconds.
inline void ShiftFileTime(const tq::wstring& path, int seconds)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << tqkit::U8(path);
    FILETIME time{};
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &time));
    ULARGE_INTEGER value;
    value.u.LowPart = time.dwLowDateTime;
    value.u.HighPart = time.dwHighDateTime;
    value.QuadPart += static_cast<int64_t>(seconds) * 10000000;
    time.dwLowDateTime = value.u.LowPart;
    time.dwHighDateTime = value.u.HighPart;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
}

inline void WriteFileText(const tq::wstring& path, const std::string& bytes)
{
    WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace tqkit
