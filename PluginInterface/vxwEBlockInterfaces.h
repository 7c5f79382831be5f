// The framework block's own chain IvxwEBlock to IvxwEBlock10 (CvxwEBlock), through
// which the task, the execution engine, containers, views and plug-ins reach a block. It continues
// the plug-in chain: IvxwEBlock10 : ... : IvxwEBlock : IvxwBlock : IvxwBase, so slots 3 to 6 are
// IvxwBase's, 7 to 28 IvxwBlock's (the framework block forwards most of them to the plug-in's
// block object, PluginInterface/vxwBlockInterfaces.h) and 29 to 111 the framework's own.
//
// Where each version begins: each version adds one contiguous range (IvxwEBlock
// 29-51, IvxwEBlock2 52-60, IvxwEBlock3 61-65, IvxwEBlock4 66-71, IvxwEBlock5 72-79,
// IvxwEBlock6 80-84, IvxwEBlock7 85-94, IvxwEBlock8 95-100, IvxwEBlock9 101-105, IvxwEBlock10
// 106-111). Callers that use a slot beyond 51 hold the version that has it (the block answers
// every IID of the chain with the same vtable, so any of them reaches all the slots below it).
//
// Slot numbers count the three IUnknown slots; they are given beside the methods. Out arrays come
// from the COM task allocator with one reference per entry; an empty result is null and 0.
#pragma once

#include <oleauto.h>
#include <tq/interface.h>

#include <PluginInterface/vxwBlockInterfaces.h>
#include <PluginInterface/vxwInfoInterfaces.h>
#include <PluginInterface/vxwProgrammaticParameter.h>
#include <Utility/vxwRecords.h>

struct IvxwTask;
// The framework interface of a blocklet, {2ED589BD-F994-4617-B1E0-E4ABB7D1107C};
// declared with the blocklet interfaces (PluginInterface/vxwBlockletInterfaces.h).
struct IvxwEBlocklet;
// An execution event (a stage-complete event of a block among them); declared with
// the execution events.
struct IvxwExecutionEvent;
// A data enumerator, {41795918-EF4F-431E-BEDE-7A7CA575B7D5}; declared with it.
struct IvxwEnumData;

TQ_INTERFACE(IvxwEBlock, IvxwBlock, "A2746EDE-71CA-4AD4-9DF1-59F99543D17F")
{
    // 29, 30: the block's views object: a new one (the view type, GUID_NULL for the default;
    // whether it becomes current; the views interface {7EF5760D-914A-4F4F-AE90-5D756F9C22DD}
    // as IUnknown), and the current one (null clears it).
    STDMETHOD(CreateViews)(const GUID* viewType, BOOL makeCurrent, IUnknown** views) PURE;  // 29
    STDMETHOD(SetCurrentViews)(IUnknown* views) PURE;                                       // 30
    // 31, 32: the inputs (null entries for empty input slots) and the outputs.
    STDMETHOD(GetInputs)(IvxwEData*** inputs, ULONG* count) PURE;    // 31
    STDMETHOD(GetOutputs)(IvxwEData*** outputs, ULONG* count) PURE;  // 32
    // 33, 34: the block type's id and its package's id.
    STDMETHOD(GetTypeID)(GUID* type) PURE;        // 33
    STDMETHOD(GetPackageID)(GUID* package) PURE;  // 34
    // 35, 36: the name (the element base's GetName and SetName; a block's rename is no undoable
    // action). The same signatures as IvxwEBase slots 6 and 5, so one method serves both.
    STDMETHOD(GetName)(BSTR* name) PURE;  // 35
    STDMETHOD(SetName)(BSTR name) PURE;   // 36
    // 37, 38: the block's large and small icon, else the type's (the receiver never destroys it).
    STDMETHOD(GetLargeIcon)(HICON* icon) PURE;  // 37
    STDMETHOD(GetSmallIcon)(HICON* icon) PURE;  // 38
    // 39: the task's interface (the element base's slot 4).
    STDMETHOD(GetTaskInterface)(IvxwTask** task) PURE;
    // 40 to 44: the blocklets: 40 S_OK when there are any; 42 takes two ignored
    // values; 44 with a flag that asks the task to make the blocklet current even when the block
    // is not the current one.
    STDMETHOD(HasBlocklets)() PURE;                                                   // 40
    STDMETHOD(GetBlockletCount)(ULONG* count) PURE;                                   // 41
    STDMETHOD(GetBlocklets)(ULONG reserved1, ULONG reserved2, IvxwEBlocklet*** blocklets,
                            ULONG* count) PURE;                                       // 42
    STDMETHOD(GetCurrentBlocklet)(IvxwEBlocklet** blocklet) PURE;                     // 43
    STDMETHOD(SetCurrentBlocklet)(IvxwEBlocklet* blocklet, int flag) PURE;            // 44
    // 45: slot 84 with the flag 1 (the sink answers {51D623B2-29C2-11D3-9E8A-006097B77FC1}).
    STDMETHOD(EnumAllRelatedBlockInfos)(IUnknown* sink) PURE;
    // 46: the block's pointer entry of that index (only 0 exists; always null).
    STDMETHOD(GetReservedPointer)(ULONG index, void** pointer) PURE;
    // 47, 48: disabled: the plug-in is never called at any stage; 47 answers S_OK when disabled.
    STDMETHOD(GetDisabled)() PURE;             // 47
    STDMETHOD(SetDisabled)(int disabled) PURE;  // 48
    // 49: the block container the block was handed (null when none).
    STDMETHOD(GetContainer)(IvxwBlockContainer** container) PURE;
    // 50: does nothing; S_OK.
    STDMETHOD(Reserved50)() PURE;
    // 51: the plug-in manager's package record of the type's package (null when none).
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) PURE;
};

