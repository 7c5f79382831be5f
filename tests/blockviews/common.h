// The block views tests' plug-in views object, a block as far as the views see it, and the
// fixture that binds one to the other; the threads tests add a view thread with a message loop.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <objbase.h>
#include <Task/Styles/BlockViewsContainer.h>
#include <Task/Styles/EBlockViews.h>

#include "kit/fixture.h"

namespace blockviews {

// An interface only the test plug-in answers: the framework object must hand its query on.
TQ_INTERFACE(ITestViewsExtra, IUnknown, "0B7E6D0E-52A1-4C38-9C5F-3E0A51B7D6A2")
{
    STDMETHOD(Ping)() PURE;
};

// What the plug-in's views object saw; outlives the object.
struct PluginRecord {
    std::vector<std::string> calls;
    DWORD code = 0;
    DWORD message = 0;
    LONGLONG parameter = 0;
    DWORD thread = 0;
    HRESULT result = S_OK;
    bool destroyed = false;
    // Run on the plug-in's thread in place of answering `result` (the call's name is passed).
    std::function<HRESULT(const std::string&)> hook;
    // The parent that slots 7 and 8 were given and the window they hand back.
    HWND parent = nullptr;
    HWND view = nullptr;
};

class TestPluginViews : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                        public IvxwBlockViews,
                        public IvxwBlockViews3,
                        public ITestViewsExtra {
public:
    TQ_BEGIN_INTERFACE_MAP(TestPluginViews)
        TQ_INTERFACE_ENTRY(IvxwBlockViews)
        TQ_INTERFACE_ENTRY(IvxwBlockViews3)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockViews2, IvxwBlockViews3)
        TQ_INTERFACE_ENTRY(ITestViewsExtra)
    TQ_END_INTERFACE_MAP()

    virtual ~TestPluginViews() { m_Record->destroyed = true; }

    HRESULT Note(const char* call)
    {
        m_Record->calls.push_back(call);
        m_Record->thread = GetCurrentThreadId();
        return m_Record->hook ? m_Record->hook(call) : m_Record->result;
    }

    STDMETHOD(Reserved3)() override { return Note("3"); }
    STDMETHOD(Reserved4)() override { return Note("4"); }
    STDMETHOD(DestroyParametersView)() override { return Note("5"); }
    STDMETHOD(DestroyPreviewView)() override { return Note("6"); }
    STDMETHOD(CreateParametersView)(HWND parent, HWND* view) override { return MakeView("7", parent, view); }
    STDMETHOD(CreatePreviewView)(HWND parent, HWND* view) override { return MakeView("8", parent, view); }
    HRESULT MakeView(const char* call, HWND parent, HWND* view)
    {
        m_Record->parent = parent;
        if (view)
            *view = m_Record->view;
        return Note(call);
    }
    STDMETHOD(Reserved9)() override { return Note("9"); }
    STDMETHOD(ApplyFeatureCall1)() override { return Note("ApplyFeatureCall1"); }
    STDMETHOD(ApplyFeatureCall0)() override { return Note("ApplyFeatureCall0"); }
    STDMETHOD(OnViewNotification)(DWORD code) override
    {
        m_Record->code = code;
        return Note("OnViewNotification");
    }
    STDMETHOD(OnViewNotification2)(DWORD) override { return Note("13"); }
    STDMETHOD(Reserved14)() override { return Note("14"); }
    STDMETHOD(UpdateView)() override { return Note("15"); }
    STDMETHOD(Reserved16)() override { return Note("16"); }
    STDMETHOD(OnViewMessage)(DWORD message, LONGLONG parameter) override
    {
        m_Record->message = message;
        m_Record->parameter = parameter;
        return Note("OnViewMessage");
    }
    STDMETHOD(Reserved18)(void*) override { return Note("18"); }
    STDMETHOD(Reserved19)() override { return Note("19"); }
    STDMETHOD(BlockViews2Call)() override { return Note("BlockViews2Call"); }
    STDMETHOD(BlockViews3Call)(void*) override { return Note("BlockViews3Call"); }
    STDMETHOD(Ping)() override { return Note("Ping"); }

    PluginRecord* m_Record = nullptr;
};

// A block as far as its views see it: the shut-down flag and the removal from its list.
class TestViewsOwner : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwBlockViewsOwner {
public:
    TQ_BEGIN_INTERFACE_MAP(TestViewsOwner)
        TQ_INTERFACE_ENTRY(IvxwBlockViewsOwner)
    TQ_END_INTERFACE_MAP()

