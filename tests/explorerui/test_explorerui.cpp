// The explorer's item sink, command driver and status-bar request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <oleauto.h>

#include <Hosts/Include/vxExplorerUI.h>

namespace {

using namespace tqexplorer;

// Exercises the explorer's helpers through their COM interfaces: records are added to a
// RecordingSink as a menu builder would add them, and a Command object answers the driver
// functions as a plug-in would. The sink tests check the formatted tree, the copied texts and the
// interfaces on offer. The driver and status-bar tests compare the returned results with what
// Command saw or did, and the reference counts on both sides show whether references taken were
// given back.
constexpr GUID kMenu = tq::MakeGuid("6C1F7E20-0B8E-4C55-9D1D-4E2B7A61C001");
// Differs from kMenu only in the last byte. It serves for a parent key that no added item carries.
constexpr GUID kOrphan = tq::MakeGuid("6C1F7E20-0B8E-4C55-9D1D-4E2B7A61C0FF");

vxwCommandKey Key(uint32_t id, const GUID& guid = kMenu)
{
    return {guid, id};
}

// A record as a builder hands it over: the texts are the builder's BSTRs.
struct Record {
    // Zeroing first leaves the parent bit off, the position at 0 and HelpText null, which
    // SysFreeString accepts in the destructor. The text bit is set even when the text is null, as
    // for a separator.
    Record(uint32_t id, const char16_t* text, uint32_t kind = VXW_MENU_KIND_COMMAND)
    {
        std::memset(&r, 0, sizeof r);
        r.FieldMask = VXW_MENU_FIELD_STYLE | VXW_MENU_FIELD_TEXT;
        r.Key = Key(id);
        r.Text = text ? SysAllocString(text) : nullptr;
        r.Kind = kind;
    }
    // A temporary Record passed to AddItem dies at the end of that statement, so the sink has to
    // copy the texts during the call.
    ~Record()
    {
        SysFreeString(r.Text);
        SysFreeString(r.HelpText);
    }
    // Sets the mask bit together with the key; a parent key without its bit is ignored by the
    // sink.
    Record& Under(uint32_t parent)
    {
        r.FieldMask |= VXW_MENU_FIELD_PARENT;
        r.Parent = Key(parent);
        return *this;
    }
    Record& UnderKey(const vxwCommandKey& parent)
    {
        r.FieldMask |= VXW_MENU_FIELD_PARENT;
        r.Parent = parent;
        return *this;
    }
    vxwMenuEntryRecord* Get() { return &r; }
    Record& At(uint32_t position)
    {
        r.Position = position;
        return *this;
    }
    vxwMenuEntryRecord r;
};

TEST(ExplorerSink, AssemblesTheTreeByParentMaskDefaultParentAndPosition)
{
    RecordingSink sink;
    IvxHostMenuItemSink* menu = sink->Menu();
    IvxHostToolbarItemSink* toolbar = sink->Toolbar();
    const vxwCommandKey top{GUID_NULL, 0};
    // Preset to a key that is not the expected answer, so the check below shows that
    // SetCurrentParent really wrote the old parent.
    vxwCommandKey previous = Key(99);

    // File arrives before Edit but has the higher position, so the expected tree shows that
    // siblings are sorted by position and not by arrival.
    menu->AddItem(Record(1, u"File", VXW_MENU_KIND_SUBMENU).At(2).Get());
    menu->AddItem(Record(2, u"Edit", VXW_MENU_KIND_SUBMENU).At(1).Get());
    // The default parent takes the items without the parent bit, even with a parent key in them.
    const vxwCommandKey file = Key(1);
    ASSERT_EQ(menu->SetCurrentParent(&file, &previous), S_OK);
    EXPECT_TRUE(previous == top);
    Record stray(10, u"Save");
    stray.r.Parent = Key(2);  // not valid without the mask bit
    menu->AddItem(&stray.At(5).r);
    menu->AddItem(Record(11, u"Open").At(3).Get());
    menu->AddItem(Record(0, nullptr, VXW_MENU_KIND_SEPARATOR).At(4).Get());
    menu->AddItem(Record(12, u"Recent", VXW_MENU_KIND_SUBMENU).At(9).Get());
    // The parent bit wins over the default parent: a nested sub-menu, equal positions in arrival order.
    menu->AddItem(Record(20, u"b.txt").Under(12).At(1).Get());
    menu->AddItem(Record(21, u"a.txt").Under(12).At(1).Get());
    menu->AddItem(Record(22, u"first").Under(12).At(0).Get());
    // A toolbar item under a menu item's key: both scopes share one tree, and Copy appears below
    // Edit with a toolbar mark.
    toolbar->AddItem(Record(30, u"Copy").Under(2).Get());
    // Resetting through the toolbar interface also ends the default parent set through the menu
    // interface, which is why Help lands at the top level. The previous parent may be left unasked
    // with a null pointer.
    ASSERT_EQ(toolbar->SetCurrentParent(&top, nullptr), S_OK);
    menu->AddItem(Record(40, u"Help", VXW_MENU_KIND_SUBMENU).At(7).Get());
    // A parent no item has: a group of its own after the top level.
    menu->AddItem(Record(50, u"Lost").UnderKey(Key(7, kOrphan)).Get());

    TreeFormat format;
    format.details = kTreeId | kTreePosition | kTreeScope;
    EXPECT_EQ(sink->Tree(format),
              "Edit/  [id=2 pos=1]\n"
              "  Copy  [id=30 pos=0 toolbar]\n"
              "File/  [id=1 pos=2]\n"
              "  Open  [id=11 pos=3]\n"
              "  -  [id=0 pos=4]\n"
              "  Save  [id=10 pos=5]\n"
              "  Recent/  [id=12 pos=9]\n"
              "    first  [id=22 pos=0]\n"
              "    b.txt  [id=20 pos=1]\n"
              "    a.txt  [id=21 pos=1]\n"
              "Help/  [id=40 pos=7]\n"
              "(under {6C1F7E20-0B8E-4C55-9D1D-4E2B7A61C0FF}.7)\n"
              "  Lost  [id=50 pos=0]\n");

    // The host's own form: command ids, its separator, one level in.
    TreeFormat host;
    host.details = kTreeCommandIds;
    host.separator = "----";
    host.topLevel = 1;
    const std::string tree = sink->Tree(host);
    // Compares only the part before Help. Sub-menus show no command id, and the host's separator
    // replaces the dash.
    EXPECT_EQ(tree.substr(0, tree.find("  Help/")),
              "  Edit/\n    Copy  (command 30)\n  File/\n    Open  (command 11)\n    ----\n    Save  (command 10)\n"
              "    Recent/\n      first  (command 22)\n      b.txt  (command 20)\n      a.txt  (command 21)\n");

    // One entry for each of the two successful SetCurrentParent calls.
    EXPECT_EQ(sink->Parents().size(), 2u);
    // An item also remembers the default parent in force when it was added: File for Save,
    // although the record carried the key of Edit.
    EXPECT_TRUE(sink->Find("Save")->current == file);
    EXPECT_TRUE(sink->Find("Help")->current == top);
    EXPECT_EQ(sink->Find("Copy")->scope, kToolbarScope);
    EXPECT_EQ(sink->Texts().size(), 12u);
    // Texts come in arrival order, not tree order: File, Edit, Save, Open, then the separator,
    // shown as a dash.
    EXPECT_EQ(sink->Texts()[4], "-");

    // Keys that name each other are not reachable from the top, yet each item shows once.
    sink->Clear();
    EXPECT_EQ(sink->Count(), 0u);
    EXPECT_TRUE(sink->Parents().empty());
    EXPECT_TRUE(sink->Current() == top);
    // Ping (60) names 61 as its parent and Pong (61) names 60. The group is headed by the parent
    // of Ping, which arrived first; Pong follows as the child of Ping, and Ping is not repeated
    // below Pong.
    menu->AddItem(Record(60, u"Ping").Under(61).Get());
    menu->AddItem(Record(61, u"Pong").Under(60).Get());
    EXPECT_EQ(sink->Tree(), "(under {6C1F7E20-0B8E-4C55-9D1D-4E2B7A61C001}.61)\n  Ping\n    Pong\n");
}

TEST(ExplorerSink, KeepsCopiesOfTheTextsWhenTheCallerFreesAndReusesItsRecord)
{
    RecordingSink sink;
    vxwMenuEntryRecord record{};
    record.FieldMask = VXW_MENU_FIELD_TEXT | VXW_MENU_FIELD_HELP;
    record.Key = Key(3);
    const char16_t embedded[] = {u'a', 0, u'b'};
    // The length is passed because SysAllocString would stop at the embedded zero and lose the b.
    record.Text = SysAllocStringLen(embedded, 3);
    record.HelpText = SysAllocString(u"Hilfe \u00fcber");
    ASSERT_EQ(sink->Menu()->AddItem(&record), S_OK);
    SysFreeString(record.Text);
    SysFreeString(record.HelpText);
    // Overwrites the pointers and the key as well, so a sink that had kept only the address of the
    // record would fail the checks below.
    std::memset(&record, 0xA5, sizeof record);  // the caller reuses its record

    const RecordedItem item = *sink->Item(0);
    EXPECT_EQ(item.text, std::string("a\0b", 3));
    // The literal is split because a hex escape takes in every hex digit that follows, and the b
    // and e of "ber" are such digits.
    EXPECT_EQ(item.help, "Hilfe \xc3\xbc" "ber");
    EXPECT_TRUE(item.hasText && item.hasHelp);
    // The stored record must not keep the caller's BSTR pointers, which are freed by now; the
    // texts live in the item's own strings.
    EXPECT_EQ(item.record.Text, nullptr);
    EXPECT_EQ(item.record.HelpText, nullptr);
    EXPECT_EQ(item.record.Key.ID, 3u);
    EXPECT_EQ(item.record.FieldMask, VXW_MENU_FIELD_TEXT | VXW_MENU_FIELD_HELP);
    EXPECT_FALSE(sink->Item(1).has_value());

    // Null texts stay distinguishable from empty ones; bad arguments are refused, not recorded.
    vxwMenuEntryRecord bare{};
    ASSERT_EQ(sink->BlockMenu()->AddItem(&bare), S_OK);
    // With hasText an absent text can be told from an empty one, though the string is empty in
    // both cases.
    EXPECT_FALSE(sink->Item(1)->hasText);
    EXPECT_EQ(sink->Item(1)->scope, kBlockMenuScope);
    EXPECT_EQ(sink->Menu()->AddItem(nullptr), E_POINTER);
    vxwCommandKey kept = Key(5);
    // Refused before anything is written: the output key keeps its 5 and no parent change is
    // recorded.
    EXPECT_EQ(sink->Menu()->SetCurrentParent(nullptr, &kept), E_POINTER);
    EXPECT_EQ(kept.ID, 5u);
    EXPECT_EQ(sink->Count(), 2u);
    EXPECT_TRUE(sink->Parents().empty());
}

TEST(ExplorerSink, AnswersOnlyTheScopesItOffersAndKeepsOneIdentity)
{
    struct Case {
        unsigned offered;
    };
    // The scopes are bits: 0 offers none of the three interfaces, and a combination offers exactly
    // its members.
    const Case cases[] = {{kAllScopes}, {kMenuScope}, {kToolbarScope}, {kBlockMenuScope}, {0}, {kMenuScope | kBlockMenuScope}};
    for (const Case& c : cases) {
        RecordingSink sink(c.offered);
        const IID* iids[] = {&tq::uuidof<IvxHostMenuItemSink>(), &tq::uuidof<IvxHostToolbarItemSink>(),
                             &tq::uuidof<IvxHostBlockMenuItemSink>()};
        const unsigned scopes[] = {kMenuScope, kToolbarScope, kBlockMenuScope};
        for (int i = 0; i < 3; ++i) {
            IUnknown* facet = nullptr;
            const HRESULT hr = sink.Unknown()->QueryInterface(*iids[i], reinterpret_cast<void**>(&facet));
            const bool offered = (c.offered & scopes[i]) != 0;
            EXPECT_EQ(hr, offered ? S_OK : E_NOINTERFACE) << c.offered << " " << i;
            EXPECT_EQ(facet != nullptr, offered);
            if (!facet)
                continue;
            // Every interface leads back to the one object and its one count.
            IUnknown* identity = nullptr;
            ASSERT_EQ(facet->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
            EXPECT_EQ(identity, sink.Unknown());
            // Three references: the holder's own, the one from facet and the one from identity. A
            // separate count per interface would give a different number.
            EXPECT_EQ(sink->References(), 3u);
            identity->Release();
            facet->Release();
        }
        // The accessors return null for a scope that is not offered. They add no reference, as the
        // count of 1 after these calls shows.
        EXPECT_EQ(sink->Menu() != nullptr, (c.offered & kMenuScope) != 0);
        EXPECT_EQ(sink->Toolbar() != nullptr, (c.offered & kToolbarScope) != 0);
        EXPECT_EQ(sink->BlockMenu() != nullptr, (c.offered & kBlockMenuScope) != 0);
        EXPECT_EQ(sink->References(), 1u);
    }

    // A refusal can be given later; the interface a builder already holds keeps working.
    RecordingSink sink;
    IvxHostMenuItemSink* held = sink->Menu();
    // Menu() lends its pointer, so keeping it like a builder takes a reference of its own,
    // released below.
    held->AddRef();
    // Offer replaces the offered set rather than adding to it, so the menu interface is refused
    // from here on.
    sink->Offer(kToolbarScope);
    // Starts out non-null so that the refused query is seen to clear it.
    void* out = &sink;
    EXPECT_EQ(sink.Unknown()->QueryInterface(tq::uuidof<IvxHostMenuItemSink>(), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sink.Unknown()->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(held->AddItem(Record(1, u"late").Get()), S_OK);
    EXPECT_EQ(held->Release(), 1u);
    EXPECT_EQ(sink->Count(), 1u);
}

// A command object of the test's own: state updates as the test sets, and the counts it sees.
class Command : public IvxCommand, public IvxStatusbar {
public:
    // What UpdateState does with the text it receives: leaves it, frees it and puts a new BSTR in
    // its place, or frees it and leaves null.
    enum TextMode { kKeep, kReplace, kClear };
    // IUnknown is answered with the IvxCommand base even when commands is off, which keeps the
    // identity stable. Switching commands off hides only IvxCommand, not IvxStatusbar.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown) || (commands && IsEqualGUID(iid, tq::uuidof<IvxCommand>())))
            *out = static_cast<IvxCommand*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxStatusbar>()))
            *out = static_cast<IvxStatusbar*>(this);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Counts but never deletes, as the tests keep their Command objects on the stack and read refs
    // afterwards.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    // Both bases derive from IUnknown, so the cast has to name one; it picks the same one as
    // QueryInterface.
    IUnknown* Unknown() { return static_cast<IvxCommand*>(this); }
    STDMETHOD(Execute)(vxwCommandKey key) override
    {
        executed = key.ID;
        // Key 1 plays a command the object does not handle.
        return key.ID == 1 ? S_FALSE : S_OK;
    }
    // Notes the incoming text and key before changing anything. The text in the record passes to
    // the object for the call, so replacing it means freeing the old BSTR first.
    STDMETHOD(UpdateState)(vxCommandState* state) override
    {
        seenText = state->Text ? tq::ToUtf8(state->Text) : "<null>";
        seenKey = state->Key.ID;
        if (mode == kReplace) {
            SysFreeString(state->Text);
            state->Text = SysAllocString(u"Replaced");
        } else if (mode == kClear) {
            SysFreeString(state->Text);
            state->Text = nullptr;
        }
        state->StateFlags |= VX_STATE_CHECKED;
        return S_OK;
    }
    // Adds to the incoming flags instead of overwriting them, which shows that the driver passes
    // its value in and brings the sum back: 10 with key 5 gives 15.
    STDMETHOD(QueryCommand)(vxwCommandKey key, uint32_t* flags) override
    {
        *flags += key.ID;
        return S_OK;
    }
    // Hands out the flags stored so far and keeps the new ones, so each call returns what the call
    // before it passed in.
    STDMETHOD(QueryCommandInfo)(vxwCommandKey, uint32_t flags, uint32_t* previous) override
    {
        *previous = kept;
        kept = flags;
        return S_OK;
    }
    // Uses the flags as the key of the pane, so a test can read from the sink which flags arrived.
    // The queried menu interface carries a reference, which is either released here or handed to
    // keptSink.
    STDMETHOD(StatusbarAddItems)(uint32_t flags, IUnknown* sink) override
    {
        IvxHostMenuItemSink* menu = nullptr;
        if (!sink || FAILED(sink->QueryInterface(tq::uuidof<IvxHostMenuItemSink>(), reinterpret_cast<void**>(&menu))))
            return E_NOINTERFACE;
        Record pane(flags, u"Ready");
        menu->AddItem(&pane.r);
        // A status bar may keep the sink to update its panes later.
        if (keepsSink)
            keptSink = menu;
        else
            menu->Release();
        return S_OK;
    }

    // Starts at 1 for the test's own hold, so a balanced call leaves it at 1.
    ULONG refs = 1;
    bool commands = true;
    bool keepsSink = false;
    // Holds one reference when set; the test releases it.
    IvxHostMenuItemSink* keptSink = nullptr;
    TextMode mode = kKeep;
    std::string seenText;
    uint32_t seenKey = 0;
    uint32_t executed = 0;
    uint32_t kept = 6;
};

TEST(CommandDriver, UpdateStateFreesWhateverTextTheObjectLeavesInTheRecord)
{
    struct Case {
        Command::TextMode mode;
        const char16_t* initial;
        const char* seen;
        const char* text;
        bool hasText;
    };
    const Case cases[] = {
        {Command::kKeep, u"Run", "Run", "Run", true},
        {Command::kReplace, u"Run", "Run", "Replaced", true},
        {Command::kReplace, nullptr, "<null>", "Replaced", true},
        {Command::kClear, u"Run", "Run", "", false},
        {Command::kKeep, nullptr, "<null>", "", false},
    };
    for (const Case& c : cases) {
        Command command;
        command.mode = c.mode;
        const CommandResult got = UpdateState(command.Unknown(), Key(8), c.initial, VX_STATE_ENABLED);
        EXPECT_EQ(got.result, S_OK);
        EXPECT_EQ(command.seenText, c.seen);
        EXPECT_EQ(command.seenKey, 8u);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.hasText, c.hasText);
        // The enabled bit went in with the call and the checked bit was added by the object, so
        // both directions are covered.
        EXPECT_EQ(got.flags, VX_STATE_ENABLED | VX_STATE_CHECKED);
        EXPECT_EQ(command.refs, 1u);
    }
}

TEST(CommandDriver, PassesTheOperationsOnAndRefusesObjectsWithoutTheCommandInterface)
{
    Command command;
    EXPECT_EQ(Execute(command.Unknown(), Key(4)), S_OK);
    EXPECT_EQ(command.executed, 4u);
    EXPECT_EQ(Execute(command.Unknown(), Key(1)), S_FALSE);  // not handled comes back as it is
    const CommandResult query = QueryCommand(command.Unknown(), Key(5), 10);
    EXPECT_EQ(query.result, S_OK);
    EXPECT_EQ(query.flags, 15u);
    // The first call returns the initial 6 and stores 9; the second returns that 9 and stores 2.
    EXPECT_EQ(QueryCommandInfo(command.Unknown(), Key(5), 9).flags, 6u);
    EXPECT_EQ(QueryCommandInfo(command.Unknown(), Key(5), 2).flags, 9u);
    EXPECT_EQ(command.refs, 1u);

    Command deaf;
    deaf.commands = false;
    EXPECT_EQ(Execute(deaf.Unknown(), Key(4)), E_NOINTERFACE);
    EXPECT_EQ(UpdateState(deaf.Unknown(), Key(4), u"leaks if kept", 0).result, E_NOINTERFACE);
    EXPECT_EQ(QueryCommand(deaf.Unknown(), Key(4)).result, E_NOINTERFACE);
    EXPECT_EQ(QueryCommandInfo(deaf.Unknown(), Key(4), 1).result, E_NOINTERFACE);
    EXPECT_EQ(deaf.executed, 0u);
    EXPECT_EQ(deaf.refs, 1u);
    // A null object is reported as E_POINTER, distinct from the E_NOINTERFACE of an object that
    // lacks the interface.
    EXPECT_EQ(Execute(nullptr, Key(4)), E_POINTER);
    EXPECT_EQ(UpdateState(nullptr, Key(4), u"x", 0).result, E_POINTER);
    EXPECT_EQ(RequestStatusbar(nullptr, 0).result, E_POINTER);
}

TEST(StatusbarRequest, FillsANewOrAGivenSinkAndBalancesTheCounts)
{
    Command bar;
    // Without a sink argument the request makes its own and returns it in the result. The flags 4
    // come back as the ID of the pane.
    StatusbarResult fresh = RequestStatusbar(bar.Unknown(), 4);
    EXPECT_EQ(fresh.result, S_OK);
    EXPECT_EQ(fresh.sink->Texts(), std::vector<std::string>{"Ready"});
    EXPECT_EQ(fresh.sink->Item(0)->record.Key.ID, 4u);
    // Only the result still holds the sink, since the object released its menu interface.
    EXPECT_EQ(fresh.sink->References(), 1u);
    EXPECT_EQ(bar.refs, 1u);

    RecordingSink given(kToolbarScope);
    // The sink offers only the toolbar scope, so the object's query for the menu interface fails
    // before it adds a pane.
    EXPECT_EQ(RequestStatusbar(bar.Unknown(), 0, given.Get()).result, E_NOINTERFACE);  // the object's own answer
    EXPECT_EQ(given->Count(), 0u);
    EXPECT_EQ(given->References(), 1u);

    // An object that keeps the sink keeps it alive after the host has let go of it.
    Command keeper;
    keeper.keepsSink = true;
    {
        const StatusbarResult kept = RequestStatusbar(keeper.Unknown(), 2);
        ASSERT_EQ(kept.result, S_OK);
        // One reference belongs to the result and one to the keeper; the first goes when this
        // block ends.
        EXPECT_EQ(kept.sink->References(), 2u);
    }
    ASSERT_NE(keeper.keptSink, nullptr);
    EXPECT_EQ(keeper.keptSink->AddItem(Record(3, u"Later").Get()), S_OK);
    // A count of 0 shows that the keeper's reference was the last one, so the host's side left
    // none behind.
    EXPECT_EQ(keeper.keptSink->Release(), 0u);
}

}  // namespace
