// Descriptors by ID and by type (with the replacement and substitution maps), the IDs and GUIDs of
// the lookup interface, module records by index and path, and packages as styles see them.
#include <tq/paths.h>

#include "lookuptest.h"

namespace {

using namespace lookuptest;

constexpr GUID kNew = tq::MakeGuid("10000000-2222-4000-8000-000000000001");
constexpr GUID kOld = tq::MakeGuid("10000000-2222-4000-8000-000000000002");
constexpr GUID kDowngraded = tq::MakeGuid("10000000-2222-4000-8000-000000000003");
constexpr GUID kLegacy = tq::MakeGuid("10000000-2222-4000-8000-000000000004");
constexpr GUID kPlain = tq::MakeGuid("10000000-2222-4000-8000-000000000005");
constexpr GUID kUnknown = tq::MakeGuid("10000000-2222-4000-8000-0000000000FF");
constexpr GUID kGenerator = tq::MakeGuid("10000000-2222-4000-8000-000000008000");

class TypeLookups : public LookupTest {
public:
    void SetUp() override
    {
        LookupTest::SetUp();
        // kNew replaces kOld; kDowngraded may stand in for kLegacy's newer form; kOld and kLegacy
        // have no descriptor of their own.
        TypeDesc newer = Desc(Kind::Block, kNew, "new");
        newer.replacedType = kOld;
        newer.downgradeType = kDowngraded;
        m_New = Add<CvxwEBlockInfo>(newer);
        TypeDesc downgraded = Desc(Kind::Block, kDowngraded, "downgraded");
        downgraded.downgradeType = kLegacy;
        m_Downgraded = Add<CvxwEBlockInfo>(downgraded);
        m_Plain = Add<CvxwEToolInfo>(Desc(Kind::Tool, kPlain, "plain"));
        TypeDesc legacy = Desc(Kind::Block, kLegacy, "legacy");
        m_Legacy = Add<CvxwEBlockInfo>(legacy);
        Index();
    }

