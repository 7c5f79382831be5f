// Command routing of the explorer glue: the router lists, the command base with its
// dispatch to the own handlers and the routers, the status-bar base, and the generic machinery a
// class with commands of its own instantiates: its static execute and state tables
// (VexCmdEntry<T>, VexStateEntry<T>), its command chains (CvxCommandChain<T, P>) and the per-object
// flags map. Return convention: 0 handled, 1 not handled (ask the next one); dispatch tests for
// exactly 1, anything else ends the search and is returned.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include <tqcom/tqcomtl.h>
#include <tqcom/tqexport.h>

#include <Hosts/Include/vxItemUI.h>

// ---------------------------------------------------------------------------------------------
// Router lists.

// An ordered list of further handlers of interface I. It holds one reference to each router and
// releases them all when it is destroyed; routers are asked in the order in which they were added
// (a router added twice is asked twice).
template <class I>
class CvxRouter {
public:
    CvxRouter() = default;
    CvxRouter(const CvxRouter&) = delete;
    CvxRouter& operator=(const CvxRouter&) = delete;
    ~CvxRouter()
    {
        for (I* router : m_Routers)
            router->Release();
    }

    // Appends router with a reference of the list's own; a null router is ignored.
    void AddRouter(I* router)
    {
        if (!router)
            return;
        router->AddRef();
        m_Routers.push_back(router);
    }
    const std::vector<I*>& Routers() const noexcept { return m_Routers; }

private:
    std::vector<I*> m_Routers;
};

// ---------------------------------------------------------------------------------------------
// The command base.

// The framework's command objects: IvxCommand2 (and IvxCommand) with the command routers. Its four
// overridable operations follow the interface's in the table: 9 the own execute handler, 10 the
// own state handler, 11 and 12 the own handlers of operations 7 and 8; all four default to
// NotHandled. A class completes it with an object root and an interface map (the root is shared
// with CvxStatusbar and the item interfaces, vxItemUISimple.h).
class VXW_INTERNAL CvxCommand : public IvxCommand2, public CvxRouter<IvxCommand> {
public:
    // 3: the own execute handler, then each router in order; 1 when none handles the command.
    STDMETHOD(Execute)(vxwCommandKey key) override;
    // 4: the own state handler (1 to the host also when it answered), then the routers up to the
    // first that returns 0; 1 when none does.
    STDMETHOD(UpdateState)(vxCommandState* state) override;
    // 5 and 6, base form: ask each router in order; the first 0 is returned, otherwise the last
    // router's result, or 1 without routers. The out values are set to 0 first. A null state
    // record, flags pointer or previous-flags pointer from the host gives 0x80004003 (3 to 6), and
    // nothing is written through it.
    STDMETHOD(QueryCommand)(vxwCommandKey key, uint32_t* flags) override;
    STDMETHOD(QueryCommandInfo)(vxwCommandKey key, uint32_t flags, uint32_t* previous) override;
    // 7 and 8 (CvxCommand::ForwardSlot7 and ForwardSlot8): the arguments unchanged to 11 and 12.
    STDMETHOD(RouteCommandRequest)(void* argument) override;
    STDMETHOD(RouteKeyState)(vxwCommandKey* key) override;

    // 9 to 12.
    virtual HRESULT ExecuteHandler(vxwCommandKey key);
    virtual HRESULT StateHandler(vxCommandState* state);
    virtual HRESULT CommandRequestHandler(void* argument);
    virtual HRESULT KeyStateHandler(vxwCommandKey* key);

    // What the own handlers answer by default: 1, not handled.
    static HRESULT NotHandled() noexcept { return S_FALSE; }

    void AddCommandRouter(IvxCommand* router) { CvxRouter<IvxCommand>::AddRouter(router); }
    const std::vector<IvxCommand*>& CommandRouters() const noexcept { return CvxRouter<IvxCommand>::Routers(); }

protected:
    CvxCommand() = default;
    ~CvxCommand() = default;
};

// ---------------------------------------------------------------------------------------------
// The status-bar base.

// IvxStatusbar with the status-bar routers. Operation 4, the own status-bar builder (flags, item
// sink, position counter), defaults to NotHandled; no class in the system overrides it.
class VXW_INTERNAL CvxStatusbar : public IvxStatusbar, public CvxRouter<IvxStatusbar> {
public:
    // 3: 0x80004003 for a null sink; otherwise the own builder with a counter of 0 (its result is
    // ignored), then every router with the flags plus VX_ADD_FOR_OTHER and the same sink; 0.
    STDMETHOD(StatusbarAddItems)(uint32_t flags, IUnknown* sink) override;
    // 4.
    virtual HRESULT StatusbarBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter);

    void AddStatusbarRouter(IvxStatusbar* router) { CvxRouter<IvxStatusbar>::AddRouter(router); }
    const std::vector<IvxStatusbar*>& StatusbarRouters() const noexcept { return CvxRouter<IvxStatusbar>::Routers(); }

