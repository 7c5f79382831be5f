// Offline data groups: copies of data that no longer belong to the live task. A snapshot group
// keeps the values the task's data had at one moment; a logged group keeps values recorded during
// runs and plays them back. The task's offline data manager creates, lists, saves and destroys
// them; each group owns its data, their symbol table, a name and two descriptive texts.
//
// A copy taken from live data remembers the identity of the data it was copied from (its source
// id); a copy that belongs to a data group hangs under its parent copy and is not itself in the
// group's list.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <Task/Data/DataList.h>
#include <vxProvider/vxItemUISimple.h>

class CvxwEData;
class CvxwEBlock;
class CvxwInStream;
class CvxwOutStream;
class CvxwInUseInfoList;
class CvxwOfflineDataManager;
class CvxwSymbolTable;
class CvxwTask;
class CvxwUpdateHint;
class CvxwWorkArea;
class IvxwBlockEngine;

// Whether no block consumes the data: a converted data or a view copy counts with the consumers of
// the data it was made from, any other with its own and its members'. The groups play, walk and
// time only such data; the others belong to the engine's clusters.
VXW_INTERNAL bool vxwIsUnconsumedOfflineData(CvxwEData* data);

// The explorer shows a group as an item: its pop-up menu and commands come from the contributors of
// the task's style, tools and sessions, then from the item base.
class VXW_INTERNAL CvxwOfflineDataGroup : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                          public IvxwOfflineDataGroup,
                                          public CvxItemUISimple {
public:
    // The framework group behind an interface pointer (asked through a query of the framework's
    // own, never by casting it), referenced; null for any other object.
    static CtqComPtr<CvxwOfflineDataGroup> FromUnknown(IUnknown* object) noexcept;

    // The interfaces of the group and of the item base share one IUnknown, the object template's.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override = 0;
    STDMETHOD_(ULONG, AddRef)() override = 0;
    STDMETHOD_(ULONG, Release)() override = 0;

    CvxwOfflineDataGroup();
    virtual ~CvxwOfflineDataGroup();
    CvxwOfflineDataGroup(const CvxwOfflineDataGroup&) = delete;
    CvxwOfflineDataGroup& operator=(const CvxwOfflineDataGroup&) = delete;

    // The last release runs Cleanup and leaves the valid-object registry by its protocol.
    ULONG InternalRelease() noexcept;

    // ---- IvxwOfflineDataGroup
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(GetID)(GUID* id) override;
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(GetFullDescription)(BSTR* text) override;
    STDMETHOD(GetDescription)(BSTR* text) override;
    STDMETHOD(GetCreationDetails)(BSTR* text) override;
    STDMETHOD(GetIcons)(HICON* small, HICON* large) override;
    STDMETHOD(SetName)(BSTR name) override;
    STDMETHOD(SetDescription)(BSTR text) override;
    STDMETHOD(SetCreationDetails)(BSTR text) override;
    STDMETHOD(EnumData)(const vxwDataQuery* query, IvxwEnumData** data) override;
    STDMETHOD(RemoveData)(IvxwEData* data) override;
    STDMETHOD(AddData)(IvxwEData* source, IvxwEData* dataGroup, LONG copyMembers, IvxwEData** copy) override;
    STDMETHOD(GetInitialName)(BSTR* name) override;
    STDMETHOD(SetInitialName)(BSTR name) override;
    STDMETHOD(IsUsedBy)(IUnknown* consumer) override;
    STDMETHOD(Reserved19)() override { return S_FALSE; }
    STDMETHOD(IsDeleted)() override;
    STDMETHOD(Cleanup)() override;
    STDMETHOD(Notify22)() override { return S_OK; }
    STDMETHOD(Notify23)() override { return S_OK; }
    STDMETHOD(Notify24)() override { return S_OK; }
    STDMETHOD(ExecutionStopped)() override { return S_OK; }
    STDMETHOD(PreExecute)(ULONG flags) override;
    STDMETHOD(ExecutePass)(ULONG flags) override;

    // ---- the explorer item: the contributors collected for the last pop-up menu add their items
    // first and are offered its commands first; what none handles goes to the item base.
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown* sink) override;
    STDMETHOD(Execute)(vxwCommandKey key) override;

    // ---- the class's own operations, reached only inside the framework
    virtual HRESULT Write(CvxwOutStream& out);
    virtual HRESULT PostLoad(ULONG pass, ItqStream* stream, ULONG flags);
    virtual HRESULT Read(CvxwInStream& in);
    virtual HRESULT AddInUseInfos(CvxwInUseInfoList* list);
    virtual bool AdvancePlayback(IvxwBlockEngine* engine, uint32_t mode);
    // The memory hook of the group's data: a snapshot trims them (true); others do nothing.
    virtual bool HandleMemoryCheck();
    // A snapshot asks its manager to check the memory of every other group.
    virtual void RequestMemoryCheck();
    // Whether a data added to the group gets the source's values at once.
    virtual bool CopiesValues() = 0;
    virtual HRESULT DoGetIcons(HICON* small, HICON* large) = 0;
    virtual bool IsLogged() const { return false; }

    // Called once by the manager right after creation: the valid-object registry, the manager,
    // the name when not empty (else the creation time stays), the initial name and the group's own
    // symbol table.
    void Init(CvxwOfflineDataManager* manager, const tq::wstring& name, const tq::wstring& creationDetails);
    tq::wstring GetName();
    // Without the lock: for data that show their group's name while the group is locked.
    tq::wstring GetNameUnlocked() const { return m_Name; }
    // The copy of the live data in the group (its data-group parent's copy first), made when
    // missing; null when no copy can be made.
    CvxwEData* GetOrAddCopy(CvxwEData* live);
    // The group's data whose source id is the id (a list item, or a grouped member depth first);
    // null when none. No reference.
    CvxwEData* FindDataBySourceId(const GUID& id);
    // Adds a copy of the source; the copy (no reference), null when it could not be made.
    CvxwEData* DoAddData(CvxwEData* source, CvxwEData* dataGroup, bool copyMembers);
    // 0 (S_OK) when a data of the group has a consumer in the work area (anywhere when null),
    // else S_FALSE.
    HRESULT IsConsumed(CvxwWorkArea* workArea);
    // Every consumer of each data, recursively, recorded with the task as an invalid-data user.
    void MarkConsumersInvalid();
    void NotifyDataAdded(CvxwUpdateHint* hint, bool keepScope);
    void NotifyDataRemoved(CvxwUpdateHint* hint, bool keepScope);
    // Completes the current iteration of every data that nobody consumes.
    void CompleteDataIteration(uint32_t mode);
    // Each data marked deleted or undeleted (the manager's undoable destroy).
    void SetIsDeleted(bool deleted);
    // The playback queries of the engine's timing, over the data that nobody consumes (the
    // position goes to every data); 0.0 stands for none.
    void SetNextPlaybackPosition(double position);
    bool DidUserSetPlaybackPosition();
    double GetMinNextIterationTime();
    double GetMaxPrevIterationTime();
    double GetMaxPlaybackTime();
    bool IsOutOfData();
    // S_OK when the group's state flag is set, else S_FALSE. A page made active drops an active
    // log so marked.
    HRESULT IsFlagged() const { return m_Flagged ? S_OK : S_FALSE; }
    // The group's identity (its IUnknown), null before Init.
    IUnknown* GetIdentity() const { return m_Identity; }
    // A copy of the data list, referenced.
    vxwDataList CopyDataList();
    CvxwOfflineDataManager* GetManager() const { return m_Manager; }
    CvxwTask* GetTaskObject() const;
    CvxwSymbolTable* GetSymbolTable() const { return m_SymbolTable; }
    const GUID& GetId() const { return m_Id; }

    // The record of the undoable removal of one data.
    struct ActionAddRemoveOfflineDataInfo {
        CtqComPtr<CvxwEData> m_Data;
        CtqComPtr<CvxwEData> m_NextData;
        bool m_Add = false;
        bool m_InList = false;
    };
    void ActionAddRemoveOfflineData(ActionAddRemoveOfflineDataInfo& info);

    // Re-entrant on one thread: the playback queries call each other under it.
    Bramble::CtqCS m_Lock;
    CvxwOfflineDataManager* m_Manager = nullptr;
    GUID m_Id = GUID_NULL;
    vxwDataList m_DataList;
    tq::wstring m_Name;
    tq::wstring m_Description;
    tq::wstring m_CreationDetails;
    tq::wstring m_InitialName;
    bool m_IsDeleted = false;
    uint8_t m_Flagged = 0;
    CvxwSymbolTable* m_SymbolTable = nullptr;
    std::vector<CtqComPtr<IUnknown>> m_PopupContributors;

