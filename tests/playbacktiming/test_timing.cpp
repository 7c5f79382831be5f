// The playback timing of the page's own engine, asked query by query under the task lock: kit
// blocks in clusters consume items of a logged group (the page's active log), the items' playback
// state is set on them directly, the run's reasons and the rate are set as a run and the offline
// data manager keep them, and the wall clock is the stand-in's movable one.
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <oleauto.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Utility/vxwHelpers.h>

#include "../dataelement/datakit.h"
#include "../enginerun/common.h"

namespace playbacktiming {
namespace {

using Engine = CvxwExecutionEngine;

// What a wait holds when the query did not set it.
constexpr uint32_t kUntouched = 0xDEADBEEF;
// The longest wait the engine hands out to a block that asks whether its cluster may iterate.
constexpr uint32_t kLongestWait = 0xFFFFFFFE;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr ULONG kRequested = Engine::kReasonRequested;

// The playback state of a data's root: next iteration time, maximum playback time, previous
// iteration time, out of data.
struct Times {
    double next = 0.0;
    double max = 0.0;
    double prev = 0.0;
    bool out = false;
};

class TimingTest : public enginerun::RunTest {
protected:
    void SetUp() override
    {
        // Read by the plug-in manager with the kit's blocks: the items are of its type A.
        tqkit::PluginKitTest::InstallPlugin(u"DataKit.vxw");
        enginerun::RunTest::SetUp();
        manager = task->GetOfflineDataManager();
        ASSERT_TRUE(manager);
        log.Attach(tqCreateObject<CvxwLoggedDataGroup>());
        log->Init(manager, u"Log", u"");
        {
            CtqSingleLock lock(area->m_Lock);
            area->m_ActiveLog = static_cast<CvxwOfflineDataGroup*>(log.get());
        }
        area->m_ProcessesLoggedData = true;
    }
    void TearDown() override
    {
        if (engine) {
            engine->m_Continuous = false;
            engine->m_StopRequested = false;
            CtqSingleLock lock(engine->m_EngineLock);
            engine->m_CurrentReasons = 0;
        }
        if (area && engine && Enter()) {
            // The blocks let the items go before the log does.
            for (const auto& block : engine->ListedBlocks()) {
                block->BeginUpdateInUseData();
                block->EndUpdateInUseData(true);
            }
            Leave();
        }
        if (area) {
            std::set<CtqComPtr<IvxwOfflineDataGroup>, vxwComPtrLess> groups;
            CtqComPtr<IvxwOfflineDataGroup> active;
            {
                CtqSingleLock lock(area->m_Lock);
                groups.swap(area->m_Groups);
                active = std::move(area->m_ActiveLog);
            }
            area->m_ProcessesLoggedData = false;
        }
        log = nullptr;
        enginerun::RunTest::TearDown();
    }

    void Leave() { task->DoModifyExit(0, 0, false); }
    // The call under the task lock, as the run and the task interface make their queries.
    template <class F>
    auto Locked(F&& f) -> decltype(f())
    {
        struct Scope {
            TimingTest* test;
            ~Scope() { test->Leave(); }
        };
        EXPECT_TRUE(Enter());
        Scope scope{this};
        return f();
    }

    // A new item of the log (the log holds it).
    CvxwEData* Item(const char16_t* name)
    {
        return Locked([&] {
            BSTR text = SysAllocString(name);
            CtqComPtr<IvxwData> made;
            EXPECT_EQ(log->CreateData(&datakit::kTypeA, text, nullptr, &made), S_OK);
            SysFreeString(text);
            return CvxwEData::FromUnknown(made).get();
        });
    }
    // A kit block that consumes the inputs (sequencing 0: a cluster of its own; 7: in the cluster
    // of the block before it), with the clusters made again as a run makes them.
    CvxwEBlock* Consumer(const char* label, const std::vector<CvxwEData*>& inputs, ULONG sequencing)
    {
        CvxwEBlock* block = AddBlock(label, 1, S_OK, sequencing);
        EXPECT_TRUE(block);
        if (!block)
            return nullptr;
        Locked([&] {
            block->BeginUpdateInUseData();
            for (CvxwEData* input : inputs)
                block->DataIsInput(input, GUID_NULL, false, 0, nullptr, false, u"in", u"label", -1);
            block->EndUpdateInUseData(true);
            for (const auto& listed : engine->ListedBlocks())
                listed->RebuildLoopedBlocks();
            for (const auto& listed : engine->ListedBlocks())
                listed->UpdateExecuteDependencies();
            engine->RebuildExecutionClusters();
            return 0;
        });
        return block;
    }
    uint32_t ClusterIdOf(CvxwEBlock* block)
    {
        return Locked([&] { return block->m_ExecutionClusterID; });
    }
    CvxwExecutionCluster* ClusterOf(CvxwEBlock* block)
    {
        return Locked([&] { return engine->ClusterAt(block->m_ExecutionClusterID); });
    }

