// vxwinfo: loads the framework library from its own folder, as a host does, lets it find the
// assistants in its Assistants folder, and prints what it reports: the module information, the
// packages, the registered types and the insert-block menu tree, in the framework's language.
// Then it drives a task through the task interface: a task of the first style with a block of
// each block type, named, written to a file, read into a second task, whose blocks it prints; and
// a task of the demo assistant's Voltage, Filter and Report blocks, each passing its signal to the
// next, run on the engine for a few iterations, with what Report received in each.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <tq/interface.h>
#include <tq/paths.h>
#include <tq/wstring.h>

#include <tqstream/tqstreamif.h>

#include <Hosts/Include/vxHostMenu.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <PluginInterface/vxwPlugin.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <PluginInterface/vxwUpdateHintInterfaces.h>
// The values the demo assistant's signals hold.
#include <tests/plugins/kit/kitvalue.h>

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

// The host's side of the insert-block menu: collects the entries it is handed, each under the
// parent it names, and prints them as a tree.
class MenuPrinter : public IvxHostMenuItemSink {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == tq::uuidof<IvxHostMenuItemSink>()) {
            *object = static_cast<IvxHostMenuItemSink*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP AddItem(vxwMenuEntryRecord* record) override
    {
        if (!record)
            return E_POINTER;
        Entry entry;
        entry.key = Key(record->Key);
        entry.parent = (record->FieldMask & VXW_MENU_FIELD_PARENT) ? Key(record->Parent) : m_Current;
        entry.kind = record->Kind;
        entry.text = record->Text ? tq::ToUtf8(tq::wstring(record->Text, SysStringLen(record->Text))) : "";
        entry.id = record->Key.ID;
        m_Entries.push_back(entry);
        return S_OK;
    }
    STDMETHODIMP Placeholder4() override { return E_NOTIMPL; }
    STDMETHODIMP Placeholder5() override { return E_NOTIMPL; }
    STDMETHODIMP SetCurrentParent(const vxwCommandKey* parent, vxwCommandKey* replaced) override
    {
        if (replaced)
            *replaced = m_CurrentKey;
        if (parent) {
            m_CurrentKey = *parent;
            m_Current = Key(*parent);
        }
        return S_OK;
    }

    void Print() const
    {
        std::map<std::string, bool> known;
        for (const Entry& e : m_Entries)
            known[e.key] = true;
        // Entries whose parent was not handed out are the tops of the tree.
        for (const Entry& e : m_Entries)
            if (!known.count(e.parent))
                PrintEntry(e, 1);
    }

private:
    struct Entry {
        std::string key;
        std::string parent;
        uint32_t kind = 0;
        uint32_t id = 0;
        std::string text;
    };

    static std::string Key(const vxwCommandKey& key) { return GuidText(key.Guid) + "." + std::to_string(key.ID); }

    void PrintEntry(const Entry& e, int depth) const
    {
        const std::string indent(static_cast<size_t>(depth) * 2, ' ');
        if (e.kind == VXW_MENU_KIND_SEPARATOR)
            std::printf("%s----\n", indent.c_str());
        else if (e.kind == VXW_MENU_KIND_SUBMENU)
            std::printf("%s%s/\n", indent.c_str(), e.text.c_str());
        else
            std::printf("%s%s  (command %u)\n", indent.c_str(), e.text.c_str(), e.id);
        if (depth > 32)
            return;
        for (const Entry& child : m_Entries)
            if (child.parent == e.key && &child != &e)
                PrintEntry(child, depth + 1);
    }

    std::vector<Entry> m_Entries;
    std::string m_Current;
    vxwCommandKey m_CurrentKey{};
};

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
            if (Failed("InsertBlock", task->InsertBlock(&blockTypes[i], 0, previous.p, TRUE, &block)) || !block)
                return;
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
        for (ULONG i = 0; i < count; ++i) {
            Held<IvxwEBlock> block;
            if (Failed("GetBlockFromIndex", loaded->GetBlockFromIndex(static_cast<LONG>(i), &block)) || !block)
                return;
            GUID type = GUID_NULL;
            block->GetTypeID(&type);
            const auto known = typeNames.find(GuidText(type));
            std::printf("  %2u  %-20s %s\n", static_cast<unsigned>(i + 1),
                        Text([&](BSTR* t) { return block->GetName(t); }).c_str(),
                        known != typeNames.end() ? known->second.c_str() : GuidText(type).c_str());
        }
    }();
}

