// The task: one object per open task. Every change goes through it: the modification lock (one
// owner, re-entrant), one undo transaction per command, and update hints that are queued while a
// command is open and delivered, once each and in order, when it ends.
//
// Here are the lock and its commands, the undo stack and its transactions, the rename action, the
// hint queues and their delivery and the error state. The managers (work areas, offline data,
// tools, commands), persistence and the task interface complete the class later; where a step
// needs one of them it is marked.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tqundo/tqaction.h>
#include <tqvariant/tqvariant.h>
#include <Task/Model/TaskElement.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Execution/ListenerHub.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Model/TaskServices.h>
#include <Task/Commands/CommandManager.h>
#include <Task/Core/HostHelpers.h>
#include <Task/Styles/ToolManager.h>
#include <PluginInterface/vxwInUseTaskSite.h>
#include <Task/Model/TaskInterface.h>
#include <Task/Model/TaskFeatureSet.h>
#include <Task/Model/ApplyHelper.h>
#include <vxProvider/vxItemUISimple.h>
#include <oleidl.h>

class CvxwTask;
class CvxwEBlock;
class CvxwEBlocklet;
class CvxwEBase;
class CtqMemoryStream;
struct vxwOutputDataTree;
class CvxwWorkArea;
class CvxwWorkAreaManager;
class CvxwSymbolTable;
class CvxwChangedDataList;
class CvxwBlockList;
struct IvxwEData;
class CvxwLoggedEventQueue;
class CvxwEStyle;
class CvxwEData;
class CvxwEProgrammaticParameter;
class CvxwOfflineDataManager;
class CvxwEAppPersonality;
class CvxwTaskPersistenceParts;
class CvxwInUseInfoList;
class CvxwInStream;
class CvxwOutStream;
struct ILockBytes;
struct ItqStream;
struct IvxwEBlock;
struct vxwDataQuery;
struct IvxwEBase;

// The task's undo stack: every action added, undone or redone marks the task modified, and undo
// and redo set the task's in-undo/redo flag while they run.
class VXW_INTERNAL CvxwActionStack : public CtqActionStack {
public:
    explicit CvxwActionStack(CvxwTask* task) : m_Task(task) {}

    void AddAction(CtqAction* action) override;
    void PerformAction(CtqAction* action, bool redo) override;
    void Undo();
    void Redo();

private:
    CvxwTask* m_Task;
};

// The last error reported against the task (Task/Model/TaskError.cpp). Execution threads report
// errors while hosts copy the state, so set, reset and copy run under m_Lock; the hint that
// announces a change is dispatched after it is released.
class VXW_INTERNAL CvxwTaskError {
public:
    explicit CvxwTaskError(CvxwTask* task);
    virtual ~CvxwTaskError();
    CvxwTaskError(const CvxwTaskError&) = delete;
    CvxwTaskError& operator=(const CvxwTaskError&) = delete;

    // Clears the stored error when every filter that is not 0 (GUID_NULL) matches it, and
    // announces the empty state; nothing when no error is stored. Always 0.
    HRESULT ResetErrorState(uint32_t phase, const GUID* errorId, uint32_t code);
    // Stores an error unless one is stored and force is off; a new text takes its phase from
    // what the task does (1 loading, 2 saving, 3 otherwise), an empty caption the default of
    // phase and severity, and the state is announced unless the task is loading. Severity 1
    // also stops a run of the active engine (unless a stop is under way), even when the text
    // was already stored.
    void SetErrorState(const GUID* errorId, uint32_t code, uint32_t kind, const tq::wstring& message,
                       uint64_t detail, const tq::wstring& caption, uint32_t severity, bool force);
    // Task interface slot 68: phase, error id, code and the message record (new BSTRs; caption
    // and severity only when its cbSize is 40 or more); each out pointer may be null. S_OK when
    // an error is stored, S_FALSE when none.
    HRESULT CopyErrorState(ULONG* phase, GUID* errorId, HRESULT* code, vxwMsgInfo* message);

    Bramble::CtqCS m_Lock;
    CvxwTask* m_Task;
    // 0 none; 1 while loading; 2 while saving; 3 otherwise.
    uint32_t m_Phase = 0;
    GUID m_ErrorId = GUID_NULL;
    uint32_t m_Code = 0;
    vxwMsgInfo m_Message;
};

// The rename action's record: the element, the text and which of its setters is used. The element
// is held: an element removed meanwhile (a snapshot copy, a tool) stays alive while the action can
// still be undone into it.
struct ActionSetDescriptionInfo {
    CtqComPtr<IvxwTaskElement> element;
    tq::wstring text;
    bool userRename = true;
};

// A block's parameter snapshot: its persistent form and its output structure. The block is held,
// so that an entry left on the undo stack never replays into a freed block.
struct ActionSetParametersInfo {
    ActionSetParametersInfo();
    ~ActionSetParametersInfo();
    ActionSetParametersInfo(const ActionSetParametersInfo&) = delete;
    ActionSetParametersInfo& operator=(const ActionSetParametersInfo&) = delete;
    CtqComPtr<ItqStream> stream;
    CtqComPtr<CvxwEBlock> block;
    CvxwEBlocklet* blocklet = nullptr;
    std::unique_ptr<vxwOutputDataTree> outputs;
    bool reExecute = true;
};

