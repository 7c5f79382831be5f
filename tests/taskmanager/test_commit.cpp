// Commit, revert, blobs, files and names of registered tasks, against the configuration store's
// stand-in: what a commit writes (and leaves alone when a store call fails), what a revert reads
// back, the blob and file copies, and the storage site told of a rename without a manager lock
// held.
#include "common.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include <Hosts/Include/vxServerSite.h>
#include <Task/Plugins/PluginManager.h>

#include "kit/hints.h"

namespace {

using taskmanager::Bytes;

const GUID kObject = tq::MakeGuid("5A3C1E20-7B4D-4C6E-9F80-1A2B3C4D5E01");
const GUID kRenamedObject = tq::MakeGuid("BFCD11BE-BF2A-48F7-B2AD-E158433E93A3");
const GUID kRenamedType = tq::MakeGuid("D45B2AEA-904C-459C-9BFD-18B0EF23D6EF");

CvxwTaskManager& TaskManager()
{
    return CvxwTaskManager::GetManager();
}

// The storage site of the explorer: records each change notification; with a probe, it also asks
// the manager for a task's name and every task from another thread and waits for them, as a host
// that hands the notification to its own thread does.
class StorageSite : public IvxTaskServerSite {
public:
    struct Notice {
        TQIM record;
        DWORD flags;
        const GUID* view;
        DWORD value;
        DWORD reserved;
        bool answered;  // the probe's calls returned while the notification was being made
    };

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxTaskServerSite>()))
            return E_NOINTERFACE;
        *out = static_cast<IvxTaskServerSite*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(NotifyTaskChanged)(const TQIM* task, DWORD flags, const GUID* view, DWORD value, DWORD reserved) override
    {
        bool answered = true;
        if (m_Probe) {
            auto done = std::make_shared<std::promise<void>>();
            std::future<void> finished = done->get_future();
            CvxwTask* probe = m_Probe;
            std::thread asker([probe, done] {
                tq::wstring name = TaskManager().GetTaskName(probe);
                std::vector<CtqComPtr<CvxwTask>> all;
                TaskManager().GetAllTasks(all);
                done->set_value();
            });
            answered = finished.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Askers.push_back(std::move(asker));
        }
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Notices.push_back({*task, flags, view, value, reserved, answered});
        return S_OK;
    }
    STDMETHOD(DisableModeless)(LONG) override { return S_OK; }
    STDMETHOD(RunModifyWizard)(const TQIM*, const GUID*, const GUID*, TQIM*) override { return E_NOTIMPL; }
    STDMETHOD(GetHostObject)(const TQIM*, REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }

    std::vector<Notice> Notices()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Notices;
    }
    // The askers are joined once whoever notified has left its locks.
    void JoinAskers()
    {
        std::vector<std::thread> askers;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            askers.swap(m_Askers);
        }
        for (std::thread& asker : askers)
            asker.join();
    }

    CvxwTask* m_Probe = nullptr;

private:
    std::atomic<ULONG> m_Refs{1};
    std::mutex m_Lock;
    std::vector<Notice> m_Notices;
    std::vector<std::thread> m_Askers;
};

class CommitTest : public taskmanager::ManagerTest {
protected:
    void TearDown() override
    {
        CvxwPluginManager::StaticSetServerSite(nullptr);
        m_Site.JoinAskers();
        ManagerTest::TearDown();
    }

