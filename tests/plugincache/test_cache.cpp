// The plug-in cache file with the kit's modules: its layout, the start from it without loading a
// module, the trust checks, damaged files, the atomic save and the language's own file.
#include <sys/stat.h>

#include <algorithm>

#include <tq/paths.h>
#include <tqstream/tqstream.h>

#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Core/Language.h>
#include <Task/Plugins/PackageInfo.h>

#include "common.h"

using namespace tqkit;
using namespace cachetest;

namespace {

class PluginCache : public PluginKitTest {
protected:
    // The fixed set loaded once and the cache written when that manager goes.
    void WriteFixedCache()
    {
        InstallFixedSet();
        CvxwPluginManager* manager = Manager();
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->m_Modules.size(), 2u);
        ASSERT_EQ(manager->m_InfoList.size(), 5u);
        CvxwPluginManager::DestroyManager();
        ASSERT_EQ(_waccess(vxwGetCachePath().c_str(), 0), 0);
        ClearCalls();
    }

    static CvxwEBaseInfo* InfoOf(CvxwPluginManager* manager, const GUID& type)
    {
        return manager->GetInfoByType(type, false, false);
    }

    static tq::wstring Assistant(const tq::wstring& name) { return AssistantsFolder() + u"\\" + name; }
};

TEST_F(PluginCache, TheFileIsNamedByTheLanguageInTheDataFolder)
{
    EXPECT_EQ(U8(vxwGetCachePath()), U8(DataFolder() + u"\\vxwCache" +
                                        vxwGetLanguageCode(vxwChooseLanguage(0xFFFFFFFFu)) + u".vxc"));
}

