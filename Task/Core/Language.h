// The framework's language and its resource module: every user-visible text and image is loaded by
// id from a localised resource module, a separate file in the assistants folder. The language is
// chosen from the user's locale, limited to a mask of supported languages that hosts can narrow.
//
//   language number  code   resource module   needs mask bit
//   9 (English)      "ENG"  "vxwRCEng.dll"    none: always available
//   7 (German)       "DEU"  "vxwRCDeu.dll"    0x02
//   12 (French)      "FRA"  "vxwRCFra.dll"    0x01
//   17 (Japanese)    "JPN"  "vxwRCJpn.dll"    0x04
//   18 (Korean)      "KOR"  "vxwRCKor.dll"    0x08
//   4 (Chinese)      "CHS"  "vxwRCChs.dll"    0x10, and only for the simplified sub-language
//
// The language numbers are the primary language identifiers of locales.
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>
#include <oleauto.h>
#include <tq/wstring.h>
#include <tqcom/tqexport.h>

// ---------------------------------------------------------------------------------------------
// Process-wide values, without a lock: set by the first caller that needs them and by the setters.

// Supported languages: 0x01 French, 0x02 German, 0x04 Japanese, 0x08 Korean, 0x10 Chinese.
VXW_INTERNAL extern std::atomic<uint32_t> vxwSupportedLanguages;
// The locale the language is chosen from; 0 until first needed (then the user's default locale).
VXW_INTERNAL extern std::atomic<LCID> vxwLanguageLCID;
// The primary language kept with vxwLanguageLCID.
VXW_INTERNAL extern std::atomic<uint16_t> vxwLanguagePrimary;
// The framework's resource module, loaded while the library starts; null when it could not be.
VXW_INTERNAL extern std::atomic<HMODULE> g_ResourceModule;
// The module images and icons are loaded from: a copy of g_ResourceModule.
VXW_INTERNAL extern std::atomic<HMODULE> g_ImageResourceModule;

// ---------------------------------------------------------------------------------------------
// Internal helpers.

// The language number under the supported languages ANDed with mask (all bits: no further limit).
VXW_INTERNAL uint32_t vxwChooseLanguage(uint32_t mask);
// The three-letter code and the resource module's file name of a language number; English for a
// number that is not one of the table.
VXW_INTERNAL const char16_t* vxwGetLanguageCode(uint32_t language);
VXW_INTERNAL const char16_t* vxwGetLanguageModuleName(uint32_t language);
// Loads the resource module of the current language anew into g_ResourceModule and copies the
// handle into g_ImageResourceModule. The module loaded before stays loaded: texts and icons taken
// from it stay valid.
VXW_INTERNAL void vxwReloadResourceModule();
// A string of the framework's resource module (at most 1023 characters); empty when there is no
// resource module or no such string.
VXW_INTERNAL tq::wstring vxwLoadResourceString(UINT id);

// ---------------------------------------------------------------------------------------------
// Exports. Every one returns 0 unless stated; a null out pointer gives E_POINTER.

// The language number.
VXW_EXTERN_C VXW_API HRESULT vxwGetLanguageID(uint32_t* language);
// The language number with mask applied as well.
VXW_EXTERN_C VXW_API HRESULT vxwGetLanguageID2(uint32_t mask, uint32_t* language);
// Sets the language (a language number as vxwGetLanguageID gives it; 4 stands for simplified
// Chinese; a full locale identifier in its place selects English) and the supported languages,
// sets the calling thread's locale to it, and reloads the resource module when the mask changed
// or the module of the language is not the one loaded.
VXW_EXTERN_C VXW_API HRESULT vxwSetLanguageID(uint32_t language, uint32_t mask);
// Stores the supported languages and reloads the resource module when the mask changed.
VXW_EXTERN_C VXW_API HRESULT vxwSetSupportedLanguages(int32_t mask);
// The language's three-letter code, as a new BSTR; the second form applies mask as well.
VXW_EXTERN_C VXW_API HRESULT vxwGetLanguageIDString(BSTR* code);
VXW_EXTERN_C VXW_API HRESULT vxwGetLanguageIDString2(uint32_t mask, BSTR* code);
// The full path of the language's resource module in the explorer's installation folder, as a
// new BSTR; E_FAIL (and null) when the explorer's installation folder is not known.
VXW_EXTERN_C VXW_API HRESULT vxwGetResourcePath(BSTR* path);
// Loads the language's resource module from the assistants folder (registry value "Path" of
// "Software\Quorvane\Assistants"); the handle, or null when it could not be loaded. The caller
// frees it when done.
VXW_EXTERN_C VXW_API HRESULT vxwLoadResourceModule(HMODULE* module);
// The language-specific variant of a file: the name itself when that file exists, else
// base + "_" + code + extension, else base + "_ENG" + extension (the base is the name up to its
// last ".", the extension that "." and what follows, or just "." when there is none); E_FAIL with
// the out value untouched when none exists.
VXW_EXTERN_C VXW_API HRESULT vxwGetLanguageFileName(LPCWSTR name, BSTR* result);
