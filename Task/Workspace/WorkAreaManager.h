// The task's work areas: they are kept in order, one of them is active (the one the editor shows
// and runs), and data are found in the active one first. The manager is an explorer item of its
// own, reference-counted, which the task holds. Its core (activation, searches, forwarding,
// hint delivery) is in WorkAreaManager.cpp, the editing of its list with undo in
// WorkAreaManagerEdit.cpp, its stream and XML in WorkAreaManagerPersistence.cpp and its commands
// and items in WorkAreaManagerItems.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwWorkAreaInterfaces.h>
#include <Task/Execution/ListenerHub.h>
#include <vxProvider/vxItemUISimple.h>

class CvxwTask;
class CvxwWorkArea;
class CvxwEBlock;
class CvxwUpdateHint;
class CvxwInUseInfoList;

// The manager's interface grew once; both identities answer the one table.
TQ_INTERFACE(IvxwWorkAreaManager, IUnknown, "93781C71-9F55-4FBE-A146-7DEE3BDDD880"){};

TQ_INTERFACE(IvxwWorkAreaManager2, IvxwWorkAreaManager, "726D0919-058D-4D4A-94F6-63EFDE5C1F50")
{
    // 3: the task's IvxwTask, referenced; null without a task. S_OK.
    STDMETHOD(GetTask)(IUnknown** task) PURE;
    // 4: a new page at the end; flags nonzero mean yes. The page referenced in out (may be null).
    STDMETHOD(CreateWorkArea)(LPCWSTR name, LPCWSTR description, LONG processesLoggedData,
                              LONG pendingFirstActivation, LONG activate, IvxwWorkArea** workArea) PURE;
    STDMETHOD(RemoveWorkArea)(IUnknown* workArea) PURE;                          // 5
    // 6: either pointer may be null; the array from the COM task allocator, null for no page.
    STDMETHOD(GetWorkAreas)(IvxwWorkArea*** workAreas, ULONG* count) PURE;
    STDMETHOD(GetActiveWorkArea)(IvxwWorkArea** workArea) PURE;                  // 7
    STDMETHOD(SetActiveWorkArea)(IUnknown* workArea) PURE;                       // 8
    STDMETHOD(FindWorkArea)(REFGUID id, IvxwWorkArea** workArea) PURE;           // 9: S_FALSE and null for none
    STDMETHOD(RearrangeWorkArea)(IUnknown* workArea, IUnknown* insertBefore) PURE; // 10: null: to the end
    STDMETHOD(DuplicateWorkArea)(IUnknown* source, IvxwWorkArea** workArea) PURE;  // 11
    STDMETHOD(CreateSilentWorkArea)(LONG processesLoggedData, LONG pendingFirstActivation, LONG activate,
                                    IvxwWorkArea** workArea) PURE;               // 12
};

