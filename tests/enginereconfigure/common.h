// Helpers of the reconfiguration tests: kit blocks on the page's own engine, prepared as a run
// prepares them, pending reconfigurations recorded and processed under the task lock from the test
// thread, data between the blocks (the data-element tests' module), and a kit session item whose
// answers are scripted and which can act while the engine asks it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <Task/Data/EData.h>
#include <Task/Execution/ExecutionTrace.h>

#include "../dataelement/datakit.h"
#include "../enginerun/common.h"

namespace enginereconfigure {

using Calls = std::vector<std::string>;
using Labels = std::set<std::string>;

// The flag word of a loop controller whose loop is ahead of its body.
constexpr ULONG kLoopFirst = 0x10000;
// What the engine adds to the run's reasons for the blocks it restarts.
constexpr DWORD kRestartMarks = CvxwExecutionEngine::kReasonBlockChanged | CvxwExecutionEngine::kReasonReconfigured;

// A kit session item of the page (run item type "session", recording under "element:session"):
// its answers are scripted through its set-up interface (SetResult of "NotifyPreExecuteQuery",
// "NotifyPreExecuteBlock" and "NotifyPreExecute" for the three questions of a restart), and it
// runs onQuery, when set, while the engine asks it whether to pre-execute.
struct ActingItem {
    CtqComPtr<IvxwKitSessionItemControl> control;
    std::function<void()> onQuery;

    static void Asked(void* context)
    {
        auto* self = static_cast<ActingItem*>(context);
        if (self->onQuery)
            self->onQuery();
    }
};

class ReconfigureTest : public enginerun::RunTest {
protected:
    void SetUp() override
    {
        // Read by the plug-in manager with the kit's blocks: its type A links the blocks by data.
        tqkit::PluginKitTest::InstallPlugin(u"DataKit.vxw");
        enginerun::RunTest::SetUp();
    }
    void TearDown() override
    {
        g_TraceExecutionFlow = false;
        if (engine) {
            SetEvent(engine->m_ExecutionCompleteEvent);
            ResetEvent(engine->m_StopEvent);
            engine->m_Continuous = false;
            engine->m_Stop = false;
            engine->m_PassPending = false;
            {
                CtqSingleLock lock(engine->m_EngineLock);
                engine->m_CurrentReasons = 0;
                engine->m_ApplySemanticsWhileRunning = 0;
                engine->m_HintedChanges.clear();
            }
            // What the engine holds of the blocks goes before the blocks do.
            vxwPendingReconfigureMap pending;
            vxwBlockRefSet fenced;
            {
                CtqSingleLock lock(engine->m_ReconfigureLock);
                pending.swap(engine->m_PendingReconfigures);
                fenced.swap(engine->m_ReconfiguringBlocks);
            }
            {
                CtqSingleLock lock(engine->m_ScheduleLock);
                engine->m_RunQueue.clear();
                engine->m_Timers.clear();
            }
            engine->ClearEngineEvents();
            engine->m_ExecutingBlocks.clear();
            engine->m_ChangedBlocks.clear();
        }
        // The items' set-up interfaces go before the kit module does.
        m_Acting.clear();
        enginerun::RunTest::TearDown();
    }

    // A kit block appended to the page (sequencing 7: in the cluster of the block before it; 0: a
    // cluster of its own), with its loop-controller flag word.
    CvxwEBlock* Add(const char* label, ULONG sequencing = 7, ULONG loopFlags = 0)
    {
        CvxwEBlock* block = AddBlock(label, 1, S_OK, sequencing);
        if (block && loopFlags)
            Control(block)->SetFlagWord("LoopController", loopFlags);
        return block;
    }
    static CtqComPtr<IvxwKitReconfigureControl> Reconfiguring(CvxwEBlock* block)
    {
        CtqComPtr<IvxwKitReconfigureControl> control;
        if (block && block->m_PluginObject)
            block->m_PluginObject->QueryInterface(tq::uuidof<IvxwKitReconfigureControl>(),
                                                  reinterpret_cast<void**>(&control));
        EXPECT_TRUE(control);
        return control;
    }
    // What Reconfigure of the kit block answers as its flags.
    static void AnswerFlags(CvxwEBlock* block, ULONG flags) { Control(block)->SetFlagWord("ReconfigureFlags", flags); }

    // Leaves the task lock without telling the engine (nothing starts a run).
    void Leave() { task->DoModifyExit(0, 0, false); }
    void ClearPending()
    {
        vxwPendingReconfigureMap pending;
        CtqSingleLock lock(engine->m_ReconfigureLock);
        pending.swap(engine->m_PendingReconfigures);
    }

