// Service exports: the plug-in manager's accessors, the data directory and the icon loaders.
#include <Task/Core/ServiceExports.h>

#include <atomic>
#include <cstdlib>

#include <commctrl.h>
#include <shlobj.h>

#include <Task/Execution/ExecutionThreadPool.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/TaskManager.h>
#include <Task/Core/Language.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// The execution throttle: raised and lowered in pairs, from any thread.
std::atomic<int32_t> g_ThrottleCounter{0};

HRESULT HandOut(CvxwPluginManager* manager, IvxwPluginManager** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (manager)
        manager->GetUnknown()->QueryInterface(IID_IvxwPluginManager, reinterpret_cast<void**>(out));
    return S_OK;
}

tq::wstring JoinFolder(const tq::wstring& folder, const char16_t* name)
{
    tq::wstring path = folder;
    while (!path.empty() && path.back() == u'\\')
        path.pop_back();
    path += u'\\';
    path += name;
    return path;
}

// The resource of an icon id: the low 16 bits of its absolute value.
LPCWSTR IconResource(int32_t id)
{
    const int64_t magnitude = std::llabs(static_cast<int64_t>(id));
    return MAKEINTRESOURCEW(static_cast<WORD>(magnitude & 0xFFFF));
}

bool OlderCommonControlsOnVista()
{
    return tqIsWindowsVistaOrLater() && !vxwIsCommonControls6OrLater();
}

HICON LoadIconResource(HMODULE module, int32_t id, int32_t size, UINT flags)
{
    if (!module)
        return nullptr;
    return static_cast<HICON>(LoadImageW(module, IconResource(id), IMAGE_ICON, size, size, flags));
}

}  // namespace

HRESULT vxwGetPluginManager(IvxwPluginManager** manager)
{
    return HandOut(CvxwPluginManager::GetManager(true), manager);
}

HRESULT vxwGetConstructingPluginManager(IvxwPluginManager** manager)
{
    return HandOut(CvxwPluginManager::GetManagerOrConstructing(), manager);
}

HRESULT vxwCleanupPlugins()
{
    // Until the library counts its users, this is the host's way to the final clean-up.
    CvxwTaskManager::GetManager().DoFinalCleanup();
    return S_OK;
}

void CreateDataDirectoryIfNecessary(tq::wstring& dataDir)
{
    dataDir.clear();
    WCHAR folder[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                   folder)))
        dataDir = folder;
    if (dataDir.empty()) {
        VXW_ASSERT(dataDir.length(), u"Failed to get AppData directory");
        return;
    }
    dataDir = JoinFolder(dataDir, u"Quorvane");
    CreateDirectoryW(dataDir.c_str(), nullptr);
    dataDir = JoinFolder(dataDir, u"Assistants");
    CreateDirectoryW(dataDir.c_str(), nullptr);
}

HRESULT vxwGetDataDirectory(BSTR* directory)
{
    if (!directory)
        return E_POINTER;
    tq::wstring dataDir;
    CreateDataDirectoryIfNecessary(dataDir);
    *directory = SysAllocString(dataDir.c_str());
    return S_OK;
}

bool vxwIsCommonControls6OrLater()
{
    static const bool version6 = [] {
        bool atLeast6 = false;
        if (HMODULE module = LoadLibraryW(u"Comctl32.dll")) {
            if (auto query = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(module, "DllGetVersion"))) {
                DLLVERSIONINFO info{};
                info.cbSize = sizeof info;
                atLeast6 = SUCCEEDED(query(&info)) && info.dwMajorVersion >= 6;
            }
            FreeLibrary(module);
        }
        return atLeast6;
    }();
    return version6;
}

HRESULT vxwLoadIconFromFile(LPCWSTR path, int32_t size, HICON* icon)
{
    if (!icon)
        return E_POINTER;
    UINT flags = LR_LOADFROMFILE;
    if (OlderCommonControlsOnVista())
        flags |= LR_LOADMAP3DCOLORS;
    *icon = path ? static_cast<HICON>(LoadImageW(nullptr, path, IMAGE_ICON, size, size, flags)) : nullptr;
    return S_OK;
}

HRESULT vxwLoadIconFromModule(HMODULE module, int32_t id, int32_t size, HICON* icon)
{
    if (!icon)
        return E_POINTER;
    UINT flags = LR_SHARED;
    if (id < 0 || OlderCommonControlsOnVista())
        flags |= LR_LOADMAP3DCOLORS;
    *icon = LoadIconResource(module, id, size, flags);
    return S_OK;
}

HRESULT vxwLoadFrameworkIcon(int32_t id, int32_t size, HICON* icon)
{
    if (!icon)
        return E_POINTER;
    UINT flags = LR_SHARED;
    if (id < 0)
        flags |= LR_LOADMAP3DCOLORS;
    if (OlderCommonControlsOnVista())
        flags |= LR_LOADMAP3DCOLORS | LR_VGACOLOR;
    *icon = LoadIconResource(g_ResourceModule, id, size, flags);
    return S_OK;
}

HRESULT vxwQueueAsyncJob(IvxwAsyncJob* job)
{
    if (!job)
        return E_POINTER;
    return CvxwExecutionThreadPool::GetPool()->Execute(nullptr, nullptr, job, INVALID_HANDLE_VALUE, 0);
}

HRESULT vxwThrottleExecution(BOOL on)
{
    if (on)
        g_ThrottleCounter.fetch_add(1);
    else
        g_ThrottleCounter.fetch_sub(1);
    return S_OK;
}

bool vxwIsExecutionThrottled()
{
    return g_ThrottleCounter.load() != 0;
}

HRESULT vxwImpRunEventTracer()
{
    return vxwRunEventTracer();
}

HRESULT vxwImpRegisterFBCallChain()
{
    return S_OK;
}
