// Named events that serve as locks between processes. On the platform a holder that dies leaves
// such an event taken for ever; here the framework says which of its named events are locks, and
// the next waiter gets one that a process took and never set again before it ended.
#pragma once

#include <windef.h>

// Marks a named auto-reset event as a process lock, for every process that opens the name: when
// a process that took it (a wait that reset it) ends by any means before setting it again, it is
// set again. Other named events keep the platform's rules (an event taken by one process and set
// by another stays taken when the first ends). FALSE with ERROR_INVALID_HANDLE for a handle that
// is not an event, ERROR_INVALID_PARAMETER for an unnamed or manual-reset event.
TQ_EXTERN_C TQPLAT_API BOOL tqMarkProcessLock(HANDLE event);
