// The explorer's installation values, the binding of its configuration store, and the canonical
// names of task locations. What is read or bound once per process is set up before the first call
// of each test (ctest runs each test in a process of its own).
#include <string>

#include <objbase.h>

#include <Hosts/Include/StandInScripts.h>
#include <Utility/VexInstall.h>

#include "support.h"

namespace {

using support::SupportTest;

std::string Narrow(const char* text)
{
    return text ? std::string(text) : std::string("<null>");
}

tq::wstring Wide(const WCHAR* text)
{
    return text ? tq::wstring(text) : tq::wstring(u"<null>");
}

class InstallValues : public SupportTest {
protected:
    static void Set(const char16_t* name, const tq::wstring& value)
    {
        support::SetMachineString(u"Vex Explorer", name, value);
    }
};

TEST_F(InstallValues, AreReadInBothForms)
{
    Set(u"CurrentPath", u"C:\\Explorer\\Current");
    Set(u"CurrentVersion", u"7.1");
    Set(u"Command", u"C:\\Explorer\\Current\\vex.exe /run");
    Set(u"SelfRegisteredPath", u"C:\\Explorer\\Caf\u00E9");
    Set(u"SelfRegisteredVersion", u"7.2");
    Set(u"SelfRegisteredCommand", u"vex2.exe");
    Set(u"CurrentVxsPath", u"C:\\Store\\Current");
    Set(u"CurrentVxsVersion", u"3.0");
    Set(u"SelfRegisteredVxsPath", u"C:\\Store\\Self");
    Set(u"SelfRegisteredVxsVersion", u"3.1");
    const vxwVexInstallValues& v = vxwGetVexInstallValues();
    EXPECT_EQ(Wide(v.CurrentPathW), u"C:\\Explorer\\Current");
    EXPECT_EQ(Narrow(v.CurrentVersionA), "7.1");
    EXPECT_EQ(Wide(v.CommandW), u"C:\\Explorer\\Current\\vex.exe /run");
    EXPECT_EQ(Wide(v.SelfRegisteredVersionW), u"7.2");
    EXPECT_EQ(Narrow(v.SelfRegisteredCommandA), "vex2.exe");
    EXPECT_EQ(Wide(v.CurrentVxsPathW), u"C:\\Store\\Current");
    EXPECT_EQ(Narrow(v.CurrentVxsVersionA), "3.0");
    EXPECT_EQ(Wide(v.SelfRegisteredVxsPathW), u"C:\\Store\\Self");
    EXPECT_EQ(Narrow(v.SelfRegisteredVxsVersionA), "3.1");
    EXPECT_EQ(Wide(vxwGetVexPathW()), u"C:\\Explorer\\Caf\u00E9");
    EXPECT_EQ(Narrow(vxwGetVexPathA()), "C:\\Explorer\\Caf\xE9");  // the ANSI code page
}

TEST_F(InstallValues, TheCurrentInstallationStandsInForEveryOther)
{
    Set(u"CurrentPath", u"C:\\Explorer");
    Set(u"CurrentVersion", u"7.1");
    const vxwVexInstallValues& v = vxwGetVexInstallValues();
    for (const WCHAR* path : {v.SelfRegisteredPathW, v.CurrentVxsPathW, v.SelfRegisteredVxsPathW})
        EXPECT_EQ(Wide(path), u"C:\\Explorer");
    for (const char* path : {v.SelfRegisteredPathA, v.CurrentVxsPathA, v.SelfRegisteredVxsPathA})
        EXPECT_EQ(Narrow(path), "C:\\Explorer");
    for (const WCHAR* version : {v.SelfRegisteredVersionW, v.CurrentVxsVersionW, v.SelfRegisteredVxsVersionW})
        EXPECT_EQ(Wide(version), u"7.1");
    EXPECT_EQ(Narrow(v.SelfRegisteredVxsVersionA), "7.1");
    EXPECT_EQ(Wide(vxwGetVexPathW()), u"C:\\Explorer");
}

TEST_F(InstallValues, TheSelfRegisteredExplorerStandsInForItsStore)
{
    Set(u"CurrentPath", u"C:\\Old");
    Set(u"SelfRegisteredPath", u"C:\\New");
    Set(u"SelfRegisteredVersion", u"8.0");
    Set(u"CurrentVxsPath", u"C:\\OldStore");
    const vxwVexInstallValues& v = vxwGetVexInstallValues();
    EXPECT_EQ(Wide(v.CurrentVxsPathW), u"C:\\OldStore");
    EXPECT_EQ(Wide(v.CurrentVxsVersionW), u"");
    // No self-registered store path: the current store's path (and its empty version, which then
    // takes the self-registered explorer's).
    EXPECT_EQ(Wide(v.SelfRegisteredVxsPathW), u"C:\\OldStore");
    EXPECT_EQ(Wide(v.SelfRegisteredVxsVersionW), u"8.0");
}

TEST_F(InstallValues, WithoutACurrentPathItsVersionAndCommandAreNotRead)
{
    Set(u"CurrentVersion", u"7.1");
    Set(u"Command", u"vex.exe");
    const vxwVexInstallValues& v = vxwGetVexInstallValues();
    EXPECT_EQ(Wide(v.CurrentVersionW), u"");
    EXPECT_EQ(Narrow(v.CommandA), "");
    EXPECT_EQ(vxwGetVexPathW(), nullptr);
    EXPECT_EQ(vxwGetVexPathA(), nullptr);
}

TEST_F(InstallValues, AValueThatDoesNotFitStaysEmpty)
{
    Set(u"CurrentPath", u"C:\\Explorer");
    Set(u"CurrentVersion", u"12345678901234");      // 14 characters fit
    Set(u"SelfRegisteredPath", u"C:\\Self");
    Set(u"SelfRegisteredVersion", u"123456789012345");  // 15 do not
    const vxwVexInstallValues& v = vxwGetVexInstallValues();
    EXPECT_EQ(Wide(v.CurrentVersionW), u"12345678901234");
    EXPECT_EQ(Wide(v.SelfRegisteredVersionW), u"");
    EXPECT_EQ(Narrow(v.SelfRegisteredVersionA), "");
}

TEST_F(InstallValues, AMissingKeyIsNotLookedForAgain)
{
    EXPECT_EQ(vxwGetVexPathW(), nullptr);
    Set(u"SelfRegisteredPath", u"C:\\Late");
    vxwReadVexInstallKeys();
    EXPECT_EQ(vxwGetVexPathW(), nullptr);
    EXPECT_EQ(vxwVxsGetConfiguration(0, 0), nullptr);
}

// The configuration store.
class Store : public SupportTest {
protected:
    static tq::wstring StagedVxs() { return support::Staged("VexStore") + u"\\vxs.dll"; }

