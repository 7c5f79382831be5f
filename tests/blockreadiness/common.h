// The fixture of the readiness tests: kit blocks in a work area with the data types of the
// data-element tests' module, and an engine that records what blocks ask of it.
#pragma once

#include <string>
#include <vector>

#include <Task/Elements/BlockList.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Execution/ExecutionTrace.h>

#include "../blockdata/common.h"
#include "../blockstages/common.h"

namespace blockreadiness {

constexpr HRESULT kCycle = static_cast<HRESULT>(0x8004010DL);

class ReadinessEngine : public blockstages::StageEngine {
public:
    DWORD GetActiveExecuteReasons() override { return reasons; }
    uint32_t NextStageDependencyClusterID() override { return counter++; }
    void AddExecutionTimer(IUnknown* block, uint32_t ms) override { log.push_back("timer " + std::to_string(ms)); }
    void RemoveExecutionTimer(IUnknown*) override { log.push_back("untimer"); }
    void UnQueueRunnableBlock(IUnknown*, bool) override { log.push_back("unqueue"); }
    void ClusterIterationIsLate(uint32_t id) override { log.push_back("late " + std::to_string(id)); }
    bool IsClusterReadyForNextIteration(IUnknown*, uint32_t* wait) override
    {
        if (wait)
            *wait = waitMs;
        return clusterReady;
    }
    bool AreAllBlocksInClusterSimulatingExecution(uint32_t) override { return allSimulating; }
    void SimulateExecutionCycle(IUnknown*) override { log.push_back("simulate"); }

    DWORD reasons = 0;
    uint32_t counter = 0;
    bool clusterReady = true;
    uint32_t waitMs = 0;
    bool allSimulating = false;
    std::vector<std::string> log;
};

class ReadinessTest : public blockdata::BlockDataTest {
protected:
    void SetUp() override
    {
        blockdata::BlockDataTest::SetUp();
        area->SetExecutionEngine(&engine);
        task->GetWorkAreaManager()->SetActiveWorkArea(area.get());
    }
    void TearDown() override
    {
        engine.JoinJobs();
        g_TraceExecutionFlow = false;
        g_TraceExecutionReadiness = false;
        area->SetExecutionEngine(nullptr);
        blockdata::BlockDataTest::TearDown();
    }
    // A block appended to the list, fully added, recording under its label.
    CvxwEBlock* Add(const char* label, const GUID& type = blocks::kFull)
    {
        CvxwEBlock* block = Append(type);
        if (!block)
            return nullptr;
        block->m_ReClusterIDPending = false;
        Control(block)->SetLabel(label);
        return block;
    }
    static CtqComPtr<IvxwKitBlockControl> Control(CvxwEBlock* block) { return blockstages::StageTest::Control(block); }
    static IvxwExecutionEvent* Event(CvxwEBlock* block, uint32_t stage)
    {
        return static_cast<IvxwExecutionEvent*>(block->m_StageCompleteEvents[stage - 1].get());
    }
    static size_t Callbacks(CvxwEBlock* block, uint32_t stage)
    {
        return block->m_StageCompleteEvents[stage - 1]->ListenerCount();
    }
    static void SetWord(CvxwEBlock* block, const char* word, ULONG value)
    {
        Control(block)->SetFlagWord(word, value);
    }
    // Inputs set as the in-use bracket leaves them: one record per slot.
    static void SetInputs(CvxwEBlock* block, const std::vector<CvxwEData*>& inputs)
    {
        block->m_Inputs.clear();
        block->m_InputsInfo.clear();
        for (CvxwEData* input : inputs) {
            block->m_Inputs.emplace_back(input);
            block->m_InputsInfo.emplace_back();
        }
    }

    ReadinessEngine engine;
};

}  // namespace blockreadiness
