// The compare session item: binding, the forwarding to the plug-in's compare object and the
// element base's class-specific slots.
#include <Task/Styles/ESessionItemCompare.h>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>

#include <Task/Model/Task.h>
#include <Task/Plugins/ESessionItemInfo.h>
#include <Task/Styles/ESessionItem.h>

CvxwESessionItemCompare::CvxwESessionItemCompare() = default;

CvxwESessionItemCompare::~CvxwESessionItemCompare() = default;

void CvxwESessionItemCompare::Init(IUnknown* pluginObject, CvxwESessionItemInfo* info, CvxwTask* task)
{
    // The object is the element's from here on, whatever follows; one without IvxwBase is refused
    // by the base.
    InitBase(pluginObject, info, task, tq::wstring());
    IvxwSessionItemCompare* compare = nullptr;
    if (FAILED(pluginObject->QueryInterface(IID_IvxwSessionItemCompare, reinterpret_cast<void**>(&compare))) ||
        !compare)
        tq::ThrowHr(E_NOINTERFACE);
    // Aggregated in the element, the object lives as long as it: no reference of its own.
    compare->Release();
    m_PlugInCompare = compare;
}

void CvxwESessionItemCompare::FinalRelease()
{
    m_PlugInCompare = nullptr;
    CvxwEBase::FinalRelease();
}

// ---------------------------------------------------------------------------------------------
// The element base's class-specific slots

STDMETHODIMP CvxwESessionItemCompare::GetWorkArea(CtqComPtr<IUnknown>& workArea)
{
    workArea = m_Task ? m_Task->GetActiveWorkArea() : CtqComPtr<IUnknown>();
    return S_OK;
}

STDMETHODIMP CvxwESessionItemCompare::GetOwnWorkArea(CtqComPtr<IUnknown>& workArea)
{
    workArea = nullptr;
    return S_OK;
}

STDMETHODIMP CvxwESessionItemCompare::GetTypeName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = SysAllocString(u"SessionItemCompare");
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwBase

STDMETHODIMP CvxwESessionItemCompare::SetContainer(IvxwContainer* container)
{
    return m_PlugInCompare ? m_PlugInCompare->SetContainer(container) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItemCompare::Serialize(ItqStream* stream, ULONG flags)
{
    return m_PlugInCompare ? m_PlugInCompare->Serialize(stream, flags) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItemCompare::PostLoadFromStorage(ItqStream* stream)
{
    return m_PlugInCompare ? m_PlugInCompare->PostLoadFromStorage(stream) : E_UNEXPECTED;
}

STDMETHODIMP CvxwESessionItemCompare::PostCommitToStorage(void* storage)
{
    return m_PlugInCompare ? m_PlugInCompare->PostCommitToStorage(storage) : E_UNEXPECTED;
}

// ---------------------------------------------------------------------------------------------
// IvxwESessionItemCompare

STDMETHODIMP CvxwESessionItemCompare::GetTypeID(GUID* type)
{
    if (!type)
        return E_POINTER;
    if (!m_Info) {
        *type = GUID_NULL;
        return E_UNEXPECTED;
    }
    return static_cast<IvxwBaseInfo*>(m_Info)->GetType(type);
}

STDMETHODIMP CvxwESessionItemCompare::GetTask(IvxwTask** task)
{
    return GetTaskInterface(task);
}

STDMETHODIMP CvxwESessionItemCompare::GetPackageInfo(IvxwPackageInfo** info)
{
    return vxwGetTypePackageInfo(m_Info, info);
}

// ---------------------------------------------------------------------------------------------
// IvxwBase2 .. IvxwBase4: the plug-in object is asked at each call, since what an aggregated
// object offers is its own affair.

STDMETHODIMP CvxwESessionItemCompare::PostLoadFromStorage2(ULONG pass, ItqStream* stream, ULONG flags)
{
    CtqComPtr<IvxwBase2> own;
    if (m_PluginObject && SUCCEEDED(m_PluginObject->QueryInterface(IID_IvxwBase2, reinterpret_cast<void**>(&own))) && own)
        return own->PostLoadFromStorage2(pass, stream, flags);
    // A plug-in without the pass-aware version only knows the first pass.
    if (pass == 0 && m_PlugInCompare)
        return m_PlugInCompare->PostLoadFromStorage(stream);
    return S_OK;
}

STDMETHODIMP CvxwESessionItemCompare::PostCommitToStorage(void* storage, ULONG value)
{
    CtqComPtr<IvxwBase2> own;
    if (m_PluginObject && SUCCEEDED(m_PluginObject->QueryInterface(IID_IvxwBase2, reinterpret_cast<void**>(&own))) && own)
        return own->PostCommitToStorage(storage, value);
    return m_PlugInCompare ? m_PlugInCompare->PostCommitToStorage(storage) : S_OK;
}

STDMETHODIMP CvxwESessionItemCompare::GetListCopy(IvxwEProgrammaticParameter*** parameters, ULONG* count)
{
    return CvxwEBase::GetListCopy(parameters, count);
}

STDMETHODIMP CvxwESessionItemCompare::GetPluginXml(BSTR* xml)
{
    if (xml)
        *xml = nullptr;
    return S_FALSE;
}

STDMETHODIMP CvxwESessionItemCompare::PassToPluginXml(ULONG_PTR value, ULONG second)
{
    CtqComPtr<IvxwBase4> own;
    if (m_PluginObject && SUCCEEDED(m_PluginObject->QueryInterface(IID_IvxwBase4, reinterpret_cast<void**>(&own))) && own)
        own->PassToPluginXml(value, second);
    return S_OK;
}
