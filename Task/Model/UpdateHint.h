// The change-notification record: whoever changes a task fills one, marking which kinds of change
// happened together with the objects and values that belong to them, and hands it to the task,
// which queues or delivers it (Task/Model/Task.h). One record may carry any number of kinds.
//
// Here are the kinds the plug-in registry, the print manager, the task's lock and commands, its
// error state and the element containers raise: registry and preference notices, element types,
// printer settings, changed elements and data, added and removed data, the custom notice,
// progress, status text, element messages, the error state and the transaction marks. The record's
// interface chain for plug-ins and views comes with the task interface.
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

class VXW_INTERNAL CvxwUpdateHint : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IUnknown {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwUpdateHint)
        TQ_INTERFACE_ENTRY(IUnknown)
    TQ_END_INTERFACE_MAP()

    CvxwUpdateHint();
    virtual ~CvxwUpdateHint();
    CvxwUpdateHint(const CvxwUpdateHint&) = delete;
    CvxwUpdateHint& operator=(const CvxwUpdateHint&) = delete;

    void FinalRelease() {}

    // The registry notice: the name into a new BSTR and the GUID, each only when its out pointer
    // is not null; S_OK when the notice's GUID is not GUID_NULL, else S_FALSE.
    HRESULT GetRegistryNotice(BSTR* name, GUID* id) const;
    // S_OK when the record announces that every user preference was reset, else S_FALSE.
    HRESULT IsPreferencesReset() const { return m_PreferencesReset ? S_OK : S_FALSE; }
    // S_OK when the record announces new printer settings (margins, printer or its device mode),
    // after which views lay their pages out again; else S_FALSE.
    HRESULT IsPrintSettingsChange() const { return m_PrintSettingsChanged ? S_OK : S_FALSE; }
    HRESULT IsTransactionStart() const { return m_TransactionStart ? S_OK : S_FALSE; }
    HRESULT IsTransactionEnd() const { return m_TransactionEnd ? S_OK : S_FALSE; }
    HRESULT IsUserStepsChanged() const { return m_UserStepsChanged ? S_OK : S_FALSE; }
    // The custom notice; S_OK when its GUID is not GUID_NULL. Null out pointers are skipped.
    HRESULT GetCustomNotice(GUID* id, BSTR* text, IUnknown** object1, IUnknown** object2) const;
    // The first changed element (the smallest interface pointer) with a reference; marks the set
    // as asked even when it is empty.
    HRESULT GetFirstChangedElement(IvxwBase** element);
    HRESULT GetFirstChangedDataElement(IvxwBase** element);

    // Producers' setters. Each marks the record changed.
    // The element's plug-in base interface joins m_ChangedElements; the record concerns every
    // work area when the element belongs to one.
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
    // Progress in percent; a progress record is also a busy record.
    void SetProgress(uint32_t percent);
    void SetStatusText(const tq::wstring& text);
    void SetCustomNotice(const GUID& id, const tq::wstring& text, IUnknown* object1, IUnknown* object2);
    // An offline data group whose data changed.
    void SetChangedDataGroup(IUnknown* group);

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
    // The offline data group whose data changed.
    CtqComPtr<IUnknown> m_ChangedDataGroup;

    // A changed user preference: its name and its group.
    tq::wstring m_RegistryNoticeName;
    GUID m_RegistryNoticeId = GUID_NULL;
    // Every user preference was reset.
    bool m_PreferencesReset = false;
    // The set of element types changed (a user-defined step was added, changed or removed):
    // palettes and insert menus are rebuilt.
    bool m_ElementTypesChanged = false;
    bool m_UserStepsChanged = false;
    // The print manager's settings changed in one of its dialogs.
    bool m_PrintSettingsChanged = false;

    // The error state of the task changed; the fields of the state after the change.
    bool m_ErrorStateChanged = false;
    GUID m_ErrorId = GUID_NULL;
    uint32_t m_ErrorCode = 0;
    vxwMsgInfo m_ErrorMessage;

    // The task's logged-event queue changed (an event added, the queue cleared, its capacity).
    bool m_LoggedEventsChanged = false;

    // A block's or tool's own message.
    CtqComPtr<IUnknown> m_MessageSource;
    vxwMsgInfo m_Message;
    uintptr_t m_MessageData = 0;
    CtqComPtr<IUnknown> m_ClearedMessageSource;

    bool m_BusyChanged = false;
    bool m_ProgressChanged = false;
    uint32_t m_Progress = 0;

    std::vector<CtqComPtr<IUnknown>> m_AddedData;
    std::vector<CtqComPtr<IUnknown>> m_RemovedData;
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> m_InUseData;
    // Blocks whose inputs or input slots changed.
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> m_ChangedBlocks;

    std::set<CtqComPtr<IvxwBase>, vxwComPtrLess> m_ChangedElements;
    bool m_ChangedElementsAsked = false;
    std::set<CtqComPtr<IvxwBase>, vxwComPtrLess> m_ChangedDataElements;
    bool m_ChangedDataElementsAsked = false;

    bool m_StatusTextChanged = false;
    tq::wstring m_StatusText;

    GUID m_CustomNoticeId = GUID_NULL;
    tq::wstring m_CustomNoticeText;
    CtqComPtr<IUnknown> m_CustomNoticeObject1;
    CtqComPtr<IUnknown> m_CustomNoticeObject2;

    bool m_TransactionStart = false;
    bool m_TransactionEnd = false;

    // Offline data groups that joined or left the task's list, and the log a read-in logged
    // group is announced with.
    CtqComPtr<IUnknown> m_AddedOfflineGroup;
    CtqComPtr<IUnknown> m_RemovedOfflineGroup;
    CtqComPtr<IvxwLoggedDataGroup> m_LogReference;
    // The playback speed changed, and its new value.
    bool m_PlaybackSpeedChanged = false;
    double m_PlaybackSpeed = 1.0;
    // A work area's active log changed from m_OldActiveLog to m_NewActiveLog (either may be null).
    bool m_ActiveLogChanged = false;
    CtqComPtr<IUnknown> m_OldActiveLog;
    CtqComPtr<IUnknown> m_NewActiveLog;
    // Concerns the work area whose log changed, not every work area.
    void SetActiveLogChange(IUnknown* oldLog, IUnknown* newLog)
    {
        m_Changed = true;
        m_ForAllWorkAreas = false;
        m_ActiveLogChanged = true;
        m_OldActiveLog = oldLog;
        m_NewActiveLog = newLog;
    }

private:
    void InsertElement(std::set<CtqComPtr<IvxwBase>, vxwComPtrLess>& set, IUnknown* element);
    void AddData(std::vector<CtqComPtr<IUnknown>>& list, IUnknown* data, bool keepScope);
};

// A new, empty record with one reference; a failed creation throws its HRESULT.
VXW_INTERNAL CtqComPtr<CTQComObject<CvxwUpdateHint>> vxwCreateUpdateHint();

// Empties a message record in place: frees both texts, kind and context 0, severity 1; the size
// field stays.
VXW_INTERNAL void vxwClearMsgInfo(vxwMsgInfo* record);

// Sends the record to every loaded task. A record without m_Changed is dropped.
VXW_INTERNAL void vxwBroadcastUpdateHint(CvxwUpdateHint* hint);

// Who receives broadcasts until the task manager delivers them to the tasks. The receiver is
// called on the broadcasting thread, without any framework lock held.
using vxwUpdateHintReceiver = void (*)(CvxwUpdateHint* hint, void* context);
VXW_INTERNAL void vxwAddUpdateHintReceiver(vxwUpdateHintReceiver receiver, void* context);
VXW_INTERNAL void vxwRemoveUpdateHintReceiver(vxwUpdateHintReceiver receiver, void* context);
