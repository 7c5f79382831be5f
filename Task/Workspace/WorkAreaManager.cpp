/*
 * Keeps a task's list of work area pages, records which one is active and passes task-wide calls
 * on to the pages. The list, the active page and the saved active page are shared under m_Lock;
 * code that calls out to listeners, the host or a page's longer work first copies what it needs
 * and leaves the lock. A switch of page goes from SetActiveWorkArea through the task's lock to
 * ActivateUnderTaskLock, which wraps it in an undo transaction, and on to DoSetActiveWorkArea,
 * which swaps the pointer, sends the hints and tells the host. Init has to supply the task first,
 * since activation fails without one.
 */
#include <Task/Workspace/WorkAreaManager.h>

#include <Hosts/Include/vxUIManager.h>
#include <Task/Core/HostHelpers.h>
#include <Task/Core/Language.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Execution/ExecutionEngine.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Model/ViewToolbarSite.h>
#include <Task/Plugins/InUseInfoList.h>
#include <Task/Styles/EStyle.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Styles/ToolManager.h>
#include <Task/Workspace/WorkArea.h>
#include <tqstream/tqtypedstream.h>

namespace {
// "The work area cannot be changed while the task is busy."
constexpr UINT kTextCannotChangeWhileBusy = 432;
// The message box's stop icon.
constexpr UINT kStyleStop = 16;
// The localised names and descriptions of the first page and of the logged-data page.
constexpr UINT kTextFirstName = 147;
constexpr UINT kTextFirstDescription = 496;
constexpr UINT kTextLoggedName = 145;
constexpr UINT kTextLoggedDescription = 497;
// The undo transaction of an activation.
constexpr UINT kTextActivation = 556;
// The package the task uses once it keeps several pages.
TQ_DEFINE_GUID(kWorkAreaPackage, "4050B054-25D9-42C8-9B8D-A1C218F78A2B");
// What the host is told of another page shown, and with the item-change notification.
constexpr DWORD kHostChangeActiveWorkArea = 0x410;
constexpr DWORD kHostChangeModifiedKept = 0x200;
// The execute reasons of a page that plays logged data back once it is shown.
constexpr DWORD kPlaybackReasons = 0x0C;

}  // namespace

// A null page or a page without an engine counts as idle, so a first activation with no page
// active is not refused.
bool CvxwWorkAreaManager::EngineExecutingOn(CvxwWorkArea* workArea)
{
    IvxwBlockEngine* engine = workArea ? workArea->GetBlockEngine() : nullptr;
    return engine && engine->IsExecuting();
}

CvxwWorkAreaManager::~CvxwWorkAreaManager()
{
    // The fields go in their reverse order: command states, listeners, the lock, then the pages.
}

CvxwWorkAreaManager::Area CvxwWorkAreaManager::NewWorkArea()
{
    CTQComObject<CvxwWorkArea>* made = nullptr;
    const HRESULT hr = CTQComObject<CvxwWorkArea>::CreateInstance(&made);
    // A success code without an object is turned into E_OUTOFMEMORY, so callers can use the
    // returned page without a null test.
    if (FAILED(hr) || !made)
        tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
    return Area(made);
}

bool CvxwWorkAreaManager::WorkAreasSupported()
{
    const CtqComPtr<CvxwEStyle> style = m_Task ? m_Task->GetActiveStyle() : CtqComPtr<CvxwEStyle>();
    // Only S_OK means yes. S_FALSE is a success code too, so a SUCCEEDED test would read it as
    // support.
    return style && style->SupportsWorkAreas() == S_OK;
}

// Can run more than once on the same manager. An empty list gets a new first page, which becomes
// active; otherwise the active page is initialised again in place, with the default name and
// description.
void CvxwWorkAreaManager::Init(CvxwTask* task)
{
    m_Task = task;
    Area active;
    bool empty = false;
    {
        CtqSingleLock lock(m_Lock);
        empty = m_WorkAreas.empty();
        active = m_ActiveWorkArea;
    }
    const tq::wstring name = vxwLoadResourceString(kTextFirstName);
    const tq::wstring description = vxwLoadResourceString(kTextFirstDescription);
    if (empty) {
        const Area area = NewWorkArea();
        area->Init(task, name, description, false);
        area->m_NameResourceID = kTextFirstName;
        area->m_DescriptionResourceID = kTextFirstDescription;
        CtqSingleLock lock(m_Lock);
        m_WorkAreas.push_back(area);
        m_ActiveWorkArea = area;
    } else if (active) {
        active->Reinitialize(name, description);
        active->m_NameResourceID = kTextFirstName;
        active->m_DescriptionResourceID = kTextFirstDescription;
    }
    // The logged-data page is added only beside a single page. On a fresh manager the count is 1
    // here and becomes 2; a second Init then finds 2 and returns, so no second logged-data page
    // appears.
    if (!WorkAreasSupported() || GetWorkAreaCount() != 1)
        return;
    const Area logged = NewWorkArea();
    logged->Init(task, vxwLoadResourceString(kTextLoggedName), vxwLoadResourceString(kTextLoggedDescription), true);
    logged->m_NameResourceID = kTextLoggedName;
    logged->m_DescriptionResourceID = kTextLoggedDescription;
    // The mark puts the page's own first step off until it is first shown, when CompleteActivation
    // finds it.
    logged->m_PendingFirstActivation = true;
    CtqSingleLock lock(m_Lock);
    m_WorkAreas.push_back(logged);
}

