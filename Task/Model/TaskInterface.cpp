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
#include <Task/Commands/BlockPopupMenu.h>
#include <Task/Commands/TaskPopupMenuWrapper.h>
#include <Task/Core/Language.h>
#include <Task/Data/ChangedDataList.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/InterfaceArray.h>
#include <Task/Elements/EParamData.h>
#include <Task/Execution/ExecutionEventQueue.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Model/TaskInterfaceFrame.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Task/Workspace/TaskManager.h>
#include <Task/Model/AggregateAction.h>
#include <Task/Model/TaskServices.h>
#include <Task/Plugins/BaseContainer.h>
#include <Task/Plugins/HostMenus.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Hosts/Include/vxHostMenu.h>
#include <Hosts/Include/vxServerSite.h>

using vxwTaskDetail::BstrText;
using vxwTaskDetail::kLockNotObtained;
using namespace vxwTaskFrame;


// Steps back from this sub-object to the task that contains it, by the offset of m_TaskInterface.
// This holds only for the instance embedded in a task. The address is computed and not looked up,
// so callers do not test it for null.
CvxwTask* CvxwTaskInterface::Task() noexcept
{
    return reinterpret_cast<CvxwTask*>(reinterpret_cast<char*>(this) -
                                       tqOffsetOfMember<CvxwTask>(&CvxwTask::m_TaskInterface));
}

// ---- IUnknown: the task object's own

STDMETHODIMP CvxwTaskInterface::QueryInterface(REFIID iid, void** out)
{
    // The task decides which interfaces exist, so a query made here and one made on the task's
    // feature set end in the same method and give the same IUnknown, as COM identity requires.
    return static_cast<IvxwEngineOwner*>(Task())->QueryInterface(iid, out);
}

STDMETHODIMP_(ULONG) CvxwTaskInterface::AddRef()
{
    // There is no count of its own: a reference taken here is one on the task, and Release gives
    // it back there.
    return static_cast<IvxwEngineOwner*>(Task())->AddRef();
}

STDMETHODIMP_(ULONG) CvxwTaskInterface::Release()
{
    return static_cast<IvxwEngineOwner*>(Task())->Release();
}

// ---- state questions

STDMETHODIMP CvxwTaskInterface::IsClean()
{
    // The answer is the reverse of the task's flag: S_OK means unmodified, S_FALSE modified. Both
    // are success codes, so a caller has to compare with S_OK and cannot use SUCCEEDED.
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
    // The query's result is dropped, so success does not mean that there is a site; the caller has
    // to test the pointer.
    return S_OK;
}

// ---- transactions

STDMETHODIMP CvxwTaskInterface::StartTransaction(DWORD timeout)
{
    // The short forms end in StartTransaction3. This one opens an unnamed command: command 1,
    // transaction 1, no parent action.
    return StartTransaction2(timeout, nullptr, 1, 1);
}

STDMETHODIMP CvxwTaskInterface::StartTransaction2(DWORD timeout, BSTR name, LONG command, LONG transaction)
{
    return StartTransaction3(timeout, name, command, transaction, 0);
}

// Opens a transaction under the task lock. When a command starts, the lock stays held after the
// return, and EndTransaction or CancelTransaction gives it back, so each successful start with a
// nonzero command needs one matching end.
STDMETHODIMP CvxwTaskInterface::StartTransaction3(DWORD timeout, BSTR name, LONG command, LONG transaction,
                                                  ULONG_PTR parentAction)
{
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        // A lock that is not obtained ends the call here: nothing was started and there is no hold
        // to give back.
        if (!task->DoModifyEnter(true, false, timeout, false, true, true, 0, true))
            return kLockNotObtained;
        bool started = false;
        // The inner guard catches what DoStartTransaction throws so that the exit below is still
        // reached. With the outer guard alone, an exception would skip the exit and the task would
        // stay locked.
        const HRESULT failure = Guarded([&] {
            // parentAction is the address of an aggregate action passed as an integer, and 0 gives
            // a null parent. The caller has to keep the object alive for the call.
            started = task->DoStartTransaction(name, command, transaction,
                                               reinterpret_cast<CtqAggregateAction*>(parentAction));
            return S_OK;
        });
        // A command keeps the lock until it ends; anything else, and a step that failed, leaves.
        if (command == 0 || !started || FAILED(failure))
            task->DoModifyExit(kExitReasons, 0, true);
        // For example, command 1 with started true skips the exit and returns S_OK with the lock
        // held; command 0 with started true leaves the lock and returns S_OK; started false leaves
        // it and returns E_FAIL.
        if (FAILED(failure))
            return failure;
        return started ? S_OK : E_FAIL;
    });
}

// Shared by EndTransaction, which never reverts, and CancelTransaction, which always does. It
// enters the lock once for itself and leaves it once or twice; the second exit gives back the hold
// that StartTransaction3 kept for a command.
HRESULT CvxwTaskInterface::EndTransactionFrame(bool keepEmpty, bool revert)
{
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        if (!task->DoModifyEnter(true, false, INFINITE, false, true, true, 0, true))
            return kLockNotObtained;
        bool wasCommand = false;
        bool ended = false;
        const HRESULT failure = Guarded([&] {
            // wasCommand is filled in by the task and tells whether the record that ended had been
            // opened as a command. It counts only together with ended.
            ended = task->DoEndTransaction(&wasCommand, keepEmpty, revert);
            return S_OK;
        });
        // Pairs with the entry above, also after an exception. Traced for one command with no
        // other hold: depth 1 after StartTransaction3, 2 after the entry here, 1 after this exit
        // and 0 after the next.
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
        // The request is made before the lock is tried; made after a successful entry only, it
        // would be lost whenever the lock is busy.
        task->m_ClearUndoHistory = true;
        // The stacks are emptied by the lock's exit; a lock not obtained keeps the request for
        // the next one.
        if (task->DoModifyEnter(false, false, 250, false, true, true, 0, true))
            task->DoModifyExit(kExitReasons, 0, true);
        return S_OK;
    });
    // The guard's result is dropped, so S_OK also covers the case where the lock was not obtained
    // and the history is still to be emptied.
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::ValidateState()
{
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        // Nothing runs between entry and exit: the effect of this operation is whatever the task
        // does on entering and leaving the lock with these arguments.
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
    // No lock is taken at this level, and the arguments are not checked here; both are left to the
    // task's own InsertBlock.
    return Guarded([&] { return Task()->InsertBlock(type, context, predecessor, makeCurrent, block); });
}

// ---- the clipboard

