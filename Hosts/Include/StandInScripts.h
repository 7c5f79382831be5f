// What tests script in the stand-ins of the outside modules, and what the stand-ins record.
// Each stand-in exports a setter of its script and a reader of its record under the names below;
// a test loads the stand-in by its path (the same module the framework loads) and calls them.
#pragma once

#include <cstdint>

#include <windows.h>

#include <Hosts/Include/ZEZudade.h>

// ---- The assistant UI provider ("UI Providers\AsstntUI.vxx") ----------------------------------
// "AsstntUISetScript"(const AsstntUIScript*), "AsstntUIGetRecord"(AsstntUIRecord*).
struct AsstntUIScript {
    HRESULT displayResult;  // answered by "vxwDoDisplayBusyDlg"
    HRESULT cancelResult;   // answered by "vxwDoCancelBusyDlg"
    DWORD cookie;           // handed out by "vxwDoDisplayBusyDlg"
    ULONG batchStop;        // answered by "vxwDisplayBatchMsgDlg" (0 lets a batch go on)
};
struct AsstntUIRecord {
    uint32_t displays;
    uint32_t cancels;
    uint32_t batchDialogs;
    HWND lastOwner;
    DWORD lastCancelled;
    WCHAR lastMessage[256];
    uint32_t open;          // dialogs shown and not cancelled
    IUnknown* lastBatchTask;   // the last batch dialog's task and log (compared, never used)
    IUnknown* lastBatchLog;
    WCHAR lastBatchName[256];  // and its batch name, cut to fit
    uint32_t delayDialogs;     // "vxwDisplayExecutionDelayDlg": its owner window and block
    HWND lastDelayOwner;
    IUnknown* lastDelayBlock;  // compared, never used
};
typedef void (*AsstntUISetScriptProc)(const AsstntUIScript*);
typedef void (*AsstntUIGetRecordProc)(AsstntUIRecord*);

// ---- The programming environment's broker ("ZEZudade.dll") ------------------------------------
// "ZEZudadeSetScript"(const ZEZudadeScript*), "ZEZudadeGetRecord"(ZEZudadeRecord*).
struct ZEZudadeScript {
    uint32_t version;       // the only version GetZEZudade serves; 0 serves every version
    HRESULT openResult;
    int32_t openError;
    HRESULT setResult;
    int32_t setError;
    HRESULT runResult;
    int32_t runError;
    int32_t failingPolls;   // the first polls answer this many errors
    int32_t busyPolls;      // then this many polls answer state 0 before state 1
    int32_t finish;         // nonzero: the program, once run, replies through its callback handle
    uint32_t environmentVersion;
};
struct ZEZudadeRecord {
    uint32_t brokers;        // brokers handed out
    uint32_t lastVersion;    // the version last asked for
    uint32_t opens;
    uint32_t runs;
    uint32_t polls;
    uint32_t closes;
    uint32_t liveBrokers;    // brokers not released yet
    uint32_t callbackHandle; // the value set on "_vxwCallbackHandle"
    int32_t runWait;
    FBCallOptions openOptions;
    WCHAR lastPath[260];
    WCHAR lastControl[64];
    WCHAR requestSeen[256];  // the request text the program read through its handle
    HRESULT lateLookup;      // the handle's answer once the request had finished
};
typedef void (*ZEZudadeSetScriptProc)(const ZEZudadeScript*);
typedef void (*ZEZudadeGetRecordProc)(ZEZudadeRecord*);

