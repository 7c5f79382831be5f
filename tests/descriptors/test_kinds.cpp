// The kinds of descriptors: what each copies from its registration object and how it answers.
#include "descriptortest.h"

namespace {

using namespace descriptortest;

class Kinds : public DescriptorTest {};

// Takes over what a list getter returned: the texts go through Str, and the array itself came from
// the COM task allocator and is freed here.
std::vector<std::string> Texts(BSTR* texts, ULONG count)
{
    std::vector<std::string> out;
    for (ULONG i = 0; i < count; ++i)
        out.push_back(Str(texts[i]));
    CoTaskMemFree(texts);
    return out;
}

std::vector<std::string> U8s(const std::vector<tq::wstring>& texts)
{
    std::vector<std::string> out;
    for (const tq::wstring& t : texts)
        out.push_back(U8(t));
    return out;
}

// ---- Blocks ---------------------------------------------------------------------------------

TEST_F(Kinds, ABlockShowsItsNameUnderEachFolderAndDisplaysItWithoutTheWeight)
{
    TypeDesc desc;
    desc.tag = "block";
    desc.type = kTypeA;
    desc.menuFolders = {u"Analysis", u"Tools/Math"};
    desc.untranslatedFolders = {u"Analyse", u"Werkzeuge/Mathe"};
    // The weight in brackets belongs to the stored name and to the menu paths; the name shown to
    // the user is cut in front of it.
    desc.name = u"Fit [w:0.75]";
    desc.description = u"Fits a curve";
    desc.inputType = kTypeB;
    // One type is listed twice, to show that the copy drops duplicates: three entries give a count
    // of 2 below.
    desc.acceptedTypes = {kTypeC, kTypeB, kTypeC};
    desc.style = kTypeC;
    desc.updatesOutputUse = true;
    desc.blockFlag6 = false;
    desc.inPalette = false;
    auto info = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    // One path for each folder, built as folder, slash and full name.
    EXPECT_EQ(U8s(info->m_MenuPaths), (std::vector<std::string>{"Analysis/Fit [w:0.75]", "Tools/Math/Fit [w:0.75]"}));
    EXPECT_EQ(U8(info->GetDisplayName()), "Fit ");  // the blank before the weight stays
    CtqComPtr<IvxwBlockInfo6> block = As<IvxwBlockInfo6>(info.p);
    BSTR text = nullptr;
    EXPECT_EQ(block->GetName(&text), S_OK);
    EXPECT_EQ(Str(text), "Fit ");
    // The older call knows a single folder and gets the first one of the list.
    EXPECT_EQ(block->GetMenuFolder(&text), S_OK);
    EXPECT_EQ(Str(text), "Analysis");
    block->GetDescription(&text);
    EXPECT_EQ(Str(text), "Fits a curve");
    BSTR* folders = nullptr;
    ULONG count = 0;
    EXPECT_EQ(block->GetMenuFolders(&folders, &count), S_OK);
    EXPECT_EQ(Texts(folders, count), (std::vector<std::string>{"Analysis", "Tools/Math"}));
    EXPECT_EQ(block->GetUntranslatedMenuFolders(&folders, &count), S_OK);
    EXPECT_EQ(Texts(folders, count), (std::vector<std::string>{"Analyse", "Werkzeuge/Mathe"}));
    GUID* types = nullptr;
    EXPECT_EQ(block->GetAcceptedTypes(&types, &count), S_OK);
    ASSERT_EQ(count, 2u);  // a set, in GUID order
    EXPECT_EQ(types[0], kTypeB);
    EXPECT_EQ(types[1], kTypeC);
    // The caller owns the returned array.
    CoTaskMemFree(types);
    GUID guid = GUID_NULL;
    block->GetInputType(&guid);
    EXPECT_EQ(guid, kTypeB);
    block->GetStyle(&guid);
    EXPECT_EQ(guid, kTypeC);
    // A yes is S_OK and a no is S_FALSE. Both are success codes, so SUCCEEDED would not tell them
    // apart.
    EXPECT_EQ(block->QueryInPalette(), S_FALSE);
    EXPECT_EQ(block->QueryUpdatesOutputUse(), S_OK);
    EXPECT_EQ(block->QueryBlockFlag6(), S_FALSE);
    // Flags B and C are not set above, so these two lines check the default answers.
    EXPECT_EQ(block->QueryBlockFlagB(), S_FALSE);
    EXPECT_EQ(block->QueryBlockFlagC(), S_OK);
    EXPECT_EQ(block->Placeholder14(), E_NOTIMPL);
    EXPECT_EQ(block->Placeholder15(), E_NOTIMPL);
}

TEST_F(Kinds, DisplayFormsAndDerivedNames)
{
    // A doubled slash or backslash stands for one character, and a single one is kept as it is. A
    // weight ends the text: in the last row the part after the bracket is dropped too.
    struct Display {
        const char16_t* name;
        const char* shown;
    } displays[] = {
        {u"Plain", "Plain"},
        {u"Fit[w:3]", "Fit"},
        {u"a//b", "a/b"},
        {u"a\\\\b/c", "a\\b/c"},
        {u"a/b[w:1]/c", "a/b"},
    };
    for (const Display& d : displays)
        EXPECT_EQ(U8(CvxwEBlockInfo::DisplayForm(d.name)), d.shown) << U8(d.name);

    // The name is the last part after a backslash. Separator markers at the end are taken off
    // first, one after the other, so the third row loses two of them before Analysis is found.
    struct Derived {
        const char16_t* folder;
        const char* name;
    } derived[] = {
        {u"Tools\\Analysis", "Analysis"},
        {u"Tools\\Analysis\\<Separator>", "Analysis"},
        {u"Tools\\Analysis\\<PostSeparator>\\<Separator>", "Analysis"},
        {u"A\\B\\", "B\\"},           // a trailing backslash stays
        {u"Tools/Analysis", "Tools/Analysis"},  // only backslashes separate here
        {u"<Separator>", ""},         // nothing before the marker: no name, and the derivation ends
        {u"Solo", "Solo"},
    };
    for (const Derived& d : derived)
        EXPECT_EQ(U8(CvxwEBlockInfo::DeriveName(d.folder)), d.name) << U8(d.folder);

    // Through Init: a block without a name takes it from its first folder.
    TypeDesc desc;
    desc.menuFolders = {u"Tools\\Analysis\\<Separator>"};
    auto info = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    EXPECT_EQ(U8(info->m_Name), "Analysis");
    // With a marker as the whole folder no name can be derived, and the block keeps an empty one.
    desc.menuFolders = {u"<Separator>"};
    auto bare = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    EXPECT_EQ(U8(bare->m_Name), "");
}

TEST_F(Kinds, ABlockWithoutFolderListsTakesItsOneFolderAndAFailingNameStopsTheCopy)
{
    TypeDesc desc;
    desc.tag = "one";
    // Interface 2 has no folder lists, so the single menuFolder counts and menuFolders is never
    // read.
    desc.kindVersions = Versions({2});  // no IvxwBlockInfo3
    desc.menuFolder = u"";
    desc.name = u"Bare";
    desc.menuFolders = {u"ignored"};
    auto info = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    EXPECT_EQ(U8s(info->m_MenuFolders), (std::vector<std::string>{""}));
    // An empty folder still counts as one folder, but adds no slash in front of the name.
    EXPECT_EQ(U8s(info->m_MenuPaths), (std::vector<std::string>{"Bare"}));
    // Both out values start with rubbish, to show that the call resets them to null and 0 even
    // when there is nothing to return.
    BSTR* folders = reinterpret_cast<BSTR*>(this);
    ULONG count = 9;
    // The descriptor answers interface 4 itself, although its object offers only version 2. An
    // empty list is still S_OK.
    EXPECT_EQ(As<IvxwBlockInfo4>(info.p)->GetUntranslatedMenuFolders(&folders, &count), S_OK);
    EXPECT_EQ(folders, nullptr);
    EXPECT_EQ(count, 0u);

    TypeDesc failing;
    failing.tag = "failing";
    failing.menuFolders = {u"Kept"};
    failing.name = u"Lost";
    failing.description = u"Lost too";
    failing.inputType = kTypeB;
    // The copy runs in a fixed order. The folders come before the name and are kept; the
    // description and the input type come after it and are never reached.
    failing.failing = {"GetName"};
    auto broken = Describe<CvxwEBlockInfo>(m_Alpha, failing);
    // A failed copy does not make the descriptor unusable: it still counts as initialised.
    EXPECT_TRUE(broken->m_Initialized);
    EXPECT_EQ(U8s(broken->m_MenuFolders), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(U8(broken->m_Name), "");
    EXPECT_EQ(U8(broken->m_Description), "");
    EXPECT_EQ(broken->m_InputType, GUID_NULL);
    const std::vector<std::string> calls = CallsOf("failing");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetDescription"), 0);

    // No folder at all: GetMenuFolder answers no.
    CTQComObject<CvxwEBlockInfo>* made = nullptr;
    CTQComObject<CvxwEBlockInfo>::CreateInstance(&made);
    CtqComPtr<CTQComObject<CvxwEBlockInfo>> empty(made);
    // Without Init the descriptor holds its starting values and no folder.
    empty->OnConstructed();
    BSTR folder = reinterpret_cast<BSTR>(this);
    EXPECT_EQ(As<IvxwBlockInfo>(empty.p)->GetMenuFolder(&folder), S_FALSE);
    EXPECT_EQ(folder, nullptr);
    GUID* types = reinterpret_cast<GUID*>(this);
    // No accepted types answers S_FALSE with a null array, unlike the folder lists above, where an
    // empty list is S_OK.
    EXPECT_EQ(As<IvxwBlockInfo>(empty.p)->GetAcceptedTypes(&types, &count), S_FALSE);
    EXPECT_EQ(types, nullptr);
}

// Every kind stops after the base Init when the object lacks the kind's interface.
TEST_F(Kinds, EveryKindStopsAfterTheBaseInitWithoutItsInterface)
{
    TypeDesc desc;
    desc.tag = "bare";
    desc.type = kTypeA;
    // The object still gives the base answers but refuses the interface of its kind.
    desc.offersKindInterface = false;
    desc.name = u"never asked";
    auto block = Describe<CvxwEBlockInfo>(m_Alpha, desc);
    EXPECT_EQ(block->m_BlockInfo, nullptr);
    // The block keeps its starting value here, as the tool below keeps its 255 for the modes.
    EXPECT_TRUE(block->m_InPalette);
    desc.kind = Kind::Blocklet;
    auto blocklet = Describe<CvxwEBlockletInfo>(m_Alpha, desc);
    EXPECT_EQ(blocklet->m_BlockletInfo, nullptr);
    desc.kind = Kind::Tool;
    auto tool = Describe<CvxwEToolInfo>(m_Alpha, desc);
    EXPECT_EQ(tool->m_ToolInfo, nullptr);
    EXPECT_EQ(tool->m_Modes, 255u);
    desc.kind = Kind::Style;
    auto style = Describe<CvxwEStyleInfo>(m_Alpha, desc);
    EXPECT_EQ(style->m_StyleInfo, nullptr);
    EXPECT_TRUE(style->m_Name.empty());
    desc.kind = Kind::SessionItem;
    auto item = Describe<CvxwESessionItemInfo>(m_Alpha, desc);
    EXPECT_EQ(item->m_SessionItemInfo, nullptr);
    desc.kind = Kind::Subclass;
    auto subclass = Describe<CvxwESubclassInfo>(m_Alpha, desc);
    EXPECT_EQ(subclass->m_ExtendedType, GUID_NULL);
    // What the base Init sets must be there in all six, whatever their kind.
    for (auto* info : std::initializer_list<CvxwEBaseInfo*>{block.p, blocklet.p, tool.p, style.p, item.p, subclass.p}) {
        EXPECT_TRUE(info->m_Initialized);
        EXPECT_EQ(info->m_Type, kTypeA);
    }
    // All six objects share one tag, so this log covers them together: not one was asked for its
    // name.
    const std::vector<std::string> calls = CallsOf("bare");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetName"), 0);
}

// ---- Blocklets ------------------------------------------------------------------------------

TEST_F(Kinds, ABlockletCopiesItsMenuEntryAndAsksForItsAcceptedTypesAtCallTime)
{
    TypeDesc desc;
    desc.tag = "blocklet";
    desc.kind = Kind::Blocklet;
    desc.type = kTypeA;
    desc.blockType = kTypeB;
    desc.name = u"Limit";
    desc.description = u"Limits";
    desc.inputType = kTypeC;
    desc.acceptedTypes = {kTypeC};
    auto info = Describe<CvxwEBlockletInfo>(m_Alpha, desc);
    EXPECT_EQ(U8(info->m_MenuPath), "Limit");  // an empty folder: no leading "/"
    desc.menuFolder = u"Checks";
    auto inFolder = Describe<CvxwEBlockletInfo>(m_Alpha, desc);
    EXPECT_EQ(U8(inFolder->m_MenuPath), "Checks/Limit");
    CtqComPtr<IvxwBlockletInfo> blocklet = As<IvxwBlockletInfo>(inFolder.p);
    GUID guid = GUID_NULL;
    blocklet->GetBlockType(&guid);
    EXPECT_EQ(guid, kTypeB);
    BSTR text = nullptr;
    blocklet->GetMenuFolder(&text);
    EXPECT_EQ(Str(text), "Checks");
    As<IvxwBlockletInfo2>(inFolder.p)->GetInputType(&guid);
    EXPECT_EQ(guid, kTypeC);
    // Counted from here, since the calls made so far under this tag are not the subject. The
    // getter must add exactly one.
    const size_t before = Count("blocklet", "GetAcceptedTypes");
    GUID* types = nullptr;
    ULONG count = 0;
    // Unlike a block, a blocklet keeps no copy of this list: the object is asked again at each
    // call.
    EXPECT_EQ(blocklet->GetAcceptedTypes(&types, &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(types[0], kTypeC);
    CoTaskMemFree(types);
    EXPECT_EQ(Count("blocklet", "GetAcceptedTypes"), before + 1);

    // A failing folder ends the copy at once.
    desc.failing = {"GetMenuFolder"};
    auto broken = Describe<CvxwEBlockletInfo>(m_Alpha, desc);
    EXPECT_EQ(U8(broken->m_Name), "");
    EXPECT_EQ(broken->m_BlockType, GUID_NULL);
}

// ---- Tools ----------------------------------------------------------------------------------

TEST_F(Kinds, AToolsKindBitsFollowFlagBAndItsAnswersComeFromTheCopy)
{
    TypeDesc desc;
    desc.tag = "tool";
    desc.kind = Kind::Tool;
    desc.type = kTypeA;
    desc.name = u"Scope";
    desc.menuFolder = u"View";
    desc.toolFlagB = true;
    // The object says kind 2 and flag B yes. The descriptor stores 1: flag B gives bit 0, and the
    // 2 is not kept.
    desc.toolKind = 2;
    desc.toolKindID = kTypeB;
    desc.toolValue = 7;
    desc.modes = 1;
    // Stored as no, yet the getter below answers yes.
    desc.toolFlagE = false;
    desc.inToolMenu = false;
    desc.hasExtension = true;
    auto info = Describe<CvxwEToolInfo>(m_Alpha, desc);
    EXPECT_EQ(U8(info->m_MenuPath), "View/Scope");
    EXPECT_EQ(info->m_ToolKind, 1u);
    EXPECT_TRUE(info->m_HasExtension);
    CtqComPtr<IvxwToolInfo5> tool = As<IvxwToolInfo5>(info.p);
    ULONG kind = 0, value = 0, modes = 0;
    GUID id = GUID_NULL;
    EXPECT_EQ(tool->GetToolKind(&kind, &id), S_OK);
    EXPECT_EQ(kind, 1u);
    // The identifier is passed on unchanged; only the kind bits are adjusted.
    EXPECT_EQ(id, kTypeB);
    EXPECT_EQ(tool->GetToolValue(&value), S_OK);
    EXPECT_EQ(value, 7u);
    tool->GetModes(&modes);
    EXPECT_EQ(modes, 1u);
    EXPECT_EQ(tool->QueryToolFlagB(), S_OK);
    EXPECT_EQ(tool->QueryInToolMenu(), S_FALSE);
    EXPECT_EQ(tool->QueryToolFlagE(), S_OK);  // yes, whatever the object said
    EXPECT_FALSE(info->m_ToolFlagE);
    // Null out pointers: E_POINTER, nothing written.
    kind = 99;
    // Both pointers are checked before either is written, so kind keeps its 99 although its own
    // pointer was good.
    EXPECT_EQ(tool->GetToolKind(&kind, nullptr), E_POINTER);
    EXPECT_EQ(kind, 99u);
    EXPECT_EQ(tool->GetToolValue(nullptr), E_POINTER);

    // Kind bit 0 alone makes flag B yes.
    desc.toolFlagB = false;
    desc.toolKind = 1;
    auto bit = Describe<CvxwEToolInfo>(m_Alpha, desc);
    EXPECT_EQ(As<IvxwToolInfo2>(bit.p)->QueryToolFlagB(), S_OK);
}

// ---- Styles ---------------------------------------------------------------------------------

TEST_F(Kinds, AStyleCopiesItsTextsFlagsIdentifiersAndValues)
{
    TypeDesc desc;
    desc.tag = "style";
    desc.kind = Kind::Style;
    desc.type = kTypeA;
    desc.name = u"Bench";
    desc.text1 = u"one";
    desc.text2 = u"two";
    desc.text3 = u"three";
    desc.styleFlagA = true;
    desc.styleFlagC = false;
    desc.styleFlagD = false;
    desc.parentStyle = kTypeB;
    // Not in GUID order, to show that the list keeps the object's order, unlike a block's accepted
    // types.
    desc.styleIDs = {kTypeC, kTypeB};
    desc.extraTexts[0] = u"x";
    desc.extraTexts[1] = u"y";
    desc.extraTexts[2] = u"z";
    desc.hidden = true;
    desc.storeTaskType = kTypeC;
    // Interface 6 gives this 5 and interface 7 the three values below it. The first of those, 9,
    // wins.
    desc.styleValue = 5;
    desc.styleValues[0] = 9;
    desc.styleValues[1] = 8;
    desc.styleValues[2] = 7;
    desc.listed = true;
    auto info = Describe<CvxwEStyleInfo>(m_Alpha, desc);
    EXPECT_EQ(U8(info->m_Name), "Bench");
    EXPECT_TRUE(info->m_StyleFlagA);
    EXPECT_FALSE(info->m_StyleFlagC);
    EXPECT_FALSE(info->m_StyleFlagD);
    EXPECT_EQ(info->m_StyleIDs, (std::vector<GUID>{kTypeC, kTypeB}));
    EXPECT_EQ(info->m_StyleValue, 9u);  // IvxwStyleInfo7 replaces IvxwStyleInfo6's value
    EXPECT_EQ(info->m_StyleValue2, 8u);
    EXPECT_EQ(info->m_StyleValue3, 7u);
    EXPECT_TRUE(info->m_Listed);
    EXPECT_TRUE(info->m_Hidden);
    CtqComPtr<IvxwStyleInfo7> style = As<IvxwStyleInfo7>(info.p);
    BSTR a = nullptr, b = nullptr, c = nullptr;
    // Each out pointer may be null on its own; the caller then simply gets the texts it asked for.
    EXPECT_EQ(style->GetExtraTexts(nullptr, nullptr, &c), S_OK);
    EXPECT_EQ(Str(c), "z");
    style->GetExtraTexts(&a, &b, &c);
    EXPECT_EQ(Str(a) + Str(b) + Str(c), "xyz");
    GUID guid = GUID_NULL;
    // The call for a single identifier gives the first one of the list.
    style->GetStyleID(&guid);
    EXPECT_EQ(guid, kTypeC);
    ULONG v1 = 0, v2 = 0, v3 = 0;
    EXPECT_EQ(style->GetStyleValues(&v1, &v2, &v3), S_OK);
    EXPECT_EQ(style->Placeholder24(), E_NOTIMPL);
    EXPECT_EQ(style->QueryStyleFlagA(), S_OK);
    EXPECT_EQ(style->QueryListed(), S_OK);

    // Without IvxwStyleInfo2 and with a null identifier: none; a value of 0 answers no; failing
    // extra texts leave the texts as they were.
    TypeDesc older;
    older.tag = "older";
    older.kind = Kind::Style;
    // Versions 2 and 7 are left out, so the list of identifiers, flag D and the three values
    // cannot be read.
    older.kindVersions = Versions({3, 6});
    older.extraTextsResult = E_FAIL;
    older.extraTexts[0] = u"lost";
    auto plain = Describe<CvxwEStyleInfo>(m_Alpha, older);
    EXPECT_TRUE(plain->m_StyleIDs.empty());
    CtqComPtr<IvxwStyleInfo7> oldStyle = As<IvxwStyleInfo7>(plain.p);
    oldStyle->GetStyleID(&guid);
    EXPECT_EQ(guid, GUID_NULL);
    GUID* ids = reinterpret_cast<GUID*>(this);
    ULONG count = 9;
    // An empty list is a success with a null array and a count of 0.
    EXPECT_EQ(oldStyle->GetStyleIDs(&ids, &count), S_OK);
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(count, 0u);
    ULONG value = 99;
    // The answer is no, but the value is written all the same: 99 becomes 0.
    EXPECT_EQ(oldStyle->GetStyleValue(&value), S_FALSE);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(plain->m_ExtraText1.empty());
    // Init asked for the single identifier in place of the missing list. It was null and was not
    // added, and GetStyleID above did not ask again.
    EXPECT_EQ(Count("older", "GetStyleID"), 1u);
    EXPECT_TRUE(plain->m_StyleFlagD);  // not asked without IvxwStyleInfo2
}

TEST_F(Kinds, ANewStyleDescriptorStartsWithFlagAClear)
{
    CTQComObject<CvxwEStyleInfo>* made = nullptr;
    ASSERT_EQ(CTQComObject<CvxwEStyleInfo>::CreateInstance(&made), S_OK);
    CtqComPtr<CTQComObject<CvxwEStyleInfo>> info(made);
    // Init is not run, so these are the values a descriptor starts with before any object is read.
    info->OnConstructed();
    EXPECT_FALSE(info->m_StyleFlagA);
    EXPECT_EQ(As<IvxwStyleInfo>(info.p)->QueryStyleFlagA(), S_FALSE);
    EXPECT_TRUE(info->m_StyleFlagC);
    EXPECT_EQ(info->m_StyleValue2, 1u);
}

TEST_F(Kinds, AStylesLiveQuestionsAreAskedOfItsObjectOrAnswerUnbound)
{
    TypeDesc desc;
    desc.tag = "live";
    desc.kind = Kind::Style;
    desc.liveQueryResult = 0x77;
    desc.checkTaskTextResult = static_cast<HRESULT>(0x8004010A);
    // The questions must reach the object whether it is merely registered or aggregated into the
    // descriptor.
    for (Form form : {Form::Register, Form::BeginEnd}) {
        desc.form = form;
        auto info = Describe<CvxwEStyleInfo>(m_Alpha, desc);
        CtqComPtr<IvxwStyleInfo2> style = As<IvxwStyleInfo2>(info.p);
        EXPECT_EQ(style->LiveQuery(nullptr), 0x77);
        EXPECT_EQ(style->CheckTaskText(u"task"), static_cast<HRESULT>(0x8004010A));
    }
    // One call for each of the two forms.
    EXPECT_EQ(Count("live", "CheckTaskText(task)"), 2u);

    CTQComObject<CvxwEStyleInfo>* made = nullptr;
    CTQComObject<CvxwEStyleInfo>::CreateInstance(&made);
    CtqComPtr<CTQComObject<CvxwEStyleInfo>> unbound(made);
    unbound->OnConstructed();
    CtqComPtr<IvxwStyleInfo2> style = As<IvxwStyleInfo2>(unbound.p);
    // With no object to ask, the descriptor gives fixed answers. The code for the text differs
    // from the 0x8004010A above, so the two cases cannot be confused.
    EXPECT_EQ(style->LiveQuery(nullptr), S_FALSE);
    EXPECT_EQ(style->CheckTaskText(u"task"), static_cast<HRESULT>(0x80040109));
}

// ---- Session items and subclasses -------------------------------------------------------------

TEST_F(Kinds, ASessionItemAndASubclassCreateThroughTheirOwnInterfaces)
{
    TypeDesc item;
    item.tag = "item";
    item.kind = Kind::SessionItem;
    auto session = Describe<CvxwESessionItemInfo>(m_Alpha, item);
    CtqComPtr<IUnknown> outer = PlainObject(m_Alpha, "compare");
    IUnknown* made = nullptr;
    // The compare object is made through the session item's own interface, not through CreateNew
    // of the base.
    ASSERT_EQ(As<IvxwSessionItemInfo>(session.p)->CreateCompare(outer, &made), S_OK);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Count("item", "CreateCompare"), 1u);
    // The caller owns the reference it was given.
    made->Release();

    TypeDesc sub;
    sub.tag = "sub";
    sub.kind = Kind::Subclass;
    sub.extendedType = kTypeB;
    // 2.5 is exact in binary, so the plain comparison below is reliable.
    sub.number = 2.5;
    sub.form = Form::BeginEnd;
    auto subclass = Describe<CvxwESubclassInfo>(m_Alpha, sub);
    EXPECT_EQ(subclass->m_ExtendedType, kTypeB);
    double number = 0;
    As<IvxwSubclassInfo>(subclass.p)->GetNumber(&number);
    EXPECT_EQ(number, 2.5);
    ASSERT_EQ(Base(subclass.p)->CreateNew(outer, &made, u""), S_OK);
    // The brackets hold the context, which was empty in this call.
    EXPECT_EQ(Count("sub", "CreateNew()"), 1u);
    made->Release();

    // Unbound: nothing to create.
    CTQComObject<CvxwESessionItemInfo>* empty = nullptr;
    CTQComObject<CvxwESessionItemInfo>::CreateInstance(&empty);
    CtqComPtr<CTQComObject<CvxwESessionItemInfo>> unbound(empty);
    unbound->OnConstructed();
    // Not null beforehand, so that the null below proves the call cleared it.
    made = reinterpret_cast<IUnknown*>(this);
    EXPECT_EQ(As<IvxwSessionItemInfo>(unbound.p)->CreateCompare(outer, &made), E_FAIL);
    EXPECT_EQ(made, nullptr);
    CTQComObject<CvxwESubclassInfo>* none = nullptr;
    CTQComObject<CvxwESubclassInfo>::CreateInstance(&none);
    CtqComPtr<CTQComObject<CvxwESubclassInfo>> unboundSub(none);
    unboundSub->OnConstructed();
    // An unbound subclass fails like the session item: both need an object to create through.
    EXPECT_EQ(Base(unboundSub.p)->CreateNew(outer, &made, u""), E_FAIL);
}

}  // namespace
