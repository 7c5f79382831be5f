// GetFullPathNameW: textual resolution against the current folder.
#include <unistd.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <tq/paths.h>

namespace {

std::string Full(const char16_t* name)
{
    WCHAR buffer[MAX_PATH];
    const DWORD n = GetFullPathNameW(name, MAX_PATH, buffer, nullptr);
    return n ? tq::ToUtf8(tq::wstring(buffer, n)) : "<failed>";
}

std::string Cwd()
{
    // The host's folder is turned into its Windows form, so the expectations below follow whatever
    // folder the tests run in.
    char buffer[4096];
    EXPECT_NE(nullptr, getcwd(buffer, sizeof buffer));
    return tq::ToUtf8(tq::HostPathToWindows(buffer));
}

TEST(FullPath, AbsoluteNamesAreCanonicalised)
{
    // The second name shows the steps: slashes become backslashes, the doubled one collapses, "."
    // drops out and ".." removes c. Extra ".." parts stop at the root, which for a network name
    // includes the share. A trailing backslash and the case of the drive letter are kept; dots and
    // spaces at the end of a name are dropped.
    const struct {
        const char16_t* name;
        const char* full;
    } cases[] = {
        {u"C:\\a\\b.txt", "C:\\a\\b.txt"},
        {u"C:/a//b/./c/../d.txt", "C:\\a\\b\\d.txt"},
        {u"c:\\a\\b\\", "c:\\a\\b\\"},
        {u"C:\\a\\..\\..\\..", "C:\\"},
        {u"C:\\", "C:\\"},
        {u"C:\\a\\name. . ", "C:\\a\\name"},
        {u"\\\\server\\share\\x\\..\\y", "\\\\server\\share\\y"},
        {u"D:rel", "D:\\rel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.full, Full(c.name)) << tq::ToUtf8(c.name);
}

TEST(FullPath, RelativeNamesUseTheCurrentFolder)
{
    const std::string cwd = Cwd();
    EXPECT_EQ(cwd + "\\x\\y.txt", Full(u"x\\y.txt"));
    EXPECT_EQ(cwd + "\\y.txt", Full(u".\\x\\..\\y.txt"));
    // A leading backslash keeps only the drive of the current folder, its first two characters.
    EXPECT_EQ(cwd.substr(0, 2) + "\\top", Full(u"\\top"));
    // Without a backslash after the colon the name is relative to the current folder, while D:rel
    // above starts at the root of its drive.
    EXPECT_EQ(cwd + "\\z", Full(u"C:z"));
}

TEST(FullPath, BufferSizeAndFilePart)
{
    const char16_t* name = u"C:\\folder\\file.txt";
    // The path has 18 characters. When the buffer is too small the return is the size needed with
    // the terminator, 19; on success it is the length without it, 18.
    EXPECT_EQ(19u, GetFullPathNameW(name, 0, nullptr, nullptr));
    WCHAR small[10] = {};
    EXPECT_EQ(19u, GetFullPathNameW(name, 10, small, nullptr));
    EXPECT_EQ(0, small[0]);

    WCHAR buffer[32];
    LPWSTR part = nullptr;
    ASSERT_EQ(18u, GetFullPathNameW(name, 19, buffer, &part));
    ASSERT_NE(nullptr, part);
    EXPECT_EQ("file.txt", tq::ToUtf8(part));
    // A path ending in a backslash has no file part. The pointer still holds the last call's
    // value, so null shows that it was reset.
    ASSERT_EQ(10u, GetFullPathNameW(u"C:\\folder\\", 32, buffer, &part));
    EXPECT_EQ(nullptr, part);

    EXPECT_EQ(0u, GetFullPathNameW(u"", 32, buffer, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), GetLastError());
}

TEST(FullPath, ReachableThroughTheSystemModule)
{
    HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
    ASSERT_NE(nullptr, kernel);
    EXPECT_EQ(reinterpret_cast<FARPROC>(&GetFullPathNameW), GetProcAddress(kernel, "GetFullPathNameW"));
}

}  // namespace
