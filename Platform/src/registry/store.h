// The registry's store: keys and values in one SQLite database per sandbox. Every call reads or
// writes the database itself (one transaction per write), so other processes see a write at once.
#pragma once

#include <string>
#include <vector>

#include <windef.h>
#include <tq/wstring.h>

namespace tqplat::reg {

using KeyId = int64_t;
constexpr KeyId kCurrentUser = 1;
constexpr KeyId kLocalMachine = 2;

struct Value {
    tq::wstring name;
    DWORD type = 0;
    std::string data;
};

struct KeyInfo {
    DWORD subKeys = 0;
    DWORD maxSubKeyLength = 0;  // characters
    DWORD values = 0;
    DWORD maxValueNameLength = 0;  // characters
    DWORD maxValueLength = 0;      // bytes
};

// The results are Win32 codes. A key that another handle or process deleted gives
// ERROR_KEY_DELETED; a database that cannot be read ERROR_REGISTRY_CORRUPT; a link or a file not
// of this user in place of the database or its log ERROR_ACCESS_DENIED; any other failure of the
// store ERROR_REGISTRY_IO_FAILED.
LONG KeyExists(KeyId key);
LONG OpenPath(KeyId from, const std::vector<tq::wstring>& parts, KeyId* out);
LONG CreatePath(KeyId from, const std::vector<tq::wstring>& parts, KeyId* out, bool* created);
// The key at parts below from; it must have no subkeys.
LONG DeleteKey(KeyId from, const std::vector<tq::wstring>& parts);
// Everything below key, and key itself when withKey is set.
LONG DeleteTree(KeyId key, bool withKey);
LONG QueryValue(KeyId key, tq::wstring_view name, Value* out);
LONG SetValue(KeyId key, tq::wstring_view name, DWORD type, const BYTE* data, DWORD size);
LONG DeleteValue(KeyId key, tq::wstring_view name);
LONG EnumKey(KeyId key, DWORD index, tq::wstring* name);
LONG EnumValue(KeyId key, DWORD index, Value* out);
LONG QueryInfo(KeyId key, KeyInfo* info);

std::string DatabasePath();

}  // namespace tqplat::reg
