// The framework data element's own chain IvxwEData to IvxwEData8 (CvxwEData), through which
// blocks, views, the task, code generation and plug-ins reach a data. It continues the plug-in
// chain: IvxwEData8 : ... : IvxwEData : IvxwData : IvxwBase, so slots 3 to 6 are IvxwBase's, 7 to
// 16 IvxwData's (the element forwards them to its subclass objects and the plug-in's data object,
// PluginInterface/vxwDataInterfaces.h; slot 8, Cleanup, is the element's own) and 17 to 96 the
// framework's own.
//
// Where each version begins is not fixed by the slot list; the split below is this header's
// choice, each version adding one contiguous range: IvxwEData 17-38, IvxwEData2 39-51,
// IvxwEData3 52-60, IvxwEData4 61-67, IvxwEData5 68-78, IvxwEData6 79-85, IvxwEData7 86-91,
// IvxwEData8 92-96. The element answers every IID of the chain with the same vtable, so any
// version reaches all the slots below its own.
//
// Slot numbers count the three IUnknown slots; they are given beside the methods. Questions answer
// S_OK (0) for yes and S_FALSE (1) for no. Out arrays come from the COM task allocator with one
// reference per interface entry; an empty result is null and 0.
#pragma once

#include <oleauto.h>
#include <tq/interface.h>

#include <PluginInterface/vxwDataInterfaces.h>
#include <PluginInterface/vxwInfoInterfaces.h>

struct IvxwTask;
struct IvxwEBlock;
struct IvxwEProgrammaticParameter;
// A data enumerator, {41795918-EF4F-431E-BEDE-7A7CA575B7D5}; declared with it.
struct IvxwEnumData;

// One entry of IvxwEData7::GetPendingViewDataPairs: a data and its view copy, one reference each.
struct vxwViewDataPair {
    IvxwEData* data;
    IvxwEData* viewData;
};

TQ_INTERFACE(IvxwEData, IvxwData, "99F1D1D4-13A5-4217-92E7-BB76589E02A2")
{
    // 17: the data type's id (the type descriptor's IvxwBaseInfo::GetType).
    STDMETHOD(GetTypeID)(GUID* type) PURE;
    // 18, 19: the element base's GetName and SetName (IvxwEBase slots 6 and 5): the same
    // signatures, so one method serves both.
    STDMETHOD(GetName)(BSTR* name) PURE;  // 18
    STDMETHOD(SetName)(BSTR name) PURE;   // 19
    STDMETHOD(GetDataId)(GUID* id) PURE;  // 20: the data's identity
    // 21: the type's package id, copied into the caller's buffer.
    STDMETHOD(GetPackageID)(GUID* package) PURE;
    // 22: the owning block (with a reference; null when none).
    STDMETHOD(GetOwnerInterface)(IvxwEBlock** owner) PURE;
    // 23: IsValidInput with its check-visibility flag set.
    STDMETHOD(IsValidInputAnyVisibility)(IvxwEBlock* block) PURE;
    // 24, 25: the data's icons, else the type's (the receiver never destroys them).
    STDMETHOD(GetLargeIcon)(HICON* icon) PURE;  // 24
    STDMETHOD(GetSmallIcon)(HICON* icon) PURE;  // 25
    // 26 to 29: enabled and visible; the questions answer S_OK for yes.
    STDMETHOD(IsEnabled)() PURE;                  // 26
    STDMETHOD(SetEnabled)(BOOL enabled) PURE;     // 27
    STDMETHOD(IsVisible)() PURE;                  // 28
    STDMETHOD(SetVisible)(BOOL visible) PURE;     // 29
    // 30: the plug-in registry's package record of the type's package (null when none); S_OK.
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) PURE;
    // 31: the change count of the group root.
    STDMETHOD(GetChangeCount)(ULONG* count) PURE;
    // 32: whether the data's type is that type or a registered subclass of it (GUID_NULL: yes).
    STDMETHOD(IsOfType)(const GUID* type) PURE;
    // 33, 34: the accumulate domain and range (null: none); the set is an undoable task action;
    // the query answers S_OK when a range is set.
    STDMETHOD(SetAccumulateDataUndoable)(IvxwEData* domain, IvxwEData* range) PURE;  // 33
    STDMETHOD(GetAccumulateData)(IvxwEData** domain, IvxwEData** range) PURE;       // 34
    // 35: the producing block (with a reference; null when none).
    STDMETHOD(GetCreatorInterface)(IvxwEBlock** creator) PURE;
    // 36: the consumer blocks, in block-list order when the data has a task.
    STDMETHOD(GetConsumerBlocks)(IvxwEBlock*** blocks, ULONG* count) PURE;
    // 37, 38: the data that use this data as accumulate domain or range; S_FALSE when none.
    STDMETHOD(GetAccumulateDomainUserArray)(IvxwEData*** users, ULONG* count) PURE;  // 37
    STDMETHOD(GetAccumulateRangeUserArray)(IvxwEData*** users, ULONG* count) PURE;   // 38
};

