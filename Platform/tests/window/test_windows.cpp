// Window classes, windows, their data and their destruction.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "recorder.h"

namespace {

using tqtest::Recorder;

TEST(Atoms, RegisteredMessagesShareNumbersByNameIgnoringCase)
{
    // Registered message numbers lie in 0xC000 to 0xFFFF, apart from WM_USER and the system
    // messages, so both ends of the range are checked.
    const UINT a = RegisterWindowMessageW(u"TQ:test:Alpha");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageW(u"tq:TEST:alpha"), a);
    EXPECT_NE(RegisterWindowMessageW(u"TQ:test:Beta"), a);
    // Written by the other thread and read only after join(), so no lock is needed. Equality shows
    // that the name table is shared between threads.
    UINT fromOtherThread = 0;
    std::thread([&] { fromOtherThread = RegisterWindowMessageW(u"TQ:test:Alpha"); }).join();
    EXPECT_EQ(fromOtherThread, a);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

TEST(Classes, RegistrationRules)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TQTestClass";
    wc.cbWndExtra = 16;
    const ATOM atom = RegisterClassW(&wc);
    ASSERT_NE(atom, 0);
    // The name is already taken, so the second call answers 0. GetLastError has to follow
    // directly, before another call can replace the code.
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    WNDCLASSEXW info{};
    // The lookup ignores case and returns the class atom as its success value. The 16 extra bytes
    // read back show that the registered class filled the structure.
    EXPECT_EQ(GetClassInfoExW(nullptr, u"tqtestclass", &info), atom);
    EXPECT_EQ(info.cbWndExtra, 16);