// The copy holds its own references, so a page taken off the list during a caller's walk stays
// alive until that walk ends.
std::vector<CvxwWorkAreaManager::Area> CvxwWorkAreaManager::CopyList()
{
    CtqSingleLock lock(m_Lock);
    return m_WorkAreas;
}

void CvxwWorkAreaManager::Clear()
{
    std::vector<Area> areas;
    std::vector<Area> loading;
    Area active;
    Area saved;
    {
        CtqSingleLock lock(m_Lock);
        // Everything is moved into locals declared outside the lock's scope, so the last
        // references are dropped after the lock is left, and another thread sees either the full
        // state or the emptied one.
        areas.swap(m_WorkAreas);
        loading.swap(m_LoadingWorkAreas);
        active = std::move(m_ActiveWorkArea);
        saved = std::move(m_SavedActiveWorkArea);
        m_CopiesNotActivated.clear();
    }
    // Emptied without the manager's lock: blocks end here and tell their data.
    for (const auto& area : areas)
        area->Cleanup();
}

// Brings the manager back to one page, where Clear drops them all. The copy is taken first, so
// pages cut from the list are still cleaned: with three pages, all three get Cleanup and only the
// front one stays listed.
void CvxwWorkAreaManager::Cleanup(bool first, bool clearListeners)
{
    const std::vector<Area> areas = CopyList();
    {
        CtqSingleLock lock(m_Lock);
        if (m_WorkAreas.size() >= 2) {
            // The front page is made active before the others are dropped, because the active one
            // may be among those. With fewer than two pages the active pointer is left alone.
            m_ActiveWorkArea = m_WorkAreas.front();
            m_WorkAreas.resize(1);
        }
        m_CopiesNotActivated.clear();
    }
    for (const auto& area : areas)
        area->Cleanup(first ? 1u : 0u, clearListeners);
    // The manager's own listeners go last, so they are still registered while the pages clean up.
    if (clearListeners)
        m_Listeners.Clear();
}

void CvxwWorkAreaManager::VisitWorkAreas()
{
    std::vector<Area> areas = CopyList();
    areas.clear();
}

// Entering can be refused, so a user of this guard has to ask Held() before touching the task. The
// destructor leaves the task only when entering succeeded, which keeps the two calls paired.
CvxwWorkAreaManager::TaskCommand::TaskCommand(CvxwTask& task)
    : m_Task(task), m_Held(task.DoModifyEnter(false, false, INFINITE, false, false, true, 0, false))
{
}

CvxwWorkAreaManager::TaskCommand::~TaskCommand()
{
    if (!m_Held)
        return;
    // An exception that escapes a destructor ends the program, so it is stopped here.
    try {
        m_Task.DoModifyExit(0, 0, false);
    } catch (...) {
        // The lock is left all the same; what the command's end threw goes nowhere from here.
    }
}

CvxwWorkAreaManager::HintSuspension::HintSuspension(CvxwTask& task) : m_Task(task)
{
    task.BeginHostBatch();
}

CvxwWorkAreaManager::HintSuspension::~HintSuspension()
{
    m_Task.EndHostBatch();
}

// While an undo or redo runs, the && stops before StartActionTransaction, so a replay opens no
// transaction of its own. Close then has nothing to end.
CvxwWorkAreaManager::ActionTransaction::ActionTransaction(CvxwTask& task, const tq::wstring& name)
    : m_Task(task), m_Opened(!task.IsInUndoRedo() && task.StartActionTransaction(name))
{
}

