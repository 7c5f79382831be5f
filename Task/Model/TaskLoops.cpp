// The task's external-input data with undo: creating, deleting and replacing an external input,
// each an undo action, and the bodies that list and unlist the inputs again; the edit of the
// external inputs through the task interface, the input values applied to them and the lookup of
// the data that replaces another while a block is modified or inserted.
#include <Task/Model/Task.h>

#include <algorithm>

#include <tq/hresult.h>
#include <tqundo/tqaction.h>

#include <Task/Core/Language.h>
#include <Task/Data/DataObject.h>
#include <Task/Data/EData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Plugins/PluginManager.h>
#include <PluginInterface/vxwDataValue.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// Resource ID of the text given to every undo action created in this file; create, delete and
// replace share it.
constexpr UINT kDataActionText = 122;

// The first registered subclass that is a data type, for a type that is none itself.
CvxwEDataInfo* FindCreatableDataInfo(const GUID& type)
{
    // A type that is itself registered is taken as it stands; its subclasses are consulted only
    // when it is not found.
    if (CvxwEDataInfo* info = vxwFindDataInfo(type))
        return info;
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return nullptr;
    std::set<GUID> leaves;
    // The set is ordered by GUID, so the subclass taken below is the one with the smallest GUID,
    // whatever order the manager collected them in. The other entries are not tried.
    manager->CollectSubclasses(type, leaves);
    return leaves.empty() ? nullptr : vxwFindDataInfo(*leaves.begin());
}

}  // namespace

// One step of a creation or a deletion. Each action owns two of these for the same data with
// opposite add flags, one to do and one to undo. The reference keeps the data alive while it is
// out of the list, so undo brings back the same object and not a copy.
struct CvxwTask::ActionCreateDeleteExternalInputInfo {
    CtqComPtr<CvxwEData> data;
    bool add = true;
};

// One step of a replacement: add goes into the list and remove leaves it. The undo record is the
// same pair with the sides swapped.
struct CvxwTask::ActionReplaceExternalInputInfo {
    CtqComPtr<CvxwEData> add;
    CtqComPtr<CvxwEData> remove;
};

// Takes the data out of the external-input list, keeping the order of the others.
static void UnlistExternalInput(Bramble::CtqCS& lock, std::vector<CtqComPtr<CvxwEData>>& inputs, CvxwEData* data)
{
    CtqComPtr<CvxwEData> removed;  // released after the lock
    CtqSingleLock guard(lock);
    const auto found = std::find_if(inputs.begin(), inputs.end(),
                                    [&](const CtqComPtr<CvxwEData>& input) { return input.get() == data; });
    if (found == inputs.end())
        return;
    // Takes a reference of its own before the erase, so the erase cannot drop the last one and run
    // the data's destruction under the lock.
    removed = *found;
    inputs.erase(found);
}

static void ListExternalInput(CvxwTask& task, CvxwEData* data)
{
    GUID id = GUID_NULL;
    data->GetDataId(&id);
    // The list holds an input once: listing one already there does nothing.
    task.AddExternalInput(id, data->GetElementIdentity());
}

