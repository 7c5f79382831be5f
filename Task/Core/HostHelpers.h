// Helpers through which the framework talks to the processes and modules that host it: the
// named-event channel that carries one request between a requesting process and the explorer
// host, a callback request run as a program of the graphical programming environment, the probe of
// the running environment's version, the server-site scope, message boxes through the site, the
// batch-message dialog of the assistant UI provider, and this library's own registration export.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>
#include <oleauto.h>
#include <tqcom/tqcom.h>

#include <Hosts/Include/ZEZudade.h>
#include <Hosts/Include/vxServerSite.h>
#include <PluginInterface/vxwPlugin.h>

// ---------------------------------------------------------------------------------------------
// The request block: one request between two processes, in shared memory (20788 bytes). Texts
// are terminated wide strings within their fields.

constexpr DWORD kvxwRequestBlockSize = 20788;
constexpr size_t kvxwRequestEventNameLength = 48;

struct vxwRequestBlock {
    DWORD cbSize;                                      // 20788
    WCHAR channelEventName[kvxwRequestEventNameLength];
    WCHAR requestEventName[kvxwRequestEventNameLength];
    WCHAR doneEventName[kvxwRequestEventNameLength];
    DWORD kind;          // 0 a callback program of the programming environment, 1 a library callback
    DWORD version;       // the environment's version; its upper 16 bits select the broker
    WCHAR path[2048];    // the callback program
    WCHAR request[4096]; // the request, for the callback program to read
    WCHAR reply[4096];   // the reply, for the callback program to write
    DWORD result;        // the outcome of the request
    DWORD identity;      // 64
};
static_assert(sizeof(vxwRequestBlock) == kvxwRequestBlockSize, "the request block is 20788 bytes");
static_assert(offsetof(vxwRequestBlock, channelEventName) == 4 && offsetof(vxwRequestBlock, requestEventName) == 100 &&
                  offsetof(vxwRequestBlock, doneEventName) == 196 && offsetof(vxwRequestBlock, kind) == 292 &&
                  offsetof(vxwRequestBlock, version) == 296 && offsetof(vxwRequestBlock, path) == 300 &&
                  offsetof(vxwRequestBlock, request) == 4396 && offsetof(vxwRequestBlock, reply) == 12588 &&
                  offsetof(vxwRequestBlock, result) == 20780 && offsetof(vxwRequestBlock, identity) == 20784,
              "request block layout");

// One request as a process sees it. The three named events are shared with the other side; the
// callback event is this side's own, set when the callback program has done its work.
struct vxwDispatchChannel {
    HANDLE channelEvent;   // auto-reset, created signalled
    HANDLE requestEvent;   // auto-reset
    HANDLE doneEvent;      // auto-reset; set when a callback request has been handled
    HANDLE callbackEvent;  // unnamed, auto-reset
    vxwRequestBlock* block;
};

// The requesting side (open false) makes three fresh names, creates the events and writes the
// block's head (size, names, kind 0, version 0, empty texts, identity 64); the host side (open
// true) takes the names from the block, which it leaves as it is, and opens the events. A name in
// the block that is not a terminated text within its field gives E_INVALIDARG and no events.
VXW_INTERNAL HRESULT vxwCreateDispatchChannel(vxwDispatchChannel* channel, bool open);
// Closes the four events.
VXW_INTERNAL void vxwCloseHandleSet(vxwDispatchChannel* channel);

// Runs the request in the channel's block and sets the done event; the outcome is the block's
// result: 0, E_FAIL for a library callback, 0x8004010F without a broker, 0x80040110 when the
// program does not open, 0x80040111 when it does not take the callback handle, 0x80040112 when it
// does not run. Blocks until the program has finished, dispatching window messages meanwhile.
VXW_INTERNAL void vxwProcessCallbackRequest(vxwDispatchChannel* channel);

// The callback program reaches its request through the handle in its control "_vxwCallbackHandle":
// a cookie that stands for the channel while the request runs and for nothing afterwards.
// The request text as a new BSTR; E_INVALIDARG for a cookie that stands for no running request.
VXW_EXTERN_C VXW_API HRESULT vxwGetCallbackRequestText(DWORD cookie, BSTR* text);
// Writes the reply text (cut to fit the block); E_INVALIDARG as above.
VXW_EXTERN_C VXW_API HRESULT vxwSetCallbackReplyText(DWORD cookie, LPCWSTR text);
// Tells the waiting request that the program's work is done; E_INVALIDARG as above.
VXW_EXTERN_C VXW_API HRESULT vxwSignalCallbackDone(DWORD cookie);

// The programming environment's broker for a version, from the broker library "ZEZudade.dll"
// (searched beside this library and in the registered broker folder), with a reference; E_FAIL
// and null when there is none. The version normalisation and the cached second interface of the
// service exports are not part of this yet.
VXW_EXTERN_C VXW_API HRESULT vxwGetZEZudade(IZEZudade** broker, DWORD version);

// Calls the host executable's "_CompatibleWithFlowbenchVersion" with 0 and version: S_OK when the
// export exists and version is not null, E_FAIL otherwise. The export is looked up once.
VXW_INTERNAL HRESULT vxwGetHostFBVersion(DWORD* version);

// The explorer's server site that the host handed over, with a reference: S_OK, or null and
// S_FALSE when none is known.
VXW_EXTERN_C VXW_API HRESULT vxwGetServerSite(IUnknown** site);

// Keeps the explorer's server site in its modal state for the scope (a task being loaded).
class VXW_INTERNAL CvxwServerSiteScope {
public:
    explicit CvxwServerSiteScope(IvxServerSite* site);
    ~CvxwServerSiteScope();
    CvxwServerSiteScope(const CvxwServerSiteScope&) = delete;
    CvxwServerSiteScope& operator=(const CvxwServerSiteScope&) = delete;

private:
    IvxServerSite* m_Site;
};

// The caption of a task's message boxes: the caption text of the task's active style. A task
// answers this beside its own interface.
TQ_INTERFACE(IvxwTaskMessageCaption, IUnknown, "3B9E7C14-5A62-4D0F-8C21-7F4E9A06D3B8")
{
    STDMETHOD(GetActiveStyleCaption)(BSTR* caption) PURE;  // 3: null when the task has no style
};

// Shows the resource text messageId in a message box of the explorer's server site with the
// caption of the task's active style and the style bits; the button pressed (1 when the site
// reports none), or 0 without a site, a task or a text.
VXW_INTERNAL int vxwDisplayMessage(IUnknown* task, UINT messageId, UINT style);

// The batch-message dialog of the assistant UI provider ("UI Providers\AsstntUI.vxx" beside this
// library), or null while the provider cannot be loaded. It is shown after each run of a batch
// with the task (its identity), the log that ran (null when none) and the batch's name; its
// answer is the stop request (0 lets the batch go on).
struct IvxwOfflineDataGroup;
typedef ULONG (*vxwDisplayBatchMsgDlgProc)(IUnknown* task, IvxwOfflineDataGroup* log, BSTR name);
VXW_INTERNAL vxwDisplayBatchMsgDlgProc vxwGetDisplayBatchMsgDlg();

// This library in the form of an assistant plug-in: it registers nothing.
VXW_EXTERN_C VXW_API HRESULT vxwRegister(IvxwHelper7* helper);
