// The shell's special folders lie in the sandbox.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <tq/paths.h>
#include <tqsim/tqsim.h>

namespace {

TEST(ShellFolders, SpecialFoldersAreTheSandboxsFoldersInWindowsForm)
{
    WCHAR path[MAX_PATH];
    // CSIDL_FLAG_CREATE is or-ed into the folder id, so the shell has to split the flag off before
    // it looks the folder up.
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path),
              S_OK);
    EXPECT_EQ(tq::wstring(path), tq::HostPathToWindows(tq::SandboxFolder("ProgramData")));
    EXPECT_EQ(GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, path), S_OK);
    EXPECT_EQ(tq::wstring(path), tq::HostPathToWindows(tq::SandboxFolder("Documents")));
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7F, nullptr, 0, path), E_INVALIDARG);

    tqsim::SetSpecialFolderMissing(CSIDL_COMMON_APPDATA, true);
    // Asking for creation does not help here: a folder marked missing fails even with
    // CSIDL_FLAG_CREATE.
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), E_FAIL);
    // A failed call must leave an empty string, not a path from an earlier call.
    EXPECT_EQ(path[0], 0);
    // Cleared again so that the next call can show the folder is back.
    tqsim::SetSpecialFolderMissing(CSIDL_COMMON_APPDATA, false);
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), S_OK);
}

}  // namespace
