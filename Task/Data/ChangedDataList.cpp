// The task's changed-data list with its selection, the task interface's lookup by name, and the
// unique tool name.
#include <Task/Data/ChangedDataList.h>

#include <set>
#include <string>

#include <oleauto.h>
#include <objbase.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>

#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

CvxwChangedDataList::CvxwChangedDataList(CvxwTask* task) : m_Task(task)
{
    m_Data.reserve(10);
}

CvxwChangedDataList::~CvxwChangedDataList()
{
    CtqComPtr<CvxwEData> selected;
    std::vector<CtqComPtr<CvxwEData>> data;
    {
        CtqSingleLock lock(m_Lock);
        selected = std::move(m_SelectedData);
        data.swap(m_Data);
    }
    // Released without the lock: a last release may end a data, which leaves its table.
}

CtqComPtr<CvxwUpdateHint> CvxwChangedDataList::SelectionHint(CvxwEData* data)
{
    // The record's allocation failure is thrown to the caller as its code.
    CtqComPtr<CTQComObject<CvxwUpdateHint>> made = vxwCreateUpdateHint();
    CtqComPtr<CvxwUpdateHint> hint(made.get());
    hint->m_Changed = true;
    hint->m_SelectedDataChanged = true;
    if (data)
        hint->m_SelectedData = static_cast<IvxwEData8*>(data);
    return hint;
}

void CvxwChangedDataList::Send(CvxwUpdateHint* hint)
{
    if (hint && m_Task)
        m_Task->SendUpdateHint(hint);
}

void CvxwChangedDataList::SelectData(CvxwEData* data, uint32_t, uint32_t)
{
    if (!data) {
        const CtqComPtr<CvxwUpdateHint> hint = SelectionHint(nullptr);
        CtqComPtr<CvxwEData> previous;
        {
            CtqSingleLock lock(m_Lock);
            previous = std::move(m_SelectedData);
        }
        Send(hint.get());
        return;
    }
    // A data without top-level owner would be asked whether it may be selected; the data element
    // has no such check, so it is always selectable.
    const CtqComPtr<CvxwUpdateHint> hint = SelectionHint(data);
    CtqComPtr<CvxwEData> previous;
    bool changed = false;
    {
        CtqSingleLock lock(m_Lock);
        if (m_SelectedData.get() != data) {
            previous = std::move(m_SelectedData);
            m_SelectedData = data;
            changed = true;
        }
    }
    if (changed)
        Send(hint.get());
}

CtqComPtr<CvxwUpdateHint> CvxwChangedDataList::ClearSelectionIf(const std::function<bool(CvxwEData*)>& predicate)
{
    CtqComPtr<CvxwEData> previous;
    {
        CtqSingleLock lock(m_Lock);
        if (!m_SelectedData || !predicate(m_SelectedData.get()))
            return CtqComPtr<CvxwUpdateHint>();
        previous = std::move(m_SelectedData);
    }
    return SelectionHint(nullptr);
}

void CvxwChangedDataList::DeselectData(CvxwEData* data)
{
    if (!data)
        return;
    const CtqComPtr<CvxwUpdateHint> hint = ClearSelectionIf([data](CvxwEData* selected) { return selected == data; });
    Send(hint.get());
}

void CvxwChangedDataList::DeselectIfOwnedBy(CvxwSymbolTable* table)
{
    if (!table)
        return;
    CtqComPtr<CvxwUpdateHint> hint;
    {
        // The table's lock first, as everywhere.
        CtqSingleLock tableLock(table->m_Lock);
        hint = ClearSelectionIf([table](CvxwEData* selected) { return table->IsRegisteredLocked(selected); });
    }
    Send(hint.get());
}

CtqComPtr<CvxwEData> CvxwChangedDataList::GetSelectedData()
{
    CtqSingleLock lock(m_Lock);
    return m_SelectedData;
}

void CvxwChangedDataList::AddData(CvxwEData* data)
{
    if (!data)
        return;
    CtqSingleLock lock(m_Lock);
    m_Data.emplace_back(data);
}

