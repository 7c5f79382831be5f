// The in-use package list: a task saved on one machine and opened on another where packages are
// missing, too old or only partly compatible, through real kit modules loaded by the real loader.
#include <optional>

#include <Task/Plugins/EBlockInfo.h>
#include <Task/Core/Language.h>
#include <Task/Plugins/PluginCache.h>
#include <Task/Plugins/PluginManager.h>
#include <tqstream/tqstream.h>

#include "inusetest.h"

namespace {

using namespace inusetest;

// The motion package sorts before the optics package: the reports list packages in key order.
constexpr GUID kMotion = tq::MakeGuid("41000000-4444-4000-8000-000000000001");
constexpr GUID kOptics = tq::MakeGuid("41000000-4444-4000-8000-000000000002");
constexpr GUID kUnknownPackage = tq::MakeGuid("41000000-4444-4000-8000-0000000000FF");
constexpr GUID kBlockA = tq::MakeGuid("42000000-4444-4000-8000-00000000000A");
constexpr GUID kBlockB = tq::MakeGuid("42000000-4444-4000-8000-00000000000B");
constexpr GUID kBlockC = tq::MakeGuid("42000000-4444-4000-8000-00000000000C");
constexpr GUID kBlockD = tq::MakeGuid("42000000-4444-4000-8000-00000000000D");  // A's downgrade type
constexpr GUID kBlockX = tq::MakeGuid("42000000-4444-4000-8000-0000000000EE");
constexpr GUID kTaskType = tq::MakeGuid("43000000-4444-4000-8000-000000000001");

// What one installation has: the optics package (KitAlpha.vxw) with blocks A, B, D, and the
// motion package (KitBeta.vxw) with block C.
struct Machine {
    std::optional<vxwVersion> optics = vxwVersion{2, 1, 0};
    bool motion = true;
    std::optional<vxwVersion> blockA = vxwVersion{1, 2, 0};
    bool blockB = true;
    bool blockD = false;
};

TypeDesc Block(const char* tag, const GUID& type, vxwVersion version, vxwVersion minCompatible,
               vxwVersion minFull, const GUID& downgrade = GUID_NULL)
{
    TypeDesc desc;
    desc.tag = tag;
    desc.kind = Kind::Block;
    desc.type = type;
    desc.version = version;
    desc.minCompatible = minCompatible;
    desc.minFullCompatible = minFull;
    desc.downgradeType = downgrade;
    return desc;
}

PackageDesc Package(const GUID& id, const char16_t* name, vxwVersion version, vxwVersion minCompatible,
                    vxwVersion minFull)
{
    PackageDesc package;
    package.id = id;
    package.name = name;
    package.version = version;
    package.minCompatible = minCompatible;
    package.minFullCompatible = minFull;
    return package;
}

class InUse : public PluginKitTest {
public:
    // Starts the manager anew on the machine's modules.
    void Boot(const Machine& machine)
    {
        CvxwPluginManager::DestroyManager();
        // Each boot is a machine of its own: no plug-in cache from the one before.
        const tq::wstring cache = vxwGetCachePath();
        DeleteFileW(cache.c_str());
        const tq::wstring alpha = AssistantsFolder() + u"\\KitAlpha.vxw";
        const tq::wstring beta = AssistantsFolder() + u"\\KitBeta.vxw";
        DeleteFileW(alpha.c_str());
        DeleteFileW(beta.c_str());
        if (machine.optics) {
            Scenario scenario;
            scenario.Package(Package(kOptics, u"Kit Optics", *machine.optics, {2, 0, 0}, {2, 1, 0}));
            if (machine.blockA)
                scenario.Type(Block("A", kBlockA, *machine.blockA, {1, 0, 0}, {1, 1, 0}, kBlockD));
            if (machine.blockB)
                scenario.Type(Block("B", kBlockB, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}));
            if (machine.blockD)
                scenario.Type(Block("D", kBlockD, {1, 2, 0}, {1, 0, 0}, {1, 0, 0}));
            SetScenario(u"KitAlpha.vxw", scenario);
            InstallPlugin(u"KitAlpha.vxw");
        }
        if (machine.motion) {
            Scenario scenario;
            scenario.Package(Package(kMotion, u"Kit Motion", {1, 0, 0}, {1, 0, 0}, {1, 0, 0}))
                .Type(Block("C", kBlockC, {3, 0, 0}, {1, 0, 0}, {3, 0, 0}));
            SetScenario(u"KitBeta.vxw", scenario);
            InstallPlugin(u"KitBeta.vxw");
        }
        manager = Manager();
        ASSERT_NE(manager, nullptr);
        Monitor().Clear();
    }

