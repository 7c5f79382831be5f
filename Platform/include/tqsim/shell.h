// Test control: the shell's special folders.
#pragma once

#include <windef.h>

namespace tqsim {

// Makes SHGetFolderPathW fail for the folder (a CSIDL without flags) until it is given back.
TQPLAT_API void SetSpecialFolderMissing(int csidl, bool missing);

}  // namespace tqsim
