// A work area: one page of a project. It holds the page's ordered blocks, the symbol table of the
// data they produce and the execution engine that runs them, with the page's identity, name and
// active log. Here is what blocks and data use of it; its interface, persistence, runs, session
// items and tools complete it later.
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

#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <PluginInterface/vxwWorkAreaInterfaces.h>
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

class VXW_INTERNAL CvxwWorkArea : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                  public IvxwEngineOwner,
                                  public IvxwWorkArea {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwWorkArea)
        TQ_INTERFACE_ENTRY(IvxwEngineOwner)
        TQ_INTERFACE_ENTRY(IvxwWorkArea)
    TQ_END_INTERFACE_MAP()

    CvxwWorkArea() = default;
    virtual ~CvxwWorkArea();
    CvxwWorkArea(const CvxwWorkArea&) = delete;
    CvxwWorkArea& operator=(const CvxwWorkArea&) = delete;

    // Called once right after creation: a new id, the block list and the symbol table for the
    // task, the texts, and the entry in the valid-object registry.
    HRESULT Init(CvxwTask* task, const tq::wstring& name, const tq::wstring& description, bool processesLoggedData);
    // Empties the page: the active log, the active block, the symbol table and the block list.
    void Cleanup();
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
    // log's data as removed, the new one's as added. A group the manager does not hold, or the
    // active log again, changes nothing.
    void SetActiveLog(IvxwOfflineDataGroup* group, CvxwUpdateHint* hint);
    // The log the page records into during the current run (IvxwPendingLog), referenced; null
    // when none.
    CtqComPtr<IUnknown> GetPendingLog()
    {
        CtqSingleLock lock(m_Lock);
        return m_PendingLog;
    }
    void SetPendingLog(IUnknown* log)
    {
        CtqComPtr<IUnknown> previous;
        CtqSingleLock lock(m_Lock);
        previous = std::move(m_PendingLog);
        m_PendingLog = log;
    }
    // S_OK when the page records into and plays back from logged data, else S_FALSE.
    HRESULT ProcessesLoggedData() const { return m_ProcessesLoggedData ? S_OK : S_FALSE; }
    // True when the page takes live data (it does not process logged data).
    bool AcquiresLiveData() const { return !m_ProcessesLoggedData; }
    // Appends the work area's data: its blocks' outputs, blocks in list order.
    void CollectData(std::vector<CtqComPtr<CvxwEData>>& results);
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
    CtqComPtr<IUnknown> m_PendingLog;
    // The view the host is to show once the task is loaded (its 16-byte identifier and value),
    // under m_Lock; the task's read hands them to the host and clears them.
    GUID m_PendingViewId = GUID_NULL;
    uint32_t m_PendingViewValue = 0;
    // Made by the work-area manager to be set up when it is first activated.
    bool m_PendingFirstActivation = false;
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
    bool m_SkipViewUpdates = false;
    // Tick count (ms) of the last view refresh during a run.
    uint32_t m_LastViewUpdate = 0;

    // ---- the page's place among the task's pages
    // S_OK when the page is its task's active one, else S_FALSE.
    HRESULT IsActive();
    // S_OK when the page is its task's primary one (the first, or the only possible one while the
    // task has none), else S_FALSE.
    HRESULT IsPrimary();

    // ---- the kept window layout. The layout commands run without the task lock while a save on
    // another thread may copy the kept layout, so it is only read and replaced under
    // m_UILayoutLock; readers copy from a counted reference, never from the page's member.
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
    // Writes the frame's window layout: the host's layout into the sub-stream "vxwUILayout" when
    // the task's site offers it. The host UI manager's part ("vxwUIManager") belongs to a task
    // save; writing it comes with the page's stream.
    void WriteUILayout(CvxwOutStream& stream);
    // Keeps the frame's current window layout, when the task has a site for it.
    void CaptureUILayout();
    // A copy of the kept layout, rewound, in *layout (S_OK); without a kept layout the style's
    // default layout file is kept first when force is set or the task was not read from a
    // stream. S_FALSE, with *layout as it was, when there is still none.
    HRESULT RestoreUILayout(ItqStream** layout, bool force);
    // Keeps the layout in the file: S_OK, or 0x80004005 when it cannot be opened (nothing
    // changes). keepPath remembers the file; otherwise the layout is applied at once.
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
