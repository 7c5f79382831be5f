// The multimedia clock.
#pragma once

#include <windef.h>
#include <winerror.h>

// Milliseconds on the same movable clock as GetTickCount (the same value, wrapping at 2^32).
TQ_EXTERN_C TQPLAT_API DWORD timeGetTime(void);
