// An engine for tests that play the execution engine: every call blocks and data make answers as
// an idle engine would (not executing, nothing requested, clusters ready, no offline data left),
// so a test's engine overrides only what it scripts or records.
//
// ClusterEngine, below it, is an engine a test drives through a run: it records the calls blocks
// make, rebuilds a work area's execution clusters, propagates completions and brings a cluster's
// view copies up to date as the execution engine does.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <tq/wstring.h>

#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Execution/CreateBlockletJob.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>

#include "tqkit.h"

namespace tqkit {

class QuietEngine : public IvxwBlockEngine {
public:
    // The events as an idle engine keeps them (manual-reset): no run in progress, no stop. A test
    // that plays a run resets the execute-complete event and sets it again when the run ends.
    QuietEngine()
        : continuousRunEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
          executeCompleteEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
          stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~QuietEngine() override
    {
        CloseHandle(continuousRunEvent);
        CloseHandle(executeCompleteEvent);
        CloseHandle(stopEvent);
    }
    QuietEngine(const QuietEngine&) = delete;
    QuietEngine& operator=(const QuietEngine&) = delete;

    Bramble::CtqSyncObject& GetEngineLock() override { return lock; }
    bool IsExecuting() override { return false; }
    bool IsInExecution() override { return false; }
    bool IsTaskReserved() override { return false; }
    bool IsContinuousRun() override { return false; }
    DWORD GetActiveExecuteReasons() override { return 0; }
    uint32_t GetErrorHandlingMode() override { return 0; }
    uint32_t GetApplySemanticsWhileRunning() override { return applySemantics; }
    bool IsStopRequested() override
    {
        CtqSingleLock guard(lock);
        return stopRequested;
    }
    bool IsStopping() override
    {
        CtqSingleLock guard(lock);
        return stopFlag;
    }
    uint32_t NextStageDependencyClusterID() override { return 0; }
    uint32_t GetLateIterationTolerance() override { return 5; }
    bool TraceStages() override { return false; }
    bool TraceReadiness() override { return false; }
    bool TraceExecution() override { return traceExecution; }
    IUnknown* GetWorkArea() override { return nullptr; }
    void StopExecution(uint32_t, uint32_t, uint32_t) override {}
    void SetErrorSeen() override {}
    void RequestStop() override {}
    void BlockAsyncExecuteComplete(IUnknown*, bool) override {}
    void BlockAsyncExecutionStageComplete(IUnknown*) override {}
    void BlockExecuteComplete(IUnknown*, bool, bool) override {}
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
    void SignalExecutionEvent(IUnknown*, uint32_t, bool) override {}
    void RunAsyncJob(IUnknown*) override {}
    void UpdateBlockInCluster(uint32_t, IUnknown*, ULONG, IUnknown* const*, ULONG) override {}
    void SetEventQueuedEvent() override {}
    // Through the blocklet-creation job, unless the test refuses blocklets.
    HRESULT CreateBlocklet(IUnknown* block, CvxwEBaseInfo* type, IUnknown** blocklet) override
    {
        if (!blocklet)
            return E_POINTER;
        *blocklet = nullptr;
        if (refuseBlocklets)
            return E_NOTIMPL;
        const CtqComPtr<CvxwEBlock> owner = CvxwEBlock::FromUnknown(block);
        CtqComPtr<CTQComObject<CvxwEBlocklet>> made;
        if (owner)
            made = vxwRunCreateBlockletJob(owner.get(), type);
        if (!made)
            return E_FAIL;
        *blocklet = made->GetUnknown();
        (*blocklet)->AddRef();
        return S_OK;
    }

    // The batch playback's fields, scripted by a test and counted.
    uint32_t GetStopKind() override
    {
        CtqSingleLock guard(lock);
        return stopKind;
    }
    void ClearStopRequest() override
    {
        CtqSingleLock guard(lock);
        stopKind = 0;
        stopRequested = false;
        ++stopClears;
    }
    void RequestRestart() override
    {
        CtqSingleLock guard(lock);
        ++restarts;
    }
    bool IsRunTimeLimitReached() override
    {
        CtqSingleLock guard(lock);
        return runTimeLimitReached;
    }
    void SetRunEndKind(uint32_t kind) override
    {
        CtqSingleLock guard(lock);
        runEndKind = kind;
    }
    void ChangeBatchSwitchCount(int32_t delta) override
    {
        CtqSingleLock guard(lock);
        batchSwitchCount += delta;
        if (delta > 0)
            ++batchSwitches;
    }
    CtqComPtr<IUnknown> GetLastRunSnapshot() override
    {
        CtqSingleLock guard(lock);
        return lastRunSnapshot;
    }
    void SetLastRunSnapshot(IUnknown* group) override
    {
        CtqSingleLock guard(lock);
        lastRunSnapshot = group;
    }
    void ExecuteContinuous() override
    {
        CtqSingleLock guard(lock);
        ++continuousStarts;
    }
    void RebuildExecutionClusters() override
    {
        CtqSingleLock guard(lock);
        ++clusterRebuilds;
    }