// ---- The configuration store ("vxs.dll") ------------------------------------------------------
// "vxsSimAddConfiguration"(name, canonical name): a configuration the store knows, compared
// without regard to case; "vxsSimSetLocal"(canonical name or null); "vxsSimGetCalls"() counts
// the getters' calls.
typedef void (*vxsSimAddConfigurationProc)(LPCWSTR name, LPCWSTR canonical);
typedef void (*vxsSimSetLocalProc)(LPCWSTR canonical);
typedef uint32_t (*vxsSimGetCallsProc)();
// "vxsSimNewObject"(text, form, out object): a new store object (IvxsObject, with a reference)
// whose host object answers the item text interface with text (form 0), a host object without
// that interface (form 1), or no host object at all (form 2).
typedef HRESULT (*vxsSimNewObjectProc)(LPCWSTR text, DWORD form, IUnknown** object);
// The store keeps its state in <sandbox>/vexstore.sqlite, shared by the processes of a sandbox;
// the local configuration starts as "\\VEXLOCAL|". Objects are addressed by their configuration's
// address (found by it or an alias, ignoring case) and their identity.
// "vxsSimMakeConfiguration"(kind, name, address, capacity): a configuration of a kind below,
// made when missing; its address (with the terminator) is copied into address. Kind 0 is the
// local configuration (name unused), 1 a real-time part of the local system, 2 an offline store
// of the local system, 3 the configuration of another system.
enum vxsSimConfigurationKind : DWORD { vxsSimLocal, vxsSimRealTime, vxsSimOffline, vxsSimOtherSystem };
typedef HRESULT (*vxsSimMakeConfigurationProc)(DWORD kind, LPCWSTR name, LPWSTR address, DWORD capacity);
// "vxsSimMakeObject"(address, id, container or null for an outermost object, class, name or
// null): a stored object with an empty blob, or its container, class and name changed. A container need not exist
// yet, so containers may form a cycle.
typedef HRESULT (*vxsSimMakeObjectProc)(LPCWSTR address, REFGUID id, const GUID* container, REFGUID classId,
                                        LPCWSTR name);
// "vxsSimWrite"(address, id, property, data, size, client or null): writes a property as a client
// of its own, readies the object and commits the configuration; the client's identifier into
// client. A null data with size 0 stores an empty value.
typedef HRESULT (*vxsSimWriteProc)(LPCWSTR address, REFGUID id, DWORD property, const void* data, DWORD size,
                                   GUID* client);
// "vxsSimRead"(address, id, property, buffer, capacity, length): what is stored, as
// IvxsPropertyValue::Read reads it; S_FALSE without a value, VXS_E_NOTFOUND without the object.
typedef HRESULT (*vxsSimReadProc)(LPCWSTR address, REFGUID id, DWORD property, void* buffer, DWORD capacity,
                                  DWORD* length);
// "vxsSimFail"(operation, code, times): the next times calls of the operation answer code and do
// nothing else (times 0 ends it, ~0u fails every call). A success code given for WriteAt writes
// half of the bytes and answers it: a short write.
enum vxsSimOperation : DWORD {
    vxsSimOpGetConfiguration,    // vxsGetConfiguration
    vxsSimOpGetConfigurationEx,  // vxsGetConfigurationEx
    vxsSimOpConfigurationName,   // IvxsConfiguration
    vxsSimOpGetObject,
    vxsSimOpConfigurationCommit,
    vxsSimOpConfigurationRevert,
    vxsSimOpRemoveObserver,
    vxsSimOpRegisterObserver,    // IvxsStorage
    vxsSimOpObjectID,            // IvxsObject
    vxsSimOpObjectContainer,
    vxsSimOpObjectName,
    vxsSimOpObjectCommit,
    vxsSimOpObjectRevert,
    vxsSimOpGetProperty,
    vxsSimOpSetProperty,
    vxsSimOpValueRead,           // IvxsPropertyValue
    vxsSimOpReadAt,              // ILockBytes of a blob value
    vxsSimOpWriteAt,
    vxsSimOpSetSize,
    vxsSimOpStat,
    vxsSimOpCount
};
typedef void (*vxsSimFailProc)(DWORD operation, HRESULT code, DWORD times);
// "vxsSimGetCounts"(counts): what this process's store did.
struct vxsSimCounts {
    uint32_t liveObservers;         // registered and not removed
    uint32_t commits;               // configuration commits that stored
    uint32_t reverts;               // configuration reverts
    uint32_t deliveries;            // batches delivered to an observer
    uint32_t configurationsOpened;  // configuration objects the getters handed out
    uint32_t liveConfigurations;    // configuration objects not yet released
};
typedef void (*vxsSimGetCountsProc)(vxsSimCounts* counts);
