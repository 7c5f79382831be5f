#include <Task/Workspace/WorkArea.h>

#include <objbase.h>
#include <utility>
#include <tq/hresult.h>

#include <Task/Core/ValidUnknowns.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBase.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Model/Task.h>
#include <Task/Styles/TaskItemLookup.h>
#include <Task/Styles/ToolManager.h>
#include <Utility/vxwDiagnostics.h>

CvxwWorkArea::~CvxwWorkArea()
{
    // Its tools go first: they may still ask for the page.
    delete std::exchange(m_ToolManager, nullptr);
    m_ActiveLog = nullptr;
    if (m_BlockList) {
        m_BlockList->Clear();
        delete m_BlockList;
        m_BlockList = nullptr;
    }
    delete m_SymbolTable;
    m_SymbolTable = nullptr;
    // Its destruction shuts every item down and releases it.
    if (CTQComObject<CvxwSessionManager>* sessions = std::exchange(m_SessionManager, nullptr)) {
        // An undo step may keep the manager past the page: it no longer names the page.
        sessions->RemoveAllItems(true, true);
        sessions->SetWorkArea(nullptr);
        static_cast<IvxwSessionManager*>(sessions)->Release();
    }
    // The engine first: its destructor ends a run still in progress, which reads the clusters.
    delete m_ExecutionEngine;
    m_ExecutionEngine = nullptr;
    DestroyExecutionClusters();
}

void CvxwWorkArea::DestroyExecutionClusters()
{
    std::vector<CvxwExecutionCluster*> clusters;
    clusters.swap(m_ExecutionClusters);
    for (CvxwExecutionCluster* cluster : clusters)
        delete cluster;
}

HRESULT CvxwWorkArea::Init(CvxwTask* task, const tq::wstring& name, const tq::wstring& description,
                           bool processesLoggedData)
{
    m_ProcessesLoggedData = processesLoggedData;
    CoCreateGuid(&m_ID);
    if (!m_BlockList)
        m_BlockList = new CvxwBlockList(task, this);
    m_Task = task;
    {
        CtqSingleLock lock(m_Lock);
        m_Name = name;
        m_Description = description;
    }
    if (!m_SymbolTable)
        m_SymbolTable = new CvxwSymbolTable(task, true);
    if (!m_ExecutionEngine)
        m_ExecutionEngine = new CvxwExecutionEngine(this);
    if (!m_SessionManager) {
        CTQComObject<CvxwSessionManager>* sessions = nullptr;
        const HRESULT hr = CTQComObject<CvxwSessionManager>::CreateInstance(&sessions);
        if (FAILED(hr) || !sessions)
            tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
        static_cast<IvxwSessionManager*>(sessions)->AddRef();
        sessions->SetTask(task);
        sessions->SetWorkArea(this);
        m_SessionManager = sessions;
    }
    if (!m_ToolManager)
        m_ToolManager = new CvxwToolManager(task, this);
    // The page's loops tell the tools through the task's manager, which reaches the active page's.
    if (task)
        SetLoopCompleteListener(task->GetToolManager().CreateLoopCompleteListener().get());
    // The task reaches its tools and session items through the look-up the first page installs.
    if (task && !task->GetItemLookup())
        task->SetItemLookup(vxwCreateTaskItemLookup(task).get());
    if (!m_Registered) {
        vxwAddValidUnknown(GetUnknown());
        m_Registered = true;
    }
    return S_OK;
}

void CvxwWorkArea::Cleanup()
{
    m_ActiveLog = nullptr;
    m_ActiveBlock = nullptr;
    SetLoopCompleteListener(nullptr);
    m_ListenerHub.Clear();
    if (m_SessionManager)
        m_SessionManager->RemoveAllItems(true, true);
    if (m_ToolManager)
        m_ToolManager->RemoveAllTools();
    if (m_SymbolTable)
        m_SymbolTable->Clear();
    if (m_BlockList)
        m_BlockList->Clear();
    DestroyExecutionClusters();
    // The engine keeps blocks past their commands; they go with the page's content.
    if (m_ExecutionEngine && !m_ExecutionEngine->IsCurrentlyExecuting(false))
        m_ExecutionEngine->ReleaseBlocks();
}

