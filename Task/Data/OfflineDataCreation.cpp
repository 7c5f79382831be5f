// The making and the undoable destruction of offline data groups: snapshots and logs of the task's
// data, the "Playback Mode" work area the first log brings, the notices of the first and second
// log while a run is on, the active-log choice and the log a running engine records into.
#include <Task/Data/OfflineDataManager.h>

#include <optional>
#include <set>
#include <vector>

#include <objbase.h>
#include <tqundo/tqaction.h>

#include <Hosts/Include/vxServerSite.h>
#include <Task/Core/Language.h>
#include <Task/Data/EData.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <tqstream/tqtypedstream.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwHelpers.h>

namespace {

// The cast is needed because the value does not fit a positive HRESULT. Its top bit is set, so
// FAILED holds for it.
constexpr HRESULT kLockNotObtained = static_cast<HRESULT>(0x80040101);
// String resource ids; the loaded texts name the undo transactions.
constexpr UINT kSnapshotTransactionText = 547;
constexpr UINT kLogTransactionText = 548;
constexpr UINT kDestroyTransactionText = 549;

// The command notices of a creation: the playback work area was added, and the first and the
// second log were made while the engine ran.
const GUID kPlaybackModeNotice = {0xE7835E96, 0x6EB2, 0x4EF3, {0xAF, 0x5C, 0x58, 0x66, 0x72, 0x97, 0xDC, 0x33}};
const GUID kFirstLogNotice = {0xD0072F56, 0xF340, 0x4F0A, {0xB5, 0x0E, 0xE3, 0xC1, 0xC3, 0x29, 0xF4, 0x02}};
const GUID kSecondLogNotice = {0x4C5B8CC9, 0xD14D, 0x486E, {0x80, 0x41, 0x1D, 0x18, 0xA4, 0x71, 0x90, 0x7D}};

using Area = CtqComPtr<CTQComObject<CvxwWorkArea>>;

Area ActiveArea(CvxwTask* task)
{
    // A missing task or manager gives an empty pointer, which EngineExecuting in turn takes as not
    // executing.
    CvxwWorkAreaManager* areas = task ? task->GetWorkAreaManager() : nullptr;
    return areas ? areas->GetActiveWorkArea() : Area();
}

// Sampled without waiting.
bool EngineExecuting(CvxwWorkArea* area)
{
    IvxwBlockEngine* engine = area ? area->GetBlockEngine() : nullptr;
    return engine && engine->IsExecuting();
}

void SendNotice(CvxwTask* task, const GUID& notice)
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->SetCustomNotice(notice, tq::wstring(), nullptr, nullptr);
    hint->m_Changed = true;
    task->SendUpdateHint(hint.get());
}

// The locks a creation holds: the task lock and the view-data write lock, each given back when the
// creation ends, by a throw as well (its undo transaction is closed before them).
class CreationScope {
public:
    explicit CreationScope(CvxwTask* task) : m_Task(task) {}
    ~CreationScope() { Leave(); }
    CreationScope(const CreationScope&) = delete;
    CreationScope& operator=(const CreationScope&) = delete;

    // Gives the locks back in the reverse of the order they were taken. Each flag is cleared
    // before its call, so the destructor running after an explicit Leave does nothing.
    void Leave()
    {
        if (m_ViewLocked) {
            m_ViewLocked = false;
            m_Task->UnlockViewData();
        }
        if (m_Locked) {
            m_Locked = false;
            m_Task->DoModifyExit(m_ExitReasons, 0, true);
        }
    }

    CvxwTask* m_Task;
    // The creator sets each flag only once it holds that lock, so a failure part way gives back
    // just what was taken.
    bool m_Locked = false;
    bool m_ViewLocked = false;
    DWORD m_ExitReasons = 0;
};

