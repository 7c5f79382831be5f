// Task jobs: work the caller hands to a thread of the execution thread pool while it holds the task
// lock and keeps its window messages flowing. The job runs as its caller (the task lock counts as
// held inside it); the block and blocklet creation jobs make the kit's plug-in objects there,
// report and drop what fails, validate a blocklet unless the task is being loaded, and leave no
// creation timer behind.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>

#include <winuser.h>
#include <tqsim/tqsim.h>

#include <Task/Execution/ExecutionEngine.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Core/ServiceExports.h>
#include <Task/Core/Timer.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Execution/CreateBlockletJob.h>
#include <Task/Execution/ExecutionThreadPool.h>
#include <Task/Execution/TaskJob.h>
#include <Task/Hosting/ThreadIdentity.h>

#include "../taskediting/common.h"

namespace {

using blocklets::kBlocklet;
using blocklets::kNotBlocklet;
using blocks::kCreateFails;
using blocks::kForwardFails;
using blocks::kFull;

// What a piece of work saw of the thread it ran on.
struct Seen {
    DWORD thread = 0;
    uint32_t logical = 0;
    bool locked = false;
};

Seen Look(CvxwTask* task)
{
    Seen seen;
    seen.thread = GetCurrentThreadId();
    vxwGetCurrentThreadID(&seen.logical);
    seen.locked = task->IsLocked();
    return seen;
}

class LookingJob : public CvxwTaskJob {
public:
    using CvxwTaskJob::CvxwTaskJob;
    void PerformJob() override { seen = Look(m_Task); }
    Seen seen;
};

class LookingAsyncJob : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwAsyncJob {
public:
    TQ_BEGIN_INTERFACE_MAP(LookingAsyncJob)
        TQ_INTERFACE_ENTRY(IvxwAsyncJob)
    TQ_END_INTERFACE_MAP()
    STDMETHOD(Placeholder3)() override { return S_OK; }
    STDMETHOD(Placeholder4)() override { return S_OK; }
    STDMETHOD(Execute)() override
    {
        seen = Look(task);
        SetEvent(done);
        return S_OK;
    }
    CvxwTask* task = nullptr;
    HANDLE done = nullptr;
    Seen seen;
};

// Stands between a type's descriptor and the kit module's registration object: every plug-in
// object the type makes is recorded in the probe (object "made:<tag>", the thread it was made on),
// the test's hook runs first on that thread (it may throw), and the rest goes to the module.
class Interposer : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwBaseInfo {
public:
    TQ_BEGIN_INTERFACE_MAP(Interposer)
        TQ_INTERFACE_ENTRY(IvxwBaseInfo)
    TQ_END_INTERFACE_MAP()
    STDMETHOD(GetType)(GUID* type) override { return inner->GetType(type); }
    STDMETHOD(GetLargeIcon)(HICON* icon) override { return inner->GetLargeIcon(icon); }
    STDMETHOD(GetSmallIcon)(HICON* icon) override { return inner->GetSmallIcon(icon); }
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR context) override
    {
        tqkit::Record("taskjobs", "made:" + tag, std::to_string(GetCurrentThreadId()));
        if (hook)
            hook();
        return inner->CreateNew(outer, object, context);
    }
    IvxwBaseInfo* inner = nullptr;
    std::string tag;
    std::function<void()> hook;
};

// A window of the test's thread that counts a posted message.
constexpr UINT kPing = WM_APP + 7;
std::promise<void>* g_Pinged = nullptr;

LRESULT CALLBACK PingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kPing) {
        if (g_Pinged)
            g_Pinged->set_value();
        g_Pinged = nullptr;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakePingWindow()
{
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PingProc;
        wc.lpszClassName = u"TaskJobPing";
        return RegisterClassW(&wc) != 0;
    }();
    return registered ? CreateWindowExW(0, u"TaskJobPing", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr)
                      : nullptr;
}

