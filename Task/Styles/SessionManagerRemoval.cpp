// The undoable removal of a session item: the item leaves the manager at once and an undo action
// keeps it alive, so that undo puts the very object back (state and identity) and redo takes it
// out again. The action's end, when the undo stack lets it go, ends a removed item.
#include <Task/Styles/SessionManager.h>

#include <exception>
#include <memory>
#include <utility>

#include <tqundo/tqaction.h>

#include <Task/Core/Language.h>
#include <Task/Model/Task.h>

namespace {

constexpr UINT kRemoveSessionItemActionText = 122;
constexpr HRESULT kLockNotObtained = static_cast<HRESULT>(0x80040101);

using RemoveInfo = CvxwSessionManager::ActionRemoveSessionItemInfo;

// The generic action holding a reference to its manager as well: the task's undo stack outlives
// the work area whose manager it is, and an undo after the work area went still reaches a live
// manager.
class RemoveSessionItemAction final : public CtqGenericActionPtr<CvxwSessionManager, RemoveInfo> {
public:
    RemoveSessionItemAction(const tq::wstring& description, RemoveInfo* doInfo, RemoveInfo* undoInfo,
                            CvxwSessionManager* manager)
        : CtqGenericActionPtr(description, doInfo, undoInfo, manager, &CvxwSessionManager::ActionRemoveSessionItem),
          m_Manager(static_cast<IvxwSessionManager*>(manager))
    {
    }
    ~RemoveSessionItemAction() override
    {
        // The item first: a removed item ends here (its last release shuts it down) while the
        // manager it was listed in is still alive.
        delete std::exchange(m_DoInfo, nullptr);
        delete std::exchange(m_UndoInfo, nullptr);
    }

private:
    CtqComPtr<IvxwSessionManager> m_Manager;
};

bool AnswersSessionItem(IUnknown* object)
{
    CtqComPtr<IvxwESessionItem> item;
    return object &&
           SUCCEEDED(object->QueryInterface(tq::uuidof<IvxwESessionItem>(), reinterpret_cast<void**>(&item))) && item;
}

}  // namespace

STDMETHODIMP CvxwSessionManager::RemoveSessionItem(IUnknown* item)
{
    if (!item)
        return E_POINTER;
    if (!AnswersSessionItem(item))
        return E_INVALIDARG;
    if (!m_Task)
        return RemoveSessionItemNow(item);
    try {
        if (!m_Task->DoModifyEnter(true, true, INFINITE, false, true, true, 0, true))
            return kLockNotObtained;
    } catch (...) {
        // The lock was given back before the failure left the task.
        return kLockNotObtained;
    }
    const HRESULT result = RemoveSessionItemWithUndo(item);
    try {
        m_Task->DoModifyExit(0, 0, true);
    } catch (...) {
        // The lock is free again; what the end of the command could not deliver does not undo
        // the removal.
    }
    return result;
}

HRESULT CvxwSessionManager::RemoveSessionItemWithUndo(IUnknown* item)
{
    if (!item)
        return E_POINTER;
    if (!AnswersSessionItem(item))
        return E_INVALIDARG;
    // An item the manager does not hold leaves no undo step behind: its undo would list an item
    // that was never here.
    const CtqComPtr<CvxwESessionItem> element = CvxwESessionItem::FromUnknown(item);
    if (!element)
        return S_OK;
    {
        CtqSingleLock lock(m_Lock);
        bool listed = false;
        for (const auto& entry : m_SessionItems)
            listed = listed || entry.second.get() == element.get();
        if (!listed)
            return S_OK;
    }
    // Undo and redo replay the history: a removal a plug-in makes while told of one is not a new
    // step of it.
    if (!m_Task || m_Task->IsInUndoRedo())
        return RemoveSessionItemNow(item);

    bool opened = false;
    try {
        opened = m_Task->StartActionTransaction(tq::wstring());
    } catch (...) {
        return E_FAIL;
    }
    std::exception_ptr failure;
    bool removed = false;
    try {
        RemoveSessionItemNow(item, &removed);
        if (removed) {
            const tq::wstring description = vxwLoadResourceString(kRemoveSessionItemActionText);
            auto doInfo = std::make_unique<RemoveInfo>();
            doInfo->Item = item;
            doInfo->Restore = false;
            auto undoInfo = std::make_unique<RemoveInfo>();
            undoInfo->Item = item;
            undoInfo->Restore = true;
            std::unique_ptr<RemoveSessionItemAction> action(
                new RemoveSessionItemAction(description, doInfo.get(), undoInfo.get(), this));
            doInfo.release();
            undoInfo.release();
            // The removal has happened: the stack must not perform it again.
            action->SetDoneFlag(true);
            m_Task->GetCurrentActionStack()->AddAction(action.release());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (opened) {
        try {
            m_Task->EndActionTransaction(removed);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    return failure ? E_FAIL : S_OK;
}

HRESULT CvxwSessionManager::RemoveSessionItemNow(IUnknown* item, bool* removed)
{
    if (removed)
        *removed = false;
    if (!item)
        return E_POINTER;
    if (!AnswersSessionItem(item))
        return E_INVALIDARG;
    const CtqComPtr<CvxwESessionItem> element = CvxwESessionItem::FromUnknown(item);
    if (!element)
        return S_OK;
    CtqComPtr<CvxwESessionItem> taken;
    {
        CtqSingleLock lock(m_Lock);
        for (auto it = m_SessionItems.begin(); it != m_SessionItems.end(); ++it) {
            if (it->second.get() == element.get()) {
                taken = std::move(it->second);
                m_SessionItems.erase(it);
                break;
            }
        }
    }
    if (!taken)
        return S_OK;
    // Plug-in code: told without the lock, so that it may ask the manager for other items.
    taken->NotifyAddRemove(1);
    if (removed)
        *removed = true;
    return S_OK;
}

void CvxwSessionManager::ActionRemoveSessionItem(ActionRemoveSessionItemInfo& info)
{
    if (!info.Restore) {
        RemoveSessionItemNow(info.Item.get());
        return;
    }
    const CtqComPtr<CvxwESessionItem> element = CvxwESessionItem::FromUnknown(info.Item.get());
    if (!element)
        return;
    GUID type = GUID_NULL;
    if (FAILED(element->GetTypeID(&type)))
        return;
    {
        CtqSingleLock lock(m_Lock);
        for (const auto& entry : m_SessionItems)
            if (entry.second.get() == element.get())
                return;
        // After the items of its type that were made meanwhile.
        m_SessionItems.emplace(type, element);
    }
    // Plug-in code under the map lock would invert the lock order against a plug-in that holds
    // its own lock while it asks the manager: told once the lock is left.
    element->NotifyAddRemove(2);
}
