// Message queues: posting, sending between threads, retrieval in the platform's order, dispatch,
// the message wait, timers, the key state of each thread, and the input tests inject.
#include <algorithm>
#include <array>
#include <unordered_map>

#include <windows.h>
#include <tqsim/kernel.h>

#include "window.h"

namespace tqplat::win {

namespace {

// What GetKeyState reads, by virtual key: kKeyDown while down, kKeyToggled flipped by each press.
using KeyState = std::array<BYTE, 256>;
constexpr BYTE kKeyDown = 0x80;
constexpr BYTE kKeyToggled = 0x01;

// Guarded by the engine lock, since queues are reached from other threads too. byThread holds a
// queue from its thread's first use until OnThreadExit; it shares ownership with the thread's
// state.
struct Queues {
    std::unordered_map<DWORD, std::shared_ptr<Queue>> byThread;
    // Kept beside the queues rather than in them so that another thread can set a thread's keys;
    // an entry goes with its thread's queue.
    std::unordered_map<DWORD, KeyState> keys;
    POINT cursorPos{0, 0};  // where the last injected mouse input happened
};

Queues& Qs()
{
    static Queues* q = new Queues;
    return *q;
}

// Depth, not a flag: a procedure handling a sent message may itself wait and handle another.
thread_local int t_InSend = 0;

HWND ThreadOnlyFilter()
{
    return reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
}

// Engine lock held.
bool Matches(const MSG& m, HWND filter, UINT filterMin, UINT filterMax)
{
    // A range of 0 to 0 means no limit. A posted WM_QUIT passes any range, but still has to pass
    // the window filter below.
    if (!(filterMin == 0 && filterMax == 0) && m.message != WM_QUIT && (m.message < filterMin || m.message > filterMax))
        return false;
    if (!filter)
        return true;
    if (filter == ThreadOnlyFilter())
        return m.hwnd == nullptr;
    return m.hwnd == filter || IsChildLocked(filter, m.hwnd);
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Time and cursor position are those of this call: for posts and input when they are queued,
    // for the quit request, paint and timers when they are retrieved.
    MSG m{hwnd, message, wParam, lParam, GetTickCount(), Qs().cursorPos};
    return m;
}

// The keys that have a left and a right form.
struct SidedKey {
    UINT generic, left, right;
};
constexpr SidedKey kSidedKeys[] = {{VK_SHIFT, VK_LSHIFT, VK_RSHIFT}, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL}, {VK_MENU, VK_LMENU, VK_RMENU}};
constexpr UINT kRightShiftScanCode = 0x36;

// Engine lock held. A key of the thread goes down or up (vk 1..255). A generic key with sides
// moves the side its key message names in lParam, and is itself down while either side is.
void PressLocked(DWORD threadId, UINT vk, bool down, LPARAM lParam)
{
    KeyState& keys = Qs().keys[threadId];
    auto press = [&keys](UINT k, bool d) {
        BYTE& b = keys[k];
        // Repeats of a held key do not toggle it.
        if (d && !(b & kKeyDown))
            b ^= kKeyToggled;
        b = static_cast<BYTE>(d ? (b | kKeyDown) : (b & ~kKeyDown));
    };
    for (const SidedKey& s : kSidedKeys) {
        if (vk != s.generic && vk != s.left && vk != s.right)
            continue;
        UINT side = vk;
        if (vk == s.generic) {
            // Bits 16 to 23 hold the scan code, which tells the shifts apart; control and alt use
            // bit 24, the extended-key flag. An lParam of 0x00360001 therefore means right shift,
            // and 0 means the left side.
            const bool right = vk == VK_SHIFT ? ((static_cast<ULONG_PTR>(lParam) >> 16) & 0xFFu) == kRightShiftScanCode
                                              : (static_cast<ULONG_PTR>(lParam) & (1u << 24)) != 0;
            side = right ? s.right : s.left;
        }
        press(side, down);
        // Recomputed from both sides after the side has moved, so letting go of left shift while
        // right shift is held leaves VK_SHIFT down and its toggle unchanged.
        press(s.generic, ((keys[s.left] | keys[s.right]) & kKeyDown) != 0);
        return;
    }
    press(vk, down);
}

// Engine lock held: the key state follows the key input the thread takes.
void NoteTakenLocked(DWORD threadId, const MSG& m)
{
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    if ((down || m.message == WM_KEYUP || m.message == WM_SYSKEYUP) && m.wParam >= 1 && m.wParam <= 0xFF)
        PressLocked(threadId, static_cast<UINT>(m.wParam), down, m.lParam);
}

// Handles the messages other threads sent to the calling thread, in the order they came.
void ProcessSent(Queue& q)
{
    for (;;) {
        std::shared_ptr<SentMessage> s;
        {
            EngineGuard g(EngineLock());
            if (q.sent.empty())
                return;
            // Taken one at a time, and the procedure runs without the lock, because it may post,
            // send or retrieve messages itself.
            s = q.sent.front();
            q.sent.pop_front();
        }
        // The sender is answered whatever happens in the procedure.
        struct Answer {
            // Runs after result is stored, which the sender reads once done is set.
            SentMessage& s;
            ~Answer() { s.done->Set(); }
        } answer{*s};
        bool ours = false;
        // The window may have been destroyed since the send; then no procedure runs and result
        // keeps its initial value.
        if (auto w = std::dynamic_pointer_cast<Window>(LookupHandle(HandleValue(s->hwnd)))) {
            EngineGuard g(EngineLock());
            ours = w->threadId == q.threadId;
        }
        if (ours) {
            struct InSend {
                InSend() { ++t_InSend; }
                ~InSend() { --t_InSend; }
            } inSend;
            s->result = CallProc(s->hwnd, s->message, s->wParam, s->lParam);
        }
    }
}

// Engine lock held. The next message for the filter, in the platform's order: posted messages,
// input, the quit request, paint, due timers.
bool TakeNext(Queue& q, MSG* msg, HWND filter, UINT filterMin, UINT filterMax, UINT flags)
{
    const bool remove = (flags & PM_REMOVE) != 0;
    // The high word of the flags can limit the search to QS_ kinds; 0 allows all of them.
    const DWORD kinds = flags >> 16;
    auto wants = [&](DWORD bits) { return kinds == 0 || (kinds & bits) != 0; };
    auto fromList = [&](std::deque<MSG>& list) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (Matches(*it, filter, filterMin, filterMax)) {
                *msg = *it;
                if (remove)
                    list.erase(it);
                return true;
            }
        }
        return false;
    };
    if (wants(QS_POSTMESSAGE) && fromList(q.posted))
        return true;
    if (wants(QS_INPUT) && fromList(q.input)) {
        // The key state moves when a message is removed, not when it is queued, so GetKeyState
        // matches the input the thread has got to. Peeking without removal changes nothing.
        if (remove)
            NoteTakenLocked(q.threadId, *msg);
        return true;
    }
    // The quit request waits until the lists above give no match, and ignores the window and range
    // filters.
    if (wants(QS_POSTMESSAGE) && q.quit) {
        *msg = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
        if (remove)
            q.quit = false;
        return true;
    }
    // Paint and timer messages are not kept in a list; they are built here from the state of
    // windows and timers.
    const bool inRange = [&](UINT m) { return (filterMin == 0 && filterMax == 0) || (m >= filterMin && m <= filterMax); }(WM_PAINT);
    if (wants(QS_PAINT) && inRange && filter != ThreadOnlyFilter()) {
        for (HWND hwnd : q.windows) {
            auto w = std::dynamic_pointer_cast<Window>(LookupHandle(HandleValue(hwnd)));
            if (w && w->needsPaint && (!filter || hwnd == filter || IsChildLocked(filter, hwnd))) {
                *msg = MakeMsg(hwnd, WM_PAINT, 0, 0);
                // Nothing is drawn: taking the request validates the window.
                if (remove)
                    w->needsPaint = false;
                return true;
            }
        }
    }
    if (wants(QS_TIMER)) {
        const uint64_t now = ClockNs();
        // A timer is only marked due, so several missed periods give one WM_TIMER.
        q.UpdateTimers(now);
        for (Timer& t : q.timers) {
            if (!t.due)
                continue;
            MSG m = MakeMsg(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
            if (!Matches(m, filter, filterMin, filterMax))
                continue;
            *msg = m;
            if (remove) {
                t.due = false;
                // The next period counts from retrieval, not from the old due time: a 100 ms timer
                // taken 30 ms late is due again 130 ms after it was first due.
                t.dueNs = now + static_cast<uint64_t>(t.elapse) * 1000000u;
            }
            return true;
        }
    }
    return false;
}

