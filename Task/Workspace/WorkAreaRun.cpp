// What a work area does around a run of its engine: it passes the moments of
// the run on to the page's offline data groups, advances their logged data
// block by block while refreshing the views at a limited rate, and tells the
// engine whether the active log holds recorded data.
#include <Task/Workspace/WorkArea.h>

#include <oleauto.h>
#include <PluginInterface/LoggedEvent.h>
#include <Task/Core/Language.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Styles/EStyle.h>
#include <Utility/vxwHelpers.h>
#include <tqstream/tqstreamobj.h>

namespace {

// The flags of the save after a logging run.
constexpr DWORD kRunSaveFlags = 0x1C42;
// A run the user asked for (it ends by itself or by the user).
constexpr DWORD kReasonUser = CvxwExecutionEngine::kReasonRequested;

}  // namespace

std::vector<CtqComPtr<CvxwOfflineDataGroup>> CvxwWorkArea::SnapshotGroups()
{
    std::vector<CtqComPtr<IvxwOfflineDataGroup>> held;
    {
        CtqSingleLock lock(m_Lock);
        held.assign(m_Groups.begin(), m_Groups.end());
    }
    std::vector<CtqComPtr<CvxwOfflineDataGroup>> groups;
    groups.reserve(held.size());
    for (const auto& group : held)
        if (CtqComPtr<CvxwOfflineDataGroup> own = CvxwOfflineDataGroup::FromUnknown(group))
            groups.push_back(std::move(own));
    return groups;
}

void CvxwWorkArea::RebuildGroupSet()
{
    // Asked before the page's lock is taken: the manager's lock is never nested
    // inside it.
    std::vector<CtqComPtr<CvxwOfflineDataGroup>> collected;
    if (CvxwOfflineDataManager* manager = m_Task ? m_Task->GetOfflineDataManager() : nullptr)
        manager->CollectGroupData(collected, this);
    std::set<CtqComPtr<IvxwOfflineDataGroup>, vxwComPtrLess> previous;
    CtqSingleLock lock(m_Lock);
    previous.swap(m_Groups);
    if (m_ActiveLog)
        m_Groups.insert(m_ActiveLog);
    for (const auto& group : collected)
        if (group)
            m_Groups.insert(CtqComPtr<IvxwOfflineDataGroup>(static_cast<IvxwOfflineDataGroup*>(group.get())));
    lock.Unlock();
    // The groups that left are released without the lock.
}

void CvxwWorkArea::LogRunEvent(UINT sourceId, UINT messageId)
{
    CtqComPtr<CTQComObject<CvxwLoggedEvent>> event;
    CTQComObject<CvxwLoggedEvent>* made = nullptr;
    const HRESULT hr = CTQComObject<CvxwLoggedEvent>::CreateInstance(&made);
    if (FAILED(hr) || !made)
        throw static_cast<long>(FAILED(hr) ? hr : E_OUTOFMEMORY);
    event = made;
    // The event's time is its creation's, with milliseconds; code 5, kind 0.
    const tq::wstring source = vxwLoadResourceString(sourceId);
    const tq::wstring message = vxwLoadResourceString(messageId);
    event->InitWithMessage(0, message.c_str(), source.c_str());
    if (m_Task)
        m_Task->PushLoggedEvent(nullptr, event->GetUnknown());
}

void CvxwWorkArea::NotifyGroupsExecutionStarting(uint32_t reasons)
{
    if (reasons & kReasonUser)
        LogRunEvent(671, 672);
    if (ProcessesLoggedData() == S_OK)
        RebuildGroupSet();
    // The groups have no start hook of their own.
}

void CvxwWorkArea::NotifyGroupsPreExecuteQuery(uint32_t)
{
    // The groups have no query of their own: they never refuse a run.
}

void CvxwWorkArea::NotifyGroupsPreExecute(uint32_t reasons)
{
    for (const auto& group : SnapshotGroups())
        group->PreExecute(reasons);
}

void CvxwWorkArea::NotifyGroupsExecutePass(uint32_t value)
{
    for (const auto& group : SnapshotGroups())
        group->ExecutePass(value);
}

