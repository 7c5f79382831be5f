// The views on their view thread, reached from other threads: real threads with message loops,
// real windows and events of the stand-in.
#include <atomic>
#include <chrono>

#include <atlwin.h>
#include <tqsim/kernel.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Model/Task.h>

#include "common.h"

namespace {

using namespace blockviews;

// A window of the calling thread that counts the messages it was given.
class CountingWindow : public ATL::CWindowImpl<CountingWindow> {
public:
    BEGIN_MSG_MAP(CountingWindow)
        MESSAGE_HANDLER(WM_USER + 100, OnCount)
    END_MSG_MAP()
    LRESULT OnCount(UINT, WPARAM, LPARAM, BOOL&)
    {
        ++m_Count;
        SetEvent(m_Handled);
        return 0;
    }
    ~CountingWindow() override { CloseHandle(m_Handled); }

    int m_Count = 0;
    HANDLE m_Handled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

// The logical identity of the calling thread.
DWORD LogicalThread()
{
    uint32_t id = 0;
    vxwGetCurrentThreadID(&id);
    return id;
}

// One marshalled slot of the views, called as a caller on another thread would.
struct MarshalledSlot {
    const char* name;
    std::function<HRESULT(CvxwEBlockViews*)> call;
};

const std::vector<MarshalledSlot>& MarshalledSlots()
{
    static const std::vector<MarshalledSlot> slots = {
        {"10", [](CvxwEBlockViews* v) { return static_cast<CvxwApplyFeature*>(v)->ApplyFeatureCall1(); }},
        {"11", [](CvxwEBlockViews* v) { return static_cast<CvxwApplyFeature*>(v)->ApplyFeatureCall0(); }},
        {"12", [](CvxwEBlockViews* v) { return static_cast<IvxwEBlockViews4*>(v)->OnViewNotification(4); }},
        {"13", [](CvxwEBlockViews* v) { return static_cast<IvxwEBlockViews4*>(v)->OnViewNotification2(2); }},
        {"14", [](CvxwEBlockViews* v) { return static_cast<IvxwEBlockViews4*>(v)->Reserved14(); }},
        {"15", [](CvxwEBlockViews* v) { return static_cast<IvxwEBlockViews4*>(v)->UpdateView(); }},
        {"16", [](CvxwEBlockViews* v) { return static_cast<IvxwEBlockViews4*>(v)->Reserved16(); }},
        {"17", [](CvxwEBlockViews* v) { return static_cast<IvxwEBlockViews4*>(v)->OnViewMessage(9, -5); }},
        {"18", [](CvxwEBlockViews* v) { return static_cast<IvxwEBlockViews4*>(v)->Reserved18(nullptr); }},
    };
    return slots;
}

class ViewThreadsTest : public BlockViewsTest {
protected:
    // Binds the views to a new view thread by making their preview view there.
    std::unique_ptr<ViewThread> StartViewThread(bool endAfterBinding = false)
    {
        return std::make_unique<ViewThread>(
            [this] {
                HWND view = nullptr;
                Views()->CreatePreviewView(nullptr, &view);
            },
            endAfterBinding);
    }
};

TEST_F(ViewThreadsTest, ACallFromAnotherThreadRunsThePluginOnTheViewThreadWhileTheCallerDispatches)
{
    auto viewThread = StartViewThread();
    ASSERT_EQ(m_Views->GetViewThreadID(), viewThread->Id());
    ASSERT_TRUE(m_Views->GetMsgWindow());

    // The plug-in posts to a window of the caller and waits until the caller has handled it: the
    // caller's wait must dispatch its own messages.
    CountingWindow callerWindow;
    ASSERT_TRUE(callerWindow.Create(nullptr, nullptr, nullptr, WS_POPUP));
    DWORD handledInTime = WAIT_TIMEOUT;
    m_Plugin.hook = [&](const std::string&) {
        callerWindow.PostMessage(WM_USER + 100);
        handledInTime = WaitForSingleObject(callerWindow.m_Handled, 10000);
        return HRESULT(0x00040204);
    };
    EXPECT_EQ(static_cast<CvxwApplyFeature*>(m_Views.p)->ApplyFeatureCall0(), 0x00040204);
    EXPECT_EQ(m_Plugin.thread, viewThread->Id());
    EXPECT_EQ(handledInTime, WAIT_OBJECT_0);
    EXPECT_EQ(callerWindow.m_Count, 1);
    callerWindow.DestroyWindow();
}

TEST_F(ViewThreadsTest, ApplyFromAThreadThatHoldsTheTaskLockLetsThePluginCallIntoTheTask)
{
    CtqComPtr<CTQComObject<CvxwTask>> task;
    task.Attach(tqCreateObject<CvxwTask>());
    ASSERT_TRUE(task);
    auto views = Make<CvxwEBlockViews>();
    ASSERT_EQ(views->Init(NewPlugin(), nullptr, m_Owner, task, nullptr), S_OK);
    ViewThread viewThread([&] {
        HWND view = nullptr;
        static_cast<IvxwEBlockViews4*>(views.p)->CreatePreviewView(nullptr, &view);
    });

    bool enteredFromViews = false;
    DWORD actedFor = 0;
    m_Plugin.hook = [&](const std::string& call) {
        if (call != "ApplyFeatureCall0")
            return S_OK;
        actedFor = LogicalThread();
        // No waiting: the lock is the caller's, and the view thread acts for it.
        enteredFromViews = task->DoModifyEnter(false, false, 0, false, false, true, 0, false);
        if (enteredFromViews)
            task->DoModifyExit(0, 0, false);
        return S_OK;
    };
    ASSERT_TRUE(task->DoModifyEnter(false, false, 0, false, false, true, 0, false));
    EXPECT_EQ(static_cast<CvxwApplyFeature*>(views.p)->ApplyFeatureCall0(), S_OK);
    task->DoModifyExit(0, 0, false);
    EXPECT_TRUE(enteredFromViews);
    EXPECT_EQ(actedFor, GetCurrentThreadId());

    // The view thread is itself again after the call.
    DWORD afterwards = 0;
    m_Plugin.hook = [&](const std::string&) {
        afterwards = LogicalThread();
        return S_OK;
    };
    RunElsewhere([&] { static_cast<IvxwEBlockViews4*>(views.p)->Reserved14(); });
    EXPECT_EQ(afterwards, viewThread.Id());
    viewThread.Stop();
    views.Release();
    task->SetServerSite(nullptr);
}

TEST_F(ViewThreadsTest, NestedAppliesKeepTheOuterCallersIdentity)
{
    auto viewThread = StartViewThread();
    const HANDLE outerWaiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE innerDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> outerCaller{0}, innerCaller{0};
    DWORD outerBefore = 0, innerSeen = 0, outerAfter = 0, viewAfter = 0;
    int applies = 0;
    m_Plugin.hook = [&](const std::string& call) {
        if (call != "ApplyFeatureCall0") {
            viewAfter = LogicalThread();
            return S_OK;
        }
        if (++applies == 1) {
            // The outer apply: the plug-in runs a message loop of its own, in which the second
            // apply is dispatched.
            outerBefore = LogicalThread();
            SetEvent(outerWaiting);
            PumpUntil(innerDone);
            outerAfter = LogicalThread();
        } else {
            innerSeen = LogicalThread();
        }
        return S_OK;
    };

    std::thread outer([&] {
        outerCaller = GetCurrentThreadId();
        static_cast<CvxwApplyFeature*>(m_Views.p)->ApplyFeatureCall0();
    });
    ASSERT_EQ(WaitForSingleObject(outerWaiting, 10000), WAIT_OBJECT_0);
    std::thread inner([&] {
        innerCaller = GetCurrentThreadId();
        static_cast<CvxwApplyFeature*>(m_Views.p)->ApplyFeatureCall0();
        SetEvent(innerDone);
    });
    inner.join();
    outer.join();
    RunElsewhere([&] { static_cast<IvxwEBlockViews4*>(m_Views.p)->Reserved16(); });

    EXPECT_EQ(outerBefore, outerCaller.load());
    EXPECT_EQ(innerSeen, innerCaller.load());
    EXPECT_EQ(outerAfter, outerCaller.load());
    EXPECT_EQ(viewAfter, viewThread->Id());
    CloseHandle(outerWaiting);
    CloseHandle(innerDone);
}

TEST_F(ViewThreadsTest, MakingAViewOnASecondThreadReportsAndKeepsTheFirst)
{
    m_Plugin.view = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4444));
    HWND made = nullptr;
    ViewThread first([&] { EXPECT_EQ(Views()->CreateParametersView(nullptr, &made), S_OK); });
    EXPECT_EQ(made, m_Plugin.view);
    EXPECT_EQ(m_Views->m_ParametersView, m_Plugin.view);

