// Small system utilities used all over the framework: the operating system's version, wide to
// narrow text, BSTR helpers, the bounded formatter, this library's path and folder, command-line
// switches, the filling of status and message records, and the local time as text.
#pragma once

#include <cstdarg>
#include <string>

#include <windows.h>
#include <oleauto.h>
#include <tqcom/tqexport.h>
#include <Utility/vxwRecords.h>

// ---- Versions: read once per process (tqRefreshWindowsVersion reads again, for tests).
VXW_INTERNAL bool tqIsWindowsNT();
VXW_INTERNAL bool tqIsWindows9x();
VXW_INTERNAL bool tqIsWindows98OrLater();
VXW_INTERNAL bool tqIsWindows2000OrLater();
VXW_INTERNAL bool tqIsWindowsXPOrLater();
VXW_INTERNAL bool tqIsWindowsVistaOrLater();
VXW_INTERNAL void tqRefreshWindowsVersion();

// ---- Text.
// Narrow text in the thread's ANSI code page (threadCodePage) or the system's; characters without
// a narrow form become a space. Null gives "".
VXW_INTERNAL std::string tqWideToNarrow(LPCWSTR text, bool threadCodePage);
// A GUID in registry form ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case, braced); empty
// when the conversion fails.
VXW_INTERNAL std::u16string tqStringFromGuid(const GUID& guid);
VXW_INTERNAL std::string tqWideStringToNarrow(const tq::wstring& text, bool threadCodePage);

// A BSTR or wide string up to its first null unit; null gives "".
VXW_INTERNAL tq::wstring tqBstrToWString(LPCWSTR text);

// A BSTR owned by its holder.
class VXW_INTERNAL CtqBstrHolder {
public:
    CtqBstrHolder() = default;
    explicit CtqBstrHolder(LPCWSTR text);
    ~CtqBstrHolder();
    CtqBstrHolder(const CtqBstrHolder&) = delete;
    CtqBstrHolder& operator=(const CtqBstrHolder&) = delete;

    BSTR m_str = nullptr;
};
VXW_INTERNAL tq::wstring tqBstrHolderToWString(const CtqBstrHolder& holder);
// Frees the held BSTR and holds a new copy of the text, or null for a null text.
VXW_INTERNAL void tqBstrAssign(CtqBstrHolder& holder, LPCWSTR text);
VXW_INTERNAL void tqFreeBstr(CtqBstrHolder& holder);

// The platform's bounded formatter: E_INVALIDARG (nothing touched) for a capacity of 0 or above
// 0x7FFFFFFF; a text that does not fit is cut, terminated in the last unit, and gives 0x8007007A.
VXW_INTERNAL HRESULT tqFormatString(LPWSTR buffer, size_t capacity, LPCWSTR format, ...);
VXW_INTERNAL HRESULT tqFormatStringV(LPWSTR buffer, size_t capacity, LPCWSTR format, va_list args);

// ---- Paths (Windows form).
// The module's full file name; empty for a module that is not loaded.
VXW_INTERNAL tq::wstring tqGetModuleFileName(HMODULE module);
// That name up to and including its last backslash; empty when there is none.
VXW_INTERNAL tq::wstring tqGetModuleFolder(HMODULE module);
// This library's folder (with its trailing backslash) and file name.
VXW_INTERNAL tq::wstring vxwGetFrameworkFolder();
VXW_INTERNAL tq::wstring vxwGetFrameworkModulePath();
VXW_INTERNAL HMODULE vxwGetFrameworkModule();

// ---- Command lines.
// The value of a switch: the text right after the first occurrence of the switch (compared
// exactly), or from the start of the line without a switch. A value that starts with a double
// quote runs to the next one (or the end) and comes without the quotes; otherwise it runs to the
// next space (or the end). Empty when the switch does not occur.
VXW_INTERNAL tq::wstring tqGetCommandLineSwitchValue(LPCWSTR commandLine, LPCWSTR switchText);
VXW_INTERNAL tq::wstring tqGetSwitchValue(LPCWSTR commandLine, LPCWSTR switchText);

// ---- Records. Nothing happens for a null record. The texts stored are new BSTRs that the
// record's holder frees; what the record held before is not freed (it may not be initialised).
// The status record: the code and the message; the source and the kind only when cbSize is at
// least 40; the value is left alone.
VXW_INTERNAL void tqFillErrorRecord(vxwExecutionStatusInfo* record, LPCWSTR message, DWORD code, LPCWSTR source,
                                    DWORD kind);
// The same with the value as well.
VXW_INTERNAL void tqFillErrorRecord(vxwExecutionStatusInfo* record, DWORD code, LPCWSTR message, DWORD value,
                                    LPCWSTR source, DWORD kind);
// The message record: the kind and the message; the caption and the severity from 40 on.
VXW_INTERNAL void tqFillErrorRecord(vxwMsgInfo* record, LPCWSTR message, DWORD kind, LPCWSTR caption, DWORD severity);
// The code (kind), the message and the value (context); nothing of the last two fields.
VXW_INTERNAL void tqFillMessageRecord(vxwExecutionStatusInfo* record, LPCWSTR message, DWORD code, DWORD value);
VXW_INTERNAL void tqFillMessageRecord(vxwMsgInfo* record, LPCWSTR message, DWORD kind, DWORD context);

// ---- Time.
// How tqGetLocalTimeString writes the time after the thread locale's short date and a space.
// Time stamps (logged events, snapshot names, export times) take Milliseconds; texts for a person,
// such as the default name of a new item, take LocaleTime.
enum class tqTimeForm {
    LocaleTime,    // in the thread locale's time format ("3/7/2025 2:05:09 PM")
    Milliseconds,  // 24 hours, no time marker, the decimal separator and 3 digits ("3/7/2025 14:05:09.042")
};
VXW_INTERNAL tq::wstring tqGetLocalTimeString(tqTimeForm form);