// The file walked item by item as the layout gives it: every byte of the data is accounted for.
TEST_F(PluginCache, TheFileHoldsTheItemsInTheirOrderAndNothingElse)
{
    InstallFixedSet();
    CvxwPluginManager* first = Manager();
    ASSERT_NE(first, nullptr);
    // What the file must hold, from the manager that writes it.
    std::vector<tq::wstring> paths;
    std::vector<std::map<tq::wstring, FILETIME>> dependencies;
    std::vector<std::vector<CvxwPluginModule::Pattern>> patterns;
    for (CvxwPluginModule* module : first->m_Modules) {
        paths.push_back(module->m_Path);
        dependencies.push_back(module->m_Dependencies);
        patterns.push_back(module->m_Patterns);
    }
    std::vector<std::pair<uint32_t, GUID>> kinds;
    std::vector<size_t> moduleOf;
    for (CvxwEBaseInfo* info : first->m_InfoList) {
        kinds.emplace_back(info->GetKind(), info->m_Type);
        moduleOf.push_back(std::find(first->m_Modules.begin(), first->m_Modules.end(), info->m_Module) -
                           first->m_Modules.begin());
    }
    std::vector<GUID> packages;
    for (const auto& entry : first->m_Packages)
        packages.push_back(entry.first);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(U8(paths[0]), U8(Assistant(u"KitAlpha.vxw")));
    ASSERT_EQ(patterns[0].size(), 1u);
    CvxwPluginManager::DestroyManager();

    // A reader with a manager of its own whose module list has the file's order, so that the
    // module indices read name the records.
    CvxwPluginManager* second = Manager();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->m_Modules.size(), 2u);
    CvxwCacheable::ManagerScope scope(second);

    // The cache's bytes, without the check that follows them.
    const std::vector<uint8_t> bytes = ReadFileBytes(vxwGetCachePath());
    size_t length = 0;
    ASSERT_TRUE(vxwVerifyCacheCheck(bytes, &length));
    ASSERT_EQ(length + 66, bytes.size());
    std::vector<uint8_t> cache(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    CtqComPtr<CtqMemoryStream> file;
    file.Attach(tqCreateMemoryStream(false));
    ASSERT_EQ(file->Attach(cache.data(), static_cast<ULONG>(cache.size()), true), S_OK);
    CvxwInStream in(file, nullptr, kVxwCacheStreamFlags);
    EXPECT_EQ(in.GetMajorVersion(), 7u);
    EXPECT_EQ(in.GetBuildVersion(), 30u);
    EXPECT_FALSE(in.IsByteOrderForeign());

    tq::wstring folder;
    uint32_t format = 0;
    in >> folder >> format;
    EXPECT_EQ(U8(folder), U8(FrameworkFolder() + u"\\"));
    EXPECT_EQ(format, 31u);

    uint32_t modules = 0;
    in >> modules;
    ASSERT_EQ(modules, 2u);
    for (size_t m = 0; m < modules; ++m) {
        tq::wstring path;
        uint32_t count = 0;
        in >> path >> count;
        EXPECT_EQ(U8(path), U8(paths[m]));
        ASSERT_EQ(count, dependencies[m].size());
        for (const auto& dependency : dependencies[m]) {
            tq::wstring file;
            uint32_t low = 0, high = 0;
            in >> file >> low >> high;
            EXPECT_EQ(U8(file), U8(dependency.first));
            EXPECT_EQ(low, dependency.second.dwLowDateTime);
            EXPECT_EQ(high, dependency.second.dwHighDateTime);
        }
        in >> count;
        ASSERT_EQ(count, patterns[m].size());
        for (const auto& pattern : patterns[m]) {
            tq::wstring text;
            uint32_t depth = 0;
            in >> text >> depth;
            EXPECT_EQ(U8(text), U8(pattern.Path));
            EXPECT_EQ(depth, pattern.Depth);
        }
    }
    EXPECT_EQ(U8(patterns[0][0].Path), U8(Assistant(u"*.dat")));
    EXPECT_EQ(patterns[0][0].Depth, 1u);

    CvxwPackageMap map;
    vxwReadPackageMap(in, map);
    std::vector<GUID> readPackages;
    for (const auto& entry : map)
        readPackages.push_back(entry.first);
    EXPECT_EQ(readPackages, packages);
    ASSERT_TRUE(map.count(kPackage));
    EXPECT_EQ(U8(map[kPackage]->Name), "Cache kit");

    uint32_t infos = 0;
    in >> infos;
    ASSERT_EQ(infos, kinds.size());
    for (size_t i = 0; i < infos; ++i) {
        CvxwCacheable* object = CvxwCacheable::Construct(in);
        auto* info = dynamic_cast<CvxwEBaseInfo*>(object);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetKind(), kinds[i].first);
        EXPECT_EQ(info->m_Type, kinds[i].second);
        EXPECT_EQ(info->m_Module, second->m_Modules[moduleOf[i]]);
        CvxwCacheable::Discard(object);
    }
    EXPECT_EQ(kinds[0].first, CvxwCacheable::kBlockKind);
    EXPECT_EQ(kinds[1].first, CvxwCacheable::kStyleKind);
    EXPECT_EQ(kinds[3].first, CvxwCacheable::kToolKind);
    EXPECT_EQ(kinds[4].first, CvxwCacheable::kSessionItemKind);

    uint32_t generators = 0;
    in >> generators;
    ASSERT_EQ(generators, 1u);
    CvxwCacheable* object = CvxwCacheable::Construct(in);
    auto* generator = dynamic_cast<CvxwECodeGenerator*>(object);
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->m_Guid, kGenerator);
    EXPECT_EQ(generator->m_Module, second->m_Modules[0]);
    EXPECT_EQ(generator->m_CodeGenerator, nullptr);
    CvxwCacheable::Discard(object);

    uint32_t relations = 0, n = 0;
    GUID type = GUID_NULL, subclass = GUID_NULL;
    in >> relations >> type >> n >> subclass;
    EXPECT_EQ(relations, 1u);
    EXPECT_EQ(type, kBlockA);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(subclass, kBlockB);
    // The data ends here; the side stream and the directory follow it.
    ULONGLONG at = 0, dataEnd = 0;
    ASSERT_EQ(file->Seek(0, TQSTREAM_SEEK_CUR, &at), S_OK);
    ASSERT_EQ(file->Seek(0, TQSTREAM_SEEK_DATAEND, &dataEnd), S_OK);
    EXPECT_EQ(at, dataEnd);

    // Wide strings keep their UTF-16 form in the side stream.
    CtqComPtr<ItqStream> side;
    side.Attach(in.OpenSubStream(u"UnicodeStringStream"));
    EXPECT_TRUE(side);
}

