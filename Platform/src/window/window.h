// Windows and per-thread message queues. All their state is guarded by the wait engine's lock, so
// that a wait sees queue input and object signals under one lock; window procedures always run
// without it.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include <windows.h>
#include <tq/wstring.h>

#include "../kernel/engine.h"
#include "../kernel/syncobjects.h"

namespace tqplat::win {

struct WindowClass {
    tq::wstring name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    LPCWSTR menuName = nullptr;
    bool system = false;
    int windows = 0;
};

class Window : public HandleObject {
public:
    Window() : HandleObject(HandleKind::Window) {}

    // Engine lock.
    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;  // the parent of a child window, the owner of any other
    bool messageOnly = false;
    DWORD threadId = 0;
    std::vector<BYTE> extra;
    tq::wstring name;
    std::vector<HWND> children;
    bool destroying = false;
    bool needsPaint = false;
};

// A message sent from another thread, answered through its event.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    std::shared_ptr<EventObject> done = std::make_shared<EventObject>(true, false);
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    uint64_t dueNs;
    bool due;  // fell due and not yet retrieved
};

class Queue : public QueueWaitSource, public ThreadExitHook {
public:
    explicit Queue(DWORD tid) : threadId(tid) {}

    bool HasWakeInput(DWORD mask, DWORD flags, uint64_t nowNs) override;
    uint64_t NextTimerNs() const override;
    void OnThreadExit() override;

    // Engine lock held. What is queued now, as QS_* bits.
    DWORD WakeBits(uint64_t nowNs);
    // Marks timers that fell due.
    void UpdateTimers(uint64_t nowNs);
    // Notes new input and wakes the owner's wait.
    void Arrived(DWORD bits);

    const DWORD threadId;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<MSG> posted;
    std::deque<MSG> input;
    bool quit = false;
    int quitCode = 0;
    DWORD changeBits = 0;  // what arrived since the thread last looked
    std::vector<Timer> timers;
    std::vector<HWND> windows;
    HWND active = nullptr;
    HCURSOR cursor = nullptr;
    UINT_PTR nextTimerId = 1;
};

// The calling thread's queue, made on first use; null while the thread ends.
std::shared_ptr<Queue> CurrentQueue();
// Engine lock held: the queue of a thread, or null.
Queue* QueueOf(DWORD threadId);

// The window behind a handle, or null (sets ERROR_INVALID_WINDOW_HANDLE).
std::shared_ptr<Window> WindowOf(HWND hwnd);
// Engine lock held: whether hwnd is a child (at any depth) of parent.
bool IsChildLocked(HWND parent, HWND hwnd);
// Calls the window's procedure on the calling thread, without the engine lock.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Engine lock held: the thread has ended; its windows go without their procedures being called.
void DestroyThreadWindowsLocked(Queue& q);

// The queue bit of an input message.
DWORD InputBits(UINT message);
constexpr size_t kQueueLimit = 10000;

// Engine lock held: appends a posted message to a queue (false when the queue is full).
bool PostLocked(Queue* q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Engine lock held: appends input to a queue.
bool InputLocked(Queue* q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The system's arrow cursor.
HCURSOR ArrowCursor();

}  // namespace tqplat::win
