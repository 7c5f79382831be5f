// The data element's view copies and cluster completion: the view copy and its creation, the two
// completion passes, synchronising, resetting and forcing the copies, the pairs a subclass must
// fill, and the forwarded operations that take part in an iteration (Reset, Accumulate, the copy
// into a view copy, the group structure of a replacement).
//
// Views read the view copies under the task's view-data lock held for reading; the engine runs the
// passes with it held for writing. The additional view copies are taken out under the data lock
// and worked on after it is left, and no two data locks are ever held together.
#include <Task/Data/EData.h>

#include <objbase.h>

#include <Task/Data/DataObject.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Styles/EStyle.h>
#include <Utility/vxwDiagnostics.h>

namespace {

using ChangeFreeze = vxwChangeFreeze;

// The completion mode of a root is set only while its pass 1 runs.
class CompletionModeScope {
public:
    CompletionModeScope(CvxwEData* root, uint32_t mode) : m_Root(root)
    {
        CtqSingleLock lock(m_Root->m_DataLock);
        m_Root->m_CompletionMode = mode;
    }
    ~CompletionModeScope()
    {
        CtqSingleLock lock(m_Root->m_DataLock);
        m_Root->m_CompletionMode = 0;
    }
    CompletionModeScope(const CompletionModeScope&) = delete;
    CompletionModeScope& operator=(const CompletionModeScope&) = delete;

private:
    CvxwEData* m_Root;
};

// The forced view list of a root is not empty only while its forced update runs.
class ForcedViewsScope {
public:
    ForcedViewsScope(CvxwEData* root, const std::vector<CtqComPtr<CvxwEData>>& views) : m_Root(root)
    {
        CtqSingleLock lock(m_Root->m_DataLock);
        m_Root->m_ForcedViews = views;
    }
    ~ForcedViewsScope()
    {
        std::vector<CtqComPtr<CvxwEData>> done;
        {
            CtqSingleLock lock(m_Root->m_DataLock);
            done.swap(m_Root->m_ForcedViews);
        }
    }
    ForcedViewsScope(const ForcedViewsScope&) = delete;
    ForcedViewsScope& operator=(const ForcedViewsScope&) = delete;

private:
    CvxwEData* m_Root;
};

IvxwEData* AsEData(CvxwEData* data)
{
    return data ? static_cast<IvxwEData8*>(data) : nullptr;
}

// The data as the IvxwData a plug-in is handed, with a reference; null for none.
CtqComPtr<IvxwData> DataInterface(CvxwEData* data)
{
    CtqComPtr<IvxwData> out;
    if (data)
        data->GetUnknown()->QueryInterface(tq::uuidof<IvxwData>(), reinterpret_cast<void**>(&out));
    return out;
}

std::vector<CtqComPtr<CvxwEData>> ConvertedCopy(CvxwEData* data, const std::map<GUID, CtqComPtr<CvxwEData>>& map)
{
    std::vector<CtqComPtr<CvxwEData>> out;
    CtqSingleLock lock(data->m_DataLock);
    for (const auto& entry : map)
        if (entry.second)
            out.push_back(entry.second);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

CvxwEData* CvxwEData::GetGroupRoot()
{
    CvxwEData* data = this;
    for (int depth = 0; data->m_DataGroup && depth < kMaxDepth; ++depth)
        data = data->m_DataGroup;
    return data;
}

bool CvxwEData::StyleWantsViewData()
{
    if (!m_Task)
        return true;
    const CtqComPtr<CvxwEStyle> style = m_Task->GetActiveStyle();
    // The data asks without a request flag of its own.
    return style && style->UsesViewData(0) == S_OK;
}

std::vector<CtqComPtr<CvxwEData>> CvxwEData::AdditionalViewCopies()
{
    CtqSingleLock lock(m_DataLock);
    return std::vector<CtqComPtr<CvxwEData>>(m_AdditionalViewCopies.begin(), m_AdditionalViewCopies.end());
}

std::vector<CtqComPtr<CvxwEData>> CvxwEData::GroupedDataCopy()
{
    CtqSingleLock lock(m_DataLock);
    return m_GroupedData;
}

bool CvxwEData::IsCurrentCopy(CvxwEData* copy)
{
    return copy->m_ChangeCount.load(std::memory_order_relaxed) == GetRootChangeCount();
}

bool CvxwEData::SynchronizeCopy(CvxwEData* copy)
{
    // Taken before the copy: a change that lands meanwhile leaves the copy lagging, not marked
    // current without it.
    const uint32_t count = GetRootChangeCount();
    const HRESULT hr = copy->CopyAsViewDataFrom(AsEData(this));
    if (FAILED(hr) || hr == kvxwDataNotHandled)
        return false;
    copy->m_ChangeCount.store(count, std::memory_order_relaxed);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The view copy

CtqComPtr<CvxwEData> CvxwEData::GetViewData(bool create)
{
    return GetViewDataAt(create, 0);
}

CtqComPtr<CvxwEData> CvxwEData::GetViewDataAt(bool create, int depth)
{
    {
        CtqSingleLock lock(m_DataLock);
        if (!create || m_ViewDataSource || m_ViewData)
            return m_ViewData;
    }
    if (!StyleWantsViewData() || depth > kMaxDepth || !m_Info)
        return nullptr;
    const CtqComPtr<CvxwEData> groupView = m_DataGroup ? m_DataGroup->GetViewDataAt(true, depth + 1) : nullptr;
    {
        // A stored cycle of groups comes back here through the group.
        CtqSingleLock lock(m_DataLock);
        if (m_ViewData)
            return m_ViewData;
    }
    CvxwSymbolTable* table = m_Task && m_Task->m_SymbolTable ? m_Task->m_SymbolTable : m_SymbolTable;
    CtqComPtr<CvxwEData> copy;
    try {
        copy.Attach(vxwCreateDataObject(static_cast<CvxwEDataInfo*>(m_Info), table, tq::wstring(), nullptr, groupView,
                                        nullptr, false));
    } catch (...) {
        return nullptr;
    }
    if (!copy)
        return nullptr;
    // Init leaves the membership to the data groups; the copy names its group's copy all the same.
    if (groupView && !copy->m_DataGroup)
        copy->m_DataGroup = groupView;
    if (IsGroupData(1) == S_OK) {
        CtqSingleLock lock(copy->m_DataLock);
        copy->m_IsUserDataGroup = true;
    }
    {
        CtqSingleLock lock(copy->m_SecondLock);
        copy->m_ViewDataSource = this;
    }
    copy->InitNew();
    CtqComPtr<CvxwEData> lost;
    {
        CtqSingleLock lock(m_DataLock);
        if (!m_ViewData)
            m_ViewData = copy;
        else
            lost = copy;
        copy = m_ViewData;
    }
    // Another thread made the copy meanwhile: this one is never used.
    if (lost) {
        if (lost->m_SymbolTable)
            lost->m_SymbolTable->RemoveData(lost);
        CtqSingleLock lock(lost->m_SecondLock);
        lost->Cleanup();
        lost->m_ViewDataSource = nullptr;
    }
    return copy;
}

void CvxwEData::CreateViewDataTree()
{
    std::set<CvxwEData*> visited;
    CreateViewDataTreeIn(visited);
}

void CvxwEData::CreateViewDataTreeIn(std::set<CvxwEData*>& visited)
{
    if (!visited.insert(this).second)
        return;
    GetViewData(true);
    for (const auto& member : GroupedDataCopy())
        member->CreateViewDataTreeIn(visited);
}

// ---------------------------------------------------------------------------------------------
// The completion passes

void CvxwEData::ClusterExecutionCompletePass1(bool advance, uint32_t mode)
{
    const CtqComPtr<CvxwEData> root(GetGroupRoot());
    {
        CtqSingleLock lock(root->m_DataLock);
        if (root->m_Pass1Complete)
            return;
        root->m_Pass1Complete = true;
        root->m_Pass2Complete = false;
    }
    if (!advance && mode == 0)
        return;

    CompletionModeScope completion(root, mode);
    ChangeFreeze freeze(root->m_OfflineDataGroup ? nullptr : root.get());
    if (advance) {
        CtqSingleLock lock(root->m_DataLock);
        root->m_AdvancedForConsumers = false;
    }

    root->GetViewData(true);
    for (const auto& member : root->GroupedDataCopy())
        member->CreateViewDataTree();

    // A subclass, else the plug-in, may fill the copies itself; any answer but S_OK leaves it to
    // the data.
    const HRESULT answer = root->Forward(&CvxwDataSubclass::data4, root->m_PluginData4, E_FAIL, [&](IvxwData4* p) {
        return p->ClusterExecutionComplete(advance ? TRUE : FALSE, mode);
    });
    if (answer == S_OK) {
        root->ResetViewData(mode);
    } else {
        if (advance)
            root->Reset();
        if (mode != 0)
            root->SynchronizeViewData(mode, nullptr, true);
    }

    for (const auto* map : {&root->m_ConvertToData, &root->m_ConvertFromData})
        for (const auto& converted : ConvertedCopy(root, *map))
            converted->ClusterExecutionCompletePass1(advance, mode);
}

void CvxwEData::ClusterExecutionCompletePass2(bool advance, uint32_t mode)
{
    ClusterExecutionCompletePass2At(advance, mode, 0);
}

void CvxwEData::ClusterExecutionCompletePass2At(bool advance, uint32_t mode, int depth)
{
    if (depth > kMaxDepth)
        return;
    // The chain is handled from the root down.
    if (m_DataGroup)
        m_DataGroup->ClusterExecutionCompletePass2At(advance, mode, depth + 1);
    {
        CtqSingleLock lock(m_DataLock);
        if (m_Pass2Complete)
            return;
        m_Pass2Complete = true;
        m_Pass1Complete = false;
    }
    if (!advance && mode == 0)
        return;
    ChangeFreeze freeze(this);
    for (const auto* map : {&m_ConvertToData, &m_ConvertFromData})
        for (const auto& converted : ConvertedCopy(this, *map))
            converted->ClusterExecutionCompletePass2(advance, mode);
}

STDMETHODIMP CvxwEData::ClusterExecutionComplete(BOOL, ULONG)
{
    VXW_FAILURE(u"Should call Pass1/Pass2 functions.");
    return E_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Synchronising, resetting, lagging copies

void CvxwEData::SynchronizeViewData(uint32_t mode, CvxwEData* parentView, bool create)
{
    std::set<CvxwEData*> visited;
    SynchronizeViewDataIn(mode, parentView, create, visited);
}

void CvxwEData::SynchronizeRootViewData(uint32_t mode, CvxwEData* parentView, bool create)
{
    GetGroupRoot()->SynchronizeViewData(mode, parentView, create);
}

void CvxwEData::SynchronizeViewDataIn(uint32_t mode, CvxwEData* parentView, bool create,
                                      std::set<CvxwEData*>& visited)
{
    if (mode == 0 || !visited.insert(this).second)
        return;
    CtqComPtr<CvxwEData> view = GetViewData(false);
    if (!view && create) {
        CreateViewDataTree();
        view = GetViewData(false);
    }
    if (mode == 1 && view && !IsCurrentCopy(view))
        SynchronizeCopy(view);
    if (mode == 1 || mode == 2)
        for (const auto& copy : AdditionalViewCopies())
            if (!IsCurrentCopy(copy))
                SynchronizeCopy(copy);
    for (const auto& member : GroupedDataCopy())
        member->SynchronizeViewDataIn(mode, view, create, visited);
}

void CvxwEData::ResetViewData(uint32_t mode)
{
    std::set<CvxwEData*> visited;
    ResetViewDataIn(mode, visited);
}

void CvxwEData::ResetViewDataIn(uint32_t mode, std::set<CvxwEData*>& visited)
{
    if (!visited.insert(this).second)
        return;
    {
        CtqSingleLock lock(m_DataLock);
        // A forced update marks nothing but what it copied.
        if (!m_ForcedViews.empty())
            return;
    }
    if (mode != 0) {
        const uint32_t count = GetRootChangeCount();
        if (mode == 1)
            if (const CtqComPtr<CvxwEData> view = GetViewData(false))
                view->m_ChangeCount.store(count, std::memory_order_relaxed);
        for (const auto& copy : AdditionalViewCopies())
            copy->m_ChangeCount.store(count, std::memory_order_relaxed);
    }
    for (const auto& member : GroupedDataCopy())
        member->ResetViewDataIn(mode, visited);
}

bool CvxwEData::UpdateViewData()
{
    std::set<CvxwEData*> visited;
    return UpdateViewDataIn(visited);
}

bool CvxwEData::UpdateViewDataIn(std::set<CvxwEData*>& visited)
{
    if (!visited.insert(this).second)
        return false;
    const CtqComPtr<CvxwEData> view = GetViewData(false);
    if (!view && !m_ViewDataSource && StyleWantsViewData())
        return true;
    if (view && !IsCurrentCopy(view))
        return true;
    for (const auto& copy : AdditionalViewCopies())
        if (!IsCurrentCopy(copy))
            return true;
    for (const auto* map : {&m_ConvertToData, &m_ConvertFromData})
        for (const auto& converted : ConvertedCopy(this, *map))
            if (converted->UpdateViewDataIn(visited))
                return true;
    for (const auto& member : GroupedDataCopy())
        if (member->UpdateViewDataIn(visited))
            return true;
    return false;
}

void CvxwEData::CollectPendingViewDataPairs(uint32_t mode, vxwPendingViewDataPairs& list)
{
    std::set<CvxwEData*> visited;
    CollectPendingViewDataPairsIn(mode, list, visited);
}

void CvxwEData::CollectPendingViewDataPairsIn(uint32_t mode, vxwPendingViewDataPairs& list,
                                              std::set<CvxwEData*>& visited)
{
    if (!visited.insert(this).second)
        return;
    if (mode != 0) {
        const CtqComPtr<CvxwEData> view = GetViewData(false);
        if (mode == 1 && view && !IsCurrentCopy(view))
            list.emplace_back(this, view);
        for (const auto& copy : AdditionalViewCopies())
            if (!IsCurrentCopy(copy))
                list.emplace_back(this, copy);
    }
    for (const auto& member : GroupedDataCopy())
        member->CollectPendingViewDataPairsIn(mode, list, visited);
}

STDMETHODIMP CvxwEData::GetPendingViewDataPairs(vxwViewDataPair** pairs, ULONG* count)
{
    if (!pairs || !count)
        return E_POINTER;
    *pairs = nullptr;
    *count = 0;
    std::vector<CtqComPtr<CvxwEData>> forced;
    uint32_t mode = 0;
    {
        CtqSingleLock lock(m_DataLock);
        forced = m_ForcedViews;
        mode = m_CompletionMode;
    }
    vxwPendingViewDataPairs list;
    if (!forced.empty()) {
        for (const auto& view : forced) {
            CtqComPtr<CvxwEData> source;
            {
                CtqSingleLock lock(view->m_SecondLock);
                source = view->m_ViewDataSource;
            }
            list.emplace_back(source, view);
        }
    } else {
        CollectPendingViewDataPairs(mode, list);
    }
    if (list.empty())
        return S_OK;
    auto* out = static_cast<vxwViewDataPair*>(CoTaskMemAlloc(list.size() * sizeof(vxwViewDataPair)));
    if (!out)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < list.size(); ++i) {
        out[i].data = AsEData(list[i].first.get());
        out[i].viewData = AsEData(list[i].second.get());
        if (out[i].data)
            out[i].data->AddRef();
        if (out[i].viewData)
            out[i].viewData->AddRef();
    }
    *pairs = out;
    *count = static_cast<ULONG>(list.size());
    return S_OK;
}

void CvxwEData::ForceViewDataUpdate(const std::vector<CtqComPtr<CvxwEData>>& views)
{
    const CtqComPtr<CvxwEData> root(GetGroupRoot());
    ForcedViewsScope forced(root, views);
    root->ClusterExecutionCompletePass1(false, 2);
    root->ClusterExecutionCompletePass2(false, 2);
}

// ---------------------------------------------------------------------------------------------
// Forwarded operations of an iteration

STDMETHODIMP CvxwEData::CopyAsViewDataFrom(IvxwEData* source)
{
    if (m_Task) {
        // Evaluated only while assertions are reported.
        const auto writeLockedHere = [this] {
            if (m_Task->IsStreaming() == S_OK)
                return true;
            CtqSingleLock guard(m_Task->m_ViewDataGuard);
            return m_Task->m_ViewDataWriteLockedId == GetCurrentThreadId();
        };
        VXW_ASSERT_EXPR(u"(m_Task->IsStreaming() == S_OK) || (m_Task->m_ViewDataWriteLockedId == GetCurrentThreadId())",
                        writeLockedHere(), u"View data is not write locked");
    }
    // The subclasses are asked first, as for every forwarded operation.
    // The count is taken before the copy: a change that lands meanwhile leaves the copy lagging.
    ULONG count = 0;
    if (source)
        source->GetChangeCount(&count);
    const HRESULT hr = Forward(&CvxwDataSubclass::data3, m_PluginData3, kvxwDataNotHandled,
                               [&](IvxwData3* p) { return p->CopyAsViewDataFrom(source); });
    // Every copy, also one that could not be made, tells a waiter on the copy that it came.
    {
        CtqSingleLock lock(m_SecondLock);
        m_SynchronizedCount = count;
        if (m_UpdateEvent && m_UpdateEvent != INVALID_HANDLE_VALUE)
            SetEvent(m_UpdateEvent);
    }
    if (m_PluginData3 || hr != kvxwDataNotHandled)
        return hr;
    VXW_FAILURE(u"Data type does not support copying");
    return E_FAIL;
}

STDMETHODIMP CvxwEData::Reset()
{
    // A member is reset with its group.
    CvxwEData* root = GetGroupRoot();
    {
        CtqSingleLock lock(root->m_DataLock);
        root->m_AdvancedForConsumers = false;
    }
    if (root->GetOfflineSource(nullptr, nullptr) == S_OK)
        return S_OK;
    root->Forward(&CvxwDataSubclass::data2, root->m_PluginData2, S_OK, [](IvxwData2* p) { return p->Reset(); });
    return S_OK;
}

STDMETHODIMP CvxwEData::Accumulate(IvxwData* domain, IvxwData* range, ULONG flags)
{
    if (!range && !m_AccumulateDataRange)
        return S_OK;
    // The links are not counted: the interfaces handed on hold a reference while the call runs.
    CtqComPtr<IvxwData> linkedDomain;
    CtqComPtr<IvxwData> linkedRange;
    if (!domain) {
        linkedDomain = DataInterface(m_AccumulateDataDomain);
        domain = linkedDomain;
    }
    if (!range) {
        linkedRange = DataInterface(m_AccumulateDataRange);
        range = linkedRange;
    }
    return Forward(&CvxwDataSubclass::data2, m_PluginData2, E_FAIL,
                   [&](IvxwData2* p) { return p->Accumulate(domain, range, flags); });
}

STDMETHODIMP CvxwEData::MatchGroupStructure(IvxwEData8* other)
{
    if (!other)
        return E_POINTER;
    if (const CtqComPtr<CvxwEData> source = FromUnknown(other)) {
        const std::vector<CtqComPtr<CvxwEData>> members = source->GroupedDataCopy();
        if (source->IsGroupData(1) == S_OK) {
            std::vector<GUID> ids;
            for (const auto& member : members)
                ids.push_back(member->m_Id);
            CtqSingleLock lock(m_DataLock);
            m_IsUserDataGroup = true;
            m_UserGroupMemberIds.insert(m_UserGroupMemberIds.end(), ids.begin(), ids.end());
        } else if (CvxwEBlock* owner = m_Owner) {
            // Only a block makes members; a data without owner (an external input, an offline
            // copy) keeps the structure it has.
            const GUID type = GetTypeGuid();
            for (const auto& member : members)
                if (member->IsGroupData(1) != S_OK)
                    owner->CreateData(nullptr, &type, member->GetNameText(), tq::wstring(), GetElementIdentity());
        }
    }
    return Forward(&CvxwDataSubclass::data4, m_PluginData4, S_OK,
                   [&](IvxwData4* p) { return p->MatchGroupStructure(other); });
}
