// Test control: the common controls.
#pragma once

#include <cstdint>

#include <windef.h>

namespace tqsim {

// The version that "DllGetVersion" of the common controls reports from now on; the reset gives
// 6.10.19041.
TQPLAT_API void SetCommonControlsVersion(DWORD major, DWORD minor, DWORD build);
TQPLAT_API void ResetCommonControlsVersion();

// Image lists that exist now: what a test compares before and after to find a leak.
TQPLAT_API uint64_t LiveImageLists();

}  // namespace tqsim
