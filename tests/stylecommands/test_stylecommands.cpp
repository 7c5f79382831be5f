// The style as an explorer item: a command goes to the style's plug-in object, its routers and
// every sub-style; the command requests stop at the first style that takes them; the plug-in
// objects' items land at the top level of the caller's sink, whose default parent is put back.
// The styles are a root with two sub-styles from the area's own plug-in module.
#include <string>
#include <vector>

#include <Hosts/Include/vxHostMenu.h>
#include <Hosts/Include/vxItemUI.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>

#include "kit/fixture.h"
#include "stylecommandkit.h"

using namespace stylecommandkit;

namespace {

// The command group that the configured plug-in objects handle. kUnknown is a group no object is
// set to handle, and kFolder marks the parent the caller had set in the sink.
constexpr GUID kHandled = {0x57C0AA02, 0x0001, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID kUnknown = {0x57C0AA02, 0x0002, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr GUID kFolder = {0x57C0AA02, 0x0003, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
// The tags under which the module files its behaviours; TearDown goes through them to reset each
// one.
const char* const kTags[] = {"Root", "SubA", "SubB"};

// Files the call under the module name "test", which Log lets through, so that the test's own
// objects and the plug-in objects appear in one sequence.
void Note(const std::string& object, const std::string& what)
{
    tqkit::Record("test", object, what);
}

// A command router of the test's own: records what reaches it and answers as set.
class Router : public IvxCommand {
public:
    // Answers IvxCommand but not IvxCommand2, so a router can take part in commands and flag
    // queries only.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IvxCommand))
            return E_NOINTERFACE;
        *out = static_cast<IvxCommand*>(this);
        AddRef();
        return S_OK;
    }
    // Only counts: the router is a member of the fixture, so reaching zero must not delete it.
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(Execute)(vxwCommandKey key) override
    {
        Note("router", "Execute(" + std::to_string(key.ID) + ")");
        return answer;
    }
    STDMETHOD(UpdateState)(vxCommandState* state) override
    {
        Note("router", "UpdateState(" + std::to_string(state->Key.ID) + ")");
        return answer;
    }
    STDMETHOD(QueryCommand)(vxwCommandKey, uint32_t* flags) override
    {
        Note("router", "QueryCommand");
        // The flags are written only together with S_OK. Whatever the caller finds after S_FALSE
        // was therefore put there by the style. The values 7 here and 6 in QueryCommandInfo tell
        // the two queries apart.
        if (answer == S_OK && flags)
            *flags = 7;
        return answer;
    }
    STDMETHOD(QueryCommandInfo)(vxwCommandKey, uint32_t, uint32_t* previous) override
    {
        Note("router", "QueryCommandInfo");
        if (answer == S_OK && previous)
            *previous = 6;
        return answer;
    }
    // Passes everything on until a test sets S_OK.
    HRESULT answer = S_FALSE;
    ULONG refs = 1;
};

// The host's item sink: a menu or a toolbar insertion point, or none. Records each item with the
// parent it was added under, and each change of the default parent.
class Sink : public IvxHostMenuItemSink, public IvxHostToolbarItemSink {
public:
    // Decides which item interface QueryInterface admits; kBare admits neither and answers
    // IUnknown alone.
    enum Kind { kMenuSink, kToolbarSink, kBare };
    explicit Sink(Kind kind) : m_Kind(kind) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        // IUnknown is reachable through both bases. It is handed out through the menu base
        // whatever the kind, the same pointer that Unknown returns, as COM identity requires.
        if (IsEqualGUID(iid, IID_IUnknown))
            *out = static_cast<IvxHostMenuItemSink*>(this);
        else if (m_Kind == kMenuSink && IsEqualGUID(iid, IID_IvxHostMenuItemSink))
            *out = static_cast<IvxHostMenuItemSink*>(this);
        else if (m_Kind == kToolbarSink && IsEqualGUID(iid, IID_IvxHostToolbarItemSink))
            *out = static_cast<IvxHostToolbarItemSink*>(this);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    // Serves both item interfaces. The text is copied into the log during the call, because the
    // plug-in frees it right afterwards. The parent's number is logged with it, so "under 0" shows
    // that the item landed at the top level.
    STDMETHOD(AddItem)(vxwMenuEntryRecord* record) override
    {
        const std::string text = record->Text ? tq::ToUtf8(tq::wstring(record->Text)) : "";
        Note("sink", "AddItem(" + text + " under " + std::to_string(current.ID) + ")");
        return S_OK;
    }
    STDMETHOD(Placeholder4)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder5)() override { return E_NOTIMPL; }
    STDMETHOD(SetCurrentParent)(const vxwCommandKey* parent, vxwCommandKey* replaced) override
    {
        // The old parent is handed out before it is overwritten; that is how a caller can put it
        // back later. Starting from 5, setting the null key returns 5 and logs 0.
        if (replaced)
            *replaced = current;
        current = *parent;
        Note("sink", "SetCurrentParent(" + std::to_string(parent->ID) + ")");
        return S_OK;
    }
    IUnknown* Unknown() { return static_cast<IvxHostMenuItemSink*>(this); }

    // The caller's default parent before the build.
    vxwCommandKey current{kFolder, 5};
    // The sink lives on the test's stack and is never deleted by Release. A count other than 1
    // after a build means a reference was left behind or released twice.
    ULONG refs = 1;

private:
    Kind m_Kind;
};

// What the three styles' plug-in objects do in one case.
struct Tree {
    // The members stand in the order root, subA, subB, on which the braced rows of the tables
    // depend.
    Behaviour root, subA, subB;
};

// Installs and loads the plug-in module, creates the root style with its two sub-styles, and gives
// each test a way to change what their plug-in objects answer and to read back what was called.
class StyleCommands : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        const tq::wstring path = InstallPlugin(u"StyleCommandKit.vxw");
        ASSERT_NE(CvxwPluginManager::GetManager(true), nullptr);
        module = LoadPlugin(path);
        ASSERT_NE(module, nullptr);
        // The behaviours are globals of the module, so the export must come from the loaded module
        // whose objects the styles use.
        configure = reinterpret_cast<ConfigureFn>(GetProcAddress(module, "scConfigure"));
        ASSERT_NE(configure, nullptr);
        // Attach takes over the reference from CreateStyle; the fixture is then an owner of the
        // root.
        root.Attach(CvxwPluginManager::GetManager(false)->CreateStyle(nullptr, kRoot, false));
        ASSERT_TRUE(root);
        ASSERT_EQ(root->m_SubStyles.size(), 2u);
        // Sorts the sub-styles by type without relying on their order in the list. Everything that
        // is not kSubA ends up in subB, so its type is checked afterwards; two of type kSubA would
        // leave subB null and fail there.
        for (CvxwEStyle* sub : root->m_SubStyles)
            (IsEqualGUID(sub->GetTypeGuid(), kSubA) ? subA : subB) = sub;
        ASSERT_TRUE(subA && subB && IsEqualGUID(subB->GetTypeGuid(), kSubB));
        // Drops the calls made while the styles were created, so that a log holds only what the
        // test causes.
        tqkit::ClearCalls();
    }
    void TearDown() override
    {
        // The export is null if SetUp stopped early, and TearDown runs even then.
        if (configure)
            for (const char* tag : kTags)
                configure(tag, nullptr);
        // The order matters: the borrowed pointers go first, then the root that keeps the
        // sub-styles alive. The module is freed last, because the plug-in objects' code lies in
        // it.
        subA = subB = nullptr;
        root = nullptr;
        PluginKitTest::TearDown();
        if (module)
            FreeLibrary(module);
    }