ULONG CvxwWorkArea::InternalRelease() noexcept
{
    return vxwElementFinalRelease(&m_lRefs, GetUnknown(), &m_Registered, &m_CleanedUp, nullptr, nullptr);
}

CvxwEBlock* CvxwWorkArea::GetActiveBlock()
{
    if (m_Task) {
        uint32_t self = 0;
        vxwGetCurrentThreadID(&self);
        uint32_t owner = 0;
        {
            CtqSingleLock guard(m_Task->m_LockGuard);
            owner = m_Task->m_CurrentCommandThread;
        }
        VXW_ASSERT_EXPR(u"m_Task->IsLocked()", owner == self, u"Task not locked");
    }
    return m_ActiveBlock;
}

tq::wstring CvxwWorkArea::GetName()
{
    CtqSingleLock lock(m_Lock);
    return m_Name;
}

CtqComPtr<IvxwOfflineDataGroup> CvxwWorkArea::GetActiveLog()
{
    CtqSingleLock lock(m_Lock);
    return m_ActiveLog;
}

void CvxwWorkArea::SetActiveLog(IvxwOfflineDataGroup* group, CvxwUpdateHint* hint)
{
    const CtqComPtr<CvxwOfflineDataGroup> next = CvxwOfflineDataGroup::FromUnknown(group);
    if (group) {
        CvxwOfflineDataManager* manager = m_Task ? m_Task->GetOfflineDataManager() : nullptr;
        if (!next || !manager || !manager->ContainsOfflineGroup(next.get()))
            return;
    }
    CtqComPtr<IvxwOfflineDataGroup> old;
    {
        CtqSingleLock lock(m_Lock);
        if (tqIsSameComObject(m_ActiveLog, group))
            return;
        old = m_ActiveLog;
        m_ActiveLog = group;
    }
    CtqComPtr<CTQComObject<CvxwUpdateHint>> made;
    if (!hint) {
        made = vxwCreateUpdateHint();
        hint = made.get();
    }
    hint->SetActiveLogChange(old, group);
    if (const CtqComPtr<CvxwOfflineDataGroup> previous = CvxwOfflineDataGroup::FromUnknown(old))
        previous->NotifyDataRemoved(hint, true);
    if (next)
        next->NotifyDataAdded(hint, true);
    if (made && m_Task)
        m_Task->SendUpdateHint(made.get());
}

uint64_t CvxwWorkArea::GetClusterValue(uint32_t cluster)
{
    // The number of the cluster's members; read under the task lock, as the clusters are.
    return cluster < m_ExecutionClusters.size() ? m_ExecutionClusters[cluster]->m_Blocks.size() : 0;
}

uint32_t CvxwWorkArea::GetClusterCount()
{
    return static_cast<uint32_t>(m_ExecutionClusters.size());
}

void CvxwWorkArea::SetLoopCompleteListener(IvxwLoopCompleteListener* listener)
{
    CtqSingleLock lock(m_Lock);
    m_LoopCompleteListener = listener;
}

void CvxwWorkArea::NotifyLoopComplete(uint32_t clusterID)
{
    CtqComPtr<IvxwLoopCompleteListener> listener;
    {
        CtqSingleLock lock(m_Lock);
        listener = m_LoopCompleteListener;
    }
    // Called without the page's lock: the listener reaches its tools, which may ask the page.
    if (listener)
        listener->NotifyLoopComplete(clusterID);
}

void CvxwWorkArea::CollectData(std::vector<CtqComPtr<CvxwEData>>& results)
{
    CvxwBlockList::Blocks blocks;
    if (m_BlockList) {
        CtqSingleLock lock(*m_BlockList);
        blocks = m_BlockList->m_Blocks;
    }
    for (const auto& block : blocks)
        if (block)
            for (const auto& output : block->CopyOutputs())
                results.push_back(output);
}
