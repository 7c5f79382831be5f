// A host's modify wizard over a task: the task hands the wizard a container bound to itself before
// the host runs it, and takes it away (null) once the host's run is over. The wizard changes the
// task through that container and the task's interface.
#pragma once

#include <PluginInterface/vxwPluginTypes.h>

TQ_INTERFACE(IvxwModifyWizard, IUnknown, "C031CB50-C620-4530-A290-7B7406EADF23")
{
    STDMETHOD(SetContainer)(IUnknown* container) PURE;  // 3
};
