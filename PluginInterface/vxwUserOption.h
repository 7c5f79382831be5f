// A user option: a named setting that the framework offers in its options pages. Tasks register
// theirs with the plug-in manager (IvxwPluginManager7::RegisterUserOptions), which keeps one per
// name. Every method answers S_OK unless said otherwise.
#pragma once

#include <PluginInterface/vxwPluginTypes.h>

TQ_INTERFACE(IvxwUserOption, IUnknown, "FD83AEB9-30B4-4AF9-8016-8521244AED77")
{
    STDMETHOD(GetName)(BSTR* name) PURE;                             // 3: the key, e.g. "vxwShowWelcomeDlg"
    STDMETHOD(GetOwnerGuid)(GUID* owner) PURE;                       // 4
    STDMETHOD(GetCaption)(BSTR* caption) PURE;                       // 5
    STDMETHOD(GetDescription)(BSTR* description) PURE;               // 6
    STDMETHOD(GetType)(ULONG* type) PURE;                            // 7: 0 whole, 1 fraction, 3 choice
    STDMETHOD(GetCategory)(BSTR* category) PURE;                     // 8
    STDMETHOD(GetSection)(BSTR* section) PURE;                       // 9
    STDMETHOD(GetTag)(uint64_t* tag) PURE;                           // 10
    STDMETHOD(GetChoices)(BSTR** choices, ULONG* count) PURE;        // 11
    STDMETHOD(GetValue)(double* value) PURE;                         // 12
    STDMETHOD(GetText)(BSTR* text) PURE;                             // 13
    STDMETHOD(QueryFlag)() PURE;                                     // 14: S_OK when the flag is 1
    STDMETHOD(SetFlag)(ULONG flag) PURE;                             // 15
    STDMETHOD(SetCaption)(LPCWSTR caption) PURE;                     // 16
    STDMETHOD(SetDescription)(LPCWSTR description) PURE;             // 17
    STDMETHOD(SetChoices)(LPCWSTR* choices, ULONG count) PURE;       // 18
    STDMETHOD(SetRange)(double low, double high) PURE;               // 19
    STDMETHOD(GetRange)(double* low, double* high) PURE;             // 20: S_FALSE without a range
};

TQ_INTERFACE(IvxwUserOption2, IvxwUserOption, "F7F00CCC-4777-41A9-8533-33F595ED75A1"){};
