// vxwinfo's task part, loaded by vxwinfo once the framework is loaded: the two objects a host
// makes for itself that the framework exports no function for yet, a new empty task and a file
// stream. Everything else vxwinfo does with them goes through their interfaces.
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskPersistence.h>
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
        CtqComPtr<CTQComObject<CvxwTask>> made;
        made.Attach(tqCreateObject<CvxwTask>());
        TQIM identity{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, kvxwUnstoredTaskKind, 0, nullptr, 0, 0};
        const HRESULT guid = CoCreateGuid(&identity.ObjectID);
        if (FAILED(guid))
            return guid;
        made->SetTQIM(identity);
        return made->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
    } catch (HRESULT hr) {
        return hr;
    } catch (...) {
        return E_FAIL;
    }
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