// A run on the engine: a task of the demo assistant's Voltage, Filter and Report blocks, one after
// the other, so that each takes the signal of the one before; run with the run configuration for
// a number of iterations; then what Report received in each iteration, read from its output
// through the task's data access.
void TaskRun(HMODULE part, const Catalogue& catalogue)
{
    constexpr uint32_t kIterations = 5;
    std::printf("\nTask run:\n");
    auto newTask = Export<NewTaskFn>(part, "vxwinfoNewTask");
    const char* const chain[] = {"Voltage", "Filter", "Report"};
    GUID types[3] = {};
    for (size_t i = 0; i < 3; ++i)
        if (!catalogue.Find(chain[i], &types[i])) {
            std::printf("  (not available: there is no %s block)\n", chain[i]);
            return;
        }
    if (!newTask) {
        std::printf("  (not available: the task part or an export is missing)\n");
        return;
    }

    Held<IvxwTask> task;
    if (Failed("a new task", newTask(&task)) ||
        (catalogue.style != GUID_NULL && Failed("SetActiveStyle", task->SetActiveStyle(&catalogue.style))))
        return;
    Held<IvxwEBlock> report;
    for (size_t i = 0; i < 3; ++i) {
        // Each insertion may start a run of the changed blocks; the next edit waits for its end.
        if (!Ended(task.p, kRunWait))
            return;
        Held<IvxwEBlock> block;
        if (Failed("InsertBlock", task->InsertBlock(&types[i], 0, report.p, TRUE, &block)) || !block)
            return;
        report.Reset();
        report.p = block.p;
        block.p = nullptr;
    }
    vxwRunConfiguration configuration{sizeof(vxwRunConfiguration), 0, 0, kIterations, 0.0, 0, 0};
    if (!Ended(task.p, kRunWait) || Failed("SetRunConfiguration", task->SetRunConfiguration(&configuration)) ||
        Failed("ExecuteTask3", task->ExecuteTask3(FALSE, FALSE, TRUE, 0)) || !Ended(task.p, kRunWait))
        return;

    // Report's output holds one value per iteration it ran in.
    struct Received {
        ULONG iteration;
        double value;
    };
    std::vector<Received> received;
    IvxwEData** outputs = nullptr;
    ULONG count = 0;
    if (Failed("GetBlockDataOfType", task->GetBlockDataOfType(&GUID_NULL, report.p, &outputs, &count)))
        return;
    for (ULONG i = 0; i < count; ++i) {
        IvxwKitValue* values = nullptr;
        if (received.empty() && outputs[i] &&
            SUCCEEDED(outputs[i]->QueryInterface(tq::uuidof<IvxwKitValue>(), reinterpret_cast<void**>(&values))) &&
            values) {
            ULONG entries = 0;
            values->GetCount(&entries);
            for (ULONG e = 0; e < entries; ++e) {
                Received entry{0, 0.0};
                if (SUCCEEDED(values->GetEntry(e, &entry.iteration, &entry.value, nullptr)))
                    received.push_back(entry);
            }
            values->Release();
        }
    }
    FreeArray(outputs, count);
    std::printf("  %s -> %s -> %s, %u iterations: %u values received\n", chain[0], chain[1], chain[2],
                static_cast<unsigned>(kIterations), static_cast<unsigned>(received.size()));
    for (const Received& entry : received)
        std::printf("  Run: iteration %u: report received %g\n", static_cast<unsigned>(entry.iteration), entry.value);
}

}  // namespace

int main()
{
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

    IvxwPluginManager* first = nullptr;
    const HRESULT got = getManager(&first);
    IvxwPluginManager8* manager = nullptr;
    if (SUCCEEDED(got) && first)
        first->QueryInterface(tq::uuidof<IvxwPluginManager8>(), reinterpret_cast<void**>(&manager));
    if (first)
        first->Release();
    if (!manager) {
        std::fprintf(stderr, "vxwinfo: no plug-in manager (%s, 0x%08X)\n", Describe(got), static_cast<unsigned>(got));
        FreeLibrary(module);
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
    MenuPrinter printer;
    const HRESULT menu = manager->AddBlockMenu2(nullptr, &printer, nullptr, nullptr, 1, 0);
    if (FAILED(menu))
        std::printf("  (not available: %s, 0x%08X)\n", Describe(menu), static_cast<unsigned>(menu));
    else
        printer.Print();

    {
        // The task part stays loaded: the code of the tasks it made is in it, and the framework
        // may keep a task it holds a reference to until it is unloaded itself.
        HMODULE part = LoadLibraryW((OwnFolder() + u"vxwInfoTasks.so").c_str());
        const Catalogue catalogue(manager);
        TaskRoundTrip(module, part, catalogue);
        TaskRun(part, catalogue);
    }

    manager->Release();
    // As a host does before it unloads the framework: the manager saves its cache and steps.
    using CleanupFn = HRESULT (*)();
    if (auto cleanup = Export<CleanupFn>(module, "vxwCleanupPlugins"))
        cleanup();
    FreeLibrary(module);
    return 0;
}
