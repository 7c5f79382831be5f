// The registry: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE with case-insensitive key and value
// names, the platform's value types and result codes. It is persistent and shared by every
// process of the sandbox (one SQLite database, <sandbox root>/registry.sqlite): nothing is cached
// in the process, so a write is seen by other processes at once. Key handles come from the one
// handle table. Subkeys enumerate in case-insensitive name order, values in the order they were
// first set.
#pragma once

#include <windef.h>
#include <winerror.h>

struct _SECURITY_ATTRIBUTES;
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

typedef LONG LSTATUS;
typedef DWORD REGSAM;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

// Access rights. A handle allows what it was opened for; the predefined roots allow everything.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
// The registry views: in the 32-bit view, HKEY_LOCAL_MACHINE\Software\X is
// HKEY_LOCAL_MACHINE\Software\WOW6432Node\X; HKEY_CURRENT_USER is the same in both views.
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE 0x00020019u
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

// Every missing key along the path is created, all in one write. The access hKey was opened with
// does not limit creation; the new handle allows samDesired.
TQ_EXTERN_C TQPLAT_API LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                               DWORD dwOptions, REGSAM samDesired,
                                               LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                               LPDWORD lpdwDisposition);
// ERROR_FILE_NOT_FOUND when the key does not exist.
TQ_EXTERN_C TQPLAT_API LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                             PHKEY phkResult);
TQ_EXTERN_C TQPLAT_API LSTATUS RegCloseKey(HKEY hKey);
TQ_EXTERN_C TQPLAT_API LSTATUS RegFlushKey(HKEY hKey);
// The stored bytes (see RegSetValueExW for string types). With no buffer, the size; with a buffer
// too small, ERROR_MORE_DATA and the size. ERROR_FILE_NOT_FOUND for a missing value.
TQ_EXTERN_C TQPLAT_API LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                                LPBYTE lpData, LPDWORD lpcbData);
// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ data are stored as whole units and always terminated:
// a missing 0 unit (two for REG_MULTI_SZ) is appended and counts in the stored size; a stray odd
// byte is dropped. Other types are stored as given.
TQ_EXTERN_C TQPLAT_API LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                              const BYTE* lpData, DWORD cbData);
TQ_EXTERN_C TQPLAT_API LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED while it has some).
TQ_EXTERN_C TQPLAT_API LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
TQ_EXTERN_C TQPLAT_API LSTATUS RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved);
// Deletes the subkey with everything below it; with no subkey, everything below hKey.
TQ_EXTERN_C TQPLAT_API LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
// *lpcchName: the buffer's size in characters on entry, the name's length without the
// terminator on success. ERROR_MORE_DATA when it does not fit, ERROR_NO_MORE_ITEMS past the end.
TQ_EXTERN_C TQPLAT_API LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                             LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                             PFILETIME lpftLastWriteTime);
// ERROR_MORE_DATA when the name (*lpcchValueName, as for RegEnumKeyExW; left as it was) or the
// data does not fit; *lpType and *lpcbData (the data's size) are reported either way.
TQ_EXTERN_C TQPLAT_API LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
TQ_EXTERN_C TQPLAT_API LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                                LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                                LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                                PFILETIME lpftLastWriteTime);
