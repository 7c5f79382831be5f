// The framework block: its map of data-bindable parameters, the queries plug-ins, containers and
// views ask about its inputs, outputs and message, the attached objects, the pending waits
// plug-ins register through the container, and the slots that only pass a call to the plug-in.
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>

#include <algorithm>
#include <vector>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <Task/Data/DataList.h>
#include <Task/Data/EData.h>
#include <Task/Data/EnumData.h>
#include <Task/Elements/EParamData.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr HRESULT kMoreInUseUpdates = 0x40205;
constexpr ULONG kWaitAnswered = 1;

// Parameter kinds of the query: unbound, binding changed, bound; 3 asks for all.
constexpr ULONG kKindUnbound = 0x1;
constexpr ULONG kKindChanged = 0x2;
constexpr ULONG kKindBound = 0x4;
constexpr ULONG kKindAll = 3;

tq::wstring Text(LPCWSTR text)
{
    return text ? tq::wstring(text) : tq::wstring();
}

// The name a plug-in's parameter object gives; empty when it gives none.
tq::wstring ParameterName(IvxwProgrammaticParameter* parameter)
{
    BSTR name = nullptr;
    if (parameter)
        parameter->GetName(&name);
    tq::wstring text = name ? tq::wstring(name, SysStringLen(name)) : tq::wstring();
    SysFreeString(name);
    return text;
}

// Hands out interfaces in a task-allocator array, one reference each; null and 0 when empty.
template <class I, class Range, class Convert>
HRESULT HandOut(const Range& items, Convert convert, I*** array, ULONG* count)
{
    *array = nullptr;
    *count = 0;
    if (items.empty())
        return S_OK;
    auto** out = static_cast<I**>(CoTaskMemAlloc(items.size() * sizeof(I*)));
    if (!out)
        return E_OUTOFMEMORY;
    ULONG n = 0;
    for (const auto& item : items) {
        I* entry = convert(item);
        if (entry)
            entry->AddRef();
        out[n++] = entry;
    }
    *array = out;
    *count = n;
    return S_OK;
}

IvxwEData* AsEData(CvxwEData* data)
{
    return data ? static_cast<IvxwEData8*>(data) : nullptr;
}

