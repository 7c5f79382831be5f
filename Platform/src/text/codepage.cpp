// Code pages: Windows-1252 with full tables, UTF-8, and the double-byte pages 932, 936, 949 and
// 950 through glibc's iconv when a test selects one. No best-fit mapping.
#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <windows.h>
#include <tq/codepage.h>
#include <tqsim/tqsim.h>

namespace {

// Converts text between UTF-16 and the supported code pages. Resolve first settles which page a
// request means, Decode or Encode then converts the whole text into a string, and only after that
// is the result measured against the caller's buffer, so a buffer that is too small is left
// untouched. The active ANSI page is shared by all threads and changed by SetAnsiCodePage. Relaxed
// ordering is enough for it because no other data is published along with it.
std::atomic<UINT> g_AnsiCodePage{1252};

// 0x80-0x9F of Windows-1252; the five unassigned bytes map to the C1 controls of the same value,
// as the platform's table does.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Returns the byte, or -1 when the page lacks the character. ASCII and 0xA0-0xFF map to
// themselves; the rest is searched in the table, where 0x20AC at index 0 gives 0x80. U+0080 itself
// is not in the table and gives -1.
int Encode1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (k1252High[i] == c)
            return 0x80 + i;
    return -1;
}

// Null also serves as the test for a page that does not go through iconv, in Resolve, Decode,
// Encode and SetAnsiCodePage.
const char* IconvName(UINT cp)
{
    switch (cp) {
    case 932: return "CP932";
    case 936: return "GBK";
    case 949: return "CP949";
    case 950: return "BIG5";
    default: return nullptr;
    }
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// One conversion through iconv; false when the converter is missing. An unconvertible or
// truncated input unit is skipped and sets *lossy; towards UTF-16 it becomes "?".
bool IconvConvert(const char* from, const char* to, const char* in, size_t inBytes, std::string& out, bool* lossy)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    const bool fromWide = std::strcmp(from, "UTF-16LE") == 0;
    const bool toWide = std::strcmp(to, "UTF-16LE") == 0;
    out.clear();
    char buf[256];
    char* src = const_cast<char*>(in);
    // iconv advances src and lowers inBytes itself. When the 256-byte buffer fills up it reports
    // E2BIG, which is no error here: the next round goes on with an empty buffer.
    while (inBytes > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        const size_t r = iconv(cd, &src, &inBytes, &dst, &room);
        out.append(buf, dst - buf);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            *lossy = true;
            // Skips one UTF-16 unit or one byte, but no more than is left, so a truncated end
            // still brings inBytes to zero and ends the loop.
            const size_t skip = inBytes < (fromWide ? 2u : 1u) ? inBytes : (fromWide ? 2u : 1u);
            src += skip;
            inBytes -= skip;
            if (toWide)
                out.append("?\0", 2);
            // Puts the converter back into its initial state before it goes on after the skipped
            // input.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return true;
}

// The code page a request means; 0 when it is not supported.
UINT Resolve(UINT cp)
{
    // Both pseudo pages mean the active ANSI page, read at the time of the call.
    if (cp == CP_ACP || cp == CP_THREAD_ACP)
        return g_AnsiCodePage.load(std::memory_order_relaxed);
    if (cp == 1252 || cp == CP_UTF8 || IconvName(cp))
        return cp;
    return 0;
}

tq::wstring Decode(UINT cp, std::string_view text, bool* invalid)
{
    if (cp == CP_UTF8)
        return tq::FromUtf8(text, invalid);
    if (const char* name = IconvName(cp)) {
        std::string bytes;
        // When the converter is missing, the bytes go through the 1252 table below instead.
        if (IconvConvert(name, "UTF-16LE", text.data(), text.size(), bytes, invalid)) {
            tq::wstring out(bytes.size() / 2, u'\0');
            // Copies UTF-16LE bytes straight into 16-bit units, which relies on a little-endian
            // host.
            std::memcpy(out.data(), bytes.data(), out.size() * 2);
            return out;
        }
    }
    tq::wstring out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Only 0x80-0x9F needs the table; other bytes equal their code point. Every byte has a
        // mapping, so this path never sets *invalid.
        out += (b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
}

// A character the code page lacks becomes defaultChar; a surrogate pair is one character.
std::string Encode(UINT cp, tq::wstring_view text, char defaultChar, bool* usedDefault, bool* invalid)
{
    if (cp == CP_UTF8)
        return tq::ToUtf8(text, invalid);
    std::string out;
    if (const char* name = IconvName(cp)) {
        std::string piece;
        bool ok = true;
        // Converts one character at a time, so that each failure yields exactly one defaultChar.
        for (size_t i = 0; i < text.size() && ok; ++i) {
            // A lone surrogate counts as one unit and is left for iconv to reject.
            const size_t n = IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]) ? 2 : 1;
            bool lossy = false;
            ok = IconvConvert("UTF-16LE", name, reinterpret_cast<const char*>(text.data() + i), n * 2, piece, &lossy);
            if (lossy || piece.empty()) {
                out += defaultChar;
                *usedDefault = true;
            } else {
                out += piece;
            }
            i += n - 1;
        }
        if (ok)
            return out;
        // Drops partial output so that the 1252 pass starts from the beginning with an empty
        // string.
        out.clear();
    }
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const int b = Encode1252(text[i]);
        if (b < 0) {
            if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
                ++i;
            out += defaultChar;
            *usedDefault = true;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

int Invalid()
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

}  // namespace

namespace tq {

UINT ActiveAnsiCodePage() noexcept
{
    return g_AnsiCodePage.load(std::memory_order_relaxed);
}

wstring AnsiToWide(std::string_view text)
{
    bool invalid = false;
    return Decode(ActiveAnsiCodePage(), text, &invalid);
}

// usedDefault may be null, so the flag is collected in a local first.
std::string WideToAnsi(wstring_view text, char defaultChar, bool* usedDefault)
{
    bool used = false;
    bool invalid = false;
    std::string out = Encode(ActiveAnsiCodePage(), text, defaultChar, &used, &invalid);
    if (usedDefault)
        *usedDefault = used;
    return out;
}

}  // namespace tq

UINT GetACP(void)
{
    return tq::ActiveAnsiCodePage();
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar)
{
    const UINT cp = Resolve(CodePage);
    if (!cp || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (!lpWideCharStr && cchWideChar != 0))
        return Invalid();
    // A length of -1 includes the terminator in the conversion and in the result: "abc" gives 4,
    // but 3 when the length 3 is passed, and then no terminator is written.
    const size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    bool invalid = false;
    const tq::wstring out = Decode(cp, std::string_view(lpMultiByteStr, length), &invalid);
    // Without this flag bad input is not an error and the converted text is delivered as it is.
    if (invalid && (dwFlags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (out.size() > 0x7FFFFFFF)
        return Invalid();
    // A size query: the count is returned and nothing is written.
    if (cchWideChar == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    out.copy(lpWideCharStr, out.size());
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar)
{
    const UINT cp = Resolve(CodePage);
    if (!cp || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (!lpMultiByteStr && cbMultiByte != 0))
        return Invalid();
    // UTF-8 does not use a default character, so asking for one or for its use is refused, as on
    // the platform.
    if (cp == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar))
        return Invalid();
    const size_t length = cchWideChar == -1 ? wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    bool used = false;
    bool invalid = false;
    // Only the first byte counts, even if the caller passes a double-byte character.
    const char defaultChar = lpDefaultChar ? lpDefaultChar[0] : '?';
    const std::string out = Encode(cp, tq::wstring_view(lpWideCharStr, length), defaultChar, &used, &invalid);
    if (invalid && (dwFlags & WC_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (out.size() > 0x7FFFFFFF)
        return Invalid();
    // Set before the size checks, so a size query and a buffer that is too small also report it.
    if (lpUsedDefaultChar)
        *lpUsedDefaultChar = used ? TRUE : FALSE;
    if (cbMultiByte == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return static_cast<int>(out.size());
}

BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar)
{
    const UINT cp = Resolve(CodePage);
    switch (cp) {
    // In 932 the bytes between the two ranges stand alone: 0xB1 is a single-byte character, though
    // it is a lead byte in the other three pages.
    case 932: return (TestChar >= 0x81 && TestChar <= 0x9F) || (TestChar >= 0xE0 && TestChar <= 0xFC);
    case 936:
    case 949:
    case 950: return TestChar >= 0x81 && TestChar <= 0xFE;
    // Resolve gives 0 for an unsupported page, which sets an error; 1252 and UTF-8 return FALSE
    // without one.
    case 0: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    default: return FALSE;
    }
}

BOOL IsDBCSLeadByte(BYTE TestChar)
{
    return IsDBCSLeadByteEx(CP_ACP, TestChar);
}

namespace tqsim {

// Accepts 1252 and the iconv pages, but not UTF-8. Opening a converter proves that this host has
// it; on failure the active page stays as it was.
bool SetAnsiCodePage(UINT codePage)
{
    if (codePage != 1252) {
        const char* name = IconvName(codePage);
        if (!name)
            return false;
        iconv_t cd = iconv_open("UTF-16LE", name);
        if (cd == reinterpret_cast<iconv_t>(-1))
            return false;
        iconv_close(cd);
    }
    g_AnsiCodePage.store(codePage, std::memory_order_relaxed);
    return true;
}

}  // namespace tqsim
