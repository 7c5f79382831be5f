// The module loader: LoadLibraryW and its relatives over dlopen, with the search rules of
// libloaderapi.h.
//
// Locking: the loader's lock guards its tables and the counted fields of the modules, and is
// never held across a call into the dynamic linker. The dynamic linker takes its own lock while it
// runs static initialisers, and those may call back into the loader (a library looking for its own
// handle, a framework loading its resource module), so holding ours across dlopen could deadlock
// against a thread that is inside dlopen already. A module is in the table from before its first
// dlopen until after its last dlclose, so such call-backs find it and its handle stays one; a
// second thread asking for a module that is opening or closing opens it too, which the dynamic
// linker serialises, and so returns only when the module is ready.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <windows.h>
#include <tq/paths.h>
#include <tq/wcs.h>
#include <tqsim/loader.h>

#include "../core/lasterror.h"
#include "elffile.h"
#include "module.h"
#include "resformat.h"

namespace tqplat {

namespace {

constexpr const char16_t* kSystemModules[] = {
    u"kernel32.dll", u"user32.dll", u"advapi32.dll", u"ole32.dll",
    u"oleaut32.dll", u"shell32.dll", u"Comctl32.dll", u"gdiplus.dll",
};
constexpr size_t kSystemCount = sizeof kSystemModules / sizeof kSystemModules[0];
constexpr char kFrameworkFile[] = "libvxwTask.so";
constexpr uint64_t kMaxResourceSection = 256u << 20;
constexpr int kMaxDependencyDepth = 8;
constexpr DWORD kKnownFlags = DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE | LOAD_WITH_ALTERED_SEARCH_PATH |
                              LOAD_IGNORE_CODE_AUTHZ_LEVEL | LOAD_LIBRARY_AS_IMAGE_RESOURCE |
                              LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;
constexpr DWORD kDataFlags = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;

// Why the last load on this thread failed, in the loader's words, with the error it set and the
// thread's SetLastError count just after: FormatMessageW adds the text to that code's system text
// only while the code is still the thread's last error, so a later, unrelated failure with the same
// code never carries a stale cause.
struct LoadFailure {
    DWORD code = 0;
    uint32_t serial = 0;
    std::string text;
};
thread_local LoadFailure t_LoadFailure;

// The objects every process has: the stand-in itself and the host executable. Found once while
// the stand-in starts, when asking the dynamic linker is safe.
struct ProcessObjects {
    void* selfDl = nullptr;
    link_map* selfMap = nullptr;
    std::string selfPath;
    void* exeDl = nullptr;
    link_map* exeMap = nullptr;
    std::string exePath;
    FileId exeId;
};
ProcessObjects* g_Process = nullptr;

link_map* MapOf(void* dl)
{
    link_map* map = nullptr;
    if (dl && dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0)
        map = nullptr;
    return map;
}

bool StatFile(const std::string& host, FileId* id)
{
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    id->dev = st.st_dev;
    id->ino = st.st_ino;
    return true;
}

__attribute__((constructor)) void FindProcessObjects()
{
    auto* p = new ProcessObjects;  // lives as long as the process
    Dl_info info;
    link_map* self = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&FindProcessObjects), &info, reinterpret_cast<void**>(&self), RTLD_DL_LINKMAP) &&
        self) {
        p->selfMap = self;
        p->selfPath = self->l_name;
        p->selfDl = dlopen(self->l_name, RTLD_NOW | RTLD_NOLOAD);
    }
    p->exeDl = dlopen(nullptr, RTLD_NOW);
    p->exeMap = MapOf(p->exeDl);
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0)
        p->exePath.assign(exe, static_cast<size_t>(n));
    StatFile("/proc/self/exe", &p->exeId);
    g_Process = p;
}

const ProcessObjects& Process()
{
    if (!g_Process)
        FindProcessObjects();
    return *g_Process;
}

struct Loader {
    std::mutex lock;
    std::map<FileId, std::shared_ptr<Module>> code;
    std::map<FileId, std::shared_ptr<Module>> data;
    std::set<FileId> known;  // every file loaded as code so far
    std::shared_ptr<Module> host;
    std::shared_ptr<Module> system[kSystemCount];
    std::string hostFolder;  // a test's stand-in for the executable's folder; empty: the real one
};

