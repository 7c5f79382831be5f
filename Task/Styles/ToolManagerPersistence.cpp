// The tool manager's persistence: the tools chunk of a task ("vxwSharedTools") or of a work area
// ("vxwTools") with each tool's data in a sub-stream of its index and the list of shown tools,
// single tool references in a caller's stream, and the project XML fragment.
//
// Plug-in code (a tool's own write and read, its creation) runs without m_Lock: the tools are
// copied with references under the lock, and reading creates each tool through CreateTool, which
// takes the locks it needs itself.
#include <Task/Styles/ToolManager.h>

#include <optional>
#include <utility>

#include <tqstream/tqtypedstream.h>

#include <PluginInterface/vxwToolInterfaces.h>
#include <Task/Elements/ChunkNames.h>
#include <Task/Elements/EBase.h>
#include <Task/Styles/ETool.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr const char16_t* kSharedToolsChunk = u"vxwSharedTools";
constexpr const char16_t* kToolsChunk = u"vxwTools";
constexpr const char16_t* kActiveSharedToolsChunk = u"vxwActiveSharedTools";
constexpr const char16_t* kActiveToolsChunk = u"vxwActiveTools";
constexpr const char16_t* kCreateReasonsChunk = u"vxwCreateReasons";
constexpr const char16_t* kToolChunkPrefix = u"vxwTool:";

constexpr uint32_t kNoActivationNumber = 0xFFFFFFFF;
constexpr ULONGLONG kGuidBytes = 16;
// A shown-tools record: type and ordinal, and the activation number from 6.5.0 on.
constexpr ULONGLONG kOldShownRecordBytes = kGuidBytes + 4;
constexpr ULONGLONG kShownRecordBytes = kOldShownRecordBytes + 4;

// m_StreamIndex is -1 whenever no tool is being written or read, whatever way the operation ends.
class StreamIndexReset {
public:
    explicit StreamIndexReset(int32_t& index) : m_Index(index) {}
    ~StreamIndexReset() { m_Index = -1; }
    StreamIndexReset(const StreamIndexReset&) = delete;
    StreamIndexReset& operator=(const StreamIndexReset&) = delete;

private:
    int32_t& m_Index;
};

bool HasSubStream(ItqStream* stream, const char16_t* name)
{
    CtqComPtr<ItqStream> sub;
    sub.Attach(CtqStreamBase::OpenSubStream(stream, name));
    return static_cast<bool>(sub);
}

// Whether the tool writes a chunk that it leaves out when it has nothing for it. References in
// one stream share the tool's chunk names, so a chunk that one reference wrote and the next did
// not would be read as the next one's.
bool WritesOptionalChunks(CvxwETool* tool)
{
    IvxwETool** subTools = nullptr;
    ULONG count = 0;
    tool->GetSubTools(&subTools, &count);
    for (ULONG i = 0; i < count; ++i)
        subTools[i]->Release();
    CoTaskMemFree(subTools);
    if (count > 0)
        return true;
    CtqSingleLock lock(tool->m_ToolLock);
    return static_cast<bool>(tool->m_ViewData);
}

}  // namespace

