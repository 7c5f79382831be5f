// The host's view-toolbar operation: the server site answers this further interface and is told
// every change of the task's view-toolbar setting.
#pragma once

#include <windows.h>
#include <tq/interface.h>

struct vxwViewToolbarRecord {
    GUID id;
    ULONG value;
};

TQ_INTERFACE(IvxwViewToolbarSite, IUnknown, "CA84381C-7127-48BA-B09F-5344FE073EE7")
{
    STDMETHOD(SetViewToolbar)(ULONG setting, const vxwViewToolbarRecord* record) PURE;
};
