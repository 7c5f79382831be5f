// The task's interface chain (IvxwTask to IvxwTask12): one sub-object of the task, answered for all
// twelve IIDs and for IUnknown. It holds no state: every operation reaches the task, which sits at a
// fixed distance from it, and runs the task's own method inside the lock frame the operation needs.
// Operations whose task method is not built yet answer E_NOTIMPL (CvxwTaskChainBase).
#pragma once

#include <PluginInterface/vxwTaskInterfaces.h>

class CvxwTask;

class CvxwTaskInterface final : public CvxwTaskChainBase {
public:
    CvxwTaskInterface() = default;
    CvxwTaskInterface(const CvxwTaskInterface&) = delete;
    CvxwTaskInterface& operator=(const CvxwTaskInterface&) = delete;

    // The task's reference count and interface map.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    STDMETHOD(IsClean)() override;                                                      // 5
    STDMETHOD(StartTransaction)(DWORD timeout) override;                                // 8
    STDMETHOD(EndTransaction)(LONG keepEmpty) override;                                 // 9
    STDMETHOD(NotifyHostChanged)(DWORD flags) override;                                 // 16
    STDMETHOD(ValidateForApply)(IUnknown* element, LONG validateArgument) override;     // 17
    STDMETHOD(InsertBlock)(const GUID* type, ULONG_PTR context, IvxwEBlock* predecessor, LONG makeCurrent,
                           IvxwEBlock** block) override;                                // 28
    STDMETHOD(CopyBlock)(IvxwEBlock* block) override;                                   // 35
    STDMETHOD(AddListener)(IUnknown* listener) override;                                // 38
    STDMETHOD(RemoveListener)(IUnknown* listener) override;                             // 39
    STDMETHOD(CutBlock)(IvxwEBlock* block) override;                                    // 36
    STDMETHOD(PasteBlocks)(IvxwEBlock* target, LONG before) override;                   // 37
    STDMETHOD(DragBlock)(IvxwEBlock* block) override;                                   // 48
    STDMETHOD(DragBlock2)(IvxwEBlock* block, DWORD effects, DWORD* effect) override;    // 49
    STDMETHOD(FinishDragDropDrop)(IUnknown* dataObject, IvxwEBlock* target, DWORD keyState,
                                  DWORD* effect) override;                              // 50
    STDMETHOD(FinishDragDropDrop2)(IUnknown* dataObject, IvxwEBlock* target, DWORD keyState, DWORD* effect,
                                   IvxwEBlock* loopController) override;                // 125
    STDMETHOD(DragData)(IvxwEData* data) override;                                      // 160
    STDMETHOD(DragRecord)(const BYTE* record) override;                                 // 222
    STDMETHOD(SetServerSite)(IUnknown* site) override;                                  // 57
    STDMETHOD(GetServerSite)(IUnknown** site) override;                                 // 58
    STDMETHOD(Reserved60)() override;                                                   // 60
    STDMETHOD(GetActiveStyle)(IUnknown** style) override;                               // 62
    STDMETHOD(ReportMsgInfo)(const GUID* errorId, HRESULT code, vxwExecutionStatusInfo* info) override;  // 67
    STDMETHOD(GetCurrentErrorState)(ULONG* phase, GUID* errorId, HRESULT* code, vxwMsgInfo* message) override;  // 68
    STDMETHOD(ResetErrorState)() override;                                              // 69
    STDMETHOD(Reserved76)() override;                                                   // 76
    STDMETHOD(ClearUndoHistory)() override;                                             // 78
    STDMETHOD(SetModified)() override;                                                  // 82
    STDMETHOD(ValidateState)() override;                                                // 83
    STDMETHOD(StartTransaction2)(DWORD timeout, BSTR name, LONG command, LONG transaction) override;  // 87
    STDMETHOD(CancelTransaction)() override;                                            // 88
    STDMETHOD(LogEvent)(IvxwEBlock* block, ULONG kind, BSTR message, BSTR source) override;  // 89
    STDMETHOD(ClearLoggedEvents)() override;                                            // 91
    STDMETHOD(SetLoggedEventCapacity)(ULONG capacity) override;                         // 92
    STDMETHOD(GetLoggedEventCapacity)(ULONG* capacity) override;                        // 93
    STDMETHOD(GetLoggedEventCount)(ULONG* count) override;                              // 94
    STDMETHOD(ModifyBlock)(IvxwEBlock* block, ULONG_PTR value, IvxwEBlock* other) override;  // 99
    STDMETHOD(ValidateForApply2)(IUnknown* element, LONG validateArgument, LONG flags) override;  // 145
    STDMETHOD(ValidateForApply3)(IUnknown* element, LONG validateArgument, LONG flags, LONG callerHoldsLock,
                                 IUnknown* modifier) override;                          // 218
    STDMETHOD(IsStreaming)() override;                                                  // 111
    STDMETHOD(ClearErrorState)(ULONG phase, const GUID* errorId, ULONG code) override;  // 114
    STDMETHOD(LockViewData)(DWORD timeout, BOOL forWrite) override;                     // 115
    STDMETHOD(UnlockViewData)() override;                                               // 116
    STDMETHOD(IsLoading)() override;                                                    // 122
    STDMETHOD(Reserved123)() override;                                                  // 123
    STDMETHOD(Reserved124)() override;                                                  // 124
    STDMETHOD(GetTaskGuid)(GUID* guid) override;                                        // 132
    STDMETHOD(CreateExecutionEvent)(IUnknown* workArea, ULONG_PTR value, BSTR name, BSTR text, const GUID* id,
                                    IUnknown** event) override;                         // 133
    STDMETHOD(UnregisterObject)(IUnknown* object) override;                             // 134
    STDMETHOD(RegisterObject)(IUnknown* object) override;                               // 135
    STDMETHOD(GetOfflineDataManager)(IvxwOfflineDataManager** manager) override;        // 151
    STDMETHOD(AddListener2)(IUnknown* listener, LONG scope) override;                   // 169
    STDMETHOD(SendCustomHint)(const GUID* notice, BSTR text, IUnknown* object1, IUnknown* object2,
                              LONG queued) override;                                    // 168
    STDMETHOD(StartTransaction3)(DWORD timeout, BSTR name, LONG command, LONG transaction,
                                 ULONG_PTR parentAction) override;                      // 175
    STDMETHOD(PushLoggedEvent)(IUnknown* block, IUnknown* loggedEvent) override;        // 185
    STDMETHOD(GetLoggedEvents)(ULONG* nextPosition, ULONG* reset, IUnknown*** events, ULONG* count) override;  // 186
    STDMETHOD(GetStateFlags)(ULONG* flags) override;                                    // 205

