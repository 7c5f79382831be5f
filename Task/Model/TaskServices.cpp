// The task services the containers call: the data search by query record, external inputs made
// for missing inputs, the copy of an element through a stream, the save flag, the GUID set and the
// context value, and the item look-ups; and the small services used throughout the framework: the
// active work area's block list, the active style's type, the idle test, the site's view-toolbar
// interface, tool creation, the data watchers' run notice, the pending texts and the feature set.
#include <Task/Model/Task.h>

#include <Task/Styles/EStyle.h>

#include <objbase.h>
#include <tq/hresult.h>
#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Data/DataList.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Data/DataObject.h>
#include <Task/Data/EData.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Hosting/StandaloneApp.h>
#include <Hosts/Include/vxServerSite.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

void CvxwTask::FindData(const vxwDataQuery& query, vxwDataList& results)
{
    vxwDataList workArea;
    if (m_WorkAreaManager) {
        if (const auto area = m_WorkAreaManager->GetActiveWorkArea())
            area->CollectData(workArea);
    }
    const vxwDataList external = GetExternalInputs();
    // The record's search order: the active work area first, or the external inputs first; the
    // whole collection is then ordered by the record's sub-types.
    const vxwDataList& first = query.searchWorkAreaFirst ? workArea : external;
    const vxwDataList& second = query.searchWorkAreaFirst ? external : workArea;
    vxwAppendDataOfType(first, results, &query, false);
    vxwAppendDataOfType(second, results, &query, false);
    vxwFilterDataList(results, &query);
}

void CvxwTask::FindData(vxwDataList& results, const vxwDataQuery* query)
{
    // The default record: size 96, the fields at 36 and 60 set, every other field 0.
    FindData(query ? *query : vxwDataQuery(), results);
}

CtqComPtr<CvxwEData> CvxwTask::DoCreateExternalInputData(const GUID& type, const tq::wstring& name)
{
    CtqComPtr<CvxwEData> made;
    if (!DoModifyEnter(true, true, INFINITE, false, true, true, 0, true))
        return made;
    IvxwEData* created = nullptr;
    try {
        if (SUCCEEDED(DoCreateExternalInputData(type, name, tq::wstring(), nullptr, &created)) && created)
            made = CvxwEData::FromUnknown(created);
    } catch (...) {
        made = nullptr;
    }
    if (created)
        created->Release();
    DoModifyExit(0, 0, true);
    return made;
}

CtqComPtr<CvxwEData> CvxwTask::CopyElementViaStream(CvxwEData* data)
{
    CtqComPtr<CvxwEData> result;
    if (!data)
        return result;
    try {
        // The copy is a temporary data of the same type, filed in this task's temporary table.
        const CtqComPtr<IvxwEData> made = vxwCreateTemporaryData(this, data->GetTypeGuid());
        const CtqComPtr<CvxwEData> copy = made ? CvxwEData::FromUnknown(made.get()) : CtqComPtr<CvxwEData>();
        if (!copy)
            return result;
        CtqComPtr<ItqStream> stream;
        stream.Attach(tqCreateMemoryStream(false));
        if (!stream)
            return result;
        {
            CvxwOutStream out(stream.get(), nullptr, kvxwStreamWriting);
            if (FAILED(data->Write(out)))
                return result;
        }
        CtqStreamBase::RewindAll(stream.get());
        CvxwInStream in(stream.get(), nullptr, kvxwStreamReading);
        if (FAILED(copy->Read(in)))
            return result;
        result = copy;
    } catch (const CtqStreamException&) {
    } catch (HRESULT) {
    }
    return result;
}

bool CvxwTask::IsNotSavingCopy() const
{
    return !m_SavingWithFlag.load(std::memory_order_acquire);
}

void CvxwTask::AddTaskGuid(const GUID& guid)
{
    CtqSingleLock lock(m_ServicesLock);
    m_TaskGuids.insert(guid);
}

bool CvxwTask::HasTaskGuid(const GUID& guid)
{
    CtqSingleLock lock(m_ServicesLock);
    return m_TaskGuids.count(guid) != 0;
}

HRESULT CvxwTask::GetContextValue(ULONG* value)
{
    CtqSingleLock lock(m_ServicesLock);
    if (m_ContextCount > 0) {
        *value = m_ContextValue;
        return S_OK;
    }
    *value = 0;
    return S_FALSE;
}

void CvxwTask::SetItemLookup(IvxwTaskItemLookup* lookup)
{
    CtqSingleLock lock(m_ServicesLock);
    m_ItemLookup = lookup;
}

CtqComPtr<IvxwTaskItemLookup> CvxwTask::GetItemLookup()
{
    CtqSingleLock lock(m_ServicesLock);
    return m_ItemLookup;
}

HRESULT CvxwTask::CreateExecutionEvent(IUnknown* workArea, ULONG_PTR, const tq::wstring& name,
                                       const tq::wstring& text, const GUID& id, IUnknown** event)
{
    if (!event)
        return E_POINTER;
    *event = nullptr;
    CtqSingleLock lock(m_ExecutionEventLock);
    CTQComObject<CvxwExecutionEvent>* created = nullptr;
    const HRESULT hr = CTQComObject<CvxwExecutionEvent>::CreateInstance(&created);
    if (FAILED(hr) || !created)
        throw static_cast<long>(FAILED(hr) ? hr : E_OUTOFMEMORY);
    CtqComPtr<CvxwExecutionEvent> made(created);
    made->SetTask(GetUnknown());
    made->SetWorkArea(workArea);
    made->SetID(id);
    made->SetName(name);
    made->SetText(text);
    m_ExecutionEvents.insert(CtqComPtr<IUnknown>(made->GetUnknown()));
    lock.Unlock();
    // The task keeps its live events; a signal of the task reaches them all.
    RegisterObject(made->GetUnknown());
    *event = static_cast<IvxwExecutionEvent*>(made.get());
    (*event)->AddRef();
    return S_OK;
}

