// vxwinfo: loads the framework library from its own folder, as a host does, and prints what the
// library reports of itself.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include <windows.h>

namespace {

std::string OwnFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = 0;
    std::string s(path);
    return s.substr(0, s.rfind('/'));
}

const char* Describe(HRESULT hr)
{
    switch (hr) {
    case S_OK: return "S_OK";
    case E_FAIL: return "E_FAIL";
    case E_POINTER: return "E_POINTER";
    default: return "failure";
    }
}

}  // namespace

int main()
{
    const std::string library = OwnFolder() + "/libvxwTask.so";
    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "vxwinfo: cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    std::printf("Framework library: %s\n", library.c_str());

    using ModuleInfoFn = HRESULT (*)(int32_t, uint32_t*);
    auto moduleInfo = reinterpret_cast<ModuleInfoFn>(dlsym(module, "TQGetModuleInfo"));
    if (!moduleInfo) {
        std::fprintf(stderr, "vxwinfo: the library does not export TQGetModuleInfo\n");
        dlclose(module);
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
    dlclose(module);
    return 0;
}
