#include <Utility/VexInstall.h>

#include <atomic>
#include <cstring>

#include <objbase.h>
#include <tq/codepage.h>
#include <tq/hresult.h>

#include <Task/Workspace/ReferencedVXSConfiguration.h>
#include <Task/Core/StaticTables.h>
#include <Utility/vxwDiagnostics.h>

namespace {

vxwVexInstallValues g_Values;
// The attempts are marked and checked under the explorer install lock. The ready flags are set
// when a first call has finished its work, so that a later caller may skip the lock: a caller
// that came while the first one was still reading waits for it on the lock.
bool g_ValuesAttempted = false;
bool g_StoreAttempted = false;
std::atomic<bool> g_ValuesReady{false};
std::atomic<bool> g_StoreReady{false};

HMODULE g_VxsModule = nullptr;
HMODULE g_VxsUtilsModule = nullptr;
vxsGetConfigurationProc g_GetConfiguration = nullptr;
vxsGetConfigurationExProc g_GetConfigurationEx = nullptr;

class InstallLock {
public:
    InstallLock() : m_Lock(vxwGetExplorerInstallLock()) { EnterCriticalSection(m_Lock); }
    ~InstallLock() { LeaveCriticalSection(m_Lock); }
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

private:
    LPCRITICAL_SECTION m_Lock;
};

// Reads one string value into both buffers: the wide form as stored, then the narrow form in the
// ANSI code page. A value that does not fit a buffer leaves that buffer empty. The result is that
// of the narrow read, which decides what is read next.
template <size_t WideSize, size_t NarrowSize>
bool ReadValue(HKEY key, LPCWSTR name, WCHAR (&wide)[WideSize], char (&narrow)[NarrowSize])
{
    wide[0] = 0;
    narrow[0] = 0;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    tq::wstring text(bytes / sizeof(WCHAR) + 1, u'\0');
    DWORD size = static_cast<DWORD>(text.size() * sizeof(WCHAR));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&text[0]), &size) != ERROR_SUCCESS)
        return false;
    text.resize(size / sizeof(WCHAR));
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    const size_t end = text.find(u'\0');
    if (end != tq::wstring::npos)
        text.resize(end);
    if (text.size() < WideSize)
        std::memcpy(wide, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    const std::string ansi = tq::WideToAnsi(text);
    if (ansi.size() >= NarrowSize)
        return false;
    std::memcpy(narrow, ansi.c_str(), ansi.size() + 1);
    return true;
}

template <size_t N>
void Copy(WCHAR (&to)[N], const WCHAR (&from)[N])
{
    std::memcpy(to, from, sizeof to);
}
template <size_t N>
void Copy(char (&to)[N], const char (&from)[N])
{
    std::memcpy(to, from, sizeof to);
}

// An empty value (both forms) takes the other one's.
template <size_t W, size_t A>
void Fallback(WCHAR (&wide)[W], char (&narrow)[A], const WCHAR (&fromWide)[W], const char (&fromNarrow)[A])
{
    if (wide[0] == 0)
        Copy(wide, fromWide);
    if (narrow[0] == 0)
        Copy(narrow, fromNarrow);
}

