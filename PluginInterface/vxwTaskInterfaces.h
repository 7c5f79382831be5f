// The interfaces of the task and its tools.
//
// A question answers S_OK (0) to let a menu entry through; anything else keeps it out.
#pragma once

#include <PluginInterface/vxwPluginTypes.h>
// The block element's chain (IvxwEBlock, whose slot 24 QueryBlocklet the blocklet menu asks).
#include <PluginInterface/vxwEBlockInterfaces.h>
// The tool element's chain (IvxwETool, whose slots 13 and 24 give a tool's name and instance GUID).
#include <PluginInterface/vxwToolInterfaces.h>

struct TQIM;
struct ItqStream;
struct IvxwEData;
struct IvxwOfflineDataManager;
struct vxwDataQuery;
struct vxwExecutionStatusInfo;
struct vxwMsgInfo;
struct vxwCodeGenerationRecipe;
struct IvxwModifyWizard;

struct IvxwBase;

// A caller's change of a tool or a session item, run by the task's PerformActionOnBase on the
// element's plug-in object between the before and the after snapshot of its undo entry.
TQ_INTERFACE(IvxwBaseAction, IUnknown, "2CA67262-6FE0-49F3-A424-3EEECC775573")
{
    STDMETHOD(PerformAction)(IvxwBase* base) PURE;  // 3
};

