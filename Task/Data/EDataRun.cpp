// The data element in a run: the forwarding of the plug-in chains to the subclass objects and the
// plug-in object, the storage passes, the accumulate links and their resolution after a load, the
// once-per-iteration pre- and post-execution, the advance of recorded values, the catch-up of a
// data skipped in an iteration, playback of logged data, and Cleanup.
//
// The iteration and playback operations run on the thread that executes the task; the playback
// state lives on the group root and is read and written under its data lock. No two data locks
// are held together: the accumulate user sets are changed under the lock of the data that owns the
// set, with no other data lock held.
#include <Task/Data/EData.h>

#include <algorithm>

#include <objbase.h>

#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr ULONG kPluginOnlyPass = 0x20000;
constexpr ULONG kCatchUpFlags = 4;
constexpr ULONG kRequestedStep = 0x2;
constexpr ULONG kNoStep = 0x8000;

// The walks up the data groups from PreExecute, PostExecute and AdvancePlayback: a stored group
// cycle must not recurse for ever.
thread_local int t_GroupDepth = 0;

class GroupDepth {
public:
    GroupDepth() { ++t_GroupDepth; }
    ~GroupDepth() { --t_GroupDepth; }
    GroupDepth(const GroupDepth&) = delete;
    GroupDepth& operator=(const GroupDepth&) = delete;
    static bool TooDeep() { return t_GroupDepth >= 256; }
};

// The work area of the data: the producing block's, else the task's active one; no reference.
CvxwWorkArea* DataWorkArea(CvxwEData* data)
{
    CvxwEBlock* creator = data->GetCreator();
    CvxwWorkArea* area = creator ? creator->m_WorkArea : nullptr;
    if (!area && data->m_Task)
        area = data->m_Task->GetActiveWorkAreaObject();
    return area;
}

IvxwBlockEngine* DataEngine(CvxwEData* data)
{
    CvxwWorkArea* area = DataWorkArea(data);
    return area ? area->GetBlockEngine() : nullptr;
}

// Whether any block consumes the top parent of the data or its converted and grouped data.
bool HasAnyConsumer(CvxwEData* data)
{
    std::set<IUnknown*> consumers;
    data->GetTopParent()->DoGetConsumers(consumers, true);
    return !consumers.empty();
}

// The data a stored accumulate reference names in the work area's block list: the block at the
// index and the data at the running index on it; null when either names nothing.
CvxwEData* ResolveReference(CvxwWorkArea* area, int32_t blockIndex, int32_t dataIndex)
{
    CvxwBlockList* list = area ? area->m_BlockList : nullptr;
    if (!list || blockIndex < 0 || dataIndex < 0 || static_cast<size_t>(blockIndex) >= list->GetCount())
        return nullptr;
    CvxwEBlock* block = list->GetBlockFromIndex(static_cast<uint32_t>(blockIndex));
    return block ? block->GetDataFromIndex(static_cast<uint32_t>(dataIndex)) : nullptr;
}

// The data's own advance of its four playback fields. The plug-in writes into places of this
// call, and the fields take the values under the data lock, where the playback queries read them.
void AdvanceOwnPlayback(CvxwEData* data, ULONG flags, ULONG mode, double time)
{
    double current = 0.0;
    double next = 0.0;
    double previous = 0.0;
    LONG last = 0;
    {
        CtqSingleLock lock(data->m_DataLock);
        current = data->m_CurrentStartTime;
        next = data->m_NextStartTime;
        previous = data->m_PrevStartTime;
        last = data->m_IsLastData;
    }
    data->AdvanceData2(flags, mode, time, 0, &current, &next, &previous, &last);
    CtqSingleLock lock(data->m_DataLock);
    data->m_CurrentStartTime = current;
    data->m_NextStartTime = next;
    data->m_PrevStartTime = previous;
    data->m_IsLastData = last;
}

