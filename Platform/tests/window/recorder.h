// A window class for tests: its procedure records every message and can be given a hook.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include <windows.h>

namespace tqtest {

struct Entry {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class Recorder {
public:
    // Extra bytes the system reserves in each window of this class.
    static constexpr int kExtra = 20;

    Recorder()
    {
        // Proc is static and finds its recorder through this pointer, so it must be set before a
        // window is created; the newest recorder gets the messages.
        Current() = this;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Proc;
        wc.cbWndExtra = kExtra;
        wc.lpszClassName = ClassName();
        RegisterClassExW(&wc);  // once per process; later recorders reuse it
    }
    // From here on Proc falls through to DefWindowProcW, so a window may outlive its recorder.
    ~Recorder() { Current() = nullptr; }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    static LPCWSTR ClassName() { return u"TQTestRecorder"; }

    HWND Create(HWND parent = nullptr, DWORD style = 0, void* param = nullptr)
    {
        return CreateWindowExW(0, ClassName(), u"", style, 0, 0, 100, 100, parent, nullptr, nullptr, param);
    }

    // The messages seen so far (a copy, taken under the lock).
    std::vector<Entry> Log()
    {
        std::lock_guard<std::mutex> g(lock);
        return log;
    }
    // The message numbers seen for one window.
    std::vector<UINT> MessagesOf(HWND hwnd)
    {
        std::vector<UINT> out;
        // Log() hands back a copy, so the lock is already free while the entries are filtered.
        for (const Entry& e : Log())
            if (e.hwnd == hwnd)
                out.push_back(e.message);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(lock);
        log.clear();
    }

    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        Recorder* r = Current();
        if (!r)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        {
            // The lock covers just the append. The hook below may send messages that re-enter Proc
            // on this same thread, and a std::mutex held across it would deadlock.
            std::lock_guard<std::mutex> g(r->lock);
            r->log.push_back(Entry{hwnd, message, wParam, lParam});
        }
        if (message == WM_NCCREATE || message == WM_CREATE) {
            const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            r->createParam = cs->lpCreateParams;
            // Returning -1 from WM_CREATE makes CreateWindowExW destroy the window and return
            // null. The message is logged by then, but the hook does not see it.
            if (message == WM_CREATE && r->failCreate)
                return -1;
        }
        if (r->onMessage) {
            // A hook that leaves this false has its result dropped, and default processing
            // answers.
            bool handled = false;
            const LRESULT result = r->onMessage(hwnd, message, wParam, lParam, &handled);
            if (handled)
                return result;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    std::mutex lock;
    std::vector<Entry> log;
    // Called on the thread that runs the window procedure, without the lock held.
    std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool* handled)> onMessage;
    void* createParam = nullptr;
    bool failCreate = false;

private:
    static Recorder*& Current()
    {
        static Recorder* current = nullptr;
        return current;
    }
};

}  // namespace tqtest
