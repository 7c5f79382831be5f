// The interfaces of the key by which a caller names the session item it wants: the plug-in's own
// compare object offers IvxwSessionItemCompare (IvxwBase's four methods, through which the plug-in
// sets the key up); the framework's element around it adds the item type, the task and the
// type's package (IvxwESessionItemCompare). The container's CreateSessionItemCompare hands out the
// element's IvxwSessionItemCompare.
#pragma once

#include <PluginInterface/vxwElementInterfaces.h>

struct IvxwTask;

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
