// The task's interface chain: each operation reaches the task object behind the sub-object and
// runs its method, inside the task lock where the operation changes the task. Nothing thrown by a
// task method crosses the interface: it becomes the operation's result, and a lock taken by the
// operation is left on every path.
#include <Task/Model/TaskInterface.h>

#include <new>

#include <PluginInterface/AsyncJob.h>
#include <PluginInterface/LoggedEvent.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <tqstream/tqtypedstream.h>
#include <Task/Core/Language.h>
#include <Task/Data/ChangedDataList.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EParamData.h>
#include <Task/Execution/ExecutionEventQueue.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Model/TaskInterfaceFrame.h>
#include <Task/Plugins/EStyle.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

using vxwTaskDetail::BstrText;
using vxwTaskDetail::kLockNotObtained;
using namespace vxwTaskFrame;


CvxwTask* CvxwTaskInterface::Task() noexcept
{
    return reinterpret_cast<CvxwTask*>(reinterpret_cast<char*>(this) -
                                       tqOffsetOfMember<CvxwTask>(&CvxwTask::m_TaskInterface));
}

// ---- IUnknown: the task object's own

STDMETHODIMP CvxwTaskInterface::QueryInterface(REFIID iid, void** out)
{
    return static_cast<IvxwEngineOwner*>(Task())->QueryInterface(iid, out);
}

STDMETHODIMP_(ULONG) CvxwTaskInterface::AddRef()
{
    return static_cast<IvxwEngineOwner*>(Task())->AddRef();
}

STDMETHODIMP_(ULONG) CvxwTaskInterface::Release()
{
    return static_cast<IvxwEngineOwner*>(Task())->Release();
}

// ---- state questions

STDMETHODIMP CvxwTaskInterface::IsClean()
{
    return Task()->IsModified() ? S_FALSE : S_OK;
}

STDMETHODIMP CvxwTaskInterface::IsStreaming()
{
    return Task()->IsStreaming();
}

STDMETHODIMP CvxwTaskInterface::IsLoading()
{
    return Task()->IsLoading();
}

STDMETHODIMP CvxwTaskInterface::GetStateFlags(ULONG* flags)
{
    if (!flags)
        return E_POINTER;
    *flags = Task()->GetStateFlags();
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::GetTaskGuid(GUID* guid)
{
    if (!guid)
        return E_POINTER;
    *guid = Task()->m_TaskGuid;
    return S_OK;
}

// ---- host notification and the server site

STDMETHODIMP CvxwTaskInterface::NotifyHostChanged(DWORD flags)
{
    return Guarded([&] { return Task()->NotifyHostChanged(flags); });
}

STDMETHODIMP CvxwTaskInterface::SetModified()
{
    return Guarded([&] { return Task()->SetModified(); });
}

STDMETHODIMP CvxwTaskInterface::SetServerSite(IUnknown* site)
{
    Task()->SetServerSite(site);
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::GetServerSite(IUnknown** site)
{
    if (!site)
        return E_POINTER;
    *site = nullptr;
    // No site, or one that does not answer the interface: null.
    Task()->QueryServerSite(kServerSiteIid, reinterpret_cast<void**>(site));
    return S_OK;
}

// ---- transactions

STDMETHODIMP CvxwTaskInterface::StartTransaction(DWORD timeout)
{
    return StartTransaction2(timeout, nullptr, 1, 1);
}

STDMETHODIMP CvxwTaskInterface::StartTransaction2(DWORD timeout, BSTR name, LONG command, LONG transaction)
{
    return StartTransaction3(timeout, name, command, transaction, 0);
}

STDMETHODIMP CvxwTaskInterface::StartTransaction3(DWORD timeout, BSTR name, LONG command, LONG transaction,
                                                  ULONG_PTR parentAction)
{
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        if (!task->DoModifyEnter(true, false, timeout, false, true, true, 0, true))
            return kLockNotObtained;
        bool started = false;
        const HRESULT failure = Guarded([&] {
            started = task->DoStartTransaction(name, command, transaction,
                                               reinterpret_cast<CtqAggregateAction*>(parentAction));
            return S_OK;
        });
        // A command keeps the lock until it ends; anything else, and a step that failed, leaves.
        if (command == 0 || !started || FAILED(failure))
            task->DoModifyExit(kExitReasons, 0, true);
        if (FAILED(failure))
            return failure;
        return started ? S_OK : E_FAIL;
    });
}

HRESULT CvxwTaskInterface::EndTransactionFrame(bool keepEmpty, bool revert)
{
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        if (!task->DoModifyEnter(true, false, INFINITE, false, true, true, 0, true))
            return kLockNotObtained;
        bool wasCommand = false;
        bool ended = false;
        const HRESULT failure = Guarded([&] {
            ended = task->DoEndTransaction(&wasCommand, keepEmpty, revert);
            return S_OK;
        });
        task->DoModifyExit(kExitReasons, 0, true);
        // The command's own hold on the lock ends with it; with no record ended there is none.
        if (ended && wasCommand)
            task->DoModifyExit(kExitReasons, 0, true);
        if (FAILED(failure))
            return failure;
        return ended ? S_OK : E_FAIL;
    });
}