    // ---- blocks and blocklets: the current ones, insertions, deletions, moves, block streams
    STDMETHOD(GetCurrentBlock)(IvxwEBlock** block) override;                            // 24
    STDMETHOD(SetCurrentBlock)(IvxwEBlock* block) override;                             // 25
    STDMETHOD(SetCurrentBlocklet)(IUnknown* blocklet) override;                         // 26
    STDMETHOD(InsertBlocklet)(const GUID* type, IvxwEBlock* block, ULONG_PTR value,
                              IUnknown** blocklet) override;                            // 29
    STDMETHOD(InsertBlockAfterCurrent)(const GUID* type, ULONG_PTR context, LONG makeCurrent,
                                       IvxwEBlock** block) override;                    // 30
    STDMETHOD(DeleteBlock)(IvxwEBlock* block) override;                                 // 31
    STDMETHOD(DeleteBlocklet)(IUnknown* blocklet) override;                             // 32
    STDMETHOD(MoveBlock)(IvxwEBlock* block, IvxwEBlock* after) override;                // 33
    STDMETHOD(MarkBlockForExecution)(IvxwEBlock* block) override;                       // 54
    STDMETHOD(InsertBlockFromStream)(ItqStream* stream, IvxwEBlock* predecessor,
                                     IvxwEBlock** block) override;                      // 106
    STDMETHOD(SetCurrentBlocklet2)(IvxwEBlock* block, IUnknown* blocklet) override;     // 107
    STDMETHOD(InsertBlockFromStream2)(ItqStream* stream, IvxwEBlock* predecessor, IvxwEBlock** block,
                                      IUnknown* context) override;                      // 128
    STDMETHOD(InsertBlockWithWorkAreaCheck)(const GUID* type, ItqStream* stream, ULONG_PTR context,
                                            LONG makeCurrent, IvxwEData** items, ULONG count, LONG ask,
                                            IvxwEBlock* predecessor, IUnknown* loopController,
                                            IvxwEBlock** block, HRESULT* result) override;  // 150
    STDMETHOD(WriteBlockForClipboard)(IvxwEBlock* block, ItqStream* stream) override;   // 166
    STDMETHOD(InsertBlockFromStream3)(ItqStream* stream, IvxwEBlock* predecessor, IvxwEBlock** block,
                                      IUnknown* context, BYTE* inserted) override;      // 167

