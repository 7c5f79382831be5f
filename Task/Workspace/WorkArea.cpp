/*
 * Builds, empties and destroys one page of a task, answers the page's COM interface and records
 * its property changes for undo. Init makes the parts and ends with the engine; Reinitialize and
 * Cleanup refill or empty them in place, and the destructor takes them down. The texts, the
 * logged-data flag and the active log are shared between threads and guarded by m_Lock, and hints
 * and the loop listener are called once it has been left. A log asked for through SetActiveLog
 * reaches ChangeActiveLog at once on the active page, or waits as the pending log until
 * ApplyPendingLogChange runs at activation. Clusters and the active block have no lock here and
 * rely on the caller holding the task lock.
 */
#include <Task/Workspace/WorkArea.h>

#include <objbase.h>
#include <algorithm>
#include <utility>
#include <tq/hresult.h>

#include <Task/Core/ValidUnknowns.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/EnumData.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBase.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Model/ViewToolbarSite.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/tqUtilities.h>
#include <tqstream/tqstreamobj.h>
#include <Task/Styles/TaskItemLookup.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/ToolManager.h>
#include <tqundo/tqaction.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// The page's session manager with the page's one reference, bound to the task and the page; a
// failed creation throws its code.
CTQComObject<CvxwSessionManager>* NewSessionManager(CvxwTask* task, CvxwWorkArea* area)
{
    // CreateInstance hands the object over without a counted reference, so the AddRef below makes
    // the one that the page's destructor gives back through the same interface.
    CTQComObject<CvxwSessionManager>* sessions = nullptr;
    const HRESULT hr = CTQComObject<CvxwSessionManager>::CreateInstance(&sessions);
    // A success code with a null object counts as out of memory, so ThrowHr is never given a
    // success code.
    if (FAILED(hr) || !sessions)
        tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
    static_cast<IvxwSessionManager*>(sessions)->AddRef();
    sessions->SetTask(task);
    sessions->SetWorkArea(area);
    return sessions;
}

}  // namespace

// Tool manager, block list, symbol table and engine are deleted outright; the session manager is
// counted, so the page gives back its one reference and the object may live on. The tool manager's
// member is set to null before the delete runs, so a tool that asks the page for it while being
// destroyed gets null and not a half-destroyed object.
CvxwWorkArea::~CvxwWorkArea()
{
    // Reported, then freed below with the engine gone.
    VXW_ASSERT_EXPR(u"m_ExecutionClusters.size() == 0", m_ExecutionClusters.empty(),
                    u"Not all execution clusters were cleaned up.");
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
    // The records are swapped out before the first delete, so the member is already empty while
    // the clusters' destructors run and no deleted pointer can be reached through it. A second
    // call finds an empty list and does nothing.
    std::vector<CvxwExecutionCluster*> clusters;
    clusters.swap(m_ExecutionClusters);
    for (CvxwExecutionCluster* cluster : clusters)
        delete cluster;
}

// Each part is made when it is missing, so a repeated call keeps the parts it finds but gives the
// page a new id, new texts and a new logged-data flag. A session manager that cannot be created
// leaves by an exception; the return value is S_OK on the way that ends normally.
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
    if (!m_SessionManager)
        m_SessionManager = NewSessionManager(task, this);
    if (!m_ToolManager)
        m_ToolManager = new CvxwToolManager(task, this);
    InitViewSettings();
    // The page's loops tell the tools through the task's manager, which reaches the active page's.
    if (task)
        SetLoopCompleteListener(task->GetToolManager().CreateLoopCompleteListener().get());
    // The task reaches its tools and session items through the look-up the first page installs.
    if (task && !task->GetItemLookup())
        task->SetItemLookup(vxwCreateTaskItemLookup(task).get());
    // The flag keeps the registry entry single over repeated calls; InternalRelease passes the
    // same flag on when the page goes.
    if (!m_Registered) {
        vxwAddValidUnknown(GetUnknown());
        m_Registered = true;
    }
    // Last: the engine reads the task's style and the page's settings as they now are.
    if (!m_ExecutionEngine)
        m_ExecutionEngine = new CvxwExecutionEngine(this);
    return S_OK;
}

