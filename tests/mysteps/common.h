// Helpers of the My Steps tests: the kit's block types, a step's data, and file helpers.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <tqstream/tqstream.h>

#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/UserDefinedBlockInfo.h>

#include "kit/files.h"
#include "kit/fixture.h"

namespace mysteps {

using tqkit::ReadFileBytes;
using tqkit::WriteFileBytes;

TQ_DEFINE_GUID(kPackage, "5E7E5000-3C1D-4A2B-9F10-00000000AA01");
TQ_DEFINE_GUID(kBlockA, "5E7E5000-3C1D-4A2B-9F10-00000000AA02");
TQ_DEFINE_GUID(kBlockB, "5E7E5000-3C1D-4A2B-9F10-00000000AA03");
TQ_DEFINE_GUID(kSubclassX, "5E7E5000-3C1D-4A2B-9F10-00000000AA04");
TQ_DEFINE_GUID(kSubclassY, "5E7E5000-3C1D-4A2B-9F10-00000000AA05");

// KitAlpha.vxw: a package and the block types A ("Fit") and, when asked, B ("Filter").
inline void InstallBlocks(bool withB = true)
{
    using namespace tqkit;
    PackageDesc package;
    package.id = kPackage;
    package.name = u"Steps kit";
    package.version = {1, 0, 0};
    TypeDesc a;
    a.tag = "A";
    a.kind = Kind::Block;
    a.type = kBlockA;
    a.name = u"Fit";
    a.description = u"Fits a curve";
    a.menuFolders = {u"Analysis"};
    a.smallIcon = 101;
    a.largeIcon = 102;
    TypeDesc b = a;
    b.tag = "B";
    b.type = kBlockB;
    b.name = u"Filter";
    b.description = u"Filters a signal";
    Scenario scenario;
    scenario.Package(package).Type(a);
    if (withB)
        scenario.Type(b);
    SetScenario(u"KitAlpha.vxw", scenario);
    tqkit::PluginKitTest::InstallPlugin(u"KitAlpha.vxw");
}

// A step's data as a task writes a block: a number and a text, and a sub-stream with the number
// doubled.
inline CtqComPtr<CtqMemoryStream> MakeData(uint32_t value, const tq::wstring& text)
{
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    CvxwOutStream out(root, nullptr, 0);
    out << value << text;
    CtqComPtr<ItqStream> sub;
    sub.Attach(out.CreateSubStream(u"Settings"));
    CvxwOutStream settings(sub, nullptr, 0);
    settings << value * 2;
    return root;
}

// The number of data made by MakeData, checked whole; 0 when the data do not read back.
inline uint32_t ReadData(ItqStream* data, tq::wstring* text = nullptr)
{
    if (!data)
        return 0;
    try {
        CvxwInStream in(data, nullptr, 0);
        uint32_t value = 0;
        tq::wstring read;
        in >> value >> read;
        CtqComPtr<ItqStream> sub;
        sub.Attach(in.OpenSubStream(u"Settings"));
        if (!sub)
            return 0;
        CvxwInStream settings(sub, nullptr, 0);
        uint32_t twice = 0;
        settings >> twice;
        if (twice != value * 2)
            return 0;
        if (text)
            *text = read;
        return value;
    } catch (...) {
        return 0;
    }
}

inline tq::wstring ListPath()
{
    return tqkit::PluginKitTest::DataFolder() + u"\\vxwMySteps.vxc";
}
inline tq::wstring DataPath()
{
    return tqkit::PluginKitTest::DataFolder() + u"\\vxwMyStepsData.vxc";
}

inline CvxwUserDefinedBlockInfo* StepOf(IvxwUserDefinedInfo* info)
{
    return static_cast<CvxwUserDefinedBlockInfo*>(info);
}

// A new step of the manager, named when a name is given.
inline CtqComPtr<IvxwUserDefinedInfo> AddStep(const GUID& base, ItqStream* data, const char16_t* name = nullptr)
{
    CtqComPtr<IvxwUserDefinedInfo> step;
    EXPECT_EQ(tqkit::PluginKitTest::Manager()->AddMyStep(base, data, &step), S_OK);
    if (step && name)
        step->SetName(name);
    return step;
}

// The names of the manager's steps in their order.
inline std::vector<std::string> StepNames(CvxwPluginManager* manager)
{
    std::vector<std::string> names;
    for (CvxwUserDefinedBlockInfo* step : manager->m_MySteps)
        names.push_back(tqkit::U8(step->m_Name));
    return names;
}

// Every descriptor is found by its type at its own position, or at an earlier one of the same
// type, and the next ID follows the list.
inline void ExpectWholeIndex(CvxwPluginManager* manager)
{
    for (size_t i = 0; i < manager->m_InfoList.size(); ++i) {
        CvxwEBaseInfo* info = manager->m_InfoList[i];
        const uint32_t id = manager->GetIDFromType(info->m_Type);
        ASSERT_LE(id, i);
        EXPECT_TRUE(IsEqualGUID(manager->m_InfoList[id]->m_Type, info->m_Type));
    }
    EXPECT_EQ(manager->m_NextID, manager->m_InfoList.size());
}

}  // namespace mysteps