    // ---- the views' apply protocol and the project's XML export
    STDMETHOD(ApplyChanges)(IUnknown* element, IUnknown* feature) override;             // 14
    STDMETHOD(EnableApply)(IUnknown* element, IUnknown* feature, LONG enable, LONG flags) override;  // 15
    STDMETHOD(ApplyChanges2)(IUnknown* element, IUnknown* feature, LONG flags) override;  // 113
    STDMETHOD(ApplyChanges3)(IUnknown* element, IUnknown* feature, LONG flags, LONG options) override;  // 131
    STDMETHOD(EnableApply2)(IUnknown* element, IUnknown* feature, LONG enable, LONG flags) override;  // 172
    STDMETHOD(ApplyChanges4)(IUnknown* element, IUnknown* feature, LONG flags, LONG options) override;  // 173
    STDMETHOD(PerformActionOnBase)(IUnknown* element, IUnknown* action, LONG callerHoldsLock) override;  // 192

    // ---- loops
    STDMETHOD(SetLoopController)(IvxwEBlock* controller, IvxwEBlock* first, IvxwEBlock* last) override;  // 84
    STDMETHOD(SetLoopAccumulator)(IvxwEData* data, IvxwEData* domain, IvxwEData* range) override;  // 98
    STDMETHOD(SetLoopingParameter)(IvxwEBlock* controller, IUnknown* source, IUnknown* parameter) override;  // 118

    // ---- identity, holds, names, the feature set, blocks by index and flags, the managers
    STDMETHOD(GetTQIM)(TQIM* record) override;                                          // 3
    STDMETHOD(GetName)(BSTR* name) override;                                            // 4
    STDMETHOD(IsEmpty)() override;                                                      // 6
    STDMETHOD(IsLoaded)() override;                                                     // 7
    STDMETHOD(AddHold)() override;                                                      // 10
    STDMETHOD(SetHoldOwner)(IUnknown* owner, ULONGLONG cookie) override;                // 11
    STDMETHOD(ReleaseHold)() override;                                                  // 12
    STDMETHOD(SetName)(BSTR name) override;                                             // 13
    STDMETHOD(GetBlockCount)(ULONG* count) override;                                    // 18
    STDMETHOD(GetDocumentName)(BSTR* name) override;                                    // 22
    STDMETHOD(Print)() override;                                                        // 23
    STDMETHOD(CanModifyTask)() override;                                                // 51
    STDMETHOD(AddBlockMenuItems)(IUnknown* menu, IvxwEBlock* block) override;           // 59
    STDMETHOD(ShowBlockPopupMenu)(IvxwEBlock* block, LONG x, LONG y) override;          // 61
    STDMETHOD(GetActiveStyleID)(GUID* type) override;                                   // 63
    STDMETHOD(SetActiveStyle)(const GUID* type) override;                               // 64
    STDMETHOD(CompareSessionItems)(const GUID* type, IUnknown** comparer) override;     // 70
    STDMETHOD(GetSessionItem)(const GUID* type, const GUID* id, IUnknown** item) override;  // 71
    STDMETHOD(Reserved72)() override;                                                   // 72
    STDMETHOD(GetPendingHoldCookie)(ULONG* cookie) override;                            // 73
    STDMETHOD(NotifyHoldOwner)(LONG first, LONG second) override;                       // 74
    STDMETHOD(Reserved75)() override;                                                   // 75
    STDMETHOD(SetTQIM)(const TQIM* record) override;                                    // 80
    STDMETHOD(Reserved90)() override;                                                   // 90
    STDMETHOD(GetBlockIndex)(IvxwEBlock* block, LONG* index) override;                  // 95
    STDMETHOD(GetBlockFromIndex)(LONG index, IvxwEBlock** block) override;              // 96
    STDMETHOD(IsBlockBefore)(IvxwEBlock* first, IvxwEBlock* second) override;          // 97
    STDMETHOD(Reserved101)() override;                                                  // 101
    STDMETHOD(Reserved112)() override;                                                  // 112
    STDMETHOD(FindRegisteredObject)(const GUID* id, IUnknown** object) override;        // 136
    STDMETHOD(GetNextBlockWithFlags)(IvxwEBlock* start, DWORD mask, IvxwEBlock** block) override;  // 137
    STDMETHOD(GetBlocksWithFlags)(DWORD mask, IvxwEBlock*** blocks, ULONG* count) override;  // 138
    STDMETHOD(GetHostFrame)(IUnknown** frame) override;                                 // 144
    STDMETHOD(AddBlockMenuItems2)(IUnknown* menu, IvxwEBlock* block, LONG executionItems) override;  // 147
    STDMETHOD(ProcessCommandLine)(BSTR commandLine, LONG flag) override;                // 148
    STDMETHOD(Reserved149)() override;                                                  // 149
    STDMETHOD(GetWorkAreaManager)(IUnknown** manager) override;                         // 152
    STDMETHOD(GetCommandManager)(IUnknown** manager) override;                          // 153
    STDMETHOD(GetHostItem)(IUnknown** item) override;                                   // 154
    STDMETHOD(GetSessionManager)(IUnknown** manager) override;                          // 155
    STDMETHOD(Reserved174)() override;                                                  // 174
    STDMETHOD(StartTransactionWithAction)(DWORD timeout, BSTR name, IUnknown** action) override;  // 176
    STDMETHOD(Reserved177)() override;                                                  // 177
    STDMETHOD(Reserved183)() override;                                                  // 183
    STDMETHOD(FindBlock)(const GUID* id, IvxwEBlock** block) override;                  // 184
    STDMETHOD(RefreshTools)() override;                                                 // 194
    STDMETHOD(ProcessCommandLine2)(BSTR commandLine, const VARIANT* value, LONG flag) override;  // 195
    STDMETHOD(SetCallerFlag)(LONG flag) override;                                       // 198
    STDMETHOD(IsCallerFlagSet)() override;                                              // 199
    STDMETHOD(RestoreUILayout)(ItqStream* stream) override;                             // 202
    STDMETHOD(StartTransactionWithAction2)(DWORD timeout, BSTR name, IUnknown** action,
                                           ULONG_PTR* transactionAction) override;      // 203
    STDMETHOD(Reserved210)() override;                                                  // 210
    STDMETHOD(Reserved216)() override;                                                  // 216
    STDMETHOD(Reserved217)() override;                                                  // 217
    STDMETHOD(ReloadUILayout)() override;                                               // 219
    STDMETHOD(GetHostExplorerItem)(IUnknown** item) override;                           // 220

