// The memory status: physical memory from the host, the page file taken as the physical memory
// plus swap, and the address space of a 64-bit process.
#include <sys/sysinfo.h>

#include <windows.h>

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer)
{
    if (!lpBuffer || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct sysinfo info {};
    if (sysinfo(&info) != 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    const DWORDLONG unit = info.mem_unit ? info.mem_unit : 1;
    const DWORDLONG total = static_cast<DWORDLONG>(info.totalram) * unit;
    const DWORDLONG available = static_cast<DWORDLONG>(info.freeram + info.bufferram) * unit;
    lpBuffer->ullTotalPhys = total;
    lpBuffer->ullAvailPhys = available;
    lpBuffer->dwMemoryLoad = total ? static_cast<DWORD>(100 - (available * 100) / total) : 0;
    lpBuffer->ullTotalPageFile = total + static_cast<DWORDLONG>(info.totalswap) * unit;
    lpBuffer->ullAvailPageFile = available + static_cast<DWORDLONG>(info.freeswap) * unit;
    // The user part of a 64-bit address space.
    lpBuffer->ullTotalVirtual = 0x7FFFFFFE0000ull;
    lpBuffer->ullAvailVirtual = 0x7FFFFFFE0000ull;
    lpBuffer->ullAvailExtendedVirtual = 0;
    return TRUE;
}
