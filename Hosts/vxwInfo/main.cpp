// vxwinfo: loads the framework library from its own folder, as a host does, lets it find the
// assistants in its Assistants folder, and prints what it reports: the module information, the
// packages, the registered types and the insert-block menu tree, in the framework's language.
// With --verbose it says how each module of that folder fared (loaded, served from the plug-in
// cache, or failed and why) and where the registry, the data folder and the cache are; --rescan
// makes the start ignore the cache; --trace prints the framework's trace lines.
// Then it drives a task through the task interface: a task of the first style with a block of
// each block type, named, written to a file, read into a second task, whose blocks it prints; and
// a task of a chain of block types (--run; the demo assistant's Voltage, Filter and Report, each
// passing its signal to the next), run on the engine for a few iterations, with what the blocks
// logged to the task's event log. Last, as the explorer host, it prints a task's menu bar, pop-up
// menu and toolbar and drives the task by their commands (insert a block, run once, undo, redo).
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <tq/interface.h>
#include <tq/paths.h>
#include <tq/wcs.h>
#include <tq/wstring.h>

#include <tqstream/tqstreamif.h>

#include <Hosts/Include/vxExplorerSite.h>
#include <Hosts/Include/vxExplorerUI.h>
#include <Hosts/Include/vxHostMenu.h>
#include <Hosts/Include/vxItemUI.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <PluginInterface/vxwPlugin.h>
#include <PluginInterface/vxwSupportInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <PluginInterface/vxwUpdateHintInterfaces.h>
#include <Task/Commands/TaskCommandIds.h>
#include <Utility/vxwDiagnostics.h>

namespace {

const char* Describe(HRESULT hr)
{
    switch (hr) {
    case S_OK: return "S_OK";
    case S_FALSE: return "S_FALSE";
    case E_FAIL: return "E_FAIL";
    case E_POINTER: return "E_POINTER";
    case E_NOTIMPL: return "E_NOTIMPL";
    default: return "failure";
    }
}

// A BSTR out-value as UTF-8, freed.
template <class F>
std::string Text(F&& get)
{
    BSTR text = nullptr;
    if (FAILED(get(&text)) || !text)
        return {};
    std::string result = tq::ToUtf8(tq::wstring(text, SysStringLen(text)));
    SysFreeString(text);
    return result;
}

std::string GuidText(const GUID& guid)
{
    return tq::ToUtf8(tq::GuidToString(guid));
}

std::string VersionText(const vxwVersion& v)
{
    return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Build);
}

// Releases the interfaces of an array the manager handed out and frees it.
template <class I>
void FreeArray(I** items, ULONG count)
{
    for (ULONG i = 0; i < count; ++i)
        if (items[i])
            items[i]->Release();
    CoTaskMemFree(items);
}

std::string PackageOf(IUnknown* info)
{
    IvxwPackageInfo2* package = nullptr;
    if (FAILED(info->QueryInterface(tq::uuidof<IvxwPackageInfo2>(), reinterpret_cast<void**>(&package))) ||
        !package)
        return {};
    std::string name = Text([&](BSTR* t) { return package->GetName(t); });
    package->Release();
    return name;
}

template <class I>
void PrintTypes(const char* kind, I** items, ULONG count)
{
    for (ULONG i = 0; i < count; ++i) {
        GUID type = GUID_NULL;
        items[i]->GetType(&type);
        const std::string name = Text([&](BSTR* t) { return items[i]->GetName(t); });
        const std::string package = PackageOf(items[i]);
        std::printf("  %-8s %-20s %s%s%s\n", kind, name.c_str(), GuidText(type).c_str(),
                    package.empty() ? "" : "  package ", package.c_str());
    }
    FreeArray(items, count);
}

tq::wstring OwnFolder()
{
    WCHAR path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    tq::wstring folder(path, n);
    const size_t slash = folder.find_last_of(u"\\/");
    return slash == tq::wstring::npos ? tq::wstring() : folder.substr(0, slash + 1);
}

std::string OwnHostFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = 0;
    const std::string s(path);
    return s.substr(0, s.rfind('/'));
}

// The installation record that vxwinstall writes. The framework takes its installation folder
// from it; without it the menus and My Steps come up with blank texts, so the job stops first
// and says what to do.
bool Installed()
{
    const char* const where = "HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Assistants value \"Path\"";
    const std::string registry = tq::SandboxRoot() + "/registry.sqlite";
    HKEY key = nullptr;
    LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants", 0, KEY_QUERY_VALUE, &key);
    DWORD type = 0, size = 0;
    if (r == ERROR_SUCCESS) {
        r = RegQueryValueExW(key, u"Path", nullptr, &type, nullptr, &size);
        RegCloseKey(key);
    }
    if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size > sizeof(char16_t))
        return true;
    const std::string install = OwnHostFolder() + "/vxwinstall";
    if (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) {
        std::fprintf(stderr,
                     "vxwinfo: not installed: the registry %s has no installation record (%s).\n"
                     "Install first: ./scripts/run runs the install step, or run %s\n",
                     registry.c_str(), where, install.c_str());
    } else {
        const char* why = r == ERROR_REGISTRY_CORRUPT ? "it is damaged or not a registry"
                          : r == ERROR_ACCESS_DENIED  ? "it is not a private file of this user"
                                                      : "it cannot be opened";
        std::fprintf(stderr,
                     "vxwinfo: the registry %s cannot be read (error %d: %s), so the installation record (%s) "
                     "is not known.\n"
                     "Move the file aside and install again: ./scripts/run runs the install step, or run %s\n",
                     registry.c_str(), static_cast<int>(r), why, where, install.c_str());
    }
    return false;
}

template <class T>
T Export(HMODULE module, const char* name)
{
    return reinterpret_cast<T>(GetProcAddress(module, name));
}

// ---------------------------------------------------------------------------------------------
// The options: what an author asks of the job when a plug-in does not come up as expected.

