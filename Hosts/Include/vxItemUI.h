// The explorer host's command, status-bar, menu, pop-up menu and toolbar interfaces, which the
// framework's explorer items answer (vxProvider/vxItemUISimple.h), and the host's command state
// record. The menu and pop-up menu sinks' insertion-point interface is IvxHostMenuItemSink
// (vxHostMenu.h); the toolbar sink's is declared here with the same layout.
#pragma once

#include <cstddef>

#include <windows.h>

#include <PluginInterface/vxwPluginTypes.h>

// The command state record the host passes to a state update (a record of the host's layout; the
// framework reads and writes only these fields).
struct vxCommandState {
    uint32_t Reserved;     // not read by the framework
    vxwCommandKey Key;     // the command
    BSTR Text;             // the item's text; a handler may free it and store a new one
    uint32_t StateFlags;   // VX_STATE_* bits; other bits are left as they are
};
static_assert(offsetof(vxCommandState, Key) == 4, "command state record");
static_assert(offsetof(vxCommandState, Text) == 24, "command state record");
static_assert(offsetof(vxCommandState, StateFlags) == 32, "command state record");

#define VX_STATE_CHECKED 0x1u
#define VX_STATE_ENABLED 0x2u
#define VX_STATE_RADIO 0x8u

// Add flags of the item-building calls: items added on another object's behalf (a router's), and
// the bit a builder adds when it asks another object's item interface for its items.
#define VX_ADD_FOR_OTHER 0x2u
#define VX_ADD_CONTRIBUTED 0x8u

// The command interface: 0 handled, 1 not handled (ask the next one).
TQ_INTERFACE(IvxCommand, IUnknown, "89F2A0A9-2E9A-42DC-8C72-6203687E283E")
{
    STDMETHOD(Execute)(vxwCommandKey key) PURE;                                       // 3
    STDMETHOD(UpdateState)(vxCommandState* state) PURE;                                // 4
    STDMETHOD(QueryCommand)(vxwCommandKey key, uint32_t* flags) PURE;                  // 5
    // 6: replaces the flags kept for the command; previous receives the old ones.
    STDMETHOD(QueryCommandInfo)(vxwCommandKey key, uint32_t flags, uint32_t* previous) PURE;
};

// Two further one-argument operations whose meaning is the host's (the task gives them a meaning of its own):
// 7 a command request passed on unchanged, 8 the key request (which command the keys held down
// stand for, written into the caller's key).
TQ_INTERFACE(IvxCommand2, IvxCommand, "44480842-4C1A-4431-B745-7BC9677D6ED5")
{
    STDMETHOD(RouteCommandRequest)(void* argument) PURE;  // 7
    STDMETHOD(RouteKeyState)(vxwCommandKey* key) PURE;     // 8
};

// The item interfaces: slot 3 adds the object's items to the host's item sink.
TQ_INTERFACE(IvxStatusbar, IUnknown, "FBB9203C-506F-4CE6-9377-AC30D74B7216")
{
    STDMETHOD(StatusbarAddItems)(uint32_t flags, IUnknown* sink) PURE;  // 3
};
TQ_INTERFACE(IvxMenu, IUnknown, "983654E4-10EA-48D9-8B40-2667C8647F33")
{
    STDMETHOD(MenuAddItems)(uint32_t flags, IUnknown* sink) PURE;  // 3
};
TQ_INTERFACE(IvxPopupMenu, IUnknown, "B9EEAAFF-A33E-45B0-A3EA-48CC642B2204")
{
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown* sink) PURE;  // 3
};
TQ_INTERFACE(IvxToolbar, IUnknown, "797AC146-D70B-4CFB-A3E6-3901DBF5EA94")
{
    STDMETHOD(ToolbarAddItems)(uint32_t flags, IUnknown* sink) PURE;  // 3
};

// The toolbar sink's insertion-point interface: as IvxHostMenuItemSink, slot 3 adds one item,
// slot 6 sets the parent of the items that follow and gives the previous one.
TQ_INTERFACE(IvxHostToolbarItemSink, IUnknown, "2F56D545-C37B-4A89-9D35-84805069B3EC")
{
    STDMETHOD(AddItem)(vxwMenuEntryRecord* record) PURE;
    STDMETHOD(Placeholder4)() PURE;
    STDMETHOD(Placeholder5)() PURE;
    STDMETHOD(SetCurrentParent)(const vxwCommandKey* parent, vxwCommandKey* replaced) PURE;
};
