// The project and debug commands against other threads: the commit and revert items while a run
// goes on, the commit while another thread holds the task lock, and the re-queue request that the
// run's thread takes while it waits for a ready block; also run under ThreadSanitizer.
#include <Task/Execution/ExecutionTrace.h>

#include "runcommon.h"

namespace toolthreads {
namespace {

using runcommands::Eventually;
using runcommands::kEnabled;

class ToolThreadTest : public runcommands::RunCommandTest {
protected:
    void TearDown() override
    {
        if (m_Holder.joinable())
            FreeLock();
        g_TraceExecutionFlow = false;
        g_TraceExecutionReadiness = false;
        runcommands::RunCommandTest::TearDown();
    }
    // Another thread takes the task lock and keeps it until FreeLock.
    void HoldLock()
    {
        m_Held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_Release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_Holder = std::thread([this] {
            const bool locked = Lock();
            SetEvent(m_Held);
            // Without a time-out: the clock is moved while the lock is held.
            WaitForSingleObject(m_Release, INFINITE);
            if (locked)
                Unlock();
        });
        ASSERT_EQ(WaitForSingleObject(m_Held, 60000), WAIT_OBJECT_0);
    }
    void FreeLock()
    {
        SetEvent(m_Release);
        m_Holder.join();
        CloseHandle(m_Held);
        CloseHandle(m_Release);
    }
    // The call on this thread while another one moves the clock whenever this thread waits: a
    // timed wait for the held lock runs out at once instead of in real time.
    static void WhileTheClockRunsOut(const std::function<void()>& call)
    {
        const DWORD self = GetCurrentThreadId();
        std::atomic<bool> done{false};
        std::thread mover([&] {
            while (!done.load())
                if (tqsim::WaitUntilThreadBlocks(self, 20))
                    tqsim::AdvanceClock(300);
        });
        call();
        done = true;
        mover.join();
    }
    static std::vector<std::string> MessageBoxes()
    {
        std::vector<std::string> out;
        for (const std::string& line : tqhost::SiteCalls())
            if (line.rfind("ShowMessageBox(", 0) == 0)
                out.push_back(line);
        return out;
    }

    std::thread m_Holder;
    HANDLE m_Held = nullptr;
    HANDLE m_Release = nullptr;
};

TEST_F(ToolThreadTest, CommitAndRevertAreDisabledWhileARunGoesOn)
{
    AddBlock("S", false);
    AddBlock("H", true);
    task->SetModified();
    ASSERT_EQ(State(CMDID_CommitTask) & kEnabled, kEnabled);
    ASSERT_EQ(State(CMDID_RevertTask) & kEnabled, kEnabled);
    ASSERT_EQ(Exec(CMDID_Run), S_OK);
    ASSERT_TRUE(RunWaitsAfter("H", 1));
    ASSERT_TRUE(task->IsModified());
    EXPECT_EQ(State(CMDID_CommitTask, 0, kEnabled) & kEnabled, 0u);
    EXPECT_EQ(State(CMDID_RevertTask, 0, kEnabled) & kEnabled, 0u);
    EndHeldRun();
    ASSERT_TRUE(task->IsModified());
    EXPECT_EQ(State(CMDID_CommitTask) & kEnabled, kEnabled);
    EXPECT_EQ(State(CMDID_RevertTask) & kEnabled, kEnabled);
}

TEST_F(ToolThreadTest, CommitWhileAnotherThreadHoldsTheLockShowsMessage87AndSavesNothing)
{
    AddBlock("S", false);
    task->SetModified();
    const struct {
        const char* name;
        bool site;
        std::vector<std::string> boxes;
    } rows[] = {
        {"with a site", true,
         {"ShowMessageBox(style=0x42010,caption=Command Style,text=The Command Style task is busy and could not "
          "be saved. Wait until it is idle, then try again.)"}},
        {"without a site", false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.site)
            task->SetServerSite(nullptr);
        tqhost::ClearSiteCalls();
        HoldLock();
        WhileTheClockRunsOut([&] { EXPECT_EQ(Exec(CMDID_CommitTask), S_OK); });
        FreeLock();
        EXPECT_EQ(MessageBoxes(), row.boxes);
        EXPECT_TRUE(task->IsModified()) << "nothing was saved";
    }
    // Once the lock is free the commit saves the task.
    EXPECT_EQ(Exec(CMDID_CommitTask), S_OK);
    EXPECT_FALSE(task->IsModified());
}

TEST_F(ToolThreadTest, TraceRunnableBlocksMakesTheWaitingRunThreadRequeueWithTheDependencyTraceOn)
{
    AddBlock("S", false);
    AddBlock("H", true);
    ASSERT_EQ(Exec(CMDID_Run), S_OK);
    ASSERT_TRUE(RunWaitsAfter("H", 1));
    ASSERT_FALSE(vxwTraceExecutionReadiness());
    Monitor().Clear();

    EXPECT_EQ(Exec(CMDID_TraceRunnableBlocks), S_OK);
    // The run's thread took the request and, tracing the blocks' readiness, looked for runnable
    // blocks again.
    EXPECT_TRUE(Eventually([&] { return !engine->m_SchedulingTraceRequest.load(); }));
    EXPECT_TRUE(vxwTraceExecutionReadiness());
    EXPECT_TRUE(Eventually([&] { return Reported(u"Checking IsExecuteReady for: "); }));
    EXPECT_TRUE(Running()) << "the wake-up did not end the run";
    EndHeldRun();
}

}  // namespace
}  // namespace toolthreads
