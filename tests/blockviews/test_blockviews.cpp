#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <cstring>

#include <gtest/gtest.h>

#include "common.h"

namespace {

using namespace blockviews;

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

        // From another thread the plug-in is run here, on the view thread, all the same.
        HRESULT fromOther = S_OK;
        m_Plugin.thread = 0;
        RunElsewhere([&] { fromOther = c.call(views); });
        EXPECT_EQ(fromOther, pluginResult);
        EXPECT_EQ(m_Plugin.calls.size(), 2u);
        EXPECT_EQ(m_Plugin.thread, GetCurrentThreadId());

        // Once the block has shut down nothing reaches the plug-in.
        owner->m_ShutDown = true;
        EXPECT_EQ(c.call(views), S_OK);
        RunElsewhere([&] { fromOther = c.call(views); });
        EXPECT_EQ(fromOther, S_OK);
        EXPECT_EQ(m_Plugin.calls.size(), 2u);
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
            // The container let go of the views at their last release, though a late holder
            // keeps them: it never takes hold of views that are being destroyed.
            EXPECT_EQ(container->GetViews(), nullptr);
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

TEST_F(BlockViewsTest, BlockAndTaskFailuresAreResultsWithANullOutPointer)
{
    auto unbound = Make<CvxwEBlockViews>();
    ASSERT_EQ(unbound->Init(NewPlugin(), nullptr, nullptr, nullptr, nullptr), S_OK);
    IvxwEBlockViews* bare = static_cast<IvxwEBlockViews4*>(unbound.p);
    struct Case {
        const char* name;
        std::function<HRESULT(void**)> call;
        HRESULT expected;
    };
    const Case cases[] = {
        {"no block", [&](void** out) { return bare->GetBlock(reinterpret_cast<IvxwEBlock**>(out)); }, E_FAIL},
        // The test's block answers no IvxwEBlock: the query's own code.
        {"a block without the interface",
         [&](void** out) { return Views()->GetBlock(reinterpret_cast<IvxwEBlock**>(out)); }, E_NOINTERFACE},
        {"no task", [&](void** out) { return bare->GetTask(reinterpret_cast<IvxwTask**>(out)); }, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = reinterpret_cast<void*>(uintptr_t{0x10});
        EXPECT_EQ(c.call(&out), c.expected);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(Views()->GetBlock(nullptr), E_POINTER);
    EXPECT_EQ(Views()->GetTask(nullptr), E_POINTER);
}

TEST_F(BlockViewsTest, TheHostPaneRecordAndTheStatusSinkAreKept)
{
    auto* views = static_cast<IvxwEBlockViews4*>(m_Views.p);
    vxwHostPaneID id{};
    EXPECT_EQ(views->GetHostPaneID(&id), S_OK);
    EXPECT_EQ(id.values[0] | id.values[4], 0u);
    const vxwHostPaneID set{{1, 2, 3, 4, 5}};
    EXPECT_EQ(views->SetHostPaneID(&set), S_OK);
    EXPECT_EQ(views->GetHostPaneID(&id), S_OK);
    EXPECT_EQ(std::vector<DWORD>(id.values, id.values + 5), (std::vector<DWORD>{1, 2, 3, 4, 5}));

    auto first = Make<TestViewsOwner>();
    auto second = Make<TestViewsOwner>();
    EXPECT_EQ(views->SetStatusSink(first), S_OK);
    EXPECT_EQ(first->RefCount(), 2u);
    EXPECT_EQ(views->SetStatusSink(second), S_OK);
    EXPECT_EQ(first->RefCount(), 1u);
    EXPECT_EQ(second->RefCount(), 2u);
    EXPECT_EQ(views->SetStatusSink(nullptr), S_OK);
    EXPECT_EQ(second->RefCount(), 1u);
    EXPECT_EQ(static_cast<IvxwItemView*>(m_Views.p)->ItemViewCall(nullptr), E_NOTIMPL);
    EXPECT_EQ(views->Reserved9(), E_FAIL);
}

// A record of the caller's size: fields beyond it hold a mark that must survive.
struct SizedRecord {
    explicit SizedRecord(DWORD size)
    {
        std::memset(&info, 0xCD, sizeof info);
        info.cbSize = size;
    }
    vxwExecutionStatusInfo info;
};

constexpr DWORD kMark = 0xCDCDCDCDu;

TEST_F(BlockViewsTest, TheExecutionStatusIsReadAndWrittenAsFarAsEachRecordReaches)
{
    auto* views = static_cast<IvxwEBlockViews4*>(m_Views.p);
    EXPECT_EQ(views->GetExecutionStatus(nullptr, nullptr), E_POINTER);
    // Without a status nothing is filled.
    SizedRecord empty(40);
    DWORD flag = 7;
    EXPECT_EQ(views->GetExecutionStatus(&empty.info, &flag), S_FALSE);
    EXPECT_EQ(empty.info.code, kMark);
    EXPECT_EQ(flag, 7u);

    const BSTR message = SysAllocString(u"running");
    const BSTR title = SysAllocString(u"Block");
    struct Case {
        const char* name;
        DWORD setSize;  // the record handed to SetExecutionStatus
        DWORD getSize;  // the record handed to GetExecutionStatus
        bool kind, text, number, titleAndFlag;
    };
    const Case cases[] = {
        {"full records", 40, 40, true, true, true, true},
        {"a short reader", 40, 24, true, true, true, false},
        {"a reader without the text", 40, 12, true, false, false, false},
        {"a reader of the size field alone", 40, 4, false, false, false, false},
        {"a short writer", 24, 40, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SizedRecord in(c.setSize);
        in.info.code = 3;
        in.info.message = message;
        in.info.value = 77;
        if (c.setSize >= 40) {
            in.info.source = title;
            in.info.kind = 2;
        }
        m_Views->SetExecutionStatus(&in.info, 1);

        SizedRecord out(c.getSize);
        DWORD gotFlag = 0;
        ASSERT_EQ(views->GetExecutionStatus(&out.info, &gotFlag), S_OK);
        EXPECT_EQ(gotFlag, 1u);
        EXPECT_EQ(out.info.code, c.kind ? 3u : kMark);
        EXPECT_EQ(out.info.value, c.number ? 77u : kMark);
        if (c.text) {
            EXPECT_EQ(std::u16string(out.info.message), u"running");
            EXPECT_NE(out.info.message, message);  // a copy of its own
            SysFreeString(out.info.message);
        } else {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(out.info.message), uintptr_t{0xCDCDCDCDCDCDCDCDull});
        }
        if (!c.titleAndFlag) {
            EXPECT_EQ(out.info.kind, kMark);
            continue;
        }
        // A writer below 40 bytes gave no title and the default flag 1.
        if (c.setSize >= 40) {
            EXPECT_EQ(std::u16string(out.info.source), u"Block");
            SysFreeString(out.info.source);
            EXPECT_EQ(out.info.kind, 2u);
        } else {
            EXPECT_EQ(out.info.source, nullptr);
            EXPECT_EQ(out.info.kind, 1u);
        }
    }
    // Cleared: no status again.
    m_Views->ClearExecutionStatus();
    SizedRecord after(40);
    EXPECT_EQ(views->GetExecutionStatus(&after.info, nullptr), S_FALSE);
    EXPECT_EQ(after.info.code, kMark);
    SysFreeString(message);
    SysFreeString(title);
}

}  // namespace

