// Windows, window classes, message queues, timers and cursors.
//
// Every thread gets a message queue when it first uses one. A queue holds messages sent from
// other threads, posted messages and input, in that order of retrieval, then the quit request,
// then paint requests and due timers. No pixels are drawn: windows exist for message order and
// delivery, their owner thread, their procedure and their data.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <synchapi.h>

typedef LRESULT (*WNDPROC)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
typedef void (*TIMERPROC)(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *LPWNDCLASSW;

typedef struct tagWNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;

typedef struct tagCREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)
#endif
#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#endif
#define MAKEINTATOM(a) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(a))))

// Window messages.
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUERYENDSESSION 0x0011u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_ACTIVATEAPP 0x001Cu
#define WM_CANCELMODE 0x001Fu
#define WM_SETCURSOR 0x0020u
#define WM_MOUSEACTIVATE 0x0021u
#define WM_GETMINMAXINFO 0x0024u
#define WM_NOTIFY 0x004Eu
#define WM_HELP 0x0053u
#define WM_CONTEXTMENU 0x007Bu
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_NCCALCSIZE 0x0083u
#define WM_NCHITTEST 0x0084u
#define WM_NCPAINT 0x0085u
#define WM_NCACTIVATE 0x0086u
#define WM_NCMOUSEMOVE 0x00A0u
#define WM_NCLBUTTONDOWN 0x00A1u
#define WM_NCLBUTTONUP 0x00A2u
#define WM_NCLBUTTONDBLCLK 0x00A3u
#define WM_NCRBUTTONDOWN 0x00A4u
#define WM_NCRBUTTONUP 0x00A5u
#define WM_NCRBUTTONDBLCLK 0x00A6u
#define WM_NCMBUTTONDOWN 0x00A7u
#define WM_NCMBUTTONUP 0x00A8u
#define WM_NCMBUTTONDBLCLK 0x00A9u
#define WM_KEYFIRST 0x0100u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_DEADCHAR 0x0103u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_SYSDEADCHAR 0x0107u
#define WM_UNICHAR 0x0109u
#define WM_KEYLAST 0x0109u
#define WM_IME_STARTCOMPOSITION 0x010Du
#define WM_IME_ENDCOMPOSITION 0x010Eu
#define WM_IME_COMPOSITION 0x010Fu
#define WM_IME_KEYLAST 0x010Fu
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
#define WM_INITMENU 0x0116u
#define WM_INITMENUPOPUP 0x0117u
#define WM_MENUSELECT 0x011Fu
#define WM_ENTERIDLE 0x0121u
#define WM_MOUSEFIRST 0x0200u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_RBUTTONDBLCLK 0x0206u
#define WM_MBUTTONDOWN 0x0207u
#define WM_MBUTTONUP 0x0208u
#define WM_MBUTTONDBLCLK 0x0209u
#define WM_MOUSEWHEEL 0x020Au
#define WM_XBUTTONDOWN 0x020Bu
#define WM_XBUTTONUP 0x020Cu
#define WM_XBUTTONDBLCLK 0x020Du
#define WM_MOUSEHWHEEL 0x020Eu
#define WM_MOUSELAST 0x020Eu
#define WM_PARENTNOTIFY 0x0210u
#define WM_IME_SETCONTEXT 0x0281u
#define WM_IME_NOTIFY 0x0282u
#define WM_IME_CONTROL 0x0283u
#define WM_IME_COMPOSITIONFULL 0x0284u
#define WM_IME_SELECT 0x0285u
#define WM_IME_CHAR 0x0286u
#define WM_IME_REQUEST 0x0288u
#define WM_IME_KEYDOWN 0x0290u
#define WM_IME_KEYUP 0x0291u
#define WM_MOUSEHOVER 0x02A1u
#define WM_MOUSELEAVE 0x02A3u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

