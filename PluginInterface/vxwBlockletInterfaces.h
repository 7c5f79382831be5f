// The blocklet interfaces: the plug-in blocklet object a plug-in makes from a registered blocklet
// type implements IvxwBase and IvxwBlocklet (required, one chain) and may implement IvxwBlocklet2.
// The framework blocklet (CvxwEBlocklet) implements both and forwards them to the plug-in's, and
// adds its own IvxwEBlocklet, through which blocks, the task and the explorer reach it.
//
// Slot numbers count the three IUnknown slots; they are given beside the methods. The slots the
// framework only forwards ("PluginSlot") have no argument list of the framework's; they take two
// pointer-sized values, which the forwarder passes on unchanged.
#pragma once

#include <oleauto.h>
#include <tq/interface.h>

#include <PluginInterface/vxwElementInterfaces.h>
#include <PluginInterface/vxwInfoInterfaces.h>

struct IvxwTask;
struct IvxwEBlock;

TQ_INTERFACE(IvxwBlocklet, IvxwBase, "2FC42C25-78DB-4A8D-9FB2-CD405AA62513")
{
    // 7, 8: the view factory for the owning block's views blocklet (as IvxwBlock slots 7, 8).
    STDMETHOD(CreateView)(IUnknown* container, IUnknown* viewsIdentity, IUnknown** view) PURE;  // 7
    STDMETHOD(CreateViewOfType)(const GUID* viewType, IUnknown* views, IUnknown* viewsIdentity,
                                IUnknown** view) PURE;  // 8
    // 9: re-declare the data in use; 0x40205 asks for more.
    STDMETHOD(UpdateInUseData)() PURE;
    // 10: no operation of the plug-in; the framework blocklet answers E_FAIL.
    STDMETHOD(Reserved10)() PURE;
    // 11: forwarded unchanged; the plug-in's operation.
    STDMETHOD(PluginSlot11)(ULONG_PTR value1, ULONG_PTR value2) PURE;
    // 12: the owning block (its IvxwEBlock, or the plug-in block living inside it); null detaches.
    STDMETHOD(SetBlock)(IUnknown* block) PURE;
    // 13, 14: the blocklet's share of the block's pre- and post-execution.
    STDMETHOD(PreExecute)(ULONG reasons, ULONG* first, ULONG* second) PURE;  // 13
    STDMETHOD(PostExecute)(ULONG reasons) PURE;                              // 14
    // 15: the end of the blocklet's work, from the block's cleanup or the last release.
    STDMETHOD(Cleanup)() PURE;
    // 16: forwarded unchanged; the plug-in's operation.
    STDMETHOD(PluginSlot16)(ULONG_PTR value1, ULONG_PTR value2) PURE;
    // 17: the block's execution completed (the event object and a value passed through).
    STDMETHOD(ExecutionComplete)(IUnknown* event, ULONG_PTR value) PURE;
};

TQ_INTERFACE(IvxwBlocklet2, IvxwBlocklet, "9E023629-1819-4643-857C-FC43F10406BF")
{
    // 18: an execution event of the owning block (kind 2 executed, 4, 19 committed, 20 initiated).
    STDMETHOD(NotifyExecutionEvent)(ULONG kind, IUnknown* event, ULONG_PTR value) PURE;
    // 19: the blocklet's execution context word; the block asks its current blocklet first.
    STDMETHOD(GetExecutionContext)(ULONG* context) PURE;
};

TQ_INTERFACE(IvxwEBlocklet, IvxwBlocklet, "2ED589BD-F994-4617-B1E0-E4ABB7D1107C")
{
    // 18, 19: the owning block's views (its IvxwEBlock slots 29 and 30).
    STDMETHOD(CreateViews)(const GUID* viewType, BOOL makeCurrent, IUnknown** views) PURE;  // 18
    STDMETHOD(SetCurrentViews)(IUnknown* views) PURE;                                       // 19
    // 20, 21: the type's GUID (under which the block stores the blocklet) and its registration.
    STDMETHOD(GetTypeGUID)(GUID* type) PURE;          // 20
    STDMETHOD(GetRegistrationGUID)(GUID* id) PURE;    // 21
    // 22, 23: the element's name (IvxwEBase slots 6 and 5).
    STDMETHOD(GetName)(BSTR* name) PURE;  // 22
    STDMETHOD(SetName)(BSTR name) PURE;   // 23
    // 24, 25: the blocklet's icons, else the type's (the receiver never destroys them).
    STDMETHOD(GetLargeIcon)(HICON* icon) PURE;  // 24
    STDMETHOD(GetSmallIcon)(HICON* icon) PURE;  // 25
    // 26: the task (IvxwEBase slot 4).
    STDMETHOD(GetTaskInterface)(IvxwTask** task) PURE;
    // 27: the owning block with a reference; null without one.
    STDMETHOD(GetOwnerBlock)(IvxwEBlock** block) PURE;
    // 28, 29: the persisted disabled flag: 28 answers S_OK when disabled.
    STDMETHOD(GetDisabled)() PURE;                // 28
    STDMETHOD(SetDisabled)(ULONG disabled) PURE;  // 29
    // 30: the plug-in manager's package record of the type (null when none).
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) PURE;
};
