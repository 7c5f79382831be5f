// Helpers of the loop and cluster tests: kit blocks in a work area driven by the kit's cluster
// engine, data of the data-element tests' module whose chosen operations are recorded in the kit's
// probe (so that they interleave with the blocks' plug-in calls and the engine's lines), and a
// listener of completed loop iterations that records too.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <Task/Data/DataObject.h>
#include <Task/Data/EData.h>
#include <Task/Execution/ExecutionTrace.h>
#include <Task/Plugins/EDataInfo.h>

#include "../blocks/common.h"
#include "../dataelement/datakit.h"
#include "kit/engine.h"
#include "kit/kitblock.h"

namespace blockloops {

constexpr ULONG kPre = 0x10000;
constexpr ULONG kPost = 0x20000;
constexpr ULONG kRequested = 0x2;

// Records every completed loop iteration as the page's tool manager would hear it.
class LoopListener : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwLoopCompleteListener {
public:
    TQ_BEGIN_INTERFACE_MAP(LoopListener)
        TQ_INTERFACE_ENTRY(IvxwLoopCompleteListener)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(NotifyLoopComplete)(ULONG clusterID) override
    {
        tqkit::Record("tools", "tools", "NotifyLoopComplete(" + std::to_string(clusterID) + ")");
        return S_OK;
    }
};

class LoopTest : public blocks::BlockTest {
protected:
    void SetUp() override
    {
        const tq::wstring dataKit = tqkit::PluginKitTest::InstallPlugin(u"DataKit.vxw");
        blocks::BlockTest::SetUp();
        engine.area = area.get();
        area->SetExecutionEngine(&engine);
        task->GetWorkAreaManager()->SetActiveWorkArea(area.get());
        listenerObject.Attach(tqCreateObject<LoopListener>());
        area->SetLoopCompleteListener(listenerObject);
        HMODULE module = LoadPlugin(dataKit);
        ASSERT_NE(module, nullptr);
        setHook = reinterpret_cast<datakit::SetHookFn>(GetProcAddress(module, "dkSetHook"));
        ASSERT_TRUE(setHook);
        setHook(&DataHook, this);
        ASSERT_TRUE(Enter());
        locked = true;
    }
    void TearDown() override
    {
        if (setHook)
            setHook(nullptr, nullptr);
        g_TraceExecutionFlow = false;
        if (locked)
            Exit();
        area->SetLoopCompleteListener(nullptr);
        area->SetExecutionEngine(nullptr);
        blocks::BlockTest::TearDown();
    }

    // A kit block appended to the list, named and recording under its name, with the given loop
    // controller flags and sequencing flags.
    CvxwEBlock* Add(const char* name, ULONG loopFlags = 0, ULONG sequencing = 7)
    {
        CvxwEBlock* block = Append();
        if (!block)
            return nullptr;
        block->m_ReClusterIDPending = false;
        const std::string text(name);
        block->SetNameRaw(tq::wstring(text.begin(), text.end()).c_str());
        Control(block)->SetLabel(name);
        Control(block)->SetFlagWord("LoopController", loopFlags);
        Control(block)->SetFlagWord("Sequencing", sequencing);
        return block;
    }
    static CtqComPtr<IvxwKitBlockControl> Control(CvxwEBlock* block)
    {
        CtqComPtr<IvxwKitBlockControl> control;
        block->m_PluginObject->QueryInterface(IID_IvxwKitBlockControl, reinterpret_cast<void**>(&control));
        EXPECT_TRUE(control);
        return control;
    }
    // A new output of the block, of the data module's type A.
    static CvxwEData* Output(CvxwEBlock* block, const tq::wstring& name)
    {
        return block->CreateData(nullptr, &datakit::kTypeA, name, u"key:" + name, nullptr);
    }
    // A data of type A that no block owns.
    CtqComPtr<CvxwEData> Free(const tq::wstring& name)
    {
        CvxwEDataInfo* info = nullptr;
        {
            CtqSingleLock lock(Manager()->m_Lock);
            info = dynamic_cast<CvxwEDataInfo*>(Manager()->GetInfoByType(datakit::kTypeA, false, false));
        }
        CtqComPtr<CvxwEData> data;
        if (info)
            data.Attach(vxwCreateDataObject(info, area->m_SymbolTable, name, nullptr, nullptr, nullptr, true));
        return data;
    }
    static void Declare(CvxwEBlock* block, const std::vector<CvxwEData*>& inputs)
    {
        block->BeginUpdateInUseData();
        for (CvxwEData* input : inputs)
            block->DataIsInput(input, GUID_NULL, false, 0, nullptr, false, u"in", u"label", -1);
        block->EndUpdateInUseData(true);
    }

