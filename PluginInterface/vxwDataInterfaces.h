// The plug-in data interfaces: the object a plug-in makes for a registered data type implements
// IvxwData (required; it continues IvxwBase, so one chain) and, optionally, the later versions
// IvxwData2 to IvxwData6 (a second chain from IUnknown). Subclass objects of a data type implement
// the same interfaces. The framework's data element answers them too and forwards each operation
// to its subclass objects and then to the plug-in's object; 0x40213 (kvxwDataNotHandled) is the
// answer that passes the call on to the next one. The framework's own chain, IvxwEData to
// IvxwEData8, continues IvxwData (PluginInterface/vxwEDataInterfaces.h).
//
// Slot numbers count the three IUnknown slots (slot 3 is the first operation); they are given
// beside the methods. Most operations here mean what the plug-in's data type makes of them: the
// framework fixes only their argument lists, so they keep neutral names.
#pragma once

#include <oleauto.h>
#include <tq/interface.h>

#include <PluginInterface/vxwElementInterfaces.h>

struct IvxwEData;
struct IvxwEData8;

// The answer of a forwarded data operation that leaves the call to the next object.
constexpr HRESULT kvxwDataNotHandled = 0x40213;

// The value record of IvxwData slot 13, passed as a pointer to the caller's copy.
struct vxwDataRecord {
    ULONGLONG words[4];
};
static_assert(sizeof(vxwDataRecord) == 32, "the data record is 32 bytes");

// ---- The plug-in data chain: IvxwData after IvxwBase (slots 3 to 6) ------------------------

// Slots 3 to 6 are IvxwBase's (operations 1 to 4 of a data object); the data container comes
// through SetContainer right after creation.
TQ_INTERFACE(IvxwData, IvxwBase, "204900F4-CC29-11D2-805C-006008CA11BF")
{
    // 7: run on every new data (created, read or converted) once it is initialised; the element
    // answers with IvxwData6's last operation instead of the plug-in's answer.
    STDMETHOD(InitNew)() PURE;
    // 8: once, before the data is destroyed (the element runs it from its final release).
    STDMETHOD(Cleanup)() PURE;
    // 9: a value and an out pointer; also answers IvxwData4 slot 14 for GUID_NULL when the
    // plug-in object has no IvxwData4.
    STDMETHOD(DataOperation7)(ULONGLONG value, void** result) PURE;
    STDMETHOD(DataOperation8)(void* first, void* second) PURE;          // 10
    STDMETHOD(DataOperation9)(const GUID* type, ULONGLONG value) PURE;  // 11
    STDMETHOD(DataOperation10)(ULONGLONG value, ULONG first, ULONG second, LONG third,
                               LONG fourth) PURE;                                   // 12
    STDMETHOD(DataOperation11)(const GUID* type, const vxwDataRecord* record) PURE;  // 13
    STDMETHOD(DataOperation12)() PURE;                                               // 14
    STDMETHOD(DataOperation13)(ULONG value) PURE;                                    // 15
    STDMETHOD(DataOperation14)() PURE;                                               // 16
};

// ---- The optional second chain: IvxwData2 to IvxwData6 -------------------------------------

TQ_INTERFACE(IvxwData2, IUnknown, "D3E714E6-443D-4D41-AD5F-9C7A6F872C60")
{
    // 3: the framework's element answers E_FAIL and does nothing; no argument list is fixed for
    // it, so it takes none.
    STDMETHOD(Data2Operation1)() PURE;
    // 4: back to the state before the first value; the element always answers S_OK.
    STDMETHOD(Reset)() PURE;
    // 5: adds the latest values; a null domain or range stands for the data's accumulate links.
    STDMETHOD(Accumulate)(IvxwData* domain, IvxwData* range, ULONG flags) PURE;
    // 6: S_FALSE (1) when nothing handles it.
    STDMETHOD(Data2Operation4)() PURE;
};

