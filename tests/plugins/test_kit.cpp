// The kit's own checks: every test has its own framework folder, the kit modules' registration
// objects answer their descriptions and record what they are asked, and vxwRegister walks its scenario.
#include <tq/paths.h>

#include <Task/Plugins/PluginManager.h>
#include <Task/Core/Language.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwHelpers.h>

#include <Task/Data/EData.h>
#include <Task/Elements/EBlock.h>

#include "kit/engine.h"
#include "kit/fixture.h"
#include "kit/kitcodegen.h"
#include "kit/kitvalue.h"
#include "kit/taskpage.h"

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

// The block order a style's code generation hands back: every entry keeps one reference, so a
// reference lost or left over here would show in no framework test until a block outlives its task.
TEST_F(Kit, AStyleReordersTheBlocksItIsHandedKeepingOneReferencePerEntry)
{
    HMODULE module = LoadPlugin(InstallPlugin(u"KitAlpha.vxw"));
    TypeDesc desc;
    desc.tag = "S";
    desc.kind = Kind::Style;
    CtqComPtr<IvxwBaseInfo> info;
    ASSERT_EQ(InfoObject(module, desc)->QueryInterface(&info), S_OK);
    CtqComPtr<IUnknown> style;
    ASSERT_EQ(info->CreateNew(nullptr, &style, u""), S_OK);
    CtqComPtr<IvxwStyle4> order;
    CtqComPtr<IvxwKitCodeGenControl> control;
    ASSERT_EQ(style->QueryInterface(&order), S_OK);
    ASSERT_EQ(style->QueryInterface(&control), S_OK);
    const auto refs = [](IUnknown* object) {
        object->AddRef();
        return object->Release();
    };

    const struct {
        const char* order;
        size_t count;
        std::vector<int> after;  // indices of the blocks, -1 the style itself
    } rows[] = {
        {"", 3, {0, 1, 2}},
        {"reverse", 3, {2, 1, 0}},
        {"repeat", 3, {0, 1, 0}},
        {"repeat", 1, {0}},
        {"foreign", 3, {0, 1, -1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.order) + " of " + std::to_string(row.count));
        ASSERT_EQ(control->SetBlockOrder(row.order), S_OK);
        std::vector<CtqComPtr<IUnknown>> blocks;
        std::vector<IvxwEBlock*> array;
        for (size_t i = 0; i < row.count; ++i) {
            blocks.push_back(PlainObject(module, "block"));
            blocks.back()->AddRef();
            array.push_back(reinterpret_cast<IvxwEBlock*>(blocks.back().p));
        }
        const ULONG styleRefs = refs(style);
        ClearCalls();
        EXPECT_EQ(order->OrderBlocksForCodeGeneration(array.data(), static_cast<ULONG>(array.size())), S_OK);
        EXPECT_EQ(CallsOf("element:S"), (std::vector<std::string>{"OrderBlocks(" + std::to_string(row.count) + ")"}));
        ASSERT_EQ(array.size(), row.after.size());
        for (size_t i = 0; i < array.size(); ++i) {
            IUnknown* expected = row.after[i] < 0 ? style.p : blocks[row.after[i]].p;
            EXPECT_EQ(reinterpret_cast<IUnknown*>(array[i]), expected) << "entry " << i;
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            const ULONG entries = static_cast<ULONG>(std::count(row.after.begin(), row.after.end(), int(i)));
            EXPECT_EQ(refs(blocks[i]), 1 + entries) << "block " << i;
        }
        const ULONG foreign = static_cast<ULONG>(std::count(row.after.begin(), row.after.end(), -1));
        EXPECT_EQ(refs(style), styleRefs + foreign);
        for (IvxwEBlock* entry : array)
            reinterpret_cast<IUnknown*>(entry)->Release();
    }
    // The style's own unknown is no block.
    CtqComPtr<IvxwEBlock> block;
    EXPECT_EQ(style->QueryInterface(&block), E_NOINTERFACE);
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

// Blocks inserted one after the other, each taking the value of the one before: their in-use
// updates make their outputs and declare the inputs, and their stages (driven here, on a quiet
// engine) pass the values on, counted from each PreExecute.
TEST_F(Kit, BlocksPassValuesOnThroughDataOfAValueType)
{
    constexpr GUID kValue = tq::MakeGuid("6C1A1E11-0000-4000-8000-00000000DA7A");
    constexpr GUID kLink = tq::MakeGuid("6C1A1E11-0000-4000-8000-00000000B10D");
    TypeDesc value;
    value.tag = "V";
    value.kind = Kind::DataType;
    value.type = kValue;
    value.name = u"Value";
    value.holdsValues = true;
    TypeDesc source;
    source.tag = "A";
    source.type = kBlock;
    source.name = u"Source";
    source.producesType = kValue;
    source.scale = 0.5;
    TypeDesc link = source;
    link.tag = "B";
    link.type = kLink;
    link.name = u"Link";
    link.takesType = kValue;
    link.scale = 2.0;
    link.offset = 0.5;
    Scenario scenario;
    scenario.Type(value).Type(source).Type(link);
    InstallScenario(u"KitAlpha.vxw", scenario);

    QuietEngine engine;
    TaskPage page = NewTaskOnEngine(&engine);
    ASSERT_TRUE(page.area);
    CvxwTask* task = page.task.get();
    // Each insertion is a command of its own, as the task interface makes it.
    std::vector<CtqComPtr<CvxwEBlock>> blocks;
    for (const GUID* type : {&kBlock, &kLink, &kLink}) {
        ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false));
        CvxwEBlock* made = nullptr;
        CvxwEBlock* after = blocks.empty() ? nullptr : blocks.back().get();
        const bool inserted = task->DoInsertBlock(nullptr, type, nullptr, 0, &after, false, &made, nullptr);
        task->DoModifyExit(0, 0, false);
        CtqComPtr<CvxwEBlock> held;
        held.Attach(made);
        ASSERT_TRUE(inserted && held) << (Problems().empty() ? std::string() : U8(Problems().back()));
        blocks.push_back(held);
    }

    // The values of each block's one output; each link's one input is the output before it.
    std::vector<CtqComPtr<IvxwKitValue>> values;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::vector<CtqComPtr<CvxwEData>> outputs = blocks[i]->CopyOutputs();
        ASSERT_EQ(outputs.size(), 1u) << i;
        CtqComPtr<IvxwKitValue> held;
        ASSERT_EQ(outputs[0]->GetElementIdentity()->QueryInterface(IID_IvxwKitValue, reinterpret_cast<void**>(&held)),
                  S_OK);
        values.push_back(held);
        if (i == 0) {
            EXPECT_TRUE(blocks[i]->m_Inputs.empty());
            continue;
        }
        ASSERT_EQ(blocks[i]->m_Inputs.size(), 1u) << i;
        EXPECT_EQ(blocks[i]->m_Inputs[0].get(), blocks[i - 1]->CopyOutputs()[0].get()) << i;
    }
    // Offered again by a second in-use update, the output stays the same data.
    const CvxwEData* before = blocks[1]->CopyOutputs()[0].get();
    task->LockTask();
    blocks[1]->UpdateInUseData();
    task->DoModifyExit(0, 0, false);
    ASSERT_EQ(blocks[1]->CopyOutputs().size(), 1u);
    EXPECT_EQ(blocks[1]->CopyOutputs()[0].get(), before);

    auto entries = [&](size_t block) {
        std::vector<std::pair<ULONG, double>> out;
        ULONG count = 0;
        values[block]->GetCount(&count);
        for (ULONG e = 0; e < count; ++e) {
            ULONG iteration = 0;
            double v = 0;
            LONGLONG madeAt = 0;
            EXPECT_EQ(values[block]->GetEntry(e, &iteration, &v, &madeAt), S_OK);
            EXPECT_GT(madeAt, 0);
            out.emplace_back(iteration, v);
        }
        return out;
    };
    for (int run = 0; run < 2; ++run) {
        for (const auto& block : blocks) {
            ULONG iterations = 0;
            ULONG second = 0;
            block->m_PluginBlock->PreExecute(0x2, &iterations, &second);
        }
        for (int i = 0; i < 3; ++i)
            for (const auto& block : blocks)
                block->m_PluginBlock->Execute(0x2, 0, 0);
        // 0.5 k, then twice that plus 0.5 twice over.
        using Entries = std::vector<std::pair<ULONG, double>>;
        EXPECT_EQ(entries(0), (Entries{{1, 0.5}, {2, 1.0}, {3, 1.5}})) << run;
        EXPECT_EQ(entries(2), (Entries{{1, 3.5}, {2, 5.5}, {3, 7.5}})) << run;
    }
    double latest = 0;
    EXPECT_EQ(values[2]->GetLatest(&latest), S_OK);
    EXPECT_EQ(latest, 7.5);
    EXPECT_EQ(values[0]->GetEntry(3, nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(values[0]->Clear(), S_OK);
    EXPECT_EQ(values[0]->GetLatest(&latest), S_FALSE);
    EXPECT_EQ(latest, 0.0);
    EXPECT_TRUE(Problems().empty()) << U8(Problems().front());

    values.clear();
    blocks.clear();
    page.area->SetExecutionEngine(page.previous);
}

}  // namespace