HRESULT CvxwTask::DoCreateExternalInputData(const GUID& type, const tq::wstring& name, const tq::wstring& displayName,
                                            IUnknown* source, IvxwEData** out)
{
    // The out pointer is optional. It is null on every failure path, and on success it carries a
    // reference that the caller has to release.
    if (out)
        *out = nullptr;
    if (IsEqualGUID(type, GUID_NULL)) {
        VXW_ASSERT_EXPR(u"type != GUID_NULL", false, u"NULL type passed to CreateInputData");
        return E_FAIL;
    }
    CvxwEDataInfo* info = FindCreatableDataInfo(type);
    if (!info || !m_SymbolTable2)
        return E_FAIL;
    CvxwActionTransaction transaction(this, tq::wstring());
    CtqComPtr<CvxwEData> made;
    bool listed = false;
    try {
        CtqComPtr<CvxwEData> from;
        if (source) {
            CtqComPtr<IvxwEData> asData;
            source->QueryInterface(IID_IvxwEData, reinterpret_cast<void**>(&asData));
            from = CvxwEData::FromUnknown(asData.get());
            // A source that is no task data ends the creation, so the caller never gets a new data
            // that silently lacks the source's value.
            if (!from)
                throw static_cast<HRESULT>(E_INVALIDARG);
        }
        // Attach takes over the reference that the creation returns without adding another.
        made.Attach(vxwCreateDataObject(info, m_SymbolTable2, name, nullptr, nullptr, nullptr, true));
        if (!made)
            throw static_cast<HRESULT>(E_FAIL);
        if (!displayName.empty()) {
            CtqSingleLock lock(made->m_DataLock);
            made->m_AlternativeName = displayName;
        }
        // A data made from a source takes its value and is no external input of its own.
        if (from)
            made->CopyFrom(static_cast<IvxwEData8*>(from.get()));
        else {
            ListExternalInput(*this, made.get());
            listed = true;
        }
        // The list's lock is not held here: the values reach the plug-in's data.
        ApplyInputValue(displayName.empty() ? name : displayName, false);
        // Both records hold the same data. Redo runs the body with add true and lists it again,
        // undo runs it with add false and takes it out.
        auto* doInfo = new ActionCreateDeleteExternalInputInfo{made, true};
        auto* undoInfo = new ActionCreateDeleteExternalInputInfo{made, false};
        auto* action = new CtqGenericActionPtr<CvxwTask, ActionCreateDeleteExternalInputInfo>(
            vxwLoadResourceString(kDataActionText), doInfo, undoInfo, this, &CvxwTask::ActionCreateDeleteExternalInput);
        // The listing has already happened above, so the action enters the stack as done; its
        // first run is then an undo.
        action->SetDoneFlag(true);
        GetCurrentActionStack()->AddAction(action);
    } catch (HRESULT code) {
        // No external input without its undo action.
        if (listed)
            UnlistExternalInput(m_ExternalInputLock, m_ExternalInputs, made.get());
        VXW_TRACE(u"Failed to create data");
        return FAILED(code) ? code : E_FAIL;
    } catch (...) {
        if (listed)
            UnlistExternalInput(m_ExternalInputLock, m_ExternalInputs, made.get());
        VXW_TRACE(u"Failed to create data");
        return E_FAIL;
    }
    transaction.Close();
    if (out) {
        *out = static_cast<IvxwEData*>(made.get());
        (*out)->AddRef();
    }
    // Views are told only after the transaction has closed, when the data is listed, has its value
    // and can be undone.
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    made->NotifyDataAdded(hint.get(), false);
    SendUpdateHint(hint.get());
    return S_OK;
}

// Body of both the redo and the undo of a creation or a deletion; the add flag of the record picks
// the direction. It repeats the listing, the deleted flag and the notification of the first run,
// but adds no new action to the stack.
void CvxwTask::ActionCreateDeleteExternalInput(ActionCreateDeleteExternalInputInfo& info)
{
    if (!info.data)
        return;
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    if (info.add) {
        ListExternalInput(*this, info.data.get());
        info.data->SetIsDeleted(false, true);
        info.data->NotifyDataAdded(hint.get(), false);
    } else {
        UnlistExternalInput(m_ExternalInputLock, m_ExternalInputs, info.data.get());
        info.data->SetIsDeleted(true, true);
        info.data->NotifyDataRemoved(hint.get(), false);
    }
    SendUpdateHint(hint.get());
    // The deleted flag is set last from what the list really holds, so flag and list agree
    // whatever the steps above did. After a normal add, IsExternalInputData is true and the flag
    // ends as false.
    info.data->SetIsDeleted(!IsExternalInputData(info.data->GetElementIdentity()), true);
    SetModified();
}

// Takes the input out of the list together with the value stored under its display name, marks it
// deleted, refreshes its users and records the step as an action that is already done.
HRESULT CvxwTask::DoDeleteExternalInputData(CvxwEData* data)
{
    if (!data)
        return E_POINTER;
    CvxwActionTransaction transaction(this, tq::wstring());
    {
        // Extracting the map node unhooks it without destroying its key or value. As it is
        // declared before the lock object, it is destroyed after it.
        decltype(m_InputValues)::node_type dropped;  // freed after the lock
        CtqSingleLock lock(m_ExternalInputLock);
        const auto stored = m_InputValues.find(data->GetDisplayName());
        if (stored != m_InputValues.end())
            dropped = m_InputValues.extract(stored);
        // This takes the same lock a second time on the same thread, so the lock has to be
        // re-entrant. Holding it across both steps lets no other thread see the input listed with
        // its value already gone.
        UnlistExternalInput(m_ExternalInputLock, m_ExternalInputs, data);
    }
    data->SetIsDeleted(true, true);
    RefreshInvalidDataUsers({CtqComPtr<CvxwEData>(data)}, false, false);
    // The mirror of a creation: do removes the data and undo lists it again.
    auto* doInfo = new ActionCreateDeleteExternalInputInfo{data, false};
    auto* undoInfo = new ActionCreateDeleteExternalInputInfo{data, true};
    auto* action = new CtqGenericActionPtr<CvxwTask, ActionCreateDeleteExternalInputInfo>(
        vxwLoadResourceString(kDataActionText), doInfo, undoInfo, this, &CvxwTask::ActionCreateDeleteExternalInput);
    action->SetDoneFlag(true);
    GetCurrentActionStack()->AddAction(action);
    transaction.Close();
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    data->NotifyDataRemoved(hint.get(), false);
    SendUpdateHint(hint.get());
    return S_OK;
}

