// The assertion dialog: a modal dialog on a thread of its own that shows a report, can show the
// reporting thread's call stack, break into the debugger (OK), go on (Cancel) or end the process.
//
// The stand-in draws nothing and never waits for a person: a script that tests install answers
// for the person (reads what the dialog shows, presses buttons); without one the dialog is closed
// as with Cancel.
#pragma once

#include <array>
#include <vector>

#include <windows.h>
#include <tq/wstring.h>
#include <tqcom/tqexport.h>

#include <Utility/vxwStackWalker.h>

// What the reporting thread hands the dialog thread for one report; lives on the reporting
// thread's stack. The dialog sets walkRequested and waits for walkDone; meanwhile the reporting
// thread walks its own stack into the walker.
struct vxwDebugReportBlock {
    VecStackWalker* walker = nullptr;
    tq::wstring text;
    HANDLE walkRequested = nullptr;  // auto-reset
    HANDLE walkDone = nullptr;       // auto-reset
};

class VXW_INTERNAL CvxwDebugMsgDlg {
public:
    enum { IDD = 358 };
    enum : int {
        IDC_MESSAGE = 1043,    // multi-line text: the report
        IDC_CALLSTACK = 1041,  // list: "Function", "Filename", "Line"
        IDC_SHOWSTACK = 1052,  // walk and show the call stack
        IDC_TERMINATE = 1044,  // end the process at once
    };

    struct Column {
        tq::wstring title;
        int width = 0;
    };
    typedef std::array<tq::wstring, 3> Row;

    CvxwDebugMsgDlg(const tq::wstring& message, vxwDebugReportBlock* block);
    ~CvxwDebugMsgDlg();
    CvxwDebugMsgDlg(const CvxwDebugMsgDlg&) = delete;
    CvxwDebugMsgDlg& operator=(const CvxwDebugMsgDlg&) = delete;

    // Runs the dialog until a button closes it: IDOK, or IDCANCEL.
    INT_PTR DoModal(HWND owner);

    // What the controls show.
    const tq::wstring& MessageText() const { return m_Shown; }
    const std::vector<Column>& Columns() const { return m_Columns; }
    const std::vector<Row>& Rows() const { return m_Rows; }
    bool IsStackButtonEnabled() const { return m_StackEnabled; }
    HWND Owner() const { return m_Owner; }
    // The message's font, made at initialisation and deleted with the dialog.
    HFONT MessageFont() const { return m_Font; }

    // A press of a button: IDC_SHOWSTACK, IDC_TERMINATE, IDOK or IDCANCEL.
    void PressButton(int id);

private:
    void OnInitDialog();
    void OnShowStack();
    void FillList();
    void EndDialog(INT_PTR result);

    tq::wstring m_Message;
    HFONT m_Font = nullptr;
    vxwDebugReportBlock* m_Block;
    HWND m_Owner = nullptr;
    tq::wstring m_Shown;
    std::vector<Column> m_Columns;
    std::vector<Row> m_Rows;
    bool m_StackEnabled = true;
    bool m_Ended = false;
    INT_PTR m_Result = IDCANCEL;
};

// The person in front of the dialog, for tests: called on the dialog thread once the dialog is
// up; may read it and press its buttons, and returns the button that closes it. Null removes the
// script. The context is handed back unchanged.
typedef INT_PTR (*vxwDebugDialogScript)(CvxwDebugMsgDlg& dialog, void* context);
VXW_INTERNAL void vxwSetDebugDialogScript(vxwDebugDialogScript script, void* context);

// The dialog thread: takes the dialog lock for the dialog's whole life, runs the dialog over the
// block's text and ends with 1 when it was closed with OK, else 0.
VXW_INTERNAL DWORD vxwDebugMsgDlgThread(LPVOID block);
