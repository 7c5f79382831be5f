// Data lists: their stream form, collection by type, the list searches and the enumerator.
#include <Task/Data/DataList.h>

#include <set>
#include <string>

#include <objbase.h>
#include <tq/hresult.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Data/DataObject.h>
#include <Task/Data/EData.h>
#include <Task/Data/EnumData.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/ChunkNames.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Plugins/PluginManager.h>

namespace {

constexpr HRESULT kTypeNotRegistered = static_cast<HRESULT>(0x80040104);

tq::wstring EntryName(size_t index)
{
    return vxwChunks::Numbered(u"vxwData:", index);
}

const vxwDataQuery& DefaultQuery()
{
    static const vxwDataQuery query{};
    return query;
}

// What the kind tests of one entry decide.
struct Decision {
    bool add = true;
    bool recurse = true;
};

Decision Decide(CvxwEData* visibleAndGroup, CvxwEData* entry, const vxwDataQuery& q)
{
    Decision d;
    if (visibleAndGroup->IsVisible() != S_OK && !q.includeHidden)
        d.add = d.recurse = false;
    if (visibleAndGroup->IsGroupData(0) == S_OK && !q.includeGroups)
        d.add = false;
    const bool userGroup = entry->IsGroupData(1) == S_OK;
    if (userGroup && !q.includeUserGroups)
        d.add = d.recurse = false;
    if (q.cbSize > 80) {
        if (q.requireSubType && q.subTypeCount) {
            ULONG found = 0;
            if (entry->HasAnySubType(q.subTypes, q.subTypeCount, &found) != S_OK)
                d.add = false;
        }
        // The availability test against q.referenceData comes with the data's availability
        // question; until then no entry is refused for it.
    }
    if (q.cbSize > 88) {
        if (userGroup && !q.descendUserGroups)
            d.recurse = false;
        if (q.groupsOnly && !userGroup && entry->IsGroupData(0) != S_OK)
            d.add = false;
    }
    return d;
}

vxwDataList GroupedOf(CvxwEData* data)
{
    CtqSingleLock lock(data->m_DataLock);
    return data->m_GroupedData;
}

}  // namespace

HRESULT WriteDataList(const vxwDataList& list, CvxwOutStream& out, bool forceSubStreams)
{
    const uint32_t count = static_cast<uint32_t>(list.size());
    out.Write(&count, sizeof(count));
    const DWORD flags = out.GetFlags();
    // A failing entry does not stop the list, but a later entry that writes must not hide it:
    // the stream lacks that entry's record, and the save has to fail.
    HRESULT result = S_OK;
    const auto note = [&result](HRESULT hr) {
        if (!FAILED(result))
            result = hr;
    };
    for (size_t i = 0; i < list.size(); ++i) {
        CvxwEData* data = list[i].get();
        const bool snapshot = (flags & kvxwStreamSnapshot) != 0;
        if (!snapshot)
            tqWriteGuid(out, data ? data->GetTypeGuid() : GUID_NULL);
        if (!data)
            continue;
        if (!snapshot && !forceSubStreams && (flags & kvxwStreamInline)) {
            note(data->Write(out));
            continue;
        }
        CtqComPtr<ItqStream> child;
        child.Attach(out.CreateSubStream(EntryName(i).c_str()));
        if (!child)
            tq::ThrowHr(E_FAIL);
        CvxwOutStream entry(child.get(), out.GetContext(), flags);
        note(data->Write(entry));
    }
    return result;
}

