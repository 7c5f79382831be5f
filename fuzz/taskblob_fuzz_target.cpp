// Fuzz target: a byte string handed to the task manager as a caller's task blob, with the
// task-stream target's style and the block-list target's block types registered in-process (their
// sources linked in with their entry points renamed). Each input is read into a new registered
// task; when it carries a task GUID after the task-blob marker, it is handed again with a task of
// that GUID in the recent list, which must come back as it is. Nothing may crash, leak or read
// outside the input; the caller's buffer is never written, nor kept: it is freed before the task
// is committed and released. A committed copy is the input itself, a blob that does not read
// leaves none, and no task or recent object outlives the input.
#include <cstring>
#include <memory>

#include <objbase.h>
#include <oleauto.h>
#include <tqstream/tqstream.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Elements/EBase.h>
#include <Task/Hosting/StandaloneApp.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Workspace/TaskManager.h>

void RegisterFuzzBlockTypes();
void RegisterFuzzStyleType();

namespace {

// A copy of the input in a buffer of its own size, as a caller hands its blob.
struct CallerBlob {
    CallerBlob(const uint8_t* data, size_t size) : bytes(new BYTE[size ? size : 1]), size(size)
    {
        std::memcpy(bytes.get(), data, size);
    }
    // The caller's buffer is never written.
    void CheckUnchanged(const uint8_t* data) const
    {
        if (std::memcmp(bytes.get(), data, size) != 0)
            __builtin_trap();
    }
    std::unique_ptr<BYTE[]> bytes;
    size_t size;
};

// The task GUID after the task-blob marker, read as the manager reads it; GUID_NULL when none,
// also when the blob's directory does not load (the manager then reads nothing of it).
GUID MarkedTaskGuid(const uint8_t* data, size_t size)
{
    GUID id = GUID_NULL;
    try {
        CtqComPtr<CtqMemoryStream> stream;
        stream.Attach(tqCreateMemoryStream(false));
        if (!stream || FAILED(stream->Attach(const_cast<uint8_t*>(data), static_cast<ULONG>(size), true)))
            return GUID_NULL;
        CvxwInStream in(stream, nullptr, kvxwStreamReading);
        GUID marker = GUID_NULL;
        tqReadGuid(in, marker);
        if (!IsEqualGUID(marker, kvxwTaskFormatGuid))
            return GUID_NULL;
        GUID style = GUID_NULL;
        tqReadGuid(in, style);
        tqReadGuid(in, id);
    } catch (...) {
        return GUID_NULL;
    }
    return id;
}

// The committed copy of the registered task is the input (never the caller's buffer itself), or
// there is none.
void CheckCommittedCopy(CvxwTaskManager& manager, CvxwTask* task, const uint8_t* data, size_t size,
                        const BYTE* caller)
{
    CtqSingleLock registry(manager.m_RegistryLock);
    const auto it = manager.FindEntryOf(task);
    if (it == manager.m_Tasks.end())
        __builtin_trap();
    const CvxwTaskManager::TaskEntry& entry = it->second;
    if (!entry.committedBlob)
        return;
    if (entry.committedBlob == caller || entry.committedBlobSize != size ||
        std::memcmp(entry.committedBlob, data, size) != 0)
        __builtin_trap();
}

// The input read into a new task, which is registered and whole after the caller's buffer went.
void ReadPath(CvxwTaskManager& manager, const uint8_t* data, size_t size)
{
    auto blob = std::make_unique<CallerBlob>(data, size);
    CtqComPtr<CvxwTask> task =
        manager.TaskFromBlob2(nullptr, blob->bytes.get(), static_cast<ULONG>(size), u"Fuzz");
    blob->CheckUnchanged(data);
    if (!task || manager.GetLoadedTaskCount() != 1)
        __builtin_trap();
    CheckCommittedCopy(manager, task, data, size, blob->bytes.get());
    // Whatever the task kept of the blob must not reach back into the caller's buffer.
    blob.reset();
    BYTE* committed = nullptr;
    ULONG length = 0;
    if (manager.GetTaskBlob(task, &committed, &length))
        vxwCleanupTaskBlob(committed);
}

// The input with a task of its GUID in the recent list: that task comes back, unread, and leaves
// the list; no other task is made.
void MarkerPath(CvxwTaskManager& manager, const uint8_t* data, size_t size)
{
    const GUID id = MarkedTaskGuid(data, size);
    if (IsEqualGUID(id, GUID_NULL))
        return;
    IvxwTask* made = nullptr;
    const HRESULT hr = CvxwStandaloneApp::CreateNewTask(nullptr, GUID_NULL, nullptr, 1, &made, nullptr, nullptr);
    CtqComPtr<CvxwTask> recent = CvxwTask::FromUnknown(made);
    if (made)
        made->Release();
    if (FAILED(hr) || !recent)
        __builtin_trap();
    manager.AddToRecentList(id, recent->GetUnknown());
    CvxwTask* const expected = recent.get();
    recent = nullptr;

    const CallerBlob blob(data, size);
    CtqComPtr<CvxwTask> task = manager.TaskFromBlob2(nullptr, blob.bytes.get(), static_cast<ULONG>(size), u"Fuzz");
    blob.CheckUnchanged(data);
    if (task.get() != expected || manager.GetLoadedTaskCount() != 1)
        __builtin_trap();
    CtqComPtr<IUnknown> again;
    if (manager.TakeFromRecentList(id, &again) != E_FAIL)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    // The process is a user of the library: the last task of an input leaves the plug-in manager
    // and the other process-wide objects in place for the next one.
    static const bool counted = (++vxwInUseCount(), true);
    (void)counted;
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    RegisterFuzzBlockTypes();
    RegisterFuzzStyleType();
    CvxwTaskManager& manager = CvxwTaskManager::GetManager();
    ReadPath(manager, data, size);
    MarkerPath(manager, data, size);
    manager.ClearRecentList();
    if (manager.GetLoadedTaskCount() != 0)
        __builtin_trap();
    return 0;
}
