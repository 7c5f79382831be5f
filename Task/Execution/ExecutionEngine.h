// The execution engine of one work area: it collects why a run is needed, decides from the apply
// semantics whether a change starts one, hands each run to the execution thread pool, groups the
// blocks into execution clusters that iterate on their own, queues ready blocks and executes them
// on the run's thread while commands change the task between blocks, counts iterations against
// the run configuration and tells views, tools, session items, data groups and listeners what
// happened.
//
// The class is spread over one source file per concern:
//   ExecutionEngine.cpp      construction, reasons, changes, starting, stopping, the run
//                            configuration, waiting, and what blocks and data read of the engine
//   ExecutionClusters.cpp    the cluster record and the rebuild of the clusters
//   ExecutionScheduling.cpp  the run queue, readiness, timers, simulated execution
//   ExecutionRun.cpp         the run on its pool thread: passes, pre-execution, the block loop,
//                            post-execution and the notifications around them
//   ExecutionCompletion.cpp  completion of blocks and of cluster iterations, view refreshes,
//                            times and period statistics
//   ExecutionEvents.cpp      the internal event queue of a run and its processing
//   ExecutionReconfigure.cpp reconfiguration while running
//   ExecutionPlayback.cpp    playback timing
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>

#include <Task/Core/Timer.h>
#include <Task/Data/OfflinePlayback.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Model/UpdateHint.h>

class CvxwEBlock;
class CvxwInStream;
class CvxwOutStream;
class CvxwTask;
class CvxwUpdateHint;
class CvxwWorkArea;

// Blocks that an engine container keeps beyond the command that put them there hold a reference
// (a deleted block lives on only while the undo stack holds it); the containers stay ordered by
// the block's address, and lookups by a plain pointer need no reference.
struct vxwBlockRefLess {
    using is_transparent = void;
    bool operator()(const CtqComPtr<CvxwEBlock>& a, const CtqComPtr<CvxwEBlock>& b) const { return a.get() < b.get(); }
    bool operator()(const CtqComPtr<CvxwEBlock>& a, const CvxwEBlock* b) const { return a.get() < b; }
    bool operator()(const CvxwEBlock* a, const CtqComPtr<CvxwEBlock>& b) const { return a < b.get(); }
};
using vxwBlockRefSet = std::set<CtqComPtr<CvxwEBlock>, vxwBlockRefLess>;

// A pending reconfiguration of a block: what the block is asked (kind), how far it reaches (a bit
// set of flags) and further blocks reconfigured after it.
struct vxwPendingReconfigure {
    uint32_t kind = 0;
    uint32_t flags = 0;
    vxwBlockRefSet blocks;
};
// At most one entry per block, in the order of the blocks' addresses.
using vxwPendingReconfigureMap = std::map<CtqComPtr<CvxwEBlock>, vxwPendingReconfigure, vxwBlockRefLess>;

// One execution cluster: blocks that iterate together, with the state of their iteration. The
// work area owns the records (m_ExecutionClusters); a rebuild replaces them all. The sets hold
// no references: the members are the work area's listed blocks.
class VXW_INTERNAL CvxwExecutionCluster {
public:
    CvxwExecutionCluster();
    ~CvxwExecutionCluster();
    CvxwExecutionCluster(const CvxwExecutionCluster&) = delete;
    CvxwExecutionCluster& operator=(const CvxwExecutionCluster&) = delete;

    // Adds the last period to the sample window (nothing when it is 0.0): at most 100 samples,
    // and the oldest goes when the newest exceeds it by more than a second (with 3 or more).
    void AddExecuteTimeSample();

    std::set<CvxwEBlock*> m_Blocks;
    // The members that have completed the current iteration.
    std::set<CvxwEBlock*> m_InProgressBlocks;
    // Tick count (ms) of the last view refresh of the members.
    uint32_t m_LastViewRefresh = 0;
    bool m_Late = false;
    uint32_t m_IterationCount = 0;
    // Measures the time between the ends of consecutive iterations.
    CtqComPtr<IvxwTimer> m_IterationTimer;
    double m_LastCompletionTime = 0.0;
    double m_LastPeriod = 0.0;
    double m_PeriodSum = 0.0;
    double m_AveragePeriod = 0.0;
    std::deque<double> m_SampleWindow;
    bool m_TimerRunning = false;
    // The playback timing's latch: the cluster may start its next iteration.
    bool m_ReadyForNextIteration = true;
    double m_LastPlaybackWallTime = 0.0;
};