// Swaps an external input for a new one of another type under the same name and display name. The
// creation inside records its own action, and the replacement adds a second one within the outer
// transaction.
bool CvxwTask::DoReplaceExternalInputData(CvxwEData* old, const GUID& type, IvxwEData** out)
{
    if (out)
        *out = nullptr;
    if (!old)
        return false;
    CvxwActionTransaction transaction(this, tq::wstring());
    // The old input leaves first because the creation applies the stored value by display name,
    // which the two share; while still listed, the old one would be given the value too.
    UnlistExternalInput(m_ExternalInputLock, m_ExternalInputs, old);
    IvxwEData* created = nullptr;
    if (FAILED(DoCreateExternalInputData(type, old->GetNameText(), old->GetDisplayName(), nullptr, &created)) ||
        !created) {
        // Without a successor the old input goes back into the list, so a failed replacement does
        // not lose it.
        ListExternalInput(*this, old);
        return false;
    }
    // The variable made holds a reference of its own, apart from the one that came with created.
    // That one is passed to the caller at the end, or released when nobody asked for it.
    const CtqComPtr<CvxwEData> made = CvxwEData::FromUnknown(created);
    AddDataCache(old->GetElementIdentity(), made ? made->GetElementIdentity() : nullptr);
    // Users of the old data are refreshed only after the new one was registered for it, so the
    // successor is already known at that moment.
    RefreshInvalidDataUsers({CtqComPtr<CvxwEData>(old)}, false, false);
    auto* doInfo = new ActionReplaceExternalInputInfo{made, old};
    auto* undoInfo = new ActionReplaceExternalInputInfo{old, made};
    auto* action = new CtqGenericActionPtr<CvxwTask, ActionReplaceExternalInputInfo>(
        vxwLoadResourceString(kDataActionText), doInfo, undoInfo, this, &CvxwTask::ActionReplaceExternalInput);
    action->SetDoneFlag(true);
    GetCurrentActionStack()->AddAction(action);
    transaction.Close();
    if (out)
        *out = created;
    else
        created->Release();
    return true;
}

void CvxwTask::ActionReplaceExternalInput(ActionReplaceExternalInputInfo& info)
{
    // Either side of the record may be null and is then skipped.
    if (info.add)
        ListExternalInput(*this, info.add.get());
    if (info.remove)
        UnlistExternalInput(m_ExternalInputLock, m_ExternalInputs, info.remove.get());
    SetModified();
}

// ---------------------------------------------------------------------------------------------
// The edit of the external inputs.

HRESULT CvxwTask::BeginEditExternalInputs()
{
    const uint32_t self = vxwTaskDetail::CurrentThreadID();
    {
        CtqSingleLock guard(m_LockGuard);
        // One edit per thread: a second begin would need a second end to leave the lock.
        if (!self || m_ExternalInputEditThread == self)
            return vxwTaskDetail::kLockNotObtained;
    }
    // The wait has no time limit, so the guard must not be held here. The thread that owns the
    // edit needs the guard in EndEditExternalInputs before it can leave the lock, and both would
    // wait for ever.
    if (!DoModifyEnter(false, false, INFINITE, false, true, true, 0, true))
        return vxwTaskDetail::kLockNotObtained;
    CtqSingleLock guard(m_LockGuard);
    // Written only once the modify lock is held, so a non-zero value names the thread whose edit
    // is open.
    m_ExternalInputEditThread = self;
    return S_OK;
}

// Has to run on the thread that began the edit; from any other it returns kLockNotObtained and
// changes nothing. It optionally synchronises the views of all inputs and marks the first block
// for execution, then ends the edit.
HRESULT CvxwTask::EndEditExternalInputs(bool synchronise, bool markForExecution)
{
    const uint32_t self = vxwTaskDetail::CurrentThreadID();
    {
        // Leaving the lock for another thread would corrupt its owner's count.
        CtqSingleLock guard(m_LockGuard);
        if (!self || m_ExternalInputEditThread != self || m_CurrentCommandThread != self)
            return vxwTaskDetail::kLockNotObtained;
    }
    // A failure is kept and rethrown at the end, because the edit must be closed and the lock left
    // before the caller sees it.
    std::exception_ptr failure;
    try {
        if (synchronise) {
            if (LockViewData(INFINITE, TRUE) != S_OK)
                throw static_cast<HRESULT>(E_FAIL);
            // Created only after LockViewData succeeded, so the unlock always has its lock, also
            // when one of the synchronisations throws.
            struct Unlock {
                CvxwTask* task;
                ~Unlock() { task->UnlockViewData(); }
            } unlock{this};
            for (const CtqComPtr<CvxwEData>& input : GetExternalInputs()) {
                if (input->GetOfflineDataGroup())
                    input->SynchronizeViewData(1, nullptr, false);
                else
                    input->SynchronizeRootViewData(1, nullptr, false);
            }
        }
        // Without a current block list or a first block there is nothing to mark, which is no
        // error.
        if (markForExecution)
            if (CvxwBlockList* list = GetCurrentBlockList())
                if (CvxwEBlock* first = list->GetBlockFromIndex(0))
                    NeedToExecute(first->GetElementIdentity(), 0, 0);
    } catch (...) {
        failure = std::current_exception();
    }
    // The edit ends and the lock is left on every path.
    {
        // Cleared while the modify lock is still held. After the exit another thread could already
        // have begun its edit, and a late clear would wipe its ID and make its end call fail.
        CtqSingleLock guard(m_LockGuard);
        m_ExternalInputEditThread = 0;
    }
    DoModifyExit(4, 0, true);
    if (failure)
        std::rethrow_exception(failure);
    return S_OK;
}

