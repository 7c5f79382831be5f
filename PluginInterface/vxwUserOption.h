// A user option: a named setting that the framework offers in its options pages. Tasks register
// theirs with the plug-in manager (IvxwPluginManager7::RegisterUserOptions), which keeps one per
// name. Every method answers S_OK unless said otherwise.
#pragma once

#include <PluginInterface/vxwPluginTypes.h>

TQ_INTERFACE(IvxwUserOption, IUnknown, "FD83AEB9-30B4-4AF9-8016-8521244AED77")
{
    STDMETHOD(GetName)(BSTR* name) PURE;              // 3: the key, such as "vxwShowWelcomeDlg"
    STDMETHOD(GetOwnerGuid)(GUID* owner) PURE;        // 4
    STDMETHOD(GetCaption)(BSTR* caption) PURE;        // 5
    STDMETHOD(GetDescription)(BSTR* description) PURE;  // 6
    // 7: 0 a whole number, 1 a number with a fraction, 3 one of the choices (the value selects it).
    STDMETHOD(GetType)(ULONG* type) PURE;
    STDMETHOD(GetCategory)(BSTR* category) PURE;      // 8
    STDMETHOD(GetSection)(BSTR* section) PURE;        // 9
    STDMETHOD(GetTag)(uint64_t* tag) PURE;            // 10
    // 11: a new array from the COM task allocator of new BSTRs; a null array and 0 for none. The
    // caller frees the strings and the array.
    STDMETHOD(GetChoices)(BSTR** choices, ULONG* count) PURE;
    STDMETHOD(GetValue)(double* value) PURE;          // 12
    STDMETHOD(GetText)(BSTR* text) PURE;              // 13
    STDMETHOD(GetFlag)() PURE;                        // 14: S_OK when the flag is 1, else S_FALSE
};
TQ_INTERFACE(IvxwUserOption2, IvxwUserOption, "F7F00CCC-4777-41A9-8533-33F595ED75A1")
{
    STDMETHOD(SetFlag)(ULONG flag) PURE;              // 15
    STDMETHOD(SetCaption)(LPCWSTR caption) PURE;      // 16
    STDMETHOD(SetDescription)(LPCWSTR description) PURE;  // 17
    // 18: replaces the choices by copies of the texts; a count of 0 empties them.
    STDMETHOD(SetChoices)(const LPCWSTR* choices, ULONG count) PURE;
    STDMETHOD(SetRange)(double low, double high) PURE;    // 19
    // 20: S_OK with the range when one was set; S_FALSE with 0.0 and 0.0 otherwise.
    STDMETHOD(GetRange)(double* low, double* high) PURE;
};
