// The kit's session items: what CreateNew makes for a type of Kind::SessionItem, and the
// set-up interface through which a test scripts it. The object answers the set-up interface
// through its own (inner) unknown, so the framework element that aggregates it passes the
// identity on.
//
// The object offers IvxwBase, IvxwSessionItem to IvxwSessionItem6, IvxwBase2 to IvxwBase4,
// IvxCommand2 and IvxMenu; an interface named in the type description's `failing` set
// ("IvxwBase", "IvxwSessionItem", "IvxwSessionItem4", "IvxwBase2", "IvxCommand2", ...) is
// withheld. It records each call (as "element:<tag>") with its arguments: "SetContainer" /
// "SetContainer(null)", "Serialize(read)" / "Serialize(write)", "InitSessionItem(null)" /
// "InitSessionItem(key=<n>)" / "InitSessionItem(other)", "Shutdown", "MatchesContext(...)",
// "<Operation>(<u32 argument>)" for the run notifications and NotifyAddRemove, the other
// operations by name; its destructor records "released". Each operation answers the result set
// for its name (until set: E_FAIL when the name is in `failing`, else S_OK); MatchesContext with
// a kit key answers 0 for the item's own key and 1 for another. Its UpdateState changes the state
// flags of the host's record as scripted (SetStateBits). Its data are four bytes, written and
// read raw.
#pragma once

#include <string>

#include <windows.h>
#include <tq/interface.h>

#include "tqkit.h"

TQ_INTERFACE(IvxwKitSessionItemControl, IUnknown, "3B9D4E27-8A61-4F0C-B2D5-71C0E8A94F13")
{
    // The answer of an operation, by its name ("InitSessionItem", "Shutdown", "GenerateCode", ...).
    STDMETHOD(SetResult)(LPCSTR operation, HRESULT result) PURE;
    // The four bytes of its data, and its key (what MatchesContext compares a kit key with).
    STDMETHOD(SetData)(ULONG data) PURE;
    STDMETHOD(GetData)(ULONG* data) PURE;
    STDMETHOD(SetKey)(ULONG key) PURE;
    // The text GetPluginXml gives (a null text: none).
    STDMETHOD(SetXml)(LPCWSTR xml) PURE;
    // Shutdown takes a reference to the element and keeps it until ReleaseKept.
    STDMETHOD(KeepReferenceInShutdown)(BOOL keep) PURE;
    STDMETHOD(ReleaseKept)() PURE;
    // InitSessionItem, or Serialize while writing, asks the item's container for a session item
    // of the type and records "Asked(<result>)"; GUID_NULL asks nothing.
    STDMETHOD(AskInInit)(const GUID* type) PURE;
    STDMETHOD(AskInSerialize)(const GUID* type) PURE;
    // What a code-generation phase does after it is recorded (BeginCodeGeneration counts as
    // phase 6, EndCodeGeneration as 7): "item" adds the item "<tag>@<phase>" to the target,
    // "blackbox" asks the target for black-box generation, "cluster" records "Cluster(<n>)" with
    // the target's execution cluster, "" does nothing. One action per phase; another action is
    // refused (E_INVALIDARG).
    STDMETHOD(SetPhaseAction)(ULONG phase, LPCSTR action) PURE;
    // A function the operation calls on the caller's thread after recording, before it answers
    // (null: none), so that a test can look or act while the framework asks the item.
    STDMETHOD(SetCallback)(LPCSTR operation, void (*call)(void* context), void* context) PURE;
    // With make set, CreateViews makes a kit view (aggregated in the outer object it is given) and
    // answers S_OK; otherwise it makes none. With keepContainer a view that goes hands the
    // container it was given to the item, which keeps it until TakeKeptContainer.
    STDMETHOD(MakeViews)(BOOL make, BOOL keepContainer) PURE;
    // The container the last such view left behind (counted; null when none), and the item's
    // slot is empty again.
    STDMETHOD(TakeKeptContainer)(IUnknown** container) PURE;
    // What UpdateState does to the host's state record after it is recorded and before it
    // answers: the bits of clear are cleared, then those of set are set (both 0 until set).
    STDMETHOD(SetStateBits)(ULONG set, ULONG clear) PURE;
};

// The kit's view of a session item: made by the item's CreateViews, it records its calls under
// "view:<tag>#<n>" (n counts the item's views from 1): "Reserved3" to "Reserved7", "Notify(<n>)"
// and "released" when it goes. It keeps the container it was given (counted) and answers this
// set-up interface through its own unknown.
TQ_INTERFACE(IvxwKitSessionItemViewControl, IUnknown, "6A0C93E1-4B7D-4F28-A5E6-D13B8C2F7A94")
{
    // The container (counted).
    STDMETHOD(GetContainer)(IUnknown** container) PURE;
    // Its number n.
    STDMETHOD(GetNumber)(ULONG* number) PURE;
};

namespace tqkit {

// The kit module's maker of session item objects (in the module, not in the probe): the object
// for the type, aggregated in outer when given (the inner IUnknown is handed out), recording
// under `module`.
HRESULT MakeSessionItem(const TypeDesc& desc, const std::string& module, IUnknown* outer, IUnknown** object);

}  // namespace tqkit
