/*
 * Checks the printf family against the platform's formatting rules. Most cases go through
 * EXPECT_FMT, which formats into a string of any length and compares it with the expected text.
 * The later tests write into fixed buffers instead, where return values, terminators and untouched
 * units matter as much as the text.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include <strsafe.h>

namespace {

// Converts both sides to UTF-8 so that a mismatch is printed as readable text.
std::string U8(const tq::wstring& s)
{
    return tq::ToUtf8(s);
}

// Each case: the expected text, then the format and its arguments.
#define EXPECT_FMT(expected, ...) EXPECT_EQ(U8(expected), U8(tq::FormatString(__VA_ARGS__))) << #__VA_ARGS__

TEST(Printf, Integers)
{
    EXPECT_FMT(u"42", u"%d", 42);
    EXPECT_FMT(u"   42|42   |", u"%5d|%-5d|", 42, 42);
    EXPECT_FMT(u"-0042", u"%05d", -42);
    EXPECT_FMT(u"+5 5", u"%+d% d", 5, 5);
    EXPECT_FMT(u"007", u"%.3d", 7);
    // A zero with precision 0 has no digits at all.
    EXPECT_FMT(u"[]", u"[%.0d]", 0);
    EXPECT_FMT(u"   07", u"%05.2d", 7);  // a precision turns the 0 flag off
    // The # prefix is left out for a zero value.
    EXPECT_FMT(u"ff FF 0xff 0XFF 0", u"%x %X %#x %#X %#x", 255, 255, 255, 255, 0);
    EXPECT_FMT(u"10 010 0", u"%o %#o %#o", 8, 8, 0);
    EXPECT_FMT(u"4294967295", u"%u", -1);
    EXPECT_FMT(u"-2147483648", u"%d", std::numeric_limits<int32_t>::min());
    // With h only the low 16 bits count: 65535 reads as -1 when signed, and 65537 becomes 1.
    EXPECT_FMT(u"-1 65535 1", u"%hd %hu %hu", 65535, 65535, 65537);
    EXPECT_FMT(u"-1", u"%hhd", 255);
}

TEST(Printf, SizePrefixes)
{
    // %ld is 32 bits on the platform; %lld, %I64d and %I64x are 64.
    const LONG l = -5;
    const ULONG ul = 0xFFFFFFFFu;
    EXPECT_FMT(u"-5 4294967295", u"%ld %lu", l, ul);
    EXPECT_FMT(u"-1234567890123", u"%I64d", static_cast<int64_t>(-1234567890123LL));
    EXPECT_FMT(u"-1234567890123", u"%lld", static_cast<long long>(-1234567890123LL));
    EXPECT_FMT(u"FFFFFFFFFFFFFFFF", u"%I64X", static_cast<uint64_t>(~0ull));
    EXPECT_FMT(u"7 8", u"%I32d %Iu", 7, static_cast<size_t>(8));
    EXPECT_FMT(u"123", u"%zu", static_cast<size_t>(123));
}

TEST(Printf, WidthAndPrecisionFromArguments)
{
    // Each star takes an int ahead of the value. The width -4 means left-aligned in 4 columns, and
    // precision 3 turns 5 into 005.
    EXPECT_FMT(u"   7|7   |005", u"%*d|%*d|%.*d", 4, 7, -4, 7, 3, 5);
    EXPECT_FMT(u"5", u"%.*d", -1, 5);  // a negative precision counts as none
}

TEST(Printf, StringsAndCharacters)
{
    // In a wide format %s is wide and %S narrow; h and l force narrow and wide.
    EXPECT_FMT(u"wide narrow n w", u"%s %S %hs %ls", u"wide", "narrow", "n", u"w");
    EXPECT_FMT(u"ab|  abc|abc  |", u"%.2s|%5s|%-5s|", u"abc", u"abc", u"abc");
    EXPECT_FMT(u"(null)", u"%s", static_cast<const char16_t*>(nullptr));
    EXPECT_FMT(u"W n h", u"%c %C %hc", u'W', 'n', 'h');
    EXPECT_FMT(u"100%", u"%d%%", 100);
    EXPECT_FMT(u"caf\u00e9 \u20ac", u"%S %S", "caf\xE9", "\x80");  // narrow text is Windows-1252
    EXPECT_FMT(u"\u00e9", u"%s", u"\u00e9");
}

TEST(Printf, NarrowFormatsSwapTheStringWidths)
{
    // In a narrow format %s is narrow and %S wide, the reverse of the wide format; l still forces
    // wide.
    EXPECT_EQ(tq::FormatStringA("%s %S %ls", "narrow", u"wide", u"w"), "narrow wide w");
    EXPECT_EQ(tq::FormatStringA("%S", u"\u20ac"), "\x80");
    EXPECT_EQ(tq::FormatStringA("%S", u"\u4e2d"), "?");  // unmappable: the default character
}

TEST(Printf, Floats)
{
    EXPECT_FMT(u"3.141590", u"%f", 3.14159);
    EXPECT_FMT(u"1.50", u"%.2f", 1.5);
    EXPECT_FMT(u"1.234568e+04 1.234568E+04", u"%e %E", 12345.678, 12345.678);
    // The exponent form starts below 1e-4, so 0.0001 is still written plainly.
    EXPECT_FMT(u"0.0001 1e+20 1E-10", u"%g %g %G", 0.0001, 1e20, 1e-10);
    // The width of 8 counts the sign and the point, and the zeros go between the sign and the
    // digits.
    EXPECT_FMT(u"-003.500|+1.000000|  2.5", u"%08.3f|%+f|%5.1f", -3.5, 1.0, 2.5);
    // The # flag keeps the point even with no decimals after it.
    EXPECT_FMT(u"3.", u"%#.0f", 3.0);
}

TEST(Printf, NonFiniteValuesAsThePlatformPrintsThem)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double indeterminate = -std::numeric_limits<double>::quiet_NaN();  // sign set, no payload
    EXPECT_FMT(u"inf -inf INF", u"%f %f %F", inf, -inf, inf);
    EXPECT_FMT(u"nan -nan(ind) NAN", u"%f %f %G", std::numeric_limits<double>::quiet_NaN(), indeterminate,
               std::numeric_limits<double>::quiet_NaN());
    EXPECT_FMT(u"  inf", u"%05f", inf);  // padded with blanks, not zeros
}

TEST(Printf, Pointers)
{
    // Sixteen upper-case digits, padded with zeros and without 0x.
    EXPECT_FMT(u"0000000000001234", u"%p", reinterpret_cast<void*>(0x1234));
    EXPECT_FMT(u"00000000DEADBEEF", u"%p", reinterpret_cast<void*>(0xDEADBEEFull));
}

TEST(Printf, UnknownAndIncompleteConversionsStandAsWritten)
{
    EXPECT_FMT(u"%h", u"%h");
    EXPECT_FMT(u"abc%", u"abc%");
    // An unknown conversion takes no argument, so the 5 is still there for %d.
    EXPECT_FMT(u"%y 5", u"%y %d", 5);
    EXPECT_FMT(u"%hy", u"%hy");
    EXPECT_FMT(u"%-5h", u"%-5h");
}

TEST(Printf, PercentNNeverWritesThroughItsArgument)
{
    int target = 17;
    // %n prints nothing but does use up its pointer; otherwise %d would print the pointer instead
    // of 3.
    EXPECT_FMT(u"ab 3", u"a%nb %d", &target, 3);
    EXPECT_EQ(target, 17);
}

TEST(Printf, BoundedOutputTruncatesAndNeverOverruns)
{
    WCHAR buf[16];
    // Refills the buffer with a marker, so any unit a call did not write can be recognised.
    auto reset = [&] {
        for (auto& c : buf)
            c = u'#';
    };

    reset();
    EXPECT_EQ(_snwprintf(buf, 5, u"%s", u"abcdefgh"), -1);  // cut short: -1, no terminator
    // The length is given because the buffer has no terminator here; the sixth unit shows that the
    // limit of 5 was kept.
    EXPECT_EQ(tq::wstring(buf, 6), u"abcde#");

    reset();
    EXPECT_EQ(_snwprintf(buf, 3, u"abc"), 3);  // exact fit: the count, no terminator
    EXPECT_EQ(tq::wstring(buf, 4), u"abc#");

    reset();
    EXPECT_EQ(_snwprintf(buf, 5, u"ab"), 2);
    EXPECT_EQ(tq::wstring(buf), u"ab");

    EXPECT_EQ(_scwprintf(u"%100000d", 1), 100000);  // a huge width is counted, not stored

    reset();
    // Here the size includes the terminator, unlike _snwprintf: 4 units hold "abc" and the zero,
    // and buf[4] keeps its marker.
    EXPECT_EQ(StringCchPrintfW(buf, 4, u"%s", u"abcdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(tq::wstring(buf), u"abc");
    EXPECT_EQ(buf[4], u'#');
    EXPECT_EQ(StringCchPrintfW(buf, 16, u"%d-%d", 1, 2), S_OK);
    EXPECT_EQ(tq::wstring(buf), u"1-2");
    // With size 0 there is no room even for a terminator, so the call is refused as invalid rather
    // than as too small.
    EXPECT_EQ(StringCchPrintfW(buf, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);

    std::vector<WCHAR> big(2000, u'#');
    const tq::wstring longText(1500, u'x');
    EXPECT_EQ(wsprintfW(big.data(), u"%s", longText.c_str()), 1023);  // wsprintfW stops at 1024 with the terminator
    EXPECT_EQ(big[1023], 0);
    EXPECT_EQ(big[1024], u'#');

    char nbuf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(_snprintf(nbuf, 3, "%d", 12345), -1);
    EXPECT_EQ(std::string(nbuf, 4), "123#");
}

TEST(Printf, StringCchCopyAndCat)
{
    WCHAR buf[6];
    EXPECT_EQ(StringCchCopyW(buf, 6, u"abc"), S_OK);
    EXPECT_EQ(StringCchCatW(buf, 6, u"de"), S_OK);
    EXPECT_EQ(tq::wstring(buf), u"abcde");
    // Five characters and the terminator already fill all 6 units, so nothing can be added and the
    // text stays as it was.
    EXPECT_EQ(StringCchCatW(buf, 6, u"f"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(tq::wstring(buf), u"abcde");
    size_t n = 0;
    EXPECT_EQ(StringCchLengthW(buf, 6, &n), S_OK);
    EXPECT_EQ(n, 5u);
    // The terminator is at index 5, outside the 5 units searched, which counts as an unterminated
    // string.
    EXPECT_EQ(StringCchLengthW(buf, 5, &n), STRSAFE_E_INVALID_PARAMETER);
}

}  // namespace
