// The window-object classes: one generated window class per C++ class, the message map, and the
// final message after the window is gone.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <atlwin.h>

namespace {

class Probe : public ATL::CWindowImpl<Probe> {
public:
    // WM_USER + 4 has no entry on purpose: the tests send it to see an unmapped message reach
    // default processing.
    BEGIN_MSG_MAP(Probe)
        MESSAGE_HANDLER(WM_USER + 1, OnHandled)
        MESSAGE_RANGE_HANDLER(WM_USER + 2, WM_USER + 3, OnDeclined)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_USER + 5, OnDestroyYourself)
    END_MSG_MAP()

    LRESULT OnDestroyYourself(UINT, WPARAM, LPARAM, BOOL&)
    {
        // Destruction is synchronous, so OnDestroy runs nested inside this call, before the next
        // statement.
        DestroyWindow();
        // Still here: the final message waits until this handler has returned.
        if (finalSeenInHandler)
            *finalSeenInHandler = finalWindow != nullptr;
        return 7;
    }
    // Points at a variable of the test, because the object may be deleted before the result is
    // read. Null skips the check.
    bool* finalSeenInHandler = nullptr;

    LRESULT OnHandled(UINT, WPARAM wParam, LPARAM, BOOL&) { return static_cast<LRESULT>(wParam) * 2; }
    // Declines, so default processing answers (0).
    LRESULT OnDeclined(UINT message, WPARAM, LPARAM, BOOL& handled)
    {
        seen.push_back(message);
        // FALSE tells the map that the message was not handled, so the 99 below is discarded.
        handled = FALSE;
        return 99;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        // Copied while the handle is still attached; by the final message m_hWnd is null.
        windowAtDestroy = m_hWnd;
        handled = FALSE;
        return 0;
    }
    void OnFinalMessage(HWND hwnd) override
    {
        // The handle has to come from the parameter, since m_hWnd is already cleared. Members are
        // written before the delete, as nothing may touch the object after it.
        finalWindow = hwnd;
        windowAtFinal = m_hWnd;
        if (deleteAtFinal)
            delete this;
    }

    std::vector<UINT> seen;
    HWND windowAtDestroy = nullptr;
    // Starts as a non-null marker, so a null found later proves that OnFinalMessage stored it.
    HWND windowAtFinal = reinterpret_cast<HWND>(uintptr_t{1});
    HWND finalWindow = nullptr;
    bool deleteAtFinal = false;
    // The flag lives outside the object so that it can still be read after the destructor has run.
    bool* deleted = nullptr;
    ~Probe() override
    {
        if (deleted)
            *deleted = true;
    }
};

// An empty map is enough here: the class exists to get a window class different from Probe's.
class Other : public ATL::CWindowImpl<Other> {
public:
    BEGIN_MSG_MAP(Other)
    END_MSG_MAP()
};

