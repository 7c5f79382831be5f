// What the run command tests share: kit blocks that hold a run in its pass until the test
// completes them, a second kit style that does not offer the standard commands, the engine's
// stop state read under its lock, and a host site that checks the engine's lock is free whenever
// the task tells the host of a change.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <Hosts/Include/vxServerSite.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <tqsim/kernel.h>

#include "common.h"
#include "kit/kitblock.h"
#include "kit/kitstyle.h"

namespace runcommands {

using Engine = CvxwExecutionEngine;

// A kit style whose descriptor keeps the standard commands to itself (its flag B answers 0).

// The state bits the handlers set.
constexpr uint32_t kChecked = 0x1;
constexpr uint32_t kEnabled = 0x2;
constexpr uint32_t kRadio = 0x8;
constexpr uint32_t kStateBits = kChecked | kEnabled | kRadio;

// Whether the condition holds within a generous real-time bound (what another thread does).
inline bool Eventually(const std::function<bool()>& condition, int milliseconds = 20000)
{
    for (int i = 0; i < milliseconds; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// A host site for the task's change notices: each notice records its flags and whether another
// thread could take the engine's lock meanwhile (no host code may run under it), then goes on
// to the recording site, which answers everything else.
class LockCheckingSite : public IvxTaskServerSite {
public:
    LockCheckingSite(IUnknown* inner, CvxwExecutionEngine* engine) : m_Inner(inner), m_Engine(engine)
    {
        m_Inner->QueryInterface(tq::uuidof<IvxTaskServerSite>(), reinterpret_cast<void**>(&m_InnerSite));
    }
    ~LockCheckingSite()
    {
        std::vector<std::thread> probes;
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            probes.swap(m_Probes);
        }
        for (auto& thread : probes)
            thread.join();
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualGUID(iid, tq::uuidof<IvxTaskServerSite>()) || IsEqualGUID(iid, IID_IUnknown)) {
            *out = static_cast<IvxTaskServerSite*>(this);
            AddRef();
            return S_OK;
        }
        return m_Inner->QueryInterface(iid, out);
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(NotifyTaskChanged)(const TQIM* task, DWORD flags, const GUID* view, DWORD value, DWORD reserved) override
    {
        auto taken = std::make_shared<std::promise<void>>();
        std::future<void> done = taken->get_future();
        CvxwExecutionEngine* engine = m_Engine;
        std::thread probe([engine, taken] {
            CtqSingleLock lock(engine->GetEngineLock());
            taken->set_value();
        });
        const bool free = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Notices.push_back({flags, free});
            // Joined once the caller has left whatever lock it held.
            m_Probes.push_back(std::move(probe));
        }
        return m_InnerSite ? m_InnerSite->NotifyTaskChanged(task, flags, view, value, reserved) : S_OK;
    }
    STDMETHOD(DisableModeless)(LONG disable) override { return m_InnerSite->DisableModeless(disable); }
    STDMETHOD(RunModifyWizard)(const TQIM* task, const GUID* wizard, const GUID* page, TQIM* result) override
    {
        return m_InnerSite->RunModifyWizard(task, wizard, page, result);
    }
    STDMETHOD(GetHostObject)(const TQIM* task, REFIID iid, void** object) override
    {
        return m_InnerSite->GetHostObject(task, iid, object);
    }

    struct Notice {
        DWORD flags;
        bool engineLockFree;
    };
    std::vector<Notice> Notices()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Notices;
    }

private:
    CtqComPtr<IUnknown> m_Inner;
    CtqComPtr<IvxTaskServerSite> m_InnerSite;
    CvxwExecutionEngine* m_Engine;
    std::atomic<ULONG> m_Refs{1};
    std::mutex m_Mutex;
    std::vector<Notice> m_Notices;
    std::vector<std::thread> m_Probes;
};

class RunCommandTest : public taskcommands::CommandTest {
protected:
    tqkit::Scenario KitScenario() override
    {
        return WithNonStandardStyle(taskcommands::CommandTest::KitScenario());
    }
    void SetUp() override
    {
        taskcommands::CommandTest::SetUp();
        if (HasFatalFailure())
            return;
        engine = Engine();
        ASSERT_NE(engine, nullptr);
        UseKitStyle();
        UseSite();
    }
    void TearDown() override
    {
        if (engine) {
            // Whatever a failed test left running ends before the task goes.
            engine->SetStopFlag();
            for (CvxwEBlock* block : m_Held)
                engine->BlockAsyncExecuteComplete(block->GetElementIdentity(), true);
            EXPECT_TRUE(engine->WaitForExecuteComplete(20000));
            EXPECT_TRUE(engine->WaitForRunsDone(20000));
        }
        if (task)
            task->SetServerSite(nullptr);
        // Nothing the commands did was reported as wrong.
        for (const auto& line : Problems())
            ADD_FAILURE() << tqkit::U8(line);
        m_Held.clear();
        engine = nullptr;
        taskcommands::CommandTest::TearDown();
    }

