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
#include <Task/Data/ChangedDataList.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/ExecutionEventQueue.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Plugins/EStyle.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

using vxwTaskDetail::BstrText;
using vxwTaskDetail::kLockNotObtained;

namespace {

// The server site's interface that GetServerSite hands out.
TQ_DEFINE_GUID(kServerSiteIid, "E35CA790-DB20-11D2-954B-006097B77FC1");

// Execute reasons and host-change flags of the usual lock exit.
constexpr DWORD kExitReasons = 4;

// Runs body; what it throws becomes a result code.
template <class Body>
HRESULT Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (HRESULT code) {
        return FAILED(code) ? code : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// The data element's interface of a framework data item, referenced, into *out; S_FALSE and null
// when there is none.
HRESULT HandOutData(IUnknown* data, IvxwEData** out)
{
    *out = nullptr;
    if (!data)
        return S_FALSE;
    data->QueryInterface(IID_IvxwEData, reinterpret_cast<void**>(out));
    return *out ? S_OK : S_FALSE;
}

}  // namespace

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

namespace {

// The framework block behind a caller's block; refused (false) for an object that is none.
bool CallerBlock(IvxwEBlock* given, CtqComPtr<CvxwEBlock>& block)
{
    block = CvxwEBlock::FromUnknown(given);
    return !given || block;
}

// Runs body (true: done) inside the task lock of the block-structure edits (250 ms; validate, wait
// for the engine, re-entry, keyboard passing; with the error state reset when asked), leaving it
// with X(4,1024) on every path: S_OK or S_FALSE, 0x80040101 without the lock.
template <class Body>
HRESULT InBlockEditLock(CvxwTask* task, bool resetErrorState, Body&& body)
{
    return Guarded([&]() -> HRESULT {
        if (!task->DoModifyEnter(true, resetErrorState, 250, false, true, true, 0, true))
            return kLockNotObtained;
        bool done = false;
        const HRESULT failure = Guarded([&] {
            done = body();
            return S_OK;
        });
        task->DoModifyExit(kExitReasons, 1024, true);
        if (FAILED(failure))
            return failure;
        return done ? S_OK : S_FALSE;
    });
}

}  // namespace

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
        if (!cut) {
            const CtqComPtr<CTQComObject<CvxwWorkArea>> area = task->GetWorkAreaManager()->GetActiveWorkArea();
            if (area) {
                CtqSingleLock lock(task->GetWorkAreaManager()->m_Lock);
                cut = area->m_ActiveBlock;
            }
        }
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
    // A display name and a source item are taken over by the external-input edit, which this
    // build does not offer yet.
    if (SysStringLen(displayName) != 0 || source)
        return E_NOTIMPL;
    return Guarded([&]() -> HRESULT {
        const CtqComPtr<CvxwEData> made = Task()->DoCreateExternalInputData(*type, BstrText(name));
        if (!made)
            return E_FAIL;
        return HandOutData(made->GetUnknown(), data) == S_OK ? S_OK : E_FAIL;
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

STDMETHODIMP CvxwTaskInterface::ModifyBlock(IvxwEBlock* block, ULONG_PTR /*value*/, IvxwEBlock* /*other*/)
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
        const HRESULT failure = Guarded([&] {
            result = task->DoValidateForApply(false, block, nullptr, modifier.get());
            return S_OK;
        });
        task->DoModifyExit(kExitReasons, 0, true);
        return FAILED(failure) ? failure : result;
    });
}