HRESULT ReadDataList(vxwDataList& list, CvxwInStream& in, CvxwTask* task, CvxwSymbolTable* symbolTable,
                     CvxwEBlock* owner, CvxwEData* dataGroup, IUnknown* offlineGroup)
{
    uint32_t raw = 0;
    in.Read(&raw, sizeof(raw));
    if (in.IsByteOrderForeign())
        raw = (raw >> 24) | ((raw >> 8) & 0xFF00u) | ((raw << 8) & 0xFF0000u) | (raw << 24);
    const int32_t count = static_cast<int32_t>(raw);
    if (count < 1)
        return S_OK;
    const DWORD flags = in.GetFlags();
    const bool externalInputs = task && symbolTable && symbolTable == task->m_SymbolTable2;
    HRESULT result = S_OK;
    for (int32_t i = 0; i < count; ++i) {
        if (flags & kvxwStreamSnapshot) {
            // In place: the entries exist; a count beyond them has nothing to read into.
            if (static_cast<size_t>(i) >= list.size() || !list[i])
                tq::ThrowHr(E_FAIL);
            CtqComPtr<ItqStream> child;
            child.Attach(in.OpenSubStream(EntryName(i).c_str()));
            if (!child)
                tq::ThrowHr(E_FAIL);
            CvxwInStream entry(child.get(), in.GetContext(), flags);
            result = list[i]->Read(entry);
            if (FAILED(result))
                tq::ThrowHr(result);
            continue;
        }
        // Every entry needs at least its type: a count beyond the bytes fails before anything is made.
        if (in.Remaining() < 16)
            throw CtqEndOfStreamException();
        GUID type = GUID_NULL;
        tqReadGuid(in, type);
        CvxwEDataInfo* info = nullptr;
        if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(true)) {
            CtqSingleLock lock(manager->m_Lock);
            CvxwEBaseInfo* found = manager->GetInfoByType(type, false, true);
            if (found && found->GetKind() == CvxwCacheable::kDataTypeKind)
                info = static_cast<CvxwEDataInfo*>(found);
        }
        if (!info) {
            if (externalInputs)
                continue;
            tq::ThrowHr(kTypeNotRegistered);
        }
        CtqComPtr<CvxwEData> data;
        data.Attach(vxwCreateDataObject(info, symbolTable, tq::wstring(), owner, dataGroup, offlineGroup, true));
        if (!data)
            tq::ThrowHr(kTypeNotRegistered);
        if (owner)
            data->SetOwner(owner, true);
        if ((flags & kvxwStreamInline) && !externalInputs) {
            result = data->Read(in);
        } else {
            CtqComPtr<ItqStream> child;
            child.Attach(in.OpenSubStream(EntryName(i).c_str()));
            if (!child)
                tq::ThrowHr(E_FAIL);
            CvxwInStream entry(child.get(), in.GetContext(), flags);
            result = data->Read(entry);
        }
        if (FAILED(result))
            tq::ThrowHr(result);
        list.push_back(data);
    }
    return result;
}

void vxwAppendDataOfType(const vxwDataList& source, vxwDataList& destination, const vxwDataQuery* query, bool filter)
{
    const vxwDataQuery& q = query ? *query : DefaultQuery();
    const bool typed = !IsEqualGUID(q.type, GUID_NULL);
    std::set<GUID> accepted;
    if (typed) {
        if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(true)) {
            CtqSingleLock lock(manager->m_Lock);
            manager->CollectSubclasses(q.type, accepted);
        }
        if (accepted.empty())
            accepted.insert(q.type);
    }
    for (const auto& entry : source) {
        if (!entry) {
            if (!typed)
                destination.push_back(entry);
            continue;
        }
        CvxwEData* candidate = entry.get();
        if (typed) {
            candidate = entry->GetTypeAliasedData(accepted, true);
            if (!candidate)
                continue;
        }
        const Decision d = Decide(candidate, entry.get(), q);
        if (d.add)
            destination.push_back(CtqComPtr<CvxwEData>(candidate));
        if (d.recurse && q.recurse)
            vxwAppendDataOfType(GroupedOf(candidate), destination, &q, false);
    }
    if (filter)
        vxwFilterDataList(destination, query);
}

void vxwFilterDataList(vxwDataList& list, const vxwDataQuery* query)
{
    if (!query || !query->subTypeCount || !query->subTypes)
        return;
    vxwDataList rest;
    rest.swap(list);
    for (uint32_t s = 0; s < query->subTypeCount; ++s) {
        for (auto& entry : rest) {
            if (entry && entry->HasSubType(&query->subTypes[s]) == S_OK) {
                list.push_back(entry);
                entry = nullptr;
            }
        }
        vxwDataList kept;
        for (auto& entry : rest)
            if (entry)
                kept.push_back(entry);
        rest.swap(kept);
    }
    for (auto& entry : rest)
        list.push_back(entry);
}

bool vxwDataListContains(const vxwDataList& list, CvxwEData* data)
{
    for (const auto& entry : list)
        if (entry && (entry.get() == data || entry->ContainsGroupedData(data)))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// The enumerator

STDMETHODIMP CvxwEnumData::Next(ULONG count, IvxwEData** data, ULONG* fetched)
{
    ULONG handed = 0;
    if (count && data) {
        while (handed < count && m_Position < m_DataList.size()) {
            IvxwEData* item = m_DataList[m_Position].get();
            if (item)
                item->AddRef();
            data[handed++] = item;
            ++m_Position;
        }
    }
    if (fetched)
        *fetched = handed;
    return handed ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEnumData::Skip(ULONG count)
{
    m_Position += count;
    return S_OK;
}

STDMETHODIMP CvxwEnumData::Reset()
{
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CvxwEnumData::Clone(IvxwEnumData** clone)
{
    if (!clone)
        return E_POINTER;
    *clone = nullptr;
    CTQComObject<CvxwEnumData>* made = nullptr;
    const HRESULT hr = CTQComObject<CvxwEnumData>::CreateInstance(&made);
    if (FAILED(hr) || !made)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    made->m_DataList = m_DataList;
    made->AddRef();
    *clone = made;
    return S_OK;
}

STDMETHODIMP CvxwEnumData::GetCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<ULONG>(m_DataList.size());
    return *count ? S_OK : S_FALSE;
}