// The task interface chain, IvxwTask to IvxwTask12: one table of 226 operations (IUnknown's three
// first), the same for all twelve IIDs. Where one version ends and the next begins is not visible
// from outside, so the whole table is declared in IvxwTask and each later version adds nothing;
// callers reach every operation through its place, and the place is the contract.
//
// VXW_TASK_CHAIN(X) lists the operations from slot 3 on as X(slot, name, (parameters)); the
// interface and the not-implemented base below are made from it.
// Results: S_OK success or yes, S_FALSE no or nothing done, E_NOTIMPL an operation this build
// does not offer yet, E_POINTER a required pointer that is null, 0x80040101 the task's lock not
// obtained. Interfaces handed out are referenced, arrays come from the COM task allocator (the
// caller frees them and releases what they hold), strings are new BSTRs.
//
// Notes on slots other code relies on:
//  142 GetTools: the task's tools of a type, as an array of tool interfaces and their count.
//  205 GetStateFlags: the task's state flags (the caller sets *flags to 0 first); bit 0x4 is the
//      text state, in which no tools are offered.
#define VXW_TASK_CHAIN(X) \
    X(3, GetTQIM, (TQIM* record)) \
    X(4, GetName, (BSTR* name)) \
    X(5, IsClean, ()) \
    X(6, IsEmpty, ()) \
    X(7, IsLoaded, ()) \
    X(8, StartTransaction, (DWORD timeout)) \
    X(9, EndTransaction, (LONG keepEmpty)) \
    X(10, AddHold, ()) \
    X(11, SetHoldOwner, (IUnknown* owner, ULONGLONG cookie)) \
    X(12, ReleaseHold, ()) \
    X(13, SetName, (BSTR name)) \
    X(14, ApplyChanges, (IUnknown* element, IUnknown* feature)) \
    X(15, EnableApply, (IUnknown* element, IUnknown* feature, LONG enable, LONG flags)) \
    X(16, NotifyHostChanged, (DWORD flags)) \
    X(17, ValidateForApply, (IUnknown* element, LONG validateArgument)) \
    X(18, GetBlockCount, (ULONG* count)) \
    X(19, Read, (ItqStream* stream, BSTR documentName)) \
    X(20, Write, (ItqStream* stream, BSTR name)) \
    X(21, Commit, (LONG force, LONG validate)) \
    X(22, GetDocumentName, (BSTR* name)) \
    X(23, Print, ()) \
    X(24, GetCurrentBlock, (IvxwEBlock** block)) \
    X(25, SetCurrentBlock, (IvxwEBlock* block)) \
    X(26, SetCurrentBlocklet, (IUnknown* blocklet)) \
    X(27, SelectData, (IvxwEData* data)) \
    X(28, InsertBlock, (const GUID* type, ULONG_PTR context, IvxwEBlock* predecessor, LONG makeCurrent, IvxwEBlock** block)) \
    X(29, InsertBlocklet, (const GUID* type, IvxwEBlock* block, ULONG_PTR value, IUnknown** blocklet)) \
    X(30, InsertBlockAfterCurrent, (const GUID* type, ULONG_PTR context, LONG makeCurrent, IvxwEBlock** block)) \
    X(31, DeleteBlock, (IvxwEBlock* block)) \
    X(32, DeleteBlocklet, (IUnknown* blocklet)) \
    X(33, MoveBlock, (IvxwEBlock* block, IvxwEBlock* after)) \
    X(34, ResetTaskOld, ()) \
    X(35, CopyBlock, (IvxwEBlock* block)) \
    X(36, CutBlock, (IvxwEBlock* block)) \
    X(37, PasteBlocks, (IvxwEBlock* target, LONG before)) \
    X(38, AddListener, (IUnknown* listener)) \
    X(39, RemoveListener, (IUnknown* listener)) \
    X(40, SubscribeToData, (IUnknown* watcher, IvxwEData* data)) \
    X(41, UnsubscribeFromData, (IUnknown* watcher)) \
    X(42, GetWorkAreaDataOfType, (const GUID* type, IvxwEData*** data, ULONG* count)) \
    X(43, FindDataOfType, (const GUID* type, ULONG selector, IvxwEData*** data, ULONG* count)) \
    X(44, GetBlockDataOfType, (const GUID* type, IvxwEBlock* block, IvxwEData*** data, ULONG* count)) \
    X(45, GetToolInfos, (IUnknown*** infos, ULONG* count)) \
    X(46, CreateTool, (const GUID* type, IUnknown** tool)) \
    X(47, CreateToolForObject, (const GUID* type, IUnknown* object, IUnknown** tool)) \
    X(48, DragBlock, (IvxwEBlock* block)) \
    X(49, DragBlock2, (IvxwEBlock* block, DWORD effects, DWORD* effect)) \
    X(50, FinishDragDropDrop, (IUnknown* dataObject, IvxwEBlock* target, DWORD keyState, DWORD* effect)) \
    X(51, CanModifyTask, ()) \
    X(52, ExecuteTask, (LONG wait)) \
    X(53, CancelTaskExecution, (LONG wait)) \
    X(54, MarkBlockForExecution, (IvxwEBlock* block)) \
    X(55, IsExecuting, ()) \
    X(56, WaitForExecutionComplete, (DWORD timeout)) \
    X(57, SetServerSite, (IUnknown* site)) \
    X(58, GetServerSite, (IUnknown** site)) \
    X(59, AddBlockMenuItems, (IUnknown* menu, IvxwEBlock* block)) \
    X(60, Reserved60, ()) \
    X(61, ShowBlockPopupMenu, (IvxwEBlock* block, LONG x, LONG y)) \
    X(62, GetActiveStyle, (IUnknown** style)) \
    X(63, GetActiveStyleID, (GUID* type)) \
    X(64, SetActiveStyle, (const GUID* type)) \
    X(65, GenerateCode, (const GUID* generator, IUnknown* options)) \
    X(66, GetCodeGenerationRecipe, (const GUID* generator, vxwCodeGenerationRecipe** recipe)) \
    X(67, ReportMsgInfo, (const GUID* errorId, HRESULT code, vxwExecutionStatusInfo* info)) \
    X(68, GetCurrentErrorState, (ULONG* phase, GUID* errorId, HRESULT* code, vxwMsgInfo* message)) \
    X(69, ResetErrorState, ()) \
    X(70, CompareSessionItems, (const GUID* type, IUnknown** comparer)) \
    X(71, GetSessionItem, (const GUID* type, const GUID* id, IUnknown** item)) \
    X(72, Reserved72, ()) \
    X(73, GetPendingHoldCookie, (ULONG* cookie)) \
    X(74, NotifyHoldOwner, (LONG first, LONG second)) \
    X(75, Reserved75, ()) \
    X(76, Reserved76, ()) \
    X(77, GetRunStatistics, (void* statistics)) \
    X(78, ClearUndoHistory, ()) \
    X(79, GetSelectedData, (IvxwEData** data)) \
    X(80, SetTQIM, (const TQIM* record)) \
    X(81, Revert, ()) \
    X(82, SetModified, ()) \
    X(83, ValidateState, ()) \
    X(84, SetLoopController, (IvxwEBlock* controller, IvxwEBlock* first, IvxwEBlock* last)) \
    X(85, RunModifyTaskWizard, (IvxwModifyWizard* wizard, BSTR name)) \
    X(86, GetActiveModifyWizard, (IUnknown** wizard)) \
    X(87, StartTransaction2, (DWORD timeout, BSTR name, LONG command, LONG transaction)) \
    X(88, CancelTransaction, ()) \
    X(89, LogEvent, (IvxwEBlock* block, ULONG kind, BSTR message, BSTR source)) \
    X(90, Reserved90, ()) \
    X(91, ClearLoggedEvents, ()) \
    X(92, SetLoggedEventCapacity, (ULONG capacity)) \
    X(93, GetLoggedEventCapacity, (ULONG* capacity)) \
    X(94, GetLoggedEventCount, (ULONG* count)) \
    X(95, GetBlockIndex, (IvxwEBlock* block, LONG* index)) \
    X(96, GetBlockFromIndex, (LONG index, IvxwEBlock** block)) \
    X(97, IsBlockBefore, (IvxwEBlock* first, IvxwEBlock* second)) \
    X(98, SetLoopAccumulator, (IvxwEData* data, IvxwEData* domain, IvxwEData* range)) \
    X(99, ModifyBlock, (IvxwEBlock* block, ULONG_PTR value, IvxwEBlock* other)) \
    X(100, SetInputValue, (BSTR name, const VARIANT* value)) \
    X(101, Reserved101, ()) \
    X(102, GetInputValue, (BSTR name, VARIANT* value)) \
    X(103, CreateExternalInput, (const GUID* type, BSTR name, IvxwEData** data)) \
    X(104, ReplaceExternalInput, (IvxwEData* data, const GUID* type, IvxwEData** replacement)) \
    X(105, ReplaceExternalInputByName, (BSTR name, const GUID* type, IvxwEData** replacement)) \
    X(106, InsertBlockFromStream, (ItqStream* stream, IvxwEBlock* predecessor, IvxwEBlock** block)) \
    X(107, SetCurrentBlocklet2, (IvxwEBlock* block, IUnknown* blocklet)) \
    X(108, RunContinuously, ()) \
    X(109, IsContinuous, ()) \
    X(110, StopExecution, (LONG wait)) \
    X(111, IsStreaming, ()) \
    X(112, Reserved112, ()) \
    X(113, ApplyChanges2, (IUnknown* element, IUnknown* feature, LONG flags)) \
    X(114, ClearErrorState, (ULONG phase, const GUID* errorId, ULONG code)) \
    X(115, LockViewData, (DWORD timeout, BOOL forWrite)) \
    X(116, UnlockViewData, ()) \
    X(117, ResetTask, ()) \
    X(118, SetLoopingParameter, (IvxwEBlock* controller, IUnknown* source, IUnknown* parameter)) \
    X(119, BeginEditExternalInputs, ()) \
    X(120, EndEditExternalInputs, ()) \
    X(121, RequestExtraPass, ()) \
    X(122, IsLoading, ()) \
    X(123, Reserved123, ()) \
    X(124, Reserved124, ()) \
    X(125, FinishDragDropDrop2, (IUnknown* dataObject, IvxwEBlock* target, DWORD keyState, DWORD* effect, IvxwEBlock* loopController)) \
    X(126, FindData, (const GUID* type, ULONG selector1, ULONG selector2, IvxwEData*** data, ULONG* count)) \
    X(127, GenerateCode2, (const GUID* generator, IUnknown* options, vxwCodeGenerationRecipe** recipe)) \
    X(128, InsertBlockFromStream2, (ItqStream* stream, IvxwEBlock* predecessor, IvxwEBlock** block, IUnknown* context)) \
    X(129, IsStopRequested, ()) \
    X(130, IsStopping, ()) \
    X(131, ApplyChanges3, (IUnknown* element, IUnknown* feature, LONG flags, LONG options)) \
    X(132, GetTaskGuid, (GUID* guid)) \
    X(133, CreateExecutionEvent, (IUnknown* workArea, ULONG_PTR value, BSTR name, BSTR text, const GUID* id, IUnknown** event)) \
    X(134, UnregisterObject, (IUnknown* object)) \
    X(135, RegisterObject, (IUnknown* object)) \
    X(136, FindRegisteredObject, (const GUID* id, IUnknown** object)) \
    X(137, GetNextBlockWithFlags, (IvxwEBlock* start, DWORD mask, IvxwEBlock** block)) \
    X(138, GetBlocksWithFlags, (DWORD mask, IvxwEBlock*** blocks, ULONG* count)) \
    X(139, CreateTool2, (const GUID* type, ULONG flags, LONG show, LONG activate, IUnknown** tool)) \
    X(140, CreateToolForObject2, (const GUID* type, ULONG flags, LONG show, LONG activate, IUnknown* object, IUnknown** tool)) \
    X(141, GetActiveTool, (ULONG reason, IUnknown** tool)) \
    X(142, GetTools, (const GUID* type, IUnknown*** tools, ULONG* count)) \
    X(143, DestroyTool, (IUnknown* tool)) \
    X(144, GetHostFrame, (IUnknown** frame)) \
    X(145, ValidateForApply2, (IUnknown* element, LONG validateArgument, LONG flags)) \
    X(146, DeleteExternalInput, (IvxwEData* data)) \
    X(147, AddBlockMenuItems2, (IUnknown* menu, IvxwEBlock* block, LONG executionItems)) \
    X(148, ProcessCommandLine, (BSTR commandLine, LONG flag)) \
    X(149, Reserved149, ()) \
    X(150, InsertBlockWithWorkAreaCheck, (const GUID* type, ItqStream* stream, ULONG_PTR context, LONG makeCurrent, IvxwEData** items, ULONG count, LONG ask, IvxwEBlock* predecessor, IUnknown* loopController, IvxwEBlock** block, HRESULT* result)) \
    X(151, GetOfflineDataManager, (IvxwOfflineDataManager** manager)) \
    X(152, GetWorkAreaManager, (IUnknown** manager)) \
    X(153, GetCommandManager, (IUnknown** manager)) \
    X(154, GetHostItem, (IUnknown** item)) \
    X(155, GetSessionManager, (IUnknown** manager)) \
    X(156, FindDataByName, (BSTR name, IvxwEData** data)) \
    X(157, FindDataById, (const GUID* id, IvxwEData** data)) \
    X(158, EnumData, (const vxwDataQuery* query, IUnknown** enumerator)) \
    X(159, CreateExternalInput2, (const GUID* type, BSTR name, BSTR displayName, IvxwEData* source, IvxwEData** data)) \
    X(160, DragData, (IvxwEData* data)) \
    X(161, ReserveForExecution, (DWORD reasons)) \
    X(162, ReleaseReservation, ()) \
    X(163, IsReserved, ()) \
    X(164, CreateTool3, (const GUID* type, ULONG reserved, ULONG flags, LONG show, LONG activate, LONG option, ULONG_PTR value, IUnknown** tool)) \
    X(165, CreateToolForObject3, (const GUID* type, ULONG reserved, ULONG flags, LONG show, LONG activate, ULONG_PTR value, IUnknown* object, IUnknown** tool)) \
    X(166, WriteBlockForClipboard, (IvxwEBlock* block, ItqStream* stream)) \
    X(167, InsertBlockFromStream3, (ItqStream* stream, IvxwEBlock* predecessor, IvxwEBlock** block, IUnknown* context, BYTE* inserted)) \
    X(168, SendCustomHint, (const GUID* notice, BSTR text, IUnknown* object1, IUnknown* object2, LONG queued)) \
    X(169, AddListener2, (IUnknown* listener, LONG scope)) \
    X(170, GetExecuteTime, (double* seconds)) \
    X(171, SetPlaybackPosition, (double position, LONG userSet)) \
    X(172, EnableApply2, (IUnknown* element, IUnknown* feature, LONG enable, LONG flags)) \
    X(173, ApplyChanges4, (IUnknown* element, IUnknown* feature, LONG flags, LONG options)) \
    X(174, Reserved174, ()) \
    X(175, StartTransaction3, (DWORD timeout, BSTR name, LONG command, LONG transaction, ULONG_PTR parentAction)) \
    X(176, StartTransactionWithAction, (DWORD timeout, BSTR name, IUnknown** action)) \
    X(177, Reserved177, ()) \
    X(178, FindTool, (const GUID* id, IUnknown** tool)) \
    X(179, ExecuteTask2, (LONG runOnce, LONG wait)) \
    X(180, SetAppPersonality, (IUnknown* personality)) \
    X(181, SetAppPersonalityById, (const GUID* id)) \
    X(182, GetAppPersonality, (IUnknown** personality)) \
    X(183, Reserved183, ()) \
    X(184, FindBlock, (const GUID* id, IvxwEBlock** block)) \
    X(185, PushLoggedEvent, (IUnknown* block, IUnknown* loggedEvent)) \
    X(186, GetLoggedEvents, (ULONG* nextPosition, ULONG* reset, IUnknown*** events, ULONG* count)) \
    X(187, ReorderExternalInputs, (IvxwEData** data, ULONG count)) \
    X(188, AddRemovePendingText, (BSTR text, LONG removeOnly)) \
    X(189, GetStatusText, (BSTR* text)) \
    X(190, SetExecutionOption, (LONG engineOnly, ULONG option)) \
    X(191, SetApplySemantics, (LONG engineOnly, ULONG semantics)) \
    X(192, PerformActionOnBase, (IUnknown* element, IUnknown* action, LONG callerHoldsLock)) \
    X(193, UpdateBlocksInClusters2, (ULONG count, IvxwEBlock** blocks, ULONG_PTR value)) \
    X(194, RefreshTools, ()) \
    X(195, ProcessCommandLine2, (BSTR commandLine, const VARIANT* value, LONG flag)) \
    X(196, Write2, (ItqStream* stream, BSTR name, DWORD flags)) \
    X(197, GetFirstErrorInfo, (GUID* errorId, ULONG* code)) \
    X(198, SetCallerFlag, (LONG flag)) \
    X(199, IsCallerFlagSet, ()) \
    X(200, GetMinNextIterationTime, (double* time)) \
    X(201, GetMaxPrevIterationTime, (double* time)) \
    X(202, RestoreUILayout, (ItqStream* stream)) \
    X(203, StartTransactionWithAction2, (DWORD timeout, BSTR name, IUnknown** action, ULONG_PTR* transactionAction)) \
    X(204, ReadToolTree, (ItqStream* stream)) \
    X(205, GetStateFlags, (ULONG* flags)) \
    X(206, HasStateText, ()) \
    X(207, SetStateText, (BSTR text, LONG enterTextState)) \
    X(208, ClearStateText, (BSTR text)) \
    X(209, EnterTextState, ()) \
    X(210, Reserved210, ()) \
    X(211, UpdateBlocksInClusters, (ULONG mode, ULONG count, IvxwEBlock** blocks, ULONG_PTR value, LONG restart)) \
    X(212, ExportXml, (BSTR* xml)) \
    X(213, SetRunConfiguration, (const void* configuration)) \
    X(214, GetRunConfiguration, (void* configuration)) \
    X(215, ExecuteTask3, (LONG wait, LONG runOnce, LONG useRunConfiguration, DWORD extraReasons)) \
    X(216, Reserved216, ()) \
    X(217, Reserved217, ()) \
    X(218, ValidateForApply3, (IUnknown* element, LONG validateArgument, LONG flags, LONG callerHoldsLock, IUnknown* modifier)) \
    X(219, ReloadUILayout, ()) \
    X(220, GetHostExplorerItem, (IUnknown** item)) \
    X(221, GetToolInfos2, (const GUID* type, IUnknown*** infos, ULONG* count)) \
    X(222, DragRecord, (const BYTE* record)) \
    X(223, AddBlockAsUserStep, (IvxwEBlock* block, IUnknown** step)) \
    X(224, DeleteUserStep, (const GUID* id)) \
    X(225, IsCurrentlyExecuting, (LONG includeReserved)) \
    /* end of the chain */

