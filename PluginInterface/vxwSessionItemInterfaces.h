// The interfaces of session items and of the key by which a caller names the session item it
// wants.
//
// A session item is a plug-in's object kept per work area: the plug-in object offers
// IvxwSessionItem and, when newer, its versions 2 to 6; the framework's element around it adds the
// type, task, package, views and work area (IvxwESessionItem, IvxwESessionItem2). The work area's
// session manager (IvxwSessionManager) finds and creates the items.
//
// The key: the plug-in's own compare object offers IvxwSessionItemCompare (IvxwBase's four
// methods, through which the plug-in sets the key up); the framework's element around it adds the
// item type, the task and the type's package (IvxwESessionItemCompare). The container's
// CreateSessionItemCompare hands out the element's IvxwSessionItemCompare.
//
// Operations whose arguments nothing in the framework passes are declared without arguments.
#pragma once

#include <oleauto.h>

#include <PluginInterface/vxwElementInterfaces.h>
#include <PluginInterface/vxwWorkAreaInterfaces.h>

struct IvxwTask;
struct IvxwEBlock;
struct IvxwESessionItemView;

// Slots 3 to 6 are IvxwBase's.
TQ_INTERFACE(IvxwSessionItemCompare, IvxwBase, "C04F7F12-06E8-11D3-809E-006008CA11BF"){};

TQ_INTERFACE(IvxwESessionItemCompare, IvxwSessionItemCompare, "3DFB56B6-0120-4BCF-81D3-A788E16FEC4D")
{
    // 7: the session item type the key was made for.
    STDMETHOD(GetTypeID)(GUID* type) PURE;
    // 8: the task's interface (null without a task); S_OK.
    STDMETHOD(GetTask)(IvxwTask** task) PURE;
    // 9: the package of the item type (null when none is known); S_OK.
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) PURE;
};

// ---- The plug-in's session item ------------------------------------------------------------

// Slots 3 to 6 are IvxwBase's.
TQ_INTERFACE(IvxwSessionItem, IvxwBase, "C04F7F13-06E8-11D3-809E-006008CA11BF")
{
    // 7: after SetContainer, with the caller's context (null, or the key it asked with); a failing
    // answer makes the manager drop the new item.
    STDMETHOD(InitSessionItem)(IUnknown* context) PURE;
    // 8: the work area drops its items (or the item's last release, when nobody did).
    STDMETHOD(Shutdown)() PURE;
    // 9: 0 when the item serves that context.
    STDMETHOD(MatchesContext)(IUnknown* context) PURE;
    // 10 to 13: the run's notifications (run flags); a nonzero answer ends the manager's walk.
    STDMETHOD(NotifyPreExecuteQuery)(ULONG reasons) PURE;
    // The block's element identity, or null.
    STDMETHOD(NotifyPreExecuteBlock)(ULONG reasons, IUnknown* block) PURE;
    STDMETHOD(NotifyPreExecute)(ULONG reasons) PURE;
    STDMETHOD(NotifyExecutePass)(ULONG reasons) PURE;
    // 14: a further run notification, passed on.
    STDMETHOD(NotifyExecuteReserved)(ULONG value) PURE;
    // 15: a text for code generation (the engine, 0, the text; the text may stay null).
    STDMETHOD(GetCodeGenerationText)(const GUID* engine, ULONG reserved, BSTR* text) PURE;
    // 16, 17: the first and the last phase of a code-generation run.
    STDMETHOD(BeginCodeGeneration)(const GUID* engine, IUnknown* target) PURE;
    STDMETHOD(EndCodeGeneration)(const GUID* engine, IUnknown* target) PURE;
    // 18: nonzero keeps the item out of saving and of the in-use package list.
    STDMETHOD(IsNonPersistent)() PURE;
};

TQ_INTERFACE(IvxwSessionItem2, IvxwSessionItem, "4983DBE5-B2AD-448F-9AE0-53851AD32F2B")
{
    // 19: the blocks of one execution cluster in generation order; the item may reorder them in
    // place. A negative answer stops the walk.
    STDMETHOD(GenerateCode)(IvxwEBlock** blocks, ULONG count) PURE;
};

TQ_INTERFACE(IvxwSessionItem3, IvxwSessionItem2, "EC462BCD-A1B9-4240-A7A4-409A05F6FA92")
{
    // 20: the engine rebuilt its execution clusters.
    STDMETHOD(NotifyClustersRebuilt)() PURE;
    // 21: every other code-generation phase the item takes part in.
    STDMETHOD(GenerateCodePhase)(ULONG phase, const GUID* engine, IUnknown* target) PURE;
};

TQ_INTERFACE(IvxwSessionItem4, IvxwSessionItem3, "C7766E55-41AA-4388-B9D9-D10B0441AA6A")
{
    // 22: the plug-in's view for a request, aggregated in the framework's views object (outer),
    // inside the views container.
    STDMETHOD(CreateViews)(ULONG_PTR request, IUnknown* container, IUnknown* outer, IUnknown** inner) PURE;
    // 23: the object that adds the item's entries to a pop-up menu of the subject (null: none).
    STDMETHOD(GetPopupMenuContributor)(IUnknown* subject, IUnknown** contributor) PURE;
    // 24: 1 the item was removed from its work area, 2 it was put back.
    STDMETHOD(NotifyAddRemove)(ULONG what) PURE;
};