Loader& TheLoader()
{
    static Loader* loader = new Loader;  // outlives every static destructor that may free a module
    return *loader;
}

HMODULE AsHandle(const Module& m)
{
    return ToHandle<HMODULE>(m.value);
}

// Holds a module's file open from its load on: the identity it is found by stays the file's.
void HoldFile(Module* m)
{
    const int fd = open(m->hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0)
        return;
    if (fstat(fd, &st) != 0 || st.st_dev != m->id.dev || st.st_ino != m->id.ino) {
        close(fd);
        return;
    }
    m->file = fd;
    m->written = st.st_mtim;
}

// Whether the module's file was written over in place since it loaded.
bool Overwritten(const Module& m)
{
    struct stat st;
    if (m.file < 0 || fstat(m.file, &st) != 0)
        return false;
    return st.st_mtim.tv_sec != m.written.tv_sec || st.st_mtim.tv_nsec != m.written.tv_nsec;
}

// Inserts a new module into the handle table; the caller holds the loader's lock.
bool Publish(const std::shared_ptr<Module>& m)
{
    m->value = InsertHandle(m);
    return m->value != 0;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::shared_ptr<Module> HostModule()
{
    const ProcessObjects& p = Process();
    Loader& l = TheLoader();
    std::lock_guard<std::mutex> guard(l.lock);
    if (!l.host) {
        auto m = std::make_shared<Module>(Module::Form::Host);
        m->hostPath = "/proc/self/exe";
        m->path = tq::HostPathToWindows(p.exePath);
        m->id = p.exeId;
        m->dl = p.exeDl;
        m->map = p.exeMap;
        m->pinned = true;
        if (!Publish(m))
            return nullptr;
        l.host = m;
    }
    return l.host;
}

std::shared_ptr<Module> SystemModule(size_t index)
{
    const ProcessObjects& p = Process();
    Loader& l = TheLoader();
    std::lock_guard<std::mutex> guard(l.lock);
    if (!l.system[index]) {
        auto m = std::make_shared<Module>(Module::Form::System);
        m->hostPath = p.selfPath;
        m->path = tq::HostPathToWindows(p.selfPath);
        m->dl = p.selfDl;
        m->map = p.selfMap;
        m->pinned = true;
        if (!Publish(m))
            return nullptr;
        l.system[index] = m;
    }
    return l.system[index];
}

// The Windows path GetModuleFileNameW reports.
tq::wstring ReportedPath(const Module& m)
{
    if (m.form != Module::Form::Host)
        return m.path;
    Loader& l = TheLoader();
    std::lock_guard<std::mutex> guard(l.lock);
    if (l.hostFolder.empty())
        return m.path;
    return tq::HostPathToWindows(l.hostFolder + "/" + BaseOf(Process().exePath));
}

bool EndsWithNoCase(tq::wstring_view s, tq::wstring_view tail)
{
    return s.size() >= tail.size() && tq::EqualNoCase(s.substr(s.size() - tail.size()), tail);
}

// Whether a file name answers a requested one: the same ignoring case, or by the alias rule.
bool NameMatches(tq::wstring_view file, tq::wstring_view requested)
{
    if (tq::EqualNoCase(file, requested))
        return true;
    if (requested.size() > 4 && EndsWithNoCase(requested, u".dll")) {
        tq::wstring alias = u"lib";
        alias += requested.substr(0, requested.size() - 4);
        alias += u".so";
        return tq::EqualNoCase(file, alias);
    }
    return false;
}

// What a name asks for, after the platform's extension rule.
struct Request {
    tq::wstring name;  // with "\" separators and the extension rule applied
    bool hasFolder = false;
};

bool ParseName(LPCWSTR fileName, Request* r)
{
    r->name = fileName;
    for (auto& c : r->name)
        if (c == u'/')
            c = u'\\';
    const size_t sep = r->name.find_last_of(u"\\:");
    r->hasFolder = sep != tq::wstring::npos;
    const size_t start = r->hasFolder ? sep + 1 : 0;
    if (start >= r->name.size())
        return false;
    if (r->name.back() == u'.')
        r->name.pop_back();  // a trailing dot says "no extension"
    else if (r->name.find(u'.', start) == tq::wstring::npos)
        r->name += u".dll";
    return start < r->name.size();
}

// An absolute Windows path without "." and ".." parts; false for relative paths, which would
// depend on the current directory, and for UNC names.
bool MakeAbsolute(const tq::wstring& name, tq::wstring* full)
{
    tq::wstring p = name;
    if (p.compare(0, 4, u"\\\\?\\") == 0)
        p.erase(0, 4);
    if (p.compare(0, 2, u"\\\\") == 0)
        return false;
    tq::wstring drive = u"C:";
    if (p.size() >= 2 && p[1] == u':') {
        if (p.size() < 3 || p[2] != u'\\')
            return false;
        drive = p.substr(0, 2);
        p.erase(0, 2);
    } else if (p.empty() || p[0] != u'\\') {
        return false;
    }
    std::vector<tq::wstring> parts;
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find(u'\\', i);
        if (j == tq::wstring::npos)
            j = p.size();
        const tq::wstring part = p.substr(i, j - i);
        if (part == u"..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    *full = drive;
    for (const auto& part : parts)
        *full += u"\\" + part;
    if (parts.empty())
        *full += u"\\";
    return true;
}

// The file to open.
struct Target {
    int system = -1;  // a system module
    std::string host;
    FileId id;
};

// The code module a file is loaded as; the caller holds the loader's lock. By the file's identity,
// else the module loaded from the same path whose file was replaced since: the dynamic linker
// answers that path with the loaded object, as the platform keeps a module of a path loaded.
std::shared_ptr<Module> CodeOf(Loader& l, const Target& t)
{
    auto it = l.code.find(t.id);
    if (it != l.code.end())
        return it->second;
    for (const auto& entry : l.code)
        if (entry.second->dl && entry.second->hostPath == t.host)
            return entry.second;
    return nullptr;
}

// The code module of an object of the dynamic linker; the caller holds the loader's lock.
std::shared_ptr<Module> CodeOfMap(Loader& l, const link_map* map)
{
    if (map)
        for (const auto& entry : l.code)
            if (entry.second->map == map)
                return entry.second;
    return nullptr;
}

bool TryFile(const tq::wstring& windowsPath, Target* t)
{
    std::string host;
    if (tq::WindowsPathToHost(windowsPath, &host) != ERROR_SUCCESS)
        return false;
    if (!StatFile(host, &t->id))
        return false;
    t->host = host;
    return true;
}

// name in a folder (Windows form), or by the alias rule libNAME.so beside it.
bool TryInFolder(tq::wstring folder, const tq::wstring& name, Target* t)
{
    if (folder.empty() || folder.back() != u'\\')
        folder += u'\\';
    if (TryFile(folder + name, t))
        return true;
    if (name.size() > 4 && EndsWithNoCase(name, u".dll"))
        return TryFile(folder + u"lib" + name.substr(0, name.size() - 4) + u".so", t);
    return false;
}

struct Presence {
    const std::string* host;
    FileId id;
    bool found;
};

int FindObject(dl_phdr_info* info, size_t, void* data)
{
    auto* p = static_cast<Presence*>(data);
    const char* name = info->dlpi_name;
    FileId id;
    if (name && name[0] == '/' && (*p->host == name || (StatFile(name, &id) && id == p->id))) {
        p->found = true;
        return 1;
    }
    return 0;
}

// Whether the dynamic linker holds the file. Takes no reference, so it is safe under the loader's
// lock (the iteration's own lock is never held while user code runs).
bool InProcess(const std::string& host, const FileId& id)
{
    Presence p{&host, id, false};
    dl_iterate_phdr(FindObject, &p);
    return p.found;
}

int FindFramework(dl_phdr_info* info, size_t, void* data)
{
    const char* name = info->dlpi_name;
    const char* slash = name ? std::strrchr(name, '/') : nullptr;
    if (!slash || std::strcmp(slash + 1, kFrameworkFile) != 0)
        return 0;
    *static_cast<std::string*>(data) = slash == name ? std::string("/") : std::string(name, slash);
    return 1;
}

std::string FrameworkFolder()
{
    std::string folder;
    dl_iterate_phdr(FindFramework, &folder);
    return folder;
}

std::string HostFolder()
{
    {
        Loader& l = TheLoader();
        std::lock_guard<std::mutex> guard(l.lock);
        if (!l.hostFolder.empty())
            return l.hostFolder;
    }
    return FolderOf(Process().exePath);
}

int SystemIndex(tq::wstring_view name)
{
    for (size_t i = 0; i < kSystemCount; ++i)
        if (tq::EqualNoCase(name, kSystemModules[i]))
            return static_cast<int>(i);
    return -1;
}

// A loaded module (code, not data) whose file name answers the bare name.
bool FindLoadedByName(const tq::wstring& name, Target* t)
{
    Loader& l = TheLoader();
    std::lock_guard<std::mutex> guard(l.lock);
    for (const auto& entry : l.code) {
        if (NameMatches(tq::FromUtf8(BaseOf(entry.second->hostPath)), name)) {
            t->host = entry.second->hostPath;
            t->id = entry.second->id;
            return true;
        }
    }
    return false;
}

DWORD Resolve(LPCWSTR fileName, Target* t)
{
    Request r;
    if (!ParseName(fileName, &r))
        return ERROR_MOD_NOT_FOUND;
    if (r.hasFolder) {
        tq::wstring full;
        if (!MakeAbsolute(r.name, &full))
            return ERROR_MOD_NOT_FOUND;
        const size_t sep = full.rfind(u'\\');
        return TryInFolder(full.substr(0, sep), full.substr(sep + 1), t) ? ERROR_SUCCESS : ERROR_MOD_NOT_FOUND;
    }
    t->system = SystemIndex(r.name);
    if (t->system >= 0)
        return ERROR_SUCCESS;
    if (FindLoadedByName(r.name, t))
        return ERROR_SUCCESS;
    for (const std::string& folder : {HostFolder(), FrameworkFolder()}) {
        if (!folder.empty() && TryInFolder(tq::HostPathToWindows(folder), r.name, t))
            return ERROR_SUCCESS;
    }
    return ERROR_MOD_NOT_FOUND;
}

DWORD ErrorOfDlopen(const std::string& message)
{
    if (message.find("undefined symbol") != std::string::npos || message.find("symbol lookup error") != std::string::npos ||
        message.find("version `") != std::string::npos)
        return ERROR_PROC_NOT_FOUND;
    if (message.find("cannot open shared object file") != std::string::npos)
        return ERROR_MOD_NOT_FOUND;
    if (message.find("cannot allocate memory") != std::string::npos)
        return ERROR_NOT_ENOUGH_MEMORY;
    return ERROR_BAD_EXE_FORMAT;
}

// With LOAD_WITH_ALTERED_SEARCH_PATH: opens the libraries a file needs from the file's own folder,
// before the file, so that the dynamic linker finds them loaded (by their soname). A library of
// that name already loaded is left alone: the dynamic linker uses that one anyway.
void OpenNeededFromOwnFolder(const std::string& file, int depth, std::set<std::string>* seen, std::vector<void*>* opened)
{
    if (depth > kMaxDependencyDepth)
        return;
    ElfFile elf;
    std::vector<std::string> needed;
    if (elf.Open(file) != ERROR_SUCCESS || elf.Needed(&needed) != ERROR_SUCCESS)
        return;
    const std::string folder = FolderOf(file);
    for (const std::string& name : needed) {
        if (name.find('/') != std::string::npos)
            continue;
        const std::string dep = (folder == "/" ? std::string() : folder) + "/" + name;
        FileId id;
        if (!StatFile(dep, &id) || !seen->insert(dep).second)
            continue;
        if (void* loaded = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(loaded);
            continue;
        }
        OpenNeededFromOwnFolder(dep, depth + 1, seen, opened);
        if (void* h = dlopen(dep.c_str(), RTLD_NOW | RTLD_LOCAL))
            opened->push_back(h);
    }
}

HMODULE Fail(DWORD error)
{
    SetLastError(error);
    return nullptr;
}

// A load that failed for a reason of the module's own: the code, and the loader's message kept.
HMODULE FailLoad(DWORD error, std::string text)
{
    SetLastError(error);
    t_LoadFailure.code = error;
    t_LoadFailure.serial = LastErrorSerial();
    t_LoadFailure.text = std::move(text);
    return nullptr;
}

// The loader's message for a file it could not use before the dynamic linker saw it.
std::string FileFailure(const std::string& host, DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_MOD_NOT_FOUND:
        return host + ": cannot open the file";
    case ERROR_ACCESS_DENIED:
        return host + ": the file may not be read";
    default:
        return host + ": not a shared object";
    }
}

// Records a library the process had before the loader saw it; such a module is never unloaded.
// Takes over the reference `present` holds.
std::shared_ptr<Module> RegisterPresent(const std::string& host, const FileId& id, void* present)
{
    link_map* map = MapOf(present);
    Loader& l = TheLoader();
    std::shared_ptr<Module> m;
    void* extra = nullptr;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        auto it = l.code.find(id);
        if (auto same = CodeOfMap(l, map)) {
            m = same;
            extra = present;
        } else if (it != l.code.end()) {
            m = it->second;
            extra = present;
        } else if (l.known.count(id)) {
            // One of ours, freed, that something else still holds for a moment: not loaded.
            extra = present;
        } else {
            m = std::make_shared<Module>(Module::Form::Code);
            m->hostPath = host;
            m->path = tq::HostPathToWindows(host);
            m->id = id;
            m->dl = present;
            m->map = map;
            m->pinned = true;
            if (Publish(m))
                l.code[id] = m;
            else
                m = nullptr, extra = present;
        }
    }
    if (extra)
        dlclose(extra);
    return m;
}