TQ_INTERFACE(IvxwEBlock2, IvxwEBlock, "444CA1E5-F917-469F-9DB2-3D3A28C77B0E")
{
    // 52, 53: the loop controller: set as an undoable task change (null: none), and get
    // (S_FALSE and null when none).
    STDMETHOD(SetLoopControllerUndoable)(IvxwEBlock* controller) PURE;  // 52
    STDMETHOD(GetLoopController)(IvxwEBlock** controller) PURE;         // 53
    // 54: the blocks the block waits for in every iteration (kind 0 or 1, else E_INVALIDARG).
    STDMETHOD(GetRunDependencySources)(ULONG kind, IvxwEBlock*** blocks, ULONG* count) PURE;
    // 55: the blocks this block loops, in block-list order.
    STDMETHOD(GetLoopedBlocksArray)(IvxwEBlock*** blocks, ULONG* count) PURE;
    // 56, 57: the position in the work area's block list; S_OK when before the other block.
    STDMETHOD(GetIndex)(LONG* index) PURE;          // 56
    STDMETHOD(IsBefore)(IvxwEBlock* other) PURE;    // 57
    // 58: the reported execution status (override first); S_OK when there is one.
    STDMETHOD(GetExecutionStatus)(vxwExecutionStatusInfo* status) PURE;
    // 59: the type an input enumerates; 0x80004005 for an index out of range.
    STDMETHOD(GetBlockInputEnumType)(ULONG index, GUID* type) PURE;
    // 60: hands its two values to the task's IvxwTask slot 99 as (this block, value, block);
    // The types follow the task slot's argument list.
    STDMETHOD(PassToTask)(ULONG_PTR value, IvxwEBlock* other) PURE;
};

TQ_INTERFACE(IvxwEBlock3, IvxwEBlock2, "104D9515-D70F-430A-B72C-D72E48E57A08")
{
    // 61, 62: make this block wait for (no longer wait for) another block's execution, with a
    // flag; 0x80004003 for a null block.
    STDMETHOD(AddExecuteDependency)(IvxwEBlock* other, ULONG flag) PURE;  // 61
    STDMETHOD(RemoveExecuteDependency)(IvxwEBlock* other) PURE;           // 62
    // 63, 64: the description: the default one (slot 80 with the user flag 0), and the one shown
    // (a new BSTR).
    STDMETHOD(SetDefaultDescription)(LPCWSTR text) PURE;  // 63
    STDMETHOD(GetDescription)(BSTR* text) PURE;           // 64
    // 65: kind, message and source of the block's last logged event (each optional); S_FALSE
    // when none.
    STDMETHOD(GetLastLoggedEventInfo)(ULONG* kind, BSTR* message, BSTR* source) PURE;
};

