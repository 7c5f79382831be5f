// The views of a page that plays a log back are refreshed from the run's block loop at most once
// per refresh interval of its engine, on the stand-in's movable tick count: a refresh is skipped
// while the views are read elsewhere and waited for once they are more than five intervals behind.
// The loop learns there that the active log is out of data. Also the playback queries of an idle
// page, and a first activation whose style throws.
#include <atomic>
#include <thread>

#include <tqsim/kernel.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>

#include "../engineplayback/common.h"

namespace {

using engineplayback::PlaybackTest;

// The refresh interval of the tests: long against the real time the tests take, so only the
// moved clock decides.
constexpr ULONG kInterval = 1000;

class RefreshTest : public PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(area->SetUIUpdateRate(kInterval), S_OK);
        AddHubListener("views");
        // Every recorded step is due at once: each turn of the loop advances the log.
        SetRate(1.0e6);
    }
    // The log plays the steps; the group set is built as at the start of a run and the views are
    // as just refreshed.
    void Prepare(const std::vector<double>& times)
    {
        ASSERT_TRUE(Record(u"X", times));
        area->RebuildGroupSet();
        area->m_LastViewUpdate = GetTickCount();
        tqkit::ClearCalls();
    }
    // One turn of the block loop of a user's run, under the task lock as the run's thread holds
    // it there: each turn asks for the next recorded step.
    bool Turn()
    {
        EXPECT_TRUE(Enter());
        const bool more = area->UpdateGroupsForBlock(engine, CvxwExecutionEngine::kReasonRequested);
        task->DoModifyExit(0, 0, false);
        return more;
    }
    static size_t Refreshes() { return CountOf("views", "TaskExecuted("); }
    // The tick count alone moves on: waits in progress are not shortened.
    static void MoveTicks(DWORD milliseconds) { tqsim::SetTickCount(GetTickCount() + milliseconds); }
    size_t GroupCount()
    {
        CtqSingleLock lock(area->m_Lock);
        return area->m_Groups.size();
    }
};

