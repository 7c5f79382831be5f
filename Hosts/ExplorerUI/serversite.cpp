// The explorer's server site (see vxExplorerSite.h).
#include <Hosts/Include/vxExplorerSite.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include <objbase.h>
#include <tq/wstring.h>

#include <Hosts/Include/vxExplorerUI.h>
#include <Hosts/Include/vxServerSite.h>
#include <Hosts/Include/vxUIManager.h>
#include <PluginInterface/vxwBlockViewsInterfaces.h>
#include <Task/Model/ViewToolbarSite.h>

// Answered only by the site itself, so that HostWindow can find the site behind an IUnknown
// without a registry of live sites.
TQ_DECLARE_IID(ItqExplorerSiteSelf, "6F0B2C4E-93A1-4D7B-8E55-1C2D3A4B5C6D");

namespace tqhost {
namespace {

// The site's own log, used while no recorder is installed. Never destroyed: a site released by a
// static destructor may still record.
struct OwnLog {
    std::mutex lock;
    std::vector<std::string> lines;
};

OwnLog& Log()
{
    static OwnLog* log = new OwnLog;
    return *log;
}

void OwnRecord(const std::string& line)
{
    OwnLog& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    log.lines.push_back(line);
}

std::vector<std::string> OwnLines()
{
    OwnLog& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    return log.lines;
}

void OwnClear()
{
    OwnLog& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    log.lines.clear();
}

constexpr SiteRecorder kOwnRecorder{&OwnRecord, &OwnLines, &OwnClear};
std::atomic<const SiteRecorder*> g_recorder{&kOwnRecorder};

const SiteRecorder& Recorder()
{
    return *g_recorder.load(std::memory_order_acquire);
}

void Record(const std::string& what)
{
    Recorder().record(what);
}

std::string GuidText(const GUID* guid)
{
    if (!guid || IsEqualGUID(*guid, GUID_NULL))
        return "0";
    WCHAR text[40] = {};
    StringFromGUID2(*guid, text, 40);
    return tq::ToUtf8(text);
}

std::string Hex(unsigned long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

// The last pop-up menu shown: its item tree and the picked command's result.
std::mutex g_popupLock;
std::string g_popupTree;
HRESULT g_popupPicked = S_FALSE;

// Collects the menu's items as a host would and runs the picked one through the menu's commands.
HRESULT ShowMenu(IvxPopupMenu* menu, const std::string& pick)
{
    tqexplorer::RecordingSink sink;
    if (menu)
        menu->PopupMenuAddItems(0, sink.Unknown());
    HRESULT picked = S_FALSE;
    if (menu && !pick.empty())
        if (const std::optional<tqexplorer::RecordedItem> item = sink->Find(pick))
            picked = tqexplorer::Execute(menu, item->record.Key);
    std::lock_guard<std::mutex> hold(g_popupLock);
    g_popupTree = sink->Tree();
    g_popupPicked = picked;
    return picked;
}

class HostSite final : public IvxTaskServerSite,
                       public IvxServerSite,
                       public IvxwViewToolbarSite,
                       public IvxUIManagerState,
                       public IvxTaskStatusSite,
                       public IvxHostStatus {
public:
    explicit HostSite(const HostOptions& options)
        : m_Options(options), m_Layout(options.layout), m_Panes(options.panes)
    {
        if (m_Options.hasWindow)
            m_Window = CreateWindowExW(0, u"STATIC", u"Host", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    }
    ~HostSite()
    {
        if (m_Window)
            DestroyWindow(m_Window);
    }
    HostSite(const HostSite&) = delete;
    HostSite& operator=(const HostSite&) = delete;

    HWND Window() const { return m_Window; }

    // IUnknown, once for all its interfaces.
    HRESULT Query(REFIID iid, void** object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualGUID(iid, tq::uuidof<IUnknown>()) || IsEqualGUID(iid, tq::uuidof<IvxTaskServerSite>()))
            *object = static_cast<IvxTaskServerSite*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxServerSite>()))
            *object = static_cast<IvxServerSite*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxwViewToolbarSite>()) && m_Options.hasFrameSite)
            *object = static_cast<IvxwViewToolbarSite*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxUIManagerState>()) && m_Options.hasUIManager)
            *object = static_cast<IvxUIManagerState*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxTaskStatusSite>()) && m_Options.hasStatusSite)
            *object = static_cast<IvxTaskStatusSite*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxHostStatus>()) && m_Options.hasHostStatus)
            *object = static_cast<IvxHostStatus*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<ItqExplorerSiteSelf>()))
            *object = this;  // not counted: HostWindow only looks
        else
            return E_NOINTERFACE;
        if (!IsEqualGUID(iid, tq::uuidof<ItqExplorerSiteSelf>()))
            AddRefOnce();
        return S_OK;
    }
    ULONG AddRefOnce() { return ++m_Refs; }
    ULONG ReleaseOnce()
    {
        const ULONG count = --m_Refs;
        if (count == 0)
            delete this;
        return count;
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override { return Query(iid, object); }
    STDMETHOD_(ULONG, AddRef)() override { return AddRefOnce(); }
    STDMETHOD_(ULONG, Release)() override { return ReleaseOnce(); }

    // IvxTaskServerSite
    STDMETHOD(NotifyTaskChanged)(const TQIM*, DWORD flags, const GUID* view, DWORD value, DWORD) override
    {
        Record("NotifyTaskChanged(flags=" + Hex(flags) + ",view=" + GuidText(view) +
               ",value=" + std::to_string(value) + ")");
        return m_Options.notifyResult;
    }
    STDMETHOD(DisableModeless)(LONG disable) override
    {
        Record("DisableModeless(" + std::to_string(disable) + ")");
        return S_OK;
    }
    STDMETHOD(RunModifyWizard)(const TQIM* task, const GUID* wizard, const GUID* page, TQIM*) override
    {
        Record("RunModifyWizard(" + GuidText(wizard) + "," + GuidText(page) + ")");
        if (m_Options.duringModifyWizard) {
            const HRESULT hr = m_Options.duringModifyWizard(task);
            if (FAILED(hr))
                return hr;
        }
        return m_Options.modifyWizardResult;
    }
    STDMETHOD(GetHostObject)(const TQIM*, REFIID iid, void** object) override
    {
        Record("GetHostObject(" + GuidText(&iid) + ")");
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!m_Options.hostObject)
            return E_NOINTERFACE;
        return m_Options.hostObject->QueryInterface(iid, object);
    }

    // IvxServerSite
    STDMETHOD(SetModalState)(LONG modal) override
    {
        Record("SetModalState(" + std::to_string(modal) + ")");
        return S_OK;
    }
    STDMETHOD(ShowMessageBox)(LPCWSTR text, LPCWSTR caption, UINT style, int* button) override
    {
        Record("ShowMessageBox(style=" + Hex(style) + ",caption=" + tq::ToUtf8(caption) +
               ",text=" + tq::ToUtf8(text) + ")");
        if (button && m_Options.messageBoxWritesButton)
            *button = m_Options.messageBoxButton;
        return m_Options.messageBoxResult;
    }
    STDMETHOD(Placeholder5)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder6)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder7)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder8)() override { return E_NOTIMPL; }
    STDMETHOD(ShowPopupMenu)(IvxPopupMenu* menu, LONG x, LONG y) override
    {
        Record("ShowPopupMenu(x=" + std::to_string(x) + ",y=" + std::to_string(y) + ")");
        ShowMenu(menu, m_Options.popupPick);
        return m_Options.popupResult;
    }
    STDMETHOD(GetHostWindow)(HWND* window) override
    {
        Record("GetHostWindow");
        if (!window)
            return E_POINTER;
        *window = m_Window;
        return m_Window ? S_OK : E_FAIL;
    }

    // IvxwViewToolbarSite
    STDMETHOD(SetViewToolbar)(ULONG setting, const vxwViewToolbarRecord* record) override
    {
        Record("SetViewToolbar(" + std::to_string(setting) + "," + GuidText(record ? &record->id : nullptr) +
               "," + std::to_string(record ? record->value : 0) + ")");
        return S_OK;
    }
    STDMETHOD(SaveUILayout)(ItqStream* stream) override
    {
        const std::string layout = Layout();
        Record("SaveUILayout(" + std::to_string(layout.size()) + " bytes)");
        if (!stream)
            return E_POINTER;
        ULONG written = 0;
        const HRESULT hr = stream->Write(layout.data(), static_cast<ULONG>(layout.size()), &written);
        return FAILED(hr) ? hr : (written == layout.size() ? S_OK : E_FAIL);
    }
    STDMETHOD(LoadUILayout)(ItqStream* stream) override
    {
        if (!stream)
            return E_POINTER;
        std::string layout;
        char buffer[4096];
        for (;;) {
            ULONG read = 0;
            const HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
            layout.append(buffer, read);
            if (hr != S_OK || read < sizeof buffer)
                break;
        }
        Record("LoadUILayout(" + std::to_string(layout.size()) + " bytes)");
        SetLayout(layout);
        return S_OK;
    }

    // IvxUIManagerState
    STDMETHOD(SaveState)(ItqStream* stream, DWORD flags) override
    {
        const std::vector<std::string> panes = Panes();
        Record("SaveUIState(flags=" + std::to_string(flags) + "," + std::to_string(panes.size()) + " panes)");
        if (!stream)
            return E_POINTER;
        std::string bytes = Number(static_cast<uint32_t>(panes.size()));
        for (const std::string& pane : panes)
            bytes += Number(static_cast<uint32_t>(pane.size())) + pane;
        ULONG written = 0;
        const HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        return FAILED(hr) ? hr : (written == bytes.size() ? S_OK : E_FAIL);
    }
    STDMETHOD(LoadState)(ItqStream* stream, DWORD flags) override
    {
        if (!stream)
            return E_POINTER;
        std::vector<std::string> panes;
        uint32_t count = 0;
        bool whole = ReadNumber(stream, &count);
        // A count beyond what a stream of this kind could hold is not believed.
        for (uint32_t i = 0; whole && i < count && i < 4096; ++i) {
            uint32_t size = 0;
            whole = ReadNumber(stream, &size) && size <= 4096;
            std::string pane(whole ? size : 0, '\0');
            ULONG read = 0;
            whole = whole && (size == 0 || (SUCCEEDED(stream->Read(pane.data(), size, &read)) && read == size));
            if (whole)
                panes.push_back(pane);
        }
        whole = whole && panes.size() == count;
        Record("LoadUIState(flags=" + std::to_string(flags) + "," + std::to_string(panes.size()) + " panes)");
        if (!whole)
            return E_FAIL;
        SetPanes(panes);
        return S_OK;
    }
    std::vector<std::string> Panes()
    {
        std::lock_guard<std::mutex> hold(m_LayoutLock);
        return m_Panes;
    }
    void SetPanes(const std::vector<std::string>& panes)
    {
        std::lock_guard<std::mutex> hold(m_LayoutLock);
        m_Panes = panes;
    }

    // The layout is read and set by tests on their own thread while the task may ask the site.
    std::string Layout()
    {
        std::lock_guard<std::mutex> hold(m_LayoutLock);
        return m_Layout;
    }
    void SetLayout(const std::string& layout)
    {
        std::lock_guard<std::mutex> hold(m_LayoutLock);
        m_Layout = layout;
    }

    // IvxTaskStatusSite, IvxHostStatus
    STDMETHOD(SetStatusText)(const TQIM*, LPCWSTR text, DWORD number) override
    {
        return RecordStatus("SetStatusText(", nullptr, text, number);
    }
    STDMETHOD(SetStatusText2)(const TQIM*, LPCWSTR text, DWORD number) override
    {
        return RecordStatus("SetStatusText2(", nullptr, text, number);
    }
    STDMETHOD(SetPaneStatusText)(const TQIM*, const vxwHostPaneID* pane, LPCWSTR text, DWORD number) override
    {
        return RecordStatus("SetPaneStatusText(", pane, text, number);
    }
    STDMETHOD(SetPaneStatusText2)(const TQIM*, const vxwHostPaneID* pane, LPCWSTR text, DWORD number) override
    {
        return RecordStatus("SetPaneStatusText2(", pane, text, number);
    }

