// What blocks and data see of their work area's execution engine: the state they read and the
// calls they make into it. The execution engine implements it; a block reaches it through its work
// area. Every block argument is the framework block, every data argument the framework data
// element (their identities as IUnknown, so that this header needs neither class).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/interface.h>
#include <tqcom/tqexport.h>
#include <PluginInterface/vxwUpdateHintInterfaces.h>

class CvxwEBaseInfo;
class CvxwECodeGenerator;
struct vxwCodeGenerationRecipe;
class CvxwWorkArea;

// The engine's run statistics (96 bytes), copied out whole by the task interface: the blocks
// executed and the runs in runs started by request (since the engine was made, and in the current
// such run), and the averages of the execution clusters' iteration periods in seconds.
struct vxwRunStatistics {
    uint32_t size;
    uint32_t blocksExecuted;
    uint32_t runs;
    uint32_t blocksExecutedThisRun;
    uint8_t reserved1[32];
    double periodSum;
    double smoothedPeriod;
    double currentPeriod;
    uint8_t reserved2[24];
};
static_assert(sizeof(vxwRunStatistics) == 96, "the run statistics record is 96 bytes");
static_assert(offsetof(vxwRunStatistics, periodSum) == 48, "the period sum sits at offset 48");
static_assert(sizeof(vxwRunConfiguration) == 32 && offsetof(vxwRunConfiguration, seconds) == 16,
              "the run configuration record is 32 bytes, its seconds at offset 16");

// The run configuration of a new engine: until stopped, one iteration, 30 seconds.
inline vxwRunConfiguration vxwDefaultRunConfiguration()
{
    return vxwRunConfiguration{sizeof(vxwRunConfiguration), 2, 0, 1, 30.0, 0, 0};
}

// One entry of an engine's internal event queue, in arrival order: what other threads hand a run.
enum : uint32_t {
    kvxwEngineEventAsyncComplete = 0,
    kvxwEngineEventAsyncStageComplete = 1,
    kvxwEngineEventStop = 2,
    kvxwEngineEventSignal = 3,
    // A cluster missed its iteration time, or its viewers are to be updated, told on a thread
    // that does not hold the task lock: the run applies it under the lock.
    kvxwEngineEventClusterLate = 4,
    kvxwEngineEventUpdateViewers = 5,
};
struct CvxwEngineEventRecord {
    uint32_t kind = kvxwEngineEventStop;
    // The cluster number of kinds 4 and 5; for kind 5 bit 31 asks for a forced update.
    uint32_t value = 0;
    // The reporting block for the two completions, referenced: a block deleted meanwhile stays
    // valid until the run has recognised it (IsDeleted).
    CtqComPtr<IUnknown> block;
    // The execution event of a signal record, referenced.
    CtqComPtr<IUnknown> object;
};
static_assert(sizeof(CvxwEngineEventRecord) == 24, "an engine event record is 24 bytes");

class IvxwBlockEngine {
public:
    virtual ~IvxwBlockEngine() = default;

    // ---- State, read under the engine's lock where a caller needs a consistent picture
    virtual Bramble::CtqSyncObject& GetEngineLock() = 0;
    // True while a run is in progress (the execute-complete event is not signalled).
    virtual bool IsExecuting() = 0;
    virtual bool IsInExecution() = 0;
    // The task's blocks are held pre-executed between runs.
    virtual bool IsTaskReserved() = 0;
    virtual bool IsContinuousRun() = 0;
    // The union of the current and pending execute reasons while a run is reserved or in
    // progress, else 0.
    virtual DWORD GetActiveExecuteReasons() = 0;
    virtual uint32_t GetErrorHandlingMode() = 0;
    // What the engine does with changes that arrive during a continuous run (copied from the task
    // at the start of a run); read under the engine lock.
    virtual uint32_t GetApplySemanticsWhileRunning() = 0;
    virtual bool IsStopRequested() = 0;
    virtual bool IsStopping() = 0;
    // The stage-dependency cluster counter: a new number for each stage-dependency cluster.
    virtual uint32_t NextStageDependencyClusterID() = 0;
    // How many periods a block may fall behind its update rate before it restarts its cadence.
    virtual uint32_t GetLateIterationTolerance() = 0;
    virtual bool TraceStages() = 0;
    virtual bool TraceReadiness() = 0;
    // The engine's execution trace toggle: data trace each advance while it is on.
    virtual bool TraceExecution() = 0;

