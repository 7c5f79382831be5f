// The lookup interface's descriptor arrays (by kind, blocks filtered by a style), the subclass
// questions and the user options.
#include "lookuptest.h"

namespace {

using namespace lookuptest;

constexpr GUID kPackage = tq::MakeGuid("30000000-3333-4000-8000-000000000001");
constexpr GUID kShownAs = tq::MakeGuid("30000000-3333-4000-8000-000000000002");
constexpr GUID kOrphanPackage = tq::MakeGuid("30000000-3333-4000-8000-000000000003");
constexpr GUID kBlockA = tq::MakeGuid("31000000-3333-4000-8000-00000000000A");
constexpr GUID kBlockB = tq::MakeGuid("31000000-3333-4000-8000-00000000000B");
constexpr GUID kBlockC = tq::MakeGuid("31000000-3333-4000-8000-00000000000C");
constexpr GUID kBlockD = tq::MakeGuid("31000000-3333-4000-8000-00000000000D");
constexpr GUID kTool = tq::MakeGuid("32000000-3333-4000-8000-000000000001");
constexpr GUID kStyle = tq::MakeGuid("33000000-3333-4000-8000-000000000001");
constexpr GUID kData = tq::MakeGuid("34000000-3333-4000-8000-000000000001");
constexpr GUID kSession = tq::MakeGuid("35000000-3333-4000-8000-000000000001");

class Arrays : public LookupTest {
public:
    void SetUp() override
    {
        LookupTest::SetUp();
        // kPackage is shown to styles as kShownAs; the block kinds are interleaved with the others
        // to show that each array keeps its own kind, in ID order.
        AddPackage(kShownAs, kShownAs, {5, 0, 0});
        AddPackage(kPackage, kShownAs, {2, 1, 0});
        Add<CvxwEBlockInfo>(Desc(Kind::Block, kBlockB, "B", {1, 2, 3}), kPackage);
        Add<CvxwEToolInfo>(Desc(Kind::Tool, kTool, "tool"), kPackage);
        Add<CvxwEBlockInfo>(Desc(Kind::Block, kBlockA, "A", {4, 0, 0}));
        Add<CvxwEStyleInfo>(Desc(Kind::Style, kStyle, "style"));
        Add<CvxwEDataInfo>(Desc(Kind::DataType, kData, "data"));
        Add<CvxwEBlockInfo>(Desc(Kind::Block, kBlockC, "C"), kPackage);
        Add<CvxwESessionItemInfo>(Desc(Kind::SessionItem, kSession, "session"));
        Add<CvxwEBlockInfo>(Desc(Kind::Block, kBlockD, "D"), kOrphanPackage);  // no package descriptor
        Index();
    }

    std::vector<GUID> Blocks(IvxwEStyle* style)
    {
        IvxwBlockInfo** infos = nullptr;
        ULONG count = 0;
        EXPECT_EQ(static_cast<IvxwPluginManager8*>(manager)->GetBlockInfos3(style, 0, 0, &infos, &count), S_OK);
        return TakeTypes(infos, count);
    }