    // A kit block appended to the page: synchronous ones complete within their execute call,
    // held ones report their completion when the test says (CompletePass), so that a run stays in
    // its pass meanwhile.
    CvxwEBlock* AddBlock(const char* label, bool held)
    {
        CvxwEBlock* block = Append(taskcommands::kFull);
        if (!block)
            return nullptr;
        CtqComPtr<IvxwKitBlockControl> control;
        if (block->m_PluginObject)
            block->m_PluginObject->QueryInterface(tq::uuidof<IvxwKitBlockControl>(),
                                                  reinterpret_cast<void**>(&control));
        EXPECT_TRUE(control);
        if (control) {
            control->SetLabel(label);
            control->SetBehaviorFlags(held ? 0 : 1);
            control->SetIterationCount(0);
        }
        if (Lock()) {
            engine->RebuildExecutionClusters();
            Unlock();
        }
        if (held)
            m_Held.push_back(block);
        return block;
    }
    // The held block's execution of this pass completes, as a plug-in thread reports it.
    void CompletePass(CvxwEBlock* block)
    {
        std::thread reporter([&] { engine->BlockAsyncExecuteComplete(block->GetElementIdentity(), true); });
        reporter.join();
    }
    // The kit's calls of the block whose name begins with the prefix.
    static size_t Calls(const std::string& label, const std::string& prefix)
    {
        size_t n = 0;
        for (const auto& call : tqkit::CallsOf(label))
            if (call.compare(0, prefix.size(), prefix) == 0)
                ++n;
        return n;
    }
    // The run's thread has executed the block `count` times and waits (for the block, an event
    // or a timer).
    bool RunWaitsAfter(const std::string& label, size_t count)
    {
        if (!Eventually([&] { return Calls(label, "Execute(") >= count; }))
            return false;
        return RunWaits();
    }
    bool RunWaits()
    {
        if (!Eventually([&] { return engine->GetExecutingThread() != 0; }))
            return false;
        return tqsim::WaitUntilThreadBlocks(engine->GetExecutingThread(), 20000);
    }
    bool Running() { return engine->IsCurrentlyExecuting(false); }
    // The run ended and its job returned.
    bool Finish() { return engine->WaitForExecuteComplete(20000) && engine->WaitForRunsDone(20000); }
    // Ends a run a test holds: stopped at once, the held blocks complete.
    void EndHeldRun()
    {
        engine->SetStopFlag();
        for (CvxwEBlock* block : m_Held)
            CompletePass(block);
        EXPECT_TRUE(Finish());
    }
    uint32_t StateBits(const GUID& command, uint32_t id = 0, uint32_t initial = kChecked | kRadio)
    {
        return State(command, id, initial) & kStateBits;
    }
    DWORD RunTimeLimit()
    {
        CtqSingleLock lock(engine->GetEngineLock());
        return engine->m_RunTimeLimit;
    }
    // The milliseconds left of the stop countdown (0: none).
    ULONGLONG CountdownLeft()
    {
        CtqSingleLock lock(engine->GetEngineLock());
        const ULONGLONG now = GetTickCount64();
        return engine->m_StopCountdownDeadline > now ? engine->m_StopCountdownDeadline - now : 0;
    }
    // The active style's plug-in object answers the command-exclusion query so.
    void StyleKeepsCommands(HRESULT answer)
    {
        CtqComPtr<IvxwKitStyleControl> control;
        task->GetActiveStyle()->m_PluginObject->QueryInterface(IID_IvxwKitStyleControl,
                                                              reinterpret_cast<void**>(&control));
        ASSERT_TRUE(control);
        ASSERT_EQ(control->SetAnswer("QueryCommand", answer), S_OK);
    }
    void SetRunConfiguration(uint32_t mode, uint32_t iterations)
    {
        vxwRunConfiguration configuration = vxwDefaultRunConfiguration();
        configuration.mode = mode;
        configuration.iterations = iterations;
        ASSERT_EQ(engine->SetRunConfigurationRecord(configuration), S_OK);
    }
    size_t HostChangeNotices()
    {
        size_t n = 0;
        for (DWORD flags : tqhost::ChangeFlags())
            if ((flags & 0xC00) == 0xC00)
                ++n;
        return n;
    }

    CvxwExecutionEngine* engine = nullptr;
    std::vector<CvxwEBlock*> m_Held;
};

}  // namespace runcommands
