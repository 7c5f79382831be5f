// The interfaces of the support objects that the framework and plug-ins hand each other: logged
// events, code-generation options, asynchronous jobs, the block modifier, and the owner query of
// framework items (user options: PluginInterface/UserOption.h). Slot numbers count IUnknown's three
// first; a slot that holds no operation of its own is a placeholder that answers E_NOTIMPL and is
// never called.
#pragma once

#include <cstdint>

#include <windows.h>
#include <oleauto.h>

#include <Utility/vxwRecords.h>

// ---------------------------------------------------------------------------------------------
// Logged events: one entry of a task's event log, read by the log's views.

TQ_INTERFACE(IvxwLoggedEvent, IUnknown, "6517072B-7B2B-45F3-A885-74FCE1683C01")
{
    STDMETHOD(GetID)(ULONG* id) PURE;                 // 3: the sequence number
    STDMETHOD(GetKind)(ULONG* kind) PURE;             // 4
    // 5: the object the event is about, with a new reference, while it is still alive; else null.
    // Always S_OK.
    STDMETHOD(GetValidSource)(IUnknown** source) PURE;
    STDMETHOD(GetTime)(BSTR* time) PURE;              // 6: local time with milliseconds
    STDMETHOD(GetMessage)(BSTR* message) PURE;        // 7: null when the event has none
    STDMETHOD(GetSourceText)(BSTR* source) PURE;      // 8: null when the event has none
    STDMETHOD(SetID)(ULONG id) PURE;                  // 9
    STDMETHOD(GetAttribute)(ULONG* attribute) PURE;   // 10
    STDMETHOD(SetAttribute)(ULONG attribute) PURE;    // 11
    // 12: copies the code, the message and the value into the caller's record, and the source and
    // the kind when its cbSize is at least 40; the texts are new BSTRs the caller frees. E_POINTER
    // for a null record.
    STDMETHOD(GetErrorInfo)(vxwExecutionStatusInfo* record) PURE;
    STDMETHOD(Placeholder13)() PURE;                  // 13: the place of the event's destructor
};

TQ_INTERFACE(IvxwLoggedEvent2, IvxwLoggedEvent, "72D2D309-9971-471F-A138-30DF51BA0DEA")
{
    STDMETHOD(SetAttribute2)(ULONG attribute) PURE;   // 14
    STDMETHOD(GetAttribute2)(ULONG* attribute) PURE;  // 15
    STDMETHOD(SetAttributeGuid)(const GUID* attribute) PURE;  // 16
    STDMETHOD(GetAttributeGuid)(GUID* attribute) PURE;        // 17
};

// ---------------------------------------------------------------------------------------------
// Code-generation options. Text getters answer a new BSTR (empty for an empty text); the flag
// getter answers S_OK when the flag is set and S_FALSE when not.

TQ_INTERFACE(IvxwGenericGenerateCodeOptions, IUnknown, "E183A031-73E5-453D-98C3-D4E98DBA755B")
{
    STDMETHOD(GetOutputPath)(BSTR* path) PURE;        // 3
    STDMETHOD(GetOutputOption)(ULONG* option) PURE;   // 4
    STDMETHOD(GetFunctionName)(BSTR* name) PURE;      // 5
    STDMETHOD(GetText1)(BSTR* text) PURE;             // 6
    STDMETHOD(GetText2)(BSTR* text) PURE;             // 7
    STDMETHOD(GetFlag)() PURE;                        // 8
};
TQ_INTERFACE(IvxwGenericGenerateCodeOptions2, IvxwGenericGenerateCodeOptions, "62ABC730-3464-4BF6-96F5-0301C3B278C6")
{
    STDMETHOD(SetOutputOption)(ULONG option) PURE;    // 9
};
TQ_INTERFACE(IvxwGenericGenerateCodeOptions3, IvxwGenericGenerateCodeOptions2, "00AE8F55-97DD-4DB0-B869-D07D8D980BFA")
{
    STDMETHOD(SetText3)(BSTR text) PURE;              // 10: null sets an empty text
    STDMETHOD(GetText3)(BSTR* text) PURE;             // 11
};
TQ_INTERFACE(IvxwGenericGenerateCodeOptions4, IvxwGenericGenerateCodeOptions3, "B8987B43-F3B9-4F43-8449-C97E3B4B36A0")
{
    // 12 to 15; null sets an empty text.
    STDMETHOD(SetOutputPath)(LPCWSTR path) PURE;
    STDMETHOD(SetFunctionName)(LPCWSTR name) PURE;
    STDMETHOD(SetText1)(LPCWSTR text) PURE;
    STDMETHOD(SetText2)(LPCWSTR text) PURE;
};
TQ_INTERFACE(IvxwGenericGenerateCodeOptions5, IvxwGenericGenerateCodeOptions4, "D6C9FFEE-7AB6-4C9B-ACD0-2B1F17312D33")
{
    STDMETHOD(SetFlag)(int32_t flag) PURE;            // 16: set when flag is not 0
};