HMODULE LoadCode(const Target& t, bool altered)
{
    Loader& l = TheLoader();
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (auto m = CodeOf(l, t); m && m->dl) {
            if (Overwritten(*m))
                return FailLoad(ERROR_BAD_EXE_FORMAT, m->hostPath + ": the file of the loaded module was written over");
            ++m->count;
            return AsHandle(*m);
        }
    }
    ElfFile elf;
    if (const DWORD e = elf.Open(t.host); e != ERROR_SUCCESS)
        return FailLoad(e == ERROR_FILE_NOT_FOUND ? ERROR_MOD_NOT_FOUND : e, FileFailure(t.host, e));
    if (!elf.IsLoadableHere())
        return FailLoad(ERROR_BAD_EXE_FORMAT, t.host + ": a shared object for another kind of machine");

    std::shared_ptr<Module> m;
    bool openAltered = altered;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (auto found = CodeOf(l, t)) {
            m = found;
            ++m->count;
            if (m->dl)
                return AsHandle(*m);
            openAltered = m->altered;  // as the thread that is opening it asked
        } else {
            m = std::make_shared<Module>(Module::Form::Code);
            m->hostPath = t.host;
            m->path = tq::HostPathToWindows(t.host);
            m->id = t.id;
            m->altered = altered;
            m->count = 1;
            // Decided here, with the table, so that a module of ours that is just closing is
            // never taken for one the process had.
            m->pinned = !l.known.count(t.id) && InProcess(t.host, t.id);
            HoldFile(m.get());
            if (!Publish(m))
                return Fail(ERROR_NOT_ENOUGH_MEMORY);
            l.code[t.id] = m;
            l.known.insert(t.id);
        }
    }

    // Open it ourselves: this is the first load, another thread's first load is still running
    // (the dynamic linker makes us wait for it), or it is closing (it opens again under the same
    // handle).
    void* opened = nullptr;
    std::string failure;
    {
        std::vector<void*> needed;
        if (openAltered) {
            std::set<std::string> seen;
            OpenNeededFromOwnFolder(t.host, 0, &seen, &needed);
        }
        opened = dlopen(t.host.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!opened) {
            const char* text = dlerror();
            failure = text ? text : "dlopen failed";
        }
        // A loaded module holds its needed libraries itself.
        for (auto it = needed.rbegin(); it != needed.rend(); ++it)
            dlclose(*it);
    }
    link_map* map = MapOf(opened);
    void* extra = nullptr;
    std::shared_ptr<HandleObject> removed;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        std::shared_ptr<Module> same = opened ? CodeOfMap(l, map) : nullptr;
        if (same && same != m && same->dl && m->count == 1 && !m->dl && m->closers == 0) {
            // The dynamic linker answered with an object another module of ours holds (a file
            // replaced at its path): that module it is.
            ++same->count;
            extra = opened;
            auto it = l.code.find(m->id);
            if (it != l.code.end() && it->second == m)
                l.code.erase(it);
            removed = RemoveHandle(m->value);
            m = same;
        } else if (opened) {
            if (!m->dl) {
                m->dl = opened;
                m->map = map;
            } else {
                extra = opened;
            }
        } else if (--m->count <= 0 && m->closers == 0 && !m->dl) {
            auto it = l.code.find(t.id);
            if (it != l.code.end() && it->second == m)
                l.code.erase(it);
            removed = RemoveHandle(m->value);
        }
    }
    if (extra)
        dlclose(extra);
    if (!opened)
        return FailLoad(ErrorOfDlopen(failure), failure);
    return AsHandle(*m);
}