    // The plug-in objects look up their behaviour at every call, so this also changes styles that
    // already exist, and a command pointer obtained earlier stays usable from row to row. The log
    // starts empty afterwards.
    void Configure(const Tree& tree)
    {
        configure("Root", &tree.root);
        configure("SubA", &tree.subA);
        configure("SubB", &tree.subB);
        tqkit::ClearCalls();
    }
    template <class I>
    static CtqComPtr<I> Ask(CvxwEStyle* style)
    {
        // Asks the style itself, not its plug-in object. A function that returns a value cannot
        // use ASSERT, so callers test the pointer once more before using it.
        CtqComPtr<I> out;
        style->GetUnknown()->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&out.p));
        EXPECT_TRUE(out);
        return out;
    }
    // What the plug-in objects, the router and the sink recorded, in order.
    static std::vector<std::string> Log()
    {
        // Lines have the form "SubA Execute(3)". Calls recorded by other modules are left out,
        // since they would upset the exact comparisons.
        std::vector<std::string> out;
        for (const tqkit::Call& call : tqkit::Calls())
            if (call.module == "StyleCommandKit.vxw" || call.module == "test")
                out.push_back(call.object + " " + call.what);
        return out;
    }

    HMODULE module = nullptr;
    ConfigureFn configure = nullptr;
    // Outlives the styles that hold it.
    Router router;
    CtqComPtr<CvxwEStyle> root;
    // Borrowed from the root's list and not counted; valid only while root is held.
    CvxwEStyle* subA = nullptr;
    CvxwEStyle* subB = nullptr;
};

