// Threads and processes: creation, exit codes, pseudo handles.
#pragma once

#include <windef.h>
#include <winerror.h>
