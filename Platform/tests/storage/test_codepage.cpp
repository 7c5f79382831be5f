/*
 * Exercises the conversion between UTF-16 text and bytes in Windows-1252, UTF-8 and CP932, along
 * with its error codes and lead-byte queries. Successful conversions mostly go through two helpers
 * that measure, allocate and then convert, while rejected calls are made directly so that the zero
 * return and GetLastError can be checked together. The tests share the active ANSI code page: the
 * first expects 1252, and the last switches to 932 and must put 1252 back.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <windows.h>
#include <tq/codepage.h>
#include <tqsim/tqsim.h>

namespace {

// Both passes take the same arguments, so the measured size must equal the count written. A failed
// measurement gives 0 and returns an empty string, so a caller sees failure only as a mismatch
// with the expected text.
std::string ToMb(UINT cp, const tq::wstring& w, const char* def = nullptr, BOOL* used = nullptr)
{
    const int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, def, used);
    std::string out(static_cast<size_t>(n), '\0');
    if (n) {
        EXPECT_EQ(WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), out.data(), n, def, used), n);
    }
    return out;
}

// The length is passed explicitly, so no terminator is counted or stored in the result.
tq::wstring ToWide(UINT cp, const std::string& s, DWORD flags = 0)
{
    const int n = MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
    tq::wstring out(static_cast<size_t>(n), u'\0');
    if (n) {
        EXPECT_EQ(MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), out.data(), n), n);
    }
    return out;
}

TEST(CodePages, Windows1252BothWays)
{
    EXPECT_EQ(GetACP(), 1252u);
    const struct {
        tq::wstring wide;
        std::string narrow;
        bool lossy;
    } cases[] = {
        {u"abc", "abc", false},
        {u"\u00e9\u00ff\u00a0", "\xE9\xFF\xA0", false},
        {u"\u20ac\u2122\u0178\u017d", "\x80\x99\x9F\x8E", false},
        {u"\u0081\u008d", "\x81\x8D", false},  // the unassigned bytes are the C1 controls
        {u"a\u4e2db", "a?b", true},
        {u"\U0001F600", "?", true},  // a surrogate pair is one character
    };
    for (const auto& c : cases) {
        for (UINT cp : {UINT(CP_ACP), UINT(CP_THREAD_ACP), UINT(1252)}) {
            // Starting from a nonzero value proves that a lossless conversion actively clears the
            // flag.
            BOOL used = 2;
            EXPECT_EQ(ToMb(cp, c.wide, nullptr, &used), c.narrow) << tq::ToUtf8(c.wide);
            EXPECT_EQ(used != FALSE, c.lossy);
            // Lossy rows can't round-trip: "a?b" would come back with a real question mark.
            if (!c.lossy) {
                EXPECT_EQ(ToWide(cp, c.narrow), c.wide) << c.narrow;
            }
        }
    }
    BOOL used = FALSE;
    EXPECT_EQ(ToMb(CP_ACP, u"x\u4e2d", " ", &used), "x ");
    EXPECT_TRUE(used);
    // One default character replaces each unmappable character, not each UTF-16 unit, so three
    // units give two spaces.
    EXPECT_EQ(tq::WideToAnsi(u"\u4e2d\U0001F600", ' '), "  ");
    EXPECT_EQ(tq::AnsiToWide("\x80"), u"\u20ac");
}

TEST(CodePages, Utf8)
{
    EXPECT_EQ(ToMb(CP_UTF8, u"A\u00e9\u20ac\U0001F600"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(ToWide(CP_UTF8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"A\u00e9\u20ac\U0001F600");
    // Ill-formed input: one U+FFFD per maximal bad sequence, or a failure when asked.
    EXPECT_EQ(ToWide(CP_UTF8, "a\xE2\x82z\xFF\xC0\xAF"), u"a\uFFFDz\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(ToWide(CP_UTF8, "\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // no encoded surrogates
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    // The literal is split because the hex escape would otherwise absorb the following b as
    // another digit.
    EXPECT_EQ(ToMb(CP_UTF8, tq::wstring(lone, 3)), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // The default character is not allowed for UTF-8.
    BOOL used;
    // Passing the used pointer is enough for rejection, even with a null default character.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, CountsTerminatorsAndBuffers)
{
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);  // with the terminator
    char out[4];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, out, 4, nullptr, nullptr), 4);
    EXPECT_STREQ(out, "abc");
    // Three characters fit, but length -1 also converts the terminator, so four bytes are needed.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, out, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char16_t wide[4];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "xyz", -1, wide, 4), 4);
    EXPECT_EQ(tq::wstring(wide), u"xyz");
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "xyz", 3, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    const struct {
        UINT cp;
        int length;
        bool nullSource;
    } bad[] = {{CP_ACP, 0, false}, {CP_ACP, -2, false}, {CP_ACP, 1, true}, {437, 1, false}, {CP_OEMCP, 1, false}};
    for (const auto& b : bad) {
        EXPECT_EQ(MultiByteToWideChar(b.cp, 0, b.nullSource ? nullptr : "a", b.length, wide, 4), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(WideCharToMultiByte(b.cp, 0, b.nullSource ? nullptr : u"a", b.length, out, 4, nullptr, nullptr), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(CodePages, LeadBytesFollowTheActivePage)
{
    EXPECT_FALSE(IsDBCSLeadByte(0x81));
    // The Ex form takes its page as an argument, so these results hold while 1252 is active; 0xA0
    // leads in 936 but not in 932.
    EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x81));
    EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xA0));
    EXPECT_TRUE(IsDBCSLeadByteEx(936, 0xA0));
    // A skip leaves the test here, before the restoring call at the end.
    if (!tqsim::SetAnsiCodePage(932))
        GTEST_SKIP() << "no CP932 converter";
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_TRUE(IsDBCSLeadByte(0x81));
    EXPECT_FALSE(IsDBCSLeadByte('a'));
    EXPECT_EQ(ToMb(CP_ACP, u"a\u3042"), "a\x82\xA0");
    EXPECT_EQ(ToWide(CP_ACP, "a\x82\xA0"), u"a\u3042");
    BOOL used = FALSE;
    EXPECT_EQ(ToMb(CP_ACP, u"\u00e9", nullptr, &used), "?");
    EXPECT_TRUE(used);
    // EXPECT failures don't end the test, so control still reaches this restore.
    tqsim::SetAnsiCodePage(1252);
}

}  // namespace
