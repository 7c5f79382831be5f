// What a view or plug-in sees of an update hint: one query per kind of change, S_OK (0) when the
// hint carries it and S_FALSE (1) when not. A null out pointer is skipped; when the kind is absent
// the out values it names are 0 or null. Elements handed out carry a reference for the caller;
// arrays come from the COM task allocator with one reference per entry.
//
// The nine versions share one table: each later interface adds nothing, so a query for any of
// them answers the same pointer. Slot numbers count the three IUnknown slots.
#pragma once

#include <cstdint>

#include <windows.h>
#include <tqcom/tqcom.h>

#include <Utility/vxwRecords.h>

struct IvxwBase;
struct IvxwEBlock;
struct IvxwEBlocklet;
struct IvxwEData;
struct IvxwETool;
struct IvxwOfflineDataGroup;

// The engine's run configuration (32 bytes), as the engine keeps it, hints carry it and the task
// interface hands it out. mode 0 runs `iterations` iterations, 1 `seconds` seconds, 2 until
// stopped; flags bit 0: a continuous run over logged data starts another pass when the data of a
// pass is used up; createDataGroup: a run started by request that was not stopped leaves a new
// offline data group. reserved is neither copied nor stored.
struct vxwRunConfiguration {
    uint32_t size;
    uint32_t mode;
    uint32_t flags;
    uint32_t iterations;
    double seconds;
    uint32_t createDataGroup;
    uint32_t reserved;
};
static_assert(sizeof(vxwRunConfiguration) == 32, "vxwRunConfiguration is 32 bytes");

