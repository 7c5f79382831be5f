#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwStatusSink.h>
#include <Task/Model/Task.h>
#include <Task/Styles/BlockViewsContainer.h>
#include <Task/Styles/EBlockViews.h>

#include <Hosts/Include/vxExplorerSite.h>
#include "kit/fixture.h"

namespace {

using Lines = std::vector<std::string>;

// What the plug-in's views object was asked; outlives it.
struct Seen {
    Lines calls;
    std::vector<vxwMsgInfo> shown;  // texts copied to UTF-8 below
    std::vector<std::string> shownTexts;
};

// The sink a plug-in's views may set: it keeps what it is shown.
class TestSink : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwStatusSink {
public:
    TQ_BEGIN_INTERFACE_MAP(TestSink)
        TQ_INTERFACE_ENTRY(IvxwStatusSink)
    TQ_END_INTERFACE_MAP()
    STDMETHOD(ShowStatus)(const vxwMsgInfo* message) override
    {
        m_Seen->shown.push_back(*message);
        m_Seen->shown.back().message = nullptr;
        m_Seen->shownTexts.push_back(message->message ? tq::ToUtf8(message->message) : "null");
        return S_OK;
    }
    Seen* m_Seen = nullptr;
};

// A plug-in's views object: it notes which of its slots the framework views called.
class TestPluginViews : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwBlockViews {
public:
    TQ_BEGIN_INTERFACE_MAP(TestPluginViews)
        TQ_INTERFACE_ENTRY(IvxwBlockViews)
    TQ_END_INTERFACE_MAP()

    HRESULT Note(const std::string& call)
    {
        m_Seen->calls.push_back(call);
        return S_OK;
    }
    STDMETHOD(Reserved3)() override { return Note("3"); }
    STDMETHOD(Reserved4)() override { return Note("4"); }
    STDMETHOD(DestroyParametersView)() override { return Note("5"); }
    STDMETHOD(DestroyPreviewView)() override { return Note("6"); }
    STDMETHOD(CreateParametersView)(HWND, HWND*) override { return Note("7"); }
    STDMETHOD(CreatePreviewView)(HWND, HWND*) override { return Note("8"); }
    STDMETHOD(Reserved9)() override { return Note("9"); }
    STDMETHOD(ApplyFeatureCall1)() override { return Note("ApplyFeatureCall1"); }
    STDMETHOD(ApplyFeatureCall0)() override { return Note("ApplyFeatureCall0"); }
    STDMETHOD(OnViewNotification)(DWORD) override { return Note("12"); }
    STDMETHOD(OnViewNotification2)(DWORD) override { return Note("13"); }
    STDMETHOD(Reserved14)() override { return Note("14"); }
    STDMETHOD(UpdateView)() override { return Note("15"); }
    STDMETHOD(Reserved16)() override { return Note("16"); }
    STDMETHOD(OnViewMessage)(DWORD, LONGLONG) override { return Note("17"); }
    STDMETHOD(Reserved18)(void*) override { return Note("18"); }
    STDMETHOD(Reserved19)() override { return Note("19"); }


