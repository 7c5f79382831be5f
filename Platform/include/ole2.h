// OLE initialisation of a thread: an apartment initialisation of COM (CoInitializeEx with
// COINIT_APARTMENTTHREADED) counted beside it, undone by OleUninitialize.
#pragma once

#include <objbase.h>

// S_OK on the thread's first initialisation, S_FALSE when it is already initialised (every
// success is to be paired with OleUninitialize), RPC_E_CHANGED_MODE on a multithreaded thread.
TQ_EXTERN_C TQPLAT_API HRESULT OleInitialize(LPVOID reserved);
// Undoes one successful OleInitialize; without one it does nothing.
TQ_EXTERN_C TQPLAT_API void OleUninitialize();
