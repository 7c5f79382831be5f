// Reconfiguration requests from other threads while a continuous run of blocks that report their
// executions later goes on: plug-in threads ask through their blocks' container, a host thread
// through the task interface, and the run applies the requests between blocks. Run under
// ThreadSanitizer.
#include "common.h"

#include <cstdio>
#include <map>

#include <Task/Core/ServiceExports.h>

namespace enginerunchanges {
namespace {

class ThreadedChanges : public ChangeTest {
protected:
    void SetUp() override
    {
        ChangeTest::SetUp();
        // One sleep per block keeps the always-ready blocks from flooding the probe.
        vxwThrottleExecution(TRUE);
    }
    void TearDown() override
    {
        vxwThrottleExecution(FALSE);
        ChangeTest::TearDown();
    }
    static CtqComPtr<IvxwKitReconfigureControl> ReconfigureControl(CvxwEBlock* block)
    {
        CtqComPtr<IvxwKitReconfigureControl> control;
        if (block && block->m_PluginObject)
            block->m_PluginObject->QueryInterface(tq::uuidof<IvxwKitReconfigureControl>(),
                                                  reinterpret_cast<void**>(&control));
        return control;
    }
    static CtqComPtr<IvxwEBlock> EBlockOf(CvxwEBlock* block)
    {
        CtqComPtr<IvxwEBlock> out;
        block->GetElementIdentity()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&out));
        return out;
    }
    // Waits (real time, bounded) for the threads that count themselves done; a thread that does not
    // return in time is stuck on a lock of the run: the process cannot go on safely.
    static void AwaitThreads(std::atomic<int>& done, int count, const char* what)
    {
        for (int i = 0; i < 60000 && done.load() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (done.load() < count) {
            ADD_FAILURE() << what << ": " << count - done.load() << " thread(s) did not return within 60 s (deadlock?)";
            std::fflush(nullptr);
            std::abort();
        }
    }
    // The kinds the kit recorded for the block's Reconfigure calls.
    static std::map<ULONG, size_t> ReconfigureKinds(const char* label)
    {
        std::map<ULONG, size_t> kinds;
        for (ULONG kind : FirstArguments(label, "Reconfigure("))
            ++kinds[kind];
        return kinds;
    }
};

// A and B report from their plug-in's threads, C follows B. A's and B's plug-ins ask for their
// reconfiguration (B naming C as a further block, every other request also asking for a restart);
// a host thread asks for A and C through the task interface. Every request is applied by the run
// (kind 2) or still pending, no block is reconfigured more often than it was asked for, and the run
// ends cleanly when stopped.
TEST_F(ThreadedChanges, RequestsFromPluginAndHostThreadsAreAppliedByTheRunWhileItGoesOn)
{
    CvxwEBlock* a = AddReporting("A", 0);
    CvxwEBlock* b = AddReporting("B", 0);
    CvxwEBlock* c = AddBlock("C", 1, S_OK, 7);
    ASSERT_TRUE(a && b && c);
    SettleBlocks();
    const CtqComPtr<IvxwKitReconfigureControl> controlA = ReconfigureControl(a);
    const CtqComPtr<IvxwKitReconfigureControl> controlB = ReconfigureControl(b);
    ASSERT_TRUE(controlA && controlB);
    IvxwTask12* chain = task->GetTaskInterface();
    ASSERT_NE(chain, nullptr);
    const CtqComPtr<IvxwEBlock> eA = EBlockOf(a);
    const CtqComPtr<IvxwEBlock> eC = EBlockOf(c);
    ASSERT_TRUE(eA && eC);
    IUnknown* const cIdentity = c->GetElementIdentity();
    tqkit::ClearCalls();

    StartContinuous();
    ASSERT_TRUE(WaitForCalls("A", "Execute("));
    Completer completeA(engine, a, "A");
    Completer completeB(engine, b, "B");

    constexpr int kRequests = 40;
    std::atomic<int> done{0};
    std::atomic<int> byA{0}, byB{0}, byHost{0};
    std::thread pluginA([&] {
        for (int i = 0; i < kRequests; ++i) {
            if (controlA->RequestReconfigure(i % 2 ? 0x1 : 0, nullptr, 0) == S_OK)
                ++byA;
            std::this_thread::yield();
        }
        ++done;
    });
    std::thread pluginB([&] {
        for (int i = 0; i < kRequests; ++i) {
            if (controlB->RequestReconfigure(i % 2 ? 0 : 0x1, &cIdentity, 1) == S_OK)
                ++byB;
            std::this_thread::yield();
        }
        ++done;
    });
    std::thread host([&] {
        IvxwEBlock* blocks[] = {eA.get(), eC.get()};
        for (int i = 0; i < kRequests / 2; ++i) {
            // The task lock is taken for 250 ms at most: a refusal asked for nothing.
            if (chain->UpdateBlocksInClusters(2, 2, blocks, 0x1, 0) == S_OK)
                ++byHost;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ++done;
    });
    AwaitThreads(done, 3, "requesting threads");
    pluginA.join();
    pluginB.join();
    host.join();
    EXPECT_TRUE(Running());
    EXPECT_GT(byA.load(), 0);
    EXPECT_GT(byB.load(), 0);
    EXPECT_GT(byHost.load(), 0);

    // The run goes on and applies what is left.
    for (int i = 0; i < 20000 && PendingReconfigures() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(PendingReconfigures(), 0u) << "requests left unapplied while the run went on";

    engine->SetStopFlag();
    const bool finished = Finish();
    if (!finished)
        engine->LimitRunTime(0);
    completeA.Stop();
    completeB.Stop();
    ASSERT_TRUE(finished) << "the stopped run did not end";
    EXPECT_FALSE(engine->IsContinuousRun());
    EXPECT_TRUE(engine->m_ExecutingBlocks.empty());

    const struct {
        const char* label;
        int asked;
    } rows[] = {{"A", byA.load() + byHost.load()}, {"B", byB.load()}, {"C", byB.load() + byHost.load()}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::map<ULONG, size_t> kinds = ReconfigureKinds(row.label);
        EXPECT_EQ(kinds.size(), 1u) << "only kind 2 was asked for";
        const size_t applied = kinds.count(2) ? kinds.at(2) : 0;
        EXPECT_GE(applied, 1u);
        EXPECT_LE(applied, static_cast<size_t>(row.asked));
    }
    // Half of the requests asked for a restart: the restarted blocks were prepared again with the
    // reasons of a restart after a reconfiguration.
    size_t restarted = 0;
    for (const char* label : {"A", "B", "C"})
        for (ULONG reasons : FirstArguments(label, "PreExecute("))
            if ((reasons & 0x20004) == 0x20004)
                ++restarted;
    EXPECT_GT(restarted, 0u);

    // Once the run is over a plug-in's request records nothing.
    EXPECT_EQ(controlA->RequestReconfigure(0x1, nullptr, 0), S_OK);
    EXPECT_EQ(PendingReconfigures(), 0u);
}

}  // namespace
}  // namespace enginerunchanges