// System commands (the low four bits of WM_SYSCOMMAND's wParam are the system's own).
#define SC_SIZE 0xF000u
#define SC_MOVE 0xF010u
#define SC_MINIMIZE 0xF020u
#define SC_MAXIMIZE 0xF030u
#define SC_NEXTWINDOW 0xF040u
#define SC_PREVWINDOW 0xF050u
#define SC_CLOSE 0xF060u
#define SC_VSCROLL 0xF070u
#define SC_HSCROLL 0xF080u
#define SC_MOUSEMENU 0xF090u
#define SC_KEYMENU 0xF100u
#define SC_RESTORE 0xF120u
#define SC_TASKLIST 0xF130u
#define SC_HOTKEY 0xF150u
#define SC_DEFAULT 0xF160u
#define SC_CONTEXTHELP 0xF180u

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// Mouse key states in wParam of client mouse messages.
#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u
#define MK_MBUTTON 0x0010u

// Virtual keys.
#define VK_LBUTTON 0x01u
#define VK_RBUTTON 0x02u
#define VK_CANCEL 0x03u
#define VK_MBUTTON 0x04u
#define VK_BACK 0x08u
#define VK_TAB 0x09u
#define VK_RETURN 0x0Du
#define VK_SHIFT 0x10u
#define VK_CONTROL 0x11u
#define VK_MENU 0x12u
#define VK_PAUSE 0x13u
#define VK_CAPITAL 0x14u
#define VK_ESCAPE 0x1Bu
#define VK_SPACE 0x20u
#define VK_PRIOR 0x21u
#define VK_NEXT 0x22u
#define VK_END 0x23u
#define VK_HOME 0x24u
#define VK_LEFT 0x25u
#define VK_UP 0x26u
#define VK_RIGHT 0x27u
#define VK_DOWN 0x28u
#define VK_INSERT 0x2Du
#define VK_DELETE 0x2Eu
#define VK_F1 0x70u
#define VK_F2 0x71u
#define VK_F3 0x72u
#define VK_F4 0x73u
#define VK_F5 0x74u
#define VK_F6 0x75u
#define VK_F7 0x76u
#define VK_F8 0x77u
#define VK_F9 0x78u
#define VK_F10 0x79u
#define VK_F11 0x7Au
#define VK_F12 0x7Bu
#define VK_LSHIFT 0xA0u
#define VK_RSHIFT 0xA1u
#define VK_LCONTROL 0xA2u
#define VK_RCONTROL 0xA3u
#define VK_LMENU 0xA4u
#define VK_RMENU 0xA5u
#define VK_OEM_PERIOD 0xBEu

// Queue states (MsgWaitForMultipleObjects, GetQueueStatus) and PeekMessage options.
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_RAWINPUT 0x0400u
#define QS_TOUCH 0x0800u
#define QS_POINTER 0x1000u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT | QS_TOUCH | QS_POINTER)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u
#define PM_QS_INPUT (QS_INPUT << 16)
#define PM_QS_POSTMESSAGE ((QS_POSTMESSAGE | QS_HOTKEY | QS_TIMER) << 16)
#define PM_QS_PAINT (QS_PAINT << 16)
#define PM_QS_SENDMESSAGE (QS_SENDMESSAGE << 16)

#define MWMO_WAITALL 0x0001u
#define MWMO_ALERTABLE 0x0002u
#define MWMO_INPUTAVAILABLE 0x0004u

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_NOACTIVATE 0x08000000u

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_OWNDC 0x0020u
#define CS_CLASSDC 0x0040u
#define CS_PARENTDC 0x0080u
#define CS_NOCLOSE 0x0200u
#define CS_SAVEBITS 0x0800u
#define CS_GLOBALCLASS 0x4000u

#define CW_USEDEFAULT (static_cast<int>(0x80000000u))
#define HWND_DESKTOP (static_cast<HWND>(nullptr))
// The parent of message-only windows: they receive sent and posted messages and nothing else.
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<intptr_t>(-3)))

#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA

#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu

// System colours; a class background may be given as (HBRUSH)(COLOR_... + 1).
#define COLOR_WINDOW 5
// System cursors for LoadCursorW(NULL, ...).
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)

