// The host helpers: the request channel, callback requests through the broker, message boxes
// through the server site, the host version probe, and the dialogs of the UI provider.
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include <tqsim/kernel.h>
#include <tqdelay/tqdelayimp.h>

#include <Hosts/Include/StandInScripts.h>
#include <PluginInterface/BusyDlg.h>
#include <Task/Core/HostHelpers.h>
#include <Task/Plugins/PluginManager.h>

#include "support.h"

namespace {

using support::SupportTest;

// A request block and its channel on the requesting side.
struct Request {
    Request()
    {
        block = std::make_unique<vxwRequestBlock>();
        std::memset(block.get(), 0xCC, sizeof(vxwRequestBlock));
        channel.block = block.get();
        EXPECT_EQ(vxwCreateDispatchChannel(&channel, false), S_OK);
    }
    ~Request() { vxwCloseHandleSet(&channel); }

    std::unique_ptr<vxwRequestBlock> block;
    vxwDispatchChannel channel = {};
};

bool Signalled(HANDLE event)
{
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

class RequestChannel : public SupportTest {};

TEST_F(RequestChannel, TheRequestingSideWritesTheHeadAndTheHostSideSharesTheNamedEvents)
{
    Request request;
    const vxwRequestBlock& block = *request.block;
    EXPECT_EQ(block.cbSize, 20788u);
    EXPECT_EQ(block.kind, 0u);
    EXPECT_EQ(block.version, 0u);
    EXPECT_EQ(block.path[0], 0);
    EXPECT_EQ(block.request[0], 0);
    EXPECT_EQ(block.reply[0], 0);
    EXPECT_EQ(block.identity, 64u);
    for (const WCHAR* name : {block.channelEventName, block.requestEventName, block.doneEventName}) {
        EXPECT_EQ(tq::wstring(name).size(), 38u);
        EXPECT_EQ(name[0], u'{');
    }
    EXPECT_NE(tq::wstring(block.channelEventName), tq::wstring(block.requestEventName));

    // The host side sees the block as it was written and leaves it alone.
    auto copy = std::make_unique<vxwRequestBlock>(block);
    vxwDispatchChannel host = {};
    host.block = request.block.get();
    ASSERT_EQ(vxwCreateDispatchChannel(&host, true), S_OK);
    EXPECT_EQ(std::memcmp(copy.get(), request.block.get(), sizeof(vxwRequestBlock)), 0);

    // The channel event starts signalled and resets on the first wait, on either side.
    EXPECT_TRUE(Signalled(host.channelEvent));
    EXPECT_FALSE(Signalled(request.channel.channelEvent));
    SetEvent(host.requestEvent);
    EXPECT_TRUE(Signalled(request.channel.requestEvent));
    SetEvent(request.channel.doneEvent);
    EXPECT_TRUE(Signalled(host.doneEvent));
    // The callback event is each side's own.
    SetEvent(request.channel.callbackEvent);
    EXPECT_FALSE(Signalled(host.callbackEvent));
    EXPECT_TRUE(Signalled(request.channel.callbackEvent));
    vxwCloseHandleSet(&host);
    EXPECT_EQ(host.channelEvent, nullptr);
    EXPECT_EQ(host.callbackEvent, nullptr);
}

TEST_F(RequestChannel, ANameWithoutItsEndInTheBlockOpensNothing)
{
    Request request;
    for (WCHAR& c : request.block->requestEventName)
        c = u'A';
    vxwDispatchChannel host = {};
    host.block = request.block.get();
    EXPECT_EQ(vxwCreateDispatchChannel(&host, true), E_INVALIDARG);
    EXPECT_EQ(host.channelEvent, nullptr);
    request.block->requestEventName[0] = 0;
    EXPECT_EQ(vxwCreateDispatchChannel(&host, true), E_INVALIDARG);
}

// Callback requests through the broker stand-in.
class CallbackRequests : public SupportTest {
protected:
    static tq::wstring BrokerPath() { return support::Staged("Flowbench") + u"\\ZEZudade.dll"; }

    // The broker's folder is registered as the start-up does with the broker's "Path".
    void UseBroker(const ZEZudadeScript& script)
    {
        tqAddDelayLoadSearchPath(support::Staged("Flowbench").c_str());
        auto set = support::StandIn<ZEZudadeSetScriptProc>(BrokerPath(), "ZEZudadeSetScript");
        ASSERT_NE(set, nullptr);
        set(&script);
    }

    ZEZudadeRecord BrokerRecord()
    {
        ZEZudadeRecord record = {};
        auto get = support::StandIn<ZEZudadeGetRecordProc>(BrokerPath(), "ZEZudadeGetRecord");
        if (get)
            get(&record);
        return record;
    }

    // Runs the request with the clock moving, so that the 50 ms pauses between polls pass at once.
    DWORD Run(Request& request)
    {
        std::atomic<bool> done{false};
        std::thread clock([&] {
            while (!done.load()) {
                tqsim::AdvanceClock(50);
                std::this_thread::yield();
            }
        });
        vxwProcessCallbackRequest(&request.channel);
        done = true;
        clock.join();
        EXPECT_TRUE(Signalled(request.channel.doneEvent));
        return request.block->result;
    }

    static ZEZudadeScript Script()
    {
        ZEZudadeScript script = {};
        script.finish = 1;
        script.busyPolls = 2;
        script.environmentVersion = 0x2080;
        return script;
    }
};

TEST_F(CallbackRequests, OfOtherKindsEndAtOnceWithTheDoneEventSet)
{
    Request library;
    library.block->kind = 1;
    EXPECT_EQ(Run(library), 0x80004005u);
    EXPECT_EQ(ReportsWith(u"DLL CAllbacks are not implemented"), 1u);
    Request other;
    other.block->kind = 2;
    EXPECT_EQ(Run(other), 0u);
}

TEST_F(CallbackRequests, WithoutABrokerAnswer8004010F)
{
    Request request;
    request.block->version = 0x20800000;
    EXPECT_EQ(Run(request), 0x8004010Fu);
}

TEST_F(CallbackRequests, RunTheProgramWhichRepliesThroughItsHandle)
{
    UseBroker(Script());
    Request request;
    request.block->version = 0x20801234;
    std::memcpy(request.block->path, u"C:\\programs\\callback.gd", 24 * sizeof(WCHAR));
    std::memcpy(request.block->request, u"what", 5 * sizeof(WCHAR));
    EXPECT_EQ(Run(request), 0u);
    EXPECT_EQ(tq::wstring(request.block->reply), u"done: what");

    const ZEZudadeRecord record = BrokerRecord();
    EXPECT_EQ(record.lastVersion, 0x2080u);
    EXPECT_EQ(tq::wstring(record.lastPath), u"C:\\programs\\callback.gd");
    EXPECT_EQ(record.openOptions.value1, 3u);
    EXPECT_EQ(record.openOptions.value2, 16u);
    EXPECT_EQ(tq::wstring(record.lastControl), u"_vxwCallbackHandle");
    EXPECT_EQ(tq::wstring(record.requestSeen), u"what");
    EXPECT_EQ(record.runWait, 0);
    EXPECT_EQ(record.polls, 3u);
    EXPECT_EQ(record.closes, 1u);
    EXPECT_EQ(record.liveBrokers, 0u);
    // The handle is a cookie that names nothing once the request is over, not the channel's address.
    EXPECT_NE(record.callbackHandle, 0u);
    EXPECT_NE(record.callbackHandle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&request.channel)));
    EXPECT_EQ(record.lateLookup, E_INVALIDARG);
    EXPECT_EQ(vxwSignalCallbackDone(record.callbackHandle), E_INVALIDARG);
}

