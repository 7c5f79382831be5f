// Plug-in discovery and loading: the scan of the "Assistants" folder, the loading of one module
// and its registration, the pruning of what the scan did not confirm, the redirect maps, the
// subclass index and the numbering of the descriptors.
#include <Task/Plugins/PluginManager.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <oleauto.h>
#include <tq/wcs.h>

#include <Task/Plugins/EAppPersonality.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Plugins/ESubclassInfo.h>
#include <Task/Plugins/PluginModule.h>
#include <Task/Core/Timer.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>
#include <Task/Plugins/PluginManagerUnit.h>

namespace {

// The current folder is the scanned folder while the scan runs, and is restored whatever happens.
class CurrentFolderScope {
public:
    explicit CurrentFolderScope(const tq::wstring& folder)
    {
        WCHAR buffer[MAX_PATH];
        const DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
        if (n > 0 && n < MAX_PATH)
            m_Previous.assign(buffer, n);
        SetCurrentDirectoryW(folder.c_str());
    }
    ~CurrentFolderScope()
    {
        if (!m_Previous.empty())
            SetCurrentDirectoryW(m_Previous.c_str());
    }
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    tq::wstring m_Previous;
};

bool IsSameGuid(const GUID& a, const GUID& b)
{
    return IsEqualGUID(a, b);
}

// The loader's own words for why the module did not load (a library it needs is missing, a symbol
// is undefined, the file is no module); empty when the system has none. Asked at once, on the
// failing thread, before anything else can replace the loader's message.
tq::wstring LoaderMessage(DWORD error)
{
    WCHAR buffer[1024];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                   buffer, static_cast<DWORD>(sizeof buffer / sizeof buffer[0]), nullptr);
    tq::wstring text(buffer, n < 1024 ? n : 0);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
        text.pop_back();
    return text;
}

// The text of the exception being handled when it is a standard one; empty for any other, whose
// report then says no more than that loading failed.
tq::wstring CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        try {
            return tq::FromUtf8(e.what());
        } catch (...) {
            return tq::wstring();
        }
    } catch (...) {
        return tq::wstring();
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The start-up loading

void CvxwPluginManager::LoadPlugins()
{
    CtqSingleLock lock(m_Lock);
    // m_Loading is true only while this runs, also when something below throws.
    struct LoadingFlag {
        bool& flag;
        explicit LoadingFlag(bool& f) : flag(f) { flag = true; }
        ~LoadingFlag() { flag = false; }
    } loading(m_Loading);

    tq::wstring folder = vxwGetFrameworkFolder();
    if (!folder.empty() && folder.back() != u'\\')
        folder += u'\\';
    folder += u"Assistants\\";
    LoadLibraryInfo(folder);

    // Records the scan did not confirm go, and with them everything they registered, so that no
    // descriptor or code-generator entry is left with a module that no longer exists.
    std::vector<CvxwPluginModule*> kept;
    std::vector<CvxwPluginModule*> dropped;
    for (CvxwPluginModule* module : m_Modules)
        (module && module->m_Valid ? kept : dropped).push_back(module);
    if (!dropped.empty()) {
        m_Modules = kept;
        for (CvxwPluginModule* module : dropped) {
            RemoveModuleObjects(module);
            delete module;
        }
        m_ListsPruned = true;
    }

    // Cached descriptors that their module no longer registers; those of no module always stay.
    std::vector<CvxwEBaseInfo*> infos;
    std::vector<CvxwEBaseInfo*> stale;
    infos.reserve(m_InfoList.size());
    for (CvxwEBaseInfo* info : m_InfoList)
        (info && info->m_Module && !info->m_Initialized ? stale : infos).push_back(info);
    if (!stale.empty()) {
        m_InfoList = infos;
        for (CvxwEBaseInfo* info : stale) {
            for (auto it = m_SubclassIndex.begin(); it != m_SubclassIndex.end();)
                it = static_cast<CvxwEBaseInfo*>(it->second) == info ? m_SubclassIndex.erase(it) : std::next(it);
            static_cast<IvxwBaseInfo*>(info)->Release();
        }
        m_ListsPruned = true;
    }

    // The cache is to be rewritten: it keeps no package that its modules no longer declare.
    if (m_ModulesLoaded || m_ListsPruned)
        PruneUndeclaredPackages();

    // The redirect maps: the first entry for a key wins.
    for (CvxwEBaseInfo* info : m_InfoList) {
        if (!info)
            continue;
        if (!IsSameGuid(info->m_ReplacedType, GUID_NULL)) {
            m_ReplacedTypeMap.emplace(info->m_ReplacedType, info->m_Type);
            m_SubstitutionMap.emplace(info->m_Type, info->m_ReplacedType);
        }
        if (!IsSameGuid(info->m_DowngradeType, GUID_NULL))
            m_SubstitutionMap.emplace(info->m_Type, info->m_DowngradeType);
    }

    RebuildTypeIndex();
    BuildMenus();
    LoadMySteps();

    // Built afresh from the list, so that no subclass descriptor is listed twice.
    m_SubclassIndex.clear();
    for (CvxwEBaseInfo* info : m_InfoList)
        if (auto* subclass = dynamic_cast<CvxwESubclassInfo*>(info))
            m_SubclassIndex.emplace(subclass->m_ExtendedType, subclass);

    RebuildTypeIndex();
}

void CvxwPluginManager::LoadLibraryInfo(const tq::wstring& folder)
{
    CtqSingleLock lock(m_Lock);
    VXW_TRACE(u"Searching for assistant plugins in: %s", folder.c_str());
    // Relative paths a plug-in uses while it registers resolve against its folder.
    CurrentFolderScope current(folder);

    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + u"*.vxw").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    struct SearchCloser {
        HANDLE handle;
        ~SearchCloser() { FindClose(handle); }
    } closer{search};

    // The records by the spelling they were made from, which is how the scan names their files:
    // one look-up each, without a file-system query. A file no record has by that spelling is
    // looked for by its short form as well.
    std::unordered_map<tq::wstring, CvxwPluginModule*> byPath;
    byPath.reserve(m_Modules.size());
    for (CvxwPluginModule* module : m_Modules)
        if (module)
            byPath.emplace(tq::ToUpper(module->m_Path), module);
    // The descriptors of the modules served from the cache are marked in one pass over the list,
    // made before any module is loaded (which may look at them) and at the end.
    std::unordered_set<CvxwPluginModule*> confirmed;
    const auto markConfirmed = [&] {
        if (confirmed.empty())
            return;
        for (CvxwEBaseInfo* info : m_InfoList)
            if (info && info->m_Module && confirmed.count(info->m_Module))
                info->m_Initialized = true;
        confirmed.clear();
    };
    do {
        const tq::wstring path = folder + data.cFileName;
        const auto known = byPath.find(tq::ToUpper(path));
        CvxwPluginModule* module = known != byPath.end() ? known->second : FindModuleByPath(path);
        // The search found the file with its time: the module file is not looked at again.
        if (module && !module->IsStale(path, data.ftLastWriteTime)) {
            // Served from the cache: the module is not loaded.
            module->m_Valid = true;
            confirmed.insert(module);
        } else {
            markConfirmed();
            GetModuleInfo(path);
        }
    } while (FindNextFileW(search, &data));
    markConfirmed();
}

