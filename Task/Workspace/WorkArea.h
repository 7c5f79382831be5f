// A work area: one page of a project. It holds the page's ordered blocks, the symbol table of the
// data they produce, its session items and tools and the execution engine that runs them, with
// the page's identity, name, description, active log, view state and kept window layout. Its
// interface, life cycle, lookups and undoable property changes are in WorkArea.cpp, its XML
// element in WorkAreaXml.cpp, what it does around a run in WorkAreaRun.cpp and its stream and
// window layout in WorkAreaPersistence.cpp.
#pragma once

#include <atomic>

#include <Task/Execution/ListenerHub.h>

#include <cstdint>
#include <set>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>
#include <tqstream/tqstreamif.h>

#include <PluginInterface/vxwEnumData.h>
#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <PluginInterface/vxwWorkAreaInterfaces.h>
#include <Task/Data/DataList.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Execution/ExecutionEngine.h>
#include <Task/Styles/SessionManager.h>

class CvxwTask;
class CvxwToolManager;
class CvxwBlockList;
class CvxwSymbolTable;
class CvxwEBlock;
class CvxwUpdateHint;

// Told when a loop iteration or a cluster execution of the page completed. The page's tool manager
// implements it and passes it on to every tool.
TQ_INTERFACE(IvxwLoopCompleteListener, IUnknown, "E3A51C07-6B2D-4F9E-8C14-95D07A3B6E21")
{
    STDMETHOD(NotifyLoopComplete)(ULONG clusterID) PURE;
};

class CvxwEData;
class CvxwOfflineDataGroup;
class CvxwOutStream;
class CvxwPluginManager;

// The view of a page: which page view is shown and, for a tool page, the tool's create reason.
// The view {067DCDFF-0914-4C39-9D95-292C40C78BCA} is the page of the active tool of that reason.
struct vxwWorkAreaViewInfo {
    GUID ViewID;
    uint32_t CreateReason;
};
static_assert(sizeof(vxwWorkAreaViewInfo) == 20, "the view record is 20 bytes");

// The 96-byte data query of FindData; the page reads its reverse-order flag (offset 64) and its
// include-active-log flag (offset 68).
using vxwDataQueryInfo = vxwDataQuery;

// The page's interface grew twice; its three identities answer one table.
TQ_INTERFACE(IvxwWorkArea2, IvxwWorkArea, "E5AED113-88D9-436E-8EEE-24B0EFA2B6DB"){};

