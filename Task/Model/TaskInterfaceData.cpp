// The task interface's data operations: the data watchers, the data queries by type, block, name
// and identity, the data enumerator, the selection, the stored input values, and the external
// inputs changed from outside, each inside the caller's open edit of the external inputs or in
// one of its own.
#include <Task/Model/TaskInterface.h>

#include <algorithm>
#include <cstring>

#include <PluginInterface/vxwEDataInterfaces.h>
#include <PluginInterface/vxwEnumData.h>
#include <tqvariant/tqvariant.h>
#include <Task/Data/ChangedDataList.h>
#include <Task/Data/DataList.h>
#include <Task/Data/EData.h>
#include <Task/Data/EnumData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Model/TaskInterfaceFrame.h>
#include <Task/Model/TaskServices.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>

using vxwTaskDetail::BstrText;
using namespace vxwTaskFrame;

namespace {

// The record the interface's typed queries fill: the type, hidden data included, grouped members
// searched.
vxwDataQuery TypedQuery(const GUID* type)
{
    // A null type becomes GUID_NULL, the same reading of null that FindData uses.
    // GetWorkAreaDataOfType and GetBlockOutputs both build their record here, so a change to these
    // defaults changes what both report.
    vxwDataQuery query;
    query.type = type ? *type : GUID_NULL;
    query.includeHidden = 1;
    return query;
}

// The items as a task-allocated array of their data interfaces (null and 0 when none).
HRESULT HandOutDataArray(const vxwDataList& items, IvxwEData*** array, ULONG* count)
{
    // The raw pointers are borrowed from items, which must stay alive until the interface array
    // has been made. Null entries are skipped, so the count handed out can be smaller than
    // items.size(): a list of A, null, B gives a count of 2.
    std::vector<CvxwEData*> present;
    present.reserve(items.size());
    for (const CtqComPtr<CvxwEData>& item : items)
        if (item)
            present.push_back(item.get());
    return CvxwEData::ToInterfaceArray(present, array, count);
}

// The work area's data that answer the record, in the work area's order.
void CollectWorkAreaData(CvxwWorkArea& area, const vxwDataQuery& query, vxwDataList& results)
{
    // The work area is first copied whole into a local list. The matches by type are then appended
    // to results, and the record's filter runs over results itself, so a caller passes an empty
    // list: items already in it would be filtered too.
    vxwDataList all;
    area.CollectData(all);
    vxwAppendDataOfType(all, results, &query, false);
    vxwFilterDataList(results, &query);
}

// Hands what from holds to to, which holds nothing; from is left empty.
void MoveVariant(CtqVariant& to, CtqVariant& from)
{
    *static_cast<VARIANT*>(&to) = from.Detach();
}

}  // namespace

// ---- data watchers