    IvxwPluginManager8* Lookup() { return manager; }
};

TEST_F(Arrays, EachKindInIDOrder)
{
    IvxwPluginManager8* lookup = Lookup();
    EXPECT_EQ(Blocks(nullptr), (std::vector<GUID>{kBlockB, kBlockA, kBlockC, kBlockD}));

    IvxwBlockInfo** blocks = nullptr;
    ULONG count = 0;
    ASSERT_EQ(lookup->GetBlockInfos(nullptr, &blocks, &count), S_OK);
    EXPECT_EQ(TakeTypes(blocks, count), (std::vector<GUID>{kBlockB, kBlockA, kBlockC, kBlockD}));
    ASSERT_EQ(lookup->GetBlockInfos2(nullptr, 7, &blocks, &count), S_OK);
    EXPECT_EQ(count, 4u);
    TakeTypes(blocks, count);

    IvxwToolInfo** tools = nullptr;
    ASSERT_EQ(lookup->GetToolInfos(nullptr, &tools, &count), S_OK);
    EXPECT_EQ(TakeTypes(tools, count), std::vector<GUID>{kTool});
    IvxwStyleInfo** styles = nullptr;
    ASSERT_EQ(lookup->GetStyleInfos(&styles, &count), S_OK);
    EXPECT_EQ(TakeTypes(styles, count), std::vector<GUID>{kStyle});
    ASSERT_EQ(lookup->GetStyleInfos2(0, &styles, &count), S_OK);
    EXPECT_EQ(TakeTypes(styles, count), std::vector<GUID>{kStyle});
    IvxwDataInfo** data = nullptr;
    ASSERT_EQ(lookup->GetDataInfos(&data, &count), S_OK);
    EXPECT_EQ(TakeTypes(data, count), std::vector<GUID>{kData});
    IvxwSessionItemInfo** items = nullptr;
    ASSERT_EQ(lookup->GetSessionItemInfos(&items, &count), S_OK);
    EXPECT_EQ(TakeTypes(items, count), std::vector<GUID>{kSession});
}

TEST_F(Arrays, ArrayElementsAreTheKindsInterfacesWithAReferenceEach)
{
    IvxwToolInfo** tools = nullptr;
    ULONG count = 0;
    ASSERT_EQ(Lookup()->GetToolInfos2(nullptr, 0, &tools, &count), S_OK);
    ASSERT_EQ(count, 1u);
    CvxwEBaseInfo* tool = manager->GetInfo(1);
    IvxwToolInfo* expected = nullptr;
    ASSERT_EQ(Base(tool)->QueryInterface(IID_IvxwToolInfo, reinterpret_cast<void**>(&expected)), S_OK);
    EXPECT_EQ(tools[0], expected);
    expected->Release();
    // The array's reference is the caller's: released, the descriptor lives on in the list.
    tools[0]->Release();
    CoTaskMemFree(tools);
    GUID type = GUID_NULL;
    EXPECT_EQ(Base(manager->GetInfo(1))->GetType(&type), S_OK);
    EXPECT_EQ(type, kTool);
}

TEST_F(Arrays, AStyleKeepsTheBlocksItAcceptsByPackageAndType)
{
    TestStyle style;
    style.packages = {kShownAs};
    style.types = {kBlockB, kBlockD};
    style.failing = {kBlockC};
    // A: default package refused; B: accepted; C: type question fails; D: package unknown.
    EXPECT_EQ(Blocks(style.Element()), std::vector<GUID>{kBlockB});
    // The questions name the package as styles see it, with the declaring package's version.
    const std::string shown = Text(kShownAs);
    EXPECT_EQ(style.asked, (std::vector<std::string>{
                               "package " + shown + " 2.1.0",
                               "type " + shown + " 2.1.0 " + Text(kBlockB) + " 1.2.3",
                               "package " + Text(GUID_vxwDefaultPackage) + " 1.0.0",
                               "package " + shown + " 2.1.0",
                               "type " + shown + " 2.1.0 " + Text(kBlockC) + " 1.0.0",
                           }));
    EXPECT_EQ(style.refs, 0u);

    // Accepting the default package too lets A through as well.
    style.packages.insert(GUID_vxwDefaultPackage);
    style.types.insert(kBlockA);
    EXPECT_EQ(Blocks(style.Element()), (std::vector<GUID>{kBlockB, kBlockA}));
}

TEST_F(Arrays, AStyleThatCannotBeAskedAcceptsNoBlock)
{
    TestStyle style;
    style.answersQuestions = false;
    style.packages = {kShownAs, GUID_vxwDefaultPackage};
    style.types = {kBlockA, kBlockB, kBlockC};
    EXPECT_TRUE(Blocks(style.Element()).empty());
}

TEST_F(Arrays, ToolsAreListedWhateverTheStyle)
{
    TestStyle style;  // accepts nothing
    IvxwToolInfo** tools = nullptr;
    ULONG count = 0;
    ASSERT_EQ(Lookup()->GetToolInfos2(style.Element(), 0, &tools, &count), S_OK);
    EXPECT_EQ(TakeTypes(tools, count), std::vector<GUID>{kTool});
}

TEST_F(Arrays, NothingToListIsANullArrayAndNullPointersWriteNothing)
{
    TestStyle style;
    IvxwBlockInfo** blocks = reinterpret_cast<IvxwBlockInfo**>(&style);
    ULONG count = 9;
    ASSERT_EQ(Lookup()->GetBlockInfos3(style.Element(), 0, 0, &blocks, &count), S_OK);
    EXPECT_EQ(blocks, nullptr);
    EXPECT_EQ(count, 0u);

    blocks = reinterpret_cast<IvxwBlockInfo**>(&style);
    count = 9;
    EXPECT_EQ(Lookup()->GetBlockInfos3(nullptr, 0, 0, &blocks, nullptr), E_POINTER);
    EXPECT_EQ(blocks, reinterpret_cast<IvxwBlockInfo**>(&style));
    EXPECT_EQ(Lookup()->GetBlockInfos3(nullptr, 0, 0, nullptr, &count), E_POINTER);
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(Lookup()->GetSessionItemInfos(nullptr, &count), E_POINTER);
    EXPECT_EQ(Lookup()->GetDataInfos2(0, nullptr, &count), E_POINTER);
    EXPECT_EQ(count, 9u);
}

TEST_F(LookupTest, AnEmptyManagerListsNothing)
{
    IvxwPluginManager8* lookup = manager;
    IvxwStyleInfo** styles = reinterpret_cast<IvxwStyleInfo**>(manager);
    ULONG count = 5;
    ASSERT_EQ(lookup->GetStyleInfos2(0, &styles, &count), S_OK);
    EXPECT_EQ(styles, nullptr);
    EXPECT_EQ(count, 0u);
    IvxwBlockInfo** blocks = reinterpret_cast<IvxwBlockInfo**>(manager);
    count = 5;
    ASSERT_EQ(lookup->GetBlockInfos3(nullptr, 0, 0, &blocks, &count), S_OK);
    EXPECT_EQ(blocks, nullptr);
    EXPECT_EQ(count, 0u);
}

// ---------------------------------------------------------------------------------------------
// Subclass questions

constexpr GUID kRoot = tq::MakeGuid("40000000-4444-4000-8000-000000000000");
constexpr GUID kMiddle = tq::MakeGuid("40000000-4444-4000-8000-000000000001");
constexpr GUID kLeaf1 = tq::MakeGuid("40000000-4444-4000-8000-000000000011");
constexpr GUID kLeaf2 = tq::MakeGuid("40000000-4444-4000-8000-000000000012");
constexpr GUID kLeaf3 = tq::MakeGuid("40000000-4444-4000-8000-000000000013");
constexpr GUID kLone = tq::MakeGuid("40000000-4444-4000-8000-0000000000AA");
constexpr GUID kEmpty = tq::MakeGuid("40000000-4444-4000-8000-0000000000EE");
constexpr GUID kAny = tq::MakeGuid("40000000-4444-4000-8000-0000000000F0");
constexpr GUID kCycleA = tq::MakeGuid("40000000-4444-4000-8000-0000000000C1");
constexpr GUID kCycleB = tq::MakeGuid("40000000-4444-4000-8000-0000000000C2");

class Subclasses : public LookupTest {
public:
    void SetUp() override
    {
        LookupTest::SetUp();
        // Root -> {Leaf3, Middle, Leaf1 again}; Middle -> {Leaf1, Leaf2}; Empty -> {};
        // Any -> {null}; a cycle CycleA -> CycleB -> {CycleA, Leaf2}.
        auto& map = manager->m_SubclassMap;
        map[kRoot] = {kLeaf3, kMiddle, kLeaf1};
        map[kMiddle] = {kLeaf1, kLeaf2};
        map[kEmpty] = {};
        map[kAny] = {GUID_NULL};
        map[kCycleA] = {kCycleB};
        map[kCycleB] = {kCycleA, kLeaf2};
    }

