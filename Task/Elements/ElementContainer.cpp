#include <Task/Elements/ElementContainer.h>

#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Elements/EBase.h>
#include <Task/Model/Task.h>

void CvxwElementContainer::Bind(CvxwEBase* element, CvxwTask* task)
{
    m_ElementBase = element;
    m_Element = element ? element->GetElementIdentity() : nullptr;
    m_Task = task;
}

STDMETHODIMP CvxwElementContainer::IncrementChangeCount()
{
    return m_ElementBase ? m_ElementBase->IncrementChangeCount() : E_FAIL;
}

STDMETHODIMP CvxwElementContainer::SetName(BSTR name)
{
    return m_ElementBase ? m_ElementBase->SetName(name) : E_FAIL;
}

STDMETHODIMP CvxwElementContainer::GetName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    return m_ElementBase ? m_ElementBase->GetName(name) : E_FAIL;
}

STDMETHODIMP CvxwElementContainer::SetIcons(HICON small, HICON large)
{
    if (!m_ElementBase)
        return E_FAIL;
    m_ElementBase->m_SmallIconOverride = small;
    m_ElementBase->m_LargeIconOverride = large;
    return S_OK;
}

STDMETHODIMP CvxwElementContainer::GetTask(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    if (m_Task)
        static_cast<IUnknown*>(m_Task)->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
    return S_OK;
}

STDMETHODIMP CvxwElementContainer::GetTaskContextValue(ULONG* value)
{
    if (!value)
        return E_POINTER;
    *value = 0;
    return m_Task ? E_NOTIMPL : S_FALSE;
}

// What reaches the task's data, session items, notices and messages comes with the element
// containers' full form.
STDMETHODIMP CvxwElementContainer::GetData(IvxwData** data, const GUID*, void*, ULONG)
{
    if (data)
        *data = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwElementContainer::GetDataName(IvxwData*, BSTR* name)
{
    if (name)
        *name = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwElementContainer::GetDataOfType(const GUID*, IvxwData*** data, ULONG* count)
{
    if (data)
        *data = nullptr;
    if (count)
        *count = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwElementContainer::CreateSessionItemCompare(const GUID*, IUnknown** compare)
{
    if (compare)
        *compare = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwElementContainer::GetSessionItem(IUnknown*, const GUID*, IUnknown** item)
{
    if (item)
        *item = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwElementContainer::NotifyTaskChanged(ULONG) { return E_NOTIMPL; }
STDMETHODIMP CvxwElementContainer::ReportMessage(const GUID*, ULONG, const vxwMsgInfo*) { return E_NOTIMPL; }
STDMETHODIMP CvxwElementContainer::Reserved15() { return E_NOTIMPL; }
STDMETHODIMP CvxwElementContainer::Reserved16() { return E_NOTIMPL; }
STDMETHODIMP CvxwElementContainer::SerializeData(IvxwData**, ItqStream*, ULONG) { return E_NOTIMPL; }
