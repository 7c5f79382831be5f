// Safe string functions: always terminated, STRSAFE_E_INSUFFICIENT_BUFFER when cut short.
#pragma once

#include <cstdarg>

#include <windows.h>

#define STRSAFE_MAX_CCH 2147483647u

// Sizes count UTF-16 units including the terminator, not bytes: cchDest 4 keeps at most three
// units of text.
TQ_EXTERN_C TQPLAT_API HRESULT StringCchPrintfW(LPWSTR dst, size_t cchDest, LPCWSTR fmt, ...);
TQ_EXTERN_C TQPLAT_API HRESULT StringCchVPrintfW(LPWSTR dst, size_t cchDest, LPCWSTR fmt, va_list args);
TQ_EXTERN_C TQPLAT_API HRESULT StringCchCopyW(LPWSTR dst, size_t cchDest, LPCWSTR src);
TQ_EXTERN_C TQPLAT_API HRESULT StringCchCopyNW(LPWSTR dst, size_t cchDest, LPCWSTR src, size_t cchToCopy);
// cchDest is the whole size of dst, not the room left after its present text.
TQ_EXTERN_C TQPLAT_API HRESULT StringCchCatW(LPWSTR dst, size_t cchDest, LPCWSTR src);
// cchMax includes the terminator; the length stored does not.
TQ_EXTERN_C TQPLAT_API HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength);