STDMETHODIMP CvxwTaskInterface::CopyBlock(IvxwEBlock* block)
{
    CvxwTask* task = Task();
    // Copying passes false as the second argument, where cutting, pasting and deleting pass true.
    return InBlockEditLock(task, false, [&] {
        CtqComPtr<CvxwEBlock> copied;
        // CallerBlock lets a null pointer through as a null block and refuses only one that it
        // cannot resolve, so a null block reaches DoCopyBlock as null.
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
        // Null from the caller means the current block. The reference held in cut keeps the block
        // alive through its own deletion. The chain below stops at the first failure, so a block
        // that could not be copied is not deleted.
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
        // Two kinds of null are told apart: DoPaste(nullptr) names no position at all, whereas the
        // address of a null pointer, as passed below, means the start of the list.
        if (!given)
            return task->DoPaste(nullptr);
        CvxwEBlock* after = given.get();
        // With before set, the target's predecessor becomes the insertion point. In a list A, B, C
        // the target B gives A, so the paste lands between A and B; the target A has no
        // predecessor and gives null.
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
        // The two ways of having no block get different errors: a null argument is E_POINTER, an
        // object that does not resolve to a block is E_INVALIDARG.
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
            // A null target is allowed and reaches the task as null; only a pointer that does not
            // resolve comes here. The effect is set to 0, OLE's DROPEFFECT_NONE, so the drag
            // source does not take the drop for a copy or a move.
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
        // Mind the order: the controller comes before the insertion point in this call, the
        // reverse of the order in which this method receives them.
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

STDMETHODIMP CvxwTaskInterface::GetOfflineDataManager(IvxwOfflineDataManager** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    // A task without a manager answers S_OK with null, so the caller tests the pointer. The
    // reference added here is the caller's to release.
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
            // This reference is the caller's; the one in active ends with the block. Without an
            // active style the answer is S_OK and null.
            chain->AddRef();
            *style = chain;
        }
        return S_OK;
    });
}

// ---- errors

STDMETHODIMP CvxwTaskInterface::ReportMsgInfo(const GUID* errorId, HRESULT code, vxwExecutionStatusInfo* info)
{
    // The record may come back changed: the task frees its message and caption and stores the
    // texts as the active style left them, so a caller must not keep the old string pointers.
    return Guarded([&] { return Task()->ReportMsgInfo(errorId, code, info); });
}

STDMETHODIMP CvxwTaskInterface::GetCurrentErrorState(ULONG* phase, GUID* errorId, HRESULT* code, vxwMsgInfo* message)
{
    // Lock-free for the task: the state guards its own copy.
    return Guarded([&] { return Task()->GetCurrentErrorState(phase, errorId, code, message); });
}

STDMETHODIMP CvxwTaskInterface::ResetErrorState()
{
    // Phase 0, the null GUID and code 0 each match anything in CvxwTaskError::ResetErrorState, so
    // whatever error is stored is cleared.
    return ClearErrorState(0, &GUID_NULL, 0);
}

STDMETHODIMP CvxwTaskInterface::ClearErrorState(ULONG phase, const GUID* errorId, ULONG code)
{
    // A null errorId becomes the null GUID, which matches any stored error. A filter that does not
    // match changes nothing and still gives S_OK: with an error of phase 1 stored, a call for
    // phase 2 leaves it there.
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
    // A nonzero queued goes through SendUpdateHint, which holds the hint back while a command is
    // open; 0 dispatches it without waiting for the command's end.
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
    // E_UNEXPECTED means that the task has no work-area manager to register with; it says nothing
    // about the listener.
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
        // Attach takes over the new object's reference without adding one. The smart pointer
        // releases it on return, so the event lives on only through references taken while it is
        // pushed.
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
    // The queue operations here and below answer E_UNEXPECTED when the task has no queue, and then
    // leave the caller's outputs as they were.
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
    // COM calls an interface's operations by position, so a reserved place has to stay declared
    // even though it does nothing. Its fixed answer is part of the contract: Reserved60,
    // Reserved123 and Reserved124 succeed, Reserved76 fails, and the later group answers
    // E_NOTIMPL.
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

// ---------------------------------------------------------------------------------------------
// Applying a block's pending changes

STDMETHODIMP CvxwTaskInterface::ValidateForApply(IUnknown* element, LONG validateArgument)
{
    // Each shorter form fills in defaults and calls the next, so all three run the code of
    // ValidateForApply3. The two short ones have it take the lock itself and pass no modifier.
    return ValidateForApply2(element, validateArgument, 0);
}

STDMETHODIMP CvxwTaskInterface::ValidateForApply2(IUnknown* element, LONG validateArgument, LONG flags)
{
    return ValidateForApply3(element, validateArgument, flags, 0, nullptr);
}

// A nonzero callerHoldsLock skips both the entry and the exit. It is meant for a caller that is
// already inside the task lock; passed without holding it, the validation would run unprotected.
STDMETHODIMP CvxwTaskInterface::ValidateForApply3(IUnknown* element, LONG validateArgument, LONG flags,
                                                  LONG callerHoldsLock, IUnknown* modifier)
{
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        if (!callerHoldsLock && !task->DoModifyEnter(false, true, 250, false, true, true, 0, true))
            return kLockNotObtained;
        HRESULT result = S_OK;
        // As in StartTransaction3, the inner guard keeps an exception from jumping over the exit.
        const HRESULT failure = Guarded([&] {
            result = task->DoValidateForApply(validateArgument != 0, element, nullptr, modifier, flags != 0);
            return S_OK;
        });
        if (!callerHoldsLock)
            task->DoModifyExit(kExitReasons, 0, true);
        // The two values differ in origin: failure stands for an exception, result for the task's
        // own verdict. The verdict is worth returning only when nothing was thrown.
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
        // The modifier is made before the lock is taken, so a failed creation has no lock to give
        // back.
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
        // The cache entry is set with the block's IUnknown pointer because COM guarantees that one
        // to be the same for every interface of an object; other interface pointers of one block
        // may differ and cannot be compared.
        block->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&blockIdentity));
        task->SetDataLookupCache(blockIdentity.get(), static_cast<uint32_t>(value), other);
        const HRESULT failure = Guarded([&] {
            result = task->DoValidateForApply(false, block, nullptr, modifier.get());
            return S_OK;
        });
        // Cleared while the lock is still held; after the exit another thread could enter and find
        // this call's entry.
        task->SetDataLookupCache(nullptr, 0, nullptr);
        task->DoModifyExit(kExitReasons, 0, true);
        return FAILED(failure) ? failure : result;
    });
}

// ---------------------------------------------------------------------------------------------
// The views' apply protocol (the apply helper takes the task lock itself) and the XML export


STDMETHODIMP CvxwTaskInterface::ApplyChanges(IUnknown* element, IUnknown* feature)
{
    // ApplyChanges and ApplyChanges2 end in ApplyChanges3, with flags and options 0 where the
    // caller has no way to give them.
    return ApplyChanges2(element, feature, 0);
}