TQ_INTERFACE(IvxwEBlock4, IvxwEBlock3, "99CBD35F-3E0C-4004-B8AC-A723A544610B")
{
    // 66, 67: the programmatic parameters of a kind (bits 0x1 unbound, 0x2 binding changed,
    // 0x4 bound; 3 all), and the data-bindable one of a name (S_FALSE and null when none).
    STDMETHOD(GetProgrammaticParameters)(ULONG kind, IvxwEProgrammaticParameter*** parameters,
                                         ULONG* count) PURE;                                  // 66
    STDMETHOD(GetProgrammaticParameterByName)(LPCWSTR name, IvxwEProgrammaticParameter** parameter) PURE;  // 67
    // 68: the block's execution cluster.
    STDMETHOD(GetExecutionClusterID)(ULONG* id) PURE;
    // 69: S_OK when the block is this block's loop controller or an enclosing one.
    STDMETHOD(IsLoopControlledBy)(IvxwEBlock* block) PURE;
    // 70: S_OK when the block was deleted from its task, S_FALSE otherwise.
    STDMETHOD(IsDeleted)() PURE;
    // 71: an input's tip description (a new BSTR); 0x80004005 for an index out of range.
    STDMETHOD(GetBlockInputTipDescription)(ULONG index, BSTR* text) PURE;
};

TQ_INTERFACE(IvxwEBlock5, IvxwEBlock4, "BD77120B-A8FE-44BC-83B3-FED51E754BB3")
{
    // 72, 73: the delays before and after the execution, in ms (out pointers may be null).
    STDMETHOD(SetExecutionDelays)(ULONG preDelay, ULONG postDelay) PURE;    // 72
    STDMETHOD(GetExecutionDelays)(ULONG* preDelay, ULONG* postDelay) PURE;  // 73
    // 74: a u32 the block keeps at 0.
    STDMETHOD(GetSpareValue)(ULONG* value) PURE;
    // 75: forget every execute dependency.
    STDMETHOD(ClearExecuteDependencies)() PURE;
    // 76: the block's loop sub-cluster.
    STDMETHOD(GetLoopSubClusterID)(ULONG* id) PURE;
    // 77, 78: stage dependencies: let stage 1..3 of this block wait for an event
    // (flag non-zero: in every run); the stage-complete event of one of this block's stages.
    STDMETHOD(AddExecutionStageDependency)(ULONG stage, ULONG flag, IvxwExecutionEvent* event) PURE;  // 77
    STDMETHOD(GetStageCompleteExecutionEvent)(ULONG stage, IvxwExecutionEvent** event) PURE;          // 78
    // 79: the stage (1 to 3) of this block that waits for the other block; S_FALSE and 0 when none.
    STDMETHOD(GetExecutionStageDependency)(IUnknown* other, ULONG* stage) PURE;
};

TQ_INTERFACE(IvxwEBlock6, IvxwEBlock5, "A073898A-18CE-4EDA-8167-0FC94BBBFBDA")
{
    // 80: the description; with the user flag set an undoable change under the task lock
    // (0x80040101 when it cannot be taken).
    STDMETHOD(SetDescription)(LPCWSTR text, ULONG user) PURE;
    // 81: the block message (out record and flag, each optional); S_FALSE when none.
    STDMETHOD(GetBlockMessage)(vxwMsgInfo* message, BOOL* flag) PURE;
    // 82, 83: the inputs / outputs answering a type (GUID_NULL: unconverted) and an option.
    STDMETHOD(GetInputsOfType)(const GUID* type, ULONG option, IvxwEData*** data, ULONG* count) PURE;   // 82
    STDMETHOD(GetOutputsOfType)(const GUID* type, ULONG option, IvxwEData*** data, ULONG* count) PURE;  // 83
    // 84: hands the block infos related to this block to a sink; 0x80004005 when the sink lacks
    // its interface {51D623B2-29C2-11D3-9E8A-006097B77FC1}.
    STDMETHOD(EnumRelatedBlockInfos)(IUnknown* sink, int flag) PURE;
};

