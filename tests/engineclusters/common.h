// Helpers of the engine's cluster and completion tests: the loop tests' task with kit blocks and
// data, run by the page's own execution engine, whose run state a test sets directly.
#pragma once

#include <string>
#include <vector>

#include <Task/Core/Timer.h>
#include <Task/Execution/ExecutionEngine.h>
#include <Utility/vxwHelpers.h>

#include "../blockloops/common.h"

namespace engineclusters {

class EngineTest : public blockloops::LoopTest {
protected:
    void SetUp() override
    {
        blockloops::LoopTest::SetUp();
        area->SetExecutionEngine(nullptr);
        real = area->GetExecutionEngine();
        ASSERT_NE(real, nullptr);
    }
    void TearDown() override
    {
        if (real) {
            SetEvent(real->m_ExecutionCompleteEvent);
            real->m_Continuous = false;
        }
        blockloops::LoopTest::TearDown();
    }

    // A run in progress as the engine keeps it, with the reasons and the run configuration.
    void StartRun(DWORD reasons, bool continuous, uint32_t mode = 2, uint32_t iterations = 1, double seconds = 30.0)
    {
        ResetEvent(real->m_ExecutionCompleteEvent);
        real->m_CurrentReasons = reasons;
        real->m_Continuous = continuous;
        real->m_RunConfiguration.mode = mode;
        real->m_RunConfiguration.iterations = iterations;
        real->m_RunConfiguration.seconds = seconds;
        real->m_RunStartTime = vxwGetTimeSeconds();
    }
    // The block completes as the run reports it, without queueing.
    void Complete(CvxwEBlock* block) { real->BlockExecuteComplete(block->GetElementIdentity(), false, false); }
    void Rebuild(const std::vector<CvxwEBlock*>& blocks)
    {
        for (CvxwEBlock* block : blocks)
            block->RebuildLoopedBlocks();
        for (CvxwEBlock* block : blocks)
            block->UpdateExecuteDependencies();
        real->RebuildExecutionClusters();
    }
    CvxwExecutionCluster* Cluster(CvxwEBlock* block) { return area->m_ExecutionClusters.at(block->m_ExecutionClusterID); }
    // The timer manager's timers whose names start with the text.
    static std::vector<tq::wstring> TimerNames(const tq::wstring& prefix)
    {
        std::vector<tq::wstring> names;
        IvxwTimerManager* manager = nullptr;
        if (FAILED(vxwGetTimerManager(&manager)) || !manager)
            return names;
        IvxwTimer** timers = nullptr;
        uint32_t count = 0;
        manager->GetTimers(&timers, &count);
        for (uint32_t i = 0; i < count; ++i) {
            BSTR name = nullptr;
            timers[i]->GetName(&name);
            const tq::wstring text = name ? tq::wstring(name) : tq::wstring();
            if (text.compare(0, prefix.size(), prefix) == 0)
                names.push_back(text);
            SysFreeString(name);
            timers[i]->Release();
        }
        CoTaskMemFree(timers);
        manager->Release();
        return names;
    }
    size_t CountProblems(const tq::wstring& text)
    {
        size_t n = 0;
        for (const auto& line : LoopProblems())
            if (line.find(text) != tq::wstring::npos)
                ++n;
        return n;
    }

    CvxwExecutionEngine* real = nullptr;
};

}  // namespace engineclusters
