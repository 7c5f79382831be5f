// The folder scan and the loading of modules with the kit's modules: order, the module exports,
// files that are no modules, copies, a module that throws, nested loads, cached records, pruning
// and the indexes built after the scan.
#include <algorithm>
#include <functional>
#include <stdexcept>

#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Plugins/ESubclassInfo.h>
#include <Task/Plugins/PluginCache.h>
#include <Task/Plugins/PluginModule.h>

#include "common.h"

using namespace tqkit;
using loadtest::ModuleCalls;

namespace {

TQ_DEFINE_GUID(kTypeA, "5A1D0C4E-1B2F-4C55-9E61-0A0B0C0D0E01");
TQ_DEFINE_GUID(kTypeB, "5A1D0C4E-1B2F-4C55-9E61-0A0B0C0D0E02");
TQ_DEFINE_GUID(kTypeC, "5A1D0C4E-1B2F-4C55-9E61-0A0B0C0D0E03");
TQ_DEFINE_GUID(kOldA, "5A1D0C4E-1B2F-4C55-9E61-0A0B0C0D0E11");
TQ_DEFINE_GUID(kDownA, "5A1D0C4E-1B2F-4C55-9E61-0A0B0C0D0E12");
TQ_DEFINE_GUID(kGenerator, "5A1D0C4E-1B2F-4C55-9E61-0A0B0C0D0E21");
TQ_DEFINE_GUID(kGoneGenerator, "5A1D0C4E-1B2F-4C55-9E61-0A0B0C0D0E22");
TQ_DEFINE_GUID(kPackage, "5A1D0C4E-1B2F-4C55-9E61-0A0B0C0D0E31");

class Loading : public PluginKitTest {
protected:
    // A bare descriptor of class T (in the valid-object registry) with one reference, the one a
    // list holds.
    template <class T>
    static T* MakeInfo(const GUID& type, CvxwPluginModule* module, bool initialized)
    {
        CTQComObject<T>* made = nullptr;
        EXPECT_EQ(CTQComObject<T>::CreateInstance(&made), S_OK);
        static_cast<IvxwBaseInfo*>(static_cast<CvxwEBaseInfo*>(made))->AddRef();
        made->OnConstructed();
        made->m_Type = type;
        made->m_Module = module;
        made->m_Initialized = initialized;
        return made;
    }

    static size_t CountReports(const std::vector<tq::wstring>& lines, const tq::wstring& text)
    {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const tq::wstring& line) { return line.find(text) != tq::wstring::npos; });
    }

    // The ID the type index gives a GUID, 0xFFFFFFFF for none.
    static uint32_t IdOf(CvxwPluginManager* manager, const GUID& type)
    {
        const auto found = manager->m_TypeIDMap.find(type);
        return found == manager->m_TypeIDMap.end() ? 0xFFFFFFFFu : found->second;
    }

    static tq::wstring Assistant(const tq::wstring& name) { return AssistantsFolder() + u"\\" + name; }
};

TEST_F(Loading, ModulesAreLoadedInSortedOrderInitialisedRegisteredAndFinalised)
{
    InstallPlugin(u"KitBeta.vxw");
    InstallPlugin(u"KitAlpha.vxw");

    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->m_Modules.size(), 2u);
    EXPECT_EQ(U8(vxwFileNamePart(manager->m_Modules[0]->m_Path)), "KitAlpha.vxw");
    EXPECT_EQ(U8(vxwFileNamePart(manager->m_Modules[1]->m_Path)), "KitBeta.vxw");
    for (CvxwPluginModule* module : manager->m_Modules) {
        EXPECT_TRUE(module->m_Valid);
        EXPECT_NE(module->m_ModuleInstance, nullptr);
        // The module file is its first dependency, with its time recorded.
        ASSERT_EQ(module->m_Dependencies.count(module->m_Path), 1u);
        EXPECT_TRUE(module->m_Dependencies[module->m_Path] == vxwGetFileTime(module->m_Path));
    }
    EXPECT_TRUE(manager->m_ModulesLoaded);
    EXPECT_FALSE(manager->m_Loading);
    EXPECT_EQ(manager->m_CurrentModule, nullptr);

    const std::vector<std::string> loaded = {
        "KitAlpha.vxw loaded", "KitAlpha.vxw vxwInitialize", "KitAlpha.vxw vxwRegister",
        "KitBeta.vxw loaded",  "KitBeta.vxw vxwInitialize",  "KitBeta.vxw vxwRegister"};
    EXPECT_EQ(ModuleCalls(), loaded);
    EXPECT_TRUE(Reported(u"Searching for assistant plugins in: " + AssistantsFolder() + u"\\"));
    EXPECT_TRUE(Reported(u"Attempting to load assistant plugin: " + Assistant(u"KitAlpha.vxw")));

    CvxwPluginManager::DestroyManager();
    std::vector<std::string> all = loaded;
    for (const char* name : {"KitAlpha.vxw", "KitBeta.vxw"}) {
        all.push_back(std::string(name) + " vxwFinalize live=0");
        all.push_back(std::string(name) + " unloaded");
    }
    EXPECT_EQ(ModuleCalls(), all);
}