// Window classes. Class names compare ignoring case; a class belongs to the module that
// registered it unless it is CS_GLOBALCLASS. "STATIC" and "Message" exist without registration.
TQ_EXTERN_C TQPLAT_API ATOM RegisterClassW(const WNDCLASSW* wc);
TQ_EXTERN_C TQPLAT_API ATOM RegisterClassExW(const WNDCLASSEXW* wc);
TQ_EXTERN_C TQPLAT_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// The process-wide number of a clipboard format name (0xC000 and up; the same name, without regard
// to case, gives the same number); 0 for an empty name.
TQ_EXTERN_C TQPLAT_API UINT RegisterClipboardFormatW(LPCWSTR name);

// The window clipboard of this process. Only the thread that opened it may empty it, put data on
// it, read data from it or close it (others get ERROR_CLIPBOARD_NOT_OPEN); while one thread has it
// open, OpenClipboard fails on every other (ERROR_ACCESS_DENIED). EmptyClipboard makes the opening
// window the owner. SetClipboardData takes over a global-memory block: the clipboard frees it when
// the format is replaced or the clipboard emptied; the caller must not free it (it stays the
// caller's when the call fails). GetClipboardData hands out a block the clipboard keeps owning.
// CF_TEXT (the ANSI code page) and CF_UNICODETEXT are made from each other on request.
#define CF_TEXT 1
#define CF_UNICODETEXT 13
TQ_EXTERN_C TQPLAT_API BOOL OpenClipboard(HWND newOwner);
TQ_EXTERN_C TQPLAT_API BOOL CloseClipboard(void);
TQ_EXTERN_C TQPLAT_API BOOL EmptyClipboard(void);
TQ_EXTERN_C TQPLAT_API HANDLE SetClipboardData(UINT format, HANDLE data);
TQ_EXTERN_C TQPLAT_API HANDLE GetClipboardData(UINT format);
TQ_EXTERN_C TQPLAT_API BOOL IsClipboardFormatAvailable(UINT format);
TQ_EXTERN_C TQPLAT_API HWND GetClipboardOwner(void);
TQ_EXTERN_C TQPLAT_API HWND GetOpenClipboardWindow(void);
TQ_EXTERN_C TQPLAT_API BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW wc);
TQ_EXTERN_C TQPLAT_API int GetClassNameW(HWND hwnd, LPWSTR name, int maxCount);

// Windows. CreateWindowExW sends WM_NCCREATE and WM_CREATE; DestroyWindow (only on the owner
// thread) sends WM_DESTROY from the window down to its children, then WM_NCDESTROY from the
// children up, and drops the messages still queued for them.
TQ_EXTERN_C TQPLAT_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
inline HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height,
                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}
