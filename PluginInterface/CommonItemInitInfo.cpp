#include <PluginInterface/CommonItemInitInfo.h>

#include <Utility/tqUtilities.h>
#include <Utility/vxwHelpers.h>

namespace {

// A drive ("C:...") or a root ("\...") path stands by itself.
bool IsRooted(const tq::wstring& path)
{
    return (!path.empty() && (path[0] == u'\\' || path[0] == u'/')) || (path.size() >= 2 && path[1] == u':');
}

}  // namespace

HRESULT CvxwCommonItemInitInfo::GetFullPath(const tq::wstring& path, tq::wstring& fullPath)
{
    fullPath = vxwGetFullPathName(IsRooted(path) ? path : vxwGetFrameworkFolder() + path);
    return S_OK;
}
