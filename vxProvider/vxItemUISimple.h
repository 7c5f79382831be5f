// The explorer item glue: the framework item record MenuItemDesc, its
// conversion into the host's item description and the writer that hands a pending record to the
// host's item sink (AddMenuItem), the sinks' insertion points, and CvxItemUISimple, the base of
// every framework object that shows itself in the explorer host (blocks, blocklets, data items,
// the task, offline data groups, styles, session items, the session manager, the work-area
// manager).
#pragma once

#include <tq/wstring.h>
#include <tqcom/tqcomtl.h>
#include <tqcom/tqexport.h>

#include <Hosts/Include/vxHostMenu.h>
#include <Hosts/Include/vxItemUI.h>
#include <vxProvider/vxCommand.h>

// The explorer provider; no provider is ever created in this system, so every
// provider argument is null and the callers use their fallbacks.
class CvxProvider;

#define VX_NO_RESOURCE 0xFFFFFFFFu

// Item kinds.
#define VX_ITEM_COMMAND 0u
#define VX_ITEM_SEPARATOR 1u
#define VX_ITEM_SUBMENU 2u
#define VX_ITEM_DROPDOWN_BUTTON 3u

// Record flags: leave the item out when it is added on another object's behalf.
#define VX_ITEM_NOT_FOR_OTHER 0x4u

// The framework item record: what an item builder fills for one item.
struct VXW_INTERNAL MenuItemDesc {
    MenuItemDesc(const vxwCommandKey& key = {}, uint32_t textID = VX_NO_RESOURCE, uint32_t kind = VX_ITEM_COMMAND,
                 uint32_t iconID = VX_NO_RESOURCE, const vxwCommandKey& parent = {}, uint32_t position = 0,
                 uint32_t helpID = VX_NO_RESOURCE, uint32_t placementKind = 0, int32_t placementValue = 0)
        : Key(key), Parent(parent), TextID(textID), HelpID(helpID), IconID(iconID), Kind(kind), Position(position),
          PlacementKind(placementKind), PlacementValue(placementValue)
    {
    }

    vxwCommandKey Key;     // the command; for a sub-menu header the key of its items; null: separator
    vxwCommandKey Parent;  // the sub-menu header; null: the sink's current default parent
    uint32_t TextID;       // resource ids; VX_NO_RESOURCE: none; negative: the explorer's module
    uint32_t HelpID;
    uint32_t IconID;
    uint32_t Kind;  // VX_ITEM_*
    uint32_t Position;
    uint32_t PlacementKind;  // 0: none
    int32_t PlacementValue;
    uint32_t Flags = 0;  // VX_ITEM_NOT_FOR_OTHER
    tq::wstring Text;    // when not empty, used instead of the text id
    tq::wstring HelpText;
    HICON Icon = nullptr;  // when not null, used instead of the icon id; not owned
};

// The item's text by resource id: a negative id from the explorer's resource module chosen by the
// user's language (falling back to "TqVexRes.dll", then "VxVex.dll"), another from the provider,
// else the framework's localised resource module. True with a new BSTR for a non-empty text;
// false with a null one.
VXW_INTERNAL bool vxLoadItemText(int32_t id, BSTR* text, CvxProvider* provider);
// The item's small icon by resource id, from the same sources: S_OK when one was found,
// 0x80004001 otherwise, 0x80004003 for a null out pointer.
VXW_INTERNAL HRESULT vxLoadItemIcon(CvxProvider* provider, int32_t id, HICON* icon);
// Lets go of the explorer's resource modules kept by the two above (they are loaded again on the
// next call); the library's unload does the same. For tests that change the modules between calls.
VXW_INTERNAL void vxFreeExplorerModules();

// Builds the host's item description (the first 88 bytes of the record; the rest is zeroed) from
// the pending record, numbering it with the counter. False when the item is left out (a record
// marked VX_ITEM_NOT_FOR_OTHER added with VX_ADD_FOR_OTHER); then nothing is built. The
// description's BSTRs are the caller's.
VXW_INTERNAL bool FillMenuItemDescription(vxwMenuEntryRecord* description, uint32_t addFlags, MenuItemDesc** pending,
                                          uint32_t* counter, CvxProvider* provider);

// When a record is pending: builds its description, hands it to the sink's slot 3 (the sink's
// menu insertion point, else its toolbar one, else its block-menu one; the result is ignored),
// frees the description's texts and clears the pending pointer (the record stays the caller's).
// Nothing without a pending record.
VXW_INTERNAL void AddMenuItem(uint32_t addFlags, MenuItemDesc** pending, IUnknown* sink, uint32_t* counter,
                              CvxProvider* provider);