    // What the task asks: the reasons are kept, every request and change is recorded.
    void AddExecuteReason(DWORD reasons) override
    {
        CtqSingleLock guard(lock);
        executeReasons |= reasons;
    }
    void ClearExecuteReasons() override
    {
        CtqSingleLock guard(lock);
        executeReasons = 0;
        ++reasonClears;
    }
    void Execute(DWORD reasons) override
    {
        CtqSingleLock guard(lock);
        executeRequests.push_back(reasons);
    }
    void ExecuteIfNeeded(DWORD reasons) override
    {
        CtqSingleLock guard(lock);
        executeIfNeededRequests.push_back(reasons);
    }
    void NeedToExecute(IUnknown* block, DWORD change, DWORD flag) override
    {
        CtqSingleLock guard(lock);
        changes.push_back(EngineChange{block, change, flag});
    }
    void LimitRunTime(DWORD milliseconds) override
    {
        CtqSingleLock guard(lock);
        runTimeLimits.push_back(milliseconds);
    }
    HANDLE GetContinuousRunEvent() override { return continuousRunEvent; }
    HANDLE GetExecuteCompleteEvent() override { return executeCompleteEvent; }
    bool IsSuspended() override { return suspended.load(); }
    bool HasChangedBlocks() override { return changedBlocks.load(); }
    void TaskLoadComplete() override
    {
        CtqSingleLock guard(lock);
        ++loadCompletes;
    }
    HANDLE GetStopEvent() override { return stopEvent; }
    HRESULT CreateBlock(CvxwEBaseInfo* type, CvxwWorkArea* workArea, IUnknown** block) override
    {
        if (!block)
            return E_POINTER;
        *block = nullptr;
        auto* info = dynamic_cast<CvxwEBlockInfo*>(type);
        const CtqComPtr<CTQComObject<CvxwEBlock>> made =
            info && workArea ? vxwRunCreateBlockJob(info, workArea) : CtqComPtr<CTQComObject<CvxwEBlock>>();
        if (!made)
            return E_FAIL;
        *block = made->GetUnknown();
        (*block)->AddRef();
        return S_OK;
    }
    // Scripted: generateCodeResult (E_NOTIMPL unless set), generatedRecipe handed out on success
    // when asked for, and a call of duringGenerateCode first; every call is counted.
    HRESULT GenerateCode(const GUID& engine, CvxwECodeGenerator* generator, IUnknown* options,
                         vxwCodeGenerationRecipe** recipe) override
    {
        if (recipe)
            *recipe = nullptr;
        {
            CtqSingleLock guard(lock);
            generateCalls.push_back(GenerateCall{engine, generator, options, recipe != nullptr});
        }
        if (duringGenerateCode)
            duringGenerateCode();
        if (SUCCEEDED(generateCodeResult) && recipe)
            *recipe = generatedRecipe;
        return generateCodeResult;
    }
    void ThreadExecuteTask() override {}

    // What the task interface asks, kept under lock (the waits are the execute-complete event's).
    void SetStopFlag() override
    {
        CtqSingleLock guard(lock);
        stopFlag = true;
        ++stopFlagSets;
        SetEvent(stopEvent);
    }
    bool WaitForExecutionComplete(DWORD milliseconds) override
    {
        {
            CtqSingleLock guard(lock);
            waits.push_back(milliseconds);
        }
        return WaitForSingleObject(executeCompleteEvent, milliseconds) == WAIT_OBJECT_0;
    }
    vxwRunConfiguration GetRunConfiguration() override
    {
        CtqSingleLock guard(lock);
        return runConfiguration;
    }
    void SetRunConfiguration(const vxwRunConfiguration& configuration) override
    {
        CtqSingleLock guard(lock);
        runConfiguration = configuration;
        runConfiguration.reserved = 0;
    }
    vxwRunStatistics GetRunStatistics() override
    {
        CtqSingleLock guard(lock);
        return runStatistics;
    }
    void MarkForContinuousExecution() override
    {
        CtqSingleLock guard(lock);
        ++continuousMarks;
    }
    void SetPassPending() override
    {
        CtqSingleLock guard(lock);
        passPending = true;
    }
    void SetExecutionOption(uint32_t option) override
    {
        CtqSingleLock guard(lock);
        executionOption = option;
    }
    void SetApplySemantics(uint32_t semantics) override
    {
        CtqSingleLock guard(lock);
        applySemantics = semantics;
    }
    void AddPendingReconfigures(uint32_t kind, uint32_t flags, IUnknown* const* blocks, uint32_t count,
                                bool force) override
    {
        CtqSingleLock guard(lock);
        reconfigures.push_back(PendingReconfigure{kind, std::vector<IUnknown*>(blocks, blocks + count), flags, force});
    }
    void SetNextPlaybackPosition(double time, bool start) override
    {
        CtqSingleLock guard(lock);
        playbackPosition = time;
        playbackStart = start;
    }
    double GetMinNextIterationTime() override { return minNextIterationTime; }
    double GetMaxPrevIterationTime() override { return maxPrevIterationTime; }

