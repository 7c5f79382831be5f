// The interfaces of tools.
//
// A tool is a plug-in's object kept per task or per work area: the plug-in object offers IvxwTool
// (IvxwBase's four methods and three of its own) and, when newer, IvxwTool2 (views, the run's
// notifications, the pop-up menu) and IvxwTool3 (the start and stop of a run). The framework's
// element around it answers the same chain and adds IvxwETool to IvxwETool4 (type, name, task,
// views, showing, the tree of sub-tools). Objects registered under a tool's type are made inside
// each tool of that type and see every call first; one that answers kvxwToolNotHandled passes the
// call on.
//
// Operations whose arguments nothing in the framework passes are declared without arguments.
#pragma once

#include <oleauto.h>

#include <PluginInterface/vxwElementInterfaces.h>
#include <PluginInterface/vxwWorkAreaInterfaces.h>

struct IvxwTask;

// "Not handled, ask the next": a sub-object's answer that passes a call on to the next one and
// finally to the plug-in object; also the answer of a notification nobody handled.
inline constexpr HRESULT kvxwToolNotHandled = static_cast<HRESULT>(0x00040213);

// What a tool's attached object is asked for when it is handed out.
TQ_DEFINE_GUID(IID_IvxwToolAttachedObject, "8529D98F-D351-40AD-A5F0-E387CA2E80DD");

// ---- The plug-in's tool --------------------------------------------------------------------

// Slots 3 to 6 are IvxwBase's.
TQ_INTERFACE(IvxwTool, IvxwBase, "DD4B3833-1D45-11D3-AAA2-00A02443E6F8")
{
    // 7: once, after the tool was made and given its container.
    STDMETHOD(InitTool)() PURE;
    // 8: the tool is removed (or its last reference goes while nobody removed it).
    STDMETHOD(Shutdown)() PURE;
    // 9: the plug-in's default views, aggregated in the framework's views object (outer), inside
    // the views container.
    STDMETHOD(CreateDefaultViews)(IUnknown* container, IUnknown* outer, IUnknown** inner) PURE;
};

TQ_INTERFACE(IvxwTool2, IvxwTool, "862B30AD-BAD7-47B0-B8E3-D6A141D827AC")
{
    // 10: the views of a kind (a view type GUID), as slot 9 does for the default ones.
    STDMETHOD(CreateViews)(const GUID* viewType, IUnknown* container, IUnknown* outer, IUnknown** inner) PURE;
    // 11 to 14: the run's notifications (run flags; a cluster number for 14).
    STDMETHOD(NotifyPreExecuteQuery)(ULONG reasons) PURE;
    STDMETHOD(NotifyPreExecute)(ULONG reasons) PURE;
    STDMETHOD(NotifyExecutePass)(ULONG reasons) PURE;
    STDMETHOD(NotifyLoopComplete)(ULONG cluster) PURE;
    // 15: the object that adds the tool's entries to a pop-up menu of the element (null: none).
    STDMETHOD(GetPopupMenu)(IUnknown* element, IUnknown** menu) PURE;
    STDMETHOD(Reserved16)() PURE;
    STDMETHOD(Reserved17)() PURE;
    STDMETHOD(Reserved18)(void* pointer, ULONG value) PURE;
};

TQ_INTERFACE(IvxwTool3, IvxwTool2, "ACCCB2D5-6B46-4522-ABAA-BC05FCF64F7E")
{
    // 19 to 22: a run starts and stops (run flags); the answers are not looked at.
    STDMETHOD(NotifyExecutionStarting)(ULONG reasons) PURE;
    STDMETHOD(Reserved20)(ULONG value) PURE;
    STDMETHOD(Reserved21)(ULONG value) PURE;
    STDMETHOD(NotifyExecutionStopped)(ULONG reasons) PURE;
};

// ---- The framework's tool ------------------------------------------------------------------