void CvxwTask::DetachExecutionEvents()
{
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> events;
    {
        CtqSingleLock lock(m_ExecutionEventLock);
        events.swap(m_ExecutionEvents);
    }
    for (const auto& event : events)
        if (const CtqComPtr<CvxwExecutionEvent> own = CvxwExecutionEvent::FromUnknown(event))
            own->Detach();
    // The references go here, after every event has forgotten the task.
}

// ---------------------------------------------------------------------------------------------
// Small services.

namespace {

// The site's view-toolbar interface.
TQ_DEFINE_GUID(kViewToolbarSiteIid, "CA84381C-7127-48BA-B09F-5344FE073EE7");

}  // namespace

CvxwBlockList* CvxwTask::GetCurrentBlockList()
{
    if (!m_WorkAreaManager)
        return nullptr;
    const auto area = m_WorkAreaManager->GetActiveWorkArea();
    return area ? area->m_BlockList : nullptr;
}

void CvxwTask::GetActiveStyleID(GUID* id)
{
    if (!id)
        return;
    *id = GUID_NULL;
    if (const CtqComPtr<CvxwEStyle> style = GetActiveStyle())
        *id = style->GetTypeGuid();
}

bool CvxwTask::IsIdle(bool checkBusy)
{
    if (!m_AllowModificationWhileExecuting) {
        IvxwBlockEngine* engine = GetActiveExecutionEngine();
        // A reserved engine counts as executing: its blocks are held pre-executed for a run.
        if ((engine && (engine->IsTaskReserved() || engine->IsExecuting())) || InCommand())
            return false;
    }
    if (checkBusy && (GetStateFlags() & 0x4) != 0)
        return false;
    return true;
}

HRESULT CvxwTask::QueryServerSite(IUnknown** out)
{
    if (!out)
        return E_POINTER;
    return QueryServerSite(kViewToolbarSiteIid, reinterpret_cast<void**>(out));
}

bool CvxwTask::CreateTool(const uint32_t* typeIndex, const GUID* type, const ToolOptions& options, IUnknown** tool)
{
    if (tool)
        *tool = nullptr;
    GUID toolType = type ? *type : GUID_NULL;
    if (typeIndex) {
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
        toolType = manager ? manager->GetTypeGuidFromID(*typeIndex) : GUID_NULL;
    }
    CtqComPtr<IUnknown> made;
    if (!m_ToolManager.CreateTool(toolType, options, made) || !made)
        return false;
    if (options.show && m_ToolManager.ShowTool(made.get(), true, false) && options.announce) {
        bool batchOpen = false;
        {
            CtqSingleLock lock(m_HostLock);
            batchOpen = m_HostBatchDepth > 0;
        }
        if (!batchOpen)
            m_ToolManager.AnnounceTool(made.get());
    }
    if (tool) {
        *tool = made.get();
        (*tool)->AddRef();
    }
    return true;
}

void CvxwTask::NotifyRunObservers(uint32_t state)
{
    std::vector<CtqComPtr<IUnknown>> watchers;
    {
        CtqSingleLock lock(m_SubscriptionLock);
        watchers.reserve(m_DataWatchers.size());
        for (const DataWatcherRecord& record : m_DataWatchers)
            watchers.push_back(record.watcher);
    }
    // Without the lock: a watcher may unsubscribe from inside its notice.
    for (const CtqComPtr<IUnknown>& watcher : watchers)
        if (watcher)
            static_cast<IvxwDataWatcher*>(watcher.get())->Notify(state);
}

void CvxwTask::ClearPendingTexts()
{
    CtqSingleLock lock(m_PendingTextLock);
    m_PendingTexts.clear();
}

void CvxwTask::AddFeatures(const uint32_t* ids, uint32_t count)
{
    if (!ids)
        return;
    CtqSingleLock lock(m_FeatureLock);
    m_Features.insert(ids, ids + count);
}

void CvxwTask::RemoveFeatures(const uint32_t* ids, uint32_t count)
{
    if (!ids)
        return;
    CtqSingleLock lock(m_FeatureLock);
    for (uint32_t i = 0; i < count; ++i)
        m_Features.erase(ids[i]);
}

bool CvxwTask::HasFeature(uint32_t id)
{
    CtqSingleLock lock(m_FeatureLock);
    return m_Features.count(id) != 0;
}

uint32_t CvxwTask::GetHostWindowThread()
{
    CtqComPtr<IvxServerSite> site;
    if (FAILED(QueryServerSite(IID_IvxServerSite, reinterpret_cast<void**>(&site))) || !site)
        return 0;
    HWND window = nullptr;
    if (FAILED(site->GetHostWindow(&window)) || !window)
        return 0;
    return GetWindowThreadProcessId(window, nullptr);
}

bool CvxwTask::BelongsToStandaloneApp()
{
    if (!CvxwStandaloneApp::Get())
        return false;
    return CvxwStandaloneApp::HoldsTaskOnThread(GetTaskInterface(), GetHostWindowThread()) == S_OK;
}
