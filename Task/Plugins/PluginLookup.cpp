// The plug-in manager's lookups: descriptors by ID and by type GUID (through the replacement and
// substitution maps), the module index the plug-in cache writes, packages as styles see them, the
// descriptor arrays of the lookup interface, the subclass questions and the user options.
//
// Every slot that must read an argument or write a result answers E_POINTER for a null pointer
// and writes nothing then.
#include <Task/Plugins/PluginManager.h>

#include <algorithm>
#include <iterator>

#include <objbase.h>
#include <oleauto.h>
#include <tq/wcs.h>

#include <PluginInterface/vxwStyleInterfaces.h>
#include <PluginInterface/vxwUserOption.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Plugins/ESessionItemInfo.h>
#include <Task/Plugins/EStyleInfo.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Plugins/PluginModule.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// The ID of a GUID that is not registered.
constexpr uint32_t kNoID = 0xFFFFFFFFu;

// The short form of a path in a buffer of MAX_PATH characters; empty for an empty path, a file
// that does not exist or a form that does not fit, so that such a path matches nothing.
tq::wstring ShortForm(const tq::wstring& path)
{
    if (path.empty())
        return tq::wstring();
    WCHAR buffer[MAX_PATH];
    buffer[0] = 0;
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return tq::wstring();
    return tq::wstring(buffer, length);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Descriptors by ID and by type

CvxwEBaseInfo* CvxwPluginManager::GetInfo(uint32_t id)
{
    if (id < m_InfoList.size())
        return m_InfoList[id];
    VXW_FAILURE_FMT(u"Invalid plugin info ID: %d", static_cast<int32_t>(id));
    return nullptr;
}

CvxwEBaseInfo* CvxwPluginManager::GetInfoByType(const GUID& type, bool followReplacement, bool followSubstitution,
                                                 bool* substituted)
{
    CtqSingleLock lock(m_Lock);
    const auto registered = m_TypeIDMap.find(type);
    if (registered != m_TypeIDMap.end())
        return GetInfo(registered->second);

    // A redirect is followed through one map only: a type reached through the replacement map is
    // not substituted further, and one reached through the substitution map is not replaced. The
    // chain ends at the first registered type; a type met again ends it too, since after a module
    // was removed the maps may lead in a circle.
    const auto follow = [this](const GUID& start, const std::map<GUID, GUID>& redirects) -> CvxwEBaseInfo* {
        auto next = redirects.find(start);
        if (next == redirects.end())
            return nullptr;
        std::set<GUID> seen{start};
        for (;;) {
            const GUID current = next->second;
            if (!seen.insert(current).second)
                return nullptr;
            const auto id = m_TypeIDMap.find(current);
            if (id != m_TypeIDMap.end())
                return GetInfo(id->second);
            next = redirects.find(current);
            if (next == redirects.end())
                return nullptr;
        }
    };
    if (followReplacement)
        if (CvxwEBaseInfo* info = follow(type, m_ReplacedTypeMap))
            return info;
    if (followSubstitution)
        if (CvxwEBaseInfo* info = follow(type, m_SubstitutionMap)) {
            // Only ever set: the caller clears the flag before it asks.
            if (substituted)
                *substituted = true;
            return info;
        }
    return nullptr;
}

uint32_t CvxwPluginManager::GetIDFromType(const GUID& type)
{
    CtqSingleLock lock(m_Lock);
    const auto it = m_TypeIDMap.find(type);
    return it == m_TypeIDMap.end() ? kNoID : it->second;
}

GUID CvxwPluginManager::GetTypeGuidFromID(uint32_t id)
{
    CtqSingleLock lock(m_Lock);
    for (const auto& entry : m_TypeIDMap)
        if (entry.second == id)
            return entry.first;
    return GUID_NULL;
}

uint32_t CvxwPluginManager::NextID()
{
    const uint32_t next = m_NextID++;
    VXW_ASSERT_EXPR(u"next <= m_InfoList.size()", next <= m_InfoList.size(), u"NextID is broken.");
    return next;
}

// ---------------------------------------------------------------------------------------------
// Module records and packages

int32_t CvxwPluginManager::GetModuleIndex(CvxwPluginModule* module)
{
    if (!module)
        return -1;
    for (size_t i = 0; i < m_Modules.size(); ++i)
        if (m_Modules[i] == module)
            return static_cast<int32_t>(i);
    VXW_FAILURE(u"Moudule not found in module list.");
    return 0;
}

CvxwPluginModule* CvxwPluginManager::GetModuleFromIndex(uint32_t index)
{
    if (index == 0xFFFFFFFFu)
        return nullptr;
    if (index >= m_Modules.size()) {
        VXW_ASSERT(index < m_Modules.size(), u"Invalid module index.");
        return nullptr;
    }
    return m_Modules[index];
}

CvxwPluginModule* CvxwPluginManager::FindModuleByPath(const tq::wstring& path)
{
    const tq::wstring wanted = ShortForm(path);
    if (wanted.empty())
        return nullptr;
    // The scan at start-up asks for every module file with the path its record was made from:
    // the same spelling names the same file, so the short forms (a file-system query each) are
    // needed only when no record has it. The manager never keeps two records of one file.
    for (CvxwPluginModule* module : m_Modules)
        if (module && tq::CompareNoCase(module->m_Path, path) == 0)
            return module;
    for (CvxwPluginModule* module : m_Modules) {
        if (!module)
            continue;
        const tq::wstring form = ShortForm(module->m_Path);
        if (!form.empty() && tq::CompareNoCase(form, wanted) == 0)
            return module;
    }
    return nullptr;
}

GUID CvxwPluginManager::ResolvePackageGuid(const GUID& package)
{
    const CvxwPackageInfo* info = GetPackageInfo(package);
    if (info && info->FilterID != GUID_NULL && GetPackageInfo(info->FilterID))
        return info->FilterID;
    return package;
}

CvxwPackageInfo* CvxwPluginManager::GetPackageInfo(const GUID& package)
{
    const auto it = m_Packages.find(package);
    return it == m_Packages.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------------------------
// Subclass relations

void CvxwPluginManager::CollectSubclasses(const GUID& type, std::set<GUID>& leaves)
{
    std::set<GUID> visited;
    CollectSubclasses(type, leaves, visited);
}

void CvxwPluginManager::CollectSubclasses(const GUID& type, std::set<GUID>& leaves, std::set<GUID>& visited)
{
    // A type met a second time adds nothing more: its leaves are in the set already, or it lies
    // on a cycle of relations, which has no leaves of its own.
    if (!visited.insert(type).second)
        return;
    const auto it = m_SubclassMap.find(type);
    if (it == m_SubclassMap.end()) {
        leaves.insert(type);
        return;
    }
    // The list is copied: a plug-in's relations cannot change it meanwhile, but the walk must not
    // depend on that.
    const std::vector<GUID> subclasses = it->second;
    for (const GUID& subclass : subclasses)
        CollectSubclasses(subclass, leaves, visited);
}

STDMETHODIMP CvxwPluginManager::GetLeafSubclasses(const GUID* type, GUID** types, ULONG* count)
{
    if (!type || !types || !count)
        return E_POINTER;
    std::set<GUID> leaves;
    CollectSubclasses(*type, leaves);
    const std::vector<GUID> ordered(leaves.begin(), leaves.end());
    return vxwinfo::CopyGuids(ordered.data(), ordered.size(), types, count);
}

STDMETHODIMP CvxwPluginManager::IsSubclassOf(const GUID* type, const GUID* base)
{
    if (!type || !base)
        return E_POINTER;
    if (*base == GUID_NULL)
        return S_OK;
    std::set<GUID> leaves;
    CollectSubclasses(*base, leaves);
    return vxwinfo::Answer(leaves.count(*type) != 0 || leaves.count(GUID_NULL) != 0);
}

STDMETHODIMP CvxwPluginManager::GetCommonSubclasses(const GUID* a, const GUID* b, GUID** types, ULONG* count)
{
    if (!a || !b || !types || !count)
        return E_POINTER;
    std::set<GUID> first;
    std::set<GUID> second;
    CollectSubclasses(*a, first);
    CollectSubclasses(*b, second);
    std::vector<GUID> common;
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(common));
    return vxwinfo::CopyGuids(common.data(), common.size(), types, count);
}

// ---------------------------------------------------------------------------------------------
// Descriptor lookups of the lookup interface

STDMETHODIMP CvxwPluginManager::GetInfoByGuid(const GUID* type, IvxwBaseInfo** info)
{
    if (!type || !info)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    const auto it = m_TypeIDMap.find(*type);
    CvxwEBaseInfo* found = it == m_TypeIDMap.end() ? nullptr : GetInfo(it->second);
    if (!found) {
        *info = nullptr;
        return E_FAIL;
    }
    *info = static_cast<IvxwBaseInfo*>(found);
    (*info)->AddRef();
    return S_OK;
}

STDMETHODIMP CvxwPluginManager::GetInfoID(const GUID* type, ULONG* id)
{
    if (!type || !id)
        return E_POINTER;
    *id = GetIDFromType(*type);
    return S_OK;
}

STDMETHODIMP CvxwPluginManager::GetInfoGuid(ULONG id, GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = GetTypeGuidFromID(id);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Descriptor arrays

bool CvxwPluginManager::StyleAccepts(IvxwEStyle* style, CvxwEBaseInfo* info)
{
    if (!style)
        return true;
    if (!info)
        return false;
    // A style judges a type by its package; a descriptor whose package is not known cannot be
    // judged and is not offered.
    const CvxwPackageInfo* package = GetPackageInfo(info->m_Package);
    if (!package)
        return false;
    CtqComPtr<IvxwStyle11> questions;
    if (FAILED(style->QueryInterface(IID_IvxwStyle11, reinterpret_cast<void**>(&questions))) || !questions)
        return false;
    const GUID resolved = ResolvePackageGuid(info->m_Package);
    if (questions->QueryPackage(&resolved, package->PackageVersion) != S_OK)
        return false;
    return questions->QueryType(&resolved, package->PackageVersion, &info->m_Type, info->m_Version, nullptr) == S_OK;
}

template <class T, class I, class F>
HRESULT CvxwPluginManager::InfoArray(I*** infos, ULONG* count, F&& keep)
{
    if (!infos || !count)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    // The interfaces are taken under the lock; a descriptor that does not answer one still has
    // its place (a null element), so that the count says how many descriptors were listed.
    std::vector<I*> kept;
    for (CvxwEBaseInfo* info : m_InfoList) {
        if (!info || !dynamic_cast<T*>(info) || !keep(info))
            continue;
        I* item = nullptr;
        if (FAILED(static_cast<IvxwBaseInfo*>(info)->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&item))))
            item = nullptr;
        kept.push_back(item);
    }
    *infos = nullptr;
    *count = 0;
    if (kept.empty())
        return S_OK;
    auto** array = static_cast<I**>(CoTaskMemAlloc(kept.size() * sizeof(I*)));
    if (!array) {
        for (I* item : kept)
            if (item)
                item->Release();
        return E_OUTOFMEMORY;
    }
    std::copy(kept.begin(), kept.end(), array);
    *infos = array;
    *count = static_cast<ULONG>(kept.size());
    return S_OK;
}

