// The data's stream: the element base, the identity and the two flags in the element stream, then
// the chunks of sub-types, key, original identity, accumulate references and label, the
// delete-when-unused flag, the converted data, the grouped data and the subclass's own chunk; the
// version gates of older streams on the reader's side.
//
// Every count read drives an allocation or a loop and is bounded by the bytes that remain; data
// nested in converted or grouped data is nested in the stream as well, so the nesting has a limit.
#include <Task/Data/EData.h>

#include <algorithm>

#include <objbase.h>
#include <tq/hresult.h>
#include <tqstream/tqstream.h>

#include <Task/Data/DataList.h>
#include <Task/Data/DataObject.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/ChunkNames.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr const char16_t* kSubTypesChunk = u"vxwSubTypes";
constexpr const char16_t* kKeyChunk = u"vxwCore:5.5.0";
constexpr const char16_t* kOriginalChunk = u"vxwCore:4.8.0";
constexpr const char16_t* kAccumulateChunk = u"vxwCore:4.0.0";
constexpr const char16_t* kDeleteChunk = u"vxwCore:4.5.0";
constexpr const char16_t* kTypeAliasedChunk = u"vxwTypeAliasedData";
constexpr const char16_t* kGroupedChunk = u"vxwGroupedData";
constexpr const char16_t* kSubclassChunk = u"vxwSubclass:6.0.1";
constexpr const char16_t* kConvertedPrefix = u"vxwData:";

constexpr ULONGLONG kGuidSize = 16;
constexpr HRESULT kTypeNotRegistered = static_cast<HRESULT>(0x80040104);

// Data within converted or grouped data of data: deeper than any task builds, shallow enough for
// the stack of a sanitised build. Inline members share their group's stream, so the stream's own
// limit on nested children does not bound them.
constexpr int kMaxStreamDepth = 32;
thread_local int t_StreamDepth = 0;

struct StreamDepth {
    StreamDepth()
    {
        if (t_StreamDepth >= kMaxStreamDepth)
            tq::ThrowHr(E_FAIL);
        ++t_StreamDepth;
    }
    ~StreamDepth() { --t_StreamDepth; }
    StreamDepth(const StreamDepth&) = delete;
    StreamDepth& operator=(const StreamDepth&) = delete;
};

uint8_t Flag(bool value)
{
    return static_cast<uint8_t>(value ? 1 : 0);
}

bool ReadFlag(CtqInStream& in)
{
    uint8_t value = 0;
    in >> value;
    return value != 0;
}

int32_t ReadCount(CtqInStream& in)
{
    int32_t count = 0;
    in >> count;
    return count;
}

// The work area's symbol table of the data (the producing block's area, else the task's active one).
CvxwSymbolTable* WorkAreaTable(CvxwEData* data)
{
    CvxwEBlock* creator = data->GetCreator();
    CvxwWorkArea* area = creator ? creator->m_WorkArea : nullptr;
    if (!area && data->m_Task)
        area = data->m_Task->GetActiveWorkAreaObject();
    return area ? area->m_SymbolTable : nullptr;
}

// The position of a linked data's producing block in its work area and the data's running index
// in that block; -1, -1 when the data has no producing block or the block is not listed.
void AccumulateReference(CvxwEData* linked, int32_t& blockIndex, int32_t& dataIndex)
{
    blockIndex = -1;
    dataIndex = -1;
    CvxwEBlock* creator = linked ? linked->GetCreator() : nullptr;
    CvxwBlockList* list = creator && creator->m_WorkArea ? creator->m_WorkArea->m_BlockList : nullptr;
    if (!list || !list->ContainsBlock(creator))
        return;
    const int32_t index = creator->GetDataIndex(linked);
    if (index < 0)
        return;
    blockIndex = static_cast<int32_t>(list->GetBlockIndex(creator));
    dataIndex = index;
}

// Offers the chunk to the subclass objects in entry order until one answers other than "not
// handled"; a failing answer fails the stream.
void OfferSubclassChunk(const std::vector<CvxwDataSubclass>& subclasses, ItqStream* chunk, DWORD flags)
{
    for (const CvxwDataSubclass& entry : subclasses) {
        if (!entry.data)
            continue;
        const HRESULT hr = entry.data->Serialize(chunk, flags);
        if (hr == kvxwDataNotHandled)
            continue;
        if (FAILED(hr))
            tq::ThrowHr(hr);
        return;
    }
}

