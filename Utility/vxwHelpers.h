// Small helpers of the whole framework: the registry under the maker's key, the clock, paths,
// resource strings, narrow text, menu paths with order weights, XML escaping, the texts of the
// exported interface's codes, the programming environment's strings and the build version.
// None keeps state; each degrades to a default instead of failing.
#pragma once

#include <cstdarg>
#include <cstdint>

#include <windows.h>
#include <tq/wstring.h>
#include <tqcom/tqexport.h>

#include <Hosts/Include/ZEZudade.h>

// ---------------------------------------------------------------------------------------------
// Registry, under "Software\Quorvane\" of a root key.

// HKEY_LOCAL_MACHINE "Software\Quorvane\" + subkey: the value's four bytes, whatever its type; a
// shorter value is widened with zeros; the default for a missing key, a missing value or a longer
// value.
VXW_INTERNAL DWORD vxwReadRegistryDword(const tq::wstring& subkey, const tq::wstring& valueName, DWORD defaultValue);
// root "Software\Quorvane\" + subkey ("Software\Wow6432Node\Quorvane\" + subkey in the 32-bit
// view): the text of the value, read into 1024 characters; the default for a missing key or
// value or one that does not fit. The text ends at its first terminator, or where the stored
// bytes end.
VXW_INTERNAL tq::wstring vxwReadRegistryString(HKEY root, const tq::wstring& subkey, const tq::wstring& valueName,
                                               const tq::wstring& defaultValue, bool view32 = false);
VXW_INTERNAL tq::wstring vxwReadUserRegistryString(const tq::wstring& subkey, const tq::wstring& valueName,
                                                   const tq::wstring& defaultValue);
VXW_INTERNAL tq::wstring vxwReadMachineRegistryString(const tq::wstring& subkey, const tq::wstring& valueName,
                                                      const tq::wstring& defaultValue);
// Creates root "Software\Quorvane\" + subkey below the maker's key; does nothing (and answers
// ERROR_FILE_NOT_FOUND) when the maker's key does not exist.
VXW_INTERNAL LSTATUS vxwCreateRegistryKey(HKEY root, const tq::wstring& subkey);
// Stores text as REG_SZ, terminator included, in HKEY_CURRENT_USER "Software\Quorvane\" + subkey,
// creating the subkey first.
VXW_INTERNAL LSTATUS vxwWriteUserRegistryString(const tq::wstring& subkey, const tq::wstring& valueName,
                                                const tq::wstring& text);
// The folder of the assistant installation: "Assistants" value "Path" under HKEY_LOCAL_MACHINE.
VXW_INTERNAL tq::wstring vxwGetAssistantsPath();

// ---------------------------------------------------------------------------------------------
// Time: the performance counter in seconds since an arbitrary fixed point.
VXW_INTERNAL double vxwGetTimeSeconds();

// ---------------------------------------------------------------------------------------------
// Paths and module strings.

// The full path of a name, through the system's GetFullPathNameW looked up at each call; the name
// unchanged when it cannot be resolved.
VXW_INTERNAL tq::wstring vxwGetFullPathName(const tq::wstring& name);
// True when both full paths are equal without regard to case.
VXW_INTERNAL bool vxwIsSamePath(const tq::wstring& a, const tq::wstring& b);
// Cuts the last component off a path: returns the text after the last backslash (one that ends
// the path does not count and is not returned) and leaves the folder before it in path, with that
// backslash when keepSeparator is set. A path without a backslash becomes empty and is returned
// whole.
VXW_INTERNAL tq::wstring tqSplitPath(tq::wstring& path, bool keepSeparator);
// The module's string resource id (at most 1023 characters); empty when there is none.
VXW_INTERNAL tq::wstring tqLoadString(HMODULE module, UINT id);
// The string resource as a message text with inserts %1, %2 ... taken from the arguments (wide
// strings unless the insert's form says otherwise); empty when the string is missing or empty or
// the formatting fails.
VXW_INTERNAL tq::wstring tqFormatResourceString(HMODULE module, UINT id, ...);
VXW_INTERNAL tq::wstring tqFormatResourceStringV(HMODULE module, UINT id, va_list args);
// Narrow text in the ANSI code page (or the thread's code page) as a wide string; null gives "".
VXW_INTERNAL tq::wstring tqAnsiToWString(const char* text);
VXW_INTERNAL tq::wstring tqMultiByteToWString(const char* text, bool threadCodePage);

// ---------------------------------------------------------------------------------------------
// Menu paths: components separated by "/" or "\", a doubled separator standing for the character
// itself, each component with an optional order weight "[w:0.75]".

// A weight: (written weight - 0.5) * 2^28, truncated toward zero; 0 is the default weight 0.5.
// Weights beyond the 32-bit range are clamped to it.
constexpr double kMenuWeightScale = 268435456.0;

// Splits the first component off path (path keeps the rest) and gives its name; weight, when not
// null, receives the component's weight (it is left alone for an empty path).
VXW_INTERNAL tq::wstring vxwPopMenuPathComponent(tq::wstring& path, int32_t* weight);
// Separates "Name[w:number]" into the name and the weight; without both "[w:" and "]" the name is
// the whole text and the weight 0. An unreadable number counts as 0.5 (weight 0).
VXW_INTERNAL tq::wstring vxwParseMenuWeight(const tq::wstring& text, int32_t* weight);

// ---------------------------------------------------------------------------------------------
// Text.

// The text escaped for an XML element's text: control characters other than tab, line feed and
// carriage return become "_"; "&", "<", ">" and "'" become entities, "/" becomes "&#8260;", "\"
// is doubled and a double quote gets a backslash before it.
VXW_INTERNAL tq::wstring vxwXmlEscape(const tq::wstring& text);
// The texts of the exported interface's error and warning codes.
VXW_INTERNAL tq::wstring vxwErrorCodeToString(int32_t code);
VXW_INTERNAL tq::wstring vxwWarningCodeToString(int32_t code);

// ---------------------------------------------------------------------------------------------
// The programming environment's strings.

// Stores text in the handle as narrow text in the ANSI code page (" " for what does not map),
// letting the run-time resize it first. 0 on success; 1 when the run-time refused (the handle is
// then untouched) or an argument is missing.
VXW_INTERNAL int vxwWStringToFBString(IZEZudade* runtime, FBStringHandle* handle, const tq::wstring& text);
// The handle's text; empty for a null handle or a count that is not positive.
VXW_INTERNAL tq::wstring vxwFBStringToWString(FBStringHandle handle);

// ---------------------------------------------------------------------------------------------
// The framework's build version: 2, 3, 0. Null pointers are skipped.
VXW_EXTERN_C VXW_API HRESULT vxwGetFrameworkBuildVersion(uint32_t* major, uint32_t* minor, uint32_t* build);
