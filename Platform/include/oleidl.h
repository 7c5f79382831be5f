// Drag and drop between windows of one process: the drop source and drop target interfaces, the
// drop effects, and the functions of the drag loop (RegisterDragDrop, RevokeDragDrop, DoDragDrop).
//
// The stand-in's drag loop has no mouse of its own: it follows the steps a test scripted through
// tqsim/dragdrop.h (moves over windows, key changes, a button release, Escape). A drag without a
// script, or whose script runs out before a drop, is cancelled, so nothing ever waits for a person.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <unknwn.h>
#include <objidl.h>

#ifndef DRAGDROP_E_INVALIDHWND
#define DRAGDROP_E_INVALIDHWND TQ_HR(0x80040102)
#endif

#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u
#define DROPEFFECT_SCROLL 0x80000000u

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL, *PPOINTL;

// The source's side of a drag: whether to go on, drop or cancel, and the cursor for an effect.
TQ_INTERFACE(IDropSource, IUnknown, "00000121-0000-0000-C000-000000000046")
{
    // S_OK to go on, DRAGDROP_S_DROP to drop, DRAGDROP_S_CANCEL to end without a drop.
    STDMETHOD(QueryContinueDrag)(BOOL escapePressed, DWORD keyState) PURE;
    // DRAGDROP_S_USEDEFAULTCURSORS lets the loop show its own cursors.
    STDMETHOD(GiveFeedback)(DWORD effect) PURE;
};
typedef IDropSource* LPDROPSOURCE;

// A window's receiving side. The effect is in-out: the source's allowed effects in, the one the
// target would take out.
TQ_INTERFACE(IDropTarget, IUnknown, "00000122-0000-0000-C000-000000000046")
{
    STDMETHOD(DragEnter)(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) PURE;
    STDMETHOD(DragOver)(DWORD keyState, POINTL point, DWORD* effect) PURE;
    STDMETHOD(DragLeave)() PURE;
    STDMETHOD(Drop)(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) PURE;
};
typedef IDropTarget* LPDROPTARGET;
