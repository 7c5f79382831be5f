#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <tq/codepage.h>
#include <tqsim/tqsim.h>

namespace {

std::atomic<UINT> g_AnsiCodePage{1252};

// 0x80-0x9F of Windows-1252; the five unassigned bytes map to the C1 controls of the same value,
// as the platform's table does.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int Encode1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (k1252High[i] == c)
            return 0x80 + i;
    return -1;
}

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
    while (inBytes > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        const size_t r = iconv(cd, &src, &inBytes, &dst, &room);
        out.append(buf, dst - buf);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            *lossy = true;
            const size_t skip = inBytes < (fromWide ? 2u : 1u) ? inBytes : (fromWide ? 2u : 1u);
            src += skip;
            inBytes -= skip;
            if (toWide)
                out.append("?\0", 2);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return true;
}

}  // namespace

namespace tq {

UINT ActiveAnsiCodePage() noexcept
{
    return g_AnsiCodePage.load(std::memory_order_relaxed);
}

wstring AnsiToWide(std::string_view text)
{
    const UINT cp = ActiveAnsiCodePage();
    wstring out;
    if (const char* name = IconvName(cp)) {
        std::string bytes;
        bool lossy = false;
        if (IconvConvert(name, "UTF-16LE", text.data(), text.size(), bytes, &lossy)) {
            out.resize(bytes.size() / 2);
            std::memcpy(out.data(), bytes.data(), out.size() * 2);
            return out;
        }
    }
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        out += (b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
}

std::string WideToAnsi(wstring_view text, char defaultChar, bool* usedDefault)
{
    if (usedDefault)
        *usedDefault = false;
    std::string out;
    if (const char* name = IconvName(ActiveAnsiCodePage())) {
        // Character by character, so that each unmappable one becomes the default character.
        std::string piece;
        bool ok = true;
        for (size_t i = 0; i < text.size() && ok; ++i) {
            size_t n = 1;
            if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size())
                n = 2;
            bool lossy = false;
            ok = IconvConvert("UTF-16LE", name, reinterpret_cast<const char*>(text.data() + i), n * 2, piece, &lossy);
            if (lossy || piece.empty()) {
                out += defaultChar;
                if (usedDefault)
                    *usedDefault = true;
            } else {
                out += piece;
            }
            i += n - 1;
        }
        if (ok)
            return out;
        out.clear();
    }
    out.reserve(text.size());
    for (char16_t c : text) {
        const int b = Encode1252(c);
        if (b < 0) {
            out += defaultChar;
            if (usedDefault)
                *usedDefault = true;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

}  // namespace tq

namespace tqsim {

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
