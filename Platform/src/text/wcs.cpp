/*
 * Provides case mapping, comparison, search, bounded copying and number parsing for char16_t text.
 * The single-unit ToUpper is the one folding rule for the caseless comparisons and for
 * upper-casing whole strings, so they agree on which units are equal. The bounded copy functions
 * take sizes in units with the terminator included and report by return value. The number
 * functions narrow the ASCII start of the text and let the C library parse it; the 32-bit ones
 * then limit the 64-bit result.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include <tq/wcs.h>

namespace tq {

// One simple upper-case mapping, unit by unit: Basic Latin, Latin-1, Latin Extended-A, Greek,
// Cyrillic, Armenian and the full-width forms. Characters with no single upper-case unit stay.
char16_t ToUpper(char16_t c) noexcept
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    // 0xF7 is the division sign, inside the letter range but without a case. 0xDF, the sharp s,
    // lies below the range and stays.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    // Here capitals are even and their small letters follow them, so 0x101 gives 0x100. The gaps
    // leave out 0x130 and 0x131, the dotted and dotless i, whose partners are Basic Latin letters.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    // Here the parity is reversed: capitals are odd, so 0x13A gives 0x139.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c : static_cast<char16_t>(c - 1);
    if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB))
        return static_cast<char16_t>(c - 0x20);
    // Final sigma shares its capital with 0x3C3, so ToLower does not bring it back.
    if (c == 0x3C2)
        return 0x3A3;
    if (c == 0x3AC)
        return 0x386;
    if (c >= 0x3AD && c <= 0x3AF)
        return static_cast<char16_t>(c - 0x25);
    if (c == 0x3CC)
        return 0x38C;
    if (c == 0x3CD || c == 0x3CE)
        return static_cast<char16_t>(c - 0x3F);
    if (c >= 0x430 && c <= 0x44F)
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 0x50);
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    if (c >= 0x561 && c <= 0x586)
        return static_cast<char16_t>(c - 0x30);
    if (c >= 0xFF41 && c <= 0xFF5A)
        return static_cast<char16_t>(c - 0x20);
    return c;
}

// Undoes ToUpper with the matching ranges and the shifts reversed, so a range changed in one must
// be changed in the other.
char16_t ToLower(char16_t c) noexcept
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 0x20);
    if (c == 0x178)
        return 0xFF;
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) ? c : static_cast<char16_t>(c + 1);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB))
        return static_cast<char16_t>(c + 0x20);
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return static_cast<char16_t>(c + 0x25);
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return static_cast<char16_t>(c + 0x3F);
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 0x50);
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return (c & 1) ? c : static_cast<char16_t>(c + 1);
    if (c >= 0x531 && c <= 0x556)
        return static_cast<char16_t>(c + 0x30);
    if (c >= 0xFF21 && c <= 0xFF3A)
        return static_cast<char16_t>(c + 0x20);
    return c;
}

// Orders by upper-cased units, not by the rules of a language; '_' (0x5F) therefore sorts after
// the Basic Latin letters. When one text begins the other, the shorter comes first.
int CompareNoCase(wstring_view a, wstring_view b) noexcept
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = ToUpper(a[i]), y = ToUpper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

wstring ToUpper(wstring_view s)
{
    wstring out(s);
    for (auto& c : out)
        c = ToUpper(c);
    return out;
}

}  // namespace tq

size_t wcslen(const char16_t* s) noexcept
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Returns max when no terminator lies in that span, which wcscat_s and the in-place case functions
// take as unterminated text. The bound is tested before the unit is read.
size_t wcsnlen(const char16_t* s, size_t max) noexcept
{
    size_t n = 0;
    while (n < max && s[n])
        ++n;
    return n;
}

int wcscmp(const char16_t* a, const char16_t* b) noexcept
{
    for (;; ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (!*a)
            return 0;
    }
}

int wcsncmp(const char16_t* a, const char16_t* b, size_t n) noexcept
{
    for (; n; --n, ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (!*a)
            return 0;
    }
    return 0;
}

int _wcsicmp(const char16_t* a, const char16_t* b) noexcept
{
    return _wcsnicmp(a, b, SIZE_MAX);
}

int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n) noexcept
{
    for (; n; --n, ++a, ++b) {
        const char16_t x = tq::ToUpper(*a), y = tq::ToUpper(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
    return 0;
}

const char16_t* wcschr(const char16_t* s, char16_t c) noexcept
{
    for (;; ++s) {
        // Tested before the terminator, so searching for 0 finds the end of the text rather than
        // nothing.
        if (*s == c)
            return s;
        if (!*s)
            return nullptr;
    }
}

const char16_t* wcsrchr(const char16_t* s, char16_t c) noexcept
{
    const char16_t* found = nullptr;
    for (;; ++s) {
        if (*s == c)
            found = s;
        if (!*s)
            return found;
    }
}

const char16_t* wcsstr(const char16_t* s, const char16_t* find) noexcept
{
    const size_t n = wcslen(find);
    if (n == 0)
        return s;
    // The first-unit test saves a call where it fails, and wcsncmp stops at the terminator of s,
    // so a tail shorter than find is not read past its end.
    for (; *s; ++s)
        if (*s == *find && wcsncmp(s, find, n) == 0)
            return s;
    return nullptr;
}

int wcscpy_s(char16_t* dst, size_t size, const char16_t* src) noexcept
{
    if (!dst || size == 0)
        return EINVAL;
    if (!src) {
        dst[0] = 0;
        return EINVAL;
    }
    const size_t n = wcslen(src);
    // The terminator needs a place too: three units require a size of 4. A text that does not fit
    // leaves dst empty instead of cut short.
    if (n >= size) {
        dst[0] = 0;
        return ERANGE;
    }
    for (size_t i = 0; i <= n; ++i)
        dst[i] = src[i];
    return 0;
}

int wcsncpy_s(char16_t* dst, size_t size, const char16_t* src, size_t count) noexcept
{
    if (!dst || size == 0)
        return EINVAL;
    if (!src) {
        dst[0] = 0;
        return EINVAL;
    }
    // Reads at most count units, so src need not be terminated within them. A result that does not
    // fit is an error, not a truncation.
    const size_t n = wcsnlen(src, count);
    if (n >= size) {
        dst[0] = 0;
        return ERANGE;
    }
    for (size_t i = 0; i < n; ++i)
        dst[i] = src[i];
    dst[n] = 0;
    return 0;
}

int wcscat_s(char16_t* dst, size_t size, const char16_t* src) noexcept
{
    if (!dst || size == 0)
        return EINVAL;
    const size_t have = wcsnlen(dst, size);
    // have == size means dst holds no terminator, so there is no end to append to.
    if (!src || have == size) {
        dst[0] = 0;
        return EINVAL;
    }
    const size_t n = wcslen(src);
    if (have + n >= size) {
        dst[0] = 0;
        return ERANGE;
    }
    for (size_t i = 0; i <= n; ++i)
        dst[have + i] = src[i];
    return 0;
}

int _wcsupr_s(char16_t* s, size_t size) noexcept
{
    // Also refuses a size of 0, and leaves the text untouched on failure.
    if (!s || wcsnlen(s, size) == size)
        return EINVAL;
    for (; *s; ++s)
        *s = tq::ToUpper(*s);
    return 0;
}

int _wcslwr_s(char16_t* s, size_t size) noexcept
{
    if (!s || wcsnlen(s, size) == size)
        return EINVAL;
    for (; *s; ++s)
        *s = tq::ToLower(*s);
    return 0;
}

namespace {
// Numbers are ASCII: the leading ASCII run goes through the C library's parser (in the "C"
// locale) and the end pointer is mapped back.
std::string AsciiPrefix(const char16_t* s)
{
    std::string out;
    for (; *s && *s < 0x80; ++s)
        out += static_cast<char>(*s);
    return out;
}
template <class T, class Parse>
T ParseNumber(const char16_t* s, char16_t** end, Parse parse)
{
    if (!s) {
        if (end)
            *end = nullptr;
        return T();
    }
    const std::string text = AsciiPrefix(s);
    char* e = nullptr;
    const T v = parse(text.c_str(), &e);
    // Each char came from one unit, so the offset carries over: for 12 followed by a non-ASCII
    // letter, e is 2 past the start and *end points at that letter. Nothing parsed gives *end ==
    // s.
    if (end)
        *end = const_cast<char16_t*>(s) + (e - text.c_str());
    return v;
}
}  // namespace

long long wcstoll(const char16_t* s, char16_t** end, int base) noexcept
{
    return ParseNumber<long long>(s, end, [base](const char* t, char** e) { return std::strtoll(t, e, base); });
}

unsigned long long wcstoull(const char16_t* s, char16_t** end, int base) noexcept
{
    return ParseNumber<unsigned long long>(s, end, [base](const char* t, char** e) { return std::strtoull(t, e, base); });
}

double wcstod(const char16_t* s, char16_t** end) noexcept
{
    return ParseNumber<double>(s, end, [](const char* t, char** e) { return std::strtod(t, e); });
}

int32_t wcstol(const char16_t* s, char16_t** end, int base) noexcept
{
    // Parses in 64 bits so that an excess is visible, then limits: 3000000000 becomes INT32_MAX
    // with ERANGE. *end still lies after all the digits.
    const long long v = wcstoll(s, end, base);
    if (v > INT32_MAX) {
        errno = ERANGE;
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        errno = ERANGE;
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

uint32_t wcstoul(const char16_t* s, char16_t** end, int base) noexcept
{
    const unsigned long long v = wcstoull(s, end, base);
    if (v > UINT32_MAX) {
        // A negative text wraps as in 32 bits when it fits, as the platform's parser does.
        const long long sv = static_cast<long long>(v);
        // For "-1" v is 2^64 - 1, sv is -1 and the result is 0xFFFFFFFF.
        if (sv < 0 && sv >= -static_cast<long long>(UINT32_MAX))
            return static_cast<uint32_t>(sv);
        errno = ERANGE;
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(v);
}

int _wtoi(const char16_t* s) noexcept
{
    return wcstol(s, nullptr, 10);
}

int64_t _wtoi64(const char16_t* s) noexcept
{
    return wcstoll(s, nullptr, 10);
}

double _wtof(const char16_t* s) noexcept
{
    return wcstod(s, nullptr);
}
