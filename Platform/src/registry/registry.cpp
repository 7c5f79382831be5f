// The registry functions over the store: key handles, access rights, the 32-bit view and the
// buffer rules of the platform's queries and enumerations.
#include <cstring>
#include <string>

#include <windows.h>
#include <tq/wcs.h>

#include "../core/handletable.h"
#include "store.h"

namespace {

using tqplat::HandleKind;
using tqplat::reg::KeyId;

// Implements the Win32 registry calls as a thin layer that checks handles, arguments and access
// rights and leaves the data to the store. A call first turns its HKEY into a KeyRef with Resolve;
// calls that take a subkey then cut it up with Split, and those with a view choice let Locate pick
// the starting key. Opening and creating end in NewHandle, which wraps the store's key id in a new
// table entry. Value and enumeration calls test the handle's rights with Allows before they reach
// the store, then apply the size and terminator rules to the caller's buffers.
constexpr DWORD kMaxKeyNameLength = 255;
// Both limits count UTF-16 units without the terminator.
constexpr DWORD kMaxValueNameLength = 16383;

// What an open key handle stands for. The store finds keys by id, but the id does not tell where
// the key lies, so the hive and path are kept as well for Locate to decide on the 32-bit view.
class RegKeyObject : public tqplat::HandleObject {
public:
    RegKeyObject() : HandleObject(HandleKind::RegistryKey) {}
    KeyId id = 0;
    REGSAM access = 0;
    KeyId hive = 0;
    std::vector<tq::wstring> path;  // below the hive, as opened
};

// A copy of a handle's fields for the length of one call, so predefined and opened keys look the
// same to the code that follows.
struct KeyRef {
    KeyId id = 0;
    REGSAM access = 0;
    KeyId hive = 0;
    std::vector<tq::wstring> path;
};

// The path is copied only for the calls that walk from the key (withPath).
bool Resolve(HKEY h, KeyRef* out, bool withPath = false)
{
    const uint32_t value = tqplat::HandleValue(h);
    // The predefined roots have no entry in the handle table; they resolve to the store's fixed
    // ids with full access and an empty path.
    if (value == 0x80000001u || value == 0x80000002u) {
        out->id = out->hive = value == 0x80000001u ? tqplat::reg::kCurrentUser : tqplat::reg::kLocalMachine;
        out->access = KEY_ALL_ACCESS;
        out->path.clear();
        return true;
    }
    auto key = tqplat::LookupAs<RegKeyObject>(h, HandleKind::RegistryKey);
    if (!key)
        return false;
    out->id = key->id;
    out->access = key->access;
    out->hive = key->hive;
    if (withPath)
        out->path = key->path;
    return true;
}

// The components of a subkey path; empty components (doubled or trailing backslashes) are skipped.
LONG Split(LPCWSTR subKey, std::vector<tq::wstring>* parts)
{
    // A null or empty subkey leaves the list empty, which makes the later walk end at the base key
    // itself.
    parts->clear();
    if (!subKey)
        return ERROR_SUCCESS;
    tq::wstring part;
    for (const char16_t* p = subKey;; ++p) {
        // The terminator is treated like a backslash so that the last component is stored too.
        // "A\\B\" with a doubled separator gives A and B.
        if (*p == u'\\' || *p == 0) {
            if (!part.empty()) {
                if (part.size() > kMaxKeyNameLength)
                    return ERROR_INVALID_PARAMETER;
                parts->push_back(part);
                part.clear();
            }
            if (*p == 0)
                break;
        } else {
            part += *p;
        }
    }
    return ERROR_SUCCESS;
}

// Where a path below base lies: the key to start from and the parts to walk. The 32-bit view
// moves HKEY_LOCAL_MACHINE\Software\... to HKEY_LOCAL_MACHINE\Software\WOW6432Node\....
void Locate(const KeyRef& base, const std::vector<tq::wstring>& parts, REGSAM sam, KeyId* from,
            std::vector<tq::wstring>* walk, std::vector<tq::wstring>* full)
{
    *full = base.path;
    full->insert(full->end(), parts.begin(), parts.end());
    // The test looks at the whole path from the hive, not just the new parts. A handle on
    // Software\X asked for Y in the 32-bit view therefore restarts at the hive and walks
    // Software\WOW6432Node\X\Y. A path that already has WOW6432Node in second place is left alone,
    // so nested opens are not moved twice.
    if ((sam & KEY_WOW64_32KEY) && base.hive == tqplat::reg::kLocalMachine && !full->empty() &&
        tq::EqualNoCase((*full)[0], u"Software") && !(full->size() >= 2 && tq::EqualNoCase((*full)[1], u"WOW6432Node"))) {
        full->insert(full->begin() + 1, u"WOW6432Node");
        *from = base.hive;
        *walk = *full;
        return;
    }
    *from = base.id;
    *walk = parts;
}

// Wraps a store key in a new handle. The path passed in must be the one Locate worked out,
// redirection included, because later opens below this handle are judged by it.
LONG NewHandle(const KeyRef& base, KeyId id, REGSAM sam, std::vector<tq::wstring> full, PHKEY out)
{
    auto key = std::make_shared<RegKeyObject>();
    key->id = id;
    // The view flags choose a location and are not rights, so they are dropped here. A later call
    // through this handle has to pass the flag again if it wants the 32-bit view.
    key->access = sam & ~static_cast<REGSAM>(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    key->hive = base.hive;
    key->path = std::move(full);
    const uint32_t value = tqplat::InsertHandle(key);
    if (!value)
        return ERROR_NOT_ENOUGH_MEMORY;
    *out = tqplat::ToHandle<HKEY>(value);
    return ERROR_SUCCESS;
}

// Compares with the full mask, so a right made of several bits needs all of them and not just one.
bool Allows(const KeyRef& key, REGSAM right)
{
    return (key.access & right) == right;
}

// A null name and an empty one both address the key's unnamed value; this also avoids building a
// string from null.
tq::wstring ValueName(LPCWSTR name)
{
    return name ? tq::wstring(name) : tq::wstring();
}

// A string value as stored: whole UTF-16 units (a stray odd byte is dropped) ending in a 0 unit,
// or in two for a multi-string, so that a reader that trusts the terminator never runs past the
// data. What is appended counts in the size that queries report.
std::string Terminated(DWORD type, const BYTE* data, DWORD size)
{
    std::string bytes;
    if (data)
        bytes.assign(reinterpret_cast<const char*>(data), size & ~1u);
    // Tells whether the data ends in this many zero units. The size is even by now, so the bytes
    // looked at line up with whole units.
    const auto endsInZero = [&bytes](size_t units) {
        if (bytes.size() < units * 2)
            return false;
        for (size_t i = bytes.size() - units * 2; i < bytes.size(); ++i) {
            if (bytes[i])
                return false;
        }
        return true;
    };
    const size_t wanted = type == REG_MULTI_SZ ? 2 : 1;
    // Looks for the longest terminator already there and adds just what is missing. A multi-string
    // holding "a" and one zero unit (4 bytes) fails for two units, passes for one and grows by 2
    // bytes to 6.
    for (size_t units = wanted; units > 0; --units) {
        if (endsInZero(units)) {
            bytes.append((wanted - units) * 2, '\0');
            return bytes;
        }
    }
    // No terminator at all, which includes empty data: an empty REG_SZ is stored as 2 bytes and an
    // empty REG_MULTI_SZ as 4.
    bytes.append(wanted * 2, '\0');
    return bytes;
}

}  // namespace

// Opens the key, making the missing components on the way. The store does this in one transaction,
// so a failure halfway leaves no partial path behind.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired, LPSECURITY_ATTRIBUTES,
                        PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyRef base;
    if (!Resolve(hKey, &base, true))
        return ERROR_INVALID_HANDLE;
    std::vector<tq::wstring> parts;
    LONG r = Split(lpSubKey, &parts);
    if (r != ERROR_SUCCESS)
        return r;
    KeyId from = 0;
    std::vector<tq::wstring> walk, full;
    Locate(base, parts, samDesired, &from, &walk, &full);
    KeyId id = 0;
    bool created = false;
    // Creation is not bound by the access the parent handle was opened with (the platform checks
    // the key's own security, which the store does not have); the new handle gets samDesired.
    r = tqplat::reg::CreatePath(from, walk, &id, &created);
    if (r != ERROR_SUCCESS)
        return r;
    // Reports a new key if at least one component had to be made; an empty subkey counts as
    // opening an existing one.
    if (lpdwDisposition)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return NewHandle(base, id, samDesired, std::move(full), phkResult);
}