STDMETHODIMP CvxwTaskInterface::EndTransaction(LONG keepEmpty)
{
    return EndTransactionFrame(keepEmpty != 0, false);
}

STDMETHODIMP CvxwTaskInterface::CancelTransaction()
{
    return EndTransactionFrame(false, true);
}

STDMETHODIMP CvxwTaskInterface::ClearUndoHistory()
{
    CvxwTask* task = Task();
    Guarded([&] {
        task->m_ClearUndoHistory = true;
        // The stacks are emptied by the lock's exit; a lock not obtained keeps the request for
        // the next one.
        if (task->DoModifyEnter(false, false, 250, false, true, true, 0, true))
            task->DoModifyExit(kExitReasons, 0, true);
        return S_OK;
    });
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::ValidateState()
{
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        if (!task->DoModifyEnter(true, true, INFINITE, true, true, false, 0, true))
            return kLockNotObtained;
        task->DoModifyExit(kExitReasons, 0, true);
        return S_OK;
    });
}

// ---- blocks and their data

STDMETHODIMP CvxwTaskInterface::InsertBlock(const GUID* type, ULONG_PTR context, IvxwEBlock* predecessor,
                                            LONG makeCurrent, IvxwEBlock** block)
{
    return Guarded([&] { return Task()->InsertBlock(type, context, predecessor, makeCurrent, block); });
}

// ---- the clipboard


STDMETHODIMP CvxwTaskInterface::CopyBlock(IvxwEBlock* block)
{
    CvxwTask* task = Task();
    return InBlockEditLock(task, false, [&] {
        CtqComPtr<CvxwEBlock> copied;
        return CallerBlock(block, copied) && task->DoCopyBlock(copied.get());
    });
}

STDMETHODIMP CvxwTaskInterface::CutBlock(IvxwEBlock* block)
{
    CvxwTask* task = Task();
    return InBlockEditLock(task, true, [&] {
        CtqComPtr<CvxwEBlock> cut;
        if (!CallerBlock(block, cut))
            return false;
        if (!cut)
            cut = task->CurrentBlock();
        // The block that was copied is the one deleted, even if copying moved the current block.
        return cut && task->DoCopyBlock(cut.get()) && task->DoDeleteBlock(cut.get());
    });
}

STDMETHODIMP CvxwTaskInterface::PasteBlocks(IvxwEBlock* target, LONG before)
{
    CvxwTask* task = Task();
    return InBlockEditLock(task, true, [&] {
        CtqComPtr<CvxwEBlock> given;
        if (!CallerBlock(target, given))
            return false;
        if (!given)
            return task->DoPaste(nullptr);
        CvxwEBlock* after = given.get();
        if (before) {
            CvxwBlockList* list = task->GetCurrentBlockList();
            after = list ? list->GetPreviousBlock(given.get()) : nullptr;  // null: at the start
        }
        return task->DoPaste(&after);
    });
}

// ---- drag and drop: the task's own operations hold the locks they need

STDMETHODIMP CvxwTaskInterface::DragBlock(IvxwEBlock* block)
{
    return Guarded([&] {
        const CtqComPtr<CvxwEBlock> dragged = CvxwEBlock::FromUnknown(block);
        return dragged ? Task()->DragBlock(dragged.get()) : (block ? E_INVALIDARG : E_POINTER);
    });
}

STDMETHODIMP CvxwTaskInterface::DragBlock2(IvxwEBlock* block, DWORD /*effects: every drag offers all*/, DWORD* effect)
{
    return Guarded([&] {
        const CtqComPtr<CvxwEBlock> dragged = CvxwEBlock::FromUnknown(block);
        return dragged ? Task()->DragBlock2(dragged.get(), effect) : (block ? E_INVALIDARG : E_POINTER);
    });
}

STDMETHODIMP CvxwTaskInterface::FinishDragDropDrop(IUnknown* dataObject, IvxwEBlock* target, DWORD /*keyState*/,
                                                   DWORD* effect)
{
    return Guarded([&] {
        CtqComPtr<CvxwEBlock> after;
        if (!CallerBlock(target, after)) {
            if (effect)
                *effect = 0;
            return E_INVALIDARG;
        }
        return Task()->FinishDragDropDrop(dataObject, after.get(), effect);
    });
}

STDMETHODIMP CvxwTaskInterface::FinishDragDropDrop2(IUnknown* dataObject, IvxwEBlock* target, DWORD /*keyState*/,
                                                    DWORD* effect, IvxwEBlock* loopController)
{
    return Guarded([&] {
        CtqComPtr<CvxwEBlock> after;
        CtqComPtr<CvxwEBlock> controller;
        if (!CallerBlock(target, after) || !CallerBlock(loopController, controller)) {
            if (effect)
                *effect = 0;
            return E_INVALIDARG;
        }
        return Task()->FinishDragDropDrop2(dataObject, controller.get(), after.get(), effect);
    });
}

