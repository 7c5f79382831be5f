// The window-object classes of the platform's class library: a C++ object bound to one window,
// its messages handled through a message map, and a hook for the window's final message.
//
// Each CWindowImpl class gets one window class, registered on first use with a generated name
// ("ATL:" and a number unique in the process), the styles redraw-on-resize and double-click, the
// arrow cursor and the window-colour background. The object finds its window through the
// window's extra bytes, so that the window's user data stays free for its owner.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>

#include <windows.h>

namespace ATL {

// A thin wrapper over a window handle; it owns nothing.
class CWindow {
public:
    explicit CWindow(HWND hwnd = nullptr) : m_hWnd(hwnd) {}

    operator HWND() const { return m_hWnd; }
    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    BOOL DestroyWindow()
    {
        if (!::DestroyWindow(m_hWnd))
            return FALSE;
        m_hWnd = nullptr;
        return TRUE;
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }

    HWND m_hWnd;
};

// Window-style defaults of a CWindowImpl class.
template <DWORD Style, DWORD ExStyle>
struct CWinTraits {
    static DWORD GetWndStyle(DWORD style) { return style ? style : Style; }
    static DWORD GetWndExStyle(DWORD exStyle) { return exStyle ? exStyle : ExStyle; }
};
using CControlWinTraits = CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0>;

// The rectangle argument of Create; an empty rectangle gives a window of no size.
struct _U_RECT {
    _U_RECT(const RECT* rect = nullptr) : m_lpRect(rect) {}  // NOLINT: converting on purpose
    _U_RECT(const RECT& rect) : m_lpRect(&rect) {}           // NOLINT
    const RECT* m_lpRect;
};

namespace detail {

// Process-wide numbers for the generated class names.
inline unsigned NextClassNumber()
{
    static std::atomic<unsigned> next{1};
    return next.fetch_add(1);
}

// The object whose Create runs on this thread, until its window's first message binds them.
inline thread_local void* t_CreatingWindowObject = nullptr;

}  // namespace detail

class CWindowImplRoot : public CWindow {
public:
    CWindowImplRoot() = default;
    CWindowImplRoot(const CWindowImplRoot&) = delete;
    CWindowImplRoot& operator=(const CWindowImplRoot&) = delete;
    virtual ~CWindowImplRoot() = default;

    // The message map: true when the message was handled, with its result in `result`.
    virtual BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                      DWORD mapId) = 0;
    // After WM_NCDESTROY, once the window is gone and m_hWnd is null: the object may delete itself.
    virtual void OnFinalMessage(HWND) {}

    // The window goes on this thread; its final message clears m_hWnd and may delete the object,
    // so nothing of the object is touched after the call.
    BOOL DestroyWindow() { return ::DestroyWindow(m_hWnd); }

    // The message being handled (null outside the procedure).
    const MSG* m_pCurrentMsg = nullptr;

private:
    int m_MessageDepth = 0;
    bool m_WindowGone = false;

protected:
    // The procedure of every CWindowImpl class; the object sits in the window's first extra bytes.
    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<CWindowImplRoot*>(GetWindowLongPtrW(hwnd, 0));
        if (!self) {
            // The first message of a window that Create is making on this thread.
            self = static_cast<CWindowImplRoot*>(detail::t_CreatingWindowObject);
            if (!self)
                return DefWindowProcW(hwnd, message, wParam, lParam);
            detail::t_CreatingWindowObject = nullptr;
            self->m_hWnd = hwnd;
            SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(self));
        }
        MSG msg{hwnd, message, wParam, lParam, 0, {0, 0}};
        const MSG* outer = self->m_pCurrentMsg;
        self->m_pCurrentMsg = &msg;
        ++self->m_MessageDepth;
        LRESULT result = 0;
        if (!self->ProcessWindowMessage(hwnd, message, wParam, lParam, result, 0))
            result = DefWindowProcW(hwnd, message, wParam, lParam);
        --self->m_MessageDepth;
        self->m_pCurrentMsg = outer;
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(hwnd, 0, 0);
            self->m_hWnd = nullptr;
            self->m_WindowGone = true;
        }
        // A window destroyed from one of its own handlers gets its final message once that
        // handler has returned: the hook may delete the object the handler still runs in.
        if (self->m_WindowGone && self->m_MessageDepth == 0) {
            self->m_WindowGone = false;
            self->OnFinalMessage(hwnd);
        }
        return result;
    }
};

// The window class of a CWindowImpl class: the library's default one under a generated name.
struct CWndClassInfo {
    UINT style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    ATOM atom = 0;
    char16_t name[24] = {};
    std::once_flag once;

    ATOM Register(WNDPROC proc)
    {
        std::call_once(once, [&] {
            char text[24];
            std::snprintf(text, sizeof text, "ATL:%08X", detail::NextClassNumber());
            for (size_t i = 0; i < sizeof text && text[i]; ++i)
                name[i] = static_cast<char16_t>(text[i]);
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.style = style;
            wc.lpfnWndProc = proc;
            wc.cbWndExtra = static_cast<int>(sizeof(void*));
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
            wc.lpszClassName = name;
            atom = RegisterClassExW(&wc);
        });
        return atom;
    }
};

template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplRoot {
public:
    static CWndClassInfo& GetWndClassInfo()
    {
        static CWndClassInfo info;
        return info;
    }

    // Makes the window on the calling thread; it belongs to this object until its final message.
    HWND Create(HWND parent, _U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
                DWORD exStyle = 0, HMENU menu = nullptr, LPVOID param = nullptr)
    {
        CWndClassInfo& info = T::GetWndClassInfo();
        if (!info.Register(&CWindowImplRoot::WindowProc))
            return nullptr;
        RECT empty{0, 0, 0, 0};
        const RECT& r = rect.m_lpRect ? *rect.m_lpRect : empty;
        detail::t_CreatingWindowObject = static_cast<CWindowImplRoot*>(this);
        HWND hwnd = CreateWindowExW(TWinTraits::GetWndExStyle(exStyle), info.name, windowName,
                                    TWinTraits::GetWndStyle(style), r.left, r.top, r.right - r.left,
                                    r.bottom - r.top, parent, menu, nullptr, param);
        // A class whose creation failed before its first message leaves nothing behind.
        detail::t_CreatingWindowObject = nullptr;
        return hwnd;
    }
};

}  // namespace ATL

// The message map of a CWindowImpl class: handlers have the form
// LRESULT Handler(UINT message, WPARAM, LPARAM, BOOL& handled); `handled` starts out TRUE.
#define BEGIN_MSG_MAP(theClass)                                                                          \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,       \
                              DWORD dwMsgMapID = 0) override                                             \
    {                                                                                                    \
        (void)hWnd, (void)wParam, (void)lParam, (void)lResult;                                           \
        BOOL bHandled = TRUE;                                                                            \
        switch (dwMsgMapID) {                                                                            \
        case 0:

#define MESSAGE_HANDLER(msg, func)                                                                       \
    if (uMsg == (msg)) {                                                                                 \
        bHandled = TRUE;                                                                                 \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                  \
        if (bHandled)                                                                                    \
            return TRUE;                                                                                 \
    }

#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)                                                   \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {                                                       \
        bHandled = TRUE;                                                                                 \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                  \
        if (bHandled)                                                                                    \
            return TRUE;                                                                                 \
    }

#define END_MSG_MAP()                                                                                    \
    break;                                                                                               \
    default:                                                                                             \
        break;                                                                                           \
        }                                                                                                \
        (void)bHandled;                                                                                  \
        return FALSE;                                                                                    \
    }