TQ_INTERFACE(IvxwData3, IvxwData2, "AF81A3BE-CC45-45AF-B542-758FA21C5712")
{
    // 7 to 10: the value copied from another data, as a view copy of it, and converted to or
    // from a data of another type; E_FAIL when the type cannot do it.
    STDMETHOD(CopyFrom)(IvxwData* source) PURE;                // 7
    STDMETHOD(CopyAsViewDataFrom)(IvxwEData* source) PURE;     // 8
    STDMETHOD(ConvertTo)(IvxwData* target) PURE;               // 9
    STDMETHOD(ConvertFrom)(IvxwData* source) PURE;             // 10
    // 11 to 13: three values each; E_FAIL without a plug-in IvxwData3.
    STDMETHOD(Data3Operation5)(ULONGLONG first, ULONGLONG second, ULONGLONG third) PURE;  // 11
    STDMETHOD(Data3Operation6)(ULONGLONG first, ULONGLONG second, ULONGLONG third) PURE;  // 12
    STDMETHOD(Data3Operation7)(ULONGLONG first, ULONGLONG second, ULONGLONG third) PURE;  // 13
};

TQ_INTERFACE(IvxwData4, IvxwData3, "DF7AFEBD-B223-4959-B968-9791A3C9AA37")
{
    // 14: a type, a value and an out pointer (set to null on failure).
    STDMETHOD(Data4Operation1)(const GUID* type, ULONGLONG value, void** result) PURE;
    // 15, 16: around each iteration of a block that produces or takes the data, with the
    // block's execute flags; each runs at most once per iteration.
    STDMETHOD(PreExecute)(ULONG flags) PURE;   // 15
    STDMETHOD(PostExecute)(ULONG flags) PURE;  // 16
    // 17: the older advance of recorded values (IvxwData6's AdvanceData2 without the previous
    // start time); the pointers are in-out.
    STDMETHOD(AdvanceData)(ULONG flags, ULONG mode, double time, ULONG value, double* currentStart,
                           double* nextStart, LONG* isLastData) PURE;
    STDMETHOD(Data4Operation5)(void* value) PURE;  // 18
    // 19: a code handed to every subclass object; S_OK.
    STDMETHOD(ForwardCodeToSubclasses)(ULONG code) PURE;
    STDMETHOD(Data4Operation7)(ULONG value, ULONGLONG first, ULONGLONG second) PURE;  // 20
    // 21: the single-pass cluster completion, which the element refuses (E_FAIL); it takes the
    // arguments of the two passes that replace it, as no argument list is fixed for it.
    STDMETHOD(ClusterExecutionComplete)(BOOL advance, ULONG mode) PURE;
    // 22: gives this data the group structure of the other data (the one it replaced).
    STDMETHOD(MatchGroupStructure)(IvxwEData8* other) PURE;
};

TQ_INTERFACE(IvxwData5, IvxwData4, "C0CACA8F-38F8-440A-A4E4-F2E5332523F3")
{
    // 23: run when the data is deleted, after a run and by the offline memory check; the element
    // answers S_FALSE when a subclass handles it or the plug-in object lacks IvxwData5.
    STDMETHOD(TrimData)() PURE;
};

TQ_INTERFACE(IvxwData6, IvxwData5, "B0728AB5-4197-4243-A874-FFC277E4A580")
{
    // 24: the advance of recorded values: execute flags, mode (0 regular, 1 next values, 2 the
    // position the user chose), time stamp, a value passed on, and in-out start times and
    // last-data flag.
    STDMETHOD(AdvanceData2)(ULONG flags, ULONG mode, double time, ULONG value, double* currentStart,
                            double* nextStart, double* previousStart, LONG* isLastData) PURE;
    // 25: no arguments; kvxwDataNotHandled when nothing handles it. Its answer is the answer of
    // IvxwData slot 7.
    STDMETHOD(Data6Operation2)() PURE;
};
