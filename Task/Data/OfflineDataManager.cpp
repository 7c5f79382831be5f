// The offline data manager's life with its task and the queries over its group list. Creation and
// destruction of groups are in OfflineDataCreation.cpp, the stream section in
// OfflineDataStream.cpp, the run side in OfflineDataBatch.cpp and imports in OfflineDataImport.cpp.
#include <Task/Data/OfflineDataManager.h>

#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Data/EData.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/PluginManager.h>

namespace {

// The preference group of the task-level settings.
const GUID kTaskPreferenceGroup = {0x47C113E0, 0x7FF0, 0x4EE6, {0x8E, 0x9B, 0x9F, 0x6F, 0xDA, 0x3C, 0x5D, 0x8A}};

}  // namespace

CvxwOfflineDataManager::CvxwOfflineDataManager() = default;

// After Cleanup the group list and the batch queue are already empty. Without it, a group whose
// last reference goes here runs its own clean-up from that release.
CvxwOfflineDataManager::~CvxwOfflineDataManager()
{
    m_BatchDescriptor.Clear();
    m_BatchQueue.clear();
    m_BatchData.clear();
    m_OfflineGroups.clear();
}

// Keeps the task, then looks up one preference under the application id of the task's active
// style. Without a task, a style or a plug-in manager the setting keeps the value it had.
void CvxwOfflineDataManager::Init(CvxwTask* task)
{
    m_Task = task;
    if (!task)
        return;
    CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
    // A task is made after the plug-ins are loaded; the setting is not worth making the manager.
    CvxwPluginManager* plugins = CvxwPluginManager::GetManager(false);
    if (!style || !plugins)
        return;
    const GUID application = style->GetApplicationID();
    ULONG persist = 0;
    BSTR name = SysAllocString(u"vxwPersistStateWhenLogging");
    // The flag is only ever switched on here: a failed lookup or a stored 0 leaves it alone.
    if (SUCCEEDED(plugins->GetPreferenceUInt(&application, &kTaskPreferenceGroup, name, 0, &persist)) && persist) {
        CtqSingleLock lock(m_Lock);
        m_PersistStateWhenLogging = true;
    }
    SysFreeString(name);
}

// Empties the manager first and cleans the groups afterwards, so code reached from a group's
// clean-up finds no groups in the list. A second call finds nothing left to do.
void CvxwOfflineDataManager::Cleanup()
{
    // Both lists are declared outside the locked block, so the references they take over are also
    // released after the lock is left.
    std::vector<CtqComPtr<CvxwOfflineDataGroup>> groups;
    std::deque<CtqComPtr<CvxwOfflineDataGroup>> queue;
    {
        CtqSingleLock lock(m_Lock);
        groups.swap(m_OfflineGroups);
        queue.swap(m_BatchQueue);
        m_BatchPlaybackActive = false;
    }
    // Outside the lock: a group's clean-up releases its data, whose last releases reach back
    // into the task.
    for (const auto& group : groups)
        group->Cleanup();
}

HRESULT CvxwOfflineDataManager::LoadComplete(ULONG pass, ItqStream* stream, ULONG flags)
{
    HRESULT result = S_OK;
    // Works on a copy of the list, so the manager's lock is not held while the groups finish
    // loading. If three groups answer S_OK, S_FALSE and E_FAIL, the load returns S_FALSE: a later
    // failure does not replace the first answer.
    for (const auto& group : CopyGroups()) {
        const HRESULT hr = group->PostLoad(pass, stream, flags);
        // The first answer that is not plain success (a failure, or a request for another pass)
        // is the load's; the other groups still complete.
        if (hr != S_OK && result == S_OK)
            result = hr;
        group->CompleteDataIteration(1);
    }
    CheckMemory(nullptr);
    return result;
}

STDMETHODIMP CvxwOfflineDataManager::GetTask(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    // The cast through IvxwEngineOwner picks one IUnknown base of the task. The query's own result
    // is dropped: S_OK with a null task means there is none or it lacks the interface, so callers
    // must test the pointer.
    if (m_Task)
        static_cast<IUnknown*>(static_cast<IvxwEngineOwner*>(m_Task))
            ->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
    return S_OK;
}

// Any group that is not logged counts as a snapshot. S_FALSE is a success code too, so callers
// must compare with S_OK and not use SUCCEEDED.
STDMETHODIMP CvxwOfflineDataManager::HasSnapshotGroups()
{
    CtqSingleLock lock(m_Lock);
    for (const auto& group : m_OfflineGroups)
        if (!group->IsLogged())
            return S_OK;
    return S_FALSE;
}

