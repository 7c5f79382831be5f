// The plug-in module record, its file dependencies, and the path functions they use.
#include <Task/Plugins/PluginModule.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <PluginInterface/vxwPlugin.h>
#include <Utility/vxwDiagnostics.h>

namespace {

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

bool IsDots(const WCHAR* name)
{
    return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}

// A drive-qualified ("C:...") or network ("\\server") path is not moved onto a base folder.
bool IsRelative(const tq::wstring& path)
{
    if (path.size() >= 2 && path[1] == u':')
        return false;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]))
        return false;
    return true;
}

// _wfullpath into a buffer of MAX_PATH characters; false when it cannot form one.
bool FullPath(const tq::wstring& path, tq::wstring* full)
{
    WCHAR buffer[MAX_PATH];
    if (!_wfullpath(buffer, path.c_str(), MAX_PATH))
        return false;
    *full = buffer;
    return true;
}

template <class F>
void ForEachMatch(const tq::wstring& pattern, F&& f)
{
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        f(data);
    } while (FindNextFileW(search, &data));
    FindClose(search);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Paths and times

FILETIME vxwGetFileTime(const tq::wstring& path)
{
    FILETIME time{0, 0};
    vxwFindFileTime(path, &time);
    return time;
}

bool vxwFindFileTime(const tq::wstring& path, FILETIME* time)
{
    // One look at the file by its name: no open, so that timing a module never opens it, and a
    // folder is timed as a file is.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        *time = FILETIME{0, 0};
        return false;
    }
    *time = data.ftLastWriteTime;
    return true;
}

tq::wstring vxwNormalizePath(const tq::wstring& path, const tq::wstring& base)
{
    if (path.empty())
        return tq::wstring();
    tq::wstring copy = path;
    if (copy.size() >= 5) {
        // From the third character to the third-last: a leading pair names a network path.
        size_t i = 2;
        while (i + 2 < copy.size()) {
            if (copy[i] == u'\\' && copy[i + 1] == u'\\')
                copy.erase(i, 1);
            else
                ++i;
        }
    }
    tq::wstring full;
    if (!FullPath(copy, &full))
        return copy;
    if (full != copy && !base.empty() && IsRelative(copy)) {
        tq::wstring folder;
        if (!FullPath(base, &folder))
            folder = base;
        if (folder.empty() || folder.back() != u'\\')
            folder += u'\\';
        full = folder + (copy[0] == u'\\' ? copy.substr(1) : copy);
    }
    return full;
}

tq::wstring vxwNormalizePathInFolderOf(const tq::wstring& file, const tq::wstring& path)
{
    const size_t slash = file.rfind(u'\\');
    return vxwNormalizePath(path, slash == tq::wstring::npos ? tq::wstring() : file.substr(0, slash + 1));
}

tq::wstring vxwFileNamePart(const tq::wstring& path)
{
    const size_t slash = path.rfind(u'\\');
    return slash == tq::wstring::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------------------------------------
// The record

CvxwPluginModule::CvxwPluginModule(HMODULE module)
{
    std::vector<WCHAR> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n < buffer.size()) {
            m_Path.assign(buffer.data(), n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    SetInstance(module);
}

CvxwPluginModule::~CvxwPluginModule()
{
    if (!m_ModuleInstance)
        return;
    if (auto finalize = reinterpret_cast<vxwFinalizeProc>(GetProcAddress(m_ModuleInstance, "vxwFinalize"))) {
        // A plug-in's failure must not end the destruction of the registry.
        try {
            finalize();
        } catch (...) {
        }
    }
    FreeLibrary(m_ModuleInstance);
    m_ModuleInstance = nullptr;
}

void CvxwPluginModule::SetInstance(HMODULE module)
{
    VXW_ASSERT_EXPR(u"m_ModuleInstance == NULL", m_ModuleInstance == nullptr, u"Can only set the module instance once.");
    m_ModuleInstance = module;
    m_Dependencies.clear();
    m_Patterns.clear();
    AddFileDependency(m_Path);
    if (auto initialize = reinterpret_cast<vxwInitializeProc>(GetProcAddress(module, "vxwInitialize")))
        initialize();
}

bool CvxwPluginModule::AddFileDependency(const tq::wstring& path)
{
    return AddFileDependency(path, vxwGetFileTime(path));
}

bool CvxwPluginModule::AddFileDependency(const tq::wstring& path, const FILETIME& time)
{
    const auto found = m_Dependencies.find(path);
    if (found != m_Dependencies.end() && found->second == time)
        return false;
    m_Dependencies[path] = time;
    return true;
}

void CvxwPluginModule::AddCacheDependency(const tq::wstring& pattern, uint32_t depth, bool scanNow)
{
    // A relative pattern is taken from the current folder: the "Assistants" folder while the
    // plug-ins are loaded.
    const tq::wstring normalised = vxwNormalizePath(pattern, tq::wstring());
    for (const Pattern& watched : m_Patterns)
        if (watched.Path == normalised)
            return;
    m_Patterns.push_back(Pattern{normalised, depth});
    if (scanNow)
        ScanDependency(normalised, depth);
}

bool CvxwPluginModule::ScanDependency(const tq::wstring& pattern, uint32_t depth)
{
    depth = std::min(depth, kMaxScanDepth);
    const size_t slash = pattern.rfind(u'\\');
    const tq::wstring folder = slash == tq::wstring::npos ? tq::wstring() : pattern.substr(0, slash + 1);
    bool changed = false;
    // "." and ".." are no matches of a pattern: the folders themselves change with every file.
    ForEachMatch(pattern, [&](const WIN32_FIND_DATAW& data) {
        if (!IsDots(data.cFileName))
            changed = AddFileDependency(folder + data.cFileName, data.ftLastWriteTime) || changed;
    });
    if (depth > 0) {
        const tq::wstring mask = vxwFileNamePart(pattern);
        ForEachMatch(folder + u"*", [&](const WIN32_FIND_DATAW& data) {
            // Never back into the folder itself or up to its parent.
            if (IsDots(data.cFileName) || !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                return;
            changed = ScanDependency(folder + data.cFileName + u"\\" + mask, depth - 1) || changed;
        });
    }
    return changed;
}

bool CvxwPluginModule::IsStale()
{
    return IsStale(tq::wstring(), FILETIME{0, 0});
}

bool CvxwPluginModule::IsStale(const tq::wstring& scanned, const FILETIME& scannedTime)
{
    for (const auto& dependency : m_Dependencies) {
        // A file that is gone, or whose time changed; one query tells both.
        FILETIME now{0, 0};
        if (!scanned.empty() && dependency.first == scanned)
            now = scannedTime;
        else if (!vxwFindFileTime(dependency.first, &now))
            return true;
        if (now != dependency.second)
            return true;
    }
    const std::vector<Pattern> patterns = m_Patterns;
    for (const Pattern& pattern : patterns)
        if (ScanDependency(pattern.Path, pattern.Depth))
            return true;
    return false;
}

void CvxwPluginModule::RefreshFileTimes()
{
    for (auto& dependency : m_Dependencies)
        dependency.second = vxwGetFileTime(dependency.first);
}