STDMETHODIMP CvxwTaskInterface::DragData(IvxwEData* data)
{
    return Guarded([&] { return Task()->DragData(data); });
}

STDMETHODIMP CvxwTaskInterface::DragRecord(const BYTE* record)
{
    return Guarded([&] { return Task()->DragRecord(record); });
}

STDMETHODIMP CvxwTaskInterface::GetBlockDataOfType(const GUID* type, IvxwEBlock* block, IvxwEData*** data,
                                                   ULONG* count)
{
    return Guarded([&] { return Task()->GetBlockOutputs(type, block, data, count); });
}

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
        const CtqComPtr<CvxwEData> selected = list ? list->GetSelectedData() : CtqComPtr<CvxwEData>();
        return HandOutData(selected ? selected->GetElementIdentity() : nullptr, data);
    });
}

STDMETHODIMP CvxwTaskInterface::FindDataByName(BSTR name, IvxwEData** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    return Guarded([&] {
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
    return Guarded([&] { return HandOutData(Task()->FindDataById(*id).get(), data); });
}

STDMETHODIMP CvxwTaskInterface::CreateExternalInput(const GUID* type, BSTR name, IvxwEData** data)
{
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
        return task->InExternalInputEdit([&] {
            return task->DoCreateExternalInputData(*type, BstrText(name), BstrText(displayName), source, data);
        });
    });
}