struct Options {
    bool verbose = false;  // how each module of the Assistants folder fared, and where the files are
    bool rescan = false;   // this start ignores the plug-in cache
    int traceLevel = -1;   // the trace level for this run; -1 leaves the framework's switches as read
    // The block types of the task run, by name, in order: the demo assistant's signal chain.
    std::vector<std::string> chain{"Voltage", "Filter", "Report"};
};

// The names of a comma-separated list; false when one of them is empty.
bool ParseChain(const std::string& text, std::vector<std::string>* chain)
{
    chain->clear();
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        chain->push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (chain->back().empty())
            return false;
        if (comma == std::string::npos)
            return true;
        at = comma + 1;
    }
}

const char kUsage[] =
    "usage: vxwinfo [--verbose] [--rescan] [--trace[=LEVEL]] [--run=BLOCK,BLOCK...]\n"
    "  --verbose        say for each module in the Assistants folder whether it was loaded, served\n"
    "                   from the plug-in cache or failed, and why; and where the registry, the data\n"
    "                   folder and the plug-in cache are\n"
    "  --rescan         ignore the plug-in cache for this start: every module is loaded again\n"
    "  --trace[=LEVEL]  the framework's trace lines to standard error, from LEVEL (1 when not given);\n"
    "                   0 turns tracing off. VXWINFO_TRACE=LEVEL does the same without the option\n"
    "  --run=BLOCK,...  the block types (by name) of the task run, in order; the run prints what\n"
    "                   they log. Without it: Voltage,Filter,Report of the demo assistant\n";

bool ParseLevel(const char* text, int* level)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || errno || value < 0 || value > INT_MAX)
        return false;
    *level = static_cast<int>(value);
    return true;
}

// False with a message on standard error when the command line is not understood; *help when
// only the usage was asked for.
bool ParseOptions(int argc, char** argv, Options* options, bool* help)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose" || arg == "-v") {
            options->verbose = true;
        } else if (arg == "--rescan") {
            options->rescan = true;
        } else if (arg == "--trace") {
            options->traceLevel = 1;
        } else if (arg.rfind("--trace=", 0) == 0) {
            if (!ParseLevel(arg.c_str() + 8, &options->traceLevel)) {
                std::fprintf(stderr, "vxwinfo: %s: the trace level is a number from 0\n%s", arg.c_str(), kUsage);
                return false;
            }
        } else if (arg.rfind("--run=", 0) == 0) {
            if (!ParseChain(arg.substr(6), &options->chain)) {
                std::fprintf(stderr, "vxwinfo: %s: a block type's name is empty\n%s", arg.c_str(), kUsage);
                return false;
            }
        } else if (arg == "--help" || arg == "-h") {
            *help = true;
            return true;
        } else {
            std::fprintf(stderr, "vxwinfo: unknown option %s\n%s", arg.c_str(), kUsage);
            return false;
        }
    }
    // The command line wins over the environment.
    const char* env = std::getenv("VXWINFO_TRACE");
    if (options->traceLevel < 0 && env && *env && !ParseLevel(env, &options->traceLevel)) {
        std::fprintf(stderr, "vxwinfo: VXWINFO_TRACE=%s: the trace level is a number from 0\n%s", env, kUsage);
        return false;
    }
    return true;
}

// A Windows-form path of the framework as the user finds it on this machine.
std::string HostPath(const tq::wstring& path)
{
    std::string host;
    return tq::WindowsPathToHost(path, &host) == ERROR_SUCCESS ? host : tq::ToUtf8(path);
}

// The framework's reporting exports a host sets its switches with and registers a monitor by.
struct Reporting {
    HRESULT (*setSuppressAsserts)(int32_t) = nullptr;
    HRESULT (*setLogAsserts)(int32_t) = nullptr;
    HRESULT (*setTraceLevel)(int32_t) = nullptr;
    HRESULT (*checkTraceLevel)(int32_t) = nullptr;
    HRESULT (*registerMonitor)(IvxwDebugMonitor*) = nullptr;
    HRESULT (*unregisterMonitor)(IvxwDebugMonitor*) = nullptr;

    explicit Reporting(HMODULE framework)
    {
        setSuppressAsserts = Export<decltype(setSuppressAsserts)>(framework, "vxwSetSuppressAsserts");
        setLogAsserts = Export<decltype(setLogAsserts)>(framework, "vxwSetLogAsserts");
        setTraceLevel = Export<decltype(setTraceLevel)>(framework, "vxwSetTraceLevel");
        checkTraceLevel = Export<decltype(checkTraceLevel)>(framework, "vxwCheckTraceLevel");
        registerMonitor = Export<decltype(registerMonitor)>(framework, "vxwRegisterDebugMonitor");
        unregisterMonitor = Export<decltype(unregisterMonitor)>(framework, "vxwUnregisterDebugMonitor");
    }
    bool Complete() const
    {
        return setSuppressAsserts && setLogAsserts && setTraceLevel && checkTraceLevel && registerMonitor &&
               unregisterMonitor;
    }
};

// Receives the framework's trace lines: keeps those of the plug-in manager's start for the module
// report and, while tracing was asked for, prints every one as it comes.
class TraceMonitor : public IvxwDebugMonitor {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == tq::uuidof<IvxwDebugMonitor>()) {
            *object = static_cast<IvxwDebugMonitor*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Trace(double, LPCWSTR, int32_t, LPCWSTR function, LPCWSTR message) override
    {
        const tq::wstring text = message ? message : u"";
        // Lines come from any thread of the framework.
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_Keeping && m_Keeps(text))
            m_Lines.push_back(text);
        if (m_Echo)
            std::fprintf(stderr, "trace: %s - %s\n", tq::ToUtf8(function).c_str(), tq::ToUtf8(text).c_str());
        return S_OK;
    }
    STDMETHODIMP ObjectAdded(double, IUnknown*) override { return S_OK; }
    STDMETHODIMP ObjectRemoved(double, IUnknown*) override { return S_OK; }

    void SetEcho(bool echo)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Echo = echo;
    }
    // From now on keeps the lines for which keeps answers true.
    void Keep(bool (*keeps)(const tq::wstring&))
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Keeping = true;
        m_Keeps = keeps;
    }
    // The lines kept since Keep; no more are kept afterwards.
    std::vector<tq::wstring> Take()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Keeping = false;
        return std::move(m_Lines);
    }