void ReadValuesLocked()
{
    // Marked before the key is looked for: a missing key is not looked for again.
    if (g_ValuesAttempted)
        return;
    g_ValuesAttempted = true;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Vex Explorer", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    vxwVexInstallValues& v = g_Values;
    if (ReadValue(key, u"CurrentPath", v.CurrentPathW, v.CurrentPathA)) {
        ReadValue(key, u"CurrentVersion", v.CurrentVersionW, v.CurrentVersionA);
        ReadValue(key, u"Command", v.CommandW, v.CommandA);
    }
    if (!ReadValue(key, u"SelfRegisteredPath", v.SelfRegisteredPathW, v.SelfRegisteredPathA)) {
        Copy(v.SelfRegisteredPathW, v.CurrentPathW);
        Copy(v.SelfRegisteredPathA, v.CurrentPathA);
        Copy(v.SelfRegisteredCommandW, v.CommandW);
        Copy(v.SelfRegisteredCommandA, v.CommandA);
        Copy(v.SelfRegisteredVersionW, v.CurrentVersionW);
        Copy(v.SelfRegisteredVersionA, v.CurrentVersionA);
    } else {
        ReadValue(key, u"SelfRegisteredVersion", v.SelfRegisteredVersionW, v.SelfRegisteredVersionA);
        ReadValue(key, u"SelfRegisteredCommand", v.SelfRegisteredCommandW, v.SelfRegisteredCommandA);
    }
    if (ReadValue(key, u"CurrentVxsPath", v.CurrentVxsPathW, v.CurrentVxsPathA))
        ReadValue(key, u"CurrentVxsVersion", v.CurrentVxsVersionW, v.CurrentVxsVersionA);
    if (!ReadValue(key, u"SelfRegisteredVxsPath", v.SelfRegisteredVxsPathW, v.SelfRegisteredVxsPathA)) {
        Copy(v.SelfRegisteredVxsPathW, v.CurrentVxsPathW);
        Copy(v.SelfRegisteredVxsPathA, v.CurrentVxsPathA);
        Copy(v.SelfRegisteredVxsVersionW, v.CurrentVxsVersionW);
        Copy(v.SelfRegisteredVxsVersionA, v.CurrentVxsVersionA);
    } else {
        ReadValue(key, u"SelfRegisteredVxsVersion", v.SelfRegisteredVxsVersionW, v.SelfRegisteredVxsVersionA);
    }
    RegCloseKey(key);
    Fallback(v.CurrentVxsPathW, v.CurrentVxsPathA, v.CurrentPathW, v.CurrentPathA);
    Fallback(v.CurrentVxsVersionW, v.CurrentVxsVersionA, v.CurrentVersionW, v.CurrentVersionA);
    Fallback(v.SelfRegisteredVxsPathW, v.SelfRegisteredVxsPathA, v.SelfRegisteredPathW, v.SelfRegisteredPathA);
    Fallback(v.SelfRegisteredVxsVersionW, v.SelfRegisteredVxsVersionA, v.SelfRegisteredVersionW,
             v.SelfRegisteredVersionA);
}

// The folder and a file name with exactly one backslash between them, whether or not the folder
// as the installer wrote it ends with one.
tq::wstring JoinFolder(const WCHAR* folder, const char16_t* name)
{
    tq::wstring path(folder);
    while (!path.empty() && (path.back() == u'\\' || path.back() == u'/'))
        path.pop_back();
    path += u'\\';
    path += name;
    return path;
}

