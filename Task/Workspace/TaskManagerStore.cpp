// Commit, revert, blobs, files and names of registered tasks. A stored task is committed into the
// blob property of its store object and reverted from it; a task in no store is committed into
// the copy its registry entry keeps, which the blob and file operations hand out. Only the entry
// is read or changed under the registry lock; task saves and reads, store calls, file writes and
// the explorer's notification are made after it is left, since a task's save and read ask the
// manager for the task's name.
#include <Task/Workspace/TaskManager.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>
#include <tqstream/tqstreamobj.h>

#include <Hosts/Include/vxServerSite.h>
#include <Hosts/Include/vxs.h>
#include <Task/Core/HostHelpers.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// The save flags of a commit's save.
constexpr uint32_t kCommitSaveFlags = 0x2000;
// What the explorer is told after a rename: its items changed.
constexpr GUID kRenamedItemsObject = {0xBFCD11BE, 0xBF2A, 0x48F7, {0xB2, 0xAD, 0xE1, 0x58, 0x43, 0x3E, 0x93, 0xA3}};
constexpr GUID kRenamedItemsType = {0xD45B2AEA, 0x904C, 0x459C, {0x9B, 0xFD, 0x18, 0xB0, 0xEF, 0x23, 0xD6, 0xEF}};
constexpr DWORD kRenamedItemsFlags = 0x0C00;
constexpr HRESULT kLockNotObtained = static_cast<HRESULT>(0x80040101);

using Registry = CvxwTaskManager::TaskMap;

bool IsStoredKind(const GUID& itemType)
{
    return !IsEqualGUID(itemType, kvxwUnstoredTaskKind);
}

// The task's modification lock for a scope (re-entered by its owner), left without telling the
// engine: a save or an emptying is no edit that asks for a run.
class ModifyScope {
public:
    explicit ModifyScope(CvxwTask* task)
        : m_Task(task), m_Held(task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false))
    {
    }
    ~ModifyScope()
    {
        if (m_Held)
            m_Task->DoModifyExit(0, 0, false);
    }
    ModifyScope(const ModifyScope&) = delete;
    ModifyScope& operator=(const ModifyScope&) = delete;
    bool Held() const { return m_Held; }

private:
    CvxwTask* m_Task;
    bool m_Held;
};

// The task saved as a commit saves it (no document name) into a new memory stream; null when the
// save failed.
CtqComPtr<CtqMemoryStream> SaveForCommit(CvxwTask* task, bool force)
{
    CtqComPtr<CtqMemoryStream> stream;
    stream.Attach(tqCreateMemoryStream(false));
    ModifyScope lock(task);
    if (!lock.Held() || !stream || FAILED(task->Save(stream, tq::wstring(), force ? 1 : 0, kCommitSaveFlags)))
        return nullptr;
    return stream;
}

}  // namespace

BYTE* vxwDetachAsMalloc(CtqMemoryStream* stream, ULONG* size)
{
    ULONG length = 0;
    BYTE* heap = stream->Detach(&length);
    *size = 0;
    if (!heap)
        return nullptr;
    auto* bytes = static_cast<BYTE*>(std::malloc(length ? length : 1));
    if (bytes) {
        if (length)
            std::memcpy(bytes, heap, length);
        *size = length;
    }
    HeapFree(GetProcessHeap(), 0, heap);
    return bytes;
}