    // The list a task of blocks A, B and C in a style of the optics package fills and writes.
    std::vector<uint8_t> Save(DWORD flags = 0)
    {
        TestTask task;
        task.stylePackage = kOptics;
        CvxwInUseInfoList list(&task);
        EXPECT_EQ(U8(list.m_StyleName), "Lab Bench");
        EXPECT_EQ(U8(list.m_PackageName), "Kit Optics");
        for (const GUID& type : {kBlockA, kBlockB, kBlockC, kBlockA})
            list.AddInUseInfo(manager->GetInfoByType(type, false, false));
        list.AddInUsePackage(kMotion);
        return Written(list, flags);
    }

    static std::vector<uint8_t> Written(CvxwInUseInfoList& list, DWORD flags)
    {
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(root, nullptr, flags);
            list.Write(out);
        }
        return Committed(root);
    }

    static void Read(CvxwInUseInfoList& list, const std::vector<uint8_t>& bytes, DWORD flags = 0)
    {
        CtqComPtr<CtqMemoryStream> root = Loaded(bytes);
        CvxwInStream in(root, nullptr, flags);
        list.Read(in);
    }

    CvxwPluginManager* manager = nullptr;
};

void WriteVersion(CvxwOutStream& out, vxwVersion v)
{
    out << static_cast<uint32_t>(v.Major) << static_cast<uint32_t>(v.Minor) << static_cast<uint32_t>(v.Build);
}

TEST_F(InUse, WrittenInTheFullFormAndReadBackByteExact)
{
    Boot(Machine{});
    const std::vector<uint8_t> saved = Save();
    EXPECT_TRUE(Problems().empty());

    // The form, written by hand: the package map, the downgrade pairs in their sub-stream, the
    // style names, then each type in key order with its package and nine version numbers.
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, 0);
        CvxwPackageMap packages{{kMotion, manager->m_Packages[kMotion]}, {kOptics, manager->m_Packages[kOptics]}};
        vxwWritePackageMap(out, packages);
        CtqComPtr<ItqStream> sub;
        sub.Attach(out.CreateSubStream(u"vxwDowngradeTypeMap"));
        {
            CvxwOutStream downgrades(sub, nullptr, 0);
            downgrades << uint32_t{1} << kBlockA << kBlockD;
        }
        out << tq::wstring(u"Lab Bench") << tq::wstring(u"Kit Optics") << uint32_t{3};
        out << kBlockA << kOptics;
        WriteVersion(out, {1, 0, 0});
        WriteVersion(out, {1, 1, 0});
        WriteVersion(out, {1, 2, 0});
        out << kBlockB << kOptics;
        WriteVersion(out, {1, 0, 0});
        WriteVersion(out, {1, 0, 0});
        WriteVersion(out, {1, 0, 0});
        out << kBlockC << kMotion;
        WriteVersion(out, {1, 0, 0});
        WriteVersion(out, {3, 0, 0});
        WriteVersion(out, {3, 0, 0});
    }
    EXPECT_EQ(saved, Committed(root));

    manager->m_SubstitutionMap.clear();
    CvxwInUseInfoList back(nullptr);
    Read(back, saved);
    ASSERT_EQ(back.m_PackageMap.size(), 2u);
    EXPECT_EQ(U8(back.m_PackageMap[kOptics]->Name), "Kit Optics");
    EXPECT_TRUE(back.m_PackageMap[kOptics]->MinCompatibleVersion == (vxwVersion{2, 0, 0}));
    EXPECT_TRUE(back.m_PackageMap[kOptics]->MinFullCompatibleVersion == (vxwVersion{2, 1, 0}));
    // Its own descriptors, not the manager's.
    EXPECT_NE(back.m_PackageMap[kOptics].p, manager->m_Packages[kOptics].p);
    EXPECT_EQ(U8(back.m_StyleName), "Lab Bench");
    EXPECT_EQ(U8(back.m_PackageName), "Kit Optics");
    ASSERT_EQ(back.m_ItemMap.size(), 3u);
    EXPECT_TRUE(back.m_ItemMap[kBlockA].packageID == kOptics);
    EXPECT_TRUE(back.m_ItemMap[kBlockA].MinFullCompatibleVersion == (vxwVersion{1, 1, 0}));
    EXPECT_TRUE(back.m_ItemMap[kBlockC].Version == (vxwVersion{3, 0, 0}));
    // The downgrade pairs go to the manager, not into the list.
    EXPECT_TRUE(back.m_DowngradeTypeMap.empty());
    ASSERT_EQ(manager->m_SubstitutionMap.count(kBlockA), 1u);
    EXPECT_TRUE(manager->m_SubstitutionMap[kBlockA] == kBlockD);

    // Written again: the same bytes.
    back.m_DowngradeTypeMap[kBlockA] = kBlockD;
    EXPECT_EQ(Written(back, 0), saved);
}