// A sink's insertion point (slot 6 of {EB065AF8-...} for menus and pop-up menus, of
// {2F56D545-...} for toolbars) for the time of one contribution: Enter sets the default parent and
// keeps the previous one, Leave (or the destructor) puts that back. Without the interface both do
// nothing and Available is false.
class VXW_INTERNAL CvxInsertionPoint {
public:
    CvxInsertionPoint(IUnknown* sink, bool toolbar);
    ~CvxInsertionPoint();
    CvxInsertionPoint(const CvxInsertionPoint&) = delete;
    CvxInsertionPoint& operator=(const CvxInsertionPoint&) = delete;

    bool Available() const noexcept { return m_Menu || m_Toolbar; }
    void Enter(const vxwCommandKey& parent);
    void Leave();

private:
    CtqComPtr<IvxHostMenuItemSink> m_Menu;
    CtqComPtr<IvxHostToolbarItemSink> m_Toolbar;
    vxwCommandKey m_Previous{};
    bool m_Entered = false;
};

// Which of an item's three builders runs.
enum class CvxItemBuilder { Menu, PopupMenu, Toolbar };

// The items a plug-in object adds through its own explorer item interface of that kind (IvxMenu,
// IvxPopupMenu or IvxToolbar), with the flags plus VX_ADD_CONTRIBUTED and the sink's insertion
// point set to the null key around the call and put back after it. A plug-in without the
// interface, or a sink without an insertion point, adds nothing. Always 1, so that the caller
// goes on to its routers.
VXW_INTERNAL HRESULT vxBuildPluginItems(CvxItemBuilder kind, IUnknown* plugin, uint32_t flags, IUnknown* sink,
                                        uint32_t* counter, CvxProvider* provider);

// The per-class instances of the base's operations in a class whose commands, command states
// and items go to its plug-in object, then to the routers (one definition:
// VXW_DEFINE_ITEM_GLUE, Task/Elements/ItemGlue.h), with the object's command-flags map.
#define VX_PLUGIN_ITEM_GLUE                                                                      \
    HRESULT ExecuteHandler(vxwCommandKey key) override;                                          \
    HRESULT StateHandler(vxCommandState* state) override;                                        \
    STDMETHOD(QueryCommand)(vxwCommandKey key, uint32_t * flags) override;                       \
    STDMETHOD(QueryCommandInfo)(vxwCommandKey key, uint32_t flags, uint32_t * previous) override; \
    HRESULT MenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter) override;             \
    HRESULT PopupMenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter) override;        \
    HRESULT ToolbarBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter) override;          \
    CvxCommandFlags m_CommandFlags;

// The item-UI base: CvxCommand, CvxStatusbar, IvxMenu, IvxPopupMenu and IvxToolbar on one object
// root (the deriving class's). After CvxCommand's twelve operations come three overridable
// builders, 13 menu, 14 pop-up menu, 15 toolbar (flags, item sink, position counter), defaulting
// to CvxCommand::NotHandled. Slot 3 of IvxMenu, IvxPopupMenu and IvxToolbar calls 13, 14 or 15
// with a new counter of 0 and returns its result. A deriving class chains its interface map to
// this one (TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)) after an identity entry of its own.
class VXW_INTERNAL CvxItemUISimple : public CvxCommand,
                                     public CvxStatusbar,
                                     public IvxMenu,
                                     public IvxPopupMenu,
                                     public IvxToolbar {
public:
    // CvxItemUISimple::MenuAddItems, PopupMenuAddItems, ToolbarAddItems.
    STDMETHOD(MenuAddItems)(uint32_t flags, IUnknown* sink) override;
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown* sink) override;
    STDMETHOD(ToolbarAddItems)(uint32_t flags, IUnknown* sink) override;

    // 13 to 15.
    virtual HRESULT MenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter);
    virtual HRESULT PopupMenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter);
    virtual HRESULT ToolbarBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter);

    TQ_BEGIN_INTERFACE_MAP(CvxItemUISimple)
        TQ_INTERFACE_ENTRY(IvxCommand2)
        TQ_INTERFACE_ENTRY(IvxCommand)
        TQ_INTERFACE_ENTRY(IvxStatusbar)
        TQ_INTERFACE_ENTRY(IvxMenu)
        TQ_INTERFACE_ENTRY(IvxPopupMenu)
        TQ_INTERFACE_ENTRY(IvxToolbar)
    TQ_END_INTERFACE_MAP()

    // The explorer provider the item's records take their texts and icons from (null: none).
    CvxProvider* GetProvider() const noexcept { return m_Provider; }

protected:
    CvxItemUISimple() = default;
    ~CvxItemUISimple() = default;

    // Three pointer fields, null at construction; derived builders pass the third to AddMenuItem
    // as the provider.
    void* m_ItemField1 = nullptr;
    void* m_ItemField2 = nullptr;
    CvxProvider* m_Provider = nullptr;
};
