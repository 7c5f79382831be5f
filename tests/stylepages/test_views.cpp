// The style's views: the framework view around the plug-in's, its place in the style's list from
// creation to its last release, the style it keeps alive, its record, and what a failing plug-in
// leaves.
#include "common.h"

using namespace stylepages;

namespace {

IvxwStyleView* const kUntouched = reinterpret_cast<IvxwStyleView*>(0x1);

class StyleViews : public PagesTest {
protected:
    static CtqComPtr<IvxwEStyleView> Framework(IvxwStyleView* view)
    {
        CtqComPtr<IvxwEStyleView> own;
        EXPECT_EQ(view->QueryInterface(tq::uuidof<IvxwEStyleView>(), reinterpret_cast<void**>(&own)), S_OK);
        return own;
    }
    static size_t ListSize(CvxwEStyle* style)
    {
        CtqSingleLock lock(style->m_ViewLock);
        return style->m_Views.size();
    }
};

TEST_F(StyleViews, TwoViewsLeaveTheListInEitherOrderAndKeepTheStyleUntilTheLast)
{
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "first released first" : "second released first");
        CtqComPtr<CvxwEStyle> style = Make(kRoot);
        CvxwEStyle* const raw = style.get();
        IvxwStyleView* views[2] = {};
        ASSERT_EQ(style->GetView(0x11, &views[0]), S_OK);
        ASSERT_EQ(style->GetView(0x22, &views[1]), S_OK);
        EXPECT_EQ(ListSize(raw), 2u);
        EXPECT_EQ(viewCount(), 2);
        EXPECT_EQ(Called(), (std::vector<std::string>{"Root CreateView(0x11,0,outer)", "Root CreateView(0x22,0,outer)"}));

        const size_t removedBefore = Monitor().Removed().size();
        style = nullptr;  // the views hold the style now
        IvxwStyleView* first = views[firstGoesFirst ? 0 : 1];
        IvxwStyleView* second = views[firstGoesFirst ? 1 : 0];
        EXPECT_EQ(first->Release(), 0u);
        EXPECT_EQ(ListSize(raw), 1u);
        {
            CtqSingleLock lock(raw->m_ViewLock);
            EXPECT_EQ(raw->m_Views.front(), static_cast<CvxwEStyleView*>(second));
        }
        EXPECT_EQ(Monitor().Removed().size(), removedBefore);
        EXPECT_EQ(viewCount(), 1);
        EXPECT_EQ(second->Release(), 0u);
        EXPECT_EQ(viewCount(), 0);
        // The style went with its last view.
        EXPECT_GT(Monitor().Removed().size(), removedBefore);
    }
}

TEST_F(StyleViews, APlugInThatMakesNoViewLeavesTheListAndTheCallerAsTheyWere)
{
    struct Case {
        const char* name;
        HRESULT viewResult;
        bool viewObject;
        HRESULT expected;
        bool reportsInner;
    };
    const Case cases[] = {
        {"the plug-in's view creation fails", E_ACCESSDENIED, true, E_ACCESSDENIED, false},
        {"the plug-in succeeds without a view object", S_OK, false, E_FAIL, true},
        {"the plug-in answers 1 without a view object", S_FALSE, false, E_FAIL, true},
    };
    CtqComPtr<CvxwEStyle> style = Make(kRoot);
    IvxwStyleView* kept = nullptr;
    ASSERT_EQ(style->GetView(0, &kept), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Monitor().Clear();
        Script script;
        script.viewResult = c.viewResult;
        script.viewObject = c.viewObject;
        SetScripts({{"Root", script}});
        IvxwStyleView* view = kUntouched;
        EXPECT_EQ(style->GetView(7, &view), c.expected);
        EXPECT_EQ(view, kUntouched);
        EXPECT_EQ(ListSize(style.get()), 1u);
        EXPECT_EQ(viewCount(), 1);
        bool inner = false;
        for (const tq::wstring& line : Problems())
            inner = inner || line.find(u"inner") != tq::wstring::npos;
        EXPECT_EQ(inner, c.reportsInner);
    }
    kept->Release();
    EXPECT_EQ(ListSize(style.get()), 0u);
    EXPECT_EQ(style->GetView(0, nullptr), E_POINTER);
}

TEST_F(StyleViews, TheViewForwardsToThePlugInsViewAndAnswersForItsStyle)
{
    CtqComPtr<CvxwEStyle> root = Make(kRoot);
    CvxwEStyle* x = Sub(root.get(), kX);
    ASSERT_NE(x, nullptr);
    for (CvxwEStyle* style : {root.get(), x}) {
        const std::string tag = style == x ? "X" : "Root";
        SCOPED_TRACE(tag);
        IvxwStyleView* view = nullptr;
        ASSERT_EQ(style->GetView(0x5, &view), S_OK);
        tqkit::ClearCalls();
        // Each operation reaches the plug-in view's slot of the same number, argument unchanged.
        HRESULT (STDMETHODCALLTYPE IvxwStyleView::*const operations[])(void*) = {
            &IvxwStyleView::ViewOperation3, &IvxwStyleView::ViewOperation4, &IvxwStyleView::ViewOperation5,
            &IvxwStyleView::ViewOperation6, &IvxwStyleView::ViewOperation7};
        std::vector<std::string> expected;
        for (int slot = 3; slot <= 7; ++slot) {
            EXPECT_EQ((view->*operations[slot - 3])(reinterpret_cast<void*>(0x40 + slot)), slot);
            expected.push_back(tag + " view " + std::to_string(slot) + "(0x4" + std::to_string(slot) + ")");
        }
        EXPECT_EQ(Called(), expected);

        CtqComPtr<IvxwEStyleView> own = Framework(view);
        ASSERT_TRUE(own);
        IvxwEStyle* answered = nullptr;
        EXPECT_EQ(own->GetStyle(&answered), S_OK);
        EXPECT_EQ(answered, static_cast<IvxwEStyle*>(static_cast<IvxwEStyle7*>(style)));
        if (answered)
            answered->Release();
        IUnknown* task = reinterpret_cast<IUnknown*>(0x1);
        EXPECT_EQ(own->GetTask(&task), S_OK);
        EXPECT_EQ(task, nullptr);

        ULONG record[5] = {9, 9, 9, 9, 9};
        EXPECT_EQ(own->GetViewRecord(record), S_OK);
        EXPECT_EQ(std::vector<ULONG>(record, record + 5), std::vector<ULONG>(5, 0));
        const ULONG set[5] = {1, 0xFFFFFFFF, 3, 0, 5};
        EXPECT_EQ(own->SetViewRecord(set), S_OK);
        EXPECT_EQ(own->GetViewRecord(record), S_OK);
        EXPECT_EQ(std::vector<ULONG>(record, record + 5), std::vector<ULONG>(set, set + 5));
        EXPECT_EQ(own->SetViewRecord(nullptr), E_POINTER);
        EXPECT_EQ(own->GetViewRecord(nullptr), E_POINTER);
        EXPECT_EQ(own->GetStyle(nullptr), E_POINTER);
        own = nullptr;
        view->Release();
        EXPECT_EQ(ListSize(style), 0u);
    }
    EXPECT_EQ(viewCount(), 0);
}

}  // namespace
