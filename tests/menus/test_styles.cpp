// Style lookup and creation: climbing to the root, replaced styles and block types that name a
// style, the style element's tree, container, application ID and release, and the failure paths
// (unknown and non-style GUIDs, a cycle of parents, a plug-in object that cannot be made or
// wrapped).
#include <Task/Styles/EStyle.h>
#include <Task/Core/ValidUnknowns.h>

#include "menutest.h"

namespace {

using namespace menutest;

class Styles : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        // The user's part of the installation, under which the framework keeps its user values.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void Release(CvxwEStyle* style) { static_cast<IvxwEStyle7*>(style)->Release(); }
    static tq::wstring G(const GUID& guid) { return tq::GuidToString(guid); }
    static tq::wstring LastRun(const GUID& style)
    {
        return vxwReadUserRegistryString(u"Assistant Applications\\LastRunStyles", G(style), u"");
    }
    static bool Has(const std::vector<std::string>& calls, const std::string& what)
    {
        return std::find(calls.begin(), calls.end(), what) != calls.end();
    }
    // The order in which the plug-in objects were asked to shut down.
    static std::vector<std::string> ShutdownOrder()
    {
        std::vector<std::string> order;
        for (const Call& call : Calls())
            if (call.what == "Shutdown")
                order.push_back(call.object);
        return order;
    }
};

TEST_F(Styles, GetStyleGivesTheTypeOrClimbsToTheRootOrTheHighestRegisteredAncestor)
{
    AddStyle("R", 1);
    AddStyle("C", 2, Type(1));
    AddStyle("G", 3, Type(2));
    AddStyle("O", 4, Type(99));  // its parent is not registered
    Load();
    CvxwPluginManager* manager = Mgr();
    CvxwEStyleInfo* root = Info<CvxwEStyleInfo>(Type(1));
    CvxwEStyleInfo* child = Info<CvxwEStyleInfo>(Type(2));
    CvxwEStyleInfo* orphan = Info<CvxwEStyleInfo>(Type(4));
    ASSERT_TRUE(root && child && orphan);

    EXPECT_EQ(manager->GetStyle(Type(2), false), child);
    EXPECT_EQ(manager->GetStyle(Type(2), true), root);
    EXPECT_EQ(manager->GetStyle(Type(3), true), root);
    EXPECT_EQ(manager->GetStyle(Type(1), true), root);
    EXPECT_EQ(manager->GetStyle(Type(4), false), orphan);
    EXPECT_EQ(manager->GetStyle(Type(4), true), orphan);
    EXPECT_TRUE(Problems().empty());

    // Creation needs every ancestor.
    EXPECT_EQ(manager->CreateStyle(nullptr, Type(4), true), nullptr);
    EXPECT_TRUE(Reported(u"Failed to get Style: " + G(Type(99))));
    EXPECT_EQ(Count("O", "CreateNew()"), 0u);
}

