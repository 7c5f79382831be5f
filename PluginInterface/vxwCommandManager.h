// The task's registry of command keys, handed to plug-ins by the task's operation 153.
//
// Plug-ins may keep the manager past the task: GetTask then answers null.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <PluginInterface/vxwPluginTypes.h>

struct IvxwTask;

TQ_INTERFACE(IvxwCommandManager, IUnknown, "60AEDA13-54EC-4C3D-942E-64C657E805A3")
{
    // 3: the owning task's interface (referenced), or null when the manager has no task; S_OK.
    STDMETHOD(GetTask)(IvxwTask** task) PURE;
    // 4: unregister 0 adds one use of the key; any other value gives one use back, and the key
    // goes with its last use (an absent key is left alone); S_OK.
    STDMETHOD(SetCommandRegistered)(const vxwCommandKey* key, LONG unregister) PURE;
    // 5: S_OK when the key is registered, S_FALSE otherwise.
    STDMETHOD(IsCommandRegistered)(const vxwCommandKey* key) PURE;
};