TEST_F(PluginCache, AStartFromTheCacheServesEveryTypeWithoutLoadingAModule)
{
    WriteFixedCache();
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(ModuleCalls().empty());
    EXPECT_FALSE(manager->m_ModulesLoaded);
    EXPECT_FALSE(manager->m_ListsPruned);
    for (CvxwPluginModule* module : manager->m_Modules) {
        EXPECT_TRUE(module->m_Valid);
        EXPECT_EQ(module->m_ModuleInstance, nullptr);
    }
    for (const GUID& type : FixedTypes()) {
        CvxwEBaseInfo* info = InfoOf(manager, type);
        ASSERT_NE(info, nullptr) << U8(tq::GuidToString(type));
        EXPECT_TRUE(info->m_Initialized);
        EXPECT_EQ(info->m_BaseInfo, nullptr);
        EXPECT_NE(info->m_Module, nullptr);
    }
    ULONG id = 0;
    EXPECT_EQ(manager->GetInfoID(&kGenerator, &id), S_OK);
    EXPECT_EQ(id, 0x8000u);
    EXPECT_EQ(manager->GetCodeGenerator(kGenerator)->m_CodeGenerator, nullptr);
    ASSERT_TRUE(manager->m_SubclassMap.count(kBlockA));
    EXPECT_EQ(manager->m_SubclassMap[kBlockA], std::vector<GUID>{kBlockB});
    EXPECT_EQ(U8(manager->GetPackageInfo(kPackage)->Name), "Cache kit");
    // Names, versions and the package come from the file.
    BSTR name = nullptr;
    CtqComPtr<IvxwBlockInfo> block;
    Base(InfoOf(manager, kBlockA))->QueryInterface(tq::uuidof<IvxwBlockInfo>(), reinterpret_cast<void**>(&block));
    ASSERT_TRUE(block);
    ASSERT_EQ(block->GetName(&name), S_OK);
    EXPECT_EQ(U8(TakeBstr(name)), "Fit");
    vxwVersion version{};
    InfoOf(manager, kStyleS)->GetVersion(&version);
    EXPECT_EQ(version, (vxwVersion{2, 1, 0}));  // the package's, as registration took it
    EXPECT_TRUE(ModuleCalls().empty());

    // Nothing changed: the manager writes no new cache.
    const FILETIME written = vxwGetFileTime(vxwGetCachePath());
    ShiftFileTime(vxwGetCachePath(), 10);
    const FILETIME moved = vxwGetFileTime(vxwGetCachePath());
    ASSERT_FALSE(moved == written);
    CvxwPluginManager::DestroyManager();
    EXPECT_TRUE(vxwGetFileTime(vxwGetCachePath()) == moved);
}

TEST_F(PluginCache, ATouchedModuleIsLoadedAgainAndOnlyThatOne)
{
    WriteFixedCache();
    ShiftFileTime(Assistant(u"KitBeta.vxw"), 5);
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(LoadsOf("KitBeta.vxw"), 1u);
    EXPECT_EQ(LoadsOf("KitAlpha.vxw"), 0u);
    EXPECT_TRUE(manager->m_ModulesLoaded);
    EXPECT_NE(InfoOf(manager, kToolT)->m_BaseInfo, nullptr);
    EXPECT_EQ(InfoOf(manager, kBlockA)->m_BaseInfo, nullptr);
    for (const GUID& type : FixedTypes())
        EXPECT_NE(InfoOf(manager, type), nullptr);
    // The new time is in the cache written now: the next start loads nothing.
    CvxwPluginManager::DestroyManager();
    ClearCalls();
    ASSERT_NE(Manager(), nullptr);
    EXPECT_TRUE(ModuleCalls().empty());
}

TEST_F(PluginCache, AFileOfAWatchedPatternMakesItsModuleStale)
{
    WriteFixedCache();
    WriteFileBytes(Assistant(u"new.dat"), {1, 2, 3});
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(LoadsOf("KitAlpha.vxw"), 1u);
    EXPECT_EQ(LoadsOf("KitBeta.vxw"), 0u);
}

TEST_F(PluginCache, ACachedTypeLoadsItsModuleOnFirstRealUse)
{
    WriteFixedCache();
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    CvxwEBaseInfo* info = InfoOf(manager, kBlockA);
    ASSERT_NE(info, nullptr);
    IUnknown* element = nullptr;
    ASSERT_EQ(Base(info)->CreateNew(nullptr, &element, u""), S_OK);
    ASSERT_NE(element, nullptr);
    element->Release();
    EXPECT_EQ(LoadsOf("KitAlpha.vxw"), 1u);
    EXPECT_EQ(LoadsOf("KitBeta.vxw"), 0u);
    // The module's registration bound the cached descriptors; they stay the same objects.
    EXPECT_EQ(InfoOf(manager, kBlockA), info);
    EXPECT_NE(info->m_BaseInfo, nullptr);
    EXPECT_NE(InfoOf(manager, kStyleS)->m_BaseInfo, nullptr);
    EXPECT_NE(manager->GetCodeGenerator(kGenerator)->m_CodeGenerator, nullptr);
    // The tool's module loads for its own use only; loads after start-up do not make the cache
    // dirty.
    element = nullptr;
    EXPECT_EQ(Base(InfoOf(manager, kToolT))->CreateNew(nullptr, &element, u""), S_OK);
    if (element)
        element->Release();
    EXPECT_EQ(LoadsOf("KitBeta.vxw"), 1u);
    EXPECT_FALSE(manager->m_ModulesLoaded);
    element = nullptr;
    EXPECT_EQ(Base(info)->CreateNew(nullptr, &element, u""), S_OK);
    if (element)
        element->Release();
    EXPECT_EQ(LoadsOf("KitAlpha.vxw"), 1u);
}

