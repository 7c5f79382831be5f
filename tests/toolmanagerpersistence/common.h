// Helpers of the tool manager persistence tests: the tool manager tests' task with two work areas
// and the kit's tool types, the kit objects' data and set-up interface, the chunks written and
// read as the task and the work areas hand them over, and hand-made tools chunks.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tqstream/tqstream.h>

#include <Task/Elements/EBase.h>

#include "../toolmanager/common.h"
#include "kit/bytes.h"

namespace tmpersist {

using tqkit::Bytes;
using tqkit::Guid;
using tqkit::Header;
using tqkit::U32;
using tqkit::operator+;
using toolmanager::kAlpha;
using toolmanager::kBeta;
using toolmanager::kRefused;
using toolmanager::kUnregistered;
using toolmanager::Tool;

inline Bytes HeaderAt(uint32_t major, uint32_t minor, uint32_t build)
{
    return Bytes{0} + U32(major) + U32(minor) + U32(build);
}

inline CtqComPtr<IvxwKitToolControl> Control(CvxwETool* tool)
{
    CtqComPtr<IvxwKitToolControl> control;
    if (tool)
        tool->GetUnknown()->QueryInterface(tq::uuidof<IvxwKitToolControl>(), reinterpret_cast<void**>(&control));
    return control;
}

inline ULONG DataOf(CvxwETool* tool)
{
    ULONG data = 0;
    if (const CtqComPtr<IvxwKitToolControl> control = Control(tool))
        control->GetData(&data);
    return data;
}

inline void SetData(CvxwETool* tool, ULONG data)
{
    if (const CtqComPtr<IvxwKitToolControl> control = Control(tool))
        control->SetData(data);
}

inline void WriteRaw(ItqStream* s, const Bytes& bytes)
{
    ULONG done = 0;
    if (!bytes.empty())
        s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done);
}

// A hand-made tools chunk. The tools' own sub-streams hold what `donors` write (one per type, in
// the order of `types`); without reasons "vxwCreateReasons" is left out, and reasons not given are
// empty.
struct ShownRecord {
    GUID type;
    uint32_t ordinal;
    uint32_t number;
};
struct ChunkLayout {
    std::vector<GUID> types;
    std::vector<GUID> activeTypes;
    bool withReasons = true;
    std::vector<tq::wstring> reasons;
    std::vector<size_t> missingTools;
    bool shownChunk = true;
    Bytes shownHeader = Header();
    std::vector<ShownRecord> shown;
    // Past 6.5.0 the records carry their numbers.
    bool numbered = true;
};

class PersistenceTest : public toolmanager::ToolManagerTest {
protected:
    void SetUp() override
    {
        toolmanager::ToolManagerTest::SetUp();
        CtqStreamBase::SetStreamVersion(7, 0, 30);
    }

    CvxwToolManager& Other() { return *second->GetToolManager(); }
    Tool Make(CvxwToolManager& manager, const GUID& type, ULONG data, const char16_t* reason = nullptr)
    {
        Tool tool = manager.CreateTool(&type, true, true, false, reason);
        SetData(tool.get(), data);
        return tool;
    }

