// Icons and image lists of the plug-in manager: every element type's icons sit in image lists the
// manager owns, one index per icon pair for the whole process; icons named by a key (an icon file,
// or a module's icon resource) are loaded once and cached; composite icons merge several images.
#include <Task/Plugins/PluginManager.h>

#include <tq/wcs.h>

#include <Task/Core/ServiceExports.h>
#include <Utility/vxwDiagnostics.h>

namespace {

ULONG ListHandle(HIMAGELIST list)
{
    return static_cast<ULONG>(reinterpret_cast<uintptr_t>(list));
}

}  // namespace

vxwIconPair CvxwPluginManager::LookupIcons(const tq::wstring& key)
{
    CtqSingleLock lock(m_LoadLock);
    const auto cached = m_IconCache.find(key);
    if (cached != m_IconCache.end())
        return cached->second;
    vxwIconPair pair;
    const size_t separator = key.rfind(u"::");
    if (separator != tq::wstring::npos) {
        const tq::wstring modulePath = key.substr(0, separator);
        const tq::wstring number = key.substr(separator + 2);
        const int32_t id = wcstol(number.c_str(), nullptr, 10);  // 0 when unreadable
        // Read for its resources only: a key may come from the plug-in cache, which every user
        // can replace, and must not make the framework run a module's code.
        HMODULE module = LoadLibraryExW(modulePath.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_WITH_ALTERED_SEARCH_PATH);
        m_IconModules.push_back(module);
        vxwLoadIconFromModule(module, id, 16, &pair.Small);
        vxwLoadIconFromModule(module, id, 32, &pair.Large);
    } else {
        vxwLoadIconFromFile(key.c_str(), 16, &pair.Small);
        vxwLoadIconFromFile(key.c_str(), 32, &pair.Large);
    }
    // Also a pair that could not be loaded: the key is not tried again.
    m_IconCache.emplace(key, pair);
    return pair;
}

STDMETHODIMP CvxwPluginManager::GetIconsForKey(LPCWSTR key, HICON* small, HICON* large)
{
    if (!key || !small || !large)
        return E_POINTER;
    const vxwIconPair pair = LookupIcons(key);
    *small = pair.Small;
    *large = pair.Large;
    return S_OK;
}

STDMETHODIMP CvxwPluginManager::GetImageIndexForKey(LPCWSTR key, int32_t* index)
{
    if (!key || !index)
        return E_POINTER;
    const vxwIconPair pair = LookupIcons(key);
    return GetImageListIndex(pair.Small, pair.Large, index);
}

STDMETHODIMP CvxwPluginManager::GetImageIndexForProvider(IvxwBaseInfo* provider, int32_t* index)
{
    if (!provider || !index)
        return E_POINTER;
    HICON large = nullptr;
    HICON small = nullptr;
    provider->GetLargeIcon(&large);
    provider->GetSmallIcon(&small);
    return GetImageListIndex(small, large, index);
}

STDMETHODIMP CvxwPluginManager::GetSmallImageList(ULONG* list)
{
    if (!list)
        return E_POINTER;
    *list = ListHandle(m_SmallImageList);
    return S_OK;
}

STDMETHODIMP CvxwPluginManager::GetLargeImageList(ULONG* list)
{
    if (!list)
        return E_POINTER;
    *list = ListHandle(m_LargeImageList);
    return S_OK;
}

STDMETHODIMP CvxwPluginManager::GetCompositeImageList(ULONG* list)
{
    if (!list)
        return E_POINTER;
    *list = ListHandle(m_CompositeImageList);
    return S_OK;
}

STDMETHODIMP CvxwPluginManager::GetImageListIndex(HICON small, HICON large, int32_t* index)
{
    if (!index)
        return E_POINTER;
    if (!small || !large) {
        *index = -1;
        return S_FALSE;
    }
    const auto known = m_IconIndexMap.find(small);
    if (known != m_IconIndexMap.end()) {
        *index = known->second;
        return S_OK;
    }
    // The lists copy the images; the handles stay the caller's. A refused icon gives -1, which
    // the handle keeps.
    const int32_t smallIndex = ImageList_AddIcon(m_SmallImageList, small);
    const int32_t largeIndex = ImageList_AddIcon(m_LargeImageList, large);
    VXW_ASSERT(smallIndex == largeIndex, u"Small and large image lists out of sync.");
    m_IconIndexMap.emplace(small, smallIndex);
    *index = smallIndex;
    return S_OK;
}

STDMETHODIMP CvxwPluginManager::GetCompositeImageIndex(HICON* smallIcons, HICON* largeIcons, ULONG count,
                                                       int32_t* index)
{
    if (!index)
        return E_POINTER;
    *index = -1;
    if (count == 0)
        return E_INVALIDARG;
    if (!smallIcons || !largeIcons)
        return E_POINTER;
    std::set<int32_t> indices;
    for (ULONG i = 0; i < count; ++i) {
        int32_t one = -1;
        GetImageListIndex(smallIcons[i], largeIcons[i], &one);
        indices.insert(one);
    }
    const auto known = m_CompositeIconMap.find(indices);
    if (known != m_CompositeIconMap.end()) {
        *index = known->second;
        return S_OK;
    }
    // The lowest image first, then each further one merged over it in ascending order.
    auto it = indices.begin();
    HICON first = ImageList_GetIcon(m_SmallImageList, *it, ILD_TRANSPARENT);
    const int32_t composite = ImageList_ReplaceIcon(m_CompositeImageList, -1, first);
    if (first)
        DestroyIcon(first);
    for (++it; it != indices.end(); ++it) {
        HIMAGELIST merged = ImageList_Merge(m_CompositeImageList, composite, m_SmallImageList, *it, 0, 0);
        if (!merged)
            continue;
        if (HICON icon = ImageList_GetIcon(merged, 0, ILD_TRANSPARENT)) {
            ImageList_ReplaceIcon(m_CompositeImageList, composite, icon);
            DestroyIcon(icon);
        }
        ImageList_Destroy(merged);
    }
    m_CompositeIconMap.emplace(std::move(indices), composite);
    *index = composite;
    return S_OK;
}