    // The second thread's view is still made (the report is all), the binding stays.
    HWND preview = nullptr;
    m_Plugin.view = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x8888));
    EXPECT_EQ(Views()->CreatePreviewView(nullptr, &preview), S_OK);
    EXPECT_TRUE(Reported(u"All views must be created in the same thread."));
    EXPECT_EQ(m_Views->GetViewThreadID(), first.Id());
    EXPECT_EQ(m_Views->m_PreviewView, m_Plugin.view);

    // A second parameters view is reported as well; destroying a view forgets its window.
    EXPECT_EQ(Views()->CreateParametersView(nullptr, &made), S_OK);
    EXPECT_TRUE(Reported(u"Parameters view already created."));
    EXPECT_EQ(Views()->DestroyParametersView(), S_OK);
    EXPECT_EQ(Views()->DestroyPreviewView(), S_OK);
    EXPECT_EQ(m_Views->m_ParametersView, nullptr);
    EXPECT_EQ(m_Views->m_PreviewView, nullptr);
}

TEST_F(ViewThreadsTest, EveryMarshalledSlotAnswersZeroOnceTheBlockHasShutDown)
{
    auto viewThread = StartViewThread();
    m_Plugin.result = E_FAIL;
    m_Owner->m_ShutDown = true;
    const size_t before = m_Plugin.calls.size();
    for (const MarshalledSlot& slot : MarshalledSlots()) {
        SCOPED_TRACE(slot.name);
        // From a thread other than the view thread, and on the view thread itself.
        EXPECT_EQ(slot.call(m_Views), S_OK);
        HRESULT onViewThread = E_FAIL;
        viewThread->Run([&] { onViewThread = slot.call(m_Views); });
        EXPECT_EQ(onViewThread, S_OK);
    }
    EXPECT_EQ(m_Plugin.calls.size(), before);
}

