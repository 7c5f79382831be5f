// The task's view-data lock with real threads: readers beside readers, writers in arrival order
// before waiting readers, the writer's re-entry, the hand-over by the releasing thread, time-outs
// that leave the queue, unbalanced unlocks, and the message flow of a waiting thread.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <tqsim/kernel.h>
#include <Task/Model/Task.h>

#include "Platform/tests/window/recorder.h"
#include "kit/fixture.h"

namespace {

constexpr DWORD kBlockMs = 5000;

// A thread that asks for the lock, keeps what it got until told to let go, then unlocks (when it
// got the lock) and ends.
class Client {
public:
    Client(CvxwTask* task, bool write, DWORD timeout = INFINITE)
        : m_Thread([this, task, write, timeout] { Run(task, write, timeout); })
    {
    }
    ~Client() { Release(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The thread's operating-system id.
    uint32_t Id()
    {
        while (m_Id.load() == 0)
            std::this_thread::yield();
        return m_Id.load();
    }
    // True once the thread waits for the lock.
    bool Waits() { return tqsim::WaitUntilThreadBlocks(Id(), kBlockMs); }
    bool Answered()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Answered;
    }
    // What LockViewData answered; waits for it.
    HRESULT Result()
    {
        std::unique_lock<std::mutex> guard(m_Lock);
        m_Changed.wait(guard, [this] { return m_Answered; });
        return m_Result;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Release = true;
        }
        m_Changed.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    void Run(CvxwTask* task, bool write, DWORD timeout)
    {
        m_Id = static_cast<uint32_t>(GetCurrentThreadId());
        const HRESULT result = task->LockViewData(timeout, write);
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Result = result;
            m_Answered = true;
        }
        m_Changed.notify_all();
        {
            std::unique_lock<std::mutex> guard(m_Lock);
            m_Changed.wait(guard, [this] { return m_Release; });
        }
        if (result == S_OK)
            task->UnlockViewData();
    }

    std::atomic<uint32_t> m_Id{0};
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Answered = false;
    bool m_Release = false;
    HRESULT m_Result = E_UNEXPECTED;
    std::thread m_Thread;  // last: starts once the rest is built
};

struct LockState {
    bool writeLocked;
    uint32_t writer;
    int32_t nesting;
    int32_t readers;
    size_t waitingWriters;
    size_t waitingReaders;
};

class ViewDataLock : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        task = tqCreateObject<CvxwTask>();
        task->Release();  // tqCreateObject's reference now belongs to the holder
    }
    void TearDown() override
    {
        task = nullptr;
        tqkit::PluginKitTest::TearDown();
    }
    LockState State()
    {
        CtqSingleLock guard(task->m_ViewDataGuard);
        return LockState{task->m_ViewDataWriteLocked != 0, task->m_ViewDataWriteLockedId,
                         task->m_ViewDataWriteNesting,    task->m_ViewDataReaderCount,
                         task->m_ViewDataWaitingWriters.size(), task->m_ViewDataWaitingReaders.size()};
    }
    void ExpectFree()
    {
        const LockState state = State();
        EXPECT_FALSE(state.writeLocked);
        EXPECT_EQ(state.writer, 0u);
        EXPECT_EQ(state.readers, 0);
        EXPECT_EQ(state.waitingWriters, 0u);
        EXPECT_EQ(state.waitingReaders, 0u);
    }
    // What another thread gets when it asks without waiting (it gives back what it got).
    HRESULT TryOnOtherThread(bool write)
    {
        HRESULT result = E_UNEXPECTED;
        std::thread other([&] {
            result = task->LockViewData(0, write);
            if (result == S_OK)
                task->UnlockViewData();
        });
        other.join();
        return result;
    }

    CtqComPtr<CTQComObject<CvxwTask>> task;
};

