// Helpers of the code-generation run tests: the run tests' task and kit blocks on the page's own
// engine, the kit's style with one sub-style as the active style, probe session items that take
// part in code generation, the run under the task lock, and the (element, phase) transcript of
// what the probe recorded. The kit's styles S and T record under "element:S" and "element:T".
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Task/CodeGen/GenerateCodeTarget.h>
#include <Task/Styles/EStyle.h>
#include <Task/Styles/CodeGenerationItem.h>

#include "../enginerun/common.h"
#include "kit/kitcodegen.h"

namespace codegenrun {

constexpr GUID kStyle = {0x57E1EDA7, 0x0038, 0x4A11, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID kSubStyle = {0x57E1EDA7, 0x0038, 0x4A11, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr GUID kEngine = {0x6E61E38A, 0x0038, 0x4C0D, {0x9A, 0x11, 0, 0, 0, 0, 0, 0x01}};
constexpr uint32_t kNone = 0xFFFFFFFF;

// A session item that takes part in code generation: each call recorded under its tag as
// "GenerateCode(<phase>)" (6 and 7 for the first and last entries) or "OrderBlocks(<count>)"; at
// a phase it may add the item "<tag>@<phase>" or ask for black-box generation.
class ProbeCodeGenItem : public IvxwCodeGenerationItem {
public:
    explicit ProbeCodeGenItem(std::string tag) : m_Tag(std::move(tag)) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwCodeGenerationItem>()))
            return E_NOINTERFACE;
        *out = static_cast<IvxwCodeGenerationItem*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(GetCodePath)(const GUID*, ULONG, BSTR* path) override
    {
        *path = nullptr;
        return S_FALSE;
    }
    STDMETHOD(BeginCodeGeneration)(const GUID*, IUnknown* target) override { return Visit(6, target); }
    STDMETHOD(EndCodeGeneration)(const GUID*, IUnknown* target) override { return Visit(7, target); }
    STDMETHOD(GenerateCode)(ULONG phase, const GUID*, IUnknown* target) override { return Visit(phase, target); }
    STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock**, ULONG count) override
    {
        tqkit::Record("test", m_Tag, "OrderBlocks(" + std::to_string(count) + ")");
        return orderAnswer;
    }

    // The phase whose visit adds an item (0: none) and the one that asks for black-box generation.
    ULONG itemPhase = 0;
    ULONG blackBoxPhase = 0;
    HRESULT orderAnswer = S_OK;
    // The thread of the last visit: the generating thread; and the visits that found the task
    // locked for them (set `watched` to count them).
    std::atomic<DWORD> thread{0};
    CvxwTask* watched = nullptr;
    std::atomic<int> lockedVisits{0};

private:
    HRESULT Visit(ULONG phase, IUnknown* target)
    {
        thread = GetCurrentThreadId();
        if (watched && watched->IsLocked())
            ++lockedVisits;
        tqkit::Record("test", m_Tag, "GenerateCode(" + std::to_string(phase) + ")");
        CtqComPtr<IvxwGenerateCodeTarget7> code;
        if (target)
            target->QueryInterface(tq::uuidof<IvxwGenerateCodeTarget7>(), reinterpret_cast<void**>(&code));
        if (code && phase == itemPhase) {
            BSTR text = SysAllocString(tq::FromUtf8(m_Tag + "@" + std::to_string(phase)).c_str());
            code->AddItem(text);
            SysFreeString(text);
        }
        if (code && phase == blackBoxPhase)
            code->RequestBlackBoxGeneration();
        if (code && phase == 8) {
            ULONG cluster = 0;
            ULONG stageCluster = 0;
            code->GetClusterInfo(&cluster, &stageCluster);
            tqkit::Record("test", m_Tag, "Cluster(" + std::to_string(cluster) + ")");
        }
        return S_OK;
    }
    std::string m_Tag;
    std::atomic<ULONG> m_Refs{1};
};

class CodeGenTest : public enginerun::RunTest {
protected:
    tqkit::Scenario KitScenario() override
    {
        tqkit::TypeDesc style;
        style.tag = "S";
        style.kind = tqkit::Kind::Style;
        style.type = kStyle;
        style.name = u"Generating";
        tqkit::TypeDesc sub = style;
        sub.tag = "T";
        sub.type = kSubStyle;
        sub.name = u"Generating too";
        sub.parentStyle = kStyle;
        tqkit::Scenario scenario = blocks::KitBlockTypes();
        scenario.Type(style).Type(sub);
        return scenario;
    }
    void SetUp() override
    {
        enginerun::RunTest::SetUp();
        if (HasFatalFailure())
            return;
        CvxwEStyle* made = Manager()->CreateStyle(task, kStyle, false);
        ASSERT_NE(made, nullptr);
        task->SetActiveStyle(made);
        style = made;
        static_cast<IvxwEStyle7*>(made)->Release();
        ASSERT_EQ(style->m_SubStyles.size(), 1u);
        styleControl = ControlOf(style->m_PluginObject);
        subControl = ControlOf(style->m_SubStyles[0]->m_PluginObject);
        ASSERT_TRUE(styleControl && subControl);
        tqkit::ClearCalls();
    }
    void TearDown() override
    {
        styleControl = nullptr;
        subControl = nullptr;
        style = nullptr;
        if (task)
            if (CvxwSessionManager* session = area->GetSessionManager()) {
                CtqSingleLock lock(session->m_Lock);
                session->m_Items.clear();
            }
        enginerun::RunTest::TearDown();
    }