    DWORD ExecuteReasons()
    {
        CtqSingleLock guard(lock);
        return executeReasons;
    }

    Bramble::CtqCS lock;
    HANDLE continuousRunEvent;
    HANDLE executeCompleteEvent;
    HANDLE stopEvent;
    struct EngineChange {
        IUnknown* block;
        DWORD change;
        DWORD flag;
    };
    // Under lock.
    DWORD executeReasons = 0;
    uint32_t reasonClears = 0;
    std::vector<DWORD> executeRequests;
    std::vector<DWORD> executeIfNeededRequests;
    std::vector<EngineChange> changes;
    std::vector<DWORD> runTimeLimits;
    uint32_t loadCompletes = 0;
    std::atomic<bool> suspended{false};
    std::atomic<bool> changedBlocks{false};
    uint32_t stopKind = 0;
    bool stopRequested = false;
    bool runTimeLimitReached = false;
    uint32_t runEndKind = 0;
    int32_t batchSwitchCount = 0;
    uint32_t batchSwitches = 0;
    uint32_t stopClears = 0;
    uint32_t restarts = 0;
    uint32_t continuousStarts = 0;
    uint32_t clusterRebuilds = 0;
    CtqComPtr<IUnknown> lastRunSnapshot;
    uint32_t applySemantics = 1;
    struct GenerateCall {
        GUID engine;
        CvxwECodeGenerator* generator;
        IUnknown* options;
        bool recipeAsked;
    };
    std::vector<GenerateCall> generateCalls;
    HRESULT generateCodeResult = E_NOTIMPL;
    // Handed out as it is (the test keeps it).
    vxwCodeGenerationRecipe* generatedRecipe = nullptr;
    std::function<void()> duringGenerateCode;
    bool stopFlag = false;
    uint32_t stopFlagSets = 0;
    std::vector<DWORD> waits;
    vxwRunConfiguration runConfiguration = vxwDefaultRunConfiguration();
    vxwRunStatistics runStatistics{sizeof(vxwRunStatistics), 0, 0, 0, {}, 0, 0, 0, {}};
    uint32_t continuousMarks = 0;
    bool passPending = false;
    uint32_t executionOption = 0;
    struct PendingReconfigure {
        uint32_t kind;
        std::vector<IUnknown*> blocks;
        uint32_t flags;
        bool force;
    };
    std::vector<PendingReconfigure> reconfigures;
    double playbackPosition = 0;
    bool playbackStart = false;
    double minNextIterationTime = 0;
    double maxPrevIterationTime = 0;
    std::atomic<bool> traceExecution{false};
    std::atomic<bool> refuseBlocklets{false};
};

// An engine whose run state a test sets: a single run leaves both events reset, a continuous run
// keeps the continuous-run event signalled (modifications go on meanwhile), the end of a run
// signals both.
class RunStateEngine : public QuietEngine {
public:
    bool IsExecuting() override { return executing.load(); }
    bool IsContinuousRun() override { return continuous.load(); }
    bool IsTaskReserved() override { return reserved.load(); }
    void StartRun()
    {
        executing = true;
        ResetEvent(executeCompleteEvent);
        ResetEvent(continuousRunEvent);
    }
    void StartContinuousRun()
    {
        executing = true;
        continuous = true;
        ResetEvent(executeCompleteEvent);
        SetEvent(continuousRunEvent);
    }
    void EndRun()
    {
        executing = false;
        continuous = false;
        SetEvent(executeCompleteEvent);
        SetEvent(continuousRunEvent);
    }

