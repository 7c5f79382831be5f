// Helpers of the loader tests: where the test modules are, and folders of copies in the sandbox.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include <windows.h>
#include <tq/paths.h>

namespace loadertest {

inline std::string Module(const std::string& relative)
{
    return std::string(TQ_LOADER_MODULES) + "/" + relative;
}

inline tq::wstring Win(const std::string& host)
{
    return tq::HostPathToWindows(host);
}

// A fresh folder in the sandbox.
inline std::string Folder(const std::string& name)
{
    const std::string path = tq::SandboxFolder("Temp") + "/" + name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

inline void Copy(const std::string& from, const std::string& to)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

inline tq::wstring FileNameOf(HMODULE h)
{
    WCHAR buffer[1024];
    const DWORD n = GetModuleFileNameW(h, buffer, 1024);
    return tq::wstring(buffer, n);
}

// Whether the dynamic linker still holds the file.
inline bool InProcess(const std::string& host)
{
    void* h = dlopen(host.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

template <class F>
F Export(HMODULE h, const char* name)
{
    return reinterpret_cast<F>(GetProcAddress(h, name));
}

}  // namespace loadertest