#define VXW_TASK_DECLARE_PURE(slot, name, params) STDMETHOD(name) params PURE;

TQ_INTERFACE(IvxwTask, IUnknown, "4C670CD3-D4F1-4EDB-B01C-A6D793817FC2")
{
    VXW_TASK_CHAIN(VXW_TASK_DECLARE_PURE)
};

#undef VXW_TASK_DECLARE_PURE

// The later versions of the chain: each answers the same table.
TQ_INTERFACE(IvxwTask2, IvxwTask, "0670AFB1-6EEA-49F1-BDCF-6FA23770DCED") {};
TQ_INTERFACE(IvxwTask3, IvxwTask2, "4483A42F-D885-40D8-BB99-8DB23B473E05") {};
TQ_INTERFACE(IvxwTask4, IvxwTask3, "B7DBB6FC-E854-41EE-93AE-C144C9CA61E6") {};
TQ_INTERFACE(IvxwTask5, IvxwTask4, "20316DE0-B68E-4C07-930B-F70CA7A4EF9C") {};
TQ_INTERFACE(IvxwTask6, IvxwTask5, "36BF6FEB-9129-4D16-8D03-4A2A3C0FFC23") {};
TQ_INTERFACE(IvxwTask7, IvxwTask6, "2FB0152C-4D50-4505-A9BC-9519B2357BFC") {};
TQ_INTERFACE(IvxwTask8, IvxwTask7, "82907C15-BF5E-4422-97EF-3F8F2CB3CB2C") {};
TQ_INTERFACE(IvxwTask9, IvxwTask8, "C5D8FB20-08D4-495B-8B1C-F5BCC330219E") {};
TQ_INTERFACE(IvxwTask10, IvxwTask9, "24099FF8-903D-4F0C-95DF-D8E5B2B1E562") {};
TQ_INTERFACE(IvxwTask11, IvxwTask10, "FBE7A516-BEF2-4F22-911F-9DFFD2569402") {};
TQ_INTERFACE(IvxwTask12, IvxwTask11, "4DDAA358-4FC0-49BE-977F-8E0F0AD7B8F7") {};

