// The shell's special folders, inside the sandbox.
#include <mutex>
#include <set>

#include <windows.h>
#include <shlobj.h>
#include <strsafe.h>
#include <tq/paths.h>
#include <tqsim/shell.h>

namespace {

// Held for each look-up or change of g_Missing, as SHGetFolderPathW and SetSpecialFolderMissing
// may run on different threads.
std::mutex g_Lock;
std::set<int> g_Missing;

}  // namespace

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR pszPath)
{
    if (!pszPath)
        return E_INVALIDARG;
    pszPath[0] = 0;
    // Flags such as CSIDL_FLAG_CREATE are masked off, so the set and the switch both see the bare
    // folder id.
    const int folder = csidl & ~CSIDL_FLAG_MASK;
    {
        std::lock_guard<std::mutex> guard(g_Lock);
        if (g_Missing.count(folder))
            return E_FAIL;
    }
    std::string host;
    switch (folder) {
    case CSIDL_COMMON_APPDATA:
        host = tq::SandboxFolder("ProgramData");
        break;
    case CSIDL_APPDATA:
        host = tq::SandboxFolder("AppData");
        break;
    case CSIDL_LOCAL_APPDATA:
        host = tq::SandboxFolder("AppData/Local");
        break;
    case CSIDL_PERSONAL:
    case CSIDL_COMMON_DOCUMENTS:
        host = tq::SandboxFolder("Documents");
        break;
    default:
        return E_INVALIDARG;
    }
    tq::wstring path = tq::HostPathToWindows(host);
    while (path.size() > 3 && path.back() == u'\\')
        path.pop_back();
    // The buffer must hold MAX_PATH characters. A longer path is cut by StringCchCopyW, which then
    // fails, and the cut text is wiped.
    if (FAILED(StringCchCopyW(pszPath, MAX_PATH, path.c_str()))) {
        pszPath[0] = 0;
        return E_FAIL;
    }
    return S_OK;
}

namespace tqsim {

void SetSpecialFolderMissing(int csidl, bool missing)
{
    std::lock_guard<std::mutex> guard(g_Lock);
    if (missing)
        g_Missing.insert(csidl & ~CSIDL_FLAG_MASK);
    else
        g_Missing.erase(csidl & ~CSIDL_FLAG_MASK);
}

}  // namespace tqsim
