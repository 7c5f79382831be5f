// File mappings and views. Mappings live on the paging file: unnamed ones in this process, named
// ones in the namespace shared by every process of the same sandbox and user.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <synchapi.h>

#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define SEC_COMMIT 0x08000000u
#define SEC_RESERVE 0x04000000u

#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// Only the paging file (INVALID_HANDLE_VALUE) backs a mapping here; the size must not be 0.
// An existing name opens that mapping with its own size and ERROR_ALREADY_EXISTS.
TQ_EXTERN_C TQPLAT_API HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD maximumSizeHigh,
                                                 DWORD maximumSizeLow, LPCWSTR name);
TQ_EXTERN_C TQPLAT_API HANDLE OpenFileMappingW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// Offsets are multiples of 64 KiB; 0 bytes maps to the end. A view keeps its mapping alive after
// the mapping's handles are closed.
TQ_EXTERN_C TQPLAT_API LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
TQ_EXTERN_C TQPLAT_API BOOL UnmapViewOfFile(LPCVOID base);
TQ_EXTERN_C TQPLAT_API BOOL FlushViewOfFile(LPCVOID base, SIZE_T bytes);
