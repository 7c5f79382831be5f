// The explorer item glue (vxProvider): CvxItemUISimple's dispatch to its own handlers and routers,
// the item interfaces reaching builders 13 to 15, the status-bar routers, CvxCommandChain and the
// static tables, and AddMenuItem against the explorer's recording sink.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <Hosts/Include/vxExplorerUI.h>
#include <vxProvider/vxCommand.h>
#include <vxProvider/vxItemUISimple.h>

namespace {

// The five GUIDs differ in the last byte of their first field alone, 0x11 to 0x15.
constexpr GUID kHandled = tq::MakeGuid("3B0B8A11-6E52-4C4B-9C1E-1B2C3D4E5F60");
constexpr GUID kFailing = tq::MakeGuid("3B0B8A12-6E52-4C4B-9C1E-1B2C3D4E5F60");
constexpr GUID kOther = tq::MakeGuid("3B0B8A13-6E52-4C4B-9C1E-1B2C3D4E5F60");
constexpr GUID kRanged = tq::MakeGuid("3B0B8A14-6E52-4C4B-9C1E-1B2C3D4E5F60");
constexpr GUID kParent = tq::MakeGuid("3B0B8A15-6E52-4C4B-9C1E-1B2C3D4E5F60");

// The id defaults to 0, the one id that an unranged table entry matches.
vxwCommandKey Key(const GUID& guid, uint32_t id = 0)
{
    return {guid, id};
}

// Routers, items and the Owner functions all write to this one list, so its order is the order of
// calls across objects.
std::vector<std::string> g_Log;

// A router: answers what the test sets and notes each call in the log.
class Router : public IvxCommand, public IvxStatusbar {
public:
    // The answer steers the search: S_OK means handled, S_FALSE passes the command on, and an
    // error or another success code shows how a caller treats odd results.
    Router(std::string name, HRESULT answer) : m_Name(std::move(name)), m_Answer(answer) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        // Both bases derive from IUnknown, so the request for it has to be settled on one of them.
        // Taking the IvxCommand side each time keeps the identity stable.
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, tq::uuidof<IvxCommand>()))
            *out = static_cast<IvxCommand*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxStatusbar>()))
            *out = static_cast<IvxStatusbar*>(this);
        if (!*out)
            return E_NOINTERFACE;
        // Reached only with an interface to hand out, so a refused request leaves the count as it
        // was.
        AddRef();
        return S_OK;
    }
    // The count never deletes anything: routers live on the stack, and the tests read the count to
    // see who still holds a reference.
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(Execute)(vxwCommandKey key) override
    {
        g_Log.push_back(m_Name + ".Execute " + std::to_string(key.ID));
        return m_Answer;
    }
    STDMETHOD(UpdateState)(vxCommandState* state) override
    {
        g_Log.push_back(m_Name + ".UpdateState " + std::to_string(state->Key.ID));
        // Marks the caller's record, so that a test can tell whether the router received that very
        // record or a copy.
        state->StateFlags |= 0x100;
        return m_Answer;
    }
    STDMETHOD(QueryCommand)(vxwCommandKey key, uint32_t* flags) override
    {
        g_Log.push_back(m_Name + ".QueryCommand");
        // The output is written for S_OK alone, so a value of 0x20 must come from a router that
        // handled the query.
        if (m_Answer == S_OK)
            *flags = 0x20;
        return m_Answer;
    }
    STDMETHOD(QueryCommandInfo)(vxwCommandKey key, uint32_t flags, uint32_t* previous) override
    {
        g_Log.push_back(m_Name + ".QueryCommandInfo " + std::to_string(flags));
        // Differs from the 0x20 of QueryCommand, so mixed-up results would show.
        if (m_Answer == S_OK)
            *previous = 0x30;
        return m_Answer;
    }
    STDMETHOD(StatusbarAddItems)(uint32_t flags, IUnknown* sink) override
    {
        // Logs the flags as they arrive, since the status-bar call changes them on the way.
        g_Log.push_back(m_Name + ".Statusbar " + std::to_string(flags));
        return m_Answer;
    }

    // Starts at 1 for the test's own hold, so a value of 1 afterwards means that all others have
    // let go.
    ULONG refs = 1;

private:
    std::string m_Name;
    HRESULT m_Answer;
};

// An object that answers IUnknown only.
class Plain : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        // Refusing everything but IUnknown makes this the member that exists but cannot take
        // commands.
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

