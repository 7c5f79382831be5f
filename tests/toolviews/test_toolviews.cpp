// The views of a tool around the kit's views object.
#include "common.h"

#include <Task/Model/UpdateHint.h>

namespace toolviews {
namespace {

// Drives a tool's views object from creation to release and compares what reaches the plug-in with
// the kit's log of calls. Most tests make a tool, take its views with ViewsOf and call
// CreatePrimaryView, which binds the object to the calling thread. Later calls are forwarded,
// moved to that thread or refused depending on this binding. Clearing the log just before the step
// under test keeps earlier calls out of the comparison. Log numbers 1 and 2 tell the views objects
// of one tool apart, and dropping the last reference takes an object off the tool's list.
TEST_F(ToolViewsTest, ACallFromAnExecutionThreadReachesThePluginOnTheViewThread)
{
    CvxwETool* tool = MakeTool();
    CtqComPtr<CvxwEToolViews> views = ViewsOf(tool);
    ASSERT_TRUE(views);
    // Not bound yet: nothing reaches the plug-in.
    EXPECT_EQ(E(views.get())->OnRunState(9), S_OK);
    EXPECT_FALSE(Saw(ViewCalls(), "OnRunState(9)"));

    HWND made = nullptr;
    ASSERT_EQ(E(views.get())->CreatePrimaryView(nullptr, &made), S_OK);
    Kit(views.get())->SetResult("OnRunState", static_cast<HRESULT>(0x00040213));
    HRESULT answer = S_OK;
    RunElsewhere([&] { answer = E(views.get())->OnRunState(7); });
    EXPECT_EQ(answer, static_cast<HRESULT>(0x00040213));
    ULONG thread = 0;
    Kit(views.get())->GetCallThread("OnRunState", &thread);
    EXPECT_EQ(thread, GetCurrentThreadId());
    EXPECT_TRUE(Saw(ViewCalls(), "OnRunState(7)"));
}

TEST_F(ToolViewsTest, APrimaryViewMadeAfterAFinishedRunIsToldOfItAndBeforeAnyRunNot)
{
    // The case before any run has to come first, because both rounds use the same task and a
    // finished run stays known to it.
    for (const bool ran : {false, true}) {
        SCOPED_TRACE(ran ? "after a run" : "before any run");
        if (ran) {
            RunByRequest();
            ASSERT_TRUE(Finish());
        }
        CvxwETool* tool = MakeTool();
        CtqComPtr<CvxwEToolViews> views = ViewsOf(tool);
        ASSERT_TRUE(views);
        // Cleared after the views object exists, so the log starts with CreatePrimaryView itself.
        tqkit::ClearCalls();
        ASSERT_EQ(E(views.get())->CreatePrimaryView(nullptr, nullptr), S_OK);
        const std::vector<std::string> calls = tqkit::CallsOf(kViewSource + std::to_string(1));
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "CreatePrimaryView");
        // The refresh and the run state are sent only when a run has finished, while Reserved3 is
        // called in both rounds.
        EXPECT_EQ(Saw(calls, "RefreshView(1)"), ran);
        EXPECT_EQ(Saw(calls, "OnRunState(1)"), ran);
        EXPECT_TRUE(Saw(calls, "Reserved3"));
    }
}

TEST_F(ToolViewsTest, StoredViewDataAreReplayedIntoThePrimaryView)
{
    CvxwETool* tool = MakeTool();
    // Stored before the primary view is made, since making it is what replays the data into the
    // plug-in.
    StoreViewData(tool, 0xA1B2C3D4);
    CtqComPtr<CvxwEToolViews> views = ViewsOf(tool);
    ASSERT_TRUE(views);
    ASSERT_EQ(E(views.get())->CreatePrimaryView(nullptr, nullptr), S_OK);
    const std::vector<std::string> calls = ViewCalls();
    const std::vector<std::string> expected = {"CreatePrimaryView", "ViewData(1)", "PostLoadFromStorage2(1,1)"};
    // Guards the range below, which reads three entries. Further calls may follow them and are not
    // compared.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3), expected);
    ULONG bytes = 0;
    Kit(views.get())->GetBytes(&bytes);
    EXPECT_EQ(bytes, 0xA1B2C3D4u);
}

TEST_F(ToolViewsTest, EachViewsObjectBindsToItsOwnThreadAndASecondThreadIsReported)
{
    CvxwETool* tool = MakeTool();
    CtqComPtr<CvxwEToolViews> first = ViewsOf(tool);
    // Each request for the default views makes a new object, so one tool has two that can be bound
    // separately.
    CtqComPtr<CvxwEToolViews> second = ViewsOf(tool);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(E(first.get())->CreatePrimaryView(nullptr, nullptr), S_OK);
    DWORD other = 0;
    HRESULT again = S_OK;
    // The thread is joined in the same statement, so its id and results are complete before they
    // are read below.
    std::thread([&] {
        other = GetCurrentThreadId();
        EXPECT_EQ(E(second.get())->CreatePrimaryView(nullptr, nullptr), S_OK);
        // The first object already belongs to the main thread, so a second primary view from this
        // thread is the refused case. The second object was still unbound and takes this thread as
        // its own.
        again = E(first.get())->CreatePrimaryView(nullptr, nullptr);
    }).join();
    EXPECT_EQ(first->GetViewThreadID(), GetCurrentThreadId());
    EXPECT_EQ(second->GetViewThreadID(), other);
    EXPECT_TRUE(Reported(u"All tool views must be created in the same thread."));
    EXPECT_NE(again, S_OK);
    // The refused call made no view.
    const std::vector<std::string> calls = ViewCalls(1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CreatePrimaryView"), 1);
}

TEST_F(ToolViewsTest, AHintAnsweringNoneOfTheQueriesMakesNoCall)
{
    CvxwETool* tool = MakeTool();
    CtqComPtr<CvxwEToolViews> views = ViewsOf(tool);
    ASSERT_TRUE(views);
    ASSERT_EQ(E(views.get())->CreatePrimaryView(nullptr, nullptr), S_OK);
    // Making the primary view has logged calls of its own, which would hide that the empty hint
    // causes none.
    tqkit::ClearCalls();
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    ASSERT_NE(views->m_NotifyTarget, nullptr);
    EXPECT_EQ(views->m_NotifyTarget->OnUpdateHint(static_cast<IvxwUpdateHint*>(hint.get())), S_OK);
    EXPECT_TRUE(ViewCalls().empty());
}

TEST_F(ToolViewsTest, AHintThatAnswersItsQueriesReachesTheViewsInTheirOrder)
{
    CvxwETool* tool = MakeTool();
    CtqComPtr<CvxwEToolViews> views = ViewsOf(tool);
    ASSERT_TRUE(views);
    ASSERT_EQ(E(views.get())->CreatePrimaryView(nullptr, nullptr), S_OK);
    tqkit::ClearCalls();
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    // Only the run state and the notice: the block queries answer nothing.
    hint->SetExecutionState(6, nullptr, nullptr);
    // The run state is set before the notice, yet the notice is expected first below: the order
    // comes from the target, not from how the hint was filled.
    hint->m_ExecutionNotice = true;
    hint->m_NoticeValue1 = 3;
    hint->m_NoticeValue2 = 5;
    EXPECT_EQ(views->m_NotifyTarget->OnUpdateHint(static_cast<IvxwUpdateHint*>(hint.get())), S_OK);
    std::vector<std::string> calls;
    // Keeps the calls whose names begin with "On"; rfind from position 0 can match only at the
    // start.
    for (const std::string& call : ViewCalls())
        if (call.rfind("On", 0) == 0)
            calls.push_back(call);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "OnExecutionNotice(3,5)");
    EXPECT_EQ(calls[1], "OnRunState(6)");
}

TEST_F(ToolViewsTest, TheTargetIsRegisteredWithTheTaskForTheViewsLife)
{
    CvxwETool* tool = MakeTool();
    CvxwListenerHub& hub = task->GetWorkAreaManager()->GetListenerHub();
    // The hub may already have listeners, so the test compares with this count and not with zero.
    const size_t before = hub.GetListenerCount();
    CtqComPtr<CvxwEToolViews> views = ViewsOf(tool);
    ASSERT_TRUE(views);
    EXPECT_EQ(hub.GetListenerCount(), before + 1);
    // This is the last reference, and its release has to remove both the listener at the hub and
    // the entry in the tool's list.
    views = nullptr;
    EXPECT_EQ(hub.GetListenerCount(), before);
    EXPECT_TRUE(tool->m_Views.empty());
}

TEST_F(ToolViewsTest, TheViewDataAreSavedByTheFirstViewsThatKeepThem)
{
    // In the first case the first views are skipped because their flag is cleared, and the second
    // give 0x22222222. With both flags cleared no views are asked and the stored 0x0E0E0E0E stays.
    // When the save fails, the earlier data are not kept either.
    struct Case {
        const char* name;
        bool firstSaves;
        bool secondSaves;
        HRESULT saveResult;
        bool expectData;
        ULONG expected;
    };
    const Case cases[] = {
        {"the first flagged views save", false, true, S_OK, true, 0x22222222},
        {"every flag cleared writes the earlier data", false, false, S_OK, true, 0x0E0E0E0E},
        {"a failing save leaves no view data", true, true, E_FAIL, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CvxwETool* tool = MakeTool();
        StoreViewData(tool, 0x0E0E0E0E);
        CtqComPtr<CvxwEToolViews> first = ViewsOf(tool);
        CtqComPtr<CvxwEToolViews> second = ViewsOf(tool);
        ASSERT_TRUE(first && second);
        ASSERT_EQ(E(first.get())->CreatePrimaryView(nullptr, nullptr), S_OK);
        ASSERT_EQ(E(second.get())->CreatePrimaryView(nullptr, nullptr), S_OK);
        // Set after the primary views are made, because making them replays the stored data into
        // each views object and would replace these values.
        Kit(first.get())->SetBytes(0x11111111);
        Kit(second.get())->SetBytes(0x22222222);
        E(first.get())->SetSaveViewData(c.firstSaves);
        E(second.get())->SetSaveViewData(c.secondSaves);
        EXPECT_EQ(E(second.get())->IsSaveViewData(), c.secondSaves ? S_OK : S_FALSE);
        // The failing result is set only now, so that it meets the save and not the replay done by
        // CreatePrimaryView.
        Kit(first.get())->SetResult("ViewData", c.saveResult);
        Kit(second.get())->SetResult("ViewData", c.saveResult);

        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(root, nullptr, 0x2);
            // The tool's write succeeds in every case; a failed save of the views shows only in
            // the missing view data.
            EXPECT_EQ(tool->Write(out), S_OK);
        }
        ULONG bytes = 0;
        EXPECT_EQ(ViewDataBytes(tool, bytes), c.expectData);
        if (c.expectData) {
            EXPECT_EQ(bytes, c.expected);
        }
    }
}

TEST_F(ToolViewsTest, AMissingInnerObjectFailsAndLeavesNoViews)
{
    CvxwETool* tool = MakeTool(0);
    // Counted after the tool is made, so its own plug-in object is part of the base and only
    // something left over from the failed call would change the number.
    const int live = tqkit::LiveObjects("KitAlpha.vxw");
    CtqComPtr<IUnknown> views;
    EXPECT_EQ(tool->GetCustomView(nullptr, &views.p), E_FAIL);
    EXPECT_FALSE(views);
    EXPECT_TRUE(tool->m_Views.empty());
    EXPECT_TRUE(Reported(u"Failed to create the views for the tool."));
    EXPECT_EQ(tqkit::LiveObjects("KitAlpha.vxw"), live);
}

TEST_F(ToolViewsTest, AViewsObjectThatIsNoToolViewsGivesItsCodeAndNoViews)
{
    CvxwETool* tool = MakeTool(kKitMakeViews | kKitViewsNone);
    const int live = tqkit::LiveObjects("KitAlpha.vxw");
    // Starts as a non-null marker that is never followed, so the check below proves that the
    // failing call itself set the result to null.
    IUnknown* views = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(tool->GetCustomView(nullptr, &views), E_NOINTERFACE);
    EXPECT_EQ(views, nullptr);
    EXPECT_TRUE(tool->m_Views.empty());
    EXPECT_EQ(tqkit::LiveObjects("KitAlpha.vxw"), live);
}

TEST_F(ToolViewsTest, TheToolWalksItsViews)
{
    CvxwETool* tool = MakeTool();
    CtqComPtr<CvxwEToolViews> first = ViewsOf(tool);
    CtqComPtr<CvxwEToolViews> second = ViewsOf(tool);
    ASSERT_TRUE(first && second);
    IUnknown** array = nullptr;
    ULONG count = 0;
    // The caller owns the result: each interface in the array carries a reference to release, and
    // the array itself goes back through CoTaskMemFree.
    ASSERT_EQ(tool->GetViewInterfaces(&array, &count), S_OK);
    ASSERT_EQ(count, 2u);
    // The views are listed in the order they were made. Both sides are compared as the same base
    // interface, since an object with several bases has several addresses.
    EXPECT_EQ(array[0], static_cast<IUnknown*>(E(first.get())));
    for (ULONG i = 0; i < count; ++i)
        array[i]->Release();
    CoTaskMemFree(array);
    EXPECT_EQ(tool->GetViews().size(), 2u);

    // A restoring read refreshes every views object with 4.
    tqkit::ClearCalls();
    tool->OnElementHook(4, nullptr);
    EXPECT_TRUE(Saw(ViewCalls(1), "RefreshView(4)"));
    EXPECT_TRUE(Saw(ViewCalls(2), "RefreshView(4)"));

    // The views leave the list with their last reference, so this also shows that the walks above
    // kept none.
    second = nullptr;
    EXPECT_EQ(tool->GetViews().size(), 1u);
}

TEST_F(ToolViewsTest, ViewsWithoutTheNewerInterfacesAnswerNotImplementedWithoutCalling)
{
    CvxwETool* tool = MakeTool(kKitMakeViews | kKitViewsOnly2);
    CtqComPtr<CvxwEToolViews> views = ViewsOf(tool);
    ASSERT_TRUE(views);
    tqkit::ClearCalls();
    // No primary view is made here. Even so the answer is E_NOTIMPL and not the S_OK that an
    // unbound object gives to OnRunState, because the plug-in lacks the interface.
    IvxwToolViews4* chain = views.get();
    EXPECT_EQ(chain->RefreshView(4), E_NOTIMPL);
    EXPECT_EQ(chain->ApplyFeatureCall0(), E_NOTIMPL);
    EXPECT_EQ(chain->ApplyFeatureCall1(), E_NOTIMPL);
    EXPECT_EQ(chain->ToolViews4Call(), E_NOTIMPL);
    EXPECT_TRUE(ViewCalls().empty());
}

TEST_F(ToolViewsTest, AContainerLeftWithoutItsViewsAnswersUnexpected)
{
    CvxwETool* tool = MakeTool();
    CtqComPtr<CvxwEToolViews> views = ViewsOf(tool);
    ASSERT_TRUE(views);
    // This reference keeps the container alive after its views are gone, which is the state the
    // second half needs.
    CtqComPtr<IUnknown> held;
    Kit(views.get())->GetContainer(&held.p);
    CtqComPtr<IvxwToolViewsContainer3> container = As<IvxwToolViewsContainer3>(held.get());
    ASSERT_TRUE(container);
    CtqComPtr<IvxwTask> own;
    EXPECT_EQ(container->GetTask(&own.p), S_OK);
    EXPECT_TRUE(own);
    // Emptied first, because the next call writes straight into the raw pointer and would lose a
    // reference still held there.
    own = nullptr;

    views = nullptr;
    EXPECT_EQ(container->GetTask(&own.p), E_UNEXPECTED);
    EXPECT_FALSE(own);
    // The 7 shows that the value is set to 0 even though the call fails.
    ULONG value = 7;
    EXPECT_EQ(container->GetNestedContextValue(&value), E_UNEXPECTED);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(container->SetStatusText(u"x", 1), E_UNEXPECTED);
    EXPECT_EQ(container->EnableApply(1), E_UNEXPECTED);
    EXPECT_EQ(container->Apply(), E_UNEXPECTED);
}

TEST_F(ToolViewsTest, TheContainersTextsReachTheHostInTheViewsPaneAndEmptyOnesAreSkipped)
{
    const CtqComPtr<IUnknown> site = tqhost::CreateHostSite();
    // The site has to be in place before any text is set, as it is what records the calls reaching
    // the host.
    task->SetServerSite(site.get());
    CvxwETool* tool = MakeTool();
    CtqComPtr<CvxwEToolViews> views = ViewsOf(tool);
    ASSERT_TRUE(views);
    CtqComPtr<IUnknown> held;
    Kit(views.get())->GetContainer(&held.p);
    CtqComPtr<IvxwToolViewsContainer3> container = As<IvxwToolViewsContainer3>(held.get());
    ASSERT_TRUE(container);
    // Picks the status texts out of everything the site has logged. Clearing the kit's calls does
    // not empty this log, so the last comparison still begins with the "Ready" line.
    const auto statusLines = [] {
        std::vector<std::string> lines;
        for (const std::string& line : tqhost::SiteCalls())
            if (line.find("StatusText") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    // Setting the pane shows the (empty) texts again: nothing reaches the host.
    const vxwHostPaneID pane{{1, 2, 3, 4, 5}};
    tqkit::ClearCalls();
    ASSERT_EQ(E(views.get())->SetHostPaneID(&pane), S_OK);
    EXPECT_TRUE(statusLines().empty());
    // Without a style to translate it the text is shown as given, in the views' pane.
    EXPECT_EQ(container->SetStatusText(u"Ready", 7), S_OK);
    EXPECT_EQ(statusLines(), (std::vector<std::string>{"SetPaneStatusText(pane=1.2.3.4.5,text=Ready,number=7)"}));
    tqkit::ClearCalls();
    EXPECT_EQ(container->SetStatusText2(u"Busy", 2), S_OK);
    EXPECT_EQ(statusLines(), (std::vector<std::string>{"SetPaneStatusText(pane=1.2.3.4.5,text=Ready,number=7)",
                                                       "SetPaneStatusText2(pane=1.2.3.4.5,text=Busy,number=2)"}));
    // The views and both references to the container go before the site is taken from the task.
    views = nullptr;
    held = nullptr;
    container = nullptr;
    task->SetServerSite(nullptr);
}

TEST_F(ToolViewsTest, TheWrongThreadIsRefusedForTheStorageCalls)
{
    CvxwETool* tool = MakeTool();
    CtqComPtr<CvxwEToolViews> views = ViewsOf(tool);
    ASSERT_TRUE(views);
    ASSERT_EQ(E(views.get())->CreatePrimaryView(nullptr, nullptr), S_OK);
    tqkit::ClearCalls();
    // The failure code tells the two outcomes apart: a call refused for its thread answers S_OK
    // without reaching the plug-in, while one on the view thread returns the plug-in's E_FAIL.
    Kit(views.get())->SetResult("PostCommitToStorage2", E_FAIL);
    std::thread([&] {
        EXPECT_EQ(views->PostLoadFromStorage2(1, nullptr, 0), S_OK);
        EXPECT_EQ(views->PostCommitToStorage2(1, 2), S_OK);
    }).join();
    EXPECT_TRUE(Reported(u"PostLoadFromStorage2 called from wrong thread."));
    EXPECT_TRUE(Reported(u"PostCommitToStorage2 called from wrong thread."));
    // Checked before the last call, which does reach the plug-in and would add to the log.
    EXPECT_TRUE(ViewCalls().empty());
    EXPECT_EQ(views->PostCommitToStorage2(1, 2), E_FAIL);
}

}  // namespace
}  // namespace toolviews
