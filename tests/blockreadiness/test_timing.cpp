// The pre-delay, the post-delay and the update rate on the stand-in's movable clock: timers
// instead of waits, the overshoot, the cadence that does not drift, late iterations, rates that
// are huge or infinite, and the wrap of the multimedia clock.
#include <cmath>
#include <limits>

#include <mmsystem.h>
#include <tqsim/kernel.h>
#include <Utility/vxwHelpers.h>

#include "common.h"

using namespace blockreadiness;

namespace {

class Timing : public ReadinessTest {
protected:
    // The clock goes on in real time as well: a due time computed from it may come out a few
    // milliseconds short on a loaded machine.
    static constexpr int kSlack = 5;
    // The milliseconds of the engine's last timer; -1 when the last record is none.
    int LastTimer()
    {
        if (engine.log.empty() || engine.log.back().compare(0, 6, "timer ") != 0)
            return -1;
        return std::stoi(engine.log.back().substr(6));
    }
    // The overshoot of the last finished delay's trace; -1 when none was traced.
    int Overshoot()
    {
        int found = -1;
        for (const tq::wstring& line : Reports()) {
            const size_t at = line.find(u"overshoot: ");
            if (at != tq::wstring::npos)
                found = std::stoi(tq::ToUtf8(line.substr(at + 11)));
        }
        return found;
    }

