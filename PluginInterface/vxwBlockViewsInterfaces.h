// The views of a block: the plug-in's views object (IvxwBlockViews, with the optional
// IvxwBlockViews2 and IvxwBlockViews3), the framework object that wraps it (IvxwEBlockViews to
// IvxwEBlockViews4, CvxwEBlockViews), the item-view interface every element view answers, and the
// container through which the plug-in's views talk back to the framework (IvxwBlockViewsContainer,
// IvxwBlockViewsContainer2, CvxwBlockViewsContainer).
//
// Slot numbers count the three IUnknown slots; they are given beside the methods. The framework
// object answers every IID of its IvxwEBlockViews chain with the one vtable, so a caller that
// holds any of them reaches slots 3 to 27.
#pragma once

#include <windows.h>
#include <tq/interface.h>

#include <Utility/vxwRecords.h>

struct IvxwEBlock;
struct IvxwTask;

// The record that the host's status bar uses to find the pane of one views object; the framework
// stores it and hands it back unchanged.
struct vxwHostPaneID {
    DWORD values[5];
};
static_assert(sizeof(vxwHostPaneID) == 20, "vxwHostPaneID is 20 bytes");

// The plug-in's views object of one block. Slots 3, 4, 13, 14, 16, 17 and 19 are the plug-in's
// own business: the framework passes them on unchanged (3, 4 and 19 on the calling thread, the
// others on the view thread).
TQ_INTERFACE(IvxwBlockViews, IUnknown, "CF618A4F-131E-4FD9-9228-04417AA8D256")
{
    STDMETHOD(Reserved3)() PURE;                                            // 3
    STDMETHOD(Reserved4)() PURE;                                            // 4
    STDMETHOD(DestroyParametersView)() PURE;                                // 5
    STDMETHOD(DestroyPreviewView)() PURE;                                   // 6
    STDMETHOD(CreateParametersView)(HWND parent, HWND* view) PURE;          // 7
    STDMETHOD(CreatePreviewView)(HWND parent, HWND* view) PURE;             // 8
    STDMETHOD(Reserved9)() PURE;                                            // 9
    // 10: hand the edits in the controls over before an apply; 11: apply the pending edits to the
    // block (0x00040204: there was nothing to apply).
    STDMETHOD(ApplyFeatureCall1)() PURE;                                    // 10
    STDMETHOD(ApplyFeatureCall0)() PURE;                                    // 11
    // 12: a notice from the block (4: the task changed, pending edits are dropped).
    STDMETHOD(OnViewNotification)(DWORD code) PURE;                         // 12
    STDMETHOD(OnViewNotification2)(DWORD code) PURE;                        // 13
    STDMETHOD(Reserved14)() PURE;                                           // 14
    // 15: show the block's latest state (the framework refreshes the status texts first).
    STDMETHOD(UpdateView)() PURE;                                           // 15
    STDMETHOD(Reserved16)() PURE;                                           // 16
    // 17: a message that the block's container sends to every views object of its plug-in.
    STDMETHOD(OnViewMessage)(DWORD message, LONGLONG parameter) PURE;       // 17
    STDMETHOD(Reserved18)(void* argument) PURE;                             // 18
    STDMETHOD(Reserved19)() PURE;                                           // 19
};

// Optional additions of a plug-in's views object, asked for by the framework object each time.
TQ_INTERFACE(IvxwBlockViews2, IUnknown, "FAA909C1-1AAC-4829-9569-7C269407BB29")
{
    STDMETHOD(BlockViews2Call)() PURE;  // 3
};

TQ_INTERFACE(IvxwBlockViews3, IvxwBlockViews2, "5FB6F380-9E86-452F-8606-EC78E32C8419")
{
    STDMETHOD(BlockViews3Call)(void* argument) PURE;  // 4
};

// What every element views object answers; the apply helper identifies the view by it.
TQ_INTERFACE(IvxwItemView, IUnknown, "81910086-5E7D-44F1-AB70-5E2521A483A1")
{
    STDMETHOD(ItemViewCall)(void* argument) PURE;  // 3: E_NOTIMPL from the block's and the item's views
};

// The framework's views object of a block, continuing the plug-in's chain (slots 3 to 19 are
// IvxwBlockViews').
TQ_INTERFACE(IvxwEBlockViews, IvxwBlockViews, "7EF5760D-914A-4F4F-AE90-5D756F9C22DD")
{
    // 20, 21: the block ({A2746EDE-71CA-4AD4-9DF1-59F99543D17F}) and the task, referenced; a
    // failure is the result, with the out pointer null (no code is thrown across the interface).
    STDMETHOD(GetBlock)(IvxwEBlock** block) PURE;  // 20
    STDMETHOD(GetTask)(IvxwTask** task) PURE;      // 21
    // 22: the view type the views were made for (GUID_NULL for the default views).
    STDMETHOD(GetViewType)(GUID* viewType) PURE;   // 22
};

TQ_INTERFACE(IvxwEBlockViews2, IvxwEBlockViews, "959E3BFD-35D1-442E-AAEE-EB9FB1C2FB9A")
{
    STDMETHOD(SetHostPaneID)(const vxwHostPaneID* id) PURE;  // 23
    STDMETHOD(GetHostPaneID)(vxwHostPaneID* id) PURE;        // 24
};

TQ_INTERFACE(IvxwEBlockViews3, IvxwEBlockViews2, "BF3C15F9-17B7-47A7-868B-F29C9F727104")
{
    // 25: S_OK while the views hold edits that can be applied, S_FALSE otherwise.
    STDMETHOD(IsApplyEnabled)() PURE;                                                 // 25
    // 26: the held execution status (S_FALSE and nothing filled when none). Kind, message and
    // number are filled as far as the caller's cbSize reaches, title and kind from 40 bytes on.
    STDMETHOD(GetExecutionStatus)(vxwExecutionStatusInfo* info, DWORD* flag) PURE;   // 26
};

TQ_INTERFACE(IvxwEBlockViews4, IvxwEBlockViews3, "A4C00C50-2CD6-42CD-8424-D50101C6B6AD")
{
    // 27: the receiver of the container's first status text (null: the host's status bar).
    STDMETHOD(SetStatusSink)(IUnknown* sink) PURE;  // 27
};

// What the plug-in's views object asks of the framework.
TQ_INTERFACE(IvxwBlockViewsContainer, IUnknown, "4E3C2ABA-FE8D-46D2-AA2D-24AEA595E793")
{
    STDMETHOD(NotifyItemChanged)(DWORD flags) PURE;                          // 3
    STDMETHOD(EnableApply)(DWORD force) PURE;                                // 4
    STDMETHOD(Apply)() PURE;                                                 // 5
    STDMETHOD(SetStatusText)(LPCWSTR text, DWORD number) PURE;               // 6
    STDMETHOD(SetStatusText2)(LPCWSTR text, DWORD number) PURE;              // 7
    STDMETHOD(GetNestedContextValue)(DWORD* value) PURE;                     // 8
    STDMETHOD(PostViewNotification)(const GUID* id, DWORD value) PURE;       // 9
};

TQ_INTERFACE(IvxwBlockViewsContainer2, IvxwBlockViewsContainer, "6BB69AF2-9881-44D4-9057-9AB8B929E121")
{
    STDMETHOD(SetExecutionStatus)(const vxwExecutionStatusInfo* info, LONG flag) PURE;  // 10
    STDMETHOD(ClearExecutionStatus)() PURE;                                             // 11
};
