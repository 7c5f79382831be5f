// vxwinfo's task part, loaded by vxwinfo once the framework is loaded: what a host does for itself
// that the framework exports no function for yet (a new empty task, a file stream, counting itself
// as a user of the library). Everything else vxwinfo does with them goes through their interfaces.
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Hosting/StandaloneApp.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Workspace/TaskManager.h>
#include <tqstream/tqstreamobj.h>

#define VXWINFO_EXPORT extern "C" __attribute__((visibility("default")))

// A new task with its own first work area and the identity of a new task in no store (a fresh
// object GUID, the kind whose name a loaded stream gives); its task interface with one reference.
VXWINFO_EXPORT HRESULT vxwinfoNewTask(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    try {
        // Registered with the task manager, as the exports make a new task; the placeholder style
        // until the host activates one.
        return CvxwStandaloneApp::CreateNewTask(nullptr, GUID_NULL, nullptr, 1, task, nullptr, nullptr);
    } catch (HRESULT hr) {
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

// Counts vxwinfo as a user of the library (TRUE) or no more (FALSE): while it is one, the end of
// its last task does not take the library's process-wide objects down.
VXWINFO_EXPORT void vxwinfoUseLibrary(BOOL use)
{
    if (use)
        ++vxwInUseCount();
    else
        --vxwInUseCount();
}

// The file as a stream with one reference: a new file to write (create), or an existing one to read.
VXWINFO_EXPORT HRESULT vxwinfoOpenFileStream(LPCWSTR path, BOOL create, ItqStream** stream)
{
    if (!path || !stream)
        return E_POINTER;
    *stream = nullptr;
    try {
        CtqFileStream* file = tqCreateFileStream(path, create != FALSE, create == FALSE, create != FALSE, false);
        if (!file)
            return HRESULT_FROM_WIN32(GetLastError());
        *stream = file;
        return S_OK;
    } catch (HRESULT hr) {
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}
