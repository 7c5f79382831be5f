// The explorer host stand-in as the tests and the main job drive it: the item sink the host hands
// to menu, toolbar and block-menu builders, the command driver, and the status-bar request. The
// library links only the platform layer; the framework is reached through the objects given.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Hosts/Include/vxHostMenu.h>
#include <Hosts/Include/vxItemUI.h>

#define TQEXPLORER_API __attribute__((visibility("default")))

namespace tqexplorer {

// The insertion-point interfaces an item sink answers, as bits of a set.
enum Scope : unsigned {
    kMenuScope = 0x1u,       // IvxHostMenuItemSink
    kToolbarScope = 0x2u,    // IvxHostToolbarItemSink
    kBlockMenuScope = 0x4u,  // IvxHostBlockMenuItemSink
    kAllScopes = 0x7u,
};

// One item as the sink received it, read at the call: the record is the caller's and may change
// or be freed afterwards.
struct RecordedItem {
    vxwMenuEntryRecord record;  // a copy; Text and HelpText are null (the texts are below)
    std::string text;           // UTF-8; empty when the record had none
    std::string help;
    bool hasText = false;       // the record's text pointer was not null
    bool hasHelp = false;
    Scope scope = kMenuScope;   // the interface it came through
    vxwCommandKey current{};    // the sink's default parent at the call
    // Where a host places it: the record's parent key with VXW_MENU_FIELD_PARENT, else current.
    vxwCommandKey Placement() const
    {
        return (record.FieldMask & VXW_MENU_FIELD_PARENT) ? record.Parent : current;
    }
    // What a menu shows: "-" for a separator (whatever its text), else the text.
    std::string Label() const { return record.Kind == VXW_MENU_KIND_SEPARATOR ? std::string("-") : text; }
};

// "{GUID}.id".
TQEXPLORER_API std::string KeyText(const vxwCommandKey& key);

// What the item tree shows on each item's line besides its label.
enum TreeDetail : unsigned {
    kTreeCommandIds = 0x1u,  // "  (command N)" after each command item (kind 0)
    kTreeId = 0x2u,          // in the bracket: "id=N" (the key's ID)
    kTreeKey = 0x4u,         // "key={GUID}.N"
    kTreePosition = 0x8u,    // "pos=N"
    kTreeMask = 0x10u,       // "mask=0xHEX"
    kTreeWeight = 0x20u,     // "w=N" (the placement value)
    kTreeScope = 0x40u,      // "toolbar" / "block" for items not added through the menu scope
};

struct TreeFormat {
    unsigned details = 0;             // TreeDetail bits
    std::string separator = "-";      // the label of a separator
    std::string indent = "  ";        // one level
    unsigned topLevel = 0;            // levels of indentation of the top items
};

// The host's item sink: a COM object (create it with Create or hold it with RecordingSink) that
// answers the three insertion-point interfaces unless told to refuse one, records every item and
// every change of the default parent, and assembles the items into the tree a host would build.
// Safe to use from several threads.
//
// The tree (Tree): the null key is the top level. An item goes under its parent key when mask bit
// VXW_MENU_FIELD_PARENT is set, else under the default parent at its call. Under a key the items
// are ordered by Position, arrival order among equal positions; the children of a key hang under
// the first item that has that key. Each item is one line, indented format.indent per level:
//   <text>            a command (kind 0), or any other kind
//   <text>/           a sub-menu (kind 2)
//   -                 a separator (kind 1), format.separator
// followed by "  (command N)" for commands with kTreeCommandIds, then with any bracket detail
// "  [id=N key={GUID}.N pos=N mask=0xHEX w=N toolbar]" (only the asked parts, in that order).
// Items the top level does not reach (their parent key no item has, or keys that name each other)
// follow it, one group per parent key in the order of the group's first item, under a line
// "(under {GUID}.N)" at the top level. Each item is printed once.
class TQEXPLORER_API ItemSink final : public IUnknown {
public:
    // A new sink with one reference, the caller's; scopes are the interfaces it answers.
    static ItemSink* Create(unsigned scopes = kAllScopes);

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    // Which interfaces it answers from now on (a refused one gives E_NOINTERFACE).
    void Offer(unsigned scopes);
    unsigned Offered() const;
    // Its interface pointers, without a reference (null for a refused scope).
    IvxHostMenuItemSink* Menu();
    IvxHostToolbarItemSink* Toolbar();
    IvxHostBlockMenuItemSink* BlockMenu();
    IUnknown* Unknown() { return this; }
    ULONG References() const;

