// Helpers of the execution-stage tests: an engine that runs asynchronous jobs on the execution
// thread pool, books completions and stage-complete reports as the execution engine does, and a fixture
// with kit blocks that are fully added to their work area.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <PluginInterface/vxwSupportInterfaces.h>
#include <Task/Execution/ExecutionThreadPool.h>

#include "../blockstatus/common.h"
#include "kit/kitblock.h"

namespace blockstages {

constexpr HRESULT kNotExecutedNow = 0x40207;
constexpr HRESULT kStageContinues = 0x40209;
constexpr ULONG kRequested = 0x2;

class StageEngine : public blockstatus::ScriptedEngine {
public:
    struct Completion {
        IUnknown* block;
        bool success;
    };

    ~StageEngine() override { JoinJobs(); }

    bool IsStopRequested() override { return stop.load(); }
    bool TraceStages() override { return traceStages; }
    bool TraceReadiness() override { return traceReadiness; }

    // On the execution thread pool, as the engine runs them; each job's completion event tells
    // JoinJobs when it has run.
    void RunAsyncJob(IUnknown* job) override
    {
        CtqComPtr<IvxwAsyncJob> asJob;
        job->QueryInterface(IID_IvxwAsyncJob, reinterpret_cast<void**>(&asJob));
        ASSERT_TRUE(asJob);
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_TRUE(done);
        {
            std::lock_guard<std::mutex> guard(mutex);
            ++jobsStarted;
            jobs.push_back(done);
        }
        EXPECT_EQ(CvxwExecutionThreadPool::GetPool()->Execute(nullptr, nullptr, job, done, 0), S_OK);
    }
    void BlockAsyncExecuteComplete(IUnknown* block, bool success) override
    {
        if (!success)
            stop.store(true);
        std::lock_guard<std::mutex> guard(mutex);
        completions.push_back({block, success});
        changed.notify_all();
    }
    // As the engine does: the completion is queued for the execute thread and the block's stage
    // event is given back at once.
    void BlockAsyncExecutionStageComplete(IUnknown* block) override
    {
        CvxwEBlock* framework = FrameworkBlock(block);
        std::lock_guard<std::mutex> guard(mutex);
        stageCompletions.push_back(framework);
        framework->ReleaseExecutionLock();
        changed.notify_all();
    }
    void SignalExecutionEvent(IUnknown* event, uint32_t kind, bool queueOnly) override
    {
        const uint32_t flag = queueOnly ? 1u : 0u, count = kind;
        ULONG stage = 0;
        CtqComPtr<IvxwBlockExecutionStageEvent> asStage;
        event->QueryInterface(IID_IvxwBlockExecutionStageEvent, reinterpret_cast<void**>(&asStage));
        if (asStage)
            asStage->GetStage(&stage);
        std::lock_guard<std::mutex> guard(mutex);
        signals.push_back({stage, flag, count});
    }

    // On the execute thread: the queued stage completions reach their blocks.
    void ProcessStageCompletions()
    {
        std::vector<CvxwEBlock*> queued;
        {
            std::lock_guard<std::mutex> guard(mutex);
            queued.swap(stageCompletions);
        }
        for (CvxwEBlock* block : queued)
            block->AsyncExecutionStageComplete();
    }
    // Waits for the completion of an asynchronous execute job; false after the time-out.
    bool WaitForCompletion(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return completions.size() >= count; });
    }
    std::vector<Completion> Completions()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return completions;
    }
    struct Signalled {
        ULONG stage;
        uint32_t flag, count;
        bool operator==(const Signalled& o) const { return stage == o.stage && flag == o.flag && count == o.count; }
    };
    std::vector<Signalled> Signals()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return signals;
    }
    void JoinJobs()
    {
        std::vector<HANDLE> running;
        {
            std::lock_guard<std::mutex> guard(mutex);
            running.swap(jobs);
        }
        for (HANDLE done : running) {
            EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
            CloseHandle(done);
        }
    }

    static CvxwEBlock* FrameworkBlock(IUnknown* block)
    {
        CtqComPtr<IvxwEBlock> asBlock;
        block->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&asBlock));
        return static_cast<CvxwEBlock*>(static_cast<IvxwEBlock10*>(asBlock.get()));
    }

    std::atomic<bool> stop{false};
    bool traceStages = false;
    bool traceReadiness = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<HANDLE> jobs;
    int jobsStarted = 0;
    std::vector<Completion> completions;
    std::vector<CvxwEBlock*> stageCompletions;
    std::vector<Signalled> signals;
};

class StageTest : public blocks::BlockTest {
public:
    // The kit object's test controls.
    static CtqComPtr<IvxwKitBlockControl> Control(CvxwEBlock* block)
    {
        CtqComPtr<IvxwKitBlockControl> control;
        block->m_PluginObject->QueryInterface(IID_IvxwKitBlockControl, reinterpret_cast<void**>(&control));
        EXPECT_TRUE(control);
        return control;
    }

protected:
    void SetUp() override
    {
        blocks::BlockTest::SetUp();
        area->SetExecutionEngine(&engine);
        task->GetWorkAreaManager()->SetActiveWorkArea(area.get());
        ASSERT_TRUE(Enter());
        locked = true;
    }
    void TearDown() override
    {
        engine.JoinJobs();
        if (locked)
            Exit();
        area->SetExecutionEngine(nullptr);
        blocks::BlockTest::TearDown();
    }

    // A block appended to the list, fully added (its cluster assigned), recording under label.
    CvxwEBlock* Add(const char* label, const GUID& type = blocks::kFull)
    {
        CvxwEBlock* block = Append(type);
        if (!block)
            return nullptr;
        block->m_ReClusterIDPending = false;
        Control(block)->SetLabel(label);
        // Each block asks for one extra iteration: the stages are seen through a loop of two.
        Control(block)->SetIterationCount(1);
        return block;
    }
    // What the plug-in of the label was asked since the last clear, in order.
    static std::vector<std::string> Seen(const std::string& label) { return tqkit::CallsOf(label); }
    // The records of the given labels, interleaved as they happened.
    static std::vector<std::string> SeenAll(const std::set<std::string>& labels)
    {
        std::vector<std::string> out;
        for (const auto& call : tqkit::Calls())
            if (labels.count(call.object))
                out.push_back(call.object + " " + call.what);
        return out;
    }

    StageEngine engine;
    bool locked = false;
};

}  // namespace blockstages