HRESULT CvxwToolManager::Write(CvxwOutStream& parent)
{
    const StreamIndexReset reset(m_StreamIndex);
    CtqComPtr<ItqStream> chunk;
    chunk.Attach(parent.CreateSubStream(IsTaskLevel() ? kSharedToolsChunk : kToolsChunk));
    if (!chunk)
        return E_FAIL;
    CvxwOutStream out(chunk, parent.GetContext(), parent.GetFlags());
    CtqComPtr<ItqStream> reasonsStream;
    reasonsStream.Attach(out.CreateSubStream(kCreateReasonsChunk));
    if (!reasonsStream)
        return E_FAIL;
    CvxwOutStream reasons(reasonsStream, out.GetContext(), out.GetFlags());

    struct Saved {
        GUID type;
        CtqComPtr<CvxwETool> tool;
        tq::wstring reason;
    };
    struct Shown {
        GUID type;
        CtqComPtr<CvxwETool> tool;
        uint32_t number;
    };
    std::vector<Saved> saved;
    std::vector<Shown> shown;
    {
        // Both copies at one moment: every shown tool is among the saved ones.
        CtqSingleLock lock(m_Lock);
        saved.reserve(m_Tools.size());
        for (const auto& entry : m_Tools)
            if (entry.second.Element)
                saved.push_back({entry.first, entry.second.Element, entry.second.CreateReason});
        for (const ActiveToolEntry& entry : m_ActiveTools)
            if (entry.Active == 1 && entry.Position->second.Element)
                shown.push_back({entry.Position->first, entry.Position->second.Element, entry.ActivationNumber});
    }

    out << static_cast<uint32_t>(saved.size());
    m_StreamIndex = 0;
    for (const Saved& s : saved) {
        tqWriteGuid(out, s.type);
        reasons << s.reason;
        CtqComPtr<ItqStream> toolStream;
        toolStream.Attach(out.CreateSubStream(vxwChunks::Numbered(kToolChunkPrefix, static_cast<size_t>(m_StreamIndex)).c_str()));
        if (!toolStream)
            return E_FAIL;
        {
            CvxwOutStream toolOut(toolStream, out.GetContext(), out.GetFlags());
            s.tool->Write(toolOut);
        }
        ++m_StreamIndex;
    }

    out << static_cast<uint32_t>(shown.size());
    for (const Shown& s : shown)
        tqWriteGuid(out, s.type);

    // The ordinals count among the tools just written, which a reader resolves them against; a
    // tool removed from the manager meanwhile is still among them.
    std::vector<std::pair<const Shown*, uint32_t>> records;
    for (const Shown& s : shown) {
        uint32_t ordinal = 0;
        bool met = false;
        for (const Saved& t : saved) {
            if (!IsEqualGUID(t.type, s.type))
                continue;
            if (t.tool.get() == s.tool.get()) {
                met = true;
                break;
            }
            ++ordinal;
        }
        VXW_ASSERT_EXPR(u"it != m_Tools.end()", met, u"Active Tool map is corrupt");
        if (met)
            records.emplace_back(&s, ordinal);
    }
    CtqComPtr<ItqStream> shownStream;
    shownStream.Attach(out.CreateSubStream(IsTaskLevel() ? kActiveSharedToolsChunk : kActiveToolsChunk));
    if (!shownStream)
        return E_FAIL;
    CvxwOutStream shownOut(shownStream, out.GetContext(), out.GetFlags());
    shownOut << static_cast<uint32_t>(records.size());
    for (const auto& [s, ordinal] : records) {
        tqWriteGuid(shownOut, s->type);
        shownOut << ordinal;
        shownOut << s->number;
    }
    return S_OK;
}

HRESULT CvxwToolManager::Read(CvxwInStream& parent)
{
    const StreamIndexReset reset(m_StreamIndex);
    CtqComPtr<ItqStream> chunk;
    chunk.Attach(parent.OpenSubStream(IsTaskLevel() ? kSharedToolsChunk : kToolsChunk));
    if (!chunk)
        return S_FALSE;
    RemoveAllTools();
    CvxwInStream in(chunk, parent.GetContext(), parent.GetFlags());
    std::optional<CvxwInStream> reasons;
    CtqComPtr<ItqStream> reasonsStream;
    reasonsStream.Attach(in.OpenSubStream(kCreateReasonsChunk));
    if (reasonsStream)
        reasons.emplace(reasonsStream, in.GetContext(), in.GetFlags());

    int32_t stored = 0;
    in >> stored;
    // Every tool's type lies in the chunk's own data.
    const int32_t count = vxwChunks::BoundedCount(stored, in, kGuidBytes);
    for (int32_t i = 0; i < count; ++i) {
        m_StreamIndex = i;
        GUID type = GUID_NULL;
        tqReadGuid(in, type);
        tq::wstring reason;
        if (reasons)
            *reasons >> reason;
        const CtqComPtr<CvxwETool> tool = CreateTool(&type, true, true, false, reason.c_str());
        // A type that cannot be made: its data are passed over.
        if (!tool)
            continue;
        CtqComPtr<ItqStream> toolStream;
        toolStream.Attach(in.OpenSubStream(vxwChunks::Numbered(kToolChunkPrefix, static_cast<size_t>(i)).c_str()));
        if (!toolStream)
            return E_FAIL;
        CvxwInStream toolIn(toolStream, in.GetContext(), in.GetFlags());
        tool->Read(toolIn);
    }

    const bool asCopy = (parent.GetFlags() & kvxwStreamNewCopy) != 0;
    CtqSingleLock lock(m_Lock);
    CtqComPtr<ItqStream> shownStream;
    shownStream.Attach(in.OpenSubStream(IsTaskLevel() ? kActiveSharedToolsChunk : kActiveToolsChunk));
    if (shownStream) {
        CvxwInStream shownIn(shownStream, in.GetContext(), in.GetFlags());
        const bool numbered = shownIn.IsVersionAtLeast(6, 5, 0);
        const bool byType = shownIn.IsVersionAtLeast(4, 8, 0);
        int32_t storedShown = 0;
        shownIn >> storedShown;
        const int32_t shown =
            vxwChunks::BoundedCount(storedShown, shownIn, numbered ? kShownRecordBytes : kOldShownRecordBytes);
        for (int32_t i = 0; i < shown; ++i) {
            GUID type = GUID_NULL;
            uint32_t ordinal = 0;
            tqReadGuid(shownIn, type);
            shownIn >> ordinal;
            uint32_t number = kNoActivationNumber;
            if (numbered) {
                shownIn >> number;
                if (asCopy)
                    number = vxwNextToolActivationNumber();
                else
                    vxwRaiseToolActivationNumber(number);
            }
            auto position = byType ? m_Tools.lower_bound(type) : m_Tools.begin();
            if (byType && (position == m_Tools.end() || !IsEqualGUID(position->first, type)))
                position = m_Tools.end();
            for (uint32_t n = 0; n < ordinal && position != m_Tools.end(); ++n)
                ++position;
            // A record that names no tool, or one already shown, is passed over.
            if (position != m_Tools.end() && IsEqualGUID(position->first, type) && position->second.Element &&
                FindActive(position) == m_ActiveTools.end())
                AddActiveTool(position, false, number);
        }
        return S_OK;
    }
    // Streams from before the shown-tools chunk: the first tool of each listed type.
    int32_t storedTypes = 0;
    in >> storedTypes;
    const int32_t types = vxwChunks::BoundedCount(storedTypes, in, kGuidBytes);
    for (int32_t i = 0; i < types; ++i) {
        GUID type = GUID_NULL;
        tqReadGuid(in, type);
        const auto position = m_Tools.lower_bound(type);
        if (position != m_Tools.end() && IsEqualGUID(position->first, type) && position->second.Element &&
            FindActive(position) == m_ActiveTools.end())
            AddActiveTool(position, false, kNoActivationNumber);
    }
    return S_OK;
}