TEST_F(ViewThreadsTest, EachMarshalledCallClosesItsOneEvent)
{
    auto viewThread = StartViewThread();
    for (const MarshalledSlot& slot : MarshalledSlots()) {
        if (std::string(slot.name) == "18")
            continue;  // not marshalled: nothing is posted from another thread
        SCOPED_TRACE(slot.name);
        const size_t before = tqsim::OpenHandleCount();
        size_t during = 0;
        m_Plugin.hook = [&](const std::string&) {
            during = tqsim::OpenHandleCount();
            return HRESULT(7);
        };
        EXPECT_EQ(slot.call(m_Views), 7);
        EXPECT_EQ(during, before + 1);
        EXPECT_EQ(tqsim::OpenHandleCount(), before);
    }
}

TEST_F(ViewThreadsTest, ACallAfterTheViewThreadEndedAnswersZeroAtOnce)
{
    struct Case {
        const char* name;
        // True: the view thread ends while the call is waiting for it, without handling it.
        bool endsWhileWaiting;
    };
    for (const Case& c : {Case{"ended before the call", false}, Case{"ends during the call", true}}) {
        SCOPED_TRACE(c.name);
        m_Plugin = PluginRecord();
        auto views = Make<CvxwEBlockViews>();
        ASSERT_EQ(views->Init(NewPlugin(), nullptr, m_Owner, nullptr, nullptr), S_OK);
        const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const HANDLE bound = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread viewThread([&] {
            HWND view = nullptr;
            static_cast<IvxwEBlockViews4*>(views.p)->CreatePreviewView(nullptr, &view);
            SetEvent(bound);
            // Never looks at its queue: the thread ends with the call unhandled.
            if (c.endsWhileWaiting)
                WaitForSingleObject(release, INFINITE);
        });
        WaitForSingleObject(bound, INFINITE);
        CloseHandle(bound);
        ASSERT_TRUE(views->GetMsgWindow());
        if (!c.endsWhileWaiting)
            viewThread.join();

        const auto start = std::chrono::steady_clock::now();
        HRESULT answer = E_FAIL;
        std::atomic<DWORD> callerId{0};
        std::thread caller([&] {
            callerId = GetCurrentThreadId();
            answer = static_cast<IvxwEBlockViews4*>(views.p)->OnViewNotification(4);
        });
        if (c.endsWhileWaiting) {
            // The call is posted (its caller waits) before the thread is let go.
            while (!callerId.load())
                std::this_thread::yield();
            EXPECT_TRUE(tqsim::WaitUntilThreadBlocks(callerId.load(), 10000));
            SetEvent(release);
            viewThread.join();
        }
        caller.join();
        EXPECT_EQ(answer, S_OK);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(m_Plugin.calls, std::vector<std::string>{"8"});
        views.Release();  // the window went with its thread: the views free its object themselves
        EXPECT_TRUE(m_Plugin.destroyed);
        CloseHandle(release);
    }
}

TEST_F(ViewThreadsTest, TheMessageWindowOfViewsReleasedElsewhereGoesOnItsOwnThread)
{
    auto viewThread = StartViewThread();
    const HWND window = m_Views->GetMsgWindow();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), viewThread->Id());
    // The last release on this thread (not the view thread): the window is asked to go.
    m_Container.Release();
    m_Views.Release();
    viewThread->Stop();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(m_Plugin.destroyed);
}

}  // namespace