// The module that serves a file's resources; the caller holds the loader's lock.
std::shared_ptr<Module> DataOf(Loader& l, const Target& t)
{
    if (auto m = CodeOf(l, t))
        return m;
    auto it = l.data.find(t.id);
    return it != l.data.end() ? it->second : nullptr;
}

HMODULE LoadData(const Target& t)
{
    Loader& l = TheLoader();
    {
        std::lock_guard<std::mutex> guard(l.lock);
        // A module loaded as code serves its resources itself.
        if (auto m = DataOf(l, t)) {
            ++m->count;
            return AsHandle(*m);
        }
    }
    ElfFile elf;
    if (const DWORD e = elf.Open(t.host); e != ERROR_SUCCESS)
        return FailLoad(e == ERROR_FILE_NOT_FOUND ? ERROR_MOD_NOT_FOUND : e, FileFailure(t.host, e));
    std::vector<uint8_t> section;
    bool found = false;
    if (elf.ReadSection(tqres::kSectionName, kMaxResourceSection, &section, &found) != ERROR_SUCCESS)
        return FailLoad(ERROR_BAD_EXE_FORMAT, t.host + ": the resource section cannot be read");
    auto m = std::make_shared<Module>(Module::Form::DataFile);
    if (found) {
        auto table = std::make_unique<ResourceTable>();
        if (!table->Parse(std::move(section)))
            return FailLoad(ERROR_BAD_EXE_FORMAT, t.host + ": the resource section is damaged");
        m->AdoptResources(std::move(table));
    }
    m->hostPath = t.host;
    m->path = tq::HostPathToWindows(t.host);
    m->id = t.id;
    m->count = 1;
    HoldFile(m.get());
    std::lock_guard<std::mutex> guard(l.lock);
    if (auto other = DataOf(l, t)) {  // another thread was quicker
        ++other->count;
        return AsHandle(*other);
    }
    if (!Publish(m))
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    l.data[t.id] = m;
    return AsHandle(*m);
}