// Same steps as creating, but a missing component ends in ERROR_FILE_NOT_FOUND. With an empty
// subkey and no change of view the result is a second handle to the same key, to be closed on its
// own.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyRef base;
    if (!Resolve(hKey, &base, true))
        return ERROR_INVALID_HANDLE;
    std::vector<tq::wstring> parts;
    LONG r = Split(lpSubKey, &parts);
    if (r != ERROR_SUCCESS)
        return r;
    KeyId from = 0;
    std::vector<tq::wstring> walk, full;
    Locate(base, parts, samDesired, &from, &walk, &full);
    KeyId id = 0;
    r = tqplat::reg::OpenPath(from, walk, &id);
    if (r != ERROR_SUCCESS)
        return r;
    return NewHandle(base, id, samDesired, std::move(full), phkResult);
}

LSTATUS RegCloseKey(HKEY hKey)
{
    const uint32_t value = tqplat::HandleValue(hKey);
    // Closing a predefined root succeeds and does nothing, so it stays usable afterwards.
    if (value == 0x80000001u || value == 0x80000002u)
        return ERROR_SUCCESS;
    // The lookup as a registry key comes first so that a handle of another kind is not removed
    // from the shared table by mistake.
    if (!tqplat::LookupAs<RegKeyObject>(hKey, HandleKind::RegistryKey) || !tqplat::RemoveHandle(value))
        return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

// Just checks the handle: the store commits a write before the call that made it returns, so
// nothing is waiting to be flushed.
LSTATUS RegFlushKey(HKEY hKey)
{
    KeyRef key;
    return Resolve(hKey, &key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    KeyRef key;
    if (!Resolve(hKey, &key))
        return ERROR_INVALID_HANDLE;
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    if (!Allows(key, KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    tqplat::reg::Value value;
    const LONG r = tqplat::reg::QueryValue(key.id, ValueName(lpValueName), &value);
    if (r != ERROR_SUCCESS)
        return r;
    // The type is set before the size check, so a caller whose buffer is too small still learns
    // it.
    if (lpType)
        *lpType = value.type;
    // With neither a buffer nor a size the call serves to test that the value exists or to get its
    // type.
    if (!lpcbData)
        return ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(value.data.size());
    // A 10-byte value and a 4-byte buffer give ERROR_MORE_DATA with *lpcbData set to 10 and
    // nothing copied. A null lpData skips this test, so asking for the size alone succeeds.
    if (lpData && *lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (lpData && size)
        std::memcpy(lpData, value.data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    KeyRef key;
    if (!Resolve(hKey, &key))
        return ERROR_INVALID_HANDLE;
    if (!lpData && cbData)
        return ERROR_NOACCESS;
    if (!Allows(key, KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    const tq::wstring name = ValueName(lpValueName);
    if (name.size() > kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    // String types are stored with their terminator completed, so a later query may report more
    // bytes than were passed in. Other types are stored byte for byte with no check of their
    // length.
    if (dwType == REG_SZ || dwType == REG_EXPAND_SZ || dwType == REG_MULTI_SZ) {
        const std::string text = Terminated(dwType, lpData, cbData);
        return tqplat::reg::SetValue(key.id, name, dwType, reinterpret_cast<const BYTE*>(text.data()),
                                     static_cast<DWORD>(text.size()));
    }
    return tqplat::reg::SetValue(key.id, name, dwType, lpData, cbData);
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    KeyRef key;
    if (!Resolve(hKey, &key))
        return ERROR_INVALID_HANDLE;
    if (!Allows(key, KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return tqplat::reg::DeleteValue(key.id, ValueName(lpValueName));
}

// samDesired serves just to choose the view. The store refuses with ERROR_ACCESS_DENIED to delete
// a root or a key that still has subkeys; the key's values go with it.
LSTATUS RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD)
{
    KeyRef base;
    if (!Resolve(hKey, &base, true))
        return ERROR_INVALID_HANDLE;
    // Null is refused, while an empty string is accepted and names the key behind hKey itself.
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    std::vector<tq::wstring> parts;
    LONG r = Split(lpSubKey, &parts);
    if (r != ERROR_SUCCESS)
        return r;
    KeyId from = 0;
    std::vector<tq::wstring> walk, full;
    Locate(base, parts, samDesired, &from, &walk, &full);
    return tqplat::reg::DeleteKey(from, walk);
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    // No view flag, so the path is taken literally and is not moved below WOW6432Node.
    return RegDeleteKeyExW(hKey, lpSubKey, 0, 0);
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey)
{
    KeyRef base;
    // The path is not requested because this call has no view to choose and walks straight from
    // the key's id.
    if (!Resolve(hKey, &base))
        return ERROR_INVALID_HANDLE;
    std::vector<tq::wstring> parts;
    LONG r = Split(lpSubKey, &parts);
    if (r != ERROR_SUCCESS)
        return r;
    // Without a subkey the key behind the handle is kept, so the handle remains usable.
    if (parts.empty())
        return tqplat::reg::DeleteTree(base.id, false);
    KeyId id = 0;
    r = tqplat::reg::OpenPath(base.id, parts, &id);
    if (r != ERROR_SUCCESS)
        return r;
    // Finding and deleting are two separate store calls. If another process removes the key in
    // between, DeleteTree notices and answers ERROR_KEY_DELETED.
    return tqplat::reg::DeleteTree(id, true);
}

// The index counts subkeys in case-insensitive name order at the time of the call. Deleting or
// adding keys during a loop shifts the later ones; past the end the store answers
// ERROR_NO_MORE_ITEMS.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    KeyRef key;
    if (!Resolve(hKey, &key))
        return ERROR_INVALID_HANDLE;
    if (!lpName || !lpcchName)
        return ERROR_INVALID_PARAMETER;
    if (!Allows(key, KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    tq::wstring name;
    const LONG r = tqplat::reg::EnumKey(key.id, dwIndex, &name);
    if (r != ERROR_SUCCESS)
        return r;
    // The count includes the terminator on the way in and leaves it out on the way out: "Test"
    // needs room for 5 and returns 4. When the name does not fit, the count is left unchanged.
    if (name.size() + 1 > *lpcchName)
        return ERROR_MORE_DATA;
    name.copy(lpName, name.size());
    // copy does not write a terminator, so it is added here; the check above reserved its place.
    lpName[name.size()] = 0;
    *lpcchName = static_cast<DWORD>(name.size());
    // The store keeps no class names or write times, so these come back empty and zero.
    if (lpClass && lpcchClass && *lpcchClass)
        lpClass[0] = 0;
    if (lpcchClass)
        *lpcchClass = 0;
    if (lpftLastWriteTime)
        *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

// Values are numbered in the order they were first set, not by name; setting one again does not
// move it.
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData)
{
    KeyRef key;
    if (!Resolve(hKey, &key))
        return ERROR_INVALID_HANDLE;
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    if (!Allows(key, KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    tqplat::reg::Value value;
    const LONG r = tqplat::reg::EnumValue(key.id, dwIndex, &value);
    if (r != ERROR_SUCCESS)
        return r;
    // The type and the data size are reported even when a buffer is too small, so that callers
    // can size theirs from them; the name count is left as it was when the name does not fit.
    const DWORD size = static_cast<DWORD>(value.data.size());
    if (lpType)
        *lpType = value.type;
    // Must be worked out before *lpcbData is overwritten with the real size, or the comparison
    // would always pass. A non-null lpData implies a non-null lpcbData because of the argument
    // check above.
    const bool dataFits = !lpData || *lpcbData >= size;
    if (lpcbData)
        *lpcbData = size;
    if (value.name.size() + 1 > *lpcchValueName)
        return ERROR_MORE_DATA;
    value.name.copy(lpValueName, value.name.size());
    lpValueName[value.name.size()] = 0;
    *lpcchValueName = static_cast<DWORD>(value.name.size());
    // At this point the name has already been delivered, so a caller with too small a data buffer
    // gets the name, type and needed size, but no data.
    if (!dataFits)
        return ERROR_MORE_DATA;
    if (lpData && size)
        std::memcpy(lpData, value.data.data(), size);
    return ERROR_SUCCESS;
}

// Reports counts and maximum lengths for sizing buffers before an enumeration. Subkeys are counted
// one level deep.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime)
{
    KeyRef key;
    if (!Resolve(hKey, &key))
        return ERROR_INVALID_HANDLE;
    if (!Allows(key, KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    tqplat::reg::KeyInfo info;
    const LONG r = tqplat::reg::QueryInfo(key.id, &info);
    if (r != ERROR_SUCCESS)
        return r;
    if (lpClass && lpcchClass && *lpcchClass)
        lpClass[0] = 0;
    if (lpcchClass)
        *lpcchClass = 0;
    if (lpcSubKeys)
        *lpcSubKeys = info.subKeys;
    // Name lengths are in UTF-16 units without the terminator, so a longest name of 8 needs a
    // buffer of 9. The value data length further down is in bytes and already includes terminators
    // added when strings were stored.
    if (lpcbMaxSubKeyLen)
        *lpcbMaxSubKeyLen = info.maxSubKeyLength;
    if (lpcbMaxClassLen)
        *lpcbMaxClassLen = 0;
    if (lpcValues)
        *lpcValues = info.values;
    if (lpcbMaxValueNameLen)
        *lpcbMaxValueNameLen = info.maxValueNameLength;
    if (lpcbMaxValueLen)
        *lpcbMaxValueLen = info.maxValueLength;
    if (lpcbSecurityDescriptor)
        *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime)
        *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}
