// The values a data of a kit value type holds (a data type whose description sets `holdsValues`):
// one entry per value a block made in a run, with the block's count of the iteration it was made
// in and the time it was made (the steady clock's nanoseconds, so a benchmark in the same process
// can compare it with its own). The data's plug-in object answers it, and the framework's data
// element passes the identity on to it, so a host reads a block's results through the task's data
// access. Any thread may call it.
#pragma once

#include <windows.h>
#include <tq/interface.h>

TQ_INTERFACE(IvxwKitValue, IUnknown, "8D3F6A12-7C4B-4E95-B1A0-5E2F9C7D3B48")
{
    STDMETHOD(Append)(ULONG iteration, double value) PURE;
    STDMETHOD(Clear)() PURE;
    STDMETHOD(GetCount)(ULONG* count) PURE;
    // The entry at a position (0 is the first); a null out pointer is skipped; E_INVALIDARG
    // beyond the last.
    STDMETHOD(GetEntry)(ULONG index, ULONG* iteration, double* value, LONGLONG* madeAt) PURE;
    // The latest value; S_FALSE and 0 when the data holds none.
    STDMETHOD(GetLatest)(double* value) PURE;
};