// A loaded module by name, as GetModuleHandleW finds it (nothing is loaded).
std::shared_ptr<Module> FindByName(LPCWSTR fileName)
{
    Request r;
    if (!ParseName(fileName, &r))
        return nullptr;
    Loader& l = TheLoader();
    Target t;
    if (r.hasFolder) {
        tq::wstring full;
        if (!MakeAbsolute(r.name, &full))
            return nullptr;
        const size_t sep = full.rfind(u'\\');
        if (!TryInFolder(full.substr(0, sep), full.substr(sep + 1), &t))
            return nullptr;
        if (t.id == Process().exeId)
            return HostModule();
        {
            std::lock_guard<std::mutex> guard(l.lock);
            if (auto m = CodeOf(l, t))
                return m;
        }
        void* present = dlopen(t.host.c_str(), RTLD_NOW | RTLD_NOLOAD);
        return present ? RegisterPresent(t.host, t.id, present) : nullptr;
    }
    if (const int system = SystemIndex(r.name); system >= 0)
        return SystemModule(static_cast<size_t>(system));
    if (FindLoadedByName(r.name, &t)) {
        std::lock_guard<std::mutex> guard(l.lock);
        auto it = l.code.find(t.id);
        if (it != l.code.end())
            return it->second;
    }
    // A library the process holds that the loader has not seen yet.
    struct Search {
        tq::wstring name;
        std::string found;
    } search{r.name, std::string()};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (!info->dlpi_name || info->dlpi_name[0] != '/')
                return 0;
            if (!NameMatches(tq::FromUtf8(BaseOf(info->dlpi_name)), s->name))
                return 0;
            s->found = info->dlpi_name;
            return 1;
        },
        &search);
    if (search.found.empty() || !StatFile(search.found, &t.id))
        return nullptr;
    void* present = dlopen(search.found.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return present ? RegisterPresent(search.found, t.id, present) : nullptr;
}