// Refills the page without giving it a new identity: the id stays, and so do the blocks and
// session items it already has. The old log is dropped before a new one is chosen, so the choice
// starts from a page without an active log.
void CvxwWorkArea::Reinitialize(const tq::wstring& name, const tq::wstring& description)
{
    // The reference is moved out under the lock and let go after it. If it is the last one, the
    // log's destruction then runs outside m_Lock and cannot meet another lock while holding it.
    CtqComPtr<IvxwOfflineDataGroup> released;
    {
        CtqSingleLock lock(m_Lock);
        released = std::move(m_ActiveLog);
    }
    released = nullptr;
    // With a null hint, ChangeActiveLog makes and sends its own. On a page that is not the active
    // one, SetActiveLog merely keeps the log pending, so the page stays without an active log
    // until it is activated.
    if (m_ProcessesLoggedData && m_Task)
        if (CvxwOfflineDataManager* manager = m_Task->GetOfflineDataManager())
            if (const auto first = manager->GetFirstLoggedDataGroup())
                SetActiveLog(static_cast<IvxwOfflineDataGroup*>(first.get()), nullptr);
    DestroyExecutionClusters();
    if (!m_BlockList)
        m_BlockList = new CvxwBlockList(m_Task, this);
    if (!m_SymbolTable)
        m_SymbolTable = new CvxwSymbolTable(m_Task, true);
    if (!m_SessionManager)
        m_SessionManager = NewSessionManager(m_Task, this);
    if (!m_ToolManager)
        m_ToolManager = new CvxwToolManager(m_Task, this);
    // No null test is needed: the manager was made just above if it was missing.
    m_ToolManager->RemoveAllTools();
    {
        CtqSingleLock lock(m_Lock);
        m_NameCustomised = false;
        // An empty text means that none was given and leaves the present one in place.
        if (!name.empty())
            m_Name = name;
        if (!description.empty())
            m_Description = description;
    }
    InitViewSettings();
}

// The parts are emptied but not deleted, so the page can be filled again. Each is tested first,
// because a page on which Init has not run has none of them.
void CvxwWorkArea::Cleanup(uint32_t /*arg*/, bool clearListeners)
{
    CtqComPtr<IvxwOfflineDataGroup> released;
    {
        CtqSingleLock lock(m_Lock);
        released = std::move(m_ActiveLog);
    }
    released = nullptr;
    m_ActiveBlock = nullptr;
    // The listeners go before the parts are emptied, so the hub's listeners are no longer told of
    // what the removals below bring about.
    if (clearListeners) {
        SetLoopCompleteListener(nullptr);
        m_ListenerHub.Clear();
    }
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
    // The count and both flags go by address so that the shared release can change them. The page
    // may no longer exist when the call returns, so its result is passed straight on and no member
    // may be read after it.
    return vxwElementFinalRelease(&m_lRefs, GetUnknown(), &m_Registered, &m_CleanedUp, nullptr, nullptr);
}