// ---------------------------------------------------------------------------------------------
// One module

void CvxwPluginManager::GetModuleInfo(const tq::wstring& path)
{
    CtqSingleLock lock(m_Lock);
    // A record whose module is loaded already (on-demand loading asked twice, or a module asked
    // for from inside its own registration) is not loaded again.
    if (CvxwPluginModule* known = FindModuleByPath(path))
        if (known->m_ModuleInstance)
            return;

    // Stopped when released only once the loading got as far as registering.
    CvxwScopedTimer timer(u"Loading Plugin - " + path, 1, false);
    if (m_Loading)
        m_ModulesLoaded = true;
    VXW_TRACE(u"Attempting to load assistant plugin: %s", path.c_str());

    // The module's own folder is searched first for the libraries it needs. The wide path is
    // used as it is, so that a name outside the ANSI code page loads too.
    HMODULE handle = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle) {
        const DWORD error = GetLastError();
        const tq::wstring cause = LoaderMessage(error);
        if (cause.empty())
            VXW_TRACE(u"Failed to load plugin: %d", static_cast<int>(error));
        else
            VXW_TRACE(u"Failed to load plugin: %d: %s", static_cast<int>(error), cause.c_str());
        return;
    }
    auto reg = reinterpret_cast<vxwRegisterProc>(GetProcAddress(handle, "vxwRegister"));
    if (!reg) {
        VXW_TRACE(u"Plugin missing registration export!");
        FreeLibrary(handle);
        return;
    }

    // A load nested in another module's registration (a cached type of another module used
    // while this one registers) must give that registration back its module, package and
    // pending descriptor when it ends. The pending descriptor's reference travels with it.
    CvxwPluginModule* const outerModule = m_CurrentModule;
    const GUID outerPackage = m_CurrentPackage;
    CvxwEBaseInfo* const outerPending = m_PendingInfo;
    m_PendingInfo = nullptr;
    m_CurrentPackage = GUID_NULL;
    timer.StopWhenDone();

    CvxwPluginModule* module = nullptr;
    try {
        module = FindModuleByPath(path);
        if (!module) {
            // Until the record is in the list it belongs to nobody: a throwing vxwInitialize
            // must not leak it (the module is then freed with it).
            auto created = std::make_unique<CvxwPluginModule>(handle);
            handle = nullptr;
            m_CurrentModule = created.get();
            m_Modules.push_back(created.get());
            module = created.release();
        } else {
            m_CurrentModule = module;
            HMODULE given = handle;
            handle = nullptr;
            module->SetInstance(given);
        }
        reg(static_cast<IvxwHelper7*>(this));
        module->RefreshFileTimes();
        module->m_Valid = true;
    } catch (...) {
        const tq::wstring cause = CurrentExceptionText();
        if (handle)
            FreeLibrary(handle);
        // What the plug-in threw says why; the report carries it after the usual advice.
        if (cause.empty())
            VXW_FAILURE_FMT(u"Failure loading plugin: %s \nIf .NET related, make sure Quorvane.Tracewell.DotNetCS.dll "
                            u"is installed in GAC by dragging the DLL to the C:\\Windows\\Assembly directory.",
                            path.c_str());
        else
            VXW_FAILURE_FMT(u"Failure loading plugin: %s \nIf .NET related, make sure Quorvane.Tracewell.DotNetCS.dll "
                            u"is installed in GAC by dragging the DLL to the C:\\Windows\\Assembly directory.\n%s",
                            path.c_str(), cause.c_str());
    }

    // A descriptor handed out by a Begin that the module never ended is not carried over.
    SetPendingInfo(nullptr);
    m_PendingInfo = outerPending;
    m_CurrentPackage = outerPackage;
    m_CurrentModule = outerModule;
}

