// The explorer site answers as its options say and records every call it is asked, one line each.
#include <Hosts/Include/vxServerSite.h>
#include <Task/Model/ViewToolbarSite.h>

#include <Hosts/Include/vxExplorerSite.h>
#include "kit/fixture.h"

namespace {

using namespace tqkit;
using tqhost::CreateHostSite;
using tqhost::HostOptions;

constexpr GUID kView = tq::MakeGuid("0A1B2C3D-4E5F-4061-8283-94A5B6C7D8E9");
constexpr GUID kPage = tq::MakeGuid("1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F0");

class HostDouble : public PluginKitTest {};

HostOptions NoWindow()
{
    HostOptions options;
    options.hasWindow = false;
    return options;
}

template <class I>
CtqComPtr<I> As(IUnknown* site)
{
    CtqComPtr<I> p;
    EXPECT_EQ(site->QueryInterface(&p), S_OK);
    return p;
}

TEST_F(HostDouble, RecordsEveryCallAsOneLine)
{
    CtqComPtr<IUnknown> site = CreateHostSite();
    auto task = As<IvxTaskServerSite>(site);
    auto server = As<IvxServerSite>(site);
    auto toolbar = As<IvxwViewToolbarSite>(site);

    const GUID none = GUID_NULL;
    EXPECT_EQ(task->NotifyTaskChanged(nullptr, 0x1a00, &kView, 3, 0), S_OK);
    EXPECT_EQ(task->NotifyTaskChanged(nullptr, 0x800, &none, 0, 0), S_OK);
    EXPECT_EQ(task->DisableModeless(1), S_OK);
    EXPECT_EQ(task->RunModifyWizard(nullptr, &kView, nullptr, nullptr), S_OK);
    int button = 0;
    EXPECT_EQ(server->ShowMessageBox(u"Täxt", u"Cap", 0x24, &button), S_OK);
    EXPECT_EQ(button, IDOK);
    EXPECT_EQ(server->SetModalState(1), S_OK);
    HWND window = nullptr;
    EXPECT_EQ(server->GetHostWindow(&window), S_OK);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(task->GetHostObject(nullptr, tq::uuidof<IUnknown>(), &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    const vxwViewToolbarRecord record{kPage, 7};
    EXPECT_EQ(toolbar->SetViewToolbar(2, &record), S_OK);

    EXPECT_EQ(tqhost::SiteCalls(), (std::vector<std::string>{
        "NotifyTaskChanged(flags=0x1a00,view={0A1B2C3D-4E5F-4061-8283-94A5B6C7D8E9},value=3)",
        "NotifyTaskChanged(flags=0x800,view=0,value=0)",
        "DisableModeless(1)",
        "RunModifyWizard({0A1B2C3D-4E5F-4061-8283-94A5B6C7D8E9},0)",
        "ShowMessageBox(style=0x24,caption=Cap,text=Täxt)",
        "SetModalState(1)",
        "GetHostWindow",
        "GetHostObject({00000000-0000-0000-C000-000000000046})",
        "SetViewToolbar(2,{1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F0},7)",
    }));
    EXPECT_EQ(tqhost::ChangeFlags(), (std::vector<DWORD>{0x1a00, 0x800}));
}

TEST_F(HostDouble, AnswersAsItsOptionsSay)
{
    struct Case {
        const char* name;
        int button;
        HRESULT wizard;
        HRESULT during;
        HRESULT notify;
        HRESULT wizardAnswer;  // what RunModifyWizard gives
    };
    const Case cases[] = {
        {"defaults", IDOK, S_OK, S_OK, S_OK, S_OK},
        {"wizard cancelled", IDYES, S_FALSE, S_OK, E_FAIL, S_FALSE},
        {"failure inside the wizard wins", IDNO, S_OK, E_ABORT, S_OK, E_ABORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearCalls();
        HostOptions options;
        options.messageBoxButton = c.button;
        options.modifyWizardResult = c.wizard;
        int during = 0;
        const TQIM* seen = nullptr;
        options.duringModifyWizard = [&](const TQIM* task) {
            ++during;
            seen = task;
            return c.during;
        };
        options.notifyResult = c.notify;
        CtqComPtr<IUnknown> site = CreateHostSite(options);
        auto task = As<IvxTaskServerSite>(site);
        auto server = As<IvxServerSite>(site);

        int button = 0;
        EXPECT_EQ(server->ShowMessageBox(u"t", u"c", 0, &button), S_OK);
        EXPECT_EQ(button, c.button);
        const TQIM* record = reinterpret_cast<const TQIM*>(&button);
        EXPECT_EQ(task->RunModifyWizard(record, nullptr, nullptr, nullptr), c.wizardAnswer);
        EXPECT_EQ(during, 1);
        EXPECT_EQ(seen, record);
        EXPECT_EQ(task->NotifyTaskChanged(record, 0x800, nullptr, 0, 0), c.notify);
    }
}

TEST_F(HostDouble, HostObjectIsHandedOutForTheInterfacesItAnswers)
{
    HostOptions options;
    options.hostObject = CreateHostSite(NoWindow());
    CtqComPtr<IUnknown> site = CreateHostSite(options);
    auto task = As<IvxTaskServerSite>(site);

    CtqComPtr<IvxServerSite> server;
    EXPECT_EQ(task->GetHostObject(nullptr, tq::uuidof<IvxServerSite>(), reinterpret_cast<void**>(&server)), S_OK);
    ASSERT_NE(server, nullptr);
    HWND window = reinterpret_cast<HWND>(1);
    EXPECT_EQ(server->GetHostWindow(&window), E_FAIL);  // the host object has no window
    EXPECT_EQ(window, nullptr);

    CtqComPtr<IvxConfirmDestroyLog> confirm;
    EXPECT_EQ(task->GetHostObject(nullptr, tq::uuidof<IvxConfirmDestroyLog>(), reinterpret_cast<void**>(&confirm)),
              E_NOINTERFACE);
    EXPECT_EQ(confirm, nullptr);
}

TEST_F(HostDouble, WindowLivesAsLongAsTheSite)
{
    CtqComPtr<IUnknown> site = CreateHostSite();
    const HWND window = tqhost::HostWindow(site);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindowEnabled(window));  // what a test of the host's disabling reads
    EnableWindow(window, FALSE);
    EXPECT_FALSE(IsWindowEnabled(window));
    HWND given = nullptr;
    EXPECT_EQ(As<IvxServerSite>(site)->GetHostWindow(&given), S_OK);
    EXPECT_EQ(given, window);
    site = nullptr;
    EXPECT_FALSE(IsWindow(window));

    CtqComPtr<IUnknown> bare = CreateHostSite(NoWindow());
    EXPECT_EQ(tqhost::HostWindow(bare), nullptr);
    EXPECT_EQ(tqhost::HostWindow(nullptr), nullptr);
}

}  // namespace