CvxwWorkAreaManager::ActionTransaction::~ActionTransaction()
{
    try {
        Close();
    } catch (...) {
        // Closed all the same; what its end threw is not the unwinding caller's to hear.
    }
}

void CvxwWorkAreaManager::ActionTransaction::Close()
{
    if (!m_Opened)
        return;
    // Cleared before the end call: if that call throws, the destructor's own Close finds the flag
    // down and does not end the transaction twice.
    m_Opened = false;
    m_Task.EndActionTransaction(false);
}

// ---------------------------------------------------------------------------------------------
// Forwarding

void CvxwWorkAreaManager::SetActiveLogs(IUnknown* group)
{
    // Moves each page that shows the given group to the last logged data group, or to no log when
    // there is none. Pages showing another log keep it.
    CvxwOfflineDataManager* manager = m_Task ? m_Task->GetOfflineDataManager() : nullptr;
    for (const auto& area : CopyList()) {
        // Compared under the page's lock; the change itself sends a hint, so it runs outside.
        bool matches = false;
        {
            CtqSingleLock areaLock(area->m_Lock);
            matches = tqIsSameComObject(area->m_ActiveLog, group);
        }
        if (!matches)
            continue;
        const CtqComPtr<CvxwLoggedDataGroup> last =
            manager ? manager->GetLastLoggedDataGroup() : CtqComPtr<CvxwLoggedDataGroup>();
        area->SetActiveLog(last ? static_cast<IvxwOfflineDataGroup*>(last.get()) : nullptr, nullptr);
    }
}

HRESULT CvxwWorkAreaManager::RefreshTools()
{
    // Stays S_OK when no page has a tool manager; otherwise it ends up as the answer of the last
    // page that has one.
    HRESULT result = S_OK;
    for (const auto& area : CopyList())
        if (CvxwToolManager* tools = area->GetToolManager())
            result = tools->RefreshTools();
    return result;
}

void CvxwWorkAreaManager::EndRuns()
{
    for (const auto& area : CopyList())
        if (CvxwExecutionEngine* engine = area->GetExecutionEngine())
            engine->EndRun();
}

// A page's failure does not stop the walk, so the pages after it still get their pass. The last
// answer other than S_OK is returned: S_OK, E_FAIL, S_OK gives E_FAIL.
HRESULT CvxwWorkAreaManager::PostLoadFromStorage(ULONG pass, ItqStream* stream, ULONG flags)
{
    HRESULT result = S_OK;
    for (const auto& area : CopyList()) {
        const HRESULT hr = area->PostLoadFromStorage(pass, stream, flags);
        if (hr != S_OK)
            result = hr;
    }
    return result;
}

// Collects results as PostLoadFromStorage does; a page without a block list is passed over and
// does not count as a failure.
HRESULT CvxwWorkAreaManager::PostCommitToStorage(ItqStream* stream, ULONG flags)
{
    HRESULT result = S_OK;
    for (const auto& area : CopyList()) {
        if (!area->m_BlockList)
            continue;
        const HRESULT hr = area->m_BlockList->PostCommitToStorage(0, stream, flags);
        if (hr != S_OK)
            result = hr;
    }
    return result;
}

void CvxwWorkAreaManager::GetInUseInfo(CvxwInUseInfoList& list)
{
    // Asked before m_Lock is taken, because the answer comes from the task and its style.
    const bool supported = WorkAreasSupported();
    CtqSingleLock lock(m_Lock);
    std::vector<Area> areas;
    // With support the package itself is reported as in use along with every listed page. Without
    // it only the active page counts, and the package is left out.
    if (supported) {
        list.AddInUsePackage(kWorkAreaPackage);
        areas = m_WorkAreas;
    } else if (m_ActiveWorkArea) {
        areas.push_back(m_ActiveWorkArea);
    }
    for (const auto& area : areas) {
        if (area->m_BlockList) {
            // The block list's lock is taken inside m_Lock. Code that needs both has to keep this
            // order, or two threads can block each other.
            CtqSingleLock blocks(*area->m_BlockList);
            for (const CtqComPtr<CvxwEBlock>& block : area->m_BlockList->AccessList(false))
                if (block) {
                    list.AddInUseInfo(block->m_Info);
                    block->AddInUseInfo(list);
                }
        }
        if (CvxwSessionManager* sessions = area->GetSessionManager())
            sessions->GetInUseInfo(list);
        if (CvxwToolManager* tools = area->GetToolManager())
            tools->GetInUseInfo(list);
    }
}

// ---------------------------------------------------------------------------------------------
// Listeners and hints