void CvxwWorkArea::NotifyGroupsExecuteComplete(uint32_t)
{
    // The groups have no completion hook of their own. A log the run made is announced once, at
    // the end of the pass that made it, and the task saved for it when the manager asks.
    CtqComPtr<IUnknown> created;
    {
        const CtqComPtr<IUnknown> pending = GetRunCreatedLog();
        CtqSingleLock lock(m_Lock);
        if (pending && !tqIsSameComObject(pending, m_AnnouncedRunLog)) {
            m_AnnouncedRunLog = pending;
            created = pending;
        }
    }
    if (created) {
        bool save = false;
        if (CvxwOfflineDataManager* manager = m_Task ? m_Task->GetOfflineDataManager() : nullptr) {
            CtqSingleLock lock(manager->m_Lock);
            save = manager->m_PersistStateWhenLogging;
        }
        if (save)
            SaveAfterLoggingRun();
        CtqComPtr<IvxwLoggedDataGroup> logged;
        created->QueryInterface(tq::uuidof<IvxwLoggedDataGroup>(), reinterpret_cast<void**>(&logged));
        CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_Changed = true;
        hint->m_ForAllWorkAreas = true;
        hint->m_UpdatedLog = logged;
        if (m_Task)
            m_Task->SendUpdateHint(hint.get());
    }
    // The pass is over for the views.
    m_SkipViewUpdates.store(false, std::memory_order_relaxed);
}