TEST_F(Loading, ModuleWithoutRegistrationExportIsReportedAndSkipped)
{
    InstallPlugin(u"KitNoRegister.vxw");
    InstallPlugin(u"KitBeta.vxw");

    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->m_Modules.size(), 1u);
    EXPECT_EQ(U8(vxwFileNamePart(manager->m_Modules[0]->m_Path)), "KitBeta.vxw");
    EXPECT_TRUE(Reported(u"Plugin missing registration export!"));
    // Freed again at once, before it was ever initialised.
    const std::vector<std::string> expected = {"KitBeta.vxw loaded", "KitBeta.vxw vxwInitialize",
                                               "KitBeta.vxw vxwRegister", "KitNoRegister.vxw loaded",
                                               "KitNoRegister.vxw unloaded"};
    EXPECT_EQ(ModuleCalls(), expected);
}

TEST_F(Loading, FilesThatAreNoModulesAreSkippedWithoutHarm)
{
    loadtest::WriteFileText(Assistant(u"Notes.vxw"), "This is no module, only a text file.\r\n");
    loadtest::WriteFileText(Assistant(u"Empty.vxw"), "");
    ASSERT_TRUE(CreateDirectoryW(Assistant(u"Folder.vxw").c_str(), nullptr));
    loadtest::WriteFileText(Assistant(u"Folder.vxw") + u"\\KitInside.vxw", "not scanned");
    InstallPlugin(u"KitAlpha.vxw", u"Later.vxw");

    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->m_Modules.size(), 1u);
    EXPECT_EQ(U8(vxwFileNamePart(manager->m_Modules[0]->m_Path)), "Later.vxw");
    const std::vector<tq::wstring> lines = Reports();
    EXPECT_EQ(CountReports(lines, u"Failed to load plugin: "), 3u);
    EXPECT_EQ(CountReports(lines, u"Attempting to load assistant plugin: "), 4u);
    EXPECT_EQ(CountReports(lines, u"KitInside"), 0u);
    EXPECT_EQ(CountReports(lines, u"Failure"), 0u);
    EXPECT_EQ(Count("module", "vxwRegister"), 1u);
}

TEST_F(Loading, TwoCopiesOfOneModuleAreTwoModules)
{
    InstallPlugin(u"KitAlpha.vxw", u"First.vxw");
    InstallPlugin(u"KitAlpha.vxw", u"Second.vxw");

    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->m_Modules.size(), 2u);
    EXPECT_NE(manager->m_Modules[0]->m_ModuleInstance, manager->m_Modules[1]->m_ModuleInstance);
    EXPECT_EQ(manager->FindModuleByPath(Assistant(u"First.vxw")), manager->m_Modules[0]);
    EXPECT_EQ(manager->FindModuleByPath(Assistant(u"SECOND.VXW")), manager->m_Modules[1]);
    EXPECT_EQ(Count("module", "vxwRegister"), 2u);
    const std::vector<std::string> calls = ModuleCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "First.vxw vxwRegister"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Second.vxw vxwRegister"), calls.end());
}

