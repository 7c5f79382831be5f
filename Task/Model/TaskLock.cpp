// The task modification lock: one owner that may re-enter, its commands and undo transactions,
// the end of a command with the delivery of what it queued, and the execution locks of the blocks
// a structural change holds.
#include <Task/Model/Task.h>

#include <algorithm>
#include <cstddef>
#include <exception>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>

#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwSupportInterfaces.h>
#include <Task/Core/Language.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/BlockExecutionStatus.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/ExecutionEventQueue.h>
#include <Task/Execution/ExecutionThreadPool.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>
#include <Utility/tqUtilities.h>

using namespace vxwTaskDetail;

// ---------------------------------------------------------------------------------------------
// The modification lock.

bool CvxwTask::IsLocked()
{
    const uint32_t id = CurrentThreadID();
    CtqSingleLock guard(m_LockGuard);
    return id != 0 && id == m_CurrentCommandThread;
}

bool CvxwTask::InCommand()
{
    CtqSingleLock guard(m_LockGuard);
    return m_CurrentCommandThread != 0;
}

bool CvxwTask::DoModifyEnter(bool validate, bool resetErrorState, DWORD timeout, bool validateArgument,
                             bool waitForEngine, bool allowReentry, uint64_t /*reserved*/, bool waitFlag)
{
    const uint32_t currentThreadID = CurrentThreadID();
    VXW_ASSERT(currentThreadID, u"Invalid thread ID");
    {
        CtqSingleLock guard(m_LockGuard);
        if (currentThreadID == m_CurrentCommandThread) {
            if (m_CommandCounter.load() == 0 && !allowReentry)
                return false;
            ++m_CurrentCommandCount;
            return true;
        }
        if (m_InModifyEnterThreads.count(currentThreadID)) {
            VXW_FAILURE(u"Same thread in DoCommandModify more than once.");
            return false;
        }
        m_InModifyEnterThreads.insert(currentThreadID);
    }

    const bool obtained = WaitForModifyLock(timeout, waitForEngine, waitFlag);

    {
        CtqSingleLock guard(m_LockGuard);
        VXW_ASSERT(m_InModifyEnterThreads.find(currentThreadID) != m_InModifyEnterThreads.end(),
                   u"Command locking is broken");
        m_InModifyEnterThreads.erase(currentThreadID);
    }
    if (!obtained)
        return false;

    {
        CtqSingleLock guard(m_LockGuard);
        VXW_ASSERT(m_CurrentCommandThread == 0, u"Command locking is broken.");
        VXW_ASSERT(m_CurrentCommandCount == 0, u"Command locking is broken.");
        m_CurrentCommandThread = currentThreadID;
        ++m_CurrentCommandCount;
    }
    VXW_ASSERT(IsLocked() && InCommand(), u"Command locking is broken");

    // What follows may throw (a hint that cannot be made): the caller never sees true then, so the
    // lock it would have to leave is given back here.
    try {
        if (validate) {
            if (DoValidateForApply(validateArgument, nullptr, nullptr, nullptr) != S_OK) {
                VXW_FAILURE(u"Failed to Validate Task for Apploy Change");
                DoModifyExit(0, 0, false);
                return false;
            }
            // The task-level tools hand in their pending edits; the task is their apply helper.
            GetToolManager().NotifyModifyEnter(m_ApplyHelper);
        }
        if (resetErrorState)
            ResetErrorState();
    } catch (...) {
        DoModifyExit(0, 0, false);
        throw;
    }
    return true;
}

