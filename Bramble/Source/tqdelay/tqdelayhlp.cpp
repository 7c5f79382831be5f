// The delay-load helper: finds a module in this library's folder, then in the registered folders,
// then by the loader's own search, and binds import slots to its functions.
#include <mutex>
#include <vector>

#include <tq/wcs.h>
#include <tqdelay/tqdelayimp.h>

PfnDliHook g_tqDliNotifyHook = nullptr;
PfnDliHook g_tqDliFailureHook = nullptr;
UnloadInfo* g_tqDelayUnloadHead = nullptr;

namespace {

// Constant-initialised state: nothing here needs start-up code, so the helper works from any
// static initialiser, and the folder list outlives every static destructor that might still call
// a thunk.
std::mutex g_FolderLock;
WCHAR g_ModuleDirectory[MAX_PATH] = {};
std::vector<tq::wstring>* g_SearchFolders = nullptr;

// First loads run one at a time, so that a module is loaded and its post-load hook run once
// before any thread uses the module. Re-entrant: a module's initialiser may call a thunk itself.
std::recursive_mutex g_LoadLock;

tq::wstring ModuleDirectory()
{
    std::lock_guard<std::mutex> guard(g_FolderLock);
    return g_ModuleDirectory;
}

std::vector<tq::wstring> SearchFolders()
{
    std::lock_guard<std::mutex> guard(g_FolderLock);
    return g_SearchFolders ? *g_SearchFolders : std::vector<tq::wstring>();
}

HMODULE LoadIn(const tq::wstring& folder, const tq::wstring& name)
{
    const tq::wstring path = folder + u"\\" + name;
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The module folder, the registered folders, then the bare name. The last error is the last
// load's when nothing was found.
HMODULE LoadFromFolders(LPCSTR dll)
{
    const tq::wstring name = tq::FromUtf8(dll ? dll : "");
    const tq::wstring own = ModuleDirectory();
    if (!own.empty())
        if (HMODULE h = LoadIn(own, name))
            return h;
    for (const tq::wstring& folder : SearchFolders()) {
        // An empty folder (a missing registry value) would name the drive's root; skip it.
        if (folder.empty())
            continue;
        if (HMODULE h = LoadIn(folder, name))
            return h;
    }
    return LoadLibraryExW(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void RunPostLoadHook(HMODULE module)
{
    const DWORD error = GetLastError();
    if (FARPROC hook = GetProcAddress(module, "tqPostDelayLoad"))
        hook();
    SetLastError(error);
}

void RecordUnload(PCImgDelayDescr pidd)
{
    auto* info = static_cast<UnloadInfo*>(HeapAlloc(GetProcessHeap(), 0, sizeof(UnloadInfo)));
    if (!info)
        return;
    info->pidd = pidd;
    info->puiNext = __atomic_load_n(&g_tqDelayUnloadHead, __ATOMIC_ACQUIRE);
    while (!__atomic_compare_exchange_n(&g_tqDelayUnloadHead, &info->puiNext, info, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
    }
}

HMODULE AsModule(FARPROC p)
{
    return reinterpret_cast<HMODULE>(reinterpret_cast<void*>(p));
}

// The module of the record: loaded here unless it was already.
HMODULE BindModule(PCImgDelayDescr pidd, DelayLoadInfo* dli, PfnDliHook notify, PfnDliHook failure)
{
    std::lock_guard<std::recursive_mutex> guard(g_LoadLock);
    HMODULE module = __atomic_load_n(pidd->phmod, __ATOMIC_ACQUIRE);
    if (module)
        return module;  // another thread finished first
    if (notify)
        module = AsModule(notify(dliNotePreLoadLibrary, dli));
    if (!module)
        module = LoadFromFolders(pidd->szName);
    if (module) {
        RunPostLoadHook(module);
    } else {
        dli->dwLastError = GetLastError();
        if (failure)
            module = AsModule(failure(dliFailLoadLib, dli));
        if (!module)
            throw CtqDelayLoadException(TQ_DELAYLOAD_MOD_NOT_FOUND, *dli);
    }
    const HMODULE old = __atomic_exchange_n(pidd->phmod, module, __ATOMIC_ACQ_REL);
    if (old == module)
        FreeLibrary(module);  // the slot holds this module's load already
    else if (!old && pidd->pUnloadIAT)
        RecordUnload(pidd);
    return module;
}

}  // namespace

FARPROC tqDelayLoadHelper2(PCImgDelayDescr pidd, FARPROC* ppfnIATEntry)
{
    const LPCSTR import = pidd->pINT[ppfnIATEntry - pidd->pIAT];
    DelayLoadInfo dli = {};
    dli.cb = sizeof dli;
    dli.pidd = pidd;
    dli.ppfn = ppfnIATEntry;
    dli.szDll = pidd->szName;
    dli.dlp.fImportByName = !IS_INTRESOURCE(import);
    if (dli.dlp.fImportByName)
        dli.dlp.szProcName = import;
    else
        dli.dlp.dwOrdinal = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(import));
    dli.hmodCur = __atomic_load_n(pidd->phmod, __ATOMIC_ACQUIRE);
    const PfnDliHook notify = __atomic_load_n(&g_tqDliNotifyHook, __ATOMIC_ACQUIRE);
    const PfnDliHook failure = __atomic_load_n(&g_tqDliFailureHook, __ATOMIC_ACQUIRE);

    FARPROC function = notify ? notify(dliStartProcessing, &dli) : nullptr;
    if (!function) {
        HMODULE module = dli.hmodCur ? dli.hmodCur : BindModule(pidd, &dli, notify, failure);
        dli.hmodCur = module;
        if (notify)
            function = notify(dliNotePreGetProcAddress, &dli);
        // A bound table would be used when its time stamp matched the module's; shared objects
        // carry no such stamp, so the function is always looked up.
        if (!function)
            function = GetProcAddress(module, import);
        if (!function) {
            dli.dwLastError = GetLastError();
            if (failure)
                function = failure(dliFailGetProc, &dli);
            if (!function)
                throw CtqDelayLoadException(TQ_DELAYLOAD_PROC_NOT_FOUND, dli);
        }
        __atomic_store_n(ppfnIATEntry, function, __ATOMIC_RELEASE);
    }
    if (notify) {
        dli.dwLastError = 0;
        dli.pfnCur = function;
        notify(dliNoteEndProcessing, &dli);
    }
    return function;
}

void tqInitModuleDirectory(HMODULE module)
{
    WCHAR name[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(module, name, MAX_PATH);
    // A cut name would be another folder.
    WCHAR* slash = n > 0 && n < MAX_PATH ? wcsrchr(name, u'\\') : nullptr;
    if (slash)
        *slash = 0;
    std::lock_guard<std::mutex> guard(g_FolderLock);
    std::copy(name, name + MAX_PATH, g_ModuleDirectory);
    if (!slash)
        g_ModuleDirectory[0] = 0;
}

tq::wstring tqGetModuleDirectory()
{
    return ModuleDirectory();
}

void tqAddDelayLoadSearchPath(LPCWSTR folder)
{
    std::lock_guard<std::mutex> guard(g_FolderLock);
    if (!g_SearchFolders)
        g_SearchFolders = new std::vector<tq::wstring>;
    g_SearchFolders->push_back(folder ? folder : u"");
}

std::vector<tq::wstring> tqGetDelayLoadSearchPaths()
{
    return SearchFolders();
}
