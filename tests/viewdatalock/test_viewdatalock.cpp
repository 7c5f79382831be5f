// The task's view-data lock with real threads: readers beside readers, writers in arrival order
// before waiting readers, the writer's re-entry, the hand-over by the releasing thread, time-outs
// that leave the queue, unbalanced unlocks, and the message flow of a waiting thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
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

// Every answer, at once or after a wait, gives the guard back: another thread takes it in time.
// The caller is the test's own thread, which keeps running (a guard it kept would stay held).
struct ReturnCase {
    const char* name;
    int holder;  // 0 none, 1 another thread reads, 2 another thread writes, 3 this thread writes twice
    DWORD timeout;
    bool write;  // the request; unused for an unlock
    bool unlock;  // the call is an unlock instead of a lock
    HRESULT expected;
    bool reported;  // an unbalanced unlock
};

const ReturnCase kReturnCases[] = {
    {"a free lock taken for writing", 0, INFINITE, true, false, S_OK, false},
    {"the writer entering again", 3, 0, true, false, S_OK, false},
    {"a writer refused without waiting", 1, 0, true, false, S_FALSE, false},
    {"a reader on a free lock", 0, 0, false, false, S_OK, false},
    {"a reader beside a reader", 1, INFINITE, false, false, S_OK, false},
    {"a reader refused without waiting", 2, 0, false, false, S_FALSE, false},
    {"a writer's inner unlock", 3, 0, false, true, S_OK, false},
    {"an unlock of a free lock", 0, 0, false, true, S_OK, true},
    {"an unlock of another thread's write lock", 2, 0, false, true, S_OK, true},
};

TEST_F(ViewDataLock, EveryAnswerGivesTheGuardBack)
{
    const auto guardFree = [this] {
        auto taken = std::make_shared<std::atomic<bool>>(false);
        std::thread probe([guard = &task->m_ViewDataGuard, taken] {
            CtqSingleLock lock(*guard);
            *taken = true;
        });
        for (int i = 0; i < 500 && !*taken; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (*taken) {
            probe.join();
            return true;
        }
        task->AddRef();  // the stuck probe keeps the task alive
        probe.detach();
        return false;
    };
    for (const ReturnCase& c : kReturnCases) {
        SCOPED_TRACE(c.name);
        Monitor().Clear();
        std::unique_ptr<Client> other;
        if (c.holder == 1 || c.holder == 2) {
            other = std::make_unique<Client>(task, c.holder == 2);
            ASSERT_EQ(other->Result(), S_OK);
        }
        int held = 0;  // levels this thread holds
        for (; c.holder == 3 && held < 2; ++held)
            ASSERT_EQ(task->LockViewData(INFINITE, TRUE), S_OK);
        const HRESULT result = c.unlock ? task->UnlockViewData() : task->LockViewData(c.timeout, c.write);
        EXPECT_EQ(result, c.expected);
        ASSERT_TRUE(guardFree());
        EXPECT_EQ(Reported(u"Invalid View Data Reader Count"), c.reported);
        if (c.unlock && held > 0)
            --held;
        if (!c.unlock && result == S_OK)
            ++held;
        for (; held > 0; --held)
            EXPECT_EQ(task->UnlockViewData(), S_OK);
        other.reset();
        ExpectFree();
    }
}

// Expired waits in the middle of the queues take out only their own records: the others keep
// their order, writers still before readers.
TEST_F(ViewDataLock, ExpiredWaitsLeaveTheOthersQueuedInTheirOrder)
{
    ASSERT_EQ(task->LockViewData(INFINITE, TRUE), S_OK);
    Client impatientWriter(task, true, 1000);
    ASSERT_TRUE(impatientWriter.Waits());
    Client reader(task, false);
    ASSERT_TRUE(reader.Waits());
    Client impatientReader(task, false, 1000);
    ASSERT_TRUE(impatientReader.Waits());
    Client writer(task, true);
    ASSERT_TRUE(writer.Waits());
    LockState state = State();
    EXPECT_EQ(state.waitingWriters, 2u);
    EXPECT_EQ(state.waitingReaders, 2u);

    tqsim::AdvanceClock(1001);
    EXPECT_EQ(impatientWriter.Result(), S_FALSE);
    EXPECT_EQ(impatientReader.Result(), S_FALSE);
    state = State();
    EXPECT_EQ(state.waitingWriters, 1u);
    EXPECT_EQ(state.waitingReaders, 1u);
    EXPECT_EQ(state.writer, static_cast<uint32_t>(GetCurrentThreadId()));

    EXPECT_EQ(task->UnlockViewData(), S_OK);
    EXPECT_EQ(writer.Result(), S_OK);
    EXPECT_EQ(State().writer, writer.Id());
    EXPECT_FALSE(reader.Answered());
    writer.Release();
    EXPECT_EQ(reader.Result(), S_OK);
    EXPECT_EQ(State().readers, 1);
    reader.Release();
    ExpectFree();
    EXPECT_TRUE(Problems().empty());
}

// A reader handed the lock just as its time ran out keeps it and, as the first reader let in,
// admits the readers queued behind it.
TEST_F(ViewDataLock, AReaderHandedTheLockAfterItsTimeRanOutLetsInTheReadersBehindIt)
{
    ASSERT_EQ(task->LockViewData(INFINITE, TRUE), S_OK);
    Client impatient(task, false, 50);
    ASSERT_TRUE(impatient.Waits());
    Client patient(task, false);
    ASSERT_TRUE(patient.Waits());
    {
        CtqSingleLock guard(task->m_ViewDataGuard);
        tqsim::AdvanceClock(51);
        while (tqsim::WaitUntilThreadBlocks(impatient.Id(), 0))
            std::this_thread::yield();
        EXPECT_EQ(task->UnlockViewData(), S_OK);
    }
    EXPECT_EQ(impatient.Result(), S_OK);
    EXPECT_EQ(patient.Result(), S_OK);
    const LockState state = State();
    EXPECT_FALSE(state.writeLocked);
    EXPECT_EQ(state.readers, 2);
    EXPECT_EQ(state.waitingReaders, 0u);
    impatient.Release();
    patient.Release();
    ExpectFree();
    EXPECT_TRUE(Problems().empty());
}

// An unlock from a thread that holds nothing while another thread writes (a reader's one unlock
// too many) is reported and leaves the writer its lock at every level.
TEST_F(ViewDataLock, AStrayUnlockDoesNotTakeTheWritersLock)
{
    for (const int levels : {1, 2}) {
        SCOPED_TRACE(levels);
        Monitor().Clear();
        for (int level = 0; level < levels; ++level)
            ASSERT_EQ(task->LockViewData(INFINITE, TRUE), S_OK);
        std::thread stray([&] { EXPECT_EQ(task->UnlockViewData(), S_OK); });
        stray.join();
        EXPECT_TRUE(Reported(u"Invalid View Data Reader Count"));
        const LockState state = State();
        EXPECT_TRUE(state.writeLocked);
        EXPECT_EQ(state.writer, static_cast<uint32_t>(GetCurrentThreadId()));
        EXPECT_EQ(state.nesting, levels);
        EXPECT_EQ(state.readers, 0);
        EXPECT_EQ(TryOnOtherThread(false), S_FALSE);
        for (int level = 0; level < levels; ++level)
            EXPECT_EQ(task->UnlockViewData(), S_OK);
        ExpectFree();
    }
}

}  // namespace