STDMETHODIMP CvxwTaskInterface::EnableApply(IUnknown* element, IUnknown* feature, LONG enable, LONG flags)
{
    // This form accepts the objects through whatever interface the caller has and queries for the
    // ones needed. An object that does not answer goes on as null, so it is the apply helper that
    // decides what a null element or feature means.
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
        // ApplyChanges4 does no query itself, so the conversion happens here. The smart pointers
        // keep both objects alive until it returns.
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
    // callerHoldsLock is only handed on; this operation neither enters nor leaves the task lock.
    return Guarded(
        [&] { return Task()->m_ApplyHelper.PerformActionOnBase(element, action, callerHoldsLock != 0); });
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
    // The transaction is open before the insertion and closed after the controller is set; closed
    // any earlier, an undo would take back the loop and the block separately.
    CvxwActionTransaction transaction(task, vxwLoadResourceString(kInsertTransactionText));
    CvxwEBlock* made = nullptr;
    CvxwEBlock* const after = predecessor;
    // The predecessor is passed by address, as in DoPaste: the address of a null pointer asks for
    // the first place. The block comes back in made with a reference, and made stays null if the
    // task sets none.
    const bool inserted = task->DoInsertBlock(nullptr, &type, stream, context, &after, makeCurrent, &made, result);
    CtqComPtr<CvxwEBlock> held;
    // Attach takes over that reference, so the block is released if a later step throws.
    held.Attach(made);
    if (inserted && held && controller)
        task->DoSetLoopController(held.get(), controller);
    transaction.Close();
    // After Detach the reference belongs to HandOutBlock. Both of its arguments can be null: the
    // block when nothing was made, the output when the caller did not ask for the block.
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
        // Without a current block the answer is S_OK and null, so the caller tests the pointer and
        // not the result.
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
        // A null block skips the membership test and asks InternalMakeCurrentBlock for no current
        // block. Without an active list, any block that is given is refused.
        if (given && (!list || !list->ContainsBlock(given.get())))
            return S_FALSE;
        if (!task->InternalMakeCurrentBlock(given.get()))
            return S_FALSE;
        // The frame was opened with host flags 0. They are set only here, after the change, so the
        // refusals above leave the lock without a notice to the host.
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
        // Either pointer may be null, and SetCurrentBlocklet relies on that for the block. One
        // that does not resolve is an argument error here, whereas SetCurrentBlock answers S_FALSE
        // for it.
        if (!CallerBlock(block, owner) || !CallerBlocklet(blocklet, current))
            return E_INVALIDARG;
        task->SetCurrentBlocklet(owner.get(), current.get());
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::InsertBlocklet(const GUID* type, IvxwEBlock* block, ULONG_PTR value,
                                               IUnknown** blocklet)
{
    // Cleared before any check, so the caller finds null on every early return, a lock not
    // obtained included.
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
        // held owns the new blocklet from here on. Below, Detach passes that reference to the
        // caller; when the caller gave no output, held releases it.
        held.Attach(made);
        if (!inserted)
            return S_FALSE;
        if (blocklet && held)
            *blocklet = static_cast<IvxwEBlocklet*>(held.Detach());
        // S_FALSE above means that nothing was inserted. Once inserted, the answer is the HRESULT
        // that DoInsertBlocklet left in created, which started as S_OK.
        return created;
    });
}

STDMETHODIMP CvxwTaskInterface::InsertBlockAfterCurrent(const GUID* type, ULONG_PTR context, LONG makeCurrent,
                                                        IvxwEBlock** block)
{
    // The reference keeps the predecessor alive until InsertBlock returns. Without a current
    // block, InsertBlock gets a null predecessor.
    const CtqComPtr<CvxwEBlock> current = Task()->CurrentBlock();
    return InsertBlock(type, context, current.get(), makeCurrent, block);
}

