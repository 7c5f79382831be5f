// The service exports the registry uses: the data directory and the common-controls probe.
#include <shlobj.h>
#include <tq/paths.h>
#include <tqsim/tqsim.h>

#include <Task/Plugins/PluginManager.h>
#include <Task/Core/ServiceExports.h>
#include <Utility/tqUtilities.h>

#include "kit/fixture.h"

namespace {

using namespace tqkit;

// Runs the service exports against a simulated Windows whose folders, system version and
// common-controls version the tests set. Those settings must be in place before the first probe or
// the first Manager() call, because the probe keeps its first answer and the manager's icon flags
// depend on it. Tests that change a setting put it back.
class Services : public PluginKitTest {};

TEST_F(Services, TheDataDirectoryIsMadeBelowTheCommonApplicationData)
{
    const tq::wstring expected = tq::HostPathToWindows(tq::SandboxFolder("ProgramData")) + u"\\Quorvane\\Assistants";
    // The preset text shows that the call replaces the string, here with the path and in the next
    // test with an empty one.
    tq::wstring folder = u"left over";
    CreateDataDirectoryIfNecessary(folder);
    EXPECT_EQ(U8(folder), U8(expected));
    EXPECT_EQ(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    // Again: the folders exist, and that is no error.
    CreateDataDirectoryIfNecessary(folder);
    EXPECT_EQ(U8(folder), U8(expected));
    BSTR text = nullptr;
    EXPECT_EQ(vxwGetDataDirectory(&text), S_OK);
    EXPECT_EQ(U8(TakeBstr(text)), U8(expected));
    EXPECT_TRUE(Problems().empty());
}

TEST_F(Services, WithoutTheCommonApplicationDataTheDirectoryIsEmptyAndReported)
{
    tqsim::SetSpecialFolderMissing(CSIDL_COMMON_APPDATA, true);
    tq::wstring folder = u"left over";
    CreateDataDirectoryIfNecessary(folder);
    tqsim::SetSpecialFolderMissing(CSIDL_COMMON_APPDATA, false);
    EXPECT_TRUE(folder.empty());
    EXPECT_TRUE(Reported(u"Assertion Failed - dataDir.length() - Failed to get AppData directory"));
}

// The probe runs once per process; each test is a process of its own.
TEST_F(Services, OlderCommonControlsOnVistaMapTheIconColoursOfTheManager)
{
    tqsim::SetCommonControlsVersion(5, 82, 0);
    EXPECT_FALSE(vxwIsCommonControls6OrLater());
    tqsim::ResetCommonControlsVersion();
    EXPECT_FALSE(vxwIsCommonControls6OrLater());  // asked once
    // The manager is created only now, after the simulated version was reset, and still gets the
    // colour-mapping flags because the remembered answer counts.
    EXPECT_EQ(Manager()->m_IconLoadFlags, static_cast<UINT>(LR_SHARED | LR_LOADMAP3DCOLORS | LR_VGACOLOR));
}

TEST_F(Services, CurrentCommonControlsLoadTheManagersIconsShared)
{
    EXPECT_TRUE(vxwIsCommonControls6OrLater());
    EXPECT_EQ(Manager()->m_IconLoadFlags, static_cast<UINT>(LR_SHARED));
}

TEST_F(Services, BeforeVistaTheIconsAreSharedWhateverTheCommonControls)
{
    tqsim::SetWindowsVersion(5, 1, 2600);
    // Needed after each change of the simulated system version, so that the utilities take up the
    // new one.
    tqRefreshWindowsVersion();
    tqsim::SetCommonControlsVersion(5, 82, 0);
    // Version 5.82 adds the colour-mapping flags on Vista; on 5.1 the same controls leave
    // LR_SHARED alone.
    EXPECT_EQ(Manager()->m_IconLoadFlags, static_cast<UINT>(LR_SHARED));
    tqsim::ResetWindowsVersion();
    tqRefreshWindowsVersion();
    tqsim::ResetCommonControlsVersion();
}

}  // namespace
