// SCAFFOLD: replaced by the registration interface.
#include <Task/PluginManager.h>
#include <Task/EBaseInfo.h>

STDMETHODIMP CvxwPluginManager::RegisterPackageBasic(const GUID*, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR,
                                                     const vxwVersion*)
{
    return E_NOTIMPL;
}
STDMETHODIMP CvxwPluginManager::RegisterBlock(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterBlocklet(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterData(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterTool(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterSessionItem(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterCodeGenerator(const GUID*, IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterStyle(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::CreateDataObjectWithoutTask(const GUID*, IUnknown** object)
{
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CvxwPluginManager::AddCacheDependencies(LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterSubclassRelation(const GUID*, const GUID*, ULONG) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterPackageVersions(const GUID*, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR,
                                                        const vxwVersion*, const vxwVersion*, const vxwVersion*)
{
    return E_NOTIMPL;
}
// The Begin forms hand out no descriptor yet.
#define VXW_BEGIN_NOT_YET(method)                                                              \
    STDMETHODIMP CvxwPluginManager::method(const GUID*, const GUID*, vxwVersion, IUnknown** outer) \
    {                                                                                          \
        if (outer)                                                                             \
            *outer = nullptr;                                                                  \
        return E_NOTIMPL;                                                                      \
    }
VXW_BEGIN_NOT_YET(RegisterDataBegin)
VXW_BEGIN_NOT_YET(RegisterStyleBegin)
VXW_BEGIN_NOT_YET(RegisterBlockBegin)
VXW_BEGIN_NOT_YET(RegisterBlockletBegin)
VXW_BEGIN_NOT_YET(RegisterToolBegin)
VXW_BEGIN_NOT_YET(RegisterSessionItemBegin)
VXW_BEGIN_NOT_YET(RegisterSubclassBegin)
#undef VXW_BEGIN_NOT_YET

STDMETHODIMP CvxwPluginManager::RegisterDataEnd(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterStyleEnd(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterBlockEnd(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterBlockletEnd(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterToolEnd(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterSessionItemEnd(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterSubclassEnd(IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::RegisterPackage(const GUID*, const GUID*, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR,
                                                const vxwVersion*, const vxwVersion*, const vxwVersion*)
{
    return E_NOTIMPL;
}
STDMETHODIMP CvxwPluginManager::CreateDataObject(IvxwTask*, const GUID*, IUnknown** object)
{
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CvxwPluginManager::AddCacheDependencies2(LPCWSTR, ULONG) { return E_NOTIMPL; }
void CvxwPluginManager::SetPendingInfo(CvxwEBaseInfo* info) { (void)info; }
