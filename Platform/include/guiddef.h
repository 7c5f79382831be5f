// GUIDs in the platform's 16-byte layout, compared by bytes and ordered field by field.
#pragma once

#include <cstring>

#include <windef.h>

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;

typedef GUID IID;
typedef GUID CLSID;
typedef GUID FMTID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef const FMTID& REFFMTID;

static_assert(sizeof(GUID) == 16, "GUID layout");
static_assert(offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 && offsetof(GUID, Data4) == 8, "GUID layout");

inline bool IsEqualGUID(REFGUID a, REFGUID b) noexcept
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

inline bool operator==(REFGUID a, REFGUID b) noexcept
{
    return IsEqualGUID(a, b);
}
inline bool operator!=(REFGUID a, REFGUID b) noexcept
{
    return !IsEqualGUID(a, b);
}

// The order of every ordered map and set of GUIDs: Data1, Data2, Data3 as unsigned numbers, then
// the eight bytes of Data4 one by one.
inline bool operator<(REFGUID a, REFGUID b) noexcept
{
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3;
    return std::memcmp(a.Data4, b.Data4, 8) < 0;
}

namespace tq {

namespace detail {
constexpr int HexDigit(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : throw "not a hex digit in a GUID text";
}
constexpr uint32_t HexValue(const char* s, int digits)
{
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i)
        v = v * 16 + static_cast<uint32_t>(HexDigit(s[i]));
    return v;
}
}  // namespace detail

// A GUID from its text, "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" with or without braces; usable in
// constant expressions, where a malformed text fails to compile.
template <size_t N>
constexpr GUID MakeGuid(const char (&text)[N])
{
    static_assert(N == 37 || N == 39, "a GUID text has 36 characters, or 38 with braces");
    const char* s = N == 39 ? text + 1 : text;
    if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        throw "misplaced dash in a GUID text";
    GUID g{};
    g.Data1 = detail::HexValue(s, 8);
    g.Data2 = static_cast<uint16_t>(detail::HexValue(s + 9, 4));
    g.Data3 = static_cast<uint16_t>(detail::HexValue(s + 14, 4));
    g.Data4[0] = static_cast<uint8_t>(detail::HexValue(s + 19, 2));
    g.Data4[1] = static_cast<uint8_t>(detail::HexValue(s + 21, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<uint8_t>(detail::HexValue(s + 24 + 2 * i, 2));
    return g;
}

}  // namespace tq

// A named GUID constant.
#define TQ_DEFINE_GUID(name, text) inline constexpr GUID name = tq::MakeGuid(text)

TQ_DEFINE_GUID(GUID_NULL, "00000000-0000-0000-0000-000000000000");
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL
