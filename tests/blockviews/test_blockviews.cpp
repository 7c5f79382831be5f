#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <objbase.h>
#include <Task/Styles/BlockViewsContainer.h>
#include <Task/Styles/EBlockViews.h>

#include "kit/fixture.h"

namespace {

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
        return m_Record->result;
    }

    STDMETHOD(Reserved3)(void*) override { return Note("3"); }
    STDMETHOD(Reserved4)(void*) override { return Note("4"); }
    STDMETHOD(DestroyParametersView)() override { return Note("5"); }
    STDMETHOD(DestroyPreviewView)() override { return Note("6"); }
    STDMETHOD(CreateParametersView)(HWND, HWND*) override { return Note("7"); }
    STDMETHOD(CreatePreviewView)(HWND, HWND*) override { return Note("8"); }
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
    STDMETHOD(Reserved19)(void*) override { return Note("19"); }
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

TEST_F(BlockViewsTest, InitBindsThePluginViewsAndHandsUnknownQueriesToThem)
{
    GUID type = {};
    EXPECT_EQ(Views()->GetViewType(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type, kViewType));
    EXPECT_EQ(m_Views->GetContainer(), m_Container.p);
    EXPECT_EQ(m_Container->GetViews(), m_Views.p);
    EXPECT_EQ(m_Views->GetViewThreadID(), 0u);

    // The framework answers its own interfaces with one identity...
    for (const IID* iid : {&IID_IvxwEBlockViews, &IID_IvxwEBlockViews2, &IID_IvxwEBlockViews3, &IID_IvxwEBlockViews4,
                           &IID_IvxwBlockViews, &IID_IvxwBlockViews2, &IID_IvxwBlockViews3, &IID_IvxwItemView}) {
        CtqComPtr<IUnknown> answered;
        ASSERT_EQ(Views()->QueryInterface(*iid, reinterpret_cast<void**>(&answered.p)), S_OK);
        CtqComPtr<IUnknown> identity;
        ASSERT_EQ(answered->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity.p)), S_OK);
        EXPECT_EQ(identity.p, static_cast<IUnknown*>(static_cast<IvxwEBlockViews4*>(m_Views.p)));
    }
    // ...and passes the rest to the plug-in.
    CtqComPtr<ITestViewsExtra> extra;
    ASSERT_EQ(Views()->QueryInterface(tq::uuidof<ITestViewsExtra>(), reinterpret_cast<void**>(&extra.p)), S_OK);
    EXPECT_EQ(extra->Ping(), S_OK);
    EXPECT_EQ(m_Plugin.calls, std::vector<std::string>{"Ping"});

    // The optional additions reach the plug-in and answer S_OK whatever it says.
    m_Plugin.result = E_FAIL;
    CtqComPtr<IvxwBlockViews3> views3;
    ASSERT_EQ(Views()->QueryInterface(IID_IvxwBlockViews3, reinterpret_cast<void**>(&views3.p)), S_OK);
    EXPECT_EQ(views3->BlockViews2Call(), S_OK);
    EXPECT_EQ(views3->BlockViews3Call(nullptr), S_OK);
    EXPECT_EQ(m_Plugin.calls, (std::vector<std::string>{"Ping", "BlockViews2Call", "BlockViews3Call"}));

    // Apply enabled is the apply helper's byte.
    EXPECT_EQ(static_cast<IvxwEBlockViews4*>(m_Views.p)->IsApplyEnabled(), S_FALSE);
    m_Views->m_ApplyEnabled = 1;
    EXPECT_EQ(static_cast<IvxwEBlockViews4*>(m_Views.p)->IsApplyEnabled(), S_OK);
}

TEST_F(BlockViewsTest, InitRefusesAPluginObjectWithoutViewsAndStillGivesItBack)
{
    PluginRecord record;
    CTQComObject<TestViewsOwner>* other = nullptr;
    ASSERT_EQ(CTQComObject<TestViewsOwner>::CreateInstance(&other), S_OK);
    other->AddRef();  // an object with no IvxwBlockViews, handed over with its reference
    auto views = Make<CvxwEBlockViews>();
    EXPECT_EQ(views->Init(other, nullptr, nullptr, nullptr, nullptr), E_NOINTERFACE);
    GUID type = kViewType;
    EXPECT_EQ(static_cast<IvxwEBlockViews4*>(views.p)->GetViewType(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type, GUID_NULL));
    other->AddRef();
    views.Release();
    EXPECT_EQ(other->Release(), 0u);  // the views gave their reference back
}

// The calls that the view thread runs, each in every state of the views.
struct ViewCall {
    const char* name;
    std::function<HRESULT(CvxwEBlockViews*)> call;
    const char* reached;
};

