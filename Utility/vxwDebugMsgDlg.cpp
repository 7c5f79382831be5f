/*
 * Runs one assertion dialog as plain state on its own thread. The thread function takes the dialog
 * lock, builds the dialog over the report block and turns its result into the thread's exit code.
 * In between, DoModal prepares the font, columns and text, lets the installed script press
 * buttons, and cancels if nothing has closed the dialog. Showing the stack is a handshake with the
 * reporting thread over the block's two events, so that thread must keep serving requests until
 * the dialog thread ends.
 */
#include <Utility/vxwDebugMsgDlg.h>

#include <unistd.h>

#include <mutex>

#include <tqgdi/tqdc.h>
#include <tqgdi/tqgdi.h>

#include <Utility/vxwDiagnostics.h>

namespace {

struct DialogScript {
    std::mutex lock;
    vxwDebugDialogScript script = nullptr;
    void* context = nullptr;
};

// Allocated once and never deleted, so a dialog thread still running while the process destroys
// its statics finds a live lock.
DialogScript& Script()
{
    static DialogScript* script = new DialogScript;
    return *script;
}

}  // namespace

void vxwSetDebugDialogScript(vxwDebugDialogScript script, void* context)
{
    DialogScript& s = Script();
    std::lock_guard<std::mutex> guard(s.lock);
    s.script = script;
    s.context = context;
}

CvxwDebugMsgDlg::CvxwDebugMsgDlg(const tq::wstring& message, vxwDebugReportBlock* block)
    : m_Message(message), m_Block(block)
{
}

CvxwDebugMsgDlg::~CvxwDebugMsgDlg()
{
    if (m_Font)
        DeleteObject(m_Font);
}

INT_PTR CvxwDebugMsgDlg::DoModal(HWND owner)
{
    m_Owner = owner;
    OnInitDialog();
    vxwDebugDialogScript script;
    void* context;
    {
        // Script and context are copied as a pair under the lock, and the script is called after
        // it is released; a script may therefore install another one without a deadlock.
        DialogScript& s = Script();
        std::lock_guard<std::mutex> guard(s.lock);
        script = s.script;
        context = s.context;
    }
    // Nobody to answer: the dialog goes away as with Cancel.
    if (script && !m_Ended)
        PressButton(static_cast<int>(script(*this, context)));
    if (!m_Ended)
        EndDialog(IDCANCEL);
    return m_Result;
}

void CvxwDebugMsgDlg::OnInitDialog()
{
    // Ten points of the default GUI face, its height for the screen's resolution.
    CtqScreenDC screen;
    CtqFontInfo info;
    info.SetPointSize(10);
    LOGFONTW record = info.GetLogFont(screen);
    if (m_Font)
        DeleteObject(m_Font);
    m_Font = CreateFontIndirectW(&record);

    // Each column as wide as its header in that font, and 15 pixels.
    const HGDIOBJ previous = m_Font ? SelectObject(screen, m_Font) : nullptr;
    for (const char16_t* title : {u"Function", u"Filename", u"Line"}) {
        Column c;
        c.title = title;
        SIZE extent{0, 0};
        GetTextExtentPoint32W(screen, c.title.c_str(), static_cast<int>(c.title.size()), &extent);
        c.width = static_cast<int>(extent.cx) + 15;
        m_Columns.push_back(std::move(c));
    }
    // The font must not stay selected in the device context, since the destructor deletes it
    // later.
    if (previous)
        SelectObject(screen, previous);
    // The text control wants carriage return and line feed.
    m_Shown.clear();
    for (char16_t c : m_Message) {
        if (c == u'\n')
            m_Shown += u'\r';
        m_Shown += c;
    }
}

// The first closing button decides: once the dialog has ended, later presses, including the one a
// script returns, change nothing.
void CvxwDebugMsgDlg::PressButton(int id)
{
    if (m_Ended)
        return;
    switch (id) {
    case IDOK:
        EndDialog(1);
        break;
    case IDCANCEL:
        EndDialog(2);
        break;
    case IDC_TERMINATE:
        // At once: no unwinding, no exit handlers, exit code -1.
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(-1));
        break;
    case IDC_SHOWSTACK:
        if (m_StackEnabled)
            OnShowStack();
        break;
    default:
        break;
    }
}

void CvxwDebugMsgDlg::OnShowStack()
{
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // Disabled before the walk, so a second press cannot append the same rows again.
    m_StackEnabled = false;
    if (m_Block && m_Block->walkRequested && m_Block->walkDone) {
        SetEvent(m_Block->walkRequested);
        // The walk is finished when this wait returns, so FillList reads frames that the reporting
        // thread is no longer writing.
        WaitForSingleObject(m_Block->walkDone, INFINITE);
    }
    FillList();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void CvxwDebugMsgDlg::FillList()
{
    if (!m_Block || !m_Block->walker)
        return;
    for (const vxwCallstackEntry* frame : m_Block->walker->ShownFrames()) {
        Row row;
        row[0] = tq::FromUtf8(frame->function);
        row[1] = tq::FromUtf8(frame->file);
        row[2] = tq::FormatString(u"%u", frame->line);
        m_Rows.push_back(std::move(row));
    }
    // Needs the three columns that OnInitDialog added; fixed widths now replace those measured
    // from the headers.
    m_Columns[0].width = 250;
    m_Columns[1].width = 250;
    m_Columns[2].width = 50;
}

void CvxwDebugMsgDlg::EndDialog(INT_PTR result)
{
    m_Ended = true;
    m_Result = result;
}

DWORD vxwDebugMsgDlgThread(LPVOID parameter)
{
    auto* block = static_cast<vxwDebugReportBlock*>(parameter);
    CtqSingleLock lock(vxwGetDebugDialogLock());
    INT_PTR result = 0;
    // An exception must not leave a thread function, as that would end the whole process.
    try {
        CvxwDebugMsgDlg dialog(block->text, block);
        result = dialog.DoModal(GetActiveWindow());
    } catch (...) {
        // A dialog that cannot be made: as after Cancel.
        result = 0;
    }
    return result == 1 ? 1 : 0;
}
