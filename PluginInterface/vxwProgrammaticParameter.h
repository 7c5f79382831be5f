// Programmatic parameters: the parameter objects a plug-in declares on its element so that the
// framework (and generated code) can address them by name, bind them to data and keep them across
// saves. The plug-in implements IvxwProgrammaticParameter and, optionally, IvxwProgrammaticParameter2
// and IvxwProgrammaticParameter3; the framework wraps each in a parameter of its own that answers
// IvxwEProgrammaticParameter(2) and IvxwProgrammaticParameter2 itself and passes every other query
// on to the plug-in's object.
//
// The plug-in's own operations (GetDescription to GetDataType, GetUnits to GetFlags, GetRange,
// CheckValue and the looping operations) are the plug-in's to define; the framework only forwards
// them. Of them the framework reads the name and the flags.
#pragma once

#include <oleauto.h>
#include <tq/interface.h>

#include <PluginInterface/vxwBaseInterfaces.h>

struct IvxwEBlock;

// The framework's data element, declared with its element. Like every interface pointer, an
// IvxwEData pointer is an IUnknown pointer. The element chain an owner answers (IvxwBase3) is in
// vxwBaseInterfaces.h.
#include <PluginInterface/vxwEDataInterfaces.h>

inline IUnknown* vxwDataUnknown(IvxwEData* data) noexcept
{
    return reinterpret_cast<IUnknown*>(data);
}

// Flags of IvxwProgrammaticParameter2::GetFlags that the framework reads.
constexpr ULONG kvxwParameterDataBindable = 0x2;
constexpr ULONG kvxwParameterBindableOther = 0x400;

TQ_INTERFACE(IvxwProgrammaticParameter, IUnknown, "F02DF6B2-0E0E-45D0-9AAA-4EF6F9A7D6CB")
{
    // 3: the parameter's name, by which the framework finds it again; null counts as empty.
    STDMETHOD(GetName)(BSTR* name) PURE;
    STDMETHOD(GetDescription)(BSTR* description) PURE;  // 4
    STDMETHOD(GetValue)(VARIANT* value) PURE;           // 5
    STDMETHOD(SetValue)(const VARIANT* value) PURE;     // 6
    STDMETHOD(GetDataType)(GUID* type) PURE;            // 7
    // 8: the data the parameter is bound to from now on (null: none). The framework's parameter
    // calls it on the plug-in's object whenever the binding changes.
    STDMETHOD(SetBoundData)(IvxwEData* data) PURE;
};

TQ_INTERFACE(IvxwEProgrammaticParameter, IvxwProgrammaticParameter, "4F911BEF-2801-417E-843A-832F51011A1D")
{
    // 9: the bound data as IvxwEData, S_OK; null and S_FALSE when unbound.
    STDMETHOD(GetBoundData)(IvxwEData** data) PURE;
    // 10: the plug-in's parameter object (referenced; null when none).
    STDMETHOD(GetContained)(IvxwProgrammaticParameter** contained) PURE;
    // 11: the owning element as a block (null when the owner is none or no block).
    STDMETHOD(GetOwnerBlock)(IvxwEBlock** block) PURE;
    STDMETHOD(GetId)(GUID* id) PURE;                  // 12
    STDMETHOD(SetBindingChanged)(int changed) PURE;   // 13
    // 14: 0 when the binding was changed, 1 when not; 1 also for a bindable parameter with no
    // data bound.
    STDMETHOD(QueryBindingChanged)() PURE;
    // 15: 1 when the flags have neither the data-bindable nor the other bindable bit, else 0.
    STDMETHOD(IsNotBindable)() PURE;
};

TQ_INTERFACE(IvxwEProgrammaticParameter2, IvxwEProgrammaticParameter, "8F33748C-86F3-4C56-8165-E45C0C521060")
{
    // 16: the place of the deleting destructor; a parameter ends with its last release only.
    STDMETHOD(ReservedDestructor)() PURE;
};

TQ_INTERFACE(IvxwProgrammaticParameter2, IUnknown, "241BDB52-F400-41B6-BC72-F147B1DF6D9E")
{
    STDMETHOD(GetUnits)(BSTR* units) PURE;            // 3
    STDMETHOD(GetDefaultValue)(VARIANT* value) PURE;  // 4
    // 5: the parameter's flags (kvxwParameterDataBindable, ...).
    STDMETHOD(GetFlags)(ULONG* flags) PURE;
    // 6 to 11: the parameter's place among parameters: its children and its group members.
    STDMETHOD(HasChildren)() PURE;
    STDMETHOD(GetParent)(int root, IvxwProgrammaticParameter** parent) PURE;
    STDMETHOD(GetChildren)(IvxwProgrammaticParameter*** children, ULONG* count) PURE;
    STDMETHOD(HasGroupMembers)() PURE;
    STDMETHOD(GetGroup)(int root, IvxwProgrammaticParameter** group) PURE;
    STDMETHOD(GetGroupMembers)(IvxwProgrammaticParameter*** members, ULONG* count) PURE;
    STDMETHOD(GetRange)(VARIANT* minimum, VARIANT* maximum) PURE;  // 12
    // 13: the owning element's IvxwBase3 interface.
    STDMETHOD(GetOwner)(IUnknown** owner) PURE;
    STDMETHOD(CheckValue)(const VARIANT* value) PURE;  // 14
};

TQ_INTERFACE(IvxwProgrammaticParameter3, IvxwProgrammaticParameter2, "EF2BE950-FF75-4CB7-A92B-188FB4CAC4E6")
{
    STDMETHOD(GetLoopingSource)(IUnknown** source) PURE;                 // 15
    STDMETHOD(SetLoopingSource)(IUnknown* source) PURE;                  // 16
    STDMETHOD(SetLoopValue)(ULONG iteration, double value) PURE;         // 17
    STDMETHOD(GetLoopValueCount)(ULONG* count) PURE;                     // 18
};