TEST_F(CallbackRequests, AnswerTheCodeOfTheStepThatFailed)
{
    struct Case {
        const char* what;
        void (*script)(ZEZudadeScript&);
        DWORD result;
        const char16_t* report;
    };
    const Case cases[] = {
        {"open result", [](ZEZudadeScript& s) { s.openResult = E_FAIL; }, 0x80040110, u"Failed to open GD: "},
        {"open error", [](ZEZudadeScript& s) { s.openError = 42; }, 0x80040110, u"Flowbench Error Code= 42"},
        {"handle", [](ZEZudadeScript& s) { s.setError = 3; }, 0x80040111,
         u"Could not set _vxwCallbackHandle on Callback GD, err=3"},
        {"run", [](ZEZudadeScript& s) { s.runError = 8; }, 0x80040112, u"Flowbench Error:8\nFlowbench Version:2080"},
        {"version", [](ZEZudadeScript& s) { s.version = 0x1234; }, 0x8004010F, nullptr},
    };
    for (const Case& c : cases) {
        ZEZudadeScript script = Script();
        c.script(script);
        UseBroker(script);
        Request request;
        request.block->version = 0x20800000;
        EXPECT_EQ(Run(request), c.result) << c.what;
        if (c.report) {
            EXPECT_EQ(ReportsWith(c.report), 1u) << c.what;
        }
        EXPECT_EQ(BrokerRecord().liveBrokers, 0u) << c.what;
    }
}

