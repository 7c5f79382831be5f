// The data container.
#include <Task/Elements/DataContainer.h>

#include <Task/Data/EData.h>

STDMETHODIMP CvxwDataContainer::GetDataName(IvxwData* data, BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    const CtqComPtr<CvxwEData> named = CvxwEData::FromUnknown(data);
    return named ? named->GetName(name) : E_INVALIDARG;
}