    // The loops, the run dependencies and the clusters as a run makes them.
    void Structure()
    {
        ASSERT_TRUE(Enter());
        for (const auto& block : engine->ListedBlocks())
            block->RebuildLoopedBlocks();
        for (const auto& block : engine->ListedBlocks())
            block->UpdateExecuteDependencies();
        engine->RebuildExecutionClusters();
        Leave();
    }
    // The run's reasons, continuous or not; a run in progress as the engine keeps it (its
    // completion event not signalled) when running is set.
    void Run(DWORD reasons, bool continuous, bool running = false)
    {
        {
            CtqSingleLock lock(engine->m_EngineLock);
            engine->m_CurrentReasons = reasons;
        }
        engine->m_Continuous = continuous;
        if (running)
            ResetEvent(engine->m_ExecutionCompleteEvent);
    }
    // Every block of the page prepared as a run's passes prepare it, with the run's reasons (a
    // block still prepared from before is post-executed first); the probe is cleared after.
    void Prepare()
    {
        ASSERT_TRUE(Enter());
        const DWORD reasons = engine->CurrentReasons();
        const auto blocks = engine->ListedBlocks();
        for (const auto& block : blocks)
            block->PostExecute(reasons);
        for (const auto& block : blocks)
            block->StartExecutionCycle(reasons);
        for (const auto& block : blocks)
            block->ResetForRun(reasons);
        for (const auto& block : blocks)
            EXPECT_EQ(block->PreExecute(reasons, nullptr, nullptr), S_OK);
        for (const auto& block : blocks)
            block->ExportSharedResources(reasons);
        for (const auto& block : blocks) {
            block->ResetCommitInitiate(false, false);
            block->RestoreExecutionStageDependencies();
            block->DoCommitDevicesIfPossible();
        }
        Leave();
        tqkit::ClearCalls();
        Monitor().Clear();
    }

    // A request recorded as the engine's callers record one (under the reconfigure lock).
    void Request(uint32_t kind, CvxwEBlock* block, uint32_t flags, const std::vector<IUnknown*>& blocks = {})
    {
        CtqSingleLock lock(engine->m_ReconfigureLock);
        engine->AddPendingReconfigure(kind, block, flags, blocks.empty() ? nullptr : blocks.data(),
                                      static_cast<uint32_t>(blocks.size()));
    }
    std::optional<vxwPendingReconfigure> Entry(CvxwEBlock* block)
    {
        CtqSingleLock lock(engine->m_ReconfigureLock);
        const auto found = engine->m_PendingReconfigures.find(block);
        if (found == engine->m_PendingReconfigures.end())
            return std::nullopt;
        return found->second;
    }
    size_t PendingCount()
    {
        CtqSingleLock lock(engine->m_ReconfigureLock);
        return engine->m_PendingReconfigures.size();
    }
    // The run queue's blocks in order.
    std::vector<CvxwEBlock*> Queue()
    {
        std::vector<CvxwEBlock*> out;
        CtqSingleLock lock(engine->m_ScheduleLock);
        for (const auto& block : engine->m_RunQueue)
            out.push_back(block.get());
        return out;
    }
    static bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }
    // The block's reference count, for a test that shows every reference given out came back.
    static ULONG References(CvxwEBlock* block)
    {
        IUnknown* identity = block->GetElementIdentity();
        identity->AddRef();
        return identity->Release();
    }
    static std::set<CvxwEBlock*> BlocksOf(const vxwBlockRefSet& set)
    {
        std::set<CvxwEBlock*> out;
        for (const auto& block : set)
            out.insert(block.get());
        return out;
    }

    // The run's processing of every pending reconfiguration, or the processing of a map, under
    // the task lock.
    void Process()
    {
        ASSERT_TRUE(Enter());
        engine->ProcessPendingReconfigures(nullptr, false);
        Leave();
    }
    void ProcessMap(const vxwPendingReconfigureMap& map, bool immediate)
    {
        ASSERT_TRUE(Enter());
        engine->ProcessPendingReconfigures(&map, immediate);
        Leave();
    }

    // "<stage>(<reasons>)" as the kit records a stage call.
    static std::string Stage(const char* stage, DWORD value)
    {
        return std::string(stage) + "(" + std::to_string(value) + ")";
    }
    // The labels among the given ones whose calls hold the call.
    static Labels With(const Labels& labels, const std::string& call)
    {
        Labels out;
        for (const auto& label : labels)
            if (tqkit::Count(label, call) != 0)
                out.insert(label);
        return out;
    }
    // The labels among the given ones with a call that starts with the prefix.
    static Labels WithPrefix(const Labels& labels, const std::string& prefix)
    {
        Labels out;
        for (const auto& label : labels)
            if (CountOf(label, prefix) != 0)
                out.insert(label);
        return out;
    }

    // A new kit session item of the page that acts and answers as scripted; the fixture keeps
    // what it acts with.
    ActingItem& AddActingItem(const std::string& tag)
    {
        m_Acting.push_back(std::make_unique<ActingItem>());
        ActingItem& item = *m_Acting.back();
        item.control = AddSessionItem(tag);
        if (item.control)
            item.control->SetCallback("NotifyPreExecuteQuery", &ActingItem::Asked, &item);
        return item;
    }

    // A new output of the block of the data module's type A, and the inputs of a block declared as
    // its in-use update declares them.
    CvxwEData* Output(CvxwEBlock* block, const tq::wstring& name)
    {
        EXPECT_TRUE(Enter());
        CvxwEData* data = block->CreateData(nullptr, &datakit::kTypeA, name, u"key:" + name, nullptr);
        Leave();
        EXPECT_TRUE(data);
        return data;
    }
    void Declare(CvxwEBlock* block, const std::vector<CvxwEData*>& inputs)
    {
        ASSERT_TRUE(Enter());
        block->BeginUpdateInUseData();
        for (CvxwEData* input : inputs)
            block->DataIsInput(input, GUID_NULL, false, 0, nullptr, false, u"in", u"label", -1);
        block->EndUpdateInUseData(true);
        Leave();
    }

    std::vector<std::unique_ptr<ActingItem>> m_Acting;
};

}  // namespace enginereconfigure
