// The C runtime's thread start (_beginthreadex) over the stand-in's threads.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <processthreadsapi.h>

// Returns the thread's handle (close it with CloseHandle), or 0 with errno set.
TQ_EXTERN_C TQPLAT_API uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                                                unsigned flags, unsigned* threadId);
TQ_EXTERN_C TQPLAT_API void _endthreadex(unsigned exitCode);
