// Test control: the window clipboard as another program would leave it.
#pragma once

#include <cstddef>

#include <windef.h>

namespace tqsim {

// Puts bytes on the clipboard as another program would: the clipboard is emptied and then holds a
// new movable block of exactly size bytes under the format, with no owner in this process. False
// (and nothing changed) while a thread of this process has it open, or for format 0.
TQPLAT_API bool PutForeignClipboardData(UINT format, const void* bytes, size_t size);
// Closes and empties the clipboard, whoever has it open: the state at process start.
TQPLAT_API void ResetClipboard();

}  // namespace tqsim