    Seen* m_Seen = nullptr;
};

class TestOwner : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwBlockViewsOwner {
public:
    TQ_BEGIN_INTERFACE_MAP(TestOwner)
        TQ_INTERFACE_ENTRY(IvxwBlockViewsOwner)
    TQ_END_INTERFACE_MAP()
    STDMETHOD_(void, RemoveViews)(CvxwEBlockViews*) override {}
    STDMETHOD_(bool, IsViewsOwnerShutDown)() override { return false; }
};

template <class T>
CtqComPtr<CTQComObject<T>> Make()
{
    CTQComObject<T>* made = nullptr;
    EXPECT_EQ(CTQComObject<T>::CreateInstance(&made), S_OK);
    return CtqComPtr<CTQComObject<T>>(made);
}

class BlockViewsContainerTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        task = tqCreateObject<CvxwTask>();
        task->Release();
        Bind();
    }
    void TearDown() override
    {
        container = nullptr;
        views = nullptr;
        if (task)
            task->SetServerSite(nullptr);
        task = nullptr;
        tqkit::PluginKitTest::TearDown();
    }

    // New views with their container, as the block makes them.
    void Bind()
    {
        container = Make<CvxwBlockViewsContainer>();
        views = Make<CvxwEBlockViews>();
        container->Init(task.get(), views);
        CTQComObject<TestPluginViews>* plugin = nullptr;
        ASSERT_EQ(CTQComObject<TestPluginViews>::CreateInstance(&plugin), S_OK);
        plugin->m_Seen = &seen;
        plugin->AddRef();
        ASSERT_EQ(views->Init(static_cast<IvxwBlockViews*>(plugin), container, Make<TestOwner>(), task.get(), nullptr),
                  S_OK);
    }
    void GiveSite(const tqhost::HostOptions& options)
    {
        site = tqhost::CreateHostSite(options);
        task->SetServerSite(site.get());
        tqkit::ClearCalls();
    }
    // The site's status lines, in order.
    static Lines StatusLines()
    {
        Lines lines;
        for (const std::string& line : tqhost::SiteCalls())
            if (line.find("StatusText") != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    Seen seen;
    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<IUnknown> site;
    CtqComPtr<CTQComObject<CvxwBlockViewsContainer>> container;
    CtqComPtr<CTQComObject<CvxwEBlockViews>> views;
};

TEST_F(BlockViewsContainerTest, BothTextsGoToTheHostByTheRouteItOffersEvenWhenEmpty)
{
    struct Case {
        const char* name;
        bool statusSite;
        bool hostStatus;
        Lines lines;
    };
    const Case cases[] = {
        {"pane-aware host",
         true,
         true,
         {"SetPaneStatusText(pane=0.0.0.0.0,text=Ready,number=7)", "SetPaneStatusText2(pane=0.0.0.0.0,text=,number=0)"}},
        {"older host",
         true,
         false,
         {"SetStatusText(text=Ready,number=7)", "SetStatusText2(text=,number=0)"}},
        {"host without a status bar", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqhost::HostOptions options;
        options.hasStatusSite = c.statusSite;
        options.hasHostStatus = c.hostStatus;
        GiveSite(options);
        EXPECT_EQ(container->SetStatusText(u"Ready", 7), S_OK);
        EXPECT_EQ(StatusLines(), c.lines);
    }
    // A null text is an empty one; the second pair is kept beside the first.
    GiveSite({});
    EXPECT_EQ(container->SetStatusText2(u"Second", 2), S_OK);
    EXPECT_EQ(container->SetStatusText(nullptr, 0), S_OK);
    EXPECT_EQ(StatusLines(), (Lines{"SetPaneStatusText(pane=0.0.0.0.0,text=Ready,number=7)",
                                    "SetPaneStatusText2(pane=0.0.0.0.0,text=Second,number=2)",
                                    "SetPaneStatusText(pane=0.0.0.0.0,text=,number=0)",
                                    "SetPaneStatusText2(pane=0.0.0.0.0,text=Second,number=2)"}));
}

TEST_F(BlockViewsContainerTest, ANewPaneOfTheViewsShowsTheTextsAgainInIt)
{
    GiveSite({});
    EXPECT_EQ(container->SetStatusText(u"Ready", 7), S_OK);
    tqkit::ClearCalls();
    const vxwHostPaneID pane{{1, 2, 3, 4, 5}};
    ASSERT_EQ(views->SetHostPaneID(&pane), S_OK);
    EXPECT_EQ(StatusLines(), (Lines{"SetPaneStatusText(pane=1.2.3.4.5,text=Ready,number=7)",
                                    "SetPaneStatusText2(pane=1.2.3.4.5,text=,number=0)"}));
}

TEST_F(BlockViewsContainerTest, ViewsWithAStatusSinkGetTheFirstTextAloneAsAMessageOfKindOne)
{
    GiveSite({});
    // The plug-in's views set it through the framework views' slot 27.
    CTQComObject<TestSink>* sink = nullptr;
    ASSERT_EQ(CTQComObject<TestSink>::CreateInstance(&sink), S_OK);
    sink->m_Seen = &seen;
    const CtqComPtr<IUnknown> held(static_cast<IvxwStatusSink*>(sink));
    ASSERT_EQ(views->SetStatusSink(held.get()), S_OK);
    EXPECT_EQ(container->SetStatusText(u"First", 3), S_OK);
    EXPECT_EQ(container->SetStatusText2(u"Second", 4), S_OK);
    ASSERT_EQ(seen.shown.size(), 2u);
    EXPECT_EQ(seen.shownTexts, (Lines{"First", "First"}));
    for (const vxwMsgInfo& message : seen.shown) {
        EXPECT_EQ(message.cbSize, 40u);
        EXPECT_EQ(message.kind, 1u);
        EXPECT_EQ(message.context, 3u);
        EXPECT_EQ(message.caption, nullptr);
        EXPECT_EQ(message.severity, 1u);
    }
    EXPECT_TRUE(StatusLines().empty());
}

TEST_F(BlockViewsContainerTest, EnableApplyPassesOneAndTheForceToTheApplyHelper)
{
    struct Case {
        const char* name;
        uint32_t nesting;
        DWORD force;
        BYTE marked;
    };
    const Case cases[] = {
        {"outside an apply", 0, 0, 1},
        {"inside an apply, not forced", 1, 0, 0},
        {"inside an apply, forced", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        views->m_ApplyEnabled = 0;
        task->m_ApplyNestingCount = c.nesting;
        EXPECT_EQ(container->EnableApply(c.force), S_OK);
        task->m_ApplyNestingCount = 0;
        EXPECT_EQ(views->m_ApplyEnabled, c.marked);
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(BlockViewsContainerTest, TheTaskAndTheViewsAreReachedForNoticesValuesAndStatus)
{
    GiveSite({});
    EXPECT_EQ(container->NotifyItemChanged(0x4), S_OK);
    const std::vector<DWORD> flags = tqhost::ChangeFlags();
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0], 0x804u);

    DWORD value = 7;
    EXPECT_EQ(container->GetNestedContextValue(&value), S_FALSE);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(container->GetNestedContextValue(nullptr), E_POINTER);

    const GUID id = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(container->PostViewNotification(&id, 5), S_OK);
    EXPECT_EQ(container->PostViewNotification(nullptr, 5), E_POINTER);

    BSTR message = SysAllocString(u"Busy");
    vxwExecutionStatusInfo info{40, 1, message, 0, nullptr, 1};
    EXPECT_EQ(container->SetExecutionStatus(&info, 1), S_OK);
    SysFreeString(message);
    // The views keep the status the container set, and give it up when it is cleared.
    vxwExecutionStatusInfo kept{40, 0, nullptr, 0, nullptr, 0};
    DWORD flag = 0;
    ASSERT_EQ(views->GetExecutionStatus(&kept, &flag), S_OK);
    EXPECT_EQ(tq::wstring(kept.message), u"Busy");
    EXPECT_EQ(flag, 1u);
    SysFreeString(kept.message);
    SysFreeString(kept.source);
    EXPECT_EQ(container->ClearExecutionStatus(), S_OK);
    EXPECT_EQ(views->GetExecutionStatus(&kept, &flag), S_FALSE);
    EXPECT_TRUE(seen.calls.empty());
}

TEST_F(BlockViewsContainerTest, ADetachedContainerAnswersUnexpectedAndReachesNothing)
{
    GiveSite({});
    struct Detaching {
        const char* name;
        std::function<void()> detach;
    };
    const Detaching ways[] = {
        {"Detach", [&] { container->Detach(); }},
        {"the views' last release", [&] { views = nullptr; }},
    };
    for (const Detaching& way : ways) {
        SCOPED_TRACE(way.name);
        Bind();
        // Other views leave the container as it is.
        container->DetachViews(nullptr);
        EXPECT_EQ(container->GetViews(), views.get());
        way.detach();
        EXPECT_EQ(container->GetViews(), nullptr);
        EXPECT_EQ(container->GetTask(), nullptr);

        Monitor().Clear();
        tqkit::ClearCalls();
        seen.calls.clear();
        DWORD value = 7;
        vxwExecutionStatusInfo info{40, 1, nullptr, 0, nullptr, 1};
        const GUID id = GUID_NULL;
        struct Case {
            const char* name;
            std::function<HRESULT()> run;
        };
        const Case cases[] = {
            {"NotifyItemChanged", [&] { return container->NotifyItemChanged(1); }},
            {"EnableApply", [&] { return container->EnableApply(1); }},
            {"Apply", [&] { return container->Apply(); }},
            {"SetStatusText", [&] { return container->SetStatusText(u"x", 1); }},
            {"SetStatusText2", [&] { return container->SetStatusText2(u"x", 1); }},
            {"GetNestedContextValue", [&] { return container->GetNestedContextValue(&value); }},
            {"PostViewNotification", [&] { return container->PostViewNotification(&id, 1); }},
            {"SetExecutionStatus", [&] { return container->SetExecutionStatus(&info, 0); }},
            {"ClearExecutionStatus", [&] { return container->ClearExecutionStatus(); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.run(), E_UNEXPECTED);
        }
        EXPECT_EQ(value, 0u);
        EXPECT_TRUE(tqhost::SiteCalls().empty());
        EXPECT_TRUE(seen.calls.empty());
        // Enable Apply and Apply report the lost task, naming themselves.
        const std::vector<tq::wstring> functions = Monitor().Functions();
        EXPECT_EQ(std::count(functions.begin(), functions.end(), u"CvxwBlockViewsContainer::EnableApply"), 1);
        EXPECT_EQ(std::count(functions.begin(), functions.end(), u"CvxwBlockViewsContainer::Apply"), 1);
        EXPECT_TRUE(Reported(u"Where is my task."));
    }
}

// The tool containers' texts that the active style may replace: what the style hands back is
// stored and freed (a leak shows in the sanitizer build).
TEST_F(BlockViewsContainerTest, AStyleTranslationIsStoredWhenAnsweredZeroAndItsTextFreedAlways)
{
    struct Case {
        const char* name;
        HRESULT answer;
        const char16_t* translated;
        std::string text;
        DWORD number;
    };
    const Case cases[] = {
        {"translated", S_OK, u"Style text", "Style text", 9},
        {"translated to nothing", S_OK, nullptr, "", 9},
        {"not handled", S_FALSE, nullptr, "Given", 2},
        {"not handled, text handed back all the same", S_FALSE, u"Ignored", "Given", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tq::wstring text = u"old";
        DWORD number = 77;
        vxwStoreTranslatedStatusText(c.answer, c.translated ? SysAllocString(c.translated) : nullptr, 9, u"Given", 2,
                                     text, number);
        EXPECT_EQ(tq::ToUtf8(text), c.text);
        EXPECT_EQ(number, c.number);
    }
    // A task without an active style keeps the given pair, each in its own place.
    CvxwViewsStatusTexts texts;
    vxwTranslateToolStatusText(task.get(), nullptr, GUID_NULL, false, u"One", 1, texts);
    vxwTranslateToolStatusText(task.get(), nullptr, GUID_NULL, true, nullptr, 2, texts);
    EXPECT_EQ(tq::ToUtf8(texts.text), "One");
    EXPECT_EQ(texts.number, 1u);
    EXPECT_EQ(texts.text2, tq::wstring());
    EXPECT_EQ(texts.number2, 2u);
}

}  // namespace
