// The registry helpers under "Software\Quorvane\", in both roots and the 32-bit view.
#include <gtest/gtest.h>

#include <windows.h>

#include <Utility/vxwHelpers.h>

namespace {

std::string U8(const tq::wstring& s)
{
    return tq::ToUtf8(s);
}

void SetValue(HKEY root, const char16_t* key, const char16_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(h, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(h);
}

void SetString(HKEY root, const char16_t* key, const char16_t* name, const tq::wstring& text)
{
    SetValue(root, key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

// Each case starts without the maker's keys.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quorvane");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorvane");
    }
};

TEST_F(Registry, DwordReadsFourBytesOrGivesTheDefault)
{
    // Missing key, then missing value.
    EXPECT_EQ(7u, vxwReadRegistryDword(u"Assistants", u"vxwTraceLevel", 7));
    const DWORD three = 3;
    SetValue(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants", u"vxwTraceLevel", REG_DWORD, &three, 4);
    EXPECT_EQ(7u, vxwReadRegistryDword(u"Assistants", u"Other", 7));
    EXPECT_EQ(3u, vxwReadRegistryDword(u"Assistants", u"vxwTraceLevel", 7));
    // The type is not looked at; a longer value keeps the default; a shorter one is widened.
    SetValue(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants", u"Binary", REG_BINARY, "\x01\x02\x03\x04", 4);
    EXPECT_EQ(0x04030201u, vxwReadRegistryDword(u"Assistants", u"Binary", 7));
    SetValue(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants", u"Long", REG_BINARY, "12345678", 8);
    EXPECT_EQ(7u, vxwReadRegistryDword(u"Assistants", u"Long", 7));
    SetValue(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants", u"Short", REG_BINARY, "\x05", 1);
    EXPECT_EQ(5u, vxwReadRegistryDword(u"Assistants", u"Short", 7));
    // Only the machine root is read.
    SetValue(HKEY_CURRENT_USER, u"Software\\Quorvane\\Assistants", u"UserOnly", REG_DWORD, &three, 4);
    EXPECT_EQ(7u, vxwReadRegistryDword(u"Assistants", u"UserOnly", 7));
}

TEST_F(Registry, StringRootsAndThe32BitView)
{
    EXPECT_EQ("none", U8(vxwReadUserRegistryString(u"Tools", u"Name", u"none")));
    SetString(HKEY_CURRENT_USER, u"Software\\Quorvane\\Tools", u"Name", u"user");
    SetString(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Tools", u"Name", u"machine");
    SetString(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorvane\\Tools", u"Name", u"machine32");
    EXPECT_EQ("user", U8(vxwReadUserRegistryString(u"Tools", u"Name", u"none")));
    EXPECT_EQ("machine", U8(vxwReadMachineRegistryString(u"Tools", u"Name", u"none")));
    EXPECT_EQ("machine32", U8(vxwReadRegistryString(HKEY_LOCAL_MACHINE, u"Tools", u"Name", u"none", true)));
    EXPECT_EQ("none", U8(vxwReadRegistryString(HKEY_CURRENT_USER, u"Tools", u"Missing", u"none", false)));

    SetString(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants", u"Path", u"C:\\opt\\quorvane");
    EXPECT_EQ("C:\\opt\\quorvane", U8(vxwGetAssistantsPath()));
}

TEST_F(Registry, StringStoredWithoutTerminatorOrTooLong)
{
    // A string stored without its terminator is given one by the registry: 1023 characters and
    // the terminator fill the whole read, 1024 no longer fit it.
    const tq::wstring full(1023, u'a');
    SetValue(HKEY_CURRENT_USER, u"Software\\Quorvane\\Raw", u"Full", REG_SZ, full.data(), 2046);
    EXPECT_EQ(U8(full), U8(vxwReadUserRegistryString(u"Raw", u"Full", u"none")));
    const tq::wstring over(1024, u'a');
    SetValue(HKEY_CURRENT_USER, u"Software\\Quorvane\\Raw", u"Over", REG_SZ, over.data(), 2048);
    EXPECT_EQ("none", U8(vxwReadUserRegistryString(u"Raw", u"Over", u"none")));
    // A few characters without a terminator, and an odd byte count.
    SetValue(HKEY_CURRENT_USER, u"Software\\Quorvane\\Raw", u"Bare", REG_SZ, u"abc", 6);
    EXPECT_EQ("abc", U8(vxwReadUserRegistryString(u"Raw", u"Bare", u"none")));
    SetValue(HKEY_CURRENT_USER, u"Software\\Quorvane\\Raw", u"Odd", REG_SZ, u"abc", 5);
    EXPECT_EQ("ab", U8(vxwReadUserRegistryString(u"Raw", u"Odd", u"none")));
    // The text ends at its first terminator.
    SetValue(HKEY_CURRENT_USER, u"Software\\Quorvane\\Raw", u"Two", REG_MULTI_SZ, u"one\0two\0", 16);
    EXPECT_EQ("one", U8(vxwReadUserRegistryString(u"Raw", u"Two", u"none")));
    // A value that does not fit keeps the default.
    const tq::wstring longer(1025, u'b');
    SetString(HKEY_CURRENT_USER, u"Software\\Quorvane\\Raw", u"Long", longer);
    EXPECT_EQ("none", U8(vxwReadUserRegistryString(u"Raw", u"Long", u"none")));
}

TEST_F(Registry, WritingAUserValueCreatesItsKeyPathInAFreshProfile)
{
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane", 0, KEY_READ, &h));
    EXPECT_EQ(ERROR_SUCCESS, vxwWriteUserRegistryString(u"Assistant Applications\\LastRunStyles", u"Last", u"style"));
    EXPECT_EQ("style", U8(vxwReadUserRegistryString(u"Assistant Applications\\LastRunStyles", u"Last", u"")));

    // REG_SZ with its terminator.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Assistant Applications\\LastRunStyles",
                                           0, KEY_READ, &h));
    DWORD type = 0, size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(h, u"Last", nullptr, &type, nullptr, &size));
    RegCloseKey(h);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(12u, size);
}

TEST_F(Registry, CreatingAKeyNeedsTheMakersKey)
{
    // The creator of keys under a root does not make the maker's key itself.
    EXPECT_NE(ERROR_SUCCESS, vxwCreateRegistryKey(HKEY_LOCAL_MACHINE, u"Created"));
    HKEY h = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane", 0, KEY_READ, &h));
}

}  // namespace
