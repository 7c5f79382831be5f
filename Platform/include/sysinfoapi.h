// System information and clocks.
//
// One movable clock: GetTickCount, GetTickCount64, timeGetTime and the performance counter all
// follow the host's monotonic clock plus what tests moved it by (tqsim::AdvanceClock), and
// wait time-outs run on the same clock. GetTickCount is 32-bit and wraps.
#pragma once

#include <windef.h>
#include <winerror.h>

TQ_EXTERN_C TQPLAT_API DWORD GetTickCount(void);
TQ_EXTERN_C TQPLAT_API ULONGLONG GetTickCount64(void);
// The counter runs at 10 MHz.
TQ_EXTERN_C TQPLAT_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
TQ_EXTERN_C TQPLAT_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