namespace {

// The registry entry of the identity; end when none, with the report assertions make.
Registry::iterator FindEntry(Registry& tasks, const TQIM& identity)
{
    const auto it = tasks.find(identity);
    VXW_ASSERT_EXPR(u"it != m_Tasks.end()", it != tasks.end(), u"Can't find the task.");
    return it;
}

// The store configuration of an entry's referenced configuration; null without one.
CtqComPtr<IvxsConfiguration> StoreOf(CvxwReferencedVXSConfiguration* configuration)
{
    CtqComPtr<IvxsConfiguration> store;
    if (configuration)
        configuration->GetConfiguration(&store);
    return store;
}

// The store object of the identity; its failure thrown.
CtqComPtr<IvxsObject> StoreObject(IvxsConfiguration* store, const GUID& id)
{
    CtqComPtr<IvxsObject> object;
    const HRESULT hr = store->GetObject(id, &object);
    if (FAILED(hr) || !object)
        tq::ThrowHr(FAILED(hr) ? hr : E_FAIL);
    return object;
}

// The object's blob property; no value is a failure, thrown.
CtqComPtr<IvxsPropertyValue> BlobValue(IvxsObject* object)
{
    CtqComPtr<IvxsPropertyValue> value;
    const HRESULT hr = object->GetProperty(VXS_PROP_BLOB, &value);
    if (FAILED(hr) || !value)
        tq::ThrowHr(FAILED(hr) ? hr : E_FAIL);
    return value;
}

CtqComPtr<ILockBytes> LockBytesOf(IvxsPropertyValue* value)
{
    CtqComPtr<ILockBytes> lockBytes;
    const HRESULT hr = value->QueryInterface(IID_ILockBytes, reinterpret_cast<void**>(&lockBytes));
    if (FAILED(hr) || !lockBytes)
        tq::ThrowHr(FAILED(hr) ? hr : E_NOINTERFACE);
    return lockBytes;
}

// Writes the bytes into a new file beside the path and renames it over the path once all of
// them are on disk; a failure leaves what the path held and removes the new file.
bool WriteFileBeside(const tq::wstring& path, const BYTE* bytes, ULONG size)
{
    const size_t slash = path.find_last_of(u"\\/");
    const tq::wstring folder = slash == tq::wstring::npos ? tq::wstring(u".") : path.substr(0, slash + 1);
    WCHAR side[MAX_PATH] = {};
    if (GetTempFileNameW(folder.c_str(), u"vxw", 0, side) == 0)
        return false;
    bool written = false;
    try {
        CtqComPtr<CtqFileStream> file;
        file.Attach(tqCreateFileStream(side, true, true, true, false));
        if (file) {
            ULONG done = 0;
            written = (size == 0 || (SUCCEEDED(file->Write(bytes, size, &done)) && done == size)) &&
                      SUCCEEDED(file->Commit());
        }
    } catch (...) {
        written = false;
    }
    if (written && MoveFileExW(side, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(side);
    return false;
}

// What the name operations need of the task's entry, copied under the registry lock.
struct NamePlace {
    bool found = false;
    bool stored = false;
    tq::wstring name;
    GUID objectId = GUID_NULL;
    CtqComPtr<CvxwReferencedVXSConfiguration> configuration;
};

NamePlace FindNamePlace(CvxwTaskManager& manager, CvxwTask* task)
{
    NamePlace place;
    CtqSingleLock lock(manager.m_RegistryLock);
    const auto it = manager.FindEntryOf(task);
    VXW_ASSERT_EXPR(u"it != m_Tasks.end()", it != manager.m_Tasks.end(), u"Can't find the task.");
    if (it == manager.m_Tasks.end())
        return place;
    place.found = true;
    place.stored = IsStoredKind(it->first.Get().ItemType);
    place.objectId = it->first.Get().ObjectID;
    if (place.stored)
        place.configuration = it->second.configuration;
    else
        place.name = it->second.name;
    return place;
}

// The name of the task: its entry's, or its store object's; false when it has none to give.
bool TaskNameOf(CvxwTaskManager& manager, CvxwTask* task, tq::wstring& name)
{
    NamePlace place = FindNamePlace(manager, task);
    if (!place.found)
        return false;
    if (!place.stored) {
        name = std::move(place.name);
        return true;
    }
    const CtqComPtr<IvxsConfiguration> store = StoreOf(place.configuration);
    if (!store)
        return false;
    CtqComPtr<IvxsObject> object;
    if (FAILED(store->GetObject(place.objectId, &object)) || !object)
        return false;
    LPWSTR text = nullptr;
    if (FAILED(object->GetName(&text)))
        return false;
    name = text ? tq::wstring(text) : tq::wstring();
    CoTaskMemFree(text);
    return true;
}

// Tells the explorer's storage site that its items changed; its answer is not used.
void NotifyItemsChanged()
{
    CtqComPtr<IUnknown> site;
    if (vxwGetServerSite(&site) != S_OK || !site)
        return;
    CtqComPtr<IvxTaskServerSite> storage;
    if (FAILED(site->QueryInterface(tq::uuidof<IvxTaskServerSite>(), reinterpret_cast<void**>(&storage))) ||
        !storage)
        return;
    TQIM record{sizeof(TQIM), 0, nullptr, kRenamedItemsObject, 0, kRenamedItemsType, 0, nullptr, 0, 0};
    storage->NotifyTaskChanged(&record, kRenamedItemsFlags, nullptr, 0, 0);
}

}  // namespace

bool CvxwTaskManager::CommitTask(const TQIM& identity, bool force)
{
    CtqComPtr<CvxwTask> task;
    CtqComPtr<CvxwReferencedVXSConfiguration> configuration;
    const bool stored = IsStoredKind(identity.ItemType);
    try {
        CtqSingleLock lock(m_RegistryLock);
        const auto it = FindEntry(m_Tasks, identity);
        if (it == m_Tasks.end() || !it->second.task)
            return false;
        task = it->second.task;
        if (stored)
            configuration = it->second.configuration;
    } catch (...) {
        return false;
    }

    // A thread that holds the task lock may be part of the run: it is never made to wait for it.
    if (!task->IsLocked())
        vxwStopTaskRun(task);
    IvxwBlockEngine* engine = task->GetActiveExecutionEngine();
    VXW_ASSERT_EXPR(u"!task->GetActiveExecutionEngine()->IsCurrentlyExecuting(false)",
                    !engine || !engine->IsExecuting(), u"Can't Commit Task while Executing.");
    if (!force && task->m_TaskInterface.IsClean() == S_OK)
        return true;

    if (!stored) {
        try {
            const CtqComPtr<CtqMemoryStream> stream = SaveForCommit(task, force);
            if (!stream)
                return false;
            ULONG size = 0;
            BYTE* bytes = vxwDetachAsMalloc(stream, &size);
            if (!bytes)
                return false;
            CtqSingleLock lock(m_RegistryLock);
            const auto it = FindEntry(m_Tasks, identity);
            if (it == m_Tasks.end()) {
                std::free(bytes);
                return false;
            }
            it->second.AdoptCommittedBlob(bytes, size);
            return true;
        } catch (...) {
            return false;
        }
    }

    // A stored task: into its store object's blob, which stays as it was on every failure.
    const CtqComPtr<IvxsConfiguration> store = StoreOf(configuration);
    if (!store)
        return false;
    bool saved = false;
    try {
        CtqComPtr<IvxsObject> object;
        const HRESULT found = store->GetObject(identity.ObjectID, &object);
        if (FAILED(found) || !object) {
            VXW_FAILURE_FMT(u"VXS GetObject Failed: %X\nID: %s", static_cast<unsigned>(FAILED(found) ? found : E_FAIL),
                            tq::GuidToString(identity.ObjectID).c_str());
            return false;
        }
        CtqComPtr<IvxsPropertyValue> value;
        CtqComPtr<ILockBytes> lockBytes;
        const HRESULT read = object->GetProperty(VXS_PROP_BLOB, &value);
        if (FAILED(read) || !value ||
            FAILED(value->QueryInterface(IID_ILockBytes, reinterpret_cast<void**>(&lockBytes))) || !lockBytes) {
            VXW_FAILURE(u"VXS GetBlob Failed.");
            return false;
        }
        if (const CtqComPtr<CtqMemoryStream> stream = SaveForCommit(task, force)) {
            ULONG length = 0;
            BYTE* buffer = stream->Detach(&length);
            if (!buffer)
                tq::ThrowHr(E_OUTOFMEMORY);
            ULONG written = 0;
            HRESULT hr = lockBytes->SetSize(ULARGE_INTEGER{});
            if (SUCCEEDED(hr))
                hr = lockBytes->WriteAt(ULARGE_INTEGER{}, buffer, length, &written);
            HeapFree(GetProcessHeap(), 0, buffer);
            if (FAILED(hr) || written != length) {
                // Nothing of a part written reaches the store.
                object->Revert();
                task->SetModified();
                tq::ThrowHr(FAILED(hr) ? hr : STG_E_MEDIUMFULL);
            }
            saved = true;
        }
        if (FAILED(object->Commit(0))) {
            VXW_FAILURE(u"VXS Object Commit Failed");
            object->Revert();
            if (saved)
                task->SetModified();
            return false;
        }
        if (FAILED(store->Commit(0, 0))) {
            VXW_FAILURE(u"VXS Config Commit Failed");
            store->Revert();
            if (saved)
                task->SetModified();
            return false;
        }
    } catch (...) {
        VXW_FAILURE(u"VXS Commit Exception");
        return false;
    }
    return saved;
}

void CvxwTaskManager::RevertTask(const TQIM& identity)
{
    CtqComPtr<CvxwTask> task;
    CtqComPtr<CvxwReferencedVXSConfiguration> configuration;
    const bool stored = IsStoredKind(identity.ItemType);
    bool committed = false;
    try {
        CtqSingleLock lock(m_RegistryLock);
        const auto it = FindEntry(m_Tasks, identity);
        if (it == m_Tasks.end() || !it->second.task)
            return;
        task = it->second.task;
        if (stored)
            configuration = it->second.configuration;
        committed = it->second.committedBlob != nullptr;
    } catch (...) {
        return;
    }

    // A revert replaces whatever a run works on: the run ends first, whoever asks.
    vxwStopTaskRun(task);
    try {
        if (!stored) {
            // Never committed: committed now, so that the revert leaves the task as it is.
            if (!committed)
                CommitTask(identity, true);
            std::vector<BYTE> copy;
            {
                CtqSingleLock lock(m_RegistryLock);
                const auto it = FindEntry(m_Tasks, identity);
                if (it == m_Tasks.end())
                    return;
                VXW_ASSERT_EXPR(u"(*it).second.committedBlob != NULL", it->second.committedBlob != nullptr,
                                u"Task could not be committed");
                if (!it->second.committedBlob)
                    return;
                copy.assign(it->second.committedBlob, it->second.committedBlob + it->second.committedBlobSize);
            }
            // Read from the copy without the registry lock: the read sets the task's name.
            CtqComPtr<CtqMemoryStream> stream;
            stream.Attach(tqCreateMemoryStream(false));
            if (stream && SUCCEEDED(stream->Attach(copy.data(), static_cast<ULONG>(copy.size()), true)))
                task->m_TaskInterface.Read(stream, nullptr);
            return;
        }

        const CtqComPtr<IvxsConfiguration> store = StoreOf(configuration);
        if (!store)
            return;
        const CtqComPtr<IvxsObject> object = StoreObject(store, identity.ObjectID);
        const CtqComPtr<ILockBytes> lockBytes = LockBytesOf(BlobValue(object));
        STATSTG stat{};
        tq::ThrowIfFailed(lockBytes->Stat(&stat, STATFLAG_NONAME));
        if (stat.cbSize.QuadPart > 1) {
            task->ReloadFromBlob(lockBytes);
            return;
        }
        // Nothing worth reading: the empty task, announced as a read announces the task it read.
        {
            ModifyScope lock(task);
            if (!lock.Held())
                tq::ThrowHr(kLockNotObtained);
            task->Cleanup(false, false);
            task->Init(true);
        }
        const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_ForAllWorkAreas = true;
        hint->m_Changed = true;
        hint->m_TaskReplaced = true;
        task->DispatchUpdateHint(hint);
    } catch (...) {
        // A revert reports nothing to its caller.
    }
}

bool CvxwTaskManager::GetTaskBlob(CvxwTask* task, BYTE** blob, ULONG* size)
{
    if (blob)
        *blob = nullptr;
    if (size)
        *size = 0;
    if (!task || !blob || !size)
        return false;
    try {
        const CvxwTQIMHolder identity(task);
        CommitTask(identity.Get(), false);
        if (IsStoredKind(identity.Get().ItemType)) {
            VXW_FAILURE(u"Cannot get blob of VXS based task");
            return false;
        }
        bool committed = false;
        {
            CtqSingleLock lock(m_RegistryLock);
            const auto it = FindEntry(m_Tasks, identity.Get());
            if (it == m_Tasks.end())
                return false;
            committed = it->second.committedBlob != nullptr;
        }
        if (!committed)
            CommitTask(identity.Get(), true);
        CtqSingleLock lock(m_RegistryLock);
        const auto it = FindEntry(m_Tasks, identity.Get());
        if (it == m_Tasks.end())
            return false;
        const TaskEntry& entry = it->second;
        VXW_ASSERT_EXPR(u"(*it).second.committedBlob != NULL", entry.committedBlob != nullptr,
                        u"Task could not be committed");
        if (!entry.committedBlob)
            return false;
        auto* copy = static_cast<BYTE*>(std::malloc(entry.committedBlobSize ? entry.committedBlobSize : 1));
        if (!copy)
            return false;
        std::memcpy(copy, entry.committedBlob, entry.committedBlobSize);
        *blob = copy;
        *size = entry.committedBlobSize;
        return true;
    } catch (...) {
        return false;
    }
}

bool CvxwTaskManager::WriteTaskToFile(CvxwTask* task, LPCWSTR path)
{
    if (!task || !path)
        return false;
    try {
        const CvxwTQIMHolder identity(task);
        const bool stored = IsStoredKind(identity.Get().ItemType);
        CommitTask(identity.Get(), false);
        if (!stored) {
            bool committed = false;
            {
                CtqSingleLock lock(m_RegistryLock);
                const auto it = FindEntry(m_Tasks, identity.Get());
                if (it == m_Tasks.end())
                    return false;
                committed = it->second.committedBlob != nullptr;
            }
            if (!committed)
                CommitTask(identity.Get(), true);
        }

        std::vector<BYTE> bytes;
        CtqComPtr<CvxwReferencedVXSConfiguration> configuration;
        {
            CtqSingleLock lock(m_RegistryLock);
            const auto it = FindEntry(m_Tasks, identity.Get());
            if (it == m_Tasks.end())
                return false;
            if (!stored) {
                if (!it->second.committedBlob)
                    return false;
                bytes.assign(it->second.committedBlob, it->second.committedBlob + it->second.committedBlobSize);
            } else {
                configuration = it->second.configuration;
            }
        }
        if (stored) {
            const CtqComPtr<IvxsConfiguration> store = StoreOf(configuration);
            if (!store)
                return false;
            const CtqComPtr<IvxsPropertyValue> value = BlobValue(StoreObject(store, identity.Get().ObjectID));
            DWORD length = 0;
            tq::ThrowIfFailed(value->Read(nullptr, 0, &length));
            bytes.resize(length);
            DWORD read = 0;
            if (length && (FAILED(value->Read(bytes.data(), length, &read)) || read != length))
                return false;
        }
        return WriteFileBeside(path, bytes.data(), static_cast<ULONG>(bytes.size()));
    } catch (...) {
        return false;
    }
}

void CvxwTaskManager::GetTaskName(CvxwTask* task, BSTR* name)
{
    if (!name)
        return;
    *name = nullptr;
    try {
        tq::wstring text;
        if (TaskNameOf(*this, task, text))
            *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    } catch (...) {
        // The name operations report nothing to their callers.
    }
}

tq::wstring CvxwTaskManager::GetTaskName(CvxwTask* task)
{
    tq::wstring text;
    try {
        TaskNameOf(*this, task, text);
    } catch (...) {
        text.clear();
    }
    return text;
}

void CvxwTaskManager::SetTaskName(CvxwTask* task, const tq::wstring& name)
{
    try {
        NamePlace place;
        {
            CtqSingleLock lock(m_RegistryLock);
            const auto it = FindEntryOf(task);
            if (it == m_Tasks.end())
                return;
            place.found = true;
            place.stored = IsStoredKind(it->first.Get().ItemType);
            place.objectId = it->first.Get().ObjectID;
            if (place.stored)
                place.configuration = it->second.configuration;
            else
                it->second.name = name;
        }
        if (const CtqComPtr<IvxsConfiguration> store = place.stored ? StoreOf(place.configuration) : nullptr) {
            CtqComPtr<IvxsObject> object;
            if (SUCCEEDED(store->GetObject(place.objectId, &object)) && object &&
                SUCCEEDED(object->SetProperty(VXS_PROP_NAME, name.c_str(),
                                              static_cast<DWORD>(name.size() * sizeof(WCHAR))))) {
                if (FAILED(object->Commit(0)))
                    object->Revert();
                else if (FAILED(store->Commit(0, 0)))
                    store->Revert();
            }
        }
    } catch (...) {
        return;
    }
    NotifyItemsChanged();
}

void vxwCleanupTaskBlob(BYTE* blob)
{
    std::free(blob);
}
