// A work area as plug-ins see it: the interface the framework's elements hand out for the work
// area they belong to. It names the page only; its operations come with the work area's own
// interface.
#pragma once

#include <tq/interface.h>

TQ_INTERFACE(IvxwWorkArea, IUnknown, "B37A704C-E2CB-4250-BFC6-11E20E93090C"){};