    // The playback state of an item (its own root), the position not set by the user, never played.
    static void Play(CvxwEData* data, const Times& times, bool userSet = false)
    {
        ASSERT_EQ(data->GetGroupRoot(), data);
        CtqSingleLock lock(data->m_DataLock);
        data->m_NextStartTime = times.next;
        data->m_CurrentStartTime = times.max;
        data->m_PrevStartTime = times.prev;
        data->m_IsLastData = times.out ? 1 : 0;
        data->m_UserSetPlayback = userSet;
        data->m_LastPlaybackWallTime = 0.0;
    }
    static double NextOf(CvxwEData* data)
    {
        CtqSingleLock lock(data->m_DataLock);
        return data->m_NextStartTime;
    }
    static bool UserSet(CvxwEData* data)
    {
        CtqSingleLock lock(data->m_DataLock);
        return data->m_UserSetPlayback;
    }
    static void SetLastWall(CvxwEData* data, double seconds)
    {
        CtqSingleLock lock(data->m_DataLock);
        data->m_LastPlaybackWallTime = seconds;
    }
    static double LastWallOf(CvxwEData* data)
    {
        CtqSingleLock lock(data->m_DataLock);
        return data->m_LastPlaybackWallTime;
    }

    // The run's reasons: a continuous run or a single one.
    void Continuous(bool continuous)
    {
        CtqSingleLock lock(engine->m_EngineLock);
        engine->m_CurrentReasons = Engine::kReasonRequested | (continuous ? Engine::kReasonContinuous : 0);
    }
    // The rate and its override, as the offline data manager is told them.
    void Rate(double speed, double value)
    {
        EXPECT_EQ(manager->SetPlaybackSpeed(speed), S_OK);
        EXPECT_EQ(manager->SetPlaybackValue(value), S_OK);
    }
    // The cluster's latch cleared, as at the end of an iteration, and the wall time of its last start.
    void Arm(CvxwExecutionCluster* cluster, double lastWall)
    {
        Locked([&] {
            cluster->m_ReadyForNextIteration = false;
            cluster->m_LastPlaybackWallTime = lastWall;
            return 0;
        });
    }
    bool Ready(CvxwEBlock* block, uint32_t& wait)
    {
        wait = kUntouched;
        return Locked([&] { return engine->IsClusterReadyForNextIteration(block->GetElementIdentity(), &wait); });
    }
    bool DataReady(CvxwEData* data, double passTime, uint32_t& wait)
    {
        wait = kUntouched;
        engine->SetPlaybackPassTime(passTime);
        return Locked([&] { return engine->IsOfflineDataReadyForNextIteration(data->GetUnknown(), &wait); });
    }
    // The blocks' indication of a position set by the user, cleared as a run clears it.
    void ClearPositionSet()
    {
        Locked([&] {
            for (const auto& block : engine->ListedBlocks())
                block->m_PlaybackPositionSet = false;
            return 0;
        });
    }
    bool PositionSet(CvxwEBlock* block)
    {
        return Locked([&] { return block->m_PlaybackPositionSet; });
    }
    // The group set the work area keeps after a move of the position, emptied as the run's end
    // empties it.
    void ForgetGroups()
    {
        std::set<CtqComPtr<IvxwOfflineDataGroup>, vxwComPtrLess> groups;
        CtqSingleLock lock(area->m_Lock);
        groups.swap(area->m_Groups);
        lock.Unlock();
    }

