// Data lists: their stream form, collection by type, the list searches and the enumerator.
#include <Task/Data/DataList.h>

#include <algorithm>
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

}  // namespace

HRESULT WriteDataList(const vxwDataList& list, CvxwOutStream& out, bool forceSubStreams)
{
    const DWORD flags = out.GetFlags();
    const bool snapshot = (flags & kvxwStreamSnapshot) != 0;
    // In place the entries are matched by position, so a null entry keeps its place (and has no
    // sub-stream, which the reader skips); otherwise it is left out: it has no type to be read by.
    uint32_t count = 0;
    for (const auto& entry : list)
        if (entry || snapshot)
            ++count;
    out.Write(&count, sizeof(count));
    // A failing entry does not stop the list, but a later entry that writes must not hide it:
    // the stream lacks that entry's record, and the save has to fail.
    HRESULT result = S_OK;
    const auto note = [&result](HRESULT hr) {
        if (!FAILED(result))
            result = hr;
    };
    size_t index = 0;
    for (const auto& entry : list) {
        CvxwEData* data = entry.get();
        if (!data && !snapshot)
            continue;
        const size_t i = index++;
        if (!data)
            continue;
        if (!snapshot)
            tqWriteGuid(out, data->GetTypeGuid());
        if (!snapshot && !forceSubStreams && (flags & kvxwStreamInline)) {
            note(data->Write(out));
            continue;
        }
        CtqComPtr<ItqStream> child;
        child.Attach(out.CreateSubStream(EntryName(i).c_str()));
        if (!child)
            tq::ThrowHr(E_FAIL);
        CvxwOutStream sub(child.get(), out.GetContext(), flags);
        note(data->Write(sub));
    }
    return result;
}

namespace {

// The item, its converted instances and its own grouped members (a user data group's plain
// members are links to other data and stay), each referenced.
void CollectTree(CvxwEData* data, vxwDataList& tree)
{
    tree.emplace_back(data);
    vxwDataList below;
    bool userGroup = false;
    {
        CtqSingleLock lock(data->m_DataLock);
        for (const auto* map : {&data->m_ConvertToData, &data->m_ConvertFromData})
            for (const auto& entry : *map)
                if (entry.second)
                    below.push_back(entry.second);
        userGroup = data->m_IsUserDataGroup;
        for (const auto& member : data->m_GroupedData)
            if (member && (!userGroup || member->IsGroupData(1) == S_OK))
                below.push_back(member);
    }
    for (const auto& item : below)
        CollectTree(item, tree);
}

// An item whose record could not be read: it leaves its group and every table it was filed in,
// with what its record made of it, so that nothing of it stays reachable.
void DropHalfMade(CvxwEData* data) noexcept
{
    try {
        vxwDataList tree;
        CollectTree(data, tree);
        if (data->m_DataGroup)
            data->DoSetDataGroup(nullptr, false, -1);
        data->Cleanup();
        for (const auto& item : tree)
            if (item->m_SymbolTable)
                item->m_SymbolTable->RemoveData(item);
    } catch (...) {
    }
}

CtqComPtr<ItqStream> OpenEntry(CvxwInStream& in, size_t index)
{
    CtqComPtr<ItqStream> child;
    child.Attach(in.OpenSubStream(EntryName(index).c_str()));
    if (!child)
        tq::ThrowHr(E_FAIL);
    return child;
}

HRESULT ReadInPlace(vxwDataList& list, CvxwInStream& in, int32_t count)
{
    // The stream names the existing entries by position: a count beyond them has nothing to read
    // into, and a null entry nothing to read.
    const size_t n = std::min(static_cast<size_t>(count), list.size());
    HRESULT result = S_OK;
    for (size_t i = 0; i < n; ++i) {
        CvxwEData* data = list[i].get();
        if (!data)
            continue;
        const CtqComPtr<ItqStream> child = OpenEntry(in, i);
        CvxwInStream entry(child.get(), in.GetContext(), in.GetFlags());
        result = data->Read(entry);
        if (FAILED(result))
            tq::ThrowHr(result);
    }
    return result;
}

CvxwEDataInfo* RegisteredType(const GUID& type)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return nullptr;
    CtqSingleLock lock(manager->m_Lock);
    CvxwEBaseInfo* found = manager->GetInfoByType(type, false, true);
    return found && found->GetKind() == CvxwCacheable::kDataTypeKind ? static_cast<CvxwEDataInfo*>(found) : nullptr;
}

}  // namespace

