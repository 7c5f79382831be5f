// A task whose active work area runs a test engine that plays a run: its two events, executing
// and continuous flags, and what a lock waiter asks of it.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tqsim/kernel.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "kit/element.h"
#include "kit/engine.h"
#include "kit/fixture.h"
#include "kit/hints.h"
#include "kit/taskpage.h"

namespace tasklock {

class RunEngine : public tqkit::RunStateEngine {
public:
    DWORD GetActiveExecuteReasons() override { return activeReasons.load(); }
    void LimitRunTime(DWORD milliseconds) override
    {
        tqkit::QuietEngine::LimitRunTime(milliseconds);
        if (endsRunWhenLimited.load())
            EndRun();
    }
    std::vector<DWORD> Limits()
    {
        CtqSingleLock guard(lock);
        return runTimeLimits;
    }

    std::atomic<DWORD> activeReasons{0};
    std::atomic<bool> endsRunWhenLimited{false};
};

class LockTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        tqkit::TaskPage page = tqkit::NewTaskOnEngine(&engine);
        task = std::move(page.task);
        area = std::move(page.area);
        previous = page.previous;
        ASSERT_TRUE(area);
        task->AddHintListener(&listener);
    }
    void TearDown() override
    {
        if (area)
            area->SetExecutionEngine(previous);
        area = nullptr;
        task = nullptr;
        // Hints of the task's end may name its blocks: they go before the plug-ins do.
        listener.Clear();
        tqkit::PluginKitTest::TearDown();
    }
    // A command's way in: waits for the engine, re-entry allowed.
    bool Enter(DWORD timeout = INFINITE, bool waitFlag = false)
    {
        return task->DoModifyEnter(false, false, timeout, false, true, true, 0, waitFlag);
    }
    void Exit(DWORD reasons = 0) { task->DoModifyExit(reasons, 0, true); }
    bool Waiting()
    {
        CtqSingleLock guard(task->m_LockGuard);
        return !task->m_InModifyEnterThreads.empty();
    }
    // Carries the stand-in's clock on until done, so that time-outs pass without sleeping.
    static void AdvanceUntil(const std::atomic<bool>& done)
    {
        while (!done.load()) {
            tqsim::AdvanceClock(50);
            Sleep(1);
        }
    }

    RunEngine engine;
    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    IvxwBlockEngine* previous = nullptr;
    tqkit::RecordingListener listener;
};

}  // namespace tasklock
