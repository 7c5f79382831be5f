// Modules: loading, exports, file names, and their resources.
//
// A module is a shared object opened with dlopen(RTLD_NOW | RTLD_LOCAL); its handle comes from the
// one handle table and stays the same while the module is loaded (loading one file twice gives
// the same handle, counted; FreeLibrary unloads it when the count reaches 0).
//
// Which file a name loads:
// - A name without an extension gets ".dll"; a trailing "." stops that and is dropped.
// - A path ("C:\a\b.dll", "\a\b.dll") opens exactly that file. A relative path with a folder part
//   would depend on the current directory, which the loader never searches: it is not found.
// - The one alias rule: a NAME.dll for which no such file exists is looked up as libNAME.so in the
//   same folder.
// - A bare name is, in this order: one of the system modules ("kernel32.dll", "user32.dll",
//   "advapi32.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "Comctl32.dll", "gdiplus.dll"),
//   served by pseudo-modules of the stand-in whose GetProcAddress finds its exports; a module
//   already loaded under that file name; the file in the host executable's folder; the file in the
//   framework library's folder (libvxwTask.so, when it is loaded). Never the current directory
//   or PATH.
// - LOAD_WITH_ALTERED_SEARCH_PATH: the libraries the module needs (DT_NEEDED) are taken from the
//   module's own folder first, when they are there and not loaded already.
// - LOAD_LIBRARY_AS_DATAFILE and LOAD_LIBRARY_AS_IMAGE_RESOURCE read the file's resources and never
//   run its code; a file already loaded as code gives that module instead. A data-file handle
//   serves the resource functions only: GetProcAddress and GetModuleFileNameW fail on it with
//   ERROR_MOD_NOT_FOUND, as it is in no module list.
//
// Resources sit in a section of the module's file (see Platform/tools/tqrc.cpp for the source
// form and Platform/src/loader/resformat.h for the bytes), read from the file without running
// the module. Types and names are ids (MAKEINTRESOURCEW), "#123" forms or names compared without
// regard to case; resources have no language of their own, so every language finds them.
#pragma once

#include <windef.h>
#include <winerror.h>

// The generic function type (the platform's returns INT_PTR): an export is always cast to its
// real type, and GCC's -Wcast-function-type accepts that cast from void (*)() only.
typedef void (*FARPROC)();
typedef void (*NEARPROC)();
typedef void (*PROC)();

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020u
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040u

// The reasons a library's entry point is called with.
#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define DLL_THREAD_ATTACH 2u
#define DLL_THREAD_DETACH 3u

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

#ifndef MAKEINTRESOURCEW
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#endif

#ifndef RT_CURSOR
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_HTML MAKEINTRESOURCEW(23)
#define RT_MANIFEST MAKEINTRESOURCEW(24)
#endif

// Failures set the platform's codes: ERROR_MOD_NOT_FOUND (no such file, a needed library missing,
// or a relative path), ERROR_PROC_NOT_FOUND (a needed symbol missing), ERROR_BAD_EXE_FORMAT (not
// a shared object for this machine, or a damaged resource section of a data file),
// ERROR_INVALID_PARAMETER (unknown flags, DONT_RESOLVE_DLL_REFERENCES, a file handle).
TQ_EXTERN_C TQPLAT_API HMODULE LoadLibraryW(LPCWSTR fileName);
TQ_EXTERN_C TQPLAT_API HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
// TRUE when the count was dropped; modules the process had before the loader saw them (the host
// executable, libraries it links) and the system modules stay loaded.
TQ_EXTERN_C TQPLAT_API BOOL FreeLibrary(HMODULE module);
// An export of the module itself (not of a library it needs); a module of null is the host
// executable. A decorated name ("_name@8", "name@8", "@name@8") also finds the plain export,
// since shared objects carry undecorated names (their linker reads "@" as a version mark).
// Ordinals (MAKEINTRESOURCEA) do not exist: ERROR_PROC_NOT_FOUND.
TQ_EXTERN_C TQPLAT_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// A loaded module by path or file name (NAME.dll also names libNAME.so), without counting; null
// is the host executable. A library of the process that the loader did not load itself (one the
// host links, one a module needs) is found too, and is kept loaded from then on.
TQ_EXTERN_C TQPLAT_API HMODULE GetModuleHandleW(LPCWSTR moduleName);
// As GetModuleHandleW, counted unless GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT; with
// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS the name is an address inside the module, so a library
// can find its own handle (also from its static initialisers); _PIN keeps it loaded for good.
TQ_EXTERN_C TQPLAT_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
// The Windows form of the path the module was loaded by. A name that does not fit is cut to
// size - 1 units and terminated; the result is then size, with ERROR_INSUFFICIENT_BUFFER.
TQ_EXTERN_C TQPLAT_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

// Resources of a module (null: the host executable), loaded as code or as a data file. The
// HRSRC belongs to its module; LoadResource gives the data itself (read-only, valid while the
// module is loaded), LockResource returns it, FreeResource does nothing (FALSE).
TQ_EXTERN_C TQPLAT_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
TQ_EXTERN_C TQPLAT_API HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
TQ_EXTERN_C TQPLAT_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
TQ_EXTERN_C TQPLAT_API LPVOID LockResource(HGLOBAL data);
TQ_EXTERN_C TQPLAT_API DWORD SizeofResource(HMODULE module, HRSRC resource);
TQ_EXTERN_C TQPLAT_API BOOL FreeResource(HGLOBAL data);
// String id of the module's string table: copies at most bufferMax - 1 units, always terminated,
// and returns the count copied (0 and an empty buffer for a missing or empty string). A
// bufferMax of 0 stores a read-only pointer to the string itself (not terminated) in
// *(LPCWSTR*)buffer and returns its length.
TQ_EXTERN_C TQPLAT_API int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);

#ifdef __cplusplus
namespace tq {

// One image of an icon resource: the RT_ICON data as the resource holds it (a BITMAPINFOHEADER
// whose height covers colour and mask, the colour table, the colour bits and the 1-bit mask; or a
// PNG stream), with the size and depth its group gives.
struct IconImage {
    const BYTE* bits = nullptr;
    DWORD size = 0;
    int width = 0;
    int height = 0;
    WORD bitCount = 0;
    WORD id = 0;
};

// The id of the image in an icon group directory (RT_GROUP_ICON data) that best fits cx by cy
// pixels (0 or less: 32): the nearest size, a larger image before a smaller one at the same
// distance, then the deepest colours (the fewest with monochrome). 0 when the directory is
// malformed or empty.
TQPLAT_API WORD PickIconFromDirectory(const BYTE* directory, DWORD size, int cx, int cy, bool monochrome);
// The best image of the module's icon group `name` for cx by cy; false with the resource
// functions' error when there is none. What LoadIconW and LoadImageW build their icons from.
TQPLAT_API bool FindIconImage(HMODULE module, LPCWSTR name, int cx, int cy, bool monochrome, IconImage* image);

}  // namespace tq
#endif
