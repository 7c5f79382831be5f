// Lookups over what real modules registered: the kit's modules are loaded from the Assistants
// folder, register their packages, types and relations, and the manager answers from the tables
// that loading filled.
#include "lookuptest.h"

namespace {

using namespace lookuptest;

constexpr GUID kAlphaPackage = tq::MakeGuid("50000000-5555-4000-8000-0000000000A1");
constexpr GUID kBetaPackage = tq::MakeGuid("50000000-5555-4000-8000-0000000000B1");
constexpr GUID kBlockA = tq::MakeGuid("51000000-5555-4000-8000-00000000000A");
constexpr GUID kBlockB = tq::MakeGuid("51000000-5555-4000-8000-00000000000B");
constexpr GUID kBlockC = tq::MakeGuid("51000000-5555-4000-8000-00000000000C");
constexpr GUID kRetired = tq::MakeGuid("51000000-5555-4000-8000-0000000000D0");
constexpr GUID kTool = tq::MakeGuid("52000000-5555-4000-8000-000000000001");
constexpr GUID kNewTool = tq::MakeGuid("52000000-5555-4000-8000-000000000002");
constexpr GUID kStyle = tq::MakeGuid("53000000-5555-4000-8000-000000000001");
constexpr GUID kBase = tq::MakeGuid("54000000-5555-4000-8000-000000000000");
constexpr GUID kOtherBase = tq::MakeGuid("54000000-5555-4000-8000-000000000001");

class Loaded : public PluginKitTest {
public:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        // Alpha's package is presented to styles as Beta's, which Beta declares.
        PackageDesc alphaPackage;
        alphaPackage.id = kAlphaPackage;
        alphaPackage.filterID = kBetaPackage;
        alphaPackage.name = u"Alpha";
        alphaPackage.version = {2, 0, 0};
        TypeDesc a = LookupTest::Desc(Kind::Block, kBlockA, "A", {1, 2, 0});
        a.replacedType = kRetired;
        TypeDesc b = LookupTest::Desc(Kind::Block, kBlockB, "B");
        b.form = Form::BeginEnd;
        b.beginVersion = {1, 0, 0};
        Scenario alpha;
        alpha.Package(alphaPackage)
            .Type(a)
            .Type(LookupTest::Desc(Kind::Tool, kTool, "T"))
            .Type(b)
            .Type(LookupTest::Desc(Kind::Style, kStyle, "S"))
            .SubclassRelation(kBase, {kBlockA, kBlockB})
            .SubclassRelation(kOtherBase, {kBlockB, kBlockC});
        SetScenario(u"KitAlpha.vxw", alpha);

        PackageDesc betaPackage;
        betaPackage.id = kBetaPackage;
        betaPackage.name = u"Beta";
        betaPackage.version = {3, 1, 0};
        // Beta's newer tool may be stood in for by Alpha's.
        TypeDesc newTool = LookupTest::Desc(Kind::Tool, kNewTool, "T2");
        newTool.downgradeType = kTool;
        Scenario beta;
        beta.Package(betaPackage).Type(LookupTest::Desc(Kind::Block, kBlockC, "C")).Type(newTool);
        SetScenario(u"KitBeta.vxw", beta);

        m_AlphaPath = InstallPlugin(u"KitAlpha.vxw");
        m_BetaPath = InstallPlugin(u"KitBeta.vxw");
        manager = Manager();
        ASSERT_NE(manager, nullptr);
        lookup = manager;
    }

    std::vector<GUID> Blocks(IvxwEStyle* style)
    {
        IvxwBlockInfo** infos = nullptr;
        ULONG count = 0;
        EXPECT_EQ(lookup->GetBlockInfos(style, &infos, &count), S_OK);
        return TakeTypes(infos, count);
    }

    CvxwPluginManager* manager = nullptr;
    IvxwPluginManager8* lookup = nullptr;
    tq::wstring m_AlphaPath;
    tq::wstring m_BetaPath;
};

TEST_F(Loaded, ARetiredTypeIsFoundThroughItsReplacement)
{
    CvxwEBaseInfo* a = manager->GetInfoByType(kBlockA, false, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_Package, kAlphaPackage);
    bool substituted = false;
    EXPECT_EQ(manager->GetInfoByType(kRetired, true, false, &substituted), a);
    EXPECT_EQ(manager->GetInfoByType(kRetired, true, true, &substituted), a);
    EXPECT_FALSE(substituted);
    EXPECT_EQ(manager->GetInfoByType(kRetired, false, true, &substituted), nullptr);

    // The lookup interface: by GUID without redirects, IDs and GUIDs both ways.
    IvxwBaseInfo* info = nullptr;
    ASSERT_EQ(lookup->GetInfoByGuid(&kBlockC, &info), S_OK);
    GUID type = GUID_NULL;
    info->GetType(&type);
    EXPECT_EQ(type, kBlockC);
    info->Release();
    EXPECT_EQ(lookup->GetInfoByGuid(&kRetired, &info), E_FAIL);
    for (const GUID& t : {kBlockA, kTool, kBlockB, kStyle, kBlockC}) {
        ULONG id = 0;
        ASSERT_EQ(lookup->GetInfoID(&t, &id), S_OK);
        ASSERT_NE(id, 0xFFFFFFFFu);
        EXPECT_EQ(manager->GetInfo(id)->m_Type, t);
        GUID back = GUID_NULL;
        EXPECT_EQ(lookup->GetInfoGuid(id, &back), S_OK);
        EXPECT_EQ(back, t);
    }
}

