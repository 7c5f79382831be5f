// The menu bar and the toolbar built again and again on the user-interface thread (the test's)
// while continuous runs start and stop on the execute thread, a plug-in thread completes the held
// block's passes and asks for the stop: the builders read the engine's state without a data race
// (under ThreadSanitizer), and every tree they build is one of the valid ones, that of the idle
// task, of the run in progress or, for the toolbar, of the run whose stop was asked for.
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "common.h"

using namespace taskmenus;

namespace {

constexpr int kRounds = 10;
// Passes of the run's held block before the plug-in thread asks for the stop, at least.
constexpr size_t kPassesBeforeStop = 8;

class MenuThreadTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        if (HasFatalFailure())
            return;
        UseKitStyle();
        if (HasFatalFailure())
            return;
        AddBlock("S", false);
        held = AddBlock("H", true);
        ASSERT_NE(held, nullptr);
        // The plug-in thread: each execution of the held block completes, while the test lets it;
        // in a round it asks for the stop once the run has passed often enough and the test has
        // built its items during the run.
        m_Plugin = std::thread([this] {
            while (!m_Done.load()) {
                const size_t executed = Calls("H", "Execute(");
                if (!m_Completing.load() || executed <= m_Reported.load()) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
                if (m_StopAt.load() != 0 && executed >= m_StopAt.load() && m_BuiltDuringRun.load()) {
                    m_StopAt = 0;
                    engine->RequestStop();
                    m_StopAsked = true;
                }
                engine->BlockAsyncExecuteComplete(held->GetElementIdentity(), true);
                m_Reported = executed;
            }
        });
    }
    void TearDown() override
    {
        m_Done = true;
        if (m_Plugin.joinable()) {
            if (engine)
                engine->SetStopFlag();
            m_Plugin.join();
        }
        MenuTest::TearDown();
    }

    // The menu bar's and the toolbar's trees now.
    std::string MenuTree() { return Menu().tree; }
    std::string ToolbarTree() { return Toolbar().tree; }

    CvxwEBlock* held = nullptr;
    std::thread m_Plugin;
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Completing{true};
    std::atomic<size_t> m_Reported{0};
    std::atomic<size_t> m_StopAt{0};
    std::atomic<bool> m_BuiltDuringRun{false};
    std::atomic<bool> m_StopAsked{false};
};

TEST_F(MenuThreadTest, TheMenuBarAndToolbarBuiltDuringContinuousRunsAreThoseOfAnIdleOrARunningTask)
{
    // The valid trees, each taken in its state: idle; a run of reason 2 held in its pass; the
    // same run with its stop asked for.
    const std::string idleMenu = MenuTree();
    const std::string idleToolbar = ToolbarTree();
    m_Completing = false;
    ASSERT_EQ(Exec(CMDID_Run), S_OK);
    ASSERT_TRUE(RunWaitsAfter("H", 1));
    ASSERT_TRUE(engine->GetActiveExecuteReasons() & CvxwExecutionEngine::kReasonRequested);
    const std::string runningMenu = MenuTree();
    const std::string runningToolbar = ToolbarTree();
    engine->RequestStop();
    const std::string stoppingMenu = MenuTree();
    const std::string stoppingToolbar = ToolbarTree();
    m_Completing = true;
    ASSERT_TRUE(Finish());
    // The states differ where the run shows (the run items' texts and icons).
    ASSERT_NE(runningMenu, idleMenu);
    ASSERT_NE(runningToolbar, idleToolbar);
    ASSERT_NE(stoppingToolbar, runningToolbar);
    ASSERT_EQ(MenuTree(), idleMenu);
    ASSERT_EQ(ToolbarTree(), idleToolbar);
    const std::set<std::string> menus{idleMenu, runningMenu, stoppingMenu};
    const std::set<std::string> toolbars{idleToolbar, runningToolbar, stoppingToolbar};

    size_t builds = 0;
    size_t runningBuilds = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        m_StopAsked = false;
        m_BuiltDuringRun = false;
        m_StopAt = m_Reported.load() + kPassesBeforeStop + static_cast<size_t>(round % 3);
        ASSERT_EQ(Exec(CMDID_Run), S_OK);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Until the run the plug-in thread stopped has ended, and once more after it.
        bool ended = false;
        while (!ended) {
            ended = m_StopAsked.load() && engine->WaitForExecuteComplete(0);
            const std::string menu = MenuTree();
            const std::string toolbar = ToolbarTree();
            ++builds;
            ASSERT_TRUE(menus.count(menu)) << "menu bar of no valid state:\n" << menu;
            ASSERT_TRUE(toolbars.count(toolbar)) << "toolbar of no valid state:\n" << toolbar;
            if (menu != idleMenu || toolbar != idleToolbar) {
                ++runningBuilds;
                m_BuiltDuringRun = true;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run did not end";
        }
        ASSERT_TRUE(Finish());
        EXPECT_EQ(MenuTree(), idleMenu);
        EXPECT_EQ(ToolbarTree(), idleToolbar);
    }
    // Every round built during its run, the run's items included.
    EXPECT_GE(runningBuilds, static_cast<size_t>(kRounds));
    RecordProperty("builds", static_cast<int>(builds));
}

}  // namespace