STDMETHODIMP CvxwTaskInterface::DeleteBlock(IvxwEBlock* block)
{
    CvxwTask* task = Task();
    return InBlockEditLock(task, true, [&] {
        CtqComPtr<CvxwEBlock> deleted;
        // Null is not replaced by the current block here, as it is in CutBlock; it goes to
        // DoDeleteBlock as null.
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
    // No block to move is answered without taking the lock. S_FALSE is a success code, so a caller
    // that tests with SUCCEEDED would take this refusal for a move. A null after is allowed and
    // reaches DoMoveBlock as a null predecessor.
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
        // Three things change together under one hold of the lock: the request made under the
        // block's element identity, the block's own state, and the task's flag that a block is
        // waiting. Setting only some of them would let them disagree.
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
    // The null GUID leaves the stream as the only source of the block. With no items and ask FALSE
    // the work-area check has no data to look at, and the new block becomes current.
    return InsertBlockWithWorkAreaCheck(&GUID_NULL, stream, 0, TRUE, nullptr, 0, FALSE, predecessor, nullptr, block,
                                        nullptr);
}

STDMETHODIMP CvxwTaskInterface::InsertBlockWithWorkAreaCheck(const GUID* type, ItqStream* stream,
                                                             ULONG_PTR context, LONG makeCurrent, IvxwEData** items,
                                                             ULONG count, LONG ask, IvxwEBlock* predecessor,
                                                             IUnknown* loopController, IvxwEBlock** block,
                                                             HRESULT* result)
{
    if (block)
        *block = nullptr;
    if (result)
        *result = S_OK;
    const GUID& blockType = type ? *type : GUID_NULL;
    // A block comes from a type or from a stream; with neither there is nothing to make. A null
    // type pointer was turned into the null GUID above, so both forms of no type are caught by
    // this one test.
    if (!stream && IsEqualGUID(blockType, GUID_NULL))
        return E_INVALIDARG;
    if (count && !items)
        return E_POINTER;
    CvxwTask* task = Task();
    // Every way out, the refusals of the work-area check among them, leaves the lock.
    return InLockFrame(task, LockFrame(250, "VRWNK", kExitReasons, 1024), [&](LockFrame& frame) -> HRESULT {
        // The items the check put into the scratch list leave it with the call.
        struct ScratchEmptier {
            // Emptying in a destructor covers the early returns and an exception alike. The object
            // lives inside the lambda, so the list is emptied before the frame leaves the lock.
            CvxwTask* task;
            ~ScratchEmptier() { task->m_WorkAreaCheckItems.clear(); }
        } emptier{task};
        if (!CheckWorkAreaForItems(items, count, ask != 0)) {
            // No block was inserted when the check refuses, so the exit reasons and the host flags
            // are taken back from the frame before it leaves the lock.
            frame.reasons = 0;
            frame.hostFlags = 0;
            return S_FALSE;
        }
        CtqComPtr<CvxwEBlock> after;
        // A controller may be absent, but one that is given and does not resolve refuses the call.
        // FromUnknown gives null in both cases, so the test below looks at the argument as well.
        const CtqComPtr<CvxwEBlock> controller = CvxwEBlock::FromUnknown(loopController);
        if (!CallerBlock(predecessor, after) || (loopController && !controller))
            return S_FALSE;
        HRESULT created = S_OK;
        if (!InsertFromStream(task, blockType, stream, context, after.get(), makeCurrent != 0, controller.get(), block,
                              &created))
            return S_FALSE;
        // Written only after an insertion. When the answer is S_FALSE, *result still holds the
        // S_OK from the start, so the caller has to look at the return value first.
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
    // The frame carries neither exit reasons nor host flags, unlike those of the inserting
    // operations, since writing the block out is not reported as a change of the task.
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
    // Differs from InsertBlockFromStream2 in three ways: there is no work-area check, the host
    // flags are 0, and the outcome is also stored in *inserted.
    return InLockFrame(task, LockFrame(250, "VRWNK", kExitReasons, 0), [&](LockFrame&) -> HRESULT {
        CtqComPtr<CvxwEBlock> after;
        if (!CallerBlock(predecessor, after))
            return S_FALSE;
        const bool done = InsertFromStream(task, GUID_NULL, stream, 0, after.get(), true, nullptr, block, nullptr);
        // A lock that is not obtained or a predecessor that does not resolve never gets here, and
        // *inserted keeps the 0 set at the start.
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
    // The controller and the last block may be null, the first may not. All three are resolved
    // before the lock is requested, so a bad argument is refused without waiting for it.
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
    // FromUnknown gives null for a null argument as well as for an object of another kind. For
    // domain and range only the second case is an error, hence the look at the argument too.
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
    // The parameter has to resolve to a programmatic parameter. A null controller passes
    // CallerBlock and reaches the task as null.
    if (!bound || !CallerBlock(controller, loopController))
        return E_INVALIDARG;
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(INFINITE, "RWNK", kExitReasons, 0), [&](LockFrame&) {
        task->DoSetLoopingParameter(loopController.get(), source, bound.get());
        return S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// Identity, holds and names, host objects, blocks by index and flags, the managers, command
// transactions with an aggregate, and the shared stubs that answer E_NOTIMPL

namespace {

// The held owner's notification: its first operation after IUnknown's. The owner answers no
// query of its own for it, so it is called through its place in the owner's table.
HRESULT NotifyOwner(IUnknown* owner, ULONG code)
{
    using Notify = HRESULT (*)(IUnknown*, ULONG);
    // Entries 0 to 2 of a COM table are QueryInterface, AddRef and Release, so entry 3 is the
    // first operation after them. The call holds only for an object with a function of this
    // signature in that place, and whoever calls SetHoldOwner has to pass such an owner.
    void** table = *reinterpret_cast<void***>(owner);
    return reinterpret_cast<Notify>(table[3])(owner, code);
}

// The host objects the site hands out for the task.
constexpr GUID kHostFrameIid = tq::MakeGuid("5FF2068E-5D98-4117-A8B0-609B9D1443F2");
constexpr GUID kHostItemIid = tq::MakeGuid("54978A6C-79C9-444C-AC42-734D828FD50D");
constexpr GUID kHostExplorerItemIid = tq::MakeGuid("AEEA18F0-E99F-40F2-B264-3CA1D8581B97");

// An operation that left the task in an error state.
constexpr HRESULT kLeftInErrorState = static_cast<HRESULT>(0x80040103);

// The answer of every operation this version does not offer.
HRESULT NotImplementedStub()
{
    return E_NOTIMPL;
}

// A container bound to the task alone, through which the task makes what containers make for
// their elements (the session-item comparer).
class TaskOnlyContainer final : public CvxwBaseContainer {
public:
    // Bound with a null owner and the task; the destructor detaches again before the base class is
    // destroyed. There is no object behind this container, which is why its identity is null.
    explicit TaskOnlyContainer(CvxwTask* task) { Bind(nullptr, task); }
    ~TaskOnlyContainer() override { DetachOwner(); }
    IUnknown* ContainerIdentity() noexcept override { return nullptr; }
};

// The block's capability flags as its plug-in object reports them (0 without them).
ULONG CapabilityFlags(CvxwEBlock* block)
{
    ULONG flags = 0;
    // Put back to 0 because a failing call may already have written to flags. A block that cannot
    // report its flags thus matches no mask.
    if (block && FAILED(block->GetLoopControllerFlags(&flags)))
        flags = 0;
    return flags;
}

// The block handed out as its block interface, referenced.
void HandOutListedBlock(CvxwEBlock* block, IvxwEBlock** out)
{
    *out = block;
    // The list keeps its own reference, so one is added for the caller. HandOutBlock, by contrast,
    // passes on a reference that is already held.
    if (block)
        (*out)->AddRef();
}

}  // namespace

STDMETHODIMP CvxwTaskInterface::GetTQIM(TQIM* record)
{
    if (!record)
        return E_POINTER;
    // A cbSize of 0 is accepted as not filled in. Any other size than sizeof(TQIM) means another
    // layout, and writing the whole record into a smaller one would run past its end.
    if (record->cbSize != 0 && record->cbSize != sizeof(TQIM))
        return E_INVALIDARG;
    return Guarded([&] {
        // The caller's record is only written: what it held is not ours to free.
        TQIM copy{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
        // Filled in a local record first, so an exception leaves the caller's record as it was.
        // The copy is not cleared afterwards because its contents now belong to the caller;
        // HostObject, which keeps its record to itself, clears it.
        Task()->GetTQIM(copy);
        *record = copy;
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::SetTQIM(const TQIM* record)
{
    if (!record)
        return E_POINTER;
    if (record->cbSize != 0 && record->cbSize != sizeof(TQIM))
        return E_INVALIDARG;
    return Guarded([&] { return CvxwTaskManager::GetManager().ChangeTaskTQIM(Task(), *record); });
}

STDMETHODIMP CvxwTaskInterface::GetName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    return Guarded([&] {
        CvxwTaskManager::GetManager().GetTaskName(Task(), name);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::SetName(BSTR name)
{
    return Guarded([&] {
        CvxwTaskManager::GetManager().SetTaskName(Task(), BstrText(name));
        // The host is told after the manager has the new name, so a host that reads the name in
        // response gets the new one.
        return Task()->NotifyHostChanged(vxwTaskDetail::kHostChangeModified);
    });
}

STDMETHODIMP CvxwTaskInterface::GetDocumentName(BSTR* name)
{
    // A null output is accepted here and answered with S_OK, whereas GetName answers E_POINTER.
    if (!name)
        return S_OK;
    const tq::wstring& text = Task()->m_DocumentName;
    *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // An empty name still gives an allocated BSTR of length 0, so a null pointer here can only
    // mean that the allocation failed.
    return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CvxwTaskInterface::IsLoaded()
{
    return Task()->m_Loaded.load() ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwTaskInterface::IsEmpty()
{
    CvxwWorkAreaManager* manager = Task()->GetWorkAreaManager();
    // Without a manager there are no work areas to hold blocks, so the task counts as empty.
    if (!manager)
        return S_OK;
    return Guarded([&] {
        // The number of areas is read once, so the manager's lock has to span the whole walk; with
        // an area removed in between, an index could lie past the end.
        CtqSingleLock lock(manager->m_Lock);
        for (size_t i = 0, n = manager->GetWorkAreaCount(); i < n; ++i) {
            const CtqComPtr<CTQComObject<CvxwWorkArea>> area = manager->GetWorkArea(i);
            if (area && area->m_BlockList && area->m_BlockList->GetCount() != 0)
                return S_FALSE;
        }
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::GetBlockCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    CvxwWorkAreaManager* manager = Task()->GetWorkAreaManager();
    if (!manager)
        return S_OK;
    CtqSingleLock lock(manager->m_Lock);
    // Counts the current list only, while IsEmpty looks at every work area. With no blocks in the
    // active area and three in another, the count is 0 and IsEmpty still answers S_FALSE.
    if (CvxwBlockList* list = Task()->GetCurrentBlockList())
        *count = static_cast<ULONG>(list->GetCount());
    return S_OK;
}

// ---- holds

STDMETHODIMP CvxwTaskInterface::AddHold()
{
    CvxwTask* task = Task();
    CtqSingleLock lock(task->m_HoldLock);
    // Each hold needs its own ReleaseHold; the owner set by SetHoldOwner is kept until the last
    // one is released.
    ++task->m_HoldCount;
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::SetHoldOwner(IUnknown* owner, ULONGLONG cookie)
{
    CvxwTask* task = Task();
    // Declared before the locked block so that its destructor, and with it the old owner's
    // release, runs after the lock is left.
    CtqComPtr<IUnknown> previous;
    {
        CtqSingleLock lock(task->m_HoldLock);
        previous = std::move(task->m_HoldOwner);
        // The assignment takes a reference of its own. A null owner is allowed, and
        // NotifyHoldOwner then has nobody to tell. The number of holds does not change here.
        task->m_HoldOwner = owner;
        task->m_HoldCookie = cookie;
    }
    // The old owner goes outside the lock: its release may call back into the task.
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::ReleaseHold()
{
    CvxwTask* task = Task();
    CtqComPtr<IUnknown> released;
    {
        CtqSingleLock lock(task->m_HoldLock);
        // A release without a hold changes nothing: the counter never wraps.
        if (task->m_HoldCount == 0)
            return S_OK;
        // With a count of 2, the first call leaves 1 and keeps the owner; the second reaches 0 and
        // moves the owner into released, whose reference is dropped after the lock is left.
        // Dropped inside, the owner could call back into the task while the lock is held.
        if (--task->m_HoldCount == 0)
            released = std::move(task->m_HoldOwner);
    }
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::GetPendingHoldCookie(ULONG* cookie)
{
    if (!cookie)
        return E_POINTER;
    CvxwTask* task = Task();
    // The cookie is stored with 64 bits but the output has 32, so only the low half is returned:
    // 0x100000005 comes back as 5. The one hold of the lock makes the cookie and the result below
    // agree.
    CtqSingleLock lock(task->m_HoldLock);
    *cookie = task->m_HoldCount > 0 ? static_cast<ULONG>(task->m_HoldCookie & 0xFFFFFFFFu) : 0;
    // A stored cookie can be 0 itself, so the result, and not the value, tells whether a hold is
    // pending.
    return task->m_HoldCount > 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwTaskInterface::NotifyHoldOwner(LONG first, LONG second)
{
    CvxwTask* task = Task();
    CtqComPtr<IUnknown> owner;
    {
        CtqSingleLock lock(task->m_HoldLock);
        // Copied with a reference and called after the lock is left. The owner may then use the
        // hold operations itself, and it stays alive even if another thread replaces it during the
        // call.
        owner = task->m_HoldOwner;
    }
    if (!owner)
        return S_FALSE;
    // Any nonzero LONG counts as set: first -1 and second 0 give 6, and both nonzero give 20.
    const ULONG code = first ? (second ? 20u : 6u) : (second ? 17u : 3u);
    // The owner's own result is dropped; S_OK says only that there was an owner to tell.
    NotifyOwner(owner.get(), code);
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::SetCallerFlag(LONG flag)
{
    Task()->m_CallerFlag = flag != 0;
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::IsCallerFlagSet()
{
    // The flag is atomic, so it is set and read without the task lock.
    return Task()->m_CallerFlag.load() ? S_OK : S_FALSE;
}

// ---- whether the task may change now

STDMETHODIMP CvxwTaskInterface::CanModifyTask()
{
    CvxwTask* task = Task();
    // A running engine or an open command stands in the way only when the task does not allow
    // modification during execution; the state bit below is tested in either case. No task lock is
    // taken, so the answer describes this moment and promises nothing for a later call.
    if (!task->m_AllowModificationWhileExecuting) {
        IvxwBlockEngine* engine = task->GetActiveExecutionEngine();
        // A reservation by the engine counts as executing even when IsExecuting is false.
        const bool executing = engine && (engine->IsTaskReserved() || engine->IsExecuting());
        if (executing || task->InCommand())
            return S_FALSE;
    }
    return (task->GetStateFlags() & 0x4) != 0 ? S_FALSE : S_OK;
}

// ---- the style

STDMETHODIMP CvxwTaskInterface::GetActiveStyleID(GUID* type)
{
    if (!type)
        return E_POINTER;
    Task()->GetActiveStyleID(type);
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::SetActiveStyle(const GUID* type)
{
    if (!type)
        return E_POINTER;
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(250, "VRWNK", kExitReasons, 0), [&](LockFrame&) -> HRESULT {
        GUID active = GUID_NULL;
        task->GetActiveStyleID(&active);
        HRESULT result = S_OK;
        if (!IsEqualGUID(active, *type))
            result = task->DoSetActiveStyle(*type, true);
        // Asked with null outputs, since only S_OK (an error is stored) or S_FALSE matters. The
        // test runs even if the style was already the active one, and a stored error takes
        // precedence over the result of the switch.
        if (task->GetCurrentErrorState(nullptr, nullptr, nullptr, nullptr) == S_OK)
            return kLeftInErrorState;
        // Success codes other than S_OK are flattened, so the caller sees S_OK or a failure.
        return FAILED(result) ? result : S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::ProcessCommandLine(BSTR commandLine, LONG flag)
{
    return CommandLineInBatch(commandLine, nullptr, flag);
}

STDMETHODIMP CvxwTaskInterface::ProcessCommandLine2(BSTR commandLine, const VARIANT* value, LONG flag)
{
    return CommandLineInBatch(commandLine, value, flag);
}

HRESULT CvxwTaskInterface::CommandLineInBatch(BSTR commandLine, const VARIANT* value, LONG flag)
{
    CvxwTask* task = Task();
    // What the host is told while the style works reaches it once, when the batch closes.
    task->BeginHostBatch();
    // The guard keeps an exception inside, so EndHostBatch below is reached and the batch does not
    // stay open.
    const HRESULT result = Guarded([&]() -> HRESULT {
        const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
        if (!style)
            return S_FALSE;
        // The pointer alone decides which of the two operations runs: a VARIANT that holds a
        // number still goes to the V7 form, with a null second text.
        if (!value)
            return style->ProcessCommandLineV6(commandLine, flag);
        // The value is the plug-in's second text; a value of another kind is none.
        return style->ProcessCommandLineV7(commandLine, value->vt == VT_BSTR ? value->bstrVal : nullptr, flag);
    });
    task->EndHostBatch();
    return result;
}

// ---- session items

STDMETHODIMP CvxwTaskInterface::CompareSessionItems(const GUID* type, IUnknown** comparer)
{
    if (!comparer)
        return E_POINTER;
    *comparer = nullptr;
    if (!type)
        return E_FAIL;
    const HRESULT hr = Guarded([&] {
        // The container lives only inside this lambda and is detached from the task before the
        // result is looked at.
        TaskOnlyContainer container(Task());
        return container.CreateSessionItemCompare(type, comparer);
    });
    // A comparer that was set before a failure is released, so a failing call hands nothing out.
    // The kind of failure is lost below: the caller sees E_FAIL for each.
    if (FAILED(hr) && *comparer) {
        (*comparer)->Release();
        *comparer = nullptr;
    }
    return FAILED(hr) ? E_FAIL : S_OK;
}

STDMETHODIMP CvxwTaskInterface::GetSessionItem(const GUID* type, const GUID* id, IUnknown** item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    CvxwTask* task = Task();
    const CtqComPtr<IvxwTaskItemLookup> lookup = task->GetItemLookup();
    if (!lookup)
        return E_FAIL;
    const HRESULT hr = Guarded([&] {
        // An id that is not the null GUID wins over the type and is looked up with the active work
        // area. Otherwise the type is looked up without an area, and with neither of them the
        // answer is E_FAIL.
        if (id && !IsEqualGUID(*id, GUID_NULL)) {
            const CtqComPtr<IUnknown> area = task->GetActiveWorkArea();
            return lookup->FindSessionItemByID(area.get(), id, item);
        }
        return type ? lookup->GetSessionItem(nullptr, type, item) : E_FAIL;
    });
    // Success without an item is turned into a failure, so S_OK guarantees the caller a non-null
    // item.
    if (FAILED(hr) || !*item) {
        if (*item)
            (*item)->Release();
        *item = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

// ---- blocks by index, by id and by flags

STDMETHODIMP CvxwTaskInterface::GetBlockIndex(IvxwEBlock* block, LONG* index)
{
    if (!index)
        return E_POINTER;
    *index = -1;
    const CtqComPtr<CvxwEBlock> listed = CvxwEBlock::FromUnknown(block);
    CvxwBlockList* list = Task()->GetCurrentBlockList();
    // A block of no list, or of another one, has no index there.
    if (!listed || !list || !list->ContainsBlock(listed.get()))
        return S_FALSE;
    *index = static_cast<LONG>(list->GetBlockIndex(listed.get()));
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::GetBlockFromIndex(LONG index, IvxwEBlock** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    CvxwBlockList* list = Task()->GetCurrentBlockList();
    // An index outside the list is no error: like a missing list it gives S_OK with null, so the
    // caller has to test the block.
    if (!list || index < 0)
        return S_OK;
    // The lock spans the bounds test, the fetch and the caller's reference; without it the block
    // could leave the list between these steps.
    CtqSingleLock lock(*list);
    if (static_cast<size_t>(index) < list->GetCount())
        HandOutListedBlock(list->GetBlockFromIndex(static_cast<uint32_t>(index)), block);
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::IsBlockBefore(IvxwEBlock* first, IvxwEBlock* second)
{
    const CtqComPtr<CvxwEBlock> a = CvxwEBlock::FromUnknown(first);
    const CtqComPtr<CvxwEBlock> b = CvxwEBlock::FromUnknown(second);
    CvxwBlockList* list = Task()->GetCurrentBlockList();
    // S_FALSE has two meanings: the first block does not come before the second, or the question
    // cannot be answered because a block or the list is absent.
    if (!a || !b || !list)
        return S_FALSE;
    return list->IsBefore(a.get(), b.get()) ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwTaskInterface::FindBlock(const GUID* id, IvxwEBlock** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    if (!id)
        return E_POINTER;
    CvxwWorkAreaManager* manager = Task()->GetWorkAreaManager();
    if (!manager)
        return S_FALSE;
    // All work areas are searched, not just the active one, and the first match ends the walk. The
    // caller's reference is added while the manager's lock is still held.
    CtqSingleLock lock(manager->m_Lock);
    for (size_t i = 0, n = manager->GetWorkAreaCount(); i < n; ++i) {
        const CtqComPtr<CTQComObject<CvxwWorkArea>> area = manager->GetWorkArea(i);
        CvxwEBlock* found = area && area->m_BlockList ? area->m_BlockList->FindBlockById(*id) : nullptr;
        if (found) {
            HandOutListedBlock(found, block);
            return S_OK;
        }
    }
    return S_FALSE;
}

STDMETHODIMP CvxwTaskInterface::GetNextBlockWithFlags(IvxwEBlock* start, DWORD mask, IvxwEBlock** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    CtqComPtr<CvxwEBlock> from;
    if (!CallerBlock(start, from))
        return E_INVALIDARG;
    CvxwBlockList* list = Task()->GetCurrentBlockList();
    if (!list)
        return S_OK;
    return Guarded([&] {
        CvxwBlockList::Blocks blocks;
        // The walk uses a copy whose smart pointers keep the blocks alive, so the list may change
        // while the blocks are asked for their flags.
        list->AssignList(blocks);
        // Without a start block the walk begins at the first block.
        bool after = !from;
        for (const CtqComPtr<CvxwEBlock>& entry : blocks) {
            // In a list A, B, C with start A, the entry A only switches after on and is not tested
            // itself, so B is the first candidate. A start block that is not in the list never
            // switches it on, and the answer is S_OK with null.
            if (!after) {
                after = entry.get() == from.get();
                continue;
            }
            // One common bit is enough: flags 0x5 and mask 0x6 share 0x4 and match. A mask of 0
            // matches nothing.
            if (CapabilityFlags(entry.get()) & mask) {
                HandOutListedBlock(entry.get(), block);
                break;
            }
        }
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::GetBlocksWithFlags(DWORD mask, IvxwEBlock*** blocks, ULONG* count)
{
    if (!blocks || !count)
        return E_POINTER;
    *blocks = nullptr;
    *count = 0;
    CvxwBlockList* list = Task()->GetCurrentBlockList();
    if (!list)
        return S_OK;
    return Guarded([&]() -> HRESULT {
        CvxwBlockList::Blocks all;
        list->AssignList(all);
        // These are bare pointers, valid because all keeps its references until the caller's array
        // has been filled.
        std::vector<CvxwEBlock*> matching;
        for (const CtqComPtr<CvxwEBlock>& entry : all)
            if (CapabilityFlags(entry.get()) & mask)
                matching.push_back(entry.get());
        return vxwCopyToInterfaceArray(matching, blocks, count);
    });
}

// ---- registered objects

STDMETHODIMP CvxwTaskInterface::FindRegisteredObject(const GUID* id, IUnknown** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!id)
        return E_POINTER;
    return Guarded([&] {
        // Asked on a copy: an object's identifier operation runs outside the set's lock.
        for (const CtqComPtr<IUnknown>& entry : Task()->GetRegisteredObjects()) {
            // Only objects that answer this interface have an identifier to compare; registered
            // objects of other kinds are passed over.
            CtqComPtr<IvxwExecutionEvent> event;
            if (!entry || FAILED(entry->QueryInterface(tq::uuidof<IvxwExecutionEvent>(),
                                                       reinterpret_cast<void**>(&event))) ||
                !event)
                continue;
            GUID identifier = GUID_NULL;
            // On a match the reference obtained by the query goes to the caller through Detach, so
            // none is added.
            if (SUCCEEDED(event->GetID(&identifier)) && IsEqualGUID(identifier, *id)) {
                *object = event.Detach();
                return S_OK;
            }
        }
        return S_FALSE;
    });
}

// ---- the host's objects and menus

HRESULT CvxwTaskInterface::HostObject(REFIID iid, IUnknown** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CvxwTask* task = Task();
    CtqComPtr<IvxTaskServerSite> site;
    // S_FALSE with a null output is the common answer for a task without a site and for a host
    // that has no such object; the callers below translate it in different ways.
    if (FAILED(task->QueryServerSite(tq::uuidof<IvxTaskServerSite>(), reinterpret_cast<void**>(&site))) || !site)
        return S_FALSE;
    return Guarded([&] {
        TQIM identity{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
        task->GetTQIM(identity);
        void* object = nullptr;
        const HRESULT hr = site->GetHostObject(&identity, iid, &object);
        // Cleared before the result is looked at, so both returns below leave nothing of the
        // record behind.
        vxwClearTQIM(&identity);
        // An object that comes along with a failure is released and not handed out. On success the
        // reference received from the site passes to the caller without another AddRef.
        if (FAILED(hr) || !object) {
            if (object)
                static_cast<IUnknown*>(object)->Release();
            return S_FALSE;
        }
        *out = static_cast<IUnknown*>(object);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::GetHostFrame(IUnknown** frame)
{
    const HRESULT hr = HostObject(kHostFrameIid, frame);
    // S_FALSE from HostObject becomes S_OK, so a host without a frame shows only as a null output.
    // GetHostItem does the same.
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CvxwTaskInterface::GetHostItem(IUnknown** item)
{
    const HRESULT hr = HostObject(kHostItemIid, item);
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CvxwTaskInterface::GetHostExplorerItem(IUnknown** item)
{
    const HRESULT hr = HostObject(kHostExplorerItemIid, item);
    // This one is stricter than its two neighbours: S_FALSE becomes E_FAIL, so S_OK guarantees an
    // object. It needs a case of its own because FAILED does not catch S_FALSE.
    return hr == S_OK ? S_OK : (FAILED(hr) ? hr : E_FAIL);
}

STDMETHODIMP CvxwTaskInterface::AddBlockMenuItems(IUnknown* menu, IvxwEBlock* block)
{
    return AddBlockMenuItems2(menu, block, 1);
}

STDMETHODIMP CvxwTaskInterface::AddBlockMenuItems2(IUnknown* menu, IvxwEBlock* /*block*/, LONG executionItems)
{
    CvxwTask* task = Task();
    const HRESULT hr = Guarded([&]() -> HRESULT {
        const CtqComPtr<IUnknown> sink = QueryOrNull(menu, tq::uuidof<IvxHostMenuItemSink>());
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
        vxwMenuTask menuTask;
        // Nothing is added unless the menu accepts items, the plug-in manager is there and the
        // menu's view of the task can be built. The items depend on the active style and not on
        // the block, whose argument is unused.
        if (!sink || !manager || !vxwGetMenuTask(task, menuTask))
            return E_FAIL;
        const vxwCommandKey root{GUID_NULL, 0};
        manager->AddBlockMenuItems(&menuTask, menuTask.ActiveStyle, sink.get(), root, nullptr, executionItems != 0,
                                   nullptr, nullptr);
        return S_OK;
    });
    return FAILED(hr) ? E_FAIL : S_OK;
}

STDMETHODIMP CvxwTaskInterface::ShowBlockPopupMenu(IvxwEBlock* block, LONG x, LONG y)
{
    // The conversion serves only as a test that the object is a block; its result is dropped at
    // once.
    if (!block || !CvxwEBlock::FromUnknown(block))
        return E_FAIL;
    CtqComPtr<IUnknown> site;
    // The site is fetched only to learn that there is one: without it no menu is shown. The
    // pointer is not used any further.
    if (FAILED(Task()->QueryServerSite(IID_IUnknown, reinterpret_cast<void**>(&site))) || !site)
        return E_FAIL;
    CtqComPtr<IvxPopupMenu> menu;
    // The address of the inner pointer is passed, which is right only because menu is still empty;
    // afterwards menu owns the reference it received.
    const HRESULT hr = vxwGetBlockPopupMenu(block, &menu.p);
    if (FAILED(hr))
        return hr;
    // The context holds its reference until the menu call returns. Negative screen coordinates, as
    // on a monitor left of the main one, keep their bits in the unsigned casts below: -10 goes on
    // as 4294967286.
    CtqComPtr<IUnknown> context;
    block->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&context));
    // The block's menu is the wrapped one; the block is the context, with the zero GUID.
    return vxwDisplayPopupMenu(Task()->GetTaskInterface(), menu.get(), &GUID_NULL, context.get(),
                               static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

// ---- the managers

STDMETHODIMP CvxwTaskInterface::GetWorkAreaManager(IUnknown** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    // The work-area manager is no object of its own that a caller could hold.
    return E_NOINTERFACE;
}

STDMETHODIMP CvxwTaskInterface::GetCommandManager(IUnknown** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    // As with the offline data manager, no manager means S_OK with null, and the reference added
    // is the caller's.
    if (CvxwCommandManager* own = Task()->GetCommandManager()) {
        *manager = static_cast<IvxwCommandManager*>(own);
        own->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::GetSessionManager(IUnknown** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    // Neither a missing lookup nor a failing one is reported: the answer stays S_OK, and the
    // caller tests the pointer.
    if (const CtqComPtr<IvxwTaskItemLookup> lookup = Task()->GetItemLookup())
        lookup->GetSessionManager(nullptr, manager);
    return S_OK;
}

STDMETHODIMP CvxwTaskInterface::RefreshTools()
{
    CvxwTask* task = Task();
    return InLockFrame(task, LockFrame(INFINITE, "RWNK", 1, 0), [&](LockFrame& frame) -> HRESULT {
        // Read before both refreshes, as either of them may change the flag.
        const bool wasModified = task->IsModified();
        if (CvxwWorkAreaManager* areas = task->GetWorkAreaManager())
            areas->RefreshTools();
        task->GetToolManager().RefreshTools();
        // Tools that left with their plug-in do not make the task modified: the flag is put back.
        if (task->IsModified() != wasModified) {
            task->m_Modified = wasModified;
            // The host may already have heard of the modification during the refresh, so it is
            // told to look again now that the flag is back. The frame began with host flags 0, so
            // an unchanged flag causes no notice from here.
            frame.hostFlags = vxwTaskDetail::kHostChangeModified;
        }
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::RestoreUILayout(ItqStream* stream)
{
    if (!stream)
        return E_POINTER;
    // The work areas keep no user-interface layout: nothing restored.
    return S_FALSE;
}

STDMETHODIMP CvxwTaskInterface::ReloadUILayout()
{
    CvxwTask* task = Task();
    return Guarded([&] {
        const CtqComPtr<IUnknown> active = task->GetActiveWorkArea();
        if (!active)
            return S_OK;
        // The views take the active work area up anew.
        const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        // Needed because DispatchUpdateHint queues only hints with m_Changed set, and
        // SendUpdateHint sets it by itself only when no transaction is open.
        hint->m_Changed = true;
        hint->m_NewActiveWorkArea = active;
        // Old and new are the same area: nothing is switched, but the hint reads like a change of
        // the active area.
        hint->m_OldActiveWorkArea = active;
        // During a command the hint waits for the command's end, so S_OK does not mean that the
        // views have been brought up to date yet.
        task->SendUpdateHint(hint);
        return S_OK;
    });
}

// ---- command transactions with an aggregate for the caller

STDMETHODIMP CvxwTaskInterface::StartTransactionWithAction(DWORD timeout, BSTR name, IUnknown** action)
{
    return StartTransactionWithAction2(timeout, name, action, nullptr);
}

STDMETHODIMP CvxwTaskInterface::StartTransactionWithAction2(DWORD timeout, BSTR name, IUnknown** action,
                                                            ULONG_PTR* transactionAction)
{
    if (action)
        *action = nullptr;
    if (transactionAction)
        *transactionAction = 0;
    // Opens a command, so on success the task lock is still held when this operation returns, and
    // the caller has to end the transaction to give it back.
    const HRESULT started = StartTransaction3(timeout, name, 1, 1, 0);
    // Anything but S_OK means that no transaction was opened; the outputs keep the null and 0 set
    // above, and there is nothing to cancel.
    if (started != S_OK)
        return started;
    CvxwTask* task = Task();
    const HRESULT made = Guarded([&] {
        // Asked only after the start, so that the aggregate goes onto the action stack that is
        // current inside the new transaction.
        CtqActionStack* open = task->GetCurrentActionStack();
        const CtqComPtr<CTQComObject<CvxwAggregateAction>> aggregate = vxwAddAggregateAction(open);
        if (action) {
            *action = static_cast<IvxwAggregateAction*>(aggregate.get());
            (*action)->AddRef();
        }
        // The stack's address goes out as an integer without a reference, so it does not keep the
        // stack alive. The aggregate, by contrast, is handed out with a reference of its own.
        if (transactionAction)
            *transactionAction = reinterpret_cast<ULONG_PTR>(open);
        return S_OK;
    });
    if (FAILED(made)) {
        // The transaction opened for the aggregate does not outlive its failure.
        if (action && *action) {
            (*action)->Release();
            *action = nullptr;
        }
        if (transactionAction)
            *transactionAction = 0;
        // Cancelling also gives back the lock that the start kept. Without it the task would stay
        // locked for a caller that was told of a failure and has no transaction to end. The result
        // of cancelling is dropped in favour of the first failure.
        CancelTransaction();
        return made;
    }
    return S_OK;
}

// ---- the shared stubs of the operations this version does not offer

STDMETHODIMP CvxwTaskInterface::Print()
{
    return NotImplementedStub();
}

STDMETHODIMP CvxwTaskInterface::Reserved90()
{
    return NotImplementedStub();
}

STDMETHODIMP CvxwTaskInterface::Reserved101()
{
    return NotImplementedStub();
}

STDMETHODIMP CvxwTaskInterface::Reserved174()
{
    return NotImplementedStub();
}

STDMETHODIMP CvxwTaskInterface::Reserved210()
{
    return NotImplementedStub();
}

// The reserved places without a stated result keep their places and answer alike.
STDMETHODIMP CvxwTaskInterface::Reserved72()
{
    return NotImplementedStub();
}

STDMETHODIMP CvxwTaskInterface::Reserved75()
{
    return NotImplementedStub();
}

STDMETHODIMP CvxwTaskInterface::Reserved112()
{
    return NotImplementedStub();
}

STDMETHODIMP CvxwTaskInterface::Reserved149()
{
    return NotImplementedStub();
}

STDMETHODIMP CvxwTaskInterface::Reserved177()
{
    return NotImplementedStub();
}

STDMETHODIMP CvxwTaskInterface::Reserved183()
{
    return NotImplementedStub();
}

STDMETHODIMP CvxwTaskInterface::Reserved216()
{
    return NotImplementedStub();
}

STDMETHODIMP CvxwTaskInterface::Reserved217()
{
    return NotImplementedStub();
}