bool ValidFilter(HWND filter)
{
    return !filter || filter == ThreadOnlyFilter() || IsWindow(filter);
}

// The character a key gives, for the keys that give one.
WCHAR KeyChar(WPARAM vk)
{
    // Virtual key codes of letters and digits equal the ASCII capitals and digits. The letter
    // comes out small whatever shift or caps lock say.
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<WCHAR>(vk - 'A' + 'a');
    if ((vk >= '0' && vk <= '9') || vk == VK_SPACE)
        return static_cast<WCHAR>(vk);
    switch (vk) {
    case VK_RETURN:
        return u'\r';
    case VK_BACK:
        return 8;
    case VK_TAB:
        return u'\t';
    case VK_ESCAPE:
        return 27;
    default:
        return 0;
    }
}

BOOL Inject(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return FALSE;
    EngineGuard g(EngineLock());
    // Input goes to the thread that owns the window, whichever thread injects it. QueueOf makes no
    // queue, so a thread without one gives FALSE.
    Queue* q = QueueOf(w->threadId);
    if (!q)
        return FALSE;
    // Set before the message is made, so its pt is already the new position. Coordinates are
    // signed 16-bit halves: 0xFFFF means -1, not 65535.
    if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK))
        Qs().cursorPos = POINT{static_cast<LONG>(static_cast<int16_t>(LOWORD(lParam))),
                               static_cast<LONG>(static_cast<int16_t>(HIWORD(lParam)))};
    // Only key and mouse messages are input; anything else, such as WM_SYSCOMMAND, is queued as
    // posted.
    if (InputBits(message) == QS_POSTMESSAGE)
        return PostLocked(q, hwnd, message, wParam, lParam);
    return InputLocked(q, hwnd, message, wParam, lParam);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Queues

