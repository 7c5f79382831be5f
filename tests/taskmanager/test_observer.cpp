// The store observer: loaded tasks whose stored blob another client (of this process or another)
// changed are reloaded on the observer's thread, once however many changes came; the own client's
// commits, disabled batches and tasks not loaded cause nothing; the observer's end waits for a
// reload and may come on its own thread; a reload never deadlocks a thread that holds a task's
// lock and loads another task.
//
// A task's content is told by a mark: the number of its work areas, which a blob carries and a
// reload brings back.
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <Task/Execution/ExecutionEngine.h>
#include <Task/Workspace/VXSObserver.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "../support/child.h"
#include "common.h"
#include "kit/hints.h"

namespace {

using namespace taskmanager;

const GUID kTaskId = tq::MakeGuid("3C4D5E6F-1111-4A2B-8C3D-000000000001");
const GUID kOtherId = tq::MakeGuid("3C4D5E6F-1111-4A2B-8C3D-000000000002");
const GUID kOwnClient = tq::MakeGuid("3C4D5E6F-1111-4A2B-8C3D-0000000000AA");
const GUID kAnotherClient = tq::MakeGuid("3C4D5E6F-1111-4A2B-8C3D-0000000000BB");
// What a reload that should not come is given to show itself.
constexpr auto kQuiet = std::chrono::milliseconds(500);

CvxwTaskManager& TaskManager()
{
    return CvxwTaskManager::GetManager();
}

template <class Condition>
bool WaitFor(Condition condition, int milliseconds = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The task's mark (its page's number of run iterations, which every stream of the task keeps),
// read under its lock (a reload replaces the pages under the lock on another thread).
size_t MarkOf(CvxwTask* task)
{
    task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false);
    const size_t mark = task->GetWorkAreaManager()->GetActiveWorkArea()->GetExecutionEngine()->GetRunConfiguration().iterations;
    task->DoModifyExit(0, 0, false);
    return mark;
}

// Marks the task in memory alone: it no longer holds what is stored.
void MarkInMemory(CvxwTask* task, size_t mark)
{
    task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false);
    CvxwExecutionEngine* engine = task->GetWorkAreaManager()->GetActiveWorkArea()->GetExecutionEngine();
    vxwRunConfiguration configuration = engine->GetRunConfiguration();
    configuration.iterations = static_cast<uint32_t>(mark);
    engine->SetRunConfiguration(configuration);
    task->DoModifyExit(0, 0, false);
}

// Marks not used yet (a new task runs one iteration), apart enough that a few marks made in memory
// do not meet the next one.
size_t NextMark()
{
    static size_t marks = 0;
    return marks += 4;
}

// Counts the task's reloads: each one replaces the task and says so in a hint. A reaction runs
// on the reloading thread.
class Reloads : public tqkit::RecordingListener {
public:
    size_t Count()
    {
        size_t count = 0;
        for (const auto& hint : Hints())
            count += hint->m_TaskReplaced ? 1 : 0;
        return count;
    }
};

class ObserverTest : public ManagerTest {
protected:
    // The blob of a new task with a new mark, and the mark.
    Bytes Marked(size_t* mark)
    {
        const CtqComPtr<CvxwTask> task = NewTask();
        *mark = NextMark();
        MarkInMemory(task, *mark);
        return BlobOf(task);
    }
    // The stored task of the local configuration (or of the address), loaded from a marked blob.
    // The configuration is watched first, so that the store's news of the object reaches no task.
    CtqComPtr<CvxwTask> LoadStored(const GUID& id, size_t* mark, const tq::wstring& address = tq::wstring())
    {
        const CtqComPtr<CvxwReferencedVXSConfiguration> watched =
            TaskManager().GetReferencedConfigurationByName(address.c_str());
        const uint32_t deliveries = Counts().deliveries;
        StoreObject(address.empty() ? m_Local : address, id, Marked(mark));
        EXPECT_TRUE(DeliveredSince(deliveries));
        CvxwTQIMHolder identity = Stored(id, address);
        CtqComPtr<CvxwTask> task = TaskManager().GetTask(&identity.record);
        EXPECT_TRUE(task);
        if (task) {
            EXPECT_EQ(MarkOf(task), *mark);
        }
        return task;
    }
    // Another client stores a new blob of the task; its mark.
    size_t ChangeStored(const GUID& id, const tq::wstring& address = tq::wstring())
    {
        size_t mark = 0;
        const Bytes blob = Marked(&mark);
        WriteStored(address.empty() ? m_Local : address, id, VXS_PROP_BLOB, blob.data(),
                    static_cast<DWORD>(blob.size()));
        return mark;
    }
    // The store object of the local configuration, as a client of its own sees it.
    CtqComPtr<IvxsObject> StoreObjectOf(const GUID& id)
    {
        CtqComPtr<IvxsConfiguration> client;
        client.Attach(vxwVxsGetConfiguration(0, 0));
        CtqComPtr<IvxsObject> object;
        if (client) {
            EXPECT_EQ(client->GetObject(id, &object), S_OK);
        }
        return object;
    }
    // Waits until the observer's thread let go of the task (after a reload it drops its own
    // reference), so that the task's end comes on the test's thread.
    static void Settle(CvxwTask* task)
    {
        EXPECT_TRUE(WaitFor([&] { return task->RefCount() == 1; }));
    }
    bool DeliveredSince(uint32_t deliveries)
    {
        return WaitFor([&] { return Counts().deliveries > deliveries; });
    }
    static CtqComPtr<CvxwVXSObserver> NewObserver()
    {
        CtqComPtr<CvxwVXSObserver> observer;
        observer.Attach(tqCreateObject<CvxwVXSObserver>());
        observer->SetOwnIdentifier(kOwnClient);
        return observer;
    }
};

