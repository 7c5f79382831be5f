// The data groups: members added, removed and ordered, a data put into a group, user sub groups
// made and deleted, the undo actions of these edits, the queries over grouped data, the links of
// user groups resolved after loading, and the XML description of a data.
//
// No group may contain itself: every edit that would close a cycle is refused, so the walks below
// (which copy a list under its data's lock and descend without it) always end.
#include <Task/Data/EData.h>

#include <algorithm>

#include <objbase.h>
#include <oleauto.h>

#include <Task/Core/Language.h>
#include <Task/Data/DataList.h>
#include <Task/Data/DataObject.h>
#include <Task/Data/EnumData.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/EDataInfo.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>
#include <tqundo/tqaction.h>

namespace {

// String resource ids, loaded with tqLoadString from g_ResourceModule. RecordAction puts the first
// on every action it records, whatever the edit; the sub group texts describe the transactions
// around those actions, and kSubGroupName names a new sub group.
constexpr UINT kGroupActionText = 122;
constexpr UINT kSubGroupName = 342;
constexpr UINT kCreateSubGroupText = 545;
constexpr UINT kDeleteSubGroupText = 546;
// Returned by the public edits when ModifyScope could not get the lock. At that point nothing has
// been changed or recorded, so the caller may simply try again.
constexpr HRESULT kLockNotObtained = static_cast<HRESULT>(0x80040101);

// The way to IvxwEData is spelled out through IvxwEData8. The pointer carries no reference of its
// own: the action infos wrap it in a CtqComPtr, and CreateSubGroup calls AddRef before handing it
// out.
IvxwEData* Interface(CvxwEData* data)
{
    return data ? static_cast<IvxwEData8*>(data) : nullptr;
}

// The group actions keep their data alive: a data may be released (its block deleted, say) while
// the undo stack still names it.
template <class Info>
class CvxwDataGroupAction : public CtqGenericActionPtr<CvxwEData, Info> {
public:
    using Member = typename CtqGenericActionPtr<CvxwEData, Info>::Member;
    CvxwDataGroupAction(const tq::wstring& description, Info* doInfo, Info* undoInfo, CvxwEData* data, Member member)
        : CtqGenericActionPtr<CvxwEData, Info>(description, doInfo, undoInfo, data, member), m_Keep(data)
    {
    }

private:
    CtqComPtr<CvxwEData> m_Keep;
};

// Records the action as already done in the task's current stack.
template <class Info>
void RecordAction(CvxwTask* task, CvxwEData* data, Info* doInfo, Info* undoInfo, void (CvxwEData::*member)(Info&))
{
    auto* action = new CvxwDataGroupAction<Info>(tqLoadString(g_ResourceModule, kGroupActionText), doInfo, undoInfo,
                                                 data, member);
    // The callers change the data first and record afterwards. The flag tells the stack that the
    // do step has already run.
    action->SetDoneFlag(true);
    task->GetCurrentActionStack()->AddAction(action);
}

// The task's modification lock for one public edit; a data without task is edited directly.
class ModifyScope {
public:
    explicit ModifyScope(CvxwTask* task) : m_Task(task)
    {
        // Without a task there is no lock to take, and the scope counts as held, so callers need
        // to test only Held().
        m_Held = !task || task->DoModifyEnter(true, true, INFINITE, false, true, true, 0, true);
    }
    ~ModifyScope()
    {
        // Exit must pair with a successful enter. A refused lock, or a data without task, leaves
        // nothing to give back.
        if (m_Task && m_Held)
            m_Task->DoModifyExit(0, 0, true);
    }
    // A copy would leave the task's modification lock a second time for a single enter.
    ModifyScope(const ModifyScope&) = delete;
    ModifyScope& operator=(const ModifyScope&) = delete;
    bool Held() const { return m_Held; }

private:
    CvxwTask* m_Task;
    bool m_Held = false;
};

// For {A, B, C}, C gives 2 and an absent D gives -1. DoAddGroupedData reads -1 as "append", so a
// member missing from a saved list goes to the end.
int32_t PositionIn(const std::vector<CtqComPtr<CvxwEData>>& list, CvxwEData* data)
{
    const auto found = std::find(list.begin(), list.end(), data);
    return found == list.end() ? -1 : static_cast<int32_t>(found - list.begin());
}

// Whether the saved list holds exactly the current members, in any order: only then may it stand
// in for them (a list that no longer matches would drop or duplicate members).
bool SameMembers(const std::vector<CtqComPtr<CvxwEData>>& saved, const std::vector<CtqComPtr<CvxwEData>>& current)
{
    // Equal sizes plus one-way containment are enough because member lists hold no duplicates: the
    // adding paths refuse a data already listed. Saved {A, B, C} matches current {C, A, B}; {A, B}
    // against {A, C} does not match.
    if (saved.size() != current.size())
        return false;
    for (const auto& entry : saved)
        if (std::find(current.begin(), current.end(), entry) == current.end())
            return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// What the edits share

bool CvxwEData::WouldContainItself(CvxwEData* member)
{
    // Putting member into this data closes a cycle exactly when this data can be reached from
    // member. With A holding B and B holding C, C refuses A, because A leads through B back to C.
    // A data also refuses itself, and null gives false.
    return member && member->ContainsGroupedData(this);
}

// Depth-first search through the members. A data counts as contained in itself, which is what
// makes the self-membership check in WouldContainItself work.
bool CvxwEData::ContainsGroupedData(CvxwEData* data)
{
    if (data == this)
        return true;
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = m_GroupedData;
    }
    for (const auto& member : grouped)
        if (member->ContainsGroupedData(data))
            return true;
    return false;
}

// The back link from a member to a group listing it. Each group is entered once, so the single
// erase in DoRemoveGroupedData takes it out completely, and calling this again for a known group
// does no harm.
void CvxwEData::AddContainingGroup(CvxwEData* group)
{
    CtqSingleLock lock(m_DataLock);
    if (std::find(m_ContainingGroups.begin(), m_ContainingGroups.end(), group) == m_ContainingGroups.end())
        m_ContainingGroups.push_back(group);
}

namespace {

// The consumers of the data, and the blocks whose data accumulate over it, must look at their
// inputs again; only tables that track invalid data ask for it.
void RecordInvalidUsers(CvxwEData* data)
{
    if (!data->TracksInvalidData())
        return;
    data->m_Task->AddInvalidDataConsumers(data);
    data->RecordAccumulateUsers(false, false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The unrecorded edits

HRESULT CvxwEData::DoAddGroupedData(CvxwEData* member, bool notify, int32_t index)
{
    // Changes the member list and the back link, but not the member's m_DataGroup; DoSetDataGroup
    // does that. This is how a user group can list data whose own group is another one. S_FALSE
    // means the list was left as it was, by a refused cycle or a member already present.
    if (!member)
        return E_POINTER;
    if (WouldContainItself(member))
        return S_FALSE;
    {
        CtqSingleLock lock(m_DataLock);
        if (std::find(m_GroupedData.begin(), m_GroupedData.end(), member) != m_GroupedData.end())
            return S_FALSE;
        // An index outside the list appends. With three members, index 1 inserts before the
        // second, while 3 and -1 both add at the end.
        if (index < 0 || static_cast<size_t>(index) >= m_GroupedData.size())
            m_GroupedData.emplace_back(member);
        else
            m_GroupedData.insert(m_GroupedData.begin() + index, CtqComPtr<CvxwEData>(member));
        // Takes the member's lock while this group's lock is held, so the lock order is group
        // before member. Code that locks a member first and then its group could deadlock with it.
        member->AddContainingGroup(this);
    }
    // The view tree mirrors the change.
    if (const CtqComPtr<CvxwEData> view = GetViewData(true))
        if (const CtqComPtr<CvxwEData> memberView = member->GetViewData(true))
            view->DoAddGroupedData(memberView, false, index);
    // Reached only when the list really changed. Refused and repeated members have returned above
    // and invalidate nobody.
    RecordInvalidUsers(this);
    if (notify)
        SendDataChangedHint();
    return S_OK;
}

void CvxwEData::DoRemoveGroupedData(CvxwEData* member, bool notify)
{
    // Held to the end: the list's reference may have been the last one.
    CtqComPtr<CvxwEData> held;
    {
        // Only this group's lock is held here. The member's lock is taken afterwards in a block of
        // its own, so the removal never holds both.
        CtqSingleLock lock(m_DataLock);
        const auto found = std::find(m_GroupedData.begin(), m_GroupedData.end(), member);
        if (found != m_GroupedData.end()) {
            held = *found;
            m_GroupedData.erase(found);
        }
    }
    // A data that was not a member changes nothing and invalidates nobody, but a requested hint
    // still goes out.
    if (!held) {
        if (notify)
            SendDataChangedHint();
        return;
    }
    {
        CtqSingleLock lock(held->m_DataLock);
        auto& groups = held->m_ContainingGroups;
        const auto found = std::find(groups.begin(), groups.end(), this);
        if (found != groups.end())
            groups.erase(found);
        // The link goes with the membership; the group's view copy keeps the member's view copy.
        if (held->m_DataGroup == this)
            held->m_DataGroup = nullptr;
    }
    RecordInvalidUsers(this);
    if (notify)
        SendDataChangedHint();
}

HRESULT CvxwEData::DoSetDataGroup(CvxwEData* group, bool notify, int32_t index)
{
    // A user group only lists links, so it cannot be any data's m_DataGroup; DoAddGroupedData is
    // the way into one.
    if (group && group->IsGroupData(1) == S_OK)
        return S_FALSE;
    if (group == this) {
        VXW_ASSERT_EXPR(u"dataGroup != this", false, u"Data cannot be it's own group");
        return S_FALSE;
    }
    if (group) {
        // A view copy's group mirrors the source's: a mismatch was reported there already.
        VXW_ASSERT_EXPR(u"!dataGroup || (m_Info->m_Type == dataGroup->m_Info->m_Type)",
                        group->m_ViewDataSource || IsEqualGUID(GetTypeGuid(), group->GetTypeGuid()),
                        u"Grouped Data must have same type as Group.");
        // A group below this data would come to contain itself.
        if (group != m_DataGroup && ContainsGroupedData(group))
            return S_FALSE;
    }
    // Tested after the refusals and before any change, so setting the present group again neither
    // moves the data within the list nor sends hints.
    if (group == m_DataGroup)
        return S_OK;
    CtqComPtr<CvxwEData> held;
    if (m_DataGroup) {
        // Taken before the removal because DoRemoveGroupedData sets m_DataGroup to null when it
        // finds this data in the group's list.
        held = m_DataGroup;
        held->DoRemoveGroupedData(this, false);
    }
    if (group) {
        // The result is not looked at: a data already listed in the group keeps its place there,
        // and only the link below is still to be set.
        group->DoAddGroupedData(this, false, index);
        // From here held names the new group if there is one, otherwise the group just left. The
        // invalidation further down works on that one; the group left has already gone through
        // RecordInvalidUsers during the removal.
        held = group;
    }
    CtqComPtr<CvxwEData> view;
    {
        CtqSingleLock lock(m_DataLock);
        m_DataGroup = group;
        view = m_ViewData;
    }
    if (view) {
        const CtqComPtr<CvxwEData> groupView = group ? group->GetViewData(true) : nullptr;
        // The view copy moves in the same way, at the same index and without hints. Its departure
        // from the old group's view copy happens here, since DoRemoveGroupedData leaves view
        // copies alone. With no group, null goes down and only the removal takes place.
        view->DoSetDataGroup(groupView, false, index);
    }
    if (held && held->TracksInvalidData())
        m_Task->AddInvalidDataConsumers(held);
    // A view copy stays silent; its source sends the hints for both.
    if (notify && !m_ViewDataSource) {
        SendDataChangedHint();
        SendChangedHint();
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Members added and removed

STDMETHODIMP CvxwEData::AddGroupedData(IvxwEData* member)
{
    return ChangeGroupedData(member, true);
}

STDMETHODIMP CvxwEData::RemoveGroupedData(IvxwEData* member)
{
    return ChangeGroupedData(member, false);
}

HRESULT CvxwEData::ChangeGroupedData(IvxwEData* memberInterface, bool add)
{
    const CtqComPtr<CvxwEData> member = FromUnknown(memberInterface);
    // Null gives E_POINTER; an object that FromUnknown does not recognise as a CvxwEData gives
    // E_INVALIDARG.
    if (!member)
        return memberInterface ? E_INVALIDARG : E_POINTER;
    if (add && WouldContainItself(member))
        return S_FALSE;
    // Held over both the edit and its recording, so under the task's lock the undo entry and the
    // list it describes belong together.
    ModifyScope scope(m_Task);
    if (!scope.Held())
        return kLockNotObtained;
    const bool inUndoRedo = m_Task && m_Task->IsInUndoRedo();
    bool isMember = false;
    {
        // Read under the modification lock. Taken earlier, the answer could be out of date by the
        // time it decides whether to record.
        CtqSingleLock lock(m_DataLock);
        isMember = std::find(m_GroupedData.begin(), m_GroupedData.end(), member) != m_GroupedData.end();
    }
    // An edit that changes nothing records nothing: its undo would take away a member that was
    // there before, or bring in one that never was.
    if (m_Task && m_IsUserDataGroup && !inUndoRedo && isMember != add) {
        CvxwActionTransaction transaction(m_Task, tq::wstring());
        // The two infos differ only in the add flag and the saved list. Both are run by
        // ActionChangeGroupedData, so undoing an add is a recorded remove, and the reverse.
        auto* doInfo = new ActionChangeGroupedDataInfo{CtqComPtr<IvxwEData>(Interface(member)), {}, true, add};
        auto* undoInfo = new ActionChangeGroupedDataInfo{CtqComPtr<IvxwEData>(Interface(member)), {}, true, !add};
        if (add) {
            DoAddGroupedData(member, true, -1);
            // Redo has to restore the order with the member in it, so the list is copied after the
            // add.
            doInfo->savedList = GroupedDataCopy();
        } else {
            // Copied before the removal, while the member still has its place. Removing B from {A,
            // B, C} saves all three; undo then finds B at position 1 and inserts it between A and
            // C.
            undoInfo->savedList = GroupedDataCopy();
            DoRemoveGroupedData(member, true);
        }
        RecordAction(m_Task, this, doInfo, undoInfo, &CvxwEData::ActionChangeGroupedData);
        IncrementChangeCount();
        transaction.Close();
    } else if (add) {
        // The unrecorded way: no task, not a user data group, an undo or redo in progress, or
        // nothing to change. During undo or redo the edit also sends no hint of its own.
        DoAddGroupedData(member, !inUndoRedo, -1);
    } else {
        DoRemoveGroupedData(member, !inUndoRedo);
    }
    // S_OK also when the member was already there, or already gone; the S_FALSE of
    // DoAddGroupedData is not passed on.
    return S_OK;
}

void CvxwEData::ActionChangeGroupedData(ActionChangeGroupedDataInfo& info)
{
    const CtqComPtr<CvxwEData> member = FromUnknown(info.member);
    if (!member)
        return;
    // One handler serves do and undo, and info.add decides the direction. A removal needs no saved
    // list.
    if (!info.add) {
        DoRemoveGroupedData(member, info.notify);
        return;
    }
    // Members of a plug-in group follow the group's block; the members of a user data group are
    // links to data that other blocks own and stay theirs.
    if (!m_IsUserDataGroup && GetTopLevelOwner(member) != m_Owner)
        member->SetOwner(m_Owner, false);
    // Back at its saved place; the saved list then stands in for the order, unless members came
    // or went outside the undo history since (it would drop or duplicate them).
    DoAddGroupedData(member, true, PositionIn(info.savedList, member));
    {
        // The comparison and the assignment share one lock, so no member can come or go between
        // them and be lost to the older list.
        CtqSingleLock lock(m_DataLock);
        if (SameMembers(info.savedList, m_GroupedData))
            m_GroupedData = info.savedList;
    }
    member->AddContainingGroup(this);
    // DoAddGroupedData sent its hint before the saved order was put back. The second hint lets
    // listeners read the final order.
    if (TracksInvalidData()) {
        m_Task->AddInvalidDataConsumers(this);
        SendDataChangedHint();
    }
}

// ---------------------------------------------------------------------------------------------
// A data put into a group

STDMETHODIMP CvxwEData::SetDataGroup(IvxwEData* groupInterface)
{
    // A null group is a valid request: it takes the data out of its present group. Only a non-null
    // object that is no CvxwEData is an error.
    const CtqComPtr<CvxwEData> group = FromUnknown(groupInterface);
    if (groupInterface && !group)
        return E_INVALIDARG;
    if (group == m_DataGroup)
        return S_OK;
    if (group == this) {
        VXW_FAILURE(u"Data Cannot be is own group");
        return S_FALSE;
    }
    if (group && group->IsGroupData(1) == S_OK) {
        VXW_FAILURE(u"User group cannot be data group parent.");
        return S_FALSE;
    }
    // One of this data's own members as its group would close a cycle.
    if (group && ContainsGroupedData(group))
        return S_FALSE;
    ModifyScope scope(m_Task);
    if (!scope.Held())
        return kLockNotObtained;
    const bool inUndoRedo = m_Task && m_Task->IsInUndoRedo();
    // Only the move of a user data group is recorded. Other data, and moves made during undo or
    // redo, are changed directly.
    if (!m_Task || !m_IsUserDataGroup || inUndoRedo) {
        DoSetDataGroup(group, !inUndoRedo, -1);
        return S_OK;
    }
    CvxwActionTransaction transaction(m_Task, tq::wstring());
    // The positions are those in the groups' member lists, where DoAddGroupedData inserts.
    CtqComPtr<CvxwEData> previous(m_DataGroup);
    // The old position must be read before the move, as the data is gone from that list
    // afterwards. Moving this out of {X, this, Y} stores 1, and undo puts it back between X and Y.
    // Without a previous group the index is -1 and is not used.
    auto* undoInfo = new ActionSetDataGroupInfo{CtqComPtr<IvxwEData>(Interface(previous)),
                                                previous ? PositionIn(previous->GroupedDataCopy(), this) : -1, true};
    DoSetDataGroup(group, true, -1);
    // Built after the move, so the index is where the data really landed. Appended to a group
    // holding only P, it stores 1 for redo.
    auto* doInfo = new ActionSetDataGroupInfo{CtqComPtr<IvxwEData>(Interface(group)),
                                              group ? PositionIn(group->GroupedDataCopy(), this) : -1, true};
    RecordAction(m_Task, this, doInfo, undoInfo, &CvxwEData::ActionSetDataGroup);
    IncrementChangeCount();
    transaction.Close();
    return S_OK;
}

void CvxwEData::ActionSetDataGroup(ActionSetDataGroupInfo& info)
{
    // The notify argument is false, so DoSetDataGroup sends neither of its hints; of the two, only
    // the data-changed hint is then sent here, if the info asks for it.
    DoSetDataGroup(FromUnknown(info.group), false, info.index);
    if (info.notify)
        SendDataChangedHint();
}

// ---------------------------------------------------------------------------------------------
// User sub groups

STDMETHODIMP CvxwEData::CreateSubGroup(IvxwEData** subGroup)
{
    if (!subGroup)
        return E_POINTER;
    *subGroup = nullptr;
    ModifyScope scope(m_Task);
    if (!scope.Held())
        return kLockNotObtained;
    CvxwActionTransaction transaction(m_Task, tqLoadString(g_ResourceModule, kCreateSubGroupText));
    // A failed creation comes back as null, not as an exception. Nothing is recorded then, but the
    // transaction is still closed before E_FAIL is returned.
    const CtqComPtr<CvxwEData> made = DoCreateSubGroup();
    if (made && m_Task) {
        // The last field is the create flag: undo deletes the new group and needs no list, while
        // redo brings back this same object at its place in the list copied after the add.
        auto* undoInfo = new ActionCreateDeleteSubGroupInfo{CtqComPtr<IvxwEData>(Interface(made)), {}, false};
        auto* doInfo = new ActionCreateDeleteSubGroupInfo{CtqComPtr<IvxwEData>(Interface(made)), GroupedDataCopy(), true};
        RecordAction(m_Task, this, doInfo, undoInfo, &CvxwEData::ActionCreateDeleteSubGroup);
        IncrementChangeCount();
    }
    transaction.Close();
    if (!made)
        return E_FAIL;
    *subGroup = Interface(made);
    (*subGroup)->AddRef();
    return S_OK;
}

CtqComPtr<CvxwEData> CvxwEData::DoCreateSubGroup()
{
    CtqComPtr<CvxwEData> made;
    // Both the plug-in info and the symbol table go into the new object; without either one no sub
    // group can be made.
    if (!m_Info || !m_SymbolTable)
        return made;
    try {
        // Attach takes over the reference that comes with the new object and adds none. The sub
        // group gets the same plug-in info and owner as this data.
        made.Attach(vxwCreateDataObject(static_cast<CvxwEDataInfo*>(m_Info), m_SymbolTable,
                                        tqLoadString(g_ResourceModule, kSubGroupName), m_Owner, this, nullptr, false));
    } catch (...) {
        made = nullptr;
    }
    if (!made)
        return made;
    // A user data group is no data group parent: there the new one is only linked in.
    DoAddGroupedData(made, false, -1);
    // Set before NotifyDataAdded, so that whoever receives the hint already sees a user data
    // group.
    made->SetIsUserDataGroup(TRUE);
    made->InitNew();
    if (m_Task) {
        m_Task->AddInvalidDataConsumers(this);
        const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        if (hint) {
            made->NotifyDataAdded(hint, false);
            m_Task->DispatchUpdateHint(hint);
        }
    }
    return made;
}

STDMETHODIMP CvxwEData::DeleteSubGroup(IvxwEData* subGroupInterface)
{
    if (!subGroupInterface)
        return E_POINTER;
    const CtqComPtr<CvxwEData> subGroup = FromUnknown(subGroupInterface);
    // Only a user data group among this data's members: anything else would be deleted through a
    // data that has no say over it.
    if (!subGroup || subGroup->IsGroupData(1) != S_OK)
        return S_FALSE;
    // A first look without the task's lock, so that a data which is no member is refused without
    // waiting for it.
    std::vector<CtqComPtr<CvxwEData>> before = GroupedDataCopy();
    if (PositionIn(before, subGroup) < 0)
        return S_FALSE;
    ModifyScope scope(m_Task);
    if (!scope.Held())
        return kLockNotObtained;
    // Read again under the lock, since the list may have changed while waiting. This second copy
    // is the one that undo restores.
    before = GroupedDataCopy();
    if (PositionIn(before, subGroup) < 0)
        return S_FALSE;
    if (!m_Task) {
        DoDeleteSubGroup(subGroup);
        return S_OK;
    }
    CvxwActionTransaction transaction(m_Task, tqLoadString(g_ResourceModule, kDeleteSubGroupText));
    // Undo is the create direction and needs the full list, sub group included, to find its old
    // place. The list is moved because it is not used again.
    auto* undoInfo =
        new ActionCreateDeleteSubGroupInfo{CtqComPtr<IvxwEData>(Interface(subGroup)), std::move(before), true};
    auto* doInfo = new ActionCreateDeleteSubGroupInfo{CtqComPtr<IvxwEData>(Interface(subGroup)), {}, false};
    DoDeleteSubGroup(subGroup);
    RecordAction(m_Task, this, doInfo, undoInfo, &CvxwEData::ActionCreateDeleteSubGroup);
    IncrementChangeCount();
    transaction.Close();
    return S_OK;
}

void CvxwEData::DoDeleteSubGroup(CvxwEData* subGroup)
{
    // The member list may hold the last reference. The sub group is still needed below for the
    // invalidation and the removal hint.
    const CtqComPtr<CvxwEData> held(subGroup);
    subGroup->SetIsDeleted(true, true);
    // A linked sub group leaves through DoSetDataGroup, which clears the link and takes the view
    // copy along. One that is only listed, as in a user data group, has no link to this data and
    // just leaves the list.
    if (subGroup->m_DataGroup == this)
        subGroup->DoSetDataGroup(nullptr, false, -1);
    else
        DoRemoveGroupedData(subGroup, false);
    if (!m_Task)
        return;
    // Consumers of the sub group and of this data are both recorded, as each has lost an input.
    m_Task->AddInvalidDataConsumers(subGroup);
    m_Task->AddInvalidDataConsumers(this);
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    if (hint) {
        subGroup->NotifyDataRemoved(hint, false);
        m_Task->DispatchUpdateHint(hint);
    }
}

void CvxwEData::ActionCreateDeleteSubGroup(ActionCreateDeleteSubGroupInfo& info)
{
    const CtqComPtr<CvxwEData> subGroup = FromUnknown(info.subGroup);
    if (!subGroup)
        return;
    // Deletes when a creation is undone or a deletion is redone; the other two cases go on below
    // and bring the same object back.
    if (!info.create) {
        DoDeleteSubGroup(subGroup);
        IncrementChangeCount();
        return;
    }
    // Reverses the mark set by DoDeleteSubGroup, before the sub group is listed again and
    // announced.
    subGroup->SetIsDeleted(false, true);
    // Back into this data at its saved place: linked to it, or only listed in a user data group.
    const int32_t index = PositionIn(info.savedList, subGroup);
    // The two ways in match the two ways out in DoDeleteSubGroup. DoSetDataGroup would refuse a
    // user data group as parent, so there the sub group is only listed.
    if (IsGroupData(1) == S_OK)
        DoAddGroupedData(subGroup, false, index);
    else
        subGroup->DoSetDataGroup(this, false, index);
    {
        // The insertion index alone places just this sub group. The saved list also restores the
        // order of the others, provided the members are the same.
        CtqSingleLock lock(m_DataLock);
        if (SameMembers(info.savedList, m_GroupedData))
            m_GroupedData = info.savedList;
    }
    if (m_Task) {
        m_Task->AddInvalidDataConsumers(this);
        const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        if (hint) {
            subGroup->NotifyDataAdded(hint, false);
            m_Task->DispatchUpdateHint(hint);
        }
    }
    IncrementChangeCount();
}

STDMETHODIMP CvxwEData::SetIsUserDataGroup(ULONG flag)
{
    const bool value = flag != 0;
    CtqComPtr<CvxwEData> view;
    {
        CtqSingleLock lock(m_DataLock);
        m_IsUserDataGroup = value;
        view = m_ViewData;
    }
    std::vector<CtqComPtr<CvxwEData>> copies = AdditionalViewCopies();
    if (view)
        copies.push_back(view);
    // The copies get the flag written directly, each under its own lock. The lock of this data has
    // been released by then, so no two are held together.
    for (const auto& copy : copies) {
        CtqSingleLock lock(copy->m_DataLock);
        copy->m_IsUserDataGroup = value;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Queries

void CvxwEData::CollectGroupedData(bool recurse, bool includeGroups, bool includeHidden,
                                   std::vector<CtqComPtr<CvxwEData>>& out)
{
    for (const auto& member : GroupedDataCopy()) {
        if (!member)
            continue;
        // Asked separately from leftOut, because a group kept out of the result is still walked:
        // its members may be wanted although the group itself is not.
        const bool isGroup = member->IsGroupData(0) == S_OK;
        // The last test keeps a data that is reached through several groups from being listed
        // twice.
        const bool leftOut = (!includeGroups && isGroup) || (!includeHidden && member->IsVisible() != S_OK) ||
                             std::find(out.begin(), out.end(), member) != out.end();
        if (!leftOut)
            out.push_back(member);
        // Members follow their group directly. With {A, H{B}} all visible, recursion gives A, H, B
        // with groups included, and A, B without.
        if (recurse && isGroup)
            member->CollectGroupedData(recurse, includeGroups, includeHidden, out);
    }
}

void CvxwEData::CollectGroupedData(std::vector<CtqComPtr<CvxwEData>>& list)
{
    // The fixed choice for internal callers: all levels, groups included, hidden data left out.
    CollectGroupedData(true, true, false, list);
}

void CvxwEData::CountGroupedData(bool recurse, uint32_t& count)
{
    for (const auto& member : GroupedDataCopy()) {
        if (!member)
            continue;
        // With recursion a group adds only what its members add, never one for itself. Without it
        // a user group adds nothing and any other member adds one. Visibility is not looked at,
        // and a data listed in two groups walked here is counted in each.
        if (recurse && member->IsGroupData(0) == S_OK)
            member->CountGroupedData(recurse, count);
        else if (member->IsGroupData(1) != S_OK)
            ++count;
    }
}

void CvxwEData::AppendGroupedDataOfType(std::vector<CtqComPtr<CvxwEData>>& out, const vxwDataQuery* request)
{
    vxwAppendDataOfType(GroupedDataCopy(), out, request, false);
}

STDMETHODIMP CvxwEData::GetGroupedData(ULONG childrenOnly, ULONG recurse, ULONG includeGroups, IvxwEData*** data,
                                       ULONG* count)
{
    return GetGroupedDataEx(childrenOnly, recurse, includeGroups, FALSE, data, count);
}

STDMETHODIMP CvxwEData::GetGroupedDataEx(ULONG childrenOnly, ULONG recurse, ULONG includeGroups, ULONG includeHidden,
                                         IvxwEData*** data, ULONG* count)
{
    if (!data || !count)
        return E_POINTER;
    std::vector<IvxwEData*> result;
    // Holds the references while result carries bare pointers, so it has to outlive the copy into
    // the task memory array.
    std::vector<CtqComPtr<CvxwEData>> members;
    if (IsGroupData(0) == S_OK) {
        CollectGroupedData(recurse != 0, includeGroups != 0, includeHidden != 0, members);
        for (const auto& member : members)
            result.push_back(Interface(member));
    } else if (!childrenOnly) {
        // A data that is no group stands for itself, unless the caller asked for children only.
        result.push_back(Interface(this));
    }
    CopyToCoTaskMemArray(result, data, count);
    // An empty result may leave the array null and is still a success; only a non-empty one
    // without an array means that memory ran out.
    return !result.empty() && !*data ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP CvxwEData::GetGroupedDataCount(LONG childrenOnly, ULONG recurse, ULONG* count)
{
    if (!count)
        return E_POINTER;
    uint32_t n = 0;
    // childrenOnly matters just for a data that is no group: it counts 0 with the flag and 1
    // without.
    if (IsGroupData(0) == S_OK)
        CountGroupedData(recurse != 0, n);
    else
        n = childrenOnly ? 0 : 1;
    *count = n;
    return S_OK;
}

STDMETHODIMP CvxwEData::GetGroupedDataEnumerator(ULONG childrenOnly, ULONG recurse, ULONG includeGroups,
                                                 ULONG includeHidden, ULONG includeSelf, IvxwEnumData** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    std::vector<CtqComPtr<CvxwEData>> list;
    if (IsGroupData(0) == S_OK) {
        // The group itself comes first, before its members. The flag has no effect on a data that
        // is no group, which is listed according to childrenOnly.
        if (includeSelf)
            list.emplace_back(this);
        CollectGroupedData(recurse != 0, includeGroups != 0, includeHidden != 0, list);
    } else if (!childrenOnly) {
        list.emplace_back(this);
    }
    CTQComObject<CvxwEnumData>* made = nullptr;
    const HRESULT hr = CTQComObject<CvxwEnumData>::CreateInstance(&made);
    if (FAILED(hr) || !made)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // Keeps the object alive until QueryInterface has given the caller a reference of its own; if
    // that fails, the release of held disposes of the object.
    CtqComPtr<CvxwEnumData> held(made);
    made->m_DataList = std::move(list);
    return made->QueryInterface(tq::uuidof<IvxwEnumData>(), reinterpret_cast<void**>(enumerator));
}

// ---------------------------------------------------------------------------------------------
// The running data index

bool CvxwEData::FindDataIndex(CvxwEData* target, uint32_t& index)
{
    // The index is a running count in depth-first order, converted data before members, and this
    // data adds nothing for itself. Starting at 0 with a converted V and members A{B} and C, V is
    // 1, A is 2, B is 3 and C is 4.
    if (target == this)
        return true;
    std::vector<CtqComPtr<CvxwEData>> subtrees;
    {
        CtqSingleLock lock(m_DataLock);
        AppendConvertedLocked(subtrees);
        subtrees.insert(subtrees.end(), m_GroupedData.begin(), m_GroupedData.end());
    }
    for (const auto& data : subtrees) {
        // Counted before the descent, so a data comes ahead of everything below it. A subtree
        // without the target leaves the index raised by its whole size, and the next sibling
        // counts on from there.
        ++index;
        if (data->FindDataIndex(target, index))
            return true;
    }
    return false;
}

CvxwEData* CvxwEData::GetDataAtIndex(uint32_t& index)
{
    // The reverse of FindDataIndex, so both must visit in the same order. Looking for 3 with
    // converted V and members A{B} and C: V leaves 2, A leaves 1, and B inside A reaches 0 and is
    // returned. The pointer comes without a reference for the caller.
    if (index == 0)
        return this;
    std::vector<CtqComPtr<CvxwEData>> subtrees;
    size_t pendingMembers = 0;
    {
        CtqSingleLock lock(m_DataLock);
        AppendConvertedLocked(subtrees);
        subtrees.insert(subtrees.end(), m_GroupedData.begin(), m_GroupedData.end());
        if (m_GroupedData.empty())
            pendingMembers = m_UserGroupMemberIds.size();
    }
    for (const auto& data : subtrees) {
        --index;
        if (CvxwEData* hit = data->GetDataAtIndex(index))
            return hit;
    }
    // The members of a user group read but not yet resolved count one each.
    index -= static_cast<uint32_t>(std::min<size_t>(pendingMembers, index));
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Order after block data creation, links after loading

void CvxwEData::AddReferencingObject(CvxwEData* member)
{
    if (!member)
        return;
    CtqSingleLock lock(m_DataLock);
    // Adds the data to no group; it only notes the next place in the wanted order, which
    // ReorderGroupedData applies later.
    m_PendingGroupOrder.emplace_back(member);
}

bool CvxwEData::ReorderGroupedData()
{
    bool changed = false;
    std::vector<CtqComPtr<CvxwEData>> members;
    {
        CtqSingleLock lock(m_DataLock);
        if (m_PendingGroupOrder != m_GroupedData) {
            std::vector<CtqComPtr<CvxwEData>> ordered;
            ordered.reserve(m_GroupedData.size());
            // Wanted members are taken out in the wanted order, and the rest follow in their old
            // order. {A, B, C, D} with the wanted order {C, A, X} becomes {C, A, B, D}. X is no
            // member and is skipped, so reordering can neither add nor lose one.
            for (const auto& wanted : m_PendingGroupOrder) {
                const auto found = std::find(m_GroupedData.begin(), m_GroupedData.end(), wanted);
                if (found == m_GroupedData.end())
                    continue;
                ordered.push_back(*found);
                m_GroupedData.erase(found);
                changed = true;
            }
            ordered.insert(ordered.end(), m_GroupedData.begin(), m_GroupedData.end());
            m_GroupedData.swap(ordered);
        }
        // Cleared even when the order already matched: a noted order is applied once, and the next
        // round starts from nothing.
        m_PendingGroupOrder.clear();
        members = m_GroupedData;
    }
    for (const auto& member : members)
        if (member && member->ReorderGroupedData())
            changed = true;
    return changed;
}

void CvxwEData::FixUpUserGroups()
{
    std::vector<GUID> ids;
    {
        CtqSingleLock lock(m_DataLock);
        // Swapping empties the stored ids, so a repeated call does not resolve the same links
        // again, and the symbol table is searched without the lock held.
        ids.swap(m_UserGroupMemberIds);
    }
    for (const GUID& id : ids) {
        const CtqComPtr<CvxwEData> found(m_SymbolTable ? m_SymbolTable->FindDataById(id) : nullptr);
        if (!found) {
            VXW_ASSERT_EXPR(u"data", false, u"User data group contains invalid link to real data.");
            continue;
        }
        // A stored link to the group itself, or to a group that holds it, would close a cycle.
        if (WouldContainItself(found))
            continue;
        {
            CtqSingleLock lock(m_DataLock);
            // The same data may be stored twice, or be listed already; it is linked once.
            if (std::find(m_GroupedData.begin(), m_GroupedData.end(), found) != m_GroupedData.end())
                continue;
            // Added directly, without invalidating consumers for each link. One hint after the
            // loop covers the whole group.
            m_GroupedData.push_back(found);
            found->AddContainingGroup(this);
        }
        // The view copy gets the link too, appended so that its members keep the same order.
        if (const CtqComPtr<CvxwEData> view = GetViewData(true))
            if (const CtqComPtr<CvxwEData> memberView = found->GetViewData(true))
                view->DoAddGroupedData(memberView, false, -1);
    }
    if (!ids.empty())
        SendDataChangedHint();
    // Goes down into members of every kind, those just linked included, since a user group can sit
    // at any depth.
    for (const auto& member : GroupedDataCopy())
        if (member)
            member->FixUpUserGroups();
}

// ---------------------------------------------------------------------------------------------
// XML

void CvxwEData::DescribeXml(tq::wstring& xml)
{
    tq::wstring label;
    bool visible = true;
    {
        // Label and visibility are read together under the lock, which is released before the text
        // is built and the members are described.
        CtqSingleLock lock(m_DataLock);
        label = m_Label;
        visible = m_Visible;
    }
    xml += u"<Signal>\n";
    xml += u"<Type>" + tqStringFromGuid(GetTypeGuid()) + u"</Type>\n";
    xml += u"<ID>" + tqStringFromGuid(m_Id) + u"</ID>\n";
    // Name and label are free text and are escaped, or a character such as < in them would break
    // the markup; GUID text needs no escaping.
    xml += u"<Name>" + vxwXmlEscape(GetNameText()) + u"</Name>\n";
    xml += u"<Label>" + vxwXmlEscape(label) + u"</Label>\n";
    xml += visible ? u"<Visible>True</Visible>" : u"<Visible>False</Visible>";
    const std::vector<CtqComPtr<CvxwEData>> members = GroupedDataCopy();
    // Without members the Channels element is left out altogether. Each member writes a complete
    // Signal element inside it, so nested groups give nested elements.
    if (!members.empty()) {
        xml += u"<Channels>\n";
        for (const auto& member : members)
            if (member)
                member->DescribeXml(xml);
        xml += u"</Channels>\n";
    }
    // The plug-in writes XML of its own: it goes in as it is.
    BSTR pluginXml = nullptr;
    if (SUCCEEDED(GetPluginXml(&pluginXml)) && pluginXml) {
        // The length comes from the BSTR itself, so the copy does not stop at an embedded null.
        // The cast works because Windows wide characters have 16 bits, like char16_t.
        xml += tq::wstring(reinterpret_cast<const char16_t*>(pluginXml), SysStringLen(pluginXml));
        SysFreeString(pluginXml);
    }
    xml += u"</Signal>\n";
}
