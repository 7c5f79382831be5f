// The explorer's server site as the framework calls it: the modal state around long operations
// (a task being loaded), message boxes on behalf of a task, and the window of the host frame.
// Both sides are ours; the slots the framework does not call are kept as placeholders so that the
// host frame's window stays the tenth operation.
#pragma once

#include <windows.h>

struct IvxPopupMenu;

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
    // 9: shows the pop-up menu at the screen point; the host asks it for its items and sends the
    // chosen command to its IvxCommand. The host's result.
    STDMETHOD(ShowPopupMenu)(IvxPopupMenu* menu, LONG x, LONG y) PURE;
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

struct TQIM;

// The site a host gives a task (the task interface's SetServerSite keeps it): what the task tells
// its host and asks of it. The same object may also answer IvxServerSite (message boxes and the
// host window) and the view-toolbar site.
TQ_INTERFACE(IvxTaskServerSite, IUnknown, "32E90759-3A50-429A-B28D-669261BDDA59")
{
    // 3: the task changed: its identity record, the change flags (0x800 always set), the view the
    // change concerns (a zeroed GUID when none) with its value, and a reserved zero.
    STDMETHOD(NotifyTaskChanged)(const TQIM* task, DWORD flags, const GUID* view, DWORD value,
                                 DWORD reserved) PURE;
    // 4: 1 disables the host's modeless windows, 0 enables them again.
    STDMETHOD(DisableModeless)(LONG disable) PURE;
    // 5: runs the host's modify wizard over the task; the wizard's two identifiers and a record
    // the host may fill (the task frees its text and buffer). Non-zero cancels the changes.
    STDMETHOD(RunModifyWizard)(const TQIM* task, const GUID* wizard, const GUID* page, TQIM* result) PURE;
    // 6: the host's object for the task that answers iid (its frame, host item or explorer item),
    // referenced into *object; null and a failure when it has none.
    STDMETHOD(GetHostObject)(const TQIM* task, REFIID iid, void** object) PURE;
};

struct vxwHostPaneID;

// The host's status bar for a task: two texts, each with a number, shown for the task (identity
// record) as a whole. A host that tells its panes apart answers IvxHostStatus instead.
TQ_INTERFACE(IvxTaskStatusSite, IUnknown, "5C8B1E47-2F03-4D6A-9B71-E4A2C6D08F35")
{
    STDMETHOD(SetStatusText)(const TQIM* task, LPCWSTR text, DWORD number) PURE;   // 3
    STDMETHOD(SetStatusText2)(const TQIM* task, LPCWSTR text, DWORD number) PURE;  // 4
};

// The same two texts for one pane of the task's window: the pane record is the one the views were
// given by the host, passed back unchanged.
TQ_INTERFACE(IvxHostStatus, IUnknown, "EC070E2E-3305-457E-B4EC-B68D5263D5DC")
{
    STDMETHOD(SetPaneStatusText)(const TQIM* task, const vxwHostPaneID* pane, LPCWSTR text, DWORD number) PURE;   // 3
    STDMETHOD(SetPaneStatusText2)(const TQIM* task, const vxwHostPaneID* pane, LPCWSTR text, DWORD number) PURE;  // 4
};