TQ_INTERFACE(IvxwSessionItem5, IvxwSessionItem4, "F6BB8A6F-ACA1-43E8-8CAE-C2CCD3A25792")
{
    // 25 to 28: a run starts and stops (run flags); the answers are not looked at.
    STDMETHOD(NotifyExecutionStarting)(ULONG reasons) PURE;
    STDMETHOD(Reserved26)() PURE;
    STDMETHOD(Reserved27)() PURE;
    STDMETHOD(NotifyExecutionStopped)(ULONG reasons) PURE;
};

TQ_INTERFACE(IvxwSessionItem6, IvxwSessionItem5, "56BEFE06-D9CF-46FD-9784-DC79F3221C96")
{
    // 29: nonzero when a stored item of the type is read into the item the work area already
    // holds instead of a new one.
    STDMETHOD(ReuseOnLoad)() PURE;
};

// ---- The framework's session item ----------------------------------------------------------

TQ_INTERFACE(IvxwESessionItem, IvxwSessionItem, "F9D242F4-BF7F-4B30-9C53-D096DA344729")
{
    // 19: the item's type.
    STDMETHOD(GetTypeID)(GUID* type) PURE;
    // 20: the task's interface (null without a task); S_OK.
    STDMETHOD(GetTask)(IvxwTask** task) PURE;
    // 21: the package of the item's type (null when none is known); S_OK.
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) PURE;
    // 22: a view of the item for the request.
    STDMETHOD(GetView)(ULONG_PTR request, IvxwESessionItemView** view) PURE;
};

TQ_INTERFACE(IvxwESessionItem2, IvxwESessionItem, "20C1D555-ECFF-483C-A6CF-2538E3B5AC11")
{
    // 23: the work area the item belongs to (null when none); S_OK.
    STDMETHOD(GetWorkArea)(IvxwWorkArea** area) PURE;
};

// The plug-in's view of a session item. The item tells its views of a restore read through
// slot 8 (value 4); the other slots are the views'.
TQ_INTERFACE(IvxwSessionItemView, IUnknown, "8E23C57B-63B3-402F-BFA8-022335569696")
{
    STDMETHOD(Reserved3)() PURE;
    STDMETHOD(Reserved4)() PURE;
    STDMETHOD(Reserved5)() PURE;
    STDMETHOD(Reserved6)() PURE;
    STDMETHOD(Reserved7)() PURE;
    STDMETHOD(Notify)(ULONG what) PURE;  // 8
};

// Five values a host keeps with a view of a session item; the framework stores and returns them
// unchanged.
struct vxwSessionItemViewInfo {
    DWORD values[5];
};
static_assert(sizeof(vxwSessionItemViewInfo) == 20, "vxwSessionItemViewInfo is 20 bytes");

// The framework's views object of a session item, around the plug-in's view (which it
// aggregates and passes IvxwSessionItemView and every unknown query on to).
TQ_INTERFACE(IvxwESessionItemView, IUnknown, "B7BCB7F0-725B-4CF9-805A-B108E622B30B")
{
    // 3, 4: the item's IvxwESessionItem2 and the task's interface (counted; null without them);
    // S_OK.
    STDMETHOD(GetSessionItem)(IvxwESessionItem2** item) PURE;
    STDMETHOD(GetTask)(IvxwTask** task) PURE;
    // 5, 6: the host's five values, stored and handed back unchanged; S_OK.
    STDMETHOD(SetViewInfo)(const vxwSessionItemViewInfo* info) PURE;
    STDMETHOD(GetViewInfo)(vxwSessionItemViewInfo* info) PURE;
};

// What the plug-in's view of a session item asks of the framework: the task, and the enabling and
// carrying out of an apply of its pending edits.
TQ_INTERFACE(IvxwSessionItemViewContainer, IUnknown, "B4976D2E-820E-43C3-B1F6-479496A5E5F7")
{
    STDMETHOD(GetTask)(IvxwTask** task) PURE;               // 3
    STDMETHOD(Reserved4)() PURE;                            // 4: E_NOTIMPL
    STDMETHOD(Reserved5)() PURE;                            // 5: E_NOTIMPL
    STDMETHOD(Reserved6)() PURE;                            // 6: S_OK
    // 7: the task's pending hold value (task interface slot 73).
    STDMETHOD(GetNestedContextValue)(ULONG* value) PURE;    // 7
    STDMETHOD(Reserved8)() PURE;                            // 8: E_NOTIMPL
    STDMETHOD(Reserved9)() PURE;                            // 9: E_NOTIMPL
    // 10: the view holds edits (force: also while the framework itself drives the view).
    STDMETHOD(EnableApply)(DWORD force) PURE;               // 10
    // 11: apply the view's pending edits to the item as one undoable change.
    STDMETHOD(Apply)() PURE;                                // 11
};

// ---- The work area's session manager -------------------------------------------------------

TQ_INTERFACE(IvxwSessionManager, IUnknown, "757963CD-13ED-4F5B-A2D9-4A344D78B2B6")
{
    // 3: the task's interface (null without a task).
    STDMETHOD(GetTask)(IUnknown** task) PURE;
    // 4: the item of the type that serves the context, made when there is none (or always, with
    // createNew); its IvxwSessionItem.
    STDMETHOD(GetSessionItem)(IUnknown* context, BOOL createNew, const GUID* type, IUnknown** item) PURE;
    // 5: takes the item out of the work area, with undo.
    STDMETHOD(RemoveSessionItem)(IUnknown* item) PURE;
    // 6: every item, one reference each, in a task-allocator array (null and 0 when none).
    STDMETHOD(GetSessionItems)(IUnknown*** items, ULONG* count) PURE;
};
