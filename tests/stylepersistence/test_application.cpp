// The application ID of a style tree and the style that answers for it, the last-run record in
// the user's registry, the clipboard formats of a style type, post-load and post-commit without the
// plug-in's second base chain, the XML part and the work area.
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "common.h"

namespace {

using namespace stylepersistence;

class StyleApplication : public StyleTest {
protected:
    static tq::wstring LastRun(int type)
    {
        return vxwReadUserRegistryString(u"Assistant Applications\\LastRunStyles", tq::GuidToString(Type(type)), u"");
    }
    static GUID App(CvxwEStyle* style) { return style->GetApplicationID(); }
};

TEST_F(StyleApplication, ARootMadeForASubStyleTypeAnswersThroughThatSubStyle)
{
    CvxwEStyle* root = MakeRoot(kA);
    ASSERT_TRUE(IsEqualGUID(root->GetTypeGuid(), Type(kRoot)));
    EXPECT_TRUE(IsEqualGUID(App(root), Type(kA)));
    EXPECT_EQ(root->FindSubStyleForApplication(), Sub(root, kA));
    // The record is named by the root's type and holds the sub-style's.
    EXPECT_EQ(U8(LastRun(kRoot)), TypeName(kA));
    // Every style of the tree answers with the root's application, whatever its own.
    EXPECT_TRUE(IsEqualGUID(App(Sub(root, kB)), Type(kA)));
    EXPECT_TRUE(IsEqualGUID(App(Sub(Sub(root, kA), kG)), Type(kA)));
    EXPECT_TRUE(IsEqualGUID(Sub(root, kB)->m_ApplicationID, Type(kB)));
}

// What a root with this own application ID answers.
struct AppCase {
    const char* name;
    int own;        // -1: the zero GUID
    int effective;  // the type of GetApplicationID
    int answering;  // the type of FindSubStyleForApplication's style
};

class StyleApplicationCases : public StyleApplication, public ::testing::WithParamInterface<AppCase> {};

TEST_P(StyleApplicationCases, TheEffectiveIDAndTheAnsweringStyle)
{
    const AppCase& c = GetParam();
    CvxwEStyle* root = MakeRoot();
    root->m_ApplicationID = c.own < 0 ? GUID_NULL : Type(c.own);
    EXPECT_TRUE(IsEqualGUID(App(root), Type(c.effective)));
    CvxwEStyle* answering = root->FindSubStyleForApplication();
    ASSERT_NE(answering, nullptr);
    EXPECT_TRUE(IsEqualGUID(answering->GetTypeGuid(), Type(c.answering)));
}

INSTANTIATE_TEST_SUITE_P(Ids, StyleApplicationCases,
                         ::testing::Values(AppCase{"Zero", -1, kRoot, kRoot}, AppCase{"Own", kRoot, kRoot, kRoot},
                                           AppCase{"DirectSubStyle", kB, kB, kB},
                                           // Only direct sub-styles answer.
                                           AppCase{"Grandchild", kG, kG, kRoot},
                                           AppCase{"NotInTheTree", 77, 77, kRoot}),
                         [](const ::testing::TestParamInfo<AppCase>& info) { return info.param.name; });

TEST_F(StyleApplication, SetApplicationIDTakesOnlyATypeOfTheTree)
{
    CvxwEStyle* root = MakeRoot();
    const GUID unknown = Type(77);
    EXPECT_EQ(root->SetApplicationID(&unknown), S_FALSE);
    EXPECT_TRUE(IsEqualGUID(root->m_ApplicationID, Type(kRoot)));
    const GUID current = Type(kRoot);
    EXPECT_EQ(root->SetApplicationID(&current), S_OK);
    EXPECT_TRUE(IsEqualGUID(root->m_ApplicationID, Type(kRoot)));
    EXPECT_EQ(root->SetApplicationID(nullptr), E_POINTER);

    const GUID grandchild = Type(kG);
    EXPECT_EQ(root->SetApplicationID(&grandchild), S_OK);
    EXPECT_TRUE(IsEqualGUID(App(root), Type(kG)));
    const GUID sub = Type(kB);
    EXPECT_EQ(root->SetApplicationID(&sub), S_OK);
    EXPECT_EQ(root->FindSubStyleForApplication(), Sub(root, kB));
    // A sub-style looks in its own part of the tree only.
    CvxwEStyle* a = Sub(root, kA);
    EXPECT_EQ(a->SetApplicationID(&sub), S_FALSE);
    EXPECT_TRUE(IsEqualGUID(a->m_ApplicationID, Type(kA)));
    // The plug-in objects were not asked.
    for (const char* tag : {"element:R", "element:A", "element:B", "element:G"})
        for (const std::string& call : CallsOf(tag))
            EXPECT_TRUE(call == "SetTask(null)" || call == "SetContainer" || call.rfind("container", 0) == 0) << call;
}

TEST_F(StyleApplication, TwoStylesOfOneTypeShareTheirFormats)
{
    CvxwEStyle* first = MakeRoot();
    CvxwEStyle* second = MakeRoot();
    // Nothing is registered before the first use.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(first->m_ClipboardFormatIds[i], 0u);
        EXPECT_TRUE(first->m_ClipboardFormatNames[i].empty());
    }
    const auto a = first->GetClipboardFormats();
    const auto b = second->GetClipboardFormats();
    const std::string type = TypeName(kRoot);
    const char* bases[] = {"TQ:VXW:BlockFormat", "TQ:VXW:DataFormat", "TQ:VXW:DataArrayFormat", "TQ:VXW:CmdFormat"};
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(U8(a[i].name), bases[i] + type);
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_GE(a[i].format, 0xC000u);
        EXPECT_EQ(a[i].format, b[i].format);
        // The numbers are the window messages' atoms of the same names.
        EXPECT_EQ(RegisterWindowMessageW(a[i].name.c_str()), a[i].format);
        EXPECT_EQ(first->m_ClipboardFormatIds[i], a[i].format);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(a[i].format, a[j].format);
    }
    // Asked again, the same; a sub-style's type has formats of its own.
    const auto again = first->GetClipboardFormats();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(again[i].format, a[i].format);
    const auto sub = Sub(first, kA)->GetClipboardFormats();
    EXPECT_EQ(U8(sub[0].name), bases[0] + TypeName(kA));
    EXPECT_NE(sub[0].format, a[0].format);
}