// The tests' item: handles kHandled itself, fails kFailing, leaves the rest to the routers.
class ItemImpl : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public CvxItemUISimple {
public:
    TQ_BEGIN_INTERFACE_MAP(ItemImpl)
        TQ_INTERFACE_ENTRY(IvxCommand2)
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
    TQ_END_INTERFACE_MAP()

    HRESULT ExecuteHandler(vxwCommandKey key) override
    {
        // Logged before the GUID is looked at, so the entry shows that the item was asked,
        // whatever it then answers.
        g_Log.push_back("item.Execute " + std::to_string(key.ID));
        if (IsEqualGUID(key.Guid, kHandled))
            return S_OK;
        // An error is an answer too: unlike NotHandled, it ends the search, and the routers are
        // not asked.
        if (IsEqualGUID(key.Guid, kFailing))
            return E_FAIL;
        // This result is what sends the command on to the routers.
        return NotHandled();
    }
    HRESULT StateHandler(vxCommandState* state) override
    {
        g_Log.push_back("item.UpdateState");
        return IsEqualGUID(state->Key.Guid, kHandled) ? S_OK : NotHandled();
    }
    HRESULT KeyStateHandler(vxwCommandKey* key) override
    {
        // The log uses the handler's number. The key is overwritten with a recognisable value, so
        // the test can see that the caller's own record was filled.
        g_Log.push_back("item.12");
        *key = Key(kOther, 8);
        return S_OK;
    }
    // Each builder answers with its own number, a positive success code, so the result shows which
    // one ran and that it came back unchanged.
    HRESULT MenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter) override { return Built("13", flags, sink, counter, 13); }
    HRESULT PopupMenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter) override
    {
        return Built("14", flags, sink, counter, 14);
    }
    HRESULT ToolbarBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter) override
    {
        return Built("15", flags, sink, counter, 15);
    }

    // A plain pointer for comparing identity; it holds no reference and must not be called through
    // later.
    IUnknown* lastSink = nullptr;

private:
    HRESULT Built(const char* slot, uint32_t flags, IUnknown* sink, uint32_t* counter, HRESULT answer)
    {
        // Logs the counter before raising it, so the entry shows the value the builder was given.
        g_Log.push_back(std::string("item.") + slot + " " + std::to_string(flags) + " " + std::to_string(*counter));
        lastSink = sink;
        // Raised on purpose: if two calls shared a counter, the second would log 1 instead of 0.
        ++*counter;
        return answer;
    }
};
using Item = CTQComObject<ItemImpl>;

// An item that overrides nothing.
class BareImpl : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public CvxItemUISimple {
public:
    // The same interfaces as the test item, with the base class's own handlers left in place to
    // show the defaults.
    TQ_BEGIN_INTERFACE_MAP(BareImpl)
        TQ_INTERFACE_ENTRY(IvxCommand2)
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
    TQ_END_INTERFACE_MAP()
};
using Bare = CTQComObject<BareImpl>;

// Creates an object and returns it held. T is already the CTQComObject wrapper, so _BaseClass
// unwraps it to name the same type again for CreateInstance.
template <class T>
CtqComPtr<T> Make()
{
    CTQComObject<typename T::_BaseClass>* p = nullptr;
    // A function that returns a value cannot use ASSERT_EQ, which needs a plain return, so a
    // failure is recorded and the function goes on.
    EXPECT_EQ(T::CreateInstance(&p), S_OK);
    CtqComPtr<T> held;
    // Assigning the raw pointer makes held take a reference of its own, which keeps the object
    // alive for the caller.
    held = static_cast<T*>(p);
    return held;
}

class ItemUI : public ::testing::Test {
protected:
    // The log is global and would otherwise still hold the entries of the test before.
    void SetUp() override { g_Log.clear(); }
};

