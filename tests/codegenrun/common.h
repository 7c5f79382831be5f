// Helpers of the code-generation run tests: the run tests' task and kit blocks on the page's own
// engine, the kit's style with one sub-style as the active style, kit session items that take
// part in code generation, the run under the task lock, and the (element, phase) transcript of
// what the probe recorded. The kit's styles S and T record under "element:S" and "element:T", the
// session items I1 and I2 under "element:I1" and "element:I2".
#pragma once

#include <algorithm>
#include <atomic>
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

// A kit session item of the page that takes part in code generation (run item types "I1" and
// "I2"): its set-up interface, and what it sees at each visit of a phase (its BeginCodeGeneration
// and EndCodeGeneration count as the phases 6 and 7): the thread of the last visit, the
// generating thread, and the visits that found the task locked for them (set `watched` to count
// them).
struct CodeGenItem {
    CtqComPtr<IvxwKitSessionItemControl> control;
    std::atomic<DWORD> thread{0};
    CvxwTask* watched = nullptr;
    std::atomic<int> lockedVisits{0};

    static void Visited(void* context)
    {
        auto* self = static_cast<CodeGenItem*>(context);
        self->thread = GetCurrentThreadId();
        if (self->watched && self->watched->IsLocked())
            ++self->lockedVisits;
    }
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
        tqkit::Scenario scenario = enginerun::RunTest::KitScenario();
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
        // The items' set-up interfaces go before the kit module does.
        m_Items.clear();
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
    // A new kit session item of the page that takes part in code generation; the fixture keeps
    // what its visits note.
    CodeGenItem& AddCodeGenItem(const std::string& tag)
    {
        m_Items.push_back(std::make_unique<CodeGenItem>());
        CodeGenItem& item = *m_Items.back();
        item.control = AddSessionItem(tag);
        if (item.control)
            for (const char* visit : {"BeginCodeGeneration", "GenerateCodePhase", "EndCodeGeneration"})
                item.control->SetCallback(visit, &CodeGenItem::Visited, &item);
        return item;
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
    // The generation calls of every element in probe order, as "<object>:<phase>". Blocks and
    // styles record "GenerateCode(<phase>)"; a session item records its phases as
    // "BeginCodeGeneration", "GenerateCodePhase(<phase>)" and "EndCodeGeneration", while its
    // "GenerateCode(<count>)" is the block order, no phase.
    static std::vector<std::string> Transcript()
    {
        static const std::string prefix = "GenerateCode(";
        static const std::string itemPhase = "GenerateCodePhase(";
        std::vector<std::string> out;
        // The kit's styles and session items record under "element:<tag>".
        static const std::string element = "element:";
        for (const auto& call : tqkit::Calls()) {
            const std::string object = call.object.compare(0, element.size(), element) == 0
                                           ? call.object.substr(element.size())
                                           : call.object;
            const std::string& what = call.what;
            std::string phase;
            if (IsRunItem(object)) {
                if (what == "BeginCodeGeneration")
                    phase = "6";
                else if (what == "EndCodeGeneration")
                    phase = "7";
                else if (what.compare(0, itemPhase.size(), itemPhase) == 0)
                    phase = what.substr(itemPhase.size(), what.size() - itemPhase.size() - 1);
            } else if (what.compare(0, prefix.size(), prefix) == 0) {
                phase = what.substr(prefix.size(), what.size() - prefix.size() - 1);
            }
            if (!phase.empty())
                out.push_back(object + ":" + phase);
        }
        return out;
    }
    static bool IsRunItem(const std::string& tag)
    {
        for (const auto& type : enginerun::kRunItemTypes)
            if (tag == type.tag)
                return true;
        return false;
    }
    // The visits of phases the transcript holds for the object.
    static size_t Visits(const std::string& object)
    {
        size_t n = 0;
        for (const auto& line : Transcript())
            if (line.compare(0, object.size() + 1, object + ":") == 0)
                ++n;
        return n;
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
    std::vector<std::unique_ptr<CodeGenItem>> m_Items;
};

// A recipe freed at the end of the scope.
struct RecipeHolder {
    vxwCodeGenerationRecipe* recipe = nullptr;
    ~RecipeHolder() { vxwFreeCodeGenerationInfo(recipe); }
};

}  // namespace codegenrun
