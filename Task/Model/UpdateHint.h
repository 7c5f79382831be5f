// The change-notification record: whoever changes a task fills one, marking which kinds of change
// happened together with the objects and values that belong to them, and hands it to the task,
// which queues or delivers it (Task/Model/Task.h). One record may carry any number of kinds.
//
// Receivers read it through IvxwUpdateHint9 (PluginInterface/vxwUpdateHintInterfaces.h); producers
// fill the members directly or through the setters. Every element the record names it holds by
// reference: a queued record may outlive the action that held its block.
//
// The broadcast to every loaded task comes with the task manager. Until then the broadcast hands
// the record to the receivers registered below, in the order they were added.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include <tqcom/tqcom.h>
#include <tq/wstring.h>
#include <PluginInterface/vxwElementInterfaces.h>
#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <PluginInterface/vxwUpdateHintInterfaces.h>
#include <Task/Model/TaskElement.h>
#include <Utility/vxwRecords.h>

// Whether two interface pointers denote the same object: both null is true, one null is false,
// else their IUnknown identities are compared (a refused query counts as different).
VXW_INTERNAL bool tqIsSameComObject(IUnknown* first, IUnknown* second);

// Orders owning pointers by the interface pointer they hold.
struct vxwComPtrLess {
    template <class T>
    bool operator()(const CtqComPtr<T>& a, const CtqComPtr<T>& b) const noexcept
    {
        return std::less<T*>()(a.p, b.p);
    }
};

