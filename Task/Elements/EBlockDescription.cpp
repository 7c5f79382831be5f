// A block's description: the default the plug-in gives and the user's own, which replaces it
// while not empty and is edited as an undoable action.
#include <Task/Elements/EBlock.h>

#include <tqundo/tqaction.h>

#include <Task/Core/Language.h>
#include <Task/Model/Task.h>

namespace {

// String resource loaded as the text of the undoable action that edits the user's description.
constexpr UINT kDescriptionActionText = 277;

}  // namespace

// A zero user stores the default description directly, outside the task's modify bracket and with
// no undo step; any other value edits the user's description. A null text is refused, but an empty
// one is accepted and, as the user's description, brings the default back into view.
STDMETHODIMP CvxwEBlock::SetDescription(LPCWSTR text, ULONG user)
{
    if (!text)
        return E_POINTER;
    if (!user) {
        {
            CtqSingleLock lock(m_BlockLock);
            m_DefaultDescription = text;
        }
        SendDataChangedHint();
        return S_OK;
    }
    if (m_Task && !m_Task->DoModifyEnter(false, false, 250, false, true, true, 0, false))
        return 0x80040101;
    tq::wstring previous;
    bool changed = false;
    {
        // Comparison and copy share one lock, so the undo text is the very text that was compared.
        // The lock ends before the action runs, because ActionSetUserDescription takes it itself.
        CtqSingleLock lock(m_BlockLock);
        changed = m_UserDescription != text;
        previous = m_UserDescription;
    }
    if (changed) {
        // With no task or no current stack the text is still stored, but cannot be undone.
        CtqActionStack* stack = m_Task ? m_Task->GetCurrentActionStack() : nullptr;
        if (stack) {
            // Adding the action performs it: the text is stored and the hint sent once.
            auto* doInfo = new ActionSetUserDescriptionInfo{this, text};
            auto* undoInfo = new ActionSetUserDescriptionInfo{this, previous};
            stack->AddAction(new CtqGenericActionPtr<CvxwEBlock, ActionSetUserDescriptionInfo>(
                vxwLoadResourceString(kDescriptionActionText), doInfo, undoInfo, this,
                &CvxwEBlock::ActionSetUserDescription));
        } else {
            ActionSetUserDescriptionInfo info{this, text};
            ActionSetUserDescription(info);
        }
    }
    // Balances the DoModifyEnter above, also when the text was unchanged.
    if (m_Task)
        m_Task->DoModifyExit(0, 0, true);
    return S_OK;
}

STDMETHODIMP CvxwEBlock::SetDefaultDescription(LPCWSTR text)
{
    return SetDescription(text, 0);
}

STDMETHODIMP CvxwEBlock::GetDescription(BSTR* text)
{
    if (!text)
        return E_POINTER;
    // Held until the return, because shown refers to the member itself and SysAllocString still
    // has to copy from it.
    CtqSingleLock lock(m_BlockLock);
    const tq::wstring& shown = m_UserDescription.empty() ? m_DefaultDescription : m_UserDescription;
    *text = SysAllocString(shown.c_str());
    return S_OK;
}

void CvxwEBlock::ActionSetUserDescription(ActionSetUserDescriptionInfo& info)
{
    {
        CtqSingleLock lock(m_BlockLock);
        m_UserDescription = info.text;
    }
    if (m_Task)
        m_Task->SetModified();
    SendDataChangedHint();
}