// One value sets the answer of both IvxCommand2 operations. With GUID_NULL as the handled group
// the object is asked but does not match the commands used here, so it passes them on.
Behaviour Offering(uint32_t offers, const GUID& handles = GUID_NULL, HRESULT request = S_FALSE)
{
    Behaviour behaviour;
    behaviour.offers = offers;
    behaviour.handles = handles;
    behaviour.request = request;
    behaviour.keyState = request;
    return behaviour;
}

}  // namespace

// A style that handles the command does not stop it. The combined answer is S_OK as soon as one
// object handled it, yet the log is the same as when nobody did.
TEST_F(StyleCommands, EveryStyleIsOfferedTheCommandWhoeverHandlesIt)
{
    const Behaviour handling = Offering(kCommand, kHandled);
    const Behaviour passing = Offering(kCommand);
    const Behaviour none = Offering(0);
    // The root comes first, then the sub-styles in their order.
    const std::vector<std::string> all = {"Root Execute(3)", "SubA Execute(3)", "SubB Execute(3)"};
    const struct {
        const char* what;
        Tree tree;
        HRESULT executed;
        std::vector<std::string> log;
        // Which plug-in objects marked the state record.
        bool checked;
    } rows[] = {
        {"the root and a sub-style handle it", {handling, handling, passing}, S_OK, all, true},
        {"nobody handles it", {passing, passing, passing}, S_FALSE, all, false},
        {"the last sub-style handles it", {passing, passing, handling}, S_OK, all, true},
        {"the root's plug-in lacks IvxCommand", {none, handling, passing}, S_OK,
         {"SubA Execute(3)", "SubB Execute(3)"}, true},
        {"no plug-in object answers IvxCommand", {none, none, none}, S_FALSE, {}, false},
    };
    // Fetched once for all rows: the style answers IvxCommand even in the rows where no plug-in
    // object does.
    CtqComPtr<IvxCommand> command = Ask<IvxCommand>(root);
    ASSERT_TRUE(command);
    for (const auto& row : rows) {
        Configure(row.tree);
        EXPECT_EQ(command->Execute({kHandled, 3}), row.executed) << row.what;
        EXPECT_EQ(Log(), row.log) << row.what;

        // The state goes the same way; the host hears 1 from a style whose own part answered.
        tqkit::ClearCalls();
        // The numeric fields start at 0, so a checked flag found later can only have been set by a
        // plug-in object.
        vxCommandState state{0, {kHandled, 3}, nullptr, 0};
        EXPECT_EQ(command->UpdateState(&state), S_FALSE) << row.what;
        // Derives the expected lines from the Execute ones by replacing the seven letters of the
        // name: "SubA Execute(3)" becomes "SubA UpdateState(3)".
        std::vector<std::string> states = row.log;
        for (std::string& line : states)
            line.replace(line.find("Execute"), 7, "UpdateState");
        EXPECT_EQ(Log(), states) << row.what;
        EXPECT_EQ(state.StateFlags, row.checked ? VX_STATE_CHECKED : 0u) << row.what;
    }

    // A state without its record reaches nobody.
    tqkit::ClearCalls();
    EXPECT_EQ(command->UpdateState(nullptr), S_FALSE);
    EXPECT_TRUE(Log().empty());

    // Another command reaches every plug-in object and nobody handles it.
    Configure({handling, handling, handling});
    // The objects compare only the GUID of the key, so it is the other group, not the number 4,
    // that makes them decline.
    EXPECT_EQ(command->Execute({kUnknown, 4}), S_FALSE);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Root Execute(4)", "SubA Execute(4)", "SubB Execute(4)"}));
}