TQ_INTERFACE(IvxwWorkArea3, IvxwWorkArea2, "84B47A90-9AE9-459D-B52D-419BE9130ED2")
{
    // 3: the task's IvxwTask, referenced; null without a task.
    STDMETHOD(GetTask)(IUnknown** task) PURE;
    STDMETHOD(GetID)(GUID* id) PURE;                                   // 4
    STDMETHOD(GetName)(BSTR* name) PURE;                               // 5
    STDMETHOD(GetDescription)(BSTR* description) PURE;                 // 6
    // 7 to 9: undoable; S_OK in every case.
    STDMETHOD(SetName)(LPCWSTR name) PURE;
    STDMETHOD(SetDescription)(LPCWSTR description) PURE;
    STDMETHOD(SetProcessesLoggedData)(LONG flag) PURE;
    STDMETHOD(GetProcessesLoggedData)() PURE;                          // 10: S_OK or S_FALSE
    STDMETHOD(IsActive)() PURE;                                        // 11: S_OK or S_FALSE
    STDMETHOD(Activate)() PURE;                                        // 12
    // 13: first stops the run; null asks for no active log.
    STDMETHOD(SetActiveLog)(IvxwOfflineDataGroup* log) PURE;
    STDMETHOD(GetActiveLog)(IvxwOfflineDataGroup** log) PURE;          // 14: S_FALSE and null for none
    // 15: the blocks (IvxwEBlock) of the type, all for GUID_NULL, in list order; null and 0 for none.
    STDMETHOD(GetBlocks)(const GUID* type, ULONGLONG reserved, IUnknown*** blocks, ULONG* count) PURE;
    // 16: the query null gives the default record.
    STDMETHOD(FindData)(const vxwDataQueryInfo* query, IvxwEnumData** result) PURE;
    STDMETHOD(GetEmptyList)(ULONGLONG reserved1, ULONGLONG reserved2, IUnknown*** items, ULONG* count) PURE; // 17
    STDMETHOD(FindTool)(const GUID* instanceID, IUnknown** tool) PURE; // 18: S_FALSE and null for none
    STDMETHOD(FindBlock)(const GUID* id, IUnknown** block) PURE;       // 19: S_FALSE and null for none
    STDMETHOD(SetViewInfo)(const vxwWorkAreaViewInfo* info) PURE;      // 20
    // 21, 22: either pointer may be null.
    STDMETHOD(SetViewUpdateFlags)(const ULONG* viewsOff, const ULONG* skipUntilPassEnd) PURE;
    STDMETHOD(GetViewUpdateFlags)(ULONG* viewsOff, ULONG* skipUntilPassEnd) PURE;
    STDMETHOD(IsPrimary)() PURE;                                       // 23: S_OK or S_FALSE
    // 24: S_OK or S_FALSE. (Named for what it answers: the engine's boolean query of the page
    // carries the plain name.)
    STDMETHOD(HasActiveLogData)() PURE;
    STDMETHOD(GetSessionManager)(IUnknown** manager) PURE;             // 25: IvxwSessionManager
    STDMETHOD(GetUIUpdateRate)(ULONG* ms) PURE;                        // 26
    STDMETHOD(SetUIUpdateRate)(ULONG ms) PURE;                         // 27: 0 is E_INVALIDARG
    STDMETHOD(LoadUILayout)(LPCWSTR path) PURE;                        // 28
    STDMETHOD(HasCreationFlag)() PURE;                                 // 29: S_OK or S_FALSE
    STDMETHOD(GetViewInfo)(vxwWorkAreaViewInfo* info) PURE;            // 30
    virtual ~IvxwWorkArea3() {}                                        // 31
};