private:
    std::mutex m_Lock;
    bool m_Echo = false;
    bool m_Keeping = false;
    bool (*m_Keeps)(const tq::wstring&) = nullptr;
    std::vector<tq::wstring> m_Lines;
};

// What the plug-in manager's start said about the modules of its Assistants folder, read from its
// trace lines and failure reports (the loader names no module as served from the cache: one it
// did not try to load was).
struct LoadingReport {
    tq::wstring folder;  // the folder the manager scanned, as it names it
    struct Module {
        tq::wstring name;
        bool attempted = false;
        std::string failure;  // empty: no failure reported
    };
    std::vector<Module> modules;      // in the order the loader met them
    std::vector<std::string> others;  // failures and assertions that name no module

    // The index of the module of that file, added when it is new.
    size_t Named(const tq::wstring& path)
    {
        const size_t slash = path.find_last_of(u"\\/");
        const tq::wstring name = slash == tq::wstring::npos ? path : path.substr(slash + 1);
        for (size_t i = 0; i < modules.size(); ++i)
            if (tq::EqualNoCase(modules[i].name, name))
                return i;
        modules.push_back(Module{name, false, {}});
        return modules.size() - 1;
    }

    // The loader's words are the system's message for the error with the dynamic loader's own in
    // parentheses ("... (<file>: undefined symbol: <name>)"); that part is what tells an author.
    static std::string LoaderDetail(const tq::wstring& words)
    {
        const size_t open = words.rfind(u" (");
        if (words.empty() || words.back() != u')' || open == tq::wstring::npos)
            return tq::ToUtf8(words);
        return tq::ToUtf8(words.substr(open + 2, words.size() - open - 3));
    }

    static constexpr const char16_t* kSearching = u"Searching for assistant plugins in: ";
    static constexpr const char16_t* kAttempting = u"Attempting to load assistant plugin: ";
    static constexpr const char16_t* kNotLoaded = u"Failed to load plugin: ";
    static constexpr const char16_t* kNoExport = u"Plugin missing registration export!";
    static constexpr const char16_t* kThrew = u"Failure - Failure loading plugin: ";
    static constexpr const char16_t* kFailure = u"Failure - ";
    static constexpr const char16_t* kAssertion = u"Assertion Failed - ";

    // Whether the report reads the line: the monitor keeps no other.
    static bool Reads(const tq::wstring& line)
    {
        for (const char16_t* start : {kSearching, kAttempting, kNotLoaded, kNoExport, kFailure, kAssertion})
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    }

    explicit LoadingReport(const std::vector<tq::wstring>& lines)
    {
        const tq::wstring searching = kSearching;
        const tq::wstring attempting = kAttempting;
        const tq::wstring notLoaded = kNotLoaded;
        const tq::wstring noExport = kNoExport;
        const tq::wstring threw = kThrew;
        // The loader's failures without a path belong to the module it tried last.
        size_t current = SIZE_MAX;
        for (const tq::wstring& line : lines) {
            if (line.rfind(searching, 0) == 0) {
                folder = line.substr(searching.size());
            } else if (line.rfind(attempting, 0) == 0) {
                current = Named(line.substr(attempting.size()));
                modules[current].attempted = true;
            } else if (line.rfind(notLoaded, 0) == 0 && current != SIZE_MAX) {
                // "<error>: <the loader's words>", or the error alone.
                const tq::wstring rest = line.substr(notLoaded.size());
                const size_t colon = rest.find(u": ");
                modules[current].failure =
                    colon == tq::wstring::npos
                        ? "the system loader refused it (error " + tq::ToUtf8(rest) + ")"
                        : "the system loader refused it: " + LoaderDetail(rest.substr(colon + 2)) + " (error " +
                              tq::ToUtf8(rest.substr(0, colon)) + ")";
            } else if (line == noExport && current != SIZE_MAX) {
                modules[current].failure = "it has no vxwRegister export (is it declared extern \"C\" and exported?)";
            } else if (line.rfind(threw, 0) == 0) {
                // "<path> \n<advice>" and, when the plug-in threw a standard exception, "\n<its text>".
                const tq::wstring rest = line.substr(threw.size());
                const size_t end = rest.find(u" \n");
                const size_t advice = end == tq::wstring::npos ? end : rest.find(u'\n', end + 2);
                const std::string cause =
                    advice == tq::wstring::npos ? std::string() : tq::ToUtf8(rest.substr(advice + 1));
                modules[Named(rest.substr(0, end))].failure =
                    cause.empty() ? "its registration (vxwInitialize or vxwRegister) threw something other than "
                                    "a standard exception"
                                  : "its registration (vxwInitialize or vxwRegister) threw: " + cause;
            } else if (line.rfind(kFailure, 0) == 0 || line.rfind(kAssertion, 0) == 0) {
                others.push_back(tq::ToUtf8(line));
            }
        }
    }