// The names of the timer manager's timers that begin with the text.
std::vector<std::string> TimersNamed(const std::string& prefix)
{
    std::vector<std::string> names;
    CtqComPtr<IvxwTimerManager> manager;
    if (FAILED(vxwGetTimerManager(&manager)) || !manager)
        return names;
    IvxwTimer** timers = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(manager->GetTimers(&timers, &count), S_OK);
    for (uint32_t i = 0; i < count; ++i) {
        BSTR name = nullptr;
        timers[i]->GetName(&name);
        const std::string text = tq::ToUtf8(name ? name : u"");
        SysFreeString(name);
        if (text.compare(0, prefix.size(), prefix) == 0)
            names.push_back(text);
        timers[i]->Release();
    }
    CoTaskMemFree(timers);
    return names;
}

size_t CountOf(const std::vector<std::string>& calls, const std::string& what)
{
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), what));
}

class TaskJobTest : public taskediting::EditTest {
protected:
    void SetUp() override
    {
        // A pool of its own, so that the threads it has are this test's.
        CvxwExecutionThreadPool::DestroyPool();
        taskediting::EditTest::SetUp();
        // The work area's own engine: blocks and blocklets come from the creation jobs on the pool.
        area->SetExecutionEngine(nullptr);
    }
    void TearDown() override
    {
        for (auto& [info, original] : m_Interposed)
            info->m_BaseInfo = original;
        m_Interposed.clear();
        if (task && task->IsLocked())
            Exit();
        // An insertion may have started a run of the page: it ends before the blocks go.
        if (auto* engine = area ? dynamic_cast<CvxwExecutionEngine*>(area->GetBlockEngine()) : nullptr) {
            EXPECT_TRUE(engine->WaitForExecuteComplete(20000));
            engine->WaitForRunsDone(20000);
        }
        taskediting::EditTest::TearDown();
    }

    IvxwBlockEngine* Engine() { return area->GetBlockEngine(); }
    // The type's plug-in objects are made through an interposer from now on (until TearDown).
    Interposer* Interpose(const GUID& type, const std::string& tag, std::function<void()> hook = nullptr)
    {
        CvxwEBaseInfo* info = Info(type);
        EXPECT_TRUE(info && info->m_BaseInfo);
        if (!info || !info->m_BaseInfo)
            return nullptr;
        CTQComObject<Interposer>* made = nullptr;
        EXPECT_EQ(CTQComObject<Interposer>::CreateInstance(&made), S_OK);
        m_Interposers.emplace_back(made);
        made->inner = info->m_BaseInfo;
        made->tag = tag;
        made->hook = std::move(hook);
        m_Interposed.emplace_back(info, info->m_BaseInfo);
        info->m_BaseInfo = made;
        return made;
    }
    // The threads the type's plug-in objects were made on, in order.
    static std::vector<DWORD> MadeOn(const std::string& tag)
    {
        std::vector<DWORD> threads;
        for (const std::string& id : tqkit::CallsOf("made:" + tag))
            threads.push_back(static_cast<DWORD>(std::stoul(id)));
        return threads;
    }
    CtqComPtr<CvxwEBlocklet> InsertBlocklet(CvxwEBlock* owner, const GUID& type = kBlocklet)
    {
        CvxwEBlocklet* made = nullptr;
        Command([&] { return task->DoInsertBlocklet(nullptr, &type, 0, owner, nullptr, true, &made, nullptr); });
        CtqComPtr<CvxwEBlocklet> held;
        held.Attach(made);
        return held;
    }

private:
    std::vector<CtqComPtr<IvxwBaseInfo>> m_Interposers;
    std::vector<std::pair<CvxwEBaseInfo*, IvxwBaseInfo*>> m_Interposed;
};

const auto kThrow = [] { throw std::runtime_error("plug-in fault"); };

}  // namespace