std::u16string ClassOf(HWND hwnd)
{
    // Zeroed first, so a failed lookup yields an empty string.
    char16_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

TEST(WindowObjects, EachClassRegistersOneGeneratedWindowClassWithTheDefaultStyles)
{
    Probe a, b;
    Other c;
    // WS_POPUP is given because the window has no parent; a child window could not be created
    // without one.
    const HWND wa = a.Create(nullptr, nullptr, nullptr, WS_POPUP);
    const HWND wb = b.Create(nullptr, nullptr, nullptr, WS_POPUP);
    const HWND wc = c.Create(nullptr, nullptr, nullptr, WS_POPUP);
    ASSERT_TRUE(wa && wb && wc);
    EXPECT_EQ(a.m_hWnd, wa);
    // a and b are two objects of one C++ class and share a name; c is of another class and must
    // not.
    EXPECT_EQ(ClassOf(wa), ClassOf(wb));
    EXPECT_NE(ClassOf(wa), ClassOf(wc));
    EXPECT_EQ(ClassOf(wa).substr(0, 4), u"ATL:");

    WNDCLASSEXW info{};
    ASSERT_TRUE(GetClassInfoExW(nullptr, ClassOf(wa).c_str(), &info));
    EXPECT_EQ(info.style, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
    EXPECT_EQ(info.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    // Windows takes a system colour index plus one in place of a real brush handle.
    EXPECT_EQ(info.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(wa, GWL_STYLE)), WS_POPUP);
    // The window's user data stays free for its owner.
    EXPECT_EQ(GetWindowLongPtrW(wa, GWLP_USERDATA), 0);
    // The windows go before a, b and c leave scope, so no window is left pointing at a dead
    // object.
    for (ATL::CWindowImplRoot* w : {static_cast<ATL::CWindowImplRoot*>(&a), static_cast<ATL::CWindowImplRoot*>(&b),
                                    static_cast<ATL::CWindowImplRoot*>(&c)})
        w->DestroyWindow();
}

TEST(WindowObjects, TheMessageMapAnswersWhatItHandlesAndPassesTheRestOn)
{
    Probe p;
    ASSERT_TRUE(p.Create(nullptr, nullptr, nullptr, WS_POPUP));
    struct Case {
        UINT message;
        LRESULT answer;
    };
    // Each message is sent with wParam 21. OnHandled doubles it to 42; the next two are declined,
    // so their 99 turns into 0; the last has no entry and also gets 0.
    for (const Case& c : {Case{WM_USER + 1, 42}, Case{WM_USER + 2, 0}, Case{WM_USER + 3, 0}, Case{WM_USER + 4, 0}}) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(p.SendMessage(c.message, 21), c.answer);
    }
    // Declining still means the handler ran, once per message and in sending order.
    EXPECT_EQ(p.seen, (std::vector<UINT>{WM_USER + 2, WM_USER + 3}));
    p.DestroyWindow();
}

TEST(WindowObjects, TheFinalMessageComesAfterTheWindowIsGoneAndMayDeleteTheObject)
{
    bool deleted = false;
    auto* p = new Probe;
    p->deleted = &deleted;
    const HWND hwnd = p->Create(nullptr, nullptr, nullptr, WS_POPUP);
    ASSERT_TRUE(hwnd);
    // Its own view of the end, kept before the object goes.
    HWND atDestroy = nullptr;
    {
        // This one is on the stack, so deleteAtFinal must stay false for it.
        Probe watcher;
        ASSERT_TRUE(watcher.Create(nullptr, nullptr, nullptr, WS_POPUP));
        const HWND watched = watcher.m_hWnd;
        watcher.DestroyWindow();
        EXPECT_EQ(watcher.windowAtDestroy, watched);
        EXPECT_EQ(watcher.finalWindow, watched);
        EXPECT_EQ(watcher.windowAtFinal, nullptr);
        EXPECT_EQ(watcher.m_hWnd, nullptr);
        atDestroy = watcher.windowAtDestroy;
    }
    EXPECT_TRUE(atDestroy);
    p->deleteAtFinal = true;
    // Called through the saved handle: p dangles once this returns, and the checks after it use
    // locals.
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(IsWindow(hwnd));

    // Destroyed from one of its own handlers: deleted only once the handler is done.
    deleted = false;
    p = new Probe;
    p->deleted = &deleted;
    p->deleteAtFinal = true;
    const HWND own = p->Create(nullptr, nullptr, nullptr, WS_POPUP);
    ASSERT_TRUE(own);
    // Starts true, so the false expected below can come only from the handler having run and found
    // no final message yet.
    bool finalSeen = true;
    p->finalSeenInHandler = &finalSeen;
    // The handler destroys the window, notes that finalWindow is still null and returns 7. The
    // final message then deletes the object, yet the 7 still reaches the sender.
    EXPECT_EQ(SendMessageW(own, WM_USER + 5, 0, 0), 7);
    EXPECT_FALSE(finalSeen);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(IsWindow(own));
}

}  // namespace