TEST_F(InUse, TheShortFormAndOlderFormatVersionsLeaveOutWhatTheyGate)
{
    Boot(Machine{});

    // Inline in a stream whose flags word has bit 8: only the package map, without the packages'
    // own extras either.
    const std::vector<uint8_t> inlineShort = Save(8);
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, 8);
        CvxwPackageMap packages{{kMotion, manager->m_Packages[kMotion]}, {kOptics, manager->m_Packages[kOptics]}};
        vxwWritePackageMap(out, packages);
    }
    EXPECT_EQ(inlineShort, Committed(root));
    {
        manager->m_SubstitutionMap.clear();
        CvxwInUseInfoList back(nullptr);
        back.m_StyleName = u"stale";
        Read(back, inlineShort, 8);
        EXPECT_EQ(back.m_PackageMap.size(), 2u);
        EXPECT_TRUE(back.m_StyleName.empty());
        EXPECT_TRUE(back.m_ItemMap.empty());
        EXPECT_TRUE(manager->m_SubstitutionMap.empty());
    }

    // The same list in the task's sub-stream "vxwDependencies2": the full form, whatever bit 8 of
    // the task stream says.
    {
        TestTask task;
        task.stylePackage = kOptics;
        CvxwInUseInfoList list(&task);
        list.AddInUseInfo(manager->GetInfoByType(kBlockA, false, false));
        CtqComPtr<CtqMemoryStream> taskRoot;
        taskRoot.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream taskOut(taskRoot, nullptr, 8);
            CtqComPtr<ItqStream> sub;
            sub.Attach(taskOut.CreateSubStream(u"vxwDependencies2"));
            ASSERT_TRUE(sub);
            CvxwOutStream out(sub, nullptr, taskOut.GetFlags() & ~DWORD{8});
            list.Write(out);
        }
        CtqComPtr<CtqMemoryStream> loaded = Loaded(Committed(taskRoot));
        CvxwInStream taskIn(loaded, nullptr, 8);
        CtqComPtr<ItqStream> sub;
        sub.Attach(taskIn.OpenSubStream(u"vxwDependencies2"));
        ASSERT_TRUE(sub);
        CvxwInStream in(sub, nullptr, taskIn.GetFlags() & ~DWORD{8});
        CvxwInUseInfoList back(nullptr);
        back.Read(in);
        EXPECT_EQ(U8(back.m_StyleName), "Lab Bench");
        EXPECT_EQ(back.m_ItemMap.size(), 1u);
        EXPECT_EQ(manager->m_SubstitutionMap.count(kBlockA), 1u);
    }

    // Format version 4.0.4: the package map (without compatibility versions) and the downgrade
    // pairs; no style names and no items.
    CtqStreamBase::SetStreamVersion(4, 0, 4);
    const std::vector<uint8_t> old = Save();
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    manager->m_SubstitutionMap.clear();
    CvxwInUseInfoList back(nullptr);
    Read(back, old);
    ASSERT_EQ(back.m_PackageMap.size(), 2u);
    // The compatibility versions a 4.0.4 package record lacks are (major, minor, 0) of its version.
    EXPECT_TRUE(back.m_PackageMap[kOptics]->MinCompatibleVersion == (vxwVersion{2, 1, 0}));
    EXPECT_TRUE(back.m_StyleName.empty());
    EXPECT_TRUE(back.m_PackageName.empty());
    EXPECT_TRUE(back.m_ItemMap.empty());
    EXPECT_EQ(manager->m_SubstitutionMap.count(kBlockA), 1u);
}

// ---- Opening the task on another machine ---------------------------------------------------------