    CvxwEBaseInfo* m_New = nullptr;
    CvxwEBaseInfo* m_Downgraded = nullptr;
    CvxwEBaseInfo* m_Plain = nullptr;
    CvxwEBaseInfo* m_Legacy = nullptr;
};

TEST_F(TypeLookups, ByTypeThroughTheReplacementAndSubstitutionMaps)
{
    // The maps as loading fills them: a replaced type wins over the downgrade type for kNew.
    EXPECT_EQ(manager->m_ReplacedTypeMap.at(kOld), kNew);
    EXPECT_EQ(manager->m_SubstitutionMap.at(kNew), kOld);
    EXPECT_EQ(manager->m_SubstitutionMap.at(kDowngraded), kLegacy);

    struct Case {
        const char* what;
        GUID type;
        bool replace;
        bool substitute;
        CvxwEBaseInfo* TypeLookups::*expected;
        bool substituted;
    };
    const Case cases[] = {
        {"registered, no redirects", kNew, false, false, &TypeLookups::m_New, false},
        {"registered, both flags", kPlain, true, true, &TypeLookups::m_Plain, false},
        {"registered wins over its own substitute", kDowngraded, true, true, &TypeLookups::m_Downgraded, false},
        {"replaced type, following replacement", kOld, true, false, &TypeLookups::m_New, false},
        {"replaced type, both flags: replacement first", kOld, true, true, &TypeLookups::m_New, false},
        {"replaced type, not following", kOld, false, false, nullptr, false},
        {"replaced type, substitution only", kOld, false, true, nullptr, false},
        {"unknown type", kUnknown, true, true, nullptr, false},
    };
    for (const Case& c : cases) {
        bool substituted = false;
        CvxwEBaseInfo* found = manager->GetInfoByType(c.type, c.replace, c.substitute, &substituted);
        EXPECT_EQ(found, c.expected ? this->*c.expected : nullptr) << c.what;
        EXPECT_EQ(substituted, c.substituted) << c.what;
    }
}

TEST_F(TypeLookups, SubstitutionSetsTheFlagAndNeverClearsIt)
{
    // A key only of the substitution map: the older type stands in for it.
    manager->m_SubstitutionMap[kUnknown] = kPlain;
    bool substituted = false;
    EXPECT_EQ(manager->GetInfoByType(kUnknown, false, true, &substituted), m_Plain);
    EXPECT_TRUE(substituted);
    EXPECT_EQ(manager->GetInfoByType(kUnknown, true, false, &substituted), nullptr);
    EXPECT_EQ(manager->GetInfoByType(kUnknown, true, true), m_Plain);  // no flag to set
    substituted = true;
    EXPECT_EQ(manager->GetInfoByType(kNew, true, true, &substituted), m_New);
    EXPECT_TRUE(substituted);
}

TEST_F(TypeLookups, ARedirectIsFollowedThroughOneMapOnly)
{
    // kUnknown is replaced by an unregistered type that only has a substitute, and kOther may be
    // substituted by an unregistered type that is only replaced: a replacement is not
    // substituted further, and a substitute is not replaced.
    const GUID middle1 = tq::MakeGuid("10000000-2222-4000-8000-0000000000B1");
    const GUID middle2 = tq::MakeGuid("10000000-2222-4000-8000-0000000000B2");
    const GUID other = tq::MakeGuid("10000000-2222-4000-8000-0000000000B3");
    manager->m_ReplacedTypeMap[kUnknown] = middle1;
    manager->m_SubstitutionMap[middle1] = kPlain;
    manager->m_SubstitutionMap[other] = middle2;
    manager->m_ReplacedTypeMap[middle2] = kPlain;
    bool substituted = false;
    EXPECT_EQ(manager->GetInfoByType(kUnknown, true, true, &substituted), nullptr);
    EXPECT_EQ(manager->GetInfoByType(other, true, true, &substituted), nullptr);
    EXPECT_FALSE(substituted);
    // Within one map a chain through unregistered types reaches the registered end.
    manager->m_ReplacedTypeMap[middle1] = kOld;
    EXPECT_EQ(manager->GetInfoByType(kUnknown, true, false), m_New);
    manager->m_SubstitutionMap[middle2] = kLegacy;
    EXPECT_EQ(manager->GetInfoByType(other, false, true, &substituted), m_Legacy);
    EXPECT_TRUE(substituted);
}

TEST_F(TypeLookups, ARegisteredTypeWithoutADescriptorIsNotRedirected)
{
    // kOld is registered with an ID whose entry is empty: null, although kOld is replaced.
    manager->m_InfoList.push_back(nullptr);
    manager->m_TypeIDMap[kOld] = static_cast<uint32_t>(manager->m_InfoList.size() - 1);
    EXPECT_EQ(manager->GetInfoByType(kOld, true, true), nullptr);
    // An ID beyond the list: null, reported.
    manager->m_TypeIDMap[kUnknown] = 77;
    EXPECT_EQ(manager->GetInfoByType(kUnknown, true, true), nullptr);
    EXPECT_TRUE(Reported(u"Failure - Invalid plugin info ID: 77"));
}

TEST_F(TypeLookups, RedirectsThatLeadInACircleEndWithoutAType)
{
    // After a module's descriptors were removed the maps may point at types no longer registered.
    const GUID a = tq::MakeGuid("10000000-2222-4000-8000-0000000000A1");
    const GUID b = tq::MakeGuid("10000000-2222-4000-8000-0000000000A2");
    manager->m_ReplacedTypeMap[a] = b;
    manager->m_ReplacedTypeMap[b] = a;
    manager->m_SubstitutionMap[a] = a;
    bool substituted = false;
    EXPECT_EQ(manager->GetInfoByType(a, true, true, &substituted), nullptr);
    EXPECT_FALSE(substituted);
}

TEST_F(TypeLookups, InfoByIDAndNextID)
{
    EXPECT_EQ(manager->GetInfo(0), m_New);
    EXPECT_EQ(manager->GetInfo(3), m_Legacy);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(manager->GetInfo(4), nullptr);
    EXPECT_EQ(manager->GetInfo(0xFFFFFFFFu), nullptr);
    EXPECT_TRUE(Reported(u"Failure - Invalid plugin info ID: 4"));
    EXPECT_TRUE(Reported(u"Failure - Invalid plugin info ID: -1"));

    // Index() handed out 0..3; the next is the list size, then one beyond it is reported.
    EXPECT_EQ(manager->NextID(), 4u);
    EXPECT_FALSE(Reported(u"NextID is broken."));
    EXPECT_EQ(manager->NextID(), 5u);
    EXPECT_TRUE(Reported(u"Assertion Failed - next <= m_InfoList.size() - NextID is broken."));
}

TEST_F(TypeLookups, IDsAndGuidsOfTypesAndCodeGenerators)
{
    manager->m_TypeIDMap[kGenerator] = 0x8000;
    EXPECT_EQ(manager->GetIDFromType(kLegacy), 3u);
    EXPECT_EQ(manager->GetIDFromType(kGenerator), 0x8000u);
    EXPECT_EQ(manager->GetIDFromType(kUnknown), 0xFFFFFFFFu);
    EXPECT_EQ(manager->GetTypeGuidFromID(2), kPlain);
    EXPECT_EQ(manager->GetTypeGuidFromID(0x8000), kGenerator);
    EXPECT_EQ(manager->GetTypeGuidFromID(99), GUID_NULL);

    // The lookup interface: no failure for what is not there.
    IvxwPluginManager8* lookup = manager;
    ULONG id = 0;
    EXPECT_EQ(lookup->GetInfoID(&kUnknown, &id), S_OK);
    EXPECT_EQ(id, 0xFFFFFFFFu);
    EXPECT_EQ(lookup->GetInfoID(&kGenerator, &id), S_OK);
    EXPECT_EQ(id, 0x8000u);
    GUID type = kUnknown;
    EXPECT_EQ(lookup->GetInfoGuid(99, &type), S_OK);
    EXPECT_EQ(type, GUID_NULL);
    EXPECT_EQ(lookup->GetInfoGuid(1, &type), S_OK);
    EXPECT_EQ(type, kDowngraded);
}

TEST_F(TypeLookups, InfoByGuidGivesACountedDescriptorWithoutRedirects)
{
    IvxwPluginManager8* lookup = manager;
    IvxwBaseInfo* info = nullptr;
    ASSERT_EQ(lookup->GetInfoByGuid(&kPlain, &info), S_OK);
    EXPECT_EQ(info, Base(m_Plain));
    GUID type = GUID_NULL;
    info->GetType(&type);
    EXPECT_EQ(type, kPlain);
    info->Release();

    info = Base(m_Plain);
    EXPECT_EQ(lookup->GetInfoByGuid(&kOld, &info), E_FAIL);  // replaced, but no redirect here
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(lookup->GetInfoByGuid(&kUnknown, &info), E_FAIL);
}

TEST_F(TypeLookups, NullPointersGiveEPointerAndWriteNothing)
{
    IvxwPluginManager8* lookup = manager;
    IvxwBaseInfo* info = Base(m_Plain);
    EXPECT_EQ(lookup->GetInfoByGuid(nullptr, &info), E_POINTER);
    EXPECT_EQ(info, Base(m_Plain));
    EXPECT_EQ(lookup->GetInfoByGuid(&kPlain, nullptr), E_POINTER);
    ULONG id = 7;
    EXPECT_EQ(lookup->GetInfoID(nullptr, &id), E_POINTER);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(lookup->GetInfoID(&kPlain, nullptr), E_POINTER);
    EXPECT_EQ(lookup->GetInfoGuid(0, nullptr), E_POINTER);
}

// ---------------------------------------------------------------------------------------------
// Module records

class ModuleLookups : public LookupTest {
public:
    CvxwPluginModule* Record(const tq::wstring& path)
    {
        auto* record = new CvxwPluginModule(path);
        manager->m_Modules.push_back(record);
        return record;
    }
};

TEST_F(ModuleLookups, IndexAndPositionAsTheCacheWritesThem)
{
    CvxwPluginModule* first = Record(u"C:\\first.vxw");
    CvxwPluginModule* second = Record(u"C:\\second.vxw");
    CvxwPluginModule stranger(u"C:\\stranger.vxw");

    EXPECT_EQ(manager->GetModuleIndex(first), 0);
    EXPECT_EQ(manager->GetModuleIndex(second), 1);
    EXPECT_EQ(manager->GetModuleIndex(nullptr), -1);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(manager->GetModuleIndex(&stranger), 0);
    EXPECT_TRUE(Reported(u"Failure - Moudule not found in module list."));

    EXPECT_EQ(manager->GetModuleFromIndex(1), second);
    EXPECT_EQ(manager->GetModuleFromIndex(0xFFFFFFFFu), nullptr);
    EXPECT_FALSE(Reported(u"Invalid module index."));
    EXPECT_EQ(manager->GetModuleFromIndex(2), nullptr);
    EXPECT_TRUE(Reported(u"Assertion Failed - index < m_Modules.size() - Invalid module index."));
}

TEST_F(ModuleLookups, ByPathInAnotherSpellingAndLetterCase)
{
    const tq::wstring alpha = AssistantsFolder() + u"\\KitAlpha.vxw";
    const tq::wstring beta = InstallPlugin(u"KitBeta.vxw");
    CvxwPluginModule* gone = Record(AssistantsFolder() + u"\\Gone.vxw");  // no such file
    CvxwPluginModule* betaRecord = Record(beta);
    CvxwPluginModule* alphaRecord = Record(alpha);

    tq::wstring upper;
    for (char16_t c : alpha)
        upper.push_back(tq::ToUpper(c));
    // Another spelling: a "." component and a repeated separator.
    const tq::wstring spelled = AssistantsFolder() + u"\\.\\\\kitalpha.VXW";
    EXPECT_EQ(manager->FindModuleByPath(alpha), alphaRecord);
    EXPECT_EQ(manager->FindModuleByPath(upper), alphaRecord);
    EXPECT_EQ(manager->FindModuleByPath(spelled), alphaRecord);
    EXPECT_EQ(manager->FindModuleByPath(beta), betaRecord);
    // Neither a file without a short form nor an empty path matches anything, not even a record of
    // the same missing file.
    EXPECT_EQ(manager->FindModuleByPath(gone->m_Path), nullptr);
    EXPECT_EQ(manager->FindModuleByPath(u""), nullptr);
    EXPECT_EQ(manager->FindModuleByPath(AssistantsFolder() + u"\\Missing.vxw"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Packages

TEST_F(LookupTest, APackageIsPresentedUnderItsFilterIDWhenThatIsAKnownPackage)
{
    const GUID shown = tq::MakeGuid("20000000-2222-4000-8000-000000000001");
    const GUID filtered = tq::MakeGuid("20000000-2222-4000-8000-000000000002");
    const GUID strayFilter = tq::MakeGuid("20000000-2222-4000-8000-000000000003");
    const GUID unfiltered = tq::MakeGuid("20000000-2222-4000-8000-000000000004");
    AddPackage(shown, shown, {1, 0, 0});
    AddPackage(filtered, shown, {2, 0, 0});
    AddPackage(strayFilter, kUnknown, {3, 0, 0});
    AddPackage(unfiltered, GUID_NULL, {4, 0, 0});

    EXPECT_EQ(manager->ResolvePackageGuid(filtered), shown);
    EXPECT_EQ(manager->ResolvePackageGuid(shown), shown);
    EXPECT_EQ(manager->ResolvePackageGuid(strayFilter), strayFilter);
    EXPECT_EQ(manager->ResolvePackageGuid(unfiltered), unfiltered);
    EXPECT_EQ(manager->ResolvePackageGuid(kUnknown), kUnknown);

    ASSERT_NE(manager->GetPackageInfo(filtered), nullptr);
    EXPECT_EQ(manager->GetPackageInfo(filtered)->PackageVersion.Major, 2);
    EXPECT_EQ(manager->GetPackageInfo(kUnknown), nullptr);
}

}  // namespace
