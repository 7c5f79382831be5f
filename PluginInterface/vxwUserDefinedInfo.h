// A user-defined step ("My Step"): a configured block that a user keeps under a name and a folder
// of their own and inserts again from the My Steps menu. The plug-in manager hands steps out
// through this interface (its lookup slot 71) and the task uses it to build a block from one.
//
// Slots after IUnknown's are given beside each method. Out strings are new BSTRs the caller frees.
#pragma once

#include <PluginInterface/vxwPluginTypes.h>

TQ_INTERFACE(IvxwUserDefinedInfo, IUnknown, "DD7FD5BD-8756-48DF-9373-46B1FF115620")
{
    STDMETHOD(GetType)(GUID* type) PURE;                  // 3: the step's own type GUID
    STDMETHOD(GetBaseType)(GUID* type) PURE;              // 4: the block type it was made from
    STDMETHOD(GetName)(BSTR* name) PURE;                  // 5
    STDMETHOD(SetName)(LPCWSTR name) PURE;                // 6
    STDMETHOD(GetDescription)(BSTR* description) PURE;    // 7
    STDMETHOD(SetDescription)(LPCWSTR description) PURE;  // 8
    STDMETHOD(GetGroup)(BSTR* group) PURE;                // 9: the folder path in the My Steps menu
    STDMETHOD(SetGroup)(LPCWSTR group) PURE;              // 10
    // 11: the block's saved contents rewound to their start, with a reference; null when the step
    // has none. S_OK.
    STDMETHOD(GetData)(ItqStream** data) PURE;
    // 12: replaces the contents (null allowed); the step keeps a reference.
    STDMETHOD(SetData)(ItqStream* data) PURE;
};
