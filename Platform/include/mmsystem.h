// The multimedia clock and timers.
#pragma once

#include <windef.h>
#include <winerror.h>

typedef UINT MMRESULT;

#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_INVALPARAM 11
#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97
#define TIMERR_STRUCT 129

// timeSetEvent flags: one kind of event and one kind of callback.
#define TIME_ONESHOT 0x0000
#define TIME_PERIODIC 0x0001
#define TIME_CALLBACK_FUNCTION 0x0000
#define TIME_CALLBACK_EVENT_SET 0x0010
#define TIME_CALLBACK_EVENT_PULSE 0x0020
#define TIME_KILL_SYNCHRONOUS 0x0100

typedef void(CALLBACK TIMECALLBACK)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);
typedef TIMECALLBACK* LPTIMECALLBACK;

typedef struct timecaps_tag {
    UINT wPeriodMin;
    UINT wPeriodMax;
} TIMECAPS, *PTIMECAPS, *LPTIMECAPS;

// Milliseconds on the same movable clock as GetTickCount (the same value, wrapping at 2^32).
TQ_EXTERN_C TQPLAT_API DWORD timeGetTime(void);

// A timer that fires after `delay` ms (1 .. wPeriodMax), once or every `delay` ms, on the
// process's timer thread: it calls `callback` with (id, 0, user, 0, 0), or sets or pulses the
// event whose handle is passed as `callback`. The id, or 0 when an argument is invalid.
TQ_EXTERN_C TQPLAT_API MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                                             UINT flags);
// MMSYSERR_INVALPARAM for an id that is not a live timer. With TIME_KILL_SYNCHRONOUS a callback
// in progress on another thread has returned when this returns.
TQ_EXTERN_C TQPLAT_API MMRESULT timeKillEvent(UINT id);
TQ_EXTERN_C TQPLAT_API MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size);
// Requests for a finer clock; recorded, the clock has 1 ms resolution anyway. TIMERR_NOCANDO for a
// period out of range or an end without its begin.
TQ_EXTERN_C TQPLAT_API MMRESULT timeBeginPeriod(UINT period);
TQ_EXTERN_C TQPLAT_API MMRESULT timeEndPeriod(UINT period);
