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

namespace tq {
// The braced registry form, and its reverse; Parse accepts the text with or without braces.
TQPLAT_API wstring GuidToString(REFGUID guid);
TQPLAT_API bool ParseGuid(wstring_view text, GUID* guid);
}  // namespace tq
