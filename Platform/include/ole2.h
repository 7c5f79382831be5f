// OLE initialisation of a thread, OLE's drag loop and the windows that take part in it
// (declarations in oleidl.h).
#pragma once

#include <objbase.h>
#include <objidl.h>
#include <oleidl.h>

// An apartment initialisation of COM (CoInitializeEx with COINIT_APARTMENTTHREADED) counted
// beside it, undone by OleUninitialize. S_OK on the thread's first initialisation, S_FALSE when it
// is already initialised (every success is to be paired with OleUninitialize), RPC_E_CHANGED_MODE
// on a multithreaded thread.
TQ_EXTERN_C TQPLAT_API HRESULT OleInitialize(LPVOID reserved);
// Undoes one successful OleInitialize; without one it does nothing.
TQ_EXTERN_C TQPLAT_API void OleUninitialize();

// The window becomes a drop target, referenced until it is revoked; a window that is gone has no
// target any more (its reference is dropped when the loop next looks). DRAGDROP_E_INVALIDHWND for
// no live window, E_INVALIDARG for no target, DRAGDROP_E_ALREADYREGISTERED when the window has one.
TQ_EXTERN_C TQPLAT_API HRESULT RegisterDragDrop(HWND window, LPDROPTARGET target);
// DRAGDROP_E_NOTREGISTERED when the window has no target, DRAGDROP_E_INVALIDHWND for no window.
TQ_EXTERN_C TQPLAT_API HRESULT RevokeDragDrop(HWND window);
// Runs the drag loop on the calling thread until the source drops or cancels. Each round asks
// the source (QueryContinueDrag) with the Escape flag and the key state, then follows the cursor:
// DragLeave and DragEnter when it changes window, DragOver while it stays, and the source's
// GiveFeedback with the effect the target answered (DROPEFFECT_NONE over no target). A drop over
// a target that answered an effect calls its Drop and returns DRAGDROP_S_DROP with the effect the
// Drop gave (a failing Drop returns its code with DROPEFFECT_NONE); a drop over no target, or one
// that answered DROPEFFECT_NONE, and a cancel, return DRAGDROP_S_CANCEL with DROPEFFECT_NONE.
// E_INVALIDARG for a missing argument; E_UNEXPECTED when a drag loop already runs on the thread.
TQ_EXTERN_C TQPLAT_API HRESULT DoDragDrop(LPDATAOBJECT data, LPDROPSOURCE source, DWORD okEffects, LPDWORD effect);
