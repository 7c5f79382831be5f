// Test control: the COM and OLE initialisation of threads.
#pragma once

#include <windef.h>

namespace tqsim {

// The calling thread's successful CoInitializeEx (OleInitialize included) and OleInitialize
// calls not yet undone.
TQPLAT_API DWORD ComInitializeCount();
TQPLAT_API DWORD OleInitializeCount();
// Threads of the process whose COM count is not 0; a thread that ended without undoing its
// initialisation stays counted.
TQPLAT_API long ComInitializedThreadCount();

}  // namespace tqsim