std::shared_ptr<Module> FindByAddress(const void* address)
{
    Dl_info info;
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map)
        return nullptr;
    const ProcessObjects& p = Process();
    if (map == p.exeMap)
        return HostModule();
    Loader& l = TheLoader();
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (auto m = CodeOfMap(l, map))
            return m;
    }
    std::string host = map->l_name ? map->l_name : "";
    if (!host.empty() && host[0] != '/') {  // opened by a relative path: name it in full
        char full[PATH_MAX];
        host = realpath(host.c_str(), full) ? full : "";
    }
    Target t;
    t.host = host;
    if (host.empty() || !StatFile(host, &t.id))
        return nullptr;
    const FileId id = t.id;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (auto m = CodeOf(l, t))
            return m;
    }
    void* present = dlopen(host.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return present ? RegisterPresent(host, id, present) : nullptr;
}

// An export of the module itself.
void* ExportOf(void* dl, link_map* map, const char* name)
{
    dlerror();
    void* symbol = dlsym(dl, name);
    if (!symbol)
        return nullptr;
    Dl_info info;
    link_map* owner = nullptr;
    if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != map)
        return nullptr;
    return symbol;
}

// The plain name of a decorated one ("_name@8", "name@8", "@name@8"), or empty.
std::string Undecorated(const char* name)
{
    const std::string s(name);
    const size_t at = s.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == s.size())
        return std::string();
    for (size_t i = at + 1; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return std::string();
    std::string plain = s.substr(0, at);
    if (plain[0] == '_' || plain[0] == '@')
        plain.erase(0, 1);
    if (plain.empty() || plain.find('@') != std::string::npos)
        return std::string();
    return plain;
}

}  // namespace