void CvxwChangedDataList::RemoveData(CvxwEData* data)
{
    CtqComPtr<CvxwEData> removed;
    CtqSingleLock lock(m_Lock);
    for (auto it = m_Data.begin(); it != m_Data.end(); ++it)
        if (it->get() == data) {
            removed = std::move(*it);
            m_Data.erase(it);
            break;
        }
    lock.Unlock();
}

void CvxwChangedDataList::RemoveDataIf(const std::function<bool(CvxwEData*)>& predicate)
{
    std::vector<CtqComPtr<CvxwEData>> removed;
    CtqSingleLock lock(m_Lock);
    auto keep = m_Data.begin();
    for (auto& entry : m_Data) {
        if (predicate(entry.get()))
            removed.push_back(std::move(entry));
        else
            *keep++ = std::move(entry);
    }
    m_Data.erase(keep, m_Data.end());
    lock.Unlock();
}

std::vector<CtqComPtr<CvxwEData>> CvxwChangedDataList::GetData()
{
    CtqSingleLock lock(m_Lock);
    return m_Data;
}

std::vector<CtqComPtr<CvxwEData>> CvxwChangedDataList::TakeData()
{
    std::vector<CtqComPtr<CvxwEData>> data;
    CtqSingleLock lock(m_Lock);
    data.swap(m_Data);
    m_Data.reserve(10);
    return data;
}

void CvxwChangedDataList::Empty()
{
    // Released after the lock by the local's end.
    const std::vector<CtqComPtr<CvxwEData>> data = TakeData();
}

// ---------------------------------------------------------------------------------------------

CvxwEData* vxwFindDataByName(CvxwChangedDataList* list, const tq::wstring& name)
{
    CvxwTask* task = list ? list->m_Task : nullptr;
    if (!task)
        return nullptr;
    if (CvxwWorkAreaManager* manager = task->GetWorkAreaManager()) {
        if (const auto area = manager->GetActiveWorkArea()) {
            if (area->m_SymbolTable)
                if (CvxwEData* found = area->m_SymbolTable->FindDataByName(name))
                    return found;
            if (const CtqComPtr<IvxwOfflineDataGroup> log = area->GetActiveLog())
                if (const CtqComPtr<CvxwOfflineDataGroup> group = CvxwOfflineDataGroup::FromUnknown(log.get()))
                    if (CvxwSymbolTable* table = group->GetSymbolTable())
                        if (CvxwEData* found = table->FindDataByName(name))
                            return found;
        }
    }
    CvxwSymbolTable* general = task->GetSymbolTable2();
    return general ? general->FindDataByName(name) : nullptr;
}

tq::wstring& vxwBuildNameMapFromObject(tq::wstring& name, IUnknown* object, const GUID& toolType,
                                       const tq::wstring& base)
{
    std::set<tq::wstring> used;
    CtqComPtr<IvxwTask4> task;
    if (object && SUCCEEDED(object->QueryInterface(tq::uuidof<IvxwTask4>(), reinterpret_cast<void**>(&task))) && task) {
        IUnknown** tools = nullptr;
        ULONG count = 0;
        if (SUCCEEDED(task->GetTools(&toolType, &tools, &count)) && tools) {
            for (ULONG i = 0; i < count; ++i) {
                if (!tools[i])
                    continue;
                CtqComPtr<IvxwETool> tool;
                BSTR text = nullptr;
                if (SUCCEEDED(tools[i]->QueryInterface(tq::uuidof<IvxwETool>(), reinterpret_cast<void**>(&tool))) &&
                    tool && SUCCEEDED(tool->GetName(&text)))
                    used.insert(text ? tq::wstring(text, SysStringLen(text)) : tq::wstring());
                // A null name counts as ""; a failed query names nothing.
                SysFreeString(text);
            }
            // Every entry is released and the array freed, whatever a tool answered.
            for (ULONG i = 0; i < count; ++i)
                if (tools[i])
                    tools[i]->Release();
        }
        CoTaskMemFree(tools);
    }
    name = base;
    for (int i = 1; i <= 999; ++i) {
        if (!used.count(name))
            break;
        name = base + u" " + tq::FromUtf8(std::to_string(i));
    }
    return name;
}