STDMETHODIMP CvxwPluginManager::GetBlockInfos3(IvxwEStyle* style, ULONG, ULONG, IvxwBlockInfo*** infos,
                                               ULONG* count)
{
    // User-defined steps derive from the block descriptor and are listed with the blocks.
    return InfoArray<CvxwEBlockInfo>(infos, count, [&](CvxwEBaseInfo* info) { return StyleAccepts(style, info); });
}

STDMETHODIMP CvxwPluginManager::GetBlockInfos2(IvxwEStyle* style, ULONG, IvxwBlockInfo*** infos, ULONG* count)
{
    return GetBlockInfos3(style, 0, 0, infos, count);
}

STDMETHODIMP CvxwPluginManager::GetBlockInfos(IvxwEStyle* style, IvxwBlockInfo*** infos, ULONG* count)
{
    return GetBlockInfos3(style, 0, 0, infos, count);
}

STDMETHODIMP CvxwPluginManager::GetToolInfos2(IvxwEStyle*, ULONG, IvxwToolInfo*** infos, ULONG* count)
{
    // Every tool is listed whatever the style: hosts offer the tools of every package, and a
    // style's answers about tools only shape the tool menu.
    return InfoArray<CvxwEToolInfo>(infos, count, [](CvxwEBaseInfo*) { return true; });
}