class VXW_INTERNAL CvxwUpdateHint : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwUpdateHint9 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwUpdateHint)
        TQ_INTERFACE_ENTRY(IvxwUpdateHint)
        TQ_INTERFACE_ENTRY(IvxwUpdateHint2)
        TQ_INTERFACE_ENTRY(IvxwUpdateHint3)
        TQ_INTERFACE_ENTRY(IvxwUpdateHint4)
        TQ_INTERFACE_ENTRY(IvxwUpdateHint5)
        TQ_INTERFACE_ENTRY(IvxwUpdateHint6)
        TQ_INTERFACE_ENTRY(IvxwUpdateHint7)
        TQ_INTERFACE_ENTRY(IvxwUpdateHint8)
        TQ_INTERFACE_ENTRY(IvxwUpdateHint9)
    TQ_END_INTERFACE_MAP()

    CvxwUpdateHint();
    CvxwUpdateHint(const CvxwUpdateHint&) = delete;
    CvxwUpdateHint& operator=(const CvxwUpdateHint&) = delete;

    void FinalRelease() {}

    // ---- IvxwUpdateHint, in table order
    STDMETHOD(GetExecuteRequest)(DWORD* reasons, IUnknown** source) override;
    STDMETHOD(GetExecutionNotice)(DWORD* second, DWORD* first, IUnknown** source) override;
    STDMETHOD(GetExecutionState)(DWORD* reasons, IUnknown** source, IvxwEBlock*** blocks, DWORD* count) override;
    STDMETHOD(GetCodeGenerationStart)(BSTR* name) override;
    STDMETHOD(IsCodeGenerationEnd)() override { return Answer(m_CodeGenerationEnded); }
    STDMETHOD(GetErrorState)(GUID* errorId, DWORD* code, vxwMsgInfo* message) override;
    STDMETHOD(GetAddedBlock)(IvxwEBlock** block, IvxwEBlock** neighbour) override;
    STDMETHOD(GetAddedBlocklet)(IvxwEBlocklet** blocklet, IvxwEBlock** block) override;
    STDMETHOD(GetRemovedBlock)(IvxwEBlock** block) override;
    STDMETHOD(GetRemovedBlocklet)(IvxwEBlocklet** blocklet, IvxwEBlock** block) override;
    STDMETHOD(GetCurrentBlock)(IvxwEBlock** block) override;
    STDMETHOD(GetCurrentBlocklet)(IvxwEBlocklet** blocklet) override;
    STDMETHOD(GetMovedBlock)(IvxwEBlock** block, IvxwEBlock** reference) override;
    STDMETHOD(GetAddedData)(IvxwEData*** data, DWORD* count) override;
    STDMETHOD(GetRemovedData)(IvxwEData*** data, DWORD* count) override;
    STDMETHOD(GetInUseDataChanges)(IvxwEData*** data, DWORD* count) override;
    STDMETHOD(GetSelectedData)(IvxwEData** data) override;
    STDMETHOD(GetHeldObject)(IUnknown** object) override;
    STDMETHOD(GetHintId)(GUID* id) override;
    STDMETHOD(GetStatusText)(BSTR* text) override;
    STDMETHOD(IsTaskReplaced)() override { return Answer(m_TaskReplaced); }
    STDMETHOD(GetBlockValueChange)(IvxwEBlock** block) override;
    // Mark the set as asked, even when it is empty; the entry first in the set's order.
    STDMETHOD(GetFirstChangedElement)(IvxwBase** element) override;
    STDMETHOD(GetFirstChangedDataElement)(IvxwBase** element) override;
    STDMETHOD(TakeViewRequest)(IvxwEBlock** block, GUID* viewId, DWORD* value) override;
    STDMETHOD(GetReorderedBlock)(IvxwEBlock** block) override;
    STDMETHOD(IsLoggedEventsChanged)() override { return Answer(m_LoggedEventsChanged); }
    STDMETHOD(GetUnsupportedPair)(IUnknown** first, IUnknown** second) override;
    STDMETHOD(GetProgress)(DWORD* percent) override;
    STDMETHOD(IsExecutingChanged)() override { return Answer(m_ExecutingChanged); }
    STDMETHOD(GetErrorMessage)(IUnknown** source, vxwMsgInfo* message, ULONG_PTR* data) override;
    STDMETHOD(GetClearedMessageSource)(IUnknown** source) override;
    STDMETHOD(TakeViewRequestFor)(IUnknown* key, IvxwEBlock** block, GUID* viewId, DWORD* value) override;
    STDMETHOD(IsStopRequested)() override { return Answer(m_StopRequested); }
    STDMETHOD(IsUnsupported)() override { return S_FALSE; }
    STDMETHOD(GetExecuting)(DWORD* executing) override;
    STDMETHOD(GetCreatedTool)(IvxwETool** tool) override;
    STDMETHOD(GetDestroyedTool)(IvxwETool** tool) override;
    STDMETHOD(IsAppPersonalityChanged)() override { return Answer(m_AppPersonalityChanged); }
    STDMETHOD(GetAddedDataGroup)(IvxwOfflineDataGroup** group) override;
    STDMETHOD(GetRemovedDataGroup)(IvxwOfflineDataGroup** group) override;
    STDMETHOD(GetChangedDataGroup)(IvxwOfflineDataGroup** group) override;
    STDMETHOD(GetActiveLogChange)(IvxwOfflineDataGroup** oldLog, IvxwOfflineDataGroup** newLog) override;
    STDMETHOD(GetAddedWorkArea)(IUnknown** workArea) override;
    STDMETHOD(GetActiveWorkAreaChange)(IUnknown** newWorkArea, IUnknown** oldWorkArea) override;
    STDMETHOD(GetRemovedWorkArea)(IUnknown** workArea) override;
    STDMETHOD(GetChangedWorkArea)(IUnknown** workArea) override;
    // S_OK when the notice's GUID is not GUID_NULL.
    STDMETHOD(GetCustomNotice)(GUID* id, BSTR* text, IUnknown** object1, IUnknown** object2) override;
    STDMETHOD(GetUnlockedBlock)(IvxwEBlock** block) override;
    // A record that is not for all work areas and has none reports it before it answers S_FALSE.
    STDMETHOD(GetWorkArea)(IUnknown** workArea) override;
    STDMETHOD(IsTransactionStart)() override { return Answer(m_TransactionStart); }
    STDMETHOD(IsTransactionEnd)() override { return Answer(m_TransactionEnd); }
    STDMETHOD(GetTransaction)(ULONG_PTR* transaction) override;
    STDMETHOD(GetRunStartReasons)(DWORD* reasons) override;
    STDMETHOD(GetRunEndReasons)(DWORD* reasons) override;
    // The name into a new BSTR and the GUID; S_OK when the GUID is not GUID_NULL.
    STDMETHOD(GetRegistryNotice)(BSTR* name, GUID* id) override;
    STDMETHOD(GetUpdatedLog)(IvxwOfflineDataGroup** log) override;
    STDMETHOD(GetDocumentNameChange)(BSTR* name) override;
    // The set of element types changed (also after every user preference was reset): palettes
    // and insert menus are rebuilt.
    STDMETHOD(IsElementTypesChanged)() override { return Answer(m_ElementTypesChanged); }
    // New page or printer settings: views lay their pages out again.
    STDMETHOD(IsPageSetupChanged)() override { return Answer(m_PageSetupChanged); }
    STDMETHOD(GetToolViewChange)(IUnknown** tool, IUnknown** view, DWORD* values) override;
    STDMETHOD(IsBusyChanged)() override { return Answer(m_BusyChanged); }
    STDMETHOD(GetStateFlags)(DWORD* flags) override;
    STDMETHOD(GetChangedElements)(IvxwBase*** elements, DWORD* count) override;
    STDMETHOD(GetChangedDataElements)(IvxwBase*** elements, DWORD* count) override;
    STDMETHOD(GetOfflineValue)(double* value) override;
    STDMETHOD(GetRunConfiguration)(vxwRunConfiguration* configuration) override;
    STDMETHOD(IsUserStepsChanged)() override { return Answer(m_UserStepsChanged); }
    STDMETHOD(IsUndone)() override { return Answer(m_Undone); }
    STDMETHOD(IsRedone)() override { return Answer(m_Redone); }

    virtual ~CvxwUpdateHint();
    HRESULT IsCommandNotice() const { return Answer(m_CommandNotice); }
    HRESULT IsRefresh() const { return Answer(m_Refresh); }

    // ---- producers' operations; each setter marks the record changed
    // The constructor's last step: every kind cleared.
    void ResetChanges();
    void SetExecutionState(DWORD reasons, IUnknown* source, IUnknown* triggerBlock);
    // The element's plug-in base interface joins m_ChangedElements. The record concerns every
    // work area once any element it lists belongs to one, so no view misses a change.
    void SetElement(IUnknown* element);
    // The same for m_ChangedDataElements.
    void SetDataElement(IUnknown* element);
    // Data added (AddChangedData) or removed (AddChangedData2): the record concerns every work
    // area when the data belongs to none, unless keepScope; an object is listed once.
    void AddChangedData(IUnknown* data, bool keepScope);
    void AddChangedData2(IUnknown* data, bool keepScope);
    // A message a block or tool stores for itself: the record is copied (caption and severity only
    // from a 40-byte record on, else no caption and severity 1).
    void SetErrorMessage(const vxwMsgInfo* message, uintptr_t data, IUnknown* source);
    // Concerns the work area whose log changed, not every work area.
    void SetActiveLogChange(IUnknown* oldLog, IUnknown* newLog);
    // Progress in percent; a progress record is also a busy record.
    void SetProgress(uint32_t percent);
    void SetStatusText(const tq::wstring& text);
    void SetCustomNotice(const GUID& id, const tq::wstring& text, IUnknown* object1, IUnknown* object2);
    // An offline data group whose data changed.
    void SetChangedDataGroup(IUnknown* group);
    // The stored work area, referenced (null when none), without the report of GetWorkArea.
    CtqComPtr<IUnknown> GetWorkAreaRef() const { return m_WorkArea; }

    // ---- common members
    // Set on every record that carries a change; a record without it is not delivered.
    bool m_Changed = false;
    // The record concerns every work area of the task, not only m_WorkArea.
    bool m_ForAllWorkAreas = false;
    // The work area the record concerns; delivery stamps the active one into a record without.
    CtqComPtr<IUnknown> m_WorkArea;
    // The undo transaction (its aggregate action) that was open when the record was queued.
    uintptr_t m_Transaction = 0;
    // Held until the record is queued for delivery.
    CtqComPtr<IUnknown> m_HeldObject;

    // ---- the kinds, in the order of their table; every element named is held by reference
    bool m_ExecuteRequested = false;
    // The engine's execute-reason bits, 0x100 added while running continuously.
    uint32_t m_ExecuteReasons = 0;
    CtqComPtr<IUnknown> m_Source;
    bool m_ExecutionNotice = false;
    uint32_t m_NoticeValue1 = 0;
    uint32_t m_NoticeValue2 = 0;
    bool m_ExecutionStateChanged = false;
    // The execute reasons of the run in progress, 0 when idle.
    uint32_t m_RunReasons = 0;
    CtqComPtr<IUnknown> m_TriggerBlock;
    bool m_ExecutingChanged = false;
    bool m_Executing = false;
    bool m_RunStarted = false;
    uint32_t m_RunStartReasons = 0;
    bool m_RunEnded = false;
    uint32_t m_RunEndReasons = 0;
    bool m_StopRequested = false;
    // The task's logged-event queue changed (an event added, the queue cleared, its capacity).
    bool m_LoggedEventsChanged = false;
    bool m_RunConfigurationChanged = false;
    vxwRunConfiguration m_RunConfiguration{};

    // The error state of the task changed; the fields of the state after the change.
    bool m_ErrorStateChanged = false;
    GUID m_ErrorId = GUID_NULL;
    uint32_t m_ErrorCode = 0;
    vxwMsgInfo m_ErrorMessage;

    // A block's or tool's own message.
    CtqComPtr<IUnknown> m_MessageSource;
    vxwMsgInfo m_Message;
    uintptr_t m_MessageData = 0;
    CtqComPtr<IUnknown> m_ClearedMessageSource;

    bool m_CodeGenerationStarted = false;
    tq::wstring m_GeneratorName;
    bool m_CodeGenerationEnded = false;
    bool m_BusyChanged = false;
    bool m_ProgressChanged = false;
    uint32_t m_Progress = 0;

    // Present when set.
    CtqComPtr<IUnknown> m_AddedBlock;
    CtqComPtr<IUnknown> m_AddedBlockNeighbour;
    bool m_BlockRemoved = false;
    CtqComPtr<IUnknown> m_RemovedBlock;
    // Present when set.
    CtqComPtr<IUnknown> m_MovedBlock;
    CtqComPtr<IUnknown> m_MovedBlockReference;
    bool m_CurrentBlockChanged = false;
    CtqComPtr<IUnknown> m_CurrentBlock;
    bool m_CurrentBlockletChanged = false;
    CtqComPtr<IUnknown> m_CurrentBlocklet;
    CtqComPtr<IUnknown> m_AddedBlocklet;
    CtqComPtr<IUnknown> m_RemovedBlocklet;
    CtqComPtr<IUnknown> m_ReorderedBlock;
    bool m_BlockUnlocked = false;
    CtqComPtr<IUnknown> m_UnlockedBlock;
    CtqComPtr<IUnknown> m_ValueBlock;
    // The requesting views container, the block, the view and a value; handed out once.
    CtqComPtr<IUnknown> m_ViewRequestKey;
    CtqComPtr<IUnknown> m_ViewRequestBlock;
    GUID m_ViewRequestId = GUID_NULL;
    uint32_t m_ViewRequestValue = 0;

    std::vector<CtqComPtr<IUnknown>> m_AddedData;
    std::vector<CtqComPtr<IUnknown>> m_RemovedData;
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> m_InUseData;
    bool m_SelectedDataChanged = false;
    CtqComPtr<IUnknown> m_SelectedData;
    // Blocks whose inputs or input slots changed.
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> m_ChangedBlocks;

    std::set<CtqComPtr<IvxwBase>, vxwComPtrLess> m_ChangedElements;
    bool m_ChangedElementsAsked = false;
    std::set<CtqComPtr<IvxwBase>, vxwComPtrLess> m_ChangedDataElements;
    bool m_ChangedDataElementsAsked = false;

    bool m_StatusTextChanged = false;
    tq::wstring m_StatusText;
    // Present when not 0.
    uint32_t m_StateFlags = 0;
    bool m_TaskReplaced = false;
    bool m_DocumentNameChanged = false;
    tq::wstring m_DocumentName;
    bool m_TransactionStart = false;
    bool m_TransactionEnd = false;
    bool m_Undone = false;
    bool m_Redone = false;
    // The views are asked to show everything again (the refresh command).
    bool m_Refresh = false;
    bool m_CommandNotice = false;
    bool m_AppPersonalityChanged = false;
    // The set of element types changed (a user-defined step was added, changed or removed, or
    // every user preference was reset).
    bool m_ElementTypesChanged = false;
    bool m_UserStepsChanged = false;
    // A changed user preference: its name and its group.
    tq::wstring m_RegistryNoticeName;
    GUID m_RegistryNoticeId = GUID_NULL;
    // The print manager's page or printer settings changed in one of its dialogs.
    bool m_PageSetupChanged = false;

    GUID m_CustomNoticeId = GUID_NULL;
    tq::wstring m_CustomNoticeText;
    CtqComPtr<IUnknown> m_CustomNoticeObject1;
    CtqComPtr<IUnknown> m_CustomNoticeObject2;

    CtqComPtr<IUnknown> m_CreatedTool;
    CtqComPtr<IUnknown> m_DestroyedTool;
    // Present when the tool is set; the five values of the tool's views.
    CtqComPtr<IUnknown> m_ToolViewTool;
    CtqComPtr<IUnknown> m_ToolViewObject;
    uint32_t m_ToolViewValues[5] = {};

    // Offline data groups that joined or left the task's list, one whose data changed, and the
    // log a read-in logged group is announced with.
    CtqComPtr<IUnknown> m_AddedDataGroup;
    CtqComPtr<IUnknown> m_RemovedDataGroup;
    CtqComPtr<IUnknown> m_ChangedDataGroup;
    CtqComPtr<IvxwLoggedDataGroup> m_UpdatedLog;
    // The playback speed (the offline data manager's double-valued setting) changed.
    bool m_OfflineValueChanged = false;
    double m_OfflineValue = 0.0;
    // A work area's active log changed from m_OldActiveLog to m_NewActiveLog (either may be null).
    bool m_ActiveLogChanged = false;
    CtqComPtr<IUnknown> m_NewActiveLog;
    CtqComPtr<IUnknown> m_OldActiveLog;

    CtqComPtr<IUnknown> m_AddedWorkArea;
    // Present when the new one is set.
    CtqComPtr<IUnknown> m_NewActiveWorkArea;
    CtqComPtr<IUnknown> m_OldActiveWorkArea;
    CtqComPtr<IUnknown> m_RemovedWorkArea;
    CtqComPtr<IUnknown> m_ChangedWorkArea;
    GUID m_HintId = GUID_NULL;

private:
    static HRESULT Answer(bool present) { return present ? S_OK : S_FALSE; }
    void InsertElement(std::set<CtqComPtr<IvxwBase>, vxwComPtrLess>& set, IUnknown* element);
    void AddData(std::vector<CtqComPtr<IUnknown>>& list, IUnknown* data, bool keepScope);
    HRESULT HandOutViewRequest(IvxwEBlock** block, GUID* viewId, DWORD* value);
};

// A new, empty record with one reference; a failed creation throws its HRESULT.
VXW_INTERNAL CtqComPtr<CTQComObject<CvxwUpdateHint>> vxwCreateUpdateHint();

// Empties a message record in place: frees both texts, kind and context 0, severity 1; the size
// field stays.
VXW_INTERNAL void vxwClearMsgInfo(vxwMsgInfo* record);

// Sends the record to every registered task, through the task manager (Task/Workspace). A record
// without m_Changed is dropped.
VXW_INTERNAL void vxwBroadcastUpdateHint(CvxwUpdateHint* hint);
