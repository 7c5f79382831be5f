// What a test may set on one of the kit's style objects: the answers of its plug-in style queries.
// The object answers it through its own (inner) unknown, the style element's plug-in object.
#pragma once

#include <windows.h>
#include <tq/interface.h>

TQ_INTERFACE(IvxwKitStyleControl, IUnknown, "1B9A3E9D-0ACF-40F6-8F0F-756FDCBB3DCB")
{
    // The answer of a query by its name: "UsesViewData" or "UsesUniqueDataNames" (S_FALSE until
    // set), "OmitsBlockData" (S_OK until set), "CreatesMissingData" (S_FALSE until set) or
    // "QueryCommand" (whether the style keeps a command, for every command: S_OK until set), or
    // "QueryCommand:XXXXXXXX" for the one command whose GUID begins with those eight hex digits;
    // E_INVALIDARG for another name.
    STDMETHOD(SetAnswer)(const char* query, HRESULT answer) PURE;
    // The file the style names as its default window layout (GetDefaultUILayoutFile); null or
    // empty: none (S_FALSE and a null name, as until set).
    STDMETHOD(SetDefaultUILayoutFile)(LPCWSTR file) PURE;
};
