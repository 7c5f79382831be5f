// The symbol table: filing by folded full name and by identity, the alias chain, the mirroring
// into the task's changed-data list, the unique-name rule and the process's temporary table.
#include <Task/Data/SymbolTable.h>

#include <set>
#include <string>
#include <vector>

#include <tq/wcs.h>

#include <Task/Data/ChangedDataList.h>
#include <Task/Data/DataList.h>
#include <Task/Data/EData.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>

CvxwSymbolTable::CvxwSymbolTable(CvxwTask* task, bool mirror) : m_Task(task), m_Mirror(mirror) {}

// Unlike Clear, this calls no Cleanup on the data and leaves the changed-data list alone; it only
// lets go of the table's references.
CvxwSymbolTable::~CvxwSymbolTable()
{
    std::map<GUID, Entry> items;
    {
        CtqSingleLock lock(m_Lock);
        m_NameMap.clear();
        m_NameEntries.clear();
        items.swap(m_IdMap);
        m_IdOfItem.clear();
        m_SecondNameMap.clear();
        m_AliasMap.clear();
    }
    // The references go after the lock: a last release may end a data.
}

// Keys of the name map and the names looked up in it both pass through here, which makes the
// search ignore case: "Tank - Level" and "TANK - level" share one key.
tq::wstring CvxwSymbolTable::Fold(const tq::wstring& name)
{
    return vxwLowerCaseCopy(name);
}

CvxwChangedDataList* CvxwSymbolTable::MirrorList() const
{
    return m_Mirror && m_Task ? m_Task->GetChangedDataList() : nullptr;
}

// The caller holds m_Lock. Both maps are asked because AddItem files a data by identity without
// giving it a name entry.
bool CvxwSymbolTable::IsRegisteredLocked(CvxwEData* data) const
{
    return data && (m_NameEntries.count(data) != 0 || m_IdOfItem.count(data->GetElementIdentity()) != 0);
}

void CvxwSymbolTable::Finish(std::vector<Removal>& removals)
{
    // Called without the lock: the hints reach listeners, the references may end data.
    for (Removal& removal : removals)
        if (removal.hint && m_Task)
            m_Task->SendUpdateHint(removal.hint.get());
    removals.clear();
}

// The caller holds m_Lock and keeps the result until the lock is released, then passes it to
// Finish: it carries the hint still to be sent and the table's reference to the data. For an
// unregistered data it is empty.
CvxwSymbolTable::Removal CvxwSymbolTable::RemoveLocked(CvxwEData* data)
{
    Removal removal;
    if (!IsRegisteredLocked(data))
        return removal;
    CvxwChangedDataList* list = MirrorList();
    if (list)
        removal.hint = list->ClearSelectionIf([data](CvxwEData* selected) { return selected == data; });
    EraseName(data);
    if (list)
        list->RemoveData(data);
    // The identity comes from the filing, not from data->m_Id, which may have changed since. A
    // data filed under A that now calls itself B is still taken out from under A.
    const auto filed = m_IdOfItem.find(data->GetElementIdentity());
    if (filed != m_IdOfItem.end()) {
        const auto it = m_IdMap.find(filed->second);
        if (it != m_IdMap.end())
            removal.released = EraseLocked(it);
    }
    return removal;
}

// Adding a data again refiles it: the old name and identity entries go first, so this also serves
// after either has changed.
void CvxwSymbolTable::AddData(CvxwEData* data)
{
    if (!data)
        return;
    // This and the displaced reference are declared ahead of the lock and so destroyed after it,
    // which keeps a last release from running under the lock.
    std::vector<Removal> removals;
    CtqComPtr<IUnknown> displaced;
    CtqSingleLock lock(m_Lock);
    removals.push_back(RemoveLocked(data));
    // Another data filed under that identity (one that gave the identity away) leaves the table
    // altogether: the name map holds no reference of its own.
    const auto present = m_IdMap.find(data->m_Id);
    // An entry that is no data has no name to erase; FileLocked replaces it below and hands its
    // reference back.
    if (present != m_IdMap.end() && present->second.data && present->second.data != data)
        removals.push_back(RemoveLocked(present->second.data));
    // Several data may share a folded name. The iterator is kept for each data, so EraseName can
    // later remove exactly this entry, even when the data's name has changed by then.
    m_NameEntries[data] = m_NameMap.emplace(Fold(data->GetQualifiedName()), data);
    Entry entry;
    entry.item = data->GetElementIdentity();
    entry.data = data;
    displaced = FileLocked(data->m_Id, std::move(entry));
    if (CvxwChangedDataList* list = MirrorList())
        list->AddData(data);
    lock.Unlock();
    Finish(removals);
}

