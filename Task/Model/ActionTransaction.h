// The scoped forms of what an undoable operation opens and must close again: its action
// transaction, the apply nesting count and a block's transaction lock mark. Each closes on every
// way out of the scope, also when a hint, a stream or a plug-in throws in between: a transaction
// left open would keep the action-transaction flag and the command counters raised for good, so
// that later commands never close theirs, their entries merge and their hints are never delivered.
#pragma once

#include <exception>

#include <Task/Model/Task.h>
#include <Utility/vxwDiagnostics.h>

// Opens the task's action transaction unless one is open already (the operation then runs inside
// it and leaves it to its opener) and closes it when it opened it.
//
//     CvxwActionTransaction transaction(task, tqLoadString(g_ResourceModule, id));
//     ... make the change, add its actions to task->GetCurrentActionStack() ...
//     transaction.Close();   // optional: lets a failure of the closing reach the caller
class CvxwActionTransaction {
public:
    CvxwActionTransaction(CvxwTask* task, const tq::wstring& name, bool markModified = true)
        : m_Task(task), m_MarkModified(markModified), m_Opened(task && task->StartActionTransaction(name))
    {
    }
    ~CvxwActionTransaction()
    {
        if (!m_Opened)
            return;
        // Unwinding or not, the transaction is closed; what the closing throws cannot pass out of
        // a destructor, so it is reported.
        try {
            Close();
        } catch (...) {
            VXW_FAILURE(u"Closing the action transaction failed.");
        }
    }
    CvxwActionTransaction(const CvxwActionTransaction&) = delete;
    CvxwActionTransaction& operator=(const CvxwActionTransaction&) = delete;

    // Whether this scope opened the transaction (and so closes it).
    bool Opened() const { return m_Opened; }
    // Closes it now when this scope opened it; the transaction is closed also when the closing
    // throws, and the failure goes to the caller.
    void Close()
    {
        if (!m_Opened)
            return;
        m_Opened = false;
        m_Task->EndActionTransaction(m_MarkModified);
    }

private:
    CvxwTask* m_Task;
    bool m_MarkModified;
    bool m_Opened;
};

// The apply nesting count raised while a block's change call runs.
class CvxwApplyNesting {
public:
    explicit CvxwApplyNesting(CvxwTask* task) : m_Task(task) { ++m_Task->m_ApplyNestingCount; }
    ~CvxwApplyNesting() { --m_Task->m_ApplyNestingCount; }
    CvxwApplyNesting(const CvxwApplyNesting&) = delete;
    CvxwApplyNesting& operator=(const CvxwApplyNesting&) = delete;

private:
    CvxwTask* m_Task;
};

// A block's transaction lock mark for the scope (counted per block by the task).
class CvxwTransactionBlockLock {
public:
    CvxwTransactionBlockLock(CvxwTask* task, CvxwEBlock* block) : m_Task(task), m_Block(block)
    {
        if (m_Block)
            m_Task->TransactionLockBlock(m_Block);
    }
    ~CvxwTransactionBlockLock()
    {
        if (m_Block)
            m_Task->TransactionUnlockBlock(m_Block);
    }
    CvxwTransactionBlockLock(const CvxwTransactionBlockLock&) = delete;
    CvxwTransactionBlockLock& operator=(const CvxwTransactionBlockLock&) = delete;

private:
    CvxwTask* m_Task;
    CvxwEBlock* m_Block;
};

// The task modification lock for the scope: entered with the given options, left on every way out
// with the exit reasons set for the way (0 until SetExitReasons), host flags 0 and the engine told.
//
//     CvxwTaskLockScope lock(task, [&] { return task->DoModifyEnter(...); });
//     if (!lock.Held()) return 0x80040101;
class CvxwTaskLockScope {
public:
    template <class Enter>
    CvxwTaskLockScope(CvxwTask* task, Enter&& enter) : m_Task(task), m_Held(enter())
    {
    }
    ~CvxwTaskLockScope()
    {
        if (!m_Held)
            return;
        try {
            m_Task->DoModifyExit(m_Reasons, 0, true);
        } catch (...) {
            VXW_FAILURE(u"Leaving the task lock failed.");
        }
    }
    CvxwTaskLockScope(const CvxwTaskLockScope&) = delete;
    CvxwTaskLockScope& operator=(const CvxwTaskLockScope&) = delete;

    bool Held() const { return m_Held; }
    void SetExitReasons(DWORD reasons) { m_Reasons = reasons; }

private:
    CvxwTask* m_Task;
    bool m_Held;
    DWORD m_Reasons = 0;
};
