// The record of one plug-in module, owned by the plug-in manager's module list; its position in
// that list is the module index that the plug-in cache writes for every object the module
// registered.
//
// Beside the module's handle while it is loaded, a record keeps the files whose change makes the
// module's cache entry stale: the module file itself, the files a plug-in named while it
// registered, and the watched patterns whose matches count as such files, each with its last-write
// time as recorded. A record has no lock of its own: it is used under the manager's locks.
#pragma once

#include <map>
#include <vector>

#include <windows.h>
#include <tq/wstring.h>
#include <tqcom/tqexport.h>

class VXW_INTERNAL CvxwPluginModule {
public:
    // A watched pattern ("C:\a\*.dat") and the number of folder levels below its folder that are
    // searched too.
    struct Pattern {
        tq::wstring Path;
        uint32_t Depth = 0;
    };

    // An empty record (the plug-in cache fills it).
    CvxwPluginModule() = default;
    // A record of a module file that is not loaded.
    explicit CvxwPluginModule(const tq::wstring& path) : m_Path(path) {}
    // A record of a loaded module: its path as the system reports it for the handle, then
    // SetInstance.
    explicit CvxwPluginModule(HMODULE module);
    // A loaded module is finalised ("vxwFinalize") and freed.
    ~CvxwPluginModule();
    CvxwPluginModule(const CvxwPluginModule&) = delete;
    CvxwPluginModule& operator=(const CvxwPluginModule&) = delete;

    // Stores the handle of the loaded module (a second one is reported and replaces the first),
    // starts the dependencies afresh with the module file and calls the module's "vxwInitialize".
    void SetInstance(HMODULE module);
    // Records a file with its current time; true when it is new or its time changed.
    bool AddFileDependency(const tq::wstring& path);
    // The same with the time already known (a folder search found the file with it).
    bool AddFileDependency(const tq::wstring& path, const FILETIME& time);
    // Watches a pattern, normalised against the current folder; one already watched is not added
    // again. With scanNow its matches are recorded at once.
    void AddCacheDependency(const tq::wstring& pattern, uint32_t depth, bool scanNow);
    // Records the matches of a pattern, searching depth levels of sub-folders; true when any was
    // new or changed. The depth is bounded (kMaxScanDepth).
    bool ScanDependency(const tq::wstring& pattern, uint32_t depth);
    // Whether a recorded file is gone or changed, or a watched pattern has a new or changed match.
    bool IsStale();
    // The same, with one file's current time known already (the folder scan found the module file
    // with its time), so that the file is not looked at again.
    bool IsStale(const tq::wstring& scanned, const FILETIME& scannedTime);
    // Records the current time of every recorded file.
    void RefreshFileTimes();

    // Folder levels searched below a pattern's folder at most, whatever depth a plug-in or the
    // cache asks for: a folder link that leads back up would otherwise recurse without end.
    static constexpr uint32_t kMaxScanDepth = 32;

    // The module file's full path.
    tq::wstring m_Path;
    // Recorded files and their last-write times, ordered by path.
    std::map<tq::wstring, FILETIME> m_Dependencies;
    // Watched patterns in the order added, no two equal.
    std::vector<Pattern> m_Patterns;
    // Confirmed current or loaded successfully in this run.
    bool m_Valid = false;
    // Null while the module is not loaded.
    HMODULE m_ModuleInstance = nullptr;
};

// A file's or folder's last-write time, taken by its name without opening it; 0 when there is no
// such file.
VXW_INTERNAL FILETIME vxwGetFileTime(const tq::wstring& path);
// The same, false (and 0) when there is no such file: whether it exists and its time in one look.
VXW_INTERNAL bool vxwFindFileTime(const tq::wstring& path, FILETIME* time);
inline bool operator==(const FILETIME& a, const FILETIME& b) noexcept
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}
inline bool operator!=(const FILETIME& a, const FILETIME& b) noexcept
{
    return !(a == b);
}

// The full form of a path: repeated backslashes inside it reduced to one (a leading pair, a network
// path, stays; paths of up to four characters are left as they are), then the full path. A
// relative path is taken from the base folder when one is given, else from the current folder; an
// absolute path is never moved onto the base. An empty path gives an empty result; a path whose
// full form is too long for MAX_PATH is returned as it came (after the reduction).
VXW_INTERNAL tq::wstring vxwNormalizePath(const tq::wstring& path, const tq::wstring& base);
// vxwNormalizePath of the path against the folder of the file (its part up to and including the
// last backslash).
VXW_INTERNAL tq::wstring vxwNormalizePathInFolderOf(const tq::wstring& file, const tq::wstring& path);
// The part after the last backslash, or the whole path when there is none.
VXW_INTERNAL tq::wstring vxwFileNamePart(const tq::wstring& path);
