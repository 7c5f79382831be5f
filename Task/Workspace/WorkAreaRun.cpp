// What a work area does around a run of its engine: it passes the moments of
// the run on to the page's offline data groups, advances their logged data
// block by block while refreshing the views at a limited rate, and tells the
// engine whether the active log holds recorded data.
#include <Task/Workspace/WorkArea.h>

#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Model/Task.h>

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

void CvxwWorkArea::NotifyGroupsExecutionStarting(uint32_t)
{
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
    // The groups have no completion hook of their own; the pass is over for the
    // views.
    m_SkipViewUpdates = false;
}

void CvxwWorkArea::NotifyGroupsExecutionStopped(uint32_t)
{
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
        const uint32_t mode = m_SkipViewUpdates ? 0 : engine->ViewUpdateMode();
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