void CvxwWorkAreaManager::AddListener(IUnknown* listener, bool taskLevel)
{
    // A task-level listener stays with the manager whichever page is shown. Any other is tied to
    // the page active at this moment and does not follow a later switch; with no active page it is
    // registered nowhere.
    if (taskLevel) {
        m_Listeners.AddListener(listener);
        return;
    }
    if (const auto area = GetActiveWorkArea())
        area->m_ListenerHub.AddListener(listener);
}

void CvxwWorkAreaManager::RemoveListener(IUnknown* listener)
{
    // The caller does not say at which level the listener was added, and the active page may have
    // changed since, so the manager's hub and those of all listed pages are tried.
    m_Listeners.RemoveListener(listener);
    for (const auto& area : CopyList())
        area->m_ListenerHub.RemoveListener(listener);
}

void CvxwWorkAreaManager::DispatchUpdateHint(CvxwUpdateHint* hint)
{
    if (!hint)
        return;
    std::vector<Area> areas;
    {
        // The receivers are picked under the lock but called after it is left, so a listener may
        // call back into the manager or take its time.
        CtqSingleLock lock(m_Lock);
        if (hint->m_ForAllWorkAreas)
            areas = m_WorkAreas;
        else if (m_ActiveWorkArea)
            areas.push_back(m_ActiveWorkArea);
    }
    // A hint for the active page alone is dropped for everyone, task-level listeners included,
    // while that page is being created or holds hints back. A hint for all pages skips this test,
    // and one sent with no active page still reaches the manager's listeners.
    if (!hint->m_ForAllWorkAreas && !areas.empty() &&
        (areas.front()->HasCreationFlag() == S_OK || areas.front()->IsSuppressingHints() == S_OK))
        return;
    m_Listeners.NotifyListeners(hint);
    for (const auto& area : areas)
        area->m_ListenerHub.NotifyListeners(hint);
}

CvxwWorkAreaManager::Area CvxwWorkAreaManager::GetSavedActiveWorkArea()
{
    CtqSingleLock lock(m_Lock);
    return m_SavedActiveWorkArea;
}

// Swaps the active page for the guard's lifetime without hints, layout or undo. Guards nest: from
// page 1, a switch to page 2 saves page 1, and an inner switch to page 3 leaves that saved page as
// it is. They must end in reverse order, because each puts back exactly what it found.
CvxwWorkAreaManager::ActiveSwitch::ActiveSwitch(CvxwWorkAreaManager& manager, CvxwWorkArea* workArea)
    : m_Manager(manager)
{
    CtqSingleLock lock(manager.m_Lock);
    m_Previous = manager.m_ActiveWorkArea;
    m_PreviousSaved = manager.m_SavedActiveWorkArea;
    if (!manager.m_SavedActiveWorkArea)
        manager.m_SavedActiveWorkArea = manager.m_ActiveWorkArea;
    // The downcast holds only for pages built as CTQComObject, which is how NewWorkArea makes
    // them.
    manager.m_ActiveWorkArea = static_cast<CTQComObject<CvxwWorkArea>*>(workArea);
}

CvxwWorkAreaManager::ActiveSwitch::~ActiveSwitch()
{
    CtqSingleLock lock(m_Manager.m_Lock);
    m_Manager.m_ActiveWorkArea = std::move(m_Previous);
    m_Manager.m_SavedActiveWorkArea = std::move(m_PreviousSaved);
}

// ---------------------------------------------------------------------------------------------
// Searches

CvxwWorkAreaManager::Area CvxwWorkAreaManager::GetActiveWorkArea()
{
    CtqSingleLock lock(m_Lock);
    // Returned as a counted reference, so the page outlives the lock even if another thread
    // switches or removes it.
    return m_ActiveWorkArea;
}

size_t CvxwWorkAreaManager::GetWorkAreaCount()
{
    CtqSingleLock lock(m_Lock);
    return m_WorkAreas.size();
}

CvxwWorkAreaManager::Area CvxwWorkAreaManager::GetWorkArea(size_t index)
{
    CtqSingleLock lock(m_Lock);
    // An index past the end gives an empty Area, which callers have to test for.
    return index < m_WorkAreas.size() ? m_WorkAreas[index] : Area();
}

CvxwWorkAreaManager::Area CvxwWorkAreaManager::GetPrimaryWorkArea()
{
    // The size and the entry under one lock: a page removed meanwhile cannot be read past.
    return GetWorkArea(0);
}

