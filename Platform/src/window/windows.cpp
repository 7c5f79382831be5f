// Window classes, the atom table, windows and their data.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include <windows.h>
#include <tq/wcs.h>

#include "window.h"

namespace tqplat::win {

namespace {

// One atom table for class names and registered messages, as the platform has it: the same name
// (ignoring case) gives the same number, from 0xC000 up.
constexpr ATOM kFirstAtom = 0xC000;

struct Registry {
    std::map<tq::wstring, ATOM, tq::LessNoCase> atoms;
    std::vector<tq::wstring> names;  // by atom - kFirstAtom
    std::vector<std::shared_ptr<WindowClass>> classes;
};

Registry& Reg()
{
    static Registry* r = new Registry;
    return *r;
}

// Engine lock held.
ATOM AddAtomLocked(tq::wstring_view name)
{
    Registry& r = Reg();
    auto it = r.atoms.find(tq::wstring(name));
    if (it != r.atoms.end())
        return it->second;
    if (r.names.size() >= 0x10000u - kFirstAtom)
        return 0;
    const ATOM atom = static_cast<ATOM>(kFirstAtom + r.names.size());
    r.names.emplace_back(name);
    r.atoms.emplace(tq::wstring(name), atom);
    return atom;
}

// Engine lock held. A class name given as text or as an atom.
tq::wstring ClassName(LPCWSTR name)
{
    if (IS_INTRESOURCE(name)) {
        const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        if (atom >= kFirstAtom && static_cast<size_t>(atom - kFirstAtom) < Reg().names.size())
            return Reg().names[atom - kFirstAtom];
        return tq::wstring();
    }
    return tq::wstring(name);
}

void AddSystemClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char16_t* name : {u"STATIC", u"Message"}) {
        auto c = std::make_shared<WindowClass>();
        c->name = name;
        c->atom = AddAtomLocked(name);
        c->proc = DefWindowProcW;
        c->system = true;
        c->style = CS_GLOBALCLASS;
        Reg().classes.push_back(c);
    }
}

// Engine lock held. The class a window of this module would use: the module's own, then a
// global one, then a system one, then one of another module.
std::shared_ptr<WindowClass> FindClass(const tq::wstring& name, HINSTANCE instance, bool exactOnly)
{
    AddSystemClasses();
    std::shared_ptr<WindowClass> global, system, other;
    for (const auto& c : Reg().classes) {
        if (!tq::EqualNoCase(c->name, name))
            continue;
        if (!c->system && !(c->style & CS_GLOBALCLASS) && c->instance == instance)
            return c;
        if (c->system)
            system = c;
        else if (c->style & CS_GLOBALCLASS)
            global = c;
        else
            other = c;
    }
    if (exactOnly)
        return global;
    return global ? global : system ? system : other;
}

ATOM Register(const WNDCLASSEXW& wc)
{
    if (!wc.lpszClassName || !wc.lpfnWndProc || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 || wc.cbWndExtra > 40000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    EngineGuard g(EngineLock());
    const tq::wstring name = ClassName(wc.lpszClassName);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    AddSystemClasses();
    for (const auto& c : Reg().classes) {
        if (!c->system && tq::EqualNoCase(c->name, name) &&
            ((c->style & CS_GLOBALCLASS) || (wc.style & CS_GLOBALCLASS) || c->instance == wc.hInstance)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    const ATOM atom = AddAtomLocked(name);
    if (!atom) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = name;
    c->atom = atom;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->classExtra = wc.cbClsExtra;
    c->windowExtra = wc.cbWndExtra;
    c->instance = wc.hInstance;
    c->icon = wc.hIcon;
    c->smallIcon = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    c->menuName = wc.lpszMenuName;
    Reg().classes.push_back(c);
    return atom;
}

// Engine lock held. Takes the window out of every list; the caller removes the handle.
void UnlinkLocked(Window& w)
{
    if (w.parent && (w.style & WS_CHILD)) {
        if (auto p = std::dynamic_pointer_cast<Window>(LookupHandle(HandleValue(w.parent))))
            p->children.erase(std::remove(p->children.begin(), p->children.end(), w.hwnd), p->children.end());
    }
    if (Queue* q = QueueOf(w.threadId)) {
        q->windows.erase(std::remove(q->windows.begin(), q->windows.end(), w.hwnd), q->windows.end());
        if (q->active == w.hwnd)
            q->active = nullptr;
        auto forWindow = [&](const MSG& m) { return m.hwnd == w.hwnd; };
        q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(), forWindow), q->posted.end());
        q->input.erase(std::remove_if(q->input.begin(), q->input.end(), forWindow), q->input.end());
        q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == w.hwnd; }),
                        q->timers.end());
    }
    if (w.cls)
        --w.cls->windows;
}