    std::atomic<bool> executing{false};
    std::atomic<bool> continuous{false};
    std::atomic<bool> reserved{false};
};

// The engine of one work area as a test drives it. Every call a block makes that the engine only
// books is recorded as a line ("AddToExecuted(<block name>)", "UpdateClusterViewers(<id>,<force>)",
// "BlockExecuteComplete(<name>,<simulated>,<propagate>)", ...), in its own list and in the kit's
// probe under the object `recordAs`, so that the lines interleave with what the plug-ins record.
// The flags answer as set; late-iteration tolerance 5.
class ClusterEngine : public QuietEngine {
public:
    explicit ClusterEngine(CvxwWorkArea* workArea = nullptr) : area(workArea) {}

    bool IsExecuting() override { return executing; }
    bool IsContinuousRun() override { return continuous; }
    bool IsStopping() override { return stopping; }
    DWORD GetActiveExecuteReasons() override { return activeReasons; }
    uint32_t GetLateIterationTolerance() override { return lateTolerance; }
    // Every rebuild sets the counter back to 0.
    uint32_t NextStageDependencyClusterID() override { return stageClusterCounter++; }
    IUnknown* GetWorkArea() override { return area ? area->GetUnknown() : nullptr; }

    void AddToExecuted(IUnknown* block) override { Note("AddToExecuted(" + Name(block) + ")"); }
    void AddExecutionTimer(IUnknown* block, uint32_t milliseconds) override
    {
        Note("AddExecutionTimer(" + Name(block) + "," + std::to_string(milliseconds) + ")");
    }
    void RemoveExecutionTimer(IUnknown* block) override { Note("RemoveExecutionTimer(" + Name(block) + ")"); }
    void UnQueueRunnableBlock(IUnknown* block, bool flag) override
    {
        Note("UnQueueRunnableBlock(" + Name(block) + "," + Flag(flag) + ")");
    }
    void ClusterIterationIsLate(uint32_t clusterID) override
    {
        Note("ClusterIterationIsLate(" + std::to_string(clusterID) + ")");
    }
    void SimulateExecutionCycle(IUnknown* block) override { Note("SimulateExecutionCycle(" + Name(block) + ")"); }
    bool IsInExecution() override { return inExecution; }
    void UpdateBlockInCluster(uint32_t kind, IUnknown* block, ULONG flags, IUnknown* const* blocks, ULONG count) override
    {
        Note("UpdateBlockInCluster(" + std::to_string(kind) + "," + Name(block) + "," + std::to_string(flags) + "," +
             (blocks ? "blocks" : "null") + "," + std::to_string(count) + ")");
    }
    void SetEventQueuedEvent() override { Note("SetEventQueuedEvent"); }
    // The blocks by name, sorted: "ReconfigureBlocks(3,A B,1)".
    void ReconfigureBlocks(uint32_t kind, const std::set<IUnknown*>& blocks, bool flag) override
    {
        std::vector<std::string> names;
        for (IUnknown* block : blocks)
            names.push_back(Name(block));
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const auto& name : names)
            joined += (joined.empty() ? "" : " ") + name;
        Note("ReconfigureBlocks(" + std::to_string(kind) + "," + joined + "," + Flag(flag) + ")");
    }

    // The block's own completion first; then every other block of the list in list order learns
    // it, unless a block that controls no loop repeats without passing its completion on.
    void BlockExecuteComplete(IUnknown* block, bool simulated, bool propagate) override
    {
        Note("BlockExecuteComplete(" + Name(block) + "," + Flag(simulated) + "," + Flag(propagate) + ")");
        CtqComPtr<CvxwEBlock> done = CvxwEBlock::FromUnknown(block);
        if (!done)
            return;
        done->PropagateExecuteComplete(done.get(), simulated, nullptr);
        const bool controller = done->IsPreStructureLoopController() || done->IsPostStructureLoopController();
        if (!controller && done->m_LoopContinue && !done->m_LoopContinuePropagates)
            return;
        for (const auto& other : Blocks())
            if (other.get() != done.get())
                other->PropagateExecuteComplete(done.get(), simulated, nullptr);
    }

    // Acts on every call (a test has no view-update interval): mode 1 when forced, else
    // viewUpdateMode. Under the task's view-data write lock: pass 1 on every block of the cluster,
    // then block by block each output's UpdateViewData and pass 2. Views are not refreshed: the
    // kit's views have nothing to redraw.
    void UpdateClusterViewers(uint32_t clusterID, bool force) override
    {
        Note("UpdateClusterViewers(" + std::to_string(clusterID) + "," + Flag(force) + ")");
        if (!area || !area->m_Task || clusterID >= clusters.size())
            return;
        const uint32_t mode = force ? 1 : viewUpdateMode;
        const std::vector<CvxwEBlock*> members = clusters[clusterID];
        CvxwTask* task = area->m_Task;
        task->LockViewData(INFINITE, TRUE);
        for (CvxwEBlock* member : members)
            member->ClusterExecutionCompletePass1(false, mode);
        for (CvxwEBlock* member : members) {
            const std::vector<CtqComPtr<CvxwEData>> outputs = member->CopyOutputs();
            for (const auto& output : outputs)
                if (output)
                    output->UpdateViewData();
            member->ClusterExecutionCompletePass2(false, mode);
        }
        task->UnlockViewData();
    }