// The grouped data below `group`, depth first, whose key is the one asked for. Each group's
// members are copied under its lock and searched after it is left; a group met twice is not
// searched again.
CtqComPtr<CvxwEData> FindGroupedByKey(CvxwEData* group, const tq::wstring& key, std::vector<CvxwEData*>& visited)
{
    if (!group || std::find(visited.begin(), visited.end(), group) != visited.end())
        return nullptr;
    visited.push_back(group);
    std::vector<CtqComPtr<CvxwEData>> members;
    {
        CtqSingleLock lock(group->m_DataLock);
        members = group->m_GroupedData;
    }
    for (const auto& member : members) {
        if (!member)
            continue;
        if (member->GetKey() == key)
            return member;
        if (CtqComPtr<CvxwEData> found = FindGroupedByKey(member, key, visited))
            return found;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Plug-in forwards

STDMETHODIMP CvxwEBlock::Serialize(ItqStream* stream, ULONG flags)
{
    if (!m_PluginBlock)
        return E_UNEXPECTED;
    const bool outer = m_InPluginCall;
    m_InPluginCall = true;
    const HRESULT hr = m_PluginBlock->Serialize(stream, flags);
    m_InPluginCall = outer;
    return hr;
}

STDMETHODIMP CvxwEBlock::PostLoadFromStorage(ItqStream* stream)
{
    return m_PluginBlock ? m_PluginBlock->PostLoadFromStorage(stream) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlock::PostCommitToStorage(void* storage)
{
    return m_PluginBlock ? m_PluginBlock->PostCommitToStorage(storage) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlock::PluginSlot11(ULONG_PTR value1, ULONG_PTR value2)
{
    return m_PluginBlock ? m_PluginBlock->PluginSlot11(value1, value2) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlock::UpdateInUseData()
{
    BeginUpdateInUseData();
    HRESULT result = S_OK;
    if (m_PluginBlock && m_PluginBlock->UpdateInUseData() == kMoreInUseUpdates)
        result = kMoreInUseUpdates;
    for (const auto& blocklet : CopyBlocklets())
        if (blocklet->UpdateInUseData() == kMoreInUseUpdates)
            result = kMoreInUseUpdates;
    EndUpdateInUseData(true);
    if (InUseDataUpdated(m_InUseChanged ? TRUE : FALSE, m_OutputsChanged ? TRUE : FALSE) == kMoreInUseUpdates)
        result = kMoreInUseUpdates;
    return result;
}

STDMETHODIMP CvxwEBlock::StageReachedPlugin()
{
    return m_PluginBlock3 ? m_PluginBlock3->StageReachedPlugin() : S_OK;
}

STDMETHODIMP CvxwEBlock::PluginSlot13(ULONG* value)
{
    if (value)
        *value = 0;
    return m_PluginBlock3 ? m_PluginBlock3->PluginSlot13(value) : S_OK;
}

STDMETHODIMP CvxwEBlock::InUseDataUpdated(BOOL inUseChanged, BOOL outputsChanged)
{
    return m_PluginBlock4 ? m_PluginBlock4->InUseDataUpdated(inUseChanged, outputsChanged) : S_OK;
}

STDMETHODIMP CvxwEBlock::PluginSlot19(ULONG_PTR value1, ULONG_PTR value2)
{
    return m_PluginBlock4 ? m_PluginBlock4->PluginSlot19(value1, value2) : S_FALSE;
}

STDMETHODIMP CvxwEBlock::NotifyPluginBase3()
{
    // An optional later version: asked at each call.
    CtqComPtr<IvxwBase3> base3;
    if (m_PluginObject)
        m_PluginObject->QueryInterface(tq::uuidof<IvxwBase3>(), reinterpret_cast<void**>(&base3));
    if (base3)
        base3->NotifyPluginBase3();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Bindable parameters

bool CvxwEBlock::RebuildBindableParameters(IvxwProgrammaticParameter* const* parameters, ULONG count)
{
    bool changed = false;
    std::map<tq::wstring, CtqComPtr<CvxwEProgrammaticParameter>> rebuilt;
    std::map<tq::wstring, CtqComPtr<CvxwEProgrammaticParameter>> leftovers = m_BindableParameters;
    for (ULONG i = 0; parameters && i < count; ++i) {
        IvxwProgrammaticParameter* given = parameters[i];
        if (!given)
            continue;
        const tq::wstring name = ParameterName(given);
        // The first parameter of a name is the one kept; a later one of the same name must not
        // switch the kept entry to its own object either.
        if (rebuilt.count(name))
            continue;
        CtqComPtr<CvxwEProgrammaticParameter> entry = CvxwEProgrammaticParameter::FromUnknown(given);
        const bool framework = entry != nullptr;
        const auto present = m_BindableParameters.find(name);
        if (present != m_BindableParameters.end()) {
            leftovers.erase(name);
            if (!framework) {
                entry = present->second;
                bool same = false;
                if (entry) {
                    CtqSingleLock lock(entry->m_Lock);
                    same = tqIsSameComObject(entry->m_Contained, given);
                }
                if (entry && !same)
                    entry->ChangeContained(given);
            }
        } else {
            changed = true;
            if (!framework) {
                CtqComPtr<CTQComObject<CvxwEProgrammaticParameter>> made;
                made.Attach(tqCreateObject<CvxwEProgrammaticParameter>());
                if (!made)
                    tq::ThrowHr(E_OUTOFMEMORY);
                made->Init(this, given);
                entry = made.get();
            }
        }
        if (entry)
            rebuilt.emplace(name, entry);
    }
    m_BindableParameters.swap(rebuilt);

    for (const auto& leftover : leftovers) {
        changed = true;
        CvxwEProgrammaticParameter* parameter = leftover.second;
        if (!parameter)
            continue;
        CtqComPtr<IUnknown> bound;
        {
            CtqSingleLock lock(parameter->m_Lock);
            bound = parameter->m_BoundData;
        }
        const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(bound);
        if (!data)
            continue;
        data->RemoveBindingParameter(static_cast<IvxwEProgrammaticParameter2*>(parameter));
        CvxwEBlock* owner = CvxwEData::GetTopLevelOwner(data);
        if (m_Task && owner)
            m_Task->AddInvalidDataUser(owner->GetElementIdentity());
    }
    return changed;
}

void CvxwEBlock::UpdateBindableParameters(IvxwProgrammaticParameter* const* parameters, ULONG count)
{
    bool changed = false;
    {
        CtqSingleLock lock(m_BlockLock);
        changed = RebuildBindableParameters(parameters, count);
    }
    if (changed)
        SendDataChangedHint();
}

STDMETHODIMP CvxwEBlock::EndProgrammaticParameterUpdate()
{
    bool changed = false;
    {
        CtqSingleLock lock(m_BlockLock);
        SweepProgrammaticParameters();
        CvxwProgrammaticParameterList remaining;
        {
            CtqSingleLock elementLock(m_ElementLock);
            remaining = m_ProgrammaticParameters;
        }
        std::vector<IvxwProgrammaticParameter*> bindable;
        for (const auto& parameter : remaining) {
            ULONG flags = 0;
            if (parameter && SUCCEEDED(parameter->GetFlags(&flags)) && (flags & kvxwParameterDataBindable))
                bindable.push_back(static_cast<IvxwEProgrammaticParameter2*>(parameter.get()));
        }
        try {
            changed = RebuildBindableParameters(bindable.data(), static_cast<ULONG>(bindable.size()));
        } catch (HRESULT hr) {
            return hr;
        }
    }
    // Listeners run with no lock of the block held.
    NotifyProgrammaticParametersChanged();
    if (changed)
        SendDataChangedHint();
    return S_OK;
}

CtqComPtr<CvxwEProgrammaticParameter> CvxwEBlock::FindProgrammaticParameter(LPCWSTR name)
{
    CtqSingleLock lock(m_BlockLock);
    const auto found = m_BindableParameters.find(Text(name));
    return found != m_BindableParameters.end() ? found->second : CtqComPtr<CvxwEProgrammaticParameter>();
}

STDMETHODIMP CvxwEBlock::GetProgrammaticParameterByName(LPCWSTR name, IvxwEProgrammaticParameter** parameter)
{
    if (!parameter)
        return E_POINTER;
    *parameter = nullptr;
    const CtqComPtr<CvxwEProgrammaticParameter> found = FindProgrammaticParameter(name);
    if (!found)
        return S_FALSE;
    *parameter = static_cast<IvxwEProgrammaticParameter2*>(found.get());
    (*parameter)->AddRef();
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetProgrammaticParameters(ULONG kind, IvxwEProgrammaticParameter*** parameters, ULONG* count)
{
    if (!parameters || !count)
        return E_POINTER;
    *parameters = nullptr;
    *count = 0;
    std::vector<CtqComPtr<CvxwEProgrammaticParameter>> kept;
    {
        CtqSingleLock lock(m_BlockLock);
        for (const auto& entry : m_BindableParameters) {
            CvxwEProgrammaticParameter* parameter = entry.second;
            if (!parameter)
                continue;
            const bool bound = parameter->HasBoundData();
            if (kind == kKindAll || ((kind & kKindChanged) && parameter->QueryBindingChanged() == S_OK) ||
                (bound && (kind & kKindBound)) || (!bound && (kind & kKindUnbound)))
                kept.emplace_back(parameter);
        }
    }
    {
        CtqSingleLock lock(m_ElementLock);
        m_ProgrammaticParameters.AppendChanged(static_cast<int>(kind), kept);
    }
    return HandOut<IvxwEProgrammaticParameter>(
        kept, [](const CtqComPtr<CvxwEProgrammaticParameter>& p) { return static_cast<IvxwEProgrammaticParameter2*>(p.get()); },
        parameters, count);
}

// ---------------------------------------------------------------------------------------------
// The block message

void CvxwEBlock::SetBlockMessage(const vxwMsgInfo* message, BOOL flag)
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    if (!hint)
        tq::ThrowHr(E_OUTOFMEMORY);
    {
        CtqSingleLock lock(m_BlockLock);
        m_HasBlockMessage = 1;
        m_BlockMessageFlag = flag ? 1 : 0;
        vxwClearMsgInfo(&m_BlockMessage);
        m_BlockMessage.cbSize = sizeof(vxwMsgInfo);
        if (message) {
            m_BlockMessage.kind = message->kind;
            m_BlockMessage.message = message->message ? SysAllocString(message->message) : nullptr;
            m_BlockMessage.context = message->context;
            if (message->cbSize >= kvxwFullRecordSize) {
                m_BlockMessage.caption = message->caption ? SysAllocString(message->caption) : nullptr;
                m_BlockMessage.severity = message->severity;
            }
        }
        hint->SetErrorMessage(&m_BlockMessage, m_BlockMessageFlag, GetElementIdentity());
    }
    if (m_Task)
        m_Task->DispatchUpdateHint(hint);
}

void CvxwEBlock::ClearBlockMessage()
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    if (!hint)
        tq::ThrowHr(E_OUTOFMEMORY);
    {
        CtqSingleLock lock(m_BlockLock);
        m_HasBlockMessage = 0;
        m_BlockMessageFlag = 0;
        vxwClearMsgInfo(&m_BlockMessage);
    }
    hint->SetErrorMessage(nullptr, 0, GetElementIdentity());
    if (m_Task)
        m_Task->DispatchUpdateHint(hint);
}

STDMETHODIMP CvxwEBlock::GetBlockMessage(vxwMsgInfo* message, BOOL* flag)
{
    CtqSingleLock lock(m_BlockLock);
    if (!m_HasBlockMessage)
        return S_FALSE;
    if (message) {
        message->kind = m_BlockMessage.kind;
        message->message = m_BlockMessage.message ? SysAllocString(m_BlockMessage.message) : nullptr;
        message->context = m_BlockMessage.context;
        if (message->cbSize >= kvxwFullRecordSize) {
            message->caption = m_BlockMessage.caption ? SysAllocString(m_BlockMessage.caption) : nullptr;
            message->severity = m_BlockMessage.severity;
        }
    }
    if (flag)
        *flag = m_BlockMessageFlag;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Pending waits

HRESULT CvxwEBlock::AddPendingWait(CvxwEData* data, uint32_t counter, IUnknown* request)
{
    if (!data || !request)
        return E_POINTER;
    CtqComPtr<IvxwPendingWaitRequest> answer;
    if (FAILED(request->QueryInterface(tq::uuidof<IvxwPendingWaitRequest>(), reinterpret_cast<void**>(&answer))) ||
        !answer)
        return E_NOINTERFACE;
    bool changedAlready = false;
    {
        CtqSingleLock lock(m_BlockLock);
        ULONG count = 0;
        data->GetChangeCount(&count);
        if (count != counter)
            changedAlready = true;
        else
            m_PendingWaits.emplace(CvxwEData::GetTopLevelOwner(data), PendingWait{request, counter, data, 0});
    }
    // Answered with the lock left: the requester may call into the block, from any thread.
    if (changedAlready)
        answer->Complete(kWaitAnswered);
    return S_OK;
}

HRESULT CvxwEBlock::RemovePendingWait(IUnknown* request)
{
    PendingWait removed;
    {
        CtqSingleLock lock(m_BlockLock);
        const auto found = std::find_if(m_PendingWaits.begin(), m_PendingWaits.end(),
                                        [&](const auto& entry) { return entry.second.request.get() == request; });
        if (found == m_PendingWaits.end())
            return S_FALSE;
        removed = std::move(found->second);
        m_PendingWaits.erase(found);
    }
    // The entry's references go after the lock is left: the request may be the last holder of
    // something that calls back.
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Queries

STDMETHODIMP CvxwEBlock::GetWorkAreaInterface(IUnknown** workArea)
{
    if (!workArea)
        return E_POINTER;
    *workArea = m_WorkArea ? m_WorkArea->GetUnknown() : nullptr;
    if (*workArea)
        (*workArea)->AddRef();
    return S_OK;
}

STDMETHODIMP CvxwEBlock::SetUpdateRate(double rate)
{
    m_UpdateRate = rate;
    SendDataChangedHint();
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetUpdateRate(double* rate)
{
    if (rate)
        *rate = m_UpdateRate;
    return m_UpdateRate > 0.0 ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEBlock::AttachObject(IUnknown* object)
{
    if (!object)
        return E_POINTER;
    // Kept by identity, so that two interfaces of one object are one entry.
    CtqComPtr<IUnknown> identity;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    if (!identity)
        return E_NOINTERFACE;
    {
        CtqSingleLock lock(m_BlockLock);
        if (!m_AttachedObjects.insert(identity).second)
            return S_FALSE;
    }
    SendDataChangedHint();
    return S_OK;
}

STDMETHODIMP CvxwEBlock::DetachObject(IUnknown* object)
{
    if (!object)
        return E_POINTER;
    CtqComPtr<IUnknown> identity;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    CtqComPtr<IUnknown> detached;
    {
        CtqSingleLock lock(m_BlockLock);
        const auto found = m_AttachedObjects.find(identity);
        if (found == m_AttachedObjects.end())
            return S_FALSE;
        // Released after the lock: the object's last release may call back.
        detached = *found;
        m_AttachedObjects.erase(found);
    }
    SendDataChangedHint();
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetAttachedObjects(IUnknown*** objects, ULONG* count)
{
    if (!objects || !count)
        return E_POINTER;
    CtqSingleLock lock(m_BlockLock);
    return HandOut<IUnknown>(m_AttachedObjects, [](const CtqComPtr<IUnknown>& o) { return o.get(); }, objects, count);
}

STDMETHODIMP CvxwEBlock::FindInputDataByName(LPCWSTR name, IvxwEData** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    const tq::wstring wanted = Text(name);
    CtqSingleLock lock(m_BlockLock);
    for (size_t i = 0; i < m_InputsInfo.size(); ++i) {
        if (m_InputsInfo[i].label != wanted)
            continue;
        if (i < m_Inputs.size() && m_Inputs[i]) {
            *data = AsEData(m_Inputs[i]);
            (*data)->AddRef();
        }
        return S_OK;
    }
    return S_FALSE;
}

STDMETHODIMP CvxwEBlock::FindOutputDataByKey(LPCWSTR key, IvxwEData** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    const tq::wstring wanted = Text(key);
    CtqComPtr<CvxwEData> found;
    {
        CtqSingleLock lock(m_BlockLock);
        for (const auto& output : m_Outputs)
            if (output && output->GetKey() == wanted) {
                found = output;
                break;
            }
        std::vector<CvxwEData*> visited;
        for (size_t i = 0; !found && i < m_Outputs.size(); ++i)
            if (m_Outputs[i])
                found = FindGroupedByKey(m_Outputs[i], wanted, visited);
    }
    if (!found)
        return S_FALSE;
    *data = AsEData(found);
    (*data)->AddRef();
    return S_OK;
}

namespace {

// A new data enumerator over the list, as IvxwEnumData; a failure to make it is thrown.
CtqComPtr<IvxwEnumData> NewEnumerator(vxwDataList&& list)
{
    CtqComPtr<CTQComObject<CvxwEnumData>> made;
    made.Attach(tqCreateObject<CvxwEnumData>());
    if (!made)
        tq::ThrowHr(E_OUTOFMEMORY);
    made->m_DataList = std::move(list);
    return CtqComPtr<IvxwEnumData>(static_cast<IvxwEnumData*>(made.get()));
}

HRESULT EnumerateOf(const vxwDataList& source, const void* query, IvxwEnumData** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    try {
        // Without a query: every data, grouped data included (the default record).
        vxwDataQuery defaults;
        vxwDataList list;
        vxwAppendDataOfType(source, list, query ? static_cast<const vxwDataQuery*>(query) : &defaults, true);
        *enumerator = NewEnumerator(std::move(list)).Detach();
        return S_OK;
    } catch (HRESULT hr) {
        return hr;
    }
}

}  // namespace

STDMETHODIMP CvxwEBlock::EnumInputData(const void* query, IvxwEnumData** enumerator)
{
    vxwDataList inputs;
    {
        CtqSingleLock lock(m_BlockLock);
        inputs = m_Inputs;
    }
    return EnumerateOf(inputs, query, enumerator);
}

STDMETHODIMP CvxwEBlock::EnumOutputData(const void* query, IvxwEnumData** enumerator)
{
    return EnumerateOf(CopyOutputs(), query, enumerator);
}

STDMETHODIMP CvxwEBlock::GetInputDataEnumerator(ULONG index, const void* callerQuery, IvxwEnumData** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    vxwDataQuery query;
    std::vector<GUID> types;
    {
        CtqSingleLock lock(m_BlockLock);
        VXW_ASSERT_EXPR(u"m_Inputs.size() == m_InputsInfo.size()", m_Inputs.size() == m_InputsInfo.size(),
                        u"Input data enum type size msimatch.");
        if (index >= m_InputsInfo.size())
            return E_FAIL;
        const CvxwBlockInputInfo& input = m_InputsInfo[index];
        types = input.types;
        query.type = input.enumType;
        query.requireSubType = input.queryFlag ? 1 : 0;
        const bool typeGroups = DoesTypeSupportDataGroups();
        if (const auto* caller = static_cast<const vxwDataQuery*>(callerQuery)) {
            query.includeGroups = caller->includeGroups;
            query.recurse = caller->recurse;
            query.searchWorkAreaFirst = caller->searchWorkAreaFirst;
            query.field68 = caller->field68;
            query.includeUserGroups = caller->includeUserGroups;
            if (caller->recurse != 0 && input.ignoresDataGroups)
                query.includeGroups = 0;
        } else {
            query.includeGroups = !input.ignoresDataGroups && typeGroups ? 1 : 0;
            query.recurse = 1;
            query.searchWorkAreaFirst = 0;
            query.field68 = 1;
            query.includeUserGroups = 1;
        }
    }
    query.cbSize = sizeof(vxwDataQuery);
    query.subTypes = types.empty() ? nullptr : types.data();
    query.subTypeCount = static_cast<uint32_t>(types.size());
    query.field36 = 1;
    query.includeHidden = 0;
    query.field48 = 0;
    // The requesting block travels in the reference-data place as the block's interface.
    query.referenceData = reinterpret_cast<IvxwEData*>(static_cast<IvxwEBlock*>(this));
    query.descendUserGroups = 0;
    query.groupsOnly = 0;
    if (!m_Task)
        return E_FAIL;
    try {
        vxwDataList found;
        m_Task->FindData(query, found);
        *enumerator = NewEnumerator(std::move(found)).Detach();
        return S_OK;
    } catch (HRESULT hr) {
        return hr;
    }
}

bool CvxwEBlock::DoesTypeSupportDataGroups()
{
    auto* info = dynamic_cast<CvxwEBlockInfo*>(m_Info);
    return info && static_cast<IvxwBlockInfo*>(info)->QueryBlockFlagC() == S_OK;
}

STDMETHODIMP CvxwEBlock::DoesInputSupportDataGroups(ULONG index)
{
    bool ignores = false;
    {
        CtqSingleLock lock(m_BlockLock);
        VXW_ASSERT_EXPR(u"m_Inputs.size() == m_InputsInfo.size()", m_Inputs.size() == m_InputsInfo.size(),
                        u"Input data enum type size msimatch.");
        if (index >= m_InputsInfo.size())
            return E_FAIL;
        ignores = m_InputsInfo[index].ignoresDataGroups;
    }
    if (ignores)
        return S_FALSE;
    return DoesTypeSupportDataGroups() ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEBlock::IsJustLoaded()
{
    return m_JustLoaded ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEBlock::SetJustLoaded(int justLoaded)
{
    m_JustLoaded = justLoaded != 0;
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetReservedPointer(ULONG, void** pointer)
{
    if (!pointer)
        return E_POINTER;
    // The block keeps one entry here, which nothing ever sets.
    *pointer = nullptr;
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetContainer(IvxwBlockContainer** container)
{
    if (!container)
        return E_POINTER;
    *container = nullptr;
    if (m_BlockContainer)
        m_BlockContainer->QueryInterface(IID_IvxwBlockContainer, reinterpret_cast<void**>(container));
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetBlockInputEnumType(ULONG index, GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = GUID_NULL;
    CtqSingleLock lock(m_BlockLock);
    VXW_ASSERT_EXPR(u"m_Inputs.size() == m_InputsInfo.size()", m_Inputs.size() == m_InputsInfo.size(),
                    u"Input data enum type size msimatch.");
    if (index >= m_InputsInfo.size())
        return E_FAIL;
    *type = m_InputsInfo[index].enumType;
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetBlockInputTipDescription(ULONG index, BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    CtqSingleLock lock(m_BlockLock);
    VXW_ASSERT_EXPR(u"m_Inputs.size() == m_InputsInfo.size()", m_Inputs.size() == m_InputsInfo.size(),
                    u"Input data enum type size msimatch.");
    if (index >= m_InputsInfo.size())
        return E_FAIL;
    const tq::wstring& tip = m_InputsInfo[index].tipDescription;
    *text = SysAllocStringLen(tip.data(), static_cast<UINT>(tip.size()));
    return S_OK;
}