void BindStoreLocked()
{
    if (g_StoreAttempted)
        return;
    g_StoreAttempted = true;
    ReadValuesLocked();
    g_ValuesReady.store(true, std::memory_order_release);
    const WCHAR* folder = g_Values.SelfRegisteredVxsPathW;
    if (folder[0] == 0)
        return;
    HMODULE vxs = LoadLibraryExW(JoinFolder(folder, u"vxs.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    HMODULE utils =
        LoadLibraryExW(JoinFolder(folder, u"vxsutils.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // What loaded stays loaded for the life of the process, as the bound getters would.
    g_VxsModule = vxs;
    g_VxsUtilsModule = utils;
    if (!vxs || !utils)
        return;
    g_GetConfiguration = reinterpret_cast<vxsGetConfigurationProc>(GetProcAddress(vxs, "vxsGetConfiguration"));
    g_GetConfigurationEx =
        reinterpret_cast<vxsGetConfigurationExProc>(GetProcAddress(vxs, "vxsGetConfigurationEx"));
}

IvxsConfiguration* Answer(HRESULT hr, IvxsConfiguration* configuration, HRESULT* status)
{
    if (SUCCEEDED(hr) && !configuration)
        hr = E_FAIL;
    if (FAILED(hr) && configuration) {
        configuration->Release();
        configuration = nullptr;
    }
    if (status)
        *status = hr;
    return configuration;
}

}  // namespace

void vxwReadVexInstallKeys()
{
    if (g_ValuesReady.load(std::memory_order_acquire))
        return;
    InstallLock lock;
    ReadValuesLocked();
    g_ValuesReady.store(true, std::memory_order_release);
}

const vxwVexInstallValues& vxwGetVexInstallValues()
{
    vxwReadVexInstallKeys();
    return g_Values;
}

LPCWSTR vxwGetVexPathW()
{
    vxwReadVexInstallKeys();
    return g_Values.SelfRegisteredPathW[0] ? g_Values.SelfRegisteredPathW : nullptr;
}

LPCSTR vxwGetVexPathA()
{
    vxwReadVexInstallKeys();
    return g_Values.SelfRegisteredPathA[0] ? g_Values.SelfRegisteredPathA : nullptr;
}

void vxwLoadVxsLibraries()
{
    if (g_StoreReady.load(std::memory_order_acquire))
        return;
    InstallLock lock;
    BindStoreLocked();
    g_StoreReady.store(true, std::memory_order_release);
}

IvxsConfiguration* vxwVxsGetConfigurationStatus(DWORD value32, UINT_PTR value, HRESULT* status)
{
    vxwLoadVxsLibraries();
    if (!g_GetConfiguration)
        return nullptr;
    IvxsConfiguration* configuration = nullptr;
    const HRESULT hr = g_GetConfiguration(value, value32, &configuration);
    return Answer(hr, configuration, status);
}

IvxsConfiguration* vxwVxsGetConfiguration(DWORD value32, UINT_PTR value)
{
    return vxwVxsGetConfigurationStatus(value32, value, nullptr);
}

IvxsConfiguration* vxwVxsGetConfigurationEx(const vxsConfigurationRequest* request, HRESULT* status)
{
    if (!request) {
        if (status)
            *status = E_POINTER;
        return nullptr;
    }
    vxwLoadVxsLibraries();
    if (!g_GetConfigurationEx)
        return nullptr;
    IvxsConfiguration* configuration = nullptr;
    const HRESULT hr = g_GetConfigurationEx(request, &configuration);
    return Answer(hr, configuration, status);
}

tq::wstring vxwParseTaskLocation(LPCWSTR name)
{
    if (!name || !*name)
        return tq::wstring();
    // A task kept in no store is known by its name alone.
    const tq::wstring given(name);
    if (given.compare(0, 5, u"NOVXS") == 0)
        return given;
    CtqComPtr<IvxwReferencedVXSConfiguration> referenced;
    const HRESULT hr = vxwGetVXSConfiguration(name, &referenced);
    if (FAILED(hr))
        tq::ThrowHr(hr);
    if (!referenced)
        return name;
    CtqComPtr<IvxsConfiguration> configuration;
    referenced->GetConfiguration(&configuration);
    if (!configuration)
        return name;
    LPWSTR canonical = nullptr;
    if (FAILED(configuration->GetName(&canonical)) || !canonical)
        return name;
    tq::wstring result(canonical);
    CoTaskMemFree(canonical);
    return result;
}

tq::wstring vxwParseTaskLocation(const tq::wstring& name)
{
    return vxwParseTaskLocation(name.c_str());
}

namespace {

struct KnownTaskType {
    GUID type;
    const char16_t* itemTypeName;
    const char16_t* assistantName;
};

// The task types this installation ships assistants for.
constexpr KnownTaskType kKnownTaskTypes[] = {
    {tq::MakeGuid("5E1A7C01-3B2D-4C6E-9A10-7F3B2C1D0E01"), u"Measurement Task", u"Measurement Assistant"},
    {tq::MakeGuid("5E1A7C01-3B2D-4C6E-9A10-7F3B2C1D0E02"), u"Signal Generation Task", u"Signal Assistant"},
    {tq::MakeGuid("5E1A7C01-3B2D-4C6E-9A10-7F3B2C1D0E03"), u"Image Inspection Task", u"Inspection Assistant"},
    {tq::MakeGuid("5E1A7C01-3B2D-4C6E-9A10-7F3B2C1D0E04"), u"Motion Sequence", u"Motion Assistant"},
    {tq::MakeGuid("5E1A7C01-3B2D-4C6E-9A10-7F3B2C1D0E05"), u"Data Logging Task", u"Logging Assistant"},
    {tq::MakeGuid("5E1A7C01-3B2D-4C6E-9A10-7F3B2C1D0E06"), u"Instrument Control Task", u"Instrument Assistant"},
    {tq::MakeGuid("5E1A7C01-3B2D-4C6E-9A10-7F3B2C1D0E07"), u"Test Sequence", u"Sequence Assistant"},
    {tq::MakeGuid("5E1A7C01-3B2D-4C6E-9A10-7F3B2C1D0E08"), u"Analysis Script", u"Analysis Assistant"},
};

}  // namespace

bool vxwGetTaskTypeNames(const GUID& type, tq::wstring& itemTypeName, tq::wstring& assistantName)
{
    for (const KnownTaskType& row : kKnownTaskTypes)
        if (IsEqualGUID(row.type, type)) {
            itemTypeName = row.itemTypeName;
            assistantName = row.assistantName;
            return true;
        }
    return false;
}