TEST_F(ItemUI, AnswersTheExplorerInterfacesOnOneIdentity)
{
    CtqComPtr<Item> item = Make<Item>();
    for (const GUID* iid : {&tq::uuidof<IvxCommand>(), &tq::uuidof<IvxCommand2>(), &tq::uuidof<IvxStatusbar>(),
                            &tq::uuidof<IvxMenu>(), &tq::uuidof<IvxPopupMenu>(), &tq::uuidof<IvxToolbar>()}) {
        // COM interfaces all begin with the three IUnknown methods, so any answer can be received
        // and used through this pointer type.
        IUnknown* answered = nullptr;
        ASSERT_EQ(item->QueryInterface(*iid, reinterpret_cast<void**>(&answered)), S_OK);
        IUnknown* identity = nullptr;
        ASSERT_EQ(answered->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        // The item inherits IUnknown by several paths, so the cast names one, IvxCommand2, and
        // each interface must lead back to that same pointer.
        EXPECT_EQ(identity, static_cast<IUnknown*>(static_cast<IvxCommand2*>(item.p)));
        // Both queries added a reference, and both are given back before the next interface is
        // tried.
        identity->Release();
        answered->Release();
    }
}

TEST_F(ItemUI, ExecuteOffersUnhandledCommandsToTheRoutersInOrder)
{
    // Declared outside the inner block so that the routers outlive the item and their counts can
    // be read once it is gone.
    Router first("first", S_FALSE), second("second", S_OK), third("third", S_OK);
    {
        CtqComPtr<Item> item = Make<Item>();
        item->AddCommandRouter(&first);
        item->AddCommandRouter(&second);
        item->AddCommandRouter(&third);
        // One reference is the test's and the other was taken by the router list.
        EXPECT_EQ(first.refs, 2u);

        // Calls go through the interface pointer, as a host would make them.
        IvxCommand* command = item.p;
        EXPECT_EQ(command->Execute(Key(kHandled, 1)), S_OK);
        EXPECT_EQ(g_Log, (std::vector<std::string>{"item.Execute 1"}));

        g_Log.clear();
        EXPECT_EQ(command->Execute(Key(kOther, 2)), S_OK);
        // The first router passes with S_FALSE and the second handles the command, so the third
        // does not appear.
        EXPECT_EQ(g_Log, (std::vector<std::string>{"item.Execute 2", "first.Execute 2", "second.Execute 2"}));

        // Any other result of the own handler ends the search and is returned.
        g_Log.clear();
        EXPECT_EQ(command->Execute(Key(kFailing, 3)), E_FAIL);
        EXPECT_EQ(g_Log, (std::vector<std::string>{"item.Execute 3"}));
    }
    // The router list released its references with the item.
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 1u);
    EXPECT_EQ(third.refs, 1u);
}

TEST_F(ItemUI, ExecuteWithoutAnyHandlerReturnsOneAndAFailingRouterEndsTheSearch)
{
    Router none("none", S_FALSE), failing("failing", E_FAIL), later("later", S_OK);  // outlive the item
    CtqComPtr<Item> item = Make<Item>();
    // With no router added, a command the item does not handle comes back as S_FALSE.
    EXPECT_EQ(item->Execute(Key(kOther)), S_FALSE);

    item->AddCommandRouter(&none);
    // The list does not merge duplicates, so this router shows up twice in the log below.
    item->AddCommandRouter(&none);  // asked twice
    item->AddCommandRouter(&failing);
    item->AddCommandRouter(&later);
    // The call without routers has already logged an entry, which would upset the comparison.
    g_Log.clear();
    EXPECT_EQ(item->Execute(Key(kOther, 4)), E_FAIL);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"item.Execute 4", "none.Execute 4", "none.Execute 4", "failing.Execute 4"}));
}

TEST_F(ItemUI, UpdateStateAsksTheRoutersUpToTheFirstThatHandles)
{
    // A failing router stands before the one that handles the request, because here, unlike in
    // Execute, an error does not stop the search. The routers are declared before the item, so
    // they are destroyed after it has released them.
    Router first("first", S_FALSE), failing("failing", E_FAIL), second("second", S_OK), third("third", S_OK);
    CtqComPtr<Item> item = Make<Item>();
    item->AddCommandRouter(&first);
    item->AddCommandRouter(&failing);
    item->AddCommandRouter(&second);
    item->AddCommandRouter(&third);

    vxCommandState state{};
    state.Key = Key(kOther, 5);
    EXPECT_EQ(item->UpdateState(&state), S_OK);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"item.UpdateState", "first.UpdateState 5", "failing.UpdateState 5",
                                               "second.UpdateState 5"}));

    // Answered by the object itself: 1 to the host, and no router is asked.
    g_Log.clear();
    state.Key = Key(kHandled);
    // The own handler's S_OK turns into S_FALSE on the way out, while a router's S_OK above was
    // returned as it is.
    EXPECT_EQ(item->UpdateState(&state), S_FALSE);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"item.UpdateState"}));

    CtqComPtr<Bare> bare = Make<Bare>();
    // No handler and no router gives S_FALSE as well, so the result alone does not tell this from
    // a state the item answered itself.
    EXPECT_EQ(bare->UpdateState(&state), S_FALSE);
}