STDMETHODIMP CvxwOfflineDataManager::HasLoggedGroups()
{
    CtqSingleLock lock(m_Lock);
    for (const auto& group : m_OfflineGroups)
        if (group->IsLogged())
            return S_OK;
    return S_FALSE;
}

STDMETHODIMP CvxwOfflineDataManager::GetOfflineGroupCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    *count = static_cast<ULONG>(m_OfflineGroups.size());
    return S_OK;
}

STDMETHODIMP CvxwOfflineDataManager::GetOfflineGroups(IvxwOfflineDataGroup*** groups, ULONG* count)
{
    if (!groups || !count)
        return E_POINTER;
    std::vector<IvxwOfflineDataGroup*> list;
    // Held until the array has been copied, because the list holds plain pointers that carry no
    // reference of their own.
    CtqSingleLock lock(m_Lock);
    list.reserve(m_OfflineGroups.size());
    for (const auto& group : m_OfflineGroups)
        list.push_back(static_cast<IvxwOfflineDataGroup*>(group.get()));
    CopyToCoTaskMemArray(list, groups, count);
    // A null array is an error only when there were groups to copy; an empty list succeeds.
    return list.empty() || *groups ? S_OK : E_OUTOFMEMORY;
}

// The output is cleared before the id is checked, so it is null on every failure after that. An
// unknown id gives E_FAIL, not S_FALSE, and a group found is returned referenced.
STDMETHODIMP CvxwOfflineDataManager::FindOfflineGroupById(const GUID* id, IvxwOfflineDataGroup** group)
{
    if (!group)
        return E_POINTER;
    *group = nullptr;
    if (!id)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    for (const auto& candidate : m_OfflineGroups) {
        if (candidate->GetId() == *id) {
            *group = static_cast<IvxwOfflineDataGroup*>(candidate.get());
            (*group)->AddRef();
            return S_OK;
        }
    }
    return E_FAIL;
}

CtqComPtr<CvxwLoggedDataGroup> CvxwOfflineDataManager::GetFirstLoggedDataGroup()
{
    CtqSingleLock lock(m_Lock);
    // The downcast relies on IsLogged being true only for CvxwLoggedDataGroup and classes derived
    // from it; another group class that answers true would break it.
    for (const auto& group : m_OfflineGroups)
        if (group->IsLogged())
            return CtqComPtr<CvxwLoggedDataGroup>(static_cast<CvxwLoggedDataGroup*>(group.get()));
    return nullptr;
}

// Searches from the end of the list: with a snapshot A and logs B and C in that order, this gives
// C and GetFirstLoggedDataGroup gives B.
CtqComPtr<CvxwLoggedDataGroup> CvxwOfflineDataManager::GetLastLoggedDataGroup()
{
    CtqSingleLock lock(m_Lock);
    for (auto it = m_OfflineGroups.rbegin(); it != m_OfflineGroups.rend(); ++it)
        if ((*it)->IsLogged())
            return CtqComPtr<CvxwLoggedDataGroup>(static_cast<CvxwLoggedDataGroup*>(it->get()));
    return nullptr;
}

// Compares addresses only and does not touch the group passed in.
bool CvxwOfflineDataManager::ContainsOfflineGroup(CvxwOfflineDataGroup* group)
{
    if (!group)
        return false;
    CtqSingleLock lock(m_Lock);
    for (const auto& candidate : m_OfflineGroups)
        if (candidate.get() == group)
            return true;
    return false;
}

// Looks for the data's own id, not its source id, and the first group in list order wins. The
// pointer carries no reference and the lock is left on return, so the caller must make sure that
// the group keeps the data.
CvxwEData* CvxwOfflineDataManager::FindData(const GUID& id)
{
    CtqSingleLock lock(m_Lock);
    for (const auto& group : m_OfflineGroups)
        if (CvxwSymbolTable* table = group->GetSymbolTable())
            if (CvxwEData* data = table->FindDataById(id))
                return data;
    return nullptr;
}

// The copy holds a reference to each group, so callers can walk it without the lock even if a
// group leaves the manager meanwhile. Groups added later are not in it.
std::vector<CtqComPtr<CvxwOfflineDataGroup>> CvxwOfflineDataManager::CopyGroups()
{
    CtqSingleLock lock(m_Lock);
    return m_OfflineGroups;
}

// A group that needs memory passes itself to keep its own data out of the check; null leaves no
// group out. The groups' handlers run under the manager's lock.
void CvxwOfflineDataManager::CheckMemory(CvxwOfflineDataGroup* except)
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return;
    CtqSingleLock lock(m_Lock);
    for (const auto& group : m_OfflineGroups)
        if (group.get() != except)
            group->HandleMemoryCheck();
}
