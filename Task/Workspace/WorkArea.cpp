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
#include <Task/Model/ViewToolbarSite.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/tqUtilities.h>
#include <tqstream/tqstreamobj.h>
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

// ---------------------------------------------------------------------------------------------
// The page's place among the task's pages

HRESULT CvxwWorkArea::IsActive()
{
    CvxwWorkAreaManager* areas = m_Task ? m_Task->GetWorkAreaManager() : nullptr;
    if (!areas)
        return S_FALSE;
    const CvxwWorkArea* active = areas->GetActiveWorkArea().get();
    return active == this ? S_OK : S_FALSE;
}

HRESULT CvxwWorkArea::IsPrimary()
{
    CvxwWorkAreaManager* areas = m_Task ? m_Task->GetWorkAreaManager() : nullptr;
    if (!areas)
        return S_FALSE;
    const auto primary = areas->GetPrimaryWorkArea();
    return !primary || static_cast<const CvxwWorkArea*>(primary.get()) == this ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// The kept window layout

namespace {

// The user-interface settings category and the primary page's layout setting in it.
constexpr GUID kUISettingsCategory = tq::MakeGuid("47C113E0-7FF0-4EE6-8E9B-9F6FDA3C5D8A");
constexpr const char16_t* kPrimaryLayoutSetting = u"PrimaryWorkarea-UILayout";
// The flags word of a layout stream written from the living frame.
constexpr DWORD kLayoutWriteFlags = 0x2;

CtqComPtr<IvxwViewToolbarSite> FrameSite(CvxwTask* task)
{
    CtqComPtr<IvxwViewToolbarSite> site;
    if (task && FAILED(task->QueryServerSite(tq::uuidof<IvxwViewToolbarSite>(), reinterpret_cast<void**>(&site))))
        site = nullptr;
    return site;
}

CtqComPtr<ItqStream> NewMemoryStream()
{
    CtqComPtr<ItqStream> stream;
    stream.Attach(static_cast<ItqStream*>(tqCreateMemoryStream(false)));
    return stream;
}

// A rewound copy of the source (its data and sub-streams) in a new memory stream; null when it
// cannot be made.
CtqComPtr<ItqStream> CopyOf(ItqStream* source)
{
    try {
        CtqComPtr<ItqStream> copy = NewMemoryStream();
        CtqStreamBase::RewindAll(source);
        if (!copy || FAILED(CtqStreamBase::CopyTo(source, copy)))
            return CtqComPtr<ItqStream>();
        CtqStreamBase::RewindAll(copy);
        return copy;
    } catch (...) {
        return CtqComPtr<ItqStream>();
    }
}

}  // namespace

CtqComPtr<ItqStream> CvxwWorkArea::GetUILayout()
{
    CtqSingleLock lock(m_UILayoutLock);
    return m_UILayout;
}

void CvxwWorkArea::SetUILayout(ItqStream* layout)
{
    CtqComPtr<ItqStream> previous;
    CtqSingleLock lock(m_UILayoutLock);
    previous = std::move(m_UILayout);
    m_UILayout = layout;
    lock.Unlock();
}

tq::wstring CvxwWorkArea::GetUILayoutFile()
{
    CtqSingleLock lock(m_UILayoutLock);
    return m_UILayoutFile;
}

HRESULT CvxwWorkArea::CopyUILayoutTo(ItqStream* target)
{
    if (!target)
        return E_POINTER;
    const CtqComPtr<ItqStream> kept = GetUILayout();
    if (!kept)
        return S_FALSE;
    CtqSingleLock turn(m_UILayoutCopyLock);
    try {
        CtqStreamBase::RewindAll(kept);
        return CtqStreamBase::CopyTo(kept, target);
    } catch (...) {
        return E_FAIL;
    }
}

CtqComPtr<ItqStream> CvxwWorkArea::CopyUILayout()
{
    const CtqComPtr<ItqStream> kept = GetUILayout();
    if (!kept)
        return CtqComPtr<ItqStream>();
    CtqSingleLock turn(m_UILayoutCopyLock);
    return CopyOf(kept);
}

void CvxwWorkArea::WriteUILayout(CvxwOutStream& stream)
{
    // The host UI manager's part ("vxwUIManager") is written only inside a task save, which
    // writes it with the page's own stream; the commands meet the frame's part alone.
    const CtqComPtr<IvxwViewToolbarSite> site = FrameSite(m_Task);
    if (!site)
        return;
    CtqComPtr<ItqStream> part;
    part.Attach(stream.CreateSubStream(u"vxwUILayout"));
    if (part)
        site->SaveUILayout(part);
}

void CvxwWorkArea::CaptureUILayout()
{
    if (!FrameSite(m_Task))
        return;
    CtqComPtr<ItqStream> captured = NewMemoryStream();
    try {
        CvxwOutStream out(captured, nullptr, kLayoutWriteFlags);
        WriteUILayout(out);
    } catch (...) {
        // A layout that could not be written whole is not kept; the one before stays.
        return;
    }
    SetUILayout(captured);
}

HRESULT CvxwWorkArea::RestoreUILayout(ItqStream** layout, bool force)
{
    if (!layout)
        return E_POINTER;
    if (!GetUILayout() && m_Task && (force || !m_Task->m_Loaded.load())) {
        if (const CtqComPtr<CvxwEStyle> style = m_Task->GetActiveStyle()) {
            BSTR file = nullptr;
            if (SUCCEEDED(style->GetDefaultUILayoutFile(&file)) && file && *file)
                LoadUILayoutFromFile(tq::wstring(file, SysStringLen(file)), true);
            SysFreeString(file);
        }
    }
    // A copy: the caller reads it at leisure while the kept one may be copied or replaced.
    CtqComPtr<ItqStream> copy = CopyUILayout();
    if (!copy)
        return S_FALSE;
    *layout = copy.Detach();
    return S_OK;
}

HRESULT CvxwWorkArea::LoadUILayoutFromFile(const tq::wstring& path, bool keepPath)
{
    CtqComPtr<ItqStream> loaded;
    try {
        CtqComPtr<ItqStream> file;
        file.Attach(static_cast<ItqStream*>(tqCreateFileStream(path, false, true, false, false)));
        if (!file)
            return E_FAIL;
        loaded = CopyOf(file);
    } catch (...) {
        return E_FAIL;
    }
    if (!loaded)
        return E_FAIL;
    {
        CtqComPtr<ItqStream> previous;
        CtqSingleLock lock(m_UILayoutLock);
        previous = std::move(m_UILayout);
        m_UILayout = loaded;
        if (keepPath)
            m_UILayoutFile = path;
        lock.Unlock();
    }
    if (!keepPath && m_Task && m_Task->GetWorkAreaManager())
        m_Task->GetWorkAreaManager()->ReadUILayout(m_Task, true);
    return S_OK;
}

HRESULT CvxwWorkArea::PrimaryUILayoutSetting(CvxwPluginManager* manager, const GUID* applicationID, bool store)
{
    if (!manager)
        manager = CvxwPluginManager::GetManager(false);
    GUID application = applicationID ? *applicationID : GUID_NULL;
    if (IsEqualGUID(application, GUID_NULL) && m_Task)
        m_Task->GetTaskTypeID(&application);
    if (!manager)
        return E_FAIL;
    if (IsPrimary() != S_OK)
        return S_FALSE;
    const CtqBstrHolder name(kPrimaryLayoutSetting);
    if (store) {
        // A copy of its own: the setting outlives the page, and the page replaces its layout.
        const CtqComPtr<ItqStream> copy = CopyUILayout();
        if (!copy)
            return S_FALSE;
        return manager->SetPreferenceObject(&application, &kUISettingsCategory, name.m_str, copy.get(), 0);
    }
    ItqStream* stored = nullptr;
    const HRESULT hr = manager->GetPreferenceObject(&application, &kUISettingsCategory, name.m_str, &stored);
    CtqComPtr<ItqStream> held;
    held.Attach(stored);
    if (hr != S_OK || !held)
        return S_FALSE;
    // The stored stream stays the setting's: the page keeps a copy.
    const CtqComPtr<ItqStream> copy = CopyOf(held);
    if (!copy)
        return E_FAIL;
    SetUILayout(copy);
    return S_OK;
}