struct OpenCase {
    const char* name;
    Machine machine;
    HRESULT result;
    HRESULT reportCode;  // of the one report, when there is one
    uint32_t severity;
    bool force;
    const char* text;  // the report's text exactly
    bool oldFormat = false;
};

Machine With(void (*change)(Machine&))
{
    Machine m;
    change(m);
    return m;
}

const OpenCase kOpenCases[] = {
    {"SameInstallation", Machine{}, S_OK, S_OK, 0, false, nullptr},
    {"MotionMissingWinsOverOpticsTooOld",
     With([](Machine& m) {
         m.motion = false;
         m.optics = vxwVersion{1, 5, 0};
     }),
     VXW_E_COMPONENTS_MISSING, VXW_E_COMPONENTS_MISSING, 1, true,
     "This task uses packages that are not installed:\n\n1) Kit Motion\nInstall them to open the task completely."},
    {"BothMissingInKeyOrder", With([](Machine& m) {
         m.motion = false;
         m.optics.reset();
     }),
     VXW_E_COMPONENTS_MISSING, VXW_E_COMPONENTS_MISSING, 1, true,
     "This task uses packages that are not installed:\n\n1) Kit Motion\n2) Kit Optics\nInstall them to open the "
     "task completely."},
    // Reported under the missing-package code, answered with the too-old one; listed once for
    // its two types.
    {"OpticsTooOld", With([](Machine& m) { m.optics = vxwVersion{1, 5, 0}; }), VXW_E_COMPONENTS_OUTDATED,
     VXW_E_COMPONENTS_MISSING, 1, true,
     "This Lab Bench task needs newer versions of these packages:\n\n1) Kit Optics\nParts of the task that need "
     "them are not loaded."},
    {"OpticsLacksATypeIsTooOldNotMissing", With([](Machine& m) { m.blockB = false; }), VXW_E_COMPONENTS_OUTDATED,
     VXW_E_COMPONENTS_MISSING, 1, true,
     "This Lab Bench task needs newer versions of these packages:\n\n1) Kit Optics\nParts of the task that need "
     "them are not loaded."},
    {"TypeTooOld", With([](Machine& m) { m.blockA = vxwVersion{0, 9, 0}; }), VXW_E_COMPONENTS_OUTDATED,
     VXW_E_COMPONENTS_MISSING, 1, true,
     "This Lab Bench task needs newer versions of these packages:\n\n1) Kit Optics\nParts of the task that need "
     "them are not loaded."},
    {"OpticsPartlyCompatible", With([](Machine& m) { m.optics = vxwVersion{2, 0, 5}; }),
     VXW_S_COMPONENTS_PARTIAL, VXW_S_COMPONENTS_PARTIAL, 2, false,
     "This Lab Bench task was made with newer versions of these packages:\n\n1) Kit Optics\nSome parts of the "
     "task may not work as they did."},
    {"TypePartlyCompatible", With([](Machine& m) { m.blockA = vxwVersion{1, 0, 5}; }), VXW_S_COMPONENTS_PARTIAL,
     VXW_S_COMPONENTS_PARTIAL, 2, false,
     "This Lab Bench task was made with newer versions of these packages:\n\n1) Kit Optics\nSome parts of the "
     "task may not work as they did."},
    // Block A is gone but its downgrade type stands in: partly compatible although every version
    // is fine.
    {"TypeFoundOnlyThroughItsDowngradeType", With([](Machine& m) {
         m.blockA.reset();
         m.blockD = true;
     }),
     VXW_S_COMPONENTS_PARTIAL, VXW_S_COMPONENTS_PARTIAL, 2, false,
     "This Lab Bench task was made with newer versions of these packages:\n\n1) Kit Optics\nSome parts of the "
     "task may not work as they did."},
    // A 4.0.4 list has no style name and no types: the packages alone are checked (its derived
    // minimum 2.1.0) and the names come from the task's style.
    {"OldFormatChecksPackagesWithTheStyleNamesOfTheTask", With([](Machine& m) {
         m.optics = vxwVersion{2, 0, 9};
         m.blockB = false;
     }),
     VXW_E_COMPONENTS_OUTDATED, VXW_E_COMPONENTS_MISSING, 1, true,
     "This Spectrum Task task needs newer versions of these packages:\n\n1) Kit Optics\nParts of the task that "
     "need them are not loaded.",
     true},
};

