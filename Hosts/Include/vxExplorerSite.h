// The explorer's server site as a task meets it. It answers IvxTaskServerSite, IvxServerSite,
// IvxwViewToolbarSite, the host UI manager's state (IvxUIManagerState) and the two status-bar
// interfaces (IvxTaskStatusSite, IvxHostStatus), records every call as one line and answers as its
// options say.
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
//   "ShowPopupMenu(x=<n>,y=<n>)"
//   "SaveUILayout(<n> bytes)", "LoadUILayout(<n> bytes)"
//   "SaveUIState(flags=<n>,<k> panes)", "LoadUIState(flags=<n>,<k> panes)"
//   "SetStatusText(text=<utf8>,number=<n>)", "SetStatusText2(...)"
//   "SetPaneStatusText(pane=<a>.<b>.<c>.<d>.<e>,text=<utf8>,number=<n>)", "SetPaneStatusText2(...)"
// A GUID is written in braces, upper case ("{32E90759-3A50-429A-B28D-669261BDDA59}"); a null
// pointer where a GUID is expected, and a zeroed view GUID, are written "0". A null status text
// is written "null".
//
// The site's window layout is a string of bytes that a test reads and sets (SiteLayout,
// SetSiteLayout): SaveUILayout writes it into the stream, LoadUILayout makes the stream's bytes
// from its position to the end the layout. The UI manager's state is the list of its panes
// (SitePanes, SetSitePanes): saved as a u32 count and, per pane, a u32 length and its bytes
// (little-endian); loading replaces the list only when the stream holds a whole one.
//
// The lines go to the installed recorder; without one the site keeps them in a log of its own,
// shared by all sites of the process and safe to write from any thread.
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
    // false: ShowMessageBox leaves the button as the caller set it. messageBoxResult is what it
    // answers (a failure stands for a box that could not be shown).
    bool messageBoxWritesButton = true;
    HRESULT messageBoxResult = S_OK;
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
    // ShowPopupMenu: the label of the item the user picks (empty: none), which the site then
    // executes through the menu's IvxCommand as a click would; and what it answers.
    std::string popupPick;
    HRESULT popupResult = S_OK;
    // Whether the site answers IvxwViewToolbarSite (the view toolbar and the window layout).
    bool hasFrameSite = true;
    // The window layout the site starts with.
    std::string layout;
    // Whether the site answers the UI manager's state interface, and the panes it starts with.
    bool hasUIManager = true;
    std::vector<std::string> panes;
};

// Where the lines go instead of the site's own log: record takes one line (from any thread),
// lines gives the lines recorded so far in order, clear forgets them. All three are required.
struct SiteRecorder {
    void (*record)(const std::string& line);
    std::vector<std::string> (*lines)();
    void (*clear)();
};

// A new site; its window (when it has one) belongs to the calling thread.
TQHOST_API CtqComPtr<IUnknown> CreateHostSite(const HostOptions& options = {});
// The site's window (null when it has none or site is not such a site).
TQHOST_API HWND HostWindow(IUnknown* site);
// The item tree of the last pop-up menu a site showed (tqexplorer::ItemSink::Tree), and the
// result of executing the picked item (1 when none was picked or found).
TQHOST_API std::string ShownPopupTree();
TQHOST_API HRESULT PickedPopupResult();
// The site's current window layout (empty when site is not such a site), and a new one for it.
TQHOST_API std::string SiteLayout(IUnknown* site);
TQHOST_API void SetSiteLayout(IUnknown* site, const std::string& layout);
// The UI manager's panes (empty when site is not such a site), and new ones for it.
TQHOST_API std::vector<std::string> SitePanes(IUnknown* site);
TQHOST_API void SetSitePanes(IUnknown* site, const std::vector<std::string>& panes);
// The recorded lines, in order.
TQHOST_API std::vector<std::string> SiteCalls();
// The flags of every NotifyTaskChanged recorded, in order.
TQHOST_API std::vector<DWORD> ChangeFlags();
// Forgets the recorded lines.
TQHOST_API void ClearSiteCalls();
// Sends the lines of every site to recorder from now on (E_INVALIDARG when one of its functions
// is missing); null goes back to the site's own log. The recorder is kept by address, so it must
// outlive every site; meant to be called once at start-up, before any site records.
TQHOST_API HRESULT SetSiteRecorder(const SiteRecorder* recorder);

}  // namespace tqhost
