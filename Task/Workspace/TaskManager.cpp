// The least task register: one entry per task object, made when a name is given or a commit is
// made, dropped when the task goes. Every task lives in no configuration store, so its committed
// state is the bytes of its last commit, kept in the entry.
#include <Task/Workspace/TaskManager.h>

#include <cstring>
#include <map>
#include <vector>

#include <objbase.h>
#include <tqcom/tqlock.h>
#include <tqstream/tqstreamobj.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Model/UpdateHint.h>

namespace {

struct TaskEntry {
    tq::wstring name;
    bool committed = false;
    std::vector<BYTE> blob;
};

// Made on first use: tasks are made and destroyed from static objects' lifetimes too.
struct Register {
    Bramble::CtqCS lock;
    std::map<CvxwTask*, TaskEntry> tasks;
};

Register& TheRegister()
{
    static Register* instance = new Register;  // never destroyed: tasks may outlive static teardown
    return *instance;
}

std::atomic<uint32_t> g_NewTaskCounter{1};

// Stops a run of the task's active engine and waits for its end, without any lock of ours held.
void StopRun(CvxwTask* task)
{
    IvxwBlockEngine* engine = task->GetActiveExecutionEngine();
    if (!engine || !engine->IsExecuting())
        return;
    {
        CtqSingleLock lock(engine->GetEngineLock());
        engine->RequestStop();
    }
    WaitForSingleObject(engine->GetExecuteCompleteEvent(), INFINITE);
}

// The task saved into a new memory stream (empty name, keeping the document name); empty when the
// save failed. The task lock is entered (re-entered by its owner) around the save.
bool SaveToBytes(CvxwTask* task, bool force, std::vector<BYTE>& bytes)
{
    if (!task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false))
        return false;
    bool saved = false;
    try {
        CtqComPtr<CtqMemoryStream> stream;
        stream.Attach(tqCreateMemoryStream(false));
        if (stream && SUCCEEDED(task->Save(stream, tq::wstring(), force ? 1 : 0, 0x2000))) {
            ULONG length = 0;
            BYTE* buffer = stream->Detach(&length);
            if (buffer) {
                bytes.assign(buffer, buffer + length);
                HeapFree(GetProcessHeap(), 0, buffer);
                saved = true;
            }
        }
    } catch (...) {
        saved = false;
    }
    task->DoModifyExit(0, 0, false);
    return saved;
}

}  // namespace

HRESULT CvxwTaskManager::GetTaskName(CvxwTask* task, BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    Register& reg = TheRegister();
    CtqSingleLock lock(reg.lock);
    const auto it = reg.tasks.find(task);
    if (it != reg.tasks.end())
        *name = SysAllocStringLen(it->second.name.data(), static_cast<UINT>(it->second.name.size()));
    return S_OK;
}

tq::wstring CvxwTaskManager::GetTaskName(CvxwTask* task)
{
    Register& reg = TheRegister();
    CtqSingleLock lock(reg.lock);
    const auto it = reg.tasks.find(task);
    return it != reg.tasks.end() ? it->second.name : tq::wstring();
}

void CvxwTaskManager::SetTaskName(CvxwTask* task, const tq::wstring& name)
{
    if (!task)
        return;
    Register& reg = TheRegister();
    CtqSingleLock lock(reg.lock);
    reg.tasks[task].name = name;
}

bool CvxwTaskManager::CommitTask(CvxwTask* task, const TQIM& /*identity: every task is in no store*/, bool force)
{
    if (!task)
        return false;
    // A thread that holds the task lock is never made to wait for the run it may be part of.
    if (!task->IsLocked())
        StopRun(task);
    if (!force && !task->IsModified())
        return true;
    std::vector<BYTE> bytes;
    if (!SaveToBytes(task, force, bytes))
        return false;
    Register& reg = TheRegister();
    CtqSingleLock lock(reg.lock);
    TaskEntry& entry = reg.tasks[task];
    entry.blob.swap(bytes);
    entry.committed = true;
    return true;
}

void CvxwTaskManager::RevertTask(CvxwTask* task, const TQIM& identity)
{
    if (!task)
        return;
    bool committed = false;
    {
        Register& reg = TheRegister();
        CtqSingleLock lock(reg.lock);
        const auto it = reg.tasks.find(task);
        committed = it != reg.tasks.end() && it->second.committed;
    }
    StopRun(task);
    // Never committed: committed now, so that the revert leaves the task as it is.
    if (!committed && !CommitTask(task, identity, true))
        return;
    // A copy: the task is read without the register's lock, which the read's own name calls take.
    std::vector<BYTE> blob;
    {
        Register& reg = TheRegister();
        CtqSingleLock lock(reg.lock);
        const auto it = reg.tasks.find(task);
        if (it == reg.tasks.end() || !it->second.committed)
            return;
        blob = it->second.blob;
    }
    try {
        if (blob.size() > 1) {
            CtqComPtr<CtqMemoryStream> stream;
            stream.Attach(tqCreateMemoryStream(false));
            if (stream && SUCCEEDED(stream->Attach(blob.data(), static_cast<ULONG>(blob.size()), true)))
                task->m_TaskInterface.Read(stream, nullptr);
            return;
        }
        // Nothing worth reading: the empty task, announced as a read announces the new task.
        if (!task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false))
            return;
        try {
            task->Cleanup(false, false);
            task->Init(true);
        } catch (...) {
        }
        task->DoModifyExit(0, 0, false);
        const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_ForAllWorkAreas = true;
        hint->m_Changed = true;
        hint->m_TaskReplaced = true;
        task->DispatchUpdateHint(hint);
    } catch (...) {
        // A revert reports nothing to its caller.
    }
}

void CvxwTaskManager::ChangeTaskTQIM(CvxwTask* task, const TQIM& identity)
{
    if (task)
        task->SetTQIM(identity);
}

void CvxwTaskManager::ReleaseTask(CvxwTask* task)
{
    Register& reg = TheRegister();
    CtqSingleLock lock(reg.lock);
    reg.tasks.erase(task);
}

uint32_t vxwNextNewTaskNumber()
{
    return g_NewTaskCounter.fetch_add(1);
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
