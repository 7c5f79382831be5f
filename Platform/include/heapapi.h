// Process heaps and global memory.
#pragma once

#include <windef.h>
#include <winerror.h>

// The process heap. Every block knows its exact requested size (HeapSize), so a buffer handed
// between modules can be adopted at its own size and freed by whoever holds it last.
#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010

TQ_EXTERN_C TQPLAT_API HANDLE GetProcessHeap(void);
// Null with ERROR_NOT_ENOUGH_MEMORY when the block cannot be had (HEAP_GENERATE_EXCEPTIONS is
// not honoured: there are no structured exceptions).
TQ_EXTERN_C TQPLAT_API LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// HEAP_ZERO_MEMORY zeroes the bytes that growth adds; HEAP_REALLOC_IN_PLACE_ONLY refuses to move
// (a block grows in place up to the size it was last allocated with).
TQ_EXTERN_C TQPLAT_API LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
// TRUE for a null block; FALSE with ERROR_INVALID_PARAMETER for a block that is not (or no
// longer) one of the heap's.
TQ_EXTERN_C TQPLAT_API BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// The size asked for when the block was made or last resized; (SIZE_T)-1 for a foreign block.
TQ_EXTERN_C TQPLAT_API SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
// TRUE when the block (or, for a null lpMem, every live block of the heap) has its header and its
// guard after the caller's bytes intact; FALSE for damage, or for a pointer that is not a live block.
TQ_EXTERN_C TQPLAT_API BOOL HeapValidate(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

// Global memory. A fixed block's handle is its address (GlobalLock(h) == h, GlobalHandle(p) == p)
// and it has no lock count. A movable block has a handle from the stand-in's handle table, distinct
// from its address: GlobalLock gives the address and counts the lock, GlobalHandle gives the
// handle of that address.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_DISCARDED 0x4000
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_LOCKCOUNT 0x00FF
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A movable block of 0 bytes is made discarded (it has a handle and no memory).
TQ_EXTERN_C TQPLAT_API HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// A fixed block, or a locked movable one, is resized in place unless GMEM_MOVEABLE is given (null
// when it cannot grow there). A movable block keeps its handle; a fixed one that moved returns its
// new address. GMEM_MODIFY changes only the flags (with GMEM_MOVEABLE a fixed block becomes movable
// and the new handle is returned). Null on failure.
TQ_EXTERN_C TQPLAT_API HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// Null on success; the handle itself, with ERROR_INVALID_HANDLE, for an unknown handle.
TQ_EXTERN_C TQPLAT_API HGLOBAL GlobalFree(HGLOBAL hMem);
TQ_EXTERN_C TQPLAT_API LPVOID GlobalLock(HGLOBAL hMem);
// Nonzero while the block stays locked; FALSE with NO_ERROR when the count reaches 0, FALSE with
// ERROR_NOT_LOCKED when it was not locked.
TQ_EXTERN_C TQPLAT_API BOOL GlobalUnlock(HGLOBAL hMem);
TQ_EXTERN_C TQPLAT_API SIZE_T GlobalSize(HGLOBAL hMem);
TQ_EXTERN_C TQPLAT_API HGLOBAL GlobalHandle(LPCVOID pMem);
// The lock count and GMEM_DISCARDED / GMEM_DISCARDABLE; GMEM_INVALID_HANDLE for an unknown handle.
TQ_EXTERN_C TQPLAT_API UINT GlobalFlags(HGLOBAL hMem);