STDMETHODIMP CvxwTaskInterface::GetOfflineDataManager(IvxwOfflineDataManager** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    if (CvxwOfflineDataManager* own = Task()->GetOfflineDataManager()) {
        *manager = own;
        own->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::GetActiveStyle(IUnknown** style)
{
    if (!style)
        return E_POINTER;
    *style = nullptr;
    return Guarded([&] {
        if (const CtqComPtr<CvxwEStyle> active = Task()->GetActiveStyle()) {
            IvxwEStyle7* chain = active.get();
            chain->AddRef();
            *style = chain;
        }
        return S_OK;
    });
}

// ---- errors

STDMETHODIMP CvxwTaskInterface::ReportMsgInfo(const GUID* errorId, HRESULT code, vxwExecutionStatusInfo* info)
{
    return Guarded([&] { return Task()->ReportMsgInfo(errorId, code, info); });
}

STDMETHODIMP CvxwTaskInterface::GetCurrentErrorState(ULONG* phase, GUID* errorId, HRESULT* code, vxwMsgInfo* message)
{
    // Lock-free for the task: the state guards its own copy.
    return Guarded([&] { return Task()->GetCurrentErrorState(phase, errorId, code, message); });
}

STDMETHODIMP CvxwTaskInterface::ResetErrorState()
{
    return ClearErrorState(0, &GUID_NULL, 0);
}

STDMETHODIMP CvxwTaskInterface::ClearErrorState(ULONG phase, const GUID* errorId, ULONG code)
{
    return Guarded([&] { return Task()->ClearErrorState(phase, errorId ? errorId : &GUID_NULL, code); });
}

// ---- view data

STDMETHODIMP CvxwTaskInterface::LockViewData(DWORD timeout, BOOL forWrite)
{
    return Guarded([&] { return Task()->LockViewData(timeout, forWrite); });
}

STDMETHODIMP CvxwTaskInterface::UnlockViewData()
{
    return Guarded([&] { return Task()->UnlockViewData(); });
}

// ---- registered objects and execution events

STDMETHODIMP CvxwTaskInterface::CreateExecutionEvent(IUnknown* workArea, ULONG_PTR value, BSTR name, BSTR text,
                                                     const GUID* id, IUnknown** event)
{
    if (!event)
        return E_POINTER;
    *event = nullptr;
    return Guarded([&] {
        return Task()->CreateExecutionEvent(workArea, value, BstrText(name), BstrText(text), id ? *id : GUID_NULL,
                                            event);
    });
}

STDMETHODIMP CvxwTaskInterface::RegisterObject(IUnknown* object)
{
    if (!object)
        return E_POINTER;
    return Guarded([&] {
        Task()->RegisterObject(object);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::UnregisterObject(IUnknown* object)
{
    return Guarded([&] { return Task()->UnregisterObject(object); });
}

// ---- hints

STDMETHODIMP CvxwTaskInterface::SendCustomHint(const GUID* notice, BSTR text, IUnknown* object1, IUnknown* object2,
                                               LONG queued)
{
    if (!notice)
        return E_POINTER;
    return Guarded([&] { return Task()->SendCustomHint(*notice, text, object1, object2, queued); });
}

// ---- listeners

STDMETHODIMP CvxwTaskInterface::AddListener(IUnknown* listener)
{
    return AddListener2(listener, 0);
}

STDMETHODIMP CvxwTaskInterface::AddListener2(IUnknown* listener, LONG scope)
{
    // A null listener could never be told: refused, nothing changes.
    if (!listener)
        return E_POINTER;
    CvxwWorkAreaManager* manager = Task()->GetWorkAreaManager();
    if (!manager)
        return E_UNEXPECTED;
    return Guarded([&] {
        manager->AddListener(listener, scope != 0);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::RemoveListener(IUnknown* listener)
{
    if (!listener)
        return E_POINTER;
    CvxwWorkAreaManager* manager = Task()->GetWorkAreaManager();
    if (!manager)
        return E_UNEXPECTED;
    return Guarded([&] {
        manager->RemoveListener(listener);
        return S_OK;
    });
}

// ---- logged events

STDMETHODIMP CvxwTaskInterface::LogEvent(IvxwEBlock* block, ULONG kind, BSTR message, BSTR source)
{
    return Guarded([&] {
        CtqComPtr<CTQComObject<CvxwLoggedEvent>> event;
        event.Attach(tqCreateObject<CvxwLoggedEvent>());
        event->InitWithMessage(kind, message, source);
        return PushLoggedEvent(block, event->GetUnknown());
    });
}

STDMETHODIMP CvxwTaskInterface::PushLoggedEvent(IUnknown* block, IUnknown* loggedEvent)
{
    return Guarded([&] { return Task()->PushLoggedEvent(block, loggedEvent); });
}

STDMETHODIMP CvxwTaskInterface::GetLoggedEvents(ULONG* nextPosition, ULONG* reset, IUnknown*** events, ULONG* count)
{
    if (!nextPosition || !reset || !events || !count)
        return E_POINTER;
    CvxwLoggedEventQueue* queue = Task()->GetLoggedEventQueue();
    if (!queue)
        return E_UNEXPECTED;
    return Guarded([&] { return queue->GetEvents(nextPosition, reset, events, count); });
}

STDMETHODIMP CvxwTaskInterface::ClearLoggedEvents()
{
    CvxwLoggedEventQueue* queue = Task()->GetLoggedEventQueue();
    if (!queue)
        return E_UNEXPECTED;
    return Guarded([&] { return queue->Clear(); });
}

STDMETHODIMP CvxwTaskInterface::SetLoggedEventCapacity(ULONG capacity)
{
    CvxwLoggedEventQueue* queue = Task()->GetLoggedEventQueue();
    if (!queue)
        return E_UNEXPECTED;
    return Guarded([&] { return queue->SetCapacity(capacity); });
}

STDMETHODIMP CvxwTaskInterface::GetLoggedEventCapacity(ULONG* capacity)
{
    if (!capacity)
        return E_POINTER;
    CvxwLoggedEventQueue* queue = Task()->GetLoggedEventQueue();
    if (!queue)
        return E_UNEXPECTED;
    *capacity = queue->GetCapacity();
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::GetLoggedEventCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    CvxwLoggedEventQueue* queue = Task()->GetLoggedEventQueue();
    if (!queue)
        return E_UNEXPECTED;
    *count = queue->GetCount();
    return S_OK;
}

// ---- the shared stubs of the reserved places

STDMETHODIMP CvxwTaskInterface::Reserved60()
{
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::Reserved123()
{
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::Reserved124()
{
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::Reserved76()
{
    return E_FAIL;
}

// ---- persistence

STDMETHODIMP CvxwTaskInterface::Read(ItqStream* stream, BSTR documentName)
{
    if (!stream)
        return E_POINTER;
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        if (!task->DoModifyEnter(false, true, INFINITE, false, true, true, 0, true))
            return kLockNotObtained;
        HRESULT result = E_FAIL;
        const HRESULT failure = Guarded([&]() -> HRESULT {
            const tq::wstring previousName = task->m_DocumentName;
            task->m_DocumentName = BstrText(documentName);
            CtqComPtr<ItqStream2> chunks;
            stream->QueryInterface(tq::uuidof<ItqStream2>(), reinterpret_cast<void**>(&chunks));
            if (chunks)
                chunks->Rewind();
            else
                stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
            CvxwInStream in(stream, nullptr, 0x1);
            result = task->DoLoad(in, task->m_DocumentName.empty());
            if (FAILED(result))
                task->m_DocumentName = previousName;
            return S_OK;
        });
        task->DoModifyExit(kExitReasons, 0, true);
        return FAILED(failure) ? failure : result;
    });
}

STDMETHODIMP CvxwTaskInterface::Write(ItqStream* stream)
{
    return Write2(stream, 0);
}

STDMETHODIMP CvxwTaskInterface::Write2(ItqStream* stream, DWORD flags)
{
    if (!stream)
        return E_POINTER;
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        if (!task->DoModifyEnter(true, true, INFINITE, false, false, true, 0, true))
            return kLockNotObtained;
        HRESULT result = E_FAIL;
        const HRESULT failure = Guarded([&] {
            // The interface carries no name: the task keeps its document name.
            result = task->Save(stream, task->m_DocumentName, 0, flags);
            return S_OK;
        });
        task->DoModifyExit(kExitReasons, 0, true);
        return FAILED(failure) ? failure : result;
    });
}

// ---------------------------------------------------------------------------------------------
// Applying a block's pending changes

STDMETHODIMP CvxwTaskInterface::ValidateForApply(IUnknown* element, LONG validateArgument)
{
    return ValidateForApply2(element, validateArgument, 0);
}

STDMETHODIMP CvxwTaskInterface::ValidateForApply2(IUnknown* element, LONG validateArgument, LONG flags)
{
    return ValidateForApply3(element, validateArgument, flags, 0, nullptr);
}

STDMETHODIMP CvxwTaskInterface::ValidateForApply3(IUnknown* element, LONG validateArgument, LONG flags,
                                                  LONG callerHoldsLock, IUnknown* modifier)
{
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        if (!callerHoldsLock && !task->DoModifyEnter(false, true, 250, false, true, true, 0, true))
            return kLockNotObtained;
        HRESULT result = S_OK;
        const HRESULT failure = Guarded([&] {
            result = task->DoValidateForApply(validateArgument != 0, element, nullptr, modifier, flags != 0);
            return S_OK;
        });
        if (!callerHoldsLock)
            task->DoModifyExit(kExitReasons, 0, true);
        return FAILED(failure) ? failure : result;
    });
}

STDMETHODIMP CvxwTaskInterface::ModifyBlock(IvxwEBlock* block, ULONG_PTR value, IvxwEBlock* other)
{
    if (!block)
        return E_POINTER;
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        CTQComObject<CvxwBlockModifier>* made = nullptr;
        const HRESULT hr = CTQComObject<CvxwBlockModifier>::CreateInstance(&made);
        if (FAILED(hr) || !made)
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        CtqComPtr<IUnknown> modifier(static_cast<IvxwBlockModifier*>(made));
        if (!task->DoModifyEnter(true, true, 250, false, true, true, 0, true))
            return kLockNotObtained;
        HRESULT result = S_OK;
        // While the modification runs, the block's count-th data request is answered by the
        // caller's data item (LookupDataCache); the cache is emptied on every path.
        CtqComPtr<IUnknown> blockIdentity;
        block->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&blockIdentity));
        task->SetDataLookupCache(blockIdentity.get(), static_cast<uint32_t>(value), other);
        const HRESULT failure = Guarded([&] {
            result = task->DoValidateForApply(false, block, nullptr, modifier.get());
            return S_OK;
        });
        task->SetDataLookupCache(nullptr, 0, nullptr);
        task->DoModifyExit(kExitReasons, 0, true);
        return FAILED(failure) ? failure : result;
    });
}

// ---------------------------------------------------------------------------------------------
// The views' apply protocol (the apply helper takes the task lock itself) and the XML export


STDMETHODIMP CvxwTaskInterface::ApplyChanges(IUnknown* element, IUnknown* feature)
{
    return ApplyChanges2(element, feature, 0);
}

STDMETHODIMP CvxwTaskInterface::EnableApply(IUnknown* element, IUnknown* feature, LONG enable, LONG flags)
{
    return Guarded([&] {
        const CtqComPtr<IUnknown> base = QueryOrNull(element, tq::uuidof<IvxwBase>());
        const CtqComPtr<IUnknown> views = QueryOrNull(feature, tq::uuidof<IvxwItemView>());
        return EnableApply2(base.get(), views.get(), enable, flags);
    });
}

STDMETHODIMP CvxwTaskInterface::ApplyChanges2(IUnknown* element, IUnknown* feature, LONG flags)
{
    return ApplyChanges3(element, feature, flags, 0);
}

STDMETHODIMP CvxwTaskInterface::ApplyChanges3(IUnknown* element, IUnknown* feature, LONG flags, LONG options)
{
    return Guarded([&] {
        const CtqComPtr<IUnknown> base = QueryOrNull(element, tq::uuidof<IvxwBase>());
        const CtqComPtr<IUnknown> views = QueryOrNull(feature, tq::uuidof<IvxwItemView>());
        return ApplyChanges4(base.get(), views.get(), flags, options);
    });
}

STDMETHODIMP CvxwTaskInterface::EnableApply2(IUnknown* element, IUnknown* feature, LONG enable, LONG flags)
{
    return Guarded([&] { return Task()->m_ApplyHelper.EnableApply(element, feature, enable != 0, flags != 0); });
}

STDMETHODIMP CvxwTaskInterface::ApplyChanges4(IUnknown* element, IUnknown* feature, LONG flags, LONG options)
{
    return Guarded([&] { return Task()->m_ApplyHelper.ApplyChanges(element, feature, flags != 0, options != 0); });
}

STDMETHODIMP CvxwTaskInterface::PerformActionOnBase(IUnknown* element, IUnknown* action, LONG callerHoldsLock)
{
    return Guarded(
        [&] { return Task()->m_ApplyHelper.PerformActionOnBase(element, action, callerHoldsLock != 0); });
}

STDMETHODIMP CvxwTaskInterface::ExportXml(BSTR* xml)
{
    if (!xml)
        return E_POINTER;
    *xml = nullptr;
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        if (!task->DoModifyEnter(false, true, 250, false, false, true, 0, true))
            return kLockNotObtained;
        tq::wstring text;
        const HRESULT failure = Guarded([&] {
            task->WriteProjectXml(text);
            return S_OK;
        });
        task->DoModifyExit(1, 0, true);
        if (FAILED(failure))
            return failure;
        // The export's string on success, which the caller frees; the answer is E_NOTIMPL even
        // then, as hosts written against this operation expect.
        *xml = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *xml ? E_NOTIMPL : E_OUTOFMEMORY;
    });
}

