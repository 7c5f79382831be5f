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

// Answered by a server site that asks the user before a log is destroyed on the user's behalf.
// logFlag and markModified come in with the caller's values and go back as the user chose them:
// the log flag the destroyed log keeps, and whether the task counts as modified. Non-zero cancels:
// the log stays.
TQ_INTERFACE(IvxConfirmDestroyLog, IUnknown, "41AC7662-15E2-4C28-A0BB-8B11FB61B652")
{
    STDMETHOD(ConfirmDestroyLog)(IUnknown* log, ULONG* logFlag, ULONG* markModified) PURE;
};
