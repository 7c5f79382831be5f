// The style element's own methods, asked through its framework interface of real styles of the
// kit module: a root R with the sub-styles A (itself with A1) and B, and an unrelated root U.
#include <functional>
#include <string>
#include <vector>

#include <objbase.h>
#include <oleauto.h>

#include <Task/Plugins/EStyleInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>
#include <Task/Core/StaticTables.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwHelpers.h>

#include "kit/fixture.h"
#include "kit/kitstyle.h"

namespace {

using namespace tqkit;

constexpr GUID kPackage = tq::MakeGuid("5A1E0C3B-7D21-4F5E-9B0A-6C2D8E4F1A30");
constexpr GUID kOtherPackage = tq::MakeGuid("5A1E0C3B-7D21-4F5E-9B0A-6C2D8E4F1A31");
constexpr GUID kFirstID = tq::MakeGuid("7B0E9F12-3C45-4D67-8E9F-0A1B2C3D4E01");
constexpr GUID kSecondID = tq::MakeGuid("7B0E9F12-3C45-4D67-8E9F-0A1B2C3D4E02");

// Style types C0000000-...-00000000000n.
constexpr GUID Type(int n)
{
    GUID g = tq::MakeGuid("C0000000-0000-4000-8000-000000000000");
    g.Data4[7] = static_cast<unsigned char>(n);
    return g;
}
constexpr int kRoot = 1, kA = 2, kA1 = 3, kB = 4, kUnrelated = 9;

std::string Utf8(BSTR text)
{
    return text ? tq::ToUtf8(tq::wstring(text, SysStringLen(text))) : std::string("<null>");
}

// A text method's answer, freed.
std::string TextOf(const std::function<HRESULT(BSTR*)>& call, HRESULT* result = nullptr)
{
    BSTR text = nullptr;
    const HRESULT hr = call(&text);
    if (result)
        *result = hr;
    std::string out = Utf8(text);
    SysFreeString(text);
    return out;
}

class StyleOwn : public PluginKitTest {
protected:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        // The user's part of the installation, where a style records the last one run.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);

        PackageDesc package;
        package.id = kPackage;
        package.name = u"Own";
        Scenario scenario;
        scenario.Package(package);
        TypeDesc root = Style("R", kRoot);
        root.text1 = u"root one";
        root.text2 = u"root two";
        root.text3 = u"root three";
        root.styleIDs = {kFirstID, kSecondID};
        root.styleFlagA = true;
        root.styleFlagB = true;
        root.styleFlagC = false;
        root.liveQueryResult = 0x00040207;
        root.smallIcon = 101;
        root.largeIcon = 102;
        TypeDesc a = Style("A", kA, kRoot);
        a.text1 = u"a one";
        scenario.Type(root).Type(a).Type(Style("A1", kA1, kA)).Type(Style("B", kB, kRoot));
        scenario.Type(Style("U", kUnrelated));
        InstallScenario(u"KitAlpha.vxw", scenario);

        m_Root = Make(kRoot);
        ASSERT_NE(m_Root, nullptr);
        ASSERT_EQ(m_Root->m_SubStyles.size(), 2u);
        m_A = m_Root->m_SubStyles[0];
        m_B = m_Root->m_SubStyles[1];
        ASSERT_EQ(m_A->m_SubStyles.size(), 1u);
        m_A1 = m_A->m_SubStyles[0];
        ASSERT_TRUE(IsEqualGUID(m_A1->GetTypeGuid(), Type(kA1)));
        ASSERT_TRUE(IsEqualGUID(m_B->GetTypeGuid(), Type(kB)));
    }
    void TearDown() override
    {
        EXPECT_TRUE(Problems().empty());
        for (CvxwEStyle* style : m_Made)
            Release(style);
        m_Made.clear();
        PluginKitTest::TearDown();
    }