bool CvxwTask::WaitForModifyLock(DWORD timeout, bool waitForEngine, bool waitFlag)
{
    // Referenced for the wait: the engine lives as long as its work area.
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    if (waitForEngine && m_WorkAreaManager)
        area = m_WorkAreaManager->GetActiveWorkArea();
    IvxwBlockEngine* engine = area ? area->GetBlockEngine() : nullptr;
    HANDLE engineEvent = nullptr;
    if (engine)
        engineEvent = m_AllowModificationWhileExecuting ? engine->GetContinuousRunEvent()
                                                        : engine->GetExecuteCompleteEvent();
    if (!engineEvent)
        return tqWaitWithMessageLoop(&m_LockEvent, 1, timeout, waitFlag) == 0;

    // A single run is asked to end within the caller's time-out, and the wait keeps that time-out:
    // a caller that asked for a finite wait never waits without limit for a run or another owner.
    if (m_AllowModificationWhileExecuting && timeout != INFINITE && !engine->IsContinuousRun())
        engine->LimitRunTime(timeout);
    const HANDLE handles[2] = {m_LockEvent, engineEvent};
    bool obtained = WaitForMultipleObjects(2, handles, TRUE, 0) < WAIT_OBJECT_0 + 2;
    if (!obtained)
        obtained = CvxwExecutionThreadPool::GetPool()->WaitForObjects(handles, timeout, waitFlag);
    if (obtained && !engine->IsContinuousRun() && engine->IsExecuting())
        VXW_ASSERT_TEXT_(1,
                         u"(result == -1) || GetActiveExecutionEngine()->IsExecutingContinuous() || "
                         u"!GetActiveExecutionEngine()->IsCurrentlyExecuting(false)",
                         false, u"Task is still executing");
    return obtained;
}

void CvxwTask::LockTask()
{
    const bool result = DoModifyEnter(false, false, INFINITE, false, false, true, 0, false);
    VXW_ASSERT(result, u"Execution Engine failed to lock task.");
}

CtqComPtr<CvxwUpdateHint> CvxwTask::FlushChangedElements(std::set<CtqComPtr<IUnknown>, vxwComPtrLess>& set,
                                                        bool data)
{
    CtqComPtr<CvxwUpdateHint> hint;
    if (set.empty())
        return hint;
    hint = vxwCreateUpdateHint().get();
    hint->m_Changed = true;
    // Every work area hears of the change when any one of the elements asks for it, so that no
    // view misses an element because another one came after it.
    bool forAllWorkAreas = false;
    for (const auto& element : set) {
        if (data)
            hint->SetDataElement(element);
        else
            hint->SetElement(element);
        forAllWorkAreas = forAllWorkAreas || hint->m_ForAllWorkAreas;
    }
    hint->m_ForAllWorkAreas = forAllWorkAreas;
    return hint;
}

