#include <Task/Core/HostHelpers.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include <objbase.h>
#include <tq/processlock.h>
#include <tq/wcs.h>
#include <tqcom/tqlock.h>
#include <tqdelay/tqdelayed.h>

#include <Task/Core/Language.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr DWORD kNoBroker = 0x8004010F;
constexpr DWORD kOpenFailed = 0x80040110;
constexpr DWORD kHandleRefused = 0x80040111;
constexpr DWORD kRunFailed = 0x80040112;

// ---- Callback cookies ------------------------------------------------------------------------
// The callback program is handed a 32-bit number for its request. A pointer cut to 32 bits would
// name anything once the request is gone; a cookie from this table names only a request that is
// still running, and every use of it is made under the table's lock.

std::mutex& CookieLock()
{
    static std::mutex lock;
    return lock;
}

std::map<DWORD, vxwDispatchChannel*>& Cookies()
{
    static std::map<DWORD, vxwDispatchChannel*> cookies;
    return cookies;
}

DWORD g_NextCookie = 0;

DWORD AddCookie(vxwDispatchChannel* channel)
{
    std::lock_guard<std::mutex> lock(CookieLock());
    std::map<DWORD, vxwDispatchChannel*>& cookies = Cookies();
    do {
        ++g_NextCookie;
    } while (g_NextCookie == 0 || cookies.count(g_NextCookie) != 0);
    cookies[g_NextCookie] = channel;
    return g_NextCookie;
}

void RemoveCookie(DWORD cookie)
{
    std::lock_guard<std::mutex> lock(CookieLock());
    Cookies().erase(cookie);
}

// Runs work on the channel of a running request under the table's lock.
template <class Work>
HRESULT WithCookie(DWORD cookie, Work work)
{
    std::lock_guard<std::mutex> lock(CookieLock());
    const auto found = Cookies().find(cookie);
    if (found == Cookies().end() || !found->second)
        return E_INVALIDARG;
    return work(*found->second);
}

// ---- The channel -----------------------------------------------------------------------------

void NewEventName(WCHAR (&name)[kvxwRequestEventNameLength])
{
    GUID guid;
    CoCreateGuid(&guid);
    StringFromGUID2(guid, name, static_cast<int>(kvxwRequestEventNameLength));
}

// A name read from a block that another process wrote: only a terminated text within its field.
bool BoundedName(const WCHAR (&field)[kvxwRequestEventNameLength], WCHAR (&name)[kvxwRequestEventNameLength])
{
    for (size_t i = 0; i < kvxwRequestEventNameLength; ++i) {
        name[i] = field[i];
        if (field[i] == 0)
            return i != 0;
    }
    return false;
}

void CloseIf(HANDLE& handle)
{
    if (handle)
        CloseHandle(handle);
    handle = nullptr;
}

// ---- Waiting -----------------------------------------------------------------------------------

void PumpWait(HANDLE handle, DWORD timeout)
{
    tqWaitWithMessageLoopDiscardInput(&handle, 1, timeout);
}

const FBCallOptions kOpenOptions = {3, 16, 0, 0};
const FBCallOptions kZeroOptions = {0, 0, 0, 0};

DWORD RunCallbackProgram(vxwDispatchChannel* channel, IZEZudadeProgram* broker, DWORD cookie)
{
    vxwRequestBlock* block = channel->block;
    WCHAR path[2048];
    std::memcpy(path, block->path, sizeof path);
    path[2047] = 0;

    uint32_t reference = 0;
    int32_t error = 0;
    HRESULT hr = broker->OpenProgram(path, &reference, &kOpenOptions, &error);
    if (FAILED(hr) || error != 0) {
        VXW_ASSERT_EXPR_FMT(u"false", false, u"Failed to open GD: %s\nFlowbench Error Code= %d", path, error);
        return kOpenFailed;
    }
    error = 0;
    hr = broker->SetControlValue(reference, u"_vxwCallbackHandle", cookie, &kOpenOptions, &error);
    if (FAILED(hr) || error != 0) {
        VXW_FAILURE_FMT(u"Could not set _vxwCallbackHandle on Callback GD, err=%d", error);
        int32_t ignored = 0;
        broker->CloseProgram(reference, &kZeroOptions, &ignored);
        return kHandleRefused;
    }
    error = 0;
    hr = broker->Run(reference, 0, &kOpenOptions, &error);
    if (FAILED(hr) || error != 0) {
        uint32_t version = 0;
        broker->GetEnvironmentVersion(&version);
        VXW_FAILURE_FMT(u"Could not run GD:\n%s\nFlowbench Error:%d\nFlowbench Version:%X", path, error, version);
        int32_t ignored = 0;
        broker->CloseProgram(reference, &kZeroOptions, &ignored);
        return kRunFailed;
    }

    PumpWait(channel->callbackEvent, INFINITE);

    HANDLE pause = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    bool reported = false;
    for (;;) {
        int32_t state = 0;
        error = 0;
        hr = broker->GetExecutionState(reference, &state, &kZeroOptions, &error);
        if (FAILED(hr) || error != 0) {
            // A broker that cannot tell the state is told about once, not at every poll.
            if (!reported)
                VXW_ASSERT_EXPR(u"err == 0", false, u"Failed to get GD state.");
            reported = true;
        } else if (state == 1) {
            break;
        }
        PumpWait(pause, 50);
    }
    CloseHandle(pause);
    error = 0;
    broker->CloseProgram(reference, &kZeroOptions, &error);
    return 0;
}