HRESULT ReadDataList(vxwDataList& list, CvxwInStream& in, CvxwTask* task, CvxwSymbolTable* symbolTable,
                     CvxwEBlock* owner, CvxwEData* dataGroup, IUnknown* offlineGroup)
{
    uint32_t raw = 0;
    in.Read(&raw, sizeof(raw));
    if (in.IsByteOrderForeign())
        raw = (raw >> 24) | ((raw >> 8) & 0xFF00u) | ((raw << 8) & 0xFF0000u) | (raw << 24);
    const int32_t stored = static_cast<int32_t>(raw);
    if (stored < 1)
        return S_OK;
    const DWORD flags = in.GetFlags();
    if (flags & kvxwStreamSnapshot)
        return ReadInPlace(list, in, stored);

    // Every entry holds its type in the list's stream, inline or not: a count beyond the bytes
    // fails here, before anything is made.
    const int32_t count = vxwChunks::BoundedCount(stored, in, sizeof(GUID));
    const bool externalInputs = task && symbolTable && symbolTable == task->GetSymbolTable2();
    const bool inline_ = (flags & kvxwStreamInline) && !externalInputs;
    HRESULT result = S_OK;
    for (int32_t i = 0; i < count; ++i) {
        GUID type = GUID_NULL;
        tqReadGuid(in, type);
        CvxwEDataInfo* info = RegisteredType(type);
        if (!info) {
            if (externalInputs)
                continue;
            tq::ThrowHr(kTypeNotRegistered);
        }
        // A sub-stream that is missing fails the entry before its item is made.
        CtqComPtr<ItqStream> child;
        if (!inline_)
            child = OpenEntry(in, static_cast<size_t>(i));
        CtqComPtr<CvxwEData> data;
        try {
            data.Attach(vxwCreateDataObject(info, symbolTable, tq::wstring(), owner, dataGroup, offlineGroup, true));
        } catch (...) {
            data = nullptr;
        }
        if (!data)
            tq::ThrowHr(kTypeNotRegistered);
        try {
            if (owner)
                data->SetOwner(owner, true);
            if (inline_) {
                result = data->Read(in);
            } else {
                CvxwInStream entry(child.get(), in.GetContext(), flags);
                result = data->Read(entry);
            }
        } catch (...) {
            DropHalfMade(data);
            throw;
        }
        if (FAILED(result)) {
            DropHalfMade(data);
            tq::ThrowHr(result);
        }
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
            candidate->AppendGroupedDataOfType(destination, &q);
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
    list.reserve(rest.size());
    // Null entries are never moved by a sub-type: they stay with the rest, in their order.
    std::vector<bool> moved(rest.size(), false);
    for (uint32_t s = 0; s < query->subTypeCount; ++s) {
        for (size_t i = 0; i < rest.size(); ++i) {
            if (!moved[i] && rest[i] && rest[i]->HasSubType(&query->subTypes[s]) == S_OK) {
                list.push_back(rest[i]);
                moved[i] = true;
            }
        }
    }
    for (size_t i = 0; i < rest.size(); ++i)
        if (!moved[i])
            list.push_back(rest[i]);
}

bool vxwDataListContains(const vxwDataList& list, CvxwEData* data)
{
    for (const auto& entry : list)
        if (entry && entry->ContainsGroupedData(data))
            return true;
    return false;
}

// The index counts the items walked: on entry it is that of the list's first item; a miss leaves
// it past the list's last, where the walk of whatever follows the list goes on.
bool vxwFindDataIndexInList(const vxwDataList& list, CvxwEData* data, uint32_t& index)
{
    for (const auto& entry : list) {
        if (!entry)
            continue;
        if (entry->FindDataIndex(data, index))
            return true;
        ++index;
    }
    return false;
}

CvxwEData* vxwGetDataAtIndexInList(const vxwDataList& list, uint32_t& index)
{
    for (const auto& entry : list) {
        if (!entry)
            continue;
        if (CvxwEData* hit = entry->GetDataAtIndex(index))
            return hit;
        // The index fell on an item that is not there (a member not yet resolved).
        if (index == 0)
            return nullptr;
        --index;
    }
    return nullptr;
}

void vxwDataListFromInterfaces(vxwDataList& list, const std::vector<IvxwEData*>& items)
{
    list.reserve(list.size() + items.size());
    for (IvxwEData* item : items)
        list.push_back(CvxwEData::FromUnknown(item));
}

tq::wstring vxwLowerCaseCopy(const tq::wstring& text)
{
    tq::wstring folded = text;
    _wcslwr_s(folded.data(), folded.size() + 1);
    return folded;
}

// ---------------------------------------------------------------------------------------------
// The enumerator

STDMETHODIMP CvxwEnumData::Next(ULONG count, IvxwEData** data, ULONG* fetched)
{
    if (count && !data)
        return E_POINTER;
    ULONG handed = 0;
    if (count) {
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
    // Past the end is the end: a position that wrapped would hand the entries out again.
    const uint64_t position = uint64_t{m_Position} + count;
    m_Position = static_cast<uint32_t>(std::min<uint64_t>(position, m_DataList.size()));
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