TEST_F(CallbackRequests, ABrokerThatCannotTellTheStateIsReportedOnce)
{
    ZEZudadeScript script = Script();
    script.failingPolls = 6;
    script.busyPolls = 0;
    UseBroker(script);
    Request request;
    request.block->version = 0x20800000;
    EXPECT_EQ(Run(request), 0u);
    EXPECT_EQ(BrokerRecord().polls, 7u);
    EXPECT_EQ(ReportsWith(u"Failed to get GD state."), 1u);
}

// The explorer's server site, scripted.
class Site : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxServerSite {
public:
    TQ_BEGIN_INTERFACE_MAP(Site)
        TQ_INTERFACE_ENTRY(IvxServerSite)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(SetModalState)(LONG modal) override
    {
        states.push_back(modal);
        return S_OK;
    }
    STDMETHOD(ShowMessageBox)(LPCWSTR text, LPCWSTR caption, UINT style, int* pressed) override
    {
        ++shown;
        lastText = text;
        lastCaption = caption;
        lastStyle = style;
        if (button)
            *pressed = button;
        return S_OK;
    }
    STDMETHOD(Placeholder5)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder6)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder7)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder8)() override { return E_NOTIMPL; }
    STDMETHOD(ShowPopupMenu)(IvxPopupMenu*, LONG, LONG) override { return E_NOTIMPL; }
    STDMETHOD(GetHostWindow)(HWND* window) override
    {
        *window = nullptr;
        return S_OK;
    }

    std::vector<LONG> states;
    int shown = 0;
    int button = 0;
    tq::wstring lastText;
    tq::wstring lastCaption;
    UINT lastStyle = 0;
};

class Task : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwTaskMessageCaption {
public:
    TQ_BEGIN_INTERFACE_MAP(Task)
        TQ_INTERFACE_ENTRY(IvxwTaskMessageCaption)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(GetActiveStyleCaption)(BSTR* caption) override
    {
        *caption = SysAllocString(u"Style Caption");
        return S_OK;
    }
};

template <class T>
CtqComPtr<CTQComObject<T>> Make()
{
    CtqComPtr<CTQComObject<T>> object(tqCreateObject<T>());
    object->Release();
    return object;
}

class HostMessages : public SupportTest {
protected:
    void TearDown() override
    {
        CvxwPluginManager::StaticSetServerSite(nullptr);
        SupportTest::TearDown();
    }
};

TEST_F(HostMessages, AreShownThroughTheServerSite)
{
    auto site = Make<Site>();
    auto task = Make<Task>();
    IUnknown* taskUnknown = static_cast<IvxwTaskMessageCaption*>(task.p);

    // No site: nothing is shown.
    EXPECT_EQ(vxwDisplayMessage(taskUnknown, 120, 0x40), 0);

    CvxwPluginManager::StaticSetServerSite(static_cast<IvxServerSite*>(site.p));
    site->button = 6;
    EXPECT_EQ(vxwDisplayMessage(taskUnknown, 120, 0x24), 6);
    EXPECT_EQ(site->lastText, u"Quorvane");
    EXPECT_EQ(site->lastCaption, u"Style Caption");
    EXPECT_EQ(site->lastStyle, 0x24u);
    site->button = 0;
    EXPECT_EQ(vxwDisplayMessage(taskUnknown, 120, 0x40), 1);  // the site reported no button
    EXPECT_EQ(site->shown, 2);

    EXPECT_EQ(vxwDisplayMessage(nullptr, 120, 0x40), 0);
    EXPECT_EQ(ReportsWith(u"No Task."), 1u);
    EXPECT_EQ(vxwDisplayMessage(taskUnknown, 59999, 0x40), 0);
    EXPECT_EQ(ReportsWith(u"Failed to load message."), 1u);
    EXPECT_EQ(site->shown, 2);
}

TEST_F(HostMessages, TheSiteScopeHoldsTheModalStateForItsLength)
{
    auto site = Make<Site>();
    const ULONG before = site->RefCount();
    {
        CvxwServerSiteScope scope(static_cast<IvxServerSite*>(site.p));
        EXPECT_EQ(site->RefCount(), before + 1);
        ASSERT_EQ(site->states.size(), 1u);
        EXPECT_EQ(site->states[0], 1);
    }
    ASSERT_EQ(site->states.size(), 2u);
    EXPECT_EQ(site->states[1], 0);
    EXPECT_EQ(site->RefCount(), before);
    CvxwServerSiteScope none(nullptr);
}