class VXW_INTERNAL CvxwWorkArea : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                  public IvxwEngineOwner,
                                  public IvxwWorkArea3 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwWorkArea)
        TQ_INTERFACE_ENTRY(IvxwWorkArea)
        TQ_INTERFACE_ENTRY(IvxwWorkArea2)
        TQ_INTERFACE_ENTRY(IvxwWorkArea3)
        TQ_INTERFACE_ENTRY(IvxwEngineOwner)
    TQ_END_INTERFACE_MAP()

    CvxwWorkArea() = default;
    virtual ~CvxwWorkArea();
    CvxwWorkArea(const CvxwWorkArea&) = delete;
    CvxwWorkArea& operator=(const CvxwWorkArea&) = delete;

    // ---- the page's interface (IvxwWorkArea3 and its two bases), in table order. A null out
    // pointer gives E_POINTER.
    STDMETHOD(GetTask)(IUnknown** task) override;
    STDMETHOD(GetID)(GUID* id) override;
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(GetDescription)(BSTR* description) override;
    STDMETHOD(SetName)(LPCWSTR name) override;
    STDMETHOD(SetDescription)(LPCWSTR description) override;
    STDMETHOD(SetProcessesLoggedData)(LONG flag) override;
    STDMETHOD(GetProcessesLoggedData)() override;
    // S_OK when the page is its task's active one, else S_FALSE.
    STDMETHOD(IsActive)() override;
    STDMETHOD(Activate)() override;
    STDMETHOD(SetActiveLog)(IvxwOfflineDataGroup* log) override;
    STDMETHOD(GetActiveLog)(IvxwOfflineDataGroup** log) override;
    STDMETHOD(GetBlocks)(const GUID* type, ULONGLONG reserved, IUnknown*** blocks, ULONG* count) override;
    STDMETHOD(FindData)(const vxwDataQueryInfo* query, IvxwEnumData** result) override;
    STDMETHOD(GetEmptyList)(ULONGLONG reserved1, ULONGLONG reserved2, IUnknown*** items, ULONG* count) override;
    STDMETHOD(FindTool)(const GUID* instanceID, IUnknown** tool) override;
    STDMETHOD(FindBlock)(const GUID* id, IUnknown** block) override;
    STDMETHOD(SetViewInfo)(const vxwWorkAreaViewInfo* info) override;
    STDMETHOD(SetViewUpdateFlags)(const ULONG* viewsOff, const ULONG* skipUntilPassEnd) override;
    STDMETHOD(GetViewUpdateFlags)(ULONG* viewsOff, ULONG* skipUntilPassEnd) override;
    // S_OK when the page is its task's primary one (the first, or the only possible one while the
    // task has none), else S_FALSE.
    STDMETHOD(IsPrimary)() override;
    STDMETHOD(HasActiveLogData)() override;
    STDMETHOD(GetSessionManager)(IUnknown** manager) override;
    STDMETHOD(GetUIUpdateRate)(ULONG* ms) override;
    STDMETHOD(SetUIUpdateRate)(ULONG ms) override;
    STDMETHOD(LoadUILayout)(LPCWSTR path) override;
    STDMETHOD(HasCreationFlag)() override;
    STDMETHOD(GetViewInfo)(vxwWorkAreaViewInfo* info) override;

    // ---- the undo records of the three property changes: the value each direction sets.
    struct ActionSetNameInfo {
        tq::wstring value;
    };
    struct ActionSetDescriptionInfo {
        tq::wstring value;
    };
    struct ActionSetProcessesLoggedDataInfo {
        uint8_t value = 0;
    };
    // What the actions call: the value is stored under m_Lock and the page's hint sent; neither
    // marks the name customised nor the task modified.
    void ActionSetName(ActionSetNameInfo& info);
    void ActionSetDescription(ActionSetDescriptionInfo& info);
    void ActionSetProcessesLoggedData(ActionSetProcessesLoggedDataInfo& info);
    // Sends the page's hint: changed, for every page, naming this one.
    void SendWorkAreaHint();
    // Outside m_Lock: a page that processes logged data and has no active log takes the offline
    // data manager's first logged group, its change recorded in the hint (made when null) for the
    // caller to send. True when it did.
    bool SelectFirstLoggedGroup(CtqComPtr<CTQComObject<CvxwUpdateHint>>& hint);

    // Appends the page's "<WorkArea>" element to the export's text; the caller holds the task
    // lock, which keeps the blocks as they are.
    void WriteXml(tq::wstring& out);

    // Called once right after creation: a new id, the block list and the symbol table for the
    // task, the texts, and the entry in the valid-object registry.
    HRESULT Init(CvxwTask* task, const tq::wstring& name, const tq::wstring& description, bool processesLoggedData);
    // When the manager is initialised again with this page: the active log (the first logged
    // group when the page processes logged data), no clusters, whatever part is missing made,
    // no tools, the texts where given and not customised, the view settings read again.
    void Reinitialize(const tq::wstring& name, const tq::wstring& description);
    // Empties the page: the active log, the active block, the clusters, the symbol table, the
    // block list, the session items and the tools; the listeners too when clearListeners is set.
    void Cleanup(uint32_t arg, bool clearListeners);
    void Cleanup() { Cleanup(0, true); }
    ULONG InternalRelease() noexcept;

    // The page's engine: its own execution engine, or one a test scripts in its place (the work
    // area does not own that one). Null gives the page its own engine back.
    void SetExecutionEngine(IvxwBlockEngine* engine) { m_ScriptedEngine.store(engine); }
    STDMETHOD_(IvxwBlockEngine*, GetBlockEngine)() override
    {
        IvxwBlockEngine* scripted = m_ScriptedEngine.load();
        return scripted ? scripted : m_ExecutionEngine;
    }
    // The engine the page has of its own (made by Init, destroyed with the page).
    CvxwExecutionEngine* GetExecutionEngine() { return m_ExecutionEngine; }
    // Destroys every execution cluster record (the engine rebuilds them).
    void DestroyExecutionClusters();
    // The page's session items (made by Init, owned by the page).
    CvxwSessionManager* GetSessionManager() { return m_SessionManager; }
    CtqComPtr<CTQComObject<CvxwSessionManager>> GetSessionManagerObject() { return m_SessionManager; }
    // The page's own tools (made by Init, emptied by Cleanup, deleted with the page).
    CvxwToolManager* GetToolManager() { return m_ToolManager; }

    // The block current on this page; the caller holds the task lock.
    CvxwEBlock* GetActiveBlock();
    void SetActiveBlock(CvxwEBlock* block) { m_ActiveBlock = block; }
    tq::wstring GetName();
    const GUID& GetID() const { return m_ID; }
    // The active log group (null when none), referenced.
    CtqComPtr<IvxwOfflineDataGroup> GetActiveLog();
    // Makes the group (one the task's offline data manager holds, or null) the active log and
    // records the change in the hint (in a hint of its own, sent, when none is given): the old
    // log's data as removed, the new one's as added, and the old log's data rebound to the new
    // log's. A group the manager does not hold, or the active log again, changes nothing. An idle
    // engine is re-armed to play back from its execute time. On a page that is not the task's
    // active one, the change is kept pending instead (also a null log).
    void SetActiveLog(IvxwOfflineDataGroup* group, CvxwUpdateHint* hint);
    // At activation: makes the pending log active (collecting into the hint) and clears it.
    void ApplyPendingLogChange(CvxwUpdateHint* hint);
    // The change itself, whether or not the page is active.
    void ChangeActiveLog(IvxwOfflineDataGroup* group, CvxwUpdateHint* hint);
    // The log the page records into during the current run (IvxwPendingLog), referenced; null
    // when none.
    CtqComPtr<IUnknown> GetRunCreatedLog()
    {
        CtqSingleLock lock(m_Lock);
        return m_RunCreatedLog;
    }
    void SetRunCreatedLog(IUnknown* log)
    {
        CtqComPtr<IUnknown> previous;
        CtqSingleLock lock(m_Lock);
        previous = std::move(m_RunCreatedLog);
        m_RunCreatedLog = log;
    }
    // S_OK when the page records into and plays back from logged data, else S_FALSE.
    HRESULT ProcessesLoggedData() const { return m_ProcessesLoggedData ? S_OK : S_FALSE; }
    // True when the page takes live data (it does not process logged data).
    bool AcquiresLiveData() const { return !m_ProcessesLoggedData; }
    // Appends the work area's data: its blocks' outputs, blocks in list order.
    void CollectData(std::vector<CtqComPtr<CvxwEData>>& results);
    // Appends the blocks' outputs that match the query (null: the default record), last block
    // first when it asks for reverse order, then the active log's when it asks for them; filter
    // finishes the list in the query's sub-type order.
    void CollectData(std::vector<CtqComPtr<CvxwEData>>& results, const vxwDataQueryInfo* query, bool filter);
    // The listener of completed loop iterations (the page's tool manager); null for none.
    void SetLoopCompleteListener(IvxwLoopCompleteListener* listener);
    void NotifyLoopComplete(uint32_t clusterID);
    // The number of execution clusters, and the 64-bit value of one (its number of members; 0
    // for an index without one). The caller holds the task lock.
    uint32_t GetClusterCount();
    uint64_t GetClusterValue(uint32_t cluster);

    Bramble::CtqCS m_Lock;
    GUID m_ID = GUID_NULL;
    CvxwTask* m_Task = nullptr;
    tq::wstring m_Name;
    tq::wstring m_Description;
    CvxwBlockList* m_BlockList = nullptr;
    CvxwSymbolTable* m_SymbolTable = nullptr;
    CvxwEBlock* m_ActiveBlock = nullptr;
    bool m_ProcessesLoggedData = false;
    CtqComPtr<IvxwOfflineDataGroup> m_ActiveLog;
    // An active-log change asked for while the page was not active, and the log it asked for
    // (null for none); the manager applies it when it activates the page. Under m_Lock.
    bool m_LogChangePending = false;
    CtqComPtr<IvxwOfflineDataGroup> m_PendingLog;
    // The log the run records into, set by the offline data manager when it makes one.
    CtqComPtr<IUnknown> m_RunCreatedLog;
    // The view the host is to show once the task is loaded (its 16-byte identifier and value),
    // under m_Lock; the task's read hands them to the host and clears them.
    GUID m_PendingViewId = GUID_NULL;
    uint32_t m_PendingViewValue = 0;
    // Made by the work-area manager to be set up when it is first activated.
    bool m_PendingFirstActivation = false;
    // Read from a stream; the work-area manager clears it at the next activation.
    bool m_LoadedNotActivated = false;
    // The identities of the active log and of the last-run values group as the stream has them.
    GUID m_ActiveLogID = GUID_NULL;
    GUID m_LastRunValuesID = GUID_NULL;
    // The page's view, the copy taken after loading, and the tool whose page is shown when the
    // view is a tool page. Structural state: under the task lock.
    vxwWorkAreaViewInfo m_ViewInfo{};
    vxwWorkAreaViewInfo m_SavedViewInfo{};
    GUID m_ViewToolID = GUID_NULL;
    // The user changed the name or the description: the localised default texts no longer apply.
    bool m_NameCustomised = false;
    // Resource ids of a localised default name and description; 0 for none.
    uint32_t m_NameResourceID = 0;
    uint32_t m_DescriptionResourceID = 0;
    // A silent page; the page only stores and reports it.
    bool m_CreationFlag = false;
    // Swapped by tests while the page's own run may still ask for its engine.
    std::atomic<IvxwBlockEngine*> m_ScriptedEngine{nullptr};
    CvxwExecutionEngine* m_ExecutionEngine = nullptr;
    // The execution clusters the engine builds for the page; owned here. Read and changed under
    // the task lock.
    std::vector<CvxwExecutionCluster*> m_ExecutionClusters;
    CTQComObject<CvxwSessionManager>* m_SessionManager = nullptr;
    CvxwToolManager* m_ToolManager = nullptr;
    CtqComPtr<IvxwLoopCompleteListener> m_LoopCompleteListener;
    // How the views are refreshed while a run is in progress (0: not at all, 1 or 2), and the
    // switch that turns them off. The mode is set from the user-interface thread while the run's
    // thread reads it, without a lock: a lone value, so relaxed order suffices.
    std::atomic<uint32_t> m_UpdateModeWhileRunning{1};
    bool m_ViewsDisabled = false;
    uint32_t GetViewUpdateMode() const { return m_UpdateModeWhileRunning.load(std::memory_order_relaxed); }
    // E_INVALIDARG and no change for a mode above 2.
    HRESULT SetViewUpdateMode(uint32_t mode)
    {
        if (mode > 2)
            return E_INVALIDARG;
        m_UpdateModeWhileRunning.store(mode, std::memory_order_relaxed);
        return S_OK;
    }
    // The views of this page listen here for the hints that concern it.
    CvxwListenerHub m_ListenerHub;
    // While set, hints for this page alone are not delivered (S_OK from IsSuppressingHints).
    std::atomic<bool> m_SuppressHints{false};
    HRESULT IsSuppressingHints() const { return m_SuppressHints.load() ? S_OK : S_FALSE; }

    // ---- around a run (Task/Workspace/WorkAreaRun.cpp), called by the page's engine on its
    // run's thread. The groups are told from a snapshot of m_Groups taken under m_Lock, so a
    // group may come or go meanwhile; their answers are not used.
    void NotifyGroupsExecutionStarting(uint32_t reasons);
    void NotifyGroupsPreExecuteQuery(uint32_t reasons);
    void NotifyGroupsPreExecute(uint32_t reasons);
    void NotifyGroupsExecutePass(uint32_t value);
    void NotifyGroupsExecuteComplete(uint32_t value);
    void NotifyGroupsExecutionStopped(uint32_t reasons);
    // The groups advance their logged data for the pass and the views are refreshed at most once
    // per refresh interval of the engine; false when the active log is out of data (the pass
    // cannot continue). True at once in a page that does not process logged data.
    bool UpdateGroupsForBlock(CvxwExecutionEngine* engine, uint32_t value);
    // Each group completes its data iteration; the active log alone when there are none.
    void CompleteGroupIterations(uint32_t mode);
    // Whether the active log is a log with recorded data.
    bool ActiveLogHasData();
    // The playback of the page's groups: the position passed to each; the smallest next and the
    // largest previous iteration time over them. Between runs the group set is empty: it is
    // built for the call (and, for the two queries, emptied again).
    void SetNextPlaybackPosition(double position);
    double GetMinNextIterationTime();
    double GetMaxPrevIterationTime();
    // Whether the task-level listeners hear of this page's runs: not while its hints are
    // suppressed (a silent page).
    bool TakesTaskLevelNotifications() const { return IsSuppressingHints() != S_OK; }
    // The groups that hear of runs: the active log and the page's groups of the task's offline
    // data manager, each once.
    void RebuildGroupSet();
    std::vector<CtqComPtr<CvxwOfflineDataGroup>> SnapshotGroups();

    // Under m_Lock: ordered by address, referenced; empty between runs.
    std::set<CtqComPtr<IvxwOfflineDataGroup>, vxwComPtrLess> m_Groups;
    // Views are not refreshed until the current execute pass completes.
    std::atomic<bool> m_SkipViewUpdates{false};
    // Tick count (ms) of the last view refresh during a run.
    uint32_t m_LastViewUpdate = 0;
    // The run's new log last announced at the end of a pass, under m_Lock: a
    // log is announced, and the task saved for it, once.
    CtqComPtr<IUnknown> m_AnnouncedRunLog;
    // A start or stop entry of a user's run in the task's event log (source and message by
    // resource id); a failure is thrown as its code.
    void LogRunEvent(UINT sourceId, UINT messageId);
    // The task written to the offline data manager's run name after a run made a new log:
    // beside the file first and renamed over it only once complete, so a failed write keeps the
    // file that was there; the failure is reported and the task stays modified.
    void SaveAfterLoggingRun();
    // When the active log changes from one log to another, links each data of the old log to its
    // counterpart in the new one, so that their consumers go on with the new data: by the source
    // they were recorded from (never GUID_NULL), by name and type, by element name and type, by
    // type. The consumers of the old data are marked as invalid-data users of the task.
    void RebindLogData(CvxwOfflineDataGroup* oldLog, CvxwOfflineDataGroup* newLog);
    // The public form of the active-log change: stops a run that does not end by itself (a
    // user's run gets 1000 ms to end: 0x80040116), takes the task lock within 250 ms
    // (0x80040101) and makes the change as one undo step.
    HRESULT SetActiveLogStoppingRun(IvxwOfflineDataGroup* group);
    // The first activation of a page made to be set up then: the first log as active log when
    // the page processes logged data, the style's preparation and the session items' shutdown in
    // one batch of host updates, which is closed on every path.
    void CompleteFirstActivation();


    // ---- the page's stream and the kept window layout (Task/Workspace/WorkAreaPersistence.cpp)
    // The page's own stream: identity, texts, flags, log identities, blocks, session items, tools,
    // view state, run configuration and window layout. Flag 0x08 writes the blocks and session
    // items in place; 0x10 or 0x20 read the stream as a copy (a new identity, a name the page has
    // kept). The caller holds the task lock; stream failures are thrown to it.
    HRESULT Save(CvxwOutStream& stream);
    HRESULT Load(class CvxwInStream& stream);
    // After the whole task was read: binds the log identities, passes the call to the session
    // items, the blocks and the tools (VXW_S_ANOTHER_PASS when one asks for it), restores a tool
    // page's view and gives the page an active block.
    HRESULT PostLoadFromStorage(ULONG pass, ItqStream* stream, ULONG flags);
    // The user's view settings of the page: the primary page's layout and "vxwViewUIUpdates".
    void InitViewSettings();
    // The host's UI manager state interface, reached through the task's site; null without one.
    static CtqComPtr<struct IvxUIManagerState> UIManagerOf(CvxwTask* task);
    // The last run's values group, bound after loading; under the task lock.
    CtqComPtr<IvxwSnapshotDataGroup> m_LastRunValues;

    // The layout commands run without the task lock while a save on another thread may copy the
    // kept layout, so it is only read and replaced under m_UILayoutLock; readers copy from a
    // counted reference, never from the page's member.
    // The kept layout, referenced; null when there is none.
    CtqComPtr<ItqStream> GetUILayout();
    // Keeps the layout (null: none); the one kept before is released outside the lock.
    void SetUILayout(ItqStream* layout);
    // The kept layout, rewound with its sub-streams, copied into target at its position: S_OK,
    // S_FALSE without a kept layout, or the copy's failure.
    HRESULT CopyUILayoutTo(ItqStream* target);
    // A new memory stream holding a copy of the kept layout; null without one or when the copy
    // fails.
    CtqComPtr<ItqStream> CopyUILayout();
    // Writes the frame's window layout: inside a task's load or save the host UI manager's state
    // into the sub-stream "vxwUIManager", and the host's layout into "vxwUILayout" when the
    // task's site offers them.
    void WriteUILayout(CvxwOutStream& stream);
    // Keeps the frame's current window layout, when the task has a site for it.
    void CaptureUILayout();
    // A copy of the kept layout, rewound, in *layout (S_OK); without a kept layout the style's
    // default layout file is kept first when force is set or the task was not read from a
    // stream. S_FALSE, with *layout as it was, when there is still none.
    HRESULT RestoreUILayout(ItqStream** layout, bool force);
    // Keeps the layout in the file: S_OK, or 0x80004005 when it cannot be opened or holds more
    // than kMaxUILayoutFileBytes (nothing changes). keepPath remembers the file; otherwise the
    // layout is applied at once.
    static constexpr uint64_t kMaxUILayoutFileBytes = 16ull << 20;
    HRESULT LoadUILayoutFromFile(const tq::wstring& path, bool keepPath);
    // The primary page's layout setting "PrimaryWorkarea-UILayout" of the user-interface
    // category, under the application (GUID_NULL or null: the task's type) in the manager (null:
    // the plug-in manager). Reading keeps a copy of the stored layout when there is one; storing
    // stores a copy of the kept layout when there is one. Other pages neither read nor store it.
    HRESULT PrimaryUILayoutSetting(CvxwPluginManager* manager, const GUID* applicationID, bool store = false);
    // The file the kept layout was read from, when it came from the style's default.
    tq::wstring GetUILayoutFile();

private:
    bool m_Registered = false;
    bool m_CleanedUp = false;
    Bramble::CtqCS m_UILayoutLock;
    // Readers of the one kept stream move its position: they take turns. Never taken under
    // m_UILayoutLock, so that a replacement does not wait for a copy.
    Bramble::CtqCS m_UILayoutCopyLock;
    CtqComPtr<ItqStream> m_UILayout;
    tq::wstring m_UILayoutFile;
};