// ---------------------------------------------------------------------------------------------
// Blocks and blocklets: the current block and blocklet, insertion, deletion, moves, marking for
// execution and block streams

namespace {

// The name of the insertion's undo entry.
constexpr UINT kInsertTransactionText = 544;

// A block of the type, or read from the stream, after predecessor (null: first), as one undo
// entry with the controller (when given) made to loop it; the caller holds the task lock. True
// when inserted.
bool InsertFromStream(CvxwTask* task, const GUID& type, ItqStream* stream, ULONG_PTR context,
                      CvxwEBlock* predecessor, bool makeCurrent, CvxwEBlock* controller, IvxwEBlock** block,
                      HRESULT* result)
{
    // The stream holds the one block from its start.
    if (stream)
        CtqStreamBase::RewindAll(stream);
    CvxwActionTransaction transaction(task, vxwLoadResourceString(kInsertTransactionText));
    CvxwEBlock* made = nullptr;
    CvxwEBlock* const after = predecessor;
    const bool inserted = task->DoInsertBlock(nullptr, &type, stream, context, &after, makeCurrent, &made, result);
    CtqComPtr<CvxwEBlock> held;
    held.Attach(made);
    if (inserted && held && controller)
        task->DoSetLoopController(held.get(), controller);
    transaction.Close();
    HandOutBlock(held.Detach(), block);
    return inserted;
}

}  // namespace