    // The task of a store object holding the blob, loaded once a watching observer has heard of
    // the write, so that its reload does not meet the test's own steps.
    CtqComPtr<CvxwTask> StoredTask(const Bytes& blob, const GUID& id = kObject)
    {
        const vxsSimCounts before = Counts();
        StoreObject(m_Local, id, blob);
        StoreStyle(m_Local, id, taskmanager::kStyle);
        for (int i = 0; i < 400 && before.liveObservers && Counts().deliveries == before.deliveries; ++i)
            Sleep(5);
        const CvxwTQIMHolder identity = Stored(id);
        return TaskManager().GetTask(&identity.record);
    }
    // The registry entry's committed copy, and a replacement of it.
    static Bytes Committed(CvxwTask* task)
    {
        CtqSingleLock lock(TaskManager().m_RegistryLock);
        const auto it = TaskManager().FindEntryOf(task);
        if (it == TaskManager().m_Tasks.end() || !it->second.committedBlob)
            return Bytes();
        return Bytes(it->second.committedBlob, it->second.committedBlob + it->second.committedBlobSize);
    }
    static void SetCommitted(CvxwTask* task, const Bytes& bytes)
    {
        CtqSingleLock lock(TaskManager().m_RegistryLock);
        const auto it = TaskManager().FindEntryOf(task);
        ASSERT_NE(it, TaskManager().m_Tasks.end());
        ASSERT_TRUE(it->second.SetCommittedBlob(bytes.data(), static_cast<ULONG>(bytes.size())));
    }
    static bool HasCommitted(CvxwTask* task)
    {
        CtqSingleLock lock(TaskManager().m_RegistryLock);
        const auto it = TaskManager().FindEntryOf(task);
        return it != TaskManager().m_Tasks.end() && it->second.committedBlob;
    }
    // Each save gives the task a new GUID, which its blob carries: the blob of the latest save
    // carries the task's present one, and two saves of the same content differ in it alone.
    static bool Carries(const Bytes& blob, const GUID& guid)
    {
        const auto* bytes = reinterpret_cast<const BYTE*>(&guid);
        return std::search(blob.begin(), blob.end(), bytes, bytes + sizeof guid) != blob.end();
    }
    static Bytes Content(Bytes blob, const GUID& guid)
    {
        const auto* bytes = reinterpret_cast<const BYTE*>(&guid);
        const auto at = std::search(blob.begin(), blob.end(), bytes, bytes + sizeof guid);
        if (at != blob.end())
            std::fill(at, at + sizeof guid, BYTE(0));
        return blob;
    }
    static void SetStateText(CvxwTask* task, const tq::wstring& text)
    {
        CtqSingleLock lock(task->m_StateTextLock);
        task->m_StateText = text;
    }
    static tq::wstring StateText(CvxwTask* task)
    {
        CtqSingleLock lock(task->m_StateTextLock);
        return task->m_StateText;
    }
    static bool Commit(CvxwTask* task, bool force) { return TaskManager().CommitTask(CvxwTQIMHolder(task).Get(), force); }
    static void Revert(CvxwTask* task) { TaskManager().RevertTask(CvxwTQIMHolder(task).Get()); }

