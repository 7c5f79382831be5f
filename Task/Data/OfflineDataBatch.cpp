// The run side of the offline data manager: the batch data and their snapshots, the playback
// speed and value, the setting that saves the task after each log, the batch descriptor, batch
// playback with the hooks the engine calls around each run, the last-run values and the logged
// groups a work area shows.
#include <Task/Data/OfflineDataManager.h>

#include <cstring>

#include <oleauto.h>

#include <Task/Core/HostHelpers.h>
#include <Task/Core/ValidUnknowns.h>
#include <Task/Data/EData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/tqUtilities.h>

namespace {

// A BSTR copy of a text, freed with the scope.
class ScopedBstr {
public:
    // The explicit length keeps embedded nulls, and the size is what BstrText later reads back
    // with SysStringLen.
    explicit ScopedBstr(const tq::wstring& text) : m_Text(SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size())))
    {
    }
    ~ScopedBstr() { SysFreeString(m_Text); }
    // Not copyable: two owners of one BSTR would free it twice.
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    BSTR get() const { return m_Text; }

private:
    BSTR m_Text;
};

tq::wstring BstrText(BSTR text)
{
    // A null BSTR is a valid empty string in COM, so it is no error here.
    return text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
}

// The descriptor's four options are the four 32-bit words of its id, in memory order.
struct BatchOptions {
    bool runEndKind3 = false;   // 1: each run ends with kind 3, and a kind-3 stop ends the batch
    bool keepKind1Stop = false; // 2: a kind-1 stop ends the batch
    // Option 3: after each run DisplayBatchResult makes a group of result values.
    bool resultSnapshot = false;
    // Option 4: the registered batch dialog is shown after each run, and a nonzero answer keeps
    // the next run from being requested.
    bool dialog = false;
};

BatchOptions OptionsOf(const ItemSetDescriptor& descriptor)
{
    uint32_t words[4];
    static_assert(sizeof(words) == sizeof(GUID), "four words");
    // Copying the bytes avoids reading a GUID through a pointer of another type. Data1 is word 0,
    // Data2 and Data3 share word 1, and the halves of Data4 are words 2 and 3. An id with Data1 =
    // 1 and zeros elsewhere therefore sets runEndKind3 alone.
    std::memcpy(words, &descriptor.id, sizeof(words));
    BatchOptions options;
    options.runEndKind3 = words[0] != 0;
    options.keepKind1Stop = words[1] != 0;
    options.resultSnapshot = words[2] != 0;
    options.dialog = words[3] != 0;
    return options;
}