TEST_F(HostMessages, AHostWithoutTheVersionExportAnswersEFail)
{
    DWORD version = 0;
    EXPECT_EQ(vxwGetHostFBVersion(&version), E_FAIL);
    EXPECT_EQ(vxwGetHostFBVersion(nullptr), E_FAIL);
    EXPECT_EQ(vxwRegister(nullptr), S_OK);
}

// The provider lies beside the framework only when a test links it there.
class UIProvider : public SupportTest {
protected:
    static tq::wstring StagedProvider() { return support::Staged("UI Providers") + u"\\AsstntUI.vxx"; }

    AsstntUIRecord Record()
    {
        AsstntUIRecord record = {};
        auto get = support::StandIn<AsstntUIGetRecordProc>(StagedProvider(), "AsstntUIGetRecord");
        if (get)
            get(&record);
        return record;
    }
};

TEST_F(UIProvider, TheBatchDialogIsFoundOnceTheProviderIsThere)
{
    EXPECT_EQ(vxwGetDisplayBatchMsgDlg(), nullptr);
    support::LinkStaged("UI Providers", FrameworkFolder() + u"\\UI Providers");
    vxwDisplayBatchMsgDlgProc dialog = vxwGetDisplayBatchMsgDlg();
    ASSERT_NE(dialog, nullptr);
    BSTR name = SysAllocString(u"Batch");
    EXPECT_EQ(dialog(nullptr, nullptr, name), 0u);
    SysFreeString(name);
    EXPECT_EQ(Record().batchDialogs, 1u);
    EXPECT_EQ(tq::wstring(Record().lastBatchName), u"Batch");
    EXPECT_EQ(vxwGetDisplayBatchMsgDlg(), dialog);
}

TEST_F(UIProvider, TheBusyDialogIsQuietlyAbsentWithoutTheProvider)
{
    const tq::wstring explorer = tq::HostPathToWindows(tq::SandboxRoot() + "/Explorer");
    support::MakeFolder(explorer);
    support::SetMachineString(u"Vex Explorer", u"SelfRegisteredPath", explorer);
    DWORD cookie = 0;
    EXPECT_EQ(vxwDisplayBusyDlg(nullptr, u"Busy", &cookie), E_FAIL);
    EXPECT_EQ(vxwCancelBusyDlg(cookie), E_FAIL);
    EXPECT_EQ(ReportsWith(u"Could not load Assistant UI Provider"), 2u);

    // Not found is tried again: once installed, the provider shows the dialog.
    support::LinkStaged("UI Providers", explorer + u"\\UI Providers");
    AsstntUIScript script = {S_OK, S_OK, 0x77, 0};
    support::StandIn<AsstntUISetScriptProc>(StagedProvider(), "AsstntUISetScript")(&script);
    EXPECT_EQ(vxwDisplayBusyDlg(reinterpret_cast<HWND>(0x10), u"Busy", &cookie), S_OK);
    EXPECT_EQ(cookie, 0x77u);
}

TEST_F(UIProvider, TheBusyDialogIsShownAndCancelledThroughTheProvider)
{
    const tq::wstring explorer = tq::HostPathToWindows(tq::SandboxRoot() + "/Explorer");
    support::MakeFolder(explorer);
    // The installer's folder may end with a backslash; the provider is found all the same.
    support::SetMachineString(u"Vex Explorer", u"SelfRegisteredPath", explorer + u"\\");
    support::LinkStaged("UI Providers", explorer + u"\\UI Providers");
    AsstntUIScript script = {static_cast<HRESULT>(0x00040001), static_cast<HRESULT>(0x80040005), 0x1234, 0};
    support::StandIn<AsstntUISetScriptProc>(StagedProvider(), "AsstntUISetScript")(&script);

    DWORD cookie = 0;
    const HWND owner = reinterpret_cast<HWND>(0x20);
    EXPECT_EQ(vxwDisplayBusyDlg(owner, u"Loading the task", &cookie), static_cast<HRESULT>(0x00040001));
    EXPECT_EQ(cookie, 0x1234u);
    AsstntUIRecord record = Record();
    EXPECT_EQ(record.displays, 1u);
    EXPECT_EQ(record.lastOwner, owner);
    EXPECT_EQ(tq::wstring(record.lastMessage), u"Loading the task");
    EXPECT_EQ(record.open, 1u);

    // The cancel uses the provider the display loaded.
    EXPECT_EQ(vxwCancelBusyDlg(cookie), static_cast<HRESULT>(0x80040005));
    record = Record();
    EXPECT_EQ(record.cancels, 1u);
    EXPECT_EQ(record.lastCancelled, 0x1234u);
    EXPECT_EQ(record.open, 0u);
}

}  // namespace
