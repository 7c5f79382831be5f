// The style as an explorer item: it handles no command of its own. Commands and item building go
// to its plug-in object, and everything the style is asked it also asks of its sub-styles, so a
// sub-style's plug-in takes part in the task's commands and items as the root's does.
#include <Task/Styles/EStyle.h>

#include <objbase.h>
#include <oleauto.h>

#include <Hosts/Include/vxServerSite.h>
#include <PluginInterface/BusyDlg.h>
#include <Task/Core/Language.h>
#include <Task/Elements/ItemGlue.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Plugins/PluginManager.h>

void vxwBuildStyleCommandTables()
{
    CvxwItemGlue<CvxwEStyle>::Build(&CvxwEBase::m_PluginObject);
}

void vxwDestroyStyleCommandTables()
{
    CvxwItemGlue<CvxwEStyle>::Destroy();
}

VXW_DEFINE_ITEM_GLUE(CvxwEStyle)

namespace {

// The plug-in object's IvxCommand2; false without the object or the interface.
bool PluginCommand2(IUnknown* plugin, CtqComPtr<IvxCommand2>& command)
{
    return plugin &&
           SUCCEEDED(plugin->QueryInterface(tq::uuidof<IvxCommand2>(), reinterpret_cast<void**>(&command.p))) && command;
}

}  // namespace