class VXW_INTERNAL CvxwTask : public CvxItemUISimple,
                              public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                              public IvxwEngineOwner,
                              public IvxwTaskMessageCaption,
                              public IvxwInUseTaskSite,
                              public IDropSource {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwTask)
        // The interface chain first: it is also the task's IUnknown.
        VXW_TASK_CHAIN_ENTRY(IvxwTask)
        VXW_TASK_CHAIN_ENTRY(IvxwTask2)
        VXW_TASK_CHAIN_ENTRY(IvxwTask3)
        VXW_TASK_CHAIN_ENTRY(IvxwTask4)
        VXW_TASK_CHAIN_ENTRY(IvxwTask5)
        VXW_TASK_CHAIN_ENTRY(IvxwTask6)
        VXW_TASK_CHAIN_ENTRY(IvxwTask7)
        VXW_TASK_CHAIN_ENTRY(IvxwTask8)
        VXW_TASK_CHAIN_ENTRY(IvxwTask9)
        VXW_TASK_CHAIN_ENTRY(IvxwTask10)
        VXW_TASK_CHAIN_ENTRY(IvxwTask11)
        VXW_TASK_CHAIN_ENTRY(IvxwTask12)
        // The explorer's command, menu, pop-up menu, toolbar and status-bar calls.
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
        TQ_INTERFACE_ENTRY(IvxwEngineOwner)
        TQ_INTERFACE_ENTRY(IvxwTaskMessageCaption)
        // The source side of the task's drags (Task/Model/TaskDragDrop.cpp).
        TQ_INTERFACE_ENTRY(IDropSource)
        VXW_TASK_FEATURE_SET_ENTRY()
        TQ_INTERFACE_ENTRY_FUNC(kSelfIid, 0, AnswerSelf)
    TQ_END_INTERFACE_MAP()

    // The framework task behind an interface pointer a plug-in hands in, or null when the object
    // is none of ours (asked through a query of the framework's own, never by casting it).
    static CtqComPtr<CvxwTask> FromUnknown(IUnknown* object) noexcept;

    // The task interface chain: one sub-object for all twelve IIDs (Task/Model/TaskInterface.cpp).
    CvxwTaskInterface m_TaskInterface;
    // The feature set's interface (Task/Model/TaskFeatureSet.cpp).
    CvxwTaskFeatureSet m_FeatureSet;

    CvxwTask();
    virtual ~CvxwTask();
    CvxwTask(const CvxwTask&) = delete;
    CvxwTask& operator=(const CvxwTask&) = delete;

    // (Re)initialises the managers and the undo stack under the task lock; full lets the active
    // style prepare the empty task and answers its result (else 0). A manager that cannot be
    // made is thrown as its code.
    HRESULT Init(bool full);
    // Run by the object template once the object is complete: the placeholder style, then Init.
    HRESULT FinalConstruct();
    // Empties the task; the caller owns the task lock. final only from the final release.
    void Cleanup(bool first, bool final);
    void FinalRelease();
    // The counting steps of the object template. The drop to 0 happens under the command
    // manager's lock and unbinds the manager, which plug-ins may hold past the task; the first
    // reference after a drop to 0 (the construction ends with one) binds it again.
    ULONG InternalAddRef() noexcept;
    ULONG InternalRelease() noexcept;
    // The task's type: the active style's effective application ID (GUID_NULL without a style).
    void GetTaskTypeID(GUID* id);
    // Tells the engine of the block's work area (the active one without a block) that it changed.
    void NeedToExecute(IUnknown* block, DWORD change, DWORD flag);
    bool GetRunProjectOnLoad() const { return m_RunProjectOnLoad; }
    // The task's interface for its plug-ins, not referenced (safe during construction).
    IvxwTask12* GetTaskInterface();
    CvxwToolManager& GetToolManager() { return m_ToolManager; }
    CvxwCommandManager* GetCommandManager() { return m_CommandManager; }
    CvxwSymbolTable* GetSymbolTable() { return m_SymbolTable; }
    CvxwSymbolTable* GetSymbolTable2() { return m_SymbolTable2; }
    // The data registered in the mirroring tables during the open transaction, and the selection.
    CvxwChangedDataList* GetChangedDataList() { return m_ChangedDataList; }
    // The application personality (null until the host gives one), not referenced.
    CvxwEAppPersonality* GetAppPersonality();
    void SetAppPersonality(CvxwEAppPersonality* personality);

    // ---- IvxwTaskMessageCaption: the active style's caption
    STDMETHOD(GetActiveStyleCaption)(BSTR* caption) override;
    // ---- IvxwInUseTaskSite: what the task's in-use package list asks
    tq::wstring GetActiveStyleName() override;
    bool GetActiveStylePackage(GUID* package) override;
    bool GetActiveStyleTaskType(GUID* taskType) override;
    void GetTaskTypeNames(const GUID& taskType, tq::wstring& itemTypeName, tq::wstring& assistantName) override;
    void ReportError(const GUID& category, HRESULT code, uint32_t kind, tq::wstring& message, uint32_t extra,
                     tq::wstring& caption, uint32_t severity, bool force) override;

    // ---- the modification lock and commands
    bool DoModifyEnter(bool validate, bool resetErrorState, DWORD timeout, bool validateArgument, bool waitForEngine,
                       bool allowReentry, uint64_t reserved, bool waitFlag);
    bool DoModifyExit(DWORD executeReasons, DWORD hostFlags, bool notifyEngine);
    void LockTask();
    bool IsLocked();
    bool InCommand();
    bool DoStartTransaction(LPCWSTR name, int countsAsCommand, int countsAsTransaction, CtqAggregateAction* parentAction);
    bool DoEndTransaction(bool* wasCommand, bool keepEmpty, bool revert);
    CtqComPtr<CvxwUpdateHint> GetBatchedUpdateHint();
    // (Task/Model/TaskApply.cpp) One undoable step around the change of a block's parameters:
    // the views' pending edits (or the modifier's change) applied between a before and an after
    // snapshot, the engine told and the users of the block's data re-validated. The current
    // block without an element. S_OK also when there was nothing to do; S_FALSE when the views
    // refused to hand over their edits; 0x80040117 in the text state (the edits are dropped).
    HRESULT DoValidateForApply(bool applyNow, IUnknown* element, IUnknown* views, IUnknown* modifier,
                               bool ignoreTextState = false);
    // The body of both snapshot actions: the block made current, given the record's outputs and
    // read back from its stream; the engine told.
    void ActionSetParameters(ActionSetParametersInfo& info);
    // Set while the views are asked to hand over their edits.
    uint8_t m_ApplyTest = 0;
    // The engine of the active work area; null without one.
    IvxwBlockEngine* GetActiveExecutionEngine();
    STDMETHOD_(IvxwBlockEngine*, GetBlockEngine)() override { return GetActiveExecutionEngine(); }
    // A structural change holds the execution lock of each block it touches, counted per block;
    // the caller owns the task lock.
    void TransactionLockBlock(CvxwEBlock* block);
    void TransactionUnlockBlock(CvxwEBlock* block);

    // ---- the view-data lock: many readers or one writer that may re-enter; waits keep the
    // thread's messages flowing. Time-outs are INFINITE or 0 (a finite one leaves the queue when
    // it expires). 0 when taken, 1 when not.
    HRESULT LockViewData(DWORD timeout, BOOL forWrite);
    HRESULT UnlockViewData();

    // ---- the active style (null until the task's construction makes one)
    CtqComPtr<CvxwEStyle> GetActiveStyle();
    void SetActiveStyle(CvxwEStyle* style);
    // Whether the task is preparing or running a code-generation pass.
    bool IsGeneratingCode() const { return m_GeneratingCode.load(std::memory_order_acquire); }
    std::atomic<bool> m_GeneratingCode{false};
    // (Task/Model/TaskCodeGeneration.cpp) Code of the generator (GUID_NULL: none), or a recipe
    // into *recipe, through the active engine, announced to the views by a start and an end hint;
    // the host window is disabled meanwhile. E_FAIL when there is neither a generator nor a recipe
    // pointer; else the engine's result. Whatever way it ends, the host window is enabled again
    // and a task modified before is modified after. The caller holds the task lock.
    HRESULT DoGenerateCode(const GUID& generator, IUnknown* options, vxwCodeGenerationRecipe** recipe);
    // The preparation of a generation pass (the task lock held): the code-generation flag, and the
    // stage dependencies of every block of the active work area saved for the pass.
    void BeginCodeGeneration();
    // The end of a pass, however it ended: stage events are queued again.
    void EndCodeGeneration() { m_GeneratingCode.store(false, std::memory_order_release); }
    // What SetExecutionOption and SetApplySemantics store in the task (the engine takes them over
    // at the start of a run).
    std::atomic<uint32_t> m_ExecutionOption{0};
    std::atomic<uint32_t> m_ApplySemantics{0};

    // ---- execution events made on request: filled (task, work area, id, name, text) and kept
    // among the registered objects; the caller's value is not read. S_OK; a failed creation is
    // thrown as its code.
    HRESULT CreateExecutionEvent(IUnknown* workArea, ULONG_PTR value, const tq::wstring& name, const tq::wstring& text,
                                 const GUID& id, IUnknown** event);
    // ---- registered objects (execution events made for the task, a block's stage events)
    void RegisterObject(IUnknown* object);
    // Slot 134: the object (by identity) leaves the set; E_FAIL when it was not in it.
    HRESULT UnregisterObject(IUnknown* object);
    // A copy of the set, in registration order, taken under its lock.
    std::vector<CtqComPtr<IUnknown>> GetRegisteredObjects();

    // ---- work areas
    CvxwWorkAreaManager* GetWorkAreaManager() { return m_WorkAreaManager; }
    // The active work area, referenced; null when there is none.
    CtqComPtr<IUnknown> GetActiveWorkArea();
    CvxwWorkArea* GetActiveWorkAreaObject();

    // ---- offline data: the task's manager, made by Init and released with the task
    CvxwOfflineDataManager* GetOfflineDataManager() { return m_OfflineDataManager; }

    // ---- the host's server site (IvxServerSite, and the host's confirmations), counted; null
    // until the host hands one in
    void SetServerSite(IUnknown* site);
    // The site's interface, referenced; E_NOINTERFACE with null when there is no site or it does
    // not answer the interface.
    HRESULT QueryServerSite(REFIID iid, void** out);

    // ---- errors (Task/Model/TaskError.cpp)
    // Records the error in the task's error state after the active style had its say on the
    // texts; message and caption come back as they were set (the style's when it rewrote them).
    void ReportError(const GUID* source, HRESULT code, uint32_t kind, tq::wstring& message, uint64_t detail,
                     tq::wstring& caption, uint32_t captionKind, bool force);
    // ReportError with the message of a resource id; the kind is always 5.
    void ReportErrorWithResource(const GUID* source, HRESULT code, uint32_t kind, UINT messageId, uint64_t detail,
                                 tq::wstring& caption, uint32_t captionKind, bool force);
    // Task interface slot 68: the error state's copy.
    HRESULT GetCurrentErrorState(ULONG* phase, GUID* errorId, HRESULT* code, vxwMsgInfo* message);
    // Reports the 40-byte message record through ReportError (force set) and stores the texts
    // that were set back into it: the message, and from a cbSize of 40 on the caption. Fields past
    // the record's cbSize are neither read (0 and none) nor written; E_POINTER for no record.
    HRESULT ReportMsgInfo(const GUID* source, HRESULT code, vxwMsgInfo* record);
    // Task interface slot 67: a task error described by an execution status record (the layout
    // of the message record), through the ReportMsgInfo above. S_OK.
    HRESULT ReportMsgInfo(const GUID* errorId, HRESULT code, vxwExecutionStatusInfo* info);

    // ---- logged events
    // Task interface slot 185: with no block the event goes into the task's logged-event queue
    // (numbered from the process-wide counter) and the queue's answer is returned; with a block
    // it becomes the block's latest logged event in the block's execution status record, which
    // passes it back here with no block when it differs from the stored one. S_OK.
    HRESULT PushLoggedEvent(IUnknown* block, IUnknown* loggedEvent);
    CvxwLoggedEventQueue* GetLoggedEventQueue() { return m_LoggedEventQueue; }

    // ---- undo
    bool StartActionTransaction(const tq::wstring& name);
    void EndActionTransaction(bool markModified);
    CtqActionStack* GetCurrentActionStack();
    tq::wstring GetUndoDescription();
    tq::wstring GetRedoDescription();
    bool IsInUndoRedo() const { return m_InUndoRedo.load(std::memory_order_acquire); }
    // Whether an undo transaction (a command's or an action transaction) is open.
    bool IsTransactionOpen()
    {
        CtqSingleLock lock(m_TransactionLock);
        return !m_TransactionStack.empty() || m_ActionTransaction.load();
    }
    // ---- invalid-data users (Task/Model/InvalidDataUsers.cpp): elements whose input data changed,
    // re-evaluated by DoValidateForApply. All run on the thread that owns the task lock; nothing
    // is recorded during undo and redo.
    // Records one element (by its identity, once); null is ignored.
    void AddInvalidDataUser(IUnknown* element);
    // Every consumer of the data, of its converted data and of its grouped data, recorded.
    void AddInvalidDataConsumers(CvxwEData* data);
    // Records the consumers of the list's data (with filter only those for which the data is no
    // longer available) and, unless defer, re-evaluates every recorded user.
    void RefreshInvalidDataUsers(const std::vector<CtqComPtr<CvxwEData>>& list, bool filter, bool defer);
    // Records the elements and, unless defer, re-evaluates recorded users pass by pass until none
    // is left, at most kMaxReevaluationPasses passes (what is left then is reported and dropped).
    // Elements that are not blocks are skipped. Each block is applied through the modifier (an
    // IvxwBlockModifier; the framework's modifier that changes nothing when null); a framework
    // modifier that cannot be made is thrown as its code before anything is recorded.
    void UpdateInvalidDataUsers(const std::set<CtqComPtr<IUnknown>, vxwComPtrLess>& elements, bool defer,
                                IUnknown* modifier = nullptr);
    static constexpr uint32_t kMaxReevaluationPasses = 64;
    // Set while UpdateInvalidDataUsers re-evaluates.
    bool m_ReevaluatingInvalidDataUsers = false;
    // The undoable accumulate-data edit (Task/Model/TaskDataActions.cpp): DoSetLoopAccumulator
    // under the task lock; 0x80040101 when the lock cannot be had.
    HRESULT SetAccumulateData(CvxwEData* data, CvxwEData* domain, CvxwEData* range);
    CvxwActionStack* GetUndoStack() { return m_UndoStack; }

    // ---- editing blocks (Task/Model/TaskEditing.cpp)
    // Inserts a new block of a registered block type, given by its type index (when typeIndex is
    // not null) or its type GUID, after *predecessor (null: first) or, without predecessor, after
    // the current block; made current when asked. True when the block was inserted; the new block
    // is handed back referenced through block when given. A failure is reported and nothing is
    // added. The creation context and result are the creation job's.
    bool DoInsertBlock(const uint32_t* typeIndex, const GUID* type, ItqStream* stream, ULONG_PTR context,
                       CvxwEBlock* const* predecessor, bool makeCurrent, CvxwEBlock** block, HRESULT* result);
    // Puts the block into the active block list after predecessor (null: first) and tells its
    // output data; records no undo action.
    void AddBlock(CvxwEBlock* block, CvxwEBlock* predecessor, bool reAdd);
    // False when the block is already current, else true (a block not in the active list changes
    // nothing).
    bool InternalMakeCurrentBlock(CvxwEBlock* block);
    // The active work area's current block (read under the work-area manager's lock), referenced;
    // null when there is none.
    CtqComPtr<CvxwEBlock> CurrentBlock();
    // Takes the block out of the active block list and tells it and its output data; records no
    // undo action.
    void RemoveBlock(CvxwEBlock* block);
    // The undoable block edits: delete (null: the current block; false without one), remove
    // every block, and move after predecessor (null: first). A move onto the block itself records
    // nothing and answers true; a predecessor outside the active list is refused.
    bool DoDeleteBlock(CvxwEBlock* block);
    void DoRemoveAllBlocks();
    bool DoMoveBlock(CvxwEBlock* block, CvxwEBlock* predecessor);
    // Their undo records and bodies.
    struct AddRemoveBlockInfo;
    struct AddRemoveAllBlocksInfo;
    struct MoveBlockInfo;
    void ActionAddRemoveBlock(AddRemoveBlockInfo& info);
    void ActionAddRemoveAllBlocks(AddRemoveAllBlocksInfo& info);
    void ActionMoveBlock(MoveBlockInfo& info);

    // ---- editing blocklets (Task/Model/TaskBlocklets.cpp)
    // Inserts a blocklet of a registered type into the owner block, or, without one, a new host
    // block with it; one undo entry. True when inserted; the blocklet is handed back referenced.
    // Reports a failed insertion of a block or blocklet and hands its code to the caller; without
    // a code the failure was an unexpected exception.
    void ReportInsertFailure(const HRESULT* code, HRESULT* result);
    bool DoInsertBlocklet(const uint32_t* typeIndex, const GUID* type, ULONG_PTR context, CvxwEBlock* owner,
                          CvxwEBlock* const* predecessor, bool makeCurrent, CvxwEBlocklet** blocklet, HRESULT* result);
    // Null: the current block's current blocklet; false when there is none.
    bool DoDeleteBlocklet(CvxwEBlocklet* blocklet);
    // Makes the blocklet's owner (the block without a blocklet) current and the blocklet its
    // current one; nothing when both already are.
    void SetCurrentBlocklet(CvxwEBlock* block, CvxwEBlocklet* blocklet);
    struct AddRemoveBlockletInfo;
    void ActionAddRemoveBlocklet(AddRemoveBlockletInfo& info);
    // The add-or-remove action of a blocklet, not done, described by the resource text.
    CtqAction* MakeAddRemoveBlockletAction(CvxwEBlocklet* blocklet, bool addNext, bool makeCurrent, UINT description);

    // ---- external-input data with undo (Task/Model/TaskLoops.cpp)
    // A new external input of the data type (or its first registered data subclass) named name
    // (displayName when not empty), made from source when given (then not listed); one undo
    // action. 0x80004005 for GUID_NULL or a type that is no data type; the new data's interface
    // is handed back referenced through out.
    HRESULT DoCreateExternalInputData(const GUID& type, const tq::wstring& name, const tq::wstring& displayName,
                                      IUnknown* source, IvxwEData** out);
    // Takes the data out of the external inputs (undoable). 0.
    HRESULT DoDeleteExternalInputData(CvxwEData* data);
    // Replaces the external input by a new one of the type with its names; the pair is looked up
    // through LookupDataCache until the transaction closes. False (the old one listed again, at
    // the end) when no new input could be made.
    bool DoReplaceExternalInputData(CvxwEData* old, const GUID& type, IvxwEData** out);
    struct ActionCreateDeleteExternalInputInfo;
    struct ActionReplaceExternalInputInfo;
    void ActionCreateDeleteExternalInput(ActionCreateDeleteExternalInputInfo& info);
    void ActionReplaceExternalInput(ActionReplaceExternalInputInfo& info);
    // The edit of the external inputs through the task interface: begun by entering the task lock
    // (no time limit) and keeping it, with the calling thread recorded; 0x80040101 when the lock
    // cannot be had or the thread has an edit open already. The end synchronises the inputs' view
    // data, marks the first block for execution as asked and leaves the lock; only the thread that
    // began the edit may end it: 0x80040101 from any other, or without an edit, and nothing changes.
    HRESULT BeginEditExternalInputs();
    HRESULT EndEditExternalInputs(bool synchronise, bool markForExecution);
    // Runs body inside an edit of the external inputs: the calling thread's open one, or one begun
    // before and ended after it. The edit's failure to begin is returned, else body's result.
    HRESULT InExternalInputEdit(const std::function<HRESULT()>& body);
    // The logical thread of the open edit; 0 without one (under m_LockGuard).
    uint32_t m_ExternalInputEditThread = 0;
    // Applies the value stored under the name to every external input of that display name under
    // the view-data write lock, entering the task lock when the calling thread does not hold it;
    // without a stored value the inputs' values are reset when asked.
    void ApplyInputValue(const tq::wstring& name, bool resetWhenMissing);
    // The stored input values by external-input name, under m_ExternalInputLock.
    std::map<tq::wstring, CtqVariant> m_InputValues;
    // The data lookup cache of a block modification (slot 99): the block, its data count and the
    // data that answers it; empty otherwise. Under m_LockGuard.
    void SetDataLookupCache(IUnknown* container, uint32_t count, IUnknown* data);
    IUnknown* m_DataCacheContainer = nullptr;
    uint32_t m_DataCacheCount = 0;
    CtqComPtr<IUnknown> m_DataCacheData;
    // The data that the block being inserted finds for its data count (index); no writer yet, an
    // empty list leaves the lookup to the replacement map.
    std::vector<CtqComPtr<CvxwEData>> m_InsertionDataList;

    // ---- loops with undo (Task/Model/TaskLoopControllers.cpp)
    // Makes the controller (null: none) the block's loop controller: the controller first moved to
    // its side of the block's loop range, then the range extended block by block toward it, one
    // undo action per block. Refused (false, nothing recorded) for the block as its own controller
    // and for a controller whose own controller chain holds the block, since a circle of
    // controllers would make every walk over the loops endless. A block that has the controller
    // already keeps it (true, nothing recorded).
    bool DoSetLoopController(CvxwEBlock* block, CvxwEBlock* controller);
    // The blocks from first to last (list order; last null: first alone) given the controller in
    // one transaction; refused as a whole, nothing recorded, when the controller's chain holds one
    // of them. False when refused.
    bool DoSetLoopControllerRange(CvxwEBlock* controller, CvxwEBlock* first, CvxwEBlock* last);
    // Makes the controller loop the block through the block's controller chain: nothing when the
    // controller is in the chain already; else the chain's block below the first controller that
    // is in the controller's own chain, or its outermost block, gets the controller.
    void LoopThroughChain(CvxwEBlock* block, CvxwEBlock* controller);
    // Binds the parameter to the looping source (null: none), the controller looping its owner.
    void DoSetLoopingParameter(CvxwEBlock* controller, IUnknown* source, CvxwEProgrammaticParameter* parameter);
    // The data accumulates over domain and range, its creator looping their creators.
    void DoSetLoopAccumulator(CvxwEData* data, CvxwEData* domain, CvxwEData* range);
    struct ActionSetLoopControllerInfo;
    struct ActionSetLoopingParameterInfo;
    struct ActionSetLoopAccumulatorInfo;
    void ActionSetLoopController(ActionSetLoopControllerInfo& info);
    void ActionSetLoopingParameter(ActionSetLoopingParameterInfo& info);
    void ActionSetLoopAccumulator(ActionSetLoopAccumulatorInfo& info);
    // Task interface slot 28: the insertion under the task lock (250 ms); 0x80040101 when the lock
    // cannot be had, S_FALSE when nothing was inserted.
    HRESULT InsertBlock(const GUID* type, ULONG_PTR context, IvxwEBlock* predecessor, int makeCurrent,
                        IvxwEBlock** block);
    // The block DoInsertBlock is making, from its creation to the end of the insertion; no
    // reference.
    CvxwEBlock* m_BlockBeingInserted = nullptr;
    // Set when a block was marked to wait for execution (task interface slot 54).
    std::atomic<bool> m_BlockAwaitsExecution{false};

    // ---- settings
    void DoSetDescription(IvxwTaskElement* element, const tq::wstring& text, bool useUserRename);
    HRESULT SetDescription(IvxwTaskElement* element, BSTR text);
    void ActionSetDescription(ActionSetDescriptionInfo& info);
    // (Task/Model/TaskSettings.cpp) The view-toolbar setting (0 or 1) with undo; each change is
    // told to the host's view-toolbar site.
    void DoSetViewToolbar(uint32_t setting);
    struct ActionSetViewToolbarInfo {
        uint8_t setting = 0;
    };
    void ActionSetViewToolbar(ActionSetViewToolbarInfo& info);
    // (Task/Model/TaskXmlExport.cpp) The project's XML export: the frame, then the active style's
    // part, the external inputs, the tools and the work areas, appended to out. The caller holds
    // the task lock.
    void WriteProjectXml(tq::wstring& out);
    // The views' apply protocol (Task/Model/ApplyHelper.cpp).
    CvxwApplyHelper m_ApplyHelper{this};

    // ---- data
    // The external input of that id (through the aliases of the task's general table when none
    // has it), referenced; null when none.
    CtqComPtr<IUnknown> FindExternalInputById(REFGUID id);
    // External inputs are kept in order under the external-input lock, each object once; removal
    // goes by the id it was added under.
    void AddExternalInput(REFGUID id, IUnknown* data);
    void RemoveExternalInput(REFGUID id);
    // The external inputs that are framework data, in order, referenced.
    std::vector<CtqComPtr<CvxwEData>> GetExternalInputs();
    // Whether the task holds the data as an external input.
    bool IsExternalInputData(IUnknown* data);

    // ---- what blocks ask about their data
    // The data that replaces the given one for that block (the map of replaced data), referenced;
    // null when none. Pairs are entered as data are replaced or groups removed.
    CtqComPtr<IUnknown> LookupDataCache(IUnknown* block, IUnknown* data);
    void AddDataCache(IUnknown* oldData, IUnknown* replacement);
    // The running data index over the external inputs in order, each input with its converted
    // and grouped data depth first: the index of a data (-1, reported, when no input holds it) and
    // the data at an index (null past the end).
    int32_t GetExternalInputIndex(IUnknown* data);
    CtqComPtr<IUnknown> GetExternalInputFromIndex(int32_t index);
    // The data of that id in the work areas (the active one first), then in the offline data
    // manager, then among the external inputs; referenced, null when none.
    CtqComPtr<IUnknown> FindDataById(REFGUID id);
    // The block's data of the type (GUID_NULL or null: any), hidden ones and grouped members
    // included, as IvxwEData interfaces in a COM task allocator array (null and 0 when none).
    // E_INVALIDARG for an object that is no block (Task/Model/TaskInterfaceData.cpp).
    HRESULT GetBlockOutputs(const GUID* type, IUnknown* block, IvxwEData*** array, ULONG* count);
    // Raised and lowered around the making of block views.
    std::atomic<uint32_t> m_ViewsCreationCount{0};

    // ---- what the task interface answers (its slots come with the interface)
    HRESULT SetModified();
    // The site also learns a view to show (its identifier and value; none: a zeroed GUID and 0).
    HRESULT NotifyHostChanged(DWORD flags, const GUID* view = nullptr, DWORD viewValue = 0);
    HRESULT IsLoading() const { return m_Loading ? S_OK : S_FALSE; }
    HRESULT IsStreaming() const { return m_Persisting ? S_OK : S_FALSE; }
    int32_t IsNotPersisting() const { return m_Persisting ? 0 : 1; }
    HRESULT ResetErrorState() { return ClearErrorState(0, &GUID_NULL, 0); }
    HRESULT ClearErrorState(uint32_t phase, const GUID* errorId, uint32_t code);
    bool IsModified() const { return m_Modified.load(std::memory_order_acquire); }

    // ---- persistence (Task/Model/TaskPersistence.cpp); the caller holds the task lock
    // Writes the task over the stream under the name: into a memory stream first, which replaces
    // the stream's content only when the whole task was written.
    HRESULT Save(ItqStream* stream, const tq::wstring& name, uint8_t saveFlag, uint32_t flags);
    HRESULT DoSave(CvxwOutStream& out);
    // Any failure leaves the empty task of the active style.
    HRESULT DoLoad(CvxwInStream& in, bool adoptName);
    HRESULT ReloadFromBlob(ILockBytes* lockBytes);
    HRESULT WriteDependencyInfo(CvxwOutStream& out, bool inlineList);
    // 1 when the dependency chunk is absent.
    HRESULT ReadAndValidateDependencyInfo(CvxwInStream& in, bool inlineList, bool validate);
    void CollectInUseInfo(CvxwInUseInfoList& list);
    HRESULT WriteExternalInputs(CvxwOutStream& out);
    // 1 when the chunk is absent.
    HRESULT ReadExternalInputs(CvxwInStream& in);
    void InvalidateBlocksAfterLoad();
    // What the components that are not the task's write and read; the shared default unless a
    // task was given its own (not owned).
    CvxwTaskPersistenceParts& GetPersistenceParts();
    void SetPersistenceParts(CvxwTaskPersistenceParts* parts) { m_PersistenceParts = parts; }
    // The host-notification batch: host-change flags raised meanwhile reach the host once, when
    // the outermost batch ends.
    void BeginHostBatch();
    void EndHostBatch();
    CvxwTaskPersistenceParts* m_PersistenceParts = nullptr;
    // ---- the active style's activation (Task/Model/TaskStyle.cpp)
    HRESULT DoSetActiveStyle(const GUID& type, bool keepContents);
    tq::wstring m_DocumentName;
    std::atomic<bool> m_Loaded{false};
    // The text state's text (its flag is m_InTextState), stored with the task.
    tq::wstring m_StateText;
    // Packages the task uses beyond its elements' types.
    std::set<GUID> m_InUsePackages;

    // ---- hints
    void SendUpdateHint(CvxwUpdateHint* hint);
    void DispatchUpdateHint(CvxwUpdateHint* hint);
    void AddChangedElement(IUnknown* element);
    void AddChangedElement2(IUnknown* element);
    // Task interface slot 168: a hint carrying the notice GUID, the text and the two objects,
    // queued (queued != 0) or dispatched at once. S_OK.
    HRESULT SendCustomHint(const GUID& notice, BSTR text, IUnknown* object1, IUnknown* object2, int32_t queued);
    // A listener of every hint the task delivers: it joins the work-area manager's hub.
    void AddHintListener(IvxwHintListener* listener);
    void RemoveHintListener(IvxwHintListener* listener);

    // The latest host-change notifications that left the task (0x800 added; at most
    // kvxwKeptHostNotifications), in order: each went to the server site's change notification when
    // the task had a site.
    std::vector<DWORD> HostNotifications();
    // The task's identity record: a copy whose name and path the caller frees (vxwClearTQIM);
    // and the record replaced by a copy of the given one.
    void GetTQIM(TQIM& record);
    void SetTQIM(const TQIM& record);
    // The holds of the task's users: the counter, the held owner (released when the count returns
    // to zero) and its cookie, under m_HoldLock.
    Bramble::CtqCS m_HoldLock;
    uint32_t m_HoldCount = 0;
    CtqComPtr<IUnknown> m_HoldOwner;
    uint64_t m_HoldCookie = 0;
    // Kept for callers; the task does not read it.
    std::atomic<bool> m_CallerFlag{false};

    // ---- what the element containers ask (Task/Model/TaskServices.cpp)
    // The data that answer the record, in its search order (active work area or external inputs
    // first), appended to results.
    void FindData(const vxwDataQuery& query, std::vector<CtqComPtr<CvxwEData>>& results);
    // The same with the default record (size 96, recurse and the field at 36 set) for null.
    void FindData(std::vector<CtqComPtr<CvxwEData>>& results, const vxwDataQuery* query);
    // A new external input of the type under the task lock; null when the type is not a data type.
    CtqComPtr<CvxwEData> DoCreateExternalInputData(const GUID& type, const tq::wstring& name);
    // A new data of the same type holding a copy, made by writing the data to a memory stream and
    // reading it back; null when no copy results.
    CtqComPtr<CvxwEData> CopyElementViaStream(CvxwEData* data);
    // False while a save that was started with its save flag runs.
    bool IsNotSavingCopy() const;
    void AddTaskGuid(const GUID& guid);
    bool HasTaskGuid(const GUID& guid);
    // The stored context value and S_OK while the context count is positive; else 0 and S_FALSE.
    HRESULT GetContextValue(ULONG* value);
    // True when the standalone application holds the task in a context on the thread of the task's
    // host window; false without the application, a site or a window.
    bool BelongsToStandaloneApp();
    // The thread of the server site's window; 0 without a site or a window.
    uint32_t GetHostWindowThread();

    // ---- drag and drop (Task/Model/TaskDragDrop.cpp)
    // Drags of a block the receiver may copy, of a data item or group, of a 20-byte caller record.
    // 1 when refused (a drag of the task runs, or the task is busy); else 0, whatever the person
    // chose; the effect the drag ended with goes to *effect when given.
    HRESULT DragBlock(CvxwEBlock* block, DWORD* effect = nullptr);
    HRESULT DragData(IUnknown* data, DWORD* effect = nullptr);
    HRESULT DragRecord(const BYTE* record, DWORD* effect = nullptr);
    // The drag of a block the receiver may move: taken out of this task (undoable) when it was
    // moved to another one. 0x80040101 when the task lock cannot be had before the drag.
    virtual HRESULT DragBlock2(CvxwEBlock* block, DWORD* effect = nullptr);
    // A drop onto the task: offline data first, then blocks (FinishDragDropDrop2). The drop of
    // blocks copies or moves the dragged block after target (null: first), in loopController's
    // loop when one is given. In-out effect; 0 out unless the source must delete its block.
    // 0 when dropped, 1 when the object carries no block of this process, 0x80040101 without
    // the lock, E_FAIL when the drop failed.
    HRESULT FinishDragDropDrop(IUnknown* dataObject, CvxwEBlock* target, DWORD* effect);
    HRESULT FinishDragDropDrop2(IUnknown* dataObject, CvxwEBlock* loopController, CvxwEBlock* target, DWORD* effect);
    // ---- IDropSource: Escape cancels, releasing both buttons drops
    STDMETHOD(QueryContinueDrag)(BOOL escapePressed, DWORD keyState) override;
    STDMETHOD(GiveFeedback)(DWORD effect) override;
    // Set while one of the task's drags runs; a second one is refused meanwhile.
    std::atomic<bool> m_Dragging{false};

    // ---- the clipboard (Task/Model/TaskClipboard.cpp)
    // A new global-memory stream holding the element as the clipboard carries it (stream header,
    // this task's GUID, the element's type GUID, the element), written with the flags (0x12 for a
    // block, 0x02 for a blocklet); handed back with one reference. Stream failures throw.
    void WriteBlockClipboardStream(CtqComPtr<CtqMemoryStream>& stream, CvxwEBase* element, DWORD flags = 0x12);
    // The same layout, without the memory stream, into a caller's stream. Failures throw.
    void WriteClipboardElement(ItqStream* stream, CvxwEBase* element, DWORD flags);
    // Task interface slot 166: the block in the clipboard's layout (flags 0x12) into the stream,
    // written while the task holds the block's execution lock; the caller owns the task lock.
    // S_OK, or the failure of the write.
    HRESULT WriteBlockForClipboard(CvxwEBlock* block, ItqStream* stream);
    // Put the block (null: the current block) or the current block's current blocklet on the
    // clipboard in the active style's block format. The stream is written before the clipboard is
    // opened, so a failing write leaves the clipboard as it was; it is closed on every path. True
    // when the clipboard was filled.
    bool DoCopyBlock(CvxwEBlock* block);
    // The active style's block format; 0 without a style.
    UINT GetBlockClipboardFormat();
    bool DoCopyBlocklet();
    // Inserts the clipboard's block after *predecessor (null: first; no predecessor: after the
    // current block, or first without one), made current, as one undoable insertion. True when
    // the clipboard held readable data in the block format, whether or not it was inserted. The
    // clipboard keeps its block.
    bool DoPaste(CvxwEBlock* const* predecessor);
    // A new temporary data item of the data's type with its contents, made through a memory
    // stream; null (and a trace) when no copy results.
    CtqComPtr<IvxwEData> GetTempCopyOfData(IUnknown* data);

    // ---- small services (Task/Model/TaskServices.cpp)
    // The active work area's block list, not referenced; null without one.
    CvxwBlockList* GetCurrentBlockList();
    // The active style's type; GUID_NULL without a style.
    void GetActiveStyleID(GUID* id);
    // False while a run or a command keeps the task busy (unless changes are allowed while it
    // executes) or, with checkBusy, while it is in the text state.
    bool IsIdle(bool checkBusy);
    // The task's state flags: 1, or 0x104 in the text state.
    uint32_t GetStateFlags() const { return m_InTextState.load(std::memory_order_acquire) ? 0x104u : 1u; }
    // Set and cleared by the text-state operations.
    std::atomic<bool> m_InTextState{false};
    // The site's view-toolbar interface, referenced; null without a site or when it refuses.
    HRESULT QueryServerSite(IUnknown** out);
    // A tool of the type (given by its type index when typeIndex is not null) through the task's
    // tool manager, shown and announced as the options ask; true with the tool referenced in
    // *tool, else false with null.
    using ToolOptions = vxwToolCreateOptions;
    bool CreateTool(const uint32_t* typeIndex, const GUID* type, const ToolOptions& options, IUnknown** tool);
    // Tells every data watcher the run state (their second operation), in subscription order, on
    // a copy of the list taken under its lock.
    void NotifyRunObservers(uint32_t state);
    void ClearPendingTexts();
    // The watchers' records {item, item, watcher}, each referenced, under m_SubscriptionLock.
    struct DataWatcherRecord {
        CtqComPtr<IUnknown> item;
        CtqComPtr<IUnknown> item2;
        CtqComPtr<IUnknown> watcher;
    };
    Bramble::CtqCS m_SubscriptionLock;
    std::vector<DataWatcherRecord> m_DataWatchers;
    Bramble::CtqCS m_PendingTextLock;
    std::vector<tq::wstring> m_PendingTexts;
    // Guards m_StateText with the text-state change, and m_ActiveModifyWizard.
    Bramble::CtqCS m_StateTextLock;
    // The host's modify wizard while it runs (one reference).
    CtqComPtr<IUnknown> m_ActiveModifyWizard;
    // The data items an insertion with the work-area check was given, for the time of the call.
    std::vector<CtqComPtr<IUnknown>> m_WorkAreaCheckItems;
    // The feature set (32-bit identifiers) under its own lock.
    void AddFeatures(const uint32_t* ids, uint32_t count);
    void RemoveFeatures(const uint32_t* ids, uint32_t count);
    bool HasFeature(uint32_t id);

    // ---- the framework's user options (Task/Model/TaskUserOptions.cpp)
    // Registers them with the plug-in manager's option registry once the task has a server site
    // and an active style; once per task. A failed option creation is thrown as its code.
    void RegisterUserOptions();
    std::atomic<bool> m_UserOptionsRegistered{false};

    // ---- the task's commands (Task/Commands/TaskCommandTable.cpp): the class-wide execute and
    // state tables with the chain to the active style, built by the library's start-up table
    static void InitCommandTables();
    static void DestroyCommandTables();
    // The host's command calls: the task's tables and its style first, then the active work
    // area's session manager, held with a reference for the call. A code a handler throws is
    // reported and answered; it ends the search as 0 does.
    STDMETHOD(Execute)(vxwCommandKey key) override;
    STDMETHOD(UpdateState)(vxCommandState* state) override;
    STDMETHOD(QueryCommand)(vxwCommandKey key, uint32_t* flags) override;
    STDMETHOD(QueryCommandInfo)(vxwCommandKey key, uint32_t flags, uint32_t* previous) override;
    STDMETHOD(RouteCommandRequest)(void* argument) override;
    STDMETHOD(RouteKeyState)(vxwCommandKey* key) override;
    // The items: the task's builder (the menu then registers the user options), then the session
    // manager's.
    STDMETHOD(MenuAddItems)(uint32_t flags, IUnknown* sink) override;
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown* sink) override;
    STDMETHOD(ToolbarAddItems)(uint32_t flags, IUnknown* sink) override;
    HRESULT ExecuteHandler(vxwCommandKey key) override { return ExecuteFromTable(key); }
    HRESULT StateHandler(vxCommandState* state) override { return UpdateStateFromTable(state); }
    HRESULT CommandRequestHandler(void* argument) override { return ForwardCommandRequest(argument); }
    HRESULT KeyStateHandler(vxwCommandKey* key) override { return TranslateKeyState(key); }
    HRESULT MenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter) override
    {
        return BuildMenu(flags, sink, counter);
    }
    HRESULT PopupMenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter) override
    {
        return BuildPopupMenu(flags, sink, counter);
    }
    HRESULT ToolbarBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter) override
    {
        return BuildToolbar(flags, sink, counter);
    }
    HRESULT ExecuteFromTable(vxwCommandKey key);
    HRESULT UpdateStateFromTable(vxCommandState* state);
    HRESULT ForwardCommandRequest(void* argument);
    HRESULT TranslateKeyState(vxwCommandKey* key);
    HRESULT BuildMenu(uint32_t flags, IUnknown* sink, uint32_t* counter);
    HRESULT BuildPopupMenu(uint32_t flags, IUnknown* sink, uint32_t* counter);
    HRESULT BuildToolbar(uint32_t flags, IUnknown* sink, uint32_t* counter);
    // The per-task flags of the task's commands, filled from the execute table on the first query.
    CvxCommandFlags m_CommandFlags;
    // The icon of the run command by the feature set and the run configuration.
    uint32_t GetRunCommandBitmap();
    // Raised around the block views' own undo and around a redo: the views' reports of changes
    // then leave their pending-changes mark alone.
    std::atomic<uint32_t> m_ViewUndoCounter{0};
    // Set by the run-from-block commands: the next run applies the changes with the default apply
    // semantics instead of asking the style, and clears it.
    std::atomic<bool> m_DefaultApply{false};

    // Editing (Task/Commands/TaskEditCommands.cpp).
    void OnInsertBlock(uint32_t id);
    void OnInsertBlocklet(uint32_t id);
    void OnDeleteBlock();
    void OnDeleteAllBlocks();
    void OnDeleteBlocklet();
    void OnCutBlock();
    void OnCutBlocklet();
    void OnCopyBlock();
    void OnCopyBlocklet();
    void OnPasteAfter();
    void OnPasteBefore();
    void OnUndo();
    void OnRedo();
    void OnApply();
    void OnViewToolbar();
    void OnUpdateEnableIfIdleRanged(vxCommandStateHolder* holder, uint32_t id);
    void OnUpdateEnableIfIdle(vxCommandStateHolder* holder);
    void OnUpdateBlockCommand(vxCommandStateHolder* holder);
    void OnUpdateBlockletCommand(vxCommandStateHolder* holder);
    void OnUpdateDeleteAllBlocks(vxCommandStateHolder* holder);
    void OnUpdatePasteAfter(vxCommandStateHolder* holder);
    void OnUpdatePasteBefore(vxCommandStateHolder* holder);
    void OnUpdateUndo(vxCommandStateHolder* holder);
    void OnUpdateRedo(vxCommandStateHolder* holder);
    void OnUpdateApply(vxCommandStateHolder* holder);
    void OnUpdateViewToolbar(vxCommandStateHolder* holder);
    // Runs and playback (Task/Commands/TaskRunCommands.cpp).
    void OnRun();
    void OnRunOnce();
    void OnRunByConfiguration();
    void OnStartSingleRun();
    void OnStartContinuousRun();
    void OnStartConfiguredRun();
    void OnStop();
    void OnStopRun();
    void OnRunCurrentBlock();
    void OnPlaybackPrevious();
    void OnPlaybackResume();
    void OnPlaybackNext();
    void OnPlaybackRate(uint32_t id);
    void OnAnimateExecution();
    void OnViewUpdateMode0();
    void OnViewUpdateMode1();
    void OnViewUpdateMode2();
    void OnViewUpdateModeToggle();
    void OnActivateWorkArea(uint32_t id);
    void OnUpdateRun(vxCommandStateHolder* holder);
    void OnUpdateRunOnce(vxCommandStateHolder* holder);
    void OnUpdateRunByConfiguration(vxCommandStateHolder* holder);
    void OnUpdateWhenNotExecuting(vxCommandStateHolder* holder);
    void OnUpdateWhenExecuting(vxCommandStateHolder* holder);
    void OnUpdateStop(vxCommandStateHolder* holder);
    void OnUpdateRunCurrentBlock(vxCommandStateHolder* holder);
    void OnUpdatePlayback(vxCommandStateHolder* holder);
    void OnUpdatePlaybackRate(vxCommandStateHolder* holder, uint32_t id);
    void OnUpdateAnimateExecution(vxCommandStateHolder* holder);
    void OnUpdateViewUpdateMode0(vxCommandStateHolder* holder);
    void OnUpdateViewUpdateMode1(vxCommandStateHolder* holder);
    void OnUpdateViewUpdateMode2(vxCommandStateHolder* holder);
    void OnUpdateViewUpdateModeToggle(vxCommandStateHolder* holder);
    void OnUpdateActivateWorkArea(vxCommandStateHolder* holder, uint32_t id);
    // Tools, the project, the layout and debugging (Task/Commands/TaskToolCommands.cpp); code
    // generation (Task/Commands/TaskCodeGenCommand.cpp).
    void OnViewTool(uint32_t id);
    void OnActivateTool(uint32_t id);
    void OnCommitTask();
    void OnRevertTask();
    void OnRefresh();
    void OnSaveLayoutAsDefault();
    void OnRestoreDefaultLayout();
    void OnResetLayout();
    void OnNetManager();
    void vxwImpRunEventTracer();
    void OnTraceBlockStages();
    void OnTraceBlockDependencies();
    void OnTraceRunnableBlocks();
    void OnResetClusterIterations();
    void OnDumpUILayout();
    void OnClearUndoHistory();
    void OnEmptyCommand();
    void OnGenerateCode(uint32_t id);
    void OnUpdateCommitTask(vxCommandStateHolder* holder);
    void OnUpdateRevertTask(vxCommandStateHolder* holder);
    void OnUpdateTraceBlockStages(vxCommandStateHolder* holder);
    void OnUpdateTraceBlockDependencies(vxCommandStateHolder* holder);
    void OnUpdateGenerateCode(vxCommandStateHolder* holder, uint32_t id);
    // The managers' look-ups of tools and session items; null until one registers.
    void SetItemLookup(IvxwTaskItemLookup* lookup);
    CtqComPtr<IvxwTaskItemLookup> GetItemLookup();
    std::atomic<bool> m_SavingWithFlag{false};
    int32_t m_ContextCount = 0;
    ULONG m_ContextValue = 0;

    // ---- members
    // Replaced and compared under the transaction lock: other threads send hints meanwhile.
    CtqComPtr<CvxwUpdateHint> m_BatchedHint;
    GUID m_TaskGuid = GUID_NULL;
    std::atomic<bool> m_Persisting{false};
    std::atomic<bool> m_Loading{false};
    std::atomic<bool> m_Modified{false};
    // An update owed to the host once the style's create-new wizard has ended.
    std::atomic<bool> m_PendingUpdate{false};
    std::atomic<bool> m_InUndoRedo{false};
    Bramble::CtqCS m_ChangedElementLock;
    bool m_ClearUndoHistory = false;
    bool m_AllowModificationWhileExecuting = true;
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> m_InvalidDataUsers;
    // Guards the current action stack while a transaction ends and the transaction stack and the
    // pending queue while a hint is queued.
    Bramble::CtqCS m_TransactionLock;
    CvxwActionStack* m_UndoStack = nullptr;
    CtqActionStack* m_CurrentActionStack = nullptr;
    Bramble::CtqCS m_LockGuard;
    HANDLE m_LockEvent = nullptr;
    std::atomic<uint32_t> m_CommandCounter{0};
    std::atomic<uint32_t> m_TransactionCounter{0};
    struct TransactionRecord {
        CtqAggregateAction* aggregate;
        CtqAggregateAction* parent;
        bool countsAsCommand;
        bool countsAsTransaction;
    };
    std::deque<TransactionRecord> m_TransactionStack;
    uint32_t m_CurrentCommandThread = 0;
    std::atomic<uint32_t> m_CurrentCommandCount{0};
    std::atomic<bool> m_ActionTransaction{false};
    std::map<CvxwEBlock*, uint32_t> m_TransactionLockedBlocks;
    CvxwWorkAreaManager* m_WorkAreaManager = nullptr;
    // Referenced (a CTQComObject); released after its Cleanup when the task goes.
    CvxwOfflineDataManager* m_OfflineDataManager = nullptr;
    // The task's two symbol tables, made with the task: the first for its temporary data, the
    // second (mirrored) the general one that holds the external inputs.
    CvxwSymbolTable* m_SymbolTable = nullptr;
    CvxwSymbolTable* m_SymbolTable2 = nullptr;
    // Made by Init between the two tables and kept by every Init; deleted with the task once both
    // tables are emptied (they reach it while they are).
    CvxwChangedDataList* m_ChangedDataList = nullptr;
    // The external inputs in order (room for 10), each referenced, under their own lock; beside
    // them outside objects kept as external inputs under the id they were added with (found by it,
    // passed over by the running data index).
    Bramble::CtqCS m_ExternalInputLock;
    std::vector<CtqComPtr<CvxwEData>> m_ExternalInputs;
    std::vector<std::pair<GUID, CtqComPtr<IUnknown>>> m_OutsideInputs;
    std::set<uint32_t> m_InModifyEnterThreads;
    std::map<IUnknown*, CtqComPtr<IUnknown>> m_ReplacementDataMap;
    CvxwTaskError* m_ErrorState = nullptr;
    // Made with the task (capacity 1024) and deleted with it.
    CvxwLoggedEventQueue* m_LoggedEventQueue = nullptr;
    Bramble::CtqCS m_DeliveryLock;
    std::deque<CtqComPtr<CvxwUpdateHint>> m_DeliveryQueue;
    uint32_t m_Dispatching = 0;
    std::deque<CtqComPtr<CvxwUpdateHint>> m_PendingHints;
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> m_ChangedDataElements;
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> m_ChangedElements;
    // The COM identities of the entries of the two sets, so that a large transaction finds an
    // element it already lists without comparing it with every entry. The entries keep them alive.
    std::set<IUnknown*> m_ChangedDataIdentities;
    std::set<IUnknown*> m_ChangedElementIdentities;
    uint32_t m_HostBatchDepth = 0;
    uint32_t m_HostBatchFlags = 0;
    std::atomic<uint32_t> m_PendingHostChangeFlags{0};

    // The view-data lock's state, all under m_ViewDataGuard.
    Bramble::CtqCS m_ViewDataGuard;
    uint8_t m_ViewDataWriteLocked = 0;
    // The operating-system thread id of the writer (not the logical one).
    uint32_t m_ViewDataWriteLockedId = 0;
    int32_t m_ViewDataWriteNesting = 0;
    int32_t m_ViewDataReaderCount = 0;
    struct ViewDataWaiter {
        HANDLE event;
        uint32_t threadId;
    };
    std::deque<ViewDataWaiter> m_ViewDataWaitingWriters;
    std::deque<HANDLE> m_ViewDataWaitingReaders;
    Bramble::CtqCS m_StyleLock;
    // Referenced; released with the task.
    CvxwEStyle* m_ActiveStyle = nullptr;
    // 1 until the user option says otherwise.
    bool m_RunProjectOnLoad = true;
    uint32_t m_ApplyNestingCount = 0;
    uint32_t m_ViewToolbarSetting = 1;
    // Referenced through m_AppPersonality.
    CtqComPtr<IUnknown> m_AppPersonality;
    CvxwEAppPersonality* m_AppPersonalityObject = nullptr;
    // Embedded: the task-level tools, for the task's whole life.
    CvxwToolManager m_ToolManager{this};
    // Made by the first Init, bound and emptied by every Init; referenced for the task's whole
    // life, unbound by the cleanup and by the drop of the last reference.
    CvxwCommandManager* m_CommandManager = nullptr;

