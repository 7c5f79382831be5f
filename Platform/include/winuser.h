// Windows, window classes, message queues, timers and cursors.
#pragma once

#include <windef.h>
#include <winerror.h>