TEST_F(PluginCache, AModuleThatCannotBeLoadedLeavesItsTypesUnboundWithTheirFailures)
{
    WriteFixedCache();
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    // The file goes after the scan confirmed it: the on-demand load fails.
    ASSERT_TRUE(DeleteFileW(Assistant(u"KitBeta.vxw").c_str()));
    IUnknown* element = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(Base(InfoOf(manager, kToolT))->CreateNew(nullptr, &element, u""), E_FAIL);
    EXPECT_EQ(element, nullptr);
    CtqComPtr<IvxwSessionItemInfo> item;
    Base(InfoOf(manager, kItemI))->QueryInterface(tq::uuidof<IvxwSessionItemInfo>(), reinterpret_cast<void**>(&item));
    ASSERT_TRUE(item);
    element = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(item->CreateCompare(nullptr, &element), E_FAIL);
    EXPECT_EQ(element, nullptr);
}

// A package stays while a module uses or declares it and goes with the last one, also when the
// start is served from the cache; the built-in packages always stay.
TEST_F(PluginCache, APackageGoesWithTheLastModuleThatDeclaresIt)
{
    static constexpr GUID kLonePackage = tq::MakeGuid("C0C0A000-1B2F-4C55-9E61-0A0B0C0D0E32");
    tqkit::PackageDesc shared;
    shared.id = kPackage;
    shared.name = u"Shared kit";
    tqkit::PackageDesc lone;
    lone.id = kLonePackage;
    lone.name = u"Lone kit";
    tqkit::Scenario alpha;
    alpha.Package(shared).Type(Desc("A", tqkit::Kind::Block, kBlockA, u"Fit"));
    SetScenario(u"KitAlpha.vxw", alpha);
    // The lone package is declared after the tool: no type of it.
    tqkit::Scenario beta;
    beta.Package(shared).Type(Desc("T", tqkit::Kind::Tool, kToolT, u"Tool T")).Package(lone);
    SetScenario(u"KitBeta.vxw", beta);
    InstallPlugin(u"KitAlpha.vxw");
    InstallPlugin(u"KitBeta.vxw");
    const std::vector<GUID> builtIn = {tq::MakeGuid("4050B054-25D9-42C8-9B8D-A1C218F78A2B"), GUID_vxwDefaultPackage,
                                       tq::MakeGuid("8FFE33C3-EF67-4ABB-840A-794A18C1C691"),
                                       tq::MakeGuid("FF6DAC99-4177-405B-839E-9B4DF3C6C2A1")};
    const auto packages = [](CvxwPluginManager* manager) {
        std::vector<GUID> known;
        for (const auto& entry : manager->m_Packages)
            known.push_back(entry.first);
        return known;
    };
    const auto with = [&](std::vector<GUID> extra) {
        extra.insert(extra.end(), builtIn.begin(), builtIn.end());
        std::sort(extra.begin(), extra.end());
        return extra;
    };
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(packages(Manager()), with({kPackage, kLonePackage}));
    CvxwPluginManager::DestroyManager();

    // Alpha is gone; Beta is loaded again (touched), so it declares both of its packages in this
    // run: the shared one stays for its tool, the lone one for its declaration.
    ASSERT_TRUE(DeleteFileW(Assistant(u"KitAlpha.vxw").c_str()));
    ShiftFileTime(Assistant(u"KitBeta.vxw"), 5);
    ClearCalls();
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(LoadsOf("KitBeta.vxw"), 1u);
    EXPECT_EQ(packages(Manager()), with({kPackage, kLonePackage}));
    EXPECT_NE(InfoOf(Manager(), kToolT), nullptr);
    CvxwPluginManager::DestroyManager();

    // Beta is gone too, at a start from the cache: both packages go, and the cache written then
    // does not bring them back.
    ASSERT_TRUE(DeleteFileW(Assistant(u"KitBeta.vxw").c_str()));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ClearCalls();
        CvxwPluginManager* manager = Manager();
        ASSERT_NE(manager, nullptr);
        EXPECT_TRUE(ModuleCalls().empty());
        EXPECT_EQ(packages(manager), with({}));
        EXPECT_EQ(manager->GetPackageInfo(kPackage), nullptr);
        CvxwPluginManager::DestroyManager();
    }
}