    // A block past its commit stage in a requested run, so that only time holds it back.
    CvxwEBlock* Committed(const char* label)
    {
        CvxwEBlock* block = Add(label);
        engine.reasons = blockstages::kRequested;
        EXPECT_EQ(block->PreExecute(blockstages::kRequested, nullptr, nullptr), S_OK);
        block->m_BlockHasCommittedDevices = true;
        return block;
    }
};

TEST_F(Timing, ThePreDelayRegistersTimersAndPassesWithItsOvershoot)
{
    g_TraceExecutionFlow = true;
    CvxwEBlock* block = Committed("D");
    block->m_PreDelay = 500;
    EXPECT_FALSE(block->IsPreDelayComplete());
    EXPECT_EQ(engine.log.back(), "timer 500");
    tqsim::AdvanceClock(200);
    EXPECT_FALSE(block->IsPreDelayComplete());
    EXPECT_NEAR(LastTimer(), 300, kSlack);
    EXPECT_LE(LastTimer(), 300);
    tqsim::AdvanceClock(320);
    EXPECT_TRUE(block->IsPreDelayComplete());
    EXPECT_EQ(engine.log.back(), "untimer");
    EXPECT_NEAR(Overshoot(), 20, kSlack);
    EXPECT_GE(Overshoot(), 20);
    // Completed for this cycle: no new timer.
    engine.log.clear();
    EXPECT_TRUE(block->IsPreDelayComplete());
    EXPECT_TRUE(engine.log.empty());
    block->PostExecute(blockstages::kRequested);
}

TEST_F(Timing, DelaysApplyOnlyInRequestedRuns)
{
    CvxwEBlock* block = Committed("D");
    block->m_PreDelay = 500;
    block->m_PostDelay = 500;
    engine.reasons = 0x4;
    EXPECT_TRUE(block->IsPreDelayComplete());
    EXPECT_TRUE(block->IsReadForExecutionComplete());
    block->m_UpdateRate = 10;
    block->m_NextStartTime = vxwGetTimeSeconds();
    EXPECT_TRUE(block->HasUpdateRateElapsed());
    EXPECT_TRUE(engine.log.empty());
    block->PostExecute(blockstages::kRequested);
}

TEST_F(Timing, ThePostDelayHoldsTheCompletion)
{
    CvxwEBlock* block = Committed("D");
    block->m_PostDelay = 40;
    EXPECT_FALSE(block->IsReadForExecutionComplete());
    EXPECT_EQ(engine.log.back(), "timer 40");
    tqsim::AdvanceClock(30);
    EXPECT_FALSE(block->IsReadForExecutionComplete());
    EXPECT_NEAR(LastTimer(), 10, kSlack);
    EXPECT_LE(LastTimer(), 10);
    tqsim::AdvanceClock(11);
    EXPECT_TRUE(block->IsReadForExecutionComplete());
    EXPECT_FALSE(block->m_PostDelayState.started);
    block->PostExecute(blockstages::kRequested);
}

TEST_F(Timing, APreDelayAcrossTheClocksWrap)
{
    CvxwEBlock* block = Committed("W");
    block->m_PreDelay = 500;
    tqsim::SetTickCount(0xFFFFFF00u);  // 256 ms before the wrap
    EXPECT_FALSE(block->IsPreDelayComplete());
    tqsim::AdvanceClock(300);          // past the wrap, 200 ms to go
    ASSERT_LT(timeGetTime(), 0x1000u);
    EXPECT_FALSE(block->IsPreDelayComplete());
    EXPECT_NEAR(LastTimer(), 200, kSlack);
    EXPECT_LE(LastTimer(), 200);
    tqsim::AdvanceClock(201);
    EXPECT_TRUE(block->IsPreDelayComplete());
    block->PostExecute(blockstages::kRequested);
}

TEST_F(Timing, TheUpdateRateKeepsItsCadence)
{
    CvxwEBlock* block = Committed("R");
    block->m_UpdateRate = 10;  // one period is 100 ms
    struct Case {
        DWORD after;
        bool ready;
        const char* logged;  // the engine's last record, or none
        double last;         // where the next period starts, after the start time
        bool late;
    } cases[] = {
        {50, false, "timer", 0.0, false},
        {120, true, nullptr, 0.1, false},
        {650, true, "late 0", 0.1, false},
        {750, true, nullptr, 0.8, true},
    };
    for (const Case& c : cases) {
        engine.log.clear();
        const double start = vxwGetTimeSeconds();
        block->m_NextStartTime = start;
        block->m_RatePassed = false;
        block->m_LateIteration = false;
        tqsim::AdvanceClock(c.after);
        EXPECT_EQ(block->HasUpdateRateElapsed(), c.ready) << c.after;
        if (c.logged && std::string(c.logged) == "timer") {
            EXPECT_NEAR(LastTimer(), 50, kSlack) << c.after;
        } else if (c.logged) {
            ASSERT_FALSE(engine.log.empty()) << c.after;
            EXPECT_EQ(engine.log.back(), c.logged) << c.after;
        } else {
            EXPECT_TRUE(engine.log.empty()) << c.after;
        }
        EXPECT_NEAR(block->m_NextStartTime - start, c.last, 1e-6) << c.after;
        EXPECT_EQ(block->m_LateIteration, c.late) << c.after;
    }
    // The next Execute reports the late iteration.
    EXPECT_EQ(block->Execute(blockstages::kRequested, 0, 0), S_OK);
    EXPECT_FALSE(block->m_LateIteration);
    EXPECT_TRUE(block->m_ExecutionStatus.HasErrorThisRun());
    block->PostExecute(blockstages::kRequested);
}

TEST_F(Timing, HugeAndInfiniteRatesReturnAtOnce)
{
    CvxwEBlock* block = Committed("R");
    for (double rate : {1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
        block->m_UpdateRate = rate;
        block->m_RatePassed = false;
        block->m_NextStartTime = 1.0;  // an hour and more behind
        tqsim::AdvanceClock(3600 * 1000);
        EXPECT_TRUE(block->HasUpdateRateElapsed()) << rate;
        EXPECT_TRUE(block->m_NextStartTime <= vxwGetTimeSeconds() + 1e-3) << rate;
    }
    // A tiny rate gives a long timer, capped to what a timer can hold.
    block->m_UpdateRate = 1e-300;
    block->m_RatePassed = false;
    block->m_NextStartTime = vxwGetTimeSeconds();
    EXPECT_FALSE(block->HasUpdateRateElapsed());
    EXPECT_EQ(engine.log.back(), "timer 4294967295");
    block->PostExecute(blockstages::kRequested);
}

}  // namespace
