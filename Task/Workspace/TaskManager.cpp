// The task registry: tasks by identity, made from the store, from blobs and streams, re-keyed and
// released once; the recent list, the broadcast of update hints and the final clean-up. The
// configurations are in ReferencedVXSConfiguration.cpp, commit, revert, blobs and names in
// TaskManagerStore.cpp.
#include <Task/Workspace/TaskManager.h>

#include <cstdlib>
#include <cstring>

#include <objbase.h>
#include <objidl.h>
#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>

#include <Hosts/Include/vxs.h>
#include <Task/Core/Language.h>
#include <Task/Core/PrintManager.h>
#include <Task/Core/StaticTables.h>
#include <Task/Core/Timer.h>
#include <Task/Core/ValidUnknowns.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Execution/ExecutionThreadPool.h>
#include <Task/Hosting/StandaloneApp.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/VXSObserver.h>
#include <Utility/vxwDiagnostics.h>

namespace {

CvxwStatic<CvxwTaskManager> g_TaskManager;

std::atomic<uint32_t> g_NewTaskCounter{1};
std::atomic<long> g_InUseCount{0};

// The resource text of a new task's default name.
constexpr UINT kDefaultTaskNameText = 118;
// How many recent task objects are kept.
constexpr size_t kRecentTasks = 3;

// The valid-object registry's lock for a scope.
struct ValidObjectsLock {
    ValidObjectsLock() { vxwLockValidUnknowns(1); }
    ~ValidObjectsLock() { vxwLockValidUnknowns(0); }
    ValidObjectsLock(const ValidObjectsLock&) = delete;
    ValidObjectsLock& operator=(const ValidObjectsLock&) = delete;
};

// A memory stream attached read-only to a caller's buffer, detached again on every path, so
// that the buffer is never freed or written.
class AttachedBlob {
public:
    AttachedBlob(const BYTE* blob, ULONG size)
    {
        m_Stream.Attach(tqCreateMemoryStream(false));
        if (!m_Stream)
            tq::ThrowHr(E_OUTOFMEMORY);
        const HRESULT hr = m_Stream->Attach(const_cast<BYTE*>(blob), size, true);
        if (FAILED(hr))
            tq::ThrowHr(hr);
    }
    ~AttachedBlob()
    {
        ULONG length = 0;
        // Read-only: Detach hands back the caller's own buffer, which stays the caller's.
        m_Stream->Detach(&length);
    }
    AttachedBlob(const AttachedBlob&) = delete;
    AttachedBlob& operator=(const AttachedBlob&) = delete;
    CtqMemoryStream* get() const { return m_Stream; }

private:
    CtqComPtr<CtqMemoryStream> m_Stream;
};

// The task GUID a blob carries after the task-blob marker; GUID_NULL when it has none.
GUID TaskGuidOfBlob(const BYTE* blob, ULONG size)
{
    GUID id = GUID_NULL;
    try {
        AttachedBlob attached(blob, size);
        CvxwInStream in(attached.get(), nullptr, kvxwStreamReading);
        GUID marker = GUID_NULL;
        tqReadGuid(in, marker);
        if (IsEqualGUID(marker, kvxwTaskFormatGuid)) {
            GUID style = GUID_NULL;
            tqReadGuid(in, style);
            tqReadGuid(in, id);
        }
    } catch (...) {
        id = GUID_NULL;
    }
    return id;
}

// A new task in no store for the identity, through the application's direct path; thrown as
// its code when none is made.
CtqComPtr<CvxwTask> NewTaskFor(const TQIM* identity)
{
    IvxwTask* made = nullptr;
    const HRESULT hr = CvxwStandaloneApp::CreateNewTask(identity, GUID_NULL, nullptr, 1, &made, nullptr, nullptr);
    CtqComPtr<CvxwTask> task = CvxwTask::FromUnknown(made);
    if (made)
        made->Release();
    if (FAILED(hr) || !task)
        tq::ThrowHr(FAILED(hr) ? hr : E_FAIL);
    return task;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Identity records

CvxwTQIMHolder::CvxwTQIMHolder(const TQIM* source)
{
    if (!source)
        return;
    const HRESULT hr = CopyExplorerItemInfo(&record, source);
    if (FAILED(hr)) {
        vxwClearTQIM(&record);
        tq::ThrowHr(hr);
    }
}

CvxwTQIMHolder::CvxwTQIMHolder(CvxwTask* task)
{
    task->GetTQIM(record);
}

CvxwTQIMHolder::CvxwTQIMHolder(const CvxwTQIMHolder& other) : CvxwTQIMHolder(&other.record) {}

CvxwTQIMHolder::CvxwTQIMHolder(CvxwTQIMHolder&& other) noexcept : record(other.record)
{
    other.record = TQIM{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
}

CvxwTQIMHolder& CvxwTQIMHolder::operator=(const CvxwTQIMHolder& other)
{
    if (this != &other) {
        CvxwTQIMHolder copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CvxwTQIMHolder& CvxwTQIMHolder::operator=(CvxwTQIMHolder&& other) noexcept
{
    if (this != &other) {
        vxwClearTQIM(&record);
        record = other.record;
        other.record = TQIM{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
    }
    return *this;
}

CvxwTQIMHolder::~CvxwTQIMHolder()
{
    vxwClearTQIM(&record);
}

void vxwClearTQIM(TQIM* record)
{
    if (!record)
        return;
    SysFreeString(record->Location);
    CoTaskMemFree(record->Path);
    std::memset(record, 0, sizeof(TQIM));
    record->cbSize = sizeof(TQIM);
}

// ---------------------------------------------------------------------------------------------
// Entries

CvxwTaskManager::TaskEntry::TaskEntry(TaskEntry&& other) noexcept
    : task(other.task),
      configuration(std::move(other.configuration)),
      name(std::move(other.name)),
      committedBlob(other.committedBlob),
      committedBlobSize(other.committedBlobSize),
      validObject(other.validObject)
{
    other.task = nullptr;
    other.committedBlob = nullptr;
    other.committedBlobSize = 0;
    other.validObject = false;
}

CvxwTaskManager::TaskEntry& CvxwTaskManager::TaskEntry::operator=(TaskEntry&& other) noexcept
{
    if (this != &other) {
        std::free(committedBlob);
        task = other.task;
        configuration = std::move(other.configuration);
        name = std::move(other.name);
        committedBlob = other.committedBlob;
        committedBlobSize = other.committedBlobSize;
        validObject = other.validObject;
        other.task = nullptr;
        other.committedBlob = nullptr;
        other.committedBlobSize = 0;
        other.validObject = false;
    }
    return *this;
}

CvxwTaskManager::TaskEntry::~TaskEntry()
{
    std::free(committedBlob);
}

bool CvxwTaskManager::TaskEntry::SetCommittedBlob(const BYTE* bytes, ULONG size)
{
    // At least one byte, so that an empty blob is still a committed one.
    BYTE* copy = static_cast<BYTE*>(std::malloc(size ? size : 1));
    if (!copy)
        return false;
    if (size)
        std::memcpy(copy, bytes, size);
    AdoptCommittedBlob(copy, size);
    return true;
}

void CvxwTaskManager::TaskEntry::AdoptCommittedBlob(BYTE* bytes, ULONG size)
{
    std::free(committedBlob);
    committedBlob = bytes;
    committedBlobSize = size;
}

// ---------------------------------------------------------------------------------------------
// The manager

void vxwBuildTaskManager()
{
    g_TaskManager.Construct();
}

void vxwDestroyTaskManager()
{
    g_TaskManager.Destroy();
}

CvxwTaskManager* CvxwTaskManager::Instance()
{
    return g_TaskManager.IsBuilt() ? &g_TaskManager.Get() : nullptr;
}

CvxwTaskManager& CvxwTaskManager::GetManager()
{
    // Built while the library loads, before any caller can reach it; callers that may run after
    // unload (final releases) ask Instance.
    TQ_CHECK(g_TaskManager.IsBuilt());
    return g_TaskManager.Get();
}

CvxwTaskManager::CvxwTaskManager() = default;

CvxwTaskManager::~CvxwTaskManager()
{
    // At unload the modules behind what is still held may be gone: such objects are dropped
    // without a release.
    bool held = !m_RecentTasks.empty() || !m_ReferencedConfigurations.empty();
    for (const auto& entry : m_Tasks)
        held = held || entry.second.configuration;
    for (RecentEntry& recent : m_RecentTasks)
        recent.object.Detach();
    for (auto& entry : m_Tasks)
        entry.second.configuration.Detach();
    for (auto& entry : m_ReferencedConfigurations) {
        if (entry.second.observer)
            entry.second.observer->StopAtUnload();
        entry.second.observer.Detach();
    }
    if (!held && (m_LocalConfiguration || m_LastConfiguration)) {
        held = true;
        if (m_LocalConfiguration)
            m_LocalConfiguration.Detach();
        else
            m_LastConfiguration.Detach();
    }
    if (held) {
        // The wrappers the map still names are dropped with it.
        m_LocalConfiguration.Detach();
        m_LastConfiguration.Detach();
        if (g_TraceLevel.load() != 0)
            MessageBoxW(nullptr, u"TaskManager destroyed without calling doFinalCleanup", u"Leak!", MB_OK);
    }
}

CvxwTaskManager::TaskMap::iterator CvxwTaskManager::FindEntryOf(CvxwTask* task)
{
    for (auto it = m_Tasks.begin(); it != m_Tasks.end(); ++it)
        if (it->second.task == task)
            return it;
    return m_Tasks.end();
}

CtqComPtr<CvxwTask> CvxwTaskManager::GetTask(const TQIM* identity, ULONG* state, GUID* source, HRESULT* code,
                                             vxwMsgInfo* message)
{
    CvxwTQIMHolder record(identity);
    record.record.cbSize = sizeof(TQIM);

    // The configuration first, outside the registry lock; a store failure gives no task.
    CtqComPtr<CvxwReferencedVXSConfiguration> configuration;
    const GUID kind = record.record.ItemType;
    const bool incomplete = IsEqualGUID(kind, GUID_NULL);
    if (incomplete || IsEqualGUID(kind, kvxwStoredTaskKind) || IsEqualGUID(kind, kvxwOfflineStoredTaskKind)) {
        try {
            configuration = GetReferencedConfiguration(record.Get());
        } catch (...) {
            configuration = nullptr;
        }
        if (!configuration) {
            VXW_ASSERT_EXPR(u"config", false, u"Where is the configuration.");
            return nullptr;
        }
        if (incomplete) {
            CtqComPtr<IvxsConfiguration> store;
            configuration->GetConfiguration(&store);
            CtqComPtr<IvxsObject> object;
            if (!store || FAILED(store->GetObject(record.record.ObjectID, &object)) || !object)
                return nullptr;
            // An identity that cannot be completed names no task (it would be registered, and
            // later committed, under the wrong configuration).
            if (FAILED(vxwTQIMFromVXSObject(&record.record, object)))
                return nullptr;
        }
    }

    if (CtqComPtr<CvxwTask> found = FindLoadedTask(record.Get()))
        return found;

    CtqSingleLock load(m_LoadLock);
    if (CtqComPtr<CvxwTask> found = FindLoadedTask(record.Get()))
        return found;

    CTQComObject<CvxwTask>* made = nullptr;
    const HRESULT created = CTQComObject<CvxwTask>::CreateInstance(&made);
    if (FAILED(created) || !made)
        tq::ThrowHr(FAILED(created) ? created : E_OUTOFMEMORY);
    CtqComPtr<CvxwTask> task(made);
    task->SetTQIM(record.Get());
    vxwAddValidUnknown(task->GetUnknown());

    const bool unstored = IsEqualGUID(record.record.ItemType, kvxwUnstoredTaskKind);
    TaskEntry entry;
    entry.task = task;
    entry.validObject = true;
    if (unstored)
        entry.name = vxwLoadResourceString(kDefaultTaskNameText);
    else
        entry.configuration = configuration;
    {
        CtqSingleLock registry(m_RegistryLock);
        VXW_ASSERT_EXPR(u"m_Tasks.find(id) == m_Tasks.end()", m_Tasks.find(record.Get()) == m_Tasks.end(),
                        u"Task already in task list.");
        m_Tasks.emplace(record, std::move(entry));
    }
    if (unstored)
        return task;

    if (!configuration) {
        VXW_ASSERT_EXPR(u"config", false, u"Where is the configuration.");
        return nullptr;  // the release unregisters the new task
    }
    if (!LoadFromStore(task, configuration, record.Get(), state, source, code, message))
        return nullptr;
    return task;
}

bool CvxwTaskManager::LoadFromStore(CvxwTask* task, CvxwReferencedVXSConfiguration* configuration,
                                    const TQIM& identity, ULONG* state, GUID* source, HRESULT* code,
                                    vxwMsgInfo* message)
{
    try {
        CtqComPtr<IvxsConfiguration> store;
        configuration->GetConfiguration(&store);
        CtqComPtr<IvxsObject> object;
        if (!store || FAILED(store->GetObject(identity.ObjectID, &object)) || !object)
            return false;
        // What the blob holds; a blob that cannot be read leaves the task empty (its error state
        // tells why), which is not a failure of the lookup.
        try {
            CtqComPtr<IvxsPropertyValue> value;
            HRESULT hr = object->GetProperty(VXS_PROP_BLOB, &value);
            if (FAILED(hr))
                tq::ThrowHr(hr);
            if (hr != S_OK || !value)
                tq::ThrowHr(E_FAIL);
            CtqComPtr<ILockBytes> bytes;
            hr = value->QueryInterface(IID_ILockBytes, reinterpret_cast<void**>(&bytes));
            if (FAILED(hr) || !bytes)
                tq::ThrowHr(FAILED(hr) ? hr : E_NOINTERFACE);
            STATSTG stat = {};
            hr = bytes->Stat(&stat, STATFLAG_NONAME);
            if (FAILED(hr))
                tq::ThrowHr(hr);
            if (stat.cbSize.QuadPart > 1) {
                if (IvxwBlockEngine* engine = task->GetActiveExecutionEngine())
                    engine->WaitForExecutionComplete(INFINITE);
                task->ReloadFromBlob(bytes);
            }
        } catch (HRESULT) {
        }
        GUID active = GUID_NULL;
        task->GetActiveStyleID(&active);
        if (!IsEqualGUID(active, GUID_NULL))
            return true;
        // An empty task takes the style its store object names.
        IvxwTask* api = &task->m_TaskInterface;
        ULONG phase = 0;
        GUID errorSource = GUID_NULL;
        HRESULT errorCode = S_OK;
        api->GetCurrentErrorState(state ? state : &phase, source ? source : &errorSource, code ? code : &errorCode,
                                  message);
        CtqComPtr<IvxsPropertyValue> styleValue;
        if (object->GetProperty(VXS_PROP_STYLE, &styleValue) != S_OK || !styleValue)
            return false;
        GUID style = GUID_NULL;
        DWORD length = 0;
        if (FAILED(styleValue->Read(&style, sizeof style, &length)) || length != sizeof style)
            return false;
        return SUCCEEDED(api->SetActiveStyle(&style));
    } catch (...) {
        return false;
    }
}

CtqComPtr<CvxwTask> CvxwTaskManager::FindLoadedTask(const TQIM& identity)
{
    CtqSingleLock registry(m_RegistryLock);
    const auto it = m_Tasks.find(identity);
    // A registered task's count is above 0: its last drop erases the entry under this lock.
    return it != m_Tasks.end() ? CtqComPtr<CvxwTask>(it->second.task) : nullptr;
}

template <class Record>
bool CvxwTaskManager::RecordCommitted(CvxwTask* task, Record&& record)
{
    const CvxwTQIMHolder own(task);
    CtqSingleLock registry(m_RegistryLock);
    const auto it = m_Tasks.find(own.Get());
    VXW_ASSERT_EXPR(u"it != m_Tasks.end()", it != m_Tasks.end(), u"Where is the task.");
    if (it == m_Tasks.end())
        return false;
    record(it->second);
    return true;
}

CtqComPtr<CvxwTask> CvxwTaskManager::TaskFromBlob2(const TQIM* identity, const BYTE* blob, ULONG size,
                                                   LPCWSTR sourceName)
{
    CtqComPtr<CvxwTask> task;
    try {
        if (!blob && size)
            tq::ThrowHr(E_POINTER);
        if (blob && size) {
            const GUID id = TaskGuidOfBlob(blob, size);
            if (!IsEqualGUID(id, GUID_NULL)) {
                CtqComPtr<IUnknown> recent;
                if (SUCCEEDED(TakeFromRecentList(id, &recent)) && recent)
                    task = CvxwTask::FromUnknown(recent);
            }
        }
        if (task)
            return task;
        task = NewTaskFor(identity);
        if (blob && size) {
            AttachedBlob attached(blob, size);
            BSTR name = SysAllocString(sourceName ? sourceName : u"");
            const HRESULT hr = task->m_TaskInterface.Read(attached.get(), name);
            SysFreeString(name);
            if (FAILED(hr))
                tq::ThrowHr(hr);
        }
    } catch (...) {
        return task;
    }
    RecordCommitted(task, [&](TaskEntry& entry) { entry.SetCommittedBlob(blob, blob ? size : 0); });
    return task;
}

CtqComPtr<CvxwTask> CvxwTaskManager::TaskFromStream(const TQIM* identity, ItqStream* stream, LPCWSTR sourceName)
{
    CtqComPtr<CvxwTask> task;
    BYTE* bytes = nullptr;
    ULONG length = 0;
    try {
        if (!stream)
            tq::ThrowHr(E_POINTER);
        task = NewTaskFor(identity);
        BSTR name = SysAllocString(sourceName ? sourceName : u"");
        const HRESULT hr = task->m_TaskInterface.Read(stream, name);
        SysFreeString(name);
        if (FAILED(hr))
            tq::ThrowHr(hr);
        // The committed copy is the stream with its sub-streams in its bytes: a memory stream
        // whose directory is committed. A loaded file stream keeps its bytes as they are.
        CtqComPtr<CtqMemoryStream> copy;
        copy.Attach(tqCreateMemoryStream(false));
        if (!copy)
            tq::ThrowHr(E_OUTOFMEMORY);
        CtqStreamBase::RewindAll(stream);
        const HRESULT copied = CtqStreamBase::CopyTo(stream, copy);
        if (FAILED(copied))
            tq::ThrowHr(copied);
        bytes = vxwDetachAsMalloc(copy, &length);
        if (!bytes)
            tq::ThrowHr(E_OUTOFMEMORY);
        CtqStreamBase::RewindAll(stream);
    } catch (...) {
        std::free(bytes);
        return task;
    }
    if (!RecordCommitted(task, [&](TaskEntry& entry) { entry.AdoptCommittedBlob(bytes, length); }))
        std::free(bytes);
    return task;
}


ULONG CvxwTaskManager::ReleaseTask(CvxwTask* task, ULONG* refs)
{
    // Above 1 nothing ends: a plain drop.
    ULONG count = __atomic_load_n(refs, __ATOMIC_ACQUIRE);
    while (count > 1) {
        if (__atomic_compare_exchange_n(refs, &count, count - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return count - 1;
    }
    // Possibly the last reference: a run of the task ends first, while this reference keeps it.
    vxwStopTaskRun(task);

    // The drop to 0 and the erasure are one step under the registry lock (and the valid-object
    // registry's, whose lookups add references under it): a task found by either is alive, and
    // only this run, the one that reached 0, deletes it.
    TaskEntry dead;
    IUnknown* removed = nullptr;
    ULONG left = 0;
    {
        CtqSingleLock registry(m_RegistryLock);
        ValidObjectsLock valid;
        left = task->m_CommandManager ? task->m_CommandManager->ReleaseTaskReference(refs)
                                      : CTQComMultiThreadModelNoCS::Decrement(refs);
        if (left != 0)
            return left;
        TaskMap::iterator it;
        {
            CtqSingleLock host(task->m_HostLock);
            it = m_Tasks.find(task->m_TQIM);
        }
        if (it == m_Tasks.end() || it->second.task != task)
            it = FindEntryOf(task);
        if (it != m_Tasks.end()) {
            if (it->second.validObject) {
                removed = task->GetUnknown();
                vxwRemoveValidUnknown(removed);
            }
            dead = std::move(it->second);
            m_Tasks.erase(it);
        }
    }
    // Outside the locks: the entry's configuration may take its observer down with it.
    if (removed)
        vxwNotifyValidUnknownRemoved(removed);
    return 0;
}

bool CvxwTaskManager::IsTaskLoaded(const TQIM& identity)
{
    CtqSingleLock registry(m_RegistryLock);
    return m_Tasks.find(identity) != m_Tasks.end();
}

size_t CvxwTaskManager::GetLoadedTaskCount()
{
    CtqSingleLock registry(m_RegistryLock);
    return m_Tasks.size();
}

void CvxwTaskManager::GetAllTasks(std::vector<CtqComPtr<CvxwTask>>& tasks)
{
    CtqSingleLock registry(m_RegistryLock);
    tasks.reserve(tasks.size() + m_Tasks.size());
    for (const auto& entry : m_Tasks)
        tasks.emplace_back(entry.second.task);
}

HRESULT CvxwTaskManager::ChangeTaskTQIM(CvxwTask* task, const TQIM& identity)
{
    if (!task)
        return E_POINTER;
    // Resolved first, as GetTask does: a store failure leaves everything as it was. As there, an
    // identity of a kind that is no store's names no configuration.
    CtqComPtr<CvxwReferencedVXSConfiguration> configuration;
    const GUID& kind = identity.ItemType;
    if (IsEqualGUID(kind, GUID_NULL) || IsEqualGUID(kind, kvxwStoredTaskKind) ||
        IsEqualGUID(kind, kvxwOfflineStoredTaskKind)) {
        try {
            configuration = GetReferencedConfiguration(identity);
        } catch (HRESULT hr) {
            return hr;
        } catch (...) {
            return E_FAIL;
        }
    }
    CvxwTQIMHolder key(&identity);
    key.record.cbSize = sizeof(TQIM);
    TaskEntry old;
    CtqSingleLock registry(m_RegistryLock);
    TaskMap::iterator it = FindEntryOf(task);
    if (it == m_Tasks.end()) {
        // A task made outside the registry keeps living outside it.
        VXW_ASSERT_EXPR(u"it != m_Tasks.end()", false, u"Task not in task list.");
        task->SetTQIM(key.Get());
        return S_OK;
    }
    const auto held = m_Tasks.find(key.Get());
    if (held != m_Tasks.end() && held->second.task != task) {
        // Taking another task's identity would leave this one acting on that task's entry.
        VXW_ASSERT_EXPR(u"m_Tasks.find(id) == m_Tasks.end()", false, u"Identity already in task list.");
        return E_FAIL;
    }
    TaskEntry fresh;
    fresh.task = task;
    fresh.configuration = configuration;
    fresh.validObject = it->second.validObject;
    old = std::move(it->second);
    m_Tasks.erase(it);
    task->SetTQIM(key.Get());
    m_Tasks.emplace(std::move(key), std::move(fresh));
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Recent task objects

void CvxwTaskManager::AddToRecentList(const GUID& taskId, IUnknown* object)
{
    RecentEntry oldest;
    CtqSingleLock recent(m_RecentLock);
    if (m_RecentTasks.size() >= kRecentTasks) {
        oldest = std::move(m_RecentTasks.front());
        m_RecentTasks.erase(m_RecentTasks.begin());
    }
    RecentEntry entry;
    entry.object = object;
    entry.id = taskId;
    // The oldest object goes after the lock (declared before it): its release may end a task,
    // which takes the registry lock.
    m_RecentTasks.push_back(std::move(entry));
}

HRESULT CvxwTaskManager::TakeFromRecentList(const GUID& taskId, IUnknown** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    RecentEntry taken;
    {
        CtqSingleLock recent(m_RecentLock);
        for (auto it = m_RecentTasks.begin(); it != m_RecentTasks.end(); ++it) {
            if (IsEqualGUID(it->id, taskId)) {
                taken = std::move(*it);
                m_RecentTasks.erase(it);
                break;
            }
        }
    }
    if (!taken.object)
        return E_FAIL;
    *object = taken.object.Detach();
    return S_OK;
}

void CvxwTaskManager::ClearRecentList()
{
    std::vector<RecentEntry> objects;
    {
        CtqSingleLock recent(m_RecentLock);
        objects.swap(m_RecentTasks);
    }
}

// ---------------------------------------------------------------------------------------------
// Hints and the final clean-up

void CvxwTaskManager::BroadcastUpdateHint(CvxwUpdateHint* hint)
{
    if (!hint)
        return;
    std::vector<CtqComPtr<CvxwTask>> tasks;
    GetAllTasks(tasks);
    // The record stays alive for the whole delivery, whatever a task does with it.
    CtqComPtr<IUnknown> keep(static_cast<IUnknown*>(static_cast<IvxwUpdateHint*>(hint)));
    for (const CtqComPtr<CvxwTask>& task : tasks)
        task->SendUpdateHint(hint);
}

void vxwBroadcastUpdateHint(CvxwUpdateHint* hint)
{
    if (!hint || !hint->m_Changed)
        return;
    if (CvxwTaskManager* manager = CvxwTaskManager::Instance())
        manager->BroadcastUpdateHint(hint);
}

CvxwSymbolTable* CvxwTaskManager::GetSymbolTable()
{
    CtqSingleLock configurations(m_ConfigurationLock);
    if (!m_SymbolTable)
        m_SymbolTable = new CvxwSymbolTable(nullptr, true);
    return m_SymbolTable;
}

CvxwSymbolTable* vxwGetTemporaryDataTable()
{
    return CvxwTaskManager::GetManager().GetSymbolTable();
}

void CvxwTaskManager::DoFinalCleanup()
{
    // A pool job may drop the last task: the pool cannot be taken down from one of its threads.
    // The library's own finalisation does the clean-up then.
    if (CvxwExecutionThreadPool::IsPoolThread())
        return;
    CtqSingleLock registry(m_RegistryLock);
    if (!m_Tasks.empty() || g_InUseCount.load() != 0)
        return;
    vxwCloseEventTracers();
    CvxwPluginManager::DestroyManager();
    CvxwExecutionThreadPool::DestroyPool();
    vxwReleaseTimerManager();
    vxwReleasePrintManager();
    {
        CtqSingleLock configurations(m_ConfigurationLock);
        CtqComPtr<CvxwReferencedVXSConfiguration> local = std::move(m_LocalConfiguration);
        CtqComPtr<CvxwReferencedVXSConfiguration> last = std::move(m_LastConfiguration);
        local = nullptr;
        last = nullptr;
        VXW_ASSERT_EXPR_FMT(u"m_ReferencedConfigurations.size() == 0", m_ReferencedConfigurations.empty(),
                            u"Some referenced configurations were not released, %d were left.",
                            static_cast<int>(m_ReferencedConfigurations.size()));
        std::map<tq::wstring, ConfigurationEntry> left;
        left.swap(m_ReferencedConfigurations);
        for (auto& entry : left)
            if (entry.second.wrapper)
                entry.second.wrapper->SetConfiguration(nullptr);
        left.clear();
        // Temporary data that a host still holds keep their table.
        if (m_SymbolTable && m_SymbolTable->GetItems().empty()) {
            delete m_SymbolTable;
            m_SymbolTable = nullptr;
        }
    }
    ClearRecentList();
}

std::atomic<long>& vxwInUseCount()
{
    return g_InUseCount;
}

uint32_t vxwNextNewTaskNumber()
{
    return g_NewTaskCounter.fetch_add(1);
}

void vxwStopTaskRun(CvxwTask* task)
{
    IvxwBlockEngine* engine = task ? task->GetActiveExecutionEngine() : nullptr;
    if (!engine)
        return;
    {
        CtqSingleLock lock(engine->GetEngineLock());
        if (!engine->IsExecuting())
            return;
        engine->RequestStop();
    }
    // A run's own threads are pool threads: they only ask it to stop.
    if (!CvxwExecutionThreadPool::IsPoolThread())
        WaitForSingleObject(engine->GetExecuteCompleteEvent(), INFINITE);
}
