// Helpers of the block tests: the kit's block types loaded from KitAlpha.vxw, a task with one work
// area and a listener that records the hints it delivers, blocks made by the creation job, and the
// byte forms of the typed streams for hand-written block lists.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>
#include <tqstream/tqstream.h>
#include <Task/Core/ValidUnknowns.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "kit/fixture.h"
#include "kit/bytes.h"
#include "kit/hints.h"
#include "kit/taskpage.h"

namespace blocks {

using tqkit::Bytes;
using Block = CtqComPtr<CTQComObject<CvxwEBlock>>;

// The kit's block types, one per behaviour of its block object.
constexpr GUID kFull = {0xB10C0001, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 1}};
constexpr GUID kOnlyBlock = {0xB10C0002, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 2}};
constexpr GUID kNoBlock = {0xB10C0003, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 3}};
constexpr GUID kNoBase = {0xB10C0004, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 4}};
constexpr GUID kHolding = {0xB10C0005, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 5}};
constexpr GUID kWithViews = {0xB10C000A, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 0x0A}};
constexpr GUID kCreateFails = {0xB10C0006, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 6}};
constexpr GUID kForwardFails = {0xB10C0007, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 7}};
constexpr GUID kDataFails = {0xB10C0008, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 8}};
constexpr GUID kSecond = {0xB10C0009, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 9}};
// Never registered.
constexpr GUID kUnknown = {0xB10C00FF, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 0xFF}};

// The four bytes the kit's block object writes as its data.
const Bytes kKitData{0xB1, 0xB2, 0xB3, 0xB4};

inline tqkit::TypeDesc BlockType(const char* tag, const GUID& type, std::set<std::string> failing = {})
{
    tqkit::TypeDesc desc;
    desc.tag = tag;
    desc.kind = tqkit::Kind::Block;
    desc.type = type;
    desc.name = tq::FromUtf8(std::string("Step ") + tag);
    desc.failing = std::move(failing);
    return desc;
}

// Every type the tests use: the special-code GUIDs of the list reader are types whose creation
// fails in ForwardPluginBlock.
inline tqkit::Scenario KitBlockTypes()
{
    tqkit::TypeDesc holding = BlockType("H", kHolding);
    holding.cleanupTakesReference = true;
    tqkit::TypeDesc withViews = BlockType("V", kWithViews);
    withViews.givesViews = true;
    tqkit::Scenario scenario;
    scenario.Type(BlockType("A", kFull))
        .Type(BlockType("S", kSecond))
        .Type(BlockType("O", kOnlyBlock, {"IvxwBlock2", "IvxwBlock3", "IvxwBlock4", "IvxwBlock5"}))
        .Type(BlockType("N", kNoBlock, {"IvxwBlock"}))
        .Type(BlockType("B", kNoBase, {"IvxwBase"}))
        .Type(holding)
        .Type(withViews)
        .Type(BlockType("C", kCreateFails, {"CreateNew"}))
        .Type(BlockType("F", kForwardFails, {"ForwardPluginBlock"}))
        .Type(BlockType("R", kDataFails, {"Serialize"}))
        .Type(BlockType("X1C", kvxwBlockTypeWithCode8004011C, {"ForwardPluginBlock"}))
        .Type(BlockType("X1B", kvxwBlockTypeWithCode8004011B, {"ForwardPluginBlock"}))
        .Type(BlockType("X1A", kvxwBlockTypeWithCode8004011A, {"ForwardPluginBlock"}));
    return scenario;
}

using tqkit::AllBytes;
using tqkit::Child;
using tqkit::Guid;
using tqkit::Header;
using tqkit::NewStream;
using tqkit::Text;
using tqkit::U32;
using tqkit::Units;
using tqkit::operator+;
// The names of a stream's children, sorted.
inline std::vector<std::string> ChildNames(ItqStream* s)
{
    std::vector<std::string> names = tqkit::ChildNames(s);
    std::sort(names.begin(), names.end());
    return names;
}

// A stream tree: its own bytes and its children by name (sorted), each a tree again.
struct Tree {
    Bytes own;
    std::vector<std::pair<std::string, Tree>> children;
};

inline bool operator==(const Tree& a, const Tree& b)
{
    return a.own == b.own && a.children == b.children;
}

inline Tree Capture(ItqStream* s)
{
    Tree tree{AllBytes(s), {}};
    for (const std::string& name : ChildNames(s))
        tree.children.emplace_back(name, Capture(Child(s, name)));
    return tree;
}

inline void WriteTree(ItqStream* s, const Tree& tree)
{
    ULONG written = 0;
    if (!tree.own.empty()) {
        ASSERT_EQ(s->Write(tree.own.data(), static_cast<ULONG>(tree.own.size()), &written), S_OK);
    }
    for (const auto& [name, child] : tree.children)
        WriteTree(Child(s, name, true), child);
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
}

inline CtqComPtr<ItqStream> Build(const Tree& tree)
{
    CtqComPtr<ItqStream> s = NewStream();
    WriteTree(s, tree);
    CtqStreamBase::RewindAll(s);
    return s;
}

// Differences between two trees, as lines naming the path, for a readable failure.
inline void Compare(const Tree& got, const Tree& want, const std::string& path, std::vector<std::string>& out)
{
    if (got.own != want.own)
        out.push_back(path + ": bytes differ (" + std::to_string(got.own.size()) + " vs " +
                      std::to_string(want.own.size()) + ")");
    std::vector<std::string> a, b;
    for (const auto& c : got.children)
        a.push_back(c.first);
    for (const auto& c : want.children)
        b.push_back(c.first);
    if (a != b) {
        out.push_back(path + ": children differ");
        return;
    }
    for (size_t i = 0; i < got.children.size(); ++i)
        Compare(got.children[i].second, want.children[i].second, path + "/" + a[i], out);
}