TEST_F(Loading, ModuleThatThrowsIsReportedFinalisedAndRemoved)
{
    Scenario throwing;
    throwing.Throw();
    SetScenario(u"KitAlpha.vxw", throwing);
    InstallPlugin(u"KitAlpha.vxw");
    InstallPlugin(u"KitBeta.vxw");

    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(Reported(u"Failure loading plugin: " + Assistant(u"KitAlpha.vxw") + u" \nIf .NET related"));
    ASSERT_EQ(manager->m_Modules.size(), 1u);
    EXPECT_EQ(U8(vxwFileNamePart(manager->m_Modules[0]->m_Path)), "KitBeta.vxw");
    EXPECT_TRUE(manager->m_ListsPruned);
    EXPECT_EQ(manager->m_CurrentModule, nullptr);
    EXPECT_TRUE(IsEqualGUID(manager->m_CurrentPackage, GUID_NULL));
    EXPECT_EQ(manager->m_PendingInfo, nullptr);
    for (CvxwEBaseInfo* info : manager->m_InfoList)
        EXPECT_NE(info->m_Module, nullptr);
    // The failed module is finalised and freed by the pruning after the scan.
    const std::vector<std::string> expected = {
        "KitAlpha.vxw loaded",  "KitAlpha.vxw vxwInitialize", "KitAlpha.vxw vxwRegister",
        "KitAlpha.vxw throw",   "KitBeta.vxw loaded",         "KitBeta.vxw vxwInitialize",
        "KitBeta.vxw vxwRegister", "KitAlpha.vxw vxwFinalize live=0", "KitAlpha.vxw unloaded"};
    EXPECT_EQ(ModuleCalls(), expected);
}

// A module that fails to load or to register says why: the loader's own message after the
// error code, the text of a standard exception after the advice of the failure report. Another
// exception leaves the report as it was.
struct FailureCase {
    const char* name;
    std::function<void()> install;  // puts the failing module into the Assistants folder
    const char16_t* report;         // the start of the report line
    const char16_t* cause;          // what must follow; null: nothing follows the report's text
};

TEST_F(Loading, AModuleThatFailsIsReportedWithItsCause)
{
    const tq::wstring advice = u" \nIf .NET related, make sure Quorvane.Tracewell.DotNetCS.dll is installed in GAC by "
                               u"dragging the DLL to the C:\\Windows\\Assembly directory.";
    const FailureCase cases[] = {
        {"UndefinedSymbol", [] { InstallPlugin(u"Unresolved.vxw"); }, u"Failed to load plugin: ",
         u"tqLoadingTestSymbolNobodyDefines"},
        {"MissingLibrary", [] { InstallPlugin(u"NeedsGone.vxw"); }, u"Failed to load plugin: ",
         u"libtqloadinggone.so"},
        {"NoModuleAtAll",
         [] {
             loadtest::WriteFileText(Assistant(u"Notes.vxw"),
                                     std::string(4, '#') + " These are notes, not a module; the loader must say "
                                                           "that this file is no module it can load.\r\n");
         },
         u"Failed to load plugin: ", u"Notes.vxw"},
        {"RegisterThrowsAStandardException",
         [] {
             Scenario throwing;
             throwing.Custom([](IvxwHelper7*) { throw std::runtime_error("boom"); });
             SetScenario(u"KitAlpha.vxw", throwing);
             InstallPlugin(u"KitAlpha.vxw");
         },
         u"Failure loading plugin: ", u"boom"},
        {"RegisterThrowsACode",
         [] {
             Scenario throwing;
             throwing.Throw();
             SetScenario(u"KitAlpha.vxw", throwing);
             InstallPlugin(u"KitAlpha.vxw");
         },
         u"Failure loading plugin: ", nullptr},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        CvxwPluginManager::DestroyManager();
        for (const char16_t* name : {u"Unresolved.vxw", u"NeedsGone.vxw", u"Notes.vxw", u"KitAlpha.vxw"})
            DeleteFileW(Assistant(name).c_str());
        DeleteFileW(vxwGetCachePath().c_str());
        c.install();
        Monitor().Clear();
        ASSERT_NE(Manager(), nullptr);
        EXPECT_TRUE(Manager()->m_Modules.empty());

        std::vector<tq::wstring> lines;
        for (const tq::wstring& line : Reports())
            if (line.find(c.report) != tq::wstring::npos)
                lines.push_back(line);
        ASSERT_EQ(lines.size(), 1u);
        const tq::wstring& line = lines[0];
        const size_t at = line.find(c.report) + std::char_traits<char16_t>::length(c.report);
        if (tq::wstring(c.report).rfind(u"Failed", 0) == 0) {
            // The error code, then the loader's words.
            size_t digits = at;
            while (digits < line.size() && line[digits] >= u'0' && line[digits] <= u'9')
                ++digits;
            EXPECT_GT(digits, at) << U8(line);
            EXPECT_NE(line.find(c.cause, digits), tq::wstring::npos) << U8(line);
        } else {
            const tq::wstring expected = c.report + Assistant(u"KitAlpha.vxw") + advice;
            const size_t start = line.find(expected);
            ASSERT_NE(start, tq::wstring::npos) << U8(line);
            const tq::wstring rest = line.substr(start + expected.size());
            EXPECT_EQ(U8(rest), c.cause ? "\n" + U8(c.cause) : std::string()) << U8(line);
        }
    }
}

