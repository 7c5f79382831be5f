// A page around its engine's runs: the event log's start and stop entries of a user's run, the
// task saved to the run name after a run made a new log (written beside the file, so a failed
// write keeps the previous file byte for byte), the public active-log change while a run goes on,
// the rebinding of the old log's data to the new log's, and the first activation of a page.
#include <condition_variable>
#include <mutex>

#include <objbase.h>
#include <oleauto.h>
#include <PluginInterface/vxwSupportInterfaces.h>
#include <Task/Core/Language.h>
#include <Task/Execution/ExecutionEventQueue.h>
#include <Task/Model/TaskPersistence.h>

#include "../engineplayback/common.h"
#include "kit/files.h"

namespace {

using engineplayback::PlaybackTest;

std::string Bstr(BSTR text)
{
    const std::string out = text ? tq::ToUtf8(tq::wstring(text, SysStringLen(text))) : std::string();
    SysFreeString(text);
    return out;
}

// A block type whose plug-in object fails to write itself: the task's save fails with it.
constexpr GUID kFailingWrite = {0xB10C0001, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0x57, 0x01}};

class WorkAreaRunTest : public PlaybackTest {
protected:
    tqkit::Scenario KitScenario() override
    {
        tqkit::Scenario scenario = PlaybackTest::KitScenario();
        scenario.Type(blocks::BlockType("W", kFailingWrite, {"Serialize"}));
        return scenario;
    }
    // The source texts of the task's logged events since the last call, in order.
    std::vector<std::string> EventSources()
    {
        std::vector<std::string> out;
        uint32_t reset = 0, count = 0;
        IUnknown** events = nullptr;
        if (task->GetLoggedEventQueue()->GetEvents(&m_NextEvent, &reset, &events, &count) != S_OK || !events)
            return out;
        for (uint32_t i = 0; i < count; ++i) {
            CtqComPtr<IvxwLoggedEvent> event;
            if (events[i] &&
                SUCCEEDED(events[i]->QueryInterface(tq::uuidof<IvxwLoggedEvent>(), reinterpret_cast<void**>(&event)))) {
                BSTR source = nullptr;
                event->GetSourceText(&source);
                out.push_back(Bstr(source));
            }
            if (events[i])
                events[i]->Release();
        }
        CoTaskMemFree(events);
        return out;
    }
    static std::string Text(UINT id) { return tq::ToUtf8(vxwLoadResourceString(id)); }
    static std::string ReadFile(const tq::wstring& path)
    {
        const std::vector<uint8_t> bytes = tqkit::ReadFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    static void WriteFile(const tq::wstring& path, const std::string& bytes) { tqkit::WriteFileText(path, bytes); }
    static tq::wstring RunFile() { return tqkit::PluginKitTest::DataFolder() + u"\\run.vxw"; }
    // The run name is the file the manager asks the task to be saved to after a logging run.
    void SaveAfterLogging(const tq::wstring& path)
    {
        BSTR name = SysAllocString(path.c_str());
        EXPECT_EQ(Manager()->SetPersistStateWhenLogging(1, name), S_OK);
        SysFreeString(name);
    }
    // As the manager does when a run makes a log: the page records into it from then on.
    void RunMakesLog() { area->SetRunCreatedLog(static_cast<IvxwPendingLog*>(static_cast<CvxwLoggedDataGroup*>(log.get()))); }
    void TearDown() override
    {
        if (area)
            area->SetRunCreatedLog(nullptr);
        PlaybackTest::TearDown();
    }

    // The hints that announced the log as a run's new log, for every page.
    size_t NewLogHints()
    {
        size_t n = 0;
        for (const auto& hint : listener.Hints())
            if (hint->m_UpdatedLog && hint->m_ForAllWorkAreas && tqIsSameComObject(hint->m_UpdatedLog, log->GetIdentity()))
                ++n;
        return n;
    }
    // A second log of the task's offline data manager.
    CtqComPtr<IvxwOfflineDataGroup> OtherLog()
    {
        CtqComPtr<IvxwLoggedDataGroup> made;
        CtqComPtr<IvxwOfflineDataGroup> group;
        if (!Enter())
            return group;
        EXPECT_EQ(Manager()->CreateLoggedGroup(nullptr, nullptr, 0, &made), S_OK);
        task->DoModifyExit(0, 0, false);
        if (made)
            made->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&group));
        return group;
    }

    uint32_t m_NextEvent = 0;
};

