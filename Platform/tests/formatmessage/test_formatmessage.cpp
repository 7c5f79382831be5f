// FormatMessageW from strings, and the local memory its allocated form hands out.
#include <cstdarg>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Both sides of a comparison pass through here, so a failed EXPECT_EQ prints readable narrow text.
std::string U8(const tq::wstring& s)
{
    return tq::ToUtf8(s);
}

// The va_list form, as a variadic caller uses it.
tq::wstring FormatV(DWORD flags, const WCHAR* source, ...)
{
    // The callee walks the arguments through this list, so each one must have the type its insert
    // reads: an int for !d!, a 64-bit value for !I64u!, a wide string for a bare %1.
    va_list args;
    va_start(args, source);
    WCHAR buffer[512];
    const DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_FROM_STRING, source, 0, 0, buffer, 512, &args);
    va_end(args);
    // The count leaves out the terminator, so it is the length of the text. Zero is reported as
    // "<failed>", and a text that formats to nothing would come back the same way.
    return n ? tq::wstring(buffer, n) : tq::wstring(u"<failed>");
}

// FORMAT_MESSAGE_ARGUMENT_ARRAY makes the last parameter an array of pointer-sized slots instead
// of a va_list; the casts only satisfy the declared type. The array must reach as far as the
// highest insert number in source, as no length is passed.
tq::wstring FormatArray(const WCHAR* source, const DWORD_PTR* args)
{
    WCHAR buffer[512];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, source, 0, 0, buffer,
                                   512, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
    return n ? tq::wstring(buffer, n) : tq::wstring(u"<failed>");
}

TEST(FormatMessage, InsertsFromTheVaList)
{
    EXPECT_EQ(U8(u"Hello Ann and Bob"), U8(FormatV(0, u"Hello %1 and %2", u"Ann", u"Bob")));
    // Inserts may come in any order and repeat; each number names its argument.
    EXPECT_EQ(U8(u"Bob, Ann, Bob"), U8(FormatV(0, u"%2, %1, %2", u"Ann", u"Bob")));
    // The part between the exclamation marks is a printf form: 06X pads 255 to 0000FF, and a
    // capital S in this wide call takes a narrow string.
    EXPECT_EQ(U8(u"n=42 hex=0000FF c=narrow"),
              U8(FormatV(0, u"n=%1!d! hex=%2!06X! c=%3!S!", 42, 255, "narrow")));
    // The star takes an argument of its own: 5 is used up as the width, then "ab" is padded on the
    // left to five characters.
    EXPECT_EQ(U8(u"[   ab]"), U8(FormatV(0, u"[%1!*s!]", 5, u"ab")));
    EXPECT_EQ(U8(u"-7 18446744073709551615"), U8(FormatV(0, u"%1!d! %2!I64u!", -7, ~0ull)));
}

TEST(FormatMessage, InsertsFromAnArgumentArray)
{
    // Strings and numbers share one slot type. The -2 is widened to a full slot, and !d! reads it
    // back as a 32-bit int.
    const DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(u"file.txt"), 3, static_cast<DWORD_PTR>(-2)};
    EXPECT_EQ(U8(u"file.txt: 3 errors, -2"), U8(FormatArray(u"%1: %2!u! errors, %3!d!", args)));
    // Ten and more: two-digit insert numbers.
    DWORD_PTR many[12];
    // Slot i holds i + 1, so each insert prints its own number. Reading a single digit would take
    // %12 for insert 1 followed by a 2.
    for (int i = 0; i < 12; ++i)
        many[i] = static_cast<DWORD_PTR>(i + 1);
    EXPECT_EQ(U8(u"12 10 1"), U8(FormatArray(u"%12!d! %10!d! %1!d!", many)));
}

TEST(FormatMessage, Escapes)
{
    // In order: %n gives CR LF, %r CR, %t a tab, %% a percent sign, and a percent before a space,
    // a dot or an exclamation mark gives that character.
    EXPECT_EQ(U8(u"a\r\nb\rc\td%e f.g!h"), U8(FormatV(0, u"a%nb%rc%td%%e% f%.g%!h")));
    // %0 ends the text on the spot, so the %1 behind it is not reached and needs no argument.
    EXPECT_EQ(U8(u"cut"), U8(FormatV(0, u"cut%0 never shown %1")));
    // Line breaks of the text itself are kept as written.
    EXPECT_EQ(U8(u"one\ntwo"), U8(FormatV(0, u"one\ntwo")));
}

TEST(FormatMessage, IgnoreInsertsKeepsThemAsWritten)
{
    WCHAR buffer[64];
    // No arguments are passed, which is fine because the inserts are copied together with their
    // !d! part. Escapes are still worked out: %n becomes CR LF.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   u"%1 and %2!d! stay%n", 0, 0, buffer, 64, nullptr);
    EXPECT_EQ(U8(u"%1 and %2!d! stay\r\n"), U8(tq::wstring(buffer, n)));
}