protected:
    static const IID kSelfIid;
    static HRESULT AnswerSelf(void* self, REFIID iid, void** out, DWORD_PTR);
    // Hints that name the group as the one whose data changed, for every work area.
    void SendChangedHint();
    // The two icons (16 and 32 pixels) of the framework's icon resource, loaded once per process
    // when the resource module has them; E_FAIL and null handles while it does not.
    static HRESULT LoadGroupIcons(int32_t id, HICON* small, HICON* large);
    bool m_Registered = false;
    bool m_CleanedUp = false;
    IUnknown* m_Identity = nullptr;
};

class VXW_INTERNAL CvxwSnapshotDataGroup : public CvxwOfflineDataGroup, public IvxwSnapshotDataGroup {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwSnapshotDataGroup)
        TQ_INTERFACE_ENTRY(IvxwSnapshotDataGroup)
        TQ_INTERFACE_ENTRY(IvxwOfflineDataGroup)
        TQ_INTERFACE_ENTRY_FUNC(kSelfIid, 0, AnswerSelf)
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(UpdateValues)(LONG addNew, LONG removeMissing, LONG matchByName) override;
    STDMETHOD(Reserved4)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved5)() override { return E_NOTIMPL; }

    bool HandleMemoryCheck() override;
    void RequestMemoryCheck() override;
    bool CopiesValues() override { return true; }
    HRESULT DoGetIcons(HICON* small, HICON* large) override;
};

