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

namespace {

// The work area's engine, through the work area's engine-owner interface; null without one.
IvxwBlockEngine* EngineOf(IUnknown* workArea)
{
    CtqComPtr<IvxwEngineOwner> owner;
    if (!workArea ||
        FAILED(workArea->QueryInterface(tq::uuidof<IvxwEngineOwner>(), reinterpret_cast<void**>(&owner))) || !owner)
        return nullptr;
    return owner->GetBlockEngine();
}

}  // namespace

void CvxwTask::SendUpdateHint(CvxwUpdateHint* hint)
{
    if (!hint)
        return;
    {
        CtqSingleLock lock(m_TransactionLock);
        if (hint == m_BatchedHint.get())
            return;
    }
    // A hint meant for a work area other than the one the manager targets is not this task's to
    // deliver now.
    const CtqComPtr<IUnknown> active = GetActiveWorkArea();
    if (m_WorkAreaManager) {
        const CtqComPtr<CTQComObject<CvxwWorkArea>> targetArea = m_WorkAreaManager->GetSavedActiveWorkArea();
        CtqComPtr<IUnknown> target(targetArea ? targetArea->GetUnknown() : nullptr);
        if (!target)
            target = active;
        if (!tqIsSameComObject(target, active))
            return;
    }
    {
        CtqSingleLock lock(m_TransactionLock);
        if (!m_ActionTransaction && m_TransactionStack.empty()) {
            hint->m_Changed = true;
            hint->m_TransactionStart = true;
            hint->m_TransactionEnd = true;
        }
    }
    // Only this thread can make itself the owner or stop being it, so the answer holds below.
    const bool owner = IsLocked();
    if (!owner && m_CommandCounter.load() == 0) {
        DispatchUpdateHint(hint);
        return;
    }
    CtqComPtr<CvxwUpdateHint> held(hint);
    {
        CtqSingleLock lock(m_TransactionLock);
        // Asked again where the end of the command empties the queue: a command that ended since
        // the first look has taken the queue already, and a hint put in now would wait for the
        // next command.
        if (owner || m_CommandCounter.load() != 0) {
            if (!m_TransactionStack.empty()) {
                const TransactionRecord& top = m_TransactionStack.back();
                hint->m_Transaction = reinterpret_cast<uintptr_t>(top.parent ? top.parent : top.aggregate);
            } else {
                hint->m_Transaction = 0;
            }
            if (!hint->m_WorkArea && !hint->m_ForAllWorkAreas)
                hint->m_WorkArea = active;
            m_PendingHints.push_back(std::move(held));
            return;
        }
    }
    DispatchUpdateHint(hint);
}

void CvxwTask::DispatchUpdateHint(CvxwUpdateHint* hint)
{
    const CtqComPtr<IUnknown> active = GetActiveWorkArea();
    {
        CtqSingleLock lock(m_DeliveryLock);
        if (hint && hint->m_Changed) {
            if (!hint->m_WorkArea && !hint->m_ForAllWorkAreas)
                hint->m_WorkArea = active;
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
            // The last emptiness test and the end of the loop are one hold of the lock: a hint
            // appended in between would otherwise find the loop still running and wait for the
            // next dispatch.
            CtqSingleLock lock(m_DeliveryLock);
            if (m_DeliveryQueue.empty()) {
                m_Dispatching = 0;
                return;
            }
            next = std::move(m_DeliveryQueue.front());
            m_DeliveryQueue.pop_front();
        }
        // Listeners are plug-ins: whatever one throws ends its own delivery, not the loop.
        try {
            CtqComPtr<IUnknown> workArea = next->GetWorkAreaRef();
            if (!workArea)
                workArea = GetActiveWorkArea();
            // No hint is delivered while another thread holds the work area's engine lock.
            if (IvxwBlockEngine* engine = EngineOf(workArea)) {
                CtqSingleLock pass(engine->GetEngineLock());
            }
            if (m_WorkAreaManager)
                m_WorkAreaManager->DispatchUpdateHint(next);
        } catch (...) {
            VXW_ASSERT_TEXT_(1, u"DispatchUpdateHint", false, u"Delivering an update hint failed.");
        }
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
    if (m_WorkAreaManager)
        m_WorkAreaManager->GetListenerHub().AddListener(listener);
}

void CvxwTask::RemoveHintListener(IvxwHintListener* listener)
{
    if (m_WorkAreaManager)
        m_WorkAreaManager->GetListenerHub().RemoveListener(listener);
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

