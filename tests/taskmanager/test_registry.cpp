// The registry: tasks found and made by identity (stored ones loaded from the store, with the
// stored style when the blob is empty; incomplete identities completed from the store, or refused
// when that fails), re-keyed (never onto another task's identity, never past a store failure),
// the recent list and the quick return from a blob, tasks from blobs and streams with their
// committed copies, the final clean-up, and the leak box at unload.
#include <cstdio>
#include <map>

#include <tqsim/commdlg.h>

#include <Task/Core/Language.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Execution/ExecutionThreadPool.h>
#include <Task/Plugins/PluginManager.h>

#include "../support/child.h"
#include "../threadpool/common.h"
#include "common.h"

namespace {

using namespace taskmanager;
using Registry = ManagerTest;

const GUID kTask = tq::MakeGuid("7D2E3F40-5B6C-4D7E-8F90-A1B2C3D4E101");
const GUID kOtherTask = tq::MakeGuid("7D2E3F40-5B6C-4D7E-8F90-A1B2C3D4E102");
const GUID kFolder = tq::MakeGuid("7D2E3F40-5B6C-4D7E-8F90-A1B2C3D4E103");

CvxwTaskManager& TM()
{
    return CvxwTaskManager::GetManager();
}

GUID ActiveStyle(CvxwTask* task)
{
    GUID style = GUID_NULL;
    task->GetActiveStyleID(&style);
    return style;
}

TEST_F(Registry, NewTaskIsRegisteredUnderItsIdentityUntilItsLastRelease)
{
    CtqComPtr<CvxwTask> task = NewTask();
    ASSERT_TRUE(task);
    const CvxwTQIMHolder identity(task.get());
    EXPECT_TRUE(IsEqualGUID(identity.Get().ItemType, kvxwUnstoredTaskKind));
    EXPECT_TRUE(TM().IsTaskLoaded(identity.Get()));
    EXPECT_EQ(TM().GetTask(&identity.Get()).get(), task.get());
    task = nullptr;
    EXPECT_FALSE(TM().IsTaskLoaded(identity.Get()));
    EXPECT_EQ(TM().GetLoadedTaskCount(), 0u);
}

TEST_F(Registry, TaskInNoStoreIsNamedWithTheDefaultName)
{
    const CvxwTQIMHolder identity = Unstored(kTask);
    const CtqComPtr<CvxwTask> task = TM().GetTask(&identity.Get());
    ASSERT_TRUE(task);
    EXPECT_EQ(tq::ToUtf8(TM().GetTaskName(task)), tq::ToUtf8(vxwLoadResourceString(118)));
}

TEST_F(Registry, StoredTaskIsLoadedFromItsBlob)
{
    const Bytes blob = BlobOf(NewTask());
    StoreObject(m_Local, kTask, blob);
    const CvxwTQIMHolder identity = Stored(kTask);
    const CtqComPtr<CvxwTask> task = TM().GetTask(&identity.Get());
    ASSERT_TRUE(task);
    EXPECT_TRUE(IsEqualGUID(ActiveStyle(task), kStyle));
    EXPECT_EQ(TM().GetTask(&identity.Get()).get(), task.get());
}

// A blob of at most one byte holds no task: the task is empty, of the style the object names.
TEST_F(Registry, StoredBlobOfAtMostOneByteGivesAnEmptyTaskOfTheStoredStyle)
{
    for (const Bytes& blob : {Bytes(), Bytes{0x7F}}) {
        SCOPED_TRACE(blob.size());
        StoreObject(m_Local, kTask, blob);
        StoreStyle(m_Local, kTask, kStyle);
        const CvxwTQIMHolder identity = Stored(kTask);
        const CtqComPtr<CvxwTask> task = TM().GetTask(&identity.Get());
        ASSERT_TRUE(task);
        EXPECT_TRUE(IsEqualGUID(ActiveStyle(task), kStyle));
        EXPECT_FALSE(task->IsModified());
    }
}

TEST_F(Registry, StoredIdentityWithoutItsObjectOrConfigurationGivesNoTask)
{
    const CvxwTQIMHolder missing = Stored(kTask);
    EXPECT_FALSE(TM().GetTask(&missing.Get()));
    Fail(vxsSimOpGetConfigurationEx, E_ACCESSDENIED, ~0u);
    const CvxwTQIMHolder elsewhere = Stored(kTask, u"\\\\NOWHERE|");
    EXPECT_FALSE(TM().GetTask(&elsewhere.Get()));
    Fail(vxsSimOpGetConfigurationEx, S_OK, 0);
    EXPECT_EQ(TM().GetLoadedTaskCount(), 0u);
}

TEST_F(Registry, IncompleteIdentityIsCompletedFromTheStoreOrNamesNoTask)
{
    StoreObject(m_Local, kFolder, Bytes());
    StoreObject(m_Local, kTask, Bytes(), &kFolder);
    StoreStyle(m_Local, kTask, kStyle);
    CvxwTQIMHolder incomplete;
    incomplete.record.ObjectID = kTask;

    // The container query fails: the identity cannot be completed and no task is registered.
    Fail(vxsSimOpObjectContainer, E_ACCESSDENIED);
    EXPECT_FALSE(TM().GetTask(&incomplete.Get()));
    EXPECT_EQ(TM().GetLoadedTaskCount(), 0u);

    const CtqComPtr<CvxwTask> task = TM().GetTask(&incomplete.Get());
    ASSERT_TRUE(task);
    const CvxwTQIMHolder completed(task.get());
    EXPECT_TRUE(IsEqualGUID(completed.Get().ItemType, kvxwStoredTaskKind));
    EXPECT_EQ(completed.Get().Location, nullptr);
    ASSERT_EQ(completed.Get().PathCount, 1u);
    EXPECT_TRUE(IsEqualGUID(completed.Get().Path[0], kFolder));
    EXPECT_EQ(TM().GetTask(&Stored(kTask).Get()).get(), task.get());
}

TEST_F(Registry, ReKeyingOntoAnotherTasksIdentityIsRefused)
{
    const CtqComPtr<CvxwTask> first = NewTask();
    const CtqComPtr<CvxwTask> second = NewTask();
    ASSERT_TRUE(first && second);
    const CvxwTQIMHolder firstIdentity(first.get());
    const CvxwTQIMHolder secondIdentity(second.get());
    IvxwTask* api = &first->m_TaskInterface;

    EXPECT_EQ(api->SetTQIM(&secondIdentity.Get()), E_FAIL);
    EXPECT_EQ(CompareExplorerItemInfo(CvxwTQIMHolder(first.get()).Get(), firstIdentity.Get()), 0);
    EXPECT_EQ(TM().GetTask(&firstIdentity.Get()).get(), first.get());
    EXPECT_EQ(TM().GetTask(&secondIdentity.Get()).get(), second.get());

    // A free identity moves the entry.
    const CvxwTQIMHolder fresh = Unstored(kTask);
    EXPECT_EQ(api->SetTQIM(&fresh.Get()), S_OK);
    EXPECT_FALSE(TM().IsTaskLoaded(firstIdentity.Get()));
    EXPECT_EQ(TM().GetTask(&fresh.Get()).get(), first.get());
    EXPECT_EQ(TM().GetLoadedTaskCount(), 2u);
}

TEST_F(Registry, ReKeyingPastAStoreFailureChangesNothing)
{
    const CtqComPtr<CvxwTask> task = NewTask();
    ASSERT_TRUE(task);
    const CvxwTQIMHolder before(task.get());
    Fail(vxsSimOpGetConfigurationEx, E_ACCESSDENIED, ~0u);
    const CvxwTQIMHolder elsewhere = Stored(kTask, u"\\\\NOWHERE|");
    IvxwTask* api = &task->m_TaskInterface;
    EXPECT_EQ(api->SetTQIM(&elsewhere.Get()), E_ACCESSDENIED);
    Fail(vxsSimOpGetConfigurationEx, S_OK, 0);
    EXPECT_EQ(CompareExplorerItemInfo(CvxwTQIMHolder(task.get()).Get(), before.Get()), 0);
    EXPECT_EQ(TM().GetTask(&before.Get()).get(), task.get());
}

TEST_F(Registry, RecentListKeepsTheThreeNewestAndTakingRemoves)
{
    std::vector<CtqComPtr<CvxwTask>> tasks;
    std::vector<GUID> ids;
    for (int i = 0; i < 4; ++i) {
        tasks.push_back(NewTask());
        GUID id = GUID_NULL;
        CoCreateGuid(&id);
        ids.push_back(id);
        TM().AddToRecentList(id, tasks.back()->GetUnknown());
    }
    CtqComPtr<IUnknown> taken;
    EXPECT_EQ(TM().TakeFromRecentList(ids[0], &taken), E_FAIL);
    EXPECT_FALSE(taken);
    EXPECT_EQ(TM().TakeFromRecentList(ids[2], &taken), S_OK);
    EXPECT_EQ(CvxwTask::FromUnknown(taken).get(), tasks[2].get());
    taken = nullptr;
    EXPECT_EQ(TM().TakeFromRecentList(ids[2], &taken), E_FAIL);
    // The list's reference was the last one of the task it drops: releasing it ends the task.
    const CvxwTQIMHolder oldest(tasks[1].get());
    tasks[1] = nullptr;
    TM().ClearRecentList();
    EXPECT_FALSE(TM().IsTaskLoaded(oldest.Get()));
}

// The blob of a recent task returns that object at once: not even the rest of the blob is read.
TEST_F(Registry, BlobOfARecentTaskGivesThatTaskWithoutReading)
{
    const CtqComPtr<CvxwTask> task = NewTask();
    Bytes blob = BlobOf(task);
    TM().AddToRecentList(task->m_TaskGuid, task->GetUnknown());
    blob.resize(13 + 3 * sizeof(GUID));  // the stream header and the three GUIDs only
    const CtqComPtr<CvxwTask> back = TM().TaskFromBlob2(nullptr, blob.data(), static_cast<ULONG>(blob.size()), u"");
    EXPECT_EQ(back.get(), task.get());
    CtqComPtr<IUnknown> taken;
    EXPECT_EQ(TM().TakeFromRecentList(task->m_TaskGuid, &taken), E_FAIL);
}

// A blob read into a new task becomes its committed copy byte for byte; the caller's buffer is
// never written, also when it is no task at all.
TEST_F(Registry, TaskFromBlobKeepsTheBlobAsItsCommittedCopy)
{
    const Bytes good = NamedBlob(u"From a blob");
    Bytes garbage = good;
    for (size_t i = 13; i < garbage.size(); i += 7)
        garbage[i] ^= 0x5A;
    const Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    for (const Bytes& blob : {good, garbage, cut}) {
        const Bytes before = blob;
        const CtqComPtr<CvxwTask> task =
            TM().TaskFromBlob2(nullptr, blob.data(), static_cast<ULONG>(blob.size()), u"");
        EXPECT_EQ(blob, before);
        // A blob that does not read leaves the task made for it, without a committed copy.
        EXPECT_TRUE(task);
        if (&blob != &good || !task)
            continue;
        BYTE* copy = nullptr;
        ULONG size = 0;
        ASSERT_TRUE(TM().GetTaskBlob(task, &copy, &size));
        EXPECT_EQ(Bytes(copy, copy + size), good);
        EXPECT_TRUE(IsEqualGUID(ActiveStyle(task), kStyle));
        vxwCleanupTaskBlob(copy);
    }
}

// A memory stream whose sub-streams are not in its bytes (a loaded one: its directory and parts
// left the bytes): the committed copy carries them, so the blob reads back as the same task.
TEST_F(Registry, TaskFromStreamCommitsTheStreamWithItsParts)
{
    const Bytes saved = BlobOf(NewTask());
    CtqComPtr<CtqMemoryStream> stream = Loaded(std::vector<uint8_t>(saved.begin(), saved.end()));
    CtqStreamBase::RewindAll(stream);

    const CtqComPtr<CvxwTask> task = TM().TaskFromStream(nullptr, stream, u"");
    ASSERT_TRUE(task);
    EXPECT_TRUE(IsEqualGUID(ActiveStyle(task), kStyle));
    BYTE* copy = nullptr;
    ULONG size = 0;
    ASSERT_TRUE(TM().GetTaskBlob(task, &copy, &size));
    const CtqComPtr<CvxwTask> again = TM().TaskFromBlob2(nullptr, copy, size, u"");
    vxwCleanupTaskBlob(copy);
    ASSERT_TRUE(again);
    EXPECT_TRUE(IsEqualGUID(ActiveStyle(again), kStyle));
}

// The clean-up waits for the last task and the last user; then it takes the process-wide objects
// down, but keeps a temporary-data table that still holds data.
TEST_F(Registry, FinalCleanupWaitsForTheLastTaskAndUser)
{
    CtqComPtr<IvxwReferencedVXSConfiguration> local;
    ASSERT_EQ(vxwGetVXSConfiguration(u"", &local), S_OK);
    local = nullptr;
    EXPECT_EQ(Counts().liveObservers, 1u);
    CtqComPtr<CvxwTask> task = NewTask();
    CvxwSymbolTable* temporary = TM().GetSymbolTable();
    CtqComPtr<CtqMemoryStream> held;
    held.Attach(tqCreateMemoryStream(false));
    temporary->AddItem(kOtherTask, held);

    TM().DoFinalCleanup();  // the test counts as a user
    EXPECT_TRUE(CvxwPluginManager::GetManager(false));
    --vxwInUseCount();
    TM().DoFinalCleanup();  // a task is registered
    EXPECT_TRUE(CvxwPluginManager::GetManager(false));
    EXPECT_EQ(Counts().liveObservers, 1u);

    task = nullptr;  // the last task's end runs the clean-up
    EXPECT_FALSE(CvxwPluginManager::GetManager(false));
    EXPECT_EQ(Counts().liveObservers, 0u);
    EXPECT_EQ(Counts().liveConfigurations, 0u);
    EXPECT_EQ(TM().GetSymbolTable(), temporary);
    temporary->RemoveItem(kOtherTask);
    ++vxwInUseCount();
}

// A job of the execution pool that drops the last task leaves the clean-up to the library's own
// finalisation: the pool is not taken down from one of its threads.
TEST_F(Registry, LastTaskReleasedByAPoolJobFinishes)
{
    --vxwInUseCount();
    CtqComPtr<CvxwTask> task = NewTask();
    auto* job = new threadpool::ScriptedJob;
    job->work = [&task] { task = nullptr; };
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(CvxwExecutionThreadPool::GetPool()->Execute(nullptr, nullptr, job, done), S_OK);
    job->Release();
    EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
    CloseHandle(done);
    EXPECT_EQ(TM().GetLoadedTaskCount(), 0u);
    TM().DoFinalCleanup();
    EXPECT_FALSE(CvxwPluginManager::GetManager(false));
    ++vxwInUseCount();
}

// At unload, a manager that still holds a configuration (a stored task a host never released kept
// the final clean-up from running) shows the leak box; one whose clean-up ran does not.
TEST_F(Registry, LeakBoxAtUnloadWhileAConfigurationIsHeld)
{
    struct Case {
        const char* role;
        bool box;
    } const cases[] = {{"LeaksAStoredTask", true}, {"CleansUpBeforeUnload", false}};
    // The leaking child leaks on purpose: the leak checker of a sanitized build is told to let it.
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(given ? given : "") + (given && *given ? ":" : "") + "detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        std::string errors;
        EXPECT_EQ(testchild::RunChild(c.role, std::string(), &errors), 0);
        EXPECT_EQ(errors.find("MessageBox: Leak!: TaskManager destroyed without calling doFinalCleanup") !=
                      std::string::npos,
                  c.box)
            << errors;
    }
}

using Child = ManagerTest;

TEST_F(Child, LeaksAStoredTask)
{
    if (!testchild::IsChild("LeaksAStoredTask"))
        GTEST_SKIP();
    StoreObject(m_Local, kTask, Bytes());
    StoreStyle(m_Local, kTask, kStyle);
    CtqComPtr<CvxwTask> task = TM().GetTask(&Stored(kTask).Get());
    ASSERT_TRUE(task);
    task.Detach();
}

TEST_F(Child, CleansUpBeforeUnload)
{
    if (!testchild::IsChild("CleansUpBeforeUnload"))
        GTEST_SKIP();
    CtqComPtr<IvxwReferencedVXSConfiguration> local;
    ASSERT_EQ(vxwGetVXSConfiguration(u"", &local), S_OK);
    local = nullptr;
    --vxwInUseCount();
    TM().DoFinalCleanup();
    ++vxwInUseCount();
}

}  // namespace