std::shared_ptr<Queue> CurrentQueue()
{
    // Where ThreadAlive says no, no queue is made, so callers must allow for null.
    if (!ThreadAlive())
        return nullptr;
    ThreadState& ts = CurrentThread();
    if (!ts.queue) {
        // Made on the thread's first need of it; until then QueueOf finds nothing for this thread.
        auto q = std::make_shared<Queue>(GetCurrentThreadId());
        q->cursor = ArrowCursor();
        EngineGuard g(EngineLock());
        Qs().byThread[q->threadId] = q;
        ts.queue = q;
    }
    return std::static_pointer_cast<Queue>(ts.queue);
}

// Engine lock held, and the pointer is good only while it stays held: OnThreadExit drops the map's
// reference under the same lock.
Queue* QueueOf(DWORD threadId)
{
    auto it = Qs().byThread.find(threadId);
    return it == Qs().byThread.end() ? nullptr : it->second.get();
}

DWORD InputBits(UINT message)
{
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST)
        return QS_KEY;
    if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE)
        return QS_MOUSEMOVE;
    if ((message > WM_MOUSEMOVE && message <= WM_MOUSELAST) || (message > WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK))
        return QS_MOUSEBUTTON;
    return QS_POSTMESSAGE;
}

bool PostLocked(Queue* q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Posted and input messages share one limit; sent messages, the quit request, paint and timers
    // do not count toward it.
    if (q->posted.size() + q->input.size() >= kQueueLimit)
        return false;
    q->posted.push_back(MakeMsg(hwnd, message, wParam, lParam));
    q->Arrived(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
    return true;
}

bool InputLocked(Queue* q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (q->posted.size() + q->input.size() >= kQueueLimit)
        return false;
    q->input.push_back(MakeMsg(hwnd, message, wParam, lParam));
    q->Arrived(InputBits(message));
    return true;
}

// Engine lock held. changeBits collects what is new since the thread last looked; the notify lets
// a wait in progress test its mask again.
void Queue::Arrived(DWORD bits)
{
    changeBits |= bits;
    if (m_Waiter)
        m_Waiter->Notify();
}

void Queue::UpdateTimers(uint64_t nowNs)
{
    for (Timer& t : timers) {
        if (!t.due && t.dueNs <= nowNs) {
            t.due = true;
            changeBits |= QS_TIMER;
        }
    }
}

// What is waiting now, seen or not, in contrast to changeBits. Refreshes the timers first, which
// may add to changeBits.
DWORD Queue::WakeBits(uint64_t nowNs)
{
    UpdateTimers(nowNs);
    DWORD bits = 0;
    if (!sent.empty())
        bits |= QS_SENDMESSAGE;
    if (!posted.empty() || quit)
        bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    for (const MSG& m : input)
        bits |= InputBits(m.message);
    for (const Timer& t : timers)
        if (t.due)
            bits |= QS_TIMER;
    for (HWND hwnd : windows) {
        auto w = std::dynamic_pointer_cast<Window>(LookupHandle(HandleValue(hwnd)));
        if (w && w->needsPaint)
            bits |= QS_PAINT;
    }
    return bits;
}

bool Queue::HasWakeInput(DWORD mask, DWORD flags, uint64_t nowNs)
{
    UpdateTimers(nowNs);
    // Messages sent from other threads are handled whenever they wait, seen or not.
    if ((mask & QS_SENDMESSAGE) && !sent.empty())
        return true;
    // With this flag a message already peeked at and left in the queue ends the wait; without it
    // only changeBits counts, so such a message does not.
    if (flags & MWMO_INPUTAVAILABLE)
        return (WakeBits(nowNs) & mask) != 0;
    return (changeBits & mask) != 0;
}

// The time of the next timer to expire. Timers already due are left out, since their time has
// passed and UpdateTimers has already reported them.
uint64_t Queue::NextTimerNs() const
{
    uint64_t next = kForever;
    for (const Timer& t : timers)
        if (!t.due)
            next = std::min(next, t.dueNs);
    return next;
}

void Queue::OnThreadExit()
{
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        EngineGuard g(EngineLock());
        auto it = Qs().byThread.find(threadId);
        // Thread ids can be used again, so the entry and keys go only if they belong to this very
        // queue.
        if (it != Qs().byThread.end() && it->second.get() == this) {
            Qs().byThread.erase(it);
            Qs().keys.erase(threadId);
        }
        DestroyThreadWindowsLocked(*this);
        // Moved out under the lock so that the senders can be answered after it is released. With
        // the map entry gone, no further send reaches this queue.
        pending.swap(sent);
        posted.clear();
        input.clear();
        timers.clear();
    }
    // Senders still waiting for this thread get 0.
    for (auto& s : pending)
        s->done->Set();
}

}  // namespace tqplat::win

