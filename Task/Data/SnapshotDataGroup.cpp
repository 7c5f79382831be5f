// The snapshot group: copies that keep the values the task's data had at one moment, refreshed
// from the current data on request.
#include <Task/Data/OfflineDataGroup.h>

#include <algorithm>

#include <tq/hresult.h>

#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr int32_t kSnapshotIcon = 253;

GUID IdOf(CvxwEData* data)
{
    CtqSingleLock lock(data->m_DataLock);
    return data->m_Id;
}

// The task's view-data write lock for the whole refresh: no view reads half-copied values.
class ViewDataWriteLock {
public:
    explicit ViewDataWriteLock(CvxwTask* task) : m_Task(task), m_Held(task->LockViewData(INFINITE, TRUE) == S_OK) {}
    ~ViewDataWriteLock()
    {
        if (m_Held)
            m_Task->UnlockViewData();
    }
    ViewDataWriteLock(const ViewDataWriteLock&) = delete;
    ViewDataWriteLock& operator=(const ViewDataWriteLock&) = delete;

private:
    CvxwTask* m_Task;
    bool m_Held;
};

}  // namespace

STDMETHODIMP CvxwSnapshotDataGroup::UpdateValues(LONG addNew, LONG removeMissing, LONG matchByName)
{
    CvxwTask* task = GetTaskObject();
    if (!task)
        return E_FAIL;
    // The hints go out once both locks are released: a listener that reads view data would wait
    // for this thread otherwise.
    CtqComPtr<CTQComObject<CvxwUpdateHint>> added;
    CtqComPtr<CTQComObject<CvxwUpdateHint>> removed;
    {
        ViewDataWriteLock viewLock(task);
        CtqSingleLock lock(m_Lock);

        const vxwDataQuery query{};
        vxwDataList copies;
        vxwDataList live;
        vxwDataList unmatched;
        copies.reserve(10);
        live.reserve(10);
        unmatched.reserve(10);
        vxwAppendDataOfType(m_DataList, copies, &query, true);
        task->FindData(query, live);

        // One matching pass: each live data takes the first copy that matches and gives it its value;
        // the others stay for the next pass.
        const auto pass = [&](auto matches) {
            for (const auto& source : live) {
                if (!source)
                    continue;
                const auto found = std::find_if(copies.begin(), copies.end(), [&](const CtqComPtr<CvxwEData>& copy) {
                    return copy && matches(copy.get(), source.get());
                });
                if (found == copies.end()) {
                    unmatched.push_back(source);
                    continue;
                }
                CvxwEData* copy = found->get();
                // A type that refuses the copy keeps its old value; the refresh goes on.
                copy->CopyFrom(static_cast<IvxwEData8*>(source.get()));
                if (copy->m_DataGroup)
                    copy->SynchronizeRootViewData(1, nullptr, true);
                else
                    copy->SynchronizeViewData(1, nullptr, true);
                copies.erase(found);
            }
            live.swap(unmatched);
            unmatched.clear();
        };
        pass([](CvxwEData* copy, CvxwEData* source) {
            CtqSingleLock copyLock(copy->m_DataLock);
            return copy->m_OriginalDataId == IdOf(source);
        });
        if (matchByName)
            pass([](CvxwEData* copy, CvxwEData* source) {
                return copy->GetNameText() == source->GetNameText() && copy->GetTypeGuid() == source->GetTypeGuid();
            });

        if (addNew) {
            for (const auto& source : live) {
                if (!source)
                    continue;
                // A member copied with its group's members in this pass has its copy already.
                if (FindDataBySourceId(IdOf(source)))
                    continue;
                CvxwEData* parentCopy = source->m_DataGroup ? GetOrAddCopy(source->m_DataGroup) : nullptr;
                CvxwEData* copy = DoAddData(source, parentCopy, true);
                if (!copy)
                    continue;
                if (!added)
                    added = vxwCreateUpdateHint();
                copy->NotifyDataAdded(added, false);
            }
        }

        if (removeMissing && !copies.empty()) {
            removed = vxwCreateUpdateHint();
            CvxwUpdateHint* hint = removed.get();
            const auto erase = [&](CvxwEData* data) {
                const auto toErase = std::find(m_DataList.begin(), m_DataList.end(), data);
                VXW_ASSERT_EXPR(u"toErase != m_DataList.end()", toErase != m_DataList.end(), u"Data not in list.");
                if (toErase != m_DataList.end())
                    m_DataList.erase(toErase);
            };
            for (const auto& copy : copies) {
                if (!copy)
                    continue;
                // Leaving its group clears the link: the group is read first.
                const CtqComPtr<CvxwEData> group(copy->m_DataGroup);
                copy->SetIsDeleted(true, false);
                copy->NotifyDataRemoved(hint, false);
                if (!group) {
                    erase(copy);
                    continue;
                }
                uint32_t count = 0;
                group->CountGroupedData(true, count);
                if (count)
                    continue;
                group->SetIsDeleted(true, false);
                group->NotifyDataRemoved(hint, false);
                erase(group);
            }
        }
    }
    if (added)
        task->SendUpdateHint(added);
    if (removed)
        task->SendUpdateHint(removed);
    return S_OK;
}

bool CvxwSnapshotDataGroup::HandleMemoryCheck()
{
    CtqSingleLock lock(m_Lock);
    for (const auto& data : m_DataList)
        if (data)
            data->TrimData();
    return true;
}

void CvxwSnapshotDataGroup::RequestMemoryCheck()
{
    if (m_Manager)
        m_Manager->CheckMemory(this);
}

HRESULT CvxwSnapshotDataGroup::DoGetIcons(HICON* small, HICON* large)
{
    return LoadGroupIcons(kSnapshotIcon, small, large);
}
