// The task's editing commands: inserting, deleting, cutting, copying and pasting blocks and
// blocklets, removing every block, undo and redo, applying the views' pending changes and the
// view-toolbar setting, with the state handlers that enable them and name the undo and redo items.
//
// The handlers choose the target and take the task lock; the changes and their undo entries are
// the task's editing operations (Task/Model), which they call and never repeat.
#include <Task/Commands/TaskCommandsDetail.h>

#include <oleauto.h>

#include <Hosts/Include/vxServerSite.h>
#include <Task/Core/Language.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Hosting/StandaloneApp.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Styles/ApplyFeature.h>
#include <Task/Styles/EStyle.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

constexpr UINT kUndoItemText = 557;
constexpr UINT kRedoItemText = 558;
constexpr UINT kDeleteAllQuestion = 742;
// Yes and No, warning icon, task-modal, topmost.
constexpr UINT kDeleteAllStyle = 0x42034;
constexpr int kAnswerYes = IDYES;

// The views' pending-changes mark of the block's current views; false without views.
bool HasPendingViewChanges(CvxwEBlock* block)
{
    if (!block)
        return false;
    const CtqComPtr<IUnknown> views = block->GetViews();
    const CvxwApplyFeature* feature = CvxwApplyFeature::FromViews(views.get());
    return feature && feature->m_ApplyEnabled != 0;
}

bool ClipboardOffersBlocks(CvxwTask* task)
{
    const UINT format = task->GetBlockClipboardFormat();
    return format != 0 && IsClipboardFormatAvailable(format);
}

// The record's text replaced by the item text formatted with the description; an empty
// description leaves the host's text.
void SetItemText(vxCommandStateHolder* holder, UINT id, const tq::wstring& description)
{
    if (description.empty())
        return;
    const tq::wstring text = tqFormatResourceString(g_ResourceModule.load(), id, description.c_str());
    SysFreeString(holder->State->Text);
    holder->State->Text = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// The task's view-undo counter raised for the scope: the views' reports of what they restore then
// leave their pending-changes mark alone, also when what runs in between throws.
class ViewUndoScope {
public:
    explicit ViewUndoScope(CvxwTask* task) : m_Task(task) { ++m_Task->m_ViewUndoCounter; }
    ~ViewUndoScope() { --m_Task->m_ViewUndoCounter; }
    ViewUndoScope(const ViewUndoScope&) = delete;
    ViewUndoScope& operator=(const ViewUndoScope&) = delete;

private:
    CvxwTask* m_Task;
};

// The hint that tells the views an undo or a redo changed the task.
void SendUndoRedoHint(CvxwTask* task, bool redone)
{
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_Changed = true;
    if (redone)
        hint->m_Redone = true;
    else
        hint->m_Undone = true;
    task->SendUpdateHint(hint.get());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Blocks

void CvxwTask::OnInsertBlock(uint32_t id)
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    VXW_ASSERT_EXPR(u"m_CanModifyWhileExecuting || !GetActiveExecutionEngine()->IsCurrentlyExecuting(true)",
                    m_AllowModificationWhileExecuting || !vxwcmd::IsExecuting(vxwcmd::ActiveArea(this).engine),
                    u"Can't insert block while executing.");
    // After the last block: a new block goes to the end whichever block is current.
    CvxwBlockList* list = GetCurrentBlockList();
    const CtqComPtr<CvxwEBlock> last(list ? list->GetLastBlock() : nullptr);
    CvxwEBlock* const after = last.get();
    DoInsertBlock(&id, &GUID_NULL, nullptr, 0, &after, true, nullptr, nullptr);
}

void CvxwTask::OnInsertBlocklet(uint32_t id)
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    // Without a current block the operation makes a host block for the blocklet.
    const CtqComPtr<CvxwEBlock> block = CurrentBlock();
    DoInsertBlocklet(&id, &GUID_NULL, 0, block.get(), nullptr, true, nullptr, nullptr);
}

void CvxwTask::OnDeleteBlock()
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    DoDeleteBlock(nullptr);
}