Module::~Module()
{
    if (dl && form == Form::Code && !pinned)
        dlclose(dl);
    if (file >= 0)
        close(file);
}

const ResourceTable* Module::Resources()
{
    std::call_once(m_ResourcesRead, [this] {
        if (m_Resources || (form != Form::Code && form != Form::Host))
            return;
        ElfFile elf;
        std::vector<uint8_t> section;
        bool found = false;
        if (elf.Open(hostPath) != ERROR_SUCCESS ||
            elf.ReadSection(tqres::kSectionName, kMaxResourceSection, &section, &found) != ERROR_SUCCESS || !found)
            return;
        auto table = std::make_unique<ResourceTable>();
        if (table->Parse(std::move(section)))
            m_Resources = std::move(table);
    });
    return m_Resources.get();
}

std::shared_ptr<Module> ModuleFromHandle(HMODULE module)
{
    if (!module)
        return HostModule();
    return LookupAs<Module>(module, HandleKind::Module);
}

std::string CurrentLoadFailure(DWORD code)
{
    const LoadFailure& f = t_LoadFailure;
    if (f.text.empty() || f.code != code || f.serial != LastErrorSerial() || GetLastError() != code)
        return std::string();
    return f.text;
}

}  // namespace tqplat

using tqplat::Module;