TEST_F(ItemUI, QueryCommandAndQueryCommandInfoAskTheRoutersInOrder)
{
    Router first("first", S_FALSE), second("second", S_OK), third("third", S_OK);
    Router failing("failing", E_FAIL), last("last", 0x40213);
    CtqComPtr<Bare> bare = Make<Bare>();
    // Both start at 7, so the zeros expected below must have been written by the calls, even
    // though nothing answered.
    uint32_t flags = 7, previous = 7;
    EXPECT_EQ(bare->QueryCommand(Key(kOther), &flags), S_FALSE);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(bare->QueryCommandInfo(Key(kOther), 3, &previous), S_FALSE);
    EXPECT_EQ(previous, 0u);

    // S_FALSE from the first passes the query on and S_OK from the second ends it, so the third
    // stays out of the log for both queries.
    bare->AddCommandRouter(&first);
    bare->AddCommandRouter(&second);
    bare->AddCommandRouter(&third);
    EXPECT_EQ(bare->QueryCommand(Key(kOther), &flags), S_OK);
    EXPECT_EQ(flags, 0x20u);
    EXPECT_EQ(bare->QueryCommandInfo(Key(kOther), 3, &previous), S_OK);
    EXPECT_EQ(previous, 0x30u);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"first.QueryCommand", "second.QueryCommand", "first.QueryCommandInfo 3",
                                               "second.QueryCommandInfo 3"}));

    // Without a router that answers 0, the last router's result.
    CtqComPtr<Bare> other = Make<Bare>();
    other->AddCommandRouter(&failing);
    other->AddCommandRouter(&last);
    // The error comes first and 0x40213, a success code other than S_OK, comes last. Getting the
    // latter shows that the earlier error is neither returned nor allowed to end the search.
    EXPECT_EQ(other->QueryCommand(Key(kOther), &flags), 0x40213);
}

TEST_F(ItemUI, Operations7And8ReachTheOwnHandlers11And12)
{
    CtqComPtr<Item> item = Make<Item>();
    vxwCommandKey key{};
    // The handler's key, kOther with id 8, must arrive in the caller's record, which starts
    // zeroed.
    EXPECT_EQ(item->RouteKeyState(&key), S_OK);
    EXPECT_TRUE(IsEqualGUID(key.Guid, kOther));
    EXPECT_EQ(key.ID, 8u);
    EXPECT_EQ(item->RouteCommandRequest(nullptr), S_FALSE);  // 11 defaults to NotHandled
    // The default handler behind RouteCommandRequest logs nothing, so the single entry belongs to
    // the key state call.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"item.12"}));
}

TEST_F(ItemUI, MenuPopupAndToolbarSlot3ReachBuilders13To15WithANewCounter)
{
    CtqComPtr<Item> item = Make<Item>();
    Plain sink;
    // Three interfaces of one object, each with its own method table. IUnknown takes slots 0 to 2,
    // so the adding method of each is slot 3.
    IvxMenu* menu = item.p;
    IvxPopupMenu* popup = item.p;
    IvxToolbar* toolbar = item.p;
    // The result is the builder's own number, 13, and the flags reach it unchanged as 8 in the
    // log.
    EXPECT_EQ(menu->MenuAddItems(0x8, &sink), 13);
    EXPECT_EQ(item->lastSink, &sink);
    EXPECT_EQ(popup->PopupMenuAddItems(0x2, &sink), 14);
    EXPECT_EQ(toolbar->ToolbarAddItems(0, &sink), 15);
    // A null sink is passed on to the menu builder, whereas StatusbarAddItems refuses one.
    EXPECT_EQ(menu->MenuAddItems(1, nullptr), 13);
    // The counter reads 0 in all four entries although the builder raises it each time, so no
    // count carries over from call to call.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"item.13 8 0", "item.14 2 0", "item.15 0 0", "item.13 1 0"}));

    CtqComPtr<Bare> bare = Make<Bare>();
    // Builders that are not overridden answer S_FALSE through each of the three interfaces.
    EXPECT_EQ(bare->MenuAddItems(0, &sink), S_FALSE);
    EXPECT_EQ(bare->PopupMenuAddItems(0, &sink), S_FALSE);
    EXPECT_EQ(bare->ToolbarAddItems(0, &sink), S_FALSE);
}

