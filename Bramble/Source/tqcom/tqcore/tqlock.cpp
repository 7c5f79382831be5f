#include <optional>
#include <vector>

#include <tqcom/tqlock.h>

namespace Bramble {

CtqSyncObject::~CtqSyncObject() = default;

CtqCS::CtqCS()
{
    InitializeCriticalSection(&m_cs);
}

CtqCS::~CtqCS()
{
    DeleteCriticalSection(&m_cs);
}

bool CtqCS::Lock(DWORD)
{
    EnterCriticalSection(&m_cs);
    return true;
}

void CtqCS::Unlock()
{
    LeaveCriticalSection(&m_cs);
}

CtqEvent::CtqEvent(LPCWSTR name, bool initiallySignalled, bool manualReset)
    : m_hEvent(CreateEventW(nullptr, manualReset ? TRUE : FALSE, initiallySignalled ? TRUE : FALSE, name))
{
}

CtqEvent::~CtqEvent()
{
    if (m_hEvent)
        CloseHandle(m_hEvent);
}

bool CtqEvent::Lock(DWORD dwTimeout)
{
    if (pumpMessages)
        return tqWaitWithMessageLoop(&m_hEvent, 1, dwTimeout, true) == 0;
    return WaitForSingleObject(m_hEvent, dwTimeout) == WAIT_OBJECT_0;
}

void CtqEvent::Unlock()
{
    SetEvent(m_hEvent);
}

}  // namespace Bramble

CtqSingleLock::CtqSingleLock(Bramble::CtqSyncObject* object) : m_pObject(object), held(object && object->Lock(INFINITE))
{
}

CtqSingleLock::~CtqSingleLock()
{
    if (held)
        m_pObject->Unlock();
}

void CtqSingleLock::Unlock()
{
    if (held) {
        held = false;
        m_pObject->Unlock();
    }
}

UINT g_tqCustomCloseMsg = 0;
UINT g_tqRootDispatchMsg = 0;

namespace {

constexpr DWORD kWaitFailed = 0xFFFFFFFF;
constexpr DWORD kBusyAfterMs = 1000;

// Both are registered by the library's start-up before anything can wait.
UINT CustomCloseMessage()
{
    return g_tqCustomCloseMsg;
}

UINT RootDispatchMessage()
{
    return g_tqRootDispatchMsg;
}

bool IsKeyboard(UINT message)
{
    return message >= 0x100 && message <= 0x108;
}

bool IsLeadByte(WPARAM wParam)
{
    return IsDBCSLeadByte(static_cast<BYTE>(wParam));
}

enum class Treatment { Dispatch, HoldBack, Defer, Close };

Treatment Sort(const MSG& m)
{
    const UINT n = m.message;
    if (n >= 0x200 && n <= 0x20D)
        return Treatment::Defer;
    if (n == CustomCloseMessage() || n == RootDispatchMessage())
        return Treatment::Defer;
    if (IsKeyboard(n) || (n >= 0xA0 && n <= 0xA9))
        return Treatment::HoldBack;
    if ((n >= 0x10D && n <= 0x10F) || (n >= 0x281 && n <= 0x286) || n == 0x288 || n == 0x290 || n == 0x291)
        return Treatment::HoldBack;
    if (n == WM_QUIT)
        return Treatment::HoldBack;
    if (n == WM_SYSCOMMAND) {
        switch (m.wParam & 0xFFF0) {
        case SC_CLOSE:
        case SC_VSCROLL:
        case SC_HSCROLL:
        case SC_MOUSEMENU:
        case SC_KEYMENU:
        case SC_HOTKEY:
        case SC_DEFAULT:
        case SC_CONTEXTHELP:
            return Treatment::HoldBack;
        default:
            return Treatment::Dispatch;
        }
    }
    if (n == WM_CLOSE)
        return Treatment::Close;
    return Treatment::Dispatch;
}

struct Wait {
    Wait(const HANDLE* h, DWORD n, DWORD t, bool d) : handles(h), count(n), timeout(t), discard(d), start(GetTickCount()) {}

    const HANDLE* handles;
    DWORD count;
    DWORD timeout;
    bool discard;
    DWORD start;
    bool cursorChanged = false;
    std::vector<MSG> deferred;  // in arrival order

    void RestoreCursor()
    {
        if (cursorChanged) {
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            cursorChanged = false;
        }
    }