TEST_F(StyleApplication, PostLoadAndPostCommitWithoutTheSecondBaseChain)
{
    CvxwEStyle* root = MakeRoot();
    CtqComPtr<ItqStream> s = NewStream();
    // The kit's style objects answer only the first base chain: its post-load in pass 0, nothing
    // in the later passes, and its post-commit.
    EXPECT_EQ(root->PostLoadFromStorage2(0, s, kvxwStreamReading), S_OK);
    EXPECT_EQ(root->PostLoadFromStorage2(1, s, kvxwStreamReading), S_OK);
    EXPECT_EQ(root->PostCommitToStorage2(s.get(), kvxwStreamWriting), S_OK);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(StyleApplication, WithoutXmlOfItsPlugInsAStyleWritesNothingAndHasTheWorkAreaOfNoTask)
{
    CvxwEStyle* root = MakeRoot();
    tq::wstring xml = u"before";
    root->WriteXml(xml);
    EXPECT_EQ(U8(xml), "before");
    CtqComPtr<IUnknown> area;
    EXPECT_EQ(root->GetWorkArea(area), S_OK);
    EXPECT_EQ(area.get(), nullptr);
    EXPECT_EQ(root->GetOwnWorkArea(area), S_OK);
    EXPECT_EQ(area.get(), nullptr);
}

TEST_F(StyleApplication, TheWorkAreaOfATasksStyleIsTheTasksActiveOne)
{
    CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    task->Release();  // the holder keeps tqCreateObject's reference
    CvxwEStyle* root = Mgr()->CreateStyle(task.get(), Type(kRoot), true);
    ASSERT_NE(root, nullptr);
    const CtqComPtr<IUnknown> active = task->GetActiveWorkArea();
    ASSERT_NE(active.get(), nullptr);
    for (CvxwEStyle* style : {root, Sub(root, kA)}) {
        CtqComPtr<IUnknown> area;
        EXPECT_EQ(style->GetWorkArea(area), S_OK);
        EXPECT_EQ(area.get(), active.get());
        // A style belongs to none.
        EXPECT_EQ(style->GetOwnWorkArea(area), S_OK);
        EXPECT_EQ(area.get(), nullptr);
    }
    static_cast<IvxwEStyle7*>(root)->Release();
}

}  // namespace
