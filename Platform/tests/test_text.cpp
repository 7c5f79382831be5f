/*
 * Checks case folding, the wide CRT functions, and conversion between UTF-16, UTF-8 and the ANSI
 * code page. Comparisons ignore case through one character-to-character mapping, so no string
 * changes length. Conversions replace what they cannot represent and report it through an optional
 * flag. The code page is shared state, so a test that changes it has to put it back.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include <windows.h>
#include <tq/codepage.h>
#include <tqsim/tqsim.h>

namespace {

TEST(CaseFolding, OneSimpleUpperCaseMapping)
{
    const struct {
        char16_t in, out;
    } cases[] = {
        {u'a', u'A'},           {u'Z', u'Z'},           {u'1', u'1'},           {u'\u00e9', u'\u00c9'},
        {u'\u00f7', u'\u00f7'}, {u'\u00ff', u'\u0178'}, {u'\u00df', u'\u00df'}, {u'\u0101', u'\u0100'},
        {u'\u017e', u'\u017d'}, {u'\u03c3', u'\u03a3'}, {u'\u03c2', u'\u03a3'}, {u'\u03ac', u'\u0386'},
        {u'\u0436', u'\u0416'}, {u'\u0451', u'\u0401'}, {u'\uff41', u'\uff21'}, {u'\u4e2d', u'\u4e2d'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tq::ToUpper(c.in), c.out) << static_cast<int>(c.in);
        // Characters that map to themselves are skipped. Final sigma U+03C2 shares its capital
        // U+03A3 with U+03C3, and lowering that capital can give only one of them.
        if (c.in != c.out && c.in != u'\u03c2') {
            EXPECT_EQ(tq::ToLower(c.out), c.in) << static_cast<int>(c.out);
        }
    }
    EXPECT_EQ(tq::CompareNoCase(u"Software\\Quorvane", u"SOFTWARE\\quorvane"), 0);
    EXPECT_LT(tq::CompareNoCase(u"abc", u"ABD"), 0);
    // When one text is the start of the other, the shorter sorts first.
    EXPECT_LT(tq::CompareNoCase(u"ab", u"ABC"), 0);
    EXPECT_EQ(lstrcmpiW(u"\u00e9t\u00e9", u"\u00c9T\u00c9"), 0);
    EXPECT_EQ(_wcsicmp(u"Path", u"PATH"), 0);
    // The fifth letters, x and y, differ; with a limit of 4 they are never reached.
    EXPECT_NE(_wcsnicmp(u"Pathx", u"PATHy", 5), 0);
    EXPECT_EQ(_wcsnicmp(u"Pathx", u"PATHy", 4), 0);
}

TEST(WideStrings, CrtFunctions)
{
    const char16_t* s = u"a\\b\\c.vxw";
    EXPECT_EQ(wcslen(s), 9u);
    EXPECT_EQ(wcsrchr(s, u'\\') - s, 3);
    EXPECT_EQ(wcschr(s, u'.') - s, 5);
    EXPECT_EQ(wcsstr(s, u"c.v") - s, 4);
    EXPECT_EQ(wcsstr(s, u"zz"), nullptr);

    char16_t buf[4];
    EXPECT_EQ(wcscpy_s(buf, 4, u"abc"), 0);
    EXPECT_EQ(tq::wstring(buf), u"abc");
    EXPECT_EQ(wcscpy_s(buf, 4, u"abcd"), ERANGE);  // too long: empty, never overrun
    EXPECT_EQ(buf[0], 0);
    // Four units hold "ab" and its terminator, but adding "cd" would need five. The failed append
    // empties the buffer and loses the "ab" as well.
    EXPECT_EQ(wcscpy_s(buf, 4, u"ab"), 0);
    EXPECT_EQ(wcscat_s(buf, 4, u"cd"), ERANGE);
    EXPECT_EQ(buf[0], 0);

    const struct {
        const char16_t* text;
        int base;
        int32_t value;
        // How far the end pointer moves, with blanks and sign included: "  42xyz" gives 2 + 2 = 4.
        // An out-of-range number is clamped, but all its digits are still consumed.
        int consumed;
    } numbers[] = {
        {u"  42xyz", 10, 42, 4}, {u"-17", 10, -17, 3},       {u"0x1F", 0, 31, 4},
        {u"ff", 16, 255, 2},     {u"99999999999", 10, INT32_MAX, 11}, {u"-99999999999", 10, INT32_MIN, 12},
        {u"\u0661", 10, 0, 0},   // non-ASCII digits are not digits
    };
    for (const auto& n : numbers) {
        char16_t* end = nullptr;
        EXPECT_EQ(wcstol(n.text, &end, n.base), n.value) << tq::ToUtf8(n.text);
        EXPECT_EQ(end - n.text, n.consumed) << tq::ToUtf8(n.text);
    }
    EXPECT_EQ(wcstoul(u"4294967295", nullptr, 10), 0xFFFFFFFFu);
    // The minus sign wraps the value in 32 bits. The next line gives the same result for another
    // reason: it is clamped to the maximum.
    EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 0xFFFFFFFFu);
    EXPECT_EQ(wcstoul(u"99999999999", nullptr, 10), 0xFFFFFFFFu);
    EXPECT_EQ(_wtoi(u"123"), 123);
    EXPECT_EQ(_wtoi64(u"-1234567890123"), -1234567890123LL);
    EXPECT_DOUBLE_EQ(_wtof(u"2.5"), 2.5);
}

TEST(WideStrings, Utf8BothWays)
{
    // The four characters take 1, 2, 3 and 4 bytes in UTF-8; the last is a surrogate pair in
    // UTF-16.
    const tq::wstring text = u"A\u00e9\u20ac\U0001F600";
    EXPECT_EQ(tq::ToUtf8(text), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(tq::FromUtf8(tq::ToUtf8(text)), text);
    // Ill-formed input is replaced, not dropped: a stray continuation byte, an overlong form (two
    // bytes that cannot start anything), a truncated sequence (one maximal part), and a lone
    // surrogate on the way out.
    bool invalid = false;
    // The literal is split because b is a hex digit and would otherwise become part of the \x80
    // escape.
    EXPECT_EQ(tq::FromUtf8("a\x80" "b", &invalid), u"a\uFFFD" u"b");
    EXPECT_TRUE(invalid);
    EXPECT_EQ(tq::FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(tq::FromUtf8("\xE2\x82" "x"), u"\uFFFD" u"x");
    // Cleared again so that a true result can only come from the next call.
    invalid = false;
    EXPECT_EQ(tq::ToUtf8(tq::wstring(1, u'\xD800'), &invalid), "\xEF\xBF\xBD");
    EXPECT_TRUE(invalid);
    invalid = false;
    tq::FromUtf8("plain", &invalid);
    EXPECT_FALSE(invalid);
}

TEST(AnsiCodePage, Windows1252ByDefault)
{
    EXPECT_EQ(tq::ActiveAnsiCodePage(), 1252u);
    // Windows-1252 assigns no character to 0x81, which passes through as the control code U+0081.
    EXPECT_EQ(tq::AnsiToWide("\x80\x81\x9F\xE9"), u"\u20ac\u0081\u0178\u00e9");
    bool usedDefault = false;
    EXPECT_EQ(tq::WideToAnsi(u"\u20ac\u00e9x", '?', &usedDefault), "\x80\xE9x");
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(tq::WideToAnsi(u"a\u4e2db", '_', &usedDefault), "a_b");
    EXPECT_TRUE(usedDefault);
}

TEST(AnsiCodePage, TestsCanSelectADoubleByteCodePage)
{
    ASSERT_TRUE(tqsim::SetAnsiCodePage(932));
    EXPECT_EQ(tq::AnsiToWide("\x82\xA0"), u"\u3042");  // HIRAGANA LETTER A
    EXPECT_EQ(tq::WideToAnsi(u"\u3042"), "\x82\xA0");
    // Code page 932 has no é, so the given default character is used.
    EXPECT_EQ(tq::WideToAnsi(u"\u00e9", '?'), "?");
    EXPECT_FALSE(tqsim::SetAnsiCodePage(12345));
    // The selection lasts beyond this test, and the test above expects 1252.
    ASSERT_TRUE(tqsim::SetAnsiCodePage(1252));
}

}  // namespace