TQ_INTERFACE(IvxwEData2, IvxwEData, "C2961CCA-A683-4CDD-87E0-67A8A6CBFC06")
{
    // 39 to 43: the sub-types the data declares. RemoveSubType answers S_FALSE when absent;
    // HasAnySubType gives the index of the first of the types present (index may be null).
    STDMETHOD(AddSubType)(const GUID* type) PURE;                                     // 39
    STDMETHOD(RemoveSubType)(const GUID* type) PURE;                                  // 40
    STDMETHOD(HasSubType)(const GUID* type) PURE;                                     // 41
    STDMETHOD(HasAnySubType)(const GUID* types, ULONG count, ULONG* index) PURE;      // 42
    STDMETHOD(GetSubTypes)(GUID** types, ULONG* count) PURE;                          // 43
    // 44, 45: the label; the name follows it until a name is set explicitly.
    STDMETHOD(GetLabel)(BSTR* label) PURE;     // 44
    STDMETHOD(SetLabel)(LPCWSTR label) PURE;   // 45
    // 46: S_OK when the task lists the data as an external input.
    STDMETHOD(IsExternalInput)() PURE;
    // 47: the data that took over this data's identity; S_FALSE and null when none.
    STDMETHOD(GetReplacementData)(IvxwEData** replacement) PURE;
    // 48: S_OK when the other data is this data or one it was converted from.
    STDMETHOD(IsDerivedFrom)(IvxwEData* other) PURE;
    // 49: the data at the start of the conversion chain (this data when not converted).
    STDMETHOD(GetTypeAliasRoot)(IvxwEData** root) PURE;
    // 50: the converted data of that type (made when create is non-zero and a conversion path
    // exists); S_FALSE and null when there is none.
    STDMETHOD(GetTypeAliasedDataOfType)(const GUID* type, ULONG create, IvxwEData** data) PURE;
    // 51: the programmatic parameters bound to the data.
    STDMETHOD(GetBoundProgrammaticParameters)(IvxwEProgrammaticParameter*** parameters,
                                              ULONG* count) PURE;
};

TQ_INTERFACE(IvxwEData3, IvxwEData2, "B0B6E21D-25F3-45AD-9333-F8019868CEF8")
{
    // 52 to 56: view copies. IsViewData answers S_OK for a view copy; the "or self" queries answer
    // S_FALSE with this data when there is no view copy (source); RemoveViewDataCopy answers
    // S_FALSE when not found, E_POINTER for null.
    STDMETHOD(IsViewData)() PURE;                                        // 52
    STDMETHOD(GetViewDataOrSelf)(IvxwEData** data) PURE;                 // 53
    STDMETHOD(GetViewDataSourceOrSelf)(IvxwEData** data) PURE;           // 54
    STDMETHOD(CreateViewDataCopy)(IvxwEData** copy) PURE;                // 55
    STDMETHOD(RemoveViewDataCopy)(IvxwEData* copy) PURE;                 // 56
    // 57: the custom view configuration changed; waits up to that many milliseconds for the
    // refresh (0xFFFFFFFF: no wait); 0x40206 when the refresh is left to the next execution.
    STDMETHOD(CustomViewDataConfigurationChanged)(ULONG waitMilliseconds) PURE;
    // 58: whether the data can be an input of the block (S_OK valid).
    STDMETHOD(IsValidInput)(IvxwEBlock* block, ULONG checkVisibility) PURE;
    // 59: the task deletes the data when its last consumer goes.
    STDMETHOD(SetDeleteWhenUnused)() PURE;
    // 60: S_OK for offline data, with its offline group and the id of the data it copies (both
    // out places may be null). The group comes as IUnknown: its interface is declared with the
    // offline groups.
    STDMETHOD(GetOfflineSource)(IUnknown** group, GUID* originalId) PURE;
};

TQ_INTERFACE(IvxwEData4, IvxwEData3, "058FB57E-7ADA-4499-9B22-41D5B421B13C")
{
    // 61: the element base's slot 4 (S_FALSE and null without a task).
    STDMETHOD(GetTaskInterface)(IvxwTask** task) PURE;
    // 62, 63: the top parent's name, and the names from the outermost container down to this
    // data (a BSTR array).
    STDMETHOD(GetTopParentName)(BSTR* name) PURE;                // 62
    STDMETHOD(GetNamePath)(BSTR** names, ULONG* count) PURE;     // 63
    // 64: not implemented (E_NOTIMPL); no argument list is fixed for it, so it takes none.
    STDMETHOD(Reserved64)() PURE;
    // 65 to 67: the view-configuration value pairs; one count for both arrays.
    STDMETHOD(AddValuePair)(ULONGLONG first, ULONGLONG second) PURE;                  // 65
    STDMETHOD(RemoveValuePair)(ULONGLONG first, ULONGLONG second) PURE;               // 66
    STDMETHOD(GetValuePairs)(ULONGLONG** first, ULONGLONG** second, ULONG* count) PURE;  // 67
};