private:
    // The registry reads and re-keys the identity member under its own lock.
    friend class CvxwTaskManager;
    static const IID kSelfIid;
    static HRESULT AnswerSelf(void* self, REFIID iid, void** out, DWORD_PTR);
    static void AddUniqueElement(std::set<CtqComPtr<IUnknown>, vxwComPtrLess>& set, std::set<IUnknown*>& identities,
                                 IUnknown* element);
    CtqComPtr<CvxwUpdateHint> FlushChangedElements(std::set<CtqComPtr<IUnknown>, vxwComPtrLess>& set, bool data);
    // The wait of DoModifyEnter: for the lock event, with waitForEngine also for the active
    // engine's event in the same wait. True when the lock was obtained.
    bool WaitForModifyLock(DWORD timeout, bool waitForEngine, bool waitFlag);

    Bramble::CtqCS m_RegisteredObjectLock;
    std::vector<CtqComPtr<IUnknown>> m_RegisteredObjects;
    // The execution events the task made, held until its teardown detaches them: a plug-in may
    // keep one past the task.
    Bramble::CtqCS m_ExecutionEventLock;
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> m_ExecutionEvents;
    void DetachExecutionEvents();
    Bramble::CtqCS m_HostLock;
    // A record for inspection only, so a long-lived task keeps just the latest.
    static constexpr size_t kvxwKeptHostNotifications = 256;
    std::deque<DWORD> m_HostNotifications;
    // Built empty with its size field; filled by the task manager, freed with the task.
    TQIM m_TQIM{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
    CtqComPtr<IUnknown> m_ServerSite;
    Bramble::CtqCS m_ServicesLock;
    Bramble::CtqCS m_FeatureLock;
    std::set<uint32_t> m_Features;
    std::set<GUID> m_TaskGuids;
    CtqComPtr<IvxwTaskItemLookup> m_ItemLookup;
};

// Copies the pending queue for delivery, keeping only the first hint that reports changed
// user-defined steps.
VXW_INTERNAL void CopyPendingHints(std::deque<CtqComPtr<CvxwUpdateHint>>& destination,
                                   const std::deque<CtqComPtr<CvxwUpdateHint>>& pending);