    // Every *.vxw the folder holds now, in the order of the folder's listing (the loader's own);
    // one the loader did not try was served from the cache. Modules it tried that are gone since
    // come last.
    void AddFolderFiles()
    {
        std::vector<Module> listed;
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW((folder + u"*.vxw").c_str(), &data);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const size_t i = Named(data.cFileName);
                listed.push_back(std::move(modules[i]));
                modules.erase(modules.begin() + static_cast<std::ptrdiff_t>(i));
            } while (FindNextFileW(search, &data));
            FindClose(search);
        }
        listed.insert(listed.end(), modules.begin(), modules.end());
        modules = std::move(listed);
    }

    // The start: every module of the folder.
    void Print() const
    {
        std::printf("\nModules in %s:\n", HostPath(folder).c_str());
        if (modules.empty())
            std::printf("  (no *.vxw file)\n");
        for (const Module& module : modules)
            PrintModule(module, !module.failure.empty() ? "failed: " + module.failure
                                : module.attempted      ? "loaded (its registration ran)"
                                                        : "served from the plug-in cache (not loaded at the start)");
        PrintOthers("Other reports of the start:");
    }

    // After the start: the modules of the cache that were loaded when a type they registered was
    // first used.
    void PrintLater() const
    {
        bool any = false;
        for (const Module& module : modules) {
            if (!module.attempted)
                continue;
            if (!any)
                std::printf("\nModules loaded after the start:\n");
            any = true;
            PrintModule(module, module.failure.empty() ? "loaded on demand (a type of its cache records was used)"
                                                       : "failed: " + module.failure);
        }
        PrintOthers("\nOther reports after the start:");
    }

    static void PrintModule(const Module& module, const std::string& state)
    {
        std::printf("  %-24s %s\n", tq::ToUtf8(module.name).c_str(), state.c_str());
    }

    void PrintOthers(const char* title) const
    {
        if (!others.empty()) {
            std::printf("%s\n", title);
            for (const std::string& line : others)
                std::printf("  %s\n", line.c_str());
        }
    }
};

// Where the framework keeps its files: the data folder it answers, and in it the plug-in cache of
// the current language ("vxwCache" + the language code + ".vxc", the name the framework gives it;
// no export names the file itself).
struct Locations {
    tq::wstring dataFolder;
    tq::wstring cache;

    Locations() = default;
    explicit Locations(HMODULE framework)
    {
        using TextFn = HRESULT (*)(BSTR*);
        auto dataDirectory = Export<TextFn>(framework, "vxwGetDataDirectory");
        auto language = Export<TextFn>(framework, "vxwGetLanguageIDString");
        if (dataDirectory)
            dataFolder = tq::FromUtf8(Text([&](BSTR* t) { return dataDirectory(t); }));
        const std::string code = language ? Text([&](BSTR* t) { return language(t); }) : std::string();
        if (!dataFolder.empty() && !code.empty())
            cache = dataFolder + (dataFolder.back() == u'\\' ? u"" : u"\\") + u"vxwCache" + tq::FromUtf8(code) +
                    u".vxc";
    }
};

