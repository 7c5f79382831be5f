/*
 * Renders printf-style formats as UTF-16 or narrow text with one template engine, and serves the
 * CRT-style, wsprintf and string-returning callers from it. A Formatter walks the format once,
 * fills a Desc for each conversion, takes the arguments in order from its own va_list copy and
 * sends the result to a Sink. The Sink goes on counting when the buffer is full, so the same pass
 * can measure, write or reveal truncation. The engine stores no terminator; the buffer functions
 * add it by their own rules. The StringCch copy, append and length functions at the end work
 * without the engine.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include <strsafe.h>
#include <tq/codepage.h>
#include <tq/printf.h>

namespace {

// Output that counts everything but stores only what fits.
template <class Ch>
struct Sink {
    // May be null as long as cap is 0, which is how a measuring pass runs.
    Ch* buf;
    size_t cap;
    // Length of the complete output, not of the stored part; it can exceed cap.
    size_t len = 0;

    void Put(Ch c)
    {
        if (len < cap)
            buf[len] = c;
        ++len;
    }
    // Clips the fill before looping, so measuring a huge width costs nothing. With cap 10, len 7
    // and n 5, three units are stored and len becomes 12.
    void Pad(Ch c, size_t n)
    {
        const size_t room = len < cap ? cap - len : 0;
        const size_t w = n < room ? n : room;
        for (size_t i = 0; i < w; ++i)
            buf[len + i] = c;
        len += n;
    }
    // Casts unit by unit without a code page, so text whose width differs from Ch must be ASCII
    // here; other text is converted first.
    template <class Src>
    void Write(const Src* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            Put(static_cast<Ch>(s[i]));
    }
};

// Ptr covers j, z, t and a bare I. Wide matters to characters and strings; integers treat it like
// None.
enum class Size { None, HH, H, L, LL, LongDouble, Ptr, Wide };

struct Desc {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    size_t width = 0;
    // Must stay distinct from 0: "%.0d" prints nothing for the value 0, while "%d" prints "0".
    long precision = -1;  // -1: none
    Size size = Size::None;
};

// Bounds widths and integer precisions, so that sums of lengths stay manageable and the value fits
// a long.
constexpr size_t kMaxWidth = size_t(1) << 30;
// Bounds what is handed to snprintf: "%.9999f" yields 4096 decimals.
constexpr long kMaxFloatPrecision = 4096;

template <class Ch>
class Formatter {
public:
    // Reads from a copy, so the caller's list is left where it was; the destructor ends that copy.
    Formatter(Ch* buf, size_t cap, va_list args) : m_Out{buf, cap} { va_copy(m_Args, args); }
    ~Formatter() { va_end(m_Args); }

    // Returns the full length without a terminator, even when less was stored. A null format
    // counts as empty.
    size_t Run(const Ch* f)
    {
        if (!f)
            return 0;
        while (*f) {
            if (*f != Ch('%')) {
                m_Out.Put(*f++);
                continue;
            }
            // Remembers the percent sign so that a conversion that fails can be echoed from its
            // start.
            const Ch* start = f++;
            if (*f == Ch('%')) {
                m_Out.Put(Ch('%'));
                ++f;
                continue;
            }
            Desc s;
            // Flags may come in any order and repeat. Zeros are swallowed here, so "%08d" gives
            // the zero flag and then width 8.
            for (;; ++f) {
                if (*f == Ch('-'))
                    s.left = true;
                else if (*f == Ch('+'))
                    s.plus = true;
                else if (*f == Ch(' '))
                    s.space = true;
                else if (*f == Ch('#'))
                    s.alt = true;
                else if (*f == Ch('0'))
                    s.zero = true;
                else
                    break;
            }
            if (*f == Ch('*')) {
                int w = va_arg(m_Args, int);
                // A negative star width means left alignment: -5 acts as "-" with width 5.
                // INT32_MIN has no positive int counterpart, so it is replaced before the
                // negation.
                if (w < 0) {
                    s.left = true;
                    w = w == INT32_MIN ? INT32_MAX : -w;
                }
                s.width = static_cast<size_t>(w);
                ++f;
            } else {
                while (*f >= Ch('0') && *f <= Ch('9'))
                    s.width = Sat(s.width * 10 + static_cast<size_t>(*f++ - Ch('0')));
            }
            if (*f == Ch('.')) {
                ++f;
                if (*f == Ch('*')) {
                    const int p = va_arg(m_Args, int);
                    // A negative star precision counts as none given.
                    s.precision = p < 0 ? -1 : p;
                    ++f;
                } else {
                    // A point without digits means precision 0, so "%.s" prints an empty string.
                    size_t p = 0;
                    while (*f >= Ch('0') && *f <= Ch('9'))
                        p = Sat(p * 10 + static_cast<size_t>(*f++ - Ch('0')));
                    s.precision = static_cast<long>(p);
                }
            }
            // Written widths are already clamped digit by digit; this catches a star width, which
            // can reach INT32_MAX.
            if (s.width > kMaxWidth)
                s.width = kMaxWidth;
            f = ParseSize(f, s);
            const Ch conv = *f;
            // The terminator is tested first, so Convert never sees it. "%5y" comes out as "%5y".
            // Star arguments read before the failure stay consumed, but no value argument is
            // taken.
            if (!conv || !Convert(conv, s)) {
                // Unknown or incomplete: the text stands as written.
                const Ch* end = conv ? f + 1 : f;
                m_Out.Write(start, static_cast<size_t>(end - start));
                // f stands on the terminator here; the increment below would step past it.
                if (!conv)
                    break;
            }
            ++f;
        }
        return m_Out.len;
    }

private:
    static constexpr bool kWideFormat = std::is_same_v<Ch, char16_t>;

    // Applied after each digit, so a long run cannot grow further: 99999999999 ends as 1073741824.
    static size_t Sat(size_t v) { return v > kMaxWidth ? kMaxWidth : v; }

    // Accepts one size prefix and returns the position after it, or f unchanged. Looking ahead is
    // bounded by the terminator, because each comparison runs only if the one before it matched.
    static const Ch* ParseSize(const Ch* f, Desc& s)
    {
        switch (*f) {
        case Ch('h'):
            if (f[1] == Ch('h')) {
                s.size = Size::HH;
                return f + 2;
            }
            s.size = Size::H;
            return f + 1;
        case Ch('l'):
            if (f[1] == Ch('l')) {
                s.size = Size::LL;
                return f + 2;
            }
            s.size = Size::L;
            return f + 1;
        case Ch('L'):
            s.size = Size::LongDouble;
            return f + 1;
        case Ch('q'):
            s.size = Size::LL;
            return f + 1;
        case Ch('w'):
            s.size = Size::Wide;
            return f + 1;
        case Ch('j'):
        case Ch('z'):
        case Ch('t'):
            s.size = Size::Ptr;
            return f + 1;
        case Ch('I'):
            if (f[1] == Ch('6') && f[2] == Ch('4')) {
                s.size = Size::LL;
                return f + 3;
            }
            if (f[1] == Ch('3') && f[2] == Ch('2')) {
                s.size = Size::None;
                return f + 3;
            }
            s.size = Size::Ptr;
            return f + 1;
        default:
            return f;
        }
    }

    // Each accepted conversion takes exactly one value argument, which keeps the following ones
    // aligned. False means that nothing was taken.
    bool Convert(Ch conv, const Desc& s)
    {
        switch (conv) {
        case Ch('d'):
        case Ch('i'):
            Integer(s, 10, false, true);
            return true;
        case Ch('u'):
            Integer(s, 10, false, false);
            return true;
        case Ch('o'):
            Integer(s, 8, false, false);
            return true;
        case Ch('x'):
            Integer(s, 16, false, false);
            return true;
        case Ch('X'):
            Integer(s, 16, true, false);
            return true;
        case Ch('p'):
            Pointer(s);
            return true;
        case Ch('c'):
        case Ch('C'):
            Character(s, conv == Ch('C'));
            return true;
        case Ch('s'):
        case Ch('S'):
            String(s, conv == Ch('S'));
            return true;
        case Ch('f'):
        case Ch('F'):
        case Ch('e'):
        case Ch('E'):
        case Ch('g'):
        case Ch('G'):
        case Ch('a'):
        case Ch('A'):
            Float(s, static_cast<char>(conv));
            return true;
        case Ch('n'):
            // Writing through a caller's pointer from a format text is never done; the argument is
            // consumed so that later conversions stay aligned.
            (void)va_arg(m_Args, void*);
            return true;
        default:
            return false;
        }
    }

    // Splits the value into sign and magnitude, then lays out spaces, prefix, zeros and digits.
    // "%+06d" with 42 has two digits and a sign, so body is 3; the zero flag adds three zeros and
    // gives "+00042".
    void Integer(const Desc& s, unsigned base, bool upper, bool isSigned)
    {
        unsigned long long mag;
        bool negative = false;
        if (isSigned) {
            long long v;
            switch (s.size) {
            // Variadic arguments narrower than int arrive promoted to int, so they are read as int
            // and narrowed afterwards: "%hhd" with 300 prints 44.
            case Size::HH: v = static_cast<signed char>(va_arg(m_Args, int)); break;
            case Size::H: v = static_cast<short>(va_arg(m_Args, int)); break;
            case Size::LL:
            case Size::LongDouble: v = va_arg(m_Args, long long); break;
            case Size::Ptr: v = va_arg(m_Args, intptr_t); break;
            // The l prefix lands here too, since long has 32 bits on Windows.
            default: v = va_arg(m_Args, int); break;
            }
            negative = v < 0;
            // Negating in unsigned arithmetic also works for the lowest long long, whose magnitude
            // has no signed form.
            mag = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        } else {
            switch (s.size) {
            case Size::HH: mag = static_cast<unsigned char>(va_arg(m_Args, unsigned)); break;
            case Size::H: mag = static_cast<unsigned short>(va_arg(m_Args, unsigned)); break;
            case Size::LL:
            case Size::LongDouble: mag = va_arg(m_Args, unsigned long long); break;
            case Size::Ptr: mag = va_arg(m_Args, uintptr_t); break;
            default: mag = va_arg(m_Args, unsigned); break;
            }
        }
        // Filled from the lowest digit up. The longest case, a 64-bit value in octal, needs 22
        // places.
        char digits[32];
        size_t n = 0;
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        // Zero produces no digits; the minimum of one digit below supplies its "0" unless a
        // precision says otherwise.
        for (unsigned long long v = mag; v; v /= base)
            digits[n++] = set[v % base];
        size_t minDigits = s.precision < 0 ? 1 : static_cast<size_t>(s.precision);
        if (minDigits > kMaxWidth)
            minDigits = kMaxWidth;
        char prefix[3];
        size_t np = 0;
        if (negative)
            prefix[np++] = '-';
        else if (isSigned && s.plus)
            prefix[np++] = '+';
        else if (isSigned && s.space)
            prefix[np++] = ' ';
        // Zero gets no "0x". Hexadecimal is unsigned here, so the prefix never joins a sign.
        if (s.alt && base == 16 && mag != 0) {
            prefix[np++] = '0';
            prefix[np++] = upper ? 'X' : 'x';
        }
        size_t zeros = minDigits > n ? minDigits - n : 0;
        // The alternate octal form needs one leading zero. None is added if the precision already
        // brought one; "%#.0o" with 0 still prints "0".
        if (s.alt && base == 8 && zeros == 0 && (n == 0 || digits[n - 1] != '0'))
            zeros = 1;
        size_t body = np + zeros + n;
        // An explicit precision or left alignment switches zero filling off: "%08.3d" with 5 gives
        // five spaces and "005".
        if (s.zero && !s.left && s.precision < 0 && s.width > body) {
            zeros += s.width - body;
            body = s.width;
        }
        if (!s.left && s.width > body)
            m_Out.Pad(Ch(' '), s.width - body);
        m_Out.Write(prefix, np);
        m_Out.Pad(Ch('0'), zeros);
        for (size_t i = n; i > 0; --i)
            m_Out.Put(static_cast<Ch>(digits[i - 1]));
        if (s.left && s.width > body)
            m_Out.Pad(Ch(' '), s.width - body);
    }

    // The platform prints a pointer as all its hex digits, upper case.
    void Pointer(const Desc& s)
    {
        const auto v = reinterpret_cast<uintptr_t>(va_arg(m_Args, void*));
        // Two digits per byte, so 16 on a 64-bit build. The loop shifts the topmost four bits down
        // first; no "0x" is added, even with "#".
        char text[2 * sizeof(void*)];
        for (size_t i = 0; i < sizeof text; ++i)
            text[i] = "0123456789ABCDEF"[(v >> (4 * (sizeof text - 1 - i))) & 0xF];
        Padded(s, text, sizeof text);
    }

    template <class Src>
    void Padded(const Desc& s, const Src* text, size_t n)
    {
        // The zero flag fills with zeros on the left for characters and pointers. Strings and
        // floats pass a copy of the Desc with it cleared.
        if (!s.left && s.width > n)
            m_Out.Pad(s.zero ? Ch('0') : Ch(' '), s.width - n);
        m_Out.Write(text, n);
        if (s.left && s.width > n)
            m_Out.Pad(Ch(' '), s.width - n);
    }

    // Whether a %c or %s argument is wide: the size prefix decides, then the conversion's case
    // (upper case is the other width than the format's own).
    bool WideArgument(const Desc& s, bool upperConv) const
    {
        if (s.size == Size::H || s.size == Size::HH)
            return false;
        if (s.size == Size::L || s.size == Size::Wide)
            return true;
        // With no deciding prefix, "%s" is wide in a wide format and narrow in a narrow one; "%S"
        // is the reverse.
        return kWideFormat != upperConv;
    }

    void Character(const Desc& s, bool upperConv)
    {
        // A char or char16_t is promoted to int when passed, so int is read for both widths.
        const int v = va_arg(m_Args, int);
        if (WideArgument(s, upperConv)) {
            const char16_t c = static_cast<char16_t>(v);
            if constexpr (kWideFormat) {
                Padded(s, &c, 1);
            } else {
                const std::string a = tq::WideToAnsi(tq::wstring_view(&c, 1));
                // Uses the converted size, as one UTF-16 unit can become several bytes.
                Padded(s, a.data(), a.size());
            }
        } else {
            const char c = static_cast<char>(v);
            if constexpr (kWideFormat) {
                const tq::wstring w = tq::AnsiToWide(std::string_view(&c, 1));
                Padded(s, w.data(), w.size());
            } else {
                Padded(s, &c, 1);
            }
        }
    }

    void String(const Desc& s, bool upperConv)
    {
        const void* p = va_arg(m_Args, const void*);
        // Counted in source units while reading, and in output units for the cut further down.
        const size_t limit = s.precision < 0 ? SIZE_MAX : static_cast<size_t>(s.precision);
        std::basic_string<Ch> text;
        if (!p) {
            const char* null = "(null)";
            // Goes through the same cut as other text: "%.3s" with a null pointer prints "(nu".
            text.assign(null, null + 6);
        } else if (WideArgument(s, upperConv)) {
            const auto* w = static_cast<const char16_t*>(p);
            size_t n = 0;
            // The limit is tested before the read, so with a precision the argument needs no
            // terminator: "%.4s" looks at no more than four units.
            while (n < limit && w[n])
                ++n;
            if constexpr (kWideFormat)
                text.assign(w, n);
            else
                text = tq::WideToAnsi(tq::wstring_view(w, n));
        } else {
            const auto* a = static_cast<const char*>(p);
            size_t n = 0;
            while (n < limit && a[n])
                ++n;
            if constexpr (kWideFormat)
                text = tq::AnsiToWide(std::string_view(a, n));
            else
                text.assign(a, n);
        }
        // Conversion can produce more units than it read, so the limit is applied again to the
        // result.
        if (text.size() > limit)
            text.resize(limit);
        Desc plain = s;
        plain.zero = false;
        Padded(plain, text.data(), text.size());
    }

    // Finite values go to snprintf for sign and digits; width, alignment and zero filling are done
    // here, so they are left out of the inner format.
    void Float(const Desc& s, char conv)
    {
        long double v = s.size == Size::LongDouble ? va_arg(m_Args, long double) : va_arg(m_Args, double);
        const bool upper = conv >= 'A' && conv <= 'Z';
        std::string core;
        if (!std::isfinite(v)) {
            const double d = static_cast<double>(v);
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            // The sign comes from the bit, because comparing a NaN with zero cannot reveal it.
            const bool negative = bits >> 63;
            if (negative)
                core += '-';
            else if (s.plus)
                core += '+';
            else if (s.space)
                core += ' ';
            if (std::isinf(v)) {
                core += "inf";
            } else {
                // In an IEEE double, bit 51 marks a quiet NaN and the bits below hold its payload.
                // A negative quiet NaN with an empty payload prints as "nan(ind)".
                const bool quiet = (bits >> 51) & 1;
                const uint64_t payload = bits & ((uint64_t(1) << 51) - 1);
                core += !quiet ? "nan(snan)" : (negative && payload == 0) ? "nan(ind)" : "nan";
            }
            if (upper)
                for (auto& c : core)
                    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
            Desc plain = s;
            plain.zero = false;
            Padded(plain, core.data(), core.size());
            return;
        }
        std::string fmt = "%";
        if (s.plus)
            fmt += '+';
        if (s.space)
            fmt += ' ';
        if (s.alt)
            fmt += '#';
        if (s.precision >= 0)
            fmt += "." + std::to_string(s.precision > kMaxFloatPrecision ? kMaxFloatPrecision : s.precision);
        // Needed for each value, since a double argument has been widened to long double as well.
        fmt += 'L';
        fmt += conv;
        // The first call measures and the second writes. The extra unit holds snprintf's
        // terminator and is dropped afterwards.
        const int n = std::snprintf(nullptr, 0, fmt.c_str(), v);
        if (n <= 0)
            return;
        core.resize(static_cast<size_t>(n) + 1);
        std::snprintf(core.data(), core.size(), fmt.c_str(), v);
        core.resize(static_cast<size_t>(n));
        // "%08.2f" with -3.5 starts as "-3.50"; three zeros go in at index 1, giving "-0003.50".
        // The text then fills the width, so Padded adds nothing.
        if (s.zero && !s.left && s.width > core.size()) {
            // Zeros go after the sign and a hexadecimal prefix.
            size_t at = (core[0] == '-' || core[0] == '+' || core[0] == ' ') ? 1 : 0;
            if ((conv == 'a' || conv == 'A') && core.size() > at + 1 && core[at] == '0')
                at += 2;
            core.insert(at, s.width - core.size(), '0');
        }
        Desc plain = s;
        plain.zero = false;
        Padded(plain, core.data(), core.size());
    }

    Sink<Ch> m_Out;
    va_list m_Args;
};

// Turns the full length into the CRT-style result. With count 4, "abc" returns 3 and is
// terminated, "abcd" returns 4 without a terminator, and "abcde" returns -1 with four units stored
// and no terminator.
template <class Ch>
int BoundedResult(Ch* buffer, size_t count, size_t n)
{
    if (n > static_cast<size_t>(INT32_MAX))
        return -1;
    if (n < count) {
        buffer[n] = 0;
        return static_cast<int>(n);
    }
    return n == count ? static_cast<int>(n) : -1;
}

}  // namespace

namespace tq {

// A null buffer forces the capacity to 0 and makes the call a pure measurement. A result above
// capacity means truncated output.
size_t FormatCoreW(WCHAR* buffer, size_t capacity, const WCHAR* format, va_list args)
{
    return Formatter<char16_t>(buffer, buffer ? capacity : 0, args).Run(format);
}

size_t FormatCoreA(char* buffer, size_t capacity, const char* format, va_list args)
{
    return Formatter<char>(buffer, buffer ? capacity : 0, args).Run(format);
}

wstring FormatStringV(const WCHAR* format, va_list args)
{
    va_list again;
    // Copied before the first pass, since that pass may use up args. The second pass must see the
    // same arguments, because the string is sized from the first.
    va_copy(again, args);
    wstring out(FormatCoreW(nullptr, 0, format, args), u'\0');
    FormatCoreW(out.data(), out.size(), format, again);
    va_end(again);
    return out;
}

wstring FormatString(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    wstring out = FormatStringV(format, args);
    va_end(args);
    return out;
}

std::string FormatStringVA(const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    // The narrow twin of FormatStringV: measure, allocate, then write from the second list.
    std::string out(FormatCoreA(nullptr, 0, format, args), '\0');
    FormatCoreA(out.data(), out.size(), format, again);
    va_end(again);
    return out;
}

std::string FormatStringA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = FormatStringVA(format, args);
    va_end(args);
    return out;
}

}  // namespace tq

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args)
{
    // A null buffer with count 0 is let through: it returns 0 for empty output and -1 for longer
    // output.
    if (!buffer && count)
        return -1;
    return BoundedResult(buffer, count, tq::FormatCoreW(buffer, count, format, args));
}

int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = _vsnwprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

int _vscwprintf(const WCHAR* format, va_list args)
{
    const size_t n = tq::FormatCoreW(nullptr, 0, format, args);
    // Excludes the terminator, so a buffer for the text needs one unit more.
    return n > static_cast<size_t>(INT32_MAX) ? -1 : static_cast<int>(n);
}

int _scwprintf(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = _vscwprintf(format, args);
    va_end(args);
    return n;
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args)
{
    if (!buffer && count)
        return -1;
    return BoundedResult(buffer, count, tq::FormatCoreA(buffer, count, format, args));
}

int _snprintf(char* buffer, size_t count, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = _vsnprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args)
{
    // No size is passed in, so the caller's buffer must have room for the output up to this limit,
    // terminator included.
    constexpr size_t kLimit = 1024;
    if (!buffer)
        return 0;
    size_t n = tq::FormatCoreW(buffer, kLimit - 1, format, args);
    // The engine reports the full length, which would put the terminator outside the limit; the
    // returned length is the clipped one, at most 1023.
    if (n > kLimit - 1)
        n = kLimit - 1;
    buffer[n] = 0;
    return static_cast<int>(n);
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = wvsprintfW(buffer, format, args);
    va_end(args);
    return n;
}

HRESULT StringCchVPrintfW(LPWSTR dst, size_t cchDest, LPCWSTR fmt, va_list args)
{
    if (!dst || cchDest == 0 || cchDest > STRSAFE_MAX_CCH) {
        // Even a rejected, oversized cchDest leaves an empty string, provided there is a
        // destination.
        if (dst && cchDest)
            dst[0] = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    // One unit is held back for the terminator. With cchDest 4, "abc" fits; "abcd" leaves "abc"
    // and reports the insufficient buffer.
    const size_t n = tq::FormatCoreW(dst, cchDest - 1, fmt, args);
    if (n < cchDest) {
        dst[n] = 0;
        return S_OK;
    }
    dst[cchDest - 1] = 0;
    return STRSAFE_E_INSUFFICIENT_BUFFER;
}

HRESULT StringCchPrintfW(LPWSTR dst, size_t cchDest, LPCWSTR fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const HRESULT hr = StringCchVPrintfW(dst, cchDest, fmt, args);
    va_end(args);
    return hr;
}

HRESULT StringCchCopyNW(LPWSTR dst, size_t cchDest, LPCWSTR src, size_t cchToCopy)
{
    if (!dst || cchDest == 0 || cchDest > STRSAFE_MAX_CCH) {
        if (dst && cchDest)
            dst[0] = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    size_t i = 0;
    // A null source or a zero cchToCopy yields an empty string.
    for (; src && i < cchToCopy && src[i]; ++i) {
        // Tested before the store, so i stays below cchDest and the terminator fits. A source that
        // is too long leaves its terminated beginning in dst.
        if (i == cchDest - 1) {
            dst[i] = 0;
            return STRSAFE_E_INSUFFICIENT_BUFFER;
        }
        dst[i] = src[i];
    }
    dst[i] = 0;
    return S_OK;
}

HRESULT StringCchCopyW(LPWSTR dst, size_t cchDest, LPCWSTR src)
{
    // The destination size is checked against the same maximum, so the buffer's end is reached
    // before this copy limit.
    return StringCchCopyNW(dst, cchDest, src, STRSAFE_MAX_CCH);
}

HRESULT StringCchCatW(LPWSTR dst, size_t cchDest, LPCWSTR src)
{
    if (!dst || cchDest == 0 || cchDest > STRSAFE_MAX_CCH)
        return STRSAFE_E_INVALID_PARAMETER;
    const size_t have = wcsnlen(dst, cchDest);
    // Without a terminator inside cchDest there is no place to append, and dst is left untouched.
    // Otherwise at least one unit remains: "abc" in 8 units leaves 5, starting at the old
    // terminator.
    if (have == cchDest)
        return STRSAFE_E_INVALID_PARAMETER;
    return StringCchCopyW(dst + have, cchDest - have, src);
}

HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength)
{
    if (!psz || cchMax > STRSAFE_MAX_CCH) {
        if (pcchLength)
            *pcchLength = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    const size_t n = wcsnlen(psz, cchMax);
    if (pcchLength)
        *pcchLength = n == cchMax ? 0 : n;
    // cchMax includes the terminator: "abc" fails with 3 and succeeds with 4. A cchMax of 0 fails
    // too, and failures report length 0.
    return n == cchMax ? STRSAFE_E_INVALID_PARAMETER : S_OK;
}