void CvxwSymbolTable::RemoveData(CvxwEData* data)
{
    if (!data)
        return;
    std::vector<Removal> removals;
    {
        CtqSingleLock lock(m_Lock);
        removals.push_back(RemoveLocked(data));
    }
    Finish(removals);
}

void CvxwSymbolTable::Clear()
{
    std::vector<Entry> items;
    CtqComPtr<CvxwUpdateHint> hint;
    {
        CtqSingleLock lock(m_Lock);
        if (CvxwChangedDataList* list = MirrorList()) {
            // Tests against the table's own maps, so the list has to be purged before they are
            // cleared; afterwards it would match nothing.
            const auto mine = [this](CvxwEData* data) { return IsRegisteredLocked(data); };
            hint = list->ClearSelectionIf(mine);
            // Data that leave with the table leave the changed-data list too: their cleanup runs
            // below, and the list's reader must not find them afterwards.
            list->RemoveDataIf(mine);
        }
        // The entries move out with their references, which keep the data alive until Cleanup has
        // run outside the lock. Aliases are not cleared.
        for (auto& entry : m_IdMap)
            items.push_back(std::move(entry.second));
        m_IdMap.clear();
        m_IdOfItem.clear();
        m_NameMap.clear();
        m_NameEntries.clear();
    }
    if (hint && m_Task)
        m_Task->SendUpdateHint(hint.get());
    for (const Entry& entry : items)
        if (entry.data)
            entry.data->Cleanup();
}

CvxwEData* CvxwSymbolTable::FindDataByName(const tq::wstring& name)
{
    const tq::wstring folded = Fold(name);
    CtqSingleLock lock(m_Lock);
    // Among data with the same folded name, only the one added first is looked at.
    const auto at = m_NameMap.lower_bound(folded);
    if (at == m_NameMap.end() || at->first != folded)
        return nullptr;
    // An entry left under an outdated name finds nothing.
    return Fold(at->second->GetQualifiedName()) == folded ? at->second : nullptr;
}

// The caller holds m_Lock, and the result points into the map, so it is good only under that lock.
// A filed identity wins over an alias. With A to B and B to C, where only C is filed, A finds C's
// entry; with A to B and B to A, the second visit to A ends the search.
const CvxwSymbolTable::Entry* CvxwSymbolTable::FindLocked(const GUID& id)
{
    // Aliases are set by others: an identity met a second time closes a circle and finds nothing.
    std::set<GUID> seen;
    GUID current = id;
    for (;;) {
        const auto at = m_IdMap.find(current);
        if (at != m_IdMap.end())
            return &at->second;
        const auto alias = m_AliasMap.find(current);
        if (alias == m_AliasMap.end() || !seen.insert(current).second)
            return nullptr;
        current = alias->second;
    }
}

// The pointer comes without a reference, unlike the result of FindItemById.
CvxwEData* CvxwSymbolTable::FindDataById(const GUID& id)
{
    CtqSingleLock lock(m_Lock);
    const Entry* entry = FindLocked(id);
    return entry ? entry->data : nullptr;
}

CtqComPtr<IUnknown> CvxwSymbolTable::FindItemById(const GUID& id)
{
    CtqSingleLock lock(m_Lock);
    const Entry* entry = FindLocked(id);
    return entry ? entry->item : CtqComPtr<IUnknown>();
}

// Files by identity alone: the item gets no name entry and does not reach the changed-data list,
// even when it is a data.
void CvxwSymbolTable::AddItem(const GUID& id, IUnknown* item)
{
    CtqComPtr<IUnknown> replaced;
    CtqSingleLock lock(m_Lock);
    Entry entry;
    entry.item = item;
    if (const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(item))
        entry.data = data.get();
    replaced = FileLocked(id, std::move(entry));
    lock.Unlock();
}

// Aliases are not followed: an identity that is only an alias removes nothing.
void CvxwSymbolTable::RemoveItem(const GUID& id)
{
    CtqComPtr<IUnknown> released;
    CtqSingleLock lock(m_Lock);
    const auto at = m_IdMap.find(id);
    if (at == m_IdMap.end())
        return;
    // Has to come before EraseLocked, which destroys the entry that holds this pointer.
    EraseName(at->second.data);
    released = EraseLocked(at);
    lock.Unlock();
}

