// The task's settings with undo: an element's name text and the view-toolbar setting.
#include <memory>

#include <Task/Core/Language.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Model/ViewToolbarSite.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

using namespace vxwTaskDetail;

namespace {

// Changes an element's name or the view-toolbar flag inside an action transaction, so that undo
// can take it back. Both Do methods add an action with a do and an undo record to the current
// stack, but only when the value differs. The matching Action method later applies whichever
// record the stack hands it. Renaming changes the element first and adds a finished action; the
// toolbar change happens only through its action.
constexpr UINT kViewToolbarText = 606;

}  // namespace


void CvxwTask::DoSetDescription(IvxwTaskElement* element, const tq::wstring& text, bool useUserRename)
{
    if (!element)
        return;
    CvxwActionTransaction transaction(this, tqLoadString(g_ResourceModule, kRenameCommandText));
    BSTR present = nullptr;
    element->GetElementName(&present);
    const tq::wstring presentText = BstrText(present);
    SysFreeString(present);
    // Equal text adds no action, but the transaction opened above is still closed.
    if (presentText != text) {
        // The action owns its records before the element is renamed: a rename that throws frees
        // them with it.
        auto doInfo =
            std::make_unique<ActionSetDescriptionInfo>(ActionSetDescriptionInfo{element, text, useUserRename});
        auto undoInfo =
            std::make_unique<ActionSetDescriptionInfo>(ActionSetDescriptionInfo{element, presentText, useUserRename});
        std::unique_ptr<CtqAction> action(new CtqGenericActionPtr<CvxwTask, ActionSetDescriptionInfo>(
            tqLoadString(g_ResourceModule, kRenameActionText), doInfo.get(), undoInfo.get(), this,
            &CvxwTask::ActionSetDescription));
        // Given up only once the action exists: if loading the text or building the action throws,
        // the two pointers still free the records.
        doInfo.release();
        undoInfo.release();
        if (useUserRename)
            element->RenameElementByUser(text.c_str());
        else
            element->SetElementName(text.c_str());
        // The rename has already run, so adding the action must not perform it again.
        action->SetDoneFlag(true);
        GetCurrentActionStack()->AddAction(action.release());
        SetModified();
    }
    transaction.Close();
}

HRESULT CvxwTask::SetDescription(IvxwTaskElement* element, BSTR text)
{
    // Left on every way out: a rename that throws must not keep the task locked.
    CvxwTaskLockScope lock(this, [&] { return DoModifyEnter(false, false, INFINITE, false, true, true, 0, false); });
    if (!lock.Held())
        return kLockNotObtained;
    DoSetDescription(element, BstrText(text), true);
    return S_OK;
}

// Undo and redo both arrive here, with the old or the new text; the stored flag repeats the kind
// of rename first used.
void CvxwTask::ActionSetDescription(ActionSetDescriptionInfo& info)
{
    VXW_ASSERT(InCommand(), u"Actions should only be performed in a command.");
    if (info.element) {
        if (info.userRename)
            info.element->RenameElementByUser(info.text.c_str());
        else
            info.element->SetElementName(info.text.c_str());
    }
    SetModified();
}

void CvxwTask::DoSetViewToolbar(uint32_t setting)
{
    CvxwActionTransaction transaction(this, tqLoadString(g_ResourceModule, kViewToolbarText));
    // Any nonzero setting counts as 1, so 5 on a stored 1 changes nothing.
    const uint8_t wanted = setting ? 1 : 0;
    if (m_ViewToolbarSetting != wanted) {
        auto* doInfo = new ActionSetViewToolbarInfo{wanted};
        // With a flag of 0 or 1, the opposite of a differing value is the old one: wanted 1 stores
        // 0 for undo.
        auto* undoInfo = new ActionSetViewToolbarInfo{static_cast<uint8_t>(wanted ? 0 : 1)};
        // Not marked done: adding it performs it.
        GetCurrentActionStack()->AddAction(new CtqGenericActionPtr<CvxwTask, ActionSetViewToolbarInfo>(
            tqLoadString(g_ResourceModule, kViewToolbarText), doInfo, undoInfo, this, &CvxwTask::ActionSetViewToolbar));
    }
    transaction.Close();
}

void CvxwTask::ActionSetViewToolbar(ActionSetViewToolbarInfo& info)
{
    // Stored before the site is queried, so the setting holds even without a site.
    m_ViewToolbarSetting = info.setting;
    CtqComPtr<IUnknown> site;
    if (SUCCEEDED(QueryServerSite(&site)) && site) {
        const vxwViewToolbarRecord record{GUID_NULL, 0};
        static_cast<IvxwViewToolbarSite*>(site.get())->SetViewToolbar(info.setting, &record);
    }
    SetModified();
}