CvxwWorkAreaManager::Area CvxwWorkAreaManager::GetLoggedDataWorkArea()
{
    CtqSingleLock lock(m_Lock);
    for (const auto& area : m_WorkAreas)
        if (area->GetProcessesLoggedData() == S_OK)
            return area;
    return Area();
}

CvxwEBlock* CvxwWorkAreaManager::GetActiveBlock()
{
    CtqSingleLock lock(m_Lock);
    // The block comes back as a plain pointer, without a reference for the caller. It is good only
    // while something else keeps the block alive.
    return m_ActiveWorkArea ? m_ActiveWorkArea->m_ActiveBlock : nullptr;
}

// Turns a pointer from a caller into the listed page it belongs to, or into an empty Area. Nothing
// is cast before the match, so a foreign object is never treated as a page.
CvxwWorkAreaManager::Area CvxwWorkAreaManager::ListedWorkArea(IUnknown* object)
{
    if (!object)
        return Area();
    CtqComPtr<IUnknown> identity;
    // COM lets one object hand out different pointers for its interfaces, but always the same one
    // for IUnknown. Comparing that one finds the page whichever interface was passed in.
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
        return Area();
    CtqSingleLock lock(m_Lock);
    for (const auto& area : m_WorkAreas)
        if (area->GetUnknown() == identity.get())
            return area;
    return Area();
}

// The search order decides which match wins: the active page first, then the other listed pages,
// then those still loading. An id present on two pages therefore resolves to the active page's
// data.
CtqComPtr<IUnknown> CvxwWorkAreaManager::FindData(REFGUID id)
{
    CtqSingleLock lock(m_Lock);
    const auto find = [&](const Area& area) -> CtqComPtr<IUnknown> {
        // The null test also covers the first call, made with m_ActiveWorkArea when no page is
        // active.
        if (!area || !area->m_SymbolTable)
            return CtqComPtr<IUnknown>();
        if (auto* data = area->m_SymbolTable->FindDataById(id))
            return CtqComPtr<IUnknown>(data->GetElementIdentity());
        return CtqComPtr<IUnknown>();
    };
    if (auto found = find(m_ActiveWorkArea))
        return found;
    for (const auto& area : m_WorkAreas)
        if (area != m_ActiveWorkArea)
            if (auto found = find(area))
                return found;
    // Pages being loaded are not in the main list yet, but their data can already be found by id.
    for (const auto& area : m_LoadingWorkAreas)
        if (auto found = find(area))
            return found;
    return CtqComPtr<IUnknown>();
}

HRESULT CvxwWorkAreaManager::FindTool(const GUID* id, IUnknown** tool)
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    CtqSingleLock lock(m_Lock);
    for (const auto& area : m_WorkAreas)
        if (area->FindTool(id, tool) == S_OK)
            return S_OK;
    // A page that did not answer S_OK may still have written a pointer. It is released here, so
    // S_FALSE always comes with null.
    if (*tool) {
        (*tool)->Release();
        *tool = nullptr;
    }
    return S_FALSE;
}

HRESULT CvxwWorkAreaManager::FindBlock(const GUID* id, IUnknown** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    CtqSingleLock lock(m_Lock);
    for (const auto& area : m_WorkAreas)
        if (area->FindBlock(id, block) == S_OK)
            return S_OK;
    // The same rule as in FindTool: the caller gets a block with S_OK or null with S_FALSE.
    if (*block) {
        (*block)->Release();
        *block = nullptr;
    }
    return S_FALSE;
}