void SendDestroy(HWND hwnd)
{
    CallProc(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    if (auto w = WindowOf(hwnd)) {
        EngineGuard g(EngineLock());
        children = w->children;
    }
    for (HWND child : children)
        SendDestroy(child);
}

void SendNcDestroyAndFree(HWND hwnd)
{
    std::vector<HWND> children;
    if (auto w = WindowOf(hwnd)) {
        EngineGuard g(EngineLock());
        children = w->children;
    }
    for (HWND child : children)
        SendNcDestroyAndFree(child);
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    std::shared_ptr<HandleObject> gone;
    {
        EngineGuard g(EngineLock());
        if (auto w = std::dynamic_pointer_cast<Window>(LookupHandle(HandleValue(hwnd))))
            UnlinkLocked(*w);
        gone = RemoveHandle(HandleValue(hwnd));
    }
}

void MarkDestroying(Window& w)
{
    w.destroying = true;
    for (HWND child : w.children)
        if (auto c = std::dynamic_pointer_cast<Window>(LookupHandle(HandleValue(child))))
            MarkDestroying(*c);
}

bool ValidIndex(const Window& w, int index, size_t size)
{
    return index >= 0 && static_cast<size_t>(index) + size <= w.extra.size();
}

}  // namespace

std::shared_ptr<Window> WindowOf(HWND hwnd)
{
    auto w = std::dynamic_pointer_cast<Window>(LookupHandle(HandleValue(hwnd)));
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

bool IsChildLocked(HWND parent, HWND hwnd)
{
    for (int depth = 0; hwnd && depth < 1000; ++depth) {
        auto w = std::dynamic_pointer_cast<Window>(LookupHandle(HandleValue(hwnd)));
        if (!w || !(w->style & WS_CHILD))
            return false;
        if (w->parent == parent)
            return true;
        hwnd = w->parent;
    }
    return false;
}

LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = nullptr;
    if (auto w = WindowOf(hwnd)) {
        EngineGuard g(EngineLock());
        proc = w->proc;
    }
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

void DestroyThreadWindowsLocked(Queue& q)
{
    std::vector<HWND> windows = q.windows;
    for (HWND hwnd : windows) {
        if (auto w = std::dynamic_pointer_cast<Window>(LookupHandle(HandleValue(hwnd)))) {
            UnlinkLocked(*w);
            RemoveHandle(HandleValue(hwnd));
        }
    }
    q.windows.clear();
}

}  // namespace tqplat::win

using tqplat::EngineGuard;
using tqplat::EngineLock;
using tqplat::win::Window;
using tqplat::win::WindowOf;

ATOM RegisterClassExW(const WNDCLASSEXW* wc)
{
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return tqplat::win::Register(*wc);
}

