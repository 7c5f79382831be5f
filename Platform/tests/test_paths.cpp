/*
 * Checks the translation between Windows paths and host paths, including the case-insensitive
 * lookup of existing files. The pure mappings are compared as text, while the lookup test first
 * creates real files in the sandbox.
 */
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include <tq/paths.h>
#include <winerror.h>

namespace {

TEST(Paths, WindowsFormMapsToTheHostAndBack)
{
    const struct {
        const char16_t* windows;
        const char* host;
    } cases[] = {
        {u"C:\\home\\a\\b.vxw", "/home/a/b.vxw"},
        {u"c:/home/a", "/home/a"},
        {u"\\etc\\x", "/etc/x"},
        {u"rel\\x.txt", "rel/x.txt"},
        {u"\\\\?\\C:\\tmp\\y", "/tmp/y"},
        {u"C:\\", "/"},
    };
    for (const auto& c : cases) {
        std::string host;
        EXPECT_EQ(tq::WindowsPathToHost(c.windows, &host), static_cast<DWORD>(ERROR_SUCCESS)) << tq::ToUtf8(c.windows);
        EXPECT_EQ(host, c.host) << tq::ToUtf8(c.windows);
    }
    EXPECT_EQ(tq::HostPathToWindows("/home/a/b.vxw"), u"C:\\home\\a\\b.vxw");
    EXPECT_EQ(tq::HostPathToWindows("rel/x"), u"rel\\x");
    EXPECT_EQ(tq::HostPathToWindows("/"), u"C:\\");
}

TEST(Paths, OtherDrivesAndUncNamesDoNotExist)
{
    // The preset text shows that a refused path leaves the output untouched.
    std::string host = "unchanged";
    for (const char16_t* p : {u"D:\\x", u"\\\\server\\share\\x", u"\\\\?\\UNC\\server\\x"})
        EXPECT_EQ(tq::WindowsPathToHost(p, &host), static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) << tq::ToUtf8(p);
    EXPECT_EQ(host, "unchanged");
}

TEST(Paths, ExistingFilesAreFoundIgnoringCase)
{
    const std::string root = tq::SandboxFolder("Temp");
    mkdir((root + "/Assistants").c_str(), 0700);
    // These two names differ only in case, so the test needs a host file system that keeps them
    // apart.
    std::ofstream(root + "/Assistants/Demo.VXW") << "x";
    std::ofstream(root + "/Assistants/demo.vxw") << "y";
    const tq::wstring winRoot = tq::HostPathToWindows(root);
    std::string host;
    // The exact name wins over a case-insensitive match.
    tq::WindowsPathToHost(winRoot + u"\\Assistants\\demo.vxw", &host);
    EXPECT_EQ(host, root + "/Assistants/demo.vxw");
    // The folder matches only by ignoring case, yet the file inside it is still chosen by its
    // exact name.
    tq::WindowsPathToHost(winRoot + u"\\ASSISTANTS\\Demo.VXW", &host);
    EXPECT_EQ(host, root + "/Assistants/Demo.VXW");
    // A name that does not exist stays as written from where the match ends.
    tq::WindowsPathToHost(winRoot + u"\\assistants\\New\\File.txt", &host);
    EXPECT_EQ(host, root + "/Assistants/New/File.txt");
}

TEST(Paths, SandboxRootComesFromTheLauncher)
{
    // The variable must be set before the test program starts; without it the test stops here.
    const char* sandbox = std::getenv("TQ_SANDBOX");
    ASSERT_NE(sandbox, nullptr);
    EXPECT_EQ(tq::SandboxRoot(), sandbox);
    struct stat st;
    EXPECT_EQ(stat(tq::SandboxFolder("AppData").c_str(), &st), 0);
}

}  // namespace
