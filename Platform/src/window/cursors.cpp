// The system cursors and the calling thread's current cursor.
#include <map>
#include <mutex>

#include <windows.h>

#include "window.h"

namespace tqplat::win {

namespace {

class SystemCursor : public HandleObject {
public:
    explicit SystemCursor(WORD id) : HandleObject(HandleKind::Other), m_Id(id) {}
    WORD m_Id;
};

bool IsSystemCursorId(WORD id)
{
    switch (id) {
    case 32512:  // arrow
    case 32513:  // text beam
    case 32514:  // wait
    case 32515:  // cross
    case 32516:  // up arrow
    case 32642:
    case 32643:
    case 32644:
    case 32645:
    case 32646:  // the sizing cursors
    case 32648:  // no
    case 32649:  // hand
    case 32650:  // app starting
    case 32651:  // help
        return true;
    default:
        return false;
    }
}

// One handle per system cursor for the life of the process, as the platform shares them.
HCURSOR SystemCursorHandle(WORD id)
{
    static std::mutex* lock = new std::mutex;
    static auto* cursors = new std::map<WORD, HCURSOR>;
    std::lock_guard<std::mutex> g(*lock);
    auto it = cursors->find(id);
    if (it != cursors->end())
        return it->second;
    const uint32_t value = InsertHandle(std::make_shared<SystemCursor>(id));
    if (!value)
        return nullptr;
    HCURSOR h = ToHandle<HCURSOR>(value);
    cursors->emplace(id, h);
    return h;
}

}  // namespace

HCURSOR ArrowCursor()
{
    return SystemCursorHandle(32512);
}

}  // namespace tqplat::win

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    // Cursors of modules are resources, which this stand-in does not hold.
    const WORD id = IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)) : 0;
    if (instance || !tqplat::win::IsSystemCursorId(id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HCURSOR h = tqplat::win::SystemCursorHandle(id);
    if (!h)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    auto q = tqplat::win::CurrentQueue();
    if (!q)
        return nullptr;
    if (cursor && !tqplat::LookupHandle(tqplat::HandleValue(cursor))) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    tqplat::EngineGuard g(tqplat::EngineLock());
    HCURSOR previous = q->cursor;
    q->cursor = cursor;
    return previous;
}

HCURSOR GetCursor(void)
{
    auto q = tqplat::win::CurrentQueue();
    if (!q)
        return nullptr;
    tqplat::EngineGuard g(tqplat::EngineLock());
    return q->cursor;
}
