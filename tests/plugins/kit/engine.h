// An engine for tests that play the execution engine: every call blocks and data make answers as
// an idle engine would (not executing, nothing requested, clusters ready, no offline data left),
// so a test's engine overrides only what it scripts or records.
#pragma once

#include <set>

#include <Task/Execution/BlockEngine.h>

namespace tqkit {

class QuietEngine : public IvxwBlockEngine {
public:
    Bramble::CtqSyncObject& GetEngineLock() override { return lock; }
    bool IsExecuting() override { return false; }
    bool IsInExecution() override { return false; }
    bool IsTaskReserved() override { return false; }
    bool IsContinuousRun() override { return false; }
    DWORD GetActiveExecuteReasons() override { return 0; }
    uint32_t GetErrorHandlingMode() override { return 0; }
    bool IsStopRequested() override { return false; }
    bool IsStopping() override { return false; }
    uint32_t NextStageDependencyClusterID() override { return 0; }
    bool TraceStages() override { return false; }
    bool TraceReadiness() override { return false; }
    IUnknown* GetWorkArea() override { return nullptr; }
    void StopExecution(uint32_t, uint32_t, uint32_t) override {}
    void SetErrorSeen() override {}
    void RequestStop() override {}
    void BlockAsyncExecuteComplete(IUnknown*, bool) override {}
    void BlockAsyncExecutionStageComplete(IUnknown*) override {}
    void BlockExecuteComplete(IUnknown*) override {}
    void AddToExecuted(IUnknown*) override {}
    void AddExecutionTimer(IUnknown*, uint32_t) override {}
    void RemoveExecutionTimer(IUnknown*) override {}
    void UnQueueRunnableBlock(IUnknown*, bool) override {}
    void UpdateClusterViewers(uint32_t, bool) override {}
    void ClusterIterationIsLate(uint32_t) override {}
    bool IsClusterReadyForNextIteration(IUnknown*, uint32_t*) override { return true; }
    bool AreAllBlocksInClusterSimulatingExecution(uint32_t) override { return false; }
    void SimulateExecutionCycle(IUnknown*) override {}
    void ReconfigureBlocks(uint32_t, const std::set<IUnknown*>&, bool) override {}
    void NoteBlockChange(IUnknown*, IUnknown*) override {}
    int32_t IsOutOfData() override { return 1; }
    double GetExecuteTime() override { return 0; }
    void SignalExecutionEvent(IUnknown*, uint32_t, uint32_t) override {}
    void RunAsyncJob(IUnknown*) override {}

    Bramble::CtqCS lock;
};

}  // namespace tqkit