    // A file of the test's own folder.
    static tq::wstring FilePath(const char16_t* name)
    {
        WCHAR temp[MAX_PATH] = {};
        const tq::wstring folder = tq::wstring(temp, GetTempPathW(MAX_PATH, temp)) + u"blobs";
        support::MakeFolder(folder);
        return folder + u"\\" + name;
    }
    static Bytes FileBytes(const tq::wstring& path)
    {
        std::ifstream in(support::Host(path), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const tq::wstring& path, const Bytes& bytes)
    {
        std::ofstream out(support::Host(path), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static size_t FilesIn(const tq::wstring& path)
    {
        const tq::wstring pattern = path.substr(0, path.find_last_of(u'\\')) + u"\\*";
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW(pattern.c_str(), &found);
        size_t count = 0;
        if (search == INVALID_HANDLE_VALUE)
            return 0;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ++count;
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return count;
    }
    void UseSite()
    {
        CvxwPluginManager::StaticSetServerSite(static_cast<IvxTaskServerSite*>(&m_Site));
    }

    StorageSite m_Site;
};

// A clean task is written only when forced, into its entry's copy or into its store object.
TEST_F(CommitTest, CleanTaskIsWrittenOnlyWhenForced)
{
    const Bytes marker{1, 2, 3};
    for (const bool stored : {false, true}) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(testing::Message() << "stored " << stored << ", force " << force);
            CtqComPtr<CvxwTask> task = stored ? StoredTask(NamedBlob(u"Stored")) : NewTask();
            ASSERT_TRUE(task);
            ASSERT_TRUE(Commit(task, true));
            ASSERT_FALSE(task->IsModified());
            if (!stored)
                SetCommitted(task, marker);
            const uint32_t commits = Counts().commits;

            const Bytes storedBefore = ReadStored(m_Local, kObject);

            EXPECT_TRUE(Commit(task, force));
            if (stored) {
                EXPECT_EQ(Counts().commits, commits + (force ? 1 : 0));
                if (force)
                    EXPECT_TRUE(Carries(ReadStored(m_Local, kObject), task->m_TaskGuid));
                else
                    EXPECT_EQ(ReadStored(m_Local, kObject), storedBefore);
            } else if (force) {
                EXPECT_TRUE(Carries(Committed(task), task->m_TaskGuid));
            } else {
                EXPECT_EQ(Committed(task), marker);
            }
        }
    }
}

// The revert of a task in no store that was never committed commits it first: nothing changes.
TEST_F(CommitTest, RevertOfNeverCommittedTaskLeavesItUnchanged)
{
    CtqComPtr<CvxwTask> task = NewTask();
    ASSERT_TRUE(task);
    ASSERT_FALSE(HasCommitted(task));
    TaskManager().SetTaskName(task, u"Kept name");
    SetStateText(task, u"Kept text");
    const Bytes before = Content(BlobOf(task), task->m_TaskGuid);

    Revert(task);

    EXPECT_TRUE(HasCommitted(task));
    EXPECT_EQ(TaskManager().GetTaskName(task), u"Kept name");
    EXPECT_EQ(StateText(task), u"Kept text");
    const Bytes after = BlobOf(task);
    EXPECT_EQ(Content(after, task->m_TaskGuid), before);
}

// The revert of a task in no store reads its committed copy back.
TEST_F(CommitTest, RevertReadsTheCommittedCopy)
{
    CtqComPtr<CvxwTask> task = NewTask();
    ASSERT_TRUE(task);
    TaskManager().SetTaskName(task, u"Committed name");
    ASSERT_TRUE(Commit(task, true));
    TaskManager().SetTaskName(task, u"Edited name");

    Revert(task);

    EXPECT_EQ(TaskManager().GetTaskName(task), u"Committed name");
}

// A stored blob of at most one byte holds no task: the revert empties the task and says so once.
TEST_F(CommitTest, RevertOfStoredTaskWithoutContentEmptiesIt)
{
    for (const Bytes& blob : {Bytes(), Bytes{0}}) {
        SCOPED_TRACE(testing::Message() << blob.size() << " bytes");
        CtqComPtr<CvxwTask> task = StoredTask(blob);
        ASSERT_TRUE(task);
        const GUID before = task->m_TaskGuid;
        tqkit::RecordingListener listener;
        task->AddHintListener(&listener);

        Revert(task);

        task->RemoveHintListener(&listener);
        EXPECT_NE(task->m_TaskGuid, before);  // a new empty task
        const auto hints = listener.Hints();
        ASSERT_EQ(hints.size(), 1u);
        EXPECT_TRUE(hints[0]->m_ForAllWorkAreas);
        EXPECT_TRUE(hints[0]->m_Changed);
        EXPECT_TRUE(hints[0]->m_TaskReplaced);
        EXPECT_EQ(ReadStored(m_Local, kObject), blob);
        task = nullptr;
    }
}

// The revert of a stored task reads the stored blob back over the task's edits.
TEST_F(CommitTest, RevertOfStoredTaskReloadsTheStoredBlob)
{
    CtqComPtr<CvxwTask> source = NewTask();
    ASSERT_TRUE(source);
    SetStateText(source, u"Stored text");
    CtqComPtr<CvxwTask> task = StoredTask(BlobOf(source));
    ASSERT_TRUE(task);
    ASSERT_EQ(StateText(task), u"Stored text");
    SetStateText(task, u"Edited text");

    Revert(task);

    EXPECT_EQ(StateText(task), u"Stored text");
}

// The blob of a task in no store that was never committed is the fresh commit; a stored task
// has none to give.
TEST_F(CommitTest, BlobOfTask)
{
    CtqComPtr<CvxwTask> unstored = NewTask();
    ASSERT_TRUE(unstored);
    ASSERT_FALSE(HasCommitted(unstored));
    BYTE* blob = nullptr;
    ULONG size = 0;
    ASSERT_TRUE(TaskManager().GetTaskBlob(unstored, &blob, &size));
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(Bytes(blob, blob + size), Committed(unstored));
    EXPECT_TRUE(Carries(Bytes(blob, blob + size), unstored->m_TaskGuid));
    vxwCleanupTaskBlob(blob);

    CtqComPtr<CvxwTask> stored = StoredTask(NamedBlob(u"Stored"));
    ASSERT_TRUE(stored);
    blob = reinterpret_cast<BYTE*>(1);
    size = 1;
    EXPECT_FALSE(TaskManager().GetTaskBlob(stored, &blob, &size));
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(ReportsWith(u"Cannot get blob of VXS based task"), 1u);
    EXPECT_FALSE(TaskManager().GetTaskBlob(nullptr, &blob, &size));
}

// Each failing store call leaves the stored blob as it was, nothing of the commit pending in the
// task's client, and answers false with its report; the next commit stores the task.
TEST_F(CommitTest, StoreFailureLeavesTheStoredBlob)
{
    struct Case {
        const char* what;
        vxsSimOperation operation;
        HRESULT code;
        const char16_t* report;
    };
    const Case cases[] = {
        {"object lookup", vxsSimOpGetObject, E_FAIL, u"VXS GetObject Failed: 80004005"},
        {"blob property", vxsSimOpGetProperty, E_FAIL, u"VXS GetBlob Failed."},
        {"no blob value", vxsSimOpGetProperty, S_FALSE, u"VXS GetBlob Failed."},
        {"emptying the blob", vxsSimOpSetSize, STG_E_MEDIUMFULL, u"VXS Commit Exception"},
        {"failed write", vxsSimOpWriteAt, STG_E_MEDIUMFULL, u"VXS Commit Exception"},
        {"short write", vxsSimOpWriteAt, S_FALSE, u"VXS Commit Exception"},
        {"object commit", vxsSimOpObjectCommit, E_FAIL, u"VXS Object Commit Failed"},
        {"configuration commit", vxsSimOpConfigurationCommit, E_FAIL, u"VXS Config Commit Failed"},
    };
    const Bytes blob = NamedBlob(u"Stored");
    CtqComPtr<CvxwTask> task = StoredTask(blob);
    ASSERT_TRUE(task);
    CtqComPtr<IvxsConfiguration> client;
    {
        CtqSingleLock lock(TaskManager().m_RegistryLock);
        const auto it = TaskManager().FindEntryOf(task);
        ASSERT_NE(it, TaskManager().m_Tasks.end());
        ASSERT_TRUE(it->second.configuration);
        it->second.configuration->GetConfiguration(&client);
    }
    ASSERT_TRUE(client);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t reports = ReportsWith(c.report);
        Fail(c.operation, c.code);

        EXPECT_FALSE(Commit(task, true));

        Fail(c.operation, S_OK, 0);
        EXPECT_EQ(ReadStored(m_Local, kObject), blob);
        EXPECT_EQ(ReportsWith(c.report), reports + 1);
        // Whatever the commit left pending in the task's client would be stored now.
        CtqComPtr<IvxsObject> object;
        ASSERT_EQ(client->GetObject(kObject, &object), S_OK);
        ASSERT_EQ(object->Commit(0), S_OK);
        ASSERT_EQ(client->Commit(0, 0), S_OK);
        EXPECT_EQ(ReadStored(m_Local, kObject), blob);
    }
    EXPECT_TRUE(Commit(task, false));  // still unwritten, so not clean
    EXPECT_TRUE(Carries(ReadStored(m_Local, kObject), task->m_TaskGuid));
}

