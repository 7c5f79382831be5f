// The data enumerator handed to outside callers: Next, Skip, Reset, Clone and GetCount over a list
// of data that it holds.
#pragma once

#include <PluginInterface/vxwPluginTypes.h>

struct IvxwEData;

TQ_INTERFACE(IvxwEnumData, IUnknown, "41795918-EF4F-431E-BEDE-7A7CA575B7D5")
{
    // 3: up to count entries, each with a reference; S_OK when at least one was handed out.
    STDMETHOD(Next)(ULONG count, IvxwEData** data, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;                // 4
    STDMETHOD(Reset)() PURE;                          // 5
    STDMETHOD(Clone)(IvxwEnumData** clone) PURE;      // 6: a new one at the first entry
    STDMETHOD(GetCount)(ULONG* count) PURE;           // 7: S_FALSE when empty
};
