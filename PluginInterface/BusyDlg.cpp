#include <PluginInterface/BusyDlg.h>

#include <atomic>

#include <processthreadsapi.h>
#include <tq/codepage.h>

#include <Utility/VexInstall.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr char16_t kProviderPath[] = u"UI Providers\\AsstntUI.vxx";

// Shared by both functions and loaded by the first call that succeeds; a call may come from any
// thread, so the handle is published once and a second load made meanwhile is given back.
std::atomic<HMODULE> s_AsstntUIModule{nullptr};

HMODULE Provider(const tq::wstring& folder)
{
    HMODULE module = s_AsstntUIModule.load(std::memory_order_acquire);
    if (module)
        return module;
    tq::wstring path;
    if (!folder.empty()) {
        path = folder;
        while (!path.empty() && (path.back() == u'\\' || path.back() == u'/'))
            path.pop_back();
        path += u'\\';
    }
    path += kProviderPath;
    module = LoadLibraryW(path.c_str());
    if (!module)
        return nullptr;
    HMODULE expected = nullptr;
    if (!s_AsstntUIModule.compare_exchange_strong(expected, module, std::memory_order_acq_rel)) {
        FreeLibrary(module);
        module = expected;
    }
    return module;
}

tq::wstring ExplorerFolder()
{
    LPCSTR folder = vxwGetVexPathA();
    return folder ? tq::AnsiToWide(folder) : tq::wstring();
}

}  // namespace

HRESULT vxwDisplayBusyDlg(HWND owner, LPCWSTR message, DWORD* cookie)
{
    HMODULE module = Provider(ExplorerFolder());
    if (!module) {
        VXW_ASSERT_EXPR(u"s_AsstntUIModule", false, u"Could not load Assistant UI Provider");
        return E_FAIL;
    }
    typedef HRESULT (*DisplayProc)(HWND, LPCWSTR, DWORD*);
    auto proc = reinterpret_cast<DisplayProc>(GetProcAddress(module, "vxwDoDisplayBusyDlg"));
    if (!proc) {
        VXW_ASSERT_EXPR(u"proc", false, u"Assistant UI Provider is missing exports");
        return E_FAIL;
    }
    const HRESULT hr = proc(owner, message, cookie);
    Sleep(0);
    return hr;
}

HRESULT vxwCancelBusyDlg(DWORD cookie)
{
    HMODULE module = Provider(vxwGetFrameworkFolder());
    if (!module) {
        VXW_ASSERT_EXPR(u"s_AsstntUIModule", false, u"Could not load Assistant UI Provider");
        return E_FAIL;
    }
    typedef HRESULT (*CancelProc)(DWORD);
    auto proc = reinterpret_cast<CancelProc>(GetProcAddress(module, "vxwDoCancelBusyDlg"));
    if (!proc) {
        VXW_ASSERT_EXPR(u"proc", false, u"Assistant UI Provider is missing exports");
        return E_FAIL;
    }
    const HRESULT hr = proc(cookie);
    Sleep(0);
    return hr;
}