    // The manager's chunk written into a fresh stream (with its header) and committed.
    static Bytes Save(CvxwToolManager& manager, HRESULT expected = S_OK)
    {
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(root, nullptr, kvxwStreamWriting);
            EXPECT_EQ(manager.Write(out), expected);
        }
        return tqkit::PluginKitTest::Committed(root);
    }
    static HRESULT Load(CvxwToolManager& manager, const Bytes& bytes, DWORD flags = kvxwStreamReading)
    {
        CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(bytes);
        CtqStreamBase::RewindAll(root);
        CvxwInStream in(root, nullptr, flags);
        return manager.Read(in);
    }

    // The tools of a manager in key order, and its shown tools with their numbers.
    static std::vector<CvxwETool*> Tools(CvxwToolManager& manager)
    {
        std::vector<CvxwETool*> out;
        CtqSingleLock lock(manager.m_Lock);
        for (const auto& entry : manager.m_Tools)
            out.push_back(entry.second.Element);
        return out;
    }
    static std::vector<ULONG> Data(CvxwToolManager& manager)
    {
        std::vector<ULONG> out;
        for (CvxwETool* tool : Tools(manager))
            out.push_back(DataOf(tool));
        return out;
    }
    // (data of the tool, activation number) of each shown entry in display order.
    static std::vector<std::pair<ULONG, uint32_t>> ShownData(CvxwToolManager& manager)
    {
        std::vector<std::pair<ULONG, uint32_t>> out;
        CtqSingleLock lock(manager.m_Lock);
        for (const auto& entry : manager.m_ActiveTools)
            if (entry.Active == 1)
                out.emplace_back(DataOf(entry.Position->second.Element), entry.ActivationNumber);
        return out;
    }
    static std::vector<tq::wstring> Reasons(CvxwToolManager& manager)
    {
        std::vector<tq::wstring> out;
        CtqSingleLock lock(manager.m_Lock);
        for (const auto& entry : manager.m_Tools)
            out.push_back(entry.second.CreateReason);
        return out;
    }

    // The bytes a tool of the type writes for its own sub-stream, with the given data.
    Bytes ToolBytes(const GUID& type, ULONG data)
    {
        const Tool donor = Other().CreateTool(&type, true, true, false, nullptr);
        EXPECT_TRUE(donor);
        SetData(donor.get(), data);
        CtqComPtr<CtqMemoryStream> s;
        s.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(s, nullptr, kvxwStreamWriting);
            EXPECT_EQ(donor->Write(out), S_OK);
        }
        Other().RemoveTool(donor.get());
        return tqkit::PluginKitTest::Committed(s);
    }

    // A parent stream (its header, nothing else) holding the hand-made chunk under the scope's
    // names; the i-th tool's data is 0x100 + i.
    Bytes Chunk(const ChunkLayout& layout, bool shared = true)
    {
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        WriteRaw(root, Header());
        CtqComPtr<ItqStream> chunk = tqkit::Child(root, shared ? u"vxwSharedTools" : u"vxwTools", true);
        Bytes own = Header() + U32(static_cast<uint32_t>(layout.types.size()));
        for (const GUID& type : layout.types)
            own = own + Guid(type);
        own = own + U32(static_cast<uint32_t>(layout.activeTypes.size()));
        for (const GUID& type : layout.activeTypes)
            own = own + Guid(type);
        WriteRaw(chunk, own);
        if (layout.withReasons) {
            CvxwOutStream reasons(tqkit::Child(chunk, u"vxwCreateReasons", true).get(), nullptr, kvxwStreamWriting);
            for (size_t i = 0; i < layout.types.size(); ++i)
                reasons << (i < layout.reasons.size() ? layout.reasons[i] : tq::wstring());
        }
        for (size_t i = 0; i < layout.types.size(); ++i) {
            if (std::find(layout.missingTools.begin(), layout.missingTools.end(), i) != layout.missingTools.end())
                continue;
            const Bytes tool = ToolBytes(layout.types[i], static_cast<ULONG>(0x100 + i));
            CtqComPtr<CtqMemoryStream> image = tqkit::PluginKitTest::Loaded(tool);
            CtqComPtr<ItqStream> target = tqkit::Child(chunk, "vxwTool:" + std::to_string(i), true);
            CtqStreamBase::CopyTo(image.get(), target.get());
        }
        if (layout.shownChunk) {
            Bytes shown = layout.shownHeader + U32(static_cast<uint32_t>(layout.shown.size()));
            for (const ShownRecord& r : layout.shown) {
                shown = shown + Guid(r.type) + U32(r.ordinal);
                if (layout.numbered)
                    shown = shown + U32(r.number);
            }
            WriteRaw(tqkit::Child(chunk, shared ? u"vxwActiveSharedTools" : u"vxwActiveTools", true), shown);
        }
        return tqkit::PluginKitTest::Committed(root);
    }

    // The own bytes of a named stream below the committed parent ("a/b" for a child of a child).
    static std::optional<Bytes> OwnBytes(const Bytes& parent, const std::vector<std::string>& path)
    {
        CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(parent);
        CtqComPtr<ItqStream> at(root.get());
        for (const std::string& name : path) {
            at = tqkit::Child(at, name);
            if (!at)
                return std::nullopt;
        }
        return tqkit::AllBytes(at);
    }
    static std::vector<std::string> Names(const Bytes& parent, const std::vector<std::string>& path)
    {
        CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(parent);
        CtqComPtr<ItqStream> at(root.get());
        for (const std::string& name : path) {
            at = tqkit::Child(at, name);
            if (!at)
                return {};
        }
        std::vector<std::string> names = tqkit::ChildNames(at);
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace tmpersist
