// vxwinstall: registers the installation that holds this program, as an installer would: the
// machine-wide "Software\Quorvane\Assistants" value "Path" names the folder of the framework
// library. The registry is the one of the current sandbox (TQ_SANDBOX, or the user's state folder).
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include <windows.h>
#include <tq/paths.h>

namespace {

std::string OwnFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    path[n] = 0;
    std::string s(path);
    return s.substr(0, s.rfind('/'));
}

LSTATUS SetString(HKEY root, const char16_t* subkey, const char16_t* name, const tq::wstring& value)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return status;
}

}  // namespace

int main()
{
    const std::string folder = OwnFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "vxwinstall: cannot tell the installation folder\n");
        return 1;
    }
    const tq::wstring path = tq::HostPathToWindows(folder);
    const LSTATUS status = SetString(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants", u"Path", path);
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "vxwinstall: cannot write the registry %s/registry.sqlite (error %d)\n",
                     tq::SandboxRoot().c_str(), static_cast<int>(status));
        return 1;
    }
    std::printf("Installed %s (registry under %s)\n", tq::ToUtf8(path).c_str(), tq::SandboxRoot().c_str());
    return 0;
}