class VXW_INTERNAL CvxwExecutionEngine : public IvxwBlockEngine, public IvxwOfflinePlaybackEngine {
public:
    // Stop kinds of StopExecution.
    enum : uint32_t { kStopPassCannotContinue = 1, kStopCommand = 2, kStopOnError = 3 };
    // What WaitForReadyBlock answers.
    enum : uint32_t { kWakeLeave = 0, kWakeWork = 1, kWakeIteration = 2 };
    // The execute reasons (a bit set): why a run or a pass goes on, as blocks and data see them in
    // their stages.
    static constexpr DWORD kReasonRunOnLoad = 0x1;
    static constexpr DWORD kReasonRequested = 0x2;
    static constexpr DWORD kReasonBlockChanged = 0x4;
    static constexpr DWORD kReasonFullRun = 0x8;
    static constexpr DWORD kReasonRestartedPass = 0x10;
    static constexpr DWORD kReasonContinuous = 0x100;
    static constexpr DWORD kReasonActiveBlock = 0x200;
    static constexpr DWORD kReasonAnimated = 0x400;
    static constexpr DWORD kReasonEndOfRun = 0x800;
    static constexpr DWORD kReasonReserve = 0x2000;
    static constexpr DWORD kReasonRelease = 0x4000;
    // Playback of logged data: the active log changed or the position was set.
    static constexpr DWORD kReasonPlayback = 0x8000;
    static constexpr DWORD kReasonRecording = 0x10000;
    // A block restarted inside the running iteration after its reconfiguration.
    static constexpr DWORD kReasonReconfigured = 0x20000;
    static constexpr DWORD kReasonRunConfiguration = 0x40000;
    // The category of the engine's user settings.
    static const GUID kSettingsCategory;
    // The caller of a report of a change during a continuous run.
    static const GUID kRunningChangeReportId;

    // ---- ExecutionEngine.cpp ------------------------------------------------------------------
    // The engine of the work area (its owner, not referenced): events, locks, the defaults of
    // the run configuration and the UI update rate from the user settings of the active style.
    explicit CvxwExecutionEngine(CvxwWorkArea* workArea);
    // Stops a run still in progress and waits for its job to return, then releases what the
    // containers hold. Never from the run's own thread.
    ~CvxwExecutionEngine() override;
    // A run still in progress is told to stop; returns once its job has returned. Never with the
    // task lock (the run needs it for its last steps) and never from the run's own thread.
    void EndRun();
    // Whether every run handed to the pool so far has returned from its thread within the time
    // (the end of a run still signals after the completion event). A run that starts meanwhile
    // is not waited for.
    bool WaitForRunsDone(DWORD milliseconds);
    // Lets go of every block the engine keeps (the page's content goes); not during a run.
    void ReleaseBlocks();
    CvxwExecutionEngine(const CvxwExecutionEngine&) = delete;
    CvxwExecutionEngine& operator=(const CvxwExecutionEngine&) = delete;

