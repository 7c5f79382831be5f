// Helpers of the tool tests: the kit's tool types loaded from KitAlpha.vxw (one of them with two
// plug-in sub-objects), a task, and tools made as the tool manager makes them (the descriptor's
// CreateNew with the element as outer object, then Init).
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>
#include <tqstream/tqstream.h>
#include <tq/hresult.h>

#include <PluginInterface/vxwToolInterfaces.h>
#include <Task/Core/ValidUnknowns.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/ToolManager.h>

#include "kit/bytes.h"
#include "kit/fixture.h"
#include "kit/kittool.h"

namespace tooltest {

using tqkit::Bytes;
using tqkit::operator+;
using Tool = CtqComPtr<CTQComObject<CvxwETool>>;

// Every interface; display name "X".
constexpr GUID kFull = {0x70011701, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 1}};
// IvxwBase and IvxwTool only.
constexpr GUID kMinimal = {0x70011702, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 2}};
// Objects that cannot be tools.
constexpr GUID kNoBase = {0x70011703, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 3}};
constexpr GUID kNoTool = {0x70011704, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 4}};
// Every interface, with two plug-in sub-objects.
constexpr GUID kParts = {0x70011705, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 5}};
constexpr GUID kPartA = {0x70011706, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 6}};
constexpr GUID kPartB = {0x70011707, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 7}};
// The plug-in object of kParts without IvxwTool2, IvxwTool3 and IvxwBase2 to IvxwBase4.
constexpr GUID kMinimalParts = {0x70011708, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 8}};
constexpr GUID kMinimalPartA = {0x70011709, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 9}};
// With one sub-object; the plug-in object keeps its set-up interface to itself, so that a query
// for it through the tool reaches the sub-object.
constexpr GUID kShy = {0x7001170B, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 11}};
constexpr GUID kShyPart = {0x7001170C, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 12}};
constexpr GUID kPartImplementation = {0x7001170A, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 10}};

constexpr const char* kModule = "KitAlpha.vxw";
constexpr const char* kFullTag = "element:X";

inline const std::set<std::string> kAllOptional = {"IvxwTool2", "IvxwTool3", "IvxwBase2", "IvxwBase3", "IvxwBase4"};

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

inline tqkit::TypeDesc PartType(const char* tag, const GUID& type, const GUID& tool)
{
    tqkit::TypeDesc desc;
    desc.tag = tag;
    desc.kind = tqkit::Kind::Subclass;
    desc.type = type;
    desc.extendedType = tool;
    desc.toolPart = true;
    // Sub-objects are registered only in the Begin/End form.
    desc.form = tqkit::Form::BeginEnd;
    desc.replacementID = kPartImplementation;
    return desc;
}

inline tqkit::Scenario KitToolTypes()
{
    tqkit::Scenario scenario;
    scenario.Type(ToolType("X", kFull, u"X"))
        .Type(ToolType("M", kMinimal, u"Minimal", kAllOptional))
        .Type(ToolType("NB", kNoBase, u"No base", {"IvxwBase"}))
        .Type(ToolType("NT", kNoTool, u"No tool", {"IvxwTool"}))
        .Type(ToolType("P", kParts, u"Parts"))
        .Type(PartType("PA", kPartA, kParts))
        .Type(PartType("PB", kPartB, kParts))
        .Type(ToolType("MP", kMinimalParts, u"Minimal parts", kAllOptional))
        .Type(PartType("MPA", kMinimalPartA, kMinimalParts))
        .Type(ToolType("S", kShy, u"Shy", {"IvxwKitToolControl"}))
        .Type(PartType("SA", kShyPart, kShy));
    return scenario;
}

template <class I>
CtqComPtr<I> As(IUnknown* object)
{
    CtqComPtr<I> out;
    if (object)
        object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&out));
    return out;
}

// The typed streams' header of another version.
inline Bytes HeaderAt(uint32_t major, uint32_t minor, uint32_t build)
{
    return Bytes{0} + tqkit::U32(major) + tqkit::U32(minor) + tqkit::U32(build);
}

class ToolTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        CtqStreamBase::SetStreamVersion(7, 0, 30);
        tqkit::SetScenario(u"KitAlpha.vxw", KitToolTypes());
        tqkit::PluginKitTest::InstallPlugin(u"KitAlpha.vxw");
        ASSERT_NE(Manager(), nullptr);
        task = tqCreateObject<CvxwTask>();
        task->Release();  // tqCreateObject's reference now belongs to the holder
        tqkit::ClearCalls();
    }
    void TearDown() override
    {
        if (task)
            task->GetToolManager().RemoveAllTools();
        task = nullptr;
        CtqStreamBase::SetStreamVersion(0, 0, 0);
        tqkit::PluginKitTest::TearDown();
    }

    static CvxwEToolInfo* Info(const GUID& type)
    {
        return dynamic_cast<CvxwEToolInfo*>(Manager()->GetInfoByType(type, false, false));
    }

    // A tool of the type as the tool manager makes one; null when Init refused the plug-in object
    // (its code in *refused). Held: the task's tool manager keeps it, so that its names and
    // identities are found.
    Tool Make(const GUID& type, bool held = true, HRESULT* refused = nullptr)
    {
        CvxwEToolInfo* info = Info(type);
        EXPECT_NE(info, nullptr);
        if (!info)
            return nullptr;
        CTQComObject<CvxwETool>* made = nullptr;
        EXPECT_EQ(CTQComObject<CvxwETool>::CreateInstance(&made), S_OK);
        Tool tool(made);
        IUnknown* plugin = nullptr;
        EXPECT_EQ(Base(info)->CreateNew(tool->GetUnknown(), &plugin, nullptr), S_OK);
        EXPECT_NE(plugin, nullptr);
        try {
            tool->Init(plugin, info, &task->GetToolManager(), task.get());
        } catch (HRESULT hr) {
            if (refused)
                *refused = hr;
            return nullptr;
        }
        if (refused)
            *refused = S_OK;
        if (held)
            Hold(tool.get());
        return tool;
    }
    void Hold(CvxwETool* tool)
    {
        CvxwToolManager& manager = task->GetToolManager();
        CtqSingleLock lock(manager.m_Lock);
        CvxwToolManager::ToolRecord record;
        record.Tool = tool->GetUnknown();
        record.Element = tool;
        manager.m_Tools.emplace(tool->m_Info ? tool->m_Info->m_Type : GUID_NULL, std::move(record));
    }
    // Only out of the manager's map (and its shown list): the tool itself is left as it is.
    void Drop(CvxwETool* tool)
    {
        CvxwToolManager& manager = task->GetToolManager();
        CtqSingleLock lock(manager.m_Lock);
        for (auto it = manager.m_Tools.begin(); it != manager.m_Tools.end(); ++it)
            if (it->second.Element == tool) {
                manager.m_ActiveTools.erase(std::remove_if(manager.m_ActiveTools.begin(), manager.m_ActiveTools.end(),
                                                           [&](const CvxwToolManager::ActiveToolEntry& entry) {
                                                               return entry.Position == it;
                                                           }),
                                            manager.m_ActiveTools.end());
                manager.m_Tools.erase(it);
                return;
            }
    }

    // The kit object's set-up interface, through the element, or of a sub-object.
    static CtqComPtr<IvxwKitToolControl> Control(IUnknown* object) { return As<IvxwKitToolControl>(object); }
    // The kit tags of a tool's sub-objects, in the tool's order.
    static std::vector<std::string> PartTags(CvxwETool* tool)
    {
        std::vector<std::string> tags;
        for (const auto& entry : tool->m_SubObjects) {
            tqkit::ClearCalls();
            if (entry.Tool)
                entry.Tool->InitTool();
            for (const char* tag : {"element:PA", "element:PB", "element:MPA"})
                if (!tqkit::CallsOf(tag).empty())
                    tags.push_back(tag);
        }
        tqkit::ClearCalls();
        return tags;
    }

    // The tool written by Write, committed.
    static Bytes Written(CvxwETool* tool, DWORD flags = 0x2)
    {
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(root, nullptr, flags);
            EXPECT_EQ(tool->Write(out), S_OK);
        }
        return tqkit::PluginKitTest::Committed(root);
    }
    static HRESULT ReadInto(CvxwETool* tool, const Bytes& bytes, DWORD flags = 0x1)
    {
        CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(bytes);
        CvxwInStream in(root, nullptr, flags);
        return tool->Read(in);
    }

    CtqComPtr<CTQComObject<CvxwTask>> task;
};

}  // namespace tooltest