std::string ChildBlobPath()
{
    return tq::SandboxRoot() + "/observer-child-blob";
}

TEST_F(ObserverTest, AnotherClientsCommitReloadsTheNewContent)
{
    size_t stored = 0;
    CtqComPtr<CvxwTask> task = LoadStored(kTaskId, &stored);
    ASSERT_TRUE(task);
    Reloads reloads;
    task->AddHintListener(&reloads);

    // A client of this process.
    stored = ChangeStored(kTaskId);
    EXPECT_TRUE(WaitFor([&] { return MarkOf(task) == stored; }));
    EXPECT_EQ(reloads.Count(), 1u);

    // A client of another process: the child stores the blob it finds in the sandbox.
    const Bytes blob = Marked(&stored);
    std::ofstream(ChildBlobPath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    ASSERT_EQ(testchild::RunChild("StoresTheBlob", tq::ToUtf8(m_Local)), 0);
    EXPECT_TRUE(WaitFor([&] { return MarkOf(task) == stored; }));
    EXPECT_EQ(reloads.Count(), 2u);
    task->RemoveHintListener(&reloads);
    Settle(task);
}

// The second process of the test above: a client of its own commits the blob, and nothing of the
// framework runs.
TEST(Child, StoresTheBlob)
{
    if (!testchild::IsChild("StoresTheBlob"))
        GTEST_SKIP() << "run in a second process by AnotherClientsCommitReloadsTheNewContent";
    const std::string address = testchild::ChildArgument();
    std::ifstream file(ChildBlobPath(), std::ios::binary);
    const Bytes blob((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(blob.empty());
    const auto write =
        support::StandIn<vxsSimWriteProc>(support::Staged("VexStore") + u"\\vxs.dll", "vxsSimWrite");
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write(tq::FromUtf8(address).c_str(), kTaskId, VXS_PROP_BLOB, blob.data(),
                    static_cast<DWORD>(blob.size()), nullptr),
              S_OK);
}

// The batches as the store sends them, to an observer of the test's own: only blob changes of an
// enabled observer (a batch of another client) reload, however many came for one task.
TEST_F(ObserverTest, OnlyBlobChangesInBatchesOfAnotherClientReloadOnce)
{
    size_t stored = 0;
    CtqComPtr<CvxwTask> task = LoadStored(kTaskId, &stored);
    ASSERT_TRUE(task);
    Reloads reloads;
    task->AddHintListener(&reloads);
    const CtqComPtr<IvxsObject> object = StoreObjectOf(kTaskId);
    ASSERT_TRUE(object);
    CtqComPtr<CvxwVXSObserver> observer = NewObserver();

    enum Begin { None, Another, Own, NoClient, Ended };
    struct Case {
        const char* name;
        Begin begin;
        std::vector<DWORD> codes;
        ULONG count;  // of the codes given; a null array when there are none
        bool reloads;
    };
    const DWORD blob = VXS_PROP_BLOB;
    const Case cases[] = {
        {"never enabled", None, {blob}, 1, false},
        {"no events", Another, {blob}, 0, false},
        {"no code array", Another, {}, 1, false},
        {"other properties", Another, {VXS_PROP_NAME, VXS_PROP_STYLE}, 2, false},
        {"the own client", Own, {blob}, 1, false},
        {"after the end", Ended, {blob}, 1, false},
        {"another client", Another, {blob}, 1, true},
        {"no client named", NoClient, {VXS_PROP_NAME, blob}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkInMemory(task, MarkOf(task) + 1);
        const size_t unsaved = MarkOf(task);
        ASSERT_NE(unsaved, stored);
        const size_t before = reloads.Count();
        if (c.begin == Another || c.begin == Ended)
            observer->BeginNotifications(&kAnotherClient);
        else if (c.begin == Own)
            observer->BeginNotifications(&kOwnClient);
        else if (c.begin == NoClient)
            observer->BeginNotifications(nullptr);
        if (c.begin == Ended)
            observer->EndNotifications();
        EXPECT_EQ(observer->OnStorageEvents(0, object, c.count, c.codes.empty() ? nullptr : c.codes.data()), S_OK);
        observer->EndNotifications();
        if (c.reloads) {
            EXPECT_TRUE(WaitFor([&] { return reloads.Count() == before + 1; }));
            EXPECT_EQ(MarkOf(task), stored);
        } else {
            std::this_thread::sleep_for(kQuiet);
            EXPECT_EQ(reloads.Count(), before);
            EXPECT_EQ(MarkOf(task), unsaved);
        }
    }

    // Three changes while the task is busy (its lock held here): one reload once it is free.
    const size_t before = reloads.Count();
    ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false));
    observer->BeginNotifications(&kAnotherClient);
    for (int change = 0; change < 3; ++change)
        observer->OnStorageEvents(0, object, 1, &blob);
    observer->EndNotifications();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    task->DoModifyExit(0, 0, false);
    EXPECT_TRUE(WaitFor([&] { return reloads.Count() == before + 1; }));
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(reloads.Count(), before + 1);
    observer = nullptr;
    task->RemoveHintListener(&reloads);
}

TEST_F(ObserverTest, AChangeOfATaskNotLoadedLoadsNothing)
{
    size_t stored = 0;
    const CtqComPtr<CvxwTask> task = LoadStored(kTaskId, &stored);  // the local configuration is watched
    ASSERT_TRUE(task);
    StoreObject(m_Local, kOtherId, Bytes());
    const size_t loaded = TaskManager().GetLoadedTaskCount();
    const uint32_t deliveries = Counts().deliveries;
    ChangeStored(kOtherId);
    EXPECT_TRUE(DeliveredSince(deliveries));
    std::this_thread::sleep_for(kQuiet);
    EXPECT_FALSE(TaskManager().IsTaskLoaded(Stored(kOtherId).Get()));
    EXPECT_EQ(TaskManager().GetLoadedTaskCount(), loaded);
    EXPECT_EQ(MarkOf(task), stored);
}

TEST_F(ObserverTest, TheOwnClientsCommitReloadsNothing)
{
    size_t stored = 0;
    CtqComPtr<CvxwTask> task = LoadStored(kTaskId, &stored);
    ASSERT_TRUE(task);
    Reloads reloads;
    task->AddHintListener(&reloads);
    const CvxwTQIMHolder identity(task.get());

    // Committed and then marked in memory while the task's lock is held here: a reload of the
    // commit would wait for the lock and then bring back the committed content.
    const uint32_t deliveries = Counts().deliveries;
    ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false));
    EXPECT_TRUE(TaskManager().CommitTask(identity.Get(), true));
    MarkInMemory(task, MarkOf(task) + 1);
    EXPECT_TRUE(DeliveredSince(deliveries));
    task->DoModifyExit(0, 0, false);
    const size_t unsaved = MarkOf(task);
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(reloads.Count(), 0u);
    EXPECT_EQ(MarkOf(task), unsaved);

    // Another client's change after it is heard.
    stored = ChangeStored(kTaskId);
    EXPECT_TRUE(WaitFor([&] { return MarkOf(task) == stored; }));
    EXPECT_EQ(reloads.Count(), 1u);
    task->RemoveHintListener(&reloads);
    Settle(task);
}