inline Bytes F64(double v)
{
    Bytes out(8);
    std::memcpy(out.data(), &v, 8);
    return out;
}
// A wide string in a stream (its narrow copy) and in the stream's side stream.
inline Bytes Narrow(const std::string& s)
{
    return U32(static_cast<uint32_t>(s.size())) + Text(s);
}
inline Bytes Wide(const std::string& s)
{
    return U32(static_cast<uint32_t>(s.size())) + Units(std::u16string(s.begin(), s.end()));
}
inline std::pair<std::string, Tree> Side(const Bytes& entries)
{
    return {"UnicodeStringStream", Tree{Header() + entries, {}}};
}

// The stream of a block with its fields at their defaults, as the current writer writes it: the
// disabled flag, the output count, the blocklet count and the name in its own bytes; the core
// chunks (the loop-controller index and default description, then the inputs segment, in
// "vxwCore:4.0.0"), the delays, the user description, the id and rate, the user-step flag, the
// configuration parameters, the plug-in's data and the bindings as children.
inline Tree StoredBlockStream(const std::string& name, const GUID& id = GUID_NULL, const Bytes& data = kKitData)
{
    return Tree{Header() + Bytes{0} + U32(0) + U32(0) + Narrow(name),
                {Side(Wide(name)),
                 {"vxwConfigParameters", Tree{Header() + U32(0), {}}},
                 {"vxwCore:4.0.0", Tree{Header() + U32(0xFFFFFFFF) + Narrow("") + Header() + U32(0), {Side(Wide(""))}}},
                 {"vxwCore:4.1.0", Tree{Header() + U32(0) + U32(0), {}}},
                 {"vxwCore:4.3.0", Tree{Header() + Narrow(""), {Side(Wide(""))}}},
                 {"vxwCore:5.0.0", Tree{Header() + Guid(id) + F64(0.0), {}}},
                 {"vxwCore:6.5.0", Tree{Header() + Bytes{0}, {}}},
                 {"vxwPluginData", Tree{data, {}}},
                 {"vxwProgramaticParameters", Tree{Header() + U32(0), {}}}}};
}

// The stored form of one block outside inline mode: the child "vxwBlock:<index>" holds its block
// stream.
inline std::pair<std::string, Tree> StoredBlock(int index, const std::string& name, const Bytes& data = kKitData,
                                                const GUID& id = GUID_NULL)
{
    return {"vxwBlock:" + std::to_string(index), StoredBlockStream(name, id, data)};
}

using RecordingListener = tqkit::RecordingListener;

// Whether every run of the task's engines (a change may start one) has ended within the time.
inline bool RunsEnded(CvxwTask* task, DWORD milliseconds = 30000)
{
    CvxwWorkAreaManager* areas = task ? task->GetWorkAreaManager() : nullptr;
    bool ended = true;
    for (size_t i = 0; areas && i < areas->GetWorkAreaCount(); ++i) {
        const auto page = areas->GetWorkArea(i);
        if (IvxwBlockEngine* engine = page ? page->GetBlockEngine() : nullptr)
            ended = engine->WaitForExecutionComplete(milliseconds) && ended;
    }
    return ended;
}

class BlockTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        CtqStreamBase::SetStreamVersion(7, 0, 30);
        tqkit::SetScenario(u"KitAlpha.vxw", KitScenario());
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
        tqkit::ClearCalls();
    }
    // What KitAlpha.vxw registers; a fixture may add types of its own.
    virtual tqkit::Scenario KitScenario() { return KitBlockTypes(); }
    void TearDown() override
    {
        // A run a change started may still be on its pool thread: it ends before the task and
        // the plug-ins whose blocks it runs go.
        EXPECT_TRUE(RunsEnded(task.get())) << "a run did not end";
        // The hints of the task's end are not kept: one naming a page would keep the page past
        // its task, which it needs to the end.
        if (task)
            task->RemoveHintListener(&listener);
        listener.Clear();
        list = nullptr;
        area = nullptr;
        task = nullptr;
        listener.Clear();
        CtqStreamBase::SetStreamVersion(0, 0, 0);
        tqkit::PluginKitTest::TearDown();
    }

    static CvxwEBlockInfo* Info(const GUID& type)
    {
        return dynamic_cast<CvxwEBlockInfo*>(Manager()->GetInfoByType(type, false, true));
    }
    // A block of the type made by the creation job, for this work area.
    Block Make(const GUID& type) { return vxwRunCreateBlockJob(Info(type), area); }
    // A new block appended to the list; the list holds it, the test does not.
    CvxwEBlock* Append(const GUID& type = kFull)
    {
        Block block = Make(type);
        EXPECT_TRUE(block);
        list->Insert(list->GetLastBlock(), block);
        return block.get();
    }
    bool Enter() { return task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false); }
    void Exit() { task->DoModifyExit(0, 0, true); }

    std::vector<uint32_t> Progress()
    {
        std::vector<uint32_t> out;
        for (const auto& hint : listener.Hints())
            if (hint->m_ProgressChanged)
                out.push_back(hint->m_Progress);
        return out;
    }
    std::vector<tq::wstring> Names()
    {
        std::vector<tq::wstring> out;
        for (const auto& block : list->m_Blocks)
            out.push_back(block->GetNameText());
        return out;
    }

    // Declared first, so that it outlives the task and the hints that refer to it.
    RecordingListener listener;
    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    CvxwBlockList* list = nullptr;
};

}  // namespace blocks