    static void UseStore(const tq::wstring& folder)
    {
        support::SetMachineString(u"Vex Explorer", u"SelfRegisteredVxsPath", folder);
    }

    static tq::wstring NameOf(IvxsConfiguration* configuration)
    {
        LPWSTR name = nullptr;
        if (!configuration || FAILED(configuration->GetName(&name)))
            return u"<none>";
        tq::wstring text(name);
        CoTaskMemFree(name);
        return text;
    }

    static uint32_t StoreCalls()
    {
        return support::StandIn<vxsSimGetCallsProc>(StagedVxs(), "vxsSimGetCalls")();
    }
};

TEST_F(Store, GivesTheLocalConfigurationWithItsStatus)
{
    // The folder as an installer may write it, with its backslash.
    UseStore(support::Staged("VexStore") + u"\\");
    support::StandIn<vxsSimSetLocalProc>(StagedVxs(), "vxsSimSetLocal")(u"Local Config");
    HRESULT status = 0x1234;
    CtqComPtr<IvxsConfiguration> local;
    local.Attach(vxwVxsGetConfigurationStatus(0, 0, &status));
    EXPECT_EQ(status, S_OK);
    EXPECT_EQ(NameOf(local), u"Local Config");

    // A getter that succeeds without a configuration: E_FAIL.
    support::StandIn<vxsSimSetLocalProc>(StagedVxs(), "vxsSimSetLocal")(nullptr);
    EXPECT_EQ(vxwVxsGetConfigurationStatus(0, 0, &status), nullptr);
    EXPECT_EQ(status, E_FAIL);
    EXPECT_EQ(StoreCalls(), 2u);
}

TEST_F(Store, ANullRequestAnswersEPointerWithoutBindingTheStore)
{
    HRESULT status = S_OK;
    EXPECT_EQ(vxwVxsGetConfigurationEx(nullptr, &status), nullptr);
    EXPECT_EQ(status, E_POINTER);
    // Neither values nor store were taken: set up now, they are found.
    UseStore(support::Staged("VexStore"));
    support::StandIn<vxsSimAddConfigurationProc>(StagedVxs(), "vxsSimAddConfiguration")(u"lab", u"Lab");
    vxsConfigurationRequest request = {};
    request.cbSize = sizeof request;
    request.kind = 3;
    request.name = u"LAB";
    request.nameCapacity = 2048;
    CtqComPtr<IvxsConfiguration> found;
    found.Attach(vxwVxsGetConfigurationEx(&request, &status));
    EXPECT_EQ(status, S_OK);
    EXPECT_EQ(NameOf(found), u"Lab");
}

TEST_F(Store, IsBoundOnceAndNotTriedAgain)
{
    const tq::wstring folder = tq::HostPathToWindows(tq::SandboxRoot() + "/Store");
    support::MakeFolder(folder);
    UseStore(folder);
    HRESULT status = 0x1234;
    EXPECT_EQ(vxwVxsGetConfigurationStatus(0, 0, &status), nullptr);
    EXPECT_EQ(status, 0x1234);  // no getter: untouched
    vxsConfigurationRequest request = {};
    request.cbSize = sizeof request;
    request.kind = 3;
    request.name = u"lab";
    EXPECT_EQ(vxwVxsGetConfigurationEx(&request, &status), nullptr);
    EXPECT_EQ(status, 0x1234);

    // The modules appear later: the failed binding stands.
    support::LinkStaged("VexStore/vxs.dll", folder + u"\\vxs.dll");
    support::LinkStaged("VexStore/vxsutils.dll", folder + u"\\vxsutils.dll");
    EXPECT_EQ(vxwVxsGetConfiguration(0, 0), nullptr);
    EXPECT_EQ(StoreCalls(), 0u);
}

TEST_F(Store, NeedsBothOfItsModules)
{
    const tq::wstring folder = tq::HostPathToWindows(tq::SandboxRoot() + "/Store");
    support::MakeFolder(folder);
    support::LinkStaged("VexStore/vxs.dll", folder + u"\\vxs.dll");
    UseStore(folder);
    support::StandIn<vxsSimSetLocalProc>(StagedVxs(), "vxsSimSetLocal")(u"Local Config");
    EXPECT_EQ(vxwVxsGetConfiguration(0, 0), nullptr);
    EXPECT_EQ(StoreCalls(), 0u);
}

class TaskLocations : public Store {};

TEST_F(TaskLocations, KeepNamesOfNoStoreAndTakeTheStoresOwnName)
{
    UseStore(support::Staged("VexStore"));
    support::StandIn<vxsSimAddConfigurationProc>(StagedVxs(), "vxsSimAddConfiguration")(u"my task", u"My Task");

    EXPECT_EQ(vxwParseTaskLocation(static_cast<LPCWSTR>(nullptr)), u"");
    EXPECT_EQ(vxwParseTaskLocation(u""), u"");
    for (const char16_t* name : {u"NOVXS", u"NOVXS:C:\\tasks\\a.vxt", u"NOVXSwhatever"})
        EXPECT_EQ(vxwParseTaskLocation(name), name);
    EXPECT_EQ(StoreCalls(), 0u);  // names of no store are not asked about

    EXPECT_EQ(vxwParseTaskLocation(u"MY TASK"), u"My Task");
    EXPECT_EQ(vxwParseTaskLocation(tq::wstring(u"my task")), u"My Task");

    // A name the store does not know: the failure to get its configuration is thrown.
    HRESULT thrown = S_OK;
    try {
        vxwParseTaskLocation(u"novxs is not a prefix");
    } catch (HRESULT hr) {
        thrown = hr;
    }
    EXPECT_EQ(thrown, E_FAIL);
}

}  // namespace
