// What a plug-in uses to put its own undoable changes into a task's undo history: the aggregate
// action the task hands out and the action objects the plug-in adds to it. Slot numbers count
// IUnknown's three first.
#pragma once

#include <windows.h>

// A plug-in's undoable change.
TQ_INTERFACE(IvxwPluginAction, IUnknown, "8E3D5B21-6C4A-4F07-9B1E-2A7C5D90F314")
{
    // 3: performs the change (TRUE) or reverts it (FALSE).
    STDMETHOD(Do)(BOOL redo) PURE;
};

TQ_INTERFACE(IvxwAggregateAction, IUnknown, "00DE111E-05F8-40CE-B6D4-4EECDC8C2BC1")
{
    // 3: adds the plug-in's action; with doNow TRUE it is performed at once (Do(TRUE)), with
    // FALSE the plug-in has already made the change. 0; E_POINTER for no action.
    STDMETHOD(AddAction)(IvxwPluginAction* action, BOOL doNow) PURE;
    // 4: not implemented (E_NOTIMPL).
    STDMETHOD(Placeholder4)() PURE;
};