protected:
    CvxStatusbar() = default;
    ~CvxStatusbar() = default;
};

// ---------------------------------------------------------------------------------------------
// The pop-up menu base.

// IvxPopupMenu with the pop-up menu routers, in the status-bar base's scheme: operation 3 (flags,
// item sink) runs the own builder, operation 4 (flags, item sink, position counter), which
// defaults to NotHandled, then every router on the object's behalf.
class VXW_INTERNAL CvxPopupMenu : public IvxPopupMenu, public CvxRouter<IvxPopupMenu> {
public:
    // 3: 0x80004003 for a null sink; otherwise the own builder with a counter of 0 (its result is
    // ignored), then every router with the flags plus VX_ADD_FOR_OTHER and the same sink; 0.
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown* sink) override;
    // 4.
    virtual HRESULT PopupMenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter);

    void AddPopupMenuRouter(IvxPopupMenu* router) { CvxRouter<IvxPopupMenu>::AddRouter(router); }
    const std::vector<IvxPopupMenu*>& PopupMenuRouters() const noexcept { return CvxRouter<IvxPopupMenu>::Routers(); }

protected:
    CvxPopupMenu() = default;
    ~CvxPopupMenu() = default;
};

// A pop-up menu that the host shows on its own (a context menu): commands go to the object's own
// handlers, then to the command routers its operation 13 adds. A class completes it with an object
// root and chains its interface map to this one.
class VXW_INTERNAL CvxFloatingPopupMenu : public CvxCommand, public CvxPopupMenu {
public:
    // 13: the object's IvxCommand joins the command routers; a null object, or one without the
    // interface, is ignored. Always S_OK.
    virtual HRESULT AddRouterObject(IUnknown* object);

    // The identity the object gives the host with a change of a command's flags.
    const GUID& IdentityGuid() const noexcept { return m_IdentityGuid; }

    TQ_BEGIN_INTERFACE_MAP(CvxFloatingPopupMenu)
        TQ_INTERFACE_ENTRY(IvxCommand2)
        TQ_INTERFACE_ENTRY(IvxCommand)
        TQ_INTERFACE_ENTRY(IvxPopupMenu)
    TQ_END_INTERFACE_MAP()

protected:
    CvxFloatingPopupMenu() = default;
    ~CvxFloatingPopupMenu() = default;

    void* m_FloatingField1 = nullptr;
    void* m_FloatingField2 = nullptr;
    // Zero unless a deriving class sets it.
    GUID m_IdentityGuid = GUID_NULL;
};

// ---------------------------------------------------------------------------------------------
// Command chains.

// The command interface of a chain's member: for an interface pointer or a framework object
// pointer, asked through its IUnknown; for an owning pointer, of the pointer it holds.
template <class Q>
inline HRESULT vxCommandOfMember(Q* member, IvxCommand** out) noexcept
{
    *out = nullptr;
    if (!member)
        return E_FAIL;
    IUnknown* unknown = tqUnknownOf(member);
    const HRESULT hr = unknown->QueryInterface(tq::uuidof<IvxCommand>(), reinterpret_cast<void**>(out));
    if (FAILED(hr) || !*out) {
        *out = nullptr;
        return E_FAIL;
    }
    return S_OK;
}
template <class Q>
inline HRESULT vxCommandOfMember(const CtqComPtr<Q>& member, IvxCommand** out) noexcept
{
    return vxCommandOfMember(member.p, out);
}

// The chain base of class T: the virtual destructor, then slot 1 execute through the chain
// (owner, command key) and slot 2 update through the chain (owner, state record).
template <class T>
class CvxCommandChainBase {
public:
    virtual ~CvxCommandChainBase() = default;
    virtual HRESULT Execute(T* owner, vxwCommandKey key) = 0;
    virtual HRESULT UpdateState(T* owner, vxCommandState* state) = 0;
};

// The chain that passes what T does not handle to the object held in one member of T (of type P:
// an interface pointer, a framework object pointer or an owning pointer). It keeps only the
// member's place within T. Both slots give 0x80004005 when the member is null or its object does
// not answer IvxCommand; otherwise the result of that object's IvxCommand slot 3 or 4.
template <class T, class P>
class CvxCommandChain : public CvxCommandChainBase<T> {
public:
    template <class B>
    explicit CvxCommandChain(P B::*member) noexcept : m_Offset(tqOffsetOfMember<T>(member))
    {
    }