class VXW_INTERNAL CvxwWorkAreaManager : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                         public CvxItemUISimple,
                                         public IvxwWorkAreaManager2 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwWorkAreaManager)
        TQ_INTERFACE_ENTRY(IvxwWorkAreaManager)
        TQ_INTERFACE_ENTRY(IvxwWorkAreaManager2)
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
    TQ_END_INTERFACE_MAP()

    using Area = CtqComPtr<CTQComObject<CvxwWorkArea>>;

    CvxwWorkAreaManager() = default;
    virtual ~CvxwWorkAreaManager();
    CvxwWorkAreaManager(const CvxwWorkAreaManager&) = delete;
    CvxwWorkAreaManager& operator=(const CvxwWorkAreaManager&) = delete;

    // ---- life cycle
    // Binds the manager to the task and makes its first page (and, where the style keeps work
    // areas, the second, logged one); a manager initialised again re-initialises its active page.
    // A page that cannot be made is thrown as its code.
    void Init(CvxwTask* task);
    // The task's clean-up: every page but the first leaves the list, the first becomes active,
    // every page is emptied; clearListeners also lets the task-level listeners go.
    void Cleanup(bool first, bool clearListeners);
    // Every page emptied and released, none active (the task's end).
    void Clear();
    // Copies the list and lets the copy go: nothing else (the host asks before closing).
    void VisitWorkAreas();

    // ---- IvxwWorkAreaManager2, in table order
    STDMETHOD(GetTask)(IUnknown** task) override;
    STDMETHOD(CreateWorkArea)(LPCWSTR name, LPCWSTR description, LONG processesLoggedData,
                              LONG pendingFirstActivation, LONG activate, IvxwWorkArea** workArea) override;
    // S_OK; S_FALSE for the last page; 0x80040101 while the active page's engine runs and the page
    // is the active one, or when the task lock cannot be had (nothing changes then).
    STDMETHOD(RemoveWorkArea)(IUnknown* workArea) override;
    STDMETHOD(GetWorkAreas)(IvxwWorkArea*** workAreas, ULONG* count) override;
    STDMETHOD(GetActiveWorkArea)(IvxwWorkArea** workArea) override;
    // S_OK (also when it already is active); E_FAIL for null; E_INVALIDARG for any object that is
    // not one of this manager's listed pages; 0x80040101 when the task lock cannot be had or the
    // active page's engine runs (nothing changes then).
    STDMETHOD(SetActiveWorkArea)(IUnknown* workArea) override;
    STDMETHOD(FindWorkArea)(REFGUID id, IvxwWorkArea** workArea) override;
    // S_OK; a page not in the list, or one moved before itself, records and changes nothing.
    STDMETHOD(RearrangeWorkArea)(IUnknown* workArea, IUnknown* insertBefore) override;
    // The source's copy after it, not active; E_INVALIDARG for a source not in the list.
    STDMETHOD(DuplicateWorkArea)(IUnknown* source, IvxwWorkArea** workArea) override;
    STDMETHOD(CreateSilentWorkArea)(LONG processesLoggedData, LONG pendingFirstActivation, LONG activate,
                                    IvxwWorkArea** workArea) override;

    // ---- the framework's forms of the interface
    // CreateWorkArea for framework callers: the page itself; a failure is thrown as its code.
    Area CreateWorkArea(const tq::wstring& name, const tq::wstring& description, bool processesLoggedData,
                        bool pendingFirstActivation = false, bool activate = false);
    HRESULT SetActiveWorkArea(CvxwWorkArea* workArea);
    HRESULT SetActiveWorkArea(std::nullptr_t) { return E_FAIL; }
    // The active page, referenced; null before Init.
    Area GetActiveWorkArea();
    // The page at the index becomes active (nothing for an index past the list); when a run
    // refuses the change the person is told so in a message box.
    void ActivateWorkAreaByIndex(uint32_t index);
    // The body of activation and of its undo and redo: the caller holds the task lock; records
    // nothing. 0x80040101 (nothing changes) while the active page's engine runs.
    HRESULT DoSetActiveWorkArea(CvxwWorkArea* workArea);
    // The host learns that another page is shown (with the page's view), now or, while hints are
    // suspended, when they resume.
    void NotifyActiveWorkAreaChanged();

    // ---- searches
    size_t GetWorkAreaCount();
    Area GetWorkArea(size_t index);
    // The first page of the list, referenced; null when there is none.
    Area GetPrimaryWorkArea();
    // The first page that processes logged data, referenced; null when none does.
    Area GetLoggedDataWorkArea();
    // The active page's current block (null when none), read under the manager's lock.
    CvxwEBlock* GetActiveBlock();
    // The data of that id: in the active page first, then in the listed pages in order, then in
    // the pages already read of a read in progress; referenced, null when none.
    CtqComPtr<IUnknown> FindData(REFGUID id);
    // The first page's tool or block of that id that answers S_OK: S_OK; else null and S_FALSE.
    HRESULT FindTool(const GUID* id, IUnknown** tool);
    HRESULT FindBlock(const GUID* id, IUnknown** block);
    // True unless a listed page holds a block.
    bool IsEmpty();
    // Whether the task's active style keeps several pages (asked afresh each time).
    bool WorkAreasSupported();

    // ---- forwarding
    // The last non-zero result of the pages' own calls, or 0.
    HRESULT PostLoadFromStorage(ULONG pass, ItqStream* stream, ULONG flags);
    HRESULT PostCommitToStorage(ItqStream* stream, ULONG flags);
    // The packages, block types and in-use information of every page (the active page alone where
    // the style keeps one page).
    void GetInUseInfo(CvxwInUseInfoList& list);
    // Every page whose active log is the group takes the offline data manager's last logged
    // group (none when there is none) instead.
    void SetActiveLogs(IUnknown* group);
    // Every page's tools whose type is gone leave it; the last page's result (0 for none).
    HRESULT RefreshTools();
    // Every page's run still in progress is told to stop; returns once they have returned.
    void EndRuns();
    // Applies the active page's layout (its kept one, or the style's default) to the host frame
    // of the task (null: the manager's): with withLayout, the frame's own part through the
    // site's layout operation. Never fails: whatever goes wrong leaves the frame as it is.
    void ReadUILayout(CvxwTask* task, bool withLayout);

    // ---- update hints
    // Delivers the hint: to the task-level hub, then to the active page's hub, or, for a hint for
    // all pages, to every page's hub in order. A hint for the active page alone is not delivered
    // while that page is silent.
    void DispatchUpdateHint(CvxwUpdateHint* hint);
    // The page the user sees while writing or duplicating points the active pointer at another
    // page (null otherwise); the task drops hints meanwhile.
    Area GetSavedActiveWorkArea();
    // For the time of its life the active pointer names the page without any notification, and
    // the page the user sees is kept as the saved one; put back on every path. The task lock is
    // the caller's.
    class VXW_INTERNAL ActiveSwitch {
    public:
        ActiveSwitch(CvxwWorkAreaManager& manager, CvxwWorkArea* workArea);
        ~ActiveSwitch();
        ActiveSwitch(const ActiveSwitch&) = delete;
        ActiveSwitch& operator=(const ActiveSwitch&) = delete;

    private:
        CvxwWorkAreaManager& m_Manager;
        Area m_Previous;
        Area m_PreviousSaved;
    };
    // The task-level hub: its listeners hear of every hint the task delivers.
    CvxwListenerHub& GetListenerHub() { return m_Listeners; }
    // A listener of the task: on the task-level hub, or on the active page's hub (nothing when
    // there is no active page). Removing takes it off the task-level hub and every page's.
    void AddListener(IUnknown* listener, bool taskLevel);
    void RemoveListener(IUnknown* listener);

    // ---- the undo records of the list's changes and their bodies (WorkAreaManagerEdit.cpp)
    struct ActionCreateDestroyWorkAreaInfo {
        Area workArea;
        Area insertBefore;  // null: at the end
        uint8_t destroyed = 0;
    };
    struct ActionRearrangeWorkAreaInfo {
        Area workArea;
        Area insertBefore;  // null: at the end
    };
    struct ActionChangeWorkAreaInfo {
        Area workArea;
    };
    void ActionCreateDestroyWorkArea(ActionCreateDestroyWorkAreaInfo& info);
    void ActionRearrangeWorkArea(ActionRearrangeWorkAreaInfo& info);
    void ActionChangeWorkArea(ActionChangeWorkAreaInfo& info);
    // Both create operations: the page initialised, appended, activated when asked, recorded and
    // announced. 0x80040101 (nothing made) when activation is asked and the task lock cannot be
    // had; a page that cannot be made is thrown as its code.
    HRESULT InternalCreateWorkArea(const tq::wstring& name, const tq::wstring& description, bool processesLoggedData,
                                   bool pendingFirstActivation, bool activate, bool silent, Area* made);
    // The listed page of that object (by identity); null for any other object.
    Area ListedWorkArea(IUnknown* object);

    // ---- persistence (WorkAreaManagerPersistence.cpp)
    // The pages' part of the task's stream. With a style that keeps several pages (and without
    // the flag 0x1000) every page in its own sub-stream below "vxwWorkAreaInfo", with the count
    // and the active page's index; otherwise the active page's blocks, session items, tools and run
    // configuration flat in the task's chunk. The first failure (0x80004005 for a sub-stream that
    // cannot be made, else the page's code), so that the task's save fails; the pages are each
    // active while written, and the user's page is active again on every path.
    HRESULT Write(class CvxwOutStream& out);
    // Reads either form: the flat one into the active page (which drops its kept layout), the
    // other into the listed pages in order, new ones made and surplus ones released. Failures are
    // thrown (an HRESULT, or a stream exception for data that end early): 0x80040104 after the
    // error report for several pages under a style that keeps one; 0x80004005 for a damaged
    // count, index or missing part. A failed read leaves the pages it found, one of them active.
    HRESULT Read(class CvxwInStream& in);
    // The "<WorkAreas>" element of the task's XML export: the active page's name, then every page.
    void WriteXml(tq::wstring& out);

    // ---- commands and items (WorkAreaManagerCommands.cpp, WorkAreaManagerItems.cpp)
    // The toolbar's work-area button: the one command of the manager's own table (picking a work
    // area sends the task's selection command with the work area's index instead).
    static constexpr GUID CMDID_WorkAreaButton = {0x367BC36D, 0x0D13, 0x4F77,
                                                  {0xBA, 0x43, 0xBB, 0x97, 0xE8, 0x0F, 0xFA, 0xDA}};
    // The class-wide command table, built and destroyed by the library's start-up table.
    static void InitCommandTables();
    static void DestroyCommandTables();
    // The button's handler: nothing to do, the command counts as handled.
    void OnWorkAreaButton();
    // Fills m_CommandStates from the table (each command with its initial state) on first use.
    void BuildCommandStateMap();
    // The state the manager keeps for a command of its table (the id plays no part), S_OK; any
    // other command goes to the routers.
    STDMETHOD(QueryCommand)(vxwCommandKey key, uint32_t* state) override;
    // For a command of its table: the kept state to previous, the new one kept; S_OK. Any other
    // command goes to the routers.
    STDMETHOD(QueryCommandInfo)(vxwCommandKey key, uint32_t state, uint32_t* previous) override;
    // The table's entry whose range holds the id: its handler, S_OK; anything else S_FALSE.
    HRESULT ExecuteHandler(vxwCommandKey key) override;
    // The state table is empty: S_FALSE.
    HRESULT StateHandler(vxCommandState* state) override;
    // Not handled: S_FALSE.
    HRESULT CommandRequestHandler(void* argument) override;
    HRESULT KeyStateHandler(vxwCommandKey* key) override;
    // Only while the active style keeps several work areas, each listing the work areas in list
    // order (an item for each the style gives one, titled with its name, the work area's index as
    // the selection command's id) followed by a separator: the menu as a top-level menu holding a
    // sub-menu, the pop-up menu at its top level, the toolbar under a drop-down button titled
    // with the active work area's name. Always 1, so that the caller goes on.
    HRESULT MenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter) override;
    HRESULT PopupMenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter) override;
    HRESULT ToolbarBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter) override;

    // ---- fields, in this order (the destruction order is their reverse)
    // The pages already read while a stream is read; empty at every other time.
    std::vector<Area> m_LoadingWorkAreas;
    std::vector<Area> m_WorkAreas;
    Area m_ActiveWorkArea;
    Area m_SavedActiveWorkArea;
    CvxwTask* m_Task = nullptr;
    // Guards the two lists and the two active pointers; re-entrant for its owner.
    Bramble::CtqCS m_Lock;
    CvxwListenerHub m_Listeners;
    std::map<GUID, uint32_t> m_CommandStates;
    uint8_t m_CommandStatesBuilt = 0;

    // The ids of pages made by duplication whose first activation is still to come: theirs keeps
    // the undo history (the copy's own create among it). Under m_Lock.
    std::set<GUID> m_CopiesNotActivated;

    // ---- the state raised around calls that can throw, put back on every path
    // The task modification lock entered as a command, waiting without limit; left at the end.
    class VXW_INTERNAL TaskCommand {
    public:
        explicit TaskCommand(CvxwTask& task);
        ~TaskCommand();
        TaskCommand(const TaskCommand&) = delete;
        TaskCommand& operator=(const TaskCommand&) = delete;
        bool Held() const noexcept { return m_Held; }

    private:
        CvxwTask& m_Task;
        bool m_Held;
    };
    // The task's hints suspended: the host hears of the flags raised meanwhile once, at the end.
    class VXW_INTERNAL HintSuspension {
    public:
        explicit HintSuspension(CvxwTask& task);
        ~HintSuspension();
        HintSuspension(const HintSuspension&) = delete;
        HintSuspension& operator=(const HintSuspension&) = delete;

    private:
        CvxwTask& m_Task;
    };
    // An undo transaction, opened unless one is open; closed by Close, or at the end.
    class VXW_INTERNAL ActionTransaction {
    public:
        ActionTransaction(CvxwTask& task, const tq::wstring& name);
        ~ActionTransaction();
        ActionTransaction(const ActionTransaction&) = delete;
        ActionTransaction& operator=(const ActionTransaction&) = delete;
        void Close();

    private:
        CvxwTask& m_Task;
        bool m_Opened;
    };

private:
    // A new page object; a failure is thrown as its code.
    static Area NewWorkArea();
    std::vector<Area> CopyList();
    // The activation itself, the task lock held by the caller; records the undo action.
    HRESULT ActivateUnderTaskLock(CvxwWorkArea* workArea);
    // The one-time steps of a page's first activation, its playback position and its inputs.
    void CompleteActivation(CvxwWorkArea* workArea);
    // Whether the page's engine runs (the in-execution flag, or its run not complete).
    static bool EngineExecutingOn(CvxwWorkArea* workArea);
};
