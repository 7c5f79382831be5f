#include <Task/Workspace/WorkAreaManager.h>

#include <Hosts/Include/vxUIManager.h>
#include <Task/Core/HostHelpers.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Execution/ExecutionEngine.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Model/ViewToolbarSite.h>
#include <Task/Styles/ToolManager.h>
#include <Task/Workspace/WorkArea.h>
#include <tqstream/tqtypedstream.h>

namespace {
// "The work area cannot be changed while the task is busy."
constexpr UINT kTextCannotChangeWhileBusy = 432;
// The message box's stop icon.
constexpr UINT kStyleStop = 16;
}  // namespace

CvxwWorkAreaManager::~CvxwWorkAreaManager()
{
    Clear();
}

CtqComPtr<CTQComObject<CvxwWorkArea>> CvxwWorkAreaManager::AddWorkArea(const tq::wstring& name,
                                                                       const tq::wstring& description,
                                                                       bool processesLoggedData,
                                                                       bool pendingFirstActivation, bool activate)
{
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    area.Attach(tqCreateObject<CvxwWorkArea>());
    area->Init(m_Task, name, description, processesLoggedData);
    area->m_PendingFirstActivation = pendingFirstActivation;
    CtqSingleLock lock(m_Lock);
    m_WorkAreas.push_back(area);
    if (!m_ActiveWorkArea || activate)
        m_ActiveWorkArea = area;
    return area;
}

void CvxwWorkAreaManager::SetActiveLogs(IUnknown* group)
{
    std::vector<CtqComPtr<CTQComObject<CvxwWorkArea>>> areas;
    {
        CtqSingleLock lock(m_Lock);
        areas = m_WorkAreas;
    }
    CvxwOfflineDataManager* manager = m_Task ? m_Task->GetOfflineDataManager() : nullptr;
    for (const auto& area : areas) {
        if (!tqIsSameComObject(area->GetActiveLog(), group))
            continue;
        const CtqComPtr<CvxwLoggedDataGroup> last =
            manager ? manager->GetLastLoggedDataGroup() : CtqComPtr<CvxwLoggedDataGroup>();
        area->SetActiveLog(last ? static_cast<IvxwOfflineDataGroup*>(last.get()) : nullptr, nullptr);
    }
}

void CvxwWorkAreaManager::Clear()
{
    std::vector<CtqComPtr<CTQComObject<CvxwWorkArea>>> areas;
    {
        CtqSingleLock lock(m_Lock);
        areas.swap(m_WorkAreas);
        m_ActiveWorkArea = nullptr;
        m_TargetWorkArea = nullptr;
    }
    // Emptied without the manager's lock: blocks end here and tell their data.
    for (const auto& area : areas)
        area->Cleanup();
}

HRESULT CvxwWorkAreaManager::RefreshTools()
{
    std::vector<CtqComPtr<CTQComObject<CvxwWorkArea>>> areas;
    {
        CtqSingleLock lock(m_Lock);
        areas = m_WorkAreas;
    }
    HRESULT result = S_OK;
    for (const auto& area : areas)
        if (CvxwToolManager* tools = area->GetToolManager())
            result = tools->RefreshTools();
    return result;
}

void CvxwWorkAreaManager::EndRuns()
{
    std::vector<CtqComPtr<CTQComObject<CvxwWorkArea>>> areas;
    {
        CtqSingleLock lock(m_Lock);
        areas = m_WorkAreas;
    }
    for (const auto& area : areas)
        if (CvxwExecutionEngine* engine = area->GetExecutionEngine())
            engine->EndRun();
}

void CvxwWorkAreaManager::Init(CvxwTask* task)
{
    m_Task = task;
    if (GetWorkAreaCount() == 0)
        AddWorkArea(tq::wstring(), tq::wstring(), false);
}

void CvxwWorkAreaManager::Cleanup(bool, bool final)
{
    Clear();
    // A reset keeps the task's listeners; the task's end lets them go.
    if (final)
        m_ListenerHub.Clear();
}

void CvxwWorkAreaManager::AddListener(IUnknown* listener, bool taskLevel)
{
    if (taskLevel) {
        m_ListenerHub.AddListener(listener);
        return;
    }
    if (const auto area = GetActiveWorkArea())
        area->m_ListenerHub.AddListener(listener);
}

void CvxwWorkAreaManager::RemoveListener(IUnknown* listener)
{
    m_ListenerHub.RemoveListener(listener);
    std::vector<CtqComPtr<CTQComObject<CvxwWorkArea>>> areas;
    {
        CtqSingleLock lock(m_Lock);
        areas = m_WorkAreas;
    }
    for (const auto& area : areas)
        area->m_ListenerHub.RemoveListener(listener);
}

CtqComPtr<CTQComObject<CvxwWorkArea>> CvxwWorkAreaManager::GetActiveWorkArea()
{
    CtqSingleLock lock(m_Lock);
    return CtqComPtr<CTQComObject<CvxwWorkArea>>(static_cast<CTQComObject<CvxwWorkArea>*>(m_ActiveWorkArea));
}