using tqplat::EngineGuard;
using tqplat::EngineLock;
using tqplat::win::Queue;
using tqplat::win::Window;
using tqplat::win::WindowOf;

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd)
        return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
    auto w = WindowOf(hwnd);
    if (!w)
        return FALSE;
    EngineGuard g(EngineLock());
    Queue* q = tqplat::win::QueueOf(w->threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!tqplat::win::PostLocked(q, hwnd, message, wParam, lParam)) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (threadId == GetCurrentThreadId())
        tqplat::win::CurrentQueue();
    EngineGuard g(EngineLock());
    Queue* q = tqplat::win::QueueOf(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    if (!tqplat::win::PostLocked(q, nullptr, message, wParam, lParam)) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    auto q = tqplat::win::CurrentQueue();
    if (!q)
        return;
    EngineGuard g(EngineLock());
    // A flag, not a queued message: it cannot fail for a full queue, and a second call before
    // retrieval only replaces the exit code.
    q->quit = true;
    q->quitCode = exitCode;
    q->Arrived(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return 0;
    DWORD target;
    {
        EngineGuard g(EngineLock());
        target = w->threadId;
    }
    // Within one thread the procedure is called directly, ahead of anything queued.
    if (target == GetCurrentThreadId())
        return tqplat::win::CallProc(hwnd, message, wParam, lParam);
    auto me = tqplat::win::CurrentQueue();
    if (!me)
        return 0;
    auto s = std::make_shared<tqplat::win::SentMessage>();
    s->hwnd = hwnd;
    s->message = message;
    s->wParam = wParam;
    s->lParam = lParam;
    {
        EngineGuard g(EngineLock());
        Queue* q = tqplat::win::QueueOf(target);
        if (!q)
            return 0;
        q->sent.push_back(s);
        q->Arrived(QS_SENDMESSAGE);
    }
    // Wait for the answer; messages sent to this thread meanwhile are handled, so that two
    // threads sending to each other do not block for ever.
    tqplat::WaitRequest desc;
    // The only object, so its completion is WAIT_OBJECT_0; any other result is taken as sent
    // messages coming in, and the loop goes on waiting after handling them.
    desc.objects.push_back(s->done);
    desc.queue = me.get();
    desc.wakeMask = QS_SENDMESSAGE;
    desc.wakeFlags = MWMO_INPUTAVAILABLE;
    while (tqplat::EngineWait(desc) != WAIT_OBJECT_0)
        tqplat::win::ProcessSent(*me);
    EngineGuard g(EngineLock());
    return s->result;
}

BOOL InSendMessage(void)
{
    return tqplat::win::t_InSend > 0;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    auto q = tqplat::win::CurrentQueue();
    if (!q || !msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!tqplat::win::ValidFilter(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const DWORD kinds = removeFlags >> 16;
    // Runs before the lock is taken, since it calls window procedures. What they post can be found
    // by this same call.
    if (kinds == 0 || (kinds & QS_SENDMESSAGE))
        tqplat::win::ProcessSent(*q);
    EngineGuard g(EngineLock());
    // All that is queued now counts as seen, also what the filter skips: a later wait without
    // MWMO_INPUTAVAILABLE needs something new.
    q->changeBits = 0;
    return tqplat::win::TakeNext(*q, msg, hwnd, filterMin, filterMax, removeFlags) ? TRUE : FALSE;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    auto q = tqplat::win::CurrentQueue();
    if (!q || !msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!tqplat::win::ValidFilter(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    tqplat::WaitRequest desc;
    desc.queue = q.get();
    desc.wakeMask = QS_ALLINPUT;
    for (;;) {
        if (PeekMessageW(msg, hwnd, filterMin, filterMax, PM_REMOVE))
            return msg->message == WM_QUIT ? 0 : 1;
        // No MWMO_INPUTAVAILABLE: messages the filter rejects would otherwise end each wait at
        // once and the loop would spin. Nothing is missed, as arrivals after the peek cleared
        // changeBits set it again.
        tqplat::EngineWait(desc);
    }
}

SHORT GetKeyState(int virtualKey)
{
    if (virtualKey < 1 || virtualKey > 0xFF)
        return 0;
    EngineGuard g(EngineLock());
    const auto& keys = tqplat::win::Qs().keys;
    auto it = keys.find(GetCurrentThreadId());
    if (it == keys.end())
        return 0;
    const BYTE b = it->second[static_cast<size_t>(virtualKey)];
    // A key that is down gives a negative value; 0xFF81 is down and toggled, 1 is up and toggled.
    return static_cast<SHORT>(((b & tqplat::win::kKeyDown) ? 0xFF80u : 0u) | (b & tqplat::win::kKeyToggled));
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg)
        return FALSE;
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        const WCHAR c = tqplat::win::KeyChar(msg->wParam);
        // Posted, so the character is retrieved later, but ahead of input still waiting, because
        // TakeNext looks at posted messages first.
        if (c)
            PostMessageW(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, c, msg->lParam);
        return TRUE;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg || !msg->hwnd) {
        if (msg && msg->message == WM_TIMER && msg->lParam) {
            // A thread timer's procedure, when the timer is this thread's.
            auto q = tqplat::win::CurrentQueue();
            TIMERPROC proc = nullptr;
            if (q) {
                EngineGuard g(EngineLock());
                for (const auto& t : q->timers)
                    if (!t.hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam)
                        proc = t.proc;
            }
            // Called after the lock is released, so the procedure may set or kill timers. A timer
            // killed after its message was retrieved is no longer listed and its procedure is not
            // called.
            if (proc)
                proc(nullptr, WM_TIMER, msg->wParam, GetTickCount());
        }
        return 0;
    }
    auto w = WindowOf(msg->hwnd);
    if (!w)
        return 0;
    TIMERPROC timerProc = nullptr;
    {
        EngineGuard g(EngineLock());
        if (w->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        // Only a procedure that SetTimer was given is called, never one a posted message names.
        if (msg->message == WM_TIMER && msg->lParam) {
            if (Queue* q = tqplat::win::QueueOf(w->threadId))
                for (const auto& t : q->timers)
                    if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam)
                        timerProc = t.proc;
        }
    }
    // Replaces the window procedure for this tick. Without a matching timer the message goes on to
    // the window procedure as usual.
    if (timerProc) {
        timerProc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    return tqplat::win::CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetQueueStatus(UINT flags)
{
    auto q = tqplat::win::CurrentQueue();
    if (!q)
        return 0;
    EngineGuard g(EngineLock());
    // Must come before changeBits is read, because it may mark timers as due and set QS_TIMER
    // there.
    const DWORD now = q->WakeBits(tqplat::ClockNs());
    const DWORD changed = q->changeBits;
    // Only the kinds asked about count as seen. Low word of the result: new since the last look;
    // high word: waiting now.
    q->changeBits &= ~flags;
    return MAKELONG(changed & flags, now & flags);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask, DWORD flags)
{
    auto q = tqplat::win::CurrentQueue();
    tqplat::WaitRequest desc;
    if (!q || !tqplat::ResolveWaitHandles(count, handles, (flags & MWMO_WAITALL) != 0, MAXIMUM_WAIT_OBJECTS - 1, &desc.objects))
        return WAIT_FAILED;
    desc.waitAll = (flags & MWMO_WAITALL) != 0;
    desc.deadlineNs = tqplat::DeadlineAfter(milliseconds);
    desc.queue = q.get();
    desc.wakeMask = wakeMask;
    desc.wakeFlags = flags;
    return tqplat::EngineWait(desc);
}

// Never passes MWMO_INPUTAVAILABLE, so queued messages the thread has already seen do not end the
// wait.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask)
{
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    auto q = tqplat::win::CurrentQueue();
    if (!q)
        return 0;
    if (hwnd) {
        auto w = WindowOf(hwnd);
        if (!w)
            return 0;
        EngineGuard g(EngineLock());
        if (w->threadId != q->threadId) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    EngineGuard g(EngineLock());
    const uint64_t due = tqplat::ClockNs() + static_cast<uint64_t>(elapse) * 1000000u;
    auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const auto& t) { return t.hwnd == hwnd && t.id == id; });
    if (!hwnd && it == q->timers.end()) {
        // A thread timer gets a new number unless it names one of the thread's timers.
        do
            id = q->nextTimerId++;
        while (std::any_of(q->timers.begin(), q->timers.end(), [&](const auto& t) { return !t.hwnd && t.id == id; }) || id == 0);
    }
    if (it != q->timers.end()) {
        // Setting an existing timer restarts its period and drops a tick that was due but not
        // taken.
        it->elapse = elapse;
        it->proc = proc;
        it->dueNs = due;
        it->due = false;
    } else {
        q->timers.push_back(tqplat::win::Timer{hwnd, id, elapse, proc, due, false});
    }
    // A wait in progress on this thread recomputes when it must wake.
    if (q->m_Waiter)
        q->m_Waiter->Notify();
    // 0 is the failure result, so a window timer set with id 0 reports 1.
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto q = tqplat::win::CurrentQueue();
    if (!q)
        return FALSE;
    EngineGuard g(EngineLock());
    auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const auto& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q->timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A tick due but not yet taken goes with the entry, since WM_TIMER is made from the list on
    // retrieval.
    q->timers.erase(it);
    return TRUE;
}

namespace tqsim {

BOOL InjectKeyPress(HWND hwnd, UINT virtualKey)
{
    const LPARAM down = 1;
    // Repeat count 1 in the low word; bits 30 and 31 say that the key was down and is being
    // released.
    const LPARAM up = static_cast<LPARAM>(0xC0000001u);
    return tqplat::win::Inject(hwnd, WM_KEYDOWN, virtualKey, down) && tqplat::win::Inject(hwnd, WM_KEYUP, virtualKey, up);
}

BOOL InjectMouseClick(HWND hwnd, int x, int y, bool rightButton)
{
    const LPARAM pos = MAKELONG(x, y);
    return tqplat::win::Inject(hwnd, rightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, rightButton ? MK_RBUTTON : MK_LBUTTON, pos) &&
           tqplat::win::Inject(hwnd, rightButton ? WM_RBUTTONUP : WM_LBUTTONUP, 0, pos);
}

BOOL InjectMouseMove(HWND hwnd, int x, int y)
{
    return tqplat::win::Inject(hwnd, WM_MOUSEMOVE, 0, MAKELONG(x, y));
}

BOOL InjectClose(HWND hwnd)
{
    return tqplat::win::Inject(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

BOOL InjectInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return tqplat::win::Inject(hwnd, message, wParam, lParam);
}

// Changes the state at once, without a message, so it is not ordered with input still queued. The
// thread must have a queue, since the entry is removed with it.
BOOL SetThreadKeyState(DWORD threadId, UINT virtualKey, bool down)
{
    if (virtualKey < 1 || virtualKey > 0xFF)
        return FALSE;
    if (threadId == GetCurrentThreadId())
        tqplat::win::CurrentQueue();
    EngineGuard g(EngineLock());
    if (!tqplat::win::QueueOf(threadId))
        return FALSE;
    bool sided = false;
    for (const auto& s : tqplat::win::kSidedKeys) {
        // Letting go of a generic key lets go of both its sides, as a test means by it.
        if (virtualKey == s.generic && !down) {
            // Each call recomputes the generic key, so after both it is up.
            tqplat::win::PressLocked(threadId, s.left, false, 0);
            tqplat::win::PressLocked(threadId, s.right, false, 0);
            sided = true;
        }
    }
    // With an lParam of 0, pressing a generic key presses its left side.
    if (!sided)
        tqplat::win::PressLocked(threadId, virtualKey, down, 0);
    return TRUE;
}

void ReleaseAllKeys(DWORD threadId)
{
    EngineGuard g(EngineLock());
    auto& keys = tqplat::win::Qs().keys;
    auto it = keys.find(threadId);
    if (it == keys.end())
        return;
    // Toggles such as caps lock stay; only the down bits go.
    for (BYTE& b : it->second)
        b = static_cast<BYTE>(b & ~tqplat::win::kKeyDown);
}

BOOL InvalidateWindow(HWND hwnd)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return FALSE;
    EngineGuard g(EngineLock());
    // Only a mark: several calls before the next retrieval give one WM_PAINT.
    w->needsPaint = true;
    if (Queue* q = tqplat::win::QueueOf(w->threadId))
        q->Arrived(QS_PAINT);
    return TRUE;
}

}  // namespace tqsim