bool FileExists(const tq::wstring& path)
{
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// --rescan: the cache file is moved aside before the plug-in manager starts, so that the start
// finds none and loads every module, as a first start does; nothing of the framework is switched.
// The manager writes the cache of what it loaded when it is destroyed; the old file comes back
// only when no new one was written (nothing was loaded, or the save failed).
class CacheAside {
public:
    explicit CacheAside(const tq::wstring& cache) : m_Cache(cache), m_Aside(cache + u".rescan")
    {
        m_Moved = FileExists(cache) && MoveFileExW(cache.c_str(), m_Aside.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    CacheAside(const CacheAside&) = delete;
    CacheAside& operator=(const CacheAside&) = delete;
    ~CacheAside()
    {
        if (!m_Moved)
            return;
        if (FileExists(m_Cache))
            DeleteFileW(m_Aside.c_str());
        else
            MoveFileExW(m_Aside.c_str(), m_Cache.c_str(), 0);  // never over a cache written meanwhile
    }
    bool Moved() const { return m_Moved; }

private:
    tq::wstring m_Cache;
    tq::wstring m_Aside;
    bool m_Moved = false;
};

// An interface pointer released at the end of its scope.
template <class I>
struct Held {
    I* p = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { Reset(); }
    void Reset()
    {
        if (p)
            p->Release();
        p = nullptr;
    }
    I** operator&() { return &p; }
    I* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// A BSTR in-value, freed at the end of its scope.
struct Bstr {
    BSTR text;
    explicit Bstr(const tq::wstring& s) : text(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(text); }
};

bool Failed(const char* what, HRESULT hr)
{
    if (SUCCEEDED(hr))
        return false;
    std::printf("  (%s failed: %s, 0x%08X)\n", what, Describe(hr), static_cast<unsigned>(hr));
    return true;
}

using NewTaskFn = HRESULT (*)(IvxwTask**);

// How long the job waits for a run of the engine to end.
constexpr DWORD kRunWait = 30000;

// The style and the block types, with the names the plug-ins give them.
struct Catalogue {
    std::map<std::string, std::string> typeNames;
    std::vector<GUID> blockTypes;
    GUID style = GUID_NULL;
    std::string styleName;

    explicit Catalogue(IvxwPluginManager8* manager)
    {
        IvxwBlockInfo** blocks = nullptr;
        ULONG count = 0;
        manager->GetBlockInfos3(nullptr, 0, 0, &blocks, &count);
        for (ULONG i = 0; i < count; ++i) {
            GUID type = GUID_NULL;
            blocks[i]->GetType(&type);
            blockTypes.push_back(type);
            typeNames[GuidText(type)] = Text([&](BSTR* t) { return blocks[i]->GetName(t); });
        }
        FreeArray(blocks, count);
        IvxwStyleInfo** styles = nullptr;
        manager->GetStyleInfos2(0, &styles, &count);
        if (count > 0) {
            styles[0]->GetType(&style);
            styleName = Text([&](BSTR* t) { return styles[0]->GetName(t); });
        }
        FreeArray(styles, count);
    }
    // The block type of that name; false when there is none.
    bool Find(const std::string& name, GUID* type) const
    {
        for (const GUID& candidate : blockTypes) {
            const auto known = typeNames.find(GuidText(candidate));
            if (known != typeNames.end() && known->second == name) {
                *type = candidate;
                return true;
            }
        }
        return false;
    }
};

// Whether the task's engine has no run in progress within the time; when it still has one, says
// so and asks it to stop.
bool Ended(IvxwTask* task, DWORD milliseconds)
{
    if (task->WaitForExecutionComplete(milliseconds) == S_OK)
        return true;
    std::printf("  (a run did not end within %u s)\n", static_cast<unsigned>(milliseconds / 1000));
    task->CancelTaskExecution(FALSE);
    task->WaitForExecutionComplete(milliseconds);
    return false;
}

// The task's block list, one line per block after the indent: position, block name and block type
// (by the name its plug-in gives it). False when a block could not be read.
bool PrintBlocks(IvxwTask* task, const std::map<std::string, std::string>& typeNames, const char* indent = "  ")
{
    ULONG count = 0;
    if (Failed("GetBlockCount", task->GetBlockCount(&count)))
        return false;
    for (ULONG i = 0; i < count; ++i) {
        Held<IvxwEBlock> block;
        if (Failed("GetBlockFromIndex", task->GetBlockFromIndex(static_cast<LONG>(i), &block)) || !block)
            return false;
        GUID type = GUID_NULL;
        block->GetTypeID(&type);
        const auto known = typeNames.find(GuidText(type));
        std::printf("%s%2u  %-20s %s\n", indent, static_cast<unsigned>(i + 1),
                    Text([&](BSTR* t) { return block->GetName(t); }).c_str(),
                    known != typeNames.end() ? known->second.c_str() : GuidText(type).c_str());
    }
    return true;
}

// The round trip of a task through a file: made in one task through the task interface, read back
// into another, whose block list is printed (position, name and type).
void TaskRoundTrip(HMODULE framework, HMODULE part, const Catalogue& catalogue)
{
    std::printf("\nTask round trip:\n");
    using OpenFileFn = HRESULT (*)(LPCWSTR, BOOL, ItqStream**);
    using DataFolderFn = HRESULT (*)(BSTR*);
    auto newTask = Export<NewTaskFn>(part, "vxwinfoNewTask");
    auto openFile = Export<OpenFileFn>(part, "vxwinfoOpenFileStream");
    auto dataFolder = Export<DataFolderFn>(framework, "vxwGetDataDirectory");
    if (!part || !newTask || !openFile || !dataFolder) {
        std::printf("  (not available: the task part or an export is missing)\n");
        return;
    }
    const std::map<std::string, std::string>& typeNames = catalogue.typeNames;
    std::vector<GUID> blockTypes = catalogue.blockTypes;
    GUID style = catalogue.style;
    const std::string& styleName = catalogue.styleName;
    const std::string folder = Text([&](BSTR* t) { return dataFolder(t); });
    const tq::wstring fileName = u"Demo task.tsk";
    tq::wstring path = tq::FromUtf8(folder);
    if (!path.empty() && path.back() != u'\\')
        path += u'\\';
    path += fileName;

    [&] {
        Held<IvxwTask> task;
        if (Failed("a new task", newTask(&task)) ||
            (style != GUID_NULL && Failed("SetActiveStyle", task->SetActiveStyle(&style))))
            return;
        // Each block after the one before, renamed, so that the names read back are the saved ones.
        Held<IvxwEBlock> previous;
        for (size_t i = 0; i < blockTypes.size(); ++i) {
            // Each insertion may start a run of the changed blocks; the next edit waits for its end.
            if (!Ended(task.p, kRunWait))
                return;
            Held<IvxwEBlock> block;
            const HRESULT inserted = task->InsertBlock(&blockTypes[i], 0, previous.p, TRUE, &block);
            if (FAILED(inserted) || !block) {
                // A type whose plug-in makes no block is named, and the round trip goes on without it.
                const auto known = typeNames.find(GuidText(blockTypes[i]));
                std::printf("  (no block of type %s could be made: %s, 0x%08X)\n",
                            known != typeNames.end() ? known->second.c_str() : GuidText(blockTypes[i]).c_str(),
                            FAILED(inserted) ? Describe(inserted) : "no block", static_cast<unsigned>(inserted));
                continue;
            }
            const std::string name = "Step " + std::to_string(i + 1);
            if (Failed("renaming a block", block->SetName(Bstr(tq::FromUtf8(name)).text)))
                return;
            previous.Reset();
            previous.p = block.p;
            block.p = nullptr;
        }
        previous.Reset();
        if (!Ended(task.p, kRunWait) || Failed("SetName", task->SetName(Bstr(u"Demo task").text)))
            return;
        {
            Held<ItqStream> file;
            if (Failed("opening the file to write", openFile(path.c_str(), TRUE, &file)) ||
                Failed("Write", task->Write(file.p, nullptr)) || Failed("saving the file", file->Commit()))
                return;
        }
        ULONG written = 0;
        task->GetBlockCount(&written);

        Held<IvxwTask> loaded;
        Held<ItqStream> file;
        if (Failed("a new task", newTask(&loaded)) ||
            Failed("opening the file to read", openFile(path.c_str(), FALSE, &file)) ||
            Failed("Read", loaded->Read(file.p, nullptr)))
            return;
        ULONG count = 0;
        if (Failed("GetBlockCount", loaded->GetBlockCount(&count)))
            return;
        GUID loadedStyle = GUID_NULL;
        loaded->GetActiveStyleID(&loadedStyle);
        std::printf("  %s (%s): %u blocks written to \"%s\", %u read back\n",
                    Text([&](BSTR* t) { return loaded->GetName(t); }).c_str(),
                    loadedStyle == style ? styleName.c_str() : GuidText(loadedStyle).c_str(),
                    static_cast<unsigned>(written), tq::ToUtf8(fileName).c_str(), static_cast<unsigned>(count));
        PrintBlocks(loaded.p, typeNames);
    }();
}

// A new task of the task part with the catalogue's style made its active one; false (after saying
// why) when the part lacks its export or the task cannot be made.
bool NewStyledTask(HMODULE part, const Catalogue& catalogue, Held<IvxwTask>& task)
{
    auto newTask = Export<NewTaskFn>(part, "vxwinfoNewTask");
    if (!newTask) {
        std::printf("  (not available: the task part or an export is missing)\n");
        return false;
    }
    return !Failed("a new task", newTask(&task)) &&
           (catalogue.style == GUID_NULL || !Failed("SetActiveStyle", task->SetActiveStyle(&catalogue.style)));
}

// A run on the engine: a task of the chain's block types (by name), one after the other, so that
// each may take the data of the one before; run with the run configuration for a number of
// iterations; then what the blocks logged to the task's event log while it ran.
void TaskRun(HMODULE part, const Catalogue& catalogue, const std::vector<std::string>& chain)
{
    constexpr uint32_t kIterations = 5;
    std::printf("\nTask run:\n");
    std::vector<GUID> types(chain.size());
    std::string names;
    for (size_t i = 0; i < chain.size(); ++i) {
        if (!catalogue.Find(chain[i], &types[i])) {
            std::printf("  (not available: there is no %s block)\n", chain[i].c_str());
            return;
        }
        names += (i ? " -> " : "") + chain[i];
    }
    Held<IvxwTask> task;
    if (!NewStyledTask(part, catalogue, task))
        return;
    Held<IvxwEBlock> last;
    for (GUID& type : types) {
        // Each insertion may start a run of the changed blocks; the next edit waits for its end.
        if (!Ended(task.p, kRunWait))
            return;
        Held<IvxwEBlock> block;
        if (Failed("InsertBlock", task->InsertBlock(&type, 0, last.p, TRUE, &block)) || !block)
            return;
        last.Reset();
        last.p = block.p;
        block.p = nullptr;
    }
    // Only what this run logs: the insertions' runs may have logged too.
    vxwRunConfiguration configuration{sizeof(vxwRunConfiguration), 0, 0, kIterations, 0.0, 0, 0};
    if (!Ended(task.p, kRunWait) || Failed("ClearLoggedEvents", task->ClearLoggedEvents()) ||
        Failed("SetRunConfiguration", task->SetRunConfiguration(&configuration)) ||
        Failed("ExecuteTask3", task->ExecuteTask3(FALSE, FALSE, TRUE, 0)) || !Ended(task.p, kRunWait))
        return;

    ULONG next = 0;
    ULONG reset = 0;
    IUnknown** events = nullptr;
    ULONG count = 0;
    if (Failed("GetLoggedEvents", task->GetLoggedEvents(&next, &reset, &events, &count)))
        return;
    std::printf("  %s, %u iterations: %u events logged\n", names.c_str(), static_cast<unsigned>(kIterations),
                static_cast<unsigned>(count));
    for (ULONG i = 0; i < count; ++i) {
        IvxwLoggedEvent* event = nullptr;
        if (events[i] &&
            SUCCEEDED(events[i]->QueryInterface(tq::uuidof<IvxwLoggedEvent>(), reinterpret_cast<void**>(&event))) &&
            event) {
            std::printf("  %s: %s\n", Text([&](BSTR* t) { return event->GetSourceText(t); }).c_str(),
                        Text([&](BSTR* t) { return event->GetMessage(t); }).c_str());
            event->Release();
        }
    }
    FreeArray(events, count);
}

// A menu's text as a host shows it: "&" marks the access key and "&&" stands for "&".
std::string Shown(const std::string& tree)
{
    std::string shown;
    for (size_t i = 0; i < tree.size(); ++i) {
        if (tree[i] == '&' && i + 1 < tree.size())
            ++i;
        shown += tree[i];
    }
    return shown;
}

// Prints the title and asks one of the task's item builders (IvxMenu, IvxPopupMenu or IvxToolbar of
// its task interface) for its items into the sink; false, said so, when the task has no such
// builder or it failed.
template <class Builder, class Build>
bool BuildItems(IvxwTask* task, const char* title, const tqexplorer::RecordingSink& sink, Build&& build)
{
    std::printf("  %s:\n", title);
    Held<Builder> builder;
    HRESULT hr = task->QueryInterface(tq::uuidof<Builder>(), reinterpret_cast<void**>(&builder));
    if (SUCCEEDED(hr) && builder)
        hr = build(builder.p, sink.Unknown());
    if (FAILED(hr) || !builder) {
        std::printf("    (not available: %s, 0x%08X)\n", Describe(hr), static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

// The sink's items as the host's tree, below the title.
void PrintItems(const tqexplorer::RecordingSink& sink)
{
    tqexplorer::TreeFormat format;
    format.details = tqexplorer::kTreeCommandIds;
    format.separator = "----";
    format.topLevel = 2;
    std::fputs(Shown(sink->Tree(format)).c_str(), stdout);
}

// The first insert-block command of the menu bar (kind 0 with the insert-block command's GUID; its
// id names the block type); false when it has none.
bool FirstInsertItem(const tqexplorer::RecordingSink& bar, tqexplorer::RecordedItem* found)
{
    for (const tqexplorer::RecordedItem& item : bar->Items())
        if (item.record.Kind == VXW_MENU_KIND_COMMAND && IsEqualGUID(item.record.Key.Guid, CMDID_InsertBlock)) {
            *found = item;
            return true;
        }
    return false;
}

// The task's menus as the explorer host receives them: a task of the demo style with the host's
// recording server site builds its menu bar, pop-up menu and toolbar into the host's sinks, printed
// as the host's trees with their texts from the framework's language. Then the task is driven by
// commands as a user gives them, through its command interface: a block inserted by the first
// insert-block item of the menu bar, one run, undo and redo, each followed by the block list.
void TaskMenus(HMODULE part, const Catalogue& catalogue)
{
    std::printf("\nTask menus:\n");
    Held<IvxwTask> task;
    if (!NewStyledTask(part, catalogue, task))
        return;
    // The explorer's site: the frame the task is shown in (its window is this thread's).
    const CtqComPtr<IUnknown> site = tqhost::CreateHostSite();
    if (Failed("SetServerSite", task->SetServerSite(site.get())))
        return;
    [&] {
        // The menus' sinks answer the menu scope, the toolbar's the toolbar scope: its items arrive
        // as buttons.
        const tqexplorer::RecordingSink bar(tqexplorer::kMenuScope);
        if (!BuildItems<IvxMenu>(task.p, "Menu bar", bar,
                                 [](IvxMenu* menu, IUnknown* sink) { return menu->MenuAddItems(0, sink); }))
            return;
        // Where the task is not one of the standalone application's, its menu bar has no insert
        // menu of its own: the host fills the edit menu's palette sub-menu with the insert-block
        // items the task interface hands out.
        tqexplorer::RecordedItem insert;
        const vxwCommandKey palette{MENUID_InsertBlock, 0};
        if (!FirstInsertItem(bar, &insert)) {
            const vxwCommandKey top = bar->Current();
            bar->SetDefaultParent(palette);
            const HRESULT filled = task->AddBlockMenuItems2(bar->Menu(), nullptr, 0);
            bar->SetDefaultParent(top);
            if (Failed("AddBlockMenuItems2", filled))
                return;
        }
        PrintItems(bar);

        const tqexplorer::RecordingSink popup(tqexplorer::kMenuScope);
        if (BuildItems<IvxPopupMenu>(task.p, "Pop-up menu", popup, [](IvxPopupMenu* menu, IUnknown* sink) {
                return menu->PopupMenuAddItems(0, sink);
            }))
            PrintItems(popup);
        const tqexplorer::RecordingSink toolbar(tqexplorer::kToolbarScope);
        if (BuildItems<IvxToolbar>(task.p, "Toolbar", toolbar, [](IvxToolbar* buttons, IUnknown* sink) {
                return buttons->ToolbarAddItems(0, sink);
            }))
            PrintItems(toolbar);

        std::printf("  Commands:\n");
        if (!FirstInsertItem(bar, &insert)) {
            std::printf("    (the menu bar has no insert-block item)\n");
            return;
        }
        const std::map<std::string, std::string>& typeNames = catalogue.typeNames;
        // What the host does for a click: the item's command key to the task's command interface;
        // then, before the next command, the end of any run the command started.
        const auto give = [&](const std::string& what, const vxwCommandKey& key) {
            const HRESULT hr = tqexplorer::Execute(task.p, key);
            const bool ended = Ended(task.p, kRunWait);
            ULONG count = 0;
            task->GetBlockCount(&count);
            std::printf("    %s (command %s): %s, %u block%s\n", what.c_str(), tqexplorer::KeyText(key).c_str(),
                        Describe(hr), static_cast<unsigned>(count), count == 1 ? "" : "s");
            return SUCCEEDED(hr) && ended && PrintBlocks(task.p, typeNames, "    ");
        };
        if (!give("Insert: " + Shown(insert.text), insert.record.Key) ||
            !give("Run once", vxwCommandKey{CMDID_RunOnce, 0}) || !give("Undo", vxwCommandKey{CMDID_Undo, 0}))
            return;
        give("Redo", vxwCommandKey{CMDID_Redo, 0});
    }();
    task->SetServerSite(nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    bool help = false;
    if (!ParseOptions(argc, argv, &options, &help))
        return 1;
    if (help) {
        std::printf("%s", kUsage);
        return 0;
    }
    if (!Installed())
        return 2;
    const tq::wstring library = OwnFolder() + u"libvxwTask.so";
    HMODULE module = LoadLibraryW(library.c_str());
    if (!module) {
        std::fprintf(stderr, "vxwinfo: cannot load %s (error %u)\n", tq::ToUtf8(library).c_str(),
                     static_cast<unsigned>(GetLastError()));
        return 1;
    }
    std::printf("Framework library: %s\n", tq::ToUtf8(library).c_str());

    using ModuleInfoFn = HRESULT (*)(int32_t, uint32_t*);
    using LanguageFn = HRESULT (*)(BSTR*);
    using ManagerFn = HRESULT (*)(IvxwPluginManager**);
    auto moduleInfo = Export<ModuleInfoFn>(module, "TQGetModuleInfo");
    auto languageCode = Export<LanguageFn>(module, "vxwGetLanguageIDString");
    auto getManager = Export<ManagerFn>(module, "vxwGetPluginManager");
    if (!moduleInfo || !languageCode || !getManager) {
        std::fprintf(stderr, "vxwinfo: the library lacks one of its exports\n");
        FreeLibrary(module);
        return 1;
    }
    for (int32_t kind = 1; kind <= 2; ++kind) {
        uint32_t value = 0xFFFFFFFFu;
        const HRESULT hr = moduleInfo(kind, &value);
        if (SUCCEEDED(hr))
            std::printf("TQGetModuleInfo(%d): %s (0x%08X), information word %d\n", kind, Describe(hr),
                        static_cast<unsigned>(hr), static_cast<int>(value));
        else
            std::printf("TQGetModuleInfo(%d): %s (0x%08X)\n", kind, Describe(hr), static_cast<unsigned>(hr));
    }
    std::printf("Language: %s\n", Text([&](BSTR* t) { return languageCode(t); }).c_str());

    // The switches were read from the registry when the library started; what the command line
    // asks for is set through the exports before the plug-in manager starts, with reports logged
    // rather than shown in a dialog that would wait for an answer.
    const Reporting reporting(module);
    TraceMonitor monitor;
    const bool monitored = options.verbose || options.traceLevel >= 0;
    if (monitored) {
        if (!reporting.Complete()) {
            std::fprintf(stderr, "vxwinfo: the library lacks one of its reporting exports\n");
            FreeLibrary(module);
            return 1;
        }
        reporting.setSuppressAsserts(0);
        reporting.setLogAsserts(1);
        if (options.traceLevel >= 0)
            reporting.setTraceLevel(options.traceLevel);
        // Lines are printed while tracing is on, by the option or by the registry's switches.
        monitor.SetEcho(reporting.checkTraceLevel(1) == S_OK);
        // The loader's lines come at trace level 1.
        if (options.verbose && reporting.checkTraceLevel(1) != S_OK)
            reporting.setTraceLevel(1);
        reporting.registerMonitor(&monitor);
    }
    // Unregistered before the library goes: the monitor must not outlive its registration.
    const auto unload = [&] {
        if (monitored)
            reporting.unregisterMonitor(&monitor);
        FreeLibrary(module);
    };

    const Locations locations = options.verbose || options.rescan ? Locations(module) : Locations();
    // Declared before the manager starts and gone after the library's clean-up, which writes the
    // new cache.
    std::unique_ptr<CacheAside> aside;
    if (options.rescan)
        aside = std::make_unique<CacheAside>(locations.cache);
    if (options.verbose) {
        std::printf("Registry: %s/registry.sqlite\n", tq::SandboxRoot().c_str());
        std::printf("Data folder: %s\n", HostPath(locations.dataFolder).c_str());
        std::printf("Plug-in cache: %s (%s)\n", HostPath(locations.cache).c_str(),
                    aside && aside->Moved()  ? "moved aside for this start (--rescan): every module is loaded"
                    : FileExists(locations.cache) ? "present: modules it holds and that did not change are not loaded"
                                                  : "none yet: every module is loaded");
        monitor.Keep(LoadingReport::Reads);
    }

    IvxwPluginManager* first = nullptr;
    const HRESULT got = getManager(&first);
    IvxwPluginManager8* manager = nullptr;
    if (SUCCEEDED(got) && first)
        first->QueryInterface(tq::uuidof<IvxwPluginManager8>(), reinterpret_cast<void**>(&manager));
    if (first)
        first->Release();
    if (options.verbose) {
        LoadingReport report(monitor.Take());
        if (report.folder.empty())
            report.folder = OwnFolder() + u"Assistants\\";
        report.AddFolderFiles();
        report.Print();
        monitor.Keep(LoadingReport::Reads);
    }
    if (!manager) {
        std::fprintf(stderr, "vxwinfo: no plug-in manager (%s, 0x%08X)\n", Describe(got), static_cast<unsigned>(got));
        unload();
        return 1;
    }

    std::printf("\nPackages:\n");
    IvxwPackageInfo** packages = nullptr;
    ULONG packageCount = 0;
    manager->GetPackages(&packages, &packageCount);
    for (ULONG i = 0; i < packageCount; ++i) {
        GUID id = GUID_NULL;
        vxwVersion version{};
        packages[i]->GetPackageID(&id);
        packages[i]->GetPackageVersion(&version);
        const std::string name = Text([&](BSTR* t) { return packages[i]->GetName(t); });
        const std::string company = Text([&](BSTR* t) { return packages[i]->GetCompanyName(t); });
        std::printf("  %-28s %-8s %s%s%s\n", name.c_str(), VersionText(version).c_str(), GuidText(id).c_str(),
                    company.empty() ? "" : "  ", company.c_str());
    }
    FreeArray(packages, packageCount);

    std::printf("\nTypes:\n");
    {
        IvxwBlockInfo** blocks = nullptr;
        ULONG count = 0;
        manager->GetBlockInfos3(nullptr, 0, 0, &blocks, &count);
        PrintTypes("block", blocks, count);
    }
    {
        IvxwToolInfo** tools = nullptr;
        ULONG count = 0;
        manager->GetToolInfos2(nullptr, 0, &tools, &count);
        PrintTypes("tool", tools, count);
    }
    {
        IvxwStyleInfo** styles = nullptr;
        ULONG count = 0;
        manager->GetStyleInfos2(0, &styles, &count);
        PrintTypes("style", styles, count);
    }

    std::printf("\nInsert-block menu:\n");
    {
        // The host's side of the menu: the explorer's item sink, printed as the tree it builds.
        const tqexplorer::RecordingSink printer(tqexplorer::kMenuScope);
        const HRESULT menu = manager->AddBlockMenu2(nullptr, printer->Menu(), nullptr, nullptr, 1, 0);
        if (FAILED(menu)) {
            std::printf("  (not available: %s, 0x%08X)\n", Describe(menu), static_cast<unsigned>(menu));
        } else {
            tqexplorer::TreeFormat format;
            format.details = tqexplorer::kTreeCommandIds;
            format.separator = "----";
            format.topLevel = 1;
            std::fputs(printer->Tree(format).c_str(), stdout);
        }
    }

    // The task part stays loaded: the code of the tasks it made is in it, and the framework may
    // keep a task it holds a reference to until it is unloaded itself.
    HMODULE part = LoadLibraryW((OwnFolder() + u"vxwInfoTasks.so").c_str());
    // vxwinfo uses the library from here to its clean-up, so that the end of its last task leaves
    // the plug-in manager it holds in place.
    using UseFn = void (*)(BOOL);
    const auto use = part ? reinterpret_cast<UseFn>(GetProcAddress(part, "vxwinfoUseLibrary")) : nullptr;
    if (use)
        use(TRUE);
    {
        const Catalogue catalogue(manager);
        TaskRoundTrip(module, part, catalogue);
        TaskRun(part, catalogue, options.chain);
        TaskMenus(part, catalogue);
    }

    if (options.verbose)
        LoadingReport(monitor.Take()).PrintLater();
    manager->Release();
    if (use)
        use(FALSE);
    // As a host does before it unloads the framework: the manager saves its cache and steps.
    using CleanupFn = HRESULT (*)();
    if (auto cleanup = Export<CleanupFn>(module, "vxwCleanupPlugins"))
        cleanup();
    unload();
    return 0;
}