    STDMETHOD_(void, RemoveViews)(CvxwEBlockViews* views) override
    {
        m_Removed.push_back(views);
        // A holder that copied the list just before the removal keeps the views a while longer.
        if (m_HoldOnRemove && views->TryAddRef())
            m_Held = views;
    }
    STDMETHOD_(bool, IsViewsOwnerShutDown)() override { return m_ShutDown; }

    std::vector<CvxwEBlockViews*> m_Removed;
    bool m_ShutDown = false;
    bool m_HoldOnRemove = false;
    CvxwEBlockViews* m_Held = nullptr;
};

template <class T>
CtqComPtr<CTQComObject<T>> Make()
{
    CTQComObject<T>* made = nullptr;
    EXPECT_EQ(CTQComObject<T>::CreateInstance(&made), S_OK);
    return CtqComPtr<CTQComObject<T>>(made);
}

const GUID kViewType = {0x1F2E3D4C, 0x5B6A, 0x4789, {0x9A, 0x8B, 0x7C, 0x6D, 0x5E, 0x4F, 0x30, 0x21}};

class BlockViewsTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        m_Owner = Make<TestViewsOwner>();
        m_Container = Make<CvxwBlockViewsContainer>();
        m_Views = Make<CvxwEBlockViews>();
        m_Container->Init(nullptr, m_Views);
        ASSERT_EQ(m_Views->Init(NewPlugin(), m_Container, m_Owner, nullptr, &kViewType), S_OK);
    }

    // A plug-in views object with the one reference that Init takes over.
    IUnknown* NewPlugin()
    {
        CTQComObject<TestPluginViews>* plugin = nullptr;
        EXPECT_EQ(CTQComObject<TestPluginViews>::CreateInstance(&plugin), S_OK);
        plugin->m_Record = &m_Plugin;
        plugin->AddRef();
        return static_cast<IvxwBlockViews*>(plugin);
    }

    IvxwEBlockViews* Views() { return static_cast<IvxwEBlockViews4*>(m_Views.p); }

    PluginRecord m_Plugin;
    CtqComPtr<CTQComObject<TestViewsOwner>> m_Owner;
    CtqComPtr<CTQComObject<CvxwBlockViewsContainer>> m_Container;
    CtqComPtr<CTQComObject<CvxwEBlockViews>> m_Views;
};

// Runs `body` on a thread of its own while the calling thread dispatches its messages, as a view
// thread does while another thread's call is waiting for it.
inline void RunElsewhere(const std::function<void()>& body)
{
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        body();
        SetEvent(done);
    });
    while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    other.join();
    CloseHandle(done);
}

// Dispatches the calling thread's messages until the event is set.
inline void PumpUntil(HANDLE event)
{
    while (MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
}

// A user-interface thread: it runs `bind` (which makes a view and so binds the views to it),
// then a message loop until Stop, or ends at once after binding when asked to.
class ViewThread {
public:
    explicit ViewThread(std::function<void()> bind, bool endAfterBinding = false)
    {
        const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_Thread = std::thread([this, bind, endAfterBinding, ready] {
            m_Id = GetCurrentThreadId();
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before Stop can post
            bind();
            SetEvent(ready);
            if (endAfterBinding)
                return;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (!msg.hwnd && msg.message == kRunMessage)
                    (*reinterpret_cast<std::function<void()>*>(msg.lParam))();
                else
                    DispatchMessageW(&msg);
            }
        });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
    ~ViewThread() { Stop(); }
    ViewThread(const ViewThread&) = delete;
    ViewThread& operator=(const ViewThread&) = delete;

    void Stop()
    {
        if (!m_Thread.joinable())
            return;
        PostThreadMessageW(m_Id, WM_QUIT, 0, 0);
        m_Thread.join();
    }
    DWORD Id() const { return m_Id; }

    // Runs `body` on the thread from its message loop and waits for it.
    void Run(const std::function<void()>& body)
    {
        const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::function<void()> job = [&] {
            body();
            SetEvent(done);
        };
        ASSERT_TRUE(PostThreadMessageW(m_Id, kRunMessage, 0, reinterpret_cast<LPARAM>(&job)));
        WaitForSingleObject(done, INFINITE);
        CloseHandle(done);
    }

private:
    static constexpr UINT kRunMessage = WM_APP + 7;
    std::thread m_Thread;
    DWORD m_Id = 0;
};

}  // namespace blockviews