bool CvxwSymbolTable::Contains(IUnknown* item)
{
    if (!item)
        return false;
    CtqSingleLock lock(m_Lock);
    // Compares COM identity entry by entry, because the caller may pass any interface of the
    // object and a lookup by pointer value could miss it.
    for (const auto& entry : m_IdMap)
        if (tqIsSameComObject(entry.second.item.get(), item))
            return true;
    return false;
}

std::vector<CtqComPtr<IUnknown>> CvxwSymbolTable::GetItems()
{
    std::vector<CtqComPtr<IUnknown>> items;
    CtqSingleLock lock(m_Lock);
    items.reserve(m_IdMap.size());
    for (const auto& entry : m_IdMap)
        items.push_back(entry.second.item);
    return items;
}

void CvxwSymbolTable::AddAlias(const GUID& from, const GUID& to)
{
    CtqSingleLock lock(m_Lock);
    m_AliasMap[from] = to;
}

void CvxwSymbolTable::EraseName(CvxwEData* data)
{
    if (!data)
        return;
    const auto entry = m_NameEntries.find(data);
    if (entry == m_NameEntries.end())
        return;
    m_NameMap.erase(entry->second);
    m_NameEntries.erase(entry);
}

// The caller holds m_Lock and releases the returned reference after unlocking.
CtqComPtr<IUnknown> CvxwSymbolTable::FileLocked(const GUID& id, Entry entry)
{
    Entry& slot = m_IdMap[id];
    CtqComPtr<IUnknown> replaced = std::move(slot.item);
    if (replaced) {
        const auto filed = m_IdOfItem.find(replaced.get());
        // An item filed under A and then under B has B as its reverse entry. Replacing it at A
        // must leave that entry alone, or the item could no longer be traced to B.
        if (filed != m_IdOfItem.end() && filed->second == id)
            m_IdOfItem.erase(filed);
    }
    if (entry.item)
        m_IdOfItem[entry.item.get()] = id;
    slot = std::move(entry);
    return replaced;
}

CtqComPtr<IUnknown> CvxwSymbolTable::EraseLocked(std::map<GUID, Entry>::iterator at)
{
    // Moved out first, so that erasing the entry releases nothing under the lock. The iterator is
    // invalid once this returns.
    CtqComPtr<IUnknown> released = std::move(at->second.item);
    if (released) {
        const auto filed = m_IdOfItem.find(released.get());
        if (filed != m_IdOfItem.end() && filed->second == at->first)
            m_IdOfItem.erase(filed);
    }
    m_IdMap.erase(at);
    return released;
}

bool CvxwSymbolTable::IsTaken(const tq::wstring& folded, CvxwEData* except)
{
    const auto range = m_NameMap.equal_range(folded);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second != except)
            return true;
    return false;
}

// Gives back the short name without the prefix, so the same base can serve under different
// parents. Nothing is reserved in the table; the name counts as taken only once its data is added.
// With parent "Tank" and "Tank - Log" taken by another data, base "Log" becomes "Log 1", and the
// parent's next search for "Log" starts at 2.
const tq::wstring& CvxwSymbolTable::MakeUniqueName(tq::wstring& name, CvxwEData* parent, CvxwEData* data,
                                                   const tq::wstring& base)
{
    // The prefix of the full name: the given parent's, else the data's own (its group's or its
    // offline group's name).
    const tq::wstring parentName = parent ? parent->GetQualifiedName() : data ? data->GetNamePrefix() : tq::wstring();
    const tq::wstring prefix = parentName.empty() ? tq::wstring() : parentName + u" - ";
    CtqSingleLock lock(m_Lock);
    if (!IsTaken(Fold(prefix + base), data)) {
        name = base;
        return name;
    }
    uint32_t number = 1;
    if (parent) {
        // Starting from the stored number spares the search the numbers already given out, and
        // those freed since are not reused. A stored 0, which UINT32_MAX + 1 wraps to, starts
        // again at 1.
        const auto at = parent->m_UniqueNameMap.find(base);
        if (at != parent->m_UniqueNameMap.end() && at->second > 0)
            number = at->second;
    }
    const auto candidate = [&](uint32_t n) { return base + u" " + tq::FromUtf8(std::to_string(n)); };
    // No data is excepted here, so a numbered name that the data itself holds counts as taken too.
    while (IsTaken(Fold(prefix + candidate(number)), nullptr) && number != UINT32_MAX)
        ++number;
    if (parent)
        parent->m_UniqueNameMap[base] = number + 1;
    name = candidate(number);
    return name;
}


