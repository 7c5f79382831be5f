// The one printf engine, with the platform's semantics: in wide formats %s is a wide string and
// %S a narrow one (the reverse in narrow formats), %ld is 32 bits, %I64d and %lld 64, %p prints 16
// hex digits; output is bounded and truncated, never overrun. An unknown or incomplete conversion
// is copied as it stands.
#pragma once

#include <cstdarg>

#include <windef.h>
#include <tq/wstring.h>

// The platform CRT's bounded forms: the count of units written, without terminator when the
// output fills the buffer exactly, and -1 (nothing terminated) when it was cut short.
TQ_EXTERN_C TQPLAT_API int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
TQ_EXTERN_C TQPLAT_API int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
TQ_EXTERN_C TQPLAT_API int _scwprintf(const WCHAR* format, ...);
TQ_EXTERN_C TQPLAT_API int _vscwprintf(const WCHAR* format, va_list args);
TQ_EXTERN_C TQPLAT_API int _snprintf(char* buffer, size_t count, const char* format, ...);
TQ_EXTERN_C TQPLAT_API int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
// wsprintfW writes at most 1024 units including the terminator, as on the platform.
TQ_EXTERN_C TQPLAT_API int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
TQ_EXTERN_C TQPLAT_API int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);

namespace tq {

// Formats into buffer (capacity in units) and returns the full length of the output, as if the
// buffer were unbounded. At most capacity units are written; no terminator is added.
TQPLAT_API size_t FormatCoreW(WCHAR* buffer, size_t capacity, const WCHAR* format, va_list args);
TQPLAT_API size_t FormatCoreA(char* buffer, size_t capacity, const char* format, va_list args);

TQPLAT_API wstring FormatString(const WCHAR* format, ...);
TQPLAT_API wstring FormatStringV(const WCHAR* format, va_list args);
TQPLAT_API std::string FormatStringA(const char* format, ...);
TQPLAT_API std::string FormatStringVA(const char* format, va_list args);

}  // namespace tq