STDMETHODIMP CvxwEStyle::Execute(vxwCommandKey key)
{
    // Every sub-style is offered the command, whoever handled it before.
    bool handled = CvxCommand::Execute(key) == S_OK;
    for (const auto& sub : GetSubStyleList())
        if (sub->Execute(key) == S_OK)
            handled = true;
    return handled ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEStyle::UpdateState(vxCommandState* state)
{
    bool handled = CvxCommand::UpdateState(state) == S_OK;
    for (const auto& sub : GetSubStyleList())
        if (sub->UpdateState(state) == S_OK)
            handled = true;
    return handled ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEStyle::RouteCommandRequest(void* argument)
{
    if (CvxCommand::RouteCommandRequest(argument) == S_OK)
        return S_OK;
    for (const auto& sub : GetSubStyleList())
        if (sub->RouteCommandRequest(argument) == S_OK)
            return S_OK;
    return S_FALSE;
}

STDMETHODIMP CvxwEStyle::RouteKeyState(vxwCommandKey* key)
{
    if (CvxCommand::RouteKeyState(key) == S_OK)
        return S_OK;
    for (const auto& sub : GetSubStyleList())
        if (sub->RouteKeyState(key) == S_OK)
            return S_OK;
    return S_FALSE;
}

HRESULT CvxwEStyle::CommandRequestHandler(void* argument)
{
    // Only an answer of 0 counts; a failure is "not handled" as 1 is.
    CtqComPtr<IvxCommand2> command;
    return PluginCommand2(m_PluginObject, command) && command->RouteCommandRequest(argument) == S_OK ? S_OK : S_FALSE;
}

HRESULT CvxwEStyle::KeyStateHandler(vxwCommandKey* key)
{
    CtqComPtr<IvxCommand2> command;
    return PluginCommand2(m_PluginObject, command) && command->RouteKeyState(key) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEStyle::MenuAddItems(uint32_t flags, IUnknown* sink)
{
    CvxItemUISimple::MenuAddItems(flags, sink);
    for (const auto& sub : GetSubStyleList())
        sub->MenuAddItems(flags, sink);
    return S_OK;
}

STDMETHODIMP CvxwEStyle::PopupMenuAddItems(uint32_t flags, IUnknown* sink)
{
    CvxItemUISimple::PopupMenuAddItems(flags, sink);
    for (const auto& sub : GetSubStyleList())
        sub->PopupMenuAddItems(flags, sink);
    return S_OK;
}

STDMETHODIMP CvxwEStyle::ToolbarAddItems(uint32_t flags, IUnknown* sink)
{
    CvxItemUISimple::ToolbarAddItems(flags, sink);
    for (const auto& sub : GetSubStyleList())
        sub->ToolbarAddItems(flags, sink);
    return S_OK;
}

// ---- The command line ------------------------------------------------------------------------

namespace {

constexpr char16_t kInsertBlockSwitch[] = u"/VXWINSERTBLOCK:";
constexpr size_t kInsertBlockSwitchLength = 16;
constexpr HRESULT kInsertRefused = 0x0004020C;
constexpr UINT kBusyTextId = 691;
constexpr char16_t kDockPreference[] = u"vxwDockParametersView";

bool Holds(const tq::wstring& line, const char16_t* text)
{
    return line.find(text) != tq::wstring::npos;
}

tq::wstring TextOf(BSTR text)
{
    return text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
}

// The host kept modal behind the busy dialog for one later call, and let go on every way out.
class BusyHost {
public:
    explicit BusyHost(IvxServerSite* site) : m_Site(site)
    {
        if (!m_Site)
            return;
        m_Site->SetModalState(1);
        HWND window = nullptr;
        m_Site->GetHostWindow(&window);
        const tq::wstring text = vxwLoadResourceString(kBusyTextId);
        vxwDisplayBusyDlg(window, text.c_str(), &m_Cookie);
    }
    ~BusyHost()
    {
        if (!m_Site)
            return;
        vxwCancelBusyDlg(m_Cookie);
        m_Site->SetModalState(0);
    }
    BusyHost(const BusyHost&) = delete;
    BusyHost& operator=(const BusyHost&) = delete;

private:
    IvxServerSite* const m_Site;
    DWORD m_Cookie = 0;
};

}  // namespace

bool CvxwEStyle::ParseInsertBlockSwitch(tq::wstring& commandLine, bool& insertFailed)
{
    const size_t found = commandLine.find(kInsertBlockSwitch);
    if (found == tq::wstring::npos)
        return false;
    const size_t start = found + kInsertBlockSwitchLength;
    const size_t close = commandLine.find(u'}', start);
    // A switch that never closes its type ends the handling of insert switches.
    if (close == tq::wstring::npos)
        return false;
    const size_t blank = commandLine.find(u' ', close);

    const tq::wstring typeText = commandLine.substr(start, close - start + 1);
    GUID type = GUID_NULL;
    if (FAILED(CLSIDFromString(typeText.c_str(), &type)))
        type = GUID_NULL;

    // One character after the brace separates the name; a blank ends it. A name that would begin
    // at or beyond its end (a blank right after the brace, a brace at the end) is empty.
    const size_t nameStart = close + 2;
    const size_t nameEnd = blank == tq::wstring::npos ? commandLine.size() : blank;
    const tq::wstring name = nameStart < nameEnd ? commandLine.substr(nameStart, nameEnd - nameStart) : tq::wstring();

    if (!IsEqualGUID(type, GUID_NULL)) {
        const HRESULT inserted = InsertNamedBlock(type, name);
        if (FAILED(inserted) || inserted == kInsertRefused)
            insertFailed = true;
    }
    commandLine.erase(0, blank == tq::wstring::npos ? close + 1 : blank);
    return true;
}

HRESULT CvxwEStyle::InsertNamedBlock(const GUID& type, const tq::wstring& name)
{
    IvxwTask12* task = m_Task ? m_Task->GetTaskInterface() : nullptr;
    if (!task)
        return E_UNEXPECTED;
    IvxwEBlock* block = nullptr;
    // After the current block, made current: the switches' blocks follow each other in order.
    const HRESULT inserted = task->InsertBlockAfterCurrent(&type, 0, 1, &block);
    if (block) {
        if (!name.empty()) {
            BSTR text = SysAllocStringLen(name.c_str(), static_cast<UINT>(name.size()));
            if (text)
                block->SetName(text);
            SysFreeString(text);
        }
        block->Release();
    }
    return inserted;
}

void CvxwEStyle::ProcessCommandLine(const tq::wstring& commandLine, bool firstTime)
{
    // The switches are the task's root style's; a style made without a task has none to apply.
    if (m_Parent || !m_Task)
        return;
    CtqComPtr<IvxServerSite> site;
    m_Task->QueryServerSite(tq::uuidof<IvxServerSite>(), reinterpret_cast<void**>(&site));
    BusyHost busy(firstTime ? nullptr : site.get());

    tq::wstring working = commandLine;
    bool insertFailed = false;
    while (ParseInsertBlockSwitch(working, insertFailed)) {
    }

    if (!insertFailed && (Holds(commandLine, u"/VXWALWAYSSTARTEXECUTION") ||
                          (firstTime && Holds(commandLine, u"/VXWSTARTEXECUTION"))))
        if (IvxwTask12* task = m_Task->GetTaskInterface())
            task->RunContinuously();

    // The first docking switch found, in this order; false: only where no value is kept yet.
    struct DockSwitch {
        const char16_t* text;
        bool always;
        bool overwrite;
    };
    static const DockSwitch kDockSwitches[] = {
        {u"/VXWALWAYSFORCEDOCKCONFIGVIEW", true, true},
        {u"/VXWALWAYSDOCKCONFIGVIEW", true, false},
        {u"/VXWDOCKCONFIGVIEW", false, false},
        {u"/VXWFORCEDOCKCONFIGVIEW", false, true},
    };
    for (const DockSwitch& dock : kDockSwitches) {
        if ((!dock.always && !firstTime) || !Holds(commandLine, dock.text))
            continue;
        if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(false)) {
            const GUID application = GetApplicationID();
            BSTR name = SysAllocString(kDockPreference);
            if (name)
                static_cast<IvxwPluginManager8*>(manager)->SetPreferenceUIntEx(&application, &kvxwTaskOptionGroup, name,
                                                                              1, dock.overwrite ? 0 : 1);
            SysFreeString(name);
        }
        break;
    }
}

HRESULT CvxwEStyle::ProcessCommandLineV6(BSTR commandLine, BOOL firstTime)
{
    try {
        ProcessCommandLine(TextOf(commandLine), firstTime != FALSE);
    } catch (...) {
        // The switches are the host's wish; the plug-ins still get the line.
    }
    if (m_PluginStyle7)
        m_PluginStyle7->ProcessCommandLine2(commandLine, commandLine, firstTime);
    else if (m_PluginStyle6)
        m_PluginStyle6->ProcessCommandLine(commandLine, firstTime);
    for (CvxwEStyle* sub : m_SubStyles)
        sub->ProcessCommandLineV6(commandLine, firstTime);
    return S_OK;
}

HRESULT CvxwEStyle::ProcessCommandLineV7(BSTR commandLine, BSTR text, BOOL firstTime)
{
    try {
        ProcessCommandLine(TextOf(commandLine), firstTime != FALSE);
    } catch (...) {
    }
    if (m_PluginStyle7)
        m_PluginStyle7->ProcessCommandLine2(commandLine, text, firstTime);
    else if (m_PluginStyle6)
        m_PluginStyle6->ProcessCommandLine(commandLine, firstTime);
    for (CvxwEStyle* sub : m_SubStyles)
        sub->ProcessCommandLineV7(commandLine, text, firstTime);
    return S_OK;
}
