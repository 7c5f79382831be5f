// Helpers of the run tests: a task whose page runs on its own engine, kit blocks scripted through
// their control interface, probe tools, the kit's session items of the page (made by its session
// manager) and hub listeners that record into the kit's probe beside the blocks, and the hints of
// the run written as lines.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <tqsim/kernel.h>
#include <Task/Execution/ExecutionEngine.h>
#include <Task/Execution/ListenerHub.h>
#include <Task/Styles/RunNotificationItem.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Styles/ToolManager.h>

#include "../blocks/common.h"
#include "../sessionitem/common.h"
#include <Hosts/Include/vxExplorerSite.h>
#include "kit/kitblock.h"
#include "kit/kitsessionitem.h"

namespace enginerun {

using blocks::kFull;

// The kit's session item types the run tests make, by the tag they record under ("element:<tag>").
// The session manager tells its items in type order, which is the order of this table.
struct RunItemType {
    const char* tag;
    GUID type;
};
inline const RunItemType kRunItemTypes[] = {
    {"item", {0x5E5517A0, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 1}}},
    {"I1", {0x5E5517A0, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 2}}},
    {"I2", {0x5E5517A0, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 3}}},
    {"session", {0x5E5517A0, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 4}}},
};

// A run notification as a kit session item records it: "<operation>(<value in decimal>)".
inline std::string Told(const char* operation, ULONG value)
{
    return std::string(operation) + "(" + std::to_string(value) + ")";
}

// A tool that hears of runs: every call recorded as (module "test", its tag,
// "<call>(<reasons>)"); the answer of the run query is scripted.
class ProbeItem : public IvxwRunNotificationItem {
public:
    explicit ProbeItem(std::string tag) : m_Tag(std::move(tag)) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwRunNotificationItem>()))
            return E_NOINTERFACE;
        *out = static_cast<IvxwRunNotificationItem*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(NotifyPreExecuteQuery)(ULONG reasons) override { return Note("PreExecuteQuery", reasons, queryAnswer); }
    STDMETHOD(NotifyBlockPreExecuteQuery)(ULONG reasons, IUnknown*) override
    {
        return Note("BlockPreExecuteQuery", reasons, S_OK);
    }
    STDMETHOD(NotifyPreExecute)(ULONG reasons) override { return Note("PreExecute", reasons, S_OK); }
    STDMETHOD(NotifyExecutePass)(ULONG reasons) override { return Note("ExecutePass", reasons, S_OK); }
    STDMETHOD(NotifyExecutionStarting)(ULONG reasons) override { return Note("ExecutionStarting", reasons, S_OK); }
    STDMETHOD(NotifyExecutionStopped)(ULONG reasons) override { return Note("ExecutionStopped", reasons, S_OK); }
    STDMETHOD(NotifyLoopComplete)(ULONG cluster) override { return Note("LoopComplete", cluster, S_OK); }

    HRESULT queryAnswer = S_OK;

private:
    HRESULT Note(const char* call, ULONG value, HRESULT answer)
    {
        tqkit::Record("test", m_Tag, std::string(call) + "(" + Hex(value) + ")");
        return answer;
    }
    static std::string Hex(ULONG value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
        return text;
    }
    std::string m_Tag;
    std::atomic<ULONG> m_Refs{1};
};

// A listener of a listener hub that hears of runs.
class ProbeListener : public IvxwTaskListener2 {
public:
    explicit ProbeListener(std::string tag) : m_Tag(std::move(tag)) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwHintListener>()) &&
            !IsEqualGUID(iid, tq::uuidof<IvxwTaskListener>()) && !IsEqualGUID(iid, tq::uuidof<IvxwTaskListener2>()))
            return E_NOINTERFACE;
        *out = static_cast<IvxwTaskListener2*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(OnUpdateHint)(IvxwUpdateHint*) override { return S_OK; }
    STDMETHOD(OnTaskExecuted)(ULONG reasons) override
    {
        tqkit::Record("test", m_Tag, "TaskExecuted(" + std::to_string(reasons) + ")");
        return S_OK;
    }
    STDMETHOD(OnTaskExecuted2)(ULONG cluster, ULONG reasons) override
    {
        char text[48];
        std::snprintf(text, sizeof text, "TaskExecuted(%lu,0x%lx)", static_cast<unsigned long>(cluster),
                      static_cast<unsigned long>(reasons));
        tqkit::Record("test", m_Tag, text);
        return S_OK;
    }