TEST_F(ViewDataLock, ReadersShareItAWaitingWriterGetsItFromTheLastReaderBeforeLaterReaders)
{
    Client r1(task, false), r2(task, false);
    EXPECT_EQ(r1.Result(), S_OK);
    EXPECT_EQ(r2.Result(), S_OK);
    EXPECT_EQ(State().readers, 2);

    Client writer(task, true);
    ASSERT_TRUE(writer.Waits());
    EXPECT_EQ(State().waitingWriters, 1u);
    // Readers join the readers inside even while a writer waits.
    Client r3(task, false);
    EXPECT_EQ(r3.Result(), S_OK);
    EXPECT_EQ(State().readers, 3);
    // A writer that does not wait is refused at once and not queued.
    EXPECT_EQ(task->LockViewData(0, TRUE), S_FALSE);
    EXPECT_EQ(State().waitingWriters, 1u);

    r1.Release();
    r2.Release();
    EXPECT_FALSE(writer.Answered());
    EXPECT_EQ(State().readers, 1);
    r3.Release();
    // The last reader made the writer the owner before waking it.
    LockState state = State();
    EXPECT_TRUE(state.writeLocked);
    EXPECT_EQ(state.writer, writer.Id());
    EXPECT_EQ(state.nesting, 1);
    EXPECT_EQ(state.readers, 0);
    EXPECT_EQ(state.waitingWriters, 0u);
    EXPECT_EQ(writer.Result(), S_OK);

    // A reader now waits behind the writer.
    EXPECT_EQ(TryOnOtherThread(false), S_FALSE);
    Client late(task, false);
    ASSERT_TRUE(late.Waits());
    EXPECT_EQ(State().waitingReaders, 1u);
    writer.Release();
    EXPECT_EQ(late.Result(), S_OK);
    state = State();
    EXPECT_FALSE(state.writeLocked);
    EXPECT_EQ(state.readers, 1);
    late.Release();
    ExpectFree();
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ViewDataLock, WritersGetItInArrivalOrderBeforeAReaderThatWaitedLonger)
{
    Client first(task, true);
    ASSERT_EQ(first.Result(), S_OK);
    Client reader(task, false);
    ASSERT_TRUE(reader.Waits());
    Client second(task, true);
    ASSERT_TRUE(second.Waits());
    Client third(task, true);
    ASSERT_TRUE(third.Waits());

    first.Release();
    EXPECT_EQ(second.Result(), S_OK);
    EXPECT_EQ(State().writer, second.Id());
    EXPECT_FALSE(reader.Answered());
    EXPECT_FALSE(third.Answered());
    second.Release();
    EXPECT_EQ(third.Result(), S_OK);
    EXPECT_EQ(State().writer, third.Id());
    EXPECT_FALSE(reader.Answered());
    third.Release();
    EXPECT_EQ(reader.Result(), S_OK);
    EXPECT_EQ(State().readers, 1);
    reader.Release();
    ExpectFree();
}

TEST_F(ViewDataLock, AWriterReentersOnItsThreadAndOnlyItsLastUnlockReleasesIt)
{
    EXPECT_EQ(task->LockViewData(INFINITE, TRUE), S_OK);
    EXPECT_EQ(task->LockViewData(INFINITE, TRUE), S_OK);
    EXPECT_EQ(task->LockViewData(0, TRUE), S_OK);  // re-entry never waits
    LockState state = State();
    EXPECT_EQ(state.writer, static_cast<uint32_t>(GetCurrentThreadId()));
    EXPECT_EQ(state.nesting, 3);

    for (int unlock = 1; unlock <= 2; ++unlock) {
        EXPECT_EQ(task->UnlockViewData(), S_OK);
        EXPECT_TRUE(State().writeLocked) << "after unlock " << unlock;
        EXPECT_EQ(TryOnOtherThread(false), S_FALSE) << "after unlock " << unlock;
        EXPECT_EQ(TryOnOtherThread(true), S_FALSE) << "after unlock " << unlock;
    }
    EXPECT_EQ(task->UnlockViewData(), S_OK);
    ExpectFree();
    EXPECT_EQ(TryOnOtherThread(true), S_OK);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ViewDataLock, ReadersQueuedBehindAWriterAreAllLetInWhenItUnlocks)
{
    ASSERT_EQ(task->LockViewData(INFINITE, TRUE), S_OK);
    Client r1(task, false), r2(task, false), r3(task, false);
    for (Client* reader : {&r1, &r2, &r3})
        ASSERT_TRUE(reader->Waits());
    EXPECT_EQ(State().waitingReaders, 3u);

    EXPECT_EQ(task->UnlockViewData(), S_OK);
    for (Client* reader : {&r1, &r2, &r3})
        EXPECT_EQ(reader->Result(), S_OK);
    LockState state = State();
    EXPECT_FALSE(state.writeLocked);
    EXPECT_EQ(state.readers, 3);
    EXPECT_EQ(state.waitingReaders, 0u);
    // Held by readers: a writer that does not wait is refused.
    EXPECT_EQ(task->LockViewData(0, TRUE), S_FALSE);
    for (Client* reader : {&r1, &r2, &r3})
        reader->Release();
    ExpectFree();
}

struct WaitCase {
    const char* name;
    bool holderWrites;
    bool waiterWrites;
};

const WaitCase kWaitCases[] = {
    {"writer behind a reader", false, true},
    {"reader behind a writer", true, false},
    {"writer behind a writer", true, true},
};

