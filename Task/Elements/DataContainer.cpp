// The data container.
#include <Task/Elements/DataContainer.h>

#include <Task/Data/EData.h>

STDMETHODIMP CvxwDataContainer::PollOfflineDataEvent()
{
    const Owner owner = TakeOwner();
    if (!owner.element)
        return E_UNEXPECTED;
    // Offline data events come with the offline data manager.
    return E_NOTIMPL;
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
