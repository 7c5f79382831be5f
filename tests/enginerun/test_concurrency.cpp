// A continuous run that every kind of thread acts on at once: blocks of several clusters that
// complete from plug-in threads, commands of the user-interface thread between the blocks, a host
// thread waiting for the end of the run and a plug-in signalling an execution event; and a task
// torn down while its continuous run goes on. Run under ThreadSanitizer.
#include "common.h"

#include <Task/Core/ServiceExports.h>

namespace enginerun {
namespace {

class ConcurrentRun : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        // One sleep per block keeps the always-ready blocks from flooding the probe.
        vxwThrottleExecution(TRUE);
    }
    void TearDown() override
    {
        vxwThrottleExecution(FALSE);
        RunTest::TearDown();
    }
    void StartContinuous()
    {
        ASSERT_TRUE(Enter());
        engine->ExecuteContinuous();
        engine->Execute(0);
        task->DoModifyExit(0, 0, false);
    }
    // A plug-in thread of a block that completes later: it reports each execution it was given.
    std::thread Completer(CvxwEBlock* block, const char* label, std::atomic<bool>& done)
    {
        // The thread keeps its own pointers: it reports only executions it was given, and the last
        // one is reported before the run (and with it the engine) can end.
        CvxwExecutionEngine* own = engine;
        IUnknown* identity = block->GetElementIdentity();
        return std::thread([own, identity, label, &done] {
            size_t completed = 0;
            while (!done.load()) {
                if (CountOf(label, "Execute(") > completed) {
                    own->BlockAsyncExecuteComplete(identity, true);
                    ++completed;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    }
    CtqComPtr<IvxwExecutionEvent> MakeEvent()
    {
        CtqComPtr<IvxwTask12> chain;
        task->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask12>(), reinterpret_cast<void**>(&chain));
        const GUID id = {0x7A41C2D3, 0x5E6F, 0x4A7B, {0x8C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4C, 0x5D}};
        IUnknown* made = nullptr;
        CtqComPtr<IvxwExecutionEvent> event;
        if (chain && chain->CreateExecutionEvent(area->GetUnknown(), 0, nullptr, nullptr, &id, &made) == S_OK && made) {
            made->QueryInterface(tq::uuidof<IvxwExecutionEvent>(), reinterpret_cast<void**>(&event));
            made->Release();
        }
        return event;
    }
};

TEST_F(ConcurrentRun, BlocksCompleteFromPluginThreadsWhileCommandsHostsAndEventsActOnTheRun)
{
    // Three clusters: two whose block reports from a thread of its plug-in, one that completes in
    // its call, and a fourth block that follows the third.
    CvxwEBlock* a = AddBlock("A", 0, S_OK, 0);
    CvxwEBlock* b = AddBlock("B", 1, S_OK, 0);
    CvxwEBlock* c = AddBlock("C", 0, S_OK, 0);
    AddBlock("D", 1, S_OK, 7);
    ASSERT_TRUE(a && b && c);
    const CtqComPtr<IvxwExecutionEvent> event = MakeEvent();
    ASSERT_TRUE(event);
    tqkit::ClearCalls();

    StartContinuous();
    std::atomic<bool> done{false};
    std::thread completeA = Completer(a, "A", done);
    std::thread completeC = Completer(c, "C", done);
    std::atomic<int> waits{0};
    std::thread host([&] {
        while (!done.load())
            if (!engine->WaitForExecuteComplete(2))
                ++waits;
    });
    std::thread signaller([&] {
        while (!done.load()) {
            event->Signal(0, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // The user-interface thread: changes between the blocks, limits and configurations.
    CtqComPtr<IvxwTask12> chain;
    task->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask12>(), reinterpret_cast<void**>(&chain));
    ASSERT_TRUE(chain);
    for (int i = 0; i < 40 && Running(); ++i) {
        ASSERT_TRUE(Enter());
        task->NeedToExecute(b->GetElementIdentity(), 0, 0);
        task->DoModifyExit(0, 0, true);
        engine->LimitRunTime(600000);
        const vxwRunConfiguration configuration{32, 2, 0, static_cast<uint32_t>(i + 1), 30.0, 0, 0};
        EXPECT_EQ(chain->SetRunConfiguration(&configuration), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(Running());
    engine->StopExecution(0, 0, CvxwExecutionEngine::kStopCommand);
    const bool finished = Finish();
    done = true;
    for (std::thread* thread : {&completeA, &completeC, &host, &signaller})
        thread->join();
    ASSERT_TRUE(finished);
    EXPECT_GT(waits.load(), 0);
    EXPECT_GT(CountOf("A", "Execute("), 1u);
    EXPECT_GT(CountOf("D", "Execute("), 1u);
    EXPECT_TRUE(engine->m_ExecutingBlocks.empty());
    EXPECT_FALSE(engine->IsContinuousRun());
}

TEST_F(ConcurrentRun, ATaskTornDownDuringAContinuousRunEndsTheRunFirst)
{
    CvxwEBlock* a = AddBlock("A", 0, S_OK, 0);
    AddBlock("B", 1, S_OK, 0);
    ASSERT_TRUE(a);
    StartContinuous();
    std::atomic<bool> done{false};
    std::thread completeA = Completer(a, "A", done);
    ASSERT_TRUE(WaitForCall("B", "Execute(258,0," +
                                     std::to_string(reinterpret_cast<uintptr_t>(engine->m_StopEvent)) + ")"));
    EXPECT_TRUE(Running());
    // The last reference goes while the run is in progress: the page ends the run before it
    // lets its blocks and clusters go.
    engine = nullptr;
    list = nullptr;
    area = nullptr;
    task = nullptr;
    done = true;
    completeA.join();
}

}  // namespace
}  // namespace enginerun