// ---------------------------------------------------------------------------------------------
// Indexes and removal

void CvxwPluginManager::RebuildTypeIndex()
{
    m_NextID = 0;
    m_TypeIDMap.clear();
    for (CvxwEBaseInfo* info : m_InfoList) {
        // Every position consumes an ID; the first descriptor of a type keeps the entry.
        const uint32_t id = NextID();
        if (info)
            m_TypeIDMap.emplace(info->m_Type, id);
    }
    for (size_t n = 0; n < m_CodeGenerators.size(); ++n)
        if (m_CodeGenerators[n])
            m_TypeIDMap.emplace(m_CodeGenerators[n]->m_Guid, 0x8000u + static_cast<uint32_t>(n));
}

void CvxwPluginManager::PruneUndeclaredPackages()
{
    CtqSingleLock lock(m_Lock);
    // What the remaining objects were registered under: the cache keeps no other trace of which
    // packages a module it serves declared.
    std::set<GUID> used;
    for (CvxwEBaseInfo* info : m_InfoList)
        if (info)
            used.insert(info->m_Package);
    for (CvxwECodeGenerator* generator : m_CodeGenerators)
        if (generator)
            used.insert(generator->m_Package);
    for (CvxwEAppPersonality* personality : m_AppPersonalities)
        if (personality)
            used.insert(personality->m_Package);
    bool dropped = false;
    for (auto it = m_Packages.begin(); it != m_Packages.end();) {
        // Still provisional: no module loaded in this run declared it.
        const bool declared = it->second && !it->second->m_Provisional;
        if (!declared && !IsBuiltInPackage(it->first) && !used.count(it->first)) {
            it = m_Packages.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    if (dropped)
        m_ListsPruned = true;
}

void CvxwPluginManager::RemoveModuleObjects(CvxwPluginModule* module)
{
    if (!module)
        return;
    CtqSingleLock lock(m_Lock);
    bool removed = false;

    if (m_PendingInfo && m_PendingInfo->m_Module == module)
        SetPendingInfo(nullptr);

    std::vector<CvxwEBaseInfo*> infos;
    std::vector<CvxwEBaseInfo*> gone;
    infos.reserve(m_InfoList.size());
    for (CvxwEBaseInfo* info : m_InfoList)
        (info && info->m_Module == module ? gone : infos).push_back(info);
    if (!gone.empty()) {
        m_InfoList = infos;
        for (auto it = m_SubclassIndex.begin(); it != m_SubclassIndex.end();)
            it = std::find(gone.begin(), gone.end(), static_cast<CvxwEBaseInfo*>(it->second)) != gone.end()
                     ? m_SubclassIndex.erase(it)
                     : std::next(it);
        for (CvxwEBaseInfo* info : gone) {
            // Whoever still holds the descriptor keeps no pointer into the module: neither its
            // record nor the plug-in's objects, whose code goes with the module.
            info->m_Module = nullptr;
            info->Finalize();
            static_cast<IvxwBaseInfo*>(info)->Release();
        }
        removed = true;
    }

    std::vector<CvxwECodeGenerator*> generators;
    for (CvxwECodeGenerator* generator : m_CodeGenerators) {
        if (generator && generator->m_Module == module) {
            delete generator;
            removed = true;
        } else {
            generators.push_back(generator);
        }
    }
    m_CodeGenerators = generators;

    if (m_PendingPersonality && m_PendingPersonality->m_Module == module) {
        static_cast<IvxwAppPersonality*>(m_PendingPersonality)->Release();
        m_PendingPersonality = nullptr;
    }
    std::vector<CvxwEAppPersonality*> personalities;
    for (CvxwEAppPersonality* personality : m_AppPersonalities) {
        if (personality && personality->m_Module == module) {
            // As with the descriptors: the plug-in's object goes now, whoever holds the rest.
            personality->m_Module = nullptr;
            personality->FinalRelease();
            static_cast<IvxwAppPersonality*>(personality)->Release();
        } else {
            personalities.push_back(personality);
        }
    }
    m_AppPersonalities = personalities;

    if (removed)
        RebuildTypeIndex();
}