ATOM RegisterClassW(const WNDCLASSW* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                   wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
    return tqplat::win::Register(ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance)
{
    EngineGuard g(EngineLock());
    auto& classes = tqplat::win::Reg().classes;
    const tq::wstring name = className ? tqplat::win::ClassName(className) : tq::wstring();
    auto it = std::find_if(classes.begin(), classes.end(), [&](const auto& c) {
        return !c->system && tq::EqualNoCase(c->name, name) && ((c->style & CS_GLOBALCLASS) || c->instance == instance);
    });
    if (it == classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if ((*it)->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    classes.erase(it);
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW wc)
{
    if (!className || !wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    EngineGuard g(EngineLock());
    auto c = tqplat::win::FindClass(tqplat::win::ClassName(className), instance, false);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = WNDCLASSEXW{sizeof(WNDCLASSEXW), c->style, c->proc, c->classExtra, c->windowExtra, c->instance, c->icon,
                      c->cursor, c->background, c->menuName, className, c->smallIcon};
    return c->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR name, int maxCount)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return 0;
    if (!name || maxCount <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    EngineGuard g(EngineLock());
    const tq::wstring& n = w->cls->name;
    const int count = std::min<int>(static_cast<int>(n.size()), maxCount - 1);
    std::copy(n.begin(), n.begin() + count, name);
    name[count] = 0;
    return count;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    auto queue = tqplat::win::CurrentQueue();
    if (!queue || !className) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool messageOnly = parent == HWND_MESSAGE;
    if (messageOnly) {
        parent = nullptr;
        style &= ~WS_CHILD;
    } else if (parent && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if ((style & WS_CHILD) && !parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    auto w = std::make_shared<Window>();
    HWND hwnd;
    {
        EngineGuard g(EngineLock());
        w->cls = tqplat::win::FindClass(tqplat::win::ClassName(className), instance, false);
        if (!w->cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        const uint32_t value = tqplat::InsertHandle(w);
        if (!value) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        hwnd = tqplat::ToHandle<HWND>(value);
        w->hwnd = hwnd;
        w->proc = w->cls->proc;
        w->style = style;
        w->exStyle = exStyle;
        w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
        w->instance = instance;
        w->parent = parent;
        w->messageOnly = messageOnly;
        w->threadId = queue->threadId;
        w->extra.assign(static_cast<size_t>(w->cls->windowExtra), 0);
        w->name = windowName ? tq::wstring(windowName) : tq::wstring();
        ++w->cls->windows;
        queue->windows.push_back(hwnd);
        if (parent && (style & WS_CHILD)) {
            if (auto p = std::dynamic_pointer_cast<Window>(tqplat::LookupHandle(tqplat::HandleValue(parent))))
                p->children.push_back(hwnd);
        }
    }
    CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName, className, exStyle};
    if (!tqplat::win::CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        tqplat::win::SendNcDestroyAndFree(hwnd);
        SetLastError(ERROR_SUCCESS);
        return nullptr;
    }
    if (!IsWindow(hwnd))
        return nullptr;
    if (tqplat::win::CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_SUCCESS);
        return nullptr;
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return FALSE;
    {
        EngineGuard g(EngineLock());
        if (w->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (w->destroying)
            return TRUE;
        tqplat::win::MarkDestroying(*w);
    }
    tqplat::win::SendDestroy(hwnd);
    tqplat::win::SendNcDestroyAndFree(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    return hwnd && std::dynamic_pointer_cast<Window>(tqplat::LookupHandle(tqplat::HandleValue(hwnd))) != nullptr;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return FALSE;
    bool wasDisabled;
    {
        EngineGuard g(EngineLock());
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (wasDisabled == !enable)
            return wasDisabled;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    // Sent outside the engine lock: the procedure may call back into the window functions.
    if (!enable)
        SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return FALSE;
    EngineGuard g(EngineLock());
    return (w->style & WS_DISABLED) == 0;
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    EngineGuard g(EngineLock());
    return parent && tqplat::win::IsChildLocked(parent, hwnd);
}

HWND GetParent(HWND hwnd)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return nullptr;
    EngineGuard g(EngineLock());
    // A child's parent, a popup's owner; other top-level windows have none.
    return (w->style & (WS_CHILD | WS_POPUP)) ? w->parent : nullptr;
}

HWND SetParent(HWND hwnd, HWND newParent)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return nullptr;
    if (newParent && !IsWindow(newParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    EngineGuard g(EngineLock());
    // A window cannot become its own ancestor: the tree walks would never end.
    if (newParent == hwnd || (newParent && tqplat::win::IsChildLocked(hwnd, newParent))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const HWND previous = w->parent;
    if (w->style & WS_CHILD) {
        if (previous)
            if (auto p = std::dynamic_pointer_cast<Window>(tqplat::LookupHandle(tqplat::HandleValue(previous))))
                p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd), p->children.end());
        if (newParent)
            if (auto p = std::dynamic_pointer_cast<Window>(tqplat::LookupHandle(tqplat::HandleValue(newParent))))
                p->children.push_back(hwnd);
    }
    w->parent = newParent;
    SetLastError(ERROR_SUCCESS);
    return previous;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return 0;
    if (processId)
        *processId = GetCurrentProcessId();
    EngineGuard g(EngineLock());
    return w->threadId;
}

HWND SetActiveWindow(HWND hwnd)
{
    auto queue = tqplat::win::CurrentQueue();
    if (!queue)
        return nullptr;
    if (hwnd) {
        auto w = WindowOf(hwnd);
        if (!w)
            return nullptr;
        EngineGuard g(EngineLock());
        if (w->threadId != queue->threadId || w->messageOnly) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    EngineGuard g(EngineLock());
    HWND previous = queue->active;
    queue->active = hwnd;
    return previous;
}

HWND GetActiveWindow(void)
{
    auto queue = tqplat::win::CurrentQueue();
    if (!queue)
        return nullptr;
    EngineGuard g(EngineLock());
    return queue->active;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return 0;
    EngineGuard g(EngineLock());
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->parent);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA:
        return w->userData;
    default:
        if (!tqplat::win::ValidIndex(*w, index, sizeof(LONG_PTR))) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG_PTR value;
        std::memcpy(&value, w->extra.data() + index, sizeof value);
        return value;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return 0;
    EngineGuard g(EngineLock());
    LONG_PTR previous = 0;
    switch (index) {
    case GWLP_WNDPROC:
        if (!value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        previous = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return previous;
    case GWLP_HINSTANCE:
        previous = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return previous;
    case GWLP_ID:
        previous = w->id;
        w->id = value;
        return previous;
    case GWLP_HWNDPARENT:
        // Sets the owner of a top-level window; a child keeps its parent.
        previous = reinterpret_cast<LONG_PTR>(w->parent);
        if (!(w->style & WS_CHILD))
            w->parent = reinterpret_cast<HWND>(value);
        return previous;
    case GWL_STYLE:
        previous = static_cast<LONG>(w->style);
        w->style = static_cast<DWORD>(value);
        return previous;
    case GWL_EXSTYLE:
        previous = static_cast<LONG>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        return previous;
    case GWLP_USERDATA:
        previous = w->userData;
        w->userData = value;
        return previous;
    default:
        if (!tqplat::win::ValidIndex(*w, index, sizeof(LONG_PTR))) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        std::memcpy(&previous, w->extra.data() + index, sizeof previous);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return previous;
    }
}

LONG GetWindowLongW(HWND hwnd, int index)
{
    if (index >= 0) {
        auto w = WindowOf(hwnd);
        if (!w)
            return 0;
        EngineGuard g(EngineLock());
        if (!tqplat::win::ValidIndex(*w, index, sizeof(LONG))) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG value;
        std::memcpy(&value, w->extra.data() + index, sizeof value);
        return value;
    }
    return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value)
{
    if (index >= 0) {
        auto w = WindowOf(hwnd);
        if (!w)
            return 0;
        EngineGuard g(EngineLock());
        if (!tqplat::win::ValidIndex(*w, index, sizeof(LONG))) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG previous;
        std::memcpy(&previous, w->extra.data() + index, sizeof previous);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return previous;
    }
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_PAINT:
        if (auto w = WindowOf(hwnd)) {
            EngineGuard g(EngineLock());
            w->needsPaint = false;
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

namespace {

// Registered window messages and clipboard formats are atoms of the one table: a name (either
// case) gives the same number for both.
UINT RegisterAtomName(LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    EngineGuard g(EngineLock());
    const ATOM atom = tqplat::win::AddAtomLocked(name);
    if (!atom)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return atom;
}

}  // namespace

UINT RegisterWindowMessageW(LPCWSTR name)
{
    return RegisterAtomName(name);
}

UINT RegisterClipboardFormatW(LPCWSTR name)
{
    return RegisterAtomName(name);
}