TEST_F(StyleCommands, TheRoutersComeAfterThePluginObjectAndBeforeTheSubStyles)
{
    const Behaviour passing = Offering(kCommand);
    // The router hangs on the first sub-style only, so its line must appear between those of SubA
    // and SubB.
    subA->AddCommandRouter(&router);
    Configure({passing, passing, passing});
    router.answer = S_OK;
    CtqComPtr<IvxCommand> command = Ask<IvxCommand>(root);
    ASSERT_TRUE(command);

    EXPECT_EQ(command->Execute({kHandled, 1}), S_OK);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Root Execute(1)", "SubA Execute(1)", "router Execute(1)",
                                               "SubB Execute(1)"}));
    // A router's 0 is the one answer of 0 the state can give.
    tqkit::ClearCalls();
    vxCommandState state{0, {kHandled, 2}, nullptr, 0};
    // The plug-in objects have no part in this answer; in the test above their handling the state
    // still gave S_FALSE.
    EXPECT_EQ(command->UpdateState(&state), S_OK);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Root UpdateState(2)", "SubA UpdateState(2)", "router UpdateState(2)",
                                               "SubB UpdateState(2)"}));

    // The plug-in object that handles the command keeps it from its style's routers only.
    Configure({passing, Offering(kCommand, kHandled), passing});
    // SubA now handles the command itself, so its router drops out of the log although it would
    // still answer S_OK. SubB is asked all the same.
    EXPECT_EQ(command->Execute({kHandled, 1}), S_OK);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Root Execute(1)", "SubA Execute(1)", "SubB Execute(1)"}));
}

TEST_F(StyleCommands, TheFlagQueriesGoToTheRoutersAlone)
{
    // Every plug-in object offers all interfaces, so their absence from the log is the style's
    // doing and not a lack of an interface.
    Configure({Offering(kAll), Offering(kAll), Offering(kAll)});
    root->AddCommandRouter(&router);
    CtqComPtr<IvxCommand> command = Ask<IvxCommand>(root);
    ASSERT_TRUE(command);
    // Preset to something other than 0, which shows that the style clears the result even when it
    // answers S_FALSE.
    uint32_t flags = 0x77;
    EXPECT_EQ(command->QueryCommand({kHandled, 1}, &flags), S_FALSE);
    EXPECT_EQ(flags, 0u);
    uint32_t previous = 0x77;
    EXPECT_EQ(command->QueryCommandInfo({kHandled, 1}, 3, &previous), S_FALSE);
    EXPECT_EQ(previous, 0u);
    router.answer = S_OK;
    EXPECT_EQ(command->QueryCommand({kHandled, 1}, &flags), S_OK);
    EXPECT_EQ(flags, 7u);
    EXPECT_EQ(command->QueryCommandInfo({kHandled, 1}, 3, &previous), S_OK);
    EXPECT_EQ(previous, 6u);
    // Neither the plug-in objects nor the sub-styles are asked, and the style keeps no flags.
    EXPECT_EQ(Log(), (std::vector<std::string>{"router QueryCommand", "router QueryCommandInfo", "router QueryCommand",
                                               "router QueryCommandInfo"}));
    EXPECT_TRUE(root->m_CommandFlags.Built);
    EXPECT_TRUE(root->m_CommandFlags.Map.empty());
    // The style's own interface answers, not its plug-in object's.
    CtqComPtr<IvxCommand> plugins;
    // Succeeds because the root's object was configured with kAll; without kCommand or kCommand2
    // it would refuse this query.
    root->m_PluginObject->QueryInterface(IID_IvxCommand, reinterpret_cast<void**>(&plugins.p));
    ASSERT_TRUE(plugins);
    EXPECT_NE(plugins.p, command.p);
}