// A file of a stored task holds the store's bytes, written without saving the clean task; one of
// a task in no store holds its committed copy.
TEST_F(CommitTest, TaskWrittenToFile)
{
    const Bytes blob = NamedBlob(u"Stored");
    CtqComPtr<CvxwTask> stored = StoredTask(blob);
    ASSERT_TRUE(stored);
    const tq::wstring path = FilePath(u"stored.blob");
    WriteFile(path, Bytes{9, 9, 9});
    const uint32_t commits = Counts().commits;
    ASSERT_TRUE(TaskManager().WriteTaskToFile(stored, path.c_str()));
    EXPECT_EQ(FileBytes(path), blob);
    EXPECT_EQ(Counts().commits, commits);

    CtqComPtr<CvxwTask> unstored = NewTask();
    ASSERT_TRUE(unstored);
    const tq::wstring other = FilePath(u"unstored.blob");
    ASSERT_TRUE(TaskManager().WriteTaskToFile(unstored, other.c_str()));
    EXPECT_FALSE(Committed(unstored).empty());
    EXPECT_EQ(FileBytes(other), Committed(unstored));
    EXPECT_EQ(FilesIn(path), 2u);  // no file left beside them
}

// A write that fails on the way leaves the file that was there, and nothing beside it.
TEST_F(CommitTest, FailedFileWriteLeavesTheOldFile)
{
    struct Case {
        const char* what;
        vxsSimOperation operation;
        HRESULT code;
    };
    const Case cases[] = {
        {"object lookup", vxsSimOpGetObject, E_FAIL},
        {"blob property", vxsSimOpGetProperty, E_FAIL},
        {"no blob value", vxsSimOpGetProperty, S_FALSE},
        {"blob read", vxsSimOpValueRead, E_FAIL},
    };
    CtqComPtr<CvxwTask> task = StoredTask(NamedBlob(u"Stored"));
    ASSERT_TRUE(task);
    const tq::wstring path = FilePath(u"old.blob");
    const Bytes old{7, 7, 7, 7};
    WriteFile(path, old);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fail(c.operation, c.code);
        EXPECT_FALSE(TaskManager().WriteTaskToFile(task, path.c_str()));
        Fail(c.operation, S_OK, 0);
        EXPECT_EQ(FileBytes(path), old);
        EXPECT_EQ(FilesIn(path), 1u);
    }
    EXPECT_FALSE(TaskManager().WriteTaskToFile(task, (FilePath(u"missing") + u"\\folder\\new.blob").c_str()));
    EXPECT_FALSE(TaskManager().WriteTaskToFile(nullptr, path.c_str()));
}