TEST_F(BlockViewsTest, ViewCallsRunOnTheViewThreadOnly)
{
    const std::vector<ViewCall> calls = {
        {"ApplyFeatureCall0", [](CvxwEBlockViews* v) { return static_cast<CvxwApplyFeature*>(v)->ApplyFeatureCall0(); },
         "ApplyFeatureCall0"},
        {"ApplyFeatureCall1", [](CvxwEBlockViews* v) { return static_cast<CvxwApplyFeature*>(v)->ApplyFeatureCall1(); },
         "ApplyFeatureCall1"},
        {"slot 12", [](CvxwEBlockViews* v) { return static_cast<IvxwEBlockViews4*>(v)->OnViewNotification(4); },
         "OnViewNotification"},
        {"slot 17",
         [](CvxwEBlockViews* v) { return static_cast<IvxwEBlockViews4*>(v)->OnViewMessage(7, 0x123456789AB); },
         "OnViewMessage"},
    };
    const HRESULT pluginResult = 0x00040204;
    m_Plugin.result = pluginResult;

    for (const ViewCall& c : calls) {
        SCOPED_TRACE(c.name);
        auto owner = Make<TestViewsOwner>();
        auto views = Make<CvxwEBlockViews>();
        ASSERT_EQ(views->Init(NewPlugin(), nullptr, owner, nullptr, nullptr), S_OK);

        // Unbound: there is no view thread to run it.
        m_Plugin.calls.clear();
        EXPECT_EQ(c.call(views), S_OK);
        EXPECT_TRUE(m_Plugin.calls.empty());

        // On the view thread: the plug-in's answer, with the arguments.
        ASSERT_TRUE(views->BindViewThread());
        EXPECT_EQ(c.call(views), pluginResult);
        EXPECT_EQ(m_Plugin.calls, std::vector<std::string>{c.reached});
        EXPECT_EQ(m_Plugin.thread, GetCurrentThreadId());

        // From another thread the plug-in is not run there.
        HRESULT fromOther = S_OK;
        std::thread([&] { fromOther = c.call(views); }).join();
        EXPECT_EQ(fromOther, E_NOTIMPL);
        EXPECT_EQ(m_Plugin.calls.size(), 1u);

        // Once the block has shut down nothing reaches the plug-in.
        owner->m_ShutDown = true;
        EXPECT_EQ(c.call(views), S_OK);
        EXPECT_EQ(m_Plugin.calls.size(), 1u);
    }
    EXPECT_EQ(m_Plugin.code, 4u);
    EXPECT_EQ(m_Plugin.message, 7u);
    EXPECT_EQ(m_Plugin.parameter, 0x123456789AB);
}

TEST_F(BlockViewsTest, TheViewThreadIsTheFirstToBind)
{
    ASSERT_TRUE(m_Views->BindViewThread());
    const DWORD first = GetCurrentThreadId();
    EXPECT_TRUE(m_Views->BindViewThread());
    bool second = true;
    std::thread([&] { second = m_Views->BindViewThread(); }).join();
    EXPECT_FALSE(second);
    EXPECT_EQ(m_Views->GetViewThreadID(), first);
    EXPECT_TRUE(Reported(u"All views must be created in the same thread."));
}

TEST_F(BlockViewsTest, LastReleaseTellsTheBlockOnceAndGivesEverythingBack)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held during the removal" : "plain");
        m_Plugin = PluginRecord();
        auto owner = Make<TestViewsOwner>();
        owner->m_HoldOnRemove = held;
        auto container = Make<CvxwBlockViewsContainer>();
        auto views = Make<CvxwEBlockViews>();
        CvxwEBlockViews* address = views;
        container->Init(nullptr, views);
        ASSERT_EQ(views->Init(NewPlugin(), container, owner, nullptr, nullptr), S_OK);

        views.Release();
        ASSERT_EQ(owner->m_Removed.size(), 1u);
        EXPECT_EQ(owner->m_Removed[0], address);
        EXPECT_EQ(m_Plugin.destroyed, !held);
        if (held) {
            EXPECT_EQ(container->GetViews(), address);
            // The late holder's release ends the object without telling the block again.
            static_cast<IvxwEBlockViews4*>(owner->m_Held)->Release();
            EXPECT_EQ(owner->m_Removed.size(), 1u);
            EXPECT_TRUE(m_Plugin.destroyed);
        }
        // The container, kept by someone else, no longer points at the views.
        EXPECT_EQ(container->GetViews(), nullptr);
        // Only our references remain on the block and the container.
        EXPECT_EQ(owner->RefCount(), 1u);
        EXPECT_EQ(container->RefCount(), 1u);
    }
}

}  // namespace
