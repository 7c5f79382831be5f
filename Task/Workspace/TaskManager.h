// The process-wide register of loaded tasks. Every task object is registered under its identity
// record from its creation until its last reference goes: a task stored in a configuration of the
// explorer's store (which the manager opens once and watches with an observer), or one that lives
// in no store and is committed into a copy the entry keeps. The manager also keeps the last few
// edited task objects for a quick return from a blob, hands update hints to every task, and takes
// the process-wide objects down in order at the final clean-up.
//
// Lock order: load lock, registry lock, then the configuration lock, the recent lock or the
// valid-object registry's lock. Store calls, task reads and host notifications are made without
// the registry lock; configurations are resolved before it is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include <windows.h>
#include <oleauto.h>
#include <tq/wstring.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqexport.h>
#include <tqcom/tqlock.h>
#include <PluginInterface/vxwPluginTypes.h>
#include <Task/Workspace/ReferencedVXSConfiguration.h>
#include <vxProvider/vxProvider.h>

class CvxwTask;
class CvxwUpdateHint;
class CvxwVXSObserver;
class CvxwSymbolTable;
struct ItqStream;
struct IvxsObject;
struct vxwMsgInfo;

// An identity record owned by its holder: a deep copy, freed when the holder goes.
class VXW_INTERNAL CvxwTQIMHolder {
public:
    CvxwTQIMHolder() = default;
    // A copy of the record (null: the empty record); a record that cannot be copied is thrown.
    explicit CvxwTQIMHolder(const TQIM* record);
    // The task's own identity.
    explicit CvxwTQIMHolder(CvxwTask* task);
    CvxwTQIMHolder(const CvxwTQIMHolder& other);
    CvxwTQIMHolder(CvxwTQIMHolder&& other) noexcept;
    CvxwTQIMHolder& operator=(const CvxwTQIMHolder& other);
    CvxwTQIMHolder& operator=(CvxwTQIMHolder&& other) noexcept;
    ~CvxwTQIMHolder();

    const TQIM& Get() const { return record; }

    TQIM record{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
};

// The registry's order, also between a held record and a plain one (lookups without a copy).
struct CvxwTQIMLess {
    using is_transparent = void;
    static const TQIM& Of(const CvxwTQIMHolder& holder) { return holder.record; }
    static const TQIM& Of(const TQIM& record) { return record; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const
    {
        return CompareExplorerItemInfo(Of(a), Of(b)) < 0;
    }
};

class VXW_INTERNAL CvxwTaskManager {
public:
    // The one manager, built by the table of statics at load.
    static CvxwTaskManager& GetManager();
    // The manager, or null before the table built it and after unload destroyed it.
    static CvxwTaskManager* Instance();

    CvxwTaskManager();
    ~CvxwTaskManager();
    CvxwTaskManager(const CvxwTaskManager&) = delete;
    CvxwTaskManager& operator=(const CvxwTaskManager&) = delete;

    // ---- the registry
    // The task of the identity (null: the empty identity, the local configuration), loaded from
    // the store when it is not registered yet; a task in no store is made empty, named with the
    // default task name. The state outputs (each may be null) receive the new stored task's error
    // state when it had to be given the style of its store object. Null when the identity has no
    // configuration or store object, or cannot be completed; a creation failure is thrown.
    CtqComPtr<CvxwTask> GetTask(const TQIM* identity, ULONG* state = nullptr, GUID* source = nullptr,
                                HRESULT* code = nullptr, vxwMsgInfo* message = nullptr);
    // The registered task of the identity, with a reference; null when none. Never loads.
    CtqComPtr<CvxwTask> FindLoadedTask(const TQIM& identity);
    // A new task (or a recent one with the blob's identity) read from the caller's blob, which is
    // never freed or written; the blob becomes its committed copy. Null when no task was made.
    CtqComPtr<CvxwTask> TaskFromBlob2(const TQIM* identity, const BYTE* blob, ULONG size, LPCWSTR sourceName);
    // A new task read from the stream; the stream's bytes (with its sub-streams) become its
    // committed copy.
    CtqComPtr<CvxwTask> TaskFromStream(const TQIM* identity, ItqStream* stream, LPCWSTR sourceName);
    // The task's release step, in place of a plain decrement: a drop above 1 is plain; the last
    // one first stops a run of the task, then is made under the registry lock (and the
    // valid-object registry's), where a task at 0 leaves the registry. The count left; the caller
    // deletes the task at 0. Unregistered tasks release the same way.
    ULONG ReleaseTask(CvxwTask* task, ULONG* refs);
    bool IsTaskLoaded(const TQIM& identity);
    size_t GetLoadedTaskCount();
    // Every registered task, with a reference each, in registry order.
    void GetAllTasks(std::vector<CtqComPtr<CvxwTask>>& tasks);
    // Re-keys the task. Refused (E_FAIL, nothing changed) when another task holds the identity or
    // the task is not registered; the code of a configuration that cannot be resolved.
    HRESULT ChangeTaskTQIM(CvxwTask* task, const TQIM& identity);