TEST_F(Styles, CreateStyleBuildsTheTreeBelowTheRootWithItsContainerAndReleasesItOnce)
{
    AddStyle("R", 1);
    AddStyle("C", 2, Type(1));
    AddStyle("G", 3, Type(2));
    AddStyle("D", 4, Type(1));
    Load();
    const size_t valid = vxwGetValidUnknownCount();
    const int live = LiveObjects("KitAlpha.vxw");

    // Asked for the child with climbing: the root, for the child's application.
    CvxwEStyle* style = Mgr()->CreateStyle(nullptr, Type(2), true);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->RefCount(), 1u);
    EXPECT_TRUE(IsEqualGUID(style->GetTypeGuid(), Type(1)));
    ASSERT_EQ(style->m_SubStyles.size(), 2u);
    CvxwEStyle* c = style->m_SubStyles[0];
    CvxwEStyle* d = style->m_SubStyles[1];
    EXPECT_TRUE(IsEqualGUID(c->GetTypeGuid(), Type(2)));
    EXPECT_TRUE(IsEqualGUID(d->GetTypeGuid(), Type(4)));
    EXPECT_EQ(c->m_Parent, style);
    ASSERT_EQ(c->m_SubStyles.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(c->m_SubStyles[0]->GetTypeGuid(), Type(3)));
    EXPECT_EQ(vxwGetValidUnknownCount(), valid + 4);

    // The application: the GUID asked for, which the whole tree answers.
    EXPECT_TRUE(IsEqualGUID(style->m_ApplicationID, Type(2)));
    EXPECT_TRUE(IsEqualGUID(style->GetApplicationID(), Type(2)));
    EXPECT_TRUE(IsEqualGUID(c->m_SubStyles[0]->GetApplicationID(), Type(2)));
    EXPECT_EQ(LastRun(Type(1)), G(Type(2)));
    EXPECT_EQ(LastRun(Type(3)), G(Type(3)));

    // Own type or a sub-style's, at any depth.
    const GUID grandchild = Type(3);
    const GUID rootType = Type(1);
    const GUID unknown = Type(9);
    EXPECT_EQ(style->IsOwnType(&grandchild), S_OK);
    EXPECT_EQ(style->IsOwnType(&rootType), S_OK);
    EXPECT_EQ(style->IsOwnType(&unknown), S_FALSE);
    EXPECT_EQ(c->IsOwnType(&rootType), S_FALSE);

    // The plug-in objects: made with an empty context, given the task (none) and then the
    // container, which knows no task.
    EXPECT_EQ(Count("R", "CreateNew()"), 1u);
    const std::vector<std::string> calls = CallsOf("element:R");
    EXPECT_EQ(calls, (std::vector<std::string>{"SetTask(null)", "SetContainer", "container task=null"}));
    EXPECT_TRUE(Has(CallsOf("element:G"), "SetContainer"));
    EXPECT_TRUE(Problems().empty());

    Release(style);
    EXPECT_EQ(ShutdownOrder(), (std::vector<std::string>{"element:G", "element:C", "element:D", "element:R"}));
    EXPECT_EQ(Count("element:R", "released"), 1u);
    EXPECT_EQ(Count("element:G", "released"), 1u);
    EXPECT_EQ(vxwGetValidUnknownCount(), valid);
    EXPECT_EQ(LiveObjects("KitAlpha.vxw"), live);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(Styles, ReplacedStylesAndBlockTypesLeadToTheirStyleAndInitGetsTheGuidAskedFor)
{
    TypeDesc newer;
    newer.tag = "N";
    newer.kind = Kind::Style;
    newer.type = Type(5);
    newer.replacedType = Type(6);
    Register(newer);
    TypeDesc block = Block("B", 7, u"Block", {u""});
    block.style = Type(5);
    Register(block);
    AddBlock("B2", 8, u"Plain", {u""});  // names no style
    Load();
    CvxwPluginManager* manager = Mgr();
    CvxwEBaseInfo* newerInfo = Info(Type(5));
    ASSERT_NE(newerInfo, nullptr);

    EXPECT_EQ(manager->GetStyle(Type(6), false), newerInfo);
    EXPECT_EQ(manager->GetStyle(Type(6), true), newerInfo);
    EXPECT_EQ(manager->GetStyle(Type(7), true), newerInfo);

    CvxwEStyle* replaced = manager->CreateStyle(nullptr, Type(6), true);
    ASSERT_NE(replaced, nullptr);
    EXPECT_TRUE(IsEqualGUID(replaced->GetTypeGuid(), Type(5)));
    EXPECT_TRUE(IsEqualGUID(replaced->m_ApplicationID, Type(6)));
    Release(replaced);

    // Made for a block type: the plug-in object learns the block type as its context.
    CvxwEStyle* forBlock = manager->CreateStyle(nullptr, Type(7), false);
    ASSERT_NE(forBlock, nullptr);
    EXPECT_TRUE(IsEqualGUID(forBlock->GetTypeGuid(), Type(5)));
    EXPECT_TRUE(IsEqualGUID(forBlock->m_ApplicationID, Type(7)));
    EXPECT_EQ(Count("N", "CreateNew(" + U8(G(Type(7))) + ")"), 1u);
    EXPECT_EQ(Count("N", "CreateNew()"), 1u);
    Release(forBlock);

    // A block type without a style has none, and that is no failure.
    EXPECT_EQ(manager->GetStyle(Type(8), true), nullptr);
    EXPECT_EQ(manager->CreateStyle(nullptr, Type(8), true), nullptr);
    EXPECT_TRUE(Problems().empty());
}

