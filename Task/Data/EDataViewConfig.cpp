// Custom view configurations of the data element: the additional view copies views make and give
// up, the refresh of a view copy after its view changed how it shows the data (at once, or in step
// with the execution of the block that produces the source), the same for a batch of copies, and
// the small queries of the same interface range (value pairs, containing groups).
//
// Lock order everywhere: the task lock, the task's view-data lock, then a view copy's second lock.
// The second lock guards the copy's synchronised count and its update event only; it is never
// held while the task lock is awaited or while a caller waits for the producing block.
#include <Task/Data/EData.h>

#include <algorithm>
#include <map>

#include <objbase.h>

#include <Task/Data/DataObject.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EDataInfo.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr ULONG kNoWait = 0xFFFFFFFF;
// The refresh is left to the next execution of the producing block.
constexpr HRESULT kRefreshDeferred = 0x40206;

IvxwEData* AsEData(CvxwEData* data)
{
    return data ? static_cast<IvxwEData8*>(data) : nullptr;
}

unsigned TraceAddress(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(object));
}

// The task lock, unless the caller holds it already; none without a task.
class TaskLockScope {
public:
    TaskLockScope(CvxwTask* task, bool alreadyLocked) : m_Task(alreadyLocked ? nullptr : task)
    {
        if (m_Task)
            m_Task->LockTask();
    }
    ~TaskLockScope()
    {
        if (m_Task)
            m_Task->DoModifyExit(0, 0, true);
    }
    TaskLockScope(const TaskLockScope&) = delete;
    TaskLockScope& operator=(const TaskLockScope&) = delete;

private:
    CvxwTask* m_Task;
};

// The task's view-data lock for writing; none without a task.
class ViewDataWriteScope {
public:
    explicit ViewDataWriteScope(CvxwTask* task) : m_Task(task)
    {
        if (m_Task && m_Task->LockViewData(INFINITE, TRUE) != S_OK)
            m_Task = nullptr;
    }
    ~ViewDataWriteScope()
    {
        if (m_Task)
            m_Task->UnlockViewData();
    }
    ViewDataWriteScope(const ViewDataWriteScope&) = delete;
    ViewDataWriteScope& operator=(const ViewDataWriteScope&) = delete;

private:
    CvxwTask* m_Task;
};

// The execution engine of the data's work area; null when none.
IvxwBlockEngine* EngineOf(CvxwEData* data)
{
    CtqComPtr<IUnknown> area;
    data->GetWorkArea(area);
    CtqComPtr<IvxwEngineOwner> owner;
    if (!area || FAILED(area->QueryInterface(tq::uuidof<IvxwEngineOwner>(), reinterpret_cast<void**>(&owner))) ||
        !owner)
        return nullptr;
    return owner->GetBlockEngine();
}

// A new copy of the source's type that mirrors it, under the parent copy (null for the top copy);
// null when it cannot be made.
CtqComPtr<CvxwEData> NewViewCopy(CvxwEData* source, CvxwEData* parent)
{
    if (!source->m_Info)
        return nullptr;
    CvxwTask* task = source->m_Task;
    CvxwSymbolTable* table = task && task->m_SymbolTable ? task->m_SymbolTable : source->m_SymbolTable;
    CtqComPtr<CvxwEData> copy;
    try {
        copy.Attach(vxwCreateDataObject(static_cast<CvxwEDataInfo*>(source->m_Info), table, tq::wstring(), nullptr,
                                        parent, nullptr, false));
    } catch (...) {
        return nullptr;
    }
    if (!copy)
        return nullptr;
    if (parent && copy->m_DataGroup != parent) {
        // A user data group takes no members through the group edit (its members belong to other
        // blocks): the copy of one holds its member copies all the same, so that they are reached
        // and cleaned up with it.
        {
            CtqSingleLock lock(copy->m_DataLock);
            copy->m_DataGroup = parent;
        }
        {
            CtqSingleLock lock(parent->m_DataLock);
            if (std::find(parent->m_GroupedData.begin(), parent->m_GroupedData.end(), copy) ==
                parent->m_GroupedData.end())
                parent->m_GroupedData.push_back(copy);
        }
        copy->AddContainingGroup(parent);
    }
    if (source->IsGroupData(1) == S_OK) {
        CtqSingleLock lock(copy->m_DataLock);
        copy->m_IsUserDataGroup = true;
    }
    {
        CtqSingleLock lock(copy->m_SecondLock);
        copy->m_ViewDataSource = source;
    }
    copy->InitNew();
    return copy;
}