// Empty here means without blocks, not without pages. Two pages with no blocks give true, as does
// a page that has no block list.
bool CvxwWorkAreaManager::IsEmpty()
{
    CtqSingleLock lock(m_Lock);
    for (const auto& area : m_WorkAreas)
        if (area->m_BlockList && area->m_BlockList->GetCount() != 0)
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The interface's reads

STDMETHODIMP CvxwWorkAreaManager::GetTask(IUnknown** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    if (m_Task)
        m_Task->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
    // S_OK is returned without a task as well, so callers have to test the pointer and not just
    // the result.
    return S_OK;
}

STDMETHODIMP CvxwWorkAreaManager::GetWorkAreas(IvxwWorkArea*** workAreas, ULONG* count)
{
    // A copy under the lock: plug-ins change the list from any thread.
    const std::vector<Area> areas = CopyList();
    if (count)
        *count = static_cast<ULONG>(areas.size());
    // Passing only count is the way to ask for the number of pages; no array is allocated then.
    if (!workAreas || !count)
        return S_OK;
    *workAreas = nullptr;
    if (areas.empty())
        return S_OK;
    // The array passes to the caller, who frees it with CoTaskMemFree after releasing the entries
    // that are not null.
    auto* array = static_cast<IvxwWorkArea**>(CoTaskMemAlloc(sizeof(IvxwWorkArea*) * areas.size()));
    if (!array)
        return E_OUTOFMEMORY;
    for (size_t index = 0; index < areas.size(); ++index) {
        // CoTaskMemAlloc does not clear its memory, so the entry is nulled before the query has a
        // chance to fail.
        array[index] = nullptr;
        areas[index]->GetUnknown()->QueryInterface(tq::uuidof<IvxwWorkArea>(),
                                                    reinterpret_cast<void**>(&array[index]));
    }
    *workAreas = array;
    return S_OK;
}

STDMETHODIMP CvxwWorkAreaManager::GetActiveWorkArea(IvxwWorkArea** workArea)
{
    if (!workArea)
        return E_POINTER;
    *workArea = nullptr;
    if (const Area active = GetActiveWorkArea())
        active->GetUnknown()->QueryInterface(tq::uuidof<IvxwWorkArea>(), reinterpret_cast<void**>(workArea));
    // Having no active page is not an error: the result is S_OK with a null pointer.
    return S_OK;
}

STDMETHODIMP CvxwWorkAreaManager::FindWorkArea(REFGUID id, IvxwWorkArea** workArea)
{
    if (!workArea)
        return E_POINTER;
    *workArea = nullptr;
    for (const auto& area : CopyList())
        if (IsEqualGUID(area->GetID(), id)) {
            area->GetUnknown()->QueryInterface(tq::uuidof<IvxwWorkArea>(), reinterpret_cast<void**>(workArea));
            return S_OK;
        }
    return S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Activation

HRESULT CvxwWorkAreaManager::SetActiveWorkArea(CvxwWorkArea* workArea)
{
    // Goes through the IUnknown overload, so callers with a typed pointer pass the same list check
    // and take the same task lock.
    return SetActiveWorkArea(workArea ? workArea->GetUnknown() : static_cast<IUnknown*>(nullptr));
}

STDMETHODIMP CvxwWorkAreaManager::SetActiveWorkArea(IUnknown* workArea)
{
    if (!workArea)
        return E_FAIL;
    // Only a page of this list becomes active: anything else would be shown outside it.
    const Area area = ListedWorkArea(workArea);
    if (!area)
        return E_INVALIDARG;
    if (!m_Task)
        return E_FAIL;
    // Entering can wait for other work on the task, and the page may be removed during that wait.
    // The search above spares the wait for an object that is not listed; the one below gives the
    // answer that counts.
    TaskCommand command(*m_Task);
    if (!command.Held())
        return vxwTaskDetail::kLockNotObtained;
    // Removals take the task lock too: the page listed now stays listed until the lock is left.
    if (!ListedWorkArea(workArea))
        return E_INVALIDARG;
    return ActivateUnderTaskLock(area.get());
}

// The caller must hold the task's modify lock. The engine is tested before the same-page shortcut,
// so while the active page executes even a request for that same page is refused.
HRESULT CvxwWorkAreaManager::ActivateUnderTaskLock(CvxwWorkArea* workArea)
{
    const Area previous = GetActiveWorkArea();
    if (EngineExecutingOn(previous.get()))
        return vxwTaskDetail::kLockNotObtained;
    if (previous.get() == workArea)
        return S_OK;
    // Locals are destroyed in reverse order, so the host batch ends only after the transaction has
    // closed, on the early returns and on exceptions too.
    HintSuspension suspension(*m_Task);
    ActionTransaction transaction(*m_Task, vxwLoadResourceString(kTextActivation));
    const HRESULT hr = DoSetActiveWorkArea(workArea);
    if (hr != S_OK)
        return hr;
    // Recorded only after the switch has succeeded, so a refused activation leaves no step in the
    // undo history. Both infos hold references, which keep the two pages alive as long as the
    // action exists.
    if (CtqActionStack* stack = m_Task->GetCurrentActionStack()) {
        auto* action = new CtqGenericActionPtr<CvxwWorkAreaManager, ActionChangeWorkAreaInfo>(
            tq::wstring(), new ActionChangeWorkAreaInfo{Area(static_cast<CTQComObject<CvxwWorkArea>*>(workArea))},
            new ActionChangeWorkAreaInfo{previous}, this, &CvxwWorkAreaManager::ActionChangeWorkArea);
        // The switch has already happened, so the action goes onto the stack as done and is not
        // carried out again when added.
        action->SetDoneFlag(true);
        stack->AddAction(action);
    }
    // Closed by hand on the success path, so that an exception from the end of the transaction
    // reaches the caller; the destructor would swallow it.
    transaction.Close();
    return S_OK;
}

HRESULT CvxwWorkAreaManager::DoSetActiveWorkArea(CvxwWorkArea* workArea)
{
    const Area next(static_cast<CTQComObject<CvxwWorkArea>*>(workArea));
    const Area old = GetActiveWorkArea();
    // Tested here as well, so the rule that a page is not left while its engine executes does not
    // rest on the caller.
    if (EngineExecutingOn(old.get()))
        return vxwTaskDetail::kLockNotObtained;
    if (!next || next == old)
        return S_OK;
    CtqComPtr<IvxwOfflineDataGroup> oldLog;
    if (old) {
        // Must come before the pointer is swapped: the frame still shows the old page, and its
        // layout has to be stored with that page.
        old->CaptureUILayout();
        oldLog = old->GetActiveLog();
    }
    // A replayed switch still swaps the page, sends hints and loads the layout. It skips the
    // pending log change and CompleteActivation, which can alter the task.
    const bool replaying = m_Task && m_Task->IsInUndoRedo();
    CtqComPtr<CTQComObject<CvxwUpdateHint>> changed = vxwCreateUpdateHint();
    {
        // The lock covers just the assignment. The hints below run listeners, which may ask for
        // the active page and must already find the new one.
        CtqSingleLock lock(m_Lock);
        m_ActiveWorkArea = next;
    }
    if (!replaying)
        next->ApplyPendingLogChange(changed.get());
    changed->m_Changed = true;
    // Sent to all pages, so listeners tied to the page being left hear of the switch too.
    changed->m_ForAllWorkAreas = true;
    changed->m_NewActiveWorkArea = next->GetUnknown();
    changed->m_OldActiveWorkArea = old ? old->GetUnknown() : nullptr;
    if (m_Task)
        m_Task->SendUpdateHint(changed.get());

    const CtqComPtr<CTQComObject<CvxwUpdateHint>> current = vxwCreateUpdateHint();
    current->m_Changed = true;
    // Goes to the active page only, which is now the new one. It comes second, so listeners know
    // of the new page before they hear of its current block.
    current->m_ForAllWorkAreas = false;
    current->m_CurrentBlockChanged = true;
    if (CvxwEBlock* block = next->m_ActiveBlock) {
        current->m_CurrentBlock = block->GetUnknown();
        current->m_CurrentBlockletChanged = true;
        current->m_CurrentBlocklet = block->m_CurrentBlocklet ? block->m_CurrentBlocklet->GetUnknown() : nullptr;
    }
    if (m_Task)
        m_Task->SendUpdateHint(current.get());

    // Read after ApplyPendingLogChange, so a change that was waiting on the page is counted. Two
    // pages showing the same log send no log hint.
    const CtqComPtr<IvxwOfflineDataGroup> newLog = next->GetActiveLog();
    if (!tqIsSameComObject(oldLog, newLog)) {
        const CtqComPtr<CTQComObject<CvxwUpdateHint>> log = vxwCreateUpdateHint();
        log->SetActiveLogChange(oldLog, newLog);
        if (m_Task)
            m_Task->SendUpdateHint(log.get());
    }

    if (!replaying && m_Task)
        CompleteActivation(next.get());
    ReadUILayout(m_Task, true);
    NotifyActiveWorkAreaChanged();
    return S_OK;
}

// Needs m_Task, which the caller has tested. The first part runs once per page, when it is first
// shown or first shown after loading; playback, the marked log and the input check are repeated at
// every activation outside undo and redo.
void CvxwWorkAreaManager::CompleteActivation(CvxwWorkArea* area)
{
    const bool modifiedBefore = m_Task->IsModified();
    bool stepRan = false;
    if (area->m_PendingFirstActivation) {
        // The page's own step clears the mark; it does nothing once the mark is gone.
        area->CompleteFirstActivation();
        stepRan = true;
    } else if (area->m_LoadedNotActivated) {
        bool copy = false;
        {
            CtqSingleLock lock(m_Lock);
            // erase returns the number of ids removed, so one call both tells whether the page is
            // a copy and forgets it.
            copy = m_CopiesNotActivated.erase(area->GetID()) != 0;
        }
        CvxwExecutionEngine* engine = area->GetExecutionEngine();
        // The engine learns that loading is complete before the execute reason below is added.
        if (engine)
            engine->TaskLoadComplete();
        if (CvxwSessionManager* sessions = area->GetSessionManager())
            for (const auto& item : sessions->GetItems())
                if (item)
                    m_Task->AddInvalidDataUser(item->GetUnknown());
        // A copy made by duplication keeps the history that made it.
        if (!copy)
            m_Task->m_ClearUndoHistory = true;
        if (engine && m_Task->GetRunProjectOnLoad())
            engine->AddExecuteReason(1);
        area->m_LoadedNotActivated = false;
        stepRan = true;
    }
    // Showing a page for the first time should not make the task look edited. If the task was
    // unmodified and the step set the flag, it is put back to false and the host is told; a flag
    // the step did not change causes no notification.
    if (stepRan && m_Task->IsModified() != modifiedBefore) {
        m_Task->m_Modified.store(modifiedBefore);
        m_Task->NotifyHostChanged(kHostChangeModifiedKept);
    }
    if (area->GetProcessesLoggedData() == S_OK)
        if (CvxwExecutionEngine* engine = area->GetExecutionEngine()) {
            // The position is set before the reasons are added, so the playback run starts from
            // the engine's current execute time.
            engine->SetNextPlaybackPosition(engine->GetExecuteTime(), false);
            engine->AddExecuteReason(kPlaybackReasons);
        }
    // A page whose active log is marked comes up without it, through the page's public change.
    if (const CtqComPtr<CvxwOfflineDataGroup> log = CvxwOfflineDataGroup::FromUnknown(area->GetActiveLog()))
        if (log->IsFlagged() == S_OK)
            area->SetActiveLog(static_cast<IvxwOfflineDataGroup*>(nullptr));
    if (area->m_BlockList) {
        // The blocks are checked from a copy of the list, so the walk does not depend on the list
        // staying unchanged while a block works.
        CvxwBlockList::Blocks blocks;
        area->m_BlockList->AssignList(blocks);
        for (const CtqComPtr<CvxwEBlock>& block : blocks)
            if (block)
                block->CheckInputsValid();
    }
}

// An index without a page is ignored. Of the results of the activation, only the busy refusal
// brings up a message.
void CvxwWorkAreaManager::ActivateWorkAreaByIndex(uint32_t index)
{
    const Area area = GetWorkArea(index);
    if (!area)
        return;
    // The activation may wait on the task and tell the host: never under m_Lock.
    if (SetActiveWorkArea(area.get()) == vxwTaskDetail::kLockNotObtained && m_Task)
        vxwDisplayMessage(m_Task->GetTaskInterface(), kTextCannotChangeWhileBusy, kStyleStop);
}

void CvxwWorkAreaManager::NotifyActiveWorkAreaChanged()
{
    const Area active = GetActiveWorkArea();
    if (!active || !m_Task)
        return;
    vxwWorkAreaViewInfo view = active->m_ViewInfo;
    // A saved view takes precedence once: it is copied and then cleared, so the next notification
    // falls back to m_ViewInfo.
    if (!IsEqualGUID(active->m_SavedViewInfo.ViewID, GUID_NULL)) {
        view = active->m_SavedViewInfo;
        active->m_SavedViewInfo = vxwWorkAreaViewInfo{};
    }
    // The task's notification takes its pending flags, and defers all while hints are suspended.
    m_Task->NotifyHostChanged(kHostChangeActiveWorkArea, &view.ViewID, view.CreateReason);
}

void CvxwWorkAreaManager::ReadUILayout(CvxwTask* task, bool withLayout)
{
    // A null task stands for the manager's own; with neither, nothing is read.
    if (!task)
        task = m_Task;
    if (!task)
        return;
    try {
        const auto area = GetActiveWorkArea();
        if (!area)
            return;
        CtqComPtr<ItqStream> layout;
        // Anything but S_OK, or S_OK without a stream, means there is no layout to apply, and the
        // frame stays as it is.
        if (area->RestoreUILayout(&layout, false) != S_OK || !layout)
            return;
        CvxwInStream in(layout, nullptr, 1);
        if (const CtqComPtr<IvxUIManagerState> manager = CvxwWorkArea::UIManagerOf(task)) {
            CtqComPtr<ItqStream> part;
            // Attach takes over the reference that OpenSubStream returns without adding another. A
            // part the stream does not hold comes back null and is skipped.
            part.Attach(in.OpenSubStream(u"vxwUIManager"));
            if (part)
                manager->LoadState(part, 1);
        }
        // The UI manager's state is loaded in either case; the flag decides only about the toolbar
        // site's layout.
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