TEST_F(ItemUI, StatusbarAsksItsRoutersOnOthersBehalf)
{
    Router first("first", S_OK), second("second", E_FAIL);
    CtqComPtr<Bare> bare = Make<Bare>();
    bare->AddStatusbarRouter(&first);
    bare->AddStatusbarRouter(&second);
    Plain sink;
    // The null sink is turned away before any router is asked; the log below holds the entries of
    // the second call alone.
    EXPECT_EQ(bare->StatusbarAddItems(0x1, nullptr), E_POINTER);
    // Both routers are asked even though the first answers S_OK, and the error from the second
    // does not change the result.
    EXPECT_EQ(bare->StatusbarAddItems(0x1, &sink), S_OK);
    // Flags of 0x1 reach the routers as 3, because 0x2 is added to mark the request as made for
    // another.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"first.Statusbar 3", "second.Statusbar 3"}));
    // The status-bar routers are not command routers.
    EXPECT_EQ(bare->Execute(Key(kOther)), S_FALSE);
}

// ---------------------------------------------------------------------------------------------
// Command chains and tables.

struct Owner {
    // Pushes target away from offset 0, so that the Offset check cannot pass by accident with a
    // value that was never set.
    int before = 0;
    IUnknown* target = nullptr;
    CtqComPtr<IvxCommand> held;

    void Plain0() { g_Log.push_back("owner.plain"); }
    void RangedN(uint32_t id) { g_Log.push_back("owner.ranged " + std::to_string(id)); }
    void State(vxCommandState* state) { g_Log.push_back("owner.state"); }
    // Logs the flags as they stand on entry, which shows what the dispatch put into the record
    // beforehand.
    void HolderState(vxCommandStateHolder* holder) { g_Log.push_back("owner.holder " + std::to_string(holder->State->StateFlags)); }
};

TEST_F(ItemUI, CommandChainForwardsToTheMembersCommandInterface)
{
    // The chain stores which member to use, not an owner; the owner is passed with each call.
    CvxCommandChain<Owner, IUnknown*> chain(&Owner::target);
    EXPECT_EQ(chain.Offset(), offsetof(Owner, target));
    Owner owner;
    vxCommandState state{};
    state.Key = Key(kOther, 6);

    // A null member.
    EXPECT_EQ(chain.Execute(&owner, Key(kOther, 6)), static_cast<HRESULT>(0x80004005));
    // 0x80004005 is E_FAIL. The literal is unsigned and HRESULT is signed, hence the cast.
    EXPECT_EQ(chain.UpdateState(&owner, &state), static_cast<HRESULT>(0x80004005));

    // A member without the command interface.
    Plain plain;
    owner.target = &plain;
    EXPECT_EQ(chain.Execute(&owner, Key(kOther, 6)), static_cast<HRESULT>(0x80004005));
    EXPECT_EQ(chain.UpdateState(&owner, &state), static_cast<HRESULT>(0x80004005));
    // The interface query was refused, so no reference may be left behind.
    EXPECT_EQ(plain.refs, 1u);
    EXPECT_TRUE(g_Log.empty());

    // A member that answers it: slot 3 with the key, slot 4 with the same record; the interface
    // is released afterwards.
    Router target("target", 0x40213);
    // Router reaches IUnknown by two paths, so the conversion has to go through IvxCommand to be
    // unambiguous.
    owner.target = static_cast<IvxCommand*>(&target);
    EXPECT_EQ(chain.Execute(&owner, Key(kOther, 6)), 0x40213);
    EXPECT_EQ(chain.UpdateState(&owner, &state), 0x40213);
    // The router's mark is in the test's own record, so the chain passed that record on and not a
    // copy.
    EXPECT_EQ(state.StateFlags, 0x100u);
    EXPECT_EQ(target.refs, 1u);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"target.Execute 6", "target.UpdateState 6"}));

    // An owning-pointer member.
    CvxCommandChain<Owner, CtqComPtr<IvxCommand>> held(&Owner::held);
    EXPECT_EQ(held.Execute(&owner, Key(kOther)), static_cast<HRESULT>(0x80004005));
    owner.held = static_cast<IvxCommand*>(&target);
    EXPECT_EQ(held.Execute(&owner, Key(kOther, 9)), 0x40213);
    // The target was declared after the owner and is destroyed before it, so the reference must be
    // dropped here; otherwise the owner would release an object that no longer exists.
    owner.held = nullptr;
    EXPECT_EQ(target.refs, 1u);
}