// A rename reaches the entry or the store object, and the storage site once with the fixed record.
TEST_F(CommitTest, RenameTellsTheStorageSiteOnce)
{
    UseSite();
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored" : "in no store");
        CtqComPtr<CvxwTask> task = stored ? StoredTask(NamedBlob(u"Stored")) : NewTask();
        ASSERT_TRUE(task);
        const size_t before = m_Site.Notices().size();
        const tq::wstring name = stored ? u"Stored renamed" : u"Renamed";

        TaskManager().SetTaskName(task, name);

        BSTR read = nullptr;
        TaskManager().GetTaskName(task, &read);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(tq::wstring(read), name);
        SysFreeString(read);
        if (stored) {
            const Bytes bytes = ReadStored(m_Local, kObject, VXS_PROP_NAME);
            EXPECT_EQ(tq::wstring(reinterpret_cast<const WCHAR*>(bytes.data()), bytes.size() / sizeof(WCHAR)), name);
        }
        const auto notices = m_Site.Notices();
        ASSERT_EQ(notices.size(), before + 1);
        const StorageSite::Notice& notice = notices.back();
        EXPECT_EQ(notice.record.cbSize, 72u);
        EXPECT_EQ(notice.record.ObjectID, kRenamedObject);
        EXPECT_EQ(notice.record.ItemType, kRenamedType);
        EXPECT_EQ(notice.flags, 0x0C00u);
        EXPECT_EQ(notice.view, nullptr);
        EXPECT_EQ(notice.value, 0u);
        EXPECT_EQ(notice.reserved, 0u);
    }
}

// A site that asks the manager about its tasks from its own thread while it is told of a rename
// is answered: no lock of the manager is held over the notification.
TEST_F(CommitTest, SiteThatAsksTheManagerIsAnswered)
{
    CtqComPtr<CvxwTask> stored = StoredTask(NamedBlob(u"Stored"));
    CtqComPtr<CvxwTask> unstored = NewTask();
    ASSERT_TRUE(stored && unstored);
    m_Site.m_Probe = unstored;
    UseSite();

    TaskManager().SetTaskName(stored, u"Asked");
    TaskManager().SetTaskName(unstored, u"Asked too");

    const auto notices = m_Site.Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_TRUE(notices[0].answered);
    EXPECT_TRUE(notices[1].answered);
}

// A task of a stored kind whose entry has no configuration reaches no store.
TEST_F(CommitTest, StoredKindWithoutConfigurationLeavesTheStoreAlone)
{
    const Bytes blob = NamedBlob(u"Stored");
    CtqComPtr<CvxwTask> task = StoredTask(blob);
    ASSERT_TRUE(task);
    CtqComPtr<CvxwReferencedVXSConfiguration> configuration;
    {
        CtqSingleLock lock(TaskManager().m_RegistryLock);
        const auto it = TaskManager().FindEntryOf(task);
        ASSERT_NE(it, TaskManager().m_Tasks.end());
        configuration = it->second.configuration;
        it->second.configuration = nullptr;
    }
    const tq::wstring path = FilePath(u"none.blob");
    const Bytes storedName = ReadStored(m_Local, kObject, VXS_PROP_NAME);
    task->SetModified();

    EXPECT_FALSE(Commit(task, true));
    EXPECT_FALSE(TaskManager().WriteTaskToFile(task, path.c_str()));
    Revert(task);
    TaskManager().SetTaskName(task, u"Not stored");
    BSTR name = reinterpret_cast<BSTR>(1);
    TaskManager().GetTaskName(task, &name);

    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(ReadStored(m_Local, kObject), blob);
    EXPECT_EQ(ReadStored(m_Local, kObject, VXS_PROP_NAME), storedName);
    EXPECT_TRUE(FileBytes(path).empty());
    CtqSingleLock lock(TaskManager().m_RegistryLock);
    TaskManager().FindEntryOf(task)->second.configuration = configuration;
}

}  // namespace
