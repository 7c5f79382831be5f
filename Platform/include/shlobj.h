// The shell's special folders. They live in the sandbox (tq/paths.h): the common application
// data folder is its "ProgramData", the user's application data its "AppData" (local data in
// "AppData\Local"), the user's documents its "Documents"; every one exists. Paths are in Windows
// form, without a trailing backslash.
#pragma once

#include <windef.h>
#include <winerror.h>

#define CSIDL_PERSONAL 0x0005
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_COMMON_DOCUMENTS 0x002E
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// The folder's path into a buffer of MAX_PATH units: S_OK; E_INVALIDARG for a folder the
// stand-in does not know or a null buffer; E_FAIL (buffer empty) for a folder that a test made
// missing.
TQ_EXTERN_C TQPLAT_API HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);
