// Undo and redo: one undoable change (CtqAction), an ordered stack of them with a current
// position and a depth limit (CtqActionStack), an action made of child actions
// (CtqAggregateAction), and actions that call back a member function of their owner with an info
// record (the CtqGenericAction family).
#pragma once

#include <list>
#include <vector>

#include <windows.h>
#include <tqcom/tqexport.h>
#include <tqcom/tqlock.h>

class VXW_INTERNAL CtqAction {
public:
    explicit CtqAction(const tq::wstring& description = tq::wstring());
    virtual ~CtqAction();
    CtqAction(const CtqAction&) = delete;
    CtqAction& operator=(const CtqAction&) = delete;

    // Performs the change (redo true) or reverts it (redo false).
    virtual void Do(bool redo) = 0;

    // Performs or reverts through Do when the flag differs from the stored one, then stores it.
    void SetDone(bool done);
    // Stores the flag without acting, for a change the caller has already made.
    void SetDoneFlag(bool done) { m_Done = done; }
    bool IsDone() const { return m_Done; }
    const tq::wstring& GetDescription() const { return m_Description; }

protected:
    tq::wstring m_Description;
    bool m_Done = false;
};

// The actions before the position are done; the action at it and those after it form the redo
// part. The stack owns its actions. Removed actions are deleted only after the stack's lock is left,
// and an action's Do runs without the lock in AddAction, Undo and Redo, so that it may use the stack.
class VXW_INTERNAL CtqActionStack {
public:
    CtqActionStack();
    virtual ~CtqActionStack();
    CtqActionStack(const CtqActionStack&) = delete;
    CtqActionStack& operator=(const CtqActionStack&) = delete;

    // Discards the redo part, appends the action and performs it unless it is already done, then
    // trims the stack to its depth limit.
    virtual void AddAction(CtqAction* action);
    virtual void PerformAction(CtqAction* action, bool redo);

    // Each does nothing when there is nothing to undo or redo.
    void Undo();
    void Redo();
    void UndoAll();
    void RedoAll();

    bool CanUndo() const;
    bool CanRedo() const;
    bool IsEmpty() const;
    tq::wstring GetUndoName() const;
    tq::wstring GetRedoName() const;

    void Clear();
    void DiscardRedo();
    // 0: no limit.
    void SetMaxDepth(uint32_t depth);
    uint32_t GetMaxDepth() const;
    void TrimToDepth();

    // Whether the action is the last one with nothing to redo (also anywhere inside a last action
    // that is an aggregate).
    bool IsLastAction(const CtqAction* action) const;
    // Whether the action is on the stack, at any depth of nested aggregates.
    bool ContainsAction(const CtqAction* action) const;

    // Both discard the redo part, then move the actions after the given one (After) or from it
    // (From) to the end of the target's list, in order; without a target they are deleted. False
    // when the action is not on the stack.
    bool MoveActionsAfter(const CtqAction* action, CtqActionStack* target);
    bool MoveActionsFrom(const CtqAction* action, CtqActionStack* target);

    // The inner step of AddAction: discards the redo part and appends the action as the one to redo.
    void Append(CtqAction* action);

    size_t GetCount() const;

protected:
    typedef std::list<CtqAction*> List;
    typedef std::vector<CtqAction*> Doomed;

    void Enter() const { m_Lock.Lock(); }
    void Leave() const { m_Lock.Unlock(); }
    // Lock held: the redo part leaves the list (to be deleted by the caller once the lock is left).
    void DetachRedo(Doomed& doomed);
    void DetachOverDepth(Doomed& doomed);
    void AppendLocked(CtqAction* action, Doomed& doomed);
    bool MoveActions(const CtqAction* action, CtqActionStack* target, bool includeAction);
    static void DeleteAll(Doomed& doomed);

    List m_Actions;
    List::iterator m_Position;
    uint32_t m_MaxDepth = 0;
    mutable Bramble::CtqCS m_Lock;
};

// Its children are performed in order and reverted in reverse order. While the aggregate is not
// done, a child is only appended, so that performing the aggregate later performs every child not
// yet done; once it is done, adding a child performs it as any stack does.
class VXW_INTERNAL CtqAggregateAction : public CtqAction, public CtqActionStack {
public:
    explicit CtqAggregateAction(const tq::wstring& description = tq::wstring());

    void Do(bool redo) override;
    void AddAction(CtqAction* child) override;
};

// Calls the owner's member with the doing info when performed and the undoing info when reverted.
// The owner is not referenced: it outlives its actions.
template <class T, class Info>
class CtqGenericAction : public CtqAction {
public:
    typedef void (T::*Member)(Info&);

    CtqGenericAction(const tq::wstring& description, const Info& doInfo, const Info& undoInfo, T* owner, Member member)
        : CtqAction(description), m_DoInfo(doInfo), m_UndoInfo(undoInfo), m_Owner(owner), m_Member(member)
    {
    }

    void Do(bool redo) override { (m_Owner->*m_Member)(redo ? m_DoInfo : m_UndoInfo); }

protected:
    Info m_DoInfo;
    Info m_UndoInfo;
    T* m_Owner;
    Member m_Member;
};

// The same, owning its two records (deleted with the action).
template <class T, class Info>
class CtqGenericActionPtr : public CtqAction {
public:
    typedef void (T::*Member)(Info&);

    CtqGenericActionPtr(const tq::wstring& description, Info* doInfo, Info* undoInfo, T* owner, Member member)
        : CtqAction(description), m_DoInfo(doInfo), m_UndoInfo(undoInfo), m_Owner(owner), m_Member(member)
    {
    }
    ~CtqGenericActionPtr() override
    {
        delete m_DoInfo;
        delete m_UndoInfo;
    }

    void Do(bool redo) override
    {
        if (Info* info = redo ? m_DoInfo : m_UndoInfo)
            (m_Owner->*m_Member)(*info);
    }

protected:
    Info* m_DoInfo;
    Info* m_UndoInfo;
    T* m_Owner;
    Member m_Member;
};

// One info record handed to the member in both directions; the record carries its own direction,
// which the member reads (and flips) on every call.
template <class T, class Info>
class CtqGenericActionSingleData : public CtqAction {
public:
    typedef void (T::*Member)(Info&);

    CtqGenericActionSingleData(const tq::wstring& description, const Info& info, T* owner, Member member)
        : CtqAction(description), m_Info(info), m_Owner(owner), m_Member(member)
    {
    }

    void Do(bool) override { (m_Owner->*m_Member)(m_Info); }

protected:
    Info m_Info;
    T* m_Owner;
    Member m_Member;
};

// The same, owning its record.
template <class T, class Info>
class CtqGenericActionSingleDataPtr : public CtqAction {
public:
    typedef void (T::*Member)(Info&);

    CtqGenericActionSingleDataPtr(const tq::wstring& description, Info* info, T* owner, Member member)
        : CtqAction(description), m_Info(info), m_Owner(owner), m_Member(member)
    {
    }
    ~CtqGenericActionSingleDataPtr() override { delete m_Info; }

    void Do(bool) override
    {
        if (m_Info)
            (m_Owner->*m_Member)(*m_Info);
    }

protected:
    Info* m_Info;
    T* m_Owner;
    Member m_Member;
};