bool CvxwTask::DoModifyExit(DWORD executeReasons, DWORD hostFlags, bool notifyEngine)
{
    // Leaving a lock that another thread owns would hand that thread's lock to a third one: the
    // exit is reported and refused.
    if (!IsLocked()) {
        VXW_ASSERT_TEXT_(1, u"InCommand() && IsLocked()", false, u"Command locking is broken.");
        return true;
    }
    {
        CtqSingleLock guard(m_LockGuard);
        if (--m_CurrentCommandCount != 0)
            return true;
        if (m_ClearUndoHistory) {
            m_ClearUndoHistory = false;
            if (m_UndoStack)
                m_UndoStack->Clear();
            if (m_CurrentActionStack)
                m_CurrentActionStack->Clear();
        }
    }
    VXW_ASSERT(m_TransactionLockedBlocks.size() == 0, u"Some blocks are still transaction locked.");

    // Whatever fails in the end-of-command work (a hint that cannot be made), the lock is freed
    // and what was already taken for delivery is delivered; the failure goes to the caller after.
    // Elements and hints not taken yet stay for the next command.
    std::exception_ptr failure;
    CtqComPtr<CvxwUpdateHint> executionHint;
    std::deque<CtqComPtr<CvxwUpdateHint>> local;
    try {
        IvxwBlockEngine* engine = GetActiveExecutionEngine();
        if ((executeReasons & 2) && engine) {
            bool announce = false;
            DWORD runReasons = 0;
            {
                CtqSingleLock lock(engine->GetEngineLock());
                announce = !engine->IsSuspended() && engine->HasChangedBlocks();
                if (announce && (engine->IsTaskReserved() || engine->IsExecuting()))
                    runReasons = engine->GetActiveExecuteReasons();
            }
            if (announce) {
                executionHint = vxwCreateUpdateHint().get();
                executionHint->SetExecutionState(runReasons, nullptr, nullptr);
            }
        }
        if (notifyEngine && engine) {
            engine->AddExecuteReason(executeReasons);
            if (m_TransactionCounter.load() == 0) {
                if (executeReasons & 2)
                    engine->Execute(2);
                else
                    engine->ExecuteIfNeeded(executeReasons);
            }
        }
        VXW_ASSERT_TEXT_(1, u"InCommand() && IsLocked()", InCommand() && IsLocked(), u"Invalid Command Thread");

        if (m_TransactionCounter.load() == 0) {
            CtqComPtr<CvxwUpdateHint> dataHint;
            CtqComPtr<CvxwUpdateHint> elementHint;
            {
                CtqSingleLock lock(m_ChangedElementLock);
                dataHint = FlushChangedElements(m_ChangedDataElements, true);
                elementHint = FlushChangedElements(m_ChangedElements, false);
                m_ChangedDataElements.clear();
                m_ChangedElements.clear();
                m_ChangedDataIdentities.clear();
                m_ChangedElementIdentities.clear();
            }
            CtqSingleLock lock(m_TransactionLock);
            if (dataHint)
                m_PendingHints.push_back(dataHint);
            if (elementHint)
                m_PendingHints.push_back(elementHint);
            CopyPendingHints(local, m_PendingHints);
            m_PendingHints.clear();
        }
    } catch (...) {
        failure = std::current_exception();
    }

    {
        CtqSingleLock guard(m_LockGuard);
        m_CurrentCommandThread = 0;
        SetEvent(m_LockEvent);
    }
    while (!local.empty()) {
        CtqComPtr<CvxwUpdateHint> hint = std::move(local.front());
        local.pop_front();
        DispatchUpdateHint(hint);
    }
    if (executionHint)
        DispatchUpdateHint(executionHint);
    NotifyHostChanged(hostFlags);
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Transactions.

bool CvxwTask::DoStartTransaction(LPCWSTR name, int countsAsCommand, int countsAsTransaction,
                                  CtqAggregateAction* parentAction)
{
    // The hints are made before anything changes: a creation that throws leaves no counter raised
    // and no record open.
    bool outermost = false;
    {
        CtqSingleLock lock(m_TransactionLock);
        outermost = m_TransactionStack.empty();
    }
    CtqComPtr<CvxwUpdateHint> batched;
    if ((countsAsCommand || countsAsTransaction) && m_TransactionCounter.load() == 0)
        batched = vxwCreateUpdateHint().get();
    CtqComPtr<CvxwUpdateHint> startHint;
    if (outermost) {
        startHint = vxwCreateUpdateHint().get();
        startHint->m_Changed = true;
        startHint->m_TransactionStart = true;
    }

    if (countsAsCommand)
        ++m_CommandCounter;
    if ((countsAsCommand || countsAsTransaction) && ++m_TransactionCounter == 1) {
        if (!batched)
            batched = vxwCreateUpdateHint().get();
        CtqSingleLock lock(m_TransactionLock);
        m_BatchedHint = std::move(batched);
    }

    auto* aggregate = new CtqAggregateAction(name ? tq::wstring(name) : tq::wstring());
    aggregate->SetDoneFlag(true);
    CtqAggregateAction* parent = nullptr;
    if (parentAction && m_UndoStack->IsLastAction(parentAction)) {
        m_UndoStack->MoveActionsAfter(parentAction, parentAction);
        parent = parentAction;
    }
    size_t depth = 0;
    {
        CtqSingleLock lock(m_TransactionLock);
        m_CurrentActionStack = aggregate;
        m_TransactionStack.push_back({aggregate, parent, countsAsCommand != 0, countsAsTransaction != 0});
        depth = m_TransactionStack.size();
    }
    if (depth == 1) {
        if (!startHint) {
            startHint = vxwCreateUpdateHint().get();
            startHint->m_Changed = true;
            startHint->m_TransactionStart = true;
        }
        SendUpdateHint(startHint);
    }
    return true;
}

bool CvxwTask::DoEndTransaction(bool* wasCommand, bool keepEmpty, bool revert)
{
    if (wasCommand)
        *wasCommand = false;
    TransactionRecord record{};
    bool last = false;
    {
        CtqSingleLock lock(m_TransactionLock);
        // Popping an empty stack would destroy the task's bookkeeping: reported, nothing changes,
        // and false tells the caller that there was no transaction to end (it leaves no lock).
        if (m_TransactionStack.empty()) {
            VXW_ASSERT_TEXT_(1, u"m_TransactionStack.size()", false, u"No current transaction.");
            return false;
        }
        last = m_TransactionStack.size() == 1;
    }
    // Made before the record is taken, so that a creation that throws leaves the transaction open.
    if (last) {
        CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_Changed = true;
        hint->m_TransactionEnd = true;
        SendUpdateHint(hint);
    }
    CtqActionStack* enclosing = nullptr;
    {
        CtqSingleLock lock(m_TransactionLock);
        record = m_TransactionStack.back();
        m_TransactionStack.pop_back();
        if (record.parent)
            enclosing = record.parent;
        else if (!m_TransactionStack.empty())
            enclosing = m_TransactionStack.back().aggregate;
        else
            enclosing = m_UndoStack;
    }
    if (!keepEmpty && record.aggregate->IsEmpty()) {
        delete record.aggregate;
    } else if (revert) {
        record.aggregate->UndoAll();
        delete record.aggregate;
    } else {
        enclosing->AddAction(record.aggregate);
    }
    {
        CtqSingleLock lock(m_TransactionLock);
        m_CurrentActionStack = m_TransactionStack.empty() ? static_cast<CtqActionStack*>(m_UndoStack)
                                                          : m_TransactionStack.back().aggregate;
    }
    if (record.countsAsCommand)
        --m_CommandCounter;
    else if (!record.countsAsTransaction)
        return true;
    if (--m_TransactionCounter == 0) {
        CtqComPtr<CvxwUpdateHint> batched;
        {
            CtqSingleLock lock(m_TransactionLock);
            if (m_BatchedHint && m_BatchedHint->m_Changed)
                batched = std::move(m_BatchedHint);
        }
        if (batched)
            DispatchUpdateHint(batched);
    }
    if (wasCommand)
        *wasCommand = record.countsAsCommand;
    return true;
}

CtqComPtr<CvxwUpdateHint> CvxwTask::GetBatchedUpdateHint()
{
    CtqSingleLock lock(m_TransactionLock);
    if (m_BatchedHint)
        return m_BatchedHint;
    return CtqComPtr<CvxwUpdateHint>(vxwCreateUpdateHint().get());
}

void CvxwTask::TransactionLockBlock(CvxwEBlock* block)
{
    VXW_ASSERT_EXPR(u"IsLocked()", IsLocked(), u"Task not locked");
    VXW_ASSERT_EXPR(u"block", block != nullptr, u"Transaction Lock Block called with NULL block");
    if (!block)
        return;
    const auto it = m_TransactionLockedBlocks.find(block);
    if (it != m_TransactionLockedBlocks.end()) {
        ++it->second;
        return;
    }
    if (!block->IsAsyncBusy()) {
        block->TakeExecutionLock(INFINITE);
    } else {
        // Pending asynchronous work gets its turn between the tries.
        for (uint32_t failed = 0; !block->TakeExecutionLock(250); ++failed)
            block->NotifyExecutionWait(failed);
    }
    try {
        m_TransactionLockedBlocks.emplace(block, 1);
    } catch (...) {
        block->ReleaseExecutionLock();
        throw;
    }
}

void CvxwTask::TransactionUnlockBlock(CvxwEBlock* block)
{
    VXW_ASSERT_EXPR(u"IsLocked()", IsLocked(), u"Task not locked");
    const auto it = m_TransactionLockedBlocks.find(block);
    VXW_ASSERT_EXPR(u"it != m_TransactionLockedBlocks.end()", it != m_TransactionLockedBlocks.end(),
                    u"Block not transaction locked");
    if (it == m_TransactionLockedBlocks.end())
        return;
    if (--it->second == 0) {
        block->ReleaseExecutionLock();
        m_TransactionLockedBlocks.erase(it);
    }
}

