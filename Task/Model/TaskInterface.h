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
    STDMETHOD(Read)(ItqStream* stream, BSTR documentName) override;                    // 19
    STDMETHOD(Write)(ItqStream* stream) override;                                       // 20
    STDMETHOD(SelectData)(IvxwEData* data) override;                                    // 27
    STDMETHOD(InsertBlock)(const GUID* type, ULONG_PTR context, IvxwEBlock* predecessor, LONG makeCurrent,
                           IvxwEBlock** block) override;                                // 28
    STDMETHOD(CopyBlock)(IvxwEBlock* block) override;                                   // 35
    STDMETHOD(AddListener)(IUnknown* listener) override;                                // 38
    STDMETHOD(RemoveListener)(IUnknown* listener) override;                             // 39
    STDMETHOD(CutBlock)(IvxwEBlock* block) override;                                    // 36
    STDMETHOD(PasteBlocks)(IvxwEBlock* target, LONG before) override;                   // 37
    STDMETHOD(GetBlockDataOfType)(const GUID* type, IvxwEBlock* block, IvxwEData*** data,
                                  ULONG* count) override;                               // 44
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
    STDMETHOD(GetSelectedData)(IvxwEData** data) override;                              // 79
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
    STDMETHOD(CreateExternalInput)(const GUID* type, BSTR name, IvxwEData** data) override;  // 103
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
    STDMETHOD(FindDataByName)(BSTR name, IvxwEData** data) override;                    // 156
    STDMETHOD(FindDataById)(const GUID* id, IvxwEData** data) override;                 // 157
    STDMETHOD(CreateExternalInput2)(const GUID* type, BSTR name, BSTR displayName, IvxwEData* source,
                                    IvxwEData** data) override;                         // 159
    STDMETHOD(AddListener2)(IUnknown* listener, LONG scope) override;                   // 169
    STDMETHOD(SendCustomHint)(const GUID* notice, BSTR text, IUnknown* object1, IUnknown* object2,
                              LONG queued) override;                                    // 168
    STDMETHOD(StartTransaction3)(DWORD timeout, BSTR name, LONG command, LONG transaction,
                                 ULONG_PTR parentAction) override;                      // 175
    STDMETHOD(PushLoggedEvent)(IUnknown* block, IUnknown* loggedEvent) override;        // 185
    STDMETHOD(GetLoggedEvents)(ULONG* nextPosition, ULONG* reset, IUnknown*** events, ULONG* count) override;  // 186
    STDMETHOD(Write2)(ItqStream* stream, DWORD flags) override;                         // 196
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
                                            IvxwEBlock* predecessor, LONG makeCurrent, LONG flags,
                                            IvxwEBlock** block, HRESULT* result,
                                            IUnknown* loopController) override;         // 150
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
    STDMETHOD(ExportXml)(BSTR* xml) override;                                           // 212

    // ---- loops and the edit of the external inputs
    STDMETHOD(SetLoopController)(IvxwEBlock* controller, IvxwEBlock* first, IvxwEBlock* last) override;  // 84
    STDMETHOD(SetLoopAccumulator)(IvxwEData* data, IvxwEData* domain, IvxwEData* range) override;  // 98
    STDMETHOD(SetLoopingParameter)(IvxwEBlock* controller, IUnknown* source, IUnknown* parameter) override;  // 118
    STDMETHOD(ReplaceExternalInput)(IvxwEData* data, const GUID* type, IvxwEData** replacement) override;  // 104
    STDMETHOD(ReplaceExternalInputByName)(BSTR name, const GUID* type, IvxwEData** replacement) override;  // 105
    STDMETHOD(BeginEditExternalInputs)() override;                                      // 119
    STDMETHOD(EndEditExternalInputs)() override;                                        // 120
    STDMETHOD(DeleteExternalInput)(IvxwEData* data) override;                           // 146

    // ---- identity, holds, names, the feature set, blocks by index and flags, the managers

    // ---- persistence, commit, execution requests and code generation

    // ---- data access, data watchers and input values

    // ---- wizards, tools, personalities, state and status texts

private:
    CvxwTask* Task() noexcept;
    // Ends the innermost transaction, reverting it when asked, in its own lock frame.
    HRESULT EndTransactionFrame(bool keepEmpty, bool revert);
};

// An entry of the task's interface map for one IID of the chain: the sub-object m_TaskInterface.
#define VXW_TASK_CHAIN_ENTRY(I) \
    {&tq::uuidof<I>(), tqOffsetOfMember<_TqMapClass>(&_TqMapClass::m_TaskInterface), TQ_OFFSET_ENTRY},