TEST_F(Loading, RegistrationRunsInTheAssistantsFolderAndNestedLoadsRestoreTheRegistration)
{
    const tq::wstring alpha = InstallPlugin(u"KitAlpha.vxw");
    const tq::wstring beta = InstallPlugin(u"KitBeta.vxw", u"Zeta.vxw");
    WCHAR before[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, before), 0u);

    struct Seen {
        tq::wstring folder;
        CvxwPluginModule* module = nullptr;
        CvxwPluginModule* afterNested = nullptr;
        GUID package = GUID_NULL;
        CvxwEBaseInfo* pending = nullptr;
        size_t modules = 0;
        tq::wstring pattern;
    } seen;
    Scenario scenario;
    scenario.Custom([&](IvxwHelper7* helper) {
        auto* manager = static_cast<CvxwPluginManager*>(helper);
        WCHAR folder[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, folder);
        seen.folder = folder;
        seen.module = manager->m_CurrentModule;
        // A relative pattern is taken from the folder being scanned.
        manager->m_CurrentModule->AddCacheDependency(u"*.dat", 0, true);
        seen.pattern = manager->m_CurrentModule->m_Patterns.at(0).Path;

        // What this module's registration holds when another module is loaded from inside it.
        CvxwEBaseInfo* pending = MakeInfo<CvxwEBlockInfo>(kTypeA, nullptr, true);
        manager->m_PendingInfo = pending;
        manager->m_CurrentPackage = kPackage;
        manager->GetModuleInfo(beta);
        // Its own module is loaded already: not again.
        manager->GetModuleInfo(alpha);
        seen.afterNested = manager->m_CurrentModule;
        seen.package = manager->m_CurrentPackage;
        seen.pending = manager->m_PendingInfo;
        seen.modules = manager->m_Modules.size();
        manager->m_PendingInfo = nullptr;
        manager->m_CurrentPackage = GUID_NULL;
        static_cast<IvxwBaseInfo*>(pending)->Release();
    });
    SetScenario(u"KitAlpha.vxw", scenario);

    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->m_Modules.size(), 2u);
    CvxwPluginModule* alphaRecord = manager->FindModuleByPath(alpha);
    ASSERT_NE(alphaRecord, nullptr);
    EXPECT_EQ(U8(seen.folder), U8(AssistantsFolder()));
    EXPECT_EQ(U8(seen.pattern), U8(Assistant(u"*.dat")));
    EXPECT_EQ(seen.module, alphaRecord);
    EXPECT_EQ(seen.afterNested, alphaRecord);
    EXPECT_TRUE(IsEqualGUID(seen.package, kPackage));
    EXPECT_NE(seen.pending, nullptr);
    EXPECT_EQ(seen.modules, 2u);
    EXPECT_EQ(Count("module", "vxwInitialize"), 2u);
    // The nested module was loaded from inside, so the scan found it loaded already.
    EXPECT_EQ(Count("module", "vxwRegister"), 2u);
    WCHAR after[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, after), 0u);
    EXPECT_EQ(U8(tq::wstring(after)), U8(tq::wstring(before)));

    // Loading a loaded module on demand does nothing.
    ClearCalls();
    manager->GetModuleInfo(alpha);
    EXPECT_TRUE(ModuleCalls().empty());
}

