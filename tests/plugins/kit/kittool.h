// The kit's tools: what CreateNew makes for a type of Kind::Tool, and for a type of
// Kind::Subclass with `toolPart` (a plug-in sub-object made inside every tool of the extended
// type), with the set-up interface through which a test scripts it. The object answers the
// set-up interface through its own (inner) unknown, so the framework tool that aggregates it
// passes the identity on.
//
// The object offers IvxwBase, IvxwTool to IvxwTool3 and IvxwBase2 to IvxwBase4; an interface
// named in the type description's `failing` set ("IvxwBase", "IvxwTool", "IvxwTool2", "IvxwTool3",
// "IvxwBase2", "IvxwBase3", "IvxwBase4", and "IvxwKitToolControl" for the set-up interface when
// asked through an outer object) is withheld. It records each call (as "element:<tag>")
// by its operation's name, with "(<u32 argument>)" for the operations that take one
// ("NotifyPreExecute(3)", "PostLoadFromStorage2(1)", ...), "SetContainer" / "SetContainer(null)"
// and "Serialize(read)" / "Serialize(write)"; its destructor records "released". Each operation
// answers the result set for its name (S_OK until set). Its data are four bytes, written and read
// raw. CreateDefaultViews and CreateViews hand out no inner object unless MakeViews asked for one:
// then a views object aggregated in the framework's views, recording as "view:<tag>#<n>" (n counts
// the tool's views from 1) and answering IvxwKitToolViewsControl.
#pragma once

#include <string>

#include <windows.h>
#include <tq/interface.h>

#include "tqkit.h"

TQ_INTERFACE(IvxwKitToolControl, IUnknown, "6C2E8A41-3D97-4B05-9F1E-A8B47C20D5E6")
{
    // The answer of an operation, by its name ("Shutdown", "NotifyPreExecute", ...).
    STDMETHOD(SetResult)(LPCSTR operation, HRESULT result) PURE;
    // The four bytes of its data.
    STDMETHOD(SetData)(ULONG data) PURE;
    STDMETHOD(GetData)(ULONG* data) PURE;
    // The text GetPluginXml gives (a null text: none).
    STDMETHOD(SetXml)(LPCWSTR xml) PURE;
    // A function run (outside the object's lock) each time the operation of that name is called,
    // after it is recorded ("Serialize(write)" and "Serialize(read)" for the two directions);
    // null removes it.
    STDMETHOD(SetCallback)(LPCSTR operation, void (*call)(void* context), void* context) PURE;
    // What GetPopupMenu hands out (counted; null: nothing).
    STDMETHOD(SetPopupMenu)(IUnknown* menu) PURE;
    // Views for the creation operations: kKitMakeViews makes them; kKitViewsOnly2 makes views
    // without IvxwToolViews3 and IvxwToolViews4, kKitViewsNone views without any of them.
    STDMETHOD(MakeViews)(ULONG flags) PURE;
};

inline constexpr ULONG kKitMakeViews = 0x1;
inline constexpr ULONG kKitViewsOnly2 = 0x2;
inline constexpr ULONG kKitViewsNone = 0x4;

// The kit views object of a tool. It records each IvxwToolViews operation by name, with its
// number arguments ("OnRunState(1)", "OnExecutionNotice(2,3)", "ViewData(1)", "RefreshView(4)",
// "PostLoadFromStorage2(1,1)"), and keeps the thread of the last call of each. ViewData with
// direction 2 writes its four bytes, with 1 reads them; every operation answers the result set for
// its name (S_OK until set).
TQ_INTERFACE(IvxwKitToolViewsControl, IUnknown, "A4D2B7E1-5C39-4F8A-9B06-3E71C8D2F415")
{
    STDMETHOD(SetResult)(LPCSTR operation, HRESULT result) PURE;
    STDMETHOD(SetBytes)(ULONG bytes) PURE;
    // The bytes last read by ViewData(1) (0 before).
    STDMETHOD(GetBytes)(ULONG* bytes) PURE;
    // The thread of the last call of the operation (by name, without arguments); 0 when none.
    STDMETHOD(GetCallThread)(LPCSTR operation, ULONG* thread) PURE;
    // The container the views were made with (counted).
    STDMETHOD(GetContainer)(IUnknown** container) PURE;
};

namespace tqkit {

// The kit module's maker of tool objects (in the module, not in the probe): the object for the
// type, aggregated in outer when given (the inner IUnknown is handed out), recording under
// `module`.
HRESULT MakeTool(const TypeDesc& desc, const std::string& module, IUnknown* outer, IUnknown** object);

}  // namespace tqkit