    // The work area with a reference added.
    CtqComPtr<IUnknown> GetWorkAreaRef();
    CtqComPtr<IUnknown> GetRunOwner() override { return GetWorkAreaRef(); }
    CvxwWorkArea* GetWorkAreaObject() { return m_WorkArea; }
    CvxwTask* GetTask();
    // The stream form inside "vxwExecutionConfig": mode, iterations, seconds, create data
    // group, flags. A failing write throws; a read stores nothing unless all five were read.
    HRESULT WriteRunConfiguration(CvxwOutStream& out);
    HRESULT ReadRunConfiguration(CvxwInStream& in);
    // S_OK, or E_INVALIDARG when the size field is not 32 (nothing changes then).
    HRESULT SetRunConfigurationRecord(const vxwRunConfiguration& configuration);
    bool IsCurrentlyExecuting(bool includeReserved);
    // The block (may be null) changed; the description (may be null: the whole block) is kept
    // with a reference; sendHints true announces the change without a run.
    void NeedToExecuteBlock(CvxwEBlock* block, IUnknown* description, bool sendHints);
    void NoteBlockChangeOf(CvxwEBlock* block, IUnknown* description, bool reconfigure);
    // Animation on adds its reason to the pending ones; off empties them. The flag itself is
    // read by the run's thread without a lock (relaxed: a lone flag).
    void SetAnimatedExecution(bool animated);
    bool IsAnimatedExecution() const { return m_Animated.load(std::memory_order_relaxed); }
    // Hands a run to the pool; true.
    bool DoExecute(DWORD reasons);
    // True when no run is in progress at the end; never with the task lock.
    bool WaitForExecuteComplete(DWORD milliseconds);
    // grace ms, an unused value, the stop kind.
    void StopExecution(uint32_t graceMilliseconds, uint32_t unused, uint32_t kind) override;
    // The execute-request hints for the hinted changes and one without a description.
    void SendExecuteRequestHints();
    // The engine's hints: made with m_Changed set; dispatched, or sent (SendUpdateHint).
    CtqComPtr<CvxwUpdateHint> NewHint();
    void DispatchHint(CvxwUpdateHint* hint);
    void SendHint(CvxwUpdateHint* hint);
    void DispatchExecuteRequestHint(DWORD reasons, IUnknown* description);
    void DispatchExecutionStateHint(DWORD reasons, IUnknown* description, IUnknown* element, bool send = false);
    void DispatchExecutingHint(bool executing);
    // The task lock's owner is the caller (reported as "Task not locked." with the text given).
    bool AssertTaskLocked(const char16_t* text = u"Task not locked.");
    bool IsTaskLockedByCaller();
    // The task's host hears that its state changed (0xC00).
    void NotifyHostChanged();
    // The task lock for a scope (CvxwTask::LockTask, left with DoModifyExit(0, 0, false)), so that
    // an exception escaping a step leaves it free; nothing without a task.
    class TaskLockScope {
    public:
        explicit TaskLockScope(CvxwTask* task);
        ~TaskLockScope();
        TaskLockScope(const TaskLockScope&) = delete;
        TaskLockScope& operator=(const TaskLockScope&) = delete;

    private:
        CvxwTask* m_Task;
    };

    // ---- ExecutionClusters.cpp -----------------------------------------------------------------
    void RebuildExecutionClusters() override;
    // The work area's cluster vector (the caller holds the task lock).
    std::vector<CvxwExecutionCluster*>& Clusters();
    // The record of the number, or null after the report "Invalid Cluster ID" (a block added
    // since the last rebuild): the caller then leaves the clusters alone.
    CvxwExecutionCluster* ClusterAt(uint32_t clusterID, const char16_t* text = u"Invalid Cluster ID");

    // ---- ExecutionScheduling.cpp ---------------------------------------------------------------
    void QueueFirstRunBlocks();
    void QueueRunnableBlocks(CvxwEBlock* last);
    bool IsBlockReadyToExecute(CvxwEBlock* block);
    void UnQueueRunnableBlockOf(CvxwEBlock* block, bool full);
    void AddExecutionTimerFor(CvxwEBlock* block, uint32_t milliseconds);
    void RemoveExecutionTimerFor(CvxwEBlock* block);
    // A timer of the identity replaces its earlier one; erases the first timer of the identity.
    void AddTimerOf(IUnknown* identity, uint32_t milliseconds);
    void RemoveTimerOf(IUnknown* identity);
    void SimulateExecutionCycleOf(CvxwEBlock* block);
    bool LoopContainsChangedBlock(CvxwEBlock* block);
    // A block whose execution status asked for a reconfiguration gets one from a continuous run
    // (kind 2, restarted after a settle delay), and the run is woken.
    void RequestStatusReconfigure(CvxwEBlock* block);
    // The block's execution lock, taken under the task lock: in 250 ms tries with the block's
    // wait notification while it is busy asynchronously, else without limit.
    void TakeBlockExecutionLock(CvxwEBlock* block);
    // The first block off the run queue (reset m_BlockReadyEvent when it was the last).
    CtqComPtr<CvxwEBlock> PopRunQueue();
    bool RunQueueEmpty();
    // The earliest timer's remaining time (ms, at least 1), or INFINITE when none.
    DWORD NextTimerDelay();
    // Takes the timers that are due out of the timer set.
    void TakeDueTimers();

