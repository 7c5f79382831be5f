// Paths, the clock and resource strings.
#include <unistd.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <tq/paths.h>
#include <tqsim/tqsim.h>

#include <Utility/vxwHelpers.h>

namespace {

std::string U8(const tq::wstring& s)
{
    return tq::ToUtf8(s);
}

TEST(Paths, FullPathName)
{
    EXPECT_EQ("C:\\a\\c.txt", U8(vxwGetFullPathName(u"C:/a/b/../c.txt")));
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    EXPECT_EQ(U8(tq::HostPathToWindows(cwd)) + "\\rel.txt", U8(vxwGetFullPathName(u"rel.txt")));
    // What the system cannot resolve comes back unchanged.
    EXPECT_EQ("", U8(vxwGetFullPathName(u"")));
    // A name longer than the first buffer is resolved in a second one of the size asked for.
    const tq::wstring deep = u"C:\\" + tq::wstring(600, u'd') + u"\\.\\f";
    EXPECT_EQ(U8(u"C:\\" + tq::wstring(600, u'd') + u"\\f"), U8(vxwGetFullPathName(deep)));
}

TEST(Paths, SamePathIgnoresCaseAndSpelling)
{
    EXPECT_TRUE(vxwIsSamePath(u"C:\\Data\\File.TXT", u"c:/data/sub/../file.txt"));
    EXPECT_TRUE(vxwIsSamePath(u"C:\\Data\\.\\x", u"C:\\DATA\\X"));
    EXPECT_FALSE(vxwIsSamePath(u"C:\\Data\\x", u"C:\\Data\\y"));
}

TEST(Paths, SplitPath)
{
    const struct {
        const char16_t* path;
        bool keep;
        const char* last;
        const char* folder;
    } cases[] = {
        {u"C:\\a\\b\\", false, "b", "C:\\a"},
        {u"C:\\a\\b\\", true, "b", "C:\\a\\"},
        {u"C:\\a\\b.txt", false, "b.txt", "C:\\a"},
        {u"C:\\a\\b.txt", true, "b.txt", "C:\\a\\"},
        {u"C:\\", false, "C:", ""},
        {u"\\top", false, "top", ""},
        {u"\\top", true, "top", "\\"},
        {u"name", false, "name", ""},
        {u"name\\", true, "name", ""},
        {u"", false, "", ""},
    };
    for (const auto& c : cases) {
        tq::wstring path = c.path;
        EXPECT_EQ(c.last, U8(tqSplitPath(path, c.keep))) << U8(c.path) << " " << c.keep;
        EXPECT_EQ(c.folder, U8(path)) << U8(c.path) << " " << c.keep;
    }
}

TEST(Clock, TimeSecondsFollowsThePerformanceCounter)
{
    const double before = vxwGetTimeSeconds();
    tqsim::AdvanceClock(1500);
    const double after = vxwGetTimeSeconds();
    EXPECT_NEAR(1.5, after - before, 0.1);
    LARGE_INTEGER count, frequency;
    ASSERT_TRUE(QueryPerformanceCounter(&count));
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_NEAR(static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart), vxwGetTimeSeconds(),
                0.1);
}

// The test resource module, loaded only for its resources.
class ResourceStrings : public ::testing::Test {
protected:
    void SetUp() override
    {
        const tq::wstring path = tq::HostPathToWindows(TQ_UTILITY_MODULES "/vxwRCUtilTest.dll");
        m_Module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, m_Module);
    }
    void TearDown() override { FreeLibrary(m_Module); }
    HMODULE m_Module = nullptr;
};

TEST_F(ResourceStrings, LoadString)
{
    EXPECT_EQ("Hello", U8(tqLoadString(m_Module, 1)));
    EXPECT_EQ("", U8(tqLoadString(m_Module, 4)));
    EXPECT_EQ("", U8(tqLoadString(m_Module, 999)));
    EXPECT_EQ("", U8(tqLoadString(nullptr, 1)));
    // At most 1023 characters of a longer text.
    EXPECT_EQ(std::string(1023, 'x'), U8(tqLoadString(m_Module, 6)));
}

TEST_F(ResourceStrings, FormatResourceString)
{
    EXPECT_EQ("Step 3 of 7", U8(tqFormatResourceString(m_Module, 2, u"3", u"7")));
    EXPECT_EQ("12 items in Box", U8(tqFormatResourceString(m_Module, 3, 12, u"Box")));
    EXPECT_EQ("100% of all\r\n", U8(tqFormatResourceString(m_Module, 5, u"all")));
    EXPECT_EQ("Hello", U8(tqFormatResourceString(m_Module, 1)));
    // An empty or missing string, and a text that does not format, give "".
    EXPECT_EQ("", U8(tqFormatResourceString(m_Module, 4, u"x")));
    EXPECT_EQ("", U8(tqFormatResourceString(m_Module, 999, u"x")));
    EXPECT_EQ("", U8(tqFormatResourceString(m_Module, 7, 1)));
}

}  // namespace