TEST_F(ItemUI, TablesFindRangesThenWalkTheChainsPastNullMembers)
{
    CvxCommandTables<Owner> tables;
    tables.AddExecute(kHandled, &Owner::Plain0);
    // A ranged entry matches ids from 0 to 0x7FFFFFFF and hands the id to the function, while the
    // plain entry above matches id 0 alone and passes none.
    tables.AddRangedExecute(kRanged, &Owner::RangedN);
    // One entry uses the handler that takes the state record, the other the one that takes its
    // holder, so both call forms are covered.
    VexStateEntry<Owner> plainState, holderState;
    plainState.Plain = &Owner::State;
    holderState.PlainHolder = &Owner::HolderState;
    tables.AddState(kHandled, plainState);
    // The last argument makes the entry ranged; without it the lookup with id 3 below would not
    // match.
    tables.AddState(kRanged, holderState, true);
    // Chains are walked in the order they are added: target first, then held.
    tables.AddChain(&Owner::target);
    tables.AddChain(&Owner::held);

    Owner owner;
    EXPECT_EQ(tables.DispatchExecute(&owner, Key(kHandled)), S_OK);
    EXPECT_EQ(tables.DispatchExecute(&owner, Key(kRanged, 0)), S_OK);
    // Ids 0 and 0x7FFFFFFF are the two ends of the range, and both belong to it.
    EXPECT_EQ(tables.DispatchExecute(&owner, Key(kRanged, 0x7FFFFFFF)), S_OK);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"owner.plain", "owner.ranged 0", "owner.ranged 2147483647"}));

    // An id outside a 0..0 entry is not found; the first chain's member is null, the second's
    // answers.
    g_Log.clear();
    // Both members are still null here. A chain called alone answers E_FAIL for that, but the
    // tables pass over it and report S_FALSE.
    EXPECT_EQ(tables.DispatchExecute(&owner, Key(kHandled, 1)), S_FALSE);
    Router target("target", S_OK);
    owner.held = static_cast<IvxCommand*>(&target);
    EXPECT_EQ(tables.DispatchExecute(&owner, Key(kHandled, 1)), S_OK);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"target.Execute 1"}));

    g_Log.clear();
    vxCommandState state{};
    state.Key = Key(kRanged, 3);
    // The record starts zeroed, yet the handler logs 2: the dispatch has set that flag before
    // calling it.
    EXPECT_EQ(tables.DispatchState(&owner, &state), S_OK);
    // No state entry holds kOther, so this one goes to the chains and reaches the router behind
    // held.
    state.Key = Key(kOther, 4);
    EXPECT_EQ(tables.DispatchState(&owner, &state), S_OK);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"owner.holder 2", "target.UpdateState 4"}));
    // Clears the last member that could answer, and also drops the reference before the router,
    // declared after the owner, is destroyed.
    owner.held = nullptr;
    EXPECT_EQ(tables.DispatchState(&owner, &state), S_FALSE);

    // The flags map: 2 for a GUID of the execute table whatever the id, replaced by
    // ReplaceFlags; a GUID it does not hold is left to the routers.
    CvxCommandFlags flags;
    uint32_t value = 0, previous = 0;
    EXPECT_EQ(tables.QueryFlags(flags, Key(kRanged, 77), &value), S_OK);
    EXPECT_EQ(value, 2u);
    // Replaced under id 0 and read back under id 5 below: the map goes by the GUID, and the id
    // plays no part.
    EXPECT_EQ(tables.ReplaceFlags(flags, Key(kRanged), 9, &previous), S_OK);
    EXPECT_EQ(previous, 2u);
    EXPECT_EQ(tables.QueryFlags(flags, Key(kRanged, 5), &value), S_OK);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(tables.QueryFlags(flags, Key(kOther), &value), S_FALSE);
}

// ---------------------------------------------------------------------------------------------
// Pending menu items.