    static TypeDesc Style(const char* tag, int n, int parent = 0)
    {
        TypeDesc desc;
        desc.tag = tag;
        desc.kind = Kind::Style;
        desc.type = Type(n);
        desc.name = tq::FromUtf8(tag);
        desc.parentStyle = parent ? Type(parent) : GUID_NULL;
        desc.smallIcon = 103;
        desc.largeIcon = 103;
        return desc;
    }
    // A root of the type, made for the application (null: the type itself), released at the end.
    CvxwEStyle* Make(int type, int application = 0)
    {
        CvxwEStyle* style = Manager()->CreateStyle(nullptr, Type(application ? application : type), application != 0);
        if (style)
            m_Made.push_back(style);
        return style;
    }
    static IvxwEStyle* E(CvxwEStyle* style) { return style; }
    static void Release(CvxwEStyle* style) { static_cast<IvxwEStyle7*>(style)->Release(); }
    static ULONG Refs(CvxwEStyle* style) { return static_cast<ULONG>(style->RefCount()); }

    std::vector<CvxwEStyle*> m_Made;
    CvxwEStyle* m_Root = nullptr;
    CvxwEStyle* m_A = nullptr;
    CvxwEStyle* m_A1 = nullptr;
    CvxwEStyle* m_B = nullptr;
};

// ---- The tree --------------------------------------------------------------------------

TEST_F(StyleOwn, IsOwnTypeAnswersForTheStyleAndItsDescendantsOnly)
{
    struct Case {
        const char* what;
        CvxwEStyle* style;
        int type;
        HRESULT expected;
    } cases[] = {
        {"the root's own type", m_Root, kRoot, S_OK},
        {"a child's type", m_Root, kB, S_OK},
        {"a grandchild's type", m_Root, kA1, S_OK},
        {"an unrelated type", m_Root, kUnrelated, S_FALSE},
        {"a sibling's type", m_A, kB, S_FALSE},
        {"the parent's type", m_A1, kA, S_FALSE},
    };
    for (const Case& c : cases) {
        const GUID type = Type(c.type);
        EXPECT_EQ(E(c.style)->IsOwnType(&type), c.expected) << c.what;
    }
    EXPECT_EQ(E(m_Root)->IsOwnType(nullptr), E_POINTER);
}

TEST_F(StyleOwn, FindStyleByTypeGivesTheStyleOfTheTypeInTheTreeCounted)
{
    struct Case {
        const char* what;
        CvxwEStyle* asked;
        int type;
        CvxwEStyle* expected;  // null: not found
    } cases[] = {
        {"itself", m_Root, kRoot, m_Root},
        {"a grandchild below the first child", m_Root, kA1, m_A1},
        {"the child after a deeper one", m_Root, kB, m_B},
        {"an unrelated type", m_Root, kUnrelated, nullptr},
        {"a type above the style", m_A, kRoot, nullptr},
        {"a sibling's type", m_A, kB, nullptr},
    };
    for (const Case& c : cases) {
        const GUID type = Type(c.type);
        const ULONG before = c.expected ? Refs(c.expected) : 0;
        IvxwEStyle* found = reinterpret_cast<IvxwEStyle*>(0x1);
        const HRESULT hr = E(c.asked)->FindStyleByType(&type, &found);
        if (c.expected) {
            EXPECT_EQ(hr, S_OK) << c.what;
            EXPECT_EQ(found, E(c.expected)) << c.what;
            EXPECT_EQ(Refs(c.expected), before + 1) << c.what;
            if (found)
                found->Release();
        } else {
            EXPECT_EQ(hr, S_FALSE) << c.what;
            EXPECT_EQ(found, nullptr) << c.what;
        }
    }
}