    // By atom as well as by name.
    HWND w = CreateWindowExW(0, MAKEINTATOM(atom), u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    char16_t name[32];
    // The count leaves out the terminator: "TQTestClass" has 11 units, and the buffer of 32 has
    // room for the zero that the next line relies on.
    EXPECT_EQ(GetClassNameW(w, name, 32), 11);
    EXPECT_EQ(tq::wstring(name), u"TQTestClass");
    // A class stays registered while a window of it exists, so the window has to be destroyed
    // before the second attempt can succeed. After that, creating by the name fails.
    EXPECT_FALSE(UnregisterClassW(u"TQTestClass", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassW(u"TQTestClass", nullptr));
    EXPECT_EQ(CreateWindowExW(0, u"TQTestClass", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST(Windows, CreationSendsNcCreateAndCreateWithTheParameter)
{
    Recorder r;
    int param = 5;
    // The address of param is what travels to the creation message. Its value 5 plays no part, as
    // the check below compares pointers.
    HWND w = r.Create(nullptr, 0, &param);
    ASSERT_TRUE(w);
    // Fatal on purpose: the next two lines index the log and would read past its end if fewer
    // messages had arrived.
    ASSERT_EQ(r.log.size(), 2u);
    EXPECT_EQ(r.log[0].message, WM_NCCREATE);
    EXPECT_EQ(r.log[1].message, WM_CREATE);
    EXPECT_EQ(r.createParam, &param);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(GetWindowThreadProcessId(w, nullptr), GetCurrentThreadId());

    r.failCreate = true;
    EXPECT_EQ(r.Create(), nullptr) << "WM_CREATE answering -1 fails the creation";
}

TEST(Windows, ChildrenOwnersAndMessageOnlyWindows)
{
    Recorder r;
    HWND top = r.Create();
    HWND child = r.Create(top, WS_CHILD);
    HWND grandchild = r.Create(child, WS_CHILD);
    // With WS_CHILD the given window becomes the parent; with WS_POPUP or WS_OVERLAPPED it becomes
    // the owner. The checks below depend on this difference.
    HWND owned = r.Create(top, WS_POPUP);
    HWND messageOnly = r.Create(HWND_MESSAGE);
    ASSERT_TRUE(top && child && grandchild && owned && messageOnly);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetParent(owned), top) << "the owner of a popup";
    EXPECT_EQ(GetParent(messageOnly), nullptr);
    EXPECT_EQ(GetParent(top), nullptr);
    HWND ownedOverlapped = r.Create(top, WS_OVERLAPPED);
    EXPECT_EQ(GetParent(ownedOverlapped), nullptr) << "only a popup answers its owner";
    // The owner is recorded all the same: GWLP_HWNDPARENT gives it even where GetParent answers
    // null.
    EXPECT_EQ(GetWindowLongPtrW(ownedOverlapped, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(top));
    EXPECT_TRUE(IsChild(top, grandchild));
    EXPECT_TRUE(IsChild(child, grandchild));
    // IsChild follows parent links downwards over several levels. Ownership does not count, and
    // the reverse direction is false.
    EXPECT_FALSE(IsChild(top, owned));
    EXPECT_FALSE(IsChild(grandchild, top));
    EXPECT_EQ(CreateWindowExW(0, r.ClassName(), u"", WS_CHILD, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    // A message-only window still gets posted messages.
    EXPECT_TRUE(PostMessageW(messageOnly, WM_USER, 1, 2));
    MSG m;
    // Fatal because m is uninitialised unless a message was taken.
    ASSERT_TRUE(PeekMessageW(&m, messageOnly, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER);
}

TEST(Windows, DestructionOrderAndQueuedMessages)
{
    Recorder r;
    HWND top = r.Create();
    HWND child = r.Create(top, WS_CHILD);
    // Posted and left unread, so that the check near the end can show the destruction removing it
    // from the queue.
    PostMessageW(child, WM_USER, 0, 0);
    SetActiveWindow(top);
    // Drops what creation and activation logged, so that the log compared below starts with the
    // destruction.
    r.log.clear();
    // Only the thread that created a window may destroy it. The error code is kept per thread, so
    // it has to be read inside the lambda.
    std::thread([&] {
        EXPECT_FALSE(DestroyWindow(top));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }).join();
    EXPECT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> seen;
    for (const auto& e : r.log)
        seen.emplace_back(e.hwnd, e.message);
    // WM_DESTROY goes from parent to child, while the children are still there; WM_NCDESTROY comes
    // back from child to parent, so top is the last to finish.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "messages of a destroyed window are dropped";
    EXPECT_FALSE(PostMessageW(child, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Windows, LongsAndExtraBytes)
{
    Recorder r;
    HWND w = r.Create(nullptr, WS_OVERLAPPEDWINDOW);
    // The setter returns the previous value, so 0 here is the initial content and not a failure.
    EXPECT_EQ(SetWindowLongPtrW(w, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 1234);
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE), static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Recorder::Proc));
    const LONG_PTR big = static_cast<LONG_PTR>(0x1122334455667788LL);
    EXPECT_EQ(SetWindowLongPtrW(w, 8, big), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, 8), big);
    // The 32-bit read at the same offset takes the low half, as the bytes are stored in
    // little-endian order: 0x1122334455667788 gives 0x55667788.
    EXPECT_EQ(GetWindowLongW(w, 8), static_cast<LONG>(0x55667788));
    // 0 is both a legal value and the failure answer. Clearing the error first makes the code
    // below belong to this read.
    SetLastError(0);
    // Eight bytes starting at kExtra - 4 would end four bytes past the area; a four-byte LONG ends
    // exactly at its edge.
    EXPECT_EQ(GetWindowLongPtrW(w, Recorder::kExtra - 4), 0) << "past the extra bytes";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_EQ(SetWindowLongW(w, Recorder::kExtra - 4, 77), 0) << "a LONG still fits there";
    EXPECT_EQ(GetWindowLongW(w, Recorder::kExtra - 4), 77);
    // Another procedure takes the window's messages.
    EXPECT_EQ(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW)),
              reinterpret_cast<LONG_PTR>(&Recorder::Proc));
    r.log.clear();
    SendMessageW(w, WM_USER, 0, 0);
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(GetWindowLongPtrW(nullptr, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Windows, EnablingAnswersThePreviousStateAndSendsOnlyChanges)
{
    Recorder r;
    HWND w = r.Create();
    EXPECT_TRUE(IsWindowEnabled(w));
    // One call of EnableWindow: its argument, the expected answer (nonzero if the window was
    // disabled before) and the messages it should send, in order.
    struct Step {
        BOOL enable;
        BOOL wasDisabled;
        std::vector<UINT> messages;
    };
    // The order matters, as each step starts from the state the one before it left. Repeating a
    // state sends nothing, and WM_CANCELMODE comes only with disabling.
    const Step steps[] = {
        {FALSE, FALSE, {WM_CANCELMODE, WM_ENABLE}},
        {FALSE, TRUE, {}},
        {TRUE, TRUE, {WM_ENABLE}},
        {TRUE, FALSE, {}},
    };
    for (const Step& s : steps) {
        r.Clear();
        // A BOOL may be any nonzero value for true, so both sides are reduced to bool before they
        // are compared.
        EXPECT_EQ(EnableWindow(w, s.enable) != FALSE, s.wasDisabled != FALSE) << "enable=" << s.enable;
        EXPECT_EQ(IsWindowEnabled(w) != FALSE, s.enable != FALSE);
        EXPECT_EQ(r.MessagesOf(w), s.messages);
        const auto log = r.Log();
        // Steps without a change leave the log empty, where back() would be undefined. Otherwise
        // the last entry is WM_ENABLE, whose wParam is the new state.
        if (!log.empty()) {
            EXPECT_EQ(log.back().wParam, static_cast<WPARAM>(s.enable));
        }
    }
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE) & WS_DISABLED, 0);
    EnableWindow(w, FALSE);
    EXPECT_NE(GetWindowLongPtrW(w, GWL_STYLE) & WS_DISABLED, 0) << "the state is the style bit";

    DestroyWindow(w);
    EXPECT_FALSE(EnableWindow(w, FALSE));
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_FALSE(IsWindowEnabled(nullptr));
}

TEST(Windows, TheWindowsOfAnEndedThreadAreGone)
{
    Recorder r;
    HWND w = nullptr;
    // A window belongs to the thread that creates it. join() returns once that thread has ended,
    // so the handle is stale by the next line.
    std::thread([&] { w = r.Create(); }).join();
    EXPECT_FALSE(IsWindow(w));
}

TEST(Windows, SetParentMovesAChildAndRefusesCycles)
{
    Recorder r;
    const HWND first = r.Create();
    const HWND second = r.Create();
    const HWND child = CreateWindowExW(0, u"STATIC", nullptr, WS_CHILD, 0, 0, 0, 0, first, nullptr, nullptr, nullptr);
    ASSERT_TRUE(child);
    const HWND grandChild = CreateWindowExW(0, u"STATIC", nullptr, WS_CHILD, 0, 0, 0, 0, child, nullptr, nullptr, nullptr);
    ASSERT_TRUE(grandChild);

    // The answer is the previous parent. The grandchild's own link is untouched, so it moves to
    // the new tree along with the child.
    EXPECT_EQ(SetParent(child, second), first);
    EXPECT_EQ(GetParent(child), second);
    EXPECT_TRUE(IsChild(second, child));
    EXPECT_TRUE(IsChild(second, grandChild));
    EXPECT_FALSE(IsChild(first, child));
    // The new parent's destruction takes the child with it; the old one's leaves it.
    struct Refused {
        const char* name;
        HWND window;
        HWND parent;
        DWORD error;
    };
    // Each refused call must leave the tree as it was, so the loop checks after every case that
    // second is still the parent.
    for (const Refused& c : {Refused{"itself", child, child, ERROR_INVALID_PARAMETER},
                             Refused{"its own descendant", child, grandChild, ERROR_INVALID_PARAMETER},
                             Refused{"no window", nullptr, second, ERROR_INVALID_WINDOW_HANDLE},
                             Refused{"no parent window", child, reinterpret_cast<HWND>(uintptr_t{0x7FFC}),
                                     ERROR_INVALID_WINDOW_HANDLE}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetParent(c.window, c.parent), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(GetParent(child), second);
    }
    // first has to go while second still exists: the child's survival then shows that the old link
    // is gone. Destroying second takes both descendants.
    DestroyWindow(first);
    EXPECT_TRUE(IsWindow(child));
    DestroyWindow(second);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grandChild));
}

TEST(Cursors, SystemCursorsAndTheCurrentCursor)
{
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    HCURSOR starting = LoadCursorW(nullptr, IDC_APPSTARTING);
    ASSERT_TRUE(arrow && wait && starting);
    // Loading a system cursor again gives the same handle, which lets the checks below compare
    // handles directly.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
    EXPECT_NE(arrow, wait);
    EXPECT_NE(wait, starting);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(GetCursor(), wait);
    HCURSOR otherThreads = nullptr;
    std::thread([&] { otherThreads = GetCursor(); }).join();
    EXPECT_EQ(otherThreads, arrow) << "the cursor is the thread's";
    // Puts the arrow back, so that later code on this thread finds the cursor this test started
    // with.
    EXPECT_EQ(SetCursor(arrow), wait);
}

}  // namespace