HMODULE LoadLibraryW(LPCWSTR fileName)
{
    return LoadLibraryExW(fileName, nullptr, 0);
}

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags)
{
    // Code cannot be mapped without its initialisers running; resources are read as a data file.
    if (!fileName || file || (flags & ~tqplat::kKnownFlags) || (flags & DONT_RESOLVE_DLL_REFERENCES))
        return tqplat::Fail(ERROR_INVALID_PARAMETER);
    tqplat::Target t;
    if (const DWORD e = tqplat::Resolve(fileName, &t); e != ERROR_SUCCESS)
        return tqplat::FailLoad(e, tq::ToUtf8(fileName) + ": no such module where modules are looked for");
    if (t.system >= 0) {
        auto m = tqplat::SystemModule(static_cast<size_t>(t.system));
        return m ? tqplat::AsHandle(*m) : tqplat::Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (t.id == tqplat::Process().exeId) {
        auto m = tqplat::HostModule();
        return m ? tqplat::AsHandle(*m) : tqplat::Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (flags & tqplat::kDataFlags)
        return tqplat::LoadData(t);
    return tqplat::LoadCode(t, (flags & LOAD_WITH_ALTERED_SEARCH_PATH) != 0);
}

BOOL FreeLibrary(HMODULE module)
{
    auto m = tqplat::LookupAs<Module>(module, tqplat::HandleKind::Module);
    if (!m) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    tqplat::Loader& l = tqplat::TheLoader();
    void* closing = nullptr;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (m->count > 0)
            --m->count;
        if (m->count > 0 || m->pinned || (m->form != Module::Form::Code && m->form != Module::Form::DataFile))
            return TRUE;
        // The module stays in the table while it closes, so that a load meanwhile keeps its
        // handle, and a library asking for its handle from its destructors finds it.
        closing = m->dl;
        m->dl = nullptr;
        m->map = nullptr;
        ++m->closers;
    }
    if (closing)
        dlclose(closing);
    std::shared_ptr<tqplat::HandleObject> removed;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        --m->closers;
        if (m->count == 0 && m->closers == 0 && !m->dl) {
            auto& table = m->form == Module::Form::Code ? l.code : l.data;
            auto it = table.find(m->id);
            if (it != table.end() && it->second == m)
                table.erase(it);
            removed = tqplat::RemoveHandle(m->value);
        }
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    auto m = tqplat::ModuleFromHandle(module);
    if (!m || m->form == Module::Form::DataFile) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!procName || IS_INTRESOURCE(procName)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* dl;
    link_map* map;
    {
        tqplat::Loader& l = tqplat::TheLoader();
        std::lock_guard<std::mutex> guard(l.lock);
        dl = m->dl;
        map = m->map;
    }
    if (tqplat::Overwritten(*m)) {  // its symbol tables are no longer what was loaded
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    // A module still starting (its initialisers asking for its own exports) has no handle of ours
    // yet; the dynamic linker gives one.
    void* temporary = nullptr;
    if (!dl) {
        temporary = dlopen(m->hostPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
        dl = temporary;
        map = tqplat::MapOf(temporary);
    }
    void* symbol = nullptr;
    if (dl) {
        symbol = tqplat::ExportOf(dl, map, procName);
        if (!symbol) {
            const std::string plain = tqplat::Undecorated(procName);
            if (!plain.empty())
                symbol = tqplat::ExportOf(dl, map, plain.c_str());
        }
    }
    if (temporary)
        dlclose(temporary);
    if (!symbol)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    HMODULE h = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, moduleName, &h) ? h : nullptr;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module)
{
    constexpr DWORD known = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    if (module)
        *module = nullptr;
    if (!module || (flags & ~known) ||
        ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<Module> m;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
        m = tqplat::FindByAddress(moduleName);
    else if (!moduleName)
        m = tqplat::HostModule();
    else
        m = tqplat::FindByName(moduleName);
    if (!m) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    {
        tqplat::Loader& l = tqplat::TheLoader();
        std::lock_guard<std::mutex> guard(l.lock);
        if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN)
            m->pinned = true;
        else if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
            ++m->count;
    }
    *module = tqplat::AsHandle(*m);
    return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    auto m = tqplat::ModuleFromHandle(module);
    if (!m || m->form == Module::Form::DataFile) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!fileName && size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const tq::wstring path = tqplat::ReportedPath(*m);
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < size) {
        std::copy(path.begin(), path.end(), fileName);
        fileName[path.size()] = 0;
        return static_cast<DWORD>(path.size());
    }
    std::copy(path.begin(), path.begin() + (size - 1), fileName);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

namespace tqsim {

void SetHostExecutableFolder(LPCWSTR folder)
{
    std::string host;
    if (folder && *folder && tq::WindowsPathToHost(folder, &host) == ERROR_SUCCESS) {
        while (host.size() > 1 && host.back() == '/')
            host.pop_back();
    } else {
        host.clear();
    }
    tqplat::Loader& l = tqplat::TheLoader();
    std::lock_guard<std::mutex> guard(l.lock);
    l.hostFolder = host;
}

tq::wstring LastLoadFailureText()
{
    return tq::FromUtf8(tqplat::t_LoadFailure.text);
}

}  // namespace tqsim
