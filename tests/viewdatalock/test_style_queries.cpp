// What a task's data ask its active style: whether views read view copies (the plug-in style's own
// answer) and whether data names must be unique (the plug-in style or any of its sub-styles), with
// the kit's style objects; and the task's hold on its active style.
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>

#include "../menus/menutest.h"
#include "kit/kitstyle.h"

namespace {

using namespace menutest;

class StyleQueries : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        // The user's part of the installation, where a style notes that it was run.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void Release(CvxwEStyle* style) { static_cast<IvxwEStyle7*>(style)->Release(); }
    // A style without IvxwStyle4 .. IvxwStyle7.
    void AddOldStyle(const char* tag, int n, const GUID& parent = GUID_NULL)
    {
        TypeDesc desc = StyleDesc(tag, n, parent);
        desc.failing = {"IvxwStyle4"};
        Register(desc);
    }
    // Sets what the style's plug-in object answers.
    static void Answer(CvxwEStyle* style, const char* query, HRESULT answer)
    {
        CtqComPtr<IvxwKitStyleControl> control;
        ASSERT_EQ(static_cast<IvxwEStyle7*>(style)->QueryInterface(IID_IvxwKitStyleControl,
                                                                  reinterpret_cast<void**>(&control)),
                  S_OK);
        EXPECT_EQ(control->SetAnswer(query, answer), S_OK);
    }
};

TEST_F(StyleQueries, UsesViewDataIsThePluginStylesOwnAnswer)
{
    AddStyle("R", 1);
    AddStyle("C", 2, Type(1));
    AddOldStyle("O", 5);
    Load();
    CvxwEStyle* root = Mgr()->CreateStyle(nullptr, Type(1), true);
    CvxwEStyle* old = Mgr()->CreateStyle(nullptr, Type(5), true);
    ASSERT_TRUE(root && old);
    ASSERT_EQ(root->m_SubStyles.size(), 1u);
    CvxwEStyle* sub = root->m_SubStyles[0];

    EXPECT_EQ(root->UsesViewData(0), S_FALSE);
    Answer(root, "UsesViewData", S_OK);
    EXPECT_EQ(root->UsesViewData(0), S_OK);
    // A sub-style does not speak for its parent.
    Answer(root, "UsesViewData", S_FALSE);
    Answer(sub, "UsesViewData", S_OK);
    EXPECT_EQ(root->UsesViewData(0), S_FALSE);
    EXPECT_EQ(sub->UsesViewData(0), S_OK);

    // Without the interface the plug-in is not asked.
    Answer(old, "UsesViewData", S_OK);
    EXPECT_EQ(old->UsesViewData(0), S_FALSE);

    // An element without a plug-in style answers no to both.
    CTQComObject<CvxwEStyle>* bare = nullptr;
    ASSERT_EQ(CTQComObject<CvxwEStyle>::CreateInstance(&bare), S_OK);
    CtqComPtr<CTQComObject<CvxwEStyle>> held(bare);
    EXPECT_EQ(bare->UsesViewData(0), S_FALSE);
    EXPECT_EQ(bare->UsesUniqueDataNames(), S_FALSE);
    held = nullptr;

    Release(old);
    Release(root);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(StyleQueries, UniqueDataNamesAreAskedOfThePluginStyleAndEverySubStyle)
{
    // R with C (which has G) and D; O without the interface, with its sub-style P.
    AddStyle("R", 1);
    AddStyle("C", 2, Type(1));
    AddStyle("G", 3, Type(2));
    AddStyle("D", 4, Type(1));
    AddOldStyle("O", 5);
    AddStyle("P", 6, Type(5));
    Load();
    CvxwEStyle* root = Mgr()->CreateStyle(nullptr, Type(1), true);
    CvxwEStyle* old = Mgr()->CreateStyle(nullptr, Type(5), true);
    ASSERT_TRUE(root && old);
    ASSERT_EQ(root->m_SubStyles.size(), 2u);
    ASSERT_EQ(root->m_SubStyles[0]->m_SubStyles.size(), 1u);
    ASSERT_EQ(old->m_SubStyles.size(), 1u);
    CvxwEStyle* c = root->m_SubStyles[0];
    CvxwEStyle* g = c->m_SubStyles[0];
    CvxwEStyle* d = root->m_SubStyles[1];
    CvxwEStyle* p = old->m_SubStyles[0];

    struct Case {
        const char* name;
        HRESULT r, c, g, d;
        HRESULT root, child;  // the answers of R and of C
    };
    const Case cases[] = {
        {"nobody", S_FALSE, S_FALSE, S_FALSE, S_FALSE, S_FALSE, S_FALSE},
        {"the plug-in style", S_OK, S_FALSE, S_FALSE, S_FALSE, S_OK, S_FALSE},
        {"a sub-style's sub-style", S_FALSE, S_FALSE, S_OK, S_FALSE, S_OK, S_OK},
        {"the last sub-style", S_FALSE, S_FALSE, S_FALSE, S_OK, S_OK, S_FALSE},
        {"only a failure", E_FAIL, E_FAIL, S_FALSE, S_FALSE, S_FALSE, S_FALSE},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        Answer(root, "UsesUniqueDataNames", one.r);
        Answer(c, "UsesUniqueDataNames", one.c);
        Answer(g, "UsesUniqueDataNames", one.g);
        Answer(d, "UsesUniqueDataNames", one.d);
        EXPECT_EQ(root->UsesUniqueDataNames(), one.root);
        EXPECT_EQ(c->UsesUniqueDataNames(), one.child);
    }

    // A plug-in style without the interface has no say; its sub-style still has one.
    Answer(old, "UsesUniqueDataNames", S_OK);
    EXPECT_EQ(old->UsesUniqueDataNames(), S_FALSE);
    Answer(p, "UsesUniqueDataNames", S_OK);
    EXPECT_EQ(old->UsesUniqueDataNames(), S_OK);

    Release(old);
    Release(root);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(StyleQueries, TheTaskHoldsItsActiveStyleUntilReplacedOrReleased)
{
    AddStyle("A", 1);
    AddStyle("B", 2);
    Load();
    CvxwEStyle* a = Mgr()->CreateStyle(nullptr, Type(1), true);
    CvxwEStyle* b = Mgr()->CreateStyle(nullptr, Type(2), true);
    ASSERT_TRUE(a && b);
    CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    task->Release();  // tqCreateObject's reference now belongs to the holder
    EXPECT_EQ(task->GetActiveStyle().get(), nullptr);

    task->SetActiveStyle(a);
    Release(a);
    EXPECT_EQ(task->GetActiveStyle().get(), a);
    EXPECT_EQ(Count("element:A", "released"), 0u);

    task->SetActiveStyle(b);
    Release(b);
    EXPECT_EQ(Count("element:A", "Shutdown"), 1u);
    EXPECT_EQ(Count("element:A", "released"), 1u);
    EXPECT_EQ(task->GetActiveStyle().get(), b);

    task = nullptr;
    EXPECT_EQ(Count("element:B", "Shutdown"), 1u);
    EXPECT_EQ(Count("element:B", "released"), 1u);
    EXPECT_TRUE(Problems().empty());
}

}  // namespace