// ---- Module lookups made once --------------------------------------------------------------

typedef HRESULT (*CompatibleVersionProc)(DWORD reserved, DWORD* version);

// The export of the host executable; looked up again while it is not found.
std::atomic<CompatibleVersionProc> g_CompatibleVersion{nullptr};

// The provider module of the batch-message dialog, loaded once and kept.
std::atomic<HMODULE> g_BatchProviderModule{nullptr};

tq::wstring JoinFolder(tq::wstring folder, const char16_t* name)
{
    while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/'))
        folder.pop_back();
    return folder + u"\\" + name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

HRESULT vxwCreateDispatchChannel(vxwDispatchChannel* channel, bool open)
{
    if (!channel || !channel->block)
        return E_POINTER;
    vxwRequestBlock* block = channel->block;
    WCHAR channelName[kvxwRequestEventNameLength];
    WCHAR requestName[kvxwRequestEventNameLength];
    WCHAR doneName[kvxwRequestEventNameLength];
    if (open) {
        if (!BoundedName(block->channelEventName, channelName) || !BoundedName(block->requestEventName, requestName) ||
            !BoundedName(block->doneEventName, doneName))
            return E_INVALIDARG;
    } else {
        NewEventName(channelName);
        NewEventName(requestName);
        NewEventName(doneName);
        block->cbSize = kvxwRequestBlockSize;
        std::memcpy(block->channelEventName, channelName, sizeof channelName);
        std::memcpy(block->requestEventName, requestName, sizeof requestName);
        std::memcpy(block->doneEventName, doneName, sizeof doneName);
        block->kind = 0;
        block->version = 0;
        block->path[0] = 0;
        block->request[0] = 0;
        block->reply[0] = 0;
        block->identity = 64;
    }
    channel->channelEvent = CreateEventW(nullptr, FALSE, TRUE, channelName);
    channel->requestEvent = CreateEventW(nullptr, FALSE, FALSE, requestName);
    channel->doneEvent = CreateEventW(nullptr, FALSE, FALSE, doneName);
    channel->callbackEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!channel->channelEvent || !channel->requestEvent || !channel->doneEvent || !channel->callbackEvent) {
        const DWORD error = GetLastError();
        vxwCloseHandleSet(channel);
        return HRESULT_FROM_WIN32(error ? error : ERROR_INVALID_HANDLE);
    }
    // The channel's access event is a lock between the processes: one that ends holding it must
    // not keep the channel closed to the others.
    tqMarkProcessLock(channel->channelEvent);
    return S_OK;
}

void vxwCloseHandleSet(vxwDispatchChannel* channel)
{
    if (!channel)
        return;
    CloseIf(channel->channelEvent);
    CloseIf(channel->requestEvent);
    CloseIf(channel->doneEvent);
    CloseIf(channel->callbackEvent);
}

void vxwProcessCallbackRequest(vxwDispatchChannel* channel)
{
    if (!channel || !channel->block)
        return;
    vxwRequestBlock* block = channel->block;
    block->result = 0;
    if (block->kind == 1) {
        VXW_FAILURE(u"DLL CAllbacks are not implemented");
        block->result = static_cast<DWORD>(E_FAIL);
    } else if (block->kind == 0) {
        CtqComPtr<IZEZudade> broker;
        CtqComPtr<IZEZudadeProgram> program;
        if (FAILED(vxwGetZEZudade(&broker, block->version >> 16)) || !broker ||
            FAILED(broker->QueryInterface(IID_IZEZudadeProgram, reinterpret_cast<void**>(&program))) || !program) {
            block->result = kNoBroker;
        } else {
            const DWORD cookie = AddCookie(channel);
            block->result = RunCallbackProgram(channel, program, cookie);
            RemoveCookie(cookie);
        }
    }
    SetEvent(channel->doneEvent);
}