void CvxwTask::OnDeleteAllBlocks()
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    tq::wstring styleText;
    if (const CtqComPtr<CvxwEStyle> style = GetActiveStyle()) {
        BSTR name = nullptr;
        if (SUCCEEDED(style->GetDisplayName(&name)) && name)
            styleText.assign(name, SysStringLen(name));
        SysFreeString(name);
    }
    const tq::wstring question =
        tqFormatResourceString(g_ResourceModule.load(), kDeleteAllQuestion, styleText.c_str());
    // Removing every block is asked first: without a site to ask through, or a box that could not
    // be shown, nothing is removed.
    CtqComPtr<IvxServerSite> site;
    if (FAILED(QueryServerSite(IID_IvxServerSite, reinterpret_cast<void**>(&site))) || !site)
        return;
    int answer = kAnswerYes;
    if (FAILED(site->ShowMessageBox(question.c_str(), styleText.c_str(), kDeleteAllStyle, &answer)))
        return;
    if (answer == kAnswerYes)
        DoRemoveAllBlocks();
}

void CvxwTask::OnCutBlock()
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    // The block leaves the task only once the clipboard holds it: a failed copy would lose it.
    if (DoCopyBlock(nullptr))
        DoDeleteBlock(nullptr);
}

void CvxwTask::OnCopyBlock()
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Copy, CvxwExitKind::Plain);
    if (!lock)
        return;
    DoCopyBlock(nullptr);
}

void CvxwTask::OnPasteAfter()
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    DoPaste(nullptr);
}

void CvxwTask::OnPasteBefore()
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    // After the block before the current one; none puts the pasted blocks at the front.
    CtqComPtr<CvxwEBlock> before;
    const CtqComPtr<CvxwEBlock> current = CurrentBlock();
    CvxwBlockList* list = GetCurrentBlockList();
    if (current && list)
        before = list->GetPreviousBlock(current.get());
    CvxwEBlock* const after = before.get();
    DoPaste(&after);
}

// ---------------------------------------------------------------------------------------------
// Blocklets

void CvxwTask::OnDeleteBlocklet()
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    DoDeleteBlocklet(nullptr);
}

void CvxwTask::OnCutBlocklet()
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    // As for a block: nothing is deleted that the clipboard did not take.
    if (DoCopyBlocklet())
        DoDeleteBlocklet(nullptr);
}

void CvxwTask::OnCopyBlocklet()
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Copy, CvxwExitKind::Plain);
    if (!lock)
        return;
    DoCopyBlocklet();
}

// ---------------------------------------------------------------------------------------------
// Undo, redo, apply, view toolbar

void CvxwTask::OnUndo()
{
    // Pending view changes are what an undo takes back first. Entering with apply would apply
    // them as a new entry (discarding the redo part) and then undo that entry, so the lock is
    // entered without applying while the views hold changes.
    const bool pendingBefore = HasPendingViewChanges(CurrentBlock().get());
    CvxwTaskCommandLock lock(this, pendingBefore ? CvxwLockProfile::Refresh : CvxwLockProfile::Edit,
                             CvxwExitKind::Structural);
    if (!lock)
        return;
    if (HasPendingViewChanges(CurrentBlock().get())) {
        ViewUndoScope viewUndo(this);
        if (const CtqComPtr<CvxwEBlock> block = CurrentBlock()) {
            block->NotifyViews();
            // The views hold no changes now; what they reported while restoring was ignored, so
            // the mark is cleared here, or undo and apply would stay offered for nothing.
            const CtqComPtr<IUnknown> views = block->GetViews();
            if (CvxwApplyFeature* feature = CvxwApplyFeature::FromViews(views.get()))
                feature->m_ApplyEnabled = 0;
        }
    } else if (m_UndoStack && m_UndoStack->CanUndo()) {
        // The stack raises and lowers the in-undo-redo flag itself, also when an action throws.
        m_UndoStack->Undo();
        SendUndoRedoHint(this, false);
    }
    m_InvalidDataUsers.clear();
}

void CvxwTask::OnRedo()
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    if (!m_UndoStack || !m_UndoStack->CanRedo())
        return;
    {
        ViewUndoScope viewUndo(this);
        m_UndoStack->Redo();
    }
    m_InvalidDataUsers.clear();
    SendUndoRedoHint(this, true);
}