TQ_INTERFACE(IvxwEBlock7, IvxwEBlock6, "0B6AFF2E-D0EB-40EB-9CC9-1B365E568D2A")
{
    // 85, 86: take (wait flag, time-out in ms; S_FALSE when not taken) and give back the block's
    // stage event.
    STDMETHOD(LockExecution)(ULONG wait, ULONG timeoutMilliseconds) PURE;  // 85
    STDMETHOD(UnlockExecution)() PURE;                                     // 86
    // 87, 88: a status set from outside the run, reported before the ordinary one.
    STDMETHOD(SetOverrideStatus)(const vxwExecutionStatusInfo* status) PURE;  // 87
    STDMETHOD(ClearOverrideStatus)() PURE;                                    // 88
    // 89: the block's work area (referenced; S_OK also when null).
    STDMETHOD(GetWorkAreaInterface)(IUnknown** workArea) PURE;
    // 90, 91: enumerators over the inputs / outputs that answer a query. The query is the
    // 96-byte data-query record, declared with the task (void* here); null asks
    // for the default record.
    STDMETHOD(EnumInputData)(const void* query, IvxwEnumData** enumerator) PURE;   // 90
    STDMETHOD(EnumOutputData)(const void* query, IvxwEnumData** enumerator) PURE;  // 91
    // 92, 93: the update rate in iterations per second (0 or less: unlimited); 93 answers S_OK
    // when it is above 0.
    STDMETHOD(SetUpdateRate)(double rate) PURE;   // 92
    STDMETHOD(GetUpdateRate)(double* rate) PURE;  // 93
    // 94: the block's identity.
    STDMETHOD(GetBlockID)(GUID* id) PURE;
};

TQ_INTERFACE(IvxwEBlock8, IvxwEBlock7, "68E51075-8801-4D0A-8C71-F759D6290C19")
{
    // 95: 1 when missing inputs must not be replaced automatically, else 0.
    STDMETHOD(GetAutoSelectBlocked)() PURE;
    // 96: the block's extended cluster.
    STDMETHOD(GetExtendedClusterID)(ULONG* id) PURE;
    // 97: how the status was last cleared; S_FALSE when 0.
    STDMETHOD(GetExecutionResultState)(ULONG* state) PURE;
    // 98 to 100: objects plug-ins attach to the block (98, 99 answer S_FALSE when there / absent).
    STDMETHOD(AttachObject)(IUnknown* object) PURE;                        // 98
    STDMETHOD(DetachObject)(IUnknown* object) PURE;                        // 99
    STDMETHOD(GetAttachedObjects)(IUnknown*** objects, ULONG* count) PURE;  // 100
};

TQ_INTERFACE(IvxwEBlock9, IvxwEBlock8, "35F01CB1-3706-40A6-9621-42BDC73CD0AC")
{
    // 101, 102: the input data of an input name / the output data of a key (grouped data
    // searched too); S_FALSE and null when none.
    STDMETHOD(FindInputDataByName)(LPCWSTR name, IvxwEData** data) PURE;  // 101
    STDMETHOD(FindOutputDataByKey)(LPCWSTR key, IvxwEData** data) PURE;   // 102
    // 103: the 64-bit value of the block's cluster in the work area's cluster table; left
    // unchanged when the cluster has no entry.
    STDMETHOD(GetClusterValue)(ULONGLONG* value) PURE;
    // 104: an enumerator of the data that may feed an input (a caller's data-query record, as in
    // slot 90, may adjust it; null for none); 0x80004005 for an index out of range.
    STDMETHOD(GetInputDataEnumerator)(ULONG index, const void* query, IvxwEnumData** enumerator) PURE;
    // 105: S_OK when an input takes data groups; 0x80004005 for an index out of range.
    STDMETHOD(DoesInputSupportDataGroups)(ULONG index) PURE;
};

TQ_INTERFACE(IvxwEBlock10, IvxwEBlock9, "238A4C91-0C7C-4E80-BABC-B44139CED9EA")
{
    // 106, 107: the block was just read from a stream.
    STDMETHOD(IsJustLoaded)() PURE;                 // 106
    STDMETHOD(SetJustLoaded)(int justLoaded) PURE;  // 107
    // 108: the blocks whose stage-complete events this block's stages wait for, in list order.
    STDMETHOD(GetStageDependencyBlocks)(IvxwEBlock*** blocks, ULONG* count) PURE;
    // 109: S_OK when no block this block depends on has behaviour flag 0x20.
    STDMETHOD(HasNoWaitOnFlaggedBlock)() PURE;
    // 110: S_OK when the block completed this iteration and will not run again in it.
    STDMETHOD(IsIterationComplete)() PURE;
    // 111: the reserved slot of the interface.
    STDMETHOD(Reserved111)() PURE;
};

// A request a plug-in registers through its block container to learn when a block has completed
// with changed data. The block answers it once, outside its lock: 1 when the block completed and
// the data changed, 4 when the wait was cancelled because the block's execution lock was waited
// for.
TQ_INTERFACE(IvxwPendingWaitRequest, IUnknown, "15CB6DB0-E7A3-4FAE-93D8-C969617D265D")
{
    STDMETHOD(Complete)(ULONG code) PURE;  // 3
};