// GUIDs that lead to no style: both operations give null with the reports.
struct NoStyle {
    const char* name;
    int type;           // 0: the null GUID
    int notAStyle;      // the GUID reported as not a style, 0 for none
};

class StyleFailures : public Styles, public ::testing::WithParamInterface<NoStyle> {};

TEST_P(StyleFailures, ReportAndGiveNoStyle)
{
    const NoStyle& c = GetParam();
    TypeDesc tool;
    tool.tag = "T";
    tool.kind = Kind::Tool;
    tool.type = Type(10);
    Register(tool);
    AddStyle("P", 11, Type(10));  // its parent is a tool
    AddStyle("X", 12, Type(13));  // X and Y are each other's parent
    AddStyle("Y", 13, Type(12));
    Load();
    const GUID type = c.type ? Type(c.type) : GUID_NULL;

    EXPECT_EQ(Mgr()->GetStyle(type, true), nullptr);
    EXPECT_TRUE(Reported(u"Failed to get Style: " + G(type)));
    if (c.notAStyle) {
        EXPECT_TRUE(Reported(u"Style GUID: " + G(Type(c.notAStyle)) + u" is not a style GUID."));
    }
    Monitor().Clear();
    EXPECT_EQ(Mgr()->CreateStyle(nullptr, type, true), nullptr);
    EXPECT_FALSE(Problems().empty());
    EXPECT_EQ(Count("element:X", "SetContainer") + Count("element:P", "SetContainer"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Guids, StyleFailures,
                         ::testing::Values(NoStyle{"NullGuid", 0, 0}, NoStyle{"Unknown", 42, 0},
                                           NoStyle{"ATool", 10, 10}, NoStyle{"ParentIsATool", 11, 10},
                                           NoStyle{"ParentCycle", 12, 0}),
                         [](const ::testing::TestParamInfo<NoStyle>& info) { return info.param.name; });

TEST_F(Styles, AParentCycleEndsTheSubStyleTreeToo)
{
    AddStyle("X", 12, Type(13));
    AddStyle("Y", 13, Type(12));
    Load();
    const size_t valid = vxwGetValidUnknownCount();
    CvxwEStyle* style = Mgr()->CreateStyle(nullptr, Type(12), false);
    ASSERT_NE(style, nullptr);
    ASSERT_EQ(style->m_SubStyles.size(), 1u);
    EXPECT_TRUE(style->m_SubStyles[0]->m_SubStyles.empty());
    EXPECT_TRUE(Reported(u"Failed to get Style: " + G(Type(12))));
    Release(style);
    EXPECT_EQ(vxwGetValidUnknownCount(), valid);
}

TEST_F(Styles, APlugInObjectThatCannotBeMadeOrWrappedLeavesNothingBehind)
{
    TypeDesc failing;
    failing.tag = "F";
    failing.kind = Kind::Style;
    failing.type = Type(14);
    failing.failing = {"CreateNew"};
    Register(failing);
    TypeDesc unwrappable = failing;
    unwrappable.tag = "Q";
    unwrappable.type = Type(15);
    unwrappable.failing = {"IvxwStyle"};
    Register(unwrappable);
    Load();
    const size_t valid = vxwGetValidUnknownCount();
    const int live = LiveObjects("KitAlpha.vxw");

    EXPECT_EQ(Mgr()->CreateStyle(nullptr, Type(14), true), nullptr);
    EXPECT_EQ(Mgr()->CreateStyle(nullptr, Type(15), true), nullptr);
    // The object without the style interface was made and given back.
    EXPECT_EQ(Count("element:Q", "released"), 1u);
    EXPECT_EQ(vxwGetValidUnknownCount(), valid);
    EXPECT_EQ(LiveObjects("KitAlpha.vxw"), live);

    IvxwEStyle* object = reinterpret_cast<IvxwEStyle*>(1);
    const GUID type = Type(15);
    EXPECT_EQ(Mgr()->CreateStyleObject(&type, &object), E_FAIL);
    EXPECT_EQ(object, nullptr);
}

TEST_F(Styles, AStyleIsAnElementOnTheElementBase)
{
    AddStyle("R", 1);
    TypeDesc baseless = StyleDesc("B", 16, GUID_NULL);
    baseless.failing = {"IvxwBase"};
    Register(baseless);
    Load();
    const size_t valid = vxwGetValidUnknownCount();

    CvxwEStyle* style = Mgr()->CreateStyle(nullptr, Type(1), true);
    ASSERT_NE(style, nullptr);
    // The element base's interfaces and fields.
    IvxwEBase* base = nullptr;
    ASSERT_EQ(static_cast<IvxwEStyle7*>(style)->QueryInterface(IID_IvxwEBase, reinterpret_cast<void**>(&base)), S_OK);
    EXPECT_EQ(static_cast<IvxwEBase*>(static_cast<IvxwEBase5*>(style)), base);
    base->Release();
    CtqComPtr<IvxwDebugInfo> debug;
    ASSERT_EQ(static_cast<IvxwEStyle7*>(style)->QueryInterface(IID_IvxwDebugInfo, reinterpret_cast<void**>(&debug)),
              S_OK);
    BSTR type = nullptr;
    EXPECT_EQ(debug->GetTypeName(&type), S_OK);
    EXPECT_EQ(tq::wstring(type), u"Style");
    SysFreeString(type);
    EXPECT_EQ(style->m_Info, static_cast<CvxwEBaseInfo*>(Info<CvxwEStyleInfo>(Type(1))));
    EXPECT_NE(style->m_PluginBase, nullptr);
    // Its plug-in data lie in their own chunk, inline mode or not.
    for (bool inlineMode : {false, true}) {
        tq::wstring chunk;
        EXPECT_EQ(style->GetPluginDataChunkName(chunk, inlineMode), S_OK);
        EXPECT_EQ(chunk, u"vxwPluginData");
    }
    CtqComPtr<IUnknown> area = static_cast<IUnknown*>(style->GetUnknown());
    EXPECT_EQ(style->GetOwnWorkArea(area), S_OK);
    EXPECT_EQ(area.get(), nullptr);
    debug = nullptr;
    Release(style);
    EXPECT_EQ(vxwGetValidUnknownCount(), valid);

    // A plug-in object without the base interface is refused and given back.
    EXPECT_EQ(Mgr()->CreateStyle(nullptr, Type(16), true), nullptr);
    EXPECT_EQ(Count("element:B", "released"), 1u);
    EXPECT_EQ(vxwGetValidUnknownCount(), valid);
}

TEST_F(Styles, CreateStyleObjectHandsOutTheRootStyleOfTheType)
{
    AddStyle("R", 1);
    AddStyle("C", 2, Type(1));
    Load();
    IvxwPluginManager8* lookup = Mgr();
    const GUID child = Type(2);
    IvxwEStyle* object = nullptr;
    ASSERT_EQ(lookup->CreateStyleObject(&child, &object), S_OK);
    ASSERT_NE(object, nullptr);
    auto* element = static_cast<CvxwEStyle*>(static_cast<IvxwEStyle7*>(object));
    EXPECT_TRUE(IsEqualGUID(element->GetTypeGuid(), Type(1)));
    // The one reference is the caller's.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(Count("element:R", "released"), 1u);
}

}  // namespace