    // ---- persistence, commit, execution requests and code generation
    // (Task/Model/TaskInterfacePersistence.cpp)
    STDMETHOD(Read)(ItqStream* stream, BSTR documentName) override;                    // 19
    STDMETHOD(Write)(ItqStream* stream, BSTR name) override;                            // 20
    STDMETHOD(Commit)(LONG force, LONG validate) override;                              // 21
    STDMETHOD(ResetTaskOld)() override;                                                 // 34
    STDMETHOD(ExecuteTask)(LONG wait) override;                                         // 52
    STDMETHOD(CancelTaskExecution)(LONG wait) override;                                 // 53
    STDMETHOD(IsExecuting)() override;                                                  // 55
    STDMETHOD(WaitForExecutionComplete)(DWORD timeout) override;                        // 56
    STDMETHOD(GenerateCode)(const GUID* generator, IUnknown* options) override;         // 65
    STDMETHOD(GetCodeGenerationRecipe)(const GUID* generator, vxwCodeGenerationRecipe** recipe) override;  // 66
    STDMETHOD(GetRunStatistics)(void* statistics) override;                             // 77
    STDMETHOD(Revert)() override;                                                       // 81
    // Revert with a bounded wait for the task lock (the store observer's reload, which must not
    // wait for ever while it holds the task manager's load lock): 0x80040101 and nothing changed
    // when the lock was not had in time.
    HRESULT ReloadFromStore(DWORD lockTimeout);
    STDMETHOD(RunContinuously)() override;                                              // 108
    STDMETHOD(IsContinuous)() override;                                                 // 109
    STDMETHOD(StopExecution)(LONG wait) override;                                       // 110
    STDMETHOD(ResetTask)() override;                                                    // 117
    STDMETHOD(RequestExtraPass)() override;                                             // 121
    STDMETHOD(GenerateCode2)(const GUID* generator, IUnknown* options, vxwCodeGenerationRecipe** recipe) override;  // 127
    STDMETHOD(IsStopRequested)() override;                                              // 129
    STDMETHOD(IsStopping)() override;                                                   // 130
    STDMETHOD(ReserveForExecution)(DWORD reasons) override;                             // 161
    STDMETHOD(ReleaseReservation)() override;                                           // 162
    STDMETHOD(IsReserved)() override;                                                   // 163
    STDMETHOD(GetExecuteTime)(double* seconds) override;                                // 170
    STDMETHOD(SetPlaybackPosition)(double position, LONG userSet) override;            // 171
    STDMETHOD(ExecuteTask2)(LONG runOnce, LONG wait) override;                          // 179
    STDMETHOD(SetExecutionOption)(LONG engineOnly, ULONG option) override;              // 190
    STDMETHOD(SetApplySemantics)(LONG engineOnly, ULONG semantics) override;            // 191
    STDMETHOD(UpdateBlocksInClusters2)(ULONG count, IvxwEBlock** blocks, ULONG_PTR value) override;  // 193
    STDMETHOD(Write2)(ItqStream* stream, BSTR name, DWORD flags) override;              // 196
    STDMETHOD(GetMinNextIterationTime)(double* time) override;                          // 200
    STDMETHOD(GetMaxPrevIterationTime)(double* time) override;                          // 201
    STDMETHOD(UpdateBlocksInClusters)(ULONG mode, ULONG count, IvxwEBlock** blocks, ULONG_PTR value,
                                      LONG restart) override;                           // 211
    STDMETHOD(ExportXml)(BSTR* xml) override;                                           // 212
    STDMETHOD(SetRunConfiguration)(const void* configuration) override;                 // 213
    STDMETHOD(GetRunConfiguration)(void* configuration) override;                       // 214
    STDMETHOD(ExecuteTask3)(LONG wait, LONG runOnce, LONG useRunConfiguration, DWORD extraReasons) override;  // 215
    STDMETHOD(IsCurrentlyExecuting)(LONG includeReserved) override;                     // 225