TEST_F(StyleCommands, TheRequestsStopAtTheFirstStyleThatTakesThem)
{
    const Behaviour taking = Offering(kCommand2, GUID_NULL, S_OK);
    const Behaviour passing = Offering(kCommand2);
    // An error is treated like S_FALSE: the search goes on, and if nobody takes the request the
    // result is S_FALSE and not E_FAIL.
    const Behaviour failing = Offering(kCommand2, GUID_NULL, E_FAIL);
    // Would answer S_OK, but offers only IvxCommand and so must never be asked.
    const Behaviour commandOnly = Offering(kCommand, GUID_NULL, S_OK);
    const Behaviour none = Offering(0);
    const struct {
        const char* what;
        Tree tree;
        HRESULT result;
        // Holds for both operations, since Offering gives them the same answer; the expected lines
        // are built from it twice.
        std::vector<std::string> asked;  // tags, in order
    } rows[] = {
        {"the root's plug-in takes it", {taking, taking, taking}, S_OK, {"Root"}},
        {"the first sub-style takes it", {passing, taking, taking}, S_OK, {"Root", "SubA"}},
        {"the last sub-style takes it", {passing, passing, taking}, S_OK, {"Root", "SubA", "SubB"}},
        {"a failure is no answer", {failing, failing, taking}, S_OK, {"Root", "SubA", "SubB"}},
        {"nobody takes it", {passing, failing, passing}, S_FALSE, {"Root", "SubA", "SubB"}},
        {"only IvxCommand2 is asked", {commandOnly, none, taking}, S_OK, {"SubB"}},
        {"no plug-in object answers IvxCommand2", {commandOnly, none, none}, S_FALSE, {}},
    };
    CtqComPtr<IvxCommand2> command = Ask<IvxCommand2>(root);
    ASSERT_TRUE(command);
    // Only its address counts: the plug-in object logs "set" for any pointer that is not null.
    int argument = 0;
    for (const auto& row : rows) {
        Configure(row.tree);
        EXPECT_EQ(command->RouteCommandRequest(&argument), row.result) << row.what;
        std::vector<std::string> expected;
        for (const std::string& tag : row.asked)
            expected.push_back(tag + " RouteCommandRequest(set)");
        EXPECT_EQ(Log(), expected) << row.what;

        tqkit::ClearCalls();
        vxwCommandKey key{kHandled, 6};
        EXPECT_EQ(command->RouteKeyState(&key), row.result) << row.what;
        expected.clear();
        for (const std::string& tag : row.asked)
            expected.push_back(tag + " RouteKeyState(6)");
        EXPECT_EQ(Log(), expected) << row.what;
    }
}

// Calls the style's own handlers directly, without the walk over the sub-styles. They pass on S_OK
// and turn every other answer into S_FALSE. That includes the failure E_FAIL and also 0x40202,
// which is not negative and would pass a SUCCEEDED test.
TEST_F(StyleCommands, TheOwnRequestHandlersAskThePluginObjectAlone)
{
    const struct {
        const char* what;
        Behaviour plugin;
        HRESULT result;
        bool asked;
    } rows[] = {
        {"it takes it", Offering(kCommand2, GUID_NULL, S_OK), S_OK, true},
        {"it passes it on", Offering(kCommand2, GUID_NULL, S_FALSE), S_FALSE, true},
        {"it fails", Offering(kCommand2, GUID_NULL, E_FAIL), S_FALSE, true},
        {"another answer than 0", Offering(kCommand2, GUID_NULL, 0x40202), S_FALSE, true},
        {"no IvxCommand2", Offering(kCommand | kMenu, GUID_NULL, S_OK), S_FALSE, false},
    };
    for (const auto& row : rows) {
        // The sub-styles would take it: the own handlers do not ask them.
        Configure({row.plugin, Offering(kCommand2, GUID_NULL, S_OK), Offering(kCommand2, GUID_NULL, S_OK)});
        // The null argument reaches the plug-in object unchanged, hence "null" in the expected
        // line.
        EXPECT_EQ(root->CommandRequestHandler(nullptr), row.result) << row.what;
        vxwCommandKey key{kHandled, 8};
        EXPECT_EQ(root->KeyStateHandler(&key), row.result) << row.what;
        const std::vector<std::string> asked = {"Root RouteCommandRequest(null)", "Root RouteKeyState(8)"};
        EXPECT_EQ(Log(), row.asked ? asked : std::vector<std::string>()) << row.what;
    }
}

TEST_F(StyleCommands, ThePluginObjectsItemsLandAtTheTopAndTheCallersParentComesBack)
{
    using Build = HRESULT (*)(IUnknown* style, uint32_t flags, IUnknown* sink);
    // Lambdas without captures convert to a plain function pointer, so one table column can hold
    // the calls of three interfaces. Each asks the style, which must answer the interface even if
    // its plug-in object lacks it, because the pointer is used at once.
    const Build menu = [](IUnknown* s, uint32_t f, IUnknown* k) {
        CtqComPtr<IvxMenu> i;
        s->QueryInterface(IID_IvxMenu, reinterpret_cast<void**>(&i.p));
        return i->MenuAddItems(f, k);
    };
    const Build popup = [](IUnknown* s, uint32_t f, IUnknown* k) {
        CtqComPtr<IvxPopupMenu> i;
        s->QueryInterface(IID_IvxPopupMenu, reinterpret_cast<void**>(&i.p));
        return i->PopupMenuAddItems(f, k);
    };
    const Build toolbar = [](IUnknown* s, uint32_t f, IUnknown* k) {
        CtqComPtr<IvxToolbar> i;
        s->QueryInterface(IID_IvxToolbar, reinterpret_cast<void**>(&i.p));
        return i->ToolbarAddItems(f, k);
    };
    // One style's contribution: the insertion point at the null key around its plug-in's items.
    const auto around = [](const std::string& tag, const std::string& call, const std::string& item) {
        // The null key is set before the plug-in object is asked, and the caller's parent 5 is put
        // back after it. This happens for each contributing style separately, so two styles give
        // eight lines.
        return std::vector<std::string>{"sink SetCurrentParent(0)", tag + " " + call,
                                        "sink AddItem(" + item + " under 0)", "sink SetCurrentParent(5)"};
    };
    // Strings the contributions together in the order given, root before sub-styles.
    const auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    const struct {
        const char* what;
        Tree tree;
        Build build;
        Sink::Kind sink;
        // The plug-in object sees these with 0x8 added: 0x1 arrives as 0x9, 0x2 as 0xA and 0 as
        // 0x8.
        uint32_t flags;
        std::vector<std::string> log;
    } rows[] = {
        {"menu", {Offering(kMenu), Offering(kMenu), Offering(kPopupMenu)}, menu, Sink::kMenuSink, 0x1,
         join({around("Root", "MenuAddItems(0x9)", "Root menu"), around("SubA", "MenuAddItems(0x9)", "SubA menu")})},
        // The root's plug-in adds nothing, the sub-styles' items still come.
        {"pop-up menu, the root's plug-in without IvxPopupMenu", {Offering(kMenu), Offering(kPopupMenu),
                                                                  Offering(kPopupMenu)},
         popup, Sink::kMenuSink, 0x2,
         join({around("SubA", "PopupMenuAddItems(0xA)", "SubA popup"),
               around("SubB", "PopupMenuAddItems(0xA)", "SubB popup")})},
        {"toolbar", {Offering(kToolbar), Offering(0), Offering(kToolbar)}, toolbar, Sink::kToolbarSink, 0,
         join({around("Root", "ToolbarAddItems(0x8)", "Root toolbar"),
               around("SubB", "ToolbarAddItems(0x8)", "SubB toolbar")})},
        // Without the insertion point of its kind nobody's plug-in is asked.
        {"menu into a bare sink", {Offering(kAll), Offering(kAll), Offering(kAll)}, menu, Sink::kBare, 0, {}},
        {"toolbar into a menu sink", {Offering(kAll), Offering(kAll), Offering(kAll)}, toolbar, Sink::kMenuSink, 0,
         {}},
        {"pop-up menu into a toolbar sink", {Offering(kAll), Offering(kAll), Offering(kAll)}, popup,
         Sink::kToolbarSink, 0, {}},
    };
    for (const auto& row : rows) {
        Configure(row.tree);
        // A new sink for each row, so that every build starts with parent 5 in kFolder and a count
        // of 1.
        Sink sink(row.sink);
        // S_OK is expected even where the sink has no fitting insertion point and nothing is
        // added.
        EXPECT_EQ(row.build(root->GetUnknown(), row.flags, sink.Unknown()), S_OK) << row.what;
        EXPECT_EQ(Log(), row.log) << row.what;
        EXPECT_TRUE(IsEqualGUID(sink.current.Guid, kFolder) && sink.current.ID == 5) << row.what;
        EXPECT_EQ(sink.refs, 1u) << row.what;
    }
}

