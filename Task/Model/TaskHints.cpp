// Update hints: queued while a command is open and delivered, once each and in order, when it
// ends; the changed-element sets a command collects.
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
// Hints.

void CopyPendingHints(std::deque<CtqComPtr<CvxwUpdateHint>>& destination,
                      const std::deque<CtqComPtr<CvxwUpdateHint>>& pending)
{
    bool userSteps = false;
    for (const auto& hint : pending) {
        if (hint->IsUserStepsChanged() == S_OK) {
            if (userSteps)
                continue;
            userSteps = true;
        }
        destination.push_back(hint);
    }
}

void CvxwTask::SendUpdateHint(CvxwUpdateHint* hint)
{
    if (!hint)
        return;
    // Dropping a hint meant for another work area than the manager's target comes with the
    // work-area manager.
    bool queue = false;
    {
        CtqSingleLock lock(m_TransactionLock);
        if (hint == m_BatchedHint.get())
            return;
        if (!m_ActionTransaction && m_TransactionStack.empty()) {
            hint->m_Changed = true;
            hint->m_TransactionStart = true;
            hint->m_TransactionEnd = true;
        }
    }
    queue = m_CommandCounter.load() != 0 || IsLocked();
    if (!queue) {
        DispatchUpdateHint(hint);
        return;
    }
    CtqComPtr<CvxwUpdateHint> held(hint);
    CtqSingleLock lock(m_TransactionLock);
    if (!m_TransactionStack.empty()) {
        const TransactionRecord& top = m_TransactionStack.back();
        hint->m_Transaction = reinterpret_cast<uintptr_t>(top.parent ? top.parent : top.aggregate);
    } else {
        hint->m_Transaction = 0;
    }
    // Stamping the active work area comes with the work-area manager.
    m_PendingHints.push_back(std::move(held));
}

void CvxwTask::DispatchUpdateHint(CvxwUpdateHint* hint)
{
    {
        CtqSingleLock lock(m_DeliveryLock);
        if (hint && hint->m_Changed) {
            hint->m_HeldObject = nullptr;
            m_DeliveryQueue.emplace_back(hint);
        }
        if (m_Dispatching != 0)
            return;
        m_Dispatching = 1;
    }
    for (;;) {
        CtqComPtr<CvxwUpdateHint> next;
        {
            // The emptiness test and the end of the loop are one step: a hint appended after the
            // last test would otherwise find the loop still marked running and never be delivered.
            CtqSingleLock lock(m_DeliveryLock);
            if (m_DeliveryQueue.empty()) {
                m_Dispatching = 0;
                return;
            }
            next = std::move(m_DeliveryQueue.front());
            m_DeliveryQueue.pop_front();
        }
        // Until the work-area manager and its listener hub exist, the task's own listeners
        // receive what the hub will pass on.
        std::vector<CtqComPtr<IvxwHintListener>> listeners;
        {
            CtqSingleLock lock(m_ListenerLock);
            listeners = m_HintListeners;
        }
        for (const auto& listener : listeners)
            listener->OnUpdateHint(next);
    }
}

void CvxwTask::AddUniqueElement(std::set<CtqComPtr<IUnknown>, vxwComPtrLess>& set, std::set<IUnknown*>& identities,
                                IUnknown* element)
{
    if (!element)
        return;
    CtqComPtr<IUnknown> identity;
    if (FAILED(element->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
        return;
    if (identities.insert(identity.get()).second)
        set.insert(CtqComPtr<IUnknown>(element));
}

void CvxwTask::AddChangedElement(IUnknown* element)
{
    CtqSingleLock lock(m_ChangedElementLock);
    AddUniqueElement(m_ChangedDataElements, m_ChangedDataIdentities, element);
}

void CvxwTask::AddChangedElement2(IUnknown* element)
{
    CtqSingleLock lock(m_ChangedElementLock);
    AddUniqueElement(m_ChangedElements, m_ChangedElementIdentities, element);
}

void CvxwTask::AddHintListener(IvxwHintListener* listener)
{
    if (!listener)
        return;
    CtqSingleLock lock(m_ListenerLock);
    m_HintListeners.emplace_back(listener);
}

void CvxwTask::RemoveHintListener(IvxwHintListener* listener)
{
    CtqSingleLock lock(m_ListenerLock);
    const auto at = std::find_if(m_HintListeners.begin(), m_HintListeners.end(),
                                 [&](const CtqComPtr<IvxwHintListener>& entry) { return entry.get() == listener; });
    if (at != m_HintListeners.end())
        m_HintListeners.erase(at);
}

HRESULT CvxwTask::SendCustomHint(const GUID& notice, BSTR text, IUnknown* object1, IUnknown* object2, int32_t queued)
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->SetCustomNotice(notice, text ? tq::wstring(text, SysStringLen(text)) : tq::wstring(), object1, object2);
    if (queued)
        SendUpdateHint(hint);
    else
        DispatchUpdateHint(hint);
    return S_OK;
}

