// C library string functions for UTF-16 (char16_t) strings, under the platform CRT's names, and
// the one simple upper-case mapping used for every case-insensitive comparison (registry names,
// atoms, paths, lstrcmpiW).
#pragma once

#include <cstddef>

#include <windef.h>
#include <tq/wstring.h>

namespace tq {
TQPLAT_API char16_t ToUpper(char16_t c) noexcept;
TQPLAT_API char16_t ToLower(char16_t c) noexcept;
// <0, 0, >0 after folding both sides to upper case, unit by unit.
TQPLAT_API int CompareNoCase(wstring_view a, wstring_view b) noexcept;
TQPLAT_API wstring ToUpper(wstring_view s);
inline bool EqualNoCase(wstring_view a, wstring_view b) noexcept
{
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}
// Ordering by the folded form, for maps keyed case-insensitively.
struct LessNoCase {
    bool operator()(wstring_view a, wstring_view b) const noexcept
    {
        return CompareNoCase(a, b) < 0;
    }
};
}  // namespace tq

TQPLAT_API size_t wcslen(const char16_t* s) noexcept;
TQPLAT_API size_t wcsnlen(const char16_t* s, size_t max) noexcept;
TQPLAT_API int wcscmp(const char16_t* a, const char16_t* b) noexcept;
TQPLAT_API int wcsncmp(const char16_t* a, const char16_t* b, size_t n) noexcept;
TQPLAT_API int _wcsicmp(const char16_t* a, const char16_t* b) noexcept;
TQPLAT_API int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n) noexcept;
TQPLAT_API const char16_t* wcschr(const char16_t* s, char16_t c) noexcept;
TQPLAT_API const char16_t* wcsrchr(const char16_t* s, char16_t c) noexcept;
TQPLAT_API const char16_t* wcsstr(const char16_t* s, const char16_t* find) noexcept;
inline char16_t* wcschr(char16_t* s, char16_t c) noexcept
{
    return const_cast<char16_t*>(wcschr(static_cast<const char16_t*>(s), c));
}
inline char16_t* wcsrchr(char16_t* s, char16_t c) noexcept
{
    return const_cast<char16_t*>(wcsrchr(static_cast<const char16_t*>(s), c));
}
inline char16_t* wcsstr(char16_t* s, const char16_t* find) noexcept
{
    return const_cast<char16_t*>(wcsstr(static_cast<const char16_t*>(s), find));
}
// The _s forms: 0 on success; on a null argument or a too small buffer the destination becomes ""
// (when it can hold that) and an errno-style code is returned.
TQPLAT_API int wcscpy_s(char16_t* dst, size_t size, const char16_t* src) noexcept;
TQPLAT_API int wcsncpy_s(char16_t* dst, size_t size, const char16_t* src, size_t count) noexcept;
TQPLAT_API int wcscat_s(char16_t* dst, size_t size, const char16_t* src) noexcept;
TQPLAT_API int _wcsupr_s(char16_t* s, size_t size) noexcept;
TQPLAT_API int _wcslwr_s(char16_t* s, size_t size) noexcept;
// Numbers from text with the C library's rules (leading blanks, sign, base prefixes for base 0).
TQPLAT_API long long wcstoll(const char16_t* s, char16_t** end, int base) noexcept;
TQPLAT_API unsigned long long wcstoull(const char16_t* s, char16_t** end, int base) noexcept;
TQPLAT_API double wcstod(const char16_t* s, char16_t** end) noexcept;
// 32-bit forms, saturating as the platform's (LONG_MAX/LONG_MIN, ULONG_MAX).
TQPLAT_API int32_t wcstol(const char16_t* s, char16_t** end, int base) noexcept;
TQPLAT_API uint32_t wcstoul(const char16_t* s, char16_t** end, int base) noexcept;
TQPLAT_API int _wtoi(const char16_t* s) noexcept;
TQPLAT_API int64_t _wtoi64(const char16_t* s) noexcept;
TQPLAT_API double _wtof(const char16_t* s) noexcept;