// The host's item sink: the explorer's recording sink, answering the menu or the toolbar insertion
// point, with a default parent of its own and an AddItem that fails (the writer ignores it).
class Sink : public tqexplorer::RecordingSink {
public:
    // The scope decides which insertion point the sink offers, so one class serves for menu and
    // toolbar tests.
    explicit Sink(bool toolbar = false)
        : tqexplorer::RecordingSink(toolbar ? tqexplorer::kToolbarScope : tqexplorer::kMenuScope)
    {
        // A default parent that differs from the null key, so a test can see it being replaced and
        // put back.
        Get()->SetDefaultParent(Key(kParent, 3));
        Get()->SetAddResult(E_FAIL);
    }
};

TEST_F(ItemUI, AddMenuItemConvertsThePendingRecordAndClearsIt)
{
    Sink sink;
    MenuItemDesc item(Key(kHandled, 2), VX_NO_RESOURCE, VX_ITEM_COMMAND, VX_NO_RESOURCE, {}, 3);
    item.Text = u"Run";
    item.HelpText = u"Runs the step";
    MenuItemDesc* pending = &item;
    uint32_t counter = 4;
    // The pointer is passed by address, so that the call can clear it and mark the item as handed
    // over.
    AddMenuItem(0, &pending, sink.Unknown(), &counter, nullptr);
    EXPECT_EQ(pending, nullptr);
    EXPECT_EQ(counter, 5u);
    ASSERT_EQ(sink->Items().size(), 1u);
    // Copied for its plain fields. The texts behind its pointers are freed once the call is over,
    // so they are compared through the strings the sink kept.
    const vxwMenuEntryRecord got = sink->Items()[0].record;
    // The base 0x4C with key, text and help gives 0xCF.
    EXPECT_EQ(got.FieldMask, 0x4Cu | 0x1u | 0x2u | 0x80u);
    EXPECT_TRUE(IsEqualGUID(got.Key.Guid, kHandled));
    EXPECT_EQ(got.Key.ID, 2u);
    EXPECT_EQ(got.Style, 2u);
    EXPECT_EQ(got.Kind, VX_ITEM_COMMAND);
    // The counter was 4 and the item's own position is 3.
    EXPECT_EQ(got.Position, 7u);
    EXPECT_EQ(got.PlacementKind, 0u);
    EXPECT_EQ(sink->Items()[0].text, "Run");
    EXPECT_EQ(sink->Items()[0].help, "Runs the step");
    // The call may take references to the sink while it works, but must have returned them all by
    // now.
    EXPECT_EQ(sink->References(), 1u);

    // Nothing pending: nothing added.
    AddMenuItem(0, &pending, sink.Unknown(), &counter, nullptr);
    EXPECT_EQ(sink->Items().size(), 1u);

    // Under a parent: the record's position, the counter untouched; a placement.
    MenuItemDesc child(Key(kOther), VX_NO_RESOURCE, VX_ITEM_COMMAND, VX_NO_RESOURCE, Key(kParent), 3,
                       VX_NO_RESOURCE, 3, -2);
    // The same pointer variable is used again; the call before left it null.
    pending = &child;
    AddMenuItem(0, &pending, sink.Unknown(), &counter, nullptr);
    ASSERT_EQ(sink->Items().size(), 2u);
    // The base 0x4C with key, parent and placement gives 0x16D. There is no text, so 0x2 is
    // absent.
    EXPECT_EQ(sink->Items()[1].record.FieldMask, 0x4Cu | 0x1u | 0x20u | 0x100u);
    // The item's own 3, not the 8 that adding the counter of 5 would give.
    EXPECT_EQ(sink->Items()[1].record.Position, 3u);
    EXPECT_EQ(sink->Items()[1].record.PlacementKind, 3u);
    EXPECT_EQ(sink->Items()[1].record.Weight, -2);
    EXPECT_TRUE(IsEqualGUID(sink->Items()[1].record.Parent.Guid, kParent));
    EXPECT_EQ(counter, 5u);

    // A separator.
    MenuItemDesc separator({}, VX_NO_RESOURCE, VX_ITEM_SEPARATOR);
    pending = &separator;
    AddMenuItem(0, &pending, sink.Unknown(), &counter, nullptr);
    ASSERT_EQ(sink->Items().size(), 3u);
    // A separator has an empty key, so not even the key bit 0x1 is added to the base.
    EXPECT_EQ(sink->Items()[2].record.FieldMask, 0x4Cu);
    EXPECT_EQ(sink->Items()[2].record.Style, 0u);
    EXPECT_EQ(sink->Items()[2].record.Kind, VX_ITEM_SEPARATOR);
    // The counter is still 5, because the item under a parent did not use up a number, and the
    // separator's own position is 0.
    EXPECT_EQ(sink->Items()[2].record.Position, 5u);
}