// Slots 3 to 9 are IvxwTool's; the element answers slot 9 with E_NOTIMPL.
TQ_INTERFACE(IvxwETool, IvxwTool, "52EDBD1C-79CB-4ED9-A5CE-3CE7B0E336AB")
{
    // 10: the tool's default views (GetCustomView with a null view type).
    STDMETHOD(GetDefaultView)(IUnknown** views) PURE;
    STDMETHOD(Reserved11)() PURE;
    // 12: the tool's type.
    STDMETHOD(GetTypeID)(GUID* type) PURE;
    // 13: its display name (a new BSTR).
    STDMETHOD(GetName)(BSTR* name) PURE;
    // 14: the package of its type.
    STDMETHOD(GetPackageID)(GUID* package) PURE;
    // 15, 16: the icons of the tool (its own, else its type's).
    STDMETHOD(GetLargeIcon)(HICON* icon) PURE;
    STDMETHOD(GetSmallIcon)(HICON* icon) PURE;
    // 17: the task's interface (null without a task); S_OK.
    STDMETHOD(GetTask)(IvxwTask** task) PURE;
    // 18: the package of its type (null when none is known); S_OK.
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) PURE;
    // 19: shows the tool (nonzero) or hides it (0).
    STDMETHOD(Show)(ULONG show) PURE;
    // 20: S_OK when the task counts the tool as active, S_FALSE otherwise.
    STDMETHOD(IsActive)() PURE;
    // 21: makes it the active tool.
    STDMETHOD(Activate)() PURE;
    // 22: the tool's views of a kind (null or a null GUID: the default views).
    STDMETHOD(GetCustomView)(const GUID* viewType, IUnknown** views) PURE;
    // 23: the work area the tool belongs to; S_FALSE and null when none.
    STDMETHOD(GetWorkAreaInterface)(IvxwWorkArea** area) PURE;
    // 24: the GUID of this tool instance.
    STDMETHOD(GetInstanceGuid)(GUID* instance) PURE;
};

TQ_INTERFACE(IvxwETool2, IvxwETool, "DB1E9613-AA64-4D43-964D-75CE6582B9CD")
{
    // 25: the tool's live views (their IvxwEToolViews, one reference each) in a task-allocator
    // array; null and 0 when none.
    STDMETHOD(GetViewInterfaces)(IUnknown*** views, ULONG* count) PURE;
    // 26: shows the tool (nonzero) or hides it (0); the first argument has no effect.
    STDMETHOD(ShowTool)(ULONG reserved, ULONG show) PURE;
};

TQ_INTERFACE(IvxwETool3, IvxwETool2, "B26B913F-B0E2-47A2-8A52-8B7D7F6CBCAC")
{
    // 27, 28: a hidden tool is never shown; IsVisible answers 1 unless hidden.
    STDMETHOD(SetHidden)(ULONG hidden) PURE;
    STDMETHOD(IsVisible)() PURE;
    // 29, 30: the tree of tools. Objects that are not framework tools are ignored; a tool that
    // would become its own ancestor is refused with E_INVALIDARG.
    STDMETHOD(AddSubTool)(IUnknown* tool) PURE;
    STDMETHOD(RemoveSubTool)(IUnknown* tool) PURE;
    // 31: the sub-tools, one reference each, in a task-allocator array (null and 0 when none).
    STDMETHOD(GetSubTools)(IvxwETool*** tools, ULONG* count) PURE;
    // 32: the tool that holds this one (null for a top-level tool); S_OK.
    STDMETHOD(GetParentTool)(IvxwETool** parent) PURE;
};

TQ_INTERFACE(IvxwETool4, IvxwETool3, "65F3021D-E5FD-4460-9E14-826BE5FA29C2")
{
    // 33: the new sub-tool takes the old one's place and learns which tool it replaced.
    STDMETHOD(ReplaceSubTool)(IUnknown* oldTool, IUnknown* newTool) PURE;
    // 34: the type and activation number of the tool this one replaced (zero when none).
    STDMETHOD(GetReplacedTool)(GUID* type, ULONG* activation) PURE;
    // 35, 36: an object of the caller's kept with the tool (counted); 36 answers S_FALSE and null
    // when none is attached.
    STDMETHOD(AttachObject)(IUnknown* object) PURE;
    STDMETHOD(GetAttachedObject)(IUnknown** object) PURE;
};

// ---- The views of tools ----------------------------------------------------------------------
// The plug-in's views object of one tool (made by IvxwTool slot 9 or IvxwTool2 slot 10 inside the
// framework's views object), and the framework's object in front of it, which keeps the plug-in's
// view code on the thread that made the primary view. Slots 3, 4, 5, 11 and 17 are the plug-in's
// own business: the framework only passes them on.
TQ_INTERFACE(IvxwToolViews, IUnknown, "39209F68-2C3B-42DB-B901-8DD9E84B4D4A")
{
    STDMETHOD(Reserved3)() PURE;                                       // 3 (also the views' update hint)
    STDMETHOD(Reserved4)() PURE;                                       // 4
    STDMETHOD(OnExecutionNotice)(ULONG first, ULONG second) PURE;      // 5
    STDMETHOD(OnRunState)(ULONG state) PURE;                           // 6
    STDMETHOD(OnCurrentBlock)(IUnknown* block) PURE;                   // 7
    STDMETHOD(OnCurrentPluginBlock)(IUnknown* block) PURE;             // 8
    // 9: direction 2 saves the view data into the stream, 1 loads them from it.
    STDMETHOD(ViewData)(ItqStream* stream, ULONG direction) PURE;
    STDMETHOD(CreatePrimaryView)(HWND parent, HWND* view) PURE;        // 10
};

