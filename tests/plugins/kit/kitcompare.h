// The kit's own set-up interface of its session-item compare objects: the key a test gives the
// object, as a plug-in sets up its compare object through its own interfaces. The object answers
// it through its own (inner) unknown, so a framework element that aggregates it passes the
// identity on.
#pragma once

#include <windows.h>
#include <tq/interface.h>

TQ_INTERFACE(IvxwKitCompareKey, IUnknown, "6E0C2B71-4F3A-4C8E-9A51-2D7B1E0F9C34")
{
    STDMETHOD(SetKey)(ULONG key) PURE;
    STDMETHOD(GetKey)(ULONG* key) PURE;
};