void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class Opening : public InUse, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(Opening, ReportsWhatIsMissingOrTooOld)
{
    const OpenCase& c = GetParam();
    Boot(Machine{});
    if (c.oldFormat)
        CtqStreamBase::SetStreamVersion(4, 0, 4);
    const std::vector<uint8_t> saved = Save();
    CtqStreamBase::SetStreamVersion(7, 0, 30);

    Boot(c.machine);
    TestTask task;
    task.taskType = kTaskType;
    CvxwInUseInfoList list(nullptr);
    Read(list, saved);
    EXPECT_EQ(list.ValidateComponents(&task), c.result);
    if (!c.text) {
        EXPECT_TRUE(task.reports.empty());
        EXPECT_TRUE(Problems().empty());
        return;
    }
    ASSERT_EQ(task.reports.size(), 1u);
    const Report& r = task.reports[0];
    EXPECT_TRUE(r.category == vxwComponentValidationErrorId);
    EXPECT_EQ(r.code, c.reportCode);
    EXPECT_EQ(r.kind, 5u);
    EXPECT_EQ(U8(r.message), c.text);
    EXPECT_EQ(r.extra, 0u);
    EXPECT_TRUE(r.caption.empty());
    EXPECT_EQ(r.severity, c.severity);
    EXPECT_EQ(r.force, c.force);
    EXPECT_TRUE(task.askedTaskType == (c.oldFormat ? kTaskType : GUID_NULL));
    EXPECT_TRUE(Problems().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Opening, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST_F(InUse, APackageLackingATypeIsTracedAsOutOfDate)
{
    Boot(Machine{});
    const std::vector<uint8_t> saved = Save();
    Machine without;
    without.blockB = false;
    Boot(without);
    CvxwInUseInfoList list(nullptr);
    Read(list, saved);
    TestTask task;
    EXPECT_EQ(list.ValidateComponents(&task), VXW_E_COMPONENTS_OUTDATED);
    EXPECT_TRUE(Reported(u"Package " + tq::GuidToString(kOptics) + u" is out of date because it is missing the item " +
                         tq::GuidToString(kBlockB)));
    EXPECT_EQ(list.m_IncompatiblePackageMap.size(), 1u);
    EXPECT_TRUE(list.m_MissingPackageMap.empty());
}

// The same machine after the motion module was removed, started from the cache written while the
// module was there: the package went with its module, so the task hears it is missing, not that
// its version is too old; and the cache rewritten then does not bring it back.
TEST_F(InUse, APackageWhoseModuleWasRemovedIsMissingAfterAStartFromTheCache)
{
    Boot(Machine{});
    const std::vector<uint8_t> saved = Save();
    CvxwPluginManager::DestroyManager();
    ASSERT_EQ(_waccess(vxwGetCachePath().c_str(), 0), 0);
    ASSERT_TRUE(DeleteFileW((AssistantsFolder() + u"\\KitBeta.vxw").c_str()));

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ClearCalls();
        manager = Manager();
        ASSERT_NE(manager, nullptr);
        // Served from the cache: the optics module is not loaded.
        for (const tqkit::Call& call : tqkit::Calls())
            EXPECT_NE(call.object, "module") << call.module << " " << call.what;
        EXPECT_EQ(manager->GetPackageInfo(kMotion), nullptr);
        ASSERT_NE(manager->GetPackageInfo(kOptics), nullptr);
        EXPECT_EQ(manager->GetInfoByType(kBlockC, true, true), nullptr);

        TestTask task;
        CvxwInUseInfoList list(nullptr);
        Read(list, saved);
        EXPECT_EQ(list.ValidateComponents(&task), VXW_E_COMPONENTS_MISSING);
        ASSERT_EQ(task.reports.size(), 1u);
        EXPECT_EQ(task.reports[0].code, VXW_E_COMPONENTS_MISSING);
        EXPECT_EQ(U8(task.reports[0].message),
                  "This task uses packages that are not installed:\n\n1) Kit Motion\nInstall them to open the task "
                  "completely.");
        EXPECT_EQ(list.m_MissingPackageMap.count(kMotion), 1u);
        EXPECT_TRUE(list.m_IncompatiblePackageMap.empty());
        CvxwPluginManager::DestroyManager();
    }
}

TEST_F(InUse, ReadingAgainKeepsTheManagersSubstitutionEntries)
{
    Boot(Machine{});
    const std::vector<uint8_t> saved = Save();
    Machine without;
    without.blockA.reset();
    Boot(without);
    // A stand-in the manager has already for A is kept, however often tasks naming D are read.
    manager->m_SubstitutionMap[kBlockA] = kBlockB;
    for (int i = 0; i < 2; ++i) {
        CvxwInUseInfoList list(nullptr);
        Read(list, saved);
        EXPECT_TRUE(manager->m_SubstitutionMap[kBlockA] == kBlockB);
        TestTask task;
        EXPECT_EQ(list.ValidateComponents(&task), VXW_S_COMPONENTS_PARTIAL);
    }
}

TEST_F(InUse, AnUnknownPackageIsReportedButNeitherWrittenNorNamed)
{
    Boot(Machine{});
    HMODULE module = LoadPlugin(AssistantsFolder() + u"\\KitAlpha.vxw");
    ASSERT_NE(module, nullptr);
    auto stray = Describe<CvxwEBlockInfo>(module, Block("X", kBlockX, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}),
                                          kUnknownPackage);

    CvxwInUseInfoList list(nullptr);
    list.AddInUseInfo(manager->GetInfoByType(kBlockA, false, false));
    list.AddInUsePackage(kUnknownPackage);
    list.AddInUseInfo(stray.p);
    list.AddInUseInfo(nullptr);
    const std::vector<tq::wstring> problems = Problems();
    ASSERT_EQ(problems.size(), 1u) << "reported once";
    EXPECT_NE(problems[0].find(u"package - Unknown package: " + tq::GuidToString(kUnknownPackage)), tq::wstring::npos)
        << U8(problems[0]);
    EXPECT_EQ(list.m_PackageMap.count(kUnknownPackage), 0u);
    EXPECT_EQ(list.m_ItemMap.count(kBlockX), 1u);

    const std::vector<uint8_t> saved = Written(list, 0);
    CvxwInUseInfoList back(nullptr);
    Read(back, saved);
    EXPECT_EQ(back.m_PackageMap.size(), 1u);
    ASSERT_EQ(back.m_ItemMap.count(kBlockX), 1u);

    // X is not installed and its package is in no map: the check reports that, and no report
    // names a package the list has no descriptor of.
    Monitor().Clear();
    TestTask task;
    EXPECT_EQ(back.ValidateComponents(&task), S_OK);
    EXPECT_TRUE(task.reports.empty());
    EXPECT_TRUE(Reported(u"Package Not Found in persisted package map"));
    EXPECT_TRUE(Reported(u"m_PackageMap.find((*itemIt).second.packageID) != m_PackageMap.end()"));
    EXPECT_TRUE(back.m_MissingPackageMap.empty());
}