// A base for implementers of the chain (the task, test doubles): every operation answers
// E_NOTIMPL until a derived class gives it a meaning; IUnknown's three are the derived class's.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#define VXW_TASK_DEFINE_NOTIMPL(slot, name, params) \
    STDMETHOD(name) params override                 \
    {                                               \
        return E_NOTIMPL;                           \
    }

class CvxwTaskChainBase : public IvxwTask12 {
public:
    VXW_TASK_CHAIN(VXW_TASK_DEFINE_NOTIMPL)

protected:
    CvxwTaskChainBase() = default;
    ~CvxwTaskChainBase() = default;
};

#undef VXW_TASK_DEFINE_NOTIMPL
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The task's set of 32-bit feature identifiers. The first argument names the set and must be the
// null GUID (E_INVALIDARG otherwise); ids may be null only with count 0 (E_POINTER).
TQ_INTERFACE(IvxwFeatureSet, IUnknown, "82785BF2-CA80-4455-B121-33E4590597F4")
{
    // 3: each identifier inserted (one already present stays once); S_OK.
    STDMETHOD(AddFeatures)(REFGUID set, const ULONG* ids, ULONG count) PURE;
    // 4: each identifier that is present removed; S_OK.
    STDMETHOD(RemoveFeatures)(REFGUID set, const ULONG* ids, ULONG count) PURE;
    // 5: S_OK when present, S_FALSE when absent.
    STDMETHOD(HasFeature)(REFGUID set, ULONG id) PURE;
};