    // ---- ExecutionRun.cpp ----------------------------------------------------------------------
    void ThreadExecuteTask() override;
    bool PreExecuteTask(bool reserve);
    void ExecuteTask();
    void PostExecuteTask(bool release);
    uint32_t WaitForReadyBlock();
    CtqComPtr<CvxwEBlock> GetNextExecutableBlock();
    void WaitForAllAsyncExecuteComplete();
    void StartExecutionTimers();
    void StopExecutionTimers();
    void NotifyTaskExecuted(uint32_t cluster, bool notifyListeners, DWORD extraReasons);
    bool PrepareRun(DWORD reasons, bool force);
    bool PreExecuteBlocks(DWORD reasons, bool force, const std::vector<CtqComPtr<CvxwEBlock>>& blocks);
    void ResetBlocksForRun(DWORD reasons, bool force, const std::vector<CtqComPtr<CvxwEBlock>>& blocks);
    bool ExportBlockResources(DWORD reasons, bool force, const std::vector<CtqComPtr<CvxwEBlock>>& blocks);
    void BroadcastExecutionStarting(DWORD reasons);
    void BroadcastExecutionStopped(DWORD reasons);
    void ResetPassState();
    // The execute flags of a block: the current reasons, 0x200 for the active block.
    DWORD ExecuteFlagsFor(CvxwEBlock* block);
    // The three paths of a run; the normal run hands back the execution events to signal at
    // its end.
    void RunRelease();
    void RunReserve();
    void RunNormal(std::vector<CtqComPtr<IUnknown>>& events);
    // The current reasons, read under the engine lock.
    DWORD CurrentReasons();
    // The execution option and the apply semantics while running, taken over from the task.
    void TakeOverTaskRunSettings();
    // The run-time limit and the stop countdown against the clock: a passed limit stops the
    // run, a passed countdown tells the host once.
    void CheckRunDeadlines();
    // The view update of the end of a run: every block's data brought to its views under the
    // view-data lock the caller holds.
    void UpdateBlockViews(const std::vector<CtqComPtr<CvxwEBlock>>& blocks);
    // The execution events of the blocks' stages and those the task made (IvxwExecutionEvent).
    void CollectRunEndEvents(std::vector<CtqComPtr<IUnknown>>& events);

    // ---- ExecutionCompletion.cpp ---------------------------------------------------------------
    void BlockExecuteCompleteOf(CvxwEBlock* block, bool queueRunnable, bool quiet);
    void AddToExecutedOf(CvxwEBlock* block);
    void ClusterExecutionComplete(CvxwExecutionCluster* cluster, bool complete);
    bool AllClustersComplete();
    // On a thread that does not own the task lock these two are handed to the run through the
    // event queue and applied under the lock.
    void ClusterIterationIsLate(uint32_t clusterID) override;
    void UpdateClusterViewers(uint32_t clusterID, bool force) override;
    void ApplyClusterIterationIsLate(uint32_t clusterID);
    void ApplyUpdateClusterViewers(uint32_t clusterID, bool force);
    bool DoesClusterForceUpdate(uint32_t clusterID);
    void UpdateExecuteTime(bool ignoreOutOfData);
    void RecomputeCurAvgExecuteTime();
    void ClearCurAvgExecuteTime();
    HRESULT ResetClusterIterations();
    // The work area's update mode while running, 0 while its views are disabled.
    uint32_t ViewUpdateMode();
    // The work area's blocks in list order, referenced; a cluster's members in list order.
    std::vector<CtqComPtr<CvxwEBlock>> ListedBlocks();
    std::vector<CvxwEBlock*> MembersInListOrder(CvxwExecutionCluster* cluster);
    // The record's index in the cluster vector; UINT32_MAX for a record that is not there.
    uint32_t ClusterNumberOf(CvxwExecutionCluster* cluster);
    // The task's view-data lock for writing, for a refresh at the tick count `now`.
    bool TakeViewDataLock(CvxwExecutionCluster* cluster, uint32_t now, bool forced);
    // The second pass of a member's views and data at the end of an iteration (or a refresh);
    // true when the member's statistics are due.
    bool RefreshMemberViews(CvxwEBlock* block, bool finished, uint32_t mode);
    // The task lock's owner is the calling thread.