private:
    std::string m_Tag;
    std::atomic<ULONG> m_Refs{1};
};

// The run hints of a hint as one line ("" for a hint that carries none of them).
inline std::string RunHintLine(CvxwUpdateHint* hint)
{
    char text[64];
    if (hint->m_RunStarted)
        std::snprintf(text, sizeof text, "RunStarted(0x%x)", hint->m_RunStartReasons);
    else if (hint->m_RunEnded)
        std::snprintf(text, sizeof text, "RunEnded(0x%x)", hint->m_RunEndReasons);
    else if (hint->m_ExecuteRequested)
        std::snprintf(text, sizeof text, "ExecuteRequest(0x%x)", hint->m_ExecuteReasons);
    else if (hint->m_ExecutionStateChanged)
        std::snprintf(text, sizeof text, "ExecutionState(0x%x)", hint->m_RunReasons);
    else if (hint->m_ExecutingChanged)
        std::snprintf(text, sizeof text, "Executing(%d)", hint->m_Executing ? 1 : 0);
    else
        return std::string();
    return text;
}

class RunTest : public blocks::BlockTest {
protected:
    // The kit's blocks and the run tests' session item types.
    tqkit::Scenario KitScenario() override
    {
        tqkit::Scenario scenario = blocks::KitBlockTypes();
        for (const auto& type : kRunItemTypes)
            scenario.Type(sessionitem::ItemType(type.tag, type.type));
        return scenario;
    }
    void SetUp() override
    {
        blocks::BlockTest::SetUp();
        engine = area->GetExecutionEngine();
        ASSERT_NE(engine, nullptr);
        // Every run hint lands in the probe beside the calls of blocks, tools and items.
        listener.m_Reaction = [](CvxwUpdateHint* hint) {
            const std::string line = RunHintLine(hint);
            if (!line.empty())
                tqkit::Record("test", "hint", line);
        };
    }
    void TearDown() override
    {
        if (engine) {
            EXPECT_TRUE(engine->WaitForExecuteComplete(20000));
            engine->WaitForRunsDone(20000);
        }
        if (task) {
            {
                CtqSingleLock lock(task->GetToolManager().m_Lock);
                task->GetToolManager().m_Tools.clear();
            }
            // The kit's items are shut down before the module that made them goes.
            if (CvxwSessionManager* session = area->GetSessionManager())
                session->RemoveAllItems(true, true);
            area->m_ListenerHub.Clear();
        }
        listener.m_Reaction = nullptr;
        engine = nullptr;
        blocks::BlockTest::TearDown();
    }