// ---------------------------------------------------------------------------------------------
// Trust checks and damaged files

TEST_F(PluginCache, ACacheOlderThanTheFrameworkLibraryIsIgnored)
{
    WriteFixedCache();
    // Older than the library by a day.
    const FILETIME library = vxwGetFileTime(FrameworkFolder() + u"\\libvxwTask.so");
    HANDLE file = CreateFileW(vxwGetCachePath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ULARGE_INTEGER value;
    value.u.LowPart = library.dwLowDateTime;
    value.u.HighPart = library.dwHighDateTime;
    value.QuadPart -= 86400ull * 10000000;
    FILETIME older{value.u.LowPart, value.u.HighPart};
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &older));
    CloseHandle(file);

    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(LoadsOf("KitAlpha.vxw"), 1u);
    EXPECT_EQ(LoadsOf("KitBeta.vxw"), 1u);
    // Ignored, not failed: no failure is reported, and the rebuilt cache replaces it.
    EXPECT_FALSE(Reported(u"Failure"));
    CvxwPluginManager::DestroyManager();
    EXPECT_FALSE(vxwGetFileTime(vxwGetCachePath()) == older);
}

// A file written by this framework's writer with another folder or format number.
TEST_F(PluginCache, ACacheOfAnotherFolderOrFormatIsIgnored)
{
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        {
            CtqComPtr<CtqFileStream> file;
            file.Attach(tqCreateFileStream(vxwGetCachePath(), true, false, true, false));
            ASSERT_TRUE(file);
            CvxwOutStream out(file, nullptr, kVxwCacheStreamFlags);
            out << (variant == 0 ? tq::wstring(u"C:\\elsewhere\\") : FrameworkFolder() + u"\\");
            out << uint32_t(variant == 0 ? 31 : 30);
            // Counts that would be refused if they were read.
            out << uint32_t(0xFFFFFFFF);
        }
        InstallPlugin(u"KitAlpha.vxw");
        ClearCalls();
        CvxwPluginManager* manager = Manager();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(LoadsOf("KitAlpha.vxw"), 1u);
        EXPECT_FALSE(Reported(u"Failure"));
        CvxwPluginManager::DestroyManager();
    }
}

// Damaged files: cut anywhere, bytes changed, a count too large, an unknown kind. The manager
// still comes up with every type (built without the cache), and the cache it writes is sound.
TEST_F(PluginCache, ADamagedCacheIsIgnoredAndRebuilt)
{
    WriteFixedCache();
    const std::vector<uint8_t> good = ReadFileBytes(vxwGetCachePath());
    ASSERT_GT(good.size(), 200u);

    std::vector<std::vector<uint8_t>> damaged;
    for (size_t cut : {size_t(0), size_t(5), size_t(13), size_t(40), good.size() / 3, good.size() / 2,
                       good.size() - 40, good.size() - 1})
        damaged.emplace_back(good.begin(), good.begin() + cut);
    for (size_t at : {size_t(20), good.size() / 4, good.size() / 2, good.size() * 3 / 4}) {
        std::vector<uint8_t> bytes = good;
        for (size_t i = at; i < std::min(bytes.size(), at + 8); ++i)
            bytes[i] ^= 0xFF;
        damaged.push_back(bytes);
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        WriteFileBytes(vxwGetCachePath(), damaged[i]);
        ClearCalls();
        CvxwPluginManager* manager = Manager();
        ASSERT_NE(manager, nullptr);
        for (const GUID& type : FixedTypes())
            EXPECT_NE(InfoOf(manager, type), nullptr);
        CvxwPluginManager::DestroyManager();
        // The cache written now is whole again: a start from it loads nothing.
        ClearCalls();
        ASSERT_NE(Manager(), nullptr);
        EXPECT_TRUE(ModuleCalls().empty());
        CvxwPluginManager::DestroyManager();
    }
}

