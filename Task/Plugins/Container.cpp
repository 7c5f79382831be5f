// The style container.
#include <Task/Plugins/Container.h>

// What a style's container does not offer at all.
STDMETHODIMP CvxwStyleContainer::SetName(BSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwStyleContainer::GetName(BSTR* name)
{
    if (name)
        *name = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CvxwStyleContainer::SetIcons(HICON, HICON) { return E_NOTIMPL; }
STDMETHODIMP CvxwStyleContainer::GetDataName(IvxwData*, BSTR* name)
{
    if (name)
        *name = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CvxwStyleContainer::Reserved15() { return E_NOTIMPL; }
STDMETHODIMP CvxwStyleContainer::SerializeData(IvxwData**, ItqStream*, ULONG) { return E_NOTIMPL; }

// Reserved for good.
STDMETHODIMP CvxwStyleContainer::Reserved16() { return E_NOTIMPL; }

// The element's change count, the data lookups, the compare session item and message reports
// come with the element base and the containers.
STDMETHODIMP CvxwStyleContainer::IncrementChangeCount() { return E_NOTIMPL; }
STDMETHODIMP CvxwStyleContainer::GetData(IvxwData**, const GUID*, void*, ULONG) { return E_NOTIMPL; }
STDMETHODIMP CvxwStyleContainer::GetDataOfType(const GUID*, IvxwData*** data, ULONG* count)
{
    if (data)
        *data = nullptr;
    if (count)
        *count = 0;
    return E_NOTIMPL;
}
STDMETHODIMP CvxwStyleContainer::CreateSessionItemCompare(const GUID*, IUnknown** compare)
{
    if (compare)
        *compare = nullptr;
    return E_FAIL;
}
STDMETHODIMP CvxwStyleContainer::ReportMessage(const GUID*, ULONG, const vxwMsgInfo*) { return E_NOTIMPL; }

// What depends on the task: without one, the answers of a container without a task; with one,
// the task's part comes with the task.
STDMETHODIMP CvxwStyleContainer::GetSessionItem(IUnknown*, const GUID*, IUnknown** item)
{
    if (item)
        *item = nullptr;
    return m_Task ? E_NOTIMPL : E_FAIL;
}

STDMETHODIMP CvxwStyleContainer::GetTask(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    return m_Task ? E_NOTIMPL : S_OK;
}

STDMETHODIMP CvxwStyleContainer::NotifyTaskChanged(ULONG)
{
    return m_Task ? E_NOTIMPL : S_OK;
}

STDMETHODIMP CvxwStyleContainer::GetTaskContextValue(ULONG* value)
{
    if (!value)
        return E_POINTER;
    *value = 0;
    return m_Task ? E_NOTIMPL : S_FALSE;
}
