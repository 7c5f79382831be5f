// The smaller operations of the data element: the alternative and display names, related and
// upstream data, the log copy, the view copies seen from outside and the owner of an owned view
// copy, the two operations offered to the subclass objects first, the interface map's fallback to
// the subclass objects and the announcement of changed offline data.
#include <Task/Data/EData.h>

#include <utility>

#include <objbase.h>
#include <oleauto.h>

#include <Task/Data/DataList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>

namespace {

IvxwEData* AsEData(CvxwEData* data)
{
    return data ? static_cast<IvxwEData8*>(data) : nullptr;
}

// The array of the data interfaces (nulls stay null), a reference each; E_OUTOFMEMORY when the
// array cannot be had.
HRESULT ToArray(const std::vector<CtqComPtr<CvxwEData>>& list, IvxwEData*** array, ULONG* count)
{
    std::vector<IvxwEData*> items;
    items.reserve(list.size());
    for (const auto& data : list)
        items.push_back(AsEData(data.get()));
    CopyToCoTaskMemArray(items, array, count);
    return items.empty() || *array ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names

STDMETHODIMP CvxwEData::SetAlternativeName(BSTR name)
{
    tq::wstring text = name ? tq::wstring(name, SysStringLen(name)) : tq::wstring();
    CtqSingleLock lock(m_DataLock);
    m_AlternativeName = std::move(text);
    return S_OK;
}

STDMETHODIMP CvxwEData::GetAlternativeName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    const tq::wstring text = GetDisplayName();
    *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
}

tq::wstring CvxwEData::GetDisplayName()
{
    tq::wstring alternative;
    {
        CtqSingleLock lock(m_DataLock);
        alternative = m_AlternativeName;
    }
    // The element name has its own lock, taken after the data lock is let go.
    return alternative.empty() ? GetNameText() : alternative;
}

// ---------------------------------------------------------------------------------------------
// Related data

STDMETHODIMP CvxwEData::SetRelatedData(IvxwEData** data, ULONG count)
{
    if (!data && count)
        return E_POINTER;
    // The entries are asked what they are before the lock is taken: they may be any object.
    std::vector<CtqComPtr<CvxwEData>> list;
    list.reserve(count);
    for (ULONG i = 0; i < count; ++i)
        list.push_back(FromUnknown(data[i]));
    {
        CtqSingleLock lock(m_DataLock);
        m_RelatedData.swap(list);
    }
    // The previous entries go after the lock.
    return S_OK;
}

STDMETHODIMP CvxwEData::GetRelatedData(IvxwEData*** data, ULONG* count)
{
    if (!data || !count)
        return E_POINTER;
    std::vector<CtqComPtr<CvxwEData>> list;
    {
        CtqSingleLock lock(m_DataLock);
        list = m_RelatedData;
    }
    return ToArray(list, data, count);
}

STDMETHODIMP CvxwEData::IsRelatedData(ULONG recursive, IvxwEData* data)
{
    const CtqComPtr<CvxwEData> wanted = FromUnknown(data);
    if (!wanted)
        return S_FALSE;
    // The answer does not depend on the order of the walk: each data's list is copied under its
    // own lock and looked through without it, and no data is looked into twice.
    std::set<CvxwEData*> visited{this};
    std::vector<CtqComPtr<CvxwEData>> pending{CtqComPtr<CvxwEData>(this)};
    while (!pending.empty()) {
        const CtqComPtr<CvxwEData> current = std::move(pending.back());
        pending.pop_back();
        std::vector<CtqComPtr<CvxwEData>> list;
        {
            CtqSingleLock lock(current->m_DataLock);
            list = current->m_RelatedData;
        }
        for (auto& entry : list) {
            if (!entry)
                continue;
            if (entry == wanted)
                return S_OK;
            if (recursive && visited.insert(entry.get()).second)
                pending.push_back(std::move(entry));
        }
    }
    return S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Upstream data, log copy

void CvxwEData::CollectUpstreamData(CvxwEBlock* block, std::vector<CtqComPtr<CvxwEData>>& out,
                                    std::set<CvxwEBlock*>& visited)
{
    std::vector<CtqComPtr<CvxwEData>> inputs;
    {
        CtqSingleLock lock(block->m_BlockLock);
        inputs = block->m_Inputs;
    }
    for (const auto& input : inputs) {
        if (!input)
            continue;
        out.push_back(input);
        CvxwEBlock* owner = input->GetOwner();
        if (owner && visited.insert(owner).second)
            CollectUpstreamData(owner, out, visited);
    }
}

STDMETHODIMP CvxwEData::GetUpstreamData(ULONG, IvxwEData*** data, ULONG* count)
{
    if (!data || !count)
        return E_POINTER;
    *data = nullptr;
    *count = 0;
    std::vector<CtqComPtr<CvxwEData>> list;
    if (CvxwEBlock* owner = GetOwner()) {
        std::set<CvxwEBlock*> visited{owner};
        CollectUpstreamData(owner, list, visited);
    }
    const HRESULT hr = ToArray(list, data, count);
    if (FAILED(hr))
        return hr;
    return list.empty() ? S_FALSE : S_OK;
}

STDMETHODIMP CvxwEData::GetLogCopy(IvxwEData** copy)
{
    if (!copy)
        return E_POINTER;
    CtqComPtr<CvxwEData> logCopy;
    {
        CtqSingleLock lock(m_DataLock);
        logCopy = m_LogCopy;
    }
    *copy = AsEData(logCopy.get());
    if (!*copy)
        return S_FALSE;
    (*copy)->AddRef();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// View copies seen from outside

STDMETHODIMP CvxwEData::GetViewDataCopies(IvxwEData** view, IvxwEData*** copies, ULONG* count)
{
    if (copies && !count)
        return E_POINTER;
    CtqComPtr<CvxwEData> own;
    std::vector<CtqComPtr<CvxwEData>> additional;
    {
        CtqSingleLock lock(m_DataLock);
        own = m_ViewData;
        if (copies)
            additional.assign(m_AdditionalViewCopies.begin(), m_AdditionalViewCopies.end());
    }
    if (view) {
        *view = AsEData(own.get());
        if (*view)
            (*view)->AddRef();
    }
    if (copies) {
        const HRESULT hr = ToArray(additional, copies, count);
        if (FAILED(hr)) {
            if (view && *view) {
                (*view)->Release();
                *view = nullptr;
            }
            return hr;
        }
    }
    return S_OK;
}

STDMETHODIMP CvxwEData::CreateOwnedViewData(IUnknown* owner, IvxwEData** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    const HRESULT hr = CreateViewDataCopy(copy);
    if (FAILED(hr) || !*copy)
        return hr;
    if (const CtqComPtr<CvxwEData> made = FromUnknown(*copy)) {
        CtqComPtr<IUnknown> previous;
        CtqSingleLock lock(made->m_DataLock);
        previous = std::move(made->m_ViewOwner);
        made->m_ViewOwner = owner;
    }
    return hr;
}

STDMETHODIMP CvxwEData::GetViewDataOwner(IUnknown** owner)
{
    if (!owner)
        return E_POINTER;
    CtqSingleLock lock(m_DataLock);
    *owner = m_ViewOwner.get();
    if (*owner)
        (*owner)->AddRef();
    return S_OK;
}

void CvxwEData::ReleaseViewOwner() noexcept
{
    CtqComPtr<IUnknown> owner;
    {
        CtqSingleLock lock(m_DataLock);
        owner = std::move(m_ViewOwner);
    }
    // The owner may end here: it is let go without the lock.
}

// ---------------------------------------------------------------------------------------------
// Offered to the subclasses first

STDMETHODIMP CvxwEData::ForwardCodeToSubclasses(ULONG code)
{
    std::set<CvxwEData*> visited;
    ForwardCodeIn(code, visited);
    return S_OK;
}

void CvxwEData::ForwardCodeIn(ULONG code, std::set<CvxwEData*>& visited)
{
    // A stored group may close a cycle: each data is offered the code once.
    if (!visited.insert(this).second)
        return;
    ForwardOperation(S_OK, &IvxwData4::ForwardCodeToSubclasses, code);
    bool userGroup = false;
    {
        CtqSingleLock lock(m_DataLock);
        userGroup = m_IsUserDataGroup;
    }
    if (userGroup)
        return;
    for (const auto& member : GroupedDataCopy())
        if (member)
            member->ForwardCodeIn(code, visited);
}

STDMETHODIMP CvxwEData::TrimData()
{
    for (const CvxwDataSubclass& entry : m_Subclasses)
        if (entry.data5 && entry.data5->TrimData() != kvxwDataNotHandled)
            return S_FALSE;
    return m_PluginData5 ? m_PluginData5->TrimData() : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Interface map fallback

HRESULT CvxwEData::QueryInterfaceFromSubclasses(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (const CvxwDataSubclass& entry : m_Subclasses) {
        if (entry.object && SUCCEEDED(entry.object->QueryInterface(iid, out)) && *out)
            return S_OK;
        *out = nullptr;
    }
    return E_NOINTERFACE;
}

// ---------------------------------------------------------------------------------------------
// Offline data events

void CvxwEData::PollOfflineDataEvent()
{
    IUnknown* group = GetOfflineDataGroup();
    if (!group)
        return;
    CtqComPtr<IUnknown> area;
    GetWorkArea(area);
    IvxwBlockEngine* engine = nullptr;
    CtqComPtr<IvxwEngineOwner> engineOwner;
    if (area &&
        SUCCEEDED(area->QueryInterface(tq::uuidof<IvxwEngineOwner>(), reinterpret_cast<void**>(&engineOwner))) &&
        engineOwner)
        engine = engineOwner->GetBlockEngine();
    // Never waits for the engine: a run in progress leaves the announcement to the post-execution.
    if (engine && engine->IsExecuting()) {
        CtqSingleLock lock(m_DataLock);
        m_OfflineDataChanged = true;
        return;
    }
    if (m_Task) {
        const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_ForAllWorkAreas = true;
        hint->SetChangedDataGroup(group);
        m_Task->SendUpdateHint(hint.get());
    }
    SendDataChangedHint();
}
