// The configuration explorer's menu-item sinks: what the plug-in manager hands its menu entries
// to when a task, a block or a style builds a menu. Both are interfaces of the host; the manager
// uses only their third and sixth methods, the others belong to the host's own menu code.
#pragma once

#include <windows.h>

#include <PluginInterface/vxwPluginTypes.h>

// The sink of the task and style menus (insert-block, tool and code-generator menus).
TQ_INTERFACE(IvxHostMenuItemSink, IUnknown, "EB065AF8-439B-456B-84C6-4C66AF559626")
{
    // 3: adds one item under the current parent; the record stays the caller's and may change
    // after the call.
    STDMETHOD(AddItem)(vxwMenuEntryRecord* record) PURE;
    STDMETHOD(Placeholder4)() PURE;  // 4: the host's own
    STDMETHOD(Placeholder5)() PURE;  // 5: the host's own
    // 6: makes parent the current parent; replaced (may be null) receives the one before.
    STDMETHOD(SetCurrentParent)(const vxwCommandKey* parent, vxwCommandKey* replaced) PURE;
};

// The sink of a block's context menu (its blocklet menu): the same methods.
TQ_INTERFACE(IvxHostBlockMenuItemSink, IUnknown, "51D623B2-29C2-11D3-9E8A-006097B77FC1")
{
    STDMETHOD(AddItem)(vxwMenuEntryRecord* record) PURE;
    STDMETHOD(Placeholder4)() PURE;
    STDMETHOD(Placeholder5)() PURE;
    STDMETHOD(SetCurrentParent)(const vxwCommandKey* parent, vxwCommandKey* replaced) PURE;
};
