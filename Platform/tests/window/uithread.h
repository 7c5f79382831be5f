// A thread with its own message queue for tests: it runs a set-up function, then pumps messages
// until it is told to quit.
#pragma once

#include <thread>

#include <windows.h>

namespace tqtest {

class UiThread {
public:
    template <class F>
    explicit UiThread(F setup)
    {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_Thread = std::thread([this, setup, ready] {
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here on
            m_Tid = GetCurrentThreadId();
            setup();
            SetEvent(ready);
            while (GetMessageW(&m, nullptr, 0, 0) > 0)
                DispatchMessageW(&m);
        });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
    ~UiThread()
    {
        PostThreadMessageW(m_Tid, WM_QUIT, 0, 0);
        m_Thread.join();
    }
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;
    DWORD Tid() const { return m_Tid; }

private:
    std::thread m_Thread;
    DWORD m_Tid = 0;
};

}  // namespace tqtest
