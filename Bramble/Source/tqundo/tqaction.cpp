/*
 * Keeps undoable actions in a list divided by a position: Undo takes the action before it, Redo
 * the one at it. The stack owns its actions. Those to be dropped are collected under the lock and
 * deleted after it is left, so their destructors run unlocked. An aggregate is both an action and
 * a stack, which lets a group of actions be undone as one and nested.
 */
#include <tqundo/tqaction.h>

#include <iterator>

CtqAction::CtqAction(const tq::wstring& description) : m_Description(description) {}

CtqAction::~CtqAction() = default;

// Makes repeated requests harmless: Do runs only when the state changes. m_Done is set after Do,
// so it still holds the old state while Do runs, or if Do throws.
void CtqAction::SetDone(bool done)
{
    if (done == m_Done)
        return;
    Do(done);
    m_Done = done;
}

CtqActionStack::CtqActionStack() : m_Position(m_Actions.end()) {}

CtqActionStack::~CtqActionStack()
{
    for (CtqAction* action : m_Actions)
        delete action;
    m_Actions.clear();
}

void CtqActionStack::DeleteAll(Doomed& doomed)
{
    for (CtqAction* action : doomed)
        delete action;
    doomed.clear();
}

// erase returns the following element, so the loop ends with the position at the end of the list
// and nothing left to redo.
void CtqActionStack::DetachRedo(Doomed& doomed)
{
    while (m_Position != m_Actions.end()) {
        doomed.push_back(*m_Position);
        m_Position = m_Actions.erase(m_Position);
    }
}

// Drops the oldest actions first; a depth of 0 means no limit. With A, B, C and depth 2, A goes: a
// position at C stays there, and one at A moves to B.
void CtqActionStack::DetachOverDepth(Doomed& doomed)
{
    if (m_MaxDepth == 0)
        return;
    while (m_Actions.size() > m_MaxDepth) {
        // The position never stays on a removed action: when the oldest action is the one to redo,
        // the next one becomes it.
        if (m_Position == m_Actions.begin())
            ++m_Position;
        doomed.push_back(m_Actions.front());
        m_Actions.pop_front();
    }
}

// A new action makes the undone ones unreachable, so they are detached first. The position is left
// on the new action, which therefore counts as still to be redone.
void CtqActionStack::AppendLocked(CtqAction* action, Doomed& doomed)
{
    DetachRedo(doomed);
    m_Actions.push_back(action);
    m_Position = std::prev(m_Actions.end());
}

void CtqActionStack::Append(CtqAction* action)
{
    Doomed doomed;
    Enter();
    AppendLocked(action, doomed);
    Leave();
    DeleteAll(doomed);
}

// Differs from Append in that the position moves past the action and the action is carried out at
// once. Trimming waits until afterwards, so no older action is deleted before the new one has run.
void CtqActionStack::AddAction(CtqAction* action)
{
    Doomed doomed;
    Enter();
    AppendLocked(action, doomed);
    CtqAction* added = *m_Position;
    ++m_Position;
    Leave();
    DeleteAll(doomed);
    // Outside the lock, so that the action's Do may use the stack; a done action is not redone.
    PerformAction(added, true);
    TrimToDepth();
}

void CtqActionStack::PerformAction(CtqAction* action, bool redo)
{
    action->SetDone(redo);
}

void CtqActionStack::Undo()
{
    Enter();
    if (m_Position == m_Actions.begin()) {
        Leave();
        return;
    }
    // The position moves before the action runs, so a call into the stack from within Do already
    // sees it as undone.
    --m_Position;
    CtqAction* action = *m_Position;
    Leave();
    PerformAction(action, false);
}

void CtqActionStack::Redo()
{
    Enter();
    if (m_Position == m_Actions.end()) {
        Leave();
        return;
    }
    CtqAction* action = *m_Position;
    ++m_Position;
    Leave();
    PerformAction(action, true);
}

// Runs from the newest action to the oldest. Unlike Undo, it holds the lock throughout, so the
// list stays the same for other threads until the whole group is undone.
void CtqActionStack::UndoAll()
{
    Enter();
    while (m_Position != m_Actions.begin()) {
        --m_Position;
        PerformAction(*m_Position, false);
    }
    Leave();
}

void CtqActionStack::RedoAll()
{
    Enter();
    while (m_Position != m_Actions.end()) {
        // Here the position moves on only after the action has run, the reverse of Redo.
        PerformAction(*m_Position, true);
        ++m_Position;
    }
    Leave();
}

bool CtqActionStack::CanUndo() const
{
    Enter();
    const bool can = m_Position != m_Actions.begin();
    Leave();
    return can;
}

bool CtqActionStack::CanRedo() const
{
    Enter();
    const bool can = m_Position != m_Actions.end();
    Leave();
    return can;
}

bool CtqActionStack::IsEmpty() const
{
    Enter();
    const bool empty = m_Actions.empty();
    Leave();
    return empty;
}

