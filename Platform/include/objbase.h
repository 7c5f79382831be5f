// COM basics: the task allocator, GUID creation and the GUID text form.
#pragma once

#include <windows.h>

TQ_EXTERN_C TQPLAT_API LPVOID CoTaskMemAlloc(SIZE_T cb);
TQ_EXTERN_C TQPLAT_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
TQ_EXTERN_C TQPLAT_API void CoTaskMemFree(LPVOID pv);

TQ_EXTERN_C TQPLAT_API HRESULT CoCreateGuid(GUID* pguid);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case: 38 characters and a terminator.
TQ_EXTERN_C TQPLAT_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
TQ_EXTERN_C TQPLAT_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
TQ_EXTERN_C TQPLAT_API HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// Parse the braced registry form; anything else is CO_E_CLASSSTRING (E_INVALIDARG for IIDs).
TQ_EXTERN_C TQPLAT_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
TQ_EXTERN_C TQPLAT_API HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid);

#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_MULTITHREADED 0x0

// COM initialisation of the calling thread, counted per thread: S_OK the first time, S_FALSE when
// the thread is already initialised in the same mode (each success is paired with CoUninitialize),
// RPC_E_CHANGED_MODE (nothing counted) when it was initialised in the other mode. The thread's
// count is what tqsim::ComInitializeCount reads.
TQ_EXTERN_C TQPLAT_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
TQ_EXTERN_C TQPLAT_API HRESULT CoInitialize(LPVOID reserved);
// Undoes one successful initialisation of the calling thread; without one it does nothing.
TQ_EXTERN_C TQPLAT_API void CoUninitialize();

namespace tq {
// The braced registry form, and its reverse; Parse accepts the text with or without braces.
TQPLAT_API wstring GuidToString(REFGUID guid);
TQPLAT_API bool ParseGuid(wstring_view text, GUID* guid);
}  // namespace tq