ULONGLONG StreamSize(ItqStream* stream)
{
    ULONGLONG position = 0;
    ULONGLONG end = 0;
    if (FAILED(stream->Seek(0, TQSTREAM_SEEK_CUR, &position)) || FAILED(stream->Seek(0, TQSTREAM_SEEK_DATAEND, &end)))
        return 0;
    stream->Seek(static_cast<LONG>(position), TQSTREAM_SEEK_SET, nullptr);
    return end;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writing

STDMETHODIMP CvxwEData::Write(CvxwOutStream& out)
{
    try {
        StreamDepth depth;
        VXW_ASSERT_EXPR(u"!GetCreator() || (GetOwner() && m_Task)",
                        !GetCreator() || (GetTopLevelOwner(this) && m_Task), u"Can't write a temporary data object.");
        if (FAILED(CvxwEBase::Write(out)))
            return E_FAIL;
        const DWORD flags = out.GetFlags();
        const bool snapshot = (flags & kvxwStreamSnapshot) != 0;
        out << m_Id;
        if (out.IsVersionAtLeast(2, 0, 0))
            out << Flag(m_Enabled);
        if (out.IsVersionAtLeast(2, 0, 1))
            out << Flag(m_Visible);

        m_AccumulateReferences[0] = m_AccumulateReferences[1] = m_AccumulateReferences[2] =
            m_AccumulateReferences[3] = -1;
        if (!snapshot) {
            if (m_AccumulateDataDomain)
                AccumulateReference(m_AccumulateDataDomain, m_AccumulateReferences[0], m_AccumulateReferences[1]);
            if (m_AccumulateDataRange)
                AccumulateReference(m_AccumulateDataRange, m_AccumulateReferences[2], m_AccumulateReferences[3]);
        }

        std::vector<GUID> subTypes;
        tq::wstring key;
        tq::wstring label;
        tq::wstring alternative;
        {
            CtqSingleLock lock(m_DataLock);
            subTypes.assign(m_SubTypes.begin(), m_SubTypes.end());
            key = m_Key;
            label = m_Label;
            alternative = m_AlternativeName;
        }
        // A chunk that cannot be made would lose its fields: the writer throws and Write fails.
        {
            CvxwOutChunk chunk(out, kSubTypesChunk);
            chunk.Out() << static_cast<int32_t>(subTypes.size());
            for (const GUID& type : subTypes)
                chunk.Out() << type;
        }
        {
            CvxwOutChunk chunk(out, kKeyChunk);
            chunk.Out() << key;
        }
        {
            CvxwOutChunk chunk(out, kOriginalChunk);
            chunk.Out() << m_OriginalDataId << alternative;
            if (chunk.Out().IsVersionAtLeast(5, 0, 16))
                chunk.Out() << Flag(m_IsUserDataGroup);
        }
        {
            CvxwOutChunk chunk(out, kAccumulateChunk);
            for (int32_t reference : m_AccumulateReferences)
                chunk.Out() << reference;
            if (chunk.Out().IsVersionAtLeast(4, 0, 4))
                chunk.Out() << label << Flag(m_NameSetByUser);
        }
        {
            CvxwOutChunk chunk(out, kDeleteChunk);
            chunk.Out() << Flag(m_DeleteWhenUnused);
        }
        if (!snapshot) {
            CvxwOutChunk chunk(out, kTypeAliasedChunk);
            WriteTypeAliasedData(chunk.Out());
        }
        {
            CvxwOutChunk chunk(out, kGroupedChunk);
            WriteGroupedData(chunk.Out());
        }
        {
            CvxwOutChunk chunk(out, kSubclassChunk);
            OfferSubclassChunk(m_Subclasses, chunk.GetStream(), chunk.Out().GetFlags());
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

void CvxwEData::WriteTypeAliasedData(CvxwOutStream& out)
{
    std::vector<std::pair<GUID, CtqComPtr<CvxwEData>>> to;
    std::vector<std::pair<GUID, CtqComPtr<CvxwEData>>> from;
    {
        // An entry without its data has nothing to store.
        CtqSingleLock lock(m_DataLock);
        for (const auto& entry : m_ConvertToData)
            if (entry.second)
                to.push_back(entry);
        for (const auto& entry : m_ConvertFromData)
            if (entry.second)
                from.push_back(entry);
    }
    size_t n = 0;
    for (const auto* entries : {&to, &from}) {
        out << static_cast<int32_t>(entries->size());
        for (const auto& [type, data] : *entries) {
            out << type;
            CvxwOutChunk child(out, vxwChunks::Numbered(kConvertedPrefix, n++).c_str());
            const HRESULT hr = data->Write(child.Out());
            if (FAILED(hr))
                tq::ThrowHr(hr);
        }
    }
}

void CvxwEData::WriteGroupedData(CvxwOutStream& out)
{
    const bool snapshot = (out.GetFlags() & kvxwStreamSnapshot) != 0;
    const std::vector<CtqComPtr<CvxwEData>> members = GroupedDataCopy();
    if (m_IsUserDataGroup && !snapshot) {
        out << static_cast<int32_t>(members.size());
        for (const auto& member : members)
            out << (member ? member->m_Id : GUID_NULL);
        return;
    }
    const HRESULT hr = WriteDataList(members, out, false);
    if (FAILED(hr))
        tq::ThrowHr(hr);
}

// ---------------------------------------------------------------------------------------------
// Reading

STDMETHODIMP CvxwEData::Read(CvxwInStream& in)
{
    try {
        StreamDepth depth;
        if (FAILED(CvxwEBase::Read(in)))
            return E_FAIL;
        const DWORD flags = in.GetFlags();
        const bool snapshot = (flags & kvxwStreamSnapshot) != 0;
        const bool newCopy = (flags & kvxwStreamNewCopy) != 0;

        GUID stored = GUID_NULL;
        in >> stored;
        if (IsEqualGUID(stored, GUID_NULL) || newCopy) {
            GUID fresh = GUID_NULL;
            if (FAILED(CoCreateGuid(&fresh)))
                tq::ThrowHr(E_FAIL);
            m_Id = fresh;
            // No identity is no name for the new one: GUID_NULL never becomes an alias.
            if (!IsEqualGUID(stored, GUID_NULL))
                if (CvxwSymbolTable* aliases = WorkAreaTable(this))
                    aliases->AddAlias(stored, fresh);
        } else {
            m_Id = stored;
        }

        if (in.IsVersionAtLeast(2, 0, 0))
            m_Enabled = ReadFlag(in);
        if (in.IsVersionAtLeast(2, 0, 1)) {
            const bool visible = ReadFlag(in);
            if (!snapshot) {
                m_Visible = visible;
            } else if (!m_TypeAliasSource && !m_ViewDataSource) {
                // Until the data has its own setter, the state is restored as it was stored.
                if (FAILED(SetVisible(visible ? TRUE : FALSE)))
                    m_Visible = visible;
            }
        }

        if (CvxwInChunk chunk{in, kSubTypesChunk}) {
            CvxwInStream& s = chunk.In();
            const int32_t count = vxwChunks::BoundedCount(ReadCount(s), s, kGuidSize);
            std::set<GUID> types;
            for (int32_t i = 0; i < count; ++i) {
                GUID type = GUID_NULL;
                s >> type;
                types.insert(type);
            }
            CtqSingleLock lock(m_DataLock);
            m_SubTypes.swap(types);
        }
        if (CvxwInChunk chunk{in, kKeyChunk}) {
            tq::wstring key;
            chunk.In() >> key;
            CtqSingleLock lock(m_DataLock);
            m_Key = std::move(key);
        }
        if (CvxwInChunk chunk{in, kOriginalChunk}) {
            CvxwInStream& s = chunk.In();
            GUID original = GUID_NULL;
            tq::wstring alternative;
            s >> original >> alternative;
            m_OriginalDataId = original;
            {
                CtqSingleLock lock(m_DataLock);
                m_AlternativeName = std::move(alternative);
            }
            if (s.IsVersionAtLeast(5, 0, 16))
                m_IsUserDataGroup = ReadFlag(s);
        }
        if (CvxwInChunk chunk{in, kDeleteChunk})
            m_DeleteWhenUnused = ReadFlag(chunk.In());
        m_AccumulateReferences[0] = m_AccumulateReferences[1] = m_AccumulateReferences[2] =
            m_AccumulateReferences[3] = -1;
        if (CvxwInChunk chunk{in, kAccumulateChunk}) {
            CvxwInStream& s = chunk.In();
            int32_t references[4] = {-1, -1, -1, -1};
            for (int32_t& reference : references)
                s >> reference;
            std::copy(std::begin(references), std::end(references), m_AccumulateReferences);
            if (s.IsVersionAtLeast(4, 0, 4)) {
                tq::wstring label;
                s >> label;
                {
                    CtqSingleLock lock(m_DataLock);
                    m_Label = std::move(label);
                }
                m_NameSetByUser = ReadFlag(s);
            }
        }

        if (!snapshot)
            ReadTypeAliasedData(in);
        ReadGroupedData(in);

        {
            CtqComPtr<ItqStream> subclass;
            subclass.Attach(in.OpenSubStream(kSubclassChunk));
            if (subclass && StreamSize(subclass) > 0) {
                // The chunk's header first; the subclass reads what it wrote behind it.
                const CvxwInStream header(subclass, in.GetContext(), flags);
                OfferSubclassChunk(m_Subclasses, subclass, flags);
            }
        }

        if (m_SymbolTable)
            m_SymbolTable->AddData(this);
        // A new copy takes a unique name at its registration unless the user named it.
        m_InSymbolTable = !newCopy || m_NameSetByUser;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

void CvxwEData::ReadTypeAliasedData(CvxwInStream& in)
{
    CvxwInChunk chunk{in, kTypeAliasedChunk};
    if (!chunk)
        return;
    CvxwInStream& s = chunk.In();
    size_t n = 0;
    // Every entry holds its type at least.
    const int32_t toCount = vxwChunks::BoundedCount(ReadCount(s), s, kGuidSize);
    for (int32_t i = 0; i < toCount; ++i)
        ReadConvertedData(s, n++, true);
    // Streams before 4.1.3 hold the second count in the element stream, where the reader stands.
    int32_t fromCount = 0;
    if (in.IsVersionAtLeast(4, 1, 3))
        fromCount = ReadCount(s);
    else
        fromCount = ReadCount(in);
    fromCount = vxwChunks::BoundedCount(fromCount, s, kGuidSize);
    for (int32_t i = 0; i < fromCount; ++i)
        ReadConvertedData(s, n++, false);
}

void CvxwEData::ReadConvertedData(CvxwInStream& chunk, size_t n, bool convertTo)
{
    GUID type = GUID_NULL;
    chunk >> type;
    CvxwEDataInfo* info = vxwFindDataInfo(type);
    if (!info)
        tq::ThrowHr(kTypeNotRegistered);
    CtqComPtr<CvxwEData> made;
    try {
        made.Attach(vxwCreateDataObject(info, m_SymbolTable, GetNameText(), nullptr, nullptr, nullptr, false));
    } catch (...) {
        tq::ThrowHr(kTypeNotRegistered);
    }
    if (!made)
        tq::ThrowHr(kTypeNotRegistered);
    made->m_TypeAliasSource = this;
    CtqComPtr<ItqStream> child;
    child.Attach(chunk.OpenSubStream(vxwChunks::Numbered(kConvertedPrefix, n).c_str()));
    if (!child) {
        DropConvertedData(made);
        tq::ThrowHr(E_FAIL);
    }
    CtqComPtr<CvxwEData> older;
    {
        CtqSingleLock lock(m_DataLock);
        auto& map = convertTo ? m_ConvertToData : m_ConvertFromData;
        const auto at = map.find(type);
        VXW_ASSERT_EXPR(convertTo ? u"m_ConvertToData.find(type) == m_ConvertToData.end()"
                                  : u"m_ConvertFromData.find(type) == m_ConvertFromData.end()",
                        at == map.end(), u"Type conversion already created");
        if (at != map.end())
            older = std::move(at->second);
        map[type] = made;
    }
    // The replaced conversion must not stay filed, nor point back here.
    if (older)
        DropConvertedData(older);
    made->InitNew();
    CvxwInStream entry(child, chunk.GetContext(), chunk.GetFlags());
    const HRESULT hr = made->Read(entry);
    if (FAILED(hr))
        tq::ThrowHr(hr);
}

void CvxwEData::DropConvertedData(CvxwEData* data) noexcept
{
    if (data->m_SymbolTable)
        data->m_SymbolTable->RemoveData(data);
    data->m_TypeAliasSource = nullptr;
    data->Cleanup();
}

void CvxwEData::ReadGroupedData(CvxwInStream& in)
{
    CvxwInChunk chunk{in, kGroupedChunk};
    if (!chunk)
        return;
    CvxwInStream& s = chunk.In();
    const bool snapshot = (s.GetFlags() & kvxwStreamSnapshot) != 0;
    if (snapshot) {
        // The members exist and read their stored state in place.
        std::vector<CtqComPtr<CvxwEData>> members = GroupedDataCopy();
        const HRESULT hr = ReadDataList(members, s, m_Task, m_SymbolTable, GetOwner(), this, nullptr);
        if (FAILED(hr))
            tq::ThrowHr(hr);
    } else if (m_IsUserDataGroup) {
        const int32_t count = vxwChunks::BoundedCount(ReadCount(s), s, kGuidSize);
        std::vector<GUID> ids(static_cast<size_t>(count), GUID_NULL);
        for (GUID& id : ids)
            s >> id;
        CtqSingleLock lock(m_DataLock);
        m_UserGroupMemberIds.swap(ids);
    } else {
        // Each data the list makes joins this group as it is initialised.
        std::vector<CtqComPtr<CvxwEData>> made;
        const HRESULT hr = ReadDataList(made, s, m_Task, m_SymbolTable, GetOwner(), this, nullptr);
        if (FAILED(hr))
            tq::ThrowHr(hr);
    }
    CvxwEBlock* owner = GetOwner();
    for (const auto& member : GroupedDataCopy()) {
        if (!member)
            continue;
        member->AddContainingGroup(this);
        // The members of a user data group belong to the blocks that make them.
        if (owner && !m_IsUserDataGroup && GetTopLevelOwner(member) != owner)
            member->SetOwner(owner, false);
    }
}
