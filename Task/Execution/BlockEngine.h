// What blocks and data see of their work area's execution engine: the state they read and the
// calls they make into it. The execution engine implements it; a block reaches it through its work
// area. Every block argument is the framework block, every data argument the framework data
// element (their identities as IUnknown, so that this header needs neither class).
#pragma once

#include <cstdint>
#include <set>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/interface.h>

class CvxwEBaseInfo;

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
    virtual void StopExecution(uint32_t kind, uint32_t graceMilliseconds, uint32_t reason) = 0;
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
    // 0 when the engine's offline data is used up.
    virtual int32_t IsOutOfData() = 0;
    // The run's elapsed execution time in seconds.
    virtual double GetExecuteTime() = 0;
    // Signals a block's stage event: with flag 0 on the engine's own thread at once, otherwise
    // queued for the execute thread.
    virtual void SignalExecutionEvent(IUnknown* event, uint32_t flag, uint32_t count) = 0;
    // Runs an asynchronous job (IvxwAsyncJob) on a thread of the engine's other than the execute
    // thread, without the task lock; the engine keeps a reference until the job has run.
    virtual void RunAsyncJob(IUnknown* job) = 0;
    // An event a block's plug-in signals during a run: the block's cluster learns it (the kind, the
    // block and the plug-in's three values). Called with the engine lock held.
    virtual void UpdateBlockInCluster(uint32_t kind, IUnknown* block, ULONG a, ULONG b, ULONG c) = 0;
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
};

// Whoever has an engine for blocks: a work area (its own), and the task (its active work
// area's). An execution event asks its work area, or without one its task.
TQ_INTERFACE(IvxwEngineOwner, IUnknown, "7D4A9C12-5B3E-4F81-A6D0-2C98E1F47B35")
{
    // The engine without a reference (it lives as long as its work area); null when none.
    STDMETHOD_(IvxwBlockEngine*, GetBlockEngine)() PURE;
};
