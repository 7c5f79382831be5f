/*
 * Closes a kernel-style handle: the object is looked up first so that its kind can be checked, and
 * only then is the value removed from the shared handle table.
 */
#include <windows.h>

#include "handletable.h"

using tqplat::HandleKind;

BOOL CloseHandle(HANDLE h)
{
    const std::shared_ptr<tqplat::HandleObject> object = tqplat::LookupHandle(tqplat::HandleValue(h));
    bool closable = false;
    if (object) {
        switch (object->Kind()) {
        case HandleKind::Event:
        case HandleKind::Mutex:
        case HandleKind::Semaphore:
        case HandleKind::Thread:
        case HandleKind::Process:
        case HandleKind::FileMapping:
        case HandleKind::File:
        case HandleKind::Other:
            closable = true;
            break;
        // Windows, GDI objects, modules and the like stay in the table and yield
        // ERROR_INVALID_HANDLE.
        default:
            break;
        }
    }
    if (!closable || !tqplat::RemoveHandle(tqplat::HandleValue(h))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