    // A kit block appended to the page, labelled, with its behaviour flags (1: completes within
    // its execute call; 0: reports later), its execute result and its sequencing flags (7: it
    // follows the block before it; 0: a cluster of its own). It executes once per iteration.
    CvxwEBlock* AddBlock(const char* label, ULONG behaviour = 1, HRESULT executeResult = S_OK, ULONG sequencing = 7)
    {
        CvxwEBlock* block = Append(kFull);
        if (!block)
            return nullptr;
        CtqComPtr<IvxwKitBlockControl> control = Control(block);
        EXPECT_TRUE(control);
        if (control) {
            control->SetLabel(label);
            control->SetBehaviorFlags(behaviour);
            control->SetStageResult("Execute", executeResult);
            control->SetFlagWord("Sequencing", sequencing);
            control->SetIterationCount(0);
        }
        // As an insertion by a command does: the clusters take the block in.
        if (Enter()) {
            engine->RebuildExecutionClusters();
            task->DoModifyExit(0, 0, false);
        }
        return block;
    }
    static CtqComPtr<IvxwKitBlockControl> Control(CvxwEBlock* block)
    {
        CtqComPtr<IvxwKitBlockControl> control;
        // The kit's object answers it through its own unknown only.
        if (block && block->m_PluginObject)
            block->m_PluginObject->QueryInterface(tq::uuidof<IvxwKitBlockControl>(), reinterpret_cast<void**>(&control));
        return control;
    }
    // A probe tool of the task and a listener of the page's hub, which the fixture keeps until the
    // task let them go; a new kit session item of the page, made by its session manager, of the
    // run item type with the tag (its set-up interface; null when it was not made).
    ProbeItem& AddTool(const std::string& tag)
    {
        m_Probes.push_back(std::make_unique<ProbeItem>(tag));
        CtqSingleLock lock(task->GetToolManager().m_Lock);
        CvxwToolManager::ToolRecord record;
        record.Tool = m_Probes.back().get();
        task->GetToolManager().m_Tools.emplace(GUID_NULL, std::move(record));
        return *m_Probes.back();
    }
    CtqComPtr<IvxwKitSessionItemControl> AddSessionItem(const std::string& tag)
    {
        const RunItemType* type = nullptr;
        for (const auto& entry : kRunItemTypes)
            if (tag == entry.tag)
                type = &entry;
        EXPECT_NE(type, nullptr) << "no run item type " << tag;
        CvxwSessionManager* session = area->GetSessionManager();
        if (!type || !session)
            return nullptr;
        CtqComPtr<CvxwESessionItem> item;
        try {
            item = session->GetSessionItem(nullptr, true, &type->type, true, false);
        } catch (HRESULT hr) {
            ADD_FAILURE() << "making the session item " << tag << " failed: " << hr;
        }
        EXPECT_TRUE(item) << tag;
        CtqComPtr<IvxwKitSessionItemControl> control;
        if (item)
            control = sessionitem::As<IvxwKitSessionItemControl>(item->GetUnknown());
        EXPECT_TRUE(control) << tag;
        return control;
    }
    void AddHubListener(const std::string& tag)
    {
        m_Listeners.push_back(std::make_unique<ProbeListener>(tag));
        area->m_ListenerHub.AddListener(static_cast<IvxwTaskListener2*>(m_Listeners.back().get()));
    }

    // Starts a run under the task lock: by request (Execute) or with the reasons (DoExecute).
    void RunByRequest()
    {
        ASSERT_TRUE(Enter());
        engine->Execute(0);
        task->DoModifyExit(0, 0, false);
    }
    void Start(DWORD reasons)
    {
        ASSERT_TRUE(Enter());
        engine->DoExecute(reasons);
        task->DoModifyExit(0, 0, false);
    }
    // Waits for the run and for its job to return (the end of a run still signals after the
    // completion event).
    bool Finish(DWORD milliseconds = 20000)
    {
        const bool complete = engine->WaitForExecuteComplete(milliseconds);
        return complete && engine->WaitForRunsDone(milliseconds);
    }
    void RunAndFinish(DWORD reasons)
    {
        Start(reasons);
        ASSERT_TRUE(Finish());
    }
    // The probe's calls of an object, in order.
    static std::vector<std::string> Of(const std::string& object) { return tqkit::CallsOf(object); }
    static size_t CountOf(const std::string& object, const std::string& prefix)
    {
        size_t n = 0;
        for (const auto& call : tqkit::CallsOf(object))
            if (call.compare(0, prefix.size(), prefix) == 0)
                ++n;
        return n;
    }
    // The calls of the objects, in the order of the probe, as "<object>:<what>".
    static std::vector<std::string> Sequence(const std::set<std::string>& objects,
                                             const std::set<std::string>& skipped = {})
    {
        std::vector<std::string> out;
        for (const auto& call : tqkit::Calls())
            if (objects.count(call.object) && !skipped.count(call.what))
                out.push_back(call.object + ":" + call.what);
        return out;
    }
    // Waits (real time, bounded) until the probe holds the object's call.
    static bool WaitForCall(const std::string& object, const std::string& what, size_t count = 1)
    {
        for (int i = 0; i < 2000; ++i) {
            if (tqkit::Count(object, what) >= count)
                return true;
            Sleep(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool Running() { return !engine->WaitForExecuteComplete(0); }

    CvxwExecutionEngine* engine = nullptr;
    std::vector<std::unique_ptr<ProbeItem>> m_Probes;
    std::vector<std::unique_ptr<ProbeListener>> m_Listeners;
};

}  // namespace enginerun
