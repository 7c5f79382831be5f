// The host's UI manager as a task meets it: the task's site answers it, and the manager keeps the
// state of its panes in a page's window layout (the sub-stream "vxwUIManager"). The state's bytes
// are the host's own; the framework only hands it streams.
#pragma once

#include <windows.h>
#include <tq/interface.h>
#include <tqstream/tqstreamif.h>

TQ_INTERFACE(IvxUIManagerState, IUnknown, "6633BEE6-46FD-4AD9-95D6-87DBCA587511")
{
    // Writes the manager's state into the stream at its position; flags 2 for a task's save.
    STDMETHOD(SaveState)(ItqStream* stream, DWORD flags) PURE;
    // Takes the state the stream holds from its position; flags 1 for a layout being applied.
    STDMETHOD(LoadState)(ItqStream* stream, DWORD flags) PURE;
};
