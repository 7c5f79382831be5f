#include <Task/Elements/BlockContainer.h>

#include <Task/Elements/EBase.h>

CtqComPtr<IvxwEBase> CvxwBlockContainer::Element()
{
    CtqComPtr<IvxwEBase> element;
    if (m_Element)
        m_Element->QueryInterface(tq::uuidof<IvxwEBase>(), reinterpret_cast<void**>(&element));
    return element;
}

STDMETHODIMP CvxwBlockContainer::IncrementChangeCount()
{
    CtqComPtr<IvxwEBase> element = Element();
    return element ? element->IncrementChangeCount() : E_UNEXPECTED;
}

STDMETHODIMP CvxwBlockContainer::SetName(BSTR name)
{
    CtqComPtr<IvxwEBase> element = Element();
    return element ? element->SetName(name) : E_UNEXPECTED;
}

STDMETHODIMP CvxwBlockContainer::GetName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    CtqComPtr<IvxwEBase> element = Element();
    return element ? element->GetName(name) : E_UNEXPECTED;
}

STDMETHODIMP CvxwBlockContainer::SetIcons(HICON small, HICON large)
{
    CvxwEBase* base = nullptr;
    if (CtqComPtr<IvxwEBase> element = Element())
        base = static_cast<CvxwEBase*>(static_cast<IvxwEBase5*>(static_cast<IvxwEBase*>(element.get())));
    if (!base)
        return E_UNEXPECTED;
    base->m_SmallIconOverride = small;
    base->m_LargeIconOverride = large;
    return S_OK;
}

// The data lookups, session items, task notices and messages come with the element containers.
STDMETHODIMP CvxwBlockContainer::GetData(IvxwData** data, const GUID*, void*, ULONG)
{
    if (data)
        *data = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CvxwBlockContainer::GetDataName(IvxwData*, BSTR* name)
{
    if (name)
        *name = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CvxwBlockContainer::GetDataOfType(const GUID*, IvxwData*** data, ULONG* count)
{
    if (data)
        *data = nullptr;
    if (count)
        *count = 0;
    return E_NOTIMPL;
}
STDMETHODIMP CvxwBlockContainer::CreateSessionItemCompare(const GUID*, IUnknown** compare)
{
    if (compare)
        *compare = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CvxwBlockContainer::GetSessionItem(IUnknown*, const GUID*, IUnknown** item)
{
    if (item)
        *item = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CvxwBlockContainer::GetTask(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    CtqComPtr<IvxwEBase> element = Element();
    return element ? element->GetTaskInterface(task) : E_UNEXPECTED;
}
STDMETHODIMP CvxwBlockContainer::NotifyTaskChanged(ULONG) { return E_NOTIMPL; }
STDMETHODIMP CvxwBlockContainer::ReportMessage(const GUID*, ULONG, const vxwMsgInfo*) { return E_NOTIMPL; }
STDMETHODIMP CvxwBlockContainer::Reserved15() { return E_NOTIMPL; }
STDMETHODIMP CvxwBlockContainer::Reserved16() { return E_NOTIMPL; }
STDMETHODIMP CvxwBlockContainer::GetTaskContextValue(ULONG* value)
{
    if (!value)
        return E_POINTER;
    *value = 0;
    return E_NOTIMPL;
}
STDMETHODIMP CvxwBlockContainer::SerializeData(IvxwData**, ItqStream*, ULONG) { return E_NOTIMPL; }
