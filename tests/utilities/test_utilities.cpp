#include <gtest/gtest.h>

#include <Utility/tqUtilities.h>
#include <tqsim/debug.h>
#include <tqsim/sysinfo.h>

namespace {

class Utilities : public ::testing::Test {
protected:
    void TearDown() override
    {
        tqsim::ResetWindowsVersion();
        tqRefreshWindowsVersion();
        tqsim::SetLocalTime(nullptr);
        SetThreadLocale(0x0409);
    }
};

SYSTEMTIME At(WORD hour, WORD minute, WORD second, WORD ms)
{
    SYSTEMTIME t{};
    t.wYear = 2025;
    t.wMonth = 3;
    t.wDay = 7;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

}  // namespace

TEST_F(Utilities, VersionPredicatesOnConfiguredVersions)
{
    struct Case {
        const char* name;
        DWORD major, minor, platform;
        bool nt, nine, ninetyEight, w2000, xp, vista;
    };
    const Case cases[] = {
        {"95", 4, 0, VER_PLATFORM_WIN32_WINDOWS, false, true, false, false, false, false},
        {"98", 4, 10, VER_PLATFORM_WIN32_WINDOWS, false, true, true, false, false, false},
        {"NT 4", 4, 0, VER_PLATFORM_WIN32_NT, true, false, false, false, false, false},
        {"2000", 5, 0, VER_PLATFORM_WIN32_NT, true, false, false, true, false, false},
        {"XP", 5, 1, VER_PLATFORM_WIN32_NT, true, false, false, true, true, false},
        {"Vista", 6, 0, VER_PLATFORM_WIN32_NT, true, false, false, true, true, true},
        {"10", 10, 0, VER_PLATFORM_WIN32_NT, true, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqsim::SetWindowsVersion(c.major, c.minor, 1000, c.platform);
        tqRefreshWindowsVersion();
        EXPECT_EQ(tqIsWindowsNT(), c.nt);
        EXPECT_EQ(tqIsWindows9x(), c.nine);
        EXPECT_EQ(tqIsWindows98OrLater(), c.ninetyEight);
        EXPECT_EQ(tqIsWindows2000OrLater(), c.w2000);
        EXPECT_EQ(tqIsWindowsXPOrLater(), c.xp);
        EXPECT_EQ(tqIsWindowsVistaOrLater(), c.vista);
    }
    // Read once: a change of the system's answer is not seen until the version is read again.
    tqsim::SetWindowsVersion(5, 1, 2600);
    EXPECT_TRUE(tqIsWindowsVistaOrLater());
    tqRefreshWindowsVersion();
    EXPECT_FALSE(tqIsWindowsVistaOrLater());
}

TEST_F(Utilities, WideToNarrow)
{
    EXPECT_EQ(tqWideToNarrow(nullptr, false), "");
    EXPECT_EQ(tqWideToNarrow(u"", true), "");
    EXPECT_EQ(tqWideToNarrow(u"caf\u00e9 \u20ac", false), "caf\xe9 \x80");
    EXPECT_EQ(tqWideToNarrow(u"a\u4e2db", true), "a b");  // no narrow form: a space
    EXPECT_EQ(tqWideStringToNarrow(u"x\u0416y", false), "x y");
    ASSERT_TRUE(tqsim::SetAnsiCodePage(932));
    EXPECT_EQ(tqWideToNarrow(u"\u4e2d", true), "\x92\x86");
    tqsim::SetAnsiCodePage(1252);
}

TEST_F(Utilities, BstrHelpers)
{
    EXPECT_EQ(tqBstrToWString(nullptr), u"");
    BSTR empty = SysAllocString(u"");
    EXPECT_EQ(tqBstrToWString(empty), u"");
    SysFreeString(empty);
    BSTR embedded = SysAllocStringLen(u"ab\0cd", 5);
    EXPECT_EQ(tqBstrToWString(embedded), u"ab");  // up to the first null
    SysFreeString(embedded);

    CtqBstrHolder holder(u"first");
    EXPECT_EQ(tqBstrHolderToWString(holder), u"first");
    tqBstrAssign(holder, u"second");
    EXPECT_EQ(tqBstrHolderToWString(holder), u"second");
    EXPECT_EQ(SysStringLen(holder.m_str), 6u);
    tqBstrAssign(holder, holder.m_str);  // its own text
    EXPECT_EQ(tqBstrHolderToWString(holder), u"second");
    tqBstrAssign(holder, nullptr);
    EXPECT_EQ(holder.m_str, nullptr);
    tqBstrAssign(holder, u"kept");
    tqFreeBstr(holder);
    EXPECT_EQ(holder.m_str, nullptr);
    tqFreeBstr(holder);
    tqBstrAssign(holder, u"freed by the destructor");
}

TEST_F(Utilities, FormatString)
{
    WCHAR buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(tqFormatString(buffer, 0, u"x"), E_INVALIDARG);
    EXPECT_EQ(tqFormatString(buffer, size_t(0x80000000), u"x"), E_INVALIDARG);
    EXPECT_EQ(buffer[0], u'#');  // nothing touched

    EXPECT_EQ(tqFormatString(buffer, 1, u"%d", 5), static_cast<HRESULT>(0x8007007A));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(tqFormatString(buffer, 8, u"%s=%d", u"ab", 1234), S_OK);
    EXPECT_EQ(tq::wstring(buffer), u"ab=1234");
    EXPECT_EQ(tqFormatString(buffer, 8, u"%s=%d!", u"ab", 1234), static_cast<HRESULT>(0x8007007A));
    EXPECT_EQ(tq::wstring(buffer), u"ab=1234");
    EXPECT_EQ(tqFormatString(buffer, 8, u"%S", "narrow"), S_OK);
    EXPECT_EQ(tq::wstring(buffer), u"narrow");
}

// The library's own file and folder: Windows form, the folder with its trailing backslash, so that
// folder and file name make a full path.
TEST_F(Utilities, ModulePaths)
{
    const tq::wstring path = vxwGetFrameworkModulePath();
    const tq::wstring folder = vxwGetFrameworkFolder();
    ASSERT_GT(folder.size(), 3u);
    EXPECT_EQ(path.substr(0, 3), u"C:\\");
    EXPECT_EQ(folder.back(), u'\\');
    EXPECT_EQ(folder + u"libvxwTask.so", path);
    EXPECT_NE(GetFileAttributesW((folder + u"libvxwTask.so").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(tqGetModuleFileName(vxwGetFrameworkModule()), path);

    const tq::wstring exe = tqGetModuleFileName(nullptr);
    EXPECT_EQ(tqGetModuleFolder(nullptr), exe.substr(0, exe.rfind(u'\\') + 1));
    // A module that is not loaded has no name, and so no folder.
    const HMODULE gone = reinterpret_cast<HMODULE>(uintptr_t(0x7FFFFFF0));
    EXPECT_EQ(tqGetModuleFileName(gone), u"");
    EXPECT_EQ(tqGetModuleFolder(gone), u"");
}

TEST_F(Utilities, SwitchValues)
{
    const char16_t* line = u"/OPEN:\"C:\\My Tasks\\a b.vxp\" /STYLE:1";
    struct Case {
        const char16_t* line;
        const char16_t* switchText;
        const char16_t* value;
    };
    const Case cases[] = {
        {line, u"/OPEN:", u"C:\\My Tasks\\a b.vxp"},
        {line, u"/STYLE:", u"1"},
        {line, u"/NONE:", u""},
        {line, u"/style:", u""},  // compared exactly
        {line, nullptr, u"/OPEN:\"C:\\My"},  // no switch: the value starts the line
        {u"\"C:\\Program Files\\app.exe\" /X", nullptr, u"C:\\Program Files\\app.exe"},
        {u"app.exe /X", u"", u"app.exe"},
        {u"/OPEN:\"C:\\a b", u"/OPEN:", u"C:\\a b"},  // to the end without a closing quote
        {u"/A:1 /A:2", u"/A:", u"1"},                  // the first occurrence
        {u"/A:", u"/A:", u""},
        {u"x/A:y z", u"/A:", u"y"},
        {u"/A: 5", u"/A:", u""},
        {nullptr, u"/A:", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tqGetCommandLineSwitchValue(c.line, c.switchText), c.value)
            << tq::ToUtf8(c.line ? c.line : u"(null)") << " / " << tq::ToUtf8(c.switchText ? c.switchText : u"(null)");
        EXPECT_EQ(tqGetSwitchValue(c.line, c.switchText), c.value);
    }
}

TEST_F(Utilities, FillingRecords)
{
    const auto fresh = [](DWORD size) {
        vxwExecutionStatusInfo r{};
        r.cbSize = size;
        r.value = 77;
        r.kind = 9;
        return r;
    };
    vxwExecutionStatusInfo full = fresh(40);
    tqFillErrorRecord(&full, u"message", 5, u"source", 1);
    EXPECT_EQ(full.code, 5u);
    EXPECT_EQ(tq::wstring(full.message), u"message");
    EXPECT_EQ(tq::wstring(full.source), u"source");
    EXPECT_EQ(full.kind, 1u);
    EXPECT_EQ(full.value, 77u);  // left alone
    SysFreeString(full.message);
    SysFreeString(full.source);

    vxwExecutionStatusInfo shorter = fresh(32);
    tqFillErrorRecord(&shorter, u"message", 5, u"source", 1);
    EXPECT_EQ(shorter.code, 5u);
    EXPECT_EQ(tq::wstring(shorter.message), u"message");
    EXPECT_EQ(shorter.source, nullptr);
    EXPECT_EQ(shorter.kind, 9u);
    SysFreeString(shorter.message);

    // The form with the value.
    vxwExecutionStatusInfo withValue = fresh(40);
    tqFillErrorRecord(&withValue, 5, u"late", 0, u"title", 1);
    EXPECT_EQ(withValue.value, 0u);
    EXPECT_EQ(tq::wstring(withValue.message), u"late");
    EXPECT_EQ(tq::wstring(withValue.source), u"title");
    SysFreeString(withValue.message);
    SysFreeString(withValue.source);

    vxwExecutionStatusInfo message = fresh(40);
    tqFillMessageRecord(&message, u"text", 3, 0x12345678);
    EXPECT_EQ(message.code, 3u);
    EXPECT_EQ(message.value, 0x12345678u);
    EXPECT_EQ(message.source, nullptr);
    EXPECT_EQ(message.kind, 9u);
    SysFreeString(message.message);

    vxwMsgInfo info{};
    info.cbSize = 24;
    info.severity = 1;
    tqFillErrorRecord(&info, u"m", 5, u"caption", 2);
    EXPECT_EQ(info.kind, 5u);
    EXPECT_EQ(info.caption, nullptr);
    EXPECT_EQ(info.severity, 1u);
    SysFreeString(info.message);
    info.cbSize = 40;
    tqFillErrorRecord(&info, nullptr, 5, u"caption", 2);
    EXPECT_EQ(info.message, nullptr);
    EXPECT_EQ(tq::wstring(info.caption), u"caption");
    EXPECT_EQ(info.severity, 2u);
    SysFreeString(info.caption);
    tqFillMessageRecord(&info, u"n", 4, 6);
    EXPECT_EQ(info.context, 6u);
    SysFreeString(info.message);

    tqFillErrorRecord(static_cast<vxwExecutionStatusInfo*>(nullptr), u"m", 1, u"s", 1);
    tqFillErrorRecord(static_cast<vxwExecutionStatusInfo*>(nullptr), 1, u"m", 1, u"s", 1);
    tqFillMessageRecord(static_cast<vxwMsgInfo*>(nullptr), u"m", 1, 1);
}

// Both forms after the short date: the locale's time format, or 24 hours with milliseconds.
TEST_F(Utilities, LocalTimeStrings)
{
    SYSTEMTIME t = At(14, 5, 9, 42);
    ASSERT_TRUE(tqsim::SetLocalTime(&t));
    EXPECT_EQ(tqGetLocalTimeString(tqTimeForm::LocaleTime), u"3/7/2025 2:05:09 PM");
    EXPECT_EQ(tqGetLocalTimeString(tqTimeForm::Milliseconds), u"3/7/2025 14:05:09.042");
    t = At(9, 0, 0, 5);
    tqsim::SetLocalTime(&t);
    EXPECT_EQ(tqGetLocalTimeString(tqTimeForm::LocaleTime), u"3/7/2025 9:00:00 AM");
    EXPECT_EQ(tqGetLocalTimeString(tqTimeForm::Milliseconds), u"3/7/2025 9:00:00.005");

    ASSERT_TRUE(SetThreadLocale(0x0407));  // the thread's locale, not the user's
    EXPECT_EQ(tqGetLocalTimeString(tqTimeForm::LocaleTime), u"07.03.2025 09:00:00");
    EXPECT_EQ(tqGetLocalTimeString(tqTimeForm::Milliseconds), u"07.03.2025 09:00:00,005");
}
