// Helpers of the tool manager tests: the kit's tool types, a task whose work-area manager holds two
// work areas (the first one active), and a recording listener on the task's hints.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>

#include <PluginInterface/vxwToolInterfaces.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/ToolManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "kit/fixture.h"
#include "kit/hints.h"
#include "kit/kittool.h"

namespace toolmanager {

using Tool = CtqComPtr<CvxwETool>;

// Tests that check order expect kAlpha's tools before kBeta's whatever order they were made in, so
// changing these values can change the expected lists.
constexpr GUID kAlpha = {0x70013601, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 1}};
constexpr GUID kBeta = {0x70013602, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 2}};
// Its plug-in object lacks IvxwBase: the tool refuses it.
constexpr GUID kRefused = {0x70013603, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 3}};
// SetUp gives this type no descriptor, so creation stops at the look-up of the tool info.
constexpr GUID kUnregistered = {0x70013604, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 4}};
// Its tools are recorded in the task's in-use list.
constexpr GUID kInUse = {0x70013605, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 5}};

// The failing set names interfaces the kit object refuses to answer. SetUp passes IvxwBase there
// for kRefused, and the other types leave it empty.
inline tqkit::TypeDesc ToolType(const char* tag, const GUID& type, const char16_t* name,
                                std::set<std::string> failing = {})
{
    tqkit::TypeDesc desc;
    desc.tag = tag;
    desc.kind = tqkit::Kind::Tool;
    desc.type = type;
    desc.name = name;
    desc.failing = std::move(failing);
    return desc;
}

// Identical to a plain tool type except for toolFlagC, so differences seen with kInUse come from
// that flag.
inline tqkit::TypeDesc InUseType()
{
    tqkit::TypeDesc desc = ToolType("U", kInUse, u"InUse");
    desc.toolFlagC = true;
    return desc;
}

class ToolManagerTest : public tqkit::PluginKitTest {
protected:
    // An ASSERT here leaves just this function, so a derived fixture has to check HasFatalFailure
    // before it uses the task.
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        tqkit::Scenario scenario;
        scenario.Type(ToolType("A", kAlpha, u"Alpha"))
            .Type(ToolType("B", kBeta, u"Beta"))
            .Type(ToolType("R", kRefused, u"Refused", {"IvxwBase"}))
            .Type(InUseType());
        // The scenario must be set under the same file name before the plug-in is installed.
        tqkit::SetScenario(u"KitAlpha.vxw", scenario);
        tqkit::PluginKitTest::InstallPlugin(u"KitAlpha.vxw");
        ASSERT_NE(Manager(), nullptr);
        task = tqCreateObject<CvxwTask>();
        task->Release();  // tqCreateObject's reference now belongs to the holder
        CvxwWorkAreaManager* areas = task->GetWorkAreaManager();
        ASSERT_NE(areas, nullptr);
        first = areas->GetActiveWorkArea();
        // The first work area has to stay the active one after this call, because Local() and the
        // expectations on unshared tools refer to it.
        second = areas->CreateWorkArea(u"Second", u"", false);
        ASSERT_TRUE(first && second);
        ASSERT_NE(first->GetToolManager(), nullptr);
        ASSERT_NE(second->GetToolManager(), nullptr);
        // Attached last, so hints sent while the work areas are set up are not recorded.
        task->AddHintListener(&listener);
    }
    // Also runs after a SetUp that stopped halfway, hence the null checks. The listener goes first
    // because the task was given the address of a fixture member.
    void TearDown() override
    {
        if (task) {
            task->RemoveHintListener(&listener);
            task->GetToolManager().RemoveAllTools();
            for (auto* area : {first.get(), second.get()})
                if (area && area->GetToolManager())
                    area->GetToolManager()->RemoveAllTools();
        }
        first = nullptr;
        second = nullptr;
        task = nullptr;
        // Recorded hints hold references to tools, so they are dropped before the kit is taken
        // down.
        listener.Clear();
        tqkit::PluginKitTest::TearDown();
    }

    CvxwToolManager& Shared() { return task->GetToolManager(); }
    // Stays bound to the first work area, even after a test makes another one active or clears the
    // work-area manager.
    CvxwToolManager& Local() { return *first->GetToolManager(); }
    // Goes through the task's manager in both scopes: with shared false the tool lands in the
    // active work area. The result is empty when no tool could be made.
    Tool Create(const GUID& type, bool shared = true, bool alwaysNew = true, bool activate = false)
    {
        return Shared().CreateTool(&type, shared, alwaysNew, activate, nullptr);
    }
    // For look-ups that hand out a raw pointer with a reference on it. The holder takes its own
    // reference before the handed-out one is released, so the count cannot reach zero in between.
    static Tool Take(CvxwETool* found)
    {
        Tool tool;
        if (found) {
            tool = found;
            found->GetUnknown()->Release();
        }
        return tool;
    }
    // The tools of the hints since the last Clear: created ones as "+", removed ones as "-".
    std::vector<std::pair<char, CvxwETool*>> ToolHints()
    {
        // The pointers carry no reference and serve for comparison. A hint with both tools set
        // would give the plus entry before the minus entry.
        std::vector<std::pair<char, CvxwETool*>> out;
        for (const auto& hint : listener.Hints()) {
            if (hint->m_CreatedTool)
                out.emplace_back('+', CvxwETool::FromUnknown(hint->m_CreatedTool.get()).get());
            if (hint->m_DestroyedTool)
                out.emplace_back('-', CvxwETool::FromUnknown(hint->m_DestroyedTool.get()).get());
        }
        return out;
    }
    // The kit object's set-up interface, through the tool.
    static CtqComPtr<IvxwKitToolControl> Control(CvxwETool* tool)
    {
        // QueryInterface writes straight into the holder, which then owns the reference. A null
        // tool gives an empty control.
        CtqComPtr<IvxwKitToolControl> control;
        if (tool)
            tool->GetUnknown()->QueryInterface(tq::uuidof<IvxwKitToolControl>(), reinterpret_cast<void**>(&control.p));
        return control;
    }
    // The shown tools of a manager, in its display order.
    static std::vector<CvxwETool*> Shown(CvxwToolManager& manager)
    {
        std::vector<CvxwETool*> out;
        // The lock covers the walk because another thread may change the list. The returned
        // pointers carry no reference, so the caller must keep the tools alive.
        CtqSingleLock lock(manager.m_Lock);
        for (const auto& entry : manager.m_ActiveTools)
            out.push_back(entry.Position->second.Element);
        return out;
    }

    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<CTQComObject<CvxwWorkArea>> first, second;
    tqkit::RecordingListener listener;
};

}  // namespace toolmanager