TEST_F(ViewDataLock, AnExpiredWaitLeavesTheQueueAndIsNotHandedTheLockLater)
{
    for (const WaitCase& c : kWaitCases) {
        SCOPED_TRACE(c.name);
        Client holder(task, c.holderWrites);
        ASSERT_EQ(holder.Result(), S_OK);
        Client waiter(task, c.waiterWrites, 1000);
        ASSERT_TRUE(waiter.Waits());
        tqsim::AdvanceClock(1001);
        EXPECT_EQ(waiter.Result(), S_FALSE);
        const LockState state = State();
        ASSERT_EQ(state.waitingWriters + state.waitingReaders, 0u);
        holder.Release();
        ExpectFree();
        EXPECT_EQ(TryOnOtherThread(true), S_OK);
        waiter.Release();
    }
    EXPECT_TRUE(Problems().empty());
}

// The releasing thread may take a waiter's record just after the waiter's time ran out: the
// waiter then owns the lock and must say so, or the lock stays taken for good. Holding the guard
// keeps the waiter from its queue until the hand-over is done.
TEST_F(ViewDataLock, AWaiterHandedTheLockJustAfterItsTimeRanOutOwnsIt)
{
    for (const bool waiterWrites : {true, false}) {
        SCOPED_TRACE(waiterWrites ? "writer" : "reader");
        ASSERT_EQ(task->LockViewData(INFINITE, TRUE), S_OK);
        Client waiter(task, waiterWrites, 50);
        ASSERT_TRUE(waiter.Waits());
        {
            CtqSingleLock guard(task->m_ViewDataGuard);
            tqsim::AdvanceClock(51);
            // Its wait has run out once it no longer waits.
            while (tqsim::WaitUntilThreadBlocks(waiter.Id(), 0))
                std::this_thread::yield();
            EXPECT_EQ(task->UnlockViewData(), S_OK);
        }
        ASSERT_EQ(waiter.Result(), S_OK);
        const LockState state = State();
        EXPECT_EQ(state.writeLocked, waiterWrites);
        EXPECT_EQ(state.writer, waiterWrites ? waiter.Id() : 0u);
        EXPECT_EQ(state.readers, waiterWrites ? 0 : 1);
        waiter.Release();
        ExpectFree();
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ViewDataLock, AnUnbalancedUnlockIsReportedAndTheLockGoesOnWorking)
{
    EXPECT_EQ(task->UnlockViewData(), S_OK);
    EXPECT_TRUE(Reported(u"Invalid View Data Reader Count"));
    EXPECT_TRUE(Reported(u"m_ViewDataReaderCount > 0"));
    ExpectFree();

    // One unlock too many after a reader, and after a writer.
    for (const BOOL write : {FALSE, TRUE}) {
        Monitor().Clear();
        EXPECT_EQ(task->LockViewData(0, write), S_OK);
        EXPECT_EQ(task->UnlockViewData(), S_OK);
        EXPECT_TRUE(Problems().empty());
        EXPECT_EQ(task->UnlockViewData(), S_OK);
        EXPECT_TRUE(Reported(u"Invalid View Data Reader Count"));
        ExpectFree();
    }

    // Readers still count, and a writer still waits for them.
    Monitor().Clear();
    Client reader(task, false);
    EXPECT_EQ(reader.Result(), S_OK);
    EXPECT_EQ(State().readers, 1);
    Client writer(task, true);
    ASSERT_TRUE(writer.Waits());
    reader.Release();
    EXPECT_EQ(writer.Result(), S_OK);
    writer.Release();
    ExpectFree();
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ViewDataLock, AWaitingReaderKeepsItsWindowsServedAndGetsItsKeysAfterwards)
{
    constexpr UINT kLetGo = WM_APP + 7;
    Client writer(task, true);
    ASSERT_EQ(writer.Result(), S_OK);
    tqtest::Recorder recorder;
    const HWND window = recorder.Create();
    recorder.onMessage = [&](HWND, UINT message, WPARAM, LPARAM, bool*) -> LRESULT {
        if (message == kLetGo)
            writer.Release();
        return 0;
    };
    recorder.Clear();
    tqsim::InjectKeyPress(window, 'A');
    PostMessageW(window, kLetGo, 0, 0);

    // The writer lets go only when the window is served during the wait.
    EXPECT_EQ(task->LockViewData(INFINITE, FALSE), S_OK);
    std::vector<UINT> seen = recorder.MessagesOf(window);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), kLetGo), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), static_cast<UINT>(WM_KEYDOWN)), 0);

    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    seen = recorder.MessagesOf(window);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), static_cast<UINT>(WM_KEYDOWN)), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), static_cast<UINT>(WM_KEYUP)), 1);
    EXPECT_EQ(task->UnlockViewData(), S_OK);
    recorder.onMessage = nullptr;
    DestroyWindow(window);
    ExpectFree();
}

}  // namespace
