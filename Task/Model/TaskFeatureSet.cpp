/*
 * Exposes the task's features through the IvxwFeatureSet interface of a sub-object embedded in the
 * task. Each feature call checks its arguments first and then forwards to the task, which is found
 * by pointer arithmetic from the sub-object's own address. Identity and reference counting are the
 * task's too, so a reference to the sub-object is one on the whole task.
 */
#include <Task/Model/TaskFeatureSet.h>

#include <Task/Model/Task.h>

namespace {

// Only the null GUID names the task's set; the identifiers are needed when there are any.
HRESULT CheckArguments(REFGUID set, const ULONG* ids, ULONG count)
{
    if (!IsEqualGUID(set, GUID_NULL))
        return E_INVALIDARG;
    return ids || count == 0 ? S_OK : E_POINTER;
}

}  // namespace

CvxwTask* CvxwTaskFeatureSet::Task() noexcept
{
    // Valid only for the instance that is a task's m_FeatureSet member; any other would yield a
    // pointer to no task.
    return reinterpret_cast<CvxwTask*>(reinterpret_cast<char*>(this) -
                                       tqOffsetOfMember<CvxwTask>(&CvxwTask::m_FeatureSet));
}

STDMETHODIMP CvxwTaskFeatureSet::QueryInterface(REFIID iid, void** out)
{
    return static_cast<IvxwEngineOwner*>(Task())->QueryInterface(iid, out);
}

STDMETHODIMP_(ULONG) CvxwTaskFeatureSet::AddRef()
{
    return static_cast<IvxwEngineOwner*>(Task())->AddRef();
}

STDMETHODIMP_(ULONG) CvxwTaskFeatureSet::Release()
{
    return static_cast<IvxwEngineOwner*>(Task())->Release();
}

STDMETHODIMP CvxwTaskFeatureSet::AddFeatures(REFGUID set, const ULONG* ids, ULONG count)
{
    const HRESULT checked = CheckArguments(set, ids, count);
    if (FAILED(checked))
        return checked;
    static_assert(sizeof(ULONG) == sizeof(uint32_t), "feature identifiers are 32-bit");
    // An exception must not cross the COM boundary, so whatever the task throws while adding
    // becomes E_OUTOFMEMORY.
    try {
        Task()->AddFeatures(reinterpret_cast<const uint32_t*>(ids), count);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CvxwTaskFeatureSet::RemoveFeatures(REFGUID set, const ULONG* ids, ULONG count)
{
    const HRESULT checked = CheckArguments(set, ids, count);
    if (FAILED(checked))
        return checked;
    Task()->RemoveFeatures(reinterpret_cast<const uint32_t*>(ids), count);
    return S_OK;
}

STDMETHODIMP CvxwTaskFeatureSet::HasFeature(REFGUID set, ULONG id)
{
    if (!IsEqualGUID(set, GUID_NULL))
        return E_INVALIDARG;
    return Task()->HasFeature(id) ? S_OK : S_FALSE;
}