private:
    static std::string Number(uint32_t value)
    {
        const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                               static_cast<char>(value >> 24)};
        return std::string(bytes, 4);
    }
    static bool ReadNumber(ItqStream* stream, uint32_t* value)
    {
        unsigned char bytes[4] = {};
        ULONG read = 0;
        if (FAILED(stream->Read(bytes, 4, &read)) || read != 4)
            return false;
        *value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        return true;
    }
    HRESULT RecordStatus(const char* call, const vxwHostPaneID* pane, LPCWSTR text, DWORD number)
    {
        std::string line = call;
        if (pane) {
            line += "pane=";
            for (int i = 0; i < 5; ++i)
                line += (i ? "." : "") + std::to_string(pane->values[i]);
            line += ",";
        }
        Record(line + "text=" + (text ? tq::ToUtf8(text) : std::string("null")) + ",number=" + std::to_string(number) +
               ")");
        return S_OK;
    }

    HostOptions m_Options;
    std::mutex m_LayoutLock;
    std::string m_Layout;
    std::vector<std::string> m_Panes;
    HWND m_Window = nullptr;
    std::atomic<ULONG> m_Refs{0};
};

}  // namespace

CtqComPtr<IUnknown> CreateHostSite(const HostOptions& options)
{
    auto* site = new HostSite(options);
    return CtqComPtr<IUnknown>(static_cast<IvxTaskServerSite*>(site));
}