STDMETHODIMP CvxwPluginManager::GetToolInfos(IvxwEStyle* style, IvxwToolInfo*** infos, ULONG* count)
{
    return GetToolInfos2(style, 0, infos, count);
}

STDMETHODIMP CvxwPluginManager::GetStyleInfos2(ULONG, IvxwStyleInfo*** infos, ULONG* count)
{
    return InfoArray<CvxwEStyleInfo>(infos, count, [](CvxwEBaseInfo*) { return true; });
}

STDMETHODIMP CvxwPluginManager::GetStyleInfos(IvxwStyleInfo*** infos, ULONG* count)
{
    return GetStyleInfos2(0, infos, count);
}

STDMETHODIMP CvxwPluginManager::GetDataInfos2(ULONG, IvxwDataInfo*** infos, ULONG* count)
{
    return InfoArray<CvxwEDataInfo>(infos, count, [](CvxwEBaseInfo*) { return true; });
}

STDMETHODIMP CvxwPluginManager::GetDataInfos(IvxwDataInfo*** infos, ULONG* count)
{
    return GetDataInfos2(0, infos, count);
}

STDMETHODIMP CvxwPluginManager::GetSessionItemInfos(IvxwSessionItemInfo*** infos, ULONG* count)
{
    return InfoArray<CvxwESessionItemInfo>(infos, count, [](CvxwEBaseInfo*) { return true; });
}

