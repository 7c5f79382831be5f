// Blocks and blocklets as explorer items: commands, command states and item building reach their
// plug-in parts, and what those leave unhandled goes on to the routers.
#include "common.h"

#include <Hosts/Include/vxHostMenu.h>
#include <Hosts/Include/vxItemUI.h>

using namespace blocklets;

namespace {

// Every command in these tests uses this GUID and they differ by ID alone, which is why the
// records need only the number.
constexpr GUID kCommand = {0xC0DE0001, 0x7A11, 0x4B10, {0x80, 0x03, 0, 0, 0, 0, 0, 1}};

// A counted object of the test's own that records what reaches it under its name.
class Recorder {
public:
    explicit Recorder(std::string name) : m_Name(std::move(name)) {}
    // The fixed module name "test" is what Log() selects by, so a new recording class needs no
    // entry there.
    void Note(const std::string& what) const { tqkit::Record("test", m_Name, what); }

private:
    std::string m_Name;
};

// A command router: answers 0 and records the command.
class Router : public IvxCommand, public Recorder {
public:
    Router() : Recorder("router") {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IvxCommand))
            return E_NOINTERFACE;
        *out = static_cast<IvxCommand*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Never deletes: the router is a fixture member and refs starts at 1 for that owner, so the
    // count only tracks references.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(Execute)(vxwCommandKey key) override
    {
        Note("Command(" + std::to_string(key.ID) + ")");
        return S_OK;
    }
    STDMETHOD(UpdateState)(vxCommandState* state) override
    {
        Note("CommandState(" + std::to_string(state->Key.ID) + ")");
        return S_OK;
    }
    STDMETHOD(QueryCommand)(vxwCommandKey, uint32_t*) override { return S_FALSE; }
    STDMETHOD(QueryCommandInfo)(vxwCommandKey, uint32_t, uint32_t*) override { return S_FALSE; }
    ULONG refs = 1;
};

// The host's item sink: a menu or a toolbar insertion point, or none; records the parents set.
class Sink : public IvxHostMenuItemSink, public IvxHostToolbarItemSink, public Recorder {
public:
    // Decides which item interface QueryInterface gives out; kNone answers to IUnknown alone, and
    // so stands for a host object with no insertion point.
    enum Kind { kMenu, kToolbar, kNone };
    explicit Sink(Kind kind) : Recorder("sink"), m_Kind(kind) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        // Both bases derive from IUnknown, so a direct cast would be ambiguous. The menu base is
        // used for each kind, as in Unknown(), because COM identity needs the same pointer every
        // time.
        if (IsEqualGUID(iid, IID_IUnknown))
            *out = static_cast<IvxHostMenuItemSink*>(this);
        else if (m_Kind == kMenu && IsEqualGUID(iid, IID_IvxHostMenuItemSink))
            *out = static_cast<IvxHostMenuItemSink*>(this);
        else if (m_Kind == kToolbar && IsEqualGUID(iid, IID_IvxHostToolbarItemSink))
            *out = static_cast<IvxHostToolbarItemSink*>(this);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(AddItem)(vxwMenuEntryRecord*) override
    {
        Note("AddItem");
        return S_OK;
    }
    STDMETHOD(Placeholder4)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder5)() override { return E_NOTIMPL; }
    // One override serves the menu and the toolbar interface. The old parent is handed out before
    // it is overwritten, so that a builder can put it back: setting 0 returns 5, and setting 5
    // restores the start.
    STDMETHOD(SetCurrentParent)(const vxwCommandKey* parent, vxwCommandKey* replaced) override
    {
        if (replaced)
            *replaced = m_Current;
        m_Current = *parent;
        Note("SetCurrentParent(" + std::to_string(parent->ID) + ")");
        return S_OK;
    }
    IUnknown* Unknown() { return static_cast<IvxHostMenuItemSink*>(this); }
    ULONG refs = 1;

private:
    Kind m_Kind;
    // Differs from the 0 the builders set, so the log can tell restoring the old parent from
    // setting 0 again.
    vxwCommandKey m_Current{kCommand, 5};
};

// Fixture with two blocks: one of the type kItemBlock, whose plug-in part takes commands and adds
// items, and a plain one, whose part does neither.
class ItemGlue : public BlockletTest {
protected:
    void SetUp() override
    {
        BlockletTest::SetUp();
        block = AddBlock("Block", kItemBlock);
        plain = AddBlock("Plain");
        ASSERT_TRUE(block && plain);
        tqkit::ClearCalls();
    }
    static CtqComPtr<IvxCommand> Command(IUnknown* element)
    {
        CtqComPtr<IvxCommand> command;
        // The result is not looked at; a refused interface leaves the pointer empty, which the
        // check below reports. ASSERT cannot be used in a function that returns a value, so a
        // caller may still get an empty pointer.
        element->QueryInterface(IID_IvxCommand, reinterpret_cast<void**>(&command));
        EXPECT_TRUE(command);
        return command;
    }
    // Every record of the block, the blocklet, the test's objects, in order.
    static std::vector<std::string> Log()
    {
        std::vector<std::string> out;
        for (const auto& call : tqkit::Calls())
            if (call.object == "Block" || call.object == "Plain" || call.object == "Item" ||
                call.module == "test")
                out.push_back(call.object + " " + call.what);
        return out;
    }
    // Outlives the blocks, which hold it until the fixture's tear-down releases them.
    Router router;
    CvxwEBlock* block = nullptr;
    CvxwEBlock* plain = nullptr;
};

}  // namespace