namespace {

HostSite* SiteBehind(IUnknown* site)
{
    void* object = nullptr;
    if (!site || FAILED(site->QueryInterface(tq::uuidof<ItqExplorerSiteSelf>(), &object)) || !object)
        return nullptr;
    return static_cast<HostSite*>(object);
}

}  // namespace

HWND HostWindow(IUnknown* site)
{
    HostSite* host = SiteBehind(site);
    return host ? host->Window() : nullptr;
}

std::string SiteLayout(IUnknown* site)
{
    HostSite* host = SiteBehind(site);
    return host ? host->Layout() : std::string();
}

void SetSiteLayout(IUnknown* site, const std::string& layout)
{
    if (HostSite* host = SiteBehind(site))
        host->SetLayout(layout);
}

std::vector<std::string> SitePanes(IUnknown* site)
{
    HostSite* host = SiteBehind(site);
    return host ? host->Panes() : std::vector<std::string>();
}

void SetSitePanes(IUnknown* site, const std::vector<std::string>& panes)
{
    if (HostSite* host = SiteBehind(site))
        host->SetPanes(panes);
}

std::string ShownPopupTree()
{
    std::lock_guard<std::mutex> hold(g_popupLock);
    return g_popupTree;
}

HRESULT PickedPopupResult()
{
    std::lock_guard<std::mutex> hold(g_popupLock);
    return g_popupPicked;
}

std::vector<std::string> SiteCalls()
{
    return Recorder().lines();
}

std::vector<DWORD> ChangeFlags()
{
    static const std::string kPrefix = "NotifyTaskChanged(flags=";
    std::vector<DWORD> flags;
    for (const std::string& line : SiteCalls())
        if (line.compare(0, kPrefix.size(), kPrefix) == 0)
            flags.push_back(static_cast<DWORD>(std::stoul(line.substr(kPrefix.size()), nullptr, 16)));
    return flags;
}

void ClearSiteCalls()
{
    Recorder().clear();
}

HRESULT SetSiteRecorder(const SiteRecorder* recorder)
{
    if (recorder && (!recorder->record || !recorder->lines || !recorder->clear))
        return E_INVALIDARG;
    g_recorder.store(recorder ? recorder : &kOwnRecorder, std::memory_order_release);
    return S_OK;
}

}  // namespace tqhost