    // ---- data access, data watchers and input values
    STDMETHOD(SelectData)(IvxwEData* data) override;                                    // 27
    STDMETHOD(SubscribeToData)(IUnknown* watcher, IvxwEData* data) override;            // 40
    STDMETHOD(UnsubscribeFromData)(IUnknown* watcher) override;                         // 41
    STDMETHOD(GetWorkAreaDataOfType)(const GUID* type, IvxwEData*** data, ULONG* count) override;  // 42
    STDMETHOD(FindDataOfType)(const GUID* type, ULONG selector, IvxwEData*** data, ULONG* count) override;  // 43
    STDMETHOD(GetBlockDataOfType)(const GUID* type, IvxwEBlock* block, IvxwEData*** data,
                                  ULONG* count) override;                               // 44
    STDMETHOD(GetSelectedData)(IvxwEData** data) override;                              // 79
    STDMETHOD(SetInputValue)(BSTR name, const VARIANT* value) override;                 // 100
    STDMETHOD(GetInputValue)(BSTR name, VARIANT* value) override;                       // 102
    STDMETHOD(CreateExternalInput)(const GUID* type, BSTR name, IvxwEData** data) override;  // 103
    STDMETHOD(ReplaceExternalInput)(IvxwEData* data, const GUID* type, IvxwEData** replacement) override;  // 104
    STDMETHOD(ReplaceExternalInputByName)(BSTR name, const GUID* type, IvxwEData** replacement) override;  // 105
    STDMETHOD(BeginEditExternalInputs)() override;                                      // 119
    STDMETHOD(EndEditExternalInputs)() override;                                        // 120
    STDMETHOD(FindData)(const GUID* type, ULONG selector1, ULONG selector2, IvxwEData*** data,
                        ULONG* count) override;                                         // 126
    STDMETHOD(DeleteExternalInput)(IvxwEData* data) override;                           // 146
    STDMETHOD(FindDataByName)(BSTR name, IvxwEData** data) override;                    // 156
    STDMETHOD(FindDataById)(const GUID* id, IvxwEData** data) override;                 // 157
    STDMETHOD(EnumData)(const vxwDataQuery* query, IUnknown** enumerator) override;     // 158
    STDMETHOD(CreateExternalInput2)(const GUID* type, BSTR name, BSTR displayName, IvxwEData* source,
                                    IvxwEData** data) override;                         // 159
    STDMETHOD(ReorderExternalInputs)(IvxwEData** data, ULONG count) override;           // 187

