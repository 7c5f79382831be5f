// What the tests of changes made while a continuous run goes on share: the task lock as a command
// holds it, the run's thread caught waiting, plug-in threads that report the executions of a block
// that completes later, and the reasons the kit recorded for a stage.
#pragma once

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../enginerun/common.h"

namespace enginerunchanges {

// The first argument of every call of the object that starts with the prefix ("PreExecute(").
inline std::vector<ULONG> FirstArguments(const std::string& object, const std::string& prefix)
{
    std::vector<ULONG> out;
    for (const auto& call : tqkit::CallsOf(object))
        if (call.compare(0, prefix.size(), prefix) == 0)
            out.push_back(static_cast<ULONG>(std::strtoul(call.c_str() + prefix.size(), nullptr, 10)));
    return out;
}

inline size_t ExecutionsOf(const std::string& label)
{
    return FirstArguments(label, "Execute(").size();
}

// A thread of a block's plug-in that reports every execution of the block past the first
// `alreadyReported` ones, until it is stopped; stopping waits for it.
class Completer {
public:
    Completer(CvxwExecutionEngine* engine, CvxwEBlock* block, std::string label, size_t alreadyReported = 0)
        : m_Thread([this, engine, identity = block->GetElementIdentity(), label, alreadyReported] {
              size_t reported = alreadyReported;
              while (!m_Done.load()) {
                  if (ExecutionsOf(label) > reported) {
                      engine->BlockAsyncExecuteComplete(identity, true);
                      ++reported;
                  } else {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
              }
          })
    {
    }
    ~Completer() { Stop(); }
    void Stop()
    {
        m_Done = true;
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    std::atomic<bool> m_Done{false};
    std::thread m_Thread;
};

class ChangeTest : public enginerun::RunTest {
protected:
    void TearDown() override
    {
        // A test that failed half-way may leave its run waiting for a block that reports later:
        // the run is stopped and the blocks report, so that the fixture's bounded waits end.
        for (int i = 0; engine && i < 200 && Running(); ++i) {
            engine->SetStopFlag();
            for (CvxwEBlock* block : m_Reporting)
                engine->BlockAsyncExecuteComplete(block->GetElementIdentity(), true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        enginerun::RunTest::TearDown();
    }
    // A kit block that reports its executions later (see AddBlock).
    CvxwEBlock* AddReporting(const char* label, ULONG sequencing)
    {
        CvxwEBlock* block = AddBlock(label, 0, S_OK, sequencing);
        if (block)
            m_Reporting.push_back(block);
        return block;
    }
    // The blocks' loops, execute dependencies and clusters as the first run after an insertion by a
    // command leaves them (a block that follows another then waits for it to report).
    void SettleBlocks()
    {
        ASSERT_TRUE(Lock());
        const std::vector<CtqComPtr<CvxwEBlock>> blocks = engine->ListedBlocks();
        for (const auto& block : blocks)
            block->RebuildLoopedBlocks();
        for (const auto& block : blocks)
            block->UpdateExecuteDependencies();
        engine->RebuildExecutionClusters();
        Unlock();
    }
    // Waits (real time, bounded) until the object has `count` calls that start with the prefix.
    static bool WaitForCalls(const std::string& object, const std::string& prefix, size_t count = 1)
    {
        for (int i = 0; i < 5000; ++i) {
            if (CountOf(object, prefix) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The task lock as a command holds it while a run goes on: it does not wait for the engine and
    // hands no reasons to it when left.
    bool Lock() { return task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false); }
    void Unlock() { task->DoModifyExit(0, 0, false); }
    void StartContinuous()
    {
        ASSERT_TRUE(Lock());
        engine->ExecuteContinuous();
        engine->Execute(0);
        Unlock();
    }
    // The run's thread is waiting in the stand-in (for a block, an event, a lock or a timer).
    bool RunWaits()
    {
        for (int i = 0; i < 2000 && engine->GetExecutingThread() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const DWORD thread = engine->GetExecutingThread();
        return thread != 0 && tqsim::WaitUntilThreadBlocks(thread, 10000);
    }
    // One report of an execution of the block, from a thread of its plug-in.
    void ReportFromPlugin(CvxwEBlock* block)
    {
        CvxwExecutionEngine* own = engine;
        IUnknown* identity = block->GetElementIdentity();
        std::thread([own, identity] { own->BlockAsyncExecuteComplete(identity, true); }).join();
    }
    size_t PendingReconfigures()
    {
        CtqSingleLock lock(engine->m_ReconfigureLock);
        return engine->m_PendingReconfigures.size();
    }

    std::vector<CvxwEBlock*> m_Reporting;
};

}  // namespace enginerunchanges