// May be called only inside a catch block: the bare throw needs a current exception and ends the
// program without one. A thrown success code such as S_FALSE becomes E_FAIL, so an exception is
// not reported as success.
HRESULT ResultOfCurrentException()
{
    try {
        throw;
    } catch (HRESULT hr) {
        return FAILED(hr) ? hr : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

IvxwEData* AsEData(CvxwEData* data)
{
    return static_cast<IvxwEData8*>(data);
}

// Every data of the task (the default query: no type filter), and their interfaces.
HRESULT CollectTaskData(CvxwTask* task, vxwDataList& all, std::vector<IvxwEData*>& data)
{
    try {
        task->FindData(vxwDataQuery(), all);
    } catch (...) {
        return ResultOfCurrentException();
    }
    data.reserve(all.size());
    for (const auto& item : all)
        data.push_back(AsEData(item.get()));
    return S_OK;
}

HRESULT CreateSnapshot(CvxwOfflineDataManager* manager, BSTR name, BSTR description,
                       const std::vector<IvxwEData*>& data, ULONG flag, IvxwSnapshotDataGroup** group)
{
    CtqComPtr<IvxwOfflineDataGroup> made;
    // The const_cast only meets the parameter's type; CreateOfflineGroup reads the array and does
    // not write to it.
    const HRESULT hr = manager->CreateOfflineGroup(tqBstrToWString(name), tqBstrToWString(description),
                                                   data.empty() ? nullptr : const_cast<IvxwEData**>(data.data()),
                                                   static_cast<ULONG>(data.size()), flag != 0, true, &made);
    if (SUCCEEDED(hr) && group && made)
        made->QueryInterface(tq::uuidof<IvxwSnapshotDataGroup>(), reinterpret_cast<void**>(group));
    return hr;
}

// The source ids of the copies in a group that a creation fills, so that each data asks a set
// instead of walking every copy made before it (the group is new: nothing else adds to it
// meanwhile). Walks what the group's own look-up walks: each copy and its grouped data.
class SourceIndex {
public:
    bool Contains(const GUID& id) const { return m_Ids.count(id) != 0; }
    void Walk(CvxwEData* data)
    {
        // A data seen before is skipped, which saves repeated walks and also ends the recursion if
        // groupings ever form a circle.
        if (!data || !m_Walked.insert(data).second)
            return;
        std::vector<CtqComPtr<CvxwEData>> members;
        {
            // The members are copied out and walked after the lock is released, so the walk does
            // not hold one data's lock while it takes the next one's.
            CtqSingleLock lock(data->m_DataLock);
            m_Ids.insert(data->m_OriginalDataId);
            members = data->m_GroupedData;
        }
        for (const auto& member : members)
            Walk(member.get());
    }
    // A parent copy and the copies above it, which the group's look-up may have just made (the
    // ones walked before are skipped).
    void WalkUp(CvxwEData* copy)
    {
        // For a copy P inside G this walks P, then G, and stops where there is no group above.
        // Walk runs before the lock is taken because it locks the same data itself.
        for (CvxwEData* at = copy; at;) {
            Walk(at);
            CtqSingleLock lock(at->m_DataLock);
            at = at->m_DataGroup;
        }
    }

private:
    std::set<GUID> m_Ids;
    // Used only as addresses to compare; no reference is held through them.
    std::set<CvxwEData*> m_Walked;
};

// AddDataToGroup, with the index of a creation when one is given.
void AddDataToGroupIndexed(CvxwEData* data, CvxwOfflineDataGroup* group, SourceIndex* index)
{
    if (!data || !group)
        return;
    CvxwEData* dataGroup = nullptr;
    GUID id = GUID_NULL;
    std::vector<CtqComPtr<CvxwEData>> members;
    {
        // Read together under the data's lock and used after it, since the calls below take locks
        // of other data.
        CtqSingleLock lock(data->m_DataLock);
        dataGroup = data->m_DataGroup;
        id = data->m_Id;
        members = data->m_GroupedData;
    }
    // The parent comes first, so that the new copy has something to hang under; GetOrAddCopy makes
    // the parent's copy if there is none.
    CvxwEData* parent = dataGroup ? group->GetOrAddCopy(dataGroup) : nullptr;
    // Has to come before the look-up below: copies just made for the parent are not in the index
    // yet, and without this step a data among them could be copied twice.
    if (index && parent)
        index->WalkUp(parent);
    const bool held = index ? index->Contains(id) : group->FindDataBySourceId(id) != nullptr;
    if (!held) {
        CvxwEData* copy = group->DoAddData(data, parent, true);
        // Records the new copy with its grouped data, so members that came along with it are found
        // as held later on.
        if (index)
            index->Walk(copy);
        return;
    }
    for (const auto& member : members)
        AddDataToGroupIndexed(member.get(), group, index);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The creation slots

STDMETHODIMP CvxwOfflineDataManager::CreateSnapshotGroup(BSTR name, BSTR description, ULONG flag,
                                                         IvxwSnapshotDataGroup** group)
{
    if (group)
        *group = nullptr;
    if (!m_Task)
        return E_UNEXPECTED;
    // Declared here so that the references last until the snapshot has been made.
    vxwDataList all;
    std::vector<IvxwEData*> data;
    const HRESULT found = CollectTaskData(m_Task, all, data);
    if (FAILED(found))
        return found;
    return CreateSnapshot(this, name, description, data, flag, group);
}

STDMETHODIMP CvxwOfflineDataManager::CreateSnapshotGroupFromData(BSTR name, BSTR description, IvxwEData** data,
                                                                 ULONG count, ULONG flag,
                                                                 IvxwSnapshotDataGroup** group)
{
    // A count of 0 stands for all data of the task, and it is tested before the pointer so that a
    // null array is accepted with it.
    if (count == 0)
        return CreateSnapshotGroup(name, description, flag, group);
    if (group)
        *group = nullptr;
    if (!data)
        return E_POINTER;
    return CreateSnapshot(this, name, description, std::vector<IvxwEData*>(data, data + count), flag, group);
}

STDMETHODIMP CvxwOfflineDataManager::CreateLoggedGroup(BSTR name, BSTR description, ULONG makeActive,
                                                       IvxwLoggedDataGroup** group)
{
    if (group)
        *group = nullptr;
    if (!m_Task)
        return E_UNEXPECTED;
    vxwDataList all;
    std::vector<IvxwEData*> data;
    const HRESULT found = CollectTaskData(m_Task, all, data);
    if (FAILED(found))
        return found;
    // A task without data passes null and 0 on, which makes an empty log.
    return CreateLoggedGroupFromData(name, description, data.empty() ? nullptr : data.data(),
                                     static_cast<ULONG>(data.size()), makeActive, group);
}

STDMETHODIMP CvxwOfflineDataManager::CreateLoggedGroupFromData(BSTR name, BSTR description, IvxwEData** data,
                                                               ULONG count, ULONG makeActive,
                                                               IvxwLoggedDataGroup** group)
{
    if (group)
        *group = nullptr;
    // Unlike the snapshot slot, a count of 0 here means a log with no data in it, not all data of
    // the task.
    if (count && !data)
        return E_POINTER;
    CtqComPtr<IvxwOfflineDataGroup> made;
    const HRESULT hr = CreateOfflineGroup(tqBstrToWString(name), tqBstrToWString(description), count ? data : nullptr,
                                          count, makeActive != 0, false, &made);
    if (SUCCEEDED(hr) && group && made)
        made->QueryInterface(tq::uuidof<IvxwLoggedDataGroup>(), reinterpret_cast<void**>(group));
    return hr;
}

// ---------------------------------------------------------------------------------------------
// CreateOfflineGroup

HRESULT CvxwOfflineDataManager::CreateOfflineGroup(const tq::wstring& name, const tq::wstring& description,
                                                   IvxwEData** data, ULONG count, bool makeActive, bool snapshot,
                                                   IvxwOfflineDataGroup** group)
{
    if (group)
        *group = nullptr;
    CvxwTask* task = m_Task;
    if (!task)
        return E_UNEXPECTED;
    CheckMemory(nullptr);
    // A snapshot does not become the active log: with this off, the activation test further down
    // fails for it in both its branches.
    if (snapshot)
        makeActive = false;

    // Declared before the transaction, so that if both are left to their destructors the
    // transaction still closes first.
    CreationScope scope(task);
    if (!task->DoModifyEnter(true, true, INFINITE, false, false, true, 0, true))
        return kLockNotObtained;
    scope.m_Locked = true;
    scope.m_ExitReasons = makeActive ? 4 : 0;
    // Opened once the view data is locked; closed before the locks are given back.
    std::optional<CvxwActionTransaction> transaction;
    try {
        task->LockViewData(INFINITE, TRUE);
        scope.m_ViewLocked = true;
        transaction.emplace(
            task, tqLoadString(g_ResourceModule, snapshot ? kSnapshotTransactionText : kLogTransactionText));
        // The page that is active before a playback page may be added. It is kept for the run test
        // near the end, while the steps between ask for the active page anew.
        const Area area = ActiveArea(task);

        // The first log of a single page that does not play logs back brings a page that does.
        if (!snapshot) {
            CvxwWorkAreaManager* areas = task->GetWorkAreaManager();
            // Only a plain S_FALSE counts as not playing logs back; a failure code adds no page.
            if (areas && areas->GetWorkAreaCount() == 1 && area && area->ProcessesLoggedData() == S_FALSE) {
                areas->CreateWorkArea(u"Playback Mode", tq::wstring(), true, true, false);
                SendNotice(task, kPlaybackModeNotice);
            }
        }

        bool firstLog = false;
        bool secondLog = false;
        if (!snapshot) {
            CtqSingleLock lock(m_Lock);
            // Each flag is set once and not cleared here: the first log takes one, the second the
            // other, and a third sets neither local.
            if (!m_LogCreated) {
                m_LogCreated = true;
                firstLog = true;
            } else if (!m_SecondLogCreated) {
                m_SecondLogCreated = true;
                secondLog = true;
            }
        }

        CtqComPtr<CvxwOfflineDataGroup> made;
        if (snapshot) {
            CTQComObject<CvxwSnapshotDataGroup>* object = nullptr;
            const HRESULT hr = CTQComObject<CvxwSnapshotDataGroup>::CreateInstance(&object);
            // A success code without an object is turned into E_OUTOFMEMORY, so what is thrown is
            // always a failure the handler can return.
            if (FAILED(hr) || !object)
                throw FAILED(hr) ? hr : E_OUTOFMEMORY;
            made = object;
        } else {
            CTQComObject<CvxwLoggedDataGroup>* object = nullptr;
            const HRESULT hr = CTQComObject<CvxwLoggedDataGroup>::CreateInstance(&object);
            if (FAILED(hr) || !object)
                throw FAILED(hr) ? hr : E_OUTOFMEMORY;
            made = object;
        }
        // The group gets its manager, name and description before any data is copied into it.
        made->Init(this, name, description);

        {
            // Filled and listed under one lock, so nobody who takes it finds the group in the list
            // half filled. Null entries and objects that are not CvxwEData are skipped, so the
            // group may hold fewer than count.
            CtqSingleLock lock(m_Lock);
            SourceIndex index;
            for (ULONG i = 0; i < count; ++i)
                if (data[i])
                    if (const CtqComPtr<CvxwEData> item = CvxwEData::FromUnknown(data[i]))
                        AddDataToGroupIndexed(item.get(), made.get(), &index);
            m_OfflineGroups.push_back(made);
        }
        IvxwOfflineDataGroup* const madeInterface = static_cast<IvxwOfflineDataGroup*>(made.get());

        if (firstLog || secondLog) {
            const Area now = ActiveArea(task);
            // The notice depends on a run being on at this moment, but the flags above are used up
            // either way: a first log made while idle sends nothing, and the next one counts as
            // the second.
            if (EngineExecuting(now.get()))
                SendNotice(task, firstLog ? kFirstLogNotice : kSecondLogNotice);
        }

        {
            CtqComPtr<CTQComObject<CvxwUpdateHint>> added = vxwCreateUpdateHint();
            added->m_Changed = true;
            added->m_ForAllWorkAreas = true;
            added->m_AddedDataGroup = madeInterface;
            task->SendUpdateHint(added.get());
        }

        // Collects what the activation below records and is sent at the very end, after the log is
        // active and attached to the run.
        CtqComPtr<CTQComObject<CvxwUpdateHint>> second = vxwCreateUpdateHint();
        if (group) {
            *group = madeInterface;
            // This reference belongs to the caller; the handler takes it back if a later step
            // throws.
            madeInterface->AddRef();
        }

        // A log becomes the page's active log when asked (on a page that does not process logs),
        // or unasked when the page has none yet.
        if (const Area now = ActiveArea(task)) {
            const bool playsLogs = now->ProcessesLoggedData() == S_OK;
            // When asked, the log replaces an active log that is already there; when not asked, an
            // existing one stays. On a page that processes logs neither case activates it.
            const bool activate = makeActive ? !playsLogs : (!snapshot && !now->GetActiveLog() && !playsLogs);
            if (activate) {
                CtqSingleLock lock(m_Lock);
                now->SetActiveLog(madeInterface, second.get());
            }
        }

        // A log made during a run records the run from here on; the data's current iteration is
        // completed in two passes over all of them.
        if (!snapshot && EngineExecuting(area.get())) {
            // made is typed as the base class, so the cast goes through CvxwLoggedDataGroup to
            // reach the interface. That holds because a group that is not a snapshot was created
            // as that class above.
            area->SetRunCreatedLog(static_cast<IvxwPendingLog*>(static_cast<CvxwLoggedDataGroup*>(made.get())));
            const vxwDataList items = made->CopyDataList();
            // No item starts the second pass before all have finished the first, so the loops must
            // not be merged.
            for (const auto& item : items)
                item->ClusterExecutionCompletePass1(true, 0);
            for (const auto& item : items)
                item->ClusterExecutionCompletePass2(true, 0);
        }

        task->SendUpdateHint(second.get());
    } catch (...) {
        // Taken first, while the exception is still the current one.
        const HRESULT hr = ResultOfCurrentException();
        // A failed call hands out no group: the reference is released and the pointer set back to
        // null.
        if (group && *group) {
            (*group)->Release();
            *group = nullptr;
        }
        // The handler keeps the order of the normal path, closing the transaction while the locks
        // are still held.
        if (transaction)
            transaction->Close();
        scope.Leave();
        return hr;
    }
    if (transaction)
        transaction->Close();
    scope.Leave();
    CheckMemory(nullptr);
    return S_OK;
}

void CvxwOfflineDataManager::AddDataToGroup(CvxwEData* data, CvxwOfflineDataGroup* group)
{
    // Without an index each look-up walks the group itself, which suits a group that already
    // exists and may have been changed by others.
    AddDataToGroupIndexed(data, group, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Destruction

STDMETHODIMP CvxwOfflineDataManager::DestroyOfflineGroup(IvxwOfflineDataGroup* group, ULONG confirm, ULONG logFlag,
                                                         ULONG markModified)
{
    CvxwTask* task = m_Task;
    if (!task)
        return E_UNEXPECTED;
    // Creation passes INFINITE here; destruction passes 250 and returns kLockNotObtained when it
    // is refused.
    if (!task->DoModifyEnter(true, true, 250, false, true, true, 0, true))
        return kLockNotObtained;
    CvxwActionTransaction transaction(task, tqLoadString(g_ResourceModule, kDestroyTransactionText));
    HRESULT result = S_OK;
    bool removed = false;
    try {
        const CtqComPtr<CvxwOfflineDataGroup> target = CvxwOfflineDataGroup::FromUnknown(group);
        bool cancelled = false;
        // Only logs are asked about; a snapshot goes without a question, and so does a log when
        // the host offers no confirmation. The host gets the addresses of both flags, so its
        // answer can change how the log is marked and whether the task counts as modified.
        if (confirm && target && target->IsLogged()) {
            CtqComPtr<IvxConfirmDestroyLog> confirmation;
            if (SUCCEEDED(task->QueryServerSite(tq::uuidof<IvxConfirmDestroyLog>(),
                                                reinterpret_cast<void**>(&confirmation))) &&
                confirmation)
                cancelled = confirmation->ConfirmDestroyLog(group, &logFlag, &markModified) != 0;
        }
        // A cancelled confirmation and a group that is not in the list leave everything as it is.
        if (!cancelled) {
            ActionCreateDestroyOfflineGroupInfo* info = nullptr;
            if (target) {
                CtqSingleLock lock(m_Lock);
                for (auto it = m_OfflineGroups.begin(); it != m_OfflineGroups.end(); ++it) {
                    if (it->get() != target.get())
                        continue;
                    info = new ActionCreateDestroyOfflineGroupInfo;
                    info->group = target;
                    // The neighbour after the group marks its place for undo. In A, B, C,
                    // destroying B stores C, and undo puts B before C again; destroying C stores
                    // nothing, and undo puts it at the end.
                    if (it + 1 != m_OfflineGroups.end())
                        info->insertBefore = *(it + 1);
                    info->logFlag = logFlag != 0;
                    // The group is still in the list, so the action's first call takes the
                    // removing branch.
                    info->absent = false;
                    break;
                }
            }
            if (!info) {
                // S_FALSE means the group was not in the list; a cancelled confirmation returns
                // S_OK.
                result = S_FALSE;
            } else {
                // The action carries info along, and one method does both directions, choosing by
                // info.absent.
                auto* action = new CtqGenericActionSingleDataPtr<CvxwOfflineDataManager,
                                                                 ActionCreateDestroyOfflineGroupInfo>(
                    tq::wstring(), info, this, &CvxwOfflineDataManager::ActionCreateDestroyOfflineGroup);
                task->GetCurrentActionStack()->AddAction(action);
                removed = true;
                target->MarkConsumersInvalid();
                if (CvxwWorkAreaManager* areas = task->GetWorkAreaManager())
                    areas->SetActiveLogs(group);
            }
        }
    } catch (...) {
        // The error is only noted here, so that control still reaches the Close and DoModifyExit
        // below and the task does not stay locked.
        result = E_FAIL;
    }
    transaction.Close();
    // Only a real removal marks the task, and only if the flag, which the confirmation may have
    // changed, still asks for it.
    if (removed && markModified)
        task->SetModified();
    task->DoModifyExit(4, 0, true);
    return result;
}

// Puts the group back when info.absent is set and takes it out when it is not, then flips the flag
// so that the next call does the opposite. info.group holds a reference, which keeps the group
// alive while it is out of the list.
void CvxwOfflineDataManager::ActionCreateDestroyOfflineGroup(ActionCreateDestroyOfflineGroupInfo& info)
{
    CvxwOfflineDataGroup* group = info.group.get();
    if (!group)
        return;
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_Changed = true;
    hint->m_ForAllWorkAreas = true;
    IvxwOfflineDataGroup* const groupInterface = static_cast<IvxwOfflineDataGroup*>(group);

    if (info.absent) {
        {
            CtqSingleLock lock(m_Lock);
            // With no neighbour stored, the position stays at the end, which is where a group that
            // was last belongs.
            auto where = m_OfflineGroups.end();
            if (info.insertBefore) {
                for (auto it = m_OfflineGroups.begin(); it != m_OfflineGroups.end(); ++it)
                    if (it->get() == info.insertBefore.get()) {
                        where = it;
                        break;
                    }
                VXW_ASSERT_EXPR(u"it != m_OfflineGroups.end()", where != m_OfflineGroups.end(),
                                u"Could not find insert before offlineGroup");
            }
            m_OfflineGroups.insert(where, info.group);
        }
        group->SetIsDeleted(false);
        // The log flag set on removal is taken back; the cast relies on IsLogged being true only
        // for the logged class.
        if (group->IsLogged())
            static_cast<CvxwLoggedDataGroup*>(group)->SetLogFlag(false);
        hint->m_AddedDataGroup = groupInterface;
        // The group adds its part to the same hint, so the list change and its data reach the
        // receivers in one message.
        group->NotifyDataAdded(hint.get(), false);
        if (m_Task)
            m_Task->SendUpdateHint(hint.get());
        info.absent = false;
        CheckMemory(nullptr);
        return;
    }

    {
        CtqSingleLock lock(m_Lock);
        auto it = m_OfflineGroups.begin();
        while (it != m_OfflineGroups.end() && it->get() != group)
            ++it;
        VXW_ASSERT_EXPR(u"it != m_OfflineGroups.end()", it != m_OfflineGroups.end(),
                        u"Could not find offlineGroup to delete");
        // Erasing at end() is undefined, so the test is needed beside the assertion.
        if (it != m_OfflineGroups.end())
            m_OfflineGroups.erase(it);
    }
    // Marked deleted after it has left the list and outside the lock, as the steps that follow
    // call into the group.
    group->SetIsDeleted(true);
    group->HandleMemoryCheck();
    if (group->IsLogged())
        static_cast<CvxwLoggedDataGroup*>(group)->SetLogFlag(info.logFlag);
    hint->m_RemovedDataGroup = groupInterface;
    group->NotifyDataRemoved(hint.get(), false);
    if (m_Task)
        m_Task->SendUpdateHint(hint.get());
    // Set last, so that the next call on this info puts the group back.
    info.absent = true;
}