    // ---- ExecutionEvents.cpp -------------------------------------------------------------------
    void BlockAsyncExecuteComplete(IUnknown* block, bool success) override;
    void BlockAsyncExecutionStageComplete(IUnknown* block) override;
    void SignalExecutionEvent(IUnknown* event, uint32_t kind, bool queueOnly) override;
    void ProcessExecutionEvents(std::vector<CvxwEngineEventRecord>& records);
    // Appends the record; the append that makes the queue hold exactly one record signals
    // m_EventQueuedEvent.
    void AppendEngineEvent(CvxwEngineEventRecord record);
    // Every record moved out, the queue empty and m_EventQueuedEvent reset.
    std::vector<CvxwEngineEventRecord> TakeEngineEvents();
    // Empties the queue (records released outside the lock).
    void ClearEngineEvents();
    // Removes the first queued record of the block.
    bool RemoveEngineEventOf(CvxwEBlock* block);
    // Takes the queue and processes it under the task lock (the caller holds it).
    void TakeAndProcessExecutionEvents();

    // ---- ExecutionReconfigure.cpp ----------------------------------------------------------------
    // Records a reconfiguration of the block (a null block stands for a change without one), or
    // merges it into the block's entry; nothing for a block being reconfigured. The interfaces
    // are taken for the blocks of this work area (a null one for a null block; others skipped).
    // The caller holds the reconfigure lock and signals m_EventQueuedEvent afterwards.
    void AddPendingReconfigure(uint32_t kind, CvxwEBlock* block, uint32_t flags, IUnknown* const* blocks,
                               uint32_t count);
    // What a change noted for reconfiguration during a continuous run records: kind 1 only when
    // the block has no entry yet (the caller holds the reconfigure lock).
    void InsertPendingReconfigure(CvxwEBlock* block, uint32_t flags);
    // The caller holds the reconfigure lock.
    bool HasPendingReconfigures();
    bool HasPendingReconfigureFor(CvxwEBlock* block);
    // Applies the map (immediate: a caller's set, no loop or cluster restarts, no pass request),
    // or without one every pending reconfiguration; under the task lock.
    void ProcessPendingReconfigures(const vxwPendingReconfigureMap* map, bool immediate);
    // The loop controller and every block of its loop, nested loops whole, join the restart set;
    // each controller is entered once (stored loops may contain each other).
    void AddLoopToRestart(CvxwEBlock* loop, vxwBlockRefSet& restart, std::set<CvxwEBlock*>& entered);
    // Takes the blocks out of the schedule, post-executes them and prepares them again with the
    // run's reasons and the restart's, so that they take part in the running iteration.
    void RestartReconfiguredBlocks(const vxwBlockRefSet& restart);
    // The block of this engine's work area behind an identity; null for anything else.
    CtqComPtr<CvxwEBlock> OwnBlockOf(IUnknown* identity);

    // ---- ExecutionPlayback.cpp -------------------------------------------------------------------
    bool DidUserSetPlaybackPosition(CvxwExecutionCluster* cluster);
    bool DidUserSetPlaybackPosition();
    bool IsClusterOutOfData(CvxwExecutionCluster* cluster);
    double GetClusterNextIterationTime(CvxwExecutionCluster* cluster);
    double GetClusterPrevIterationTime(CvxwExecutionCluster* cluster);
    double GetClusterMaxPlaybackTime(CvxwExecutionCluster* cluster, bool ignoreOutOfData);
    double GetMaxPlaybackTime(bool ignoreOutOfData);
    bool IsClusterPlaybackTimeReady(CvxwExecutionCluster* cluster, uint32_t* waitMilliseconds);
    void SetNextPlaybackPositionOnData(double time);
    // The offline data manager's rate override when it is not 0.0, else its rate; under its lock.
    double EffectivePlaybackRate();
    // IvxwOfflinePlaybackEngine: what the logged group's playback of unconsumed data asks.
    void SetPlaybackPassTime(double seconds) override;
    bool IsOfflineDataReadyForNextIteration(IUnknown* data, uint32_t* waitMilliseconds) override;