    // After a second, input for the active window shows that the application is busy.
    void BusyCursorFor(const MSG& m)
    {
        if (static_cast<DWORD>(GetTickCount() - start) <= kBusyAfterMs)
            return;
        HWND active = GetActiveWindow();
        if (active && (m.hwnd == active || IsChild(active, m.hwnd))) {
            SetCursor(LoadCursorW(nullptr, discard ? IDC_WAIT : IDC_APPSTARTING));
            cursorChanged = true;
        }
    }

    void Dispatch(const MSG& m)
    {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }

    // Dispatches until a handle is signalled, the time is up, or the queue is empty (nullopt).
    std::optional<DWORD> Pass()
    {
        for (;;) {
            if (count != 0) {
                const DWORD r = WaitForMultipleObjects(count, handles, FALSE, 0);
                if (r != WAIT_TIMEOUT) {
                    RestoreCursor();
                    return r;
                }
            }
            // Ticks elapsed modulo 2^32, so that a start just below the wrap still counts right.
            if (timeout != INFINITE && static_cast<DWORD>(GetTickCount() - start) > timeout) {
                RestoreCursor();
                return kWaitFailed;
            }
            MSG m;
            if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
                return std::nullopt;
            switch (Sort(m)) {
            case Treatment::Dispatch:
                Dispatch(m);
                continue;
            case Treatment::HoldBack:
                if (!discard)
                    deferred.push_back(m);
                if (IsKeyboard(m.message) && IsLeadByte(m.wParam)) {
                    // The trail byte goes with its lead byte.
                    MSG trail;
                    if (PeekMessageW(&trail, nullptr, m.message, m.message, PM_REMOVE) && !discard)
                        deferred.push_back(trail);
                }
                break;
            case Treatment::Defer:
                deferred.push_back(m);
                break;
            case Treatment::Close:
                if (discard) {
                    Dispatch(m);
                    continue;
                }
                m.message = CustomCloseMessage();
                deferred.push_back(m);
                BusyCursorFor(m);
                Dispatch(m);
                continue;
            }
            BusyCursorFor(m);
        }
    }

    void Repost()
    {
        if (!discard) {
            MSG k;
            while (PeekMessageW(&k, nullptr, 0x100, 0x108, PM_REMOVE))
                deferred.push_back(k);
        }
        for (const MSG& m : deferred) {
            if (m.message == WM_QUIT)
                PostQuitMessage(static_cast<int>(m.wParam));
            else if (!m.hwnd)
                PostThreadMessageW(GetCurrentThreadId(), m.message, m.wParam, m.lParam);
            else if (IsWindow(m.hwnd))
                PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
        }
    }
};

}  // namespace

DWORD tqWaitWithMessageLoop(const HANDLE* handles, DWORD count, DWORD timeout, bool discardInput)
{
    Wait w(handles, count, timeout, discardInput);
    std::optional<DWORD> result = w.Pass();
    while (!result) {
        // Each wait gets the whole time-out again; the time-out counted from the start is checked
        // inside the passes.
        const DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, timeout, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0 + count) {
            result = w.Pass();
            continue;
        }
        w.RestoreCursor();
        result = r == WAIT_TIMEOUT ? kWaitFailed : r;
    }
    w.Repost();
    return *result;
}

DWORD tqWaitWithMessageLoopDiscardInput(const HANDLE* handles, DWORD count, DWORD timeout)
{
    return tqWaitWithMessageLoop(handles, count, timeout, true);
}

DWORD tqWaitWithMessageLoopPumpAll(const HANDLE* handles, DWORD count, DWORD timeout)
{
    return tqWaitWithMessageLoop(handles, count, timeout, true);
}

void* tqCreateSharedMemory(LPCWSTR name, DWORD size, tqSharedMemory* record)
{
    if (!record)
        return nullptr;
    record->pView = nullptr;
    record->hMapping = nullptr;
    // The block carries 8 bytes more than asked; a size whose total would wrap is refused.
    if (size > 0xFFFFFFFFu - 8)
        return nullptr;
    const DWORD total = size + 8;
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, total, name);
    if (!mapping)
        return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, total);
    if (!view) {
        CloseHandle(mapping);
        return nullptr;
    }
    record->pView = view;
    record->hMapping = mapping;
    return view;
}

void tqCloseSharedMemory(tqSharedMemory* record)
{
    if (!record)
        return;
    if (record->pView)
        UnmapViewOfFile(record->pView);
    if (record->hMapping)
        CloseHandle(record->hMapping);
    record->pView = nullptr;
    record->hMapping = nullptr;
}
