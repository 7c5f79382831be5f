// Synchronisation: events, mutexes, semaphores, the wait functions, Sleep.
#pragma once

#include <windef.h>
#include <winerror.h>