TEST_F(ItemUI, AddMenuItemTwiceInARowHandsThePendingItemOverOnce)
{
    // Both texts are allocated for the description and freed after the call: a second call with
    // the pointer it cleared must neither add again nor free them again (ASan and LSan watch).
    Sink sink;
    MenuItemDesc item(Key(kHandled, 4), VX_NO_RESOURCE, VX_ITEM_COMMAND, VX_NO_RESOURCE, {}, 1);
    item.Text = u"Once";
    item.HelpText = u"Only once";
    MenuItemDesc* pending = &item;
    uint32_t counter = 0;
    AddMenuItem(0, &pending, sink.Unknown(), &counter, nullptr);
    // The first call cleared the pointer, so this one finds nothing pending and returns without
    // touching sink or counter.
    AddMenuItem(0, &pending, sink.Unknown(), &counter, nullptr);
    EXPECT_EQ(pending, nullptr);
    // One item was added, so the counter moved once: 0 to 1.
    EXPECT_EQ(counter, 1u);
    ASSERT_EQ(sink->Count(), 1u);
    EXPECT_EQ(sink->Items()[0].text, "Once");
    EXPECT_EQ(sink->Items()[0].help, "Only once");
    EXPECT_EQ(sink->Items()[0].scope, tqexplorer::kMenuScope);
    EXPECT_EQ(sink->References(), 1u);
}

TEST_F(ItemUI, AddMenuItemLeavesOutItemsNotForOthersAndReachesAToolbarSink)
{
    Sink sink;
    MenuItemDesc item(Key(kHandled));
    item.Flags = VX_ITEM_NOT_FOR_OTHER;
    MenuItemDesc* pending = &item;
    uint32_t counter = 0;
    AddMenuItem(VX_ADD_FOR_OTHER, &pending, sink.Unknown(), &counter, nullptr);
    // Cleared even though the item was left out, so a skipped item does not stay pending for the
    // next call. The counter does not move, which leaves no gap in the numbering.
    EXPECT_EQ(pending, nullptr);
    EXPECT_TRUE(sink->Items().empty());
    EXPECT_EQ(counter, 0u);
    // The call cleared the pointer and not the item, so the same item can be pointed at again.
    // Without the flag for others it is now added.
    pending = &item;
    AddMenuItem(0, &pending, sink.Unknown(), &counter, nullptr);
    EXPECT_EQ(sink->Items().size(), 1u);

    Sink toolbar(true);
    pending = &item;
    // The same call as for a menu: no argument says which kind of sink this is, so the call has to
    // find the toolbar insertion point itself.
    AddMenuItem(0, &pending, toolbar.Unknown(), &counter, nullptr);
    EXPECT_EQ(toolbar->Items().size(), 1u);
    EXPECT_EQ(pending, nullptr);
}

TEST_F(ItemUI, InsertionPointSetsTheNullKeyAndPutsThePreviousBack)
{
    Sink menu;
    {
        // The block matters: leaving it destroys the point, and that is what puts the previous
        // parent back.
        CvxInsertionPoint point(menu.Unknown(), false);
        ASSERT_TRUE(point.Available());
        // An empty key is the null GUID with id 0, which replaces the sink's default parent.
        point.Enter({});
        EXPECT_TRUE(IsEqualGUID(menu->Current().Guid, GUID_NULL));
    }
    EXPECT_TRUE(IsEqualGUID(menu->Current().Guid, kParent));
    EXPECT_EQ(menu->Current().ID, 3u);
    // The sink has recorded two changes of parent, the null key on entry and kParent on leaving.
    EXPECT_EQ(menu->Parents().size(), 2u);

    // A menu sink has no toolbar insertion point.
    CvxInsertionPoint none(menu.Unknown(), true);
    EXPECT_FALSE(none.Available());
    // Entering without an insertion point does nothing: the sink still counts two changes of
    // parent.
    none.Enter({});
    EXPECT_EQ(menu->Parents().size(), 2u);
    // Checked while the unavailable point still exists, so it holds no reference to the sink, and
    // the first point has returned its own.
    EXPECT_EQ(menu->References(), 1u);
}

}  // namespace
