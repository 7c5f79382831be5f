#include <Utility/vxwHelpers.h>
#include <Utility/tqUtilities.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <tq/codepage.h>
#include <tq/wcs.h>

#include <Task/Core/StaticTables.h>

namespace {

constexpr const char16_t kMakerKey[] = u"Software\\Quorvane";
constexpr const char16_t kMakerKey32[] = u"Software\\Wow6432Node\\Quorvane";

// Closes a key at the end of a scope.
class KeyHolder {
public:
    KeyHolder() = default;
    ~KeyHolder()
    {
        if (m_Key)
            RegCloseKey(m_Key);
    }
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    HKEY* operator&() { return &m_Key; }
    operator HKEY() const { return m_Key; }

private:
    HKEY m_Key = nullptr;
};

tq::wstring MakerSubkey(const char16_t* base, const tq::wstring& subkey)
{
    tq::wstring key(base);
    if (!subkey.empty())
        key += u"\\" + subkey;
    return key;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registry

DWORD vxwReadRegistryDword(const tq::wstring& subkey, const tq::wstring& valueName, DWORD defaultValue)
{
    KeyHolder key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, MakerSubkey(kMakerKey, subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return defaultValue;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS)
        return defaultValue;
    return value;
}

tq::wstring vxwReadRegistryString(HKEY root, const tq::wstring& subkey, const tq::wstring& valueName,
                                  const tq::wstring& defaultValue, bool view32)
{
    KeyHolder key;
    if (RegOpenKeyExW(root, MakerSubkey(view32 ? kMakerKey32 : kMakerKey, subkey).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return defaultValue;
    // One unit more than the read may fill, so that a value stored without its terminator still
    // ends inside the buffer.
    constexpr DWORD kUnits = 1024;
    WCHAR buffer[kUnits + 1] = {};
    DWORD size = kUnits * sizeof(WCHAR);
    if (RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return defaultValue;
    return tq::wstring(buffer, ::wcsnlen(buffer, size / sizeof(WCHAR)));
}

tq::wstring vxwReadUserRegistryString(const tq::wstring& subkey, const tq::wstring& valueName,
                                      const tq::wstring& defaultValue)
{
    return vxwReadRegistryString(HKEY_CURRENT_USER, subkey, valueName, defaultValue, false);
}

tq::wstring vxwReadMachineRegistryString(const tq::wstring& subkey, const tq::wstring& valueName,
                                         const tq::wstring& defaultValue)
{
    return vxwReadRegistryString(HKEY_LOCAL_MACHINE, subkey, valueName, defaultValue, false);
}

LSTATUS vxwCreateRegistryKey(HKEY root, const tq::wstring& subkey)
{
    KeyHolder maker;
    LSTATUS status = RegOpenKeyExW(root, kMakerKey, 0, KEY_CREATE_SUB_KEY, &maker);
    if (status != ERROR_SUCCESS)
        return status;
    KeyHolder created;
    return RegCreateKeyExW(maker, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &created, nullptr);
}

LSTATUS vxwWriteUserRegistryString(const tq::wstring& subkey, const tq::wstring& valueName, const tq::wstring& text)
{
    // The whole path is created: in a fresh profile not even the maker's key exists yet, and a
    // user's values (the styles last run among them) must still be stored.
    KeyHolder key;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, MakerSubkey(kMakerKey, subkey).c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    return RegSetValueExW(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

tq::wstring vxwGetAssistantsPath()
{
    return vxwReadMachineRegistryString(u"Assistants", u"Path", tq::wstring());
}

// ---------------------------------------------------------------------------------------------
// Time

double vxwGetTimeSeconds()
{
    // The counter's frequency does not change while the system runs: the start-up takes it once.
    const double frequency = g_PerformanceFrequency;
    LARGE_INTEGER now;
    if (frequency == 0.0 || !QueryPerformanceCounter(&now))
        return 0.0;
    return static_cast<double>(now.QuadPart) / frequency;
}

// ---------------------------------------------------------------------------------------------
// Paths and module strings

tq::wstring vxwGetFullPathName(const tq::wstring& name)
{
    // Looked up at each call, as an older system may not offer it.
    if (!tqIsWindows2000OrLater() && !tqIsWindows98OrLater())
        return name;
    typedef DWORD (*GetFullPathNameProc)(LPCWSTR, DWORD, LPWSTR, LPWSTR*);
    HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
    if (!kernel)
        return name;
    auto proc = reinterpret_cast<GetFullPathNameProc>(GetProcAddress(kernel, "GetFullPathNameW"));
    if (!proc)
        return name;
    std::vector<WCHAR> buffer(MAX_PATH);
    DWORD n = proc(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n >= buffer.size()) {
        // The size asked for; a name that keeps growing between the calls is left as it was.
        buffer.assign(n, 0);
        n = proc(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n >= buffer.size())
            return name;
    }
    if (n == 0)
        return name;
    return tq::wstring(buffer.data(), n);
}

bool vxwIsSamePath(const tq::wstring& a, const tq::wstring& b)
{
    return tq::CompareNoCase(vxwGetFullPathName(a), vxwGetFullPathName(b)) == 0;
}

tq::wstring tqSplitPath(tq::wstring& path, bool keepSeparator)
{
    size_t end = path.size();
    if (end > 0 && path[end - 1] == u'\\')
        --end;
    const size_t slash = end > 0 ? path.rfind(u'\\', end - 1) : tq::wstring::npos;
    if (slash == tq::wstring::npos) {
        tq::wstring all = path.substr(0, end);
        path.clear();
        return all;
    }
    tq::wstring last = path.substr(slash + 1, end - slash - 1);
    path.resize(keepSeparator ? slash + 1 : slash);
    return last;
}

tq::wstring tqLoadString(HMODULE module, UINT id)
{
    WCHAR buffer[1024];
    const int n = LoadStringW(module, id, buffer, 1024);
    return n > 0 ? tq::wstring(buffer, static_cast<size_t>(n)) : tq::wstring();
}

tq::wstring tqFormatResourceStringV(HMODULE module, UINT id, va_list args)
{
    const tq::wstring format = tqLoadString(module, id);
    if (format.empty())
        return tq::wstring();
    LPWSTR text = nullptr;
    va_list copy;
    va_copy(copy, args);
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format.c_str(), 0, 0,
                                   reinterpret_cast<LPWSTR>(&text), 0, &copy);
    va_end(copy);
    tq::wstring result;
    if (n && text)
        result.assign(text, n);
    LocalFree(text);
    return result;
}

tq::wstring tqFormatResourceString(HMODULE module, UINT id, ...)
{
    va_list args;
    va_start(args, id);
    tq::wstring result = tqFormatResourceStringV(module, id, args);
    va_end(args);
    return result;
}

tq::wstring tqAnsiToWString(const char* text)
{
    if (!text || !*text)
        return tq::wstring();
    return tq::AnsiToWide(text);
}

tq::wstring tqMultiByteToWString(const char* text, bool threadCodePage)
{
    if (!text || !*text)
        return tq::wstring();
    const UINT codePage = threadCodePage ? CP_THREAD_ACP : CP_ACP;
    const int n = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (n <= 1)
        return tq::wstring();
    tq::wstring out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(codePage, 0, text, -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Menu paths

tq::wstring vxwParseMenuWeight(const tq::wstring& text, int32_t* weight)
{
    const size_t open = text.find(u"[w:");
    const size_t close = text.find(u']');
    if (open == tq::wstring::npos || close == tq::wstring::npos) {
        if (weight)
            *weight = 0;
        return text;
    }
    // The number ends where it stops being one; what cannot be read counts as 0.5.
    double value = 0.5;
    const tq::wstring number = text.substr(open + 3);
    char16_t* end = nullptr;
    const double read = ::wcstod(number.c_str(), &end);
    if (end && end != number.c_str())
        value = read;
    if (weight) {
        const double scaled = (value - 0.5) * kMenuWeightScale;
        // A weight that is not a number counts as the default; one outside 32 bits is clamped
        // rather than converted (which would be undefined).
        if (std::isnan(scaled))
            *weight = 0;
        else if (scaled >= 2147483647.0)
            *weight = std::numeric_limits<int32_t>::max();
        else if (scaled <= -2147483648.0)
            *weight = std::numeric_limits<int32_t>::min();
        else
            *weight = static_cast<int32_t>(scaled);
    }
    return text.substr(0, open);
}

tq::wstring vxwPopMenuPathComponent(tq::wstring& path, int32_t* weight)
{
    // A doubled separator joins the component with the next one; the loop walks the joins
    // instead of recursing, and keeps a position instead of cutting the path each time, so a
    // long run of separators costs neither stack nor time.
    tq::wstring joined;
    size_t pos = 0;
    for (;;) {
        if (pos >= path.size()) {
            path.clear();
            return joined;
        }
        // The earlier of "/" and "\" is this component's separator.
        const size_t at = path.find_first_of(u"/\\", pos);
        const char16_t sep = at == tq::wstring::npos ? u'/' : path[at];
        tq::wstring component;
        if (at == tq::wstring::npos) {
            component = path.substr(pos);
            pos = path.size();
        } else {
            component = path.substr(pos, at - pos);
            pos = at + 1;
        }
        if (pos < path.size() && path[pos] == sep) {
            ++pos;
            joined += component;
            joined += sep;
            continue;
        }
        if (component.empty() && pos < path.size())
            continue;
        path.erase(0, pos);
        return joined + vxwParseMenuWeight(component, weight);
    }
}

// ---------------------------------------------------------------------------------------------
// Text

tq::wstring vxwXmlEscape(const tq::wstring& text)
{
    // One pass gives what the replacements one after the other give: no replacement's output is
    // looked at again.
    tq::wstring out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
        case u'\t':
        case u'\n':
        case u'\r':
            out += c;
            break;
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'\'':
            out += u"&apos;";
            break;
        case u'/':
            out += u"&#8260;";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'"':
            out += u"\\\"";
            break;
        default:
            out += c < 32 ? u'_' : c;
            break;
        }
    }
    return out;
}

namespace {

struct CodeText {
    int32_t code;
    const char16_t* text;
};

// The texts of the exported interface's error codes, by code.
const CodeText kErrorTexts[] = {
    {-122999, u"Unexpected Failure"},
    {-122998, u"Handle Cannot Be 0"},
    {-122997, u"Invalid Item"},
    {-122996, u"Invalid View"},
    {-122995, u"Edit Failed"},
    {-122994, u"Invalid Block"},
    {-122993, u"Unknown Error"},
    {-122992, u"Cannot Connect to VXS"},
    {-122991, u"Not in TaskNotify Event"},
    {-122990, u"Cannot Set Loop Controller"},
    {-122989, u"Invalid Dependecy"},
    {-122988, u"Invalid Data Handle"},
    {-122987, u"Invalid Sub Type"},
    {-122986, u"Invalid Tag"},
    {-122985, u"Invalid Sub Stream"},
    {-122984, u"Failed to Create Sub Stream"},
    {-122983, u"Not Currently Streaming"},
    {-122982, u"Invalid Task Handle"},
    {-122981, u"Invalid Handle"},
    {-122980, u"Invalid Code Generator Type"},
    {-122979, u"Invalid Style"},
    {-122978, u"Out of Memory"},
    {-122977, u"Invalid Job Handle"},
    {-122976, u"Invalid Blocklet"},
    {-122965, u"The Handle is not a View"},
    {-122964, u"There is no active frame"},
    {-122963, u"VEX is not installed"},
    {-122962, u"Input Not Found"},
    {-122961, u"Unsupported Method"},
    {-122960, u"Invalid Type"},
    {-122959, u"The type is not Flowbench"},
    {-122958, u"The Flowbench version does not match"},
    {-122957, u"Invalid Type Collection"},
    {-122956, u"The GD was not found"},
    {-122955, u"The GD is Not Runnable"},
    {-122954, u"Invalid Session Item Handle"},
    {-122953, u"Failed to initialize the style"},
    {-122952, u"File I/O Error"},
    {-122951, u"Invalid Event Handle"},
    {-122950, u"The function is no longer supported"},
    {-122949, u"Not currently generating code"},
    {-122948, u"Invalid Tool Handle"},
    {-122947, u"Creation Failed"},
    {-122946, u"The string specified is not a valid GUID string"},
    {-122945, u"The parameters are not consistent with each other, or assummed values"},
    {-122944, u"The GD cannot be called from the current event"},
    {-122943, u"One or more parameters are invalid"},
    {-122942, u"The GD reference is not valid"},
    {-122941, u"Unknown error."},
    {-122940, u"The data does not support the requested export type"},
    {-122939, u"A cirular dependency would result"},
    {-122938, u"The remote target is missimg components required for editing"},
    {-122937, u"The installed version of the Assistant does not support remote targets"},
    {-122936, u"Invalid User Preference Class ID GUID"},
    {-122935, u"Failure generating code"},
    {-122934, u"The Assistant Process is not running"},
    {-122933, u"Could not load the Runtime"},
    {-122932, u"The GD is missing required controls"},
    {-122931, u"The number of inputs to match must be at least 1"},
    {-122930, u"The item is not currently locked"},
    {-122927, u"The file is not accessible"},
};

}  // namespace

tq::wstring vxwErrorCodeToString(int32_t code)
{
    if (code == -1)
        return u"Unspecific Error";
    for (const CodeText& entry : kErrorTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return u"Unknown Error Code";
}

tq::wstring vxwWarningCodeToString(int32_t code)
{
    return code == 121000 ? u"User Canceled" : u"Unknown Warning Code";
}

// ---------------------------------------------------------------------------------------------
// The programming environment's strings

int vxwWStringToFBString(IZEZudade* runtime, FBStringHandle* handle, const tq::wstring& text)
{
    if (!runtime || !handle)
        return 1;
    const std::string narrow = tq::WideToAnsi(text, ' ');
    if (narrow.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return 1;
    const int32_t count = static_cast<int32_t>(narrow.size());
    int32_t error = 0;
    const HRESULT hr = runtime->ResizeArray(kFBTypeUInt8, 1, handle, count, &error);
    if (FAILED(hr) || error != 0)
        return 1;
    // A run-time that answers success without a block of the size asked for gets nothing written.
    if (!*handle || !**handle)
        return 1;
    FBBlock* block = **handle;
    if (count > 0)
        std::memcpy(FBBlockData(block), narrow.data(), narrow.size());
    block->cnt = count;
    return 0;
}

tq::wstring vxwFBStringToWString(FBStringHandle handle)
{
    if (!handle || !*handle || (*handle)->cnt <= 0)
        return tq::wstring();
    FBBlock* block = *handle;
    return tq::AnsiToWide(
        std::string_view(reinterpret_cast<const char*>(FBBlockData(block)), static_cast<size_t>(block->cnt)));
}

// ---------------------------------------------------------------------------------------------
// Version

HRESULT vxwGetFrameworkBuildVersion(uint32_t* major, uint32_t* minor, uint32_t* build)
{
    if (major)
        *major = 2;
    if (minor)
        *minor = 3;
    if (build)
        *build = 0;
    return S_OK;
}