STDMETHODIMP CvxwTaskInterface::GetCurrentBlock(IvxwEBlock** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    return Guarded([&] {
        const CtqComPtr<CvxwEBlock> current = Task()->CurrentBlock();
        if (current) {
            *block = current.get();
            (*block)->AddRef();
        }
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::SetCurrentBlock(IvxwEBlock* block)
{
    CvxwTask* task = Task();
    // The exit tells the host only of a change and never passes reasons to the engine.
    return InLockFrame(task, LockFrame(2000, "V1NK", kExitReasons, 0, false), [&](LockFrame& frame) -> HRESULT {
        CtqComPtr<CvxwEBlock> given;
        if (!CallerBlock(block, given))
            return S_FALSE;
        // A block outside the active list cannot become current: nothing changed.
        CvxwBlockList* list = task->GetCurrentBlockList();
        if (given && (!list || !list->ContainsBlock(given.get())))
            return S_FALSE;
        if (!task->InternalMakeCurrentBlock(given.get()))
            return S_FALSE;
        frame.hostFlags = 1024;
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::SetCurrentBlocklet(IUnknown* blocklet)
{
    return SetCurrentBlocklet2(nullptr, blocklet);
}

STDMETHODIMP CvxwTaskInterface::SetCurrentBlocklet2(IvxwEBlock* block, IUnknown* blocklet)
{
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(250, "V1WK", kExitReasons, 1024), [&](LockFrame&) -> HRESULT {
        CtqComPtr<CvxwEBlock> owner;
        CtqComPtr<CvxwEBlocklet> current;
        if (!CallerBlock(block, owner) || !CallerBlocklet(blocklet, current))
            return E_INVALIDARG;
        task->SetCurrentBlocklet(owner.get(), current.get());
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::InsertBlocklet(const GUID* type, IvxwEBlock* block, ULONG_PTR value,
                                               IUnknown** blocklet)
{
    if (blocklet)
        *blocklet = nullptr;
    if (!type)
        return E_POINTER;
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(INFINITE, "V1RWNK", kExitReasons, 1024), [&](LockFrame&) -> HRESULT {
        CtqComPtr<CvxwEBlock> owner;
        if (!CallerBlock(block, owner))
            return S_FALSE;
        CvxwEBlocklet* made = nullptr;
        HRESULT created = S_OK;
        const bool inserted =
            task->DoInsertBlocklet(nullptr, type, value, owner.get(), nullptr, true, &made, &created);
        CtqComPtr<CvxwEBlocklet> held;
        held.Attach(made);
        if (!inserted)
            return S_FALSE;
        if (blocklet && held)
            *blocklet = static_cast<IvxwEBlocklet*>(held.Detach());
        return created;
    });
}

STDMETHODIMP CvxwTaskInterface::InsertBlockAfterCurrent(const GUID* type, ULONG_PTR context, LONG makeCurrent,
                                                        IvxwEBlock** block)
{
    const CtqComPtr<CvxwEBlock> current = Task()->CurrentBlock();
    return InsertBlock(type, context, current.get(), makeCurrent, block);
}

STDMETHODIMP CvxwTaskInterface::DeleteBlock(IvxwEBlock* block)
{
    CvxwTask* task = Task();
    return InBlockEditLock(task, true, [&] {
        CtqComPtr<CvxwEBlock> deleted;
        return CallerBlock(block, deleted) && task->DoDeleteBlock(deleted.get());
    });
}

STDMETHODIMP CvxwTaskInterface::DeleteBlocklet(IUnknown* blocklet)
{
    CvxwTask* task = Task();
    return InBlockEditLock(task, true, [&] {
        CtqComPtr<CvxwEBlocklet> deleted;
        return CallerBlocklet(blocklet, deleted) && task->DoDeleteBlocklet(deleted.get());
    });
}

STDMETHODIMP CvxwTaskInterface::MoveBlock(IvxwEBlock* block, IvxwEBlock* after)
{
    if (!block)
        return S_FALSE;
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(INFINITE, "V1RWNK", kExitReasons, 1024), [&](LockFrame&) -> HRESULT {
        CtqComPtr<CvxwEBlock> moved;
        CtqComPtr<CvxwEBlock> predecessor;
        if (!CallerBlock(block, moved) || !CallerBlock(after, predecessor))
            return S_FALSE;
        return task->DoMoveBlock(moved.get(), predecessor.get()) ? S_OK : S_FALSE;
    });
}

STDMETHODIMP CvxwTaskInterface::MarkBlockForExecution(IvxwEBlock* block)
{
    if (!block)
        return S_FALSE;
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(250, "VRWNK", kExitReasons, 0), [&](LockFrame&) -> HRESULT {
        CtqComPtr<CvxwEBlock> marked;
        if (!CallerBlock(block, marked))
            return S_FALSE;
        task->NeedToExecute(marked->GetElementIdentity(), 0, 0);
        marked->m_ExecutionState = 2;
        task->m_BlockAwaitsExecution = true;
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::InsertBlockFromStream(ItqStream* stream, IvxwEBlock* predecessor, IvxwEBlock** block)
{
    return InsertBlockFromStream2(stream, predecessor, block, nullptr);
}

STDMETHODIMP CvxwTaskInterface::InsertBlockFromStream2(ItqStream* stream, IvxwEBlock* predecessor,
                                                       IvxwEBlock** block, IUnknown* /*context*/)
{
    if (block)
        *block = nullptr;
    if (!stream)
        return E_POINTER;
    return InsertBlockWithWorkAreaCheck(&GUID_NULL, stream, 0, predecessor, TRUE, 0, block, nullptr, nullptr);
}

STDMETHODIMP CvxwTaskInterface::InsertBlockWithWorkAreaCheck(const GUID* type, ItqStream* stream,
                                                             ULONG_PTR context, IvxwEBlock* predecessor,
                                                             LONG makeCurrent, LONG /*flags*/, IvxwEBlock** block,
                                                             HRESULT* result, IUnknown* loopController)
{
    if (block)
        *block = nullptr;
    if (result)
        *result = S_OK;
    const GUID& blockType = type ? *type : GUID_NULL;
    if (!stream && IsEqualGUID(blockType, GUID_NULL))
        return E_INVALIDARG;
    CvxwTask* task = Task();
    // No input data items come with the insertion, so none of them can belong to logged data and
    // the active work area needs no question.
    return InLockFrame(task, LockFrame(250, "VRWNK", kExitReasons, 1024), [&](LockFrame&) -> HRESULT {
        CtqComPtr<CvxwEBlock> after;
        const CtqComPtr<CvxwEBlock> controller = CvxwEBlock::FromUnknown(loopController);
        if (!CallerBlock(predecessor, after) || (loopController && !controller))
            return S_FALSE;
        HRESULT created = S_OK;
        if (!InsertFromStream(task, blockType, stream, context, after.get(), makeCurrent != 0, controller.get(), block,
                              &created))
            return S_FALSE;
        if (result)
            *result = created;
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::WriteBlockForClipboard(IvxwEBlock* block, ItqStream* stream)
{
    if (!block || !stream)
        return E_POINTER;
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(250, "VRWNK", 0, 0), [&](LockFrame&) -> HRESULT {
        const CtqComPtr<CvxwEBlock> written = CvxwEBlock::FromUnknown(block);
        if (!written)
            return E_INVALIDARG;
        return task->WriteBlockForClipboard(written.get(), stream);
    });
}

STDMETHODIMP CvxwTaskInterface::InsertBlockFromStream3(ItqStream* stream, IvxwEBlock* predecessor,
                                                       IvxwEBlock** block, IUnknown* /*context*/, BYTE* inserted)
{
    if (block)
        *block = nullptr;
    if (inserted)
        *inserted = 0;
    if (!stream)
        return E_POINTER;
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(250, "VRWNK", kExitReasons, 0), [&](LockFrame&) -> HRESULT {
        CtqComPtr<CvxwEBlock> after;
        if (!CallerBlock(predecessor, after))
            return S_FALSE;
        const bool done = InsertFromStream(task, GUID_NULL, stream, 0, after.get(), true, nullptr, block, nullptr);
        if (inserted)
            *inserted = done ? 1 : 0;
        return done ? S_OK : S_FALSE;
    });
}

// ---------------------------------------------------------------------------------------------
// Loops and the edit of the external inputs

STDMETHODIMP CvxwTaskInterface::SetLoopController(IvxwEBlock* controller, IvxwEBlock* first, IvxwEBlock* last)
{
    if (!first)
        return E_POINTER;
    CtqComPtr<CvxwEBlock> loopController;
    CtqComPtr<CvxwEBlock> to;
    const CtqComPtr<CvxwEBlock> from = CvxwEBlock::FromUnknown(first);
    if (!from || !CallerBlock(controller, loopController) || !CallerBlock(last, to))
        return E_INVALIDARG;
    CvxwTask* task = Task();
    // S_FALSE, and nothing recorded, for a range the controller's own chain reaches into.
    return InLockFrame(task, LockFrame(INFINITE, "RWNK", kExitReasons, 0), [&](LockFrame&) {
        return task->DoSetLoopControllerRange(loopController.get(), from.get(), to.get()) ? S_OK : S_FALSE;
    });
}

// The data accumulates over the domain and range (each may be null); the data's creator loops
// their creators.
STDMETHODIMP CvxwTaskInterface::SetLoopAccumulator(IvxwEData* data, IvxwEData* domain, IvxwEData* range)
{
    if (!data)
        return E_POINTER;
    const CtqComPtr<CvxwEData> item = CvxwEData::FromUnknown(data);
    const CtqComPtr<CvxwEData> over = CvxwEData::FromUnknown(domain);
    const CtqComPtr<CvxwEData> along = CvxwEData::FromUnknown(range);
    if (!item || (domain && !over) || (range && !along))
        return E_INVALIDARG;
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(INFINITE, "RWNK", kExitReasons, 0), [&](LockFrame&) {
        task->DoSetLoopAccumulator(item.get(), over.get(), along.get());
        return S_OK;
    });
}

// Binds a programmatic parameter to a looping source (null: none); the controller loops the
// parameter's owner block.
STDMETHODIMP CvxwTaskInterface::SetLoopingParameter(IvxwEBlock* controller, IUnknown* source, IUnknown* parameter)
{
    if (!parameter)
        return E_POINTER;
    CtqComPtr<CvxwEBlock> loopController;
    const CtqComPtr<CvxwEProgrammaticParameter> bound = CvxwEProgrammaticParameter::FromUnknown(parameter);
    if (!bound || !CallerBlock(controller, loopController))
        return E_INVALIDARG;
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(INFINITE, "RWNK", kExitReasons, 0), [&](LockFrame&) {
        task->DoSetLoopingParameter(loopController.get(), source, bound.get());
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::ReplaceExternalInput(IvxwEData* data, const GUID* type, IvxwEData** replacement)
{
    if (!replacement)
        return E_POINTER;
    *replacement = nullptr;
    if (!type || !data)
        return E_POINTER;
    const CtqComPtr<CvxwEData> old = CvxwEData::FromUnknown(data);
    if (!old)
        return E_INVALIDARG;
    CvxwTask* task = Task();
    return Guarded([&] {
        return task->InExternalInputEdit([&] {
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

STDMETHODIMP CvxwTaskInterface::BeginEditExternalInputs()
{
    return Guarded([&] { return Task()->BeginEditExternalInputs(); });
}

STDMETHODIMP CvxwTaskInterface::EndEditExternalInputs()
{
    return Guarded([&] { return Task()->EndEditExternalInputs(true, true); });
}

STDMETHODIMP CvxwTaskInterface::DeleteExternalInput(IvxwEData* data)
{
    if (!data)
        return E_POINTER;
    const CtqComPtr<CvxwEData> input = CvxwEData::FromUnknown(data);
    if (!input)
        return E_INVALIDARG;
    CvxwTask* task = Task();
    return Guarded([&] { return task->InExternalInputEdit([&] { return task->DoDeleteExternalInputData(input.get()); }); });
}