STDMETHODIMP CvxwTaskInterface::SubscribeToData(IUnknown* watcher, IvxwEData* data)
{
    // Both pointers are required. Nothing looks for an earlier subscription, so the same watcher
    // can be recorded more than once, and each UnsubscribeFromData call takes out one record.
    if (!watcher || !data)
        return E_POINTER;
    CvxwTask* task = Task();
    return Guarded([&] {
        // A watcher answers no query of its own: it is called through its layout.
        auto* told = static_cast<IvxwDataWatcher*>(watcher);
        // The watcher is given its data and notified once before it is recorded. If either call
        // throws, Guarded returns the failure and no record is left behind.
        told->SetWatchedData(data, data);
        told->Notify(1);
        // The record takes its references before the lock is entered, so the lock covers only the
        // insertion into the list.
        CvxwTask::DataWatcherRecord record{CtqComPtr<IUnknown>(data), CtqComPtr<IUnknown>(data),
                                           CtqComPtr<IUnknown>(watcher)};
        // m_SubscriptionLock guards m_DataWatchers here and in both passes of UnsubscribeFromData.
        CtqSingleLock lock(task->m_SubscriptionLock);
        task->m_DataWatchers.push_back(std::move(record));
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::UnsubscribeFromData(IUnknown* watcher)
{
    // Removal takes two passes: the watchers are copied under the lock and compared outside it,
    // then the chosen record is looked up again under the lock and taken out.
    CvxwTask* task = Task();
    return Guarded([&] {
        // The watchers' identities are asked outside the list's lock: no outside object is
        // called under it.
        std::vector<CtqComPtr<IUnknown>> watchers;
        {
            CtqSingleLock lock(task->m_SubscriptionLock);
            for (const CvxwTask::DataWatcherRecord& record : task->m_DataWatchers)
                watchers.push_back(record.watcher);
        }
        // The bare pointer stays valid because the watchers vector holds a reference to the same
        // object until the lambda returns.
        IUnknown* match = nullptr;
        // Plain pointer equality is tried first, and the COM identity test covers a caller that
        // passes another interface of the same object. A null watcher matches nothing and so ends
        // in E_FAIL. The first match wins.
        for (const CtqComPtr<IUnknown>& candidate : watchers)
            if (watcher && (candidate.get() == watcher || tqIsSameComObject(candidate.get(), watcher))) {
                match = candidate.get();
                break;
            }
        CvxwTask::DataWatcherRecord removed;  // its references go after the lock
        if (match) {
            // The list may have changed since it was copied, so no position from the first pass is
            // reused. This search compares bare pointers only and therefore calls no outside
            // object under the lock.
            CtqSingleLock lock(task->m_SubscriptionLock);
            auto& list = task->m_DataWatchers;
            const auto found = std::find_if(list.begin(), list.end(), [&](const CvxwTask::DataWatcherRecord& r) {
                return r.watcher.get() == match;
            });
            if (found != list.end()) {
                // The record is moved out before the erase, so erasing drops no reference while
                // the lock is held. Releasing a last reference runs the destructor of an outside
                // object, which must not happen here.
                removed = std::move(*found);
                list.erase(found);
            }
        }
        // An empty record means that nothing matched, or that another thread removed the record
        // between the two passes. Both are reported as not found.
        if (!removed.watcher) {
            VXW_FAILURE(u"Data watcher not found!");
            return E_FAIL;
        }
        return S_OK;
    });
}

// ---- data queries

STDMETHODIMP CvxwTaskInterface::FindData(const GUID* type, ULONG selector1, ULONG selector2, IvxwEData*** data,
                                         ULONG* count)
{
    // The out values are cleared before the query runs, so a caller sees null and 0 after any
    // later failure.
    if (!data || !count)
        return E_POINTER;
    *data = nullptr;
    *count = 0;
    return Guarded([&] {
        vxwDataQuery query;
        query.type = type ? *type : GUID_NULL;
        // selector1 goes unchanged into field36 and selector2 into includeHidden. Unlike
        // TypedQuery, this lets the caller decide about hidden data; FindDataOfType passes 1 for
        // it.
        query.field36 = selector1;
        query.includeHidden = selector2;
        vxwDataList found;
        Task()->FindData(query, found);
        return HandOutDataArray(found, data, count);
    });
}

STDMETHODIMP CvxwTaskInterface::FindDataOfType(const GUID* type, ULONG selector, IvxwEData*** data, ULONG* count)
{
    return FindData(type, selector, 1, data, count);
}

STDMETHODIMP CvxwTaskInterface::GetBlockDataOfType(const GUID* type, IvxwEBlock* block, IvxwEData*** data,
                                                   ULONG* count)
{
    // The pointer checks and the clearing of the out values are left to GetBlockOutputs, which
    // also refuses a null block with E_POINTER and a foreign one with E_INVALIDARG.
    return Guarded([&] { return Task()->GetBlockOutputs(type, block, data, count); });
}

STDMETHODIMP CvxwTaskInterface::GetWorkAreaDataOfType(const GUID* type, IvxwEData*** data, ULONG* count)
{
    if (!data || !count)
        return E_POINTER;
    *data = nullptr;
    *count = 0;
    return Guarded([&] {
        // A missing manager or a missing active work area is no error: the answer is S_OK with a
        // null array and a count of 0. The reference in area keeps the work area alive while its
        // data are collected.
        CvxwWorkAreaManager* manager = Task()->GetWorkAreaManager();
        CtqComPtr<CTQComObject<CvxwWorkArea>> area;
        if (manager)
            area = manager->GetActiveWorkArea();
        if (!area)
            return S_OK;
        vxwDataList found;
        CollectWorkAreaData(*area, TypedQuery(type), found);
        return HandOutDataArray(found, data, count);
    });
}

STDMETHODIMP CvxwTaskInterface::EnumData(const vxwDataQuery* query, IUnknown** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    // The caller's record is read no further than its size field says; what it lacks stays 0.
    vxwDataQuery record;
    // Without a query the record keeps the values it was constructed with. With one it is zeroed
    // first, so a field the caller's shorter record lacks is 0 and not the constructed default.
    if (query) {
        // A size too small to cover the size field itself cannot describe a record and is refused
        // before anything is copied.
        if (query->cbSize < sizeof query->cbSize)
            return E_INVALIDARG;
        std::memset(static_cast<void*>(&record), 0, sizeof record);
        // The smaller of the two sizes is copied. If the record had 64 bytes, a caller stating 40
        // would fill the first 40 and leave 24 at 0, and a caller stating 80 would have its last
        // 16 ignored.
        std::memcpy(&record, query, std::min<size_t>(query->cbSize, sizeof record));
    }
    return Guarded([&] {
        CTQComObject<CvxwEnumData>* made = nullptr;
        const HRESULT hr = CTQComObject<CvxwEnumData>::CreateInstance(&made);
        if (FAILED(hr) || !made)
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        // held owns the new enumerator through the steps that follow, so a failing query releases
        // it. On success the reference from QueryInterface is the one the caller keeps.
        const CtqComPtr<CvxwEnumData> held(made);
        vxwDataList found;
        Task()->FindData(record, found);
        // Null entries are dropped before the list is handed over, so the enumerator starts with
        // none.
        found.erase(std::remove(found.begin(), found.end(), nullptr), found.end());
        held->m_DataList = std::move(found);
        return held->QueryInterface(tq::uuidof<IvxwEnumData>(), reinterpret_cast<void**>(enumerator));
    });
}

STDMETHODIMP CvxwTaskInterface::FindDataByName(BSTR name, IvxwEData** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    return Guarded([&] {
        // The search covers the task's changed data list. When no item has the name, HandOutData
        // gets null and answers S_FALSE, so a caller must test for S_OK or for a non-null pointer,
        // not merely for success.
        CvxwEData* found = vxwFindDataByName(Task()->GetChangedDataList(), BstrText(name));
        return HandOutData(found ? found->GetElementIdentity() : nullptr, data);
    });
}

STDMETHODIMP CvxwTaskInterface::FindDataById(const GUID* id, IvxwEData** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    if (!id)
        return E_POINTER;
    // The temporary returned by FindDataById lives until the end of the full expression, so its
    // pointer is still valid while HandOutData queries it. An unknown id gives S_FALSE and null.
    return Guarded([&] { return HandOutData(Task()->FindDataById(*id).get(), data); });
}

// ---- the selection

STDMETHODIMP CvxwTaskInterface::SelectData(IvxwEData* data)
{
    return Guarded([&] {
        CvxwChangedDataList* list = Task()->GetChangedDataList();
        if (!list)
            return S_OK;
        // An object that is no framework data changes nothing.
        const CtqComPtr<CvxwEData> selected = CvxwEData::FromUnknown(data);
        if (data && !selected)
            return S_OK;
        // A null data reaches the list as a null selection, whereas a foreign object has already
        // returned above.
        list->SelectData(selected.get(), 0, 0);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::GetSelectedData(IvxwEData** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    return Guarded([&] {
        CvxwChangedDataList* list = Task()->GetChangedDataList();
        // The selected item is held by reference while its interface is queried. Without a list or
        // a selection the caller gets S_FALSE and null.
        const CtqComPtr<CvxwEData> selected = list ? list->GetSelectedData() : CtqComPtr<CvxwEData>();
        return HandOutData(selected ? selected->GetElementIdentity() : nullptr, data);
    });
}

// ---- input values

STDMETHODIMP CvxwTaskInterface::SetInputValue(BSTR name, const VARIANT* value)
{
    if (!value)
        return E_POINTER;
    CvxwTask* task = Task();
    const tq::wstring key = BstrText(name);
    return Guarded([&] {
        // The copy is made before the lock; the one it replaces is freed after it.
        CtqVariant stored(*value);
        // The value is stored and applied within one external input edit, so both steps belong to
        // the same change.
        return task->InExternalInputEdit([&] {
            CtqVariant replaced;
            {
                CtqSingleLock lock(task->m_ExternalInputLock);
                // A name not seen before gets an empty slot here, and replaced then stays empty
                // too.
                CtqVariant& slot = task->m_InputValues[key];
                // MoveVariant overwrites its target without freeing it, so the order matters: the
                // old value moves out first, which empties the slot, and only then may the new one
                // move in. Swapping the two lines would leak the old value and lose the new one
                // from the map.
                MoveVariant(replaced, slot);
                MoveVariant(slot, stored);
            }
            replaced.Clear();
            // The value is applied by name after m_ExternalInputLock has been released, so the
            // work this sets off does not run inside this block's lock.
            task->ApplyInputValue(key, false);
            return S_OK;
        });
    });
}

STDMETHODIMP CvxwTaskInterface::GetInputValue(BSTR name, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    CvxwTask* task = Task();
    const tq::wstring key = BstrText(name);
    return Guarded([&] {
        // The lock is held across the copy, so SetInputValue cannot move the variant out of its
        // slot halfway through.
        CtqSingleLock lock(task->m_ExternalInputLock);
        const auto found = task->m_InputValues.find(key);
        if (found == task->m_InputValues.end())
            return E_FAIL;
        // VariantCopy clears its destination before it writes, so the caller must pass an
        // initialized VARIANT. After E_FAIL for an unknown name the destination is untouched.
        return VariantCopy(value, &found->second);
    });
}

// ---- the external inputs

STDMETHODIMP CvxwTaskInterface::BeginEditExternalInputs()
{
    return Guarded([&] { return Task()->BeginEditExternalInputs(); });
}

STDMETHODIMP CvxwTaskInterface::EndEditExternalInputs()
{
    return Guarded([&] { return Task()->EndEditExternalInputs(true, true); });
}

STDMETHODIMP CvxwTaskInterface::CreateExternalInput(const GUID* type, BSTR name, IvxwEData** data)
{
    // No display name and no source are passed; the checks and the clearing of data happen in
    // CreateExternalInput2.
    return CreateExternalInput2(type, name, nullptr, nullptr, data);
}

STDMETHODIMP CvxwTaskInterface::CreateExternalInput2(const GUID* type, BSTR name, BSTR displayName,
                                                     IvxwEData* source, IvxwEData** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    if (!type)
        return E_POINTER;
    CvxwTask* task = Task();
    return Guarded([&] {
        // Creation runs inside an edit, and its result code is passed back to the caller as it is.
        return task->InExternalInputEdit([&] {
            return task->DoCreateExternalInputData(*type, BstrText(name), BstrText(displayName), source, data);
        });
    });
}

STDMETHODIMP CvxwTaskInterface::ReplaceExternalInput(IvxwEData* data, const GUID* type, IvxwEData** replacement)
{
    if (!replacement)
        return E_POINTER;
    *replacement = nullptr;
    if (!type || !data)
        return E_POINTER;
    // An object that does not resolve to framework data is refused before an edit is opened.
    const CtqComPtr<CvxwEData> old = CvxwEData::FromUnknown(data);
    if (!old)
        return E_INVALIDARG;
    CvxwTask* task = Task();
    return Guarded([&] {
        return task->InExternalInputEdit([&]() -> HRESULT {
            // Any other data would become an external input when the replacement is undone.
            if (!task->IsExternalInputData(old->GetElementIdentity()))
                return E_INVALIDARG;
            return task->DoReplaceExternalInputData(old.get(), *type, replacement) ? S_OK : E_FAIL;
        });
    });
}

STDMETHODIMP CvxwTaskInterface::ReplaceExternalInputByName(BSTR name, const GUID* type, IvxwEData** replacement)
{
    if (!replacement)
        return E_POINTER;
    *replacement = nullptr;
    if (!type)
        return E_POINTER;
    CvxwTask* task = Task();
    const tq::wstring wanted = BstrText(name);
    return Guarded([&] {
        return task->InExternalInputEdit([&]() -> HRESULT {
            // The strong reference keeps the input alive once the lock is released, since
            // DoReplaceExternalInputData runs without this lock. If several inputs share the name,
            // the first in list order is replaced.
            CtqComPtr<CvxwEData> old;
            {
                CtqSingleLock lock(task->m_ExternalInputLock);
                for (const CtqComPtr<CvxwEData>& input : task->m_ExternalInputs)
                    if (input && input->GetNameText() == wanted) {
                        old = input;
                        break;
                    }
            }
            // An unknown name does nothing.
            if (!old)
                return S_OK;
            return task->DoReplaceExternalInputData(old.get(), *type, replacement) ? S_OK : E_FAIL;
        });
    });
}

STDMETHODIMP CvxwTaskInterface::DeleteExternalInput(IvxwEData* data)
{
    if (!data)
        return E_POINTER;
    // The reference held here keeps the input alive through its own deletion, even if the task's
    // list held the last other one.
    const CtqComPtr<CvxwEData> input = CvxwEData::FromUnknown(data);
    if (!input)
        return E_INVALIDARG;
    CvxwTask* task = Task();
    return Guarded([&] {
        return task->InExternalInputEdit([&]() -> HRESULT {
            // Any other data would become an external input when the deletion is undone.
            if (!task->IsExternalInputData(input->GetElementIdentity()))
                return E_INVALIDARG;
            return task->DoDeleteExternalInputData(input.get());
        });
    });
}

STDMETHODIMP CvxwTaskInterface::ReorderExternalInputs(IvxwEData** data, ULONG count)
{
    // A null array is accepted only together with a count of 0, which leaves the order as it was.
    if (!data && count)
        return E_POINTER;
    CvxwTask* task = Task();
    return Guarded([&] {
        // The caller's objects are resolved before the lock is taken, so no outside object is
        // called under it.
        std::vector<CtqComPtr<CvxwEData>> given;
        given.reserve(count);
        for (ULONG i = 0; i < count; ++i)
            given.push_back(CvxwEData::FromUnknown(data[i]));
        // Declared before the lock, this list is also destroyed after it when an exception unwinds
        // the lambda.
        std::vector<CtqComPtr<CvxwEData>> previous;  // released after the lock
        CtqSingleLock lock(task->m_ExternalInputLock);
        std::vector<CtqComPtr<CvxwEData>> rest = task->m_ExternalInputs;
        // The named inputs come first in the order given, and the others follow in their old
        // order. With inputs A, B, C, D and the request C, A, C, the result is C, A, B, D: the
        // second C is no longer in rest and is passed over.
        std::vector<CtqComPtr<CvxwEData>> ordered;
        ordered.reserve(rest.size());
        // Each named input is taken out of the rest: one named twice is placed once, an item that
        // is no external input is left out.
        for (const CtqComPtr<CvxwEData>& item : given) {
            const auto found = item ? std::find(rest.begin(), rest.end(), item) : rest.end();
            if (found == rest.end())
                continue;
            ordered.push_back(std::move(*found));
            rest.erase(found);
        }
        for (CtqComPtr<CvxwEData>& item : rest)
            ordered.push_back(std::move(item));
        // The old list is swapped out instead of overwritten, so its references are not dropped
        // under the lock.
        previous.swap(task->m_ExternalInputs);
        task->m_ExternalInputs = std::move(ordered);
        lock.Unlock();
        return S_OK;
    });
}

// ---- the task's side

HRESULT CvxwTask::GetBlockOutputs(const GUID* type, IUnknown* block, IvxwEData*** array, ULONG* count)
{
    if (!array || !count)
        return E_POINTER;
    *array = nullptr;
    *count = 0;
    if (!block)
        return E_POINTER;
    const CtqComPtr<CvxwEBlock> own = CvxwEBlock::FromUnknown(block);
    if (!own)
        return E_INVALIDARG;
    vxwDataList outputs;
    {
        // The outputs are copied under the block's lock and searched after it is released. The
        // copied references keep the data alive even if the block replaces its outputs meanwhile.
        CtqSingleLock lock(own->m_BlockLock);
        outputs = own->m_Outputs;
    }
    const vxwDataQuery query = TypedQuery(type);
    vxwDataList found;
    vxwAppendDataOfType(outputs, found, &query, true);
    return HandOutDataArray(found, array, count);
}