    HRESULT Execute(T* owner, vxwCommandKey key) override
    {
        CtqComPtr<IvxCommand> command;
        if (FAILED(vxCommandOfMember(Member(owner), &command.p)))
            return E_FAIL;
        return command->Execute(key);
    }
    HRESULT UpdateState(T* owner, vxCommandState* state) override
    {
        CtqComPtr<IvxCommand> command;
        if (FAILED(vxCommandOfMember(Member(owner), &command.p)))
            return E_FAIL;
        return command->UpdateState(state);
    }

    DWORD_PTR Offset() const noexcept { return m_Offset; }

private:
    const P& Member(T* owner) const noexcept
    {
        return *reinterpret_cast<const P*>(reinterpret_cast<const char*>(owner) + m_Offset);
    }

    DWORD_PTR m_Offset;
};

// A chain to a member of T that is a plain object with execute and state operations of its own
// (Execute(key) and UpdateState(state), each 0 handled, 1 not handled), called directly rather
// than through IvxCommand.
template <class T, class U>
class CvxCommandTearoff : public CvxCommandChainBase<T> {
public:
    template <class B>
    explicit CvxCommandTearoff(U B::*member) noexcept : m_Offset(tqOffsetOfMember<T>(member))
    {
    }

    HRESULT Execute(T* owner, vxwCommandKey key) override { return Member(owner).Execute(key); }
    HRESULT UpdateState(T* owner, vxCommandState* state) override { return Member(owner).UpdateState(state); }

private:
    U& Member(T* owner) const noexcept { return *reinterpret_cast<U*>(reinterpret_cast<char*>(owner) + m_Offset); }

    DWORD_PTR m_Offset;
};

// ---------------------------------------------------------------------------------------------
// Static command tables.

// The key of a table entry: the command, the range of ids it covers and its initial flags (2 in
// execute entries, 0 in state entries). Ordered by the GUID's 16 bytes in memory order, then by
// the ranges: overlapping ranges count as equal, so a lookup (GUID, id, id, id) finds the entry
// whose range holds the id.
struct CvxCommandTableKey {
    GUID Guid;
    uint32_t ID;
    uint32_t FirstID;
    uint32_t LastID;
    uint32_t Flags;