GUID IdOf(CvxwEData* data)
{
    // This takes the data's own lock, so callers in this file use it while they do not hold the
    // manager's.
    CtqSingleLock lock(data->m_DataLock);
    return data->m_Id;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The batch data.

STDMETHODIMP CvxwOfflineDataManager::SetBatchData(IUnknown** data, ULONG count, BSTR name, BSTR description,
                                                  ULONG nameIsTime)
{
    // A null array is accepted with a count of 0, which empties the batch.
    if (!data && count)
        return E_POINTER;
    // The identities are taken before the lock: reading a data's id takes the data's lock.
    std::vector<BatchEntry> entries;
    // Null entries and objects that are not CvxwEData are passed over without an error, so the
    // stored list can be shorter than count.
    for (ULONG i = 0; i < count; ++i) {
        if (!data[i])
            continue;
        CtqComPtr<IUnknown> identity;
        if (FAILED(data[i]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
            continue;
        const CtqComPtr<CvxwEData> framework = CvxwEData::FromUnknown(identity);
        if (!framework)
            continue;
        // The pointer stored is the one IUnknown gives, which COM keeps the same for an object's
        // whole life, so it can be compared later. The id stored with it tells the data apart from
        // a later object at the same address.
        entries.push_back(BatchEntry{identity.get(), IdOf(framework)});
    }
    // The list and its texts change together under one lock. The swapped-out list is destroyed
    // after the lock is released, because entries was declared before it.
    CtqSingleLock lock(m_Lock);
    m_BatchData.swap(entries);
    m_BatchName = BstrText(name);
    m_BatchDescription = BstrText(description);
    m_BatchNameIsTime = nameIsTime != 0;
    return S_OK;
}

std::vector<CtqComPtr<CvxwEData>> CvxwOfflineDataManager::CollectBatchData()
{
    // Under the manager lock only the list is read and the live entries referenced; the data are
    // asked (their own locks) and the references that are not kept let go after it.
    std::vector<std::pair<CtqComPtr<IUnknown>, GUID>> candidates;
    {
        CtqSingleLock lock(m_Lock);
        for (const BatchEntry& entry : m_BatchData) {
            // Only the pointer's value is compared by the registry; a gone object is never touched.
            CtqComPtr<IUnknown> object;
            // The registry hands back a reference with its answer, which keeps the object alive
            // once the lock is gone.
            if (vxwIsValidUnknown(entry.object, &object) == S_OK && object)
                candidates.emplace_back(std::move(object), entry.id);
        }
    }
    std::vector<CtqComPtr<CvxwEData>> live;
    for (const auto& candidate : candidates) {
        const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(candidate.first.get());
        // Another object at the same address is not the data that was stored.
        if (!data || !IsEqualGUID(IdOf(data), candidate.second))
            continue;
        // Deleted data is left out of the result, but its entry stays in m_BatchData, so it is
        // returned again once IsNotDeleted holds again.
        if (data->IsNotDeleted())
            live.push_back(data);
    }
    return live;
}

// Each out parameter is optional. The caller owns what it receives: it releases each array
// element, frees the array with CoTaskMemFree and frees the texts with SysFreeString.
STDMETHODIMP CvxwOfflineDataManager::GetBatchData(IvxwEData*** data, ULONG* count, BSTR* name, BSTR* description,
                                                  ULONG* nameIsTime)
{
    if (data || count) {
        const std::vector<CtqComPtr<CvxwEData>> live = CollectBatchData();
        IvxwEData** array = nullptr;
        ULONG n = 0;
        CopyToCoTaskMemArray(live, &array, &n);
        if (data)
            *data = array;
        else if (array) {
            // Only the count was wanted, so the references and the memory the copy made are given
            // back here.
            for (ULONG i = 0; i < n; ++i)
                array[i]->Release();
            CoTaskMemFree(array);
        }
        if (count)
            *count = n;
    }
    CtqSingleLock lock(m_Lock);
    if (name)
        *name = SysAllocStringLen(m_BatchName.c_str(), static_cast<UINT>(m_BatchName.size()));
    if (description)
        *description = SysAllocStringLen(m_BatchDescription.c_str(), static_cast<UINT>(m_BatchDescription.size()));
    if (nameIsTime)
        *nameIsTime = m_BatchNameIsTime ? 1 : 0;
    return S_OK;
}

// Tries the base name and then the base with a growing number. With "Run" and "Run1" in the list,
// the candidates are "Run", "Run1" and "Run2", and the last is returned. The number is put on the
// base each time, not on the previous candidate, so "Run12" does not come from "Run1".
tq::wstring CvxwOfflineDataManager::MakeUniqueGroupName(const tq::wstring& base)
{
    tq::wstring candidate = base;
    uint32_t counter = 1;
    CtqSingleLock lock(m_Lock);
    for (;;) {
        bool taken = false;
        for (const auto& group : m_OfflineGroups)
            if (group && group->GetName() == candidate) {
                taken = true;
                break;
            }
        if (!taken)
            return candidate;
        candidate = base + tq::FromUtf8(std::to_string(counter));
        ++counter;
    }
}

STDMETHODIMP CvxwOfflineDataManager::TakeBatchSnapshot(IvxwSnapshotDataGroup** group)
{
    if (group)
        *group = nullptr;
    const std::vector<CtqComPtr<CvxwEData>> live = CollectBatchData();
    // This test has to come before the creation call: CreateSnapshotGroupFromData takes a count of
    // 0 to mean all data of the task, so an empty batch would snapshot everything.
    if (live.empty())
        return S_FALSE;
    bool nameIsTime = false;
    tq::wstring baseName;
    tq::wstring description;
    {
        // The texts are copied out so that the manager lock taken here is not held while the group
        // is made.
        CtqSingleLock lock(m_Lock);
        nameIsTime = m_BatchNameIsTime;
        baseName = m_BatchName;
        description = m_BatchDescription;
    }
    // A time name replaces the stored name altogether and is not checked against the existing
    // groups; only a stored name goes through MakeUniqueGroupName.
    const tq::wstring name =
        nameIsTime ? tqGetLocalTimeString(tqTimeForm::Milliseconds) : MakeUniqueGroupName(baseName);
    // These are plain pointers; the references in live keep the data alive until the creation call
    // returns.
    std::vector<IvxwEData*> array;
    array.reserve(live.size());
    for (const auto& data : live)
        array.push_back(static_cast<IvxwEData8*>(data.get()));
    ScopedBstr nameText(name);
    ScopedBstr descriptionText(description);
    return CreateSnapshotGroupFromData(nameText.get(), descriptionText.get(), array.data(),
                                       static_cast<ULONG>(array.size()), 0, group);
}

// ---------------------------------------------------------------------------------------------
// Playback speed and value, the persist setting.

STDMETHODIMP CvxwOfflineDataManager::SetPlaybackSpeed(double speed)
{
    // The hint is filled under the lock but sent after it, so whoever receives it can call back
    // into the manager without meeting a lock held by this thread.
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint;
    {
        CtqSingleLock lock(m_Lock);
        // Setting the speed it already has sends nothing. If no hint can be made, the new speed is
        // still kept.
        if (speed != m_PlaybackSpeed) {
            m_PlaybackSpeed = speed;
            hint = vxwCreateUpdateHint();
            if (hint) {
                hint->m_Changed = true;
                hint->m_OfflineValueChanged = true;
                hint->m_OfflineValue = speed;
            }
        }
    }
    if (hint && m_Task)
        m_Task->SendUpdateHint(hint.get());
    return S_OK;
}

STDMETHODIMP CvxwOfflineDataManager::SetPlaybackValue(double value)
{
    // Unlike the speed, a new playback value is stored without telling anyone.
    CtqSingleLock lock(m_Lock);
    m_PlaybackValue = value;
    return S_OK;
}

STDMETHODIMP CvxwOfflineDataManager::GetPlaybackSpeed(double* speed)
{
    if (!speed)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    *speed = m_PlaybackSpeed;
    return S_OK;
}

STDMETHODIMP CvxwOfflineDataManager::GetPlaybackValue(double* value)
{
    if (!value)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    *value = m_PlaybackValue;
    return S_OK;
}

STDMETHODIMP CvxwOfflineDataManager::IsOutOfData()
{
    if (!m_Task)
        return S_FALSE;
    // The task lock keeps the engine pointer usable while it is asked. DoModifyExit gives the lock
    // back, so a return added between the two would leave the task locked.
    m_Task->LockTask();
    IvxwBlockEngine* engine = m_Task->GetActiveExecutionEngine();
    // No active engine counts as not out of data.
    const bool outOfData = engine && engine->IsOutOfData() != 0;
    m_Task->DoModifyExit(0, 0, false);
    return outOfData ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwOfflineDataManager::SetPersistStateWhenLogging(ULONG flag, BSTR path)
{
    CtqSingleLock lock(m_Lock);
    m_PersistStateWhenLogging = flag != 0;
    m_PersistPath = BstrText(path);
    return S_OK;
}

STDMETHODIMP CvxwOfflineDataManager::GetPersistStateWhenLogging(ULONG* flag, BSTR* path)
{
    CtqSingleLock lock(m_Lock);
    // Either pointer may be null and is then skipped. The path is a new BSTR for the caller to
    // free.
    if (flag)
        *flag = m_PersistStateWhenLogging ? 1 : 0;
    if (path)
        *path = SysAllocStringLen(m_PersistPath.c_str(), static_cast<UINT>(m_PersistPath.size()));
    return S_OK;
}

tq::wstring CvxwOfflineDataManager::GetRunName()
{
    CtqSingleLock lock(m_Lock);
    // The run name is the text last passed as path to SetPersistStateWhenLogging; there is no
    // separate field for it.
    return m_PersistPath;
}

// ---------------------------------------------------------------------------------------------
// The batch descriptor and batch playback.

STDMETHODIMP CvxwOfflineDataManager::GetBatchDescriptor(ItemSetDescriptor* descriptor)
{
    if (!descriptor)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    descriptor->Assign(m_BatchDescriptor);
    return S_OK;
}

STDMETHODIMP CvxwOfflineDataManager::SetBatchDescriptor(const ItemSetDescriptor* descriptor)
{
    if (!descriptor)
        return E_POINTER;
    // The old entries are released after the lock: a group's last release may reach the task.
    ItemSetDescriptor previous;
    // The caller's descriptor is copied before the lock is taken, so only the exchange itself
    // happens under it.
    ItemSetDescriptor copy;
    copy.Assign(*descriptor);
    {
        CtqSingleLock lock(m_Lock);
        // previous has to take the old entries first: its references outlive the lock, so the
        // Assign after it cannot be the one that lets a group go.
        previous.Assign(m_BatchDescriptor);
        m_BatchDescriptor.Assign(copy);
    }
    return S_OK;
}

// Fills the queue from the descriptor and starts the engine. It plays nothing itself:
// PreExecuteTask takes one log per run, and DisplayBatchResult asks for the next run.
STDMETHODIMP CvxwOfflineDataManager::StartBatchPlayback()
{
    // A refused DoModifyEnter leaves nothing to give back, so this path returns without
    // DoModifyExit. The later ones must each call it once.
    if (!m_Task || !m_Task->DoModifyEnter(true, true, 250, false, true, true, 0, true))
        return 0x80040101;
    // A start replaces what an earlier batch left queued; only offline groups are queued.
    std::vector<CtqComPtr<IUnknown>> entries;
    {
        CtqSingleLock lock(m_Lock);
        for (DWORD i = 0; i < m_BatchDescriptor.numGroups; ++i)
            entries.emplace_back(m_BatchDescriptor.groups[i]);
    }
    std::deque<CtqComPtr<CvxwOfflineDataGroup>> queue;
    // Entries that are not offline groups drop out here, so the queue can be shorter than
    // numGroups.
    for (const auto& entry : entries)
        if (CtqComPtr<CvxwOfflineDataGroup> group = CvxwOfflineDataGroup::FromUnknown(entry.get()))
            queue.push_back(group);
    bool empty = false;
    {
        CtqSingleLock lock(m_Lock);
        // After the swap the local queue holds the earlier batch's groups; the clear below
        // releases them once the lock is gone.
        m_BatchQueue.swap(queue);
        empty = m_BatchQueue.empty();
        if (!empty)
            m_BatchPlaybackActive = true;
    }
    queue.clear();
    // Nothing to play is no error: the task is given back and the engine is not started.
    if (empty) {
        m_Task->DoModifyExit(0, 0, true);
        return S_OK;
    }
    if (IvxwBlockEngine* engine = m_Task->GetActiveExecutionEngine())
        engine->ExecuteContinuous();
    m_Task->DoModifyExit(2, 0, true);
    return S_OK;
}

// Readies the task for the next log of a batch: takes it off the queue, makes it the active log,
// then rebuilds what execution derives from the active log. Outside a batch it returns early and
// changes nothing.
void CvxwOfflineDataManager::PreExecuteTask()
{
    if (!m_Task)
        return;
    bool runEndKind3 = false;
    {
        CtqSingleLock lock(m_Lock);
        if (!m_BatchPlaybackActive || m_BatchQueue.empty())
            return;
        // The option is copied now because the lock is not held when it is used at the end.
        runEndKind3 = OptionsOf(m_BatchDescriptor).runEndKind3;
    }
    IvxwBlockEngine* engine = m_Task->GetActiveExecutionEngine();
    CvxwWorkArea* area = m_Task->GetActiveWorkAreaObject();
    // Raised around the switch and its hint, and lowered again below. The two calls must stay
    // paired, so no return may come between them.
    if (engine)
        engine->ChangeBatchSwitchCount(1);

    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    CvxwActionTransaction transaction(m_Task, tq::wstring(), false);
    CtqComPtr<CvxwOfflineDataGroup> next;
    {
        CtqSingleLock lock(m_Lock);
        // The lock was let go after the first test, so the queue is tested again before front() is
        // used. next keeps its own reference, so the group survives the pop.
        if (!m_BatchQueue.empty()) {
            next = m_BatchQueue.front();
            m_BatchQueue.pop_front();
        }
    }
    if (area && next)
        area->SetActiveLog(static_cast<IvxwOfflineDataGroup*>(next.get()), hint.get());
    // Closing the transaction re-evaluates the invalid-data users the switch recorded.
    transaction.Close();
    // Sent after the transaction is closed, so receivers see the switch completed.
    if (hint)
        m_Task->SendUpdateHint(hint.get());
    if (engine)
        engine->ChangeBatchSwitchCount(-1);

    // The active log changed: the execution structure is built again for it.
    if (area && area->m_BlockList) {
        // The snapshot holds references, so the blocks stay alive through both loops even if the
        // list changes.
        const std::vector<CtqComPtr<CvxwEBlock>> blocks = area->m_BlockList->Snapshot();
        // Two loops on purpose: no block updates its dependencies until the looped blocks of all
        // of them are rebuilt. Merged into one loop, the first blocks would run ahead of the later
        // ones.
        for (const auto& block : blocks)
            block->RebuildLoopedBlocks();
        for (const auto& block : blocks)
            block->UpdateExecuteDependencies();
    }
    if (engine) {
        // The clusters come last, after the blocks' loops and dependencies are up to date.
        engine->RebuildExecutionClusters();
        if (runEndKind3)
            engine->SetRunEndKind(3);
    }
}

// Closes one run of a batch: asks the dialog, makes the result group, and then decides whether
// another run follows. The options and the name are copied under the lock first, since the dialog
// and the creation must not run while it is held.
void CvxwOfflineDataManager::DisplayBatchResult()
{
    if (!m_Task)
        return;
    BatchOptions options;
    tq::wstring descriptorName;
    std::vector<CtqComPtr<IvxwEData>> resultData;
    {
        CtqSingleLock lock(m_Lock);
        if (!m_BatchPlaybackActive)
            return;
        options = OptionsOf(m_BatchDescriptor);
        descriptorName = BstrText(m_BatchDescriptor.name);
    }
    IvxwBlockEngine* engine = m_Task->GetActiveExecutionEngine();
    CvxwWorkArea* area = m_Task->GetActiveWorkAreaObject();
    CtqComPtr<IvxwOfflineDataGroup> activeLog;
    if (area)
        activeLog = area->GetActiveLog();

    // Stays 0, meaning go on, when the option is off or no dialog is registered.
    ULONG stopRequest = 0;
    if (options.dialog) {
        if (vxwDisplayBatchMsgDlgProc dialog = vxwGetDisplayBatchMsgDlg()) {
            ScopedBstr name(descriptorName);
            stopRequest = dialog(m_Task->GetUnknown(), activeLog.get(), name.get());
        }
    }

    if (options.resultSnapshot) {
        // With an active log named "Run 4" the group is called "Batch result for Run 4"; without
        // one the name ends after the prefix.
        tq::wstring logName;
        if (const CtqComPtr<CvxwOfflineDataGroup> log = CvxwOfflineDataGroup::FromUnknown(activeLog.get()))
            logName = log->GetName();
        const tq::wstring name = u"Batch result for " + logName;
        // The data are copied out of the descriptor so that no lock is held while the group is made.
        std::vector<CtqComPtr<IUnknown>> entries;
        {
            CtqSingleLock lock(m_Lock);
            for (DWORD i = 0; i < m_BatchDescriptor.numData; ++i)
                entries.emplace_back(m_BatchDescriptor.data[i]);
        }
        // The array holds plain pointers; resultData keeps the references that make them valid
        // during the creation call.
        std::vector<IvxwEData*> array;
        for (const auto& entry : entries) {
            CtqComPtr<IvxwEData> data;
            if (entry && SUCCEEDED(entry->QueryInterface(IID_IvxwEData, reinterpret_cast<void**>(&data))) && data) {
                array.push_back(data.get());
                resultData.push_back(data);
            }
        }
        // The test is on the entries, not on the data found. If the descriptor lists objects and
        // none is a data, the count is 0 and the group is made empty; CreateSnapshotGroup, which
        // copies all data of the task, is for a descriptor that lists nothing.
        if (!entries.empty()) {
            CreateOfflineGroup(name, tq::wstring(), array.data(), static_cast<ULONG>(array.size()), false, true,
                               nullptr);
        } else {
            ScopedBstr nameText(name);
            CreateSnapshotGroup(nameText.get(), nullptr, 0, nullptr);
        }
    }

    bool finished = false;
    {
        CtqSingleLock lock(m_Lock);
        // PreExecuteTask took the log off before the run, so an empty queue means the last one has
        // just played. With two logs, one is left after the first run and the batch goes on; after
        // the second none is left and the batch ends.
        if (m_BatchQueue.empty()) {
            m_BatchPlaybackActive = false;
            finished = true;
        }
    }
    if (finished || stopRequest != 0 || !engine)
        return;
    // A stop the options do not keep is forgotten, and the batch goes on with the next log.
    const uint32_t kind = engine->GetStopKind();
    if ((kind == 1 && !options.keepKind1Stop) || (kind == 3 && !options.runEndKind3))
        engine->ClearStopRequest();
    if (!engine->IsStopRequested() && !engine->IsRunTimeLimitReached())
        engine->RequestRestart();
}

// ---------------------------------------------------------------------------------------------
// The last-run values and the groups a work area shows.

void vxwUpdateLastRunValues(CvxwOfflineDataManager* manager, IvxwBlockEngine* engine)
{
    if (!manager || !engine)
        return;
    const CtqComPtr<IUnknown> last = engine->GetLastRunSnapshot();
    const CtqComPtr<CvxwOfflineDataGroup> group = CvxwOfflineDataGroup::FromUnknown(last.get());
    // A group the user destroyed since (it is no longer in the list) is not refreshed: a new one
    // is made.
    if (group && manager->ContainsOfflineGroup(group.get())) {
        CtqComPtr<IvxwSnapshotDataGroup> snapshot;
        if (SUCCEEDED(group->QueryInterface(IID_IvxwSnapshotDataGroup, reinterpret_cast<void**>(&snapshot))) &&
            snapshot) {
            // Refreshing in place is what stops the list from growing by a group with each run.
            snapshot->UpdateValues(1, 1, 1);
            return;
        }
    }
    tq::wstring areaName;
    CvxwTask* task = manager->GetTaskObject();
    IUnknown* engineArea = engine->GetWorkArea();
    if (task && engineArea && task->GetWorkAreaManager()) {
        CvxwWorkAreaManager* areas = task->GetWorkAreaManager();
        // The engine gives its work area only as an IUnknown, so the name is found by comparing
        // that pointer with each area's own.
        for (size_t i = 0, n = areas->GetWorkAreaCount(); i < n; ++i) {
            const auto area = areas->GetWorkArea(i);
            if (area && area->GetUnknown() == engineArea) {
                areaName = area->GetName();
                break;
            }
        }
    }
    // An area named "Main" gives "Last Main Run Values". If no area matched, the name is empty and
    // two spaces remain in the middle.
    ScopedBstr name(u"Last " + areaName + u" Run Values");
    ScopedBstr description(tq::wstring{});
    CtqComPtr<IvxwSnapshotDataGroup> made;
    // Only a group that was really made replaces the one the engine remembers.
    if (SUCCEEDED(manager->CreateSnapshotGroup(name.get(), description.get(), 0, &made)) && made)
        engine->SetLastRunSnapshot(made.get());
}

// Adds whole groups, not their data: the logged groups that this work area has not consumed and
// that have at least one data with view copies. It appends, so what the caller already has in the
// vector stays.
void CvxwOfflineDataManager::CollectGroupData(std::vector<CtqComPtr<CvxwOfflineDataGroup>>& groups,
                                              CvxwWorkArea* workArea)
{
    CtqSingleLock lock(m_Lock);
    for (const auto& group : m_OfflineGroups) {
        if (!group || !group->IsLogged())
            continue;
        // Only S_OK excludes a group; S_FALSE and failures both count as not consumed.
        if (group->IsConsumed(workArea) == S_OK)
            continue;
        for (const auto& data : group->CopyDataList())
            if (data && data->HasViewCopies(true)) {
                groups.push_back(group);
                // One such data is enough; without the break a group would be added once for each.
                break;
            }
    }
}