// A view that reads the task's view data on a thread of its own until told to let go.
class Reader {
public:
    explicit Reader(CvxwTask* task) : m_Task(task)
    {
        m_Thread = std::thread([this] {
            m_Held = m_Task->LockViewData(INFINITE, FALSE) == S_OK;
            m_Ready = true;
            while (!m_Release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (m_BeforeRelease)
                m_BeforeRelease();
            if (m_Held)
                m_Task->UnlockViewData();
        });
        while (!m_Ready.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Reader() { Release(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // Called on the reader's thread just before it lets go; set before Release.
    void OnRelease(std::function<void()> call) { m_BeforeRelease = std::move(call); }
    void Release()
    {
        m_Release = true;
        if (m_Thread.joinable())
            m_Thread.join();
    }
    bool Held() const { return m_Held; }

private:
    CvxwTask* m_Task;
    std::thread m_Thread;
    std::atomic<bool> m_Ready{false};
    std::atomic<bool> m_Release{false};
    bool m_Held = false;
    std::function<void()> m_BeforeRelease;
};

TEST_F(RefreshTest, TheViewsAreRefreshedAtMostOncePerInterval)
{
    Prepare(Every(1.0, 1.0, 100000.0));
    struct Step {
        const char* what;
        DWORD moved;
        size_t refreshes;
    };
    const Step steps[] = {
        {"just refreshed", 0, 0},
        {"half an interval on", kInterval / 2, 0},
        {"past the interval", kInterval / 2 + 20, 1},
        {"at once again", 0, 1},
        {"within the next interval", kInterval - 20, 1},
        {"past the next", 40, 2},
        {"far behind", 3 * kInterval, 3},
        {"right after", 1, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        MoveTicks(step.moved);
        // The log advances at every turn, refreshed or not.
        const size_t played = Steps("X").size();
        EXPECT_TRUE(Turn());
        EXPECT_GT(Steps("X").size(), played);
        EXPECT_EQ(Refreshes(), step.refreshes);
    }
    // The difference is unsigned: the interval passes across the wrap of the tick count too.
    tqsim::SetTickCount(0xFFFFFFFFu - kInterval / 2);
    area->m_LastViewUpdate = GetTickCount();
    EXPECT_TRUE(Turn());
    EXPECT_EQ(Refreshes(), 3u);
    MoveTicks(kInterval + 20);
    EXPECT_LT(GetTickCount(), kInterval);
    EXPECT_TRUE(Turn());
    EXPECT_EQ(Refreshes(), 4u);
}

// The views are off, or skipped until the end of the pass: no refresh, however long ago the last
// one was; the end of the pass takes the skip away.
TEST_F(RefreshTest, NoRefreshWhileTheViewsAreOffOrSkippedForThePass)
{
    Prepare(Every(1.0, 1.0, 100000.0));
    struct Case {
        const char* what;
        ULONG viewsOff;
        ULONG skip;
        size_t refreshes;
    };
    const Case cases[] = {
        {"views on", 0, 0, 1},
        {"views off", 1, 0, 0},
        {"skipped for the pass", 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        area->SetViewUpdateFlags(&c.viewsOff, &c.skip);
        area->m_LastViewUpdate = GetTickCount();
        tqkit::ClearCalls();
        MoveTicks(2 * kInterval);
        EXPECT_TRUE(Turn());
        EXPECT_EQ(Refreshes(), c.refreshes);
    }
    area->NotifyGroupsExecuteComplete(0);
    EXPECT_TRUE(Turn());
    EXPECT_EQ(Refreshes(), 1u);
}

// Views that read the task's view data elsewhere: a refresh that would wait is skipped, and done
// at the next turn after the views let go.
TEST_F(RefreshTest, ARefreshIsSkippedWhileViewsReadTheViewData)
{
    Prepare(Every(1.0, 1.0, 100000.0));
    const uint32_t before = area->m_LastViewUpdate;
    {
        Reader views(task.get());
        ASSERT_TRUE(views.Held());
        MoveTicks(3 * kInterval);
        EXPECT_TRUE(Turn());
        EXPECT_EQ(Refreshes(), 0u);
        EXPECT_EQ(area->m_LastViewUpdate, before);
        EXPECT_FALSE(Steps("X").empty());
    }
    EXPECT_TRUE(Turn());
    EXPECT_EQ(Refreshes(), 1u);
    EXPECT_NE(area->m_LastViewUpdate, before);
}

// More than five intervals behind: the refresh waits for the views to let go and then happens.
TEST_F(RefreshTest, ARefreshFarBehindWaitsForTheViewsToLetGo)
{
    Prepare(Every(1.0, 1.0, 100000.0));
    const DWORD loop = GetCurrentThreadId();
    std::atomic<bool> waited{false};
    std::atomic<size_t> refreshesMeanwhile{99};
    Reader views(task.get());
    ASSERT_TRUE(views.Held());
    views.OnRelease([&] {
        waited = tqsim::WaitUntilThreadBlocks(loop, 10000);
        refreshesMeanwhile = Refreshes();
    });
    MoveTicks(5 * kInterval + 50);
    std::thread release([&] { views.Release(); });
    EXPECT_TRUE(Turn());
    release.join();
    EXPECT_TRUE(waited.load());
    EXPECT_EQ(refreshesMeanwhile.load(), 0u);
    EXPECT_EQ(Refreshes(), 1u);
}

// What a turn of the loop answers: false once the active log is out of data; true without an
// active log; true at once on a page that does not process logged data, whose groups are left
// alone.
TEST_F(RefreshTest, ATurnAnswersFalseOnceTheActiveLogIsOutOfData)
{
    Prepare(Every(1.0, 1.0, 3.0));
    std::vector<bool> answers;
    for (int i = 0; i < 6; ++i)
        answers.push_back(Turn());
    ASSERT_FALSE(answers.front() && answers.back());
    EXPECT_TRUE(answers.front());
    EXPECT_FALSE(answers.back());
    // Once out, it stays out.
    const auto first = std::find(answers.begin(), answers.end(), false);
    EXPECT_TRUE(std::all_of(first, answers.end(), [](bool more) { return !more; }));
    const size_t played = Steps("X").size();
    EXPECT_GT(played, 0u);

    // The last case takes the active log away, and the group set is built again as at the start
    // of a run.
    struct Case {
        const char* what;
        bool processesLoggedData;
        bool activeLog;
        bool answer;
    };
    const Case cases[] = {
        {"the log used up", true, true, false},
        {"not processing logged data", false, true, true},
        {"no active log", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        area->m_ProcessesLoggedData = c.processesLoggedData;
        if (!c.activeLog) {
            ASSERT_TRUE(Enter());
            area->SetActiveLog(nullptr, nullptr);
            task->DoModifyExit(0, 0, false);
            area->RebuildGroupSet();
        }
        const size_t groups = GroupCount();
        tqkit::ClearCalls();
        MoveTicks(2 * kInterval);
        EXPECT_EQ(Turn(), c.answer);
        EXPECT_EQ(GroupCount(), groups);
        EXPECT_EQ(Refreshes(), 0u);
        EXPECT_TRUE(Steps("X").empty());
    }
}

// The page that does not process logged data: true at once, no group advanced, no refresh, the
// group set as it was.
TEST_F(RefreshTest, APageThatDoesNotProcessLoggedDataIsLeftAlone)
{
    Prepare(Every(1.0, 1.0, 100000.0));
    area->m_ProcessesLoggedData = false;
    const size_t groups = GroupCount();
    ASSERT_GT(groups, 0u);
    MoveTicks(2 * kInterval);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Turn());
    EXPECT_TRUE(Steps("X").empty());
    EXPECT_EQ(Refreshes(), 0u);
    EXPECT_EQ(GroupCount(), groups);
}

// The iteration times of an idle page: the group set is built for the query and emptied again;
// without groups both times are 0.0.
TEST_F(RefreshTest, TheIterationTimesOfAnIdlePageLeaveTheGroupSetEmpty)
{
    struct Case {
        const char* what;
        bool activeLog;
        bool recorded;
    };
    const Case cases[] = {
        {"no active log", false, true},
        {"an empty active log", true, false},
        {"a log with recorded steps", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Enter());
        area->SetActiveLog(c.activeLog ? static_cast<IvxwOfflineDataGroup*>(log.get()) : nullptr, nullptr);
        task->DoModifyExit(0, 0, false);
        // As a run's end leaves it (the change of the active log re-armed the position, which
        // fills the set).
        area->NotifyGroupsExecutionStopped(0);
        ClearLog();
        if (c.recorded) {
            ASSERT_TRUE(Record(u"X", Every(1.0, 2.0, 5.0)));
        }
        ASSERT_EQ(GroupCount(), 0u);
        // With steps the log's own times (the next is its first step); the log stands alone in
        // the built set.
        const bool steps = c.activeLog && c.recorded;
        const double next = steps ? 2.0 : 0.0;
        const double previous = steps ? log->GetMaxPrevIterationTime() : 0.0;
        EXPECT_EQ(area->GetMinNextIterationTime(), next);
        EXPECT_EQ(GroupCount(), 0u);
        EXPECT_EQ(area->GetMaxPrevIterationTime(), previous);
        EXPECT_EQ(GroupCount(), 0u);
    }
}

// A style whose preparation of a new page throws.
const GUID kThrowingStyle = {0x57E1F00D, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0x5F, 1}};

class FirstActivationTest : public PlaybackTest {
protected:
    tqkit::Scenario KitScenario() override
    {
        tqkit::TypeDesc style;
        style.tag = "S";
        style.kind = tqkit::Kind::Style;
        style.type = kThrowingStyle;
        style.name = u"Throwing";
        style.failing = {"NewTask:throw"};
        tqkit::Scenario scenario = PlaybackTest::KitScenario();
        scenario.Type(style);
        return scenario;
    }
    void SetUp() override
    {
        PlaybackTest::SetUp();
        if (HasFatalFailure())
            return;
        CvxwEStyle* made = tqkit::PluginKitTest::Manager()->CreateStyle(task, kThrowingStyle, false);
        ASSERT_NE(made, nullptr);
        task->SetActiveStyle(made);
        static_cast<IvxwEStyle7*>(made)->Release();
    }
    void TearDown() override
    {
        if (task)
            task->SetActiveStyle(nullptr);
        PlaybackTest::TearDown();
    }
};

// The style throws inside the host's batch of updates: the batch is closed all the same, so the
// task's later updates reach the host instead of being collected for good.
TEST_F(FirstActivationTest, AStyleThatThrowsLeavesTheHostBatchClosed)
{
    area->m_PendingFirstActivation = true;
    ASSERT_TRUE(Enter());
    EXPECT_THROW(area->CompleteFirstActivation(), long);
    task->DoModifyExit(0, 0, false);
    EXPECT_FALSE(area->m_PendingFirstActivation);
    EXPECT_EQ(task->m_HostBatchDepth, 0u);
    // Posted at once: the kept notices end with it.
    constexpr DWORD kLater = 0x4000;
    const std::vector<DWORD> before = task->HostNotifications();
    ASSERT_TRUE(before.empty() || (before.back() & kLater) == 0);
    task->NotifyHostChanged(kLater);
    const std::vector<DWORD> after = task->HostNotifications();
    ASSERT_FALSE(after.empty());
    EXPECT_NE(after.back() & kLater, 0u);
}

}  // namespace
