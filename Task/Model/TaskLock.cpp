// The task modification lock: one owner that may re-enter, its commands and undo transactions,
// the end of a command with the delivery of what it queued, and the execution locks of the blocks
// a structural change holds.
#include <Task/Model/Task.h>

#include <algorithm>
#include <cstddef>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>

#include <Task/Core/Language.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/BlockExecutionStatus.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/ExecutionEventQueue.h>
#include <Task/Hosting/ThreadIdentity.h>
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

    // The two-handle wait that also waits for the active engine comes with the work areas; without
    // an engine the lock event is all there is to wait for.
    (void)waitForEngine;
    const DWORD waited = tqWaitWithMessageLoop(&m_LockEvent, 1, timeout, waitFlag);
    const bool obtained = waited == 0;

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

    if (validate) {
        if (DoValidateForApply(validateArgument, nullptr, nullptr, nullptr) != S_OK) {
            VXW_FAILURE(u"Failed to Validate Task for Apploy Change");
            DoModifyExit(0, 0, false);
            return false;
        }
        // The tool manager's notice of the modification comes with the tool manager.
    }
    if (resetErrorState)
        ResetErrorState();
    return true;
}

void CvxwTask::LockTask()
{
    const bool result = DoModifyEnter(false, false, INFINITE, false, false, true, 0, false);
    VXW_ASSERT(result, u"Execution Engine failed to lock task.");
}

HRESULT CvxwTask::DoValidateForApply(bool /*validateArgument*/, IUnknown* /*element*/, IUnknown* /*block*/,
                                     IUnknown* /*modifier*/)
{
    // Applying the current block's pending changes comes with the blocks; without a current block
    // there is nothing to apply.
    return S_OK;
}

CtqComPtr<CvxwUpdateHint> CvxwTask::FlushChangedElements(std::set<CtqComPtr<IUnknown>, vxwComPtrLess>& set,
                                                        bool data)
{
    CtqComPtr<CvxwUpdateHint> hint;
    if (set.empty())
        return hint;
    hint = vxwCreateUpdateHint().get();
    hint->m_Changed = true;
    for (const auto& element : set) {
        if (data)
            hint->SetDataElement(element);
        else
            hint->SetElement(element);
    }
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
    // The execution-state hint of a single run and the engine's reasons come with the engine;
    // there is none to tell yet.
    (void)executeReasons;
    (void)notifyEngine;

    std::deque<CtqComPtr<CvxwUpdateHint>> local;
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
    NotifyHostChanged(hostFlags);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Transactions.

bool CvxwTask::DoStartTransaction(LPCWSTR name, int countsAsCommand, int countsAsTransaction,
                                  CtqAggregateAction* parentAction)
{
    if (countsAsCommand)
        ++m_CommandCounter;
    if ((countsAsCommand || countsAsTransaction) && ++m_TransactionCounter == 1) {
        CtqComPtr<CvxwUpdateHint> batched(vxwCreateUpdateHint().get());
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
        CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_Changed = true;
        hint->m_TransactionStart = true;
        SendUpdateHint(hint);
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
        // Popping an empty stack would destroy the task's bookkeeping: reported and refused.
        if (m_TransactionStack.empty()) {
            VXW_ASSERT_TEXT_(1, u"m_TransactionStack.size()", false, u"No current transaction.");
            return true;
        }
        last = m_TransactionStack.size() == 1;
    }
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

bool CvxwTask::StartActionTransaction(const tq::wstring& name)
{
    VXW_ASSERT(!IsInUndoRedo(), u"Can't start a transaction when in undo / redo");
    if (m_ActionTransaction)
        return false;
    m_ActionTransaction = true;
    // The changed-data list that is emptied here comes with the symbol tables.
    DoStartTransaction(name.c_str(), 1, 1, nullptr);
    VXW_ASSERT(m_ReplacementDataMap.size() == 0,
               u"Replacement data map should be empty when starting an action transaction.");
    return true;
}

void CvxwTask::EndActionTransaction(bool markModified)
{
    // Re-evaluating the invalid-data users and offering the changed data to blocks with missing
    // inputs come with the blocks; the users recorded stay recorded until then.
    bool wasCommand = false;
    DoEndTransaction(&wasCommand, false, false);
    m_ActionTransaction = false;
    m_ReplacementDataMap.clear();
    if (markModified)
        SetModified();
    m_PendingHostChangeFlags |= kHostChangeStructure;
}

CtqActionStack* CvxwTask::GetCurrentActionStack()
{
    CtqSingleLock lock(m_TransactionLock);
    VXW_ASSERT(m_CurrentActionStack, u"No current action stack.");
    return m_CurrentActionStack;
}

tq::wstring CvxwTask::GetUndoDescription()
{
    return m_UndoStack ? FirstLine(m_UndoStack->GetUndoName()) : tq::wstring();
}

tq::wstring CvxwTask::GetRedoDescription()
{
    return m_UndoStack ? FirstLine(m_UndoStack->GetRedoName()) : tq::wstring();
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
    m_TransactionLockedBlocks.emplace(block, 1);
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