    std::vector<GUID> Leaves(const GUID& type)
    {
        GUID* types = nullptr;
        ULONG count = 0;
        EXPECT_EQ(static_cast<IvxwPluginManager8*>(manager)->GetLeafSubclasses(&type, &types, &count), S_OK);
        return TakeGuids(types, count);
    }
    std::vector<GUID> Common(const GUID& a, const GUID& b)
    {
        GUID* types = reinterpret_cast<GUID*>(this);
        ULONG count = 9;
        EXPECT_EQ(static_cast<IvxwPluginManager8*>(manager)->GetCommonSubclasses(&a, &b, &types, &count), S_OK);
        EXPECT_EQ(types == nullptr, count == 0);
        return TakeGuids(types, count);
    }
};

TEST_F(Subclasses, LeafSetsInGuidOrder)
{
    EXPECT_EQ(Leaves(kRoot), (std::vector<GUID>{kLeaf1, kLeaf2, kLeaf3}));
    EXPECT_EQ(Leaves(kLone), std::vector<GUID>{kLone});
    EXPECT_TRUE(Leaves(kEmpty).empty());
    // A cycle ends the walk; its leaves are what lies off the cycle.
    EXPECT_EQ(Leaves(kCycleA), std::vector<GUID>{kLeaf2});
}

TEST_F(Subclasses, IsSubclassOfAsksTheLeafSetOfTheBase)
{
    struct Case {
        GUID type;
        GUID base;
        HRESULT expected;
    };
    const Case cases[] = {
        {kLeaf1, kRoot, S_OK},     {kLeaf2, kMiddle, S_OK},   {kMiddle, kRoot, S_FALSE},  // not a leaf
        {kLone, kLone, S_OK},      {kRoot, kRoot, S_FALSE},   {kLeaf1, kLone, S_FALSE},
        {kRoot, GUID_NULL, S_OK},  {kLone, kAny, S_OK},       {kLone, kEmpty, S_FALSE},
        {kLeaf2, kCycleB, S_OK},   {kCycleA, kCycleB, S_FALSE},
    };
    IvxwPluginManager8* lookup = manager;
    for (const Case& c : cases)
        EXPECT_EQ(lookup->IsSubclassOf(&c.type, &c.base), c.expected) << Text(c.type) << " of " << Text(c.base);
    EXPECT_EQ(lookup->IsSubclassOf(nullptr, &kRoot), E_POINTER);
    EXPECT_EQ(lookup->IsSubclassOf(&kRoot, nullptr), E_POINTER);
}

TEST_F(Subclasses, CommonSubclassesAreTheSharedLeaves)
{
    EXPECT_EQ(Common(kRoot, kMiddle), (std::vector<GUID>{kLeaf1, kLeaf2}));
    EXPECT_EQ(Common(kRoot, kCycleA), std::vector<GUID>{kLeaf2});
    EXPECT_EQ(Common(kLeaf3, kRoot), std::vector<GUID>{kLeaf3});
    EXPECT_TRUE(Common(kLone, kRoot).empty());
    EXPECT_TRUE(Common(kEmpty, kEmpty).empty());

    GUID* types = reinterpret_cast<GUID*>(this);
    ULONG count = 9;
    IvxwPluginManager8* lookup = manager;
    EXPECT_EQ(lookup->GetCommonSubclasses(&kRoot, nullptr, &types, &count), E_POINTER);
    EXPECT_EQ(lookup->GetCommonSubclasses(&kRoot, &kRoot, nullptr, &count), E_POINTER);
    EXPECT_EQ(lookup->GetLeafSubclasses(nullptr, &types, &count), E_POINTER);
    EXPECT_EQ(types, reinterpret_cast<GUID*>(this));
    EXPECT_EQ(count, 9u);
}

// ---------------------------------------------------------------------------------------------
// User options

// The options outlive the manager, which the fixture destroys after a test.
class UserOptions : public LookupTest {
public:
    TestOption b{u"b", 1};
    TestOption a{u"a", 2};
    TestOption bAgain{u"b", 3};
    TestOption unnamed{nullptr, 4};
    TestOption capital{u"Z", 5};
};

TEST_F(UserOptions, TheFirstOfANameIsKeptAndTheyAreListedInNameOrder)
{
    IvxwUserOption* first[] = {&b, &a};
    IvxwUserOption* second[] = {&bAgain, nullptr, &unnamed, &capital};
    IvxwPluginManager8* lookup = manager;
    EXPECT_EQ(lookup->RegisterUserOptions(first, 2), S_OK);
    EXPECT_EQ(lookup->RegisterUserOptions(second, 4), S_OK);
    EXPECT_EQ(lookup->RegisterUserOptions(nullptr, 0), S_OK);
    EXPECT_EQ(lookup->RegisterUserOptions(nullptr, 1), E_POINTER);
    EXPECT_EQ(bAgain.nameAsked, 1);
    EXPECT_EQ(bAgain.refs, 0u);  // not kept
    EXPECT_EQ(b.refs, 1u);       // the manager's reference

    IvxwUserOption** options = nullptr;
    ULONG count = 0;
    ASSERT_EQ(lookup->GetUserOptions(&options, &count), S_OK);
    // Code-unit order: the empty name, then "Z" before the small letters.
    std::vector<uint64_t> tags;
    for (ULONG i = 0; i < count; ++i) {
        uint64_t tag = 0;
        options[i]->GetTag(&tag);
        tags.push_back(tag);
        options[i]->Release();
    }
    CoTaskMemFree(options);
    EXPECT_EQ(tags, (std::vector<uint64_t>{4, 5, 2, 1}));

    EXPECT_EQ(lookup->GetUserOptions(nullptr, &count), E_POINTER);
    EXPECT_EQ(lookup->GetUserOptions(&options, nullptr), E_POINTER);

    // The manager lets go of its options when it goes.
    CvxwPluginManager::DestroyManager();
    EXPECT_EQ(b.refs, 0u);
    EXPECT_EQ(capital.refs, 0u);
}

TEST_F(LookupTest, NoUserOptionsIsANullArray)
{
    IvxwUserOption** options = reinterpret_cast<IvxwUserOption**>(manager);
    ULONG count = 3;
    ASSERT_EQ(static_cast<IvxwPluginManager8*>(manager)->GetUserOptions(&options, &count), S_OK);
    EXPECT_EQ(options, nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace
