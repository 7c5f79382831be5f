// How a host command reaches its handler: a class with its own execute and state tables (plain and
// ranged entries, the four state forms), two command chains and two routers, driven through its
// IvxCommand as the host drives it; the pop-up menu, status-bar and floating pop-up menu bases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Task/Plugins/PluginManager.h>
#include <vxProvider/vxCommand.h>
#include <vxProvider/vxItemUISimple.h>
#include <vxProvider/vxProvider.h>

#include <Hosts/Include/vxExplorerSite.h>
#include "kit/fixture.h"

namespace {

constexpr GUID kPlain = tq::MakeGuid("6E0C1A01-52D7-4B4C-8C1E-0B2C3D4E5F61");
constexpr GUID kRanged = tq::MakeGuid("6E0C1A02-52D7-4B4C-8C1E-0B2C3D4E5F61");
constexpr GUID kHolder = tq::MakeGuid("6E0C1A03-52D7-4B4C-8C1E-0B2C3D4E5F61");
constexpr GUID kRangedHolder = tq::MakeGuid("6E0C1A04-52D7-4B4C-8C1E-0B2C3D4E5F61");
// Entered in none of the tables, so a command with this GUID goes past them to the chains and
// routers.
constexpr GUID kUnknown = tq::MakeGuid("6E0C1A05-52D7-4B4C-8C1E-0B2C3D4E5F61");

// Shared by all handlers in this file, so the order of its entries shows the order in which they
// were asked. The fixture clears it before each test, and the table-driven tests clear it again
// for each case.
std::vector<std::string> g_Log;

// A handler of another object: answers what the test sets and notes each call.
class Target : public IvxCommand, public IvxPopupMenu, public IvxStatusbar {
public:
    explicit Target(std::string name, HRESULT answer = S_FALSE) : m_Name(std::move(name)), answer(answer) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        // IUnknown is answered through the IvxCommand base, since a cast from a class with three
        // interface bases would be ambiguous and an object must give the same IUnknown pointer
        // each time.
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, tq::uuidof<IvxCommand>()))
            *out = static_cast<IvxCommand*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxPopupMenu>()))
            *out = static_cast<IvxPopupMenu*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxStatusbar>()))
            *out = static_cast<IvxStatusbar*>(this);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Does not delete at zero, because these objects live on the stack or as members. The count
    // starts at 1, so a user that gives back what it took leaves it at 1, which the tests check.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(Execute)(vxwCommandKey key) override { return Note("Execute " + std::to_string(key.ID)); }
    STDMETHOD(UpdateState)(vxCommandState* state) override { return Note("UpdateState " + std::to_string(state->Key.ID)); }
    STDMETHOD(QueryCommand)(vxwCommandKey, uint32_t* flags) override
    {
        // The out value is written only with S_OK, so a handler that passes on leaves the caller's
        // variable alone. 0x20 here and 0x30 below differ from the 2 the class's own map starts
        // with, which shows who answered.
        if (answer == S_OK)
            *flags = 0x20;
        return Note("QueryCommand");
    }
    STDMETHOD(QueryCommandInfo)(vxwCommandKey, uint32_t flags, uint32_t* previous) override
    {
        if (answer == S_OK)
            *previous = 0x30;
        return Note("QueryCommandInfo " + std::to_string(flags));
    }
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown*) override { return Note("Popup " + std::to_string(flags)); }
    STDMETHOD(StatusbarAddItems)(uint32_t flags, IUnknown*) override { return Note("Statusbar " + std::to_string(flags)); }

    ULONG refs = 1;

private:
    HRESULT Note(const std::string& what)
    {
        g_Log.push_back(m_Name + "." + what);
        return answer;
    }
    std::string m_Name;

public:
    HRESULT answer;
};

// An object without IvxCommand.
class Mute : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        // Refusing everything but IUnknown makes a chain or router that asks for IvxCommand come
        // away empty. No reference is taken on that path.
        if (!IsEqualGUID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    ULONG refs = 1;
};

// The class under test: plain and ranged execute entries, the four state forms, a chain through an
// owning pointer and one through a plain interface pointer, and the routers the test adds.
class RoutedImpl : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public CvxItemUISimple {
public:
    TQ_BEGIN_INTERFACE_MAP(RoutedImpl)
        TQ_INTERFACE_ENTRY(IvxCommand2)
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
    TQ_END_INTERFACE_MAP()

    static const CvxCommandTables<RoutedImpl>& Tables()
    {
        // Built once, at the first dispatch, and shared by all objects of the class. That works
        // because the entries hold member pointers and the object is passed in with each dispatch.
        static const CvxCommandTables<RoutedImpl> tables = [] {
            CvxCommandTables<RoutedImpl> built;
            built.AddExecute(kPlain, &RoutedImpl::Plain);
            built.AddRangedExecute(kRanged, &RoutedImpl::Ranged);
            // Exactly one member of each entry is set, and that member selects the form in which
            // the handler is called: with the state or its holder, and with or without the id.
            VexStateEntry<RoutedImpl> plain, ranged, holder, rangedHolder;
            plain.Plain = &RoutedImpl::PlainState;
            ranged.Ranged = &RoutedImpl::RangedState;
            holder.PlainHolder = &RoutedImpl::HolderState;
            rangedHolder.RangedHolder = &RoutedImpl::RangedHolderState;
            built.AddState(kPlain, plain);
            // The true argument goes with the two forms that receive an id, so that kRanged with
            // id 5 reaches RangedState as 5.
            built.AddState(kRanged, ranged, true);
            built.AddState(kHolder, holder);
            built.AddState(kRangedHolder, rangedHolder, true);
            // Chains are asked in the order they are added, first before second, and only after no
            // entry has matched the key.
            built.AddChain(&RoutedImpl::first);
            built.AddChain(&RoutedImpl::second);
            return built;
        }();
        return tables;
    }

    // Covers the table and the chains only. When this gives S_FALSE, the base class goes on to the
    // routers.
    HRESULT ExecuteHandler(vxwCommandKey key) override { return Tables().DispatchExecute(this, key); }
    HRESULT StateHandler(vxCommandState* state) override { return Tables().DispatchState(this, state); }
    STDMETHOD(QueryCommand)(vxwCommandKey key, uint32_t* out) override
    {
        const HRESULT own = Tables().QueryFlags(flags, key, out);
        // S_FALSE means the map does not hold the GUID, and only then does the base ask the
        // routers. Any other result, an error included, is returned as it stands. QueryCommandInfo
        // follows the same rule.
        return own == S_FALSE ? CvxCommand::QueryCommand(key, out) : own;
    }
    STDMETHOD(QueryCommandInfo)(vxwCommandKey key, uint32_t value, uint32_t* previous) override
    {
        const HRESULT own = Tables().ReplaceFlags(flags, key, value, previous);
        return own == S_FALSE ? CvxCommand::QueryCommandInfo(key, value, previous) : own;
    }

    void Plain() { g_Log.push_back("own.plain"); }
    void Ranged(uint32_t id) { g_Log.push_back("own.ranged " + std::to_string(id)); }
    void PlainState(vxCommandState* state) { g_Log.push_back("own.state " + Hex(state->StateFlags)); }
    void RangedState(vxCommandState* state, uint32_t id)
    {
        g_Log.push_back("own.rangedState " + std::to_string(id) + " " + Hex(state->StateFlags));
    }
    // Logs the flags as they are on entry, which shows whether the enabled bit was already set
    // before the handler ran.
    void HolderState(vxCommandStateHolder* holder) { g_Log.push_back("own.holder " + Hex(holder->State->StateFlags)); }
    void RangedHolderState(vxCommandStateHolder* holder, uint32_t id)
    {
        g_Log.push_back("own.rangedHolder " + std::to_string(id) + " " + Hex(holder->State->StateFlags));
    }

    // This member holds a reference to its target, while second is a raw pointer that holds none.
    // Whatever second points to must therefore outlive the object.
    CtqComPtr<IUnknown> first;
    IUnknown* second = nullptr;
    CvxCommandFlags flags;

private:
    static std::string Hex(uint32_t value)
    {
        // Enough for the longest result: "0x", eight digits and the terminator take 11 characters.
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", value);
        return text;
    }
};
using Routed = CTQComObject<RoutedImpl>;

// What sits in the first chain's member.
enum class First { Null, Mute, Answers };

// The cases fill this by position and leave the rest at S_FALSE, so the order of the fields
// matters: {First::Null, S_FALSE, S_FALSE, S_OK} makes the first router answer.
struct Setup {
    First first = First::Null;
    HRESULT firstAnswer = S_FALSE;
    HRESULT second = S_FALSE;  // the second chain's member always answers IvxCommand
    HRESULT router1 = S_FALSE;
    HRESULT router2 = S_FALSE;
};

// One object of the class with its chains' members and routers as the setup says.
class Rig {
public:
    explicit Rig(const Setup& setup)
        : m_First("first", setup.firstAnswer), m_Second("second", setup.second), m_Router1("r1", setup.router1),
          m_Router2("r2", setup.router2)
    {
        EXPECT_EQ(Routed::CreateInstance(&m_Object), S_OK);
        // CreateInstance returns the object without a reference. This one belongs to the rig and
        // is given back in its destructor.
        m_Object->AddRef();
        if (setup.first == First::Mute)
            m_Object->first = &m_Mute;
        else if (setup.first == First::Answers)
            m_Object->first = static_cast<IvxCommand*>(&m_First);
        m_Object->second = static_cast<IvxCommand*>(&m_Second);
        m_Object->AddCommandRouter(&m_Router1);
        m_Object->AddCommandRouter(&m_Router2);
    }
    ~Rig()
    {
        // Must come first: it ends the object while the targets it points to still exist, and only
        // then can the counts show that the references to the routers and to m_Mute were given
        // back.
        m_Object->Release();
        EXPECT_EQ(m_Router1.refs, 1u);
        EXPECT_EQ(m_Router2.refs, 1u);
        EXPECT_EQ(m_Mute.refs, 1u);
    }
    IvxCommand* Command() { return static_cast<IvxCommand2*>(m_Object); }
    Routed* Object() { return m_Object; }

private:
    Mute m_Mute;
    Target m_First, m_Second, m_Router1, m_Router2;
    Routed* m_Object = nullptr;
};

using Log = std::vector<std::string>;

class Dispatch : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        g_Log.clear();
    }
};

struct ExecuteCase {
    const char* name;
    vxwCommandKey key;
    Setup setup;
    HRESULT expected;
    Log log;
};

TEST_F(Dispatch, ExecuteAsksTheTableThenTheChainsThenTheRouters)
{
    // A failure means different things by place. In the Mute case the first chain is skipped
    // without a log entry, the second chain's E_FAIL is passed over and r1 answers, so r2 is never
    // asked. A router's E_ABORT, in contrast, ends the search and becomes the result.
    const ExecuteCase cases[] = {
        {"plain entry", {kPlain, 0}, {}, S_OK, {"own.plain"}},
        {"ranged entry, id 0", {kRanged, 0}, {}, S_OK, {"own.ranged 0"}},
        {"ranged entry, highest id", {kRanged, 0x7FFFFFFF}, {}, S_OK, {"own.ranged 2147483647"}},
        {"id 1 on a 0..0 entry is not found", {kPlain, 1}, {}, S_FALSE,
         {"second.Execute 1", "r1.Execute 1", "r2.Execute 1"}},
        {"unknown command", {kUnknown, 4}, {}, S_FALSE, {"second.Execute 4", "r1.Execute 4", "r2.Execute 4"}},
        {"a member without IvxCommand and a failing member pass on", {kUnknown, 2},
         {First::Mute, S_FALSE, E_FAIL, S_OK}, S_OK, {"second.Execute 2", "r1.Execute 2"}},
        {"the first chain answers", {kUnknown, 3}, {First::Answers, S_OK}, S_OK, {"first.Execute 3"}},
        {"a failing first chain passes on", {kUnknown, 3}, {First::Answers, E_ABORT, S_OK}, S_OK,
         {"first.Execute 3", "second.Execute 3"}},
        {"a failing router ends the search with its code", {kUnknown, 5}, {First::Null, S_FALSE, S_FALSE, E_ABORT},
         E_ABORT, {"second.Execute 5", "r1.Execute 5"}},
        {"the second router answers", {kUnknown, 6}, {First::Null, S_FALSE, S_FALSE, S_FALSE, S_OK}, S_OK,
         {"second.Execute 6", "r1.Execute 6", "r2.Execute 6"}},
    };
    for (const ExecuteCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_Log.clear();
        // Built anew for each case and destroyed at the end of the pass, so its reference checks
        // report under the name of that case.
        Rig rig(c.setup);
        EXPECT_EQ(rig.Command()->Execute(c.key), c.expected);
        EXPECT_EQ(g_Log, c.log);
    }
}

struct StateCase {
    const char* name;
    vxwCommandKey key;
    Setup setup;
    HRESULT expected;
    uint32_t flagsAfter;  // the record starts with 0x100
    Log log;
};

TEST_F(Dispatch, UpdateStateAnswersOneWhenTheObjectItselfHandledIt)
{
    // S_FALSE comes back both when the object handled the command and when nobody did, so only the
    // log tells the two apart; S_OK means that a router answered. The holder forms set bit 2
    // before the handler runs, turning 0x100 into 0x102, and the bit stays in the record. A
    // router's E_FAIL does not end the search here, unlike in Execute.
    const StateCase cases[] = {
        {"plain form", {kPlain, 0}, {}, S_FALSE, 0x100, {"own.state 0x100"}},
        {"ranged form", {kRanged, 5}, {}, S_FALSE, 0x100, {"own.rangedState 5 0x100"}},
        {"holder form sees the enabled bit", {kHolder, 0}, {}, S_FALSE, 0x102, {"own.holder 0x102"}},
        {"ranged holder form sees the enabled bit", {kRangedHolder, 9}, {}, S_FALSE, 0x102,
         {"own.rangedHolder 9 0x102"}},
        {"a chain that answers is the object's own answer", {kUnknown, 1}, {First::Null, S_FALSE, S_OK}, S_FALSE,
         0x100, {"second.UpdateState 1"}},
        {"the first router that answers 0 ends it", {kUnknown, 2}, {First::Null, S_FALSE, S_FALSE, S_OK}, S_OK,
         0x100, {"second.UpdateState 2", "r1.UpdateState 2"}},
        {"only 0 from a router ends it", {kUnknown, 3}, {First::Null, S_FALSE, S_FALSE, E_FAIL, S_FALSE}, S_FALSE,
         0x100, {"second.UpdateState 3", "r1.UpdateState 3", "r2.UpdateState 3"}},
        {"unknown command", {kUnknown, 4}, {First::Mute}, S_FALSE, 0x100,
         {"second.UpdateState 4", "r1.UpdateState 4", "r2.UpdateState 4"}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_Log.clear();
        Rig rig(c.setup);
        vxCommandState state{};
        state.Key = c.key;
        state.StateFlags = 0x100;
        EXPECT_EQ(rig.Command()->UpdateState(&state), c.expected);
        EXPECT_EQ(state.StateFlags, c.flagsAfter);
        EXPECT_EQ(g_Log, c.log);
    }
}

TEST_F(Dispatch, RoutersAddedTwiceAreAskedTwiceInTheOrderAdded)
{
    Target extra("extra");  // outlives the object that holds it
    Rig rig({});
    rig.Object()->AddCommandRouter(&extra);
    rig.Object()->AddCommandRouter(&extra);
    // One reference of its own and one for each of the two additions: nothing filters out
    // duplicates.
    EXPECT_EQ(extra.refs, 3u);
    EXPECT_EQ(rig.Command()->Execute({kUnknown, 7}), S_FALSE);
    EXPECT_EQ(g_Log, (Log{"second.Execute 7", "r1.Execute 7", "r2.Execute 7", "extra.Execute 7", "extra.Execute 7"}));
}

TEST_F(Dispatch, TheFlagsMapIsFilledOnceAndKeyedByGuidAlone)
{
    CvxwPluginManager::StaticSetServerSite(nullptr);
    const CtqComPtr<IUnknown> site = tqhost::CreateHostSite();
    CvxwPluginManager::StaticSetServerSite(site);

    // The setup lets only the second router answer S_OK, for the GUID that the map does not hold.
    Rig rig({First::Null, S_FALSE, S_FALSE, S_FALSE, S_OK});
    IvxCommand* command = rig.Command();
    EXPECT_FALSE(rig.Object()->flags.Built);
    uint32_t flags = 0, previous = 0;
    // The first query fills the map. Id 77 plays no part in the lookup, and each GUID starts with
    // the value 2.
    EXPECT_EQ(command->QueryCommand({kRanged, 77}, &flags), S_OK);
    EXPECT_EQ(flags, 2u);
    EXPECT_TRUE(rig.Object()->flags.Built);
    // kHolder and kRangedHolder have only state entries and so are not in the map.
    EXPECT_EQ(rig.Object()->flags.Map.size(), 2u);  // the two GUIDs of the execute table

    // Stores 9 and hands back the 2 it replaces. It is written under id 3 and read back under id
    // 0, while kPlain keeps its own 2.
    EXPECT_EQ(command->QueryCommandInfo({kRanged, 3}, 9, &previous), S_OK);
    EXPECT_EQ(previous, 2u);
    EXPECT_EQ(command->QueryCommand({kRanged, 0}, &flags), S_OK);
    EXPECT_EQ(flags, 9u);
    EXPECT_EQ(command->QueryCommand({kPlain, 5}, &flags), S_OK);
    EXPECT_EQ(flags, 2u);
    EXPECT_TRUE(g_Log.empty());

    // A GUID the map does not hold goes to the routers: the last one answers.
    EXPECT_EQ(command->QueryCommand({kUnknown, 0}, &flags), S_OK);
    // r1 passes on without touching flags, then r2 writes 0x20.
    EXPECT_EQ(flags, 0x20u);
    EXPECT_EQ(command->QueryCommandInfo({kUnknown, 0}, 4, &previous), S_OK);
    EXPECT_EQ(previous, 0x30u);
    EXPECT_EQ(g_Log, (Log{"r1.QueryCommand", "r2.QueryCommand", "r1.QueryCommandInfo 4", "r2.QueryCommandInfo 4"}));

    // No provider exists, so no host is told of the change.
    EXPECT_EQ(CvxProvider::GetGlobalProvider(nullptr), nullptr);
    EXPECT_TRUE(tqhost::SiteCalls().empty());
    CvxwPluginManager::StaticSetServerSite(nullptr);
}

TEST_F(Dispatch, NullRecordsAndFlagPointersFromTheHostAreRefused)
{
    Rig rig({});
    IvxCommand* command = rig.Command();
    uint32_t previous = 0;
    EXPECT_EQ(command->UpdateState(nullptr), E_POINTER);
    EXPECT_EQ(command->QueryCommand({kPlain, 0}, nullptr), E_POINTER);
    EXPECT_EQ(command->QueryCommand({kUnknown, 0}, nullptr), E_POINTER);
    EXPECT_EQ(command->QueryCommandInfo({kPlain, 0}, 1, nullptr), E_POINTER);
    EXPECT_EQ(command->QueryCommandInfo({kUnknown, 0}, 1, nullptr), E_POINTER);
    // The null pointer is refused before any router is asked, even for the unknown GUID.
    EXPECT_TRUE(g_Log.empty());
    // The refused calls stored nothing.
    EXPECT_EQ(command->QueryCommandInfo({kPlain, 0}, 1, &previous), S_OK);
    // Still the initial 2; had one of the refused calls stored its value, this would be 1.
    EXPECT_EQ(previous, 2u);
}

// A floating pop-up menu with a builder of its own.
class FloatingImpl : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public CvxFloatingPopupMenu {
public:
    TQ_BEGIN_INTERFACE_MAP(FloatingImpl)
        TQ_INTERFACE_ENTRY(IvxCommand2)
        TQ_INTERFACE_ENTRY_CHAIN(CvxFloatingPopupMenu)
    TQ_END_INTERFACE_MAP()

    HRESULT PopupMenuBuilder(uint32_t flags, IUnknown*, uint32_t* counter) override
    {
        // The logged counter shows what the builder starts with, which is 0 in the test below.
        g_Log.push_back("own.popup " + std::to_string(flags) + " " + std::to_string(*counter));
        return E_FAIL;  // ignored
    }
};
using Floating = CTQComObject<FloatingImpl>;

TEST_F(Dispatch, AFloatingPopupMenuAddsCommandRoutersAndCollectsItsItems)
{
    Floating* menu = nullptr;
    ASSERT_EQ(Floating::CreateInstance(&menu), S_OK);
    menu->AddRef();
    Mute mute;
    Target target("target", S_OK), popup("popup");
    EXPECT_EQ(menu->AddRouterObject(nullptr), S_OK);
    EXPECT_EQ(menu->AddRouterObject(&mute), S_OK);
    EXPECT_EQ(menu->AddRouterObject(static_cast<IvxCommand*>(&target)), S_OK);
    // Null and an object without IvxCommand are both accepted with S_OK but add nothing, so only
    // target is counted. The failed query on mute leaves its count at 1.
    EXPECT_EQ(menu->CommandRouters().size(), 1u);
    EXPECT_EQ(mute.refs, 1u);
    EXPECT_TRUE(IsEqualGUID(menu->IdentityGuid(), GUID_NULL));

    IvxCommand* command = nullptr;
    ASSERT_EQ(menu->QueryInterface(tq::uuidof<IvxCommand>(), reinterpret_cast<void**>(&command)), S_OK);
    EXPECT_EQ(command->Execute({kUnknown, 8}), S_OK);
    command->Release();

    IvxPopupMenu* items = nullptr;
    ASSERT_EQ(menu->QueryInterface(tq::uuidof<IvxPopupMenu>(), reinterpret_cast<void**>(&items)), S_OK);
    menu->AddPopupMenuRouter(&popup);
    // A null sink is refused before the builder runs, as the log checked below has only one
    // builder entry.
    EXPECT_EQ(items->PopupMenuAddItems(1, nullptr), E_POINTER);
    Mute sink;
    EXPECT_EQ(items->PopupMenuAddItems(1, &sink), S_OK);
    items->Release();
    // The object's own builder gets the flags unchanged and runs first. The router is still asked
    // after the builder's E_FAIL and gets bit 2 added: 1 becomes 3.
    EXPECT_EQ(g_Log, (Log{"target.Execute 8", "own.popup 1 0", "popup.Popup 3"}));
    menu->Release();
    // Releasing the menu gave back the references it held on its command and pop-up routers.
    EXPECT_EQ(target.refs, 1u);
    EXPECT_EQ(popup.refs, 1u);
}

TEST_F(Dispatch, TheStatusBarIsAnsweredByItsRoutersOnTheObjectsBehalf)
{
    // Declared before the rig and so destroyed after it, since the object keeps a reference to it
    // until the rig ends.
    Target bar("bar");
    Rig rig({});
    rig.Object()->AddStatusbarRouter(&bar);
    IvxStatusbar* status = nullptr;
    ASSERT_EQ(rig.Command()->QueryInterface(tq::uuidof<IvxStatusbar>(), reinterpret_cast<void**>(&status)), S_OK);
    EXPECT_EQ(status->StatusbarAddItems(0x10, nullptr), E_POINTER);
    Mute sink;
    // S_OK comes back although the router itself answers S_FALSE.
    EXPECT_EQ(status->StatusbarAddItems(0x10, &sink), S_OK);
    status->Release();
    // The router gets 0x10 with bit 2 added, which is 0x12 and is logged in decimal as 18.
    EXPECT_EQ(g_Log, (Log{"bar.Statusbar 18"}));
}

// A member that is a plain object with execute and state operations of its own.
struct Tearoff {
    // Answers only id 1, so the test can see both a handled and an unhandled result come back
    // through the dispatch.
    HRESULT Execute(vxwCommandKey key)
    {
        g_Log.push_back("tearoff.Execute " + std::to_string(key.ID));
        return key.ID == 1 ? S_OK : S_FALSE;
    }
    HRESULT UpdateState(vxCommandState* state)
    {
        g_Log.push_back("tearoff.UpdateState " + std::to_string(state->Key.ID));
        return S_FALSE;
    }
};
struct TearoffOwner {
    int before = 0;
    Tearoff part;
};

TEST_F(Dispatch, ATearoffChainCallsItsMemberDirectly)
{
    CvxCommandTables<TearoffOwner> tables;
    // The part has no interface to query, so the table keeps a member pointer and calls Execute
    // and UpdateState on the member of whichever owner is passed to the dispatch.
    tables.AddTearoff(&TearoffOwner::part);
    TearoffOwner owner;
    EXPECT_EQ(tables.DispatchExecute(&owner, {kUnknown, 1}), S_OK);
    EXPECT_EQ(tables.DispatchExecute(&owner, {kUnknown, 2}), S_FALSE);
    vxCommandState state{};
    state.Key = {kUnknown, 3};
    EXPECT_EQ(tables.DispatchState(&owner, &state), S_FALSE);
    EXPECT_EQ(g_Log, (Log{"tearoff.Execute 1", "tearoff.Execute 2", "tearoff.UpdateState 3"}));
}

TEST(CommandKey, EqualityCoversAllTwentyBytesAndUniqueKeysDiffer)
{
    // The twenty bytes are sixteen of GUID and four of id. The checks below change one part at a
    // time: first the id, then the GUID, where kRanged differs from kPlain only in its first
    // field.
    const CommandKey a{kPlain, 1};
    EXPECT_TRUE(a == (CommandKey{kPlain, 1}));
    EXPECT_FALSE(a == (CommandKey{kPlain, 2}));
    EXPECT_FALSE(a == (CommandKey{kRanged, 1}));
    const CommandKey unique = CommandKey::CreateUnique();
    EXPECT_EQ(unique.ID, 0u);
    EXPECT_FALSE(IsEqualGUID(unique.Guid, GUID_NULL));
    // The id of a unique key is 0, so two of them can differ only by their GUIDs.
    EXPECT_TRUE(unique != CommandKey::CreateUnique());
    EXPECT_TRUE((CommandKey{GUID_NULL, 0}).IsNull());
    // A key is null only when both parts are zero; an id of 1 is enough to make it a real key even
    // with the null GUID.
    EXPECT_FALSE((CommandKey{GUID_NULL, 1}).IsNull());
}

}  // namespace
