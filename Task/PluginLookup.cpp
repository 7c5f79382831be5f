// SCAFFOLD: replaced by the type lookups.
#include <Task/PluginManager.h>
#include <Task/EBaseInfo.h>

namespace {
template <class T>
HRESULT EmptyArray(T** array, ULONG* count)
{
    if (array)
        *array = nullptr;
    if (count)
        *count = 0;
    return E_NOTIMPL;
}

}  // namespace
STDMETHODIMP CvxwPluginManager::GetInfoByGuid(const GUID*, IvxwBaseInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CvxwPluginManager::GetInfoID(const GUID*, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::GetInfoGuid(ULONG, GUID*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::GetBlockInfos(IvxwEStyle*, IvxwBlockInfo*** infos, ULONG* count)
{
    return EmptyArray(infos, count);
}
STDMETHODIMP CvxwPluginManager::GetToolInfos(IvxwEStyle*, IvxwToolInfo*** infos, ULONG* count)
{
    return EmptyArray(infos, count);
}
STDMETHODIMP CvxwPluginManager::GetStyleInfos(IvxwStyleInfo*** infos, ULONG* count)
{
    return EmptyArray(infos, count);
}
STDMETHODIMP CvxwPluginManager::GetLeafSubclasses(const GUID*, GUID** types, ULONG* count)
{
    return EmptyArray(types, count);
}
STDMETHODIMP CvxwPluginManager::IsSubclassOf(const GUID*, const GUID*) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::GetDataInfos(IvxwDataInfo*** infos, ULONG* count)
{
    return EmptyArray(infos, count);
}
STDMETHODIMP CvxwPluginManager::GetCommonSubclasses(const GUID*, const GUID*, GUID** types, ULONG* count)
{
    return EmptyArray(types, count);
}
STDMETHODIMP CvxwPluginManager::GetBlockInfos2(IvxwEStyle*, ULONG, IvxwBlockInfo*** infos, ULONG* count)
{
    return EmptyArray(infos, count);
}
STDMETHODIMP CvxwPluginManager::GetToolInfos2(IvxwEStyle*, ULONG, IvxwToolInfo*** infos, ULONG* count)
{
    return EmptyArray(infos, count);
}
STDMETHODIMP CvxwPluginManager::GetStyleInfos2(ULONG, IvxwStyleInfo*** infos, ULONG* count)
{
    return EmptyArray(infos, count);
}
STDMETHODIMP CvxwPluginManager::GetDataInfos2(ULONG, IvxwDataInfo*** infos, ULONG* count)
{
    return EmptyArray(infos, count);
}
STDMETHODIMP CvxwPluginManager::GetBlockInfos3(IvxwEStyle*, ULONG, ULONG, IvxwBlockInfo*** infos, ULONG* count)
{
    return EmptyArray(infos, count);
}
STDMETHODIMP CvxwPluginManager::RegisterUserOptions(IvxwUserOption**, ULONG) { return E_NOTIMPL; }
STDMETHODIMP CvxwPluginManager::GetUserOptions(IvxwUserOption*** options, ULONG* count)
{
    return EmptyArray(options, count);
}
STDMETHODIMP CvxwPluginManager::GetSessionItemInfos(IvxwSessionItemInfo*** infos, ULONG* count)
{
    return EmptyArray(infos, count);
}