// The two values an edit context of the programming environment passes to code generation.
TQ_INTERFACE(IvxwFBCodeGenerationOptions, IUnknown, "107D887C-74A7-46E4-A288-6F342DFB5F4B")
{
    STDMETHOD(SetValues)(uint64_t value, ULONG value32) PURE;   // 3
    STDMETHOD(GetValues)(uint64_t* value, ULONG* value32) PURE; // 4: either pointer may be null
};

// ---------------------------------------------------------------------------------------------
// Asynchronous jobs of the execution thread pool. The pool calls Execute; a job that answers
// IvxwAsyncJob2 is asked GetRepeat first: S_OK runs it again after the delay (milliseconds).

TQ_INTERFACE(IvxwAsyncJob, IUnknown, "B496E6A0-BBD5-4AC0-8542-7D529C41A23E")
{
    STDMETHOD(Placeholder3)() PURE;                   // 3: never called by the pool
    STDMETHOD(Placeholder4)() PURE;                   // 4: never called by the pool
    STDMETHOD(Execute)() PURE;                        // 5: the job's work
};
TQ_INTERFACE(IvxwAsyncJob2, IvxwAsyncJob, "6639602C-66C0-4F96-B7CE-A5CFE9DD7A76")
{
    STDMETHOD(GetRepeat)(ULONG* delay) PURE;          // 6
};

// ---------------------------------------------------------------------------------------------
// A block modifier: the one call that changes a block's parameters when a task reconfigures it.

TQ_INTERFACE(IvxwBlockModifier, IUnknown, "C0CB7561-1D97-4AF3-8E70-8BE5A0925AB6")
{
    // 3: changes the block (its element interface); S_FALSE when nothing was changed.
    STDMETHOD(ModifyBlock)(IUnknown* block) PURE;
    STDMETHOD(Placeholder4)(IUnknown** out) PURE;     // 4
};

// ---------------------------------------------------------------------------------------------
// The owner query of framework items: flag 0 gives the item's direct owner, flag 1 its topmost
// owner, each with a reference; null when it has none. The owner answers the same query. Items
// answer it at slot 69 of their main interface chain, so the slots before it are placeholders
// here (VXW_ITEM_OWNER_PLACEHOLDERS lists them for implementations).

#define VXW_ITEM_OWNER_PLACEHOLDERS(X)                                                                       \
    X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20)      \
    X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35) X(36) X(37)     \
    X(38) X(39) X(40) X(41) X(42) X(43) X(44) X(45) X(46) X(47) X(48) X(49) X(50) X(51) X(52) X(53) X(54)     \
    X(55) X(56) X(57) X(58) X(59) X(60) X(61) X(62) X(63) X(64) X(65) X(66) X(67) X(68)
#define VXW_ITEM_OWNER_PLACEHOLDER_DECLARE_(n) STDMETHOD(Placeholder##n)() PURE;

TQ_INTERFACE(IvxwItemOwnerQuery, IUnknown, "D6E3166A-159D-4552-9AD8-81062C001EC3")
{
    VXW_ITEM_OWNER_PLACEHOLDERS(VXW_ITEM_OWNER_PLACEHOLDER_DECLARE_)
    STDMETHOD(GetItemOwner)(int32_t topmost, IUnknown** owner) PURE;  // 69
};
