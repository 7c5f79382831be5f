// The task's undo stack and its action transactions: opening one per command, closing it into one
// undo entry after the elements whose input data changed were re-evaluated, the stack into which
// the next action goes and the descriptions undo and redo show.
#include <Task/Model/Task.h>

#include <exception>
#include <utility>

#include <Task/Data/ChangedDataList.h>
#include <Task/Data/EData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/TaskDetail.h>
#include <Utility/vxwDiagnostics.h>

using namespace vxwTaskDetail;

namespace {

// Raised while undo or redo runs, lowered on every way out.
class UndoRedoScope {
public:
    explicit UndoRedoScope(std::atomic<bool>& flag) : m_Flag(flag) { m_Flag.store(true, std::memory_order_release); }
    ~UndoRedoScope() { m_Flag.store(false, std::memory_order_release); }
    UndoRedoScope(const UndoRedoScope&) = delete;
    UndoRedoScope& operator=(const UndoRedoScope&) = delete;

private:
    std::atomic<bool>& m_Flag;
};

// The active work area's blocks, copied under the block list's lock.
std::vector<CtqComPtr<CvxwEBlock>> CopyActiveBlocks(CvxwTask& task)
{
    std::vector<CtqComPtr<CvxwEBlock>> blocks;
    CvxwBlockList* list = task.GetCurrentBlockList();
    if (!list)
        return blocks;
    CtqSingleLock lock(*list);
    blocks.assign(list->m_Blocks.begin(), list->m_Blocks.end());
    return blocks;
}

// Steps 1 to 3 of the end of an action transaction: the recorded users are re-evaluated, then the
// blocks with missing inputs are offered the data registered meanwhile, as long as the
// re-evaluation registers new data (at most kMaxReevaluationPasses rounds).
void ReevaluateAtTransactionEnd(CvxwTask& task)
{
    const std::set<CtqComPtr<IUnknown>, vxwComPtrLess> none;
    task.UpdateInvalidDataUsers(none, false);
    CvxwChangedDataList* changed = task.GetChangedDataList();
    if (!changed)
        return;
    std::vector<CtqComPtr<CvxwEData>> local = changed->TakeData();
    uint32_t passes = 0;
    while (!local.empty()) {
        if (++passes > CvxwTask::kMaxReevaluationPasses) {
            // Applies that keep making new data would hold the command for good.
            VXW_ASSERT_TEXT_(1, u"passes <= kMaxReevaluationPasses", false,
                             u"Changed data keep changing; the rest is dropped.");
            changed->Empty();
            break;
        }
        for (const CtqComPtr<CvxwEBlock>& block : CopyActiveBlocks(task))
            for (const CtqComPtr<CvxwEData>& data : local)
                if (block && data && block->DoesDataSatisfyMissingInputs(data))
                    task.AddInvalidDataUser(block->GetElementIdentity());
        task.UpdateInvalidDataUsers(none, false);
        local = changed->TakeData();
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Undo stack.

void CvxwActionStack::AddAction(CtqAction* action)
{
    CtqActionStack::AddAction(action);
    m_Task->SetModified();
}

void CvxwActionStack::PerformAction(CtqAction* action, bool redo)
{
    CtqActionStack::PerformAction(action, redo);
    m_Task->SetModified();
}

void CvxwActionStack::Undo()
{
    UndoRedoScope scope(m_Task->m_InUndoRedo);
    CtqActionStack::Undo();
}

void CvxwActionStack::Redo()
{
    UndoRedoScope scope(m_Task->m_InUndoRedo);
    CtqActionStack::Redo();
}

// ---------------------------------------------------------------------------------------------
// Action transactions.

bool CvxwTask::StartActionTransaction(const tq::wstring& name)
{
    VXW_ASSERT(!IsInUndoRedo(), u"Can't start a transaction when in undo / redo");
    if (m_ActionTransaction)
        return false;
    m_ActionTransaction = true;
    if (m_ChangedDataList)
        m_ChangedDataList->Empty();
    // A hint that cannot be made leaves no transaction open (the caller never closes it then).
    try {
        DoStartTransaction(name.c_str(), 1, 1, nullptr);
    } catch (...) {
        m_ActionTransaction = false;
        throw;
    }
    VXW_ASSERT(m_ReplacementDataMap.size() == 0,
               u"Replacement data map should be empty when starting an action transaction.");
    return true;
}

void CvxwTask::EndActionTransaction(bool markModified)
{
    // Whatever the re-evaluation throws (a plug-in, a hint), the transaction is closed and the
    // failure goes to the caller afterwards.
    std::exception_ptr failure;
    try {
        ReevaluateAtTransactionEnd(*this);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        bool wasCommand = false;
        DoEndTransaction(&wasCommand, false, false);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    m_ActionTransaction = false;
    {
        // The replacements are released after the guard is left: a last release may reach the task.
        std::map<IUnknown*, CtqComPtr<IUnknown>> replacements;
        CtqSingleLock lock(m_LockGuard);
        replacements.swap(m_ReplacementDataMap);
        lock.Unlock();
    }
    if (markModified)
        SetModified();
    m_PendingHostChangeFlags |= kHostChangeStructure;
    if (failure)
        std::rethrow_exception(failure);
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