    // The run dependencies of every block and the clusters, as the engine makes them before a run.
    void Structure(const std::vector<CvxwEBlock*>& blocks)
    {
        for (CvxwEBlock* block : blocks)
            block->RebuildLoopedBlocks();
        for (CvxwEBlock* block : blocks)
            block->UpdateExecuteDependencies();
        engine.RebuildExecutionClusters();
    }
    // The engine's pre-execution of a requested run, pass by pass.
    void PreExecuteAll(const std::vector<CvxwEBlock*>& blocks)
    {
        for (CvxwEBlock* block : blocks)
            block->StartExecutionCycle(kRequested);
        for (CvxwEBlock* block : blocks)
            block->ResetForRun(kRequested);
        for (CvxwEBlock* block : blocks)
            block->PreExecute(kRequested, nullptr, nullptr);
        for (CvxwEBlock* block : blocks)
            block->ExportSharedResources(kRequested);
        for (CvxwEBlock* block : blocks) {
            block->ResetCommitInitiate(false, false);
            block->RestoreExecutionStageDependencies();
            block->DoCommitDevicesIfPossible();
        }
    }
    // One execution of the block as the engine books it.
    void Run(CvxwEBlock* block)
    {
        block->Execute(kRequested, 0, 0);
        engine.BlockExecuteComplete(block->GetElementIdentity(), false, true);
    }

    // The probe's records of the given objects, "<object> <what>", interleaved as they happened.
    static std::vector<std::string> Seen(const std::set<std::string>& objects,
                                         const std::set<std::string>& skipped = {})
    {
        std::vector<std::string> out;
        for (const auto& call : tqkit::Calls()) {
            if (!objects.count(call.object))
                continue;
            const std::string line = call.object + " " + call.what;
            bool skip = false;
            for (const auto& prefix : skipped)
                skip = skip || line.compare(0, prefix.size(), prefix) == 0;
            if (!skip)
                out.push_back(line);
        }
        return out;
    }
    // The assertions and failures reported so far, but the one every data of type A reports when
    // it is made (the type has two subclasses of the same type).
    std::vector<tq::wstring> LoopProblems()
    {
        std::vector<tq::wstring> out;
        for (const auto& line : Problems())
            if (line.find(u"more than 1 subclass of the same type") == tq::wstring::npos)
                out.push_back(line);
        return out;
    }
    // The same, one a line, for a failing check's message.
    std::string ProblemText()
    {
        std::string out;
        for (const auto& line : LoopProblems())
            out += tq::ToUtf8(line) + "\n";
        return out;
    }
    static std::vector<CvxwEBlock*> InOrder(CvxwWorkArea* area, const std::set<CvxwEBlock*>& blocks)
    {
        std::vector<CvxwEBlock*> out;
        area->m_BlockList->GetBlocksInListOrder(blocks, out);
        return out;
    }

    tqkit::ClusterEngine engine;
    CtqComPtr<CTQComObject<LoopListener>> listenerObject;
    datakit::SetHookFn setHook = nullptr;
    // The data operations recorded in the probe as "data:<data name>" "<operation>".
    std::set<std::string> recordedDataOperations{"Accumulate"};
    bool locked = false;

private:
    // Only the type's own object is recorded: the subclass objects are offered each operation first.
    static void DataHook(void* context, const char* tag, const char* operation, IUnknown* outer, HRESULT*)
    {
        auto* test = static_cast<LoopTest*>(context);
        if (std::string(tag) != "A" || !test->recordedDataOperations.count(operation))
            return;
        const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(outer);
        const std::string name = data ? tq::ToUtf8(data->GetNameText()) : std::string("?");
        tqkit::Record("data", "data:" + name, operation);
    }
};

}  // namespace blockloops
