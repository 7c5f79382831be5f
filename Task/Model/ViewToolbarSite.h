// The host frame's site: the server site answers this further interface. It is told every change
// of the task's view-toolbar setting, and it saves and loads the frame's window layout (the
// layout's bytes are the host's own; the framework only hands it streams).
#pragma once

#include <windows.h>
#include <tq/interface.h>
#include <tqstream/tqstreamif.h>

struct vxwViewToolbarRecord {
    GUID id;
    ULONG value;
};

TQ_INTERFACE(IvxwViewToolbarSite, IUnknown, "CA84381C-7127-48BA-B09F-5344FE073EE7")
{
    STDMETHOD(SetViewToolbar)(ULONG setting, const vxwViewToolbarRecord* record) PURE;
    // Writes the frame's window layout into the stream at its position.
    STDMETHOD(SaveUILayout)(ItqStream* stream) PURE;
    // Arranges the frame as the layout in the stream (from its position) says.
    STDMETHOD(LoadUILayout)(ItqStream* stream) PURE;
};