TEST_F(TaskJobTest, AJobRunsOnAPoolThreadAsItsCallerWithTheTaskLockHeld)
{
    ASSERT_TRUE(Enter());
    const Seen caller = Look(task.get());
    LookingJob job(task.get());
    EXPECT_EQ(vxwRunTaskJob(job), S_OK);
    EXPECT_NE(job.seen.thread, caller.thread);
    EXPECT_EQ(job.seen.logical, caller.logical);
    EXPECT_TRUE(job.seen.locked);
    // Nothing of it stays with the caller ...
    const Seen after = Look(task.get());
    EXPECT_EQ(after.logical, caller.logical);
    EXPECT_TRUE(after.locked);

    // ... nor with the pool's thread: an asynchronous job, which the pool's only thread runs next
    // (once it is idle again), runs as that thread, without the caller's lock.
    ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(job.seen.thread, 10000));
    CTQComObject<LookingAsyncJob>* made = nullptr;
    ASSERT_EQ(CTQComObject<LookingAsyncJob>::CreateInstance(&made), S_OK);
    CtqComPtr<IvxwAsyncJob> async(made);
    made->task = task.get();
    made->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(vxwQueueAsyncJob(async), S_OK);
    ASSERT_EQ(WaitForSingleObject(made->done, INFINITE), WAIT_OBJECT_0);
    CloseHandle(made->done);
    EXPECT_EQ(made->seen.thread, job.seen.thread);
    EXPECT_EQ(made->seen.logical, made->seen.thread);
    EXPECT_FALSE(made->seen.locked);
    Exit();
    EXPECT_TRUE(Problems().empty());

    // Without the lock the run is a broken expectation; the job still runs as the caller.
    LookingJob unlocked(task.get());
    EXPECT_EQ(vxwRunTaskJob(unlocked), S_OK);
    EXPECT_TRUE(Reported(u"Task not locked."));
    EXPECT_EQ(unlocked.seen.logical, caller.logical);
    EXPECT_FALSE(unlocked.seen.locked);
}

TEST_F(TaskJobTest, CreateBlockMakesThePluginObjectOnAPoolThreadWhileTheCallerKeepsItsMessages)
{
    HWND window = MakePingWindow();
    ASSERT_TRUE(window);
    // The plug-in posts to the caller's window and goes on only once the caller has dispatched it.
    std::atomic<bool> dispatched{false};
    Interpose(kFull, "A", [&] {
        std::promise<void> pinged;
        std::future<void> seen = pinged.get_future();
        g_Pinged = &pinged;
        PostMessageW(window, kPing, 0, 0);
        dispatched = seen.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    });

    ASSERT_TRUE(Enter());
    CtqComPtr<IUnknown> made;
    EXPECT_EQ(Engine()->CreateBlock(Info(kFull), area.get(), &made), S_OK);
    Exit();
    const CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(made);
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->m_PluginObject);
    EXPECT_TRUE(dispatched);
    // Inserting a block by editing goes the same way.
    EXPECT_TRUE(Insert(u"Edited"));
    const std::vector<DWORD> threads = MadeOn("A");
    ASSERT_EQ(threads.size(), 2u);
    for (DWORD thread : threads)
        EXPECT_NE(thread, GetCurrentThreadId());
    EXPECT_TRUE(Problems().empty());
    DestroyWindow(window);
}