TQ_INTERFACE(IvxwEData5, IvxwEData4, "BDF5F4DF-F20B-4A9C-BF4A-55BF9FE04DAA")
{
    // 68: S_OK for a user data group and, when userGroupsOnly is 0, for any data with members.
    STDMETHOD(IsGroupData)(LONG userGroupsOnly) PURE;
    // 69: the group the data belongs to (non-zero root: the outermost one).
    STDMETHOD(GetDataGroup)(LONG root, IvxwEData** group) PURE;
    // 70: the groups that hold the data.
    STDMETHOD(GetContainingGroups)(IvxwEData*** groups, ULONG* count) PURE;
    // 71, 72: the members (GetGroupedDataEx without hidden ones), and their number.
    STDMETHOD(GetGroupedData)(ULONG childrenOnly, ULONG recurse, ULONG includeGroups, IvxwEData*** data,
                              ULONG* count) PURE;                                    // 71
    STDMETHOD(GetGroupedDataCount)(LONG childrenOnly, ULONG recurse, ULONG* count) PURE;  // 72
    // 73: puts the data into that group (null: out of its group); S_FALSE refused, 0x80040101
    // when the task cannot be locked.
    STDMETHOD(SetDataGroup)(IvxwEData* group) PURE;
    // 74 to 77: the group's members and sub groups, as undoable changes.
    STDMETHOD(AddGroupedData)(IvxwEData* member) PURE;       // 74
    STDMETHOD(RemoveGroupedData)(IvxwEData* member) PURE;    // 75
    STDMETHOD(CreateSubGroup)(IvxwEData** subGroup) PURE;    // 76
    STDMETHOD(DeleteSubGroup)(IvxwEData* subGroup) PURE;     // 77
    // 78: marks the data a user data group (non-zero) or not.
    STDMETHOD(SetIsUserDataGroup)(ULONG isUserGroup) PURE;
};

TQ_INTERFACE(IvxwEData6, IvxwEData5, "6A82C653-DF22-40BB-A43A-F2512E7DE475")
{
    // 79 to 81: the related data; IsRelatedData answers S_OK when related.
    STDMETHOD(SetRelatedData)(IvxwEData** data, ULONG count) PURE;       // 79
    STDMETHOD(GetRelatedData)(IvxwEData*** data, ULONG* count) PURE;     // 80
    STDMETHOD(IsRelatedData)(ULONG recursive, IvxwEData* data) PURE;     // 81
    // 82: true while the data is not deleted.
    STDMETHOD_(bool, IsNotDeleted)() PURE;
    // 83, 84: the alternative name.
    STDMETHOD(SetAlternativeName)(BSTR name) PURE;     // 83
    STDMETHOD(GetAlternativeName)(BSTR* name) PURE;    // 84
    // 85: answers E_FAIL; no argument list is fixed for it, so it takes none.
    STDMETHOD(Reserved85)() PURE;
};

TQ_INTERFACE(IvxwEData7, IvxwEData6, "D6E3166A-159D-4552-9AD8-81062C001EC3")
{
    // 86: the pairs of data and view copy whose views lag behind (the caller releases every
    // pointer and frees the array).
    STDMETHOD(GetPendingViewDataPairs)(vxwViewDataPair** pairs, ULONG* count) PURE;
    // 87: the view copy and the additional view copies (either out place may be null).
    STDMETHOD(GetViewDataCopies)(IvxwEData** viewCopy, IvxwEData*** copies, ULONG* count) PURE;
    // 88: the data upstream of the producing block's inputs; S_FALSE when none. The first value is
    // not used.
    STDMETHOD(GetUpstreamData)(ULONG unused, IvxwEData*** data, ULONG* count) PURE;
    // 89: the data's copy in the pending log; S_FALSE when none.
    STDMETHOD(GetLogCopy)(IvxwEData** copy) PURE;
    // 90: true while the name follows the label.
    STDMETHOD_(bool, IsNameDefault)() PURE;
    // 91: slot 57 for a batch of data.
    STDMETHOD(MultiCustomViewDataConfigurationChanged)(IvxwEData** data, ULONG count,
                                                       ULONG waitMilliseconds) PURE;
};

TQ_INTERFACE(IvxwEData8, IvxwEData7, "65B73229-1640-4568-9EE1-5155C705E943")
{
    // 92: the members, filtered by the flags.
    STDMETHOD(GetGroupedDataEx)(ULONG childrenOnly, ULONG recurse, ULONG includeGroups,
                                ULONG includeHidden, IvxwEData*** data, ULONG* count) PURE;
    // 93, 94: a view copy made for a view (its owner), and the owner of this view copy (null when
    // none).
    STDMETHOD(CreateOwnedViewData)(IUnknown* owner, IvxwEData** copy) PURE;  // 93
    STDMETHOD(GetViewDataOwner)(IUnknown** owner) PURE;                      // 94
    // 95: an enumerator over the members, filtered by the flags.
    STDMETHOD(GetGroupedDataEnumerator)(ULONG childrenOnly, ULONG recurse, ULONG includeGroups,
                                        ULONG includeHidden, ULONG includeSelf,
                                        IvxwEnumData** enumerator) PURE;
    // 96: the data that takes over this data's identity (null: none); a non-zero notify has the
    // replacement match this data's group structure. S_OK.
    STDMETHOD(SetReplacement)(IvxwEData* replacement, ULONG notify) PURE;
};
