// Test control: modules and resources.
#pragma once

#include <windef.h>
#include <tq/wstring.h>

namespace tqsim {

// Makes the loader treat a folder (Windows form) as the host executable's: bare module names are
// looked up there, and GetModuleFileNameW(NULL) reports the executable's file name inside it.
// Null or empty restores the real folder.
TQPLAT_API void SetHostExecutableFolder(LPCWSTR folder);

// The dynamic linker's message for the last load that failed on this thread (why a module did
// not load beyond its error code); empty when none failed.
TQPLAT_API tq::wstring LastLoadFailureText();

}  // namespace tqsim