    // ---- wizards, tools, personalities, state and status texts
    STDMETHOD(GetToolInfos)(IUnknown*** infos, ULONG* count) override;                 // 45
    STDMETHOD(CreateTool)(const GUID* type, IUnknown** tool) override;                  // 46
    STDMETHOD(CreateToolForObject)(const GUID* type, IUnknown* object, IUnknown** tool) override;  // 47
    STDMETHOD(RunModifyTaskWizard)(IvxwModifyWizard* wizard, BSTR name) override;       // 85
    STDMETHOD(GetActiveModifyWizard)(IUnknown** wizard) override;                       // 86
    STDMETHOD(CreateTool2)(const GUID* type, ULONG flags, LONG show, LONG activate, IUnknown** tool) override;  // 139
    STDMETHOD(CreateToolForObject2)(const GUID* type, ULONG flags, LONG show, LONG activate, IUnknown* object,
                                    IUnknown** tool) override;                          // 140
    STDMETHOD(GetActiveTool)(ULONG reason, IUnknown** tool) override;                   // 141
    STDMETHOD(GetTools)(const GUID* type, IUnknown*** tools, ULONG* count) override;    // 142
    STDMETHOD(DestroyTool)(IUnknown* tool) override;                                    // 143
    STDMETHOD(CreateTool3)(const GUID* type, ULONG reserved, ULONG flags, LONG show, LONG activate, LONG option,
                           ULONG_PTR value, IUnknown** tool) override;                  // 164
    STDMETHOD(CreateToolForObject3)(const GUID* type, ULONG reserved, ULONG flags, LONG show, LONG activate,
                                    ULONG_PTR value, IUnknown* object, IUnknown** tool) override;  // 165
    STDMETHOD(FindTool)(const GUID* id, IUnknown** tool) override;                      // 178
    STDMETHOD(ReadToolTree)(ItqStream* stream) override;                                // 204
    STDMETHOD(SetAppPersonality)(IUnknown* personality) override;                       // 180
    STDMETHOD(SetAppPersonalityById)(const GUID* id) override;                          // 181
    STDMETHOD(GetAppPersonality)(IUnknown** personality) override;                      // 182
    STDMETHOD(AddRemovePendingText)(BSTR text, LONG keep) override;                     // 188
    STDMETHOD(GetStatusText)(BSTR* text) override;                                      // 189
    STDMETHOD(GetFirstErrorInfo)(GUID* errorId, ULONG* code) override;                  // 197
    STDMETHOD(HasStateText)() override;                                                 // 206
    STDMETHOD(SetStateText)(BSTR text, LONG enterTextState) override;                   // 207
    STDMETHOD(ClearStateText)(BSTR text) override;                                      // 208
    STDMETHOD(EnterTextState)() override;                                               // 209
    STDMETHOD(GetToolInfos2)(const GUID* type, IUnknown*** infos, ULONG* count) override;  // 221
    STDMETHOD(AddBlockAsUserStep)(IvxwEBlock* block, IUnknown** step) override;         // 223
    STDMETHOD(DeleteUserStep)(const GUID* id) override;                                 // 224

private:
    CvxwTask* Task() noexcept;
    // The host's object of the interface for the task (GetHostFrame, GetHostItem, GetHostExplorerItem).
    HRESULT HostObject(REFIID iid, IUnknown** out);
    // The command-line operations of the style inside one host-notification batch.
    HRESULT CommandLineInBatch(BSTR commandLine, const VARIANT* value, LONG flag);
    // The work-area check of an insertion with data items (the caller holds the task lock): true
    // when the insertion may go on, in the active work area or in the one the person chose.
    bool CheckWorkAreaForItems(IvxwEData** items, ULONG count, bool ask);
    // Ends the innermost transaction, reverting it when asked, in its own lock frame.
    HRESULT EndTransactionFrame(bool keepEmpty, bool revert);
};

// An entry of the task's interface map for one IID of the chain: the sub-object m_TaskInterface.
#define VXW_TASK_CHAIN_ENTRY(I) \
    {&tq::uuidof<I>(), tqOffsetOfMember<_TqMapClass>(&_TqMapClass::m_TaskInterface), TQ_OFFSET_ENTRY},