    // Items in arrival order, and every parent given to SetCurrentParent in order.
    std::vector<RecordedItem> Items() const;
    size_t Count() const;
    std::optional<RecordedItem> Item(size_t index) const;
    // By label (RecordedItem::Label): the first item showing label, and every item's label.
    std::optional<RecordedItem> Find(const std::string& label) const;
    std::vector<std::string> Texts() const;
    std::vector<vxwCommandKey> Parents() const;
    // The default parent now; SetDefaultParent changes it without recording a change.
    vxwCommandKey Current() const;
    void SetDefaultParent(const vxwCommandKey& parent);
    // Forgets the items and the parent changes; the default parent stays.
    void Clear();
    // What AddItem answers after recording (S_OK unless set), for callers that must ignore it.
    void SetAddResult(HRESULT result);

    std::string Tree(const TreeFormat& format = {}) const;

    // The operations of the three interfaces, through scope.
    HRESULT Add(Scope scope, const vxwMenuEntryRecord* record);
    HRESULT SetParent(const vxwCommandKey* parent, vxwCommandKey* replaced);

    ItemSink(const ItemSink&) = delete;
    ItemSink& operator=(const ItemSink&) = delete;

private:
    struct State;
    explicit ItemSink(unsigned scopes);
    ~ItemSink();
    std::atomic<ULONG> m_Refs{1};
    State* m_State;
};

// A holder of one reference to an item sink, for a test's or a host's scope: by default a new
// sink. The sink lives on while builders keep references of their own.
class TQEXPLORER_API RecordingSink {
public:
    explicit RecordingSink(unsigned scopes = kAllScopes);
    explicit RecordingSink(ItemSink* existing);  // adds a reference; null makes a new one
    RecordingSink(const RecordingSink& other);
    RecordingSink& operator=(const RecordingSink& other);
    ~RecordingSink();

    ItemSink* operator->() const { return m_Sink; }
    ItemSink& operator*() const { return *m_Sink; }
    ItemSink* Get() const { return m_Sink; }
    IUnknown* Unknown() const { return m_Sink; }

private:
    ItemSink* m_Sink;
};

// The command driver: asks object for IvxCommand (E_NOINTERFACE without one, E_POINTER for a null
// object) and runs one operation as a host does.
struct CommandResult {
    HRESULT result = E_NOINTERFACE;
    uint32_t flags = 0;    // the state flags, the command's flags, or the previous flags
    std::string text;      // UpdateState: the text left in the record (UTF-8)
    bool hasText = false;  // UpdateState: the record's text was not null
};
TQEXPLORER_API HRESULT Execute(IUnknown* object, const vxwCommandKey& key);
// The host owns the state record and its text: it allocates the initial text (null stays null),
// and afterwards copies out the text and flags and frees whatever BSTR the object left there.
TQEXPLORER_API CommandResult UpdateState(IUnknown* object, const vxwCommandKey& key, const char16_t* text,
                                         uint32_t flags);
// flags: the value the output starts with.
TQEXPLORER_API CommandResult QueryCommand(IUnknown* object, const vxwCommandKey& key, uint32_t flags = 0);
// Replaces the command's flags; result.flags is the previous value.
TQEXPLORER_API CommandResult QueryCommandInfo(IUnknown* object, const vxwCommandKey& key, uint32_t flags);

// The status-bar request: asks object for IvxStatusbar and calls its operation 3 with flags and
// the sink (a new one when null).
struct StatusbarResult {
    HRESULT result = E_NOINTERFACE;
    RecordingSink sink;
};
TQEXPLORER_API StatusbarResult RequestStatusbar(IUnknown* object, uint32_t flags, ItemSink* sink = nullptr);

}  // namespace tqexplorer