    // The cluster rebuild of the work area (the given one from now on, else the engine's own):
    // every block's stage dependencies cleared, the stage-dependency counter set to 0, then
    // `afterClear` (where the session items register their stage dependencies again), the visited
    // and changed marks cleared, the first and the second numbering in list order. The
    // members of each cluster are kept in list order, and the work area's cluster table gets one
    // entry per cluster whose value is its number of members. The caller holds the task lock.
    void RebuildExecutionClusters() override { RebuildExecutionClusters(nullptr); }
    void RebuildExecutionClusters(CvxwWorkArea* workArea)
    {
        {
            CtqSingleLock guard(lock);
            ++clusterRebuilds;
        }
        if (workArea)
            area = workArea;
        const std::vector<CtqComPtr<CvxwEBlock>> blocks = Blocks();
        for (const auto& block : blocks)
            block->m_ExecutionStatus.SetInStageCall(true);
        for (const auto& block : blocks)
            block->ClearExecutionStageDependencies();
        // Set back before the stage dependencies come again, so that their numbers start at 0.
        stageClusterCounter = 0;
        if (afterClear)
            afterClear();
        for (const auto& block : blocks) {
            block->m_ClusterVisited = false;
            block->m_ExtendedClusterVisited = false;
            block->m_SubClusterVisited = false;
            block->m_ClusterIDChanged = false;
        }
        for (const bool second : {false, true}) {
            uint32_t id = 0;
            for (const auto& block : blocks)
                if (block->SetExecutionClusterID(id, second))
                    ++id;
        }
        for (const auto& block : blocks)
            block->m_ExecutionStatus.SetInStageCall(false);
        clusters.clear();
        for (const auto& block : blocks) {
            const uint32_t id = block->m_ExecutionClusterID;
            if (clusters.size() <= id)
                clusters.resize(static_cast<size_t>(id) + 1);
            clusters[id].push_back(block.get());
        }
        if (!area)
            return;
        area->DestroyExecutionClusters();
        for (const auto& members : clusters) {
            auto* record = new CvxwExecutionCluster;
            record->m_Blocks.insert(members.begin(), members.end());
            area->m_ExecutionClusters.push_back(record);
        }
    }

    // The work area's blocks in list order, referenced.
    std::vector<CtqComPtr<CvxwEBlock>> Blocks()
    {
        std::vector<CtqComPtr<CvxwEBlock>> out;
        if (!area || !area->m_BlockList)
            return out;
        CtqSingleLock lock(*area->m_BlockList);
        const auto& list = area->m_BlockList->AccessList(false);
        out.assign(list.begin(), list.end());
        return out;
    }
    // The recorded lines in order; with a prefix only the lines that start with it.
    std::vector<std::string> Calls(const std::string& prefix = std::string())
    {
        std::lock_guard<std::mutex> guard(callsLock);
        std::vector<std::string> out;
        for (const auto& line : calls)
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> guard(callsLock);
        calls.clear();
    }
    // A block's name as the lines give it ("?" for an object that is no block).
    static std::string Name(IUnknown* block)
    {
        CtqComPtr<CvxwEBlock> framework = CvxwEBlock::FromUnknown(block);
        return framework ? tq::ToUtf8(framework->GetNameText()) : std::string("?");
    }

    CvxwWorkArea* area = nullptr;
    bool executing = false;
    bool inExecution = false;
    bool continuous = false;
    bool stopping = false;
    DWORD activeReasons = 0;
    uint32_t lateTolerance = 5;
    uint32_t viewUpdateMode = 1;
    uint32_t stageClusterCounter = 0;
    std::function<void()> afterClear;
    // The members of each cluster of the last rebuild, in list order.
    std::vector<std::vector<CvxwEBlock*>> clusters;
    std::string recordAs = "engine";

private:
    static std::string Flag(bool value) { return value ? "1" : "0"; }
    void Note(const std::string& line)
    {
        {
            std::lock_guard<std::mutex> guard(callsLock);
            calls.push_back(line);
        }
        Record("engine", recordAs, line);
    }

    std::mutex callsLock;
    std::vector<std::string> calls;
};

}  // namespace tqkit