TEST_F(Loading, CachedRecordsAreConfirmedReloadedOrPrunedWithWhatTheyRegistered)
{
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->m_Modules.empty());
    manager->m_ModulesLoaded = manager->m_ListsPruned = false;

    // As the plug-in cache leaves them: a current record, a stale one and one whose file is gone.
    const tq::wstring currentPath = InstallPlugin(u"KitAlpha.vxw", u"Current.vxw");
    const tq::wstring stalePath = InstallPlugin(u"KitBeta.vxw", u"Stale.vxw");
    auto* current = new CvxwPluginModule(currentPath);
    current->AddFileDependency(currentPath);
    auto* stale = new CvxwPluginModule(stalePath);
    stale->AddFileDependency(stalePath);
    loadtest::ShiftFileTime(stalePath, 10);
    auto* gone = new CvxwPluginModule(Assistant(u"Gone.vxw"));
    auto* empty = new CvxwPluginModule();
    manager->m_Modules = {gone, current, empty, stale};
    // A path without a short form (no such file, or empty) matches no record, not even one of
    // the same path.
    EXPECT_EQ(manager->FindModuleByPath(Assistant(u"Gone.vxw")), nullptr);
    EXPECT_EQ(manager->FindModuleByPath(u""), nullptr);
    EXPECT_EQ(manager->FindModuleByPath(currentPath), current);

    CvxwEBaseInfo* currentInfo = MakeInfo<CvxwEBlockInfo>(kTypeA, current, false);
    CvxwEBaseInfo* notRegisteredAgain = MakeInfo<CvxwEBlockInfo>(kTypeB, stale, false);
    CvxwEBaseInfo* goneInfo = MakeInfo<CvxwESubclassInfo>(kTypeC, gone, true);
    static_cast<CvxwESubclassInfo*>(goneInfo)->m_ExtendedType = kTypeA;
    CvxwEBaseInfo* noModule = MakeInfo<CvxwEBlockInfo>(kTypeC, nullptr, false);
    manager->m_InfoList = {currentInfo, notRegisteredAgain, goneInfo, noModule};
    // Someone still holds the descriptor of the module that goes.
    static_cast<IvxwBaseInfo*>(goneInfo)->AddRef();
    auto* generator = new CvxwECodeGenerator();
    generator->m_Guid = kGenerator;
    generator->m_Module = current;
    auto* goneGenerator = new CvxwECodeGenerator();
    goneGenerator->m_Guid = kGoneGenerator;
    goneGenerator->m_Module = gone;
    manager->m_CodeGenerators = {goneGenerator, generator};

    ClearCalls();
    manager->LoadPlugins();

    // The current record is confirmed without loading; the stale one is loaded into its record.
    ASSERT_EQ(manager->m_Modules.size(), 2u);
    EXPECT_EQ(manager->m_Modules[0], current);
    EXPECT_EQ(manager->m_Modules[1], stale);
    EXPECT_TRUE(current->m_Valid);
    EXPECT_EQ(current->m_ModuleInstance, nullptr);
    EXPECT_TRUE(stale->m_Valid);
    EXPECT_NE(stale->m_ModuleInstance, nullptr);
    EXPECT_FALSE(stale->IsStale());
    const std::vector<std::string> loaded = {"Stale.vxw loaded", "Stale.vxw vxwInitialize", "Stale.vxw vxwRegister"};
    EXPECT_EQ(ModuleCalls(), loaded);
    EXPECT_TRUE(manager->m_ModulesLoaded);
    EXPECT_TRUE(manager->m_ListsPruned);

    // Kept: the confirmed descriptor (now initialised) and the one of no module.
    const std::vector<CvxwEBaseInfo*> kept = {currentInfo, noModule};
    EXPECT_EQ(manager->m_InfoList, kept);
    EXPECT_TRUE(currentInfo->m_Initialized);
    EXPECT_EQ(IdOf(manager, kTypeA), 0u);
    EXPECT_EQ(IdOf(manager, kTypeC), 1u);
    EXPECT_EQ(IdOf(manager, kTypeB), 0xFFFFFFFFu);
    EXPECT_EQ(IdOf(manager, kGenerator), 0x8000u);
    EXPECT_EQ(IdOf(manager, kGoneGenerator), 0xFFFFFFFFu);
    ASSERT_EQ(manager->m_CodeGenerators.size(), 1u);
    EXPECT_EQ(manager->m_CodeGenerators[0], generator);
    EXPECT_TRUE(manager->m_SubclassIndex.empty());
    // The removed descriptor that is still held points into no module.
    EXPECT_EQ(goneInfo->m_Module, nullptr);
    EXPECT_EQ(goneInfo->m_BaseInfo, nullptr);
    static_cast<IvxwBaseInfo*>(goneInfo)->Release();

    // A confirmed record is loaded on demand into itself; that is no start-up load.
    manager->m_ModulesLoaded = false;
    ClearCalls();
    manager->GetModuleInfo(currentPath);
    EXPECT_NE(current->m_ModuleInstance, nullptr);
    EXPECT_EQ(manager->m_Modules.size(), 2u);
    EXPECT_FALSE(manager->m_ModulesLoaded);
    const std::vector<std::string> onDemand = {"Current.vxw loaded", "Current.vxw vxwInitialize",
                                               "Current.vxw vxwRegister"};
    EXPECT_EQ(ModuleCalls(), onDemand);
}