void CvxwTask::OnApply()
{
    // Entering with the edit profile applies and validates the views' pending changes; the exit
    // runs the task when that is needed.
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Plain);
}

void CvxwTask::OnViewToolbar()
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Setting, CvxwExitKind::Setting);
    if (!lock)
        return;
    DoSetViewToolbar(m_ViewToolbarSetting ? 0 : 1);
}

// ---------------------------------------------------------------------------------------------
// State

void CvxwTask::OnUpdateEnableIfIdleRanged(vxCommandStateHolder* holder, uint32_t)
{
    vxwcmd::SetEnabled(holder, IsIdle(true));
}

void CvxwTask::OnUpdateEnableIfIdle(vxCommandStateHolder* holder)
{
    vxwcmd::SetEnabled(holder, IsIdle(true));
}

void CvxwTask::OnUpdateBlockCommand(vxCommandStateHolder* holder)
{
    vxwcmd::SetEnabled(holder, IsIdle(true) && CurrentBlock());
}

void CvxwTask::OnUpdateBlockletCommand(vxCommandStateHolder* holder)
{
    bool enabled = false;
    if (IsIdle(true)) {
        if (const CtqComPtr<CvxwEBlock> block = CurrentBlock()) {
            CtqComPtr<IvxwEBlocklet> blocklet;
            block->GetCurrentBlocklet(&blocklet);
            enabled = blocklet != nullptr;
        }
    }
    vxwcmd::SetEnabled(holder, enabled);
}

void CvxwTask::OnUpdateDeleteAllBlocks(vxCommandStateHolder* holder)
{
    CvxwBlockList* list = GetCurrentBlockList();
    vxwcmd::SetEnabled(holder, IsIdle(true) && list && list->GetCount() != 0);
}

void CvxwTask::OnUpdatePasteAfter(vxCommandStateHolder* holder)
{
    vxwcmd::SetEnabled(holder, IsIdle(true) && ClipboardOffersBlocks(this));
}

void CvxwTask::OnUpdatePasteBefore(vxCommandStateHolder* holder)
{
    vxwcmd::SetEnabled(holder, CurrentBlock() && IsIdle(true) && ClipboardOffersBlocks(this));
}

void CvxwTask::OnUpdateUndo(vxCommandStateHolder* holder)
{
    // The item names the action only where the application runs the edit context of the window's
    // thread outside dialog mode; elsewhere the host's text stays.
    if (CvxwStandaloneApp::Get()) {
        const uint32_t thread = vxwcmd::SiteWindowThread(this);
        if (CvxwStandaloneApp::IsDialogModeOnThread(GetTaskInterface(), thread) != S_OK &&
            CvxwStandaloneApp::IsOwnThread(thread) == S_OK)
            SetItemText(holder, kUndoItemText, GetUndoDescription());
    }
    const bool undoable = (m_UndoStack && m_UndoStack->CanUndo()) || HasPendingViewChanges(CurrentBlock().get());
    vxwcmd::SetEnabled(holder, IsIdle(true) && undoable);
}

void CvxwTask::OnUpdateRedo(vxCommandStateHolder* holder)
{
    // Without an application, or outside dialog mode, the item names the action.
    if (!CvxwStandaloneApp::Get() ||
        CvxwStandaloneApp::IsDialogModeOnThread(GetTaskInterface(), vxwcmd::SiteWindowThread(this)) != S_OK)
        SetItemText(holder, kRedoItemText, GetRedoDescription());
    vxwcmd::SetEnabled(holder, IsIdle(true) && m_UndoStack && m_UndoStack->CanRedo());
}

void CvxwTask::OnUpdateApply(vxCommandStateHolder* holder)
{
    vxwcmd::SetEnabled(holder, HasPendingViewChanges(CurrentBlock().get()) && IsIdle(true));
}

void CvxwTask::OnUpdateViewToolbar(vxCommandStateHolder* holder)
{
    vxwcmd::SetChecked(holder, m_ViewToolbarSetting != 0);
}