HRESULT vxwGetCallbackRequestText(DWORD cookie, BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    return WithCookie(cookie, [text](vxwDispatchChannel& channel) {
        const WCHAR* request = channel.block->request;
        size_t length = 0;
        while (length < 4096 && request[length] != 0)
            ++length;
        *text = SysAllocStringLen(request, static_cast<UINT>(length));
        return *text ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT vxwSetCallbackReplyText(DWORD cookie, LPCWSTR text)
{
    return WithCookie(cookie, [text](vxwDispatchChannel& channel) {
        WCHAR* reply = channel.block->reply;
        size_t length = 0;
        if (text)
            while (length < 4095 && text[length] != 0)
                ++length;
        std::memcpy(reply, text ? text : u"", length * sizeof(WCHAR));
        reply[length] = 0;
        return S_OK;
    });
}

HRESULT vxwSignalCallbackDone(DWORD cookie)
{
    return WithCookie(cookie,
                      [](vxwDispatchChannel& channel) { return SetEvent(channel.callbackEvent) ? S_OK : E_FAIL; });
}

HRESULT vxwGetZEZudade(IZEZudade** broker, DWORD version)
{
    if (!broker)
        return E_POINTER;
    *broker = nullptr;
    try {
        if (FAILED(tqdelay::GetZEZudade(broker, version, 1)) || !*broker) {
            if (*broker)
                (*broker)->Release();
            *broker = nullptr;
        }
    } catch (const CtqDelayLoadException&) {
        *broker = nullptr;
    }
    return *broker ? S_OK : E_FAIL;
}

HRESULT vxwGetHostFBVersion(DWORD* version)
{
    CompatibleVersionProc proc = g_CompatibleVersion.load(std::memory_order_acquire);
    if (!proc) {
        proc = reinterpret_cast<CompatibleVersionProc>(
            GetProcAddress(GetModuleHandleW(nullptr), "_CompatibleWithFlowbenchVersion"));
        g_CompatibleVersion.store(proc, std::memory_order_release);
    }
    if (!proc || !version)
        return E_FAIL;
    proc(0, version);
    return S_OK;
}

HRESULT vxwGetServerSite(IUnknown** site)
{
    if (!site)
        return E_POINTER;
    *site = CvxwPluginManager::StaticGetServerSite();
    return *site ? S_OK : S_FALSE;
}

CvxwServerSiteScope::CvxwServerSiteScope(IvxServerSite* site) : m_Site(site)
{
    if (m_Site) {
        m_Site->AddRef();
        m_Site->SetModalState(1);
    }
}

CvxwServerSiteScope::~CvxwServerSiteScope()
{
    if (m_Site) {
        m_Site->SetModalState(0);
        m_Site->Release();
    }
}

int vxwDisplayMessage(IUnknown* task, UINT messageId, UINT style)
{
    CtqComPtr<IUnknown> siteUnknown;
    CtqComPtr<IvxServerSite> site;
    if (vxwGetServerSite(&siteUnknown) != S_OK || !siteUnknown ||
        FAILED(siteUnknown->QueryInterface(IID_IvxServerSite, reinterpret_cast<void**>(&site))) || !site)
        return 0;
    if (!task) {
        VXW_ASSERT_EXPR(u"task", false, u"No Task.");
        return 0;
    }
    const tq::wstring message = vxwLoadResourceString(messageId);
    if (message.empty()) {
        VXW_ASSERT_EXPR(u"message.length()", false, u"Failed to load message.");
        return 0;
    }
    tq::wstring caption;
    CtqComPtr<IvxwTaskMessageCaption> captionSource;
    if (SUCCEEDED(task->QueryInterface(IID_IvxwTaskMessageCaption, reinterpret_cast<void**>(&captionSource))) &&
        captionSource) {
        BSTR text = nullptr;
        if (SUCCEEDED(captionSource->GetActiveStyleCaption(&text)) && text)
            caption.assign(text, SysStringLen(text));
        SysFreeString(text);
    }
    int button = 1;
    site->ShowMessageBox(message.c_str(), caption.c_str(), style, &button);
    return button;
}

vxwDisplayBatchMsgDlgProc vxwGetDisplayBatchMsgDlg()
{
    HMODULE module = g_BatchProviderModule.load(std::memory_order_acquire);
    if (!module) {
        const tq::wstring path = JoinFolder(vxwGetFrameworkFolder(), u"UI Providers\\AsstntUI.vxx");
        module = LoadLibraryW(path.c_str());
        if (!module)
            return nullptr;
        HMODULE expected = nullptr;
        // A concurrent first call may have loaded it too: one load is kept, the other given back.
        if (!g_BatchProviderModule.compare_exchange_strong(expected, module, std::memory_order_acq_rel)) {
            FreeLibrary(module);
            module = expected;
        }
    }
    return reinterpret_cast<vxwDisplayBatchMsgDlgProc>(GetProcAddress(module, "vxwDisplayBatchMsgDlg"));
}

HRESULT vxwRegister(IvxwHelper7*)
{
    return S_OK;
}
