// The symbol table: filing by folded full name and by identity, the alias chain, and the
// unique-name rule.
#include <Task/Data/SymbolTable.h>

#include <string>
#include <vector>

#include <tq/wcs.h>

#include <Task/Data/EData.h>
#include <Task/Model/UpdateHint.h>

namespace {

// Aliases are set by others; a chain longer than this one is a circle.
constexpr int kMaxAliasDepth = 64;

}  // namespace

CvxwSymbolTable::CvxwSymbolTable(CvxwTask* task, bool mirror) : m_Task(task), m_Mirror(mirror) {}

CvxwSymbolTable::~CvxwSymbolTable()
{
    CtqSingleLock lock(m_Lock);
    m_NameMap.clear();
    m_NameEntries.clear();
    m_IdMap.clear();
    m_IdOfItem.clear();
}

tq::wstring CvxwSymbolTable::Fold(const tq::wstring& name)
{
    tq::wstring folded = name;
    _wcslwr_s(folded.data(), folded.size() + 1);
    return folded;
}

void CvxwSymbolTable::AddData(CvxwEData* data)
{
    if (!data)
        return;
    CtqComPtr<IUnknown> displaced;
    CtqSingleLock lock(m_Lock);
    RemoveData(data);
    m_NameEntries[data] = m_NameMap.emplace(Fold(data->GetQualifiedName()), data);
    Entry entry;
    entry.item = data->GetElementIdentity();
    entry.data = data;
    const auto present = m_IdMap.find(data->m_Id);
    // Another item filed under that identity (one that gave the identity away) leaves the table
    // altogether: the name map holds no reference of its own. It is given back after the lock.
    if (present != m_IdMap.end() && present->second.data && present->second.data != data)
        EraseName(present->second.data);
    displaced = FileLocked(data->m_Id, std::move(entry));
    lock.Unlock();
    // Mirroring into the task's changed-data list comes with the task's data selection.
}

void CvxwSymbolTable::RemoveData(CvxwEData* data)
{
    if (!data)
        return;
    CtqComPtr<IUnknown> released;
    CtqSingleLock lock(m_Lock);
    EraseName(data);
    const auto filed = m_IdOfItem.find(data->GetElementIdentity());
    if (filed != m_IdOfItem.end()) {
        const auto it = m_IdMap.find(filed->second);
        // Given back after the lock: the last reference may end the data.
        if (it != m_IdMap.end())
            released = EraseLocked(it);
    }
    lock.Unlock();
}

void CvxwSymbolTable::Clear()
{
    std::vector<Entry> items;
    {
        CtqSingleLock lock(m_Lock);
        for (auto& entry : m_IdMap)
            items.push_back(std::move(entry.second));
        m_IdMap.clear();
        m_IdOfItem.clear();
        m_NameMap.clear();
        m_NameEntries.clear();
    }
    for (const Entry& entry : items)
        if (entry.data)
            entry.data->Cleanup();
}

CvxwEData* CvxwSymbolTable::FindDataByName(const tq::wstring& name)
{
    const tq::wstring folded = Fold(name);
    CtqSingleLock lock(m_Lock);
    const auto at = m_NameMap.lower_bound(folded);
    if (at == m_NameMap.end() || at->first != folded)
        return nullptr;
    // An entry left under an outdated name finds nothing.
    return Fold(at->second->GetQualifiedName()) == folded ? at->second : nullptr;
}

IUnknown* CvxwSymbolTable::FindLocked(const GUID& id, int depth)
{
    const auto at = m_IdMap.find(id);
    if (at != m_IdMap.end())
        return at->second.item.get();
    const auto alias = m_AliasMap.find(id);
    if (alias == m_AliasMap.end() || depth >= kMaxAliasDepth)
        return nullptr;
    return FindLocked(alias->second, depth + 1);
}

CvxwEData* CvxwSymbolTable::FindDataById(const GUID& id)
{
    CtqSingleLock lock(m_Lock);
    IUnknown* item = FindLocked(id, 0);
    if (!item)
        return nullptr;
    for (const auto& entry : m_IdMap)
        if (entry.second.item.get() == item)
            return entry.second.data;
    return nullptr;
}

CtqComPtr<IUnknown> CvxwSymbolTable::FindItemById(const GUID& id)
{
    CtqSingleLock lock(m_Lock);
    return CtqComPtr<IUnknown>(FindLocked(id, 0));
}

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

void CvxwSymbolTable::RemoveItem(const GUID& id)
{
    CtqComPtr<IUnknown> released;
    CtqSingleLock lock(m_Lock);
    const auto at = m_IdMap.find(id);
    if (at == m_IdMap.end())
        return;
    EraseName(at->second.data);
    released = EraseLocked(at);
    lock.Unlock();
}

bool CvxwSymbolTable::Contains(IUnknown* item)
{
    if (!item)
        return false;
    CtqSingleLock lock(m_Lock);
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

CtqComPtr<IUnknown> CvxwSymbolTable::FileLocked(const GUID& id, Entry entry)
{
    Entry& slot = m_IdMap[id];
    CtqComPtr<IUnknown> replaced = std::move(slot.item);
    if (replaced) {
        const auto filed = m_IdOfItem.find(replaced.get());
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

const tq::wstring& CvxwSymbolTable::MakeUniqueName(tq::wstring& name, CvxwEData* parent, CvxwEData* data,
                                                   const tq::wstring& base)
{
    const tq::wstring parentName = parent ? parent->GetQualifiedName() : tq::wstring();
    const tq::wstring prefix = parentName.empty() ? tq::wstring() : parentName + u" - ";
    CtqSingleLock lock(m_Lock);
    if (!IsTaken(Fold(prefix + base), data)) {
        name = base;
        return name;
    }
    uint32_t number = 1;
    if (parent) {
        const auto at = parent->m_UniqueNameMap.find(base);
        if (at != parent->m_UniqueNameMap.end() && at->second > 0)
            number = at->second;
    }
    const auto candidate = [&](uint32_t n) { return base + u" " + tq::FromUtf8(std::to_string(n)); };
    while (IsTaken(Fold(prefix + candidate(number)), nullptr) && number != UINT32_MAX)
        ++number;
    if (parent)
        parent->m_UniqueNameMap[base] = number + 1;
    name = candidate(number);
    return name;
}