TEST_F(TaskJobTest, AFailedBlockCreationGivesNoBlockTheInitialisationResultAndItsReport)
{
    struct Case {
        const char* what;
        const GUID* type;
        bool throws;
        uint32_t result;
        const char16_t* report;
        const char16_t* notReported;
    };
    const Case cases[] = {
        {"the type makes no object", &kCreateFails, false, 0, u"Failure creating a block.", u"Crash creating a block."},
        {"the post-creation call fails", &kForwardFails, false, static_cast<uint32_t>(E_FAIL),
         u"Failure creating a block.", u"Crash creating a block."},
        {"the plug-in throws", &kFull, true, 0, u"Crash creating a block.", u"Failure creating a block."},
    };
    Interposer* full = Interpose(kFull, "A");
    ASSERT_TRUE(full);
    const size_t live = vxwGetValidUnknownCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        full->hook = c.throws ? std::function<void()>(kThrow) : nullptr;
        Monitor().Clear();
        ASSERT_TRUE(Enter());
        CvxwTaskCreateBlockJob job(dynamic_cast<CvxwEBlockInfo*>(Info(*c.type)), area.get());
        EXPECT_EQ(vxwRunTaskJob(job), S_OK);
        EXPECT_FALSE(job.m_Block);
        EXPECT_EQ(job.m_Result, c.result);
        // Through the engine: no block, a failure code.
        IUnknown* made = reinterpret_cast<IUnknown*>(1);
        EXPECT_TRUE(FAILED(Engine()->CreateBlock(Info(*c.type), area.get(), &made)));
        EXPECT_EQ(made, nullptr);
        Exit();
        EXPECT_TRUE(Reported(c.report));
        EXPECT_FALSE(Reported(c.notReported));
        const std::vector<tq::wstring> functions = Monitor().Functions();
        EXPECT_NE(std::find(functions.begin(), functions.end(), u"CvxwTaskCreateBlockJob::PerformJob"), functions.end());
        EXPECT_EQ(vxwGetValidUnknownCount(), live);
    }
}

TEST_F(TaskJobTest, ABlockletMadeByEditingIsValidatedOnceAndOneMadeWhileLoadingIsNot)
{
    CvxwEBlock* host = Insert(u"Host");
    ASSERT_TRUE(host);
    // The creation is timed while it runs.
    std::vector<std::string> timed;
    ASSERT_TRUE(Interpose(kBlocklet, "L", [&] { timed = TimersNamed("Creating Block - "); }));

    tqkit::ClearCalls();
    // Counted before the transaction ends: its end may ask the host block for its run
    // validation, which asks the blocklets too.
    size_t validated = 0;
    CvxwEBlocklet* made = nullptr;
    ASSERT_TRUE(Enter());
    {
        CvxwActionTransaction outer(task.get(), u"");
        EXPECT_TRUE(task->DoInsertBlocklet(nullptr, &kBlocklet, 0, host, nullptr, true, &made, nullptr));
        validated = CountOf(tqkit::CallsOf("element:L"), "UpdateInUseData");
    }
    Exit();
    CtqComPtr<CvxwEBlocklet> blocklet;
    blocklet.Attach(made);
    ASSERT_TRUE(blocklet);
    EXPECT_EQ(validated, 1u);
    EXPECT_EQ(timed, (std::vector<std::string>{"Creating Block - Blocklet L"}));
    ASSERT_EQ(MadeOn("L").size(), 1u);
    EXPECT_NE(MadeOn("L")[0], GetCurrentThreadId());

    // The task saved and loaded again: the blocklet is made again, and not validated.
    CtqComPtr<CtqMemoryStream> saved;
    saved.Attach(tqCreateMemoryStream(false));
    ASSERT_TRUE(Enter());
    ASSERT_EQ(task->Save(saved, u"Doc", 0, 0), S_OK);
    tqkit::ClearCalls();
    timed.clear();
    HRESULT loaded = E_FAIL;
    {
        CtqComPtr<CtqMemoryStream> copy = Loaded(Committed(saved));
        CtqStreamBase::RewindAll(copy);
        CvxwInStream in(copy, nullptr, 0x1);
        CvxwActionTransaction outer(task.get(), u"");
        loaded = task->DoLoad(in, false);
        validated = CountOf(tqkit::CallsOf("element:L"), "UpdateInUseData");
    }
    Exit();
    EXPECT_EQ(loaded, S_OK);
    EXPECT_EQ(MadeOn("L").size(), 1u);
    EXPECT_EQ(validated, 0u);
    EXPECT_EQ(timed, (std::vector<std::string>{"Creating Block - Blocklet L"}));
    EXPECT_TRUE(TimersNamed("Creating Block - ").empty());
    for (const tq::wstring& problem : Problems())
        ADD_FAILURE() << "reported: " << tq::ToUtf8(problem);
}

