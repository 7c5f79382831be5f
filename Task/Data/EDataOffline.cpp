// The data element's part in the offline data groups: the copy of a live data made for a group,
// the search by source id, and the value a logged group orders its data by.
#include <Task/Data/EData.h>

#include <set>

#include <tq/hresult.h>

#include <Task/Data/DataObject.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Plugins/EDataInfo.h>

namespace {

// Depth first, each data once: a stored group may close a cycle.
CvxwEData* FindBySourceIdIn(CvxwEData* data, const GUID& id, std::set<CvxwEData*>& visited)
{
    if (!data || !visited.insert(data).second)
        return nullptr;
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(data->m_DataLock);
        if (data->m_OriginalDataId == id)
            return data;
        grouped = data->m_GroupedData;
    }
    for (const auto& member : grouped)
        if (CvxwEData* hit = FindBySourceIdIn(member.get(), id, visited))
            return hit;
    return nullptr;
}

}  // namespace

CvxwEData* CvxwEData::FindBySourceId(const GUID& id)
{
    std::set<CvxwEData*> visited;
    return FindBySourceIdIn(this, id, visited);
}

CtqComPtr<CvxwEData> CvxwEData::CreateOfflineCopy(IUnknown* group, CvxwSymbolTable* table, CvxwEData* parentCopy,
                                                  bool copyValues, bool syncView, bool recurse)
{
    auto* info = static_cast<CvxwEDataInfo*>(m_Info);
    if (!info || m_Info->GetKind() != CvxwCacheable::kDataTypeKind)
        tq::ThrowHr(E_FAIL);
    CtqComPtr<CvxwEData> copy;
    copy.Attach(vxwCreateDataObject(info, table, GetNameText(), nullptr, parentCopy, nullptr, false));
    if (!copy)
        tq::ThrowHr(E_FAIL);
    copy->SetOfflineDataGroup(group, this, copyValues, syncView);
    if (!recurse)
        return copy;
    // The plain members of a user data group are links to other data: they are not copied.
    for (const auto& member : GroupedDataCopy())
        if (member && member.get() != this && member->IsGroupData(1) != S_OK)
            member->CreateOfflineCopy(group, table, copy.get(), copyValues, syncView, true);
    return copy;
}

double CvxwEData::GetLoggedDataValue()
{
    // The recorded position of the log lives on the group root, as the other playback state.
    CvxwEData* root = GetGroupRoot();
    CtqSingleLock lock(root->m_DataLock);
    return root->m_CurrentStartTime;
}
