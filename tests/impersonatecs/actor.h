// Threads that a test drives step by step: an actor runs the jobs it is given in order, so that
// a test says which thread takes or releases a lock and goes on while that thread waits; and the
// real-time bounds after which a step counts as hung.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include <windows.h>

namespace threadtest {

using namespace std::chrono_literals;

// Real time. A step that takes longer has hung.
constexpr auto kBound = 10s;

template <class Pred>
bool Eventually(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

inline bool Finishes(std::future<void>& f)
{
    return f.wait_for(kBound) == std::future_status::ready;
}

inline bool StillWaiting(std::future<void>& f)
{
    // Long enough for a thread that was wrongly let in to get there.
    return f.wait_for(50ms) == std::future_status::timeout;
}

// A thread that runs the jobs given to it in order, so that a test says which thread takes or
// releases the lock and goes on while that thread waits.
class Actor {
public:
    Actor() : m_Thread([this] { Run(); }) { m_Id = m_Started.get_future().get(); }
    ~Actor()
    {
        {
            std::lock_guard<std::mutex> g(m_Mutex);
            m_Stop = true;
        }
        m_Wake.notify_one();
        // Joining a thread stuck in a wait would hang the run: the process fails at once instead.
        if (m_Ended.get_future().wait_for(kBound) != std::future_status::ready) {
            std::fprintf(stderr, "a thread of the test is still waiting: hung\n");
            std::fflush(stderr);
            std::_Exit(1);
        }
        m_Thread.join();
    }
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // The system's id of the thread.
    uint32_t Id() const { return m_Id; }

    std::future<void> Post(std::function<void()> job)
    {
        std::packaged_task<void()> task(std::move(job));
        std::future<void> done = task.get_future();
        {
            std::lock_guard<std::mutex> g(m_Mutex);
            m_Jobs.push_back(std::move(task));
        }
        m_Wake.notify_one();
        return done;
    }
    // Runs the job there and waits for it.
    void Do(std::function<void()> job)
    {
        std::future<void> done = Post(std::move(job));
        ASSERT_TRUE(Finishes(done));
    }

private:
    void Run()
    {
        m_Started.set_value(GetCurrentThreadId());
        for (;;) {
            std::packaged_task<void()> job;
            {
                std::unique_lock<std::mutex> g(m_Mutex);
                m_Wake.wait(g, [this] { return m_Stop || !m_Jobs.empty(); });
                if (m_Jobs.empty())
                    break;
                job = std::move(m_Jobs.front());
                m_Jobs.pop_front();
            }
            job();
        }
        m_Ended.set_value();
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<std::packaged_task<void()>> m_Jobs;
    bool m_Stop = false;
    std::promise<uint32_t> m_Started;
    std::promise<void> m_Ended;
    uint32_t m_Id = 0;
    std::thread m_Thread;
};

}  // namespace threadtest
