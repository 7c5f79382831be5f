// The explorer's server site as the framework calls it: the modal state around long operations
// (a task being loaded), message boxes on behalf of a task, and the window of the host frame.
// Both sides are ours; the slots the framework does not call are kept as placeholders so that the
// host frame's window stays the tenth operation.
#pragma once

#include <windows.h>

TQ_INTERFACE(IvxServerSite, IUnknown, "8E2F4C61-0B7D-4A3E-A5C9-61D3F08B7A24")
{
    // 3: 1 enters the modal state, 0 leaves it.
    STDMETHOD(SetModalState)(LONG modal) PURE;
    // 4: a message box with the platform's style bits; button receives the button pressed (it
    // may be left as it is when the site has none to report).
    STDMETHOD(ShowMessageBox)(LPCWSTR text, LPCWSTR caption, UINT style, int* button) PURE;
    STDMETHOD(Placeholder5)() PURE;
    STDMETHOD(Placeholder6)() PURE;
    STDMETHOD(Placeholder7)() PURE;
    STDMETHOD(Placeholder8)() PURE;
    STDMETHOD(Placeholder9)() PURE;
    // 10: the window of the host frame.
    STDMETHOD(GetHostWindow)(HWND* window) PURE;
};
