// What the stand-in keeps beside a thread's last error code.
#pragma once

#include <string>

#include <windef.h>

namespace tqplat {

// Counts the SetLastError calls of this thread, so that a cause kept with an error code can tell
// whether that code is still the thread's last error.
uint32_t LastErrorSerial();

// The loader's own message (the dynamic linker's, or ours for a file it never reached) for the
// last failed load on this thread, when `code` is the error that load set and no SetLastError has
// happened since; empty otherwise. FormatMessageW adds it to the system text of that code.
std::string CurrentLoadFailure(DWORD code);

}  // namespace tqplat
