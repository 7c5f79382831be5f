// Folder searches, file times, the current folder, short path forms and the C runtime's wide
// path functions.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <windows.h>
#include <tq/paths.h>
#include <tq/wcs.h>

#include "../core/handletable.h"
#include "fileobject.h"

namespace tqplat {

namespace {

struct timespec FromFileTime(const FILETIME& t)
{
    const uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    const uint64_t seconds = ticks / 10000000ull;
    struct timespec out {};
    out.tv_sec = static_cast<time_t>(seconds >= kEpochDifference ? seconds - kEpochDifference : 0);
    out.tv_nsec = static_cast<long>((ticks % 10000000ull) * 100);
    return out;
}

bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

bool IsSep(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// Windows wildcard matching without regard to case: "*" any run, "?" one character.
bool Matches(const char16_t* pattern, const char16_t* name)
{
    const char16_t* starP = nullptr;
    const char16_t* starN = nullptr;
    while (*name) {
        if (*pattern == u'*') {
            starP = pattern++;
            starN = name;
        } else if (*pattern == u'?' || (*pattern && tq::ToUpper(*pattern) == tq::ToUpper(*name))) {
            ++pattern;
            ++name;
        } else if (starP) {
            pattern = starP + 1;
            name = ++starN;
        } else {
            return false;
        }
    }
    while (*pattern == u'*')
        ++pattern;
    return *pattern == 0;
}

void Describe(const std::string& hostPath, const tq::wstring& name, WIN32_FIND_DATAW* data)
{
    std::memset(data, 0, sizeof *data);
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0 && ::lstat(hostPath.c_str(), &st) != 0)
        std::memset(&st, 0, sizeof st);
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR) && !S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_READONLY;
    data->dwFileAttributes = attributes;
    data->ftCreationTime = ToFileTime(st.st_ctim);
    data->ftLastAccessTime = ToFileTime(st.st_atim);
    data->ftLastWriteTime = ToFileTime(st.st_mtim);
    if (!S_ISDIR(st.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    }
    const size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::memcpy(data->cFileName, name.data(), n * sizeof(WCHAR));
    data->cFileName[n] = 0;
}

class FindObject : public HandleObject {
public:
    FindObject() : HandleObject(HandleKind::FindFile) {}
    std::mutex lock;
    std::string folder;  // host path, ending in "/"
    std::vector<tq::wstring> names;
    size_t next = 0;
};

// The host path of a Windows-form path; false with the last error set when it has none.
bool HostPath(LPCWSTR path, std::string* host)
{
    if (!path || !*path)
        return Fail(ERROR_PATH_NOT_FOUND);
    const DWORD r = tq::WindowsPathToHost(path, host);
    if (r != ERROR_SUCCESS)
        return Fail(r);
    return true;
}

}  // namespace

}  // namespace tqplat

using tqplat::FileOf;

// ---------------------------------------------------------------------------------------------
// File times

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime)
{
    auto f = FileOf(hFile);
    if (!f)
        return FALSE;
    struct stat st;
    if (::fstat(f->fd, &st) != 0)
        return tqplat::Fail(ERROR_INVALID_HANDLE);
    if (lpCreationTime)
        *lpCreationTime = tqplat::ToFileTime(st.st_ctim);
    if (lpLastAccessTime)
        *lpLastAccessTime = tqplat::ToFileTime(st.st_atim);
    if (lpLastWriteTime)
        *lpLastWriteTime = tqplat::ToFileTime(st.st_mtim);
    return TRUE;
}

BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime, const FILETIME* lpLastWriteTime)
{
    auto f = FileOf(hFile);
    if (!f)
        return FALSE;
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (lpLastAccessTime)
        times[0] = tqplat::FromFileTime(*lpLastAccessTime);
    if (lpLastWriteTime)
        times[1] = tqplat::FromFileTime(*lpLastWriteTime);
    // A handle opened for times only (no access, or a folder) is set through its path.
    const int r = ::futimens(f->fd, times) == 0 ? 0 : ::utimensat(AT_FDCWD, f->hostPath.c_str(), times, 0);
    if (r != 0)
        return tqplat::Fail(errno == EPERM || errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Searches

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData)
{
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const tq::wstring name = lpFileName;
    size_t cut = name.size();
    while (cut > 0 && !tqplat::IsSep(name[cut - 1]))
        --cut;
    tq::wstring folder = name.substr(0, cut);
    tq::wstring pattern = name.substr(cut);
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (pattern == u"*.*")
        pattern = u"*";

    std::string host;
    if (folder.empty()) {
        host = ".";
    } else if (!tqplat::HostPath(folder.c_str(), &host)) {
        return INVALID_HANDLE_VALUE;
    }
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    DIR* dir = ::opendir(host.c_str());
    if (!dir) {
        SetLastError(errno == ENOTDIR || errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const bool root = host == "/";
    auto search = std::make_shared<tqplat::FindObject>();
    search->folder = host == "/" ? host : host + "/";
    std::vector<tq::wstring> dots;
    while (dirent* e = ::readdir(dir)) {
        const tq::wstring entry = tq::FromUtf8(e->d_name);
        const bool dot = entry == u"." || entry == u"..";
        if (dot && root)
            continue;
        if (!tqplat::Matches(pattern.c_str(), entry.c_str()))
            continue;
        (dot ? dots : search->names).push_back(entry);
    }
    ::closedir(dir);
    std::sort(dots.begin(), dots.end());
    std::sort(search->names.begin(), search->names.end(), [](const tq::wstring& a, const tq::wstring& b) {
        const int c = tq::CompareNoCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    search->names.insert(search->names.begin(), dots.begin(), dots.end());
    if (search->names.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    tqplat::Describe(search->folder + tq::ToUtf8(search->names[0]), search->names[0], lpFindFileData);
    search->next = 1;
    const uint32_t handle = tqplat::InsertHandle(search);
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return tqplat::ToHandle(handle);
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData)
{
    auto search = tqplat::LookupAs<tqplat::FindObject>(hFindFile, tqplat::HandleKind::FindFile);
    if (!search)
        return tqplat::Fail(ERROR_INVALID_HANDLE);
    if (!lpFindFileData)
        return tqplat::Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> guard(search->lock);
    if (search->next >= search->names.size())
        return tqplat::Fail(ERROR_NO_MORE_FILES);
    const tq::wstring& name = search->names[search->next++];
    tqplat::Describe(search->folder + tq::ToUtf8(name), name, lpFindFileData);
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile)
{
    auto search = tqplat::LookupAs<tqplat::FindObject>(hFindFile, tqplat::HandleKind::FindFile);
    if (!search)
        return tqplat::Fail(ERROR_INVALID_HANDLE);
    tqplat::RemoveHandle(tqplat::HandleValue(hFindFile));
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The current folder and path forms

namespace {

DWORD CopyOut(const tq::wstring& text, LPWSTR buffer, DWORD size)
{
    if (!buffer || size <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() >= (1u << 20)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
    return CopyOut(tq::HostPathToWindows(buffer.data()), lpBuffer, nBufferLength);
}

BOOL SetCurrentDirectoryW(LPCWSTR lpPathName)
{
    std::string host;
    if (!tqplat::HostPath(lpPathName, &host))
        return FALSE;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0)
        return tqplat::Fail(ERROR_PATH_NOT_FOUND);
    if (!S_ISDIR(st.st_mode))
        return tqplat::Fail(ERROR_DIRECTORY);
    if (::chdir(host.c_str()) != 0)
        return tqplat::Fail(ERROR_ACCESS_DENIED);
    return TRUE;
}

DWORD GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer)
{
    if (!lpszLongPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string host;
    if (!tqplat::HostPath(lpszLongPath, &host))
        return 0;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // One form per file name: the components as found, without empty and "." ones.
    std::string canonical = host[0] == '/' ? "/" : "";
    size_t i = 0;
    while (i <= host.size()) {
        size_t j = host.find('/', i);
        if (j == std::string::npos)
            j = host.size();
        const std::string part = host.substr(i, j - i);
        if (!part.empty() && part != ".") {
            if (!canonical.empty() && canonical.back() != '/')
                canonical += '/';
            canonical += part;
        }
        i = j + 1;
    }
    if (canonical.empty())
        canonical = ".";
    return CopyOut(tq::HostPathToWindows(canonical), lpszShortPath, cchBuffer);
}

WCHAR* _wfullpath(WCHAR* absPath, const WCHAR* relPath, size_t maxLength)
{
    WCHAR current[] = u".";
    const WCHAR* name = relPath && *relPath ? relPath : current;
    const DWORD needed = GetFullPathNameW(name, 0, nullptr, nullptr);
    if (needed == 0) {
        errno = EINVAL;
        return nullptr;
    }
    std::vector<WCHAR> buffer(needed);
    const DWORD length = GetFullPathNameW(name, needed, buffer.data(), nullptr);
    if (length == 0 || length >= needed) {
        errno = EINVAL;
        return nullptr;
    }
    if (!absPath) {
        absPath = static_cast<WCHAR*>(std::malloc((length + 1) * sizeof(WCHAR)));
        if (!absPath) {
            errno = ENOMEM;
            return nullptr;
        }
    } else if (length + 1 > maxLength) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(absPath, buffer.data(), (length + 1) * sizeof(WCHAR));
    return absPath;
}

int _waccess(const WCHAR* path, int mode)
{
    std::string host;
    if (!path || tq::WindowsPathToHost(path, &host) != ERROR_SUCCESS) {
        errno = ENOENT;
        return -1;
    }
    int how = F_OK;
    if (mode & 2)
        how |= W_OK;
    if (mode & 4)
        how |= R_OK;
    return ::access(host.c_str(), how) == 0 ? 0 : -1;
}
