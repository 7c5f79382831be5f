// The host's network user-interface manager as the framework calls it: the host registers it
// through vxwSetNetUIManager, and the task's network-manager command hands it the task. What the
// manager does with the task is the host's own affair.
#pragma once

#include <windows.h>

TQ_INTERFACE(IvxNetUIManager, IUnknown, "6C47F188-287F-44DE-BF32-0698A6B1EE4E")
{
    // 3: the task, as its IvxwTask interface; the manager takes its own reference when it keeps it.
    STDMETHOD(ManageTask)(IUnknown* task) PURE;
};
