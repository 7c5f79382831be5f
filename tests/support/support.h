// The fixture of the support tests: the plug-in kit's own framework folder and recording monitor,
// with the machine values an installer writes and the staged stand-ins of the outside modules.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include <windows.h>
#include <tq/paths.h>
#include <tq/wstring.h>

#include "kit/fixture.h"

namespace support {

// A folder of the staged build in Windows form ("Flowbench", "VexStore", "UI Providers").
inline tq::wstring Staged(const char* folder)
{
    return tq::HostPathToWindows(std::string(TQKIT_STAGE_DIR) + "/" + folder);
}

inline std::string Host(const tq::wstring& windowsPath)
{
    std::string host;
    tq::WindowsPathToHost(windowsPath, &host);
    return host;
}

inline void MakeFolder(const tq::wstring& folder)
{
    mkdir(Host(folder).c_str(), 0700);
}

// A link at link (Windows form) to a staged file or folder.
inline void LinkStaged(const char* staged, const tq::wstring& link)
{
    const std::string target = std::string(TQKIT_STAGE_DIR) + "/" + staged;
    ASSERT_EQ(symlink(target.c_str(), Host(link).c_str()), 0) << staged;
}

inline void SetMachineString(const tq::wstring& subkey, const char16_t* name, const tq::wstring& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (u"Software\\Quorvane\\" + subkey).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
}

// An export of a stand-in module loaded by its path (the module the framework loads too).
template <class Proc>
Proc StandIn(const tq::wstring& path, const char* name)
{
    HMODULE module = LoadLibraryW(path.c_str());
    EXPECT_NE(module, nullptr) << tq::ToUtf8(path);
    return module ? reinterpret_cast<Proc>(GetProcAddress(module, name)) : nullptr;
}

class SupportTest : public tqkit::PluginKitTest {
protected:
    // How many reports contain the text.
    size_t ReportsWith(const tq::wstring& text)
    {
        const std::vector<tq::wstring> lines = Reports();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const tq::wstring& line) {
            return line.find(text) != tq::wstring::npos;
        }));
    }
};

}  // namespace support
