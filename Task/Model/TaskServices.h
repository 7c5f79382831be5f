// What the element containers ask of the task beyond its lock, hints and data look-ups: the data
// search by query record, the external input made for a missing input, the save-copy flag, the
// task's GUID set, its context value, and the look-ups of tools and session items.
#pragma once

#include <windows.h>
#include <tq/interface.h>

// The task's way to its tools and session items, which live above it: the work areas install one
// of these with the task.
TQ_INTERFACE(IvxwTaskItemLookup, IUnknown, "3F0C5B7A-91D4-4E2B-8A6C-5E7D1F2A9B40")
{
    // The tool of that instance GUID in the task's manager, then the project-level one; null
    // when none. Referenced.
    STDMETHOD(FindTool)(const GUID* instance, IUnknown** tool) PURE;
    // The session item of the type in the active work area that serves the requester (a key, or
    // any object), made when absent. Referenced; E_FAIL with null when none comes back.
    STDMETHOD(GetSessionItem)(IUnknown* requester, const GUID* type, IUnknown** item) PURE;
    // The session item of that instance GUID in the work area (null: the active one), referenced;
    // S_FALSE with null when none.
    STDMETHOD(FindSessionItemByID)(IUnknown* workArea, const GUID* instance, IUnknown** item) PURE;
    // The instance GUID of a framework session item; E_INVALIDARG (GUID_NULL) for anything else.
    STDMETHOD(GetSessionItemID)(IUnknown* item, GUID* instance) PURE;
    // The session manager of the work area (null: the active one) as IvxwSessionManager,
    // referenced; S_FALSE with null when there is none.
    STDMETHOD(GetSessionManager)(IUnknown* workArea, IUnknown** manager) PURE;
};

// A data watcher, handed in as IUnknown: an outside object with two operations after IUnknown's,
// the watched item (its data interface, given twice) and a notice value. It answers no query of
// its own, so it is called through this layout.
struct IvxwDataWatcher : public IUnknown {
    STDMETHOD(SetWatchedData)(IUnknown* data, IUnknown* data2) PURE;  // 3
    STDMETHOD(Notify)(ULONG value) PURE;                              // 4
};
