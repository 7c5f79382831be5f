// A task reached through its interface chain, whose active work area runs an engine double that
// plays runs (executing, continuous, reserved; a stop request ends the run when asked to), and
// an explorer site as its server site when a test gives it one.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/TaskManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include <Hosts/Include/vxExplorerSite.h>
#include "kit/engine.h"
#include "kit/fixture.h"
#include "kit/hints.h"
#include "kit/taskpage.h"

namespace taskrequests {

class RunEngine : public tqkit::RunStateEngine {
public:
    // The run ends when it is told to stop, unless the test ends it itself.
    void SetStopFlag() override
    {
        tqkit::QuietEngine::SetStopFlag();
        if (endsWhenStopped.load())
            EndRun();
    }
    // What the engine was handed so far, in one record.
    uint32_t ContinuousMarks()
    {
        CtqSingleLock guard(lock);
        return continuousMarks;
    }
    uint32_t StopFlagSets()
    {
        CtqSingleLock guard(lock);
        return stopFlagSets;
    }
    std::vector<DWORD> Requests()
    {
        CtqSingleLock guard(lock);
        std::vector<DWORD> all = executeRequests;
        all.insert(all.end(), executeIfNeededRequests.begin(), executeIfNeededRequests.end());
        return all;
    }
    void ClearRequests()
    {
        CtqSingleLock guard(lock);
        executeReasons = 0;
        executeRequests.clear();
        executeIfNeededRequests.clear();
        waits.clear();
    }

    std::atomic<bool> endsWhenStopped{true};
};

class RequestTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        tqkit::TaskPage page = tqkit::NewTaskOnEngine(&engine);
        task = std::move(page.task);
        area = std::move(page.area);
        previous = page.previous;
        ASSERT_TRUE(area);
        original = area;
        task->AddHintListener(&listener);
        chain = task->GetTaskInterface();
        // After a load the active page (the same object, or a new one when the load made
        // another page active: the engine double goes with it) asks the host for the view of
        // pendingView (when set), as a loaded page would.
        listener.m_Reaction = [this](CvxwUpdateHint* hint) {
            if (!hint->m_TaskReplaced)
                return;
            CtqComPtr<CTQComObject<CvxwWorkArea>> loaded = task->GetWorkAreaManager()->GetActiveWorkArea();
            if (!loaded)
                return;
            if (loaded != area) {
                area->SetExecutionEngine(area == original ? previous : nullptr);
                area = loaded;
                area->SetExecutionEngine(&engine);
            }
            CtqSingleLock lock(area->m_Lock);
            area->m_PendingViewId = pendingView;
            area->m_PendingViewValue = pendingViewValue;
        };
    }
    void TearDown() override
    {
        if (task) {
            chain->SetServerSite(nullptr);
            task->RemoveHintListener(&listener);
        }
        if (area)
            area->SetExecutionEngine(area == original ? previous : nullptr);
        area = nullptr;
        original = nullptr;
        task = nullptr;
        // Hints of the task's end may name its blocks: they go before the plug-ins do.
        listener.Clear();
        site = nullptr;
        tqkit::PluginKitTest::TearDown();
    }
    // An explorer site as the task's server site.
    void GiveSite(const tqhost::HostOptions& options = {})
    {
        site = tqhost::CreateHostSite(options);
        ASSERT_EQ(chain->SetServerSite(site.get()), S_OK);
    }
    // The hints of the kind, as the listener saw them.
    template <class Pick>
    std::vector<CtqComPtr<CvxwUpdateHint>> HintsWhere(Pick&& pick)
    {
        std::vector<CtqComPtr<CvxwUpdateHint>> out;
        for (const auto& hint : listener.Hints())
            if (pick(*hint))
                out.push_back(hint);
        return out;
    }
    // The task saved through the chain, as a reader finds it.
    CtqComPtr<CtqMemoryStream> SavedTask()
    {
        CtqComPtr<CtqMemoryStream> target;
        target.Attach(tqCreateMemoryStream(false));
        EXPECT_EQ(chain->Write(target, nullptr), S_OK);
        return Loaded(Committed(target));
    }
    // The name the task register keeps for the task.
    tq::wstring TaskName() { return CvxwTaskManager::GetManager().GetTaskName(task.get()); }

    RunEngine engine;
    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    CtqComPtr<CTQComObject<CvxwWorkArea>> original;
    GUID pendingView = GUID_NULL;
    uint32_t pendingViewValue = 0;
    IvxwBlockEngine* previous = nullptr;
    IvxwTask12* chain = nullptr;
    CtqComPtr<IUnknown> site;
    tqkit::RecordingListener listener;
};

}  // namespace taskrequests
