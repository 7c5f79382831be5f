// Helpers of the blocklet tests: the kit's block types and blocklet types loaded from
// KitAlpha.vxw, a task whose active work area runs the kit's quiet engine (which makes blocklets
// through the blocklet-creation job), and blocklets made for kit blocks.
#pragma once

#include <string>
#include <vector>

#include <Task/Elements/EBlocklet.h>
#include <Task/Execution/CreateBlockletJob.h>
#include <Task/Plugins/EBlockletInfo.h>

#include "../blocks/common.h"
#include "kit/taskpage.h"
#include "kit/engine.h"
#include "kit/kitblock.h"

namespace blocklets {

using blocks::Block;
using Blocklet = CtqComPtr<CTQComObject<CvxwEBlocklet>>;

// The kit's blocklet types: with both plug-in interfaces, without IvxwBlocklet2, without
// IvxwBlocklet, and one whose Cleanup takes a reference.
constexpr GUID kBlocklet = {0xB1E70001, 0x7A11, 0x4B10, {0x80, 0x02, 0, 0, 0, 0, 0, 1}};
constexpr GUID kOldBlocklet = {0xB1E70002, 0x7A11, 0x4B10, {0x80, 0x02, 0, 0, 0, 0, 0, 2}};
constexpr GUID kNotBlocklet = {0xB1E70003, 0x7A11, 0x4B10, {0x80, 0x02, 0, 0, 0, 0, 0, 3}};
constexpr GUID kHoldingBlocklet = {0xB1E70004, 0x7A11, 0x4B10, {0x80, 0x02, 0, 0, 0, 0, 0, 4}};
// A block type and a blocklet type whose plug-in parts answer the explorer's command and item
// interfaces.
constexpr GUID kItemBlock = {0xB1E70005, 0x7A11, 0x4B10, {0x80, 0x02, 0, 0, 0, 0, 0, 5}};
constexpr GUID kItemBlocklet = {0xB1E70006, 0x7A11, 0x4B10, {0x80, 0x02, 0, 0, 0, 0, 0, 6}};

// The four bytes the kit's blocklet object writes as its data.
const tqkit::Bytes kBlockletData{0xC1, 0xC2, 0xC3, 0xC4};

inline tqkit::TypeDesc BlockletType(const char* tag, const GUID& type, std::set<std::string> failing = {})
{
    tqkit::TypeDesc desc;
    desc.tag = tag;
    desc.kind = tqkit::Kind::Blocklet;
    desc.type = type;
    desc.blockType = blocks::kFull;
    desc.name = tq::FromUtf8(std::string("Blocklet ") + tag);
    desc.failing = std::move(failing);
    return desc;
}

class BlockletTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        CtqStreamBase::SetStreamVersion(7, 0, 30);
        tqkit::Scenario scenario = blocks::KitBlockTypes();
        tqkit::TypeDesc holding = BlockletType("H", kHoldingBlocklet);
        holding.cleanupTakesReference = true;
        tqkit::TypeDesc itemBlock = blocks::BlockType("IB", kItemBlock);
        itemBlock.itemUI = true;
        tqkit::TypeDesc itemBlocklet = BlockletType("IL", kItemBlocklet);
        itemBlocklet.itemUI = true;
        scenario.Type(itemBlock).Type(itemBlocklet);
        scenario.Type(BlockletType("L", kBlocklet))
            .Type(BlockletType("O", kOldBlocklet, {"IvxwBlocklet2"}))
            .Type(BlockletType("N", kNotBlocklet, {"IvxwBlocklet"}))
            .Type(holding);
        tqkit::SetScenario(u"KitAlpha.vxw", scenario);
        tqkit::PluginKitTest::InstallPlugin(u"KitAlpha.vxw");
        ASSERT_NE(Manager(), nullptr);
        task = tqkit::NewRegisteredTask();
        task->AddHintListener(&listener);
        // The task's own first page.
        area = task->GetWorkAreaManager()->GetWorkArea(0);
        if (area)
            area->m_Name = u"Page";
        ASSERT_TRUE(area);
        list = area->m_BlockList;
        area->SetExecutionEngine(&engine);
        task->GetWorkAreaManager()->SetActiveWorkArea(area.get());
        tqkit::ClearCalls();
    }
    void TearDown() override
    {
        listener.Clear();
        if (list)
            list->Clear();
        list = nullptr;
        if (area)
            area->SetExecutionEngine(nullptr);
        area = nullptr;
        task = nullptr;
        // Hints of the task's end may name its blocks: they go before the plug-ins do.
        listener.Clear();
        CtqStreamBase::SetStreamVersion(0, 0, 0);
        tqkit::PluginKitTest::TearDown();
    }

    static CvxwEBaseInfo* Info(const GUID& type) { return Manager()->GetInfoByType(type, false, true); }
    // A kit block appended to the list (the list holds it), recording under its name.
    CvxwEBlock* AddBlock(const char* name, const GUID& type = blocks::kFull)
    {
        Block block = vxwRunCreateBlockJob(dynamic_cast<CvxwEBlockInfo*>(Info(type)), area);
        EXPECT_TRUE(block);
        if (!block)
            return nullptr;
        list->Insert(list->GetLastBlock(), block);
        Control(block->m_PluginObject)->SetLabel(name);
        return block.get();
    }
    // A blocklet of the type made for the block by the creation job, recording under its name.
    static Blocklet Make(CvxwEBlock* block, const GUID& type, const char* name = nullptr)
    {
        Blocklet blocklet = vxwRunCreateBlockletJob(block, Info(type));
        if (blocklet && name)
            Control(blocklet->m_PluginObject)->SetLabel(name);
        return blocklet;
    }
    static CtqComPtr<IvxwKitBlockControl> Control(IUnknown* pluginObject)
    {
        CtqComPtr<IvxwKitBlockControl> control;
        if (pluginObject)
            pluginObject->QueryInterface(IID_IvxwKitBlockControl, reinterpret_cast<void**>(&control));
        EXPECT_TRUE(control);
        return control;
    }
    // The kit's records under one name, without the name.
    static std::vector<std::string> Calls(const char* name) { return tqkit::CallsOf(name); }
    bool Enter() { return task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false); }
    void Exit() { task->DoModifyExit(0, 0, true); }

    blocks::RecordingListener listener;
    tqkit::QuietEngine engine;
    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    CvxwBlockList* list = nullptr;
};

}  // namespace blocklets