// ---- Bad streams --------------------------------------------------------------------------------

TEST_F(InUse, CountsBeyondTheStreamFailWithoutTouchingTheManager)
{
    Boot(Machine{});
    manager->m_SubstitutionMap.clear();
    const auto bad = [&](auto write, DWORD flags = 0) {
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(root, nullptr, flags);
            write(out);
        }
        CvxwInUseInfoList list(nullptr);
        EXPECT_THROW(Read(list, Committed(root), flags), CtqStreamException);
    };
    // Package map count.
    bad([](CvxwOutStream& out) { out << uint32_t{0xFFFFFFFF}; });
    // Downgrade pair count, and a pair cut short: nothing reaches the manager.
    bad([](CvxwOutStream& out) {
        out << uint32_t{0};
        CtqComPtr<ItqStream> sub;
        sub.Attach(out.CreateSubStream(u"vxwDowngradeTypeMap"));
        CvxwOutStream d(sub, nullptr, 0);
        d << uint32_t{0x7FFFFFFF} << kBlockA << kBlockD;
    });
    bad([](CvxwOutStream& out) {
        out << uint32_t{0};
        CtqComPtr<ItqStream> sub;
        sub.Attach(out.CreateSubStream(u"vxwDowngradeTypeMap"));
        CvxwOutStream d(sub, nullptr, 0);
        d << uint32_t{2} << kBlockA << kBlockD << kBlockB;
    });
    EXPECT_TRUE(manager->m_SubstitutionMap.empty());
    // Item count, and a style name longer than the stream.
    bad([](CvxwOutStream& out) {
        out << uint32_t{0} << tq::wstring(u"s") << tq::wstring(u"p") << uint32_t{0x10000000};
        out << kBlockA << kOptics;
    });
    bad([](CvxwOutStream& out) { out << uint32_t{0} << uint32_t{0x40000000}; });
}

}  // namespace