    // ---- Calls from blocks and data
    virtual IUnknown* GetWorkArea() = 0;
    // Asks the run to stop: the grace period (ms), a value without effect, the stop kind (1 the
    // pass cannot continue, 2 the run and stop commands, 3 a block's error).
    virtual void StopExecution(uint32_t graceMilliseconds, uint32_t unused, uint32_t kind) = 0;
    // An error status arrived while the run goes on (error-handling modes 1 and 2): the engine's
    // error-seen flag. Called with the engine lock held.
    virtual void SetErrorSeen() = 0;
    // Sets the stop-requested flag and signals the engine's stop event (error-handling mode 4).
    // Called with the engine lock held.
    virtual void RequestStop() = 0;
    virtual void BlockAsyncExecuteComplete(IUnknown* block, bool success) = 0;
    virtual void BlockAsyncExecutionStageComplete(IUnknown* block) = 0;
    // After a block executed or simulated: the completion is propagated (the block's own first,
    // then the other blocks in list order) and the blocks that became runnable are queued.
    virtual void BlockExecuteComplete(IUnknown* block, bool simulated, bool propagate) = 0;
    virtual void AddToExecuted(IUnknown* block) = 0;
    virtual void AddExecutionTimer(IUnknown* block, uint32_t milliseconds) = 0;
    virtual void RemoveExecutionTimer(IUnknown* block) = 0;
    virtual void UnQueueRunnableBlock(IUnknown* block, bool flag) = 0;
    virtual void UpdateClusterViewers(uint32_t clusterID, bool force) = 0;
    virtual void ClusterIterationIsLate(uint32_t clusterID) = 0;
    virtual bool IsClusterReadyForNextIteration(IUnknown* block, uint32_t* waitMilliseconds) = 0;
    virtual bool AreAllBlocksInClusterSimulatingExecution(uint32_t clusterID) = 0;
    virtual void SimulateExecutionCycle(IUnknown* block) = 0;
    virtual void ReconfigureBlocks(uint32_t kind, const std::set<IUnknown*>& blocks, bool flag) = 0;
    virtual void NoteBlockChange(IUnknown* block, IUnknown* changes) = 0;
    // Nonzero when the data of the run is used up in some cluster.
    virtual int32_t IsOutOfData() = 0;
    // The run's elapsed execution time in seconds.
    virtual double GetExecuteTime() = 0;
    // The entry of an execution event's Signal (the event as its IUnknown): while the task
    // generates code a signal that is not queue-only notifies at once; while a run is in progress
    // it notifies at once on the run's own thread unless queue-only, else it is queued for the
    // run; with no run in progress it notifies at once only for a kind with bit 0x100.
    virtual void SignalExecutionEvent(IUnknown* event, uint32_t kind, bool queueOnly) = 0;
    // Runs an asynchronous job (IvxwAsyncJob) on a thread of the engine's other than the execute
    // thread, without the task lock; the engine keeps a reference until the job has run.
    virtual void RunAsyncJob(IUnknown* job) = 0;
    // A block's plug-in asks for its reconfiguration during a run: while the run is continuous it
    // is recorded with the kind, the flags and further blocks (their interfaces, may be null).
    // Called with the engine lock held; the caller wakes the execute thread afterwards.
    virtual void UpdateBlockInCluster(uint32_t kind, IUnknown* block, ULONG flags, IUnknown* const* blocks,
                                      ULONG count) = 0;
    // Wakes the execute thread for what was queued.
    virtual void SetEventQueuedEvent() = 0;
    // Makes a blocklet of the type for the block (its identity), through the blocklet-creation
    // job; the blocklet with one reference for the caller, or null with the failure.
    virtual HRESULT CreateBlocklet(IUnknown* block, CvxwEBaseInfo* type, IUnknown** blocklet) = 0;

    // ---- What the offline data manager's batch playback reads and sets around a run (on the
    // execute thread; each under the engine lock)
    // The kind of the stop that was requested (0 when none; the batch looks at kinds 1 and 3).
    virtual uint32_t GetStopKind() = 0;
    // Clears the stop request and its kind.
    virtual void ClearStopRequest() = 0;
    // Asks the engine to run again once the current run has ended.
    virtual void RequestRestart() = 0;
    // Whether the run ended because its run-time limit was reached.
    virtual bool IsRunTimeLimitReached() = 0;
    // How the engine ends the current run (the batch sets 3 when its first option is set).
    virtual void SetRunEndKind(uint32_t kind) = 0;
    // The counter that is raised while the batch switches the active log (by +1 or -1).
    virtual void ChangeBatchSwitchCount(int32_t delta) = 0;
    // The snapshot group the engine keeps of the last run's values, referenced; null when none.
    virtual CtqComPtr<IUnknown> GetLastRunSnapshot() = 0;
    virtual void SetLastRunSnapshot(IUnknown* group) = 0;
    // Starts a continuous run.
    virtual void ExecuteContinuous() = 0;
    // Numbers the work area's blocks into execution clusters again; the caller holds the task lock.
    virtual void RebuildExecutionClusters() = 0;