// The copy and the member copies below it, each once.
void CollectCopyTree(CvxwEData* copy, std::vector<CtqComPtr<CvxwEData>>& out)
{
    if (std::find(out.begin(), out.end(), copy) != out.end())
        return;
    out.emplace_back(copy);
    std::vector<CtqComPtr<CvxwEData>> members;
    {
        CtqSingleLock lock(copy->m_DataLock);
        members = copy->m_GroupedData;
    }
    for (const auto& member : members)
        if (member)
            CollectCopyTree(member, out);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Additional view copies

STDMETHODIMP CvxwEData::CreateViewDataCopy(IvxwEData** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    CatchUpIteration();
    // A view copy's copies mirror its source, and are kept where the source's completion passes
    // synchronise them.
    CtqComPtr<CvxwEData> source;
    {
        CtqSingleLock lock(m_SecondLock);
        source = m_ViewDataSource ? m_ViewDataSource : this;
    }
    const CtqComPtr<CvxwEData> top = NewViewCopy(source, nullptr);
    if (!top)
        return E_FAIL;
    {
        CtqSingleLock lock(source->m_DataLock);
        source->m_AdditionalViewCopies.insert(top);
    }
    // The member copies mirror the grouped data, level by level.
    std::vector<std::pair<CtqComPtr<CvxwEData>, CtqComPtr<CvxwEData>>> pending{{source, top}};
    std::set<CvxwEData*> visited{source.get()};
    while (!pending.empty()) {
        const auto [group, groupCopy] = pending.back();
        pending.pop_back();
        std::vector<CtqComPtr<CvxwEData>> members;
        {
            CtqSingleLock lock(group->m_DataLock);
            members = group->m_GroupedData;
        }
        for (const auto& member : members) {
            if (!member || !visited.insert(member.get()).second)
                continue;
            if (const CtqComPtr<CvxwEData> memberCopy = NewViewCopy(member, groupCopy))
                pending.emplace_back(member, memberCopy);
        }
    }
    *copy = AsEData(top.get());
    (*copy)->AddRef();
    return S_OK;
}

void CvxwEData::DropViewCopyTree(CvxwEData* copy) noexcept
{
    if (!copy)
        return;
    std::vector<CtqComPtr<CvxwEData>> tree;
    try {
        CollectCopyTree(copy, tree);
    } catch (...) {
        tree.assign(1, CtqComPtr<CvxwEData>(copy));
    }
    // The members first: the group's Cleanup lets a user data group's members go unseen.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        CvxwEData* data = it->get();
        if (data->m_SymbolTable)
            data->m_SymbolTable->RemoveData(data);
        CtqSingleLock lock(data->m_SecondLock);
        data->Cleanup();
        data->m_ViewDataSource = nullptr;
    }
}

