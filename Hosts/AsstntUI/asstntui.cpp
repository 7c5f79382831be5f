// The assistant UI provider stand-in: the busy dialog, the batch-message dialog and a step's
// execution-delay dialog are recorded, never drawn, and answer what the test scripted.
#include <cstring>
#include <mutex>

#include <windows.h>
#include <oleauto.h>

#include <Hosts/Include/StandInScripts.h>

#define ASSTNTUI_API TQ_EXTERN_C __attribute__((visibility("default")))

namespace {

std::mutex g_Lock;
AsstntUIScript g_Script = {S_OK, S_OK, 1, 0};
AsstntUIRecord g_Record = {};

}  // namespace

ASSTNTUI_API HRESULT vxwDoDisplayBusyDlg(HWND owner, LPCWSTR message, DWORD* cookie)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    ++g_Record.displays;
    g_Record.lastOwner = owner;
    size_t length = 0;
    if (message)
        while (length < 255 && message[length])
            ++length;
    std::memcpy(g_Record.lastMessage, message ? message : u"", length * sizeof(WCHAR));
    g_Record.lastMessage[length] = 0;
    if (SUCCEEDED(g_Script.displayResult)) {
        ++g_Record.open;
        if (cookie)
            *cookie = g_Script.cookie;
    }
    return g_Script.displayResult;
}

ASSTNTUI_API HRESULT vxwDoCancelBusyDlg(DWORD cookie)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    ++g_Record.cancels;
    g_Record.lastCancelled = cookie;
    if (g_Record.open && cookie == g_Script.cookie)
        --g_Record.open;
    return g_Script.cancelResult;
}

ASSTNTUI_API ULONG vxwDisplayBatchMsgDlg(IUnknown* task, IUnknown* log, BSTR name)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    ++g_Record.batchDialogs;
    g_Record.lastBatchTask = task;
    g_Record.lastBatchLog = log;
    size_t length = name ? SysStringLen(name) : 0;
    if (length > 255)
        length = 255;
    if (length)
        std::memcpy(g_Record.lastBatchName, name, length * sizeof(WCHAR));
    g_Record.lastBatchName[length] = 0;
    return g_Script.batchStop;
}

// Found under its decorated name "_vxwDisplayExecutionDelayDlg@8" as well.
ASSTNTUI_API HRESULT vxwDisplayExecutionDelayDlg(HWND owner, IUnknown* block)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    ++g_Record.delayDialogs;
    g_Record.lastDelayOwner = owner;
    g_Record.lastDelayBlock = block;
    return S_OK;
}

ASSTNTUI_API void AsstntUISetScript(const AsstntUIScript* script)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    if (script)
        g_Script = *script;
}

ASSTNTUI_API void AsstntUIGetRecord(AsstntUIRecord* record)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    if (record)
        *record = g_Record;
}