void CvxwWorkArea::SaveAfterLoggingRun()
{
    CvxwOfflineDataManager* manager = m_Task ? m_Task->GetOfflineDataManager() : nullptr;
    IvxwTask12* taskInterface = m_Task ? m_Task->GetTaskInterface() : nullptr;
    if (!manager || !taskInterface)
        return;
    const tq::wstring path = manager->GetRunName();
    if (path.empty())
        return;
    tq::wstring folder = path;
    tqSplitPath(folder, true);
    const bool wasModified = m_Task->IsModified();
    // Into a new file beside the target, renamed over it only once the whole task is in it: a
    // failed write leaves what the path held.
    WCHAR side[MAX_PATH] = {};
    if (GetTempFileNameW(folder.empty() ? u"." : folder.c_str(), u"vxw", 0, side) == 0)
        return;  // no place to write: skipped as a file that cannot be created
    HRESULT hr = E_FAIL;
    {
        CtqComPtr<ItqStream> file;
        file.Attach(static_cast<ItqStream*>(tqCreateFileStream(side, true, false, true, false)));
        if (!file) {
            DeleteFileW(side);
            return;
        }
        BSTR name = SysAllocStringLen(folder.data(), static_cast<UINT>(folder.size()));
        hr = taskInterface->Write2(file.get(), name, kRunSaveFlags);
        SysFreeString(name);
        if (SUCCEEDED(hr))
            hr = file->Commit();
    }
    if (SUCCEEDED(hr) && !MoveFileExW(side, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        hr = HRESULT_FROM_WIN32(GetLastError());
    if (FAILED(hr)) {
        DeleteFileW(side);
        tq::wstring message = vxwLoadResourceString(74);
        tq::wstring caption;
        m_Task->ReportError(&kvxwTaskErrorSource, hr, 0, message, 0, caption, 0, true);
        m_Task->SetModified();
        return;
    }
    if (wasModified)
        m_Task->SetModified();
}

void CvxwWorkArea::NotifyGroupsExecutionStopped(uint32_t reasons)
{
    if (reasons & kReasonUser)
        LogRunEvent(673, 674);
    for (const auto& group : SnapshotGroups())
        group->ExecutionStopped();
    std::set<CtqComPtr<IvxwOfflineDataGroup>, vxwComPtrLess> released;
    CtqSingleLock lock(m_Lock);
    released.swap(m_Groups);
    lock.Unlock();
}

void CvxwWorkArea::CompleteGroupIterations(uint32_t mode)
{
    const CtqComPtr<CvxwOfflineDataGroup> active = CvxwOfflineDataGroup::FromUnknown(GetActiveLog());
    const std::vector<CtqComPtr<CvxwOfflineDataGroup>> groups = SnapshotGroups();
    if (groups.empty()) {
        if (active)
            active->CompleteDataIteration(mode);
        return;
    }
    for (const auto& group : groups)
        group->CompleteDataIteration(mode);
}

bool CvxwWorkArea::UpdateGroupsForBlock(CvxwExecutionEngine* engine, uint32_t value)
{
    if (ProcessesLoggedData() != S_OK)
        return true;
    const CtqComPtr<CvxwOfflineDataGroup> active = CvxwOfflineDataGroup::FromUnknown(GetActiveLog());
    bool advanced = false;
    for (const auto& group : SnapshotGroups())
        if (group->AdvancePlayback(engine, value))
            advanced = true;
    if (advanced && engine && m_Task) {
        // The page's own flags, set from the user-interface thread meanwhile.
        const uint32_t mode = m_SkipViewUpdates.load(std::memory_order_relaxed) ? 0 : GetViewUpdateMode();
        const uint32_t now = GetTickCount();
        const uint32_t elapsed = now - m_LastViewUpdate;
        const uint32_t interval = engine->m_UIUpdateRate;
        if (mode != 0 && elapsed > interval) {
            // Views that are read elsewhere are waited for only once they are far
            // behind.
            const DWORD wait = elapsed > 5u * interval ? INFINITE : 0;
            if (m_Task->LockViewData(wait, TRUE) == S_OK) {
                m_LastViewUpdate = now;
                CompleteGroupIterations(mode);
                m_Task->UnlockViewData();
                engine->NotifyTaskExecuted(0xFFFFFFFF, true, 0);
            }
        }
    }
    return !(active && active->IsOutOfData());
}

namespace {

// The group set for one playback query: built when it is empty, and emptied again afterwards
// when it was built here.
class QueryGroupSet {
public:
    explicit QueryGroupSet(CvxwWorkArea& area) : m_Area(area)
    {
        groups = area.SnapshotGroups();
        if (groups.empty()) {
            area.RebuildGroupSet();
            groups = area.SnapshotGroups();
            m_Rebuilt = true;
        }
    }
    ~QueryGroupSet()
    {
        if (!m_Rebuilt)
            return;
        std::set<CtqComPtr<IvxwOfflineDataGroup>, vxwComPtrLess> released;
        CtqSingleLock lock(m_Area.m_Lock);
        released.swap(m_Area.m_Groups);
        lock.Unlock();
    }
    QueryGroupSet(const QueryGroupSet&) = delete;
    QueryGroupSet& operator=(const QueryGroupSet&) = delete;

    std::vector<CtqComPtr<CvxwOfflineDataGroup>> groups;

private:
    CvxwWorkArea& m_Area;
    bool m_Rebuilt = false;
};

}  // namespace

void CvxwWorkArea::SetNextPlaybackPosition(double position)
{
    std::vector<CtqComPtr<CvxwOfflineDataGroup>> groups = SnapshotGroups();
    IvxwBlockEngine* engine = GetBlockEngine();
    const bool idle = !engine || WaitForSingleObject(engine->GetExecuteCompleteEvent(), 0) == WAIT_OBJECT_0;
    if (groups.empty() && idle) {
        RebuildGroupSet();
        groups = SnapshotGroups();
    }
    for (const auto& group : groups)
        group->SetNextPlaybackPosition(position);
}

double CvxwWorkArea::GetMinNextIterationTime()
{
    const QueryGroupSet set(*this);
    double result = 0.0;
    for (const auto& group : set.groups) {
        if (group->IsOutOfData())
            continue;
        const double t = group->GetMinNextIterationTime();
        if (result == 0.0 || result > t)
            result = t;
    }
    return result;
}

double CvxwWorkArea::GetMaxPrevIterationTime()
{
    const QueryGroupSet set(*this);
    const CtqComPtr<CvxwOfflineDataGroup> active = CvxwOfflineDataGroup::FromUnknown(GetActiveLog());
    const double start = active ? active->GetMaxPlaybackTime() : 0.0;
    double result = start;
    for (const auto& group : set.groups) {
        const double t = group->GetMaxPrevIterationTime();
        if (result == start || result < t)
            result = t;
    }
    return result;
}

bool CvxwWorkArea::ActiveLogHasData()
{
    const CtqComPtr<IvxwOfflineDataGroup> active = GetActiveLog();
    CtqComPtr<IvxwLoggedDataGroup> logged;
    if (!active ||
        FAILED(active->QueryInterface(tq::uuidof<IvxwLoggedDataGroup>(), reinterpret_cast<void**>(&logged))) ||
        !logged)
        return false;
    // The recorded duration, over every item: a log whose items are all consumed by blocks has
    // data as well (the playback times of the group skip consumed items).
    double duration = 0.0;
    logged->GetMaxDataValue(&duration);
    return duration != 0.0;
}

namespace {

// What the rebinding passes compare of one data, read once.
struct RebindKey {
    CtqComPtr<CvxwEData> data;
    GUID source = GUID_NULL;
    GUID type = GUID_NULL;
    tq::wstring name;
    tq::wstring elementName;
};

tq::wstring TakeBstr(BSTR text)
{
    tq::wstring out = text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
    SysFreeString(text);
    return out;
}

std::vector<RebindKey> RebindKeys(CvxwOfflineDataGroup* group)
{
    vxwDataList data;
    {
        CtqSingleLock lock(group->m_Lock);
        vxwAppendDataOfType(group->m_DataList, data, nullptr, false);
    }
    std::vector<RebindKey> keys;
    for (const auto& item : data) {
        if (!item)
            continue;
        RebindKey key;
        key.data = item;
        {
            CtqSingleLock lock(item->m_DataLock);
            key.source = item->m_OriginalDataId;
        }
        item->GetTypeID(&key.type);
        BSTR text = nullptr;
        item->GetName(&text);
        key.name = TakeBstr(text);
        text = nullptr;
        item->GetElementName(&text);
        key.elementName = TakeBstr(text);
        keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace

void CvxwWorkArea::RebindLogData(CvxwOfflineDataGroup* oldLog, CvxwOfflineDataGroup* newLog)
{
    if (!oldLog || !newLog || !m_Task)
        return;
    std::vector<RebindKey> candidates = RebindKeys(oldLog);
    const std::vector<RebindKey> incoming = RebindKeys(newLog);
    for (const auto& key : incoming) {
        CtqSingleLock lock(key.data->m_DataLock);
        key.data->m_ReplacementData = nullptr;
    }
    for (const auto& key : candidates) {
        std::set<IUnknown*> consumers;
        if (CvxwEData* top = key.data->GetTopParent())
            top->GetConsumers(consumers, true);
        for (IUnknown* consumer : consumers)
            m_Task->AddInvalidDataUser(consumer);
    }
    // Data recorded without a source all carry GUID_NULL: they would pair at random by source.
    using Rule = bool (*)(const RebindKey&, const RebindKey&);
    const Rule passes[] = {
        [](const RebindKey& n, const RebindKey& o) { return n.source != GUID_NULL && n.source == o.source; },
        [](const RebindKey& n, const RebindKey& o) { return n.name == o.name && n.type == o.type; },
        [](const RebindKey& n, const RebindKey& o) { return n.elementName == o.elementName && n.type == o.type; },
        [](const RebindKey& n, const RebindKey& o) { return n.type == o.type; },
    };
    std::vector<bool> matched(incoming.size(), false);
    for (Rule rule : passes) {
        for (size_t i = 0; i < incoming.size(); ++i) {
            if (matched[i])
                continue;
            for (auto it = candidates.begin(); it != candidates.end(); ++it) {
                if (!rule(incoming[i], *it))
                    continue;
                it->data->SetReplacement(static_cast<IvxwEData*>(incoming[i].data.get()), 0);
                m_Task->AddDataCache(it->data->GetElementIdentity(), incoming[i].data->GetElementIdentity());
                candidates.erase(it);
                matched[i] = true;
                break;
            }
        }
    }
}

HRESULT CvxwWorkArea::SetActiveLogStoppingRun(IvxwOfflineDataGroup* group)
{
    if (tqIsSameComObject(GetActiveLog(), group))
        return S_OK;
    // The run ends before the task lock is taken: the wait never holds it.
    if (CvxwExecutionEngine* engine = m_ExecutionEngine; engine && engine->IsCurrentlyExecuting(false)) {
        DWORD reasons = 0;
        {
            CtqSingleLock lock(engine->m_EngineLock);
            reasons = engine->m_CurrentReasons | engine->m_PendingReasons;
        }
        const bool user = (reasons & kReasonUser) != 0;
        // A run that would not end by itself is stopped; a user's run gets a while to end.
        if (!user)
            engine->RequestStop();
        engine->WaitForExecuteComplete(user ? 1000 : INFINITE);
        if (engine->IsCurrentlyExecuting(false))
            return static_cast<HRESULT>(0x80040116);
    }
    if (!m_Task || !m_Task->DoModifyEnter(false, false, 250, false, false, false, 0, false))
        return static_cast<HRESULT>(0x80040101);
    const bool opened = m_Task->StartActionTransaction(vxwLoadResourceString(555));
    try {
        SetActiveLog(group, nullptr);
    } catch (...) {
        if (opened)
            m_Task->EndActionTransaction(false);
        m_Task->DoModifyExit(0x4, 0, true);
        throw;
    }
    if (opened)
        m_Task->EndActionTransaction(false);
    m_Task->DoModifyExit(0x4, 0, true);
    return S_OK;
}

void CvxwWorkArea::CompleteFirstActivation()
{
    {
        CtqSingleLock lock(m_Lock);
        if (!m_PendingFirstActivation)
            return;
        m_PendingFirstActivation = false;
    }
    if (ProcessesLoggedData() == S_OK)
        if (CvxwOfflineDataManager* manager = m_Task ? m_Task->GetOfflineDataManager() : nullptr)
            if (const CtqComPtr<CvxwLoggedDataGroup> first = manager->GetFirstLoggedDataGroup())
                SetActiveLog(static_cast<IvxwOfflineDataGroup*>(first.get()), nullptr);
    if (!m_Task)
        return;
    // A plug-in that throws must not leave the batch open: every later host update would stay
    // collected.
    struct HostBatch {
        explicit HostBatch(CvxwTask* task) : m_Task(task) { m_Task->BeginHostBatch(); }
        ~HostBatch() { m_Task->EndHostBatch(); }
        HostBatch(const HostBatch&) = delete;
        HostBatch& operator=(const HostBatch&) = delete;
        CvxwTask* m_Task;
    } batch(m_Task);
    if (const CtqComPtr<CvxwEStyle> style = m_Task->GetActiveStyle())
        style->PrepareWorkArea();
    if (m_SessionManager)
        m_SessionManager->ShutdownItems();
}