    // ---- What blocks, data and the task read and call (IvxwBlockEngine) -------------------------
    Bramble::CtqSyncObject& GetEngineLock() override { return m_EngineLock; }
    bool IsExecuting() override { return IsCurrentlyExecuting(false); }
    bool IsInExecution() override;
    bool IsTaskReserved() override { return m_Reserved.load(); }
    bool IsContinuousRun() override { return m_Continuous.load(); }
    DWORD GetActiveExecuteReasons() override;
    uint32_t GetErrorHandlingMode() override;
    uint32_t GetApplySemanticsWhileRunning() override;
    bool IsStopRequested() override { return m_StopRequested.load(); }
    bool IsStopping() override { return m_Stop.load(); }
    uint32_t NextStageDependencyClusterID() override;
    uint32_t GetLateIterationTolerance() override { return m_AllowedMissedPeriods; }
    bool TraceStages() override;
    bool TraceReadiness() override;
    bool TraceExecution() override;
    IUnknown* GetWorkArea() override;
    void SetErrorSeen() override;
    void RequestStop() override;
    void BlockExecuteComplete(IUnknown* block, bool simulated, bool propagate) override;
    void AddToExecuted(IUnknown* block) override;
    void AddExecutionTimer(IUnknown* block, uint32_t milliseconds) override;
    void RemoveExecutionTimer(IUnknown* block) override;
    void UnQueueRunnableBlock(IUnknown* block, bool flag) override;
    bool IsClusterReadyForNextIteration(IUnknown* block, uint32_t* waitMilliseconds) override;
    bool AreAllBlocksInClusterSimulatingExecution(uint32_t clusterID) override;
    void SimulateExecutionCycle(IUnknown* block) override;
    void ReconfigureBlocks(uint32_t kind, const std::set<IUnknown*>& blocks, bool flag) override;
    void NoteBlockChange(IUnknown* block, IUnknown* changes) override;
    int32_t IsOutOfData() override;
    double GetExecuteTime() override;
    void RunAsyncJob(IUnknown* job) override;
    void UpdateBlockInCluster(uint32_t kind, IUnknown* block, ULONG flags, IUnknown* const* blocks, ULONG count) override;
    void SetEventQueuedEvent() override;
    HRESULT CreateBlocklet(IUnknown* block, CvxwEBaseInfo* type, IUnknown** blocklet) override;
    uint32_t GetStopKind() override;
    void ClearStopRequest() override;
    void RequestRestart() override;
    bool IsRunTimeLimitReached() override;
    void SetRunEndKind(uint32_t kind) override;
    void ChangeBatchSwitchCount(int32_t delta) override;
    CtqComPtr<IUnknown> GetLastRunSnapshot() override;
    void SetLastRunSnapshot(IUnknown* group) override;
    void ExecuteContinuous() override;
    void AddExecuteReason(DWORD reasons) override;
    void ClearExecuteReasons() override;
    // The argument has no effect: a run by request (0x2).
    void Execute(DWORD reasons) override;
    void ExecuteIfNeeded(DWORD reasons) override;
    // change is the caller's kind of change, which carries no description (the whole block
    // changed); flag is the send-hints flag.
    void NeedToExecute(IUnknown* block, DWORD change, DWORD flag) override;
    void LimitRunTime(DWORD milliseconds) override;
    HANDLE GetContinuousRunEvent() override { return m_ContinuousEvent; }
    HANDLE GetExecuteCompleteEvent() override { return m_ExecutionCompleteEvent; }
    bool IsSuspended() override;
    bool HasChangedBlocks() override;
    void TaskLoadComplete() override;
    HANDLE GetStopEvent() override { return m_StopEvent; }
    HRESULT CreateBlock(CvxwEBaseInfo* type, CvxwWorkArea* workArea, IUnknown** block) override;
    // Code generation comes with its own work; until then E_NOTIMPL.
    HRESULT GenerateCode(const GUID& engine, CvxwECodeGenerator* generator, IUnknown* options,
                         vxwCodeGenerationRecipe** recipe) override;
    void SetStopFlag() override;
    // The run commands' two gentler stops, for the user-interface thread while a run is in
    // progress. Ending a continuous run after its pass: the continuous flag cleared and the
    // run-end event reset under the engine lock, and the run woken to see it; whether the flag
    // was set. The caller tells the host afterwards, outside the lock.
    bool EndContinuousRunAfterPass();
    // A stop with a grace period: a stop already requested limits the rest of the run to 500 ms
    // (LimitRunTime: a shorter limit stays); else the run is asked to stop as a stop command with
    // 1000 ms of grace.
    void StopWithGrace();
    bool WaitForExecutionComplete(DWORD milliseconds) override { return WaitForExecuteComplete(milliseconds); }
    vxwRunConfiguration GetRunConfiguration() override;
    void SetRunConfiguration(const vxwRunConfiguration& configuration) override;
    vxwRunStatistics GetRunStatistics() override;
    void MarkForContinuousExecution() override;
    void SetPassPending() override;
    void SetExecutionOption(uint32_t option) override;
    void SetApplySemantics(uint32_t semantics) override;
    void AddPendingReconfigures(uint32_t kind, uint32_t flags, IUnknown* const* blocks, uint32_t count,
                                bool force) override;
    void SetNextPlaybackPosition(double time, bool start) override;
    double GetMinNextIterationTime() override;
    double GetMaxPrevIterationTime() override;
    // The offline data manager raises and lowers it around its own preparation of a run.
    void ChangeSuspendCount(int32_t delta);
    // Turns the scheduling trace on at the next wake of the run (a debugging command).
    void RequestSchedulingTrace();
    bool HasRun() const { return m_HasRun.load(); }
    bool ResultsPublished() const { return m_ResultsPublished.load(); }
    // The thread of the run in progress; 0 when idle.
    DWORD GetExecutingThread() const { return m_ExecutingThread.load(); }
    // The block of the framework behind an identity (null when none).
    static CtqComPtr<CvxwEBlock> BlockOf(IUnknown* block);

