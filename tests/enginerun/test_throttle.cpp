// The execution throttle: while it is raised, the run sleeps 1 ms once before each block it
// executes, and not at all otherwise. This process counts the sleeps through a Sleep of its own,
// which every module of the process calls instead of the stand-in's.
#include "common.h"

#include <Task/Core/ServiceExports.h>

namespace {

// The test's own thread, whose sleeps do not count: the run sleeps on its pool thread.
std::atomic<DWORD> g_TestThread{0};
std::atomic<int> g_ShortSleeps{0};

}  // namespace

extern "C" void Sleep(DWORD milliseconds)
{
    if (milliseconds == 1 && GetCurrentThreadId() != g_TestThread.load())
        ++g_ShortSleeps;
    SleepEx(milliseconds, FALSE);
}

namespace enginerun {
namespace {

class ThrottleTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        g_TestThread = GetCurrentThreadId();
        g_ShortSleeps = 0;
    }
};

TEST_F(ThrottleTest, AThrottledRunSleepsOnceBeforeEachBlock)
{
    for (const bool throttled : {false, true}) {
        SCOPED_TRACE(throttled);
        ASSERT_TRUE(Enter());
        list->Clear();
        task->DoModifyExit(0, 0, false);
        for (const char* label : {"A", "B", "C"})
            AddBlock(label);
        tqkit::ClearCalls();
        g_ShortSleeps = 0;
        if (throttled) {
            EXPECT_EQ(vxwThrottleExecution(TRUE), S_OK);
        }
        ASSERT_TRUE(Enter());
        engine->Execute(0);
        task->DoModifyExit(0, 0, false);
        const bool finished = Finish();
        if (throttled) {
            EXPECT_EQ(vxwThrottleExecution(FALSE), S_OK);
        }
        ASSERT_TRUE(finished);
        const size_t executed = CountOf("A", "Execute(") + CountOf("B", "Execute(") + CountOf("C", "Execute(");
        EXPECT_EQ(executed, 3u);
        EXPECT_EQ(g_ShortSleeps.load(), throttled ? 3 : 0);
    }
}

}  // namespace
}  // namespace enginerun