// Calls the three builders directly on the root. Their S_FALSE says nothing about success: it is
// the same with items, without them and without an insertion point.
TEST_F(StyleCommands, TheBuildersAnswerOneWhateverTheyAdd)
{
    const struct {
        const char* what;
        Behaviour plugin;
        Sink::Kind sink;
        // Counted over the menu and the pop-up builder together, one item each, which makes 2. The
        // toolbar builder runs after the count and does not enter it.
        size_t items;
    } rows[] = {
        {"with the item interfaces", Offering(kAll), Sink::kMenuSink, 2},
        {"without them", Offering(kCommand), Sink::kMenuSink, 0},
        {"into a bare sink", Offering(kAll), Sink::kBare, 0},
    };
    for (const auto& row : rows) {
        // The sub-styles are not the builders' business.
        Configure({row.plugin, Offering(kAll), Offering(kAll)});
        Sink sink(row.sink);
        uint32_t counter = 0;
        EXPECT_EQ(root->MenuBuilder(0, sink.Unknown(), &counter), S_FALSE) << row.what;
        EXPECT_EQ(root->PopupMenuBuilder(0, sink.Unknown(), &counter), S_FALSE) << row.what;
        size_t items = 0;
        for (const std::string& line : Log()) {
            EXPECT_EQ(line.rfind("SubA", 0), std::string::npos) << row.what;
            EXPECT_EQ(line.rfind("SubB", 0), std::string::npos) << row.what;
            // True only if the line begins with this text, and a true result adds 1.
            items += line.rfind("sink AddItem(Root", 0) == 0;
        }
        EXPECT_EQ(items, row.items) << row.what;
        // The menu sink would refuse the toolbar interface, so the toolbar builder gets a sink of
        // its own kind; the bare row stays bare.
        Sink toolbarSink(row.sink == Sink::kBare ? Sink::kBare : Sink::kToolbarSink);
        EXPECT_EQ(root->ToolbarBuilder(0, toolbarSink.Unknown(), &counter), S_FALSE) << row.what;
        // The same counter went through all three builders, and none of them changed it, not even
        // in the row where items were added.
        EXPECT_EQ(counter, 0u) << row.what;
    }
}