    CvxwOfflineDataManager* manager = nullptr;
    CtqComPtr<CTQComObject<CvxwLoggedDataGroup>> log;
};

// The same state of data and clusters, asked once with the page playing logged data and once with
// the page live: a live page has no timing, no end of data and no position set by the user.
TEST_F(TimingTest, ALiveWorkAreaIgnoresThePlaybackStateOfItsData)
{
    CvxwEData* x = Item(u"x");
    CvxwEData* y = Item(u"y");
    ASSERT_TRUE(x && y);
    CvxwEBlock* a = Consumer("A", {x}, 0);
    CvxwEBlock* b = Consumer("B", {y}, 0);
    ASSERT_TRUE(a && b);
    ASSERT_NE(ClusterIdOf(a), ClusterIdOf(b));
    CvxwExecutionCluster* cluster = ClusterOf(a);
    Continuous(true);
    struct Case {
        const char* name;
        Times x;
        bool userSet;
        bool ready;  // with logged data
        bool out;
        bool userSetSeen;
    } cases[] = {
        {"earlier data in another cluster", {1.5, 1.0}, false, false, false, false},
        {"out of data", {1.5, 1.0, 0.0, true}, false, true, true, false},
        {"position set by the user", {1.0, 0.5}, true, true, false, true},
    };
    for (const Case& c : cases) {
        for (const bool live : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (live ? ", live" : ", logged"));
            area->m_ProcessesLoggedData = !live;
            Play(x, c.x, c.userSet);
            Play(y, {1.0, 0.5});
            Arm(cluster, 0.0);
            uint32_t wait = 0;
            EXPECT_EQ(Ready(a, wait), live || c.ready);
            EXPECT_EQ(wait, kUntouched);
            EXPECT_EQ(Locked([&] { return engine->IsClusterOutOfData(cluster); }), !live && c.out);
            EXPECT_EQ(Locked([&] { return engine->DidUserSetPlaybackPosition(cluster); }), !live && c.userSetSeen);
            // A live page leaves the latch as it was.
            EXPECT_EQ(Locked([&] { return cluster->m_ReadyForNextIteration; }), !live && c.ready);
        }
    }
}

// Clusters advance in the time order of their data (ties go together); a cluster with nothing
// left, or no next time, is not held back; data that no block consumes takes its turn too.
TEST_F(TimingTest, ClustersTakeTurnsInTheOrderOfTheirNextDataTimes)
{
    CvxwEData* x = Item(u"x");
    CvxwEData* y = Item(u"y");
    CvxwEData* z = Item(u"z");  // nobody consumes it: the work area's groups play it
    ASSERT_TRUE(x && y && z);
    CvxwEBlock* a = Consumer("A", {x}, 0);
    CvxwEBlock* b = Consumer("B", {y}, 0);
    ASSERT_TRUE(a && b);
    ASSERT_NE(ClusterIdOf(a), ClusterIdOf(b));
    Continuous(true);
    struct Case {
        double xNext;
        bool xOut;
        double yNext;
        double zNext;
        bool aReady;
        bool bReady;
    } cases[] = {
        {1.0, false, 1.5, 0.0, true, false},  {2.0, false, 1.5, 0.0, false, true},
        {1.5, false, 1.5, 0.0, true, true},   {1.0, true, 1.5, 0.0, true, true},
        {0.0, false, 1.5, 0.0, true, true},   {1.0, false, 1.5, 1.2, true, false},
        {2.0, false, 1.5, 1.2, false, false}, {2.0, false, 1.5, 1.5, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.xNext << (c.xOut ? " out" : "") << ", " << c.yNext << ", " << c.zNext);
        Play(x, {c.xNext, 0.5, 0.0, c.xOut});
        Play(y, {c.yNext, 0.5});
        Play(z, {c.zNext, 0.5});
        // First iterations: only the order holds a cluster back.
        Arm(ClusterOf(a), 0.0);
        Arm(ClusterOf(b), 0.0);
        uint32_t wait = 0;
        EXPECT_EQ(Ready(a, wait), c.aReady);
        EXPECT_EQ(wait, kUntouched);
        EXPECT_EQ(Ready(b, wait), c.bReady);
        EXPECT_EQ(wait, kUntouched);
    }
}

// Rate 1.0, the next data 0.5 s after the cluster's maximum playback time and its last start
// 0.25 s ago: 250 ms to wait (less the real time the test took); the override of the rate wins
// over the rate; a rate of 0.0 turns pacing off.
TEST_F(TimingTest, AClusterIsPacedByTheRecordedTimeAtThePlaybackRate)
{
    CvxwEData* x = Item(u"x");
    ASSERT_TRUE(x);
    CvxwEBlock* a = Consumer("A", {x}, 0);
    ASSERT_TRUE(a);
    CvxwExecutionCluster* cluster = ClusterOf(a);
    Continuous(true);
    Play(x, {1.5, 1.0});
    struct Case {
        double speed;
        double value;
        bool ready;
        uint32_t wait;
        // A ready step counts as started when it was due (0.25 s after the last start at rate
        // 2.0); one that comes a whole step late or more (rate 4.0), or is not paced, from now.
        bool whenDue;
    } cases[] = {
        {1.0, 0.0, false, 250, false}, {1.0, 2.0, true, 0, true},    {0.5, 0.0, false, 750, false},
        {4.0, 0.5, false, 750, false}, {0.0, 1.0, false, 250, false}, {2.0, 0.0, true, 0, true},
        {0.0, 0.0, true, 0, false},    {1.0, 4.0, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rate " << c.speed << ", override " << c.value);
        Rate(c.speed, c.value);
        const double start = vxwGetTimeSeconds();
        Arm(cluster, start);
        tqsim::AdvanceClock(250);
        uint32_t wait = 0;
        const bool ready = Ready(a, wait);
        const double end = vxwGetTimeSeconds();
        EXPECT_EQ(ready, c.ready);
        const double last = Locked([&] { return cluster->m_LastPlaybackWallTime; });
        if (c.ready && c.whenDue) {
            EXPECT_EQ(wait, kUntouched);
            EXPECT_DOUBLE_EQ(last, start + 0.25);
        } else if (c.ready) {
            EXPECT_EQ(wait, kUntouched);
            // The start of this iteration is now.
            EXPECT_GE(last, start + 0.25 - 1e-6);
            EXPECT_LE(last, end);
        } else {
            // The real time that passed beside the moved clock shortens the wait.
            const double slack = (end - start - 0.25) * 1000.0;
            EXPECT_LE(wait, c.wait);
            EXPECT_GE(static_cast<double>(wait), c.wait - 1.0 - std::ceil(slack));
            EXPECT_EQ(last, start);
        }
    }
}

// Once one member found its cluster ready, every member sees it ready until the latch is cleared,
// although the timing alone would now make them wait; a run that is not continuous is not paced.
TEST_F(TimingTest, TheLatchHoldsForEveryMemberUntilCleared)
{
    CvxwEData* x = Item(u"x");
    ASSERT_TRUE(x);
    CvxwEBlock* a = Consumer("A", {x}, 0);
    CvxwEBlock* second = Consumer("Second", {}, 7);
    ASSERT_TRUE(a && second);
    ASSERT_EQ(ClusterIdOf(a), ClusterIdOf(second));
    CvxwExecutionCluster* cluster = ClusterOf(a);
    Play(x, {1.5, 1.0});
    uint32_t wait = 0;

    Continuous(false);
    Arm(cluster, vxwGetTimeSeconds());
    EXPECT_TRUE(Ready(a, wait));
    EXPECT_EQ(wait, kUntouched);
    EXPECT_FALSE(Locked([&] { return cluster->m_ReadyForNextIteration; }));

    Continuous(true);
    EXPECT_FALSE(Ready(a, wait));
    EXPECT_GT(wait, 400u);
    EXPECT_LE(wait, 500u);
    EXPECT_FALSE(Ready(second, wait));
    tqsim::AdvanceClock(500);
    EXPECT_TRUE(Ready(a, wait));
    EXPECT_TRUE(Locked([&] { return cluster->m_ReadyForNextIteration; }));
    // The wall time is now the start of this iteration: by the timing the next is 500 ms away.
    EXPECT_TRUE(Ready(second, wait));
    EXPECT_EQ(wait, kUntouched);
    EXPECT_TRUE(Ready(a, wait));

    Locked([&] { return cluster->m_ReadyForNextIteration = false; });
    EXPECT_FALSE(Ready(second, wait));
    EXPECT_GT(wait, 400u);
    EXPECT_LE(wait, 500u);
}

// The first playback iteration of a cluster is not paced and records its wall time; a remaining
// wait under a millisecond counts as due and records the time it was due (the recorded time keeps
// its pace); an interval that is not positive is reported and the cluster goes on at once.
TEST_F(TimingTest, TheFirstIterationAndAnAlmostDueOneStartAtOnce)
{
    CvxwEData* x = Item(u"x");
    ASSERT_TRUE(x);
    CvxwEBlock* a = Consumer("A", {x}, 0);
    ASSERT_TRUE(a);
    CvxwExecutionCluster* cluster = ClusterOf(a);
    Continuous(true);
    Rate(1.0, 0.0);
    struct Case {
        const char* name;
        bool first;
        double interval;
        bool ready;
        bool reported;
        bool startsWhenDue;
    } cases[] = {
        {"first iteration", true, 0.5, true, false, false},
        {"first iteration after a long gap", true, 1e7, true, false, false},
        {"under a millisecond left", false, 0.0009, true, false, true},
        {"half a second left", false, 0.5, false, false, false},
        {"interval not positive", false, 0.0, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play(x, {1.0 + c.interval, 1.0});
        const double start = vxwGetTimeSeconds();
        Arm(cluster, c.first ? 0.0 : start);
        Monitor().Clear();
        uint32_t wait = 0;
        EXPECT_EQ(Ready(a, wait), c.ready);
        const double end = vxwGetTimeSeconds();
        const double last = Locked([&] { return cluster->m_LastPlaybackWallTime; });
        if (c.startsWhenDue) {
            EXPECT_EQ(wait, kUntouched);
            EXPECT_DOUBLE_EQ(last, start + c.interval);
        } else if (c.ready) {
            EXPECT_EQ(wait, kUntouched);
            EXPECT_GE(last, start);
            EXPECT_LE(last, end);
        } else {
            EXPECT_NE(wait, kUntouched);
            EXPECT_EQ(last, start);
        }
        EXPECT_EQ(Reported(u"Cluster execute inteval is bad."), c.reported);
    }
}

// A move of the position reaches every block's inputs and the work area's groups and marks the
// blocks; a time past the end of the active log (the largest time it holds) or one that is not
// finite starts the playback over; a live page changes nothing.
TEST_F(TimingTest, TheUserMovesThePositionWithinTheActiveLog)
{
    CvxwEData* x = Item(u"x");
    CvxwEData* y = Item(u"y");
    CvxwEData* z = Item(u"z");  // nobody consumes it
    ASSERT_TRUE(x && y && z);
    CvxwEBlock* a = Consumer("A", {x}, 0);
    CvxwEBlock* b = Consumer("B", {y}, 0);
    ASSERT_TRUE(a && b);
    const double kSentinel = 9.0;
    struct Case {
        double time;
        bool live;
        double expected;
    } cases[] = {
        {2.5, false, 2.5},   {3.0, false, 3.0},  {3.5, false, 0.0},   {0.0, false, 0.0},
        {std::nan(""), false, 0.0}, {kInf, false, 0.0}, {-kInf, false, 0.0}, {2.5, true, kSentinel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.time << (c.live ? ", live" : ""));
        area->m_ProcessesLoggedData = !c.live;
        // The log ends at 3.0, the largest time of its items.
        Play(x, {kSentinel, 3.0});
        Play(y, {kSentinel, 2.0});
        Play(z, {kSentinel, 1.0});
        ClearPositionSet();
        ForgetGroups();
        engine->SetNextPlaybackPosition(c.time, false);
        const char* names[] = {"x", "y", "z"};
        CvxwEData* items[] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(NextOf(items[i]), c.expected) << names[i];
            EXPECT_EQ(UserSet(items[i]), !c.live) << names[i];
        }
        EXPECT_EQ(PositionSet(a), !c.live);
        EXPECT_EQ(PositionSet(b), !c.live);
        area->m_ProcessesLoggedData = true;
        EXPECT_EQ(Locked([&] { return engine->DidUserSetPlaybackPosition(); }), !c.live);
    }
    EXPECT_FALSE(Running());
}

// The new position of a continuous run that goes on is taken up by that run: asking for a start
// starts nothing.
TEST_F(TimingTest, AMoveDuringAContinuousRunStartsNothing)
{
    CvxwEData* x = Item(u"x");
    ASSERT_TRUE(x);
    CvxwEBlock* a = Consumer("A", {x}, 0);
    ASSERT_TRUE(a);
    Play(x, {9.0, 3.0});
    tqkit::ClearCalls();
    engine->m_Continuous = true;
    engine->SetNextPlaybackPosition(1.0, true);
    EXPECT_FALSE(Running());
    engine->m_Continuous = false;
    EXPECT_TRUE(Finish());
    EXPECT_EQ(NextOf(x), 1.0);
    EXPECT_TRUE(PositionSet(a));
    EXPECT_EQ(CountOf("A", "PreExecute"), 0u);
    for (const std::string& hint : Of("hint"))
        EXPECT_EQ(hint.find("Run"), std::string::npos) << hint;
}

// The page is out of data as soon as one cluster is; data that no block consumes does not count, and
// neither does anything on a live page or a page without clusters.
TEST_F(TimingTest, OneClusterWithoutDataLeftMakesThePageOutOfData)
{
    CvxwEData* x = Item(u"x");
    CvxwEData* y = Item(u"y");
    CvxwEData* z = Item(u"z");
    ASSERT_TRUE(x && y && z);
    Play(z, {0.0, 1.0, 0.0, true});
    EXPECT_FALSE(Locked([&] { return engine->IsOutOfData() != 0; }));
    ASSERT_TRUE(Consumer("A", {x}, 0));
    ASSERT_TRUE(Consumer("B", {y}, 0));
    struct Case {
        bool xOut;
        bool yOut;
        bool zOut;
        bool live;
        bool out;
    } cases[] = {
        {false, false, false, false, false}, {false, false, true, false, false}, {true, false, false, false, true},
        {false, true, false, false, true},   {true, true, true, false, true},    {true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.xOut << c.yOut << c.zOut << c.live);
        area->m_ProcessesLoggedData = !c.live;
        Play(x, {2.0, 1.0, 0.0, c.xOut});
        Play(y, {2.0, 1.0, 0.0, c.yOut});
        Play(z, {2.0, 1.0, 0.0, c.zOut});
        EXPECT_EQ(Locked([&] { return engine->IsOutOfData() != 0; }), c.out);
    }
}

// The previous iteration time: the largest previous time that differs from the elapsed time (the
// largest playback time of the clusters with data and of the active log); the elapsed time when
// every cluster and the work area report it or are out of data.
TEST_F(TimingTest, ThePreviousIterationTimeFallsBackOnTheElapsedTime)
{
    CvxwEData* x = Item(u"x");
    CvxwEData* y = Item(u"y");
    CvxwEData* z = Item(u"z");  // nobody consumes it
    ASSERT_TRUE(x && y && z);
    ASSERT_TRUE(Consumer("A", {x}, 0));
    ASSERT_TRUE(Consumer("B", {y}, 0));
    struct Case {
        const char* name;
        Times x;
        Times y;
        Times z;
        double expected;
    } cases[] = {
        // y is out of data: neither its maximum (5.0) nor its previous time (1.0) counts.
        {"all at the elapsed time", {3.0, 2.0, 2.0}, {6.0, 5.0, 1.0, true}, {3.0, 2.0, 2.0}, 2.0},
        {"a cluster before it", {3.0, 2.0, 1.5}, {6.0, 5.0, 1.0, true}, {3.0, 2.0, 2.0}, 1.5},
        {"unconsumed data before it", {3.0, 2.0, 2.0}, {6.0, 5.0, 1.0, true}, {3.0, 2.0, 1.0}, 1.0},
        {"the later of both", {3.0, 2.0, 1.5}, {6.0, 5.0, 1.0, true}, {3.0, 2.0, 1.0}, 1.5},
        {"the log ahead of the clusters", {3.0, 2.0, 2.0}, {6.0, 5.0, 1.0, true}, {4.0, 3.0, 2.5}, 2.5},
        {"everything out of data", {3.0, 2.0, 1.5, true}, {6.0, 5.0, 1.0, true}, {3.0, 2.0, 2.0, true}, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play(x, c.x);
        Play(y, c.y);
        Play(z, c.z);
        {
            CtqSingleLock lock(engine->m_EngineLock);
            engine->m_ElapsedTime = 0.0;
        }
        EXPECT_EQ(Locked([&] { return engine->GetMaxPrevIterationTime(); }), c.expected);
    }
}

// A page whose groups hold no data that nobody consumes answers 0.0 ("none") for its previous
// iteration time: that takes nothing away from the clusters' answer.
TEST_F(TimingTest, APageWithoutUnconsumedDataLeavesThePreviousIterationTimeToTheClusters)
{
    CvxwEData* x = Item(u"x");
    ASSERT_TRUE(x);
    ASSERT_TRUE(Consumer("A", {x}, 0));
    ASSERT_EQ(Locked([&] { return area->GetMaxPrevIterationTime(); }), 0.0);
    // -1: the elapsed time as the query brought it up to date (nothing else is left).
    const struct {
        Times x;
        double expected;
    } cases[] = {{{3.0, 2.0, 2.0}, 2.0}, {{3.0, 2.0, 1.5}, 1.5}, {{3.0, 2.0, 1.5, true}, -1.0}};
    for (const auto& c : cases) {
        Play(x, c.x);
        {
            CtqSingleLock lock(engine->m_EngineLock);
            engine->m_ElapsedTime = 0.0;
        }
        double elapsed = 0.0;
        const double answer = Locked([&] {
            const double previous = engine->GetMaxPrevIterationTime();
            elapsed = engine->m_ElapsedTime;
            return previous;
        });
        EXPECT_EQ(answer, c.expected < 0 ? elapsed : c.expected) << c.x.prev;
    }
}

// The next iteration time is the smallest of the clusters' and of the work area's groups (data no
// block consumes); nothing out of data and no 0.0 ("none") takes part.
TEST_F(TimingTest, TheNextIterationTimeTakesTheWorkAreasGroupsIntoAccount)
{
    CvxwEData* x = Item(u"x");
    CvxwEData* y = Item(u"y");
    CvxwEData* z = Item(u"z");  // nobody consumes it
    ASSERT_TRUE(x && y && z);
    ASSERT_TRUE(Consumer("A", {x}, 0));
    ASSERT_TRUE(Consumer("B", {y}, 0));
    struct Case {
        Times x;
        Times y;
        Times z;
        double expected;
    } cases[] = {
        {{3.0}, {0.0}, {2.0}, 2.0},
        {{3.0}, {0.0}, {0.0}, 3.0},
        {{3.0}, {0.0}, {1.0, 0.0, 0.0, true}, 3.0},
        {{3.0, 0.0, 0.0, true}, {4.0}, {2.5}, 2.5},
        {{3.0}, {2.0}, {0.0}, 2.0},
        {{1.0, 0.0, 0.0, true}, {2.0, 0.0, 0.0, true}, {0.0}, 0.0},
        {{0.0}, {0.0}, {0.0}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x.next << c.x.out << ", " << c.y.next << c.y.out << ", " << c.z.next
                                          << c.z.out);
        Play(x, c.x);
        Play(y, c.y);
        Play(z, c.z);
        EXPECT_EQ(Locked([&] { return engine->GetMinNextIterationTime(); }), c.expected);
    }
    // The query built the group set for itself and leaves it empty.
    CtqSingleLock lock(area->m_Lock);
    EXPECT_TRUE(area->m_Groups.empty());
}

// The user moved the position when a cluster's data says so or, for data no block consumes, the
// active log does.
TEST_F(TimingTest, TheUsersMoveIsSeenThroughTheClustersAndTheActiveLog)
{
    CvxwEData* x = Item(u"x");
    CvxwEData* z = Item(u"z");  // nobody consumes it
    ASSERT_TRUE(x && z);
    ASSERT_TRUE(Consumer("A", {x}, 0));
    struct Case {
        bool x;
        bool z;
        bool activeLog;
        bool live;
        bool seen;
    } cases[] = {
        {false, false, true, false, false}, {true, false, true, false, true},  {false, true, true, false, true},
        {false, true, false, false, false}, {true, false, false, false, true}, {true, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << c.z << c.activeLog << c.live);
        area->m_ProcessesLoggedData = !c.live;
        {
            CtqSingleLock lock(area->m_Lock);
            area->m_ActiveLog = c.activeLog ? static_cast<CvxwOfflineDataGroup*>(log.get()) : nullptr;
        }
        Play(x, {1.0}, c.x);
        Play(z, {1.0}, c.z);
        EXPECT_EQ(Locked([&] { return engine->DidUserSetPlaybackPosition(); }), c.seen);
    }
}

// Data no block consumes is played by the log itself at the pass times the log hands over: the
// first time at once, then paced at the rate (at 1.0 when the rate is 0.0 and there is no cluster,
// not at all when there is one), and never before earlier data elsewhere.
TEST_F(TimingTest, UnconsumedDataIsPacedByThePassTime)
{
    CvxwEData* x = Item(u"x");
    CvxwEData* z = Item(u"z");
    ASSERT_TRUE(x && z);
    struct Case {
        const char* name;
        bool cluster;
        bool live;
        double speed;
        double value;
        double xNext;
        double last;
        double pass;
        bool ready;
        uint32_t wait;
        double lastAfter;
    } cases[] = {
        {"first time", false, false, 1.0, 0.0, 0.0, 0.0, 100.0, true, kUntouched, 100.0},
        {"first time, whatever the pass time", false, false, 1.0, 0.0, 0.0, 0.0, 0.25, true, kUntouched, 0.25},
        {"not yet", false, false, 1.0, 0.0, 0.0, 100.0, 100.25, false, 250, 100.0},
        {"due", false, false, 1.0, 0.0, 0.0, 100.0, 100.5, true, kUntouched, 100.5},
        {"override 2.0", false, false, 1.0, 2.0, 0.0, 100.0, 100.25, true, kUntouched, 100.25},
        {"rate 0.5", false, false, 0.5, 0.0, 0.0, 100.0, 100.25, false, 750, 100.0},
        {"rate 0.0 without clusters", false, false, 0.0, 0.0, 0.0, 100.0, 100.25, false, 250, 100.0},
        {"live page", false, true, 1.0, 0.0, 0.0, 0.0, 100.0, false, kUntouched, 0.0},
        {"rate 0.0 with a cluster", true, false, 0.0, 0.0, 0.0, 100.0, 100.25, true, kUntouched, 100.25},
        {"rate 1.0 with a cluster", true, false, 1.0, 0.0, 0.0, 100.0, 100.25, false, 250, 100.0},
        {"earlier data in a cluster", true, false, 1.0, 0.0, 1.2, 0.0, 100.0, false, kUntouched, 0.0},
        {"the same time in a cluster", true, false, 1.0, 0.0, 1.5, 0.0, 100.0, true, kUntouched, 100.0},
    };
    CvxwEBlock* consumer = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cluster && !consumer) {
            consumer = Consumer("A", {x}, 0);
            ASSERT_TRUE(consumer);
        }
        ASSERT_EQ(Locked([&] { return engine->Clusters().size(); }), c.cluster ? 1u : 0u);
        area->m_ProcessesLoggedData = !c.live;
        Rate(c.speed, c.value);
        Play(x, {c.xNext, 1.0});
        Play(z, {1.5, 1.0});
        SetLastWall(z, c.last);
        uint32_t wait = 0;
        EXPECT_EQ(DataReady(z, c.pass, wait), c.ready);
        EXPECT_EQ(wait, c.wait);
        EXPECT_EQ(LastWallOf(z), c.lastAfter);
    }
}

// A long gap in the data or a tiny rate asks for the longest wait there is, never for one out of
// range; a wait within the range is kept as it is. The log reads the wait of its unconsumed data as
// a signed value, so that wait ends at the largest positive one.
TEST_F(TimingTest, LongWaitsAreClampedToTheLongestWait)
{
    CvxwEData* x = Item(u"x");
    CvxwEData* z = Item(u"z");  // nobody consumes it
    ASSERT_TRUE(x && z);
    CvxwEBlock* a = Consumer("A", {x}, 0);
    ASSERT_TRUE(a);
    CvxwExecutionCluster* cluster = ClusterOf(a);
    Continuous(true);
    constexpr uint32_t kLongestDataWait = 0x7FFFFFFF;
    struct Case {
        double gap;
        double rate;
        uint32_t clusterWait;  // less the real time the test took, when not clamped
        uint32_t dataWait;     // exact: the pass time is given
    } cases[] = {
        {1e7, 1.0, kLongestWait, kLongestDataWait},
        {0.5, 1e-9, kLongestWait, kLongestDataWait},
        {1e-3, 1e-12, kLongestWait, kLongestDataWait},
        {1e300, 1e-300, kLongestWait, kLongestDataWait},
        {4294967.5, 1.0, kLongestWait, kLongestDataWait},
        {4294967.0, 1.0, 4294967000u, kLongestDataWait},
        {2147483.0, 1.0, 2147483000u, 2147483000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gap " << c.gap << ", rate " << c.rate);
        Rate(c.rate, 0.0);
        // The cluster.
        Play(x, {1.0 + c.gap, 1.0});
        Play(z, {0.0, 1.0});
        Arm(cluster, vxwGetTimeSeconds());
        uint32_t wait = 0;
        EXPECT_FALSE(Ready(a, wait));
        if (c.clusterWait == kLongestWait) {
            EXPECT_EQ(wait, kLongestWait);
        } else {
            EXPECT_LE(wait, c.clusterWait);
            EXPECT_GE(wait, c.clusterWait - 1000u);
        }
        // The unconsumed data (the cluster has nothing left to play first).
        Play(x, {0.0, 1.0, 0.0, true});
        Play(z, {1.0 + c.gap, 1.0});
        SetLastWall(z, 100.0);
        EXPECT_FALSE(DataReady(z, 100.0, wait));
        EXPECT_EQ(wait, c.dataWait);
    }
}

// The log's own playback step on this engine: data no block consumes that is not yet due gets a
// timer of the wait capped at 100 ms, however long the wait is, so that the run looks again later
// instead of at once.
TEST_F(TimingTest, TheLogWaitsForUnconsumedDataAHundredMillisecondsAtATime)
{
    CvxwEData* z = Item(u"z");  // nobody consumes it
    ASSERT_TRUE(z);
    struct Case {
        double gap;
        double rate;
        ULONGLONG delay;
    } cases[] = {
        {0.05, 1.0, 50}, {1.0, 1.0, 100}, {1e6, 1.0, 100}, {1e7, 1.0, 100}, {0.5, 1e-9, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gap " << c.gap << ", rate " << c.rate);
        Rate(c.rate, 0.0);
        Play(z, {1.0 + c.gap, 1.0});
        // Played a moment ago: the step is the gap away.
        SetLastWall(z, vxwGetTimeSeconds());
        const ULONGLONG before = GetTickCount64();
        Locked([&] { return log->AdvancePlayback(engine, kRequested); });
        const ULONGLONG after = GetTickCount64();
        std::vector<ULONGLONG> deadlines;
        {
            CtqSingleLock lock(engine->m_ScheduleLock);
            for (const auto& timer : engine->m_Timers)
                if (timer.second.get() == z->GetElementIdentity())
                    deadlines.push_back(timer.first);
        }
        ASSERT_EQ(deadlines.size(), 1u);
        EXPECT_GE(deadlines[0], before + c.delay - 1);
        EXPECT_LE(deadlines[0], after + c.delay);
    }
    CtqSingleLock lock(engine->m_ScheduleLock);
    engine->m_Timers.clear();
}

}  // namespace
}  // namespace playbacktiming
