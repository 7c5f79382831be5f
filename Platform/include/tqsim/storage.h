// Test control: files, the registry and folders.
#pragma once

#include <string>
#include <vector>

#include <windef.h>
#include <tq/wstring.h>

namespace tqsim {

// What ReadFile has read from files in this process since it started or since the last reset:
// the bytes and the number of calls. Tests use it to see that nothing was read that should not be.
TQPLAT_API uint64_t FileBytesRead();
TQPLAT_API uint64_t FileReadCalls();
TQPLAT_API void ResetFileCounters();
// The host path of every file or folder CreateFileW opened in this process while recording was on,
// in order. RecordFileOpens(true) starts an empty list; false stops recording and keeps the list.
TQPLAT_API void RecordFileOpens(bool on);
TQPLAT_API std::vector<std::string> FileOpens();

// The registry's database file: <sandbox root>/registry.sqlite. Every test process gets a fresh
// sandbox, and so a fresh registry.
TQPLAT_API std::string RegistryFilePath();

}  // namespace tqsim