STDMETHODIMP CvxwEData::RemoveViewDataCopy(IvxwEData* copy)
{
    if (!copy)
        return E_POINTER;
    const CtqComPtr<CvxwEData> target = FromUnknown(copy);
    if (!target)
        return S_FALSE;
    CtqComPtr<CvxwEData> source;
    {
        CtqSingleLock lock(m_SecondLock);
        source = m_ViewDataSource ? m_ViewDataSource : this;
    }
    CtqComPtr<CvxwEData> removed;
    {
        CtqSingleLock second(target->m_SecondLock);
        CtqSingleLock lock(source->m_DataLock);
        const auto found = source->m_AdditionalViewCopies.find(target);
        if (found == source->m_AdditionalViewCopies.end())
            return S_FALSE;
        removed = *found;
        source->m_AdditionalViewCopies.erase(found);
        removed->m_ViewDataSource = nullptr;
    }
    removed->ReleaseViewOwner();
    DropViewCopyTree(removed);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Refresh after a custom view configuration changed

HRESULT CvxwEData::DoCustomViewDataConfigurationChanged(const std::vector<CtqComPtr<CvxwEData>>& list,
                                                        ULONG waitMilliseconds, bool taskLocked)
{
    VXW_TRACE_LEVEL(2, u"Custom view data configuration changed: %X", TraceAddress(this));
    CtqComPtr<CvxwEData> source;
    uint32_t before = 0;
    {
        CtqSingleLock second(m_SecondLock);
        source = m_ViewDataSource;
        before = m_SynchronizedCount;
    }
    if (!source)
        return E_FAIL;
    CvxwTask* task = m_Task ? m_Task : source->m_Task;

    // A copy under the view-data write lock while the source stands still; the batch goes through
    // one forced completion of its group root.
    const auto copyNow = [&](const std::vector<CtqComPtr<CvxwEData>>& copies) {
        ViewDataWriteScope viewData(task);
        VXW_TRACE_LEVEL(3, u"Performing CopyAsViewData for Custom View Config Changed: %X", TraceAddress(this));
        vxwChangeFreeze freeze(source);
        if (copies.size() < 2)
            source->SynchronizeCopy(this);
        else
            source->ForceViewDataUpdate(copies);
    };

    bool copied = false;
    bool waiting = false;
    {
        TaskLockScope taskLock(task, taskLocked);
        IvxwBlockEngine* engine = task ? EngineOf(source) : nullptr;
        CvxwEBlock* producer = GetTopLevelOwner(source);
        bool now = !task || !engine || !engine->IsExecuting() || !producer;
        bool blockLocked = false;
        if (!now) {
            if (engine->IsInExecution() && engine->AreAllBlocksInClusterSimulatingExecution(producer->m_ExecutionClusterID))
                now = true;
            else if (waitMilliseconds != kNoWait && producer->TakeExecutionLock(0)) {
                if (before == source->GetRootChangeCount()) {
                    now = true;
                    blockLocked = true;
                } else {
                    producer->ReleaseExecutionLock();
                }
            }
        }
        if (now) {
            copyNow(list);
            copied = true;
        } else {
            if (!taskLocked)
                ResetChangeCounts();
            if (waitMilliseconds != kNoWait) {
                CtqSingleLock second(m_SecondLock);
                // A copy that came since `before` was read needs no waiting for.
                if (m_SynchronizedCount == before) {
                    if (m_UpdateEvent == INVALID_HANDLE_VALUE || !m_UpdateEvent) {
                        // Manual reset: one copy releases every waiter on it.
                        m_UpdateEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
                        if (!m_UpdateEvent)
                            m_UpdateEvent = INVALID_HANDLE_VALUE;
                    }
                    if (m_UpdateEvent != INVALID_HANDLE_VALUE) {
                        ++m_UpdateWaiters;
                        waiting = true;
                    }
                }
            }
        }
        if (blockLocked)
            producer->ReleaseExecutionLock();
    }

    if (waiting) {
        HANDLE event = INVALID_HANDLE_VALUE;
        {
            CtqSingleLock second(m_SecondLock);
            event = m_UpdateEvent;
        }
        // Counted as a waiter, the event stays open until this wait is over.
        tqWaitWithMessageLoopPumpAll(&event, 1, waitMilliseconds);
        TaskLockScope taskLock(task, false);
        bool synchronised = false;
        {
            CtqSingleLock second(m_SecondLock);
            if (--m_UpdateWaiters == 0) {
                CloseHandle(m_UpdateEvent);
                m_UpdateEvent = INVALID_HANDLE_VALUE;
            }
            synchronised = m_SynchronizedCount != before;
        }
        if (!synchronised) {
            VXW_TRACE_LEVEL(2, u"Forcing unsynchronized viewing data update: %X", TraceAddress(this));
            copyNow({});
            copied = true;
        }
    }
    return copied ? S_OK : kRefreshDeferred;
}

STDMETHODIMP CvxwEData::CustomViewDataConfigurationChanged(ULONG waitMilliseconds)
{
    return DoCustomViewDataConfigurationChanged({}, waitMilliseconds, false);
}

STDMETHODIMP CvxwEData::MultiCustomViewDataConfigurationChanged(IvxwEData** data, ULONG count, ULONG waitMilliseconds)
{
    if (count == 0)
        return S_OK;
    if (!data)
        return E_POINTER;
    std::vector<CtqComPtr<CvxwEData>> copies;
    for (ULONG i = 0; i < count; ++i)
        if (CtqComPtr<CvxwEData> copy = FromUnknown(data[i]))
            if (std::find(copies.begin(), copies.end(), copy) == copies.end())
                copies.push_back(std::move(copy));
    bool refreshed = false;
    VXW_ASSERT_EXPR(u"m_Task", m_Task != nullptr, u"No Task");
    if (!m_Task) {
        // Nothing executes without a task: each copy is made at once, without a lock.
        for (const auto& copy : copies) {
            CtqComPtr<CvxwEData> source;
            {
                CtqSingleLock second(copy->m_SecondLock);
                source = copy->m_ViewDataSource;
            }
            if (!source)
                continue;
            vxwChangeFreeze freeze(source);
            source->SynchronizeCopy(copy);
            refreshed = true;
        }
        return refreshed ? S_OK : kRefreshDeferred;
    }

    // The copies by their group root, each root's in array order (the root among them when given).
    std::map<CvxwEData*, std::vector<CtqComPtr<CvxwEData>>> byRoot;
    for (const auto& copy : copies) {
        CtqComPtr<IvxwEData> root;
        copy->GetDataGroup(1, &root);
        const CtqComPtr<CvxwEData> rootData = FromUnknown(root);
        byRoot[rootData ? rootData.get() : copy.get()].push_back(copy);
    }
    std::vector<CtqComPtr<CvxwEData>> deferred;
    {
        TaskLockScope taskLock(m_Task, false);
        for (const auto& entry : byRoot) {
            const std::vector<CtqComPtr<CvxwEData>>& list = entry.second;
            if (list.empty())
                continue;
            const HRESULT hr = list.front()->DoCustomViewDataConfigurationChanged(list, kNoWait, true);
            if (hr == S_OK)
                refreshed = true;
            else if (hr == kRefreshDeferred)
                deferred.push_back(list.front());
        }
    }
    for (const auto& copy : deferred)
        if (copy->DoCustomViewDataConfigurationChanged({}, waitMilliseconds, false) == S_OK)
            refreshed = true;
    return refreshed ? S_OK : kRefreshDeferred;
}

// ---------------------------------------------------------------------------------------------
// Value pairs and containing groups

STDMETHODIMP CvxwEData::AddValuePair(ULONGLONG first, ULONGLONG second)
{
    {
        CtqSingleLock lock(m_DataLock);
        m_ViewValuePairs.emplace(first, second);
    }
    SendDataChangedHint();
    return S_OK;
}

STDMETHODIMP CvxwEData::RemoveValuePair(ULONGLONG first, ULONGLONG second)
{
    size_t erased = 0;
    {
        CtqSingleLock lock(m_DataLock);
        erased = m_ViewValuePairs.erase({first, second});
    }
    if (erased)
        SendDataChangedHint();
    return S_OK;
}

STDMETHODIMP CvxwEData::GetValuePairs(ULONGLONG** first, ULONGLONG** second, ULONG* count)
{
    if (!first || !second || !count)
        return E_POINTER;
    *first = nullptr;
    *second = nullptr;
    *count = 0;
    CtqSingleLock lock(m_DataLock);
    if (m_ViewValuePairs.empty())
        return S_OK;
    const size_t n = m_ViewValuePairs.size();
    auto* a = static_cast<ULONGLONG*>(CoTaskMemAlloc(n * sizeof(ULONGLONG)));
    auto* b = static_cast<ULONGLONG*>(CoTaskMemAlloc(n * sizeof(ULONGLONG)));
    if (!a || !b) {
        CoTaskMemFree(a);
        CoTaskMemFree(b);
        return E_OUTOFMEMORY;
    }
    size_t i = 0;
    for (const auto& pair : m_ViewValuePairs) {
        a[i] = pair.first;
        b[i] = pair.second;
        ++i;
    }
    *first = a;
    *second = b;
    *count = static_cast<ULONG>(n);
    return S_OK;
}

STDMETHODIMP CvxwEData::GetContainingGroups(IvxwEData*** groups, ULONG* count)
{
    if (!groups || !count)
        return E_POINTER;
    // Referenced under the lock: a group leaves the list at its Cleanup under the same lock.
    CtqSingleLock lock(m_DataLock);
    return ToInterfaceArray(m_ContainingGroups, groups, count);
}