TEST_F(Loading, RedirectMapsSubclassIndexAndTypeIndexFollowTheDescriptorList)
{
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);

    CvxwEBaseInfo* a = MakeInfo<CvxwEBlockInfo>(kTypeA, nullptr, true);
    a->m_ReplacedType = kOldA;
    a->m_DowngradeType = kDownA;
    // A second descriptor of the same type and with the same replaced type: the first wins.
    CvxwEBaseInfo* a2 = MakeInfo<CvxwEBlockInfo>(kTypeA, nullptr, true);
    a2->m_ReplacedType = kOldA;
    CvxwEBaseInfo* b = MakeInfo<CvxwEBlockInfo>(kTypeB, nullptr, true);
    b->m_ReplacedType = kOldA;
    b->m_DowngradeType = kDownA;
    auto* sub = MakeInfo<CvxwESubclassInfo>(kTypeC, nullptr, true);
    sub->m_ExtendedType = kTypeB;
    manager->m_InfoList = {a, a2, b, sub};

    manager->LoadPlugins();

    EXPECT_EQ(manager->m_InfoList.size(), 4u);
    EXPECT_EQ(manager->m_NextID, 4u);
    EXPECT_EQ(IdOf(manager, kTypeA), 0u);
    EXPECT_EQ(IdOf(manager, kTypeB), 2u);
    EXPECT_EQ(IdOf(manager, kTypeC), 3u);
    ASSERT_EQ(manager->m_ReplacedTypeMap.count(kOldA), 1u);
    EXPECT_TRUE(IsEqualGUID(manager->m_ReplacedTypeMap[kOldA], kTypeA));
    ASSERT_EQ(manager->m_SubstitutionMap.count(kTypeA), 1u);
    EXPECT_TRUE(IsEqualGUID(manager->m_SubstitutionMap[kTypeA], kOldA));
    ASSERT_EQ(manager->m_SubstitutionMap.count(kTypeB), 1u);
    EXPECT_TRUE(IsEqualGUID(manager->m_SubstitutionMap[kTypeB], kOldA));
    ASSERT_EQ(manager->m_SubclassIndex.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(manager->m_SubclassIndex.begin()->first, kTypeB));
    EXPECT_EQ(manager->m_SubclassIndex.begin()->second, sub);

    // A second load does not list the subclass descriptor twice.
    manager->LoadPlugins();
    EXPECT_EQ(manager->m_SubclassIndex.size(), 1u);
}

TEST_F(Loading, WithoutTheAssistantsFolderEveryCachedRecordGoesWithItsDescriptors)
{
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(RemoveDirectoryW(AssistantsFolder().c_str()));
    WCHAR before[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, before), 0u);

    auto* cached = new CvxwPluginModule(Assistant(u"KitAlpha.vxw"));
    manager->m_Modules = {cached};
    manager->m_InfoList = {MakeInfo<CvxwEBlockInfo>(kTypeA, cached, true)};
    manager->m_ListsPruned = false;
    manager->LoadPlugins();

    EXPECT_TRUE(manager->m_Modules.empty());
    EXPECT_TRUE(manager->m_InfoList.empty());
    EXPECT_TRUE(manager->m_TypeIDMap.empty());
    EXPECT_TRUE(manager->m_ListsPruned);
    WCHAR after[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, after), 0u);
    EXPECT_EQ(U8(tq::wstring(after)), U8(tq::wstring(before)));
    EXPECT_TRUE(Problems().empty());
}

}  // namespace

namespace {

TEST_F(Loading, ADescriptorHeldPastTheManagerKeepsNothingOfItsUnloadedModule)
{
    TypeDesc block;
    block.tag = "A";
    block.kind = Kind::Block;
    block.type = kTypeA;
    block.name = u"Held";
    Scenario scenario;
    scenario.Type(block);
    SetScenario(u"KitAlpha.vxw", scenario);
    InstallPlugin(u"KitAlpha.vxw");

    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    IvxwBaseInfo* held = nullptr;
    ASSERT_EQ(manager->GetInfoByGuid(&kTypeA, &held), S_OK);
    ClearCalls();

    CvxwPluginManager::DestroyManager();
    // The plug-in's registration object went before its module was finalised and unloaded.
    const std::vector<std::string> expected = {"KitAlpha.vxw vxwFinalize live=0", "KitAlpha.vxw unloaded"};
    EXPECT_EQ(ModuleCalls(), expected);
    // What the descriptor copied stays readable; nothing calls into the unloaded code.
    GUID type = GUID_NULL;
    EXPECT_EQ(held->GetType(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type, kTypeA));
    EXPECT_EQ(static_cast<CvxwEBaseInfo*>(held)->m_Module, nullptr);
    held->Release();
}

}  // namespace