TEST_F(ItemGlue, CommandsReachThePluginPartAndWhatItLeavesGoesToTheRouters)
{
    block->AddCommandRouter(&router);
    CtqComPtr<IvxCommand> command = Command(block->GetUnknown());
    ASSERT_TRUE(command);

    // With no result set, the plug-in's S_OK ends the command, so the router, though added, must
    // not see 7.
    EXPECT_EQ(command->Execute({kCommand, 7}), S_OK);
    EXPECT_EQ(Log(), std::vector<std::string>{"Block Command(7)"});

    // S_FALSE means not handled here; Execute then gives the router's S_OK, not the plug-in's
    // S_FALSE.
    Control(block->m_PluginObject)->SetStageResult("Command", S_FALSE);
    Control(block->m_PluginObject)->SetStageResult("CommandState", S_FALSE);
    tqkit::ClearCalls();
    EXPECT_EQ(command->Execute({kCommand, 8}), S_OK);
    vxCommandState state{0, {kCommand, 9}, nullptr, 0};
    command->UpdateState(&state);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Block Command(8)", "router Command(8)", "Block CommandState(9)",
                                               "router CommandState(9)"}));

    // A plug-in part without the command interface handles nothing; without routers nobody does.
    tqkit::ClearCalls();
    EXPECT_EQ(Command(plain->GetUnknown())->Execute({kCommand, 1}), S_FALSE);
    EXPECT_TRUE(Log().empty());

    // A blocklet's commands reach its own plug-in part, not its block's.
    Blocklet item = Make(block, kItemBlocklet, "Item");
    ASSERT_TRUE(item);
    tqkit::ClearCalls();
    // The block still has its router and its S_FALSE settings, so the single record shows that
    // neither took part.
    EXPECT_EQ(Command(item->GetUnknown())->Execute({kCommand, 4}), S_OK);
    EXPECT_EQ(Log(), std::vector<std::string>{"Item Command(4)"});
}

TEST_F(ItemGlue, TheFirstQueryFillsTheOwnMapOnceAndUnknownCommandsAskTheRouters)
{
    CtqComPtr<IvxCommand> command = Command(block->GetUnknown());
    EXPECT_FALSE(block->m_CommandFlags.Built);
    // Starts nonzero so that the 0 below can only come from the query.
    uint32_t flags = 0x77;
    EXPECT_EQ(command->QueryCommand({kCommand, 1}, &flags), S_FALSE);
    EXPECT_EQ(flags, 0u);
    EXPECT_TRUE(block->m_CommandFlags.Built);
    EXPECT_TRUE(block->m_CommandFlags.Map.empty());
    uint32_t previous = 0x77;
    // Asking with 3 about an unknown command must not store an entry for it.
    EXPECT_EQ(command->QueryCommandInfo({kCommand, 1}, 3, &previous), S_FALSE);
    EXPECT_TRUE(block->m_CommandFlags.Map.empty());
}

TEST_F(ItemGlue, BuildersSetTheInsertionPointAroundThePluginsItems)
{
    // The number in the plug-in's record is the argument plus 8: 1 gives 9, 2 gives 10, 0 gives 8.
    // build is a plain function pointer, so its lambdas capture nothing and get block and sink as
    // parameters. An empty log means that not even the parent was touched.
    const struct {
        const char* name;
        CvxwEBlock* const* element;
        Sink::Kind sink;
        HRESULT (*build)(CvxwEBlock*, IUnknown*);
        std::vector<std::string> log;
    } rows[] = {
        {"menu", &block, Sink::kMenu, [](CvxwEBlock* b, IUnknown* s) { return b->MenuAddItems(1, s); },
         {"sink SetCurrentParent(0)", "Block MenuAddItems(9)", "sink SetCurrentParent(5)"}},
        {"pop-up menu", &block, Sink::kMenu, [](CvxwEBlock* b, IUnknown* s) { return b->PopupMenuAddItems(2, s); },
         {"sink SetCurrentParent(0)", "Block PopupMenuAddItems(10)", "sink SetCurrentParent(5)"}},
        {"toolbar", &block, Sink::kToolbar, [](CvxwEBlock* b, IUnknown* s) { return b->ToolbarAddItems(0, s); },
         {"sink SetCurrentParent(0)", "Block ToolbarAddItems(8)", "sink SetCurrentParent(5)"}},
        // A toolbar builder does not use a menu's insertion point, nor one without any.
        {"toolbar into a menu sink", &block, Sink::kMenu,
         [](CvxwEBlock* b, IUnknown* s) { return b->ToolbarAddItems(0, s); }, {}},
        {"menu into a bare sink", &block, Sink::kNone, [](CvxwEBlock* b, IUnknown* s) { return b->MenuAddItems(0, s); },
         {}},
        // A plug-in part without IvxMenu adds nothing.
        {"menu of a plain block", &plain, Sink::kMenu, [](CvxwEBlock* b, IUnknown* s) { return b->MenuAddItems(0, s); },
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Sink sink(row.sink);
        tqkit::ClearCalls();
        // Always 1: the base goes on to its routers.
        EXPECT_EQ(row.build(*row.element, sink.Unknown()), S_FALSE);
        EXPECT_EQ(Log(), row.log);
        // The sink lives on the stack, so a builder that kept a reference would be left pointing
        // at a dead object; the count must be back at 1.
        EXPECT_EQ(sink.refs, 1u);
    }
}