// The caller must hold the task lock for as long as it uses the pointer, which carries no
// reference. The check compares the calling thread with the thread recorded as holding the task; a
// mismatch is reported, and the block is returned all the same.
CvxwEBlock* CvxwWorkArea::GetActiveBlock()
{
    if (m_Task) {
        uint32_t self = 0;
        vxwGetCurrentThreadID(&self);
        uint32_t owner = 0;
        {
            // The guard covers just the read of the owner and is left before the assertion, so a
            // report is not made while other threads wait for it.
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
    // The returned copy is built before the lock's destructor runs, so a SetName on another thread
    // cannot change the text halfway through the copy.
    return m_Name;
}

CtqComPtr<IvxwOfflineDataGroup> CvxwWorkArea::GetActiveLog()
{
    CtqSingleLock lock(m_Lock);
    // The reference is counted while the lock is still held; a log replaced by another thread
    // right after this stays alive for the caller.
    return m_ActiveLog;
}

void CvxwWorkArea::SetActiveLog(IvxwOfflineDataGroup* group, CvxwUpdateHint* hint)
{
    // A page the user does not see keeps the change until it is activated (ApplyPendingLogChange).
    if (m_Task && m_Task->GetActiveWorkAreaObject() != this) {
        // Declared before the lock and so destroyed after it: a log that was already pending is
        // released once m_Lock has been left.
        CtqComPtr<IvxwOfflineDataGroup> replaced;
        CtqSingleLock lock(m_Lock);
        // The flag is kept apart from the pointer because null is a valid request. If log A is
        // asked for and then null, the second call replaces A, the flag stays set, and activation
        // leaves the page with no active log.
        m_LogChangePending = true;
        replaced = std::exchange(m_PendingLog, CtqComPtr<IvxwOfflineDataGroup>(group));
        return;
    }
    ChangeActiveLog(group, hint);
}

void CvxwWorkArea::ApplyPendingLogChange(CvxwUpdateHint* hint)
{
    CtqComPtr<IvxwOfflineDataGroup> pending;
    {
        // Flag and log are taken in one hold. A request that another thread makes after this sets
        // both again and waits for the next activation instead of being lost.
        CtqSingleLock lock(m_Lock);
        if (!m_LogChangePending)
            return;
        m_LogChangePending = false;
        pending = std::move(m_PendingLog);
    }
    // Not through SetActiveLog: the manager may call this before it names the page active.
    ChangeActiveLog(pending.get(), hint);
}

// Decides under the lock whether the log really changes, and announces and rebinds after it. A
// hint passed in is filled for the caller to send; one made here is sent here.
void CvxwWorkArea::ChangeActiveLog(IvxwOfflineDataGroup* group, CvxwUpdateHint* hint)
{
    // Null comes back for a null group, and then the manager is not asked and held stays false.
    const CtqComPtr<CvxwOfflineDataGroup> next = CvxwOfflineDataGroup::FromUnknown(group);
    // Asked before the page's lock is taken: the offline data manager's lock is not nested in it.
    bool held = false;
    if (next)
        if (CvxwOfflineDataManager* manager = m_Task ? m_Task->GetOfflineDataManager() : nullptr)
            held = manager->ContainsOfflineGroup(next.get());
    // The old log is read and the new one stored in one hold: a log the run thread makes active
    // in between would otherwise be announced as removed and rebound from in place of this one.
    CtqComPtr<IvxwOfflineDataGroup> old;
    bool changed = false;
    {
        CtqSingleLock lock(m_Lock);
        old = m_ActiveLog;
        // A null group is a change exactly when a log was active. Any other group must be held by
        // the manager and differ from the old log by COM identity, so the same log reached through
        // another interface pointer counts as no change. With A active: null gives true, A gives
        // false, a held B gives true, and a B the manager does not hold gives false.
        changed = group ? held && !tqIsSameComObject(old, group) : old != nullptr;
        if (changed)
            m_ActiveLog = group;
    }
    if (changed) {
        CtqComPtr<CTQComObject<CvxwUpdateHint>> made;
        if (!hint) {
            made = vxwCreateUpdateHint();
            hint = made.get();
        }
        hint->SetActiveLogChange(old, group);
        // Without a new log there is nothing to rebind to, and the hint carries just the change
        // recorded above.
        if (next) {
            const CtqComPtr<CvxwOfflineDataGroup> previous = CvxwOfflineDataGroup::FromUnknown(old);
            if (previous)
                previous->NotifyDataRemoved(hint, true);
            // The additions follow the removals, and rebinding comes last, when both logs have
            // been announced and the old one is still referenced by the local pointer.
            next->NotifyDataAdded(hint, true);
            if (previous)
                RebindLogData(previous.get(), next.get());
        }
        if (made && m_Task)
            m_Task->SendUpdateHint(made.get());
    }
    // An idle page plays back from where its engine stands, in whichever log is now active.
    if (CvxwExecutionEngine* engine = m_ExecutionEngine; engine && !engine->IsCurrentlyExecuting(false)) {
        // This is reached even when the log stayed the same, so choosing the active log again
        // still re-arms an idle engine. A running engine keeps its position and reasons.
        engine->SetNextPlaybackPosition(engine->GetExecuteTime(), false);
        engine->AddExecuteReason(CvxwExecutionEngine::kReasonPlayback | CvxwExecutionEngine::kReasonFullRun |
                                 CvxwExecutionEngine::kReasonBlockChanged);
    }
}

// With three clusters, indices 0 to 2 are read and index 3 gives 0. An empty cluster gives 0 as
// well, so callers tell the two apart by GetClusterCount.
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
    // The counted copy keeps the listener alive through the call even if SetLoopCompleteListener
    // replaces it meanwhile.
    CtqComPtr<IvxwLoopCompleteListener> listener;
    {
        CtqSingleLock lock(m_Lock);
        listener = m_LoopCompleteListener;
    }
    // Called without the page's lock: the listener reaches its tools, which may ask the page.
    if (listener)
        listener->NotifyLoopComplete(clusterID);
}

// Appends to whatever the caller's list already holds. The block list is copied under its own lock
// and the outputs are gathered from the copy, so the list stays free while each block is asked.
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

STDMETHODIMP CvxwWorkArea::IsActive()
{
    CvxwWorkAreaManager* areas = m_Task ? m_Task->GetWorkAreaManager() : nullptr;
    if (!areas)
        return S_FALSE;
    // The pointer is compared and never followed, so no reference has to be held on the active
    // page.
    const CvxwWorkArea* active = areas->GetActiveWorkArea().get();
    return active == this ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwWorkArea::IsPrimary()
{
    CvxwWorkAreaManager* areas = m_Task ? m_Task->GetWorkAreaManager() : nullptr;
    if (!areas)
        return S_FALSE;
    const auto primary = areas->GetPrimaryWorkArea();
    // The choice applies to the whole or-expression: S_OK when there is no primary page yet, or
    // when this page is the primary one.
    return !primary || static_cast<const CvxwWorkArea*>(primary.get()) == this ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// The page's interface

namespace {

// The task's undo record of a property change of the page: made done (the change is made), then
// added to the task's current action stack.
template <class Info, class Value>
void RecordDone(CvxwTask* task, CvxwWorkArea* area, void (CvxwWorkArea::*member)(Info&), Value next, Value previous)
{
    // Without a current action stack the change stands but cannot be undone; callers have already
    // stored the value.
    CtqActionStack* stack = task ? task->GetCurrentActionStack() : nullptr;
    if (!stack)
        return;
    // The first record holds the value for doing the change again, the second the value for
    // undoing it. Either one reaches the page through the given member function, which stores it
    // without recording a further step.
    auto* action = new CtqGenericActionPtr<CvxwWorkArea, Info>(tq::wstring(), new Info{std::move(next)},
                                                              new Info{std::move(previous)}, area, member);
    action->SetDoneFlag(true);
    stack->AddAction(action);
}

HRESULT CopyText(const tq::wstring& text, BSTR* out)
{
    *out = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
    // An allocation that yields null is a failure for a text with characters, but not for an empty
    // one, since a null BSTR stands for the empty string in COM. The caller frees the string with
    // SysFreeString.
    return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

STDMETHODIMP CvxwWorkArea::GetTask(IUnknown** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    // The result of the query is not passed on: the method answers S_OK with or without an
    // interface, so callers must test the pointer.
    if (IvxwTask12* api = m_Task ? m_Task->GetTaskInterface() : nullptr)
        api->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::GetID(GUID* id)
{
    if (!id)
        return E_POINTER;
    *id = m_ID;
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::GetName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    return CopyText(GetName(), name);
}

STDMETHODIMP CvxwWorkArea::GetDescription(BSTR* description)
{
    if (!description)
        return E_POINTER;
    tq::wstring text;
    {
        CtqSingleLock lock(m_Lock);
        text = m_Description;
    }
    return CopyText(text, description);
}

STDMETHODIMP CvxwWorkArea::SetName(LPCWSTR name)
{
    // A null name is taken as the empty text.
    const tq::wstring next = name ? tq::wstring(name) : tq::wstring();
    {
        CtqSingleLock lock(m_Lock);
        // Setting the text it already has leaves no undo step, does not mark the task modified and
        // sends no hint.
        if (m_Name == next)
            return S_OK;
        m_NameCustomised = true;
        tq::wstring previous = std::exchange(m_Name, next);
        if (m_Task)
            m_Task->SetModified();
        // Recorded in the same hold as the change, so that with two threads setting the name, the
        // undo steps stand in the order in which the names were stored.
        RecordDone<ActionSetNameInfo>(m_Task, this, &CvxwWorkArea::ActionSetName, next, std::move(previous));
    }
    // Sent after the lock is left, because a receiver that asks for the name needs that lock.
    SendWorkAreaHint();
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::SetDescription(LPCWSTR description)
{
    const tq::wstring next = description ? tq::wstring(description) : tq::wstring();
    {
        CtqSingleLock lock(m_Lock);
        if (m_Description == next)
            return S_OK;
        // One mark serves both texts: changing the description alone also ends the use of the
        // default name.
        m_NameCustomised = true;
        tq::wstring previous = std::exchange(m_Description, next);
        if (m_Task)
            m_Task->SetModified();
        RecordDone<ActionSetDescriptionInfo>(m_Task, this, &CvxwWorkArea::ActionSetDescription, next,
                                             std::move(previous));
    }
    SendWorkAreaHint();
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::SetProcessesLoggedData(LONG flag)
{
    // The active log's own hint is made here and sent after the lock is left, before the page's.
    // The log is chosen outside the page lock: the choice takes the offline data manager's lock,
    // which a log made on the run thread holds while it takes the page lock.
    CtqComPtr<CTQComObject<CvxwUpdateHint>> logHint;
    bool logChanged = false;
    {
        CtqSingleLock lock(m_Lock);
        // The raw argument against the stored 0 or 1: 5 on a set flag is a change.
        if (static_cast<LONG>(m_ProcessesLoggedData ? 1 : 0) == flag)
            return S_OK;
        const bool previous = m_ProcessesLoggedData;
        // Any non-zero value is stored as true. With 5 on a page already set, the value stays true
        // and both undo records hold 1, yet the step, the modified mark and the page's hint are
        // still made.
        m_ProcessesLoggedData = flag != 0;
        if (m_Task)
            m_Task->SetModified();
        RecordDone<ActionSetProcessesLoggedDataInfo>(m_Task, this, &CvxwWorkArea::ActionSetProcessesLoggedData,
                                                     static_cast<uint8_t>(m_ProcessesLoggedData ? 1 : 0),
                                                     static_cast<uint8_t>(previous ? 1 : 0));
        if (m_ExecutionEngine) {
            m_ExecutionEngine->NeedToExecute(nullptr, 0, 0);
            m_ExecutionEngine->AddExecuteReason(0x8);
        }
    }
    // Setting the flag to 0 makes this return false at once, so a log that is active stays active.
    logChanged = SelectFirstLoggedGroup(logHint);
    if (logChanged && m_Task)
        m_Task->SendUpdateHint(logHint.get());
    SendWorkAreaHint();
    return S_OK;
}

// An already active log is kept, and the manager is not asked. The hint is created just before it
// is needed and passed on to SetActiveLog, which therefore leaves the sending to the caller.
bool CvxwWorkArea::SelectFirstLoggedGroup(CtqComPtr<CTQComObject<CvxwUpdateHint>>& hint)
{
    {
        CtqSingleLock lock(m_Lock);
        if (!m_ProcessesLoggedData || m_ActiveLog || !m_Task)
            return false;
    }
    CvxwOfflineDataManager* manager = m_Task->GetOfflineDataManager();
    const auto first = manager ? manager->GetFirstLoggedDataGroup() : CtqComPtr<CvxwLoggedDataGroup>();
    if (!first)
        return false;
    if (!hint)
        hint = vxwCreateUpdateHint();
    SetActiveLog(static_cast<IvxwOfflineDataGroup*>(first.get()), hint.get());
    CtqSingleLock lock(m_Lock);
    // On a page that is not the active one the log was merely kept pending, so the active log is
    // still null, the answer is false and the caller sends no log hint.
    return m_ActiveLog != nullptr;
}

void CvxwWorkArea::ActionSetName(ActionSetNameInfo& info)
{
    {
        CtqSingleLock lock(m_Lock);
        m_Name = info.value;
    }
    SendWorkAreaHint();
}

void CvxwWorkArea::ActionSetDescription(ActionSetDescriptionInfo& info)
{
    {
        CtqSingleLock lock(m_Lock);
        m_Description = info.value;
    }
    SendWorkAreaHint();
}

void CvxwWorkArea::ActionSetProcessesLoggedData(ActionSetProcessesLoggedDataInfo& info)
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> logHint;
    bool logChanged = false;
    {
        CtqSingleLock lock(m_Lock);
        m_ProcessesLoggedData = info.value != 0;
    }
    // Undo and redo choose a log just as the original change does, but only when they turn the
    // flag on; turning it off leaves the active log as it is.
    logChanged = SelectFirstLoggedGroup(logHint);
    if (logChanged && m_Task)
        m_Task->SendUpdateHint(logHint.get());
    SendWorkAreaHint();
}

void CvxwWorkArea::SendWorkAreaHint()
{
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_Changed = true;
    hint->m_ForAllWorkAreas = true;
    hint->m_WorkArea = GetUnknown();
    if (m_Task)
        m_Task->SendUpdateHint(hint.get());
}

STDMETHODIMP CvxwWorkArea::GetProcessesLoggedData()
{
    CtqSingleLock lock(m_Lock);
    return m_ProcessesLoggedData ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwWorkArea::Activate()
{
    CvxwWorkAreaManager* areas = m_Task ? m_Task->GetWorkAreaManager() : nullptr;
    // E_FAIL stands for a page without a task or a task without a manager; otherwise the manager's
    // own result is returned.
    return areas ? areas->SetActiveWorkArea(this) : E_FAIL;
}

STDMETHODIMP CvxwWorkArea::SetActiveLog(IvxwOfflineDataGroup* log)
{
    // The public change stops a run first (Task/Workspace/WorkAreaRun.cpp).
    return SetActiveLogStoppingRun(log);
}

STDMETHODIMP CvxwWorkArea::GetActiveLog(IvxwOfflineDataGroup** log)
{
    if (!log)
        return E_POINTER;
    *log = nullptr;
    // The local reference keeps the log alive while it is queried, even if another thread changes
    // the active log. The caller gets a reference of its own from the query and must release it.
    const CtqComPtr<IvxwOfflineDataGroup> active = GetActiveLog();
    if (!active ||
        FAILED(active->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(log))) || !*log)
        return S_FALSE;
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::GetBlocks(const GUID* type, ULONGLONG /*reserved*/, IUnknown*** blocks, ULONG* count)
{
    if (!blocks || !count)
        return E_POINTER;
    *blocks = nullptr;
    *count = 0;
    // References, not a second block list: inserting into a list re-parents the blocks.
    std::vector<CtqComPtr<CvxwEBlock>> chosen;
    if (m_BlockList) {
        const bool all = !type || IsEqualGUID(*type, GUID_NULL);
        CtqSingleLock lock(*m_BlockList);
        for (const auto& block : m_BlockList->m_Blocks) {
            if (!block)
                continue;
            GUID blockType = GUID_NULL;
            // A block that cannot tell its type is left out when a type is asked for, but included
            // when all are wanted.
            if (all || (SUCCEEDED(block->GetTypeID(&blockType)) && IsEqualGUID(blockType, *type)))
                chosen.push_back(block);
        }
    }
    // There is no array to free in this case.
    if (chosen.empty())
        return S_OK;
    // The array goes to the caller, who releases each entry and frees the array with
    // CoTaskMemFree. The list's lock has been left by now; the references in the vector keep the
    // blocks alive for the queries below.
    auto** out = static_cast<IUnknown**>(CoTaskMemAlloc(sizeof(IUnknown*) * chosen.size()));
    if (!out)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < chosen.size(); ++i) {
        IvxwEBlock* item = nullptr;
        // A block that fails the query keeps its place as a null entry, so the count still matches
        // the array and callers must test each entry.
        if (FAILED(chosen[i]->GetUnknown()->QueryInterface(tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(&item))))
            item = nullptr;
        out[i] = item;
    }
    *blocks = out;
    *count = static_cast<ULONG>(chosen.size());
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::FindData(const vxwDataQueryInfo* query, IvxwEnumData** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    CTQComObject<CvxwEnumData>* made = nullptr;
    const HRESULT hr = CTQComObject<CvxwEnumData>::CreateInstance(&made);
    if (FAILED(hr) || !made)
        tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
    // This reference frees the enumerator if collecting throws; the AddRef below makes the
    // caller's own, which outlives this one.
    const CtqComPtr<CvxwEnumData> held(made);
    const vxwDataQueryInfo defaults;
    CollectData(held->m_DataList, query ? query : &defaults, true);
    *result = static_cast<IvxwEnumData*>(held.get());
    (*result)->AddRef();
    return S_OK;
}

void CvxwWorkArea::CollectData(std::vector<CtqComPtr<CvxwEData>>& results, const vxwDataQueryInfo* query,
                               bool filter)
{
    const vxwDataQueryInfo defaults;
    if (!query)
        query = &defaults;
    std::vector<CtqComPtr<CvxwEBlock>> blocks;
    // The work goes on with a snapshot, which can also be reversed without touching the order of
    // the page's own list.
    if (m_BlockList)
        blocks = m_BlockList->Snapshot();
    // Only the order of the blocks is turned round. Blocks A, B, C give the outputs of C, then B,
    // then A, and the active log's data still come after them.
    if (query->searchWorkAreaFirst)  // the reverse-order flag (offset 64)
        std::reverse(blocks.begin(), blocks.end());
    for (const auto& block : blocks)
        if (block)
            vxwAppendDataOfType(block->CopyOutputs(), results, query, false);
    if (query->field68) {  // the include-active-log flag (offset 68)
        if (const auto log = CvxwOfflineDataGroup::FromUnknown(GetActiveLog()))
            vxwAppendDataOfType(log->CopyDataList(), results, query, false);
    }
    // The filter is given the whole list, so entries the caller had in it before the call are
    // subject to it too.
    if (filter)
        vxwFilterDataList(results, query);
}

STDMETHODIMP CvxwWorkArea::GetEmptyList(ULONGLONG, ULONGLONG, IUnknown*** items, ULONG* count)
{
    if (!items || !count)
        return E_POINTER;
    *items = nullptr;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::FindTool(const GUID* instanceID, IUnknown** tool)
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    CvxwETool* found = nullptr;
    // A null identifier, or a page without tools, is answered as not found and not as an error.
    if (m_ToolManager && instanceID)
        m_ToolManager->FindTool(instanceID, &found);
    CtqComPtr<CvxwETool> held;
    // Attach takes over the reference that the look-up returned without adding one. It is dropped
    // on return, after the query has made the caller's own.
    held.Attach(found);
    if (!held ||
        FAILED(held->GetUnknown()->QueryInterface(tq::uuidof<IvxwETool>(), reinterpret_cast<void**>(tool))) || !*tool)
        return S_FALSE;
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::FindBlock(const GUID* id, IUnknown** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    // The pointer found is not released here: the reference the caller receives comes from the
    // query alone.
    CvxwEBlock* found = m_BlockList && id ? m_BlockList->FindBlockById(*id) : nullptr;
    if (!found ||
        FAILED(found->GetUnknown()->QueryInterface(tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(block))) || !*block)
        return S_FALSE;
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::SetViewInfo(const vxwWorkAreaViewInfo* info)
{
    if (!info)
        return E_POINTER;
    m_ViewInfo = *info;
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::GetViewInfo(vxwWorkAreaViewInfo* info)
{
    if (!info)
        return E_POINTER;
    *info = m_ViewInfo;
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::SetViewUpdateFlags(const ULONG* viewsOff, const ULONG* skipUntilPassEnd)
{
    // The argument says off while the stored mode says on, hence the inversion: 0 stores mode 1
    // and any other value stores mode 0. A page in mode 2 therefore goes to mode 1 when 0 is
    // passed; a null pointer leaves the mode alone.
    if (viewsOff)
        m_UpdateModeWhileRunning.store(*viewsOff == 0 ? 1 : 0, std::memory_order_relaxed);
    if (skipUntilPassEnd)
        m_SkipViewUpdates.store(*skipUntilPassEnd != 0, std::memory_order_relaxed);
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::GetViewUpdateFlags(ULONG* viewsOff, ULONG* skipUntilPassEnd)
{
    // Each value is loaded once, so the out values and the return code agree even if another
    // thread changes the flags during the call.
    const uint32_t updates = m_UpdateModeWhileRunning.load(std::memory_order_relaxed);
    const bool skip = m_SkipViewUpdates.load(std::memory_order_relaxed);
    if (viewsOff)
        *viewsOff = updates == 0 ? 1 : 0;
    if (skipUntilPassEnd)
        *skipUntilPassEnd = skip ? 1 : 0;
    // S_OK means that updates are held back, by the skip flag or by mode 0; S_FALSE means that
    // views are refreshed. Mode 1 without the flag gives S_FALSE, and mode 1 with it gives S_OK.
    return skip ? S_OK : updates != 0 ? S_FALSE : S_OK;
}

STDMETHODIMP CvxwWorkArea::HasActiveLogData()
{
    return ActiveLogHasData() ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwWorkArea::GetSessionManager(IUnknown** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    // A page without a session manager answers S_OK with a null pointer, so the return code alone
    // does not show that there is one.
    if (m_SessionManager &&
        FAILED(m_SessionManager->QueryInterface(tq::uuidof<IvxwSessionManager>(), reinterpret_cast<void**>(manager))))
        *manager = nullptr;
    return S_OK;
}

// A page without an engine reports 0, a rate that SetUIUpdateRate refuses.
STDMETHODIMP CvxwWorkArea::GetUIUpdateRate(ULONG* ms)
{
    if (!ms)
        return E_POINTER;
    *ms = m_ExecutionEngine ? m_ExecutionEngine->m_UIUpdateRate.load(std::memory_order_relaxed) : 0;
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::SetUIUpdateRate(ULONG ms)
{
    if (ms == 0)
        return E_INVALIDARG;
    // The rate lives in the engine, so without one the call succeeds and nothing is stored.
    if (m_ExecutionEngine)
        m_ExecutionEngine->m_UIUpdateRate.store(ms, std::memory_order_relaxed);
    return S_OK;
}

STDMETHODIMP CvxwWorkArea::LoadUILayout(LPCWSTR path)
{
    // A null path is passed on as an empty one. With false the file is not remembered and the
    // layout is applied at once.
    return LoadUILayoutFromFile(path ? tq::wstring(path) : tq::wstring(), false);
}

STDMETHODIMP CvxwWorkArea::HasCreationFlag()
{
    return m_CreationFlag ? S_OK : S_FALSE;
}