// ---------------------------------------------------------------------------------------------
// User options

STDMETHODIMP CvxwPluginManager::RegisterUserOptions(IvxwUserOption** options, ULONG count)
{
    if (count == 0)
        return S_OK;
    if (!options)
        return E_POINTER;
    // Tasks register their options from any thread: the map is guarded like the other tables.
    CtqSingleLock lock(m_Lock);
    for (ULONG i = 0; i < count; ++i) {
        IvxwUserOption* option = options[i];
        if (!option)
            continue;
        BSTR text = nullptr;
        option->GetName(&text);
        tq::wstring name = vxwinfo::TakeText(text);
        // The first option registered under a name keeps it.
        if (m_UserOptions.count(name))
            continue;
        NamedInterfaceEntry entry;
        entry.Name = name;
        entry.Option = option;
        entry.Registered = m_UserOptions.size() + 1;
        m_UserOptions.emplace(std::move(name), std::move(entry));
    }
    return S_OK;
}

STDMETHODIMP CvxwPluginManager::GetUserOptions(IvxwUserOption*** options, ULONG* count)
{
    if (!options || !count)
        return E_POINTER;
    *options = nullptr;
    *count = 0;
    CtqSingleLock lock(m_Lock);
    if (m_UserOptions.empty())
        return S_OK;
    auto** array = static_cast<IvxwUserOption**>(CoTaskMemAlloc(m_UserOptions.size() * sizeof(IvxwUserOption*)));
    if (!array)
        return E_OUTOFMEMORY;
    size_t i = 0;
    for (const auto& entry : m_UserOptions) {
        IvxwUserOption* option = nullptr;
        if (!entry.second.Option ||
            FAILED(entry.second.Option->QueryInterface(IID_IvxwUserOption, reinterpret_cast<void**>(&option))))
            option = nullptr;
        array[i++] = option;
    }
    *options = array;
    *count = static_cast<ULONG>(m_UserOptions.size());
    return S_OK;
}
