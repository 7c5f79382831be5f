// The host double: a server site as an explorer host gives a task. It answers IvxTaskServerSite,
// IvxServerSite, IvxwViewToolbarSite and the two status-bar interfaces (IvxTaskStatusSite,
// IvxHostStatus), records every call in the kit probe under module "host", object "site", and
// answers as its options say. Built as a shared object (libtqhostdouble.so)
// linked into every kit test.
//
// The lines it records, one per call:
//   "NotifyTaskChanged(flags=0x<hex>,view=<GUID or 0>,value=<n>)"
//   "DisableModeless(<n>)"
//   "RunModifyWizard(<wizard GUID or 0>,<page GUID or 0>)"
//   "ShowMessageBox(style=0x<hex>,caption=<utf8>,text=<utf8>)"
//   "SetModalState(<n>)"
//   "GetHostWindow"
//   "GetHostObject(<iid>)"
//   "SetViewToolbar(<setting>,<GUID or 0>,<value>)"
//   "SetStatusText(text=<utf8>,number=<n>)", "SetStatusText2(...)"
//   "SetPaneStatusText(pane=<a>.<b>.<c>.<d>.<e>,text=<utf8>,number=<n>)", "SetPaneStatusText2(...)"
// A GUID is written in braces, upper case ("{32E90759-3A50-429A-B28D-669261BDDA59}"); a null
// pointer where a GUID is expected, and a zeroed view GUID, are written "0".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>
#include <tqcom/tqcomtl.h>

#define TQHOST_API __attribute__((visibility("default")))

struct TQIM;

namespace tqhost {

struct HostOptions {
    // What ShowMessageBox puts into its button (IDYES, IDNO, IDCANCEL ...).
    int messageBoxButton = IDOK;
    // What RunModifyWizard answers (after duringModifyWizard ran).
    HRESULT modifyWizardResult = S_OK;
    // Called inside RunModifyWizard with the task's record, before it answers; a failure it
    // returns is the wizard's answer.
    std::function<HRESULT(const TQIM*)> duringModifyWizard;
    // true: the site makes a window of its own when it is created (destroyed with the site) and
    // GetHostWindow hands it out; false: GetHostWindow gives a null window and E_FAIL.
    bool hasWindow = true;
    // Answered by GetHostObject for every iid it answers; null gives E_NOINTERFACE.
    CtqComPtr<IUnknown> hostObject;
    // What NotifyTaskChanged answers.
    HRESULT notifyResult = S_OK;
    // Whether the site answers the task status site and the pane-aware host status interface.
    bool hasStatusSite = true;
    bool hasHostStatus = true;
};

// A new site; its window (when it has one) belongs to the calling thread.
TQHOST_API CtqComPtr<IUnknown> CreateHostSite(const HostOptions& options = {});
// The site's window (null when it has none or site is not a host double's site).
TQHOST_API HWND HostWindow(IUnknown* site);
// The probe's records of object "site", in order.
TQHOST_API std::vector<std::string> SiteCalls();
// The flags of every NotifyTaskChanged recorded, in order.
TQHOST_API std::vector<DWORD> ChangeFlags();

}  // namespace tqhost
