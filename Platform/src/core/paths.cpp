/*
 * Translates between Windows paths and host paths, and locates the sandbox folders. A Windows path
 * is first normalized to backslashes, stripped of its prefix and drive, turned into a slash path,
 * and then matched against the names on disk ignoring case. Sandbox folders are created on demand
 * each time their path is asked for.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include <tq/paths.h>
#include <tq/wcs.h>
#include <winerror.h>

namespace tq {

namespace {

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name ignoring case, or name itself.
std::string MatchInFolder(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return name;
    const wstring wanted = FromUtf8(name);
    std::string found = name;
    while (dirent* e = readdir(dir)) {
        if (EqualNoCase(FromUtf8(e->d_name), wanted)) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string ResolveCase(const std::string& path)
{
    // An exact match wins, so the folder scans below run only when the spelling given is not on
    // disk.
    if (path.empty() || Exists(path))
        return path;
    const bool absolute = path[0] == '/';
    std::string out = absolute ? "/" : "";
    size_t i = absolute ? 1 : 0;
    bool missing = false;
    // Rebuilds the path part by part. With only "/foo/Bar" on disk, "/Foo/bar" first becomes
    // "/foo", and "bar" is then looked up in that corrected folder, giving "/foo/Bar".
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string part = path.substr(i, j - i);
        if (!part.empty() && part != "." && part != ".." && !missing) {
            const std::string folder = out.empty() ? "" : (out.size() > 1 && out.back() == '/' ? out.substr(0, out.size() - 1) : out);
            const std::string candidate = out + part;
            if (!Exists(candidate)) {
                part = MatchInFolder(folder.empty() ? "." : folder, part);
                // Once a part has no match, the rest is kept as given, so a path for a new file
                // keeps the caller's spelling.
                missing = !Exists(out + part);
            }
        }
        out += part;
        if (j < path.size())
            out += '/';
        i = j + 1;
    }
    return out;
}

void MakeFolders(const std::string& path)
{
    // Starts at 1 to skip a leading slash: "/a/b" makes "/a", then "/a/b". The mkdir result is
    // ignored, so folders that already exist do no harm.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0700);
    }
}

}  // namespace

DWORD WindowsPathToHost(wstring_view path, std::string* host)
{
    wstring p(path);
    // Done first so that the prefix and network tests below also catch paths written with forward
    // slashes.
    for (auto& c : p)
        if (c == u'/')
            c = u'\\';
    // The long-path prefix names the same file.
    if (p.compare(0, 4, u"\\\\?\\") == 0) {
        if (EqualNoCase(wstring_view(p).substr(4, 4), u"UNC\\"))
            return ERROR_PATH_NOT_FOUND;
        p.erase(0, 4);
    }
    // Must follow the prefix removal, since the long-path prefix itself starts with two
    // backslashes. Network paths have no host counterpart here.
    if (p.compare(0, 2, u"\\\\") == 0)
        return ERROR_PATH_NOT_FOUND;
    std::string out;
    size_t start = 0;
    if (p.size() >= 2 && p[1] == u':') {
        if (ToUpper(p[0]) != u'C')
            return ERROR_PATH_NOT_FOUND;
        start = 2;  // "C:\x" is absolute; "C:x" is relative to the current folder
    }
    for (size_t i = start; i < p.size(); ++i)
        if (p[i] == u'\\')
            p[i] = u'/';
    out = ToUtf8(wstring_view(p).substr(start));
    // The framework's debug dump goes to a fixed file at the root of the drive: it stays inside
    // the machine's sandbox, in its Temp folder, instead of the host's root.
    if (EqualNoCase(FromUtf8(out), u"/tmp.txt")) {
        if (host)
            *host = SandboxFolder("Temp") + "/tmp.txt";
        return ERROR_SUCCESS;
    }
    // host may be null when the caller wants only the result code.
    if (host)
        *host = ResolveCase(out);
    return ERROR_SUCCESS;
}

wstring HostPathToWindows(std::string_view host)
{
    wstring out = FromUtf8(host);
    for (auto& c : out)
        if (c == u'/')
            c = u'\\';
    // Only absolute paths get the drive: "/a/b" becomes "C:\a\b", while "a/b" becomes "a\b".
    if (!out.empty() && out[0] == u'\\')
        out.insert(0, u"C:");
    return out;
}

std::string SandboxRoot()
{
    std::string root;
    // TQ_SANDBOX comes first, then XDG_STATE_HOME, then HOME, with /tmp as the last base; an empty
    // variable counts as unset.
    if (const char* s = std::getenv("TQ_SANDBOX"); s && *s) {
        root = s;
    } else {
        const char* state = std::getenv("XDG_STATE_HOME");
        if (state && *state) {
            root = std::string(state) + "/quorvane";
        } else {
            const char* home = std::getenv("HOME");
            root = std::string(home && *home ? home : "/tmp") + "/.local/state/quorvane";
        }
    }
    // Trailing slashes go so that SandboxFolder can append its own, but a root of "/" alone is
    // kept.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    MakeFolders(root);
    return root;
}

std::string SandboxFolder(std::string_view name)
{
    const std::string folder = SandboxRoot() + "/" + std::string(name);
    MakeFolders(folder);
    return folder;
}

}  // namespace tq