    // ---- recent task objects, at most three
    void AddToRecentList(const GUID& taskId, IUnknown* object);
    // S_OK and the object with a reference, which leaves the list; E_FAIL when none has the GUID.
    HRESULT TakeFromRecentList(const GUID& taskId, IUnknown** object);
    void ClearRecentList();

    // Hands the hint to every registered task, without a lock of the manager held.
    void BroadcastUpdateHint(CvxwUpdateHint* hint);
    // Takes the process-wide objects down in order, only while no task is registered and the
    // library is not in use, and never on an execution pool thread.
    void DoFinalCleanup();

    // ---- referenced configurations (one wrapper and one observer per configuration)
    // The wrapper for the record's location (null: local), with a reference; failures thrown.
    CtqComPtr<CvxwReferencedVXSConfiguration> GetReferencedConfiguration(const TQIM& identity);
    CtqComPtr<CvxwReferencedVXSConfiguration> GetReferencedConfigurationByName(LPCWSTR name);
    CtqComPtr<CvxwReferencedVXSConfiguration> GetLocalReferencedConfiguration();
    // The wrapper's release step, as ReleaseTask's: the count left; the wrapper deletes itself
    // at 0, after its observer was removed and its entry erased.
    ULONG ReleaseReferencedConfiguration(CvxwReferencedVXSConfiguration* wrapper, ULONG* refs);

    // ---- commit, revert, blobs and names
    // True when the task was written (or had nothing to write); store failures are reported and
    // give false with the stored blob unchanged.
    bool CommitTask(const TQIM& identity, bool force);
    void RevertTask(const TQIM& identity);
    // A copy of the committed blob of a task in no store (committed first when needed), from
    // malloc, freed with vxwCleanupTaskBlob.
    bool GetTaskBlob(CvxwTask* task, BYTE** blob, ULONG* size);
    // The committed blob (or the stored one) written into a file beside the path and renamed over
    // it once complete.
    bool WriteTaskToFile(CvxwTask* task, LPCWSTR path);
    void GetTaskName(CvxwTask* task, BSTR* name);
    tq::wstring GetTaskName(CvxwTask* task);
    void SetTaskName(CvxwTask* task, const tq::wstring& name);

    // The temporary-data table of the process, made on first use; kept at the final clean-up
    // while it holds data.
    CvxwSymbolTable* GetSymbolTable();

    // ---- entries, for the parts of the manager
    struct TaskEntry {
        CvxwTask* task = nullptr;  // not counted: the registry never keeps a task alive
        CtqComPtr<CvxwReferencedVXSConfiguration> configuration;
        tq::wstring name;
        BYTE* committedBlob = nullptr;  // from malloc
        ULONG committedBlobSize = 0;
        // The task was registered with the valid-object registry when the entry was made.
        bool validObject = false;