    static CtqComPtr<IvxwKitCodeGenControl> ControlOf(IUnknown* plugin)
    {
        CtqComPtr<IvxwKitCodeGenControl> control;
        if (plugin)
            plugin->QueryInterface(tq::uuidof<IvxwKitCodeGenControl>(), reinterpret_cast<void**>(&control));
        return control;
    }
    static CtqComPtr<IvxwKitCodeGenControl> ControlOf(CvxwEBlock* block)
    {
        return ControlOf(block ? block->m_PluginObject : nullptr);
    }
    ProbeCodeGenItem& AddCodeGenItem(const std::string& tag)
    {
        m_Items.push_back(std::make_unique<ProbeCodeGenItem>(tag));
        CvxwSessionManager* session = area->GetSessionManager();
        CtqSingleLock lock(session->m_Lock);
        session->m_Items[static_cast<uint32_t>(session->m_Items.size())] = m_Items.back().get();
        return *m_Items.back();
    }
    // A block of the page placed by hand in an execution cluster and a stage-dependency cluster
    // (the numbers code generation reads), with the loop-controller flags of its plug-in.
    CvxwEBlock* Place(const char* label, uint32_t cluster, uint32_t stageCluster = kNone, ULONG loopFlags = 0)
    {
        CvxwEBlock* block = AddBlock(label);
        if (!block)
            return nullptr;
        placed.push_back({block, cluster, stageCluster});
        labels[block] = label;
        if (loopFlags)
            Control(block)->SetFlagWord("LoopController", loopFlags);
        for (const auto& entry : placed) {
            entry.block->m_ExecutionClusterID = entry.cluster;
            entry.block->m_StageDependencyClusterID = entry.stageCluster;
        }
        return block;
    }
    // `waiting`'s stage waits for `source`'s stage (1 CommitDevices, 2 InitiateDevices, 3 Execute).
    static void Depend(CvxwEBlock* waiting, uint32_t stage, CvxwEBlock* source, uint32_t sourceStage)
    {
        CtqComPtr<IvxwExecutionEvent> event;
        ASSERT_EQ(source->GetStageCompleteExecutionEvent(sourceStage, &event), S_OK);
        ASSERT_EQ(waiting->AddExecutionStageDependency(stage, 1, event), S_OK);
    }

    // One run through the engine under the task lock, as the task's generation calls it.
    HRESULT Generate(vxwCodeGenerationRecipe** recipe, CvxwECodeGenerator* generator = nullptr,
                     IUnknown* options = nullptr, const GUID& engineGuid = kEngine)
    {
        if (!Enter())
            return E_UNEXPECTED;
        const HRESULT hr = engine->GenerateCode(engineGuid, generator, options, recipe);
        task->DoModifyExit(0, 0, false);
        return hr;
    }
    // The generation calls of every element in probe order, as "<object>:<phase>".
    static std::vector<std::string> Transcript()
    {
        static const std::string prefix = "GenerateCode(";
        std::vector<std::string> out;
        // The kit's styles record under "element:<tag>".
        static const std::string style = "element:";
        for (const auto& call : tqkit::Calls()) {
            if (call.what.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string object =
                call.object.compare(0, style.size(), style) == 0 ? call.object.substr(style.size()) : call.object;
            out.push_back(object + ":" + call.what.substr(prefix.size(), call.what.size() - prefix.size() - 1));
        }
        return out;
    }
    static std::vector<std::string> ItemTexts(const vxwCodeGenerationRecipe* recipe)
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; recipe && i < recipe->itemCount; ++i)
            out.push_back(tq::ToUtf8(tq::wstring(reinterpret_cast<const char16_t*>(recipe->items[i].text))));
        return out;
    }

    struct Placement {
        CvxwEBlock* block;
        uint32_t cluster;
        uint32_t stageCluster;
    };
    // The blocks in the order of a cluster's set (by address), and their generation calls for a
    // phase in that order.
    static std::vector<CvxwEBlock*> InSetOrder(std::vector<CvxwEBlock*> blocks)
    {
        std::sort(blocks.begin(), blocks.end());
        return blocks;
    }
    std::vector<std::string> Calls(const std::vector<CvxwEBlock*>& blocks, uint32_t phase)
    {
        std::vector<std::string> out;
        for (CvxwEBlock* block : blocks)
            out.push_back(labels[block] + ":" + std::to_string(phase));
        return out;
    }
    std::vector<Placement> placed;
    std::map<CvxwEBlock*, std::string> labels;
    CtqComPtr<CvxwEStyle> style;
    CtqComPtr<IvxwKitCodeGenControl> styleControl;
    CtqComPtr<IvxwKitCodeGenControl> subControl;
    std::vector<std::unique_ptr<ProbeCodeGenItem>> m_Items;
};

// A recipe freed at the end of the scope.
struct RecipeHolder {
    vxwCodeGenerationRecipe* recipe = nullptr;
    ~RecipeHolder() { vxwFreeCodeGenerationInfo(recipe); }
};

}  // namespace codegenrun
