// IUnknown, the root of every interface.
#pragma once

#include <tq/interface.h>

// Gives COM objects their common root: interface lookup and reference counting.
TQ_DECLARE_IID(IUnknown, "00000000-0000-0000-C000-000000000046")

struct IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) PURE;
    STDMETHOD_(ULONG, AddRef)() PURE;
    STDMETHOD_(ULONG, Release)() PURE;

    template <class Q>
    HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(tq::uuidof<Q>(), reinterpret_cast<void**>(pp));
    }

protected:
    // Protected and non-virtual: callers cannot delete through this pointer, and it adds no vtable
    // slot.
    ~IUnknown() = default;
};

typedef IUnknown* LPUNKNOWN;
