// The data container.
#include <Task/Elements/DataContainer.h>

#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Data/EData.h>
#include <Task/Model/Task.h>

STDMETHODIMP CvxwDataContainer::IncrementChangeCount()
{
    return m_Data ? m_Data->IncrementChangeCount() : E_FAIL;
}

STDMETHODIMP CvxwDataContainer::SetName(BSTR name)
{
    return m_Data ? m_Data->SetName(name) : E_FAIL;
}

STDMETHODIMP CvxwDataContainer::GetName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    return m_Data ? m_Data->GetName(name) : E_FAIL;
}

STDMETHODIMP CvxwDataContainer::SetIcons(HICON small, HICON large)
{
    if (!m_Data)
        return E_FAIL;
    m_Data->m_SmallIconOverride = small;
    m_Data->m_LargeIconOverride = large;
    return S_OK;
}

STDMETHODIMP CvxwDataContainer::GetDataName(IvxwData* data, BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    const CtqComPtr<CvxwEData> named = CvxwEData::FromUnknown(data);
    return named ? named->GetName(name) : E_INVALIDARG;
}

STDMETHODIMP CvxwDataContainer::GetTask(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    if (m_Task)
        static_cast<IUnknown*>(m_Task)->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
    return S_OK;
}

STDMETHODIMP CvxwDataContainer::GetTaskContextValue(ULONG* value)
{
    if (!value)
        return E_POINTER;
    *value = 0;
    return m_Task ? E_NOTIMPL : S_FALSE;
}

// What reaches the task's data, session items and messages comes with the element containers.
STDMETHODIMP CvxwDataContainer::GetData(IvxwData** data, const GUID*, void*, ULONG)
{
    if (data)
        *data = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwDataContainer::GetDataOfType(const GUID*, IvxwData*** data, ULONG* count)
{
    if (data)
        *data = nullptr;
    if (count)
        *count = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwDataContainer::CreateSessionItemCompare(const GUID*, IUnknown** compare)
{
    if (compare)
        *compare = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwDataContainer::GetSessionItem(IUnknown*, const GUID*, IUnknown** item)
{
    if (item)
        *item = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwDataContainer::NotifyTaskChanged(ULONG) { return E_NOTIMPL; }
STDMETHODIMP CvxwDataContainer::ReportMessage(const GUID*, ULONG, const vxwMsgInfo*) { return E_NOTIMPL; }
STDMETHODIMP CvxwDataContainer::Reserved15() { return E_NOTIMPL; }
STDMETHODIMP CvxwDataContainer::Reserved16() { return E_NOTIMPL; }
STDMETHODIMP CvxwDataContainer::SerializeData(IvxwData**, ItqStream*, ULONG) { return E_NOTIMPL; }
