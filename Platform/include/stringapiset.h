// Code-page conversions: the ANSI code page (Windows-1252 with full tables, or a double-byte page
// a test selects), UTF-8 and UTF-16. There is no best-fit mapping: a character the code page does
// not have becomes the default character.
#pragma once

#include <windef.h>
#include <winerror.h>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_DEFAULTCHAR 0x00000040
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

// The code page of CP_ACP; CP_THREAD_ACP is the same, threads have no locale of their own.
TQ_EXTERN_C TQPLAT_API UINT GetACP(void);

// cbMultiByte / cchWideChar -1: the source ends with its terminator, which is converted too.
// A destination size of 0 asks for the size needed; a destination too small gives 0 and
// ERROR_INSUFFICIENT_BUFFER. With MB_ERR_INVALID_CHARS an ill-formed source gives 0 and
// ERROR_NO_UNICODE_TRANSLATION; otherwise ill-formed bytes become U+FFFD (UTF-8) or the code
// page's default mapping.
TQ_EXTERN_C TQPLAT_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                               LPWSTR lpWideCharStr, int cchWideChar);
// Unmappable characters become lpDefaultChar (a single byte; "?" when null), and
// *lpUsedDefaultChar tells whether that happened. For CP_UTF8 both must be null (else
// ERROR_INVALID_PARAMETER); an unpaired surrogate becomes U+FFFD, or with WC_ERR_INVALID_CHARS
// fails with ERROR_NO_UNICODE_TRANSLATION.
TQ_EXTERN_C TQPLAT_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                               LPBOOL lpUsedDefaultChar);

// Whether the byte starts a two-byte character in the active ANSI code page (always FALSE for
// 1252), or in the given one.
TQ_EXTERN_C TQPLAT_API BOOL IsDBCSLeadByte(BYTE TestChar);
TQ_EXTERN_C TQPLAT_API BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