TQ_INTERFACE(IvxwUpdateHint, IUnknown, "0126B22D-96F6-402C-8F3B-CCD18289A882")
{
    STDMETHOD(GetExecuteRequest)(DWORD* reasons, IUnknown** source) PURE;                            // 3
    STDMETHOD(GetExecutionNotice)(DWORD* second, DWORD* first, IUnknown** source) PURE;              // 4
    STDMETHOD(GetExecutionState)(DWORD* reasons, IUnknown** source, IvxwEBlock*** blocks,
                                 DWORD* count) PURE;                                                 // 5
    STDMETHOD(GetCodeGenerationStart)(BSTR* name) PURE;                                              // 6
    STDMETHOD(IsCodeGenerationEnd)() PURE;                                                           // 7
    // Caption and severity only when the record's cbSize is at least 40.
    STDMETHOD(GetErrorState)(GUID* errorId, DWORD* code, vxwMsgInfo* message) PURE;                  // 8
    STDMETHOD(GetAddedBlock)(IvxwEBlock** block, IvxwEBlock** neighbour) PURE;                       // 9
    STDMETHOD(GetAddedBlocklet)(IvxwEBlocklet** blocklet, IvxwEBlock** block) PURE;                  // 10
    STDMETHOD(GetRemovedBlock)(IvxwEBlock** block) PURE;                                             // 11
    STDMETHOD(GetRemovedBlocklet)(IvxwEBlocklet** blocklet, IvxwEBlock** block) PURE;                // 12
    STDMETHOD(GetCurrentBlock)(IvxwEBlock** block) PURE;                                             // 13
    STDMETHOD(GetCurrentBlocklet)(IvxwEBlocklet** blocklet) PURE;                                    // 14
    STDMETHOD(GetMovedBlock)(IvxwEBlock** block, IvxwEBlock** reference) PURE;                       // 15
    // The three lists copy only when both out pointers are given.
    STDMETHOD(GetAddedData)(IvxwEData*** data, DWORD* count) PURE;                                   // 16
    STDMETHOD(GetRemovedData)(IvxwEData*** data, DWORD* count) PURE;                                 // 17
    STDMETHOD(GetInUseDataChanges)(IvxwEData*** data, DWORD* count) PURE;                            // 18
    STDMETHOD(GetSelectedData)(IvxwEData** data) PURE;                                               // 19
    STDMETHOD(GetHeldObject)(IUnknown** object) PURE;                                                // 20
    STDMETHOD(GetHintId)(GUID* id) PURE;                                                             // 21
    STDMETHOD(GetStatusText)(BSTR* text) PURE;                                                       // 22
    STDMETHOD(IsTaskReplaced)() PURE;                                                                // 23
    STDMETHOD(GetBlockValueChange)(IvxwEBlock** block) PURE;                                         // 24
    STDMETHOD(GetFirstChangedElement)(IvxwBase** element) PURE;                                      // 25
    STDMETHOD(GetFirstChangedDataElement)(IvxwBase** element) PURE;                                  // 26
    // Hands the request out once.
    STDMETHOD(TakeViewRequest)(IvxwEBlock** block, GUID* viewId, DWORD* value) PURE;                 // 27
    STDMETHOD(GetReorderedBlock)(IvxwEBlock** block) PURE;                                           // 28
    STDMETHOD(IsLoggedEventsChanged)() PURE;                                                         // 29
    STDMETHOD(GetUnsupportedPair)(IUnknown** first, IUnknown** second) PURE;                         // 30
    STDMETHOD(GetProgress)(DWORD* percent) PURE;                                                     // 31
    STDMETHOD(IsExecutingChanged)() PURE;                                                            // 32
    STDMETHOD(GetErrorMessage)(IUnknown** source, vxwMsgInfo* message, ULONG_PTR* data) PURE;        // 33
    STDMETHOD(GetClearedMessageSource)(IUnknown** source) PURE;                                      // 34
    STDMETHOD(TakeViewRequestFor)(IUnknown* key, IvxwEBlock** block, GUID* viewId, DWORD* value) PURE; // 35
    STDMETHOD(IsStopRequested)() PURE;                                                               // 36
    STDMETHOD(IsUnsupported)() PURE;                                                                 // 37
    STDMETHOD(GetExecuting)(DWORD* executing) PURE;                                                  // 38
    STDMETHOD(GetCreatedTool)(IvxwETool** tool) PURE;                                                // 39
    STDMETHOD(GetDestroyedTool)(IvxwETool** tool) PURE;                                              // 40
    STDMETHOD(IsAppPersonalityChanged)() PURE;                                                       // 41
    STDMETHOD(GetAddedDataGroup)(IvxwOfflineDataGroup** group) PURE;                                 // 42
    STDMETHOD(GetRemovedDataGroup)(IvxwOfflineDataGroup** group) PURE;                               // 43
    STDMETHOD(GetChangedDataGroup)(IvxwOfflineDataGroup** group) PURE;                               // 44
    STDMETHOD(GetActiveLogChange)(IvxwOfflineDataGroup** oldLog, IvxwOfflineDataGroup** newLog) PURE; // 45
    STDMETHOD(GetAddedWorkArea)(IUnknown** workArea) PURE;                                           // 46
    STDMETHOD(GetActiveWorkAreaChange)(IUnknown** newWorkArea, IUnknown** oldWorkArea) PURE;         // 47
    STDMETHOD(GetRemovedWorkArea)(IUnknown** workArea) PURE;                                         // 48
    STDMETHOD(GetChangedWorkArea)(IUnknown** workArea) PURE;                                         // 49
    STDMETHOD(GetCustomNotice)(GUID* id, BSTR* text, IUnknown** object1, IUnknown** object2) PURE;   // 50
    STDMETHOD(GetUnlockedBlock)(IvxwEBlock** block) PURE;                                            // 51
    STDMETHOD(GetWorkArea)(IUnknown** workArea) PURE;                                                // 52
    STDMETHOD(IsTransactionStart)() PURE;                                                            // 53
    STDMETHOD(IsTransactionEnd)() PURE;                                                              // 54
    STDMETHOD(GetTransaction)(ULONG_PTR* transaction) PURE;                                          // 55
    STDMETHOD(GetRunStartReasons)(DWORD* reasons) PURE;                                              // 56
    STDMETHOD(GetRunEndReasons)(DWORD* reasons) PURE;                                                // 57
    // Fills both whether or not a notice is present.
    STDMETHOD(GetRegistryNotice)(BSTR* name, GUID* id) PURE;                                         // 58
    STDMETHOD(GetUpdatedLog)(IvxwOfflineDataGroup** log) PURE;                                       // 59
    STDMETHOD(GetDocumentNameChange)(BSTR* name) PURE;                                               // 60
    STDMETHOD(IsElementTypesChanged)() PURE;                                                         // 61
    STDMETHOD(IsPageSetupChanged)() PURE;                                                            // 62
    STDMETHOD(GetToolViewChange)(IUnknown** tool, IUnknown** view, DWORD* values) PURE;              // 63
    STDMETHOD(IsBusyChanged)() PURE;                                                                 // 64
    STDMETHOD(GetStateFlags)(DWORD* flags) PURE;                                                     // 65
    STDMETHOD(GetChangedElements)(IvxwBase*** elements, DWORD* count) PURE;                          // 66
    STDMETHOD(GetChangedDataElements)(IvxwBase*** elements, DWORD* count) PURE;                      // 67
    STDMETHOD(GetOfflineValue)(double* value) PURE;                                                  // 68
    STDMETHOD(GetRunConfiguration)(vxwRunConfiguration* configuration) PURE;                         // 69
    STDMETHOD(IsUserStepsChanged)() PURE;                                                            // 70
    STDMETHOD(IsUndone)() PURE;                                                                      // 71
    STDMETHOD(IsRedone)() PURE;                                                                      // 72
};

TQ_INTERFACE(IvxwUpdateHint2, IvxwUpdateHint, "86FEA19C-09AB-4107-9DD8-B200DDE4A588") {};
TQ_INTERFACE(IvxwUpdateHint3, IvxwUpdateHint2, "AD4AA01C-3B70-4D4B-A97A-A7044DE1E509") {};
TQ_INTERFACE(IvxwUpdateHint4, IvxwUpdateHint3, "99873F48-E037-4C94-8150-F1ADA231E2EB") {};
TQ_INTERFACE(IvxwUpdateHint5, IvxwUpdateHint4, "671F579C-DBD5-407C-ACF7-E581BCBA8C41") {};
TQ_INTERFACE(IvxwUpdateHint6, IvxwUpdateHint5, "388CFE63-7EA7-479F-B34D-A00FDEAC1588") {};
TQ_INTERFACE(IvxwUpdateHint7, IvxwUpdateHint6, "F426AFFA-BE13-4CDF-983A-FFA3D00915B5") {};
TQ_INTERFACE(IvxwUpdateHint8, IvxwUpdateHint7, "0F5B7D0D-6D84-498C-9BDC-239BD20FA390") {};
TQ_INTERFACE(IvxwUpdateHint9, IvxwUpdateHint8, "6DBABCE0-EAE8-4252-870C-7E17034C53AA") {};