    static CvxCommandTableKey Lookup(const vxwCommandKey& key) noexcept { return {key.Guid, key.ID, key.ID, key.ID, 0}; }
};
struct CvxCommandTableKeyLess {
    bool operator()(const CvxCommandTableKey& a, const CvxCommandTableKey& b) const noexcept
    {
        const int c = std::memcmp(&a.Guid, &b.Guid, sizeof(GUID));
        if (c != 0)
            return c < 0;
        return a.LastID < b.FirstID;
    }
};
struct CvxGuidBytesLess {
    bool operator()(const GUID& a, const GUID& b) const noexcept { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

#define VX_CMD_LAST_ID 0x7FFFFFFFu
#define VX_CMD_EXECUTE_FLAGS 2u

// An execute entry: exactly one of the two handlers is set; ranged entries use the ranged one.
template <class T>
struct VexCmdEntry {
    virtual ~VexCmdEntry() = default;
    void (T::*Plain)() = nullptr;
    void (T::*Ranged)(uint32_t id) = nullptr;
};

// The one-field holder the holder-form state handlers receive.
struct vxCommandStateHolder {
    vxCommandState* State;
};

// A state entry: one of the four handlers is set.
template <class T>
struct VexStateEntry {
    void (T::*Plain)(vxCommandState* state) = nullptr;
    void (T::*Ranged)(vxCommandState* state, uint32_t id) = nullptr;
    void (T::*PlainHolder)(vxCommandStateHolder* holder) = nullptr;
    void (T::*RangedHolder)(vxCommandStateHolder* holder, uint32_t id) = nullptr;
};

// The per-object flags map: command GUID to flags word, built on the first query.
struct CvxCommandFlags {
    std::map<GUID, uint32_t, CvxGuidBytesLess> Map;
    bool Built = false;
};

// The class-wide tables of T, filled once by its static initialiser: the execute table, the state
// table and the chain list (the list owns its chains). The operations are what T's own handlers
// 5, 6, 9 and 10 run.
template <class T>
class CvxCommandTables {
public:
    using ExecuteMap = std::map<CvxCommandTableKey, VexCmdEntry<T>, CvxCommandTableKeyLess>;
    using StateMap = std::map<CvxCommandTableKey, VexStateEntry<T>, CvxCommandTableKeyLess>;

    void AddExecute(const GUID& command, void (T::*handler)())
    {
        VexCmdEntry<T> entry;
        entry.Plain = handler;
        m_Execute.emplace(CvxCommandTableKey{command, 0, 0, 0, VX_CMD_EXECUTE_FLAGS}, entry);
    }
    void AddRangedExecute(const GUID& command, void (T::*handler)(uint32_t))
    {
        VexCmdEntry<T> entry;
        entry.Ranged = handler;
        m_Execute.emplace(CvxCommandTableKey{command, 0, 0, VX_CMD_LAST_ID, VX_CMD_EXECUTE_FLAGS}, entry);
    }
    void AddState(const GUID& command, const VexStateEntry<T>& entry, bool ranged = false)
    {
        m_State.emplace(CvxCommandTableKey{command, 0, 0, ranged ? VX_CMD_LAST_ID : 0u, 0}, entry);
    }
    template <class P, class B>
    void AddChain(P B::*member)
    {
        m_Chains.push_back(std::make_unique<CvxCommandChain<T, P>>(member));
    }
    template <class U, class B>
    void AddTearoff(U B::*member)
    {
        m_Chains.push_back(std::make_unique<CvxCommandTearoff<T, U>>(member));
    }
    void Clear()
    {
        m_Execute.clear();
        m_State.clear();
        m_Chains.clear();
    }

    const ExecuteMap& ExecuteTable() const noexcept { return m_Execute; }
    const StateMap& StateTable() const noexcept { return m_State; }
    const std::vector<std::unique_ptr<CvxCommandChainBase<T>>>& Chains() const noexcept { return m_Chains; }

    // Operation 9: the entry of the execute table (0 whatever its handler did), else the chains in
    // order up to the first that answers 0, else 1.
    HRESULT DispatchExecute(T* owner, const vxwCommandKey& key) const
    {
        const auto found = m_Execute.find(CvxCommandTableKey::Lookup(key));
        if (found != m_Execute.end()) {
            if (found->second.Plain)
                (owner->*found->second.Plain)();
            else if (found->second.Ranged)
                (owner->*found->second.Ranged)(key.ID);
            return S_OK;
        }
        for (const auto& chain : m_Chains)
            if (chain->Execute(owner, key) == S_OK)
                return S_OK;
        return S_FALSE;
    }

    // Operation 10: the first handler set of the state entry (the holder forms after marking the
    // record enabled) and 0, else the chains as for execute, else 1.
    HRESULT DispatchState(T* owner, vxCommandState* state) const
    {
        if (!state)
            return E_POINTER;
        const auto found = m_State.find(CvxCommandTableKey::Lookup(state->Key));
        if (found != m_State.end()) {
            const VexStateEntry<T>& entry = found->second;
            vxCommandStateHolder holder{state};
            if (entry.Plain) {
                (owner->*entry.Plain)(state);
            } else if (entry.PlainHolder) {
                state->StateFlags |= VX_STATE_ENABLED;
                (owner->*entry.PlainHolder)(&holder);
            } else if (entry.Ranged) {
                (owner->*entry.Ranged)(state, state->Key.ID);
            } else if (entry.RangedHolder) {
                state->StateFlags |= VX_STATE_ENABLED;
                (owner->*entry.RangedHolder)(&holder, state->Key.ID);
            }
            return S_OK;
        }
        for (const auto& chain : m_Chains)
            if (chain->UpdateState(owner, state) == S_OK)
                return S_OK;
        return S_FALSE;
    }

    // Operation 5, own part: 0 with the stored flags when the GUID is in the object's map (built
    // from the execute table on the first call, the first entry of a GUID winning), else 1 (the
    // caller goes on with CvxCommand::QueryCommand).
    HRESULT QueryFlags(CvxCommandFlags& flags, const vxwCommandKey& key, uint32_t* out) const
    {
        if (!out)
            return E_POINTER;
        Build(flags);
        const auto found = flags.Map.find(key.Guid);
        if (found == flags.Map.end())
            return S_FALSE;
        *out = found->second;
        return S_OK;
    }

    // Operation 6, own part: for a GUID in the map the stored flags go to previous and the new
    // ones are stored; 0. The notification of the host's server site needs an explorer
    // provider, which this system never creates, so nothing is sent. Else 1.
    HRESULT ReplaceFlags(CvxCommandFlags& flags, const vxwCommandKey& key, uint32_t newFlags, uint32_t* previous) const
    {
        if (!previous)
            return E_POINTER;
        Build(flags);
        const auto found = flags.Map.find(key.Guid);
        if (found == flags.Map.end())
            return S_FALSE;
        *previous = found->second;
        found->second = newFlags;
        return S_OK;
    }

private:
    void Build(CvxCommandFlags& flags) const
    {
        if (flags.Built)
            return;
        flags.Built = true;
        for (const auto& entry : m_Execute)
            flags.Map.emplace(entry.first.Guid, entry.first.Flags);
    }

    ExecuteMap m_Execute;
    StateMap m_State;
    std::vector<std::unique_ptr<CvxCommandChainBase<T>>> m_Chains;
};