TEST(FormatMessage, AllocatedBuffer)
{
    const DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(u"world")};
    LPWSTR text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer parameter is the address of a pointer that
    // receives the block, hence the cast of &text, and the size is a minimum, here 0. The text
    // ends in %! because a plain exclamation mark after %1 would open a format part.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER, u"Hello, %1%!",
        0, 0, reinterpret_cast<LPWSTR>(&text), 0, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
    // 7 characters of "Hello, ", 5 of "world" and the mark make 13; the terminator is not counted.
    ASSERT_EQ(13u, n);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(U8(u"Hello, world!"), U8(text));
    // The caller owns the block and gives it back with LocalFree, which returns null on success.
    EXPECT_EQ(nullptr, LocalFree(text));

    // The minimum size asked for is honoured.
    text = nullptr;
    ASSERT_EQ(2u, FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, u"ok", 0, 0,
                                 reinterpret_cast<LPWSTR>(&text), 100, nullptr));
    // The minimum counts characters: 100 of two bytes each are 200 bytes. HeapSize can measure the
    // block because it lies in the process heap.
    EXPECT_GE(HeapSize(GetProcessHeap(), 0, text), 200u);
    LocalFree(text);

    // An empty text gives 0 and no block.
    text = reinterpret_cast<LPWSTR>(1);
    // The pointer starts as 1, so finding null afterwards shows that the call itself cleared it.
    EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, u"", 0, 0,
                                 reinterpret_cast<LPWSTR>(&text), 0, nullptr));
    EXPECT_EQ(nullptr, text);
}

TEST(FormatMessage, Failures)
{
    // Four units hold three characters and a terminator: "four" needs five and fails, while the
    // three Cyrillic letters below just fit, as units are counted and not UTF-8 bytes.
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    // The text and its terminator must fit.
    EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"four", 0, 0, buffer, 4, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(3u, FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"три", 0, 0, buffer, 4, nullptr));

    // Inserts without arguments, a form that does not close, floating point.
    EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"%1", 0, 0, buffer, 4, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(U8(u"<failed>"), U8(FormatV(0, u"%1!d", 5)));
    EXPECT_EQ(U8(u"<failed>"), U8(FormatV(0, u"%1!f!", 5)));

    // A code the system has no text for, and modules, which have no message tables.
    EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x7FFF1234u, 0, buffer, 4, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND), GetLastError());
    EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE, nullptr, 2, 0, buffer, 4, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND), GetLastError());
    // A system text, too, must fit with its terminator.
    EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, buffer, 4, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    // FORMAT_MESSAGE_FROM_STRING needs a source; null is refused as a bad parameter.
    EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_STRING, nullptr, 0, 0, buffer, 4, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

// By default inserts stay as written, so a text containing %1 can be fetched without arguments. A
// caller's flags replace that default, so passing FORMAT_MESSAGE_ARGUMENT_ARRAY turns the inserts
// on and args must then supply them.
tq::wstring SystemText(DWORD code, DWORD flags = FORMAT_MESSAGE_IGNORE_INSERTS, const DWORD_PTR* args = nullptr)
{
    LPWSTR text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | flags, nullptr, code, 0,
                                   reinterpret_cast<LPWSTR>(&text), 0,
                                   reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
    // The text is copied out before its block is freed, and is read only when the count is not
    // zero.
    tq::wstring out = n ? tq::wstring(text, n) : tq::wstring(u"<failed>");
    LocalFree(text);
    return out;
}

TEST(FormatMessage, TheSystemsTextsOfTheCodesTheStandInSets)
{
    const struct {
        DWORD code;
        const char16_t* text;
    } cases[] = {
        {ERROR_SUCCESS, u"The operation completed successfully.\r\n"},
        {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
        {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
        {ERROR_INVALID_PARAMETER, u"The parameter is incorrect.\r\n"},
        {ERROR_MOD_NOT_FOUND, u"The specified module could not be found.\r\n"},
        {ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found.\r\n"},
        {ERROR_BAD_EXE_FORMAT, u"%1 is not a valid Win32 application.\r\n"},  // inserts left as they stand
        {ERROR_MORE_DATA, u"More data is available.\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(c.text), U8(SystemText(c.code))) << c.code;

    // Inserts in a system text take arguments like any other.
    const DWORD_PTR name[] = {reinterpret_cast<DWORD_PTR>(u"x.dll")};
    EXPECT_EQ(U8(u"x.dll is not a valid Win32 application.\r\n"),
              U8(SystemText(ERROR_BAD_EXE_FORMAT, FORMAT_MESSAGE_ARGUMENT_ARRAY, name)));
    // A code a failed load did not set never carries a loader's message.
    SetLastError(ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(U8(u"The specified module could not be found.\r\n"), U8(SystemText(ERROR_MOD_NOT_FOUND)));
}

TEST(LocalMemory, FixedBlocksOfTheProcessHeap)
{
    // LPTR asks for a fixed block filled with zeros, so the result is the address itself and needs
    // no LocalLock.
    auto* p = static_cast<BYTE*>(LocalAlloc(LPTR, 16));
    ASSERT_NE(nullptr, p);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, p[i]);
    EXPECT_EQ(16u, HeapSize(GetProcessHeap(), 0, p));
    EXPECT_EQ(nullptr, LocalFree(p));
    EXPECT_EQ(nullptr, LocalFree(nullptr));
    // Movable blocks are refused: only fixed ones are handed out.
    EXPECT_EQ(nullptr, LocalAlloc(LMEM_MOVEABLE, 16));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    // The address passed below has 16 bytes of the array in front of it, so a look at a block
    // header there stays inside the array.
    alignas(16) unsigned char notOurs[64] = {};
    // On failure LocalFree returns the handle it was given, the reverse of the usual null for
    // failure.
    EXPECT_EQ(notOurs + 16, LocalFree(notOurs + 16));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

}  // namespace
