// The fixture of the scheduling tests: kit blocks in a work area that runs on its own execution
// engine, held under the task lock, with execution clusters made by hand so that a test chooses
// which blocks iterate together.
#pragma once

#include <algorithm>
#include <vector>

#include <Task/Execution/ExecutionEngine.h>

#include "../blockloops/common.h"

namespace enginescheduling {

class SchedulingTest : public blockloops::LoopTest {
protected:
    void SetUp() override
    {
        blockloops::LoopTest::SetUp();
        // The page's own engine, not the kit's.
        area->SetExecutionEngine(nullptr);
        e = area->GetExecutionEngine();
        ASSERT_NE(e, nullptr);
    }
    void TearDown() override
    {
        if (e) {
            SetEvent(e->m_ExecutionCompleteEvent);
            e->m_Continuous = false;
            e->m_Stop = false;
            e->m_CurrentReasons = 0;
            // What the engine holds of the blocks goes before the blocks do.
            e->ClearEngineEvents();
            {
                CtqSingleLock lock(e->m_ScheduleLock);
                e->m_RunQueue.clear();
                e->m_Timers.clear();
            }
            e->m_ExecutingBlocks.clear();
            e->m_ExecuteOnlyOnceBlocks.clear();
            e->m_CompletionPending.clear();
            e->m_ChangedBlocks.clear();
        }
        area->DestroyExecutionClusters();
        blockloops::LoopTest::TearDown();
    }

    // One cluster per group, numbered in order; the blocks' cluster numbers follow.
    void Clusters(const std::vector<std::vector<CvxwEBlock*>>& groups)
    {
        area->DestroyExecutionClusters();
        for (size_t i = 0; i < groups.size(); ++i) {
            auto* cluster = new CvxwExecutionCluster;
            for (CvxwEBlock* block : groups[i]) {
                cluster->m_Blocks.insert(block);
                block->m_ExecutionClusterID = static_cast<uint32_t>(i);
            }
            area->m_ExecutionClusters.push_back(cluster);
        }
    }
    CvxwExecutionCluster* Cluster(uint32_t id) { return area->m_ExecutionClusters.at(id); }
    // A run in progress, as the engine keeps it: the execute-complete event is not signalled.
    void Running(bool running)
    {
        if (running)
            ResetEvent(e->m_ExecutionCompleteEvent);
        else
            SetEvent(e->m_ExecutionCompleteEvent);
    }
    // Blocks that pass their own readiness test: pre-executed for a requested run.
    static void Ready(const std::vector<CvxwEBlock*>& blocks)
    {
        for (CvxwEBlock* block : blocks)
            ASSERT_EQ(block->PreExecute(blockloops::kRequested, nullptr, nullptr), S_OK);
    }
    std::vector<CvxwEBlock*> Queue()
    {
        std::vector<CvxwEBlock*> out;
        CtqSingleLock lock(e->m_ScheduleLock);
        for (const auto& block : e->m_RunQueue)
            out.push_back(block.get());
        return out;
    }
    // The timer set's blocks in firing order.
    std::vector<CvxwEBlock*> Timers()
    {
        std::vector<CvxwEBlock*> out;
        CtqSingleLock lock(e->m_ScheduleLock);
        for (const auto& entry : e->m_Timers)
            out.push_back(CvxwExecutionEngine::BlockOf(entry.second.get()).get());
        return out;
    }
    bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

    CvxwExecutionEngine* e = nullptr;
};

}  // namespace enginescheduling
