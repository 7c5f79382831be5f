// The kit's own checks: every test has its own framework folder, the kit modules' registration
// objects answer their descriptions and record what they are asked, and vxwRegister walks its scenario.
#include <tq/paths.h>

#include <Task/Plugins/PluginManager.h>
#include <Task/Core/Language.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwHelpers.h>

#include "kit/fixture.h"

namespace {

using namespace tqkit;

constexpr GUID kBlock = tq::MakeGuid("6C1A1E11-0000-4000-8000-00000000B10C");
constexpr GUID kBlocklet = tq::MakeGuid("6C1A1E11-0000-4000-8000-0000000B1E7A");
constexpr GUID kPackage = tq::MakeGuid("6C1A1E11-0000-4000-8000-00000000FAC0");

class Kit : public PluginKitTest {};

TEST_F(Kit, EveryTestRunsTheFrameworkFromAFolderOfItsOwn)
{
    const tq::wstring sandbox = tq::HostPathToWindows(tq::SandboxRoot());
    EXPECT_EQ(U8(FrameworkFolder()), U8(sandbox + u"\\Framework"));
    EXPECT_EQ(U8(vxwGetFrameworkModulePath()), U8(FrameworkFolder() + u"\\libvxwTask.so"));
    EXPECT_EQ(GetFileAttributesW(AssistantsFolder().c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(U8(vxwGetAssistantsPath()), U8(FrameworkFolder()));
    EXPECT_EQ(U8(DataFolder()), U8(sandbox + u"\\ProgramData\\Quorvane\\Assistants"));
    EXPECT_EQ(U8(tqLoadString(g_ResourceModule, 71)), "Insert");

    const tq::wstring installed = InstallPlugin(u"KitAlpha.vxw", u"Copy.vxw");
    EXPECT_EQ(U8(installed), U8(AssistantsFolder() + u"\\Copy.vxw"));
    EXPECT_NE(GetFileAttributesW(installed.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Kit, RegistrationObjectsAnswerTheirDescriptionAndRecordWhatTheyAreAsked)
{
    HMODULE module = LoadPlugin(InstallPlugin(u"KitAlpha.vxw"));
    TypeDesc desc;
    desc.tag = "A";
    desc.type = kBlock;
    desc.name = u"Alpha";
    desc.kindVersions = Versions({2, 4});
    desc.failing = {"GetDescription"};
    CtqComPtr<IUnknown> object = InfoObject(module, desc);
    ASSERT_NE(object, nullptr);

    CtqComPtr<IvxwBlockInfo2> info2;
    CtqComPtr<IvxwBlockInfo3> info3;
    EXPECT_EQ(object->QueryInterface(&info2), S_OK);
    EXPECT_EQ(object->QueryInterface(&info3), E_NOINTERFACE);
    CtqComPtr<IvxwToolInfo> tool;
    EXPECT_EQ(object->QueryInterface(&tool), E_NOINTERFACE);

    BSTR text = nullptr;
    EXPECT_EQ(info2->GetName(&text), S_OK);
    EXPECT_EQ(U8(TakeBstr(text)), "Alpha");
    EXPECT_EQ(info2->GetDescription(&text), E_FAIL);
    GUID type = GUID_NULL;
    info2->GetType(&type);
    EXPECT_EQ(type, kBlock);
    vxwVersion version{};
    EXPECT_EQ(info2.QueryInterface<IvxwBaseInfo2>(nullptr), E_POINTER);
    CtqComPtr<IvxwBaseInfo2> base2;
    ASSERT_EQ(object->QueryInterface(&base2), S_OK);
    EXPECT_EQ(base2->GetVersion(&version), E_FAIL);  // no version declared

    EXPECT_EQ(CallsOf("A"), (std::vector<std::string>{"GetName", "GetDescription", "GetType", "GetVersion"}));
    EXPECT_EQ(LiveObjects("KitAlpha.vxw"), 1);
    object.Release();
    info2.Release();
    base2.Release();
    EXPECT_EQ(LiveObjects("KitAlpha.vxw"), 0);
    EXPECT_EQ(Count("A", "released"), 1u);
}

TEST_F(Kit, AnAggregatedRegistrationObjectCountsAndAnswersThroughItsOuterObject)
{
    HMODULE module = LoadPlugin(InstallPlugin(u"KitAlpha.vxw"));
    CtqComPtr<IUnknown> outer = PlainObject(module, "outer");
    TypeDesc desc;
    desc.tag = "inner";
    desc.kind = Kind::Tool;
    CtqComPtr<IUnknown> inner = InfoObject(module, desc, outer);
    ASSERT_NE(inner, nullptr);
    // Its interfaces give the outer's identity (the plain outer answers nothing else).
    CtqComPtr<IvxwToolInfo> tool;
    ASSERT_EQ(inner->QueryInterface(&tool), S_OK);
    CtqComPtr<IvxwToolInfo2> viaOuter;
    EXPECT_EQ(tool->QueryInterface(&viaOuter), E_NOINTERFACE);
    CtqComPtr<IUnknown> identity;
    tool->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(identity.p, outer.p);
    identity.Release();
    tool.Release();
    inner.Release();
    EXPECT_EQ(Count("inner", "released"), 1u);
    EXPECT_EQ(Count("outer", "released"), 0u);
}

TEST_F(Kit, VxwRegisterWalksItsScenarioThroughTheHelperItIsGiven)
{
    HMODULE module = LoadPlugin(InstallPlugin(u"KitAlpha.vxw"));
    // The manager loads the module too: before the scenario is set, so that it registers nothing.
    CvxwPluginManager* manager = Manager();
    TypeDesc block;
    block.tag = "A";
    block.type = kBlock;
    TypeDesc blocklet;
    blocklet.tag = "B";
    blocklet.kind = Kind::Blocklet;
    blocklet.type = kBlocklet;
    blocklet.form = Form::BeginEnd;
    PackageDesc package;
    package.id = kPackage;
    package.name = u"Kit";
    Scenario scenario;
    scenario.Package(package).Type(block).Type(blocklet).AskForManager().Throw().Type(block);
    SetScenario(u"KitAlpha.vxw", scenario);

    auto registerProc = reinterpret_cast<vxwRegisterProc>(GetProcAddress(module, "vxwRegister"));
    ASSERT_NE(registerProc, nullptr);
    EXPECT_THROW(registerProc(manager), HRESULT);
    (void)manager;

    // The helper was called step by step (each record carries its answer), and nothing after the
    // step that threw.
    std::vector<std::string> steps;
    for (const std::string& call : CallsOf("helper"))
        steps.push_back(call.substr(0, call.rfind(' ')));
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0], "RegisterPackage");
    EXPECT_EQ(steps[1], "Register A");
    EXPECT_EQ(steps[2], "Begin B");
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Register A"), 1);
    EXPECT_EQ(Count("module", "AskForManager constructing=helper manager=helper"), 1u);
    EXPECT_EQ(Count("module", "throw"), 1u);
}

TEST_F(Kit, ModulesRecordTheirEntryPointsAndUnloading)
{
    const tq::wstring path = InstallPlugin(u"KitNoRegister.vxw");
    ClearCalls();
    HMODULE module = LoadPlugin(path);
    EXPECT_EQ(GetProcAddress(module, "vxwRegister"), nullptr);
    auto initialize = reinterpret_cast<vxwInitializeProc>(GetProcAddress(module, "vxwInitialize"));
    auto finalize = reinterpret_cast<vxwFinalizeProc>(GetProcAddress(module, "vxwFinalize"));
    ASSERT_NE(initialize, nullptr);
    ASSERT_NE(finalize, nullptr);
    Scenario failing;
    failing.failInitialize = true;
    SetScenario(u"KitNoRegister.vxw", failing);
    EXPECT_EQ(initialize(), E_FAIL);
    EXPECT_EQ(finalize(), S_OK);
    EXPECT_TRUE(FreeLibrary(module));
    const std::vector<std::string> calls = CallsOf("module");
    EXPECT_EQ(calls, (std::vector<std::string>{"loaded", "vxwInitialize", "vxwFinalize live=0", "unloaded"}));
}

}  // namespace