TEST_F(TaskJobTest, AFailedBlockletIsDroppedQuietlyACrashIsReportedAndNoTimerRemains)
{
    CvxwEBlock* host = Insert(u"Host");
    ASSERT_TRUE(host);
    struct Case {
        const char* what;
        const GUID* type;
        bool throws;
        bool reported;
    };
    const Case cases[] = {
        {"the object is no blocklet", &kNotBlocklet, false, false},
        {"the plug-in throws", &kBlocklet, true, true},
        {"a type that is no blocklet type", &kFull, false, false},
    };
    Interposer* blocklet = Interpose(kBlocklet, "L", kThrow);
    ASSERT_TRUE(blocklet);
    const size_t live = vxwGetValidUnknownCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Monitor().Clear();
        ASSERT_TRUE(Enter());
        CvxwTaskCreateBlockletJob job(Info(*c.type), host);
        EXPECT_EQ(vxwRunTaskJob(job), S_OK);
        EXPECT_FALSE(job.m_Blocklet);
        EXPECT_EQ(job.m_Result, 0u);
        IUnknown* made = reinterpret_cast<IUnknown*>(1);
        EXPECT_TRUE(FAILED(Engine()->CreateBlocklet(host->GetElementIdentity(), Info(*c.type), &made)));
        EXPECT_EQ(made, nullptr);
        Exit();
        EXPECT_EQ(Reported(u"Crash creating a block."), c.reported);
        EXPECT_FALSE(Reported(u"Failure creating a block."));
        EXPECT_TRUE(TimersNamed("Creating Block - ").empty());
        EXPECT_EQ(vxwGetValidUnknownCount(), live);
    }
    EXPECT_EQ(host->CopyBlocklets().size(), 0u);
}

TEST_F(TaskJobTest, AJobThePoolCannotStartGivesNoElementAndThePoolsFailure)
{
    // Made in place: the pool has no thread yet, and gets none.
    CvxwEBlock* host = AddBlock("Host");
    ASSERT_TRUE(host);
    Interpose(kFull, "A");
    Interpose(kBlocklet, "L");
    tqsim::FailThreadCreation(true);
    ASSERT_TRUE(Enter());
    CvxwTaskCreateBlockJob blockJob(dynamic_cast<CvxwEBlockInfo*>(Info(kFull)), area.get());
    EXPECT_EQ(vxwRunTaskJob(blockJob), E_OUTOFMEMORY);
    EXPECT_FALSE(blockJob.m_Block);
    EXPECT_EQ(blockJob.m_Result, 0u);
    CvxwTaskCreateBlockletJob blockletJob(Info(kBlocklet), host);
    EXPECT_EQ(vxwRunTaskJob(blockletJob), E_OUTOFMEMORY);
    EXPECT_FALSE(blockletJob.m_Blocklet);
    EXPECT_EQ(blockletJob.m_Result, 0u);
    IUnknown* made = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(Engine()->CreateBlock(Info(kFull), area.get(), &made), E_OUTOFMEMORY);
    EXPECT_EQ(made, nullptr);
    made = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(Engine()->CreateBlocklet(host->GetElementIdentity(), Info(kBlocklet), &made), E_OUTOFMEMORY);
    EXPECT_EQ(made, nullptr);
    Exit();
    tqsim::FailThreadCreation(false);
    // The plug-in was never asked.
    EXPECT_TRUE(MadeOn("A").empty());
    EXPECT_TRUE(MadeOn("L").empty());
    EXPECT_TRUE(TimersNamed("Creating Block - ").empty());
}