TEST_F(PluginCache, AnUnknownKindAbandonsTheReadWithItsFailure)
{
    {
        CtqComPtr<CtqFileStream> file;
        file.Attach(tqCreateFileStream(vxwGetCachePath(), true, false, true, false));
        ASSERT_TRUE(file);
        CvxwOutStream out(file, nullptr, kVxwCacheStreamFlags);
        out << FrameworkFolder() + u"\\" << uint32_t(31) << uint32_t(0);  // no modules
        out << uint32_t(0);                                               // no packages
        out << uint32_t(1) << uint32_t(99) << uint32_t(0xFFFFFFFF);       // one record of kind 99
        out << uint32_t(0) << uint32_t(0);
    }
    InstallPlugin(u"KitAlpha.vxw");
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(Reported(u"Failure - Unknown object type in cache."));
    EXPECT_EQ(LoadsOf("KitAlpha.vxw"), 1u);
    // The first attempt's objects went with it: only the second attempt's are there.
    EXPECT_EQ(manager->m_Modules.size(), 1u);
}

TEST_F(PluginCache, AnIndexBeyondTheModulesGivesNoModule)
{
    {
        CtqComPtr<CtqFileStream> file;
        file.Attach(tqCreateFileStream(vxwGetCachePath(), true, false, true, false));
        ASSERT_TRUE(file);
        CvxwOutStream out(file, nullptr, kVxwCacheStreamFlags);
        out << FrameworkFolder() + u"\\" << uint32_t(31) << uint32_t(0) << uint32_t(0);
        out << uint32_t(0);
        // A code-generator entry of module 7 of none.
        out << uint32_t(1) << uint32_t(CvxwCacheable::kCodeGeneratorKind) << uint32_t(7);
        out << kGenerator << tq::wstring(u"Gen") << tq::wstring() << tq::wstring(u"x") << GUID_NULL;
        out << uint32_t(0);
    }
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(Reported(u"Invalid module index."));
    CvxwECodeGenerator* generator = manager->GetCodeGenerator(kGenerator);
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->m_Module, nullptr);
    // Without a module nothing can load: both accessors report it and give null.
    EXPECT_EQ(generator->operator->(), nullptr);
    EXPECT_EQ(**generator, nullptr);
    EXPECT_TRUE(Reported(u"Loading of plugin probably failed."));
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(PluginCache, ASaveThatCannotCompleteLeavesTheOldCache)
{
    WriteFixedCache();
    const std::vector<uint8_t> old = ReadFileBytes(vxwGetCachePath());
    // The side file cannot be made: a folder stands in its place.
    const tq::wstring side = vxwGetCachePath() + u".new";
    ASSERT_TRUE(CreateDirectoryW(side.c_str(), nullptr));
    ShiftFileTime(Assistant(u"KitBeta.vxw"), 5);
    ASSERT_NE(Manager(), nullptr);
    CvxwPluginManager::DestroyManager();
    EXPECT_EQ(ReadFileBytes(vxwGetCachePath()), old);
    RemoveDirectoryW(side.c_str());

    // A side file left by a process that died is replaced; the cache is open to every user.
    WriteFileBytes(side, {1, 2, 3});
    ShiftFileTime(Assistant(u"KitBeta.vxw"), 5);
    ASSERT_NE(Manager(), nullptr);
    CvxwPluginManager::DestroyManager();
    EXPECT_NE(ReadFileBytes(vxwGetCachePath()), old);
    EXPECT_NE(_waccess(side.c_str(), 0), 0);
    std::string host;
    ASSERT_EQ(tq::WindowsPathToHost(vxwGetCachePath(), &host), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
}

TEST_F(PluginCache, EachLanguageKeepsItsOwnFile)
{
    WriteFixedCache();
    const tq::wstring english = vxwGetCachePath();
    const LCID before = vxwLanguageLCID.load();
    const uint16_t primary = vxwLanguagePrimary.load();
    vxwLanguageLCID.store(0x0407);
    vxwLanguagePrimary.store(7);
    const tq::wstring german = vxwGetCachePath();
    EXPECT_EQ(U8(german.substr(german.size() - 12)), "CacheDEU.vxc");
    EXPECT_NE(_waccess(german.c_str(), 0), 0);
    // The German start does not read the English file: it loads every module and writes its own.
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(LoadsOf("KitAlpha.vxw"), 1u);
    CvxwPluginManager::DestroyManager();
    EXPECT_EQ(_waccess(german.c_str(), 0), 0);
    vxwLanguageLCID.store(before);
    vxwLanguagePrimary.store(primary);
    EXPECT_EQ(U8(vxwGetCachePath()), U8(english));
}

}  // namespace
