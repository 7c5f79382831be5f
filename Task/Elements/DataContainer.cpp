// The data container.
#include <Task/Elements/DataContainer.h>

#include <Task/Data/EData.h>

STDMETHODIMP CvxwDataContainer::PollOfflineDataEvent()
{
    const Owner owner = TakeOwner();
    if (!owner.element)
        return E_UNEXPECTED;
    if (const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(owner.element->GetElementIdentity()))
        data->PollOfflineDataEvent();
    return S_OK;
}

STDMETHODIMP CvxwDataContainer::NotifyOfflineGroup()
{
    const Owner owner = TakeOwner();
    if (!owner.element)
        return E_UNEXPECTED;
    const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(owner.element->GetElementIdentity());
    CtqComPtr<IUnknown> group;
    if (data)
        data->GetOfflineSource(&group, nullptr);
    // No offline group of this build takes part in the offline data manager yet.
    return S_OK;
}
