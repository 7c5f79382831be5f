// GetFullPathNameW: the textual resolution of a Windows-form name against the current folder.
// Nothing on disk is looked at, as on the platform.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <tq/paths.h>

namespace {

constexpr size_t kMaxPath = 32767;

bool IsSep(char16_t c)
{
    return c == u'\\' || c == u'/';
}

bool IsDriveLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

std::u16string CurrentFolder()
{
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() >= (1u << 20))
            return u"C:\\";
        buffer.resize(buffer.size() * 2);
    }
    return tq::HostPathToWindows(buffer.data());
}

// Splits a path into its root ("C:", "\\server\share") and the rest; relative forms are joined
// to the current folder first.
void Absolute(const std::u16string& name, std::u16string* root, std::u16string* rest)
{
    if (name.size() >= 2 && IsSep(name[0]) && IsSep(name[1])) {
        // \\server\share\rest
        size_t i = 2;
        while (i < name.size() && !IsSep(name[i]))
            ++i;
        if (i < name.size())
            ++i;
        while (i < name.size() && !IsSep(name[i]))
            ++i;
        *root = name.substr(0, i);
        *rest = name.substr(i);
        return;
    }
    if (name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == u':') {
        *root = name.substr(0, 2);
        if (name.size() > 2 && IsSep(name[2])) {
            *rest = name.substr(2);
            return;
        }
        // A drive-relative name: relative to the current folder on its drive, else to its root.
        const std::u16string cwd = CurrentFolder();
        if ((name[0] | 0x20) == (cwd[0] | 0x20))
            *rest = cwd.substr(2) + u"\\" + name.substr(2);
        else
            *rest = u"\\" + name.substr(2);
        return;
    }
    const std::u16string cwd = CurrentFolder();
    *root = cwd.substr(0, 2);
    if (!name.empty() && IsSep(name[0]))
        *rest = name;
    else
        *rest = cwd.substr(2) + u"\\" + name;
}

}  // namespace

DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart)
{
    if (lpFilePart)
        *lpFilePart = nullptr;
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string name(lpFileName);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    if (name.size() > kMaxPath) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }

    std::u16string root, rest;
    Absolute(name, &root, &rest);
    for (char16_t& c : root) {
        if (c == u'/')
            c = u'\\';
    }

    std::vector<std::u16string> parts;
    std::u16string part;
    auto take = [&] {
        if (part.empty() || part == u".") {
        } else if (part == u"..") {
            if (!parts.empty())
                parts.pop_back();
        } else {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char16_t c : rest) {
        if (IsSep(c))
            take();
        else
            part += c;
    }
    const bool trailingSep = !rest.empty() && IsSep(rest.back());
    take();
    if (!parts.empty() && !trailingSep) {
        std::u16string& last = parts.back();
        while (!last.empty() && (last.back() == u'.' || last.back() == u' '))
            last.pop_back();
        if (last.empty())
            parts.pop_back();
    }

    std::u16string full = root + u"\\";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            full += u'\\';
        full += parts[i];
    }
    if (trailingSep && !parts.empty())
        full += u'\\';
    if (full.size() > kMaxPath) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }

    if (!lpBuffer || full.size() + 1 > nBufferLength)
        return static_cast<DWORD>(full.size() + 1);
    std::memcpy(lpBuffer, full.data(), full.size() * sizeof(WCHAR));
    lpBuffer[full.size()] = 0;
    if (lpFilePart && !parts.empty() && full.back() != u'\\')
        *lpFilePart = lpBuffer + (full.size() - parts.back().size());
    return static_cast<DWORD>(full.size());
}