IvxwEData* AsEDataInterface(CvxwEData* data)
{
    return data ? static_cast<IvxwEData8*>(data) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The plug-in chains

IvxwBase2* CvxwEData::PluginBase2()
{
    IvxwBase2* out = nullptr;
    if (!m_PluginObject ||
        FAILED(m_PluginObject->QueryInterface(tq::uuidof<IvxwBase2>(), reinterpret_cast<void**>(&out))) || !out)
        return nullptr;
    // Aggregated in the data, the object lives as long as the data: no reference of its own.
    out->Release();
    return out;
}

STDMETHODIMP CvxwEData::SetContainer(IvxwContainer* container)
{
    return ForwardOperation(E_UNEXPECTED, &IvxwData::SetContainer, container);
}

STDMETHODIMP CvxwEData::Serialize(ItqStream* stream, ULONG flags)
{
    return ForwardOperation(E_UNEXPECTED, &IvxwData::Serialize, stream, flags);
}

STDMETHODIMP CvxwEData::PostLoadFromStorage(ItqStream* stream)
{
    return ForwardOperation(E_UNEXPECTED, &IvxwData::PostLoadFromStorage, stream);
}

STDMETHODIMP CvxwEData::PostCommitToStorage(void* storage)
{
    return ForwardOperation(E_UNEXPECTED, &IvxwData::PostCommitToStorage, storage);
}

STDMETHODIMP CvxwEData::InitNew()
{
    // Whoever handles it, the answer is the last operation of the sixth chain.
    ForwardOperation(E_UNEXPECTED, &IvxwData::InitNew);
    return Data6Operation2();
}

STDMETHODIMP CvxwEData::DataOperation7(ULONGLONG value, void** result)
{
    return ForwardOperation(E_UNEXPECTED, &IvxwData::DataOperation7, value, result);
}

STDMETHODIMP CvxwEData::DataOperation8(void* first, void* second)
{
    return ForwardOperation(E_UNEXPECTED, &IvxwData::DataOperation8, first, second);
}

STDMETHODIMP CvxwEData::DataOperation9(const GUID* type, ULONGLONG value)
{
    return ForwardOperation(E_UNEXPECTED, &IvxwData::DataOperation9, type, value);
}

STDMETHODIMP CvxwEData::DataOperation10(ULONGLONG value, ULONG first, ULONG second, LONG third, LONG fourth)
{
    return ForwardOperation(E_UNEXPECTED, &IvxwData::DataOperation10, value, first, second, third, fourth);
}

STDMETHODIMP CvxwEData::DataOperation11(const GUID* type, const vxwDataRecord* record)
{
    return ForwardOperation(E_UNEXPECTED, &IvxwData::DataOperation11, type, record);
}

STDMETHODIMP CvxwEData::DataOperation12()
{
    return ForwardOperation(E_UNEXPECTED, &IvxwData::DataOperation12);
}

STDMETHODIMP CvxwEData::DataOperation13(ULONG value)
{
    return ForwardOperation(E_UNEXPECTED, &IvxwData::DataOperation13, value);
}

STDMETHODIMP CvxwEData::DataOperation14()
{
    return ForwardOperation(E_UNEXPECTED, &IvxwData::DataOperation14);
}

STDMETHODIMP CvxwEData::Data2Operation4()
{
    return ForwardOperation(S_FALSE, &IvxwData2::Data2Operation4);
}

STDMETHODIMP CvxwEData::Data4Operation1(const GUID* type, ULONGLONG value, void** result)
{
    if (!result)
        return E_POINTER;
    if (m_PluginData4)
        return ForwardOperation(E_FAIL, &IvxwData4::Data4Operation1, type, value, result);
    // Without the plug-in's chain the subclasses still answer first; the null type is the older
    // operation of the first chain.
    const HRESULT hr = Forward(&CvxwDataSubclass::data4, static_cast<IvxwData4*>(nullptr), kvxwDataNotHandled,
                               [&](IvxwData4* p) { return p->Data4Operation1(type, value, result); });
    if (hr != kvxwDataNotHandled)
        return hr;
    if (!type || *type == GUID_NULL)
        return DataOperation7(value, result);
    *result = nullptr;
    return E_FAIL;
}

STDMETHODIMP CvxwEData::Data4Operation5(void* value)
{
    if (CvxwEData* group = m_DataGroup) {
        GroupDepth depth;
        return GroupDepth::TooDeep() ? S_OK : group->Data4Operation5(value);
    }
    return ForwardOperation(S_OK, &IvxwData4::Data4Operation5, value);
}

STDMETHODIMP CvxwEData::Data6Operation2()
{
    return ForwardOperation(kvxwDataNotHandled, &IvxwData6::Data6Operation2);
}

// ---------------------------------------------------------------------------------------------
// Storage passes

STDMETHODIMP CvxwEData::PostLoadFromStorage2(ULONG pass, ItqStream* stream, ULONG flags)
{
    if (pass == 0) {
        // The links are made anew from the stored references, which come from a file: an index
        // that names nothing is reported and leaves no link.
        SetAccumulateData(nullptr, nullptr);
        int32_t references[4];
        {
            CtqSingleLock lock(m_DataLock);
            std::copy(std::begin(m_AccumulateReferences), std::end(m_AccumulateReferences), references);
        }
        CvxwWorkArea* area = m_Owner ? m_Owner->m_WorkArea : DataWorkArea(this);
        CvxwEData* domain = nullptr;
        CvxwEData* range = nullptr;
        if (references[0] != -1) {
            domain = ResolveReference(area, references[0], references[1]);
            VXW_ASSERT_EXPR(u"m_AccumulateDataDomain", domain != nullptr, u"Serialization of domain data did not work");
        }
        if (references[2] != -1) {
            range = ResolveReference(area, references[2], references[3]);
            VXW_ASSERT_EXPR(u"m_AccumulateDataRange", range != nullptr, u"Serialization of range data did not work");
        }
        SetAccumulateData(domain, range);
        CtqSingleLock lock(m_DataLock);
        std::fill(std::begin(m_AccumulateReferences), std::end(m_AccumulateReferences), -1);
    }
    const HRESULT subclass = Forward(&CvxwDataSubclass::base2, static_cast<IvxwBase2*>(nullptr), kvxwDataNotHandled,
                                     [&](IvxwBase2* p) { return p->PostLoadFromStorage2(pass, stream, flags); });
    if (subclass != kvxwDataNotHandled)
        return S_OK;
    if (IvxwBase2* base2 = PluginBase2())
        return base2->PostLoadFromStorage2(pass, stream, flags);
    if (pass == 0)
        return m_PluginData ? m_PluginData->PostLoadFromStorage(stream) : E_UNEXPECTED;
    return S_OK;
}

STDMETHODIMP CvxwEData::PostCommitToStorage(void* storage, ULONG value)
{
    IvxwBase2* base2 = PluginBase2();
    if (!base2)
        return m_PluginData ? m_PluginData->PostCommitToStorage(storage) : E_UNEXPECTED;
    const HRESULT subclass = Forward(&CvxwDataSubclass::base2, static_cast<IvxwBase2*>(nullptr), kvxwDataNotHandled,
                                     [&](IvxwBase2* p) { return p->PostCommitToStorage(storage, value); });
    return subclass != kvxwDataNotHandled ? S_OK : base2->PostCommitToStorage(storage, value);
}

// ---------------------------------------------------------------------------------------------
// Accumulate links

void CvxwEData::SetAccumulateData(CvxwEData* domain, CvxwEData* range)
{
    CvxwEData* oldDomain = nullptr;
    CvxwEData* oldRange = nullptr;
    {
        CtqSingleLock lock(m_DataLock);
        oldDomain = m_AccumulateDataDomain;
        oldRange = m_AccumulateDataRange;
        m_AccumulateDataDomain = domain;
        m_AccumulateDataRange = range;
    }
    if (oldDomain)
        oldDomain->RemoveAccumulateDomainUser(this);
    if (oldRange)
        oldRange->RemoveAccumulateRangeUser(this);
    if (domain)
        domain->AddAccumulateDomainUser(this);
    if (range)
        range->AddAccumulateRangeUser(this);
}

std::set<CvxwEData*> CvxwEData::GetAccumulateRangeUsers()
{
    CtqSingleLock lock(m_DataLock);
    return m_AccumulateRangeUsers;
}

std::set<CvxwEData*> CvxwEData::GetAccumulateDomainUsers()
{
    CtqSingleLock lock(m_DataLock);
    return m_AccumulateDomainUsers;
}

void CvxwEData::AddAccumulateDomainUser(CvxwEData* user)
{
    CtqSingleLock lock(m_DataLock);
    m_AccumulateDomainUsers.insert(user);
}

void CvxwEData::AddAccumulateRangeUser(CvxwEData* user)
{
    CtqSingleLock lock(m_DataLock);
    m_AccumulateRangeUsers.insert(user);
}

void CvxwEData::RemoveAccumulateDomainUser(CvxwEData* user)
{
    CtqSingleLock lock(m_DataLock);
    m_AccumulateDomainUsers.erase(user);
}

void CvxwEData::RemoveAccumulateRangeUser(CvxwEData* user)
{
    CtqSingleLock lock(m_DataLock);
    m_AccumulateRangeUsers.erase(user);
}

STDMETHODIMP CvxwEData::SetAccumulateDataUndoable(IvxwEData* domain, IvxwEData* range)
{
    const CtqComPtr<CvxwEData> domainData = FromUnknown(domain);
    const CtqComPtr<CvxwEData> rangeData = FromUnknown(range);
    if ((domain && !domainData) || (range && !rangeData))
        return E_INVALIDARG;
    if (!m_Task) {
        // Nothing records undo for a data outside a task.
        SetAccumulateData(domainData, rangeData);
        return S_OK;
    }
    return m_Task->SetAccumulateData(this, domainData, rangeData);
}

STDMETHODIMP CvxwEData::GetAccumulateData(IvxwEData** domain, IvxwEData** range)
{
    if (!domain || !range)
        return E_POINTER;
    CtqSingleLock lock(m_DataLock);
    *domain = AsEDataInterface(m_AccumulateDataDomain);
    *range = AsEDataInterface(m_AccumulateDataRange);
    if (*domain)
        (*domain)->AddRef();
    if (*range)
        (*range)->AddRef();
    return *range ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Iteration

bool CvxwEData::IsInLoggedDataGroup()
{
    IUnknown* group = GetOfflineDataGroup();
    CtqComPtr<IvxwLoggedDataGroup> logged;
    return group && SUCCEEDED(group->QueryInterface(tq::uuidof<IvxwLoggedDataGroup>(),
                                                    reinterpret_cast<void**>(&logged))) && logged;
}

bool CvxwEData::WorkAreaProcessesLoggedData()
{
    CvxwWorkArea* area = DataWorkArea(this);
    return area && area->ProcessesLoggedData() == S_OK;
}

CtqComPtr<CvxwEData> CvxwEData::FindLogCopy()
{
    CvxwWorkArea* area = DataWorkArea(this);
    const CtqComPtr<IUnknown> log = area ? area->GetRunCreatedLog() : CtqComPtr<IUnknown>();
    CtqComPtr<IvxwPendingLog> pending;
    if (!log || FAILED(log->QueryInterface(tq::uuidof<IvxwPendingLog>(), reinterpret_cast<void**>(&pending))) ||
        !pending)
        return CtqComPtr<CvxwEData>();
    GUID id = GUID_NULL;
    {
        CtqSingleLock lock(m_DataLock);
        id = m_Id;
    }
    CtqComPtr<IUnknown> copy;
    if (pending->FindDataBySourceId(&id, &copy) != S_OK)
        return CtqComPtr<CvxwEData>();
    return FromUnknown(copy);
}

STDMETHODIMP CvxwEData::PreExecute(ULONG flags)
{
    {
        CtqSingleLock lock(m_DataLock);
        m_HasExecuted = true;
    }
    CvxwEData* group = m_DataGroup;
    GroupDepth depth;
    if (group && !GroupDepth::TooDeep())
        group->PreExecute(flags);
    {
        CtqSingleLock lock(m_DataLock);
        if (m_PreExecuted)
            return S_OK;
        m_PreExecuted = true;
        m_PostExecuted = false;
    }
    const bool pluginOnly = (flags & kPluginOnlyPass) != 0;
    CtqComPtr<CvxwEData> logCopy;
    if (!pluginOnly) {
        logCopy = FindLogCopy();
        CtqComPtr<CvxwEData> previous;
        CtqSingleLock lock(m_DataLock);
        previous = std::move(m_LogCopy);
        m_LogCopy = logCopy;
    }
    const HRESULT hr = ForwardOperation(S_OK, &IvxwData4::PreExecute, flags);
    if (pluginOnly)
        return hr;
    if (logCopy)
        logCopy->PreExecute(flags);
    if (group || !IsInLoggedDataGroup())
        return hr;
    bool userSet = false;
    {
        CtqSingleLock lock(m_DataLock);
        m_IsLastData = 0;
        userSet = m_UserSetPlayback;
    }
    if (!userSet)
        AdvanceOwnPlayback(this, flags, 0, 0.0);
    else if (HasAnyConsumer(this))
        AdvancePlayback(flags);
    return hr;
}

STDMETHODIMP CvxwEData::PostExecute(ULONG flags)
{
    if (CvxwEData* group = m_DataGroup) {
        GroupDepth depth;
        if (!GroupDepth::TooDeep())
            group->PostExecute(flags);
    }
    {
        CtqSingleLock lock(m_DataLock);
        if (m_PostExecuted)
            return S_OK;
        m_PreExecuted = false;
        m_PostExecuted = true;
    }
    const HRESULT hr = ForwardOperation(S_OK, &IvxwData4::PostExecute, flags);
    if (flags & kPluginOnlyPass)
        return hr;
    CtqComPtr<CvxwEData> logCopy;
    {
        CtqSingleLock lock(m_DataLock);
        logCopy = m_LogCopy;
    }
    if (logCopy) {
        logCopy->PostExecute(flags);
        // The log's views read the copy under the view-data lock.
        const bool locked = m_Task && m_Task->LockViewData(INFINITE, TRUE) == S_OK;
        logCopy->ClusterExecutionCompletePass1(false, 1);
        logCopy->ClusterExecutionCompletePass2(false, 1);
        if (locked)
            m_Task->UnlockViewData();
        CtqComPtr<CvxwEData> released;
        CtqSingleLock lock(m_DataLock);
        released = std::move(m_LogCopy);
    }
    bool announce = false;
    {
        CtqSingleLock lock(m_DataLock);
        if (!m_InCatchUp)
            m_UserSetPlayback = false;
        announce = m_OfflineDataChanged;
        m_OfflineDataChanged = false;
    }
    if (announce) {
        if (m_Task) {
            const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
            hint->SetChangedDataGroup(GetOfflineDataGroup());
            m_Task->SendUpdateHint(hint.get());
        }
        SendDataChangedHint();
    }
    return hr;
}

STDMETHODIMP CvxwEData::AdvanceData2(ULONG flags, ULONG mode, double time, ULONG value, double* current,
                                     double* next, double* previous, LONG* isLast)
{
    if (!WorkAreaProcessesLoggedData())
        return S_OK;
    CatchUpIteration();
    // A caller that passes no place for a value gets its result in a scratch value.
    double scratchCurrent = 0.0;
    double scratchNext = 0.0;
    double scratchPrevious = 0.0;
    LONG scratchLast = 0;
    double* currentPlace = current ? current : &scratchCurrent;
    double* nextPlace = next ? next : &scratchNext;
    double* previousPlace = previous ? previous : &scratchPrevious;
    LONG* lastPlace = isLast ? isLast : &scratchLast;
    const HRESULT hr = ForwardOperation(kvxwDataNotHandled, &IvxwData6::AdvanceData2, flags, mode, time, value,
                                        currentPlace, nextPlace, previousPlace, lastPlace);
    if (hr == kvxwDataNotHandled && !m_PluginData6 && m_PluginData4) {
        // The older advance knows no previous values: they are taken one step before the current.
        m_PluginData4->AdvanceData(flags, mode, time, value, currentPlace, nextPlace, lastPlace);
        *previousPlace = 2.0 * *currentPlace - *nextPlace;
    }
    if (isLast && *isLast != 0)
        VXW_TRACE(u"Final Iteration of Data");
    IvxwBlockEngine* engine = DataEngine(this);
    if (engine && engine->TraceExecution())
        VXW_TRACE(u"AdvanceData2: data %p %s, mode %u, time %f, current %f, next %f, last %d",
                  static_cast<void*>(this), GetNameText().c_str(), static_cast<unsigned>(mode), time, *currentPlace,
                  *nextPlace, static_cast<int>(*lastPlace));
    if (HasAnyConsumer(this)) {
        CtqSingleLock lock(m_DataLock);
        m_AdvancedForConsumers = true;
    }
    return S_OK;
}

STDMETHODIMP CvxwEData::AdvanceData(ULONG flags, ULONG mode, double time, ULONG value, double* current,
                                    double* next, LONG* isLast)
{
    double previous = 0.0;
    return AdvanceData2(flags, mode, time, value, current, next, &previous, isLast);
}

void CvxwEData::CatchUpIteration()
{
    {
        CtqSingleLock lock(m_DataLock);
        if (m_PreExecuted)
            return;
    }
    if (CvxwEData* group = m_DataGroup) {
        CtqSingleLock lock(group->m_DataLock);
        if (group->m_HasExecuted)
            return;
    }
    const bool logged = WorkAreaProcessesLoggedData();
    {
        CtqSingleLock lock(m_DataLock);
        if (m_HasExecuted && (m_AdvancedForConsumers || !logged))
            return;
    }
    CvxwTask* task = m_Task;
    if (!task)
        return;
    task->LockTask();
    bool userSet = false;
    double target = 0.0;
    {
        CtqSingleLock lock(m_DataLock);
        if (m_PreExecuted) {
            lock.Unlock();
            task->DoModifyExit(0, 0, false);
            return;
        }
        m_InCatchUp = true;
        userSet = m_UserSetPlayback;
        target = m_NextStartTime;
    }
    if (!userSet) {
        IvxwBlockEngine* engine = DataEngine(this);
        target = engine ? engine->GetExecuteTime() : 0.0;
    }
    if (logged)
        SetNextPlaybackPosition(target);
    PreExecute(kCatchUpFlags);
    PostExecute(kCatchUpFlags);
    if (userSet)
        SetNextPlaybackPosition(target);
    {
        CtqSingleLock lock(m_DataLock);
        m_InCatchUp = false;
    }
    task->DoModifyExit(0, 0, false);
}

// ---------------------------------------------------------------------------------------------
// Playback

void CvxwEData::SetNextPlaybackPosition(double time)
{
    CvxwEData* root = GetGroupRoot();
    if (!root->IsInLoggedDataGroup())
        return;
    CtqSingleLock lock(root->m_DataLock);
    if (!root->m_InCatchUp)
        root->m_UserSetPlayback = true;
    root->m_NextStartTime = time;
    root->m_AdvancedForConsumers = false;
}

bool CvxwEData::AdvancePlayback(ULONG flags)
{
    if (CvxwEData* group = m_DataGroup) {
        GroupDepth depth;
        return !GroupDepth::TooDeep() && group->AdvancePlayback(flags);
    }
    if (!IsInLoggedDataGroup())
        return false;
    {
        CtqSingleLock lock(m_DataLock);
        if (m_AdvancedForConsumers)
            return false;
    }
    if (HasAnyConsumer(this)) {
        CtqSingleLock lock(m_DataLock);
        m_AdvancedForConsumers = true;
    }
    bool userSet = false;
    bool last = false;
    double time = 0.0;
    {
        CtqSingleLock lock(m_DataLock);
        userSet = m_UserSetPlayback;
        last = m_IsLastData != 0;
        time = m_NextStartTime;
    }
    if (userSet) {
        AdvanceOwnPlayback(this, flags, 2, time);
        CtqSingleLock lock(m_DataLock);
        if (!m_InCatchUp)
            m_UserSetPlayback = false;
        return true;
    }
    if (last)
        return false;
    // Only a requested step advances; any other pass counts as taken without moving.
    if ((flags & kRequestedStep) && !(flags & kNoStep))
        AdvanceOwnPlayback(this, flags, 1, time);
    return true;
}

bool CvxwEData::DidUserSetPlaybackPosition()
{
    CvxwEData* root = GetGroupRoot();
    CtqSingleLock lock(root->m_DataLock);
    return root->m_UserSetPlayback;
}

bool CvxwEData::IsOutOfData()
{
    CvxwEData* root = GetGroupRoot();
    CtqSingleLock lock(root->m_DataLock);
    return root->m_IsLastData != 0;
}

double CvxwEData::GetNextIterationTime()
{
    CvxwEData* root = GetGroupRoot();
    CtqSingleLock lock(root->m_DataLock);
    return root->m_NextStartTime;
}

double CvxwEData::GetPrevIterationTime()
{
    CvxwEData* root = GetGroupRoot();
    CtqSingleLock lock(root->m_DataLock);
    return root->m_PrevStartTime;
}

double CvxwEData::GetMaxPlaybackTime()
{
    CvxwEData* root = GetGroupRoot();
    CtqSingleLock lock(root->m_DataLock);
    return root->m_CurrentStartTime;
}

double CvxwEData::GetLastPlaybackWallTime()
{
    CvxwEData* root = GetGroupRoot();
    CtqSingleLock lock(root->m_DataLock);
    return root->m_LastPlaybackWallTime;
}

void CvxwEData::SetLastPlaybackWallTime(double seconds)
{
    CvxwEData* root = GetGroupRoot();
    CtqSingleLock lock(root->m_DataLock);
    root->m_LastPlaybackWallTime = seconds;
}

// ---------------------------------------------------------------------------------------------
// Cleanup

STDMETHODIMP CvxwEData::Cleanup()
{
    if (m_CleanupDone.exchange(true))
        return S_OK;
    for (const CvxwDataSubclass& entry : m_Subclasses)
        if (entry.data && entry.data->Cleanup() != kvxwDataNotHandled)
            break;
    if (m_PluginData)
        m_PluginData->Cleanup();

    // The links to this data are not counted: every user forgets it now, and it leaves the sets of
    // its own domain and range.
    std::set<CvxwEData*> domainUsers;
    std::set<CvxwEData*> rangeUsers;
    {
        CtqSingleLock lock(m_DataLock);
        domainUsers.swap(m_AccumulateDomainUsers);
        rangeUsers.swap(m_AccumulateRangeUsers);
    }
    for (CvxwEData* user : domainUsers) {
        CtqSingleLock lock(user->m_DataLock);
        if (user->m_AccumulateDataDomain == this)
            user->m_AccumulateDataDomain = nullptr;
    }
    for (CvxwEData* user : rangeUsers) {
        CtqSingleLock lock(user->m_DataLock);
        if (user->m_AccumulateDataRange == this)
            user->m_AccumulateDataRange = nullptr;
    }
    SetAccumulateData(nullptr, nullptr);

    // A user data group's plain members are links to live data of other blocks: they are let go,
    // not cleaned up. Its sub-groups are its own.
    std::vector<CtqComPtr<CvxwEData>> grouped;
    bool userGroup = false;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = m_GroupedData;
        userGroup = m_IsUserDataGroup;
    }
    for (const auto& member : grouped)
        if (!userGroup || member->IsGroupData(1) == S_OK)
            member->Cleanup();
    CtqComPtr<CvxwEData> view;
    {
        CtqSingleLock lock(m_DataLock);
        view = std::move(m_ViewData);
    }
    if (view) {
        CtqSingleLock lock(view->m_SecondLock);
        view->Cleanup();
        view->m_ViewDataSource = nullptr;
    }
    std::set<CtqComPtr<CvxwEData>, vxwComPtrLess> copies;
    CtqComPtr<CvxwEData> logCopy;
    std::vector<CtqComPtr<CvxwEData>> members;
    std::vector<CvxwBoundParameter> bindings;
    std::vector<CtqComPtr<CvxwEData>> related;
    {
        CtqSingleLock lock(m_DataLock);
        copies.swap(m_AdditionalViewCopies);
        members.swap(m_GroupedData);
        logCopy = std::move(m_LogCopy);
        bindings.swap(m_BoundProgrammaticParameters);
        // Related data may name each other: the list goes here, not only with the data.
        related.swap(m_RelatedData);
    }
    ReleaseViewOwner();
    // A member that outlives the group (a linked one) must not reach it any more.
    for (const auto& member : members) {
        CtqSingleLock lock(member->m_DataLock);
        auto& groups = member->m_ContainingGroups;
        groups.erase(std::remove(groups.begin(), groups.end(), this), groups.end());
    }
    for (const auto& copy : copies)
        DropViewCopyTree(copy);
    return S_OK;
}