    // ---- Fields, in the order of the engine's description ----------------------------------------
    HANDLE m_ExecutionCompleteEvent = nullptr;
    HANDLE m_ContinuousEvent = nullptr;
    // One done event per run handed to the pool, signalled by the pool once that run's thread
    // holds nothing of it: a run's thread may still be ending while the next run has begun, so
    // one event shared by the runs could say "done" for a run still in progress. Pruned when the
    // next run starts, waited for and closed at the end (both under m_StartLock's protection).
    std::vector<HANDLE> m_RunDoneEvents;
    // Set by EndRun: the engine's task is ending, and no run starts any more.
    bool m_Ending = false;
    HANDLE m_StopEvent = nullptr;
    HANDLE m_BlockReadyEvent = nullptr;
    Bramble::CtqCS m_StartLock;
    // Blocks changed since the last run; a null entry stands for a change without a block.
    vxwBlockRefSet m_ChangedBlocks;
    struct NotedChange {
        CtqComPtr<IUnknown> description;
        bool reconfigure = false;
    };
    std::map<CtqComPtr<CvxwEBlock>, NotedChange, vxwBlockRefLess> m_NotedChanges;
    std::map<CtqComPtr<IUnknown>, CtqComPtr<IUnknown>, vxwComPtrLess> m_HintedChanges;
    DWORD m_PendingReasons = 0;
    DWORD m_CurrentReasons = 0;
    DWORD m_SavedReasons = 0;
    std::atomic<bool> m_Reserved{false};
    std::atomic<bool> m_Continuous{false};
    std::atomic<bool> m_InDoExecute{false};
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Animated{false};
    std::atomic<bool> m_Finished{false};
    std::atomic<bool> m_PassPending{false};
    std::atomic<bool> m_HasRun{false};
    std::atomic<bool> m_StopRequested{false};
    std::atomic<bool> m_ResultsPublished{false};
    std::atomic<bool> m_SchedulingTraceRequest{false};
    std::atomic<bool> m_ChangeWhileContinuous{false};
    std::atomic<bool> m_RestartRequested{false};
    vxwRunStatistics m_RunStatistics{};
    Bramble::CtqCS m_EngineLock;
    // The run-time limit and the stop countdown are deadlines on the clock (GetTickCount64),
    // 0 when none; checked at every turn of the block loop.
    ULONGLONG m_RunTimeLimitDeadline = 0;
    ULONGLONG m_StopCountdownDeadline = 0;
    // The limit's length, for "a shorter limit replaces a longer one".
    DWORD m_RunTimeLimit = 0;
    uint32_t m_StopKind = 0;
    CvxwWorkArea* m_WorkArea = nullptr;
    Bramble::CtqCS m_RunLock;
    // The view refresh interval in ms; the page's interface sets it while the run thread reads it.
    std::atomic<uint32_t> m_UIUpdateRate{80};
    uint32_t m_AllowedMissedPeriods = 5;
    std::atomic<int32_t> m_SuspendCount{0};
    CtqComPtr<CvxwEBlock> m_BlockToMakeCurrent;
    vxwBlockRefSet m_ExecutingBlocks;
    vxwBlockRefSet m_ExecuteOnlyOnceBlocks;
    // The run queue and the timer set are read by the waiting run without the task lock and
    // changed by commands under it: both only under m_ScheduleLock.
    Bramble::CtqCS m_ScheduleLock;
    std::deque<CtqComPtr<CvxwEBlock>> m_RunQueue;
    Bramble::CtqCS m_EventQueueLock;
    std::vector<CvxwEngineEventRecord> m_EventQueue;
    HANDLE m_EventQueuedEvent = nullptr;
    // Execution timers: deadline (GetTickCount64 ms) → the identity of a block, or of a logged
    // data that nobody consumes (its timer only wakes the run); equal deadlines in insertion order.
    std::multimap<ULONGLONG, CtqComPtr<IUnknown>> m_Timers;
    vxwBlockRefSet m_CompletionPending;
    std::atomic<DWORD> m_ExecutingThread{0};
    double m_RunStartTime = 0.0;
    double m_ElapsedTime = 0.0;
    vxwRunConfiguration m_RunConfiguration = vxwDefaultRunConfiguration();
    // The pending reconfigurations and the blocks being reconfigured: under m_ReconfigureLock.
    Bramble::CtqCS m_ReconfigureLock;
    vxwPendingReconfigureMap m_PendingReconfigures;
    vxwBlockRefSet m_ReconfiguringBlocks;
    // Moves of the playback position, one at a time.
    Bramble::CtqCS m_PlaybackPositionLock;
    uint32_t m_ExecutionOption = 0;
    uint32_t m_ApplySemanticsWhileRunning = 0;
    // The "now" of the unconsumed data's readiness, set at each pass of a logged group.
    std::atomic<double> m_PlaybackPassTime{0.0};
    // Blocks number their stage-dependency clusters from it; the rebuild sets it to 0.
    std::atomic<uint32_t> m_StageDependencyClusterCounter{0};
    // What the offline data manager's batch reads and sets around a run (engine lock).
    uint32_t m_RunEndKind = 0;
    int32_t m_BatchSwitchCount = 0;
    bool m_RunTimeLimitReached = false;
    bool m_ErrorSeen = false;
    CtqComPtr<IUnknown> m_LastRunSnapshot;
    // The scheduling trace, on for one queueing pass.
    std::atomic<bool> m_SchedulingTrace{false};
};

// The engine of a block's work area as the execution engine (null for another engine).
VXW_INTERNAL CvxwExecutionEngine* vxwExecutionEngineOf(IvxwBlockEngine* engine);