TQ_EXTERN_C TQPLAT_API BOOL DestroyWindow(HWND hwnd);
TQ_EXTERN_C TQPLAT_API BOOL IsWindow(HWND hwnd);
TQ_EXTERN_C TQPLAT_API BOOL IsChild(HWND parent, HWND hwnd);
// EnableWindow answers nonzero when the window was disabled before the call. A change of the state
// sends WM_CANCELMODE (when disabling) and then WM_ENABLE with the new state; no change sends nothing.
TQ_EXTERN_C TQPLAT_API BOOL EnableWindow(HWND hwnd, BOOL enable);
TQ_EXTERN_C TQPLAT_API BOOL IsWindowEnabled(HWND hwnd);
// The parent of a child window, the owner of a popup; null for other top-level and message-only windows.
TQ_EXTERN_C TQPLAT_API HWND GetParent(HWND hwnd);
// Moves a window under a new parent (null: the desktop) and answers the previous parent, or null
// with ERROR_INVALID_WINDOW_HANDLE when a window is not valid. A parent that is the window itself
// or one of its descendants is refused with ERROR_INVALID_PARAMETER.
TQ_EXTERN_C TQPLAT_API HWND SetParent(HWND hwnd, HWND newParent);
TQ_EXTERN_C TQPLAT_API DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
// The active window is the calling thread's.
TQ_EXTERN_C TQPLAT_API HWND SetActiveWindow(HWND hwnd);
TQ_EXTERN_C TQPLAT_API HWND GetActiveWindow(void);
TQ_EXTERN_C TQPLAT_API LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
TQ_EXTERN_C TQPLAT_API LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
TQ_EXTERN_C TQPLAT_API LONG GetWindowLongW(HWND hwnd, int index);
TQ_EXTERN_C TQPLAT_API LONG SetWindowLongW(HWND hwnd, int index, LONG value);
// WM_CLOSE destroys the window; WM_SYSCOMMAND with SC_CLOSE sends WM_CLOSE; WM_NCCREATE answers
// TRUE; WM_PAINT validates the window; everything else answers 0.
TQ_EXTERN_C TQPLAT_API LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
TQ_EXTERN_C TQPLAT_API LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Messages. A null window in PostMessageW posts to the calling thread. SendMessageW to a window
// of another thread waits until that thread has handled it, and meanwhile handles messages that
// other threads send to the waiting thread.
TQ_EXTERN_C TQPLAT_API BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
TQ_EXTERN_C TQPLAT_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
TQ_EXTERN_C TQPLAT_API void PostQuitMessage(int exitCode);
TQ_EXTERN_C TQPLAT_API LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// True inside a window procedure that handles a message sent from another thread.
TQ_EXTERN_C TQPLAT_API BOOL InSendMessage(void);
// The window filter: null for every window of the thread and the thread's own messages,
// (HWND)-1 for the thread's own messages only, otherwise that window and its children. WM_QUIT
// passes every filter.
TQ_EXTERN_C TQPLAT_API BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// 0 for WM_QUIT, -1 for an invalid window filter, otherwise nonzero.
TQ_EXTERN_C TQPLAT_API BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
// The state of a key as of the message the calling thread took last: negative (0x8000) while down,
// bit 0 flipped by each press. Key input (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP) changes
// it when GetMessageW or PeekMessageW with PM_REMOVE takes it from the thread's queue, not when it
// is queued or posted. VK_SHIFT, VK_CONTROL and VK_MENU are down while either side is; a message
// for one of them names the right side with the extended-key bit (the right Shift's scan code).
TQ_EXTERN_C TQPLAT_API SHORT GetKeyState(int virtualKey);
TQ_EXTERN_C TQPLAT_API BOOL TranslateMessage(const MSG* msg);
TQ_EXTERN_C TQPLAT_API LRESULT DispatchMessageW(const MSG* msg);
TQ_EXTERN_C TQPLAT_API DWORD GetQueueStatus(UINT flags);
// WAIT_OBJECT_0 + count when input of the wake mask arrived since the thread last looked at its
// queue (with MWMO_INPUTAVAILABLE: whenever such input is queued); the handles come first.
// Messages sent from other threads wake a mask with QS_SENDMESSAGE whether seen or not. With
// MWMO_WAITALL the wait ends when all handles are signalled (taken at once) or input arrives.
TQ_EXTERN_C TQPLAT_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                                       DWORD wakeMask);
TQ_EXTERN_C TQPLAT_API DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                                         DWORD flags);
// The same name (ignoring case) gives the same number, from 0xC000 up.
TQ_EXTERN_C TQPLAT_API UINT RegisterWindowMessageW(LPCWSTR name);

// Timers run on the stand-in's clock; a due timer yields one WM_TIMER when nothing else is queued.
TQ_EXTERN_C TQPLAT_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
TQ_EXTERN_C TQPLAT_API BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Cursors: the system cursors only (LoadCursorW with a null module); the current cursor is the
// calling thread's, the arrow at first.
TQ_EXTERN_C TQPLAT_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
TQ_EXTERN_C TQPLAT_API HCURSOR SetCursor(HCURSOR cursor);
TQ_EXTERN_C TQPLAT_API HCURSOR GetCursor(void);

// Dialog and message-box results.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Message boxes. Nobody answers one on these machines: the box is written to the process's error
// output as "MessageBox: <caption>: <text>" and recorded for tqsim::MessageBoxes; the answer is
// IDOK (IDYES for a box without an OK button).
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_YESNO 0x00000004L
#define MB_ICONERROR 0x00000010L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONINFORMATION 0x00000040L
TQ_EXTERN_C TQPLAT_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