TEST_F(StyleOwn, GetStyleIndexIsThePreOrderPositionInTheWholeTree)
{
    CvxwEStyle* other = Make(kUnrelated);
    ASSERT_NE(other, nullptr);
    struct Case {
        const char* what;
        CvxwEStyle* asked;
        IvxwEStyle* style;
        HRESULT expected;
        ULONG index;  // when found
    } cases[] = {
        {"the root", m_Root, E(m_Root), S_OK, 0},
        {"the first child", m_Root, E(m_A), S_OK, 1},
        {"the grandchild", m_Root, E(m_A1), S_OK, 2},
        {"the second child", m_Root, E(m_B), S_OK, 3},
        {"asked of a sub-style, the root answers", m_A1, E(m_B), S_OK, 3},
        {"the root asked of a leaf", m_B, E(m_Root), S_OK, 0},
        {"a style of another tree", m_Root, E(other), S_FALSE, 0},
        {"no style", m_A, nullptr, S_FALSE, 0},
    };
    for (const Case& c : cases) {
        ULONG index = 77;
        EXPECT_EQ(E(c.asked)->GetStyleIndex(c.style, &index), c.expected) << c.what;
        EXPECT_EQ(index, c.expected == S_OK ? c.index : 77u) << c.what;
    }
    // Through the IvxwEStyle of a lookup the same position.
    IvxwEStyle* asked = nullptr;
    ASSERT_EQ(static_cast<IvxwEStyle7*>(m_A1)->QueryInterface(IID_IvxwEStyle, reinterpret_cast<void**>(&asked)), S_OK);
    ULONG index = 0;
    EXPECT_EQ(E(m_Root)->GetStyleIndex(asked, &index), S_OK);
    EXPECT_EQ(index, 2u);
    asked->Release();
}