// Runs the body inside an edit, opening one only when this thread has none.
HRESULT CvxwTask::InExternalInputEdit(const std::function<HRESULT()>& body)
{
    const uint32_t self = vxwTaskDetail::CurrentThreadID();
    bool inside = false;
    {
        CtqSingleLock guard(m_LockGuard);
        inside = self && m_ExternalInputEditThread == self;
    }
    // In a nested call the body runs directly, and what it throws passes through to the outer
    // call, which turns it into a failure code. The outer call also ends the edit.
    if (inside)
        return body();
    const HRESULT begun = BeginEditExternalInputs();
    if (FAILED(begun))
        return begun;
    HRESULT result = S_OK;
    try {
        result = body();
    } catch (HRESULT code) {
        result = FAILED(code) ? code : E_FAIL;
    } catch (...) {
        result = E_FAIL;
    }
    EndEditExternalInputs(true, true);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Input values.

void CvxwTask::ApplyInputValue(const tq::wstring& name, bool resetWhenMissing)
{
    // Remembers whether this call took the modify lock itself; a caller that already holds it must
    // not find it released on return.
    const bool entered = !IsLocked();
    if (entered && !DoModifyEnter(false, false, INFINITE, false, false, true, 0, false))
        return;
    struct Leave {
        CvxwTask* task;
        bool entered;
        ~Leave()
        {
            // The view lock was taken last and is given back first, the reverse of the order of
            // entry.
            task->UnlockViewData();
            if (entered)
                task->DoModifyExit(0, 0, false);
        }
    };
    // The Leave object does not exist yet, so this path gives the modify lock back by hand and
    // leaves the view lock, which was not obtained, alone.
    if (LockViewData(INFINITE, TRUE) != S_OK) {
        if (entered)
            DoModifyExit(0, 0, false);
        return;
    }
    const Leave leave{this, entered};
    for (const CtqComPtr<CvxwEData>& input : GetExternalInputs()) {
        // The loop goes on after a match, since several inputs can share a display name and each
        // of them gets the value.
        if (input->GetDisplayName() != name)
            continue;
        CtqVariant value;
        bool stored = false;
        {
            // The value is copied under the lock and set after it is released, so no call into the
            // data runs with the list locked.
            CtqSingleLock lock(m_ExternalInputLock);
            const auto found = m_InputValues.find(name);
            if (found != m_InputValues.end()) {
                value = found->second;
                stored = true;
            }
        }
        CtqComPtr<IvxwDataValue> target;
        input->GetElementIdentity()->QueryInterface(IID_IvxwDataValue, reinterpret_cast<void**>(&target));
        if (target && stored) {
            // The last two fields come from the variant itself. A plain VT_R8 gives 5 and 0
            // dimensions; a two-dimensional array of VT_R8 gives 0x2005 and 2.
            const vxwValueType type{16, 0, value.vt, (value.vt & VT_ARRAY) ? value.GetArrayDim() : 0u};
            target->SetValue(&type, &value);
        } else if (target && resetWhenMissing) {
            // Only a caller that asks for it resets an input without a stored value: the load
            // passes true, while a creation passes false and keeps the value the data already has.
            target->ResetValue();
        }
        if (input->m_DataGroup)
            input->SynchronizeRootViewData(1, nullptr, false);
        else
            input->SynchronizeViewData(1, nullptr, false);
    }
}

// ---------------------------------------------------------------------------------------------
// The data that replaces another.

void CvxwTask::SetDataLookupCache(IUnknown* container, uint32_t count, IUnknown* data)
{
    CtqComPtr<IUnknown> previous;  // released after the guard
    CtqSingleLock guard(m_LockGuard);
    // The three fields form one entry and change together under the guard, so a reader that holds
    // it never pairs a container with the data of another call.
    m_DataCacheContainer = container;
    m_DataCacheCount = count;
    previous = m_DataCacheData;
    m_DataCacheData = data;
}