TEST_F(Loaded, BlocksAreListedAsTheStyleSeesTheirPackages)
{
    EXPECT_EQ(Blocks(nullptr), (std::vector<GUID>{kBlockA, kBlockB, kBlockC}));

    TestStyle style;
    style.packages = {kBetaPackage};
    style.types = {kBlockA, kBlockC};
    EXPECT_EQ(Blocks(style.Element()), (std::vector<GUID>{kBlockA, kBlockC}));
    // Alpha's blocks are asked about under Beta's package with Alpha's version.
    ASSERT_FALSE(style.asked.empty());
    EXPECT_EQ(style.asked.front(), "package " + Text(kBetaPackage) + " 2.0.0");
    EXPECT_EQ(style.asked.back(), "type " + Text(kBetaPackage) + " 3.1.0 " + Text(kBlockC) + " 1.0.0");

    IvxwToolInfo** tools = nullptr;
    ULONG count = 0;
    ASSERT_EQ(lookup->GetToolInfos(style.Element(), &tools, &count), S_OK);
    EXPECT_EQ(TakeTypes(tools, count), (std::vector<GUID>{kTool, kNewTool}));
    IvxwStyleInfo** styles = nullptr;
    ASSERT_EQ(lookup->GetStyleInfos(&styles, &count), S_OK);
    EXPECT_EQ(TakeTypes(styles, count), std::vector<GUID>{kStyle});
}

TEST_F(Loaded, AnOlderTypeStandsInForOneWhoseModuleWasRemoved)
{
    CvxwEBaseInfo* tool = manager->GetInfoByType(kTool, false, false);
    ASSERT_NE(tool, nullptr);
    bool substituted = false;
    ASSERT_NE(manager->GetInfoByType(kNewTool, false, true, &substituted), tool);
    EXPECT_FALSE(substituted);

    // The redirect maps stay as loading filled them until the next load.
    CvxwPluginModule* beta = manager->FindModuleByPath(m_BetaPath);
    ASSERT_NE(beta, nullptr);
    manager->RemoveModuleObjects(beta);
    EXPECT_EQ(manager->GetIDFromType(kNewTool), 0xFFFFFFFFu);
    EXPECT_EQ(manager->GetInfoByType(kNewTool, true, false, &substituted), nullptr);
    EXPECT_FALSE(substituted);
    EXPECT_EQ(manager->GetInfoByType(kNewTool, false, true, &substituted), tool);
    EXPECT_TRUE(substituted);
}

TEST_F(Loaded, SubclassQuestionsOverRegisteredRelations)
{
    EXPECT_EQ(lookup->IsSubclassOf(&kBlockA, &kBase), S_OK);
    EXPECT_EQ(lookup->IsSubclassOf(&kBlockC, &kBase), S_FALSE);
    EXPECT_EQ(lookup->IsSubclassOf(&kBase, &kBase), S_FALSE);
    EXPECT_EQ(lookup->IsSubclassOf(&kBlockC, &kBlockC), S_OK);
    GUID* types = nullptr;
    ULONG count = 0;
    ASSERT_EQ(lookup->GetCommonSubclasses(&kBase, &kOtherBase, &types, &count), S_OK);
    EXPECT_EQ(TakeGuids(types, count), std::vector<GUID>{kBlockB});
    ASSERT_EQ(lookup->GetLeafSubclasses(&kOtherBase, &types, &count), S_OK);
    EXPECT_EQ(TakeGuids(types, count), (std::vector<GUID>{kBlockB, kBlockC}));
}

TEST_F(Loaded, ModulesByPathAndIndex)
{
    CvxwPluginModule* alpha = manager->FindModuleByPath(m_AlphaPath);
    CvxwPluginModule* beta = manager->FindModuleByPath(m_BetaPath);
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    EXPECT_NE(alpha, beta);
    tq::wstring shouted;
    for (char16_t c : m_BetaPath)
        shouted.push_back(tq::ToUpper(c));
    EXPECT_EQ(manager->FindModuleByPath(shouted), beta);
    // Loaded in sorted order.
    EXPECT_EQ(manager->GetModuleIndex(alpha), 0);
    EXPECT_EQ(manager->GetModuleIndex(beta), 1);
    EXPECT_EQ(manager->GetModuleFromIndex(1), beta);
    EXPECT_EQ(manager->ResolvePackageGuid(kAlphaPackage), kBetaPackage);
    EXPECT_EQ(manager->ResolvePackageGuid(kBetaPackage), kBetaPackage);
}

}  // namespace