HRESULT CvxwToolManager::SerializeToolReference(IvxwETool** toolRef, ItqStream* stream, uint32_t flags)
{
    if (!toolRef || !stream)
        return E_POINTER;
    if (flags & kvxwStreamWriting) {
        const CtqComPtr<CvxwETool> tool = CvxwETool::FromUnknown(*toolRef);
        GUID type = GUID_NULL;
        tq::wstring reason;
        bool held = false;
        {
            CtqSingleLock lock(m_Lock);
            const auto position = FindEntry(tool.get());
            if (position != m_Tools.end()) {
                held = true;
                type = position->first;
                reason = position->second.CreateReason;
            }
        }
        const Delegate delegate = held ? Delegate() : GetDelegate();
        // Whether a record of the tool is written, here or by the work area's manager after this
        // one's byte 0: a refused reference is refused before anything is written.
        bool recorded = held;
        if (!held && tool && delegate) {
            CtqSingleLock lock(delegate->m_Lock);
            recorded = delegate->FindEntry(tool.get()) != delegate->m_Tools.end();
        }
        if (recorded && HasSubStream(stream, kvxwToolCoreChunk) &&
            (HasSubStream(stream, kvxwToolSubToolsChunk) || HasSubStream(stream, kvxwToolViewInfoChunk) ||
             WritesOptionalChunks(tool.get())))
            return E_FAIL;
        {
            CvxwOutStream out(stream, nullptr, flags);
            out << static_cast<uint8_t>(held ? 1 : 0);
            if (held) {
                tqWriteGuid(out, type);
                out << reason;
                tool->Write(out);
            }
        }
        if (!held && delegate)
            return delegate->SerializeToolReference(toolRef, stream, flags);
        return S_OK;
    }

    *toolRef = nullptr;
    uint8_t present = 0;
    {
        CvxwInStream in(stream, nullptr, flags);
        in >> present;
        if (present == 1) {
            GUID type = GUID_NULL;
            tq::wstring reason;
            tqReadGuid(in, type);
            in >> reason;
            const CtqComPtr<CvxwETool> tool = CreateTool(&type, IsTaskLevel(), true, false, reason.c_str());
            if (!tool) {
                // The element's name is the part of the tool's data that lies in this stream; its
                // chunks are named sub-streams that the next reader does not look at in place.
                tq::wstring name;
                in >> name;
                return S_OK;
            }
            tool->Read(in);
            tool->GetUnknown()->QueryInterface(tq::uuidof<IvxwETool>(), reinterpret_cast<void**>(toolRef));
            return S_OK;
        }
    }
    if (present == 0)
        if (const Delegate delegate = GetDelegate())
            return delegate->SerializeToolReference(toolRef, stream, flags);
    return S_OK;
}

void CvxwToolManager::WriteXml(tq::wstring& out)
{
    std::vector<CtqComPtr<CvxwETool>> tools;
    {
        CtqSingleLock lock(m_Lock);
        for (const auto& entry : m_Tools)
            if (entry.second.Element)
                tools.emplace_back(entry.second.Element);
    }
    // Plug-in XML is asked for without the lock.
    if (tools.empty())
        return;
    out += u"<ProjectTools>";
    for (const auto& tool : tools)
        tool->WriteXml(out);
    out += u"</ProjectTools>\n";
}

HRESULT CvxwToolManager::ReadToolTree(ItqStream* stream)
{
    if (!stream)
        return E_POINTER;
    // Nothing to read is told before the stream needs a header of its own.
    if (!HasSubStream(stream, IsTaskLevel() ? kSharedToolsChunk : kToolsChunk))
        return S_FALSE;
    CvxwInStream in(stream, nullptr, kvxwStreamReading);
    return Read(in);
}