TEST_F(StyleOwn, GetSubStylesHandsOutTheDirectSubStylesCountedInOrder)
{
    const ULONG beforeA = Refs(m_A), beforeB = Refs(m_B), beforeA1 = Refs(m_A1);
    IvxwEStyle** styles = nullptr;
    ULONG count = 9;
    ASSERT_EQ(E(m_Root)->GetSubStyles(&styles, &count), S_OK);
    ASSERT_EQ(count, 2u);
    ASSERT_NE(styles, nullptr);
    EXPECT_EQ(styles[0], E(m_A));
    EXPECT_EQ(styles[1], E(m_B));
    EXPECT_EQ(Refs(m_A), beforeA + 1);
    EXPECT_EQ(Refs(m_B), beforeB + 1);
    EXPECT_EQ(Refs(m_A1), beforeA1);  // not the grandchild
    for (ULONG i = 0; i < count; ++i)
        styles[i]->Release();
    CoTaskMemFree(styles);

    // A leaf: no array.
    styles = reinterpret_cast<IvxwEStyle**>(0x1);
    count = 9;
    EXPECT_EQ(E(m_A1)->GetSubStyles(&styles, &count), S_OK);
    EXPECT_EQ(styles, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(StyleOwn, GetRootStyleGivesTheTopOfTheTreeCounted)
{
    for (CvxwEStyle* style : {m_Root, m_A, m_A1, m_B}) {
        const ULONG before = Refs(m_Root);
        IvxwEStyle* root = nullptr;
        ASSERT_EQ(E(style)->GetRootStyle(&root), S_OK);
        EXPECT_EQ(root, E(m_Root));
        EXPECT_EQ(Refs(m_Root), before + 1);
        root->Release();
    }
}

// ---- The type, the application and the descriptor's answers -------------------------------

TEST_F(StyleOwn, TheTypeAndTheEffectiveApplicationID)
{
    GUID type = GUID_NULL;
    EXPECT_EQ(E(m_A1)->GetStyleType(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type, Type(kA1)));

    // A root made for a sub-style's type: the whole tree answers with that type, on both slots.
    CvxwEStyle* forA = Make(kRoot, kA);
    ASSERT_NE(forA, nullptr);
    ASSERT_TRUE(IsEqualGUID(forA->GetTypeGuid(), Type(kRoot)));
    CvxwEStyle* grandchild = forA->m_SubStyles[0]->m_SubStyles[0];
    for (CvxwEStyle* style : {forA, grandchild}) {
        GUID id = GUID_NULL, again = GUID_NULL;
        EXPECT_EQ(E(style)->GetApplicationID(&id), S_OK);
        EXPECT_EQ(E(style)->GetApplicationIDAgain(&again), S_OK);
        EXPECT_TRUE(IsEqualGUID(id, Type(kA)));
        EXPECT_TRUE(IsEqualGUID(again, Type(kA)));
    }
    // A root made for itself answers its type.
    GUID id = GUID_NULL;
    EXPECT_EQ(E(m_B)->GetApplicationID(&id), S_OK);
    EXPECT_TRUE(IsEqualGUID(id, Type(kRoot)));
}

TEST_F(StyleOwn, TheInfoTextsIdentifierAndFlagsAreTheDescriptorsAnswers)
{
    IvxwEStyle* root = E(m_Root);
    IvxwEStyle* a = E(m_A);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(TextOf([&](BSTR* t) { return root->GetDisplayName(t); }, &hr), "R");
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(TextOf([&](BSTR* t) { return root->GetText1(t); }, &hr), "root one");
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(TextOf([&](BSTR* t) { return root->GetText2(t); }, &hr), "root two");
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(TextOf([&](BSTR* t) { return root->GetText3(t); }, &hr), "root three");
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(TextOf([&](BSTR* t) { return a->GetDisplayName(t); }), "A");

    GUID id = GUID_NULL;
    EXPECT_EQ(root->GetStyleID(&id), S_OK);
    EXPECT_TRUE(IsEqualGUID(id, kFirstID));
    id = kSecondID;
    EXPECT_EQ(E(m_B)->GetStyleID(&id), S_OK);  // none registered
    EXPECT_TRUE(IsEqualGUID(id, GUID_NULL));

    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
    } cases[] = {
        {"flag A set", [&] { return root->QueryStyleFlagA(); }, S_OK},
        {"flag A clear", [&] { return a->QueryStyleFlagA(); }, S_FALSE},
        {"flag B set", [&] { return root->UsesDataIdentity(); }, S_OK},
        {"flag B clear", [&] { return a->UsesDataIdentity(); }, S_FALSE},
        {"flag C clear", [&] { return root->QueryStyleFlagC(); }, S_FALSE},
        {"flag C set", [&] { return a->QueryStyleFlagC(); }, S_OK},
        {"the live question, passed to the registration object", [&] { return root->LiveQuery(nullptr); }, 0x00040207},
        {"no create-new pages", [&] { return root->HasCreateNewPages(); }, S_FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
}

TEST_F(StyleOwn, ARootMadeForASubStyleTypeKeepsItsOwnTextsWhenTheSubStyleDoesNotTitleTheApplication)
{
    // The kit's style objects give no title answer of 0, so the answering sub-style's texts are
    // not taken.
    CvxwEStyle* forA = Make(kRoot, kA);
    ASSERT_NE(forA, nullptr);
    ASSERT_EQ(forA->FindSubStyleForApplication(), forA->m_SubStyles[0]);
    EXPECT_EQ(TextOf([&](BSTR* t) { return E(forA)->GetDisplayName(t); }), "R");
    EXPECT_EQ(TextOf([&](BSTR* t) { return E(forA)->GetText1(t); }), "root one");
}

TEST_F(StyleOwn, ARootMadeForASubStyleTypeTakesItsTextsWhenTheSubStyleTitlesTheApplication)
{
    CvxwEStyle* forA = Make(kRoot, kA);
    ASSERT_NE(forA, nullptr);
    CvxwEStyle* a = forA->m_SubStyles[0];
    CtqComPtr<IvxwKitStyleControl> control;
    ASSERT_EQ(static_cast<IvxwEStyle7*>(a)->QueryInterface(IID_IvxwKitStyleControl, reinterpret_cast<void**>(&control)),
              S_OK);
    if (control->SetAnswer("QueryTitle", S_OK) == E_INVALIDARG)
        GTEST_SKIP() << "the kit's styles cannot be told to title the application";
    EXPECT_EQ(TextOf([&](BSTR* t) { return E(forA)->GetDisplayName(t); }), "A");
    EXPECT_EQ(TextOf([&](BSTR* t) { return E(forA)->GetText1(t); }), "a one");
    // The third and fourth texts stay the root's own.
    EXPECT_EQ(TextOf([&](BSTR* t) { return E(forA)->GetText2(t); }), "root two");
    // A root made for itself is not answered for by the sub-style.
    EXPECT_EQ(TextOf([&](BSTR* t) { return E(m_Root)->GetDisplayName(t); }), "R");
}

TEST_F(StyleOwn, TheIconsAreTheDescriptorsFirstAndSecond)
{
    CvxwEStyleInfo* info = m_Root->m_TypeInfo.get();
    HICON large = nullptr, small = nullptr, infoLarge = nullptr, infoSmall = nullptr;
    ASSERT_EQ(static_cast<IvxwStyleInfo*>(info)->GetLargeIcon(&infoLarge), S_OK);
    ASSERT_EQ(static_cast<IvxwStyleInfo*>(info)->GetSmallIcon(&infoSmall), S_OK);
    EXPECT_EQ(E(m_Root)->GetLargeIcon(&large), S_OK);
    EXPECT_EQ(E(m_Root)->GetSmallIcon(&small), S_OK);
    EXPECT_NE(large, nullptr);
    EXPECT_NE(small, nullptr);
    EXPECT_NE(large, small);
    EXPECT_EQ(large, infoLarge);
    EXPECT_EQ(small, infoSmall);
}

TEST_F(StyleOwn, GetPackageInfoGivesThePackageOfTheStylesType)
{
    CvxwPackageInfo* record = Manager()->GetPackageInfo(kPackage);
    ASSERT_NE(record, nullptr);
    IvxwPackageInfo* expected = record;
    IvxwPackageInfo* info = nullptr;
    ASSERT_EQ(E(m_A1)->GetPackageInfo(&info), S_OK);
    EXPECT_EQ(info, expected);
    if (info)
        info->Release();

    // A type whose package is not known: null.
    m_A1->m_TypeInfo->m_Package = kOtherPackage;
    info = reinterpret_cast<IvxwPackageInfo*>(0x1);
    EXPECT_EQ(E(m_A1)->GetPackageInfo(&info), S_OK);
    EXPECT_EQ(info, nullptr);
    m_A1->m_TypeInfo->m_Package = kPackage;
}

TEST_F(StyleOwn, TheFormatNamesArePerTypeAndAgreeWithTheRegisteredFormats)
{
    const tq::wstring type = tqStringFromGuid(Type(kRoot));
    CvxwEStyle* second = Make(kRoot);
    ASSERT_NE(second, nullptr);
    using Method = HRESULT (STDMETHODCALLTYPE IvxwEStyle::*)(BSTR*);
    const struct {
        Method method;
        const char16_t* base;
        size_t order;
    } names[] = {
        {&IvxwEStyle::GetBlockFormatName, g_BlockFormatName, 0},
        {&IvxwEStyle::GetDataFormatName, g_DataFormatName, 1},
        {&IvxwEStyle::GetDataArrayFormatName, g_DataArrayFormatName, 2},
        {&IvxwEStyle::GetCommandFormatName, g_CmdFormatName, 3},
    };
    const std::vector<CvxwEStyle::ClipboardFormat> formats = m_Root->GetClipboardFormats();
    ASSERT_EQ(formats.size(), 4u);
    for (const auto& n : names) {
        IvxwEStyle* root = E(m_Root);
        IvxwEStyle* other = E(second);
        IvxwEStyle* child = E(m_A);
        const std::string expected = tq::ToUtf8(tq::wstring(n.base) + type);
        EXPECT_EQ(TextOf([&](BSTR* t) { return (root->*n.method)(t); }), expected);
        EXPECT_EQ(TextOf([&](BSTR* t) { return (other->*n.method)(t); }), expected) << "two styles of one type";
        EXPECT_EQ(tq::ToUtf8(formats[n.order].name), expected);
        EXPECT_NE(TextOf([&](BSTR* t) { return (child->*n.method)(t); }), expected) << "another type";
        EXPECT_EQ(RegisterClipboardFormatW(tq::FromUtf8(expected).c_str()), formats[n.order].format);
    }
}

TEST_F(StyleOwn, GetViewGivesThePlugInsRefusalAndLeavesTheOutParameter)
{
    // The kit's style objects make no views of their own.
    IvxwStyleView* view = reinterpret_cast<IvxwStyleView*>(0x1);
    EXPECT_EQ(E(m_Root)->GetView(0, &view), E_NOTIMPL);
    EXPECT_EQ(view, reinterpret_cast<IvxwStyleView*>(0x1));
    EXPECT_TRUE(m_Root->m_Views.empty());
}

// ---- Null out-parameters -----------------------------------------------------------------

TEST_F(StyleOwn, ANullOutParameterGivesEPointerAndNothingIsWritten)
{
    IvxwEStyle* s = E(m_Root);
    const GUID type = Type(kA);
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
    } cases[] = {
        {"GetStyleType", [&] { return s->GetStyleType(nullptr); }},
        {"GetDisplayName", [&] { return s->GetDisplayName(nullptr); }},
        {"GetLargeIcon", [&] { return s->GetLargeIcon(nullptr); }},
        {"GetSmallIcon", [&] { return s->GetSmallIcon(nullptr); }},
        {"GetText1", [&] { return s->GetText1(nullptr); }},
        {"GetBlockFormatName", [&] { return s->GetBlockFormatName(nullptr); }},
        {"GetDataFormatName", [&] { return s->GetDataFormatName(nullptr); }},
        {"GetDataArrayFormatName", [&] { return s->GetDataArrayFormatName(nullptr); }},
        {"GetStyleID", [&] { return s->GetStyleID(nullptr); }},
        {"GetText2", [&] { return s->GetText2(nullptr); }},
        {"GetText3", [&] { return s->GetText3(nullptr); }},
        {"GetPackageInfo", [&] { return s->GetPackageInfo(nullptr); }},
        {"FindStyleByType without a result", [&] { return s->FindStyleByType(&type, nullptr); }},
        {"GetRootStyle", [&] { return s->GetRootStyle(nullptr); }},
        {"GetStyleIndex", [&] { return s->GetStyleIndex(s, nullptr); }},
        {"GetApplicationID", [&] { return s->GetApplicationID(nullptr); }},
        {"GetApplicationIDAgain", [&] { return s->GetApplicationIDAgain(nullptr); }},
        {"GetView", [&] { return s->GetView(0, nullptr); }},
        {"GetCommandFormatName", [&] { return s->GetCommandFormatName(nullptr); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), E_POINTER) << c.what;

    // Two outs, one of them null: the other is left as it was.
    IvxwEStyle** styles = reinterpret_cast<IvxwEStyle**>(0x1);
    ULONG count = 5;
    EXPECT_EQ(s->GetSubStyles(nullptr, &count), E_POINTER);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(s->GetSubStyles(&styles, nullptr), E_POINTER);
    EXPECT_EQ(styles, reinterpret_cast<IvxwEStyle**>(0x1));
    IvxwEStyle* found = reinterpret_cast<IvxwEStyle*>(0x1);
    EXPECT_EQ(s->FindStyleByType(nullptr, &found), E_POINTER);
    EXPECT_EQ(found, reinterpret_cast<IvxwEStyle*>(0x1));
}

// ---- Identities ----------------------------------------------------------------------------

TEST_F(StyleOwn, EveryVersionOfTheFrameworkChainIsTheOneTable)
{
    const GUID* iids[] = {&IID_IvxwEStyle,  &IID_IvxwEStyle2, &IID_IvxwEStyle3, &IID_IvxwEStyle4,
                          &IID_IvxwEStyle5, &IID_IvxwEStyle6, &IID_IvxwEStyle7};
    IvxwEStyle7* own = m_A;
    for (const GUID* iid : iids) {
        void* answer = nullptr;
        ASSERT_EQ(own->QueryInterface(*iid, &answer), S_OK) << tq::ToUtf8(tq::GuidToString(*iid));
        EXPECT_EQ(answer, static_cast<void*>(own));
        ULONG index = 0;
        EXPECT_EQ(static_cast<IvxwEStyle*>(answer)->GetStyleIndex(static_cast<IvxwEStyle*>(answer), &index), S_OK);
        EXPECT_EQ(index, 1u);
        own->Release();
    }
}

}  // namespace