        TaskEntry() = default;
        TaskEntry(const TaskEntry&) = delete;
        TaskEntry& operator=(const TaskEntry&) = delete;
        TaskEntry(TaskEntry&& other) noexcept;
        TaskEntry& operator=(TaskEntry&& other) noexcept;
        ~TaskEntry();
        // Replaces the committed blob by a copy of the bytes; false when memory runs out (the
        // previous blob stays).
        bool SetCommittedBlob(const BYTE* bytes, ULONG size);
        // Takes a malloc buffer over as the committed blob.
        void AdoptCommittedBlob(BYTE* bytes, ULONG size);
    };
    using TaskMap = std::map<CvxwTQIMHolder, TaskEntry, CvxwTQIMLess>;
    struct ConfigurationEntry {
        CtqComPtr<CvxwVXSObserver> observer;
        CvxwReferencedVXSConfiguration* wrapper = nullptr;  // not counted: the wrapper can die
    };
    struct RecentEntry {
        CtqComPtr<IUnknown> object;
        GUID id = GUID_NULL;
    };

    Bramble::CtqCS m_RegistryLock;
    Bramble::CtqCS m_LoadLock;
    TaskMap m_Tasks;
    Bramble::CtqCS m_ConfigurationLock;
    std::vector<RecentEntry> m_RecentTasks;
    Bramble::CtqCS m_RecentLock;
    std::map<tq::wstring, ConfigurationEntry> m_ReferencedConfigurations;
    std::map<tq::wstring, tq::wstring> m_ConfigurationNames;
    CtqComPtr<CvxwReferencedVXSConfiguration> m_LocalConfiguration;
    CtqComPtr<CvxwReferencedVXSConfiguration> m_LastConfiguration;
    CvxwSymbolTable* m_SymbolTable = nullptr;

    // The registry entry of the task (a walk comparing the pointer); end when none. Under the
    // registry lock.
    TaskMap::iterator FindEntryOf(CvxwTask* task);

private:
    // GetReferencedConfigurationByName's steps, the name mappings followed once.
    CtqComPtr<CvxwReferencedVXSConfiguration> OpenConfiguration(const tq::wstring& name, bool followMapping);
    // Finds the entry of a task just made from a blob or a stream (by the identity it reports) and
    // lets record set its committed copy; false when it is not registered.
    template <class Record>
    bool RecordCommitted(CvxwTask* task, Record&& record);
    // Loads a new stored task's content from its store object (GetTask's last step).
    bool LoadFromStore(CvxwTask* task, CvxwReferencedVXSConfiguration* configuration, const TQIM& identity,
                       ULONG* state, GUID* source, HRESULT* code, vxwMsgInfo* message);
};

// The library's use count: the callers that initialised the library and did not clean up yet.
// The final clean-up does nothing while it is above 0.
VXW_INTERNAL std::atomic<long>& vxwInUseCount();

// The process-wide counter of new task names: 1 on the first call, then one more each call.
// Shared by the creation of new tasks and by the reset of a task.
VXW_INTERNAL uint32_t vxwNextNewTaskNumber();

// Stops a run of the task's active engine and waits for its end; nothing when it is idle.
VXW_INTERNAL void vxwStopTaskRun(CvxwTask* task);

class CtqMemoryStream;
// The stream's bytes (its directory committed) moved into one buffer from malloc, as the entries
// keep them: the stream's heap block comes from another allocator, so one copy is made. The
// stream is left empty; null (size 0) when it has no buffer or memory runs out.
VXW_INTERNAL BYTE* vxwDetachAsMalloc(CtqMemoryStream* stream, ULONG* size);

// Frees the record's name and path and resets it to size 72 with every other field zero.
VXW_EXTERN_C VXW_API void vxwClearTQIM(TQIM* record);

// Frees a blob handed out by the task manager (GetTaskBlob and the blob exports).
VXW_EXTERN_C VXW_API void vxwCleanupTaskBlob(BYTE* blob);

// Completes an incomplete record (ItemType GUID_NULL) from a store object: the kind (offline
// when its location text names an offline store), the object's identity, its containers nearest
// first, and the location text unless it is a plain local address (the local configuration is
// named by a null location; a real-time part of the local system keeps its text). A record of a
// kind already set is left as it is (S_OK). A failing query, a location text that cannot be read,
// or a container path that meets a container again or runs deeper than 64 levels (E_FAIL) leaves
// the record as it was given.
VXW_EXTERN_C VXW_API HRESULT vxwTQIMFromVXSObject(TQIM* record, IvxsObject* object);
