// Small system utilities.
#include <Utility/tqUtilities.h>

#include <cstdarg>
#include <mutex>
#include <vector>

#include <objbase.h>
#include <strsafe.h>

namespace {

// The operating system's version, read on first use and kept for the process.
std::mutex g_VersionLock;
// False until the first read and again after tqRefreshWindowsVersion. g_Version counts only while
// this is true, and both change under g_VersionLock.
bool g_VersionRead = false;
OSVERSIONINFOW g_Version;

// Returns a copy, so a caller tests one consistent record even if another thread refreshes it
// meanwhile.
OSVERSIONINFOW Version()
{
    std::lock_guard<std::mutex> lock(g_VersionLock);
    if (!g_VersionRead) {
        g_Version = OSVERSIONINFOW();
        // GetVersionExW fails unless the size is set first. After a failure the zeroed record
        // keeps platform id 0, which is neither NT nor 9x, so the version tests below all give
        // false.
        g_Version.dwOSVersionInfoSize = sizeof(g_Version);
        GetVersionExW(&g_Version);
        g_VersionRead = true;
    }
    return g_Version;
}

bool IsNT(const OSVERSIONINFOW& v)
{
    return v.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

bool tqIsWindowsNT()
{
    return IsNT(Version());
}

bool tqIsWindows9x()
{
    return Version().dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// Windows 95 is 4.0, 98 is 4.10 and Me is 4.90, so a minor version above 0 is enough. NT versions
// give false here, however new.
bool tqIsWindows98OrLater()
{
    const OSVERSIONINFOW v = Version();
    return v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && v.dwMinorVersion > 0;
}

bool tqIsWindows2000OrLater()
{
    const OSVERSIONINFOW v = Version();
    return IsNT(v) && v.dwMajorVersion >= 5;
}

// XP is 5.1: 5.0 (Windows 2000) fails, 5.1 and 5.2 pass on the minor version, and 6.0 passes on
// the major version alone.
bool tqIsWindowsXPOrLater()
{
    const OSVERSIONINFOW v = Version();
    return IsNT(v) && (v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion >= 1));
}

bool tqIsWindowsVistaOrLater()
{
    const OSVERSIONINFOW v = Version();
    return IsNT(v) && v.dwMajorVersion >= 6;
}

void tqRefreshWindowsVersion()
{
    std::lock_guard<std::mutex> lock(g_VersionLock);
    g_VersionRead = false;
}

std::string tqWideToNarrow(LPCWSTR text, bool threadCodePage)
{
    if (!text || !*text)
        return std::string();
    const UINT codePage = threadCodePage ? CP_THREAD_ACP : CP_ACP;
    // With length -1 the size counts the terminating null: "abc" gives 4. A size of 1 or less
    // means an empty result or a failed conversion, and both give "".
    const int size = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, " ", nullptr);
    if (size <= 1)
        return std::string();
    // One longer than the text, because the second call writes the terminator too; the resize then
    // cuts it off, from 4 to 3 for "abc".
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text, -1, &out[0], size, " ", nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

std::string tqWideStringToNarrow(const tq::wstring& text, bool threadCodePage)
{
    return tqWideToNarrow(text.c_str(), threadCodePage);
}

tq::wstring tqBstrToWString(LPCWSTR text)
{
    return text ? tq::wstring(text) : tq::wstring();
}

CtqBstrHolder::CtqBstrHolder(LPCWSTR text) : m_str(text ? SysAllocString(text) : nullptr) {}

CtqBstrHolder::~CtqBstrHolder()
{
    tqFreeBstr(*this);
}

tq::wstring tqBstrHolderToWString(const CtqBstrHolder& holder)
{
    return tqBstrToWString(holder.m_str);
}

void tqBstrAssign(CtqBstrHolder& holder, LPCWSTR text)
{
    // Copied before the old one goes: the text may be the held BSTR itself.
    BSTR copy = text ? SysAllocString(text) : nullptr;
    tqFreeBstr(holder);
    // Null for a null text and also when the copy could not be allocated; the old text is gone in
    // both cases.
    holder.m_str = copy;
}

void tqFreeBstr(CtqBstrHolder& holder)
{
    if (holder.m_str) {
        SysFreeString(holder.m_str);
        // Nulled so that the destructor, which frees through this function too, does not free the
        // same BSTR twice.
        holder.m_str = nullptr;
    }
}

HRESULT tqFormatStringV(LPWSTR buffer, size_t capacity, LPCWSTR format, va_list args)
{
    if (!buffer || capacity == 0 || capacity > STRSAFE_MAX_CCH)
        return E_INVALIDARG;
    return StringCchVPrintfW(buffer, capacity, format ? format : u"", args);
}

HRESULT tqFormatString(LPWSTR buffer, size_t capacity, LPCWSTR format, ...)
{
    va_list args;
    va_start(args, format);
    const HRESULT hr = tqFormatStringV(buffer, capacity, format, args);
    va_end(args);
    return hr;
}

tq::wstring tqGetModuleFileName(HMODULE module)
{
    // A name is not cut at MAX_PATH: a cut path would name another file.
    std::vector<WCHAR> buffer(MAX_PATH);
    for (;;) {
        // A cut name returns the full buffer size, so only a count below the size proves a whole
        // name. The buffer doubles from 260 up to 33280; a name that does not fit even there gives
        // an empty result.
        const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return tq::wstring();
        if (n < buffer.size())
            return tq::wstring(buffer.data(), n);
        if (buffer.size() >= 32768)
            return tq::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

tq::wstring tqGetModuleFolder(HMODULE module)
{
    const tq::wstring name = tqGetModuleFileName(module);
    const size_t slash = name.rfind(u'\\');
    return slash == tq::wstring::npos ? tq::wstring() : name.substr(0, slash + 1);
}

HMODULE vxwGetFrameworkModule()
{
    HMODULE module = nullptr;
    // Finds the module by an address inside it, so the answer does not depend on the library's
    // file name. The reference count is left alone, so callers must not free the handle.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&vxwGetFrameworkModule), &module);
    return module;
}

tq::wstring vxwGetFrameworkFolder()
{
    return tqGetModuleFolder(vxwGetFrameworkModule());
}

tq::wstring vxwGetFrameworkModulePath()
{
    return tqGetModuleFileName(vxwGetFrameworkModule());
}

tq::wstring tqGetCommandLineSwitchValue(LPCWSTR commandLine, LPCWSTR switchText)
{
    if (!commandLine)
        return tq::wstring();
    const char16_t* value = commandLine;
    if (switchText && *switchText) {
        // A plain text search that skips nothing after the match: for "-f name" the switch "-f"
        // gives an empty value, because a space follows at once, while "-f " gives "name".
        const char16_t* found = wcsstr(commandLine, switchText);
        if (!found)
            return tq::wstring();
        value = found + wcslen(switchText);
    }
    const char16_t* end;
    if (*value == u'"') {
        ++value;
        end = wcschr(value, u'"');
    } else {
        end = wcschr(value, u' ');
    }
    return end ? tq::wstring(value, static_cast<size_t>(end - value)) : tq::wstring(value);
}

tq::wstring tqGetSwitchValue(LPCWSTR commandLine, LPCWSTR switchText)
{
    return tqGetCommandLineSwitchValue(commandLine, switchText);
}

namespace {

BSTR Copy(LPCWSTR text)
{
    return text ? SysAllocString(text) : nullptr;
}

}  // namespace

// The caller must set cbSize beforehand: it tells whether the record has room for the source and
// the kind, and writing them to a shorter record would run past its end.
void tqFillErrorRecord(vxwExecutionStatusInfo* record, LPCWSTR message, DWORD code, LPCWSTR source, DWORD kind)
{
    if (!record)
        return;
    record->code = code;
    record->message = Copy(message);
    if (record->cbSize >= kvxwFullRecordSize) {
        record->source = Copy(source);
        record->kind = kind;
    }
}

void tqFillErrorRecord(vxwExecutionStatusInfo* record, DWORD code, LPCWSTR message, DWORD value, LPCWSTR source,
                       DWORD kind)
{
    if (!record)
        return;
    tqFillErrorRecord(record, message, code, source, kind);
    record->value = value;
}

void tqFillErrorRecord(vxwMsgInfo* record, LPCWSTR message, DWORD kind, LPCWSTR caption, DWORD severity)
{
    if (!record)
        return;
    record->kind = kind;
    record->message = Copy(message);
    if (record->cbSize >= kvxwFullRecordSize) {
        record->caption = Copy(caption);
        record->severity = severity;
    }
}

void tqFillMessageRecord(vxwExecutionStatusInfo* record, LPCWSTR message, DWORD code, DWORD value)
{
    if (!record)
        return;
    record->code = code;
    record->message = Copy(message);
    record->value = value;
}

void tqFillMessageRecord(vxwMsgInfo* record, LPCWSTR message, DWORD kind, DWORD context)
{
    if (!record)
        return;
    record->kind = kind;
    record->message = Copy(message);
    record->context = context;
}

tq::wstring tqGetLocalTimeString(tqTimeForm form)
{
    // The clock is read once, so the date, the time and the milliseconds belong to the same
    // instant even around midnight.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const LCID locale = GetThreadLocale();
    WCHAR date[80] = {};
    WCHAR time[80] = {};
    GetDateFormatW(locale, DATE_SHORTDATE, &now, nullptr, date, 80);
    if (form == tqTimeForm::LocaleTime) {
        GetTimeFormatW(locale, 0, &now, nullptr, time, 80);
        return tq::wstring(date) + u" " + time;
    }
    GetTimeFormatW(locale, TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT, &now, nullptr, time, 80);
    // GetTimeFormatW has no field for milliseconds, so they are appended by hand, padded to three
    // digits: 42 becomes "042".
    WCHAR decimal[8] = {};
    GetLocaleInfoW(locale, LOCALE_SDECIMAL, decimal, 8);
    return tq::wstring(date) + u" " + time + decimal + tq::FormatString(u"%03d", static_cast<int>(now.wMilliseconds));
}

std::u16string tqStringFromGuid(const GUID& guid)
{
    // The braced form has 38 characters; with the terminator it takes 39 of the 40 units.
    WCHAR text[40] = {};
    if (StringFromGUID2(guid, text, 40) <= 0)
        return std::u16string();
    return std::u16string(text);
}