TEST_F(WorkAreaRunTest, AUsersRunLogsOneStartAndOneStopEventAndOtherRunsNone)
{
    AddBlock("B1");
    struct Case {
        DWORD reasons;
        std::vector<std::string> sources;
    };
    const Case cases[] = {
        {0x2, {Text(671), Text(673)}},
        {0x4, {}},
        {0x2 | 0x8, {Text(671), Text(673)}},
        {0x1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reasons);
        EventSources();
        RunAndFinish(c.reasons);
        EXPECT_EQ(EventSources(), c.sources);
    }
}

TEST_F(WorkAreaRunTest, ARunThatMadeALogSavesTheTaskToTheRunNameOnce)
{
    AddBlock("B1");
    const tq::wstring path = RunFile();
    WriteFile(path, "previous");
    SaveAfterLogging(path);
    RunMakesLog();
    RunAndFinish(0x2);
    const std::string saved = ReadFile(path);
    EXPECT_NE(saved, "previous");
    EXPECT_FALSE(saved.empty());
    EXPECT_EQ(NewLogHints(), 1u);
    // The log was announced and saved for once: a later run leaves the file alone.
    WriteFile(path, "later");
    RunAndFinish(0x2);
    EXPECT_EQ(ReadFile(path), "later");
    EXPECT_EQ(NewLogHints(), 1u);
}

TEST_F(WorkAreaRunTest, ARunWithoutANewLogNeitherSavesNorAnnounces)
{
    AddBlock("B1");
    const tq::wstring path = RunFile();
    WriteFile(path, "previous");
    SaveAfterLogging(path);
    RunAndFinish(0x2);
    EXPECT_EQ(ReadFile(path), "previous");
    EXPECT_EQ(NewLogHints(), 0u);
}

// The public change of the active log during a continuous run: one that does not end by itself
// unless stopped is stopped and the change made; a user's run that does not end within its
// while leaves everything as it was.
TEST_F(WorkAreaRunTest, ThePublicActiveLogChangeStopsARunOrWaitsForAUsersRun)
{
    // Live data: the run does not end when the (empty) log runs out.
    area->m_ProcessesLoggedData = false;
    AddBlock("B1");
    const CtqComPtr<IvxwOfflineDataGroup> other = OtherLog();
    ASSERT_TRUE(other);
    ASSERT_FALSE(tqIsSameComObject(area->GetActiveLog(), other));
    struct Case {
        const char* what;
        bool users;
        HRESULT result;
        bool changed;
    };
    const Case cases[] = {
        {"the user's continuous run", true, static_cast<HRESULT>(0x80040116), false},
        {"continuous, not the user's", false, S_OK, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CtqComPtr<IvxwOfflineDataGroup> before = area->GetActiveLog();
        StartContinuous();
        if (!c.users) {
            // As a continuous run started on load: no request of the user among its reasons.
            CtqSingleLock lock(engine->m_EngineLock);
            engine->m_CurrentReasons &= ~CvxwExecutionEngine::kReasonRequested;
            engine->m_PendingReasons &= ~CvxwExecutionEngine::kReasonRequested;
        }
        ASSERT_TRUE(Running());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(area->SetActiveLogStoppingRun(other.get()), c.result);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(tqIsSameComObject(area->GetActiveLog(), c.changed ? other.get() : before.get()), true);
        if (!c.changed) {
            EXPECT_GE(waited, std::chrono::milliseconds(900));
        }
        engine->RequestStop();
        ASSERT_TRUE(Finish());
    }
}

TEST_F(WorkAreaRunTest, ThePublicActiveLogChangeGivesUpWhenTheTaskIsLockedElsewhere)
{
    const CtqComPtr<IvxwOfflineDataGroup> other = OtherLog();
    ASSERT_TRUE(other);
    const CtqComPtr<IvxwOfflineDataGroup> before = area->GetActiveLog();
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, done = false;
    std::thread holder([&] {
        const bool entered = Enter();
        {
            std::lock_guard<std::mutex> guard(lock);
            held = true;
        }
        changed.notify_all();
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return done; });
        if (entered)
            task->DoModifyExit(0, 0, false);
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return held; });
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(area->SetActiveLogStoppingRun(other.get()), static_cast<HRESULT>(0x80040101));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_TRUE(tqIsSameComObject(area->GetActiveLog(), before.get()));
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    changed.notify_all();
    holder.join();
    // The same log again needs neither the run nor the lock.
    EXPECT_EQ(area->SetActiveLogStoppingRun(before.get()), S_OK);
}

