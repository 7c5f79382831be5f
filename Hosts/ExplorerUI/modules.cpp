// The explorer's resource modules: the built folder and staging into a test's folder.
#include <Hosts/Include/vxExplorerModules.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <tq/paths.h>
#include <tq/wcs.h>
#include <tq/wstring.h>

namespace {

constexpr const char16_t* kModules[] = {
    u"TqVexRes.dll",    u"TqVexResChs.dll", u"TqVexResDeu.dll", u"TqVexResFra.dll",
    u"TqVexResJpn.dll", u"TqVexResKor.dll", u"VxVex.dll",
};

// The module's index in kModules, or -1.
int ModuleIndex(const char16_t* name)
{
    for (size_t i = 0; i < sizeof kModules / sizeof kModules[0]; ++i)
        if (tq::ToUpper(tq::wstring(name)) == tq::ToUpper(tq::wstring(kModules[i])))
            return static_cast<int>(i);
    return -1;
}

HRESULT FromError(const std::error_code& error)
{
    return HRESULT_FROM_WIN32(error.value() == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
}

}  // namespace

LPCWSTR vxExplorerModulesFolder()
{
    static const tq::wstring folder = tq::HostPathToWindows(TQ_EXPLORER_MODULES_DIR);
    return reinterpret_cast<LPCWSTR>(folder.c_str());
}

HRESULT vxStageExplorerModules(LPCWSTR folder, const LPCWSTR* names, UINT count)
{
    if (!folder || (count && !names))
        return E_POINTER;
    std::vector<int> chosen;
    for (UINT i = 0; i < count; ++i) {
        const int index = names[i] ? ModuleIndex(reinterpret_cast<const char16_t*>(names[i])) : -1;
        if (index < 0)
            return E_INVALIDARG;
        chosen.push_back(index);
    }
    std::string target;
    if (tq::WindowsPathToHost(reinterpret_cast<const char16_t*>(folder), &target) != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(target, error);
    if (error)
        return FromError(error);
    // Any case: the loader finds a module without regard to it.
    for (const fs::directory_entry& entry : fs::directory_iterator(target, error)) {
        const tq::wstring name = tq::FromUtf8(entry.path().filename().string());
        if (ModuleIndex(name.c_str()) >= 0 && !fs::remove(entry.path(), error) && error)
            return FromError(error);
    }
    if (error)
        return FromError(error);
    const fs::path built(TQ_EXPLORER_MODULES_DIR);
    for (int index : chosen) {
        const std::string name = tq::ToUtf8(kModules[index]);
        fs::copy_file(built / name, fs::path(target) / name, fs::copy_options::overwrite_existing, error);
        if (error)
            return FromError(error);
    }
    return S_OK;
}