TEST_F(ObserverTest, StoppingDuringAReloadWaitsForIt)
{
    size_t stored = 0;
    CtqComPtr<CvxwTask> task = LoadStored(kTaskId, &stored);
    ASSERT_TRUE(task);
    const CtqComPtr<IvxsObject> object = StoreObjectOf(kTaskId);
    ASSERT_TRUE(object);
    std::atomic<bool> reloading{false}, reloaded{false};
    Reloads reloads;
    reloads.m_Reaction = [&](CvxwUpdateHint* hint) {
        if (!hint->m_TaskReplaced || reloading.exchange(true))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        reloaded = true;
    };
    task->AddHintListener(&reloads);

    CtqComPtr<CvxwVXSObserver> observer = NewObserver();
    const DWORD blob = VXS_PROP_BLOB;
    observer->BeginNotifications(&kAnotherClient);
    observer->OnStorageEvents(0, object, 1, &blob);
    observer->EndNotifications();
    ASSERT_TRUE(WaitFor([&] { return reloading.load(); }));
    observer = nullptr;
    EXPECT_TRUE(reloaded.load());
    task->RemoveHintListener(&reloads);
}

// The task of a named configuration that no one else holds: its last reference goes on the
// observer's thread after the reload, and with it the configuration's wrapper and its observer;
// the thread then ends on its own. (Another task stays, so that the framework's final clean-up
// does not come on that thread as well.)
TEST_F(ObserverTest, ALastReferenceDroppedOnTheObserversThreadEndsTheObserverThere)
{
    const CtqComPtr<CvxwTask> keeper = NewTask();
    const tq::wstring address = MakeConfiguration(vxsSimOtherSystem, u"LAB");
    size_t stored = 0;
    CtqComPtr<CvxwTask> task = LoadStored(kTaskId, &stored, address);
    ASSERT_TRUE(task);
    const CvxwTQIMHolder identity(task.get());
    Reloads reloads;
    std::atomic<bool> reloading{false}, released{false};
    std::atomic<HANDLE> reloader{nullptr};
    CvxwTask* reloaded = task.get();
    reloads.m_Reaction = [&](CvxwUpdateHint* hint) {
        if (!hint->m_TaskReplaced || reloading.exchange(true))
            return;
        reloader = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
        WaitFor([&] { return released.load(); });
        reloaded->RemoveHintListener(&reloads);  // the task ends after the reload, past this test
    };
    task->AddHintListener(&reloads);
    // Another configuration handed out since: the wrapper is held by the task's entry alone.
    const CtqComPtr<CvxwReferencedVXSConfiguration> elsewhere =
        TaskManager().GetReferencedConfigurationByName(MakeConfiguration(vxsSimOtherSystem, u"ELSEWHERE").c_str());
    ASSERT_TRUE(elsewhere);
    const uint32_t observers = Counts().liveObservers;

    ChangeStored(kTaskId, address);
    ASSERT_TRUE(WaitFor([&] { return reloading.load(); }));
    task = nullptr;
    released = true;
    EXPECT_TRUE(WaitFor([&] {
        return !TaskManager().IsTaskLoaded(identity.Get()) && Counts().liveObservers == observers - 1;
    }));
    {
        CtqSingleLock guard(TaskManager().m_ConfigurationLock);
        EXPECT_EQ(TaskManager().m_ReferencedConfigurations.count(address), 0u);
    }
    ASSERT_NE(reloader.load(), nullptr);
    EXPECT_EQ(WaitForSingleObject(reloader.load(), 10000), WAIT_OBJECT_0);
    CloseHandle(reloader.load());
}

// The reload waits for the task's lock under the load lock for a bounded time only, and tries
// again later: a thread that holds the lock and loads another task meanwhile gets the load lock.
TEST_F(ObserverTest, AThreadHoldingATasksLockLoadsAnotherWhileAReloadWaitsForThatLock)
{
    size_t stored = 0;
    CtqComPtr<CvxwTask> task = LoadStored(kTaskId, &stored);
    ASSERT_TRUE(task);
    StoreObject(m_Local, kOtherId, BlobOf(NewTask()));
    CvxwTQIMHolder other = Stored(kOtherId);

    ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false));
    const uint32_t deliveries = Counts().deliveries;
    stored = ChangeStored(kTaskId);
    EXPECT_TRUE(DeliveredSince(deliveries));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reload now waits for the lock
    const CtqComPtr<CvxwTask> loaded = TaskManager().GetTask(&other.record);
    EXPECT_TRUE(loaded);
    task->DoModifyExit(0, 0, false);
    EXPECT_TRUE(WaitFor([&] { return MarkOf(task) == stored; }));
    Settle(task);
}

}  // namespace