class VXW_INTERNAL CvxwLoggedDataGroup : public CvxwOfflineDataGroup,
                                         public IvxwLoggedDataGroup,
                                         public IvxwPendingLog {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwLoggedDataGroup)
        TQ_INTERFACE_ENTRY(IvxwLoggedDataGroup)
        TQ_INTERFACE_ENTRY(IvxwOfflineDataGroup)
        TQ_INTERFACE_ENTRY(IvxwPendingLog)
        TQ_INTERFACE_ENTRY_FUNC(kSelfIid, 0, AnswerSelf)
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(CreateData)(const GUID* type, BSTR name, IvxwData* parent, IvxwData** data) override;
    STDMETHOD(GetMinDataValue)(double* value) override;
    STDMETHOD(GetMaxDataValue)(double* value) override;
    // The least or the greatest logged value of the items; 0.0 for none.
    double LoggedValueBound(bool greatest);
    STDMETHOD(SetActive)(LONG active) override;
    STDMETHOD(IsActive)() override;
    STDMETHOD(IsStored)() override;
    STDMETHOD(SetLogParameterFlag)(LONG flag) override;
    STDMETHOD(SetLogParameterValue)(double value) override;
    STDMETHOD(GetLogParameterValue)(double* value) override;

    // IvxwPendingLog: the work area finds the copies it records into.
    using CvxwOfflineDataGroup::FindDataBySourceId;
    STDMETHOD(FindDataBySourceId)(const GUID* id, IUnknown** data) override;

    HRESULT Write(CvxwOutStream& out) override;
    HRESULT Read(CvxwInStream& in) override;
    bool AdvancePlayback(IvxwBlockEngine* engine, uint32_t mode) override;
    bool CopiesValues() override { return false; }
    HRESULT DoGetIcons(HICON* small, HICON* large) override;
    bool IsLogged() const override { return true; }
    // The log flag the manager's undoable destroy hands over: the active state (SetActive).
    HRESULT SetLogFlag(bool flag) { return SetActive(flag ? 1 : 0); }

    // The log state is set on the task's thread and read by the work area and the engine on
    // theirs.
    std::atomic<double> m_LogParameterValue{0.0};
    std::atomic<bool> m_Active{false};
    std::atomic<bool> m_Stored{false};
    std::atomic<bool> m_LogParameterFlag{false};
};