size_t CtqActionStack::GetCount() const
{
    Enter();
    const size_t n = m_Actions.size();
    Leave();
    return n;
}

tq::wstring CtqActionStack::GetUndoName() const
{
    Enter();
    tq::wstring name;
    if (m_Position != m_Actions.begin())
        name = (*std::prev(m_Position))->GetDescription();
    Leave();
    return name;
}

tq::wstring CtqActionStack::GetRedoName() const
{
    Enter();
    tq::wstring name;
    if (m_Position != m_Actions.end())
        name = (*m_Position)->GetDescription();
    Leave();
    return name;
}

void CtqActionStack::Clear()
{
    Doomed doomed;
    Enter();
    doomed.assign(m_Actions.begin(), m_Actions.end());
    m_Actions.clear();
    m_Position = m_Actions.end();
    Leave();
    DeleteAll(doomed);
}

void CtqActionStack::DiscardRedo()
{
    Doomed doomed;
    Enter();
    DetachRedo(doomed);
    Leave();
    DeleteAll(doomed);
}

void CtqActionStack::SetMaxDepth(uint32_t depth)
{
    Enter();
    m_MaxDepth = depth;
    Leave();
    // A smaller depth takes effect at once rather than at the next action.
    TrimToDepth();
}

uint32_t CtqActionStack::GetMaxDepth() const
{
    Enter();
    const uint32_t depth = m_MaxDepth;
    Leave();
    return depth;
}

void CtqActionStack::TrimToDepth()
{
    Doomed doomed;
    Enter();
    DetachOverDepth(doomed);
    Leave();
    DeleteAll(doomed);
}

bool CtqActionStack::ContainsAction(const CtqAction* action) const
{
    Enter();
    bool found = false;
    for (const CtqAction* entry : m_Actions) {
        if (entry == action) {
            found = true;
            break;
        }
        // An entry may itself be a stack, such as an aggregate, so the search descends through
        // every level of nesting.
        if (const auto* nested = dynamic_cast<const CtqActionStack*>(entry); nested && nested->ContainsAction(action)) {
            found = true;
            break;
        }
    }
    Leave();
    return found;
}

bool CtqActionStack::IsLastAction(const CtqAction* action) const
{
    Enter();
    bool last = false;
    // With anything left to redo, no action counts as the last. Otherwise the newest entry must be
    // the action itself or a stack that contains it.
    if (!m_Actions.empty() && m_Position == m_Actions.end()) {
        const CtqAction* back = m_Actions.back();
        if (back == action)
            last = true;
        else if (const auto* nested = dynamic_cast<const CtqActionStack*>(back))
            last = nested->ContainsAction(action);
    }
    Leave();
    return last;
}

// Moves the tail of the list that starts at action, or just behind it, to target. The redo actions
// are dropped first, even if action is then not found, so the search covers only what lies before
// the position.
bool CtqActionStack::MoveActions(const CtqAction* action, CtqActionStack* target, bool includeAction)
{
    Doomed doomed;
    Enter();
    DetachRedo(doomed);
    List::iterator it = m_Actions.begin();
    while (it != m_Actions.end() && *it != action)
        ++it;
    const bool found = it != m_Actions.end();
    if (found) {
        const List::iterator first = includeAction ? it : std::next(it);
        if (target) {
            // Appended behind the target's own actions; the target's position is left alone, so
            // the moved actions count as done where the position is at the end.
            target->m_Actions.splice(target->m_Actions.end(), m_Actions, first, m_Actions.end());
        } else {
            // Nothing else could free them: they are deleted, once the lock is left.
            for (List::iterator i = first; i != m_Actions.end(); ++i)
                doomed.push_back(*i);
            m_Actions.erase(first, m_Actions.end());
        }
        m_Position = m_Actions.end();
    }
    Leave();
    DeleteAll(doomed);
    return found;
}

bool CtqActionStack::MoveActionsAfter(const CtqAction* action, CtqActionStack* target)
{
    return MoveActions(action, target, false);
}

bool CtqActionStack::MoveActionsFrom(const CtqAction* action, CtqActionStack* target)
{
    return MoveActions(action, target, true);
}

CtqAggregateAction::CtqAggregateAction(const tq::wstring& description) : CtqAction(description) {}

void CtqAggregateAction::Do(bool redo)
{
    if (redo)
        RedoAll();
    else
        UndoAll();
}

// A done group carries out the child at once, to match its own state. Otherwise the child just
// waits for the group's redo.
void CtqAggregateAction::AddAction(CtqAction* child)
{
    if (IsDone()) {
        CtqActionStack::AddAction(child);
        return;
    }
    Enter();
    m_Actions.push_back(child);
    // The position returns to the start so that RedoAll runs every child in order. Append would
    // not do here: with the position at the start, it would discard all children added before.
    m_Position = m_Actions.begin();
    Leave();
}