TQ_INTERFACE(IvxwToolViews2, IvxwToolViews, "817BD2F6-015F-4FCB-B409-0521A359D1CD")
{
    STDMETHOD(ToolViews2Call)() PURE;  // 11
};

TQ_INTERFACE(IvxwToolViews3, IvxwToolViews2, "E05F0E75-07AA-4BCE-A672-0E04AF206256")
{
    STDMETHOD(ApplyFeatureCall0)() PURE;                                          // 12
    STDMETHOD(RefreshView)(ULONG mode) PURE;                                      // 13
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream* stream, ULONG flags) PURE;  // 14
    STDMETHOD(PostCommitToStorage2)(ULONG a, ULONG b) PURE;                       // 15
    STDMETHOD(ApplyFeatureCall1)() PURE;                                          // 16
};

TQ_INTERFACE(IvxwToolViews4, IvxwToolViews3, "2F6DFF7C-78C7-4A46-ADDA-2E700F3991D7")
{
    STDMETHOD(ToolViews4Call)() PURE;  // 17
};

struct vxwHostPaneID;
struct IvxwUpdateHint;

// The framework's views object of a tool, continuing IvxwToolViews (slots 3 to 10).
TQ_INTERFACE(IvxwEToolViews, IvxwToolViews, "C83CAB81-AA02-45DE-AA9E-F62B5417D2FA")
{
    STDMETHOD(GetTool)(IvxwETool** tool) PURE;                     // 11
    STDMETHOD(GetTask)(IvxwTask** task) PURE;                      // 12
    STDMETHOD(SetHostPaneID)(const vxwHostPaneID* id) PURE;        // 13
    STDMETHOD(GetHostPaneID)(vxwHostPaneID* id) PURE;              // 14
};

TQ_INTERFACE(IvxwEToolViews2, IvxwEToolViews, "9D5A3B4B-04DF-4F2D-8858-D17A0879377D")
{
    STDMETHOD(EToolViews15)() PURE;  // 15: S_FALSE
};

TQ_INTERFACE(IvxwEToolViews3, IvxwEToolViews2, "D7984944-D43D-4555-92E6-8B0CDC02D8D0")
{
    // 16, 17: whether these views save the tool's view data (on at creation); 17 answers S_OK
    // when set, S_FALSE when clear.
    STDMETHOD(SetSaveViewData)(ULONG save) PURE;
    STDMETHOD(IsSaveViewData)() PURE;
};

TQ_INTERFACE(IvxwEToolViews4, IvxwEToolViews3, "21033200-6135-4669-8243-BE65727CCBB9")
{
    STDMETHOD(EToolViews18)() PURE;  // 18: E_NOTIMPL
};

// What the task's hubs tell of the task's changes: slot 3 receives an update hint.
TQ_INTERFACE(IvxwNotifyTarget, IUnknown, "7BB5C10E-AAA7-4559-8798-DB87FA4A5D57")
{
    STDMETHOD(OnUpdateHint)(IvxwUpdateHint* hint) PURE;  // 3
};

// The container a tool's plug-in views are made in: through it they talk back to the framework.
TQ_INTERFACE(IvxwToolViewsContainer, IUnknown, "0C3C03D5-E8CD-4983-AEB6-BC358101D06E")
{
    STDMETHOD(GetTask)(IvxwTask** task) PURE;                       // 3
    STDMETHOD(SetStatusText)(LPCWSTR text, ULONG number) PURE;      // 4
    STDMETHOD(SetStatusText2)(LPCWSTR text, ULONG number) PURE;     // 5
    STDMETHOD(GetNestedContextValue)(ULONG* value) PURE;            // 6
};

TQ_INTERFACE(IvxwToolViewsContainer2, IvxwToolViewsContainer, "3A18A730-46C0-41A0-BBC1-7139886AB454")
{
    STDMETHOD(Reserved7)() PURE;  // 7: S_OK
    STDMETHOD(Reserved8)() PURE;  // 8: S_OK
};

TQ_INTERFACE(IvxwToolViewsContainer3, IvxwToolViewsContainer2, "8E88E1B0-4702-460C-BEEB-8B9FF3D0E1E9")
{
    STDMETHOD(EnableApply)(ULONG force) PURE;  // 9
    STDMETHOD(Apply)() PURE;                   // 10
};