HRESULT CvxwWorkAreaManager::SetActiveWorkArea(CvxwWorkArea* workArea)
{
    if (!workArea)
        return E_FAIL;
    CtqSingleLock lock(m_Lock);
    // The run of the active work area keeps it active: its views and hints name that work area.
    if (m_ActiveWorkArea) {
        CvxwExecutionEngine* engine = m_ActiveWorkArea->GetExecutionEngine();
        if (engine && engine->IsCurrentlyExecuting(false))
            return vxwTaskDetail::kLockNotObtained;
    }
    for (const auto& area : m_WorkAreas)
        if (area.get() == workArea) {
            m_ActiveWorkArea = workArea;
            return S_OK;
        }
    return E_INVALIDARG;
}

void CvxwWorkAreaManager::ActivateWorkAreaByIndex(uint32_t index)
{
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    {
        CtqSingleLock lock(m_Lock);
        if (index < m_WorkAreas.size())
            area = m_WorkAreas[index];
    }
    if (!area)
        return;
    // The activation may wait on the task and tell the host: never under m_Lock.
    if (SetActiveWorkArea(area.get()) == vxwTaskDetail::kLockNotObtained && m_Task)
        vxwDisplayMessage(m_Task->GetTaskInterface(), kTextCannotChangeWhileBusy, kStyleStop);
}

CvxwEBlock* CvxwWorkAreaManager::GetActiveBlock()
{
    CtqSingleLock lock(m_Lock);
    return m_ActiveWorkArea ? m_ActiveWorkArea->m_ActiveBlock : nullptr;
}

size_t CvxwWorkAreaManager::GetWorkAreaCount()
{
    CtqSingleLock lock(m_Lock);
    return m_WorkAreas.size();
}

CtqComPtr<CTQComObject<CvxwWorkArea>> CvxwWorkAreaManager::GetWorkArea(size_t index)
{
    CtqSingleLock lock(m_Lock);
    return index < m_WorkAreas.size() ? m_WorkAreas[index] : CtqComPtr<CTQComObject<CvxwWorkArea>>();
}

CtqComPtr<IUnknown> CvxwWorkAreaManager::FindData(REFGUID id)
{
    std::vector<CtqComPtr<CTQComObject<CvxwWorkArea>>> order;
    {
        CtqSingleLock lock(m_Lock);
        if (m_ActiveWorkArea)
            order.emplace_back(static_cast<CTQComObject<CvxwWorkArea>*>(m_ActiveWorkArea));
        for (const auto& area : m_WorkAreas)
            if (area.get() != m_ActiveWorkArea)
                order.push_back(area);
    }
    for (const auto& area : order) {
        if (!area->m_SymbolTable)
            continue;
        if (auto* data = area->m_SymbolTable->FindDataById(id))
            return CtqComPtr<IUnknown>(data->GetElementIdentity());
    }
    return CtqComPtr<IUnknown>();
}

CtqComPtr<CTQComObject<CvxwWorkArea>> CvxwWorkAreaManager::GetTargetWorkArea()
{
    CtqSingleLock lock(m_Lock);
    return m_TargetWorkArea;
}

void CvxwWorkAreaManager::SetTargetWorkArea(CvxwWorkArea* workArea)
{
    CtqComPtr<CTQComObject<CvxwWorkArea>> previous;
    CtqSingleLock lock(m_Lock);
    previous = std::move(m_TargetWorkArea);
    if (workArea)
        for (const auto& area : m_WorkAreas)
            if (area.get() == workArea)
                m_TargetWorkArea = area;
    lock.Unlock();
}

void CvxwWorkAreaManager::ForEachWorkAreaRun(CvxwUpdateHint* hint)
{
    if (!hint)
        return;
    std::vector<CtqComPtr<CTQComObject<CvxwWorkArea>>> areas;
    {
        CtqSingleLock lock(m_Lock);
        if (hint->m_ForAllWorkAreas)
            areas = m_WorkAreas;
        else if (m_ActiveWorkArea)
            areas.emplace_back(static_cast<CTQComObject<CvxwWorkArea>*>(m_ActiveWorkArea));
    }
    if (!hint->m_ForAllWorkAreas && !areas.empty() && areas.front()->IsSuppressingHints() == S_OK)
        return;
    m_ListenerHub.NotifyListeners(hint);
    for (const auto& area : areas)
        area->m_ListenerHub.NotifyListeners(hint);
}

void CvxwWorkAreaManager::ReadUILayout(CvxwTask* task, bool withLayout)
{
    if (!task)
        task = m_Task;
    if (!task)
        return;
    try {
        const auto area = GetActiveWorkArea();
        if (!area)
            return;
        CtqComPtr<ItqStream> layout;
        if (area->RestoreUILayout(&layout, false) != S_OK || !layout)
            return;
        CvxwInStream in(layout, nullptr, 1);
        if (const CtqComPtr<IvxUIManagerState> manager = CvxwWorkArea::UIManagerOf(task)) {
            CtqComPtr<ItqStream> part;
            part.Attach(in.OpenSubStream(u"vxwUIManager"));
            if (part)
                manager->LoadState(part, 1);
        }
        if (!withLayout)
            return;
        CtqComPtr<IvxwViewToolbarSite> site;
        if (FAILED(task->QueryServerSite(tq::uuidof<IvxwViewToolbarSite>(), reinterpret_cast<void**>(&site))) || !site)
            return;
        CtqComPtr<ItqStream> part;
        part.Attach(in.OpenSubStream(u"vxwUILayout"));
        if (part)
            site->LoadUILayout(part);
    } catch (...) {
        // A damaged layout leaves the frame as it is.
    }
}