    // ---- What the task asks of its engines (its lock, its commands, loading, code generation)
    // The execute reasons collected for the next run: added to, and emptied.
    virtual void AddExecuteReason(DWORD reasons) = 0;
    virtual void ClearExecuteReasons() = 0;
    // Starts a single run for the reasons (bit 2: one run was asked for).
    virtual void Execute(DWORD reasons) = 0;
    // Starts a run when the collected reasons and the changed blocks call for one.
    virtual void ExecuteIfNeeded(DWORD reasons) = 0;
    // A block changed (null: the task as a whole); change and flag as the caller gives them.
    virtual void NeedToExecute(IUnknown* block, DWORD change, DWORD flag) = 0;
    // Asks a single run to end within the time (milliseconds).
    virtual void LimitRunTime(DWORD milliseconds) = 0;
    // Signalled while no run is in progress or a continuous run goes on.
    virtual HANDLE GetContinuousRunEvent() = 0;
    // Signalled while no run is in progress.
    virtual HANDLE GetExecuteCompleteEvent() = 0;
    virtual bool IsSuspended() = 0;
    // Blocks changed since the last run; read under the engine lock.
    virtual bool HasChangedBlocks() = 0;
    // A load of the task has ended.
    virtual void TaskLoadComplete() = 0;
    // Signalled when a stop is requested (IsStopRequested).
    virtual HANDLE GetStopEvent() = 0;
    // Makes a block of the type in the work area through the block-creation job; the block with
    // one reference for the caller, or null with the failure.
    virtual HRESULT CreateBlock(CvxwEBaseInfo* type, CvxwWorkArea* workArea, IUnknown** block) = 0;
    // Generates code for the active work area's blocks through the code-generation job, for the
    // engine GUID, with the registered generator's entry (its module loaded by the job when
    // needed; null for a recipe only) and the caller's options object (may be null). With a
    // recipe out-pointer the recipe record (vxwCodeGenerationRecipe, task memory, freed with
    // vxwFreeCodeGenerationInfo) goes there instead of to the generator.
    virtual HRESULT GenerateCode(const GUID& engine, CvxwECodeGenerator* generator, IUnknown* options,
                                 vxwCodeGenerationRecipe** recipe) = 0;

    // ---- What the task interface asks of the active engine (each takes the engine lock itself;
    // the lock is a critical section, so a caller may hold it already)
    // Sets the stop flag (IsStopping) and signals the stop event: the run in progress ends.
    virtual void SetStopFlag() = 0;
    // Waits up to the time for the run in progress to end; true when no run is in progress then.
    virtual bool WaitForExecutionComplete(DWORD milliseconds) = 0;
    virtual vxwRunConfiguration GetRunConfiguration() = 0;
    // Takes the record's fields but its reserved one.
    virtual void SetRunConfiguration(const vxwRunConfiguration& configuration) = 0;
    virtual vxwRunStatistics GetRunStatistics() = 0;
    // Marks the engine for continuous execution (IsContinuousRun); with the execution trace on it
    // starts the continuous run at once.
    virtual void MarkForContinuousExecution() = 0;
    // Another pass of the run is wanted.
    virtual void SetPassPending() = 0;
    // Taken over by the engine at the start of each run.
    virtual void SetExecutionOption(uint32_t option) = 0;
    virtual void SetApplySemantics(uint32_t semantics) = 0;
    // Records the blocks (framework blocks' interfaces) as pending reconfigurations of the kind
    // with the flags, while the run is continuous or when forced, and wakes the run.
    virtual void AddPendingReconfigures(uint32_t kind, uint32_t flags, IUnknown* const* blocks, uint32_t count,
                                        bool force) = 0;
    // Moves the playback position (seconds on the logged data's time axis) of a page that plays
    // logged data; with start an idle engine starts a run from there. Without the task lock.
    virtual void SetNextPlaybackPosition(double time, bool start) = 0;
    // The earliest next and the latest previous iteration time of the run's clusters (seconds).
    virtual double GetMinNextIterationTime() = 0;
    virtual double GetMaxPrevIterationTime() = 0;

    // ---- What the execution thread pool runs
    // One run of the task, on the pool thread the engine's run job was given to.
    virtual void ThreadExecuteTask() = 0;
    // What keeps the engine alive while its run is on a pool thread (its work area): the pool
    // lets it go only after the run's completion is signalled, so that a run which drops the
    // last other reference (its owner released meanwhile) is not destroyed under itself.
    virtual CtqComPtr<IUnknown> GetRunOwner() { return CtqComPtr<IUnknown>(); }
};

// Whoever has an engine for blocks: a work area (its own), and the task (its active work
// area's). An execution event asks its work area, or without one its task.
TQ_INTERFACE(IvxwEngineOwner, IUnknown, "7D4A9C12-5B3E-4F81-A6D0-2C98E1F47B35")
{
    // The engine without a reference (it lives as long as its work area); null when none.
    STDMETHOD_(IvxwBlockEngine*, GetBlockEngine)() PURE;
};