TEST_F(WorkAreaRunTest, AFailedSaveAfterALoggingRunKeepsThePreviousFileAndReports)
{
    AddBlock("B1");
    ASSERT_TRUE(Append(kFailingWrite));
    const tq::wstring path = RunFile();
    const std::string previous("previous\0bytes", 14);
    WriteFile(path, previous);
    SaveAfterLogging(path);
    task->ResetErrorState();
    RunMakesLog();
    RunAndFinish(0x2);
    EXPECT_EQ(ReadFile(path), previous);
    GUID source = GUID_NULL;
    HRESULT code = S_OK;
    EXPECT_EQ(task->GetCurrentErrorState(nullptr, &source, &code, nullptr), S_OK);
    EXPECT_TRUE(IsEqualGUID(source, kvxwTaskErrorSource));
    EXPECT_TRUE(FAILED(code));
    EXPECT_TRUE(task->IsModified());
    // Nothing is left beside the file.
    EXPECT_EQ(tqkit::ReadFileBytes(RunFile()).size(), previous.size());
}

}  // namespace

namespace {

// The first activation of a page made to be set up then: the first log becomes its active log
// (on a page that processes logged data), the host's batch of updates is closed again, and a
// second activation does nothing.
TEST_F(WorkAreaRunTest, TheFirstActivationTakesTheFirstLogOnceAndClosesTheHostBatch)
{
    ASSERT_TRUE(Enter());
    area->SetActiveLog(nullptr, nullptr);
    task->DoModifyExit(0, 0, false);
    ASSERT_FALSE(area->GetActiveLog());
    struct Case {
        bool pending;
        bool processesLoggedData;
        bool takesLog;
    };
    const Case cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pending << c.processesLoggedData);
        area->m_PendingFirstActivation = c.pending;
        area->m_ProcessesLoggedData = c.processesLoggedData;
        ASSERT_TRUE(Enter());
        area->CompleteFirstActivation();
        task->DoModifyExit(0, 0, false);
        EXPECT_FALSE(area->m_PendingFirstActivation);
        EXPECT_EQ(tqIsSameComObject(area->GetActiveLog(), log->GetIdentity()), c.takesLog);
        EXPECT_EQ(task->m_HostBatchDepth, 0u);
    }
}

}  // namespace

namespace {

// The rebinding of a log's data to the next log's: by the source they were recorded from, then by
// name and type, by element name and type, by type; each old data once, in the new log's order.
// Data recorded without a source never pair by it.
TEST_F(WorkAreaRunTest, RebindingPairsTheLogsDataInFourPassesAndNeverBySourceGuidNull)
{
    const CtqComPtr<CvxwOfflineDataGroup> next = CvxwOfflineDataGroup::FromUnknown(OtherLog());
    ASSERT_TRUE(next);
    const GUID source = {0x50A2CE00, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0x5C, 1}};
    // Made in the old log (old) or the new one: element name and source.
    struct Made {
        const char16_t* name;
        GUID source;
    };
    auto make = [&](CvxwOfflineDataGroup* group, const Made& m) -> CtqComPtr<CvxwEData> {
        BSTR text = SysAllocString(m.name);
        CtqComPtr<IvxwData> made;
        EXPECT_EQ(static_cast<CvxwLoggedDataGroup*>(group)->CreateData(&recordedkit::kTypeRecorded, text, nullptr, &made),
                  S_OK);
        SysFreeString(text);
        CtqComPtr<CvxwEData> item = CvxwEData::FromUnknown(made);
        if (item) {
            CtqSingleLock lock(item->m_DataLock);
            item->m_OriginalDataId = m.source;
        }
        return item;
    };
    ASSERT_TRUE(Enter());
    const std::vector<CtqComPtr<CvxwEData>> olds = {
        make(log.get(), {u"a", source}), make(log.get(), {u"b", GUID_NULL}), make(log.get(), {u"c", GUID_NULL}),
        make(log.get(), {u"x", GUID_NULL})};
    const std::vector<CtqComPtr<CvxwEData>> news = {
        make(next.get(), {u"z", source}), make(next.get(), {u"c", GUID_NULL}), make(next.get(), {u"b", GUID_NULL}),
        make(next.get(), {u"y", GUID_NULL})};
    // What each old data is replaced with: the source, the element names (not the first two data
    // without a source), the type.
    const size_t expected[] = {0, 2, 1, 3};
    area->RebindLogData(log.get(), next.get());
    for (size_t i = 0; i < olds.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(olds[i]);
        CtqSingleLock lock(olds[i]->m_DataLock);
        EXPECT_EQ(olds[i]->m_ReplacementData.get(), news[expected[i]].get());
    }
    {
        CtqSingleLock lock(task->m_LockGuard);
        EXPECT_EQ(task->m_ReplacementDataMap.size(), olds.size());
        task->m_ReplacementDataMap.clear();
    }
    task->DoModifyExit(0, 0, false);
}

}  // namespace
