// Processes sharing one cache: two that start at once both come up with every type and leave a
// sound file, and one killed while it holds the cache lock does not block the next. The other
// processes are this test program again, running one of the disabled tests below in the same
// sandbox and framework folder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <tqsim/kernel.h>

#include <Task/Plugins/EBaseInfo.h>

#include "common.h"

using namespace tqkit;
using namespace cachetest;

namespace {

// The trace of a save given up because the cross-process lock could not be had.
const tq::wstring kSaveSkipped = u"The plug-in cache was not saved: its lock could not be had.";

// Starts this program running one test; answers the process id.
pid_t StartChild(const char* test, const char* expectNoLoads = "0")
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TQ_CACHE_CHILD_NO_LOADS", expectNoLoads, 1);
        const std::string filter = std::string("--gtest_filter=CacheChild.") + test;
        char* argv[] = {const_cast<char*>("plugincache_tests"), const_cast<char*>("--gtest_also_run_disabled_tests"),
                        const_cast<char*>(filter.c_str()), nullptr};
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    return pid;
}

// The child's exit: its code, or 128 + the signal that ended it.
int WaitChild(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Written by a child whose start succeeded.
tq::wstring DoneMarker(pid_t pid)
{
    return PluginKitTest::DataFolder() + u"\\child" + tq::FromUtf8(std::to_string(pid)) + u".done";
}

class CacheChild : public PluginKitTest {};

// A start with the fixed set: every type is there; the manager then goes (writing the cache).
TEST_F(CacheChild, DISABLED_StartWithTheFixedSet)
{
    SetFixedScenarios();
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    for (const GUID& type : FixedTypes())
        EXPECT_NE(manager->GetInfoByType(type, false, false), nullptr);
    const char* noLoads = std::getenv("TQ_CACHE_CHILD_NO_LOADS");
    if (noLoads && std::string(noLoads) == "1") {
        EXPECT_TRUE(ModuleCalls().empty());
    }
    CvxwPluginManager::DestroyManager();
    if (!HasFailure())
        WriteFileBytes(DoneMarker(getpid()), {1});
}

// A start that writes what it sees: every fixed type's package (or "missing") and whether a save
// of the cache was skipped because its lock could not be had.
TEST_F(CacheChild, DISABLED_ReportWithTheFixedSet)
{
    SetFixedScenarios();
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    std::string report;
    for (const GUID& type : FixedTypes()) {
        const CvxwEBaseInfo* info = manager->GetInfoByType(type, false, false);
        report += tq::ToUtf8(tq::GuidToString(type)) + " " +
                  (info ? tq::ToUtf8(tq::GuidToString(info->m_Package)) : std::string("missing")) + "\n";
    }
    CvxwPluginManager::DestroyManager();
    report += Reported(kSaveSkipped) ? "skipped\n" : "saved\n";
    WriteFileBytes(DoneMarker(getpid()), std::vector<uint8_t>(report.begin(), report.end()));
}

// Takes the cache lock and is killed holding it.
TEST_F(CacheChild, DISABLED_DieHoldingTheLock)
{
    ASSERT_TRUE(vxwGetCacheLock().Lock());
    kill(getpid(), SIGKILL);
}

class CacheProcesses : public PluginKitTest {};

TEST_F(CacheProcesses, TwoProcessesStartingAtOnceBothComeUpAndLeaveASoundFile)
{
    InstallFixedSet();
    // Without a cache: both load every module and both write the file, one after the other.
    {
        const pid_t a = StartChild("DISABLED_StartWithTheFixedSet");
        const pid_t b = StartChild("DISABLED_StartWithTheFixedSet");
        EXPECT_EQ(WaitChild(a), 0);
        EXPECT_EQ(WaitChild(b), 0);
        EXPECT_EQ(_waccess(DoneMarker(a).c_str(), 0), 0);
        EXPECT_EQ(_waccess(DoneMarker(b).c_str(), 0), 0);
    }
    ASSERT_EQ(_waccess(vxwGetCachePath().c_str(), 0), 0);
    // From the cache: both read it at once and load nothing.
    {
        const pid_t a = StartChild("DISABLED_StartWithTheFixedSet", "1");
        const pid_t b = StartChild("DISABLED_StartWithTheFixedSet", "1");
        EXPECT_EQ(WaitChild(a), 0);
        EXPECT_EQ(WaitChild(b), 0);
        EXPECT_EQ(_waccess(DoneMarker(a).c_str(), 0), 0);
        EXPECT_EQ(_waccess(DoneMarker(b).c_str(), 0), 0);
    }
    // The file is whole: this process starts from it without loading a module.
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(ModuleCalls().empty());
    for (const GUID& type : FixedTypes())
        EXPECT_NE(manager->GetInfoByType(type, false, false), nullptr);
    EXPECT_FALSE(Reported(u"Failure"));
}

TEST_F(CacheProcesses, AProcessKilledHoldingTheLockDoesNotBlockTheNext)
{
    InstallFixedSet();
    // Opened before the child takes it, so the lock outlives the child: it must be given back,
    // not made anew.
    vxwGetCacheLock();
    ASSERT_EQ(WaitChild(StartChild("DISABLED_DieHoldingTheLock")), 128 + SIGKILL);
    // The lock is given back once the holder's death is noticed.
    ASSERT_TRUE(vxwGetCacheLock().Lock(20000));
    vxwGetCacheLock().Unlock();
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    for (const GUID& type : FixedTypes())
        EXPECT_NE(manager->GetInfoByType(type, false, false), nullptr);
    CvxwPluginManager::DestroyManager();
    EXPECT_EQ(_waccess(vxwGetCachePath().c_str(), 0), 0);
}

TEST_F(CacheProcesses, WithoutTheCrossProcessLockTheCacheIsNotSaved)
{
    InstallFixedSet();
    // Named objects cannot be made: the lock is not there, and no save goes ahead without it.
    tqsim::FailFileAllocation(true);
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    for (const GUID& type : FixedTypes())
        EXPECT_NE(manager->GetInfoByType(type, false, false), nullptr);
    CvxwPluginManager::DestroyManager();
    tqsim::FailFileAllocation(false);
    EXPECT_TRUE(Reported(kSaveSkipped));
    EXPECT_NE(_waccess(vxwGetCachePath().c_str(), 0), 0);
}

TEST_F(CacheProcesses, ManyProcessesStartingAtOnceOnAColdCacheSeeTheSameAndLeaveOneSoundFile)
{
    InstallFixedSet();
    std::string expected;
    const auto crowd = [&](int count) {
        std::vector<pid_t> children;
        for (int i = 0; i < count; ++i)
            children.push_back(StartChild("DISABLED_ReportWithTheFixedSet", "-"));
        for (const pid_t child : children) {
            EXPECT_EQ(WaitChild(child), 0);
            const std::vector<uint8_t> bytes = ReadFileBytes(DoneMarker(child));
            const std::string report(bytes.begin(), bytes.end());
            // Every process saw every type, and no save went without the lock.
            if (expected.empty())
                expected = report;
            EXPECT_EQ(report, expected);
            EXPECT_EQ(report.find("missing"), std::string::npos) << report;
            EXPECT_NE(report.find("saved\n"), std::string::npos) << report;
            DeleteFileW(DoneMarker(child).c_str());
        }
    };
    for (int round = 0; round < 20 && !HasFailure(); ++round) {
        DeleteFileW(vxwGetCachePath().c_str());
        crowd(16);
    }
    DeleteFileW(vxwGetCachePath().c_str());
    crowd(80);
    // One cache in place, and it is sound: this process starts from it without loading a module.
    ASSERT_EQ(_waccess(vxwGetCachePath().c_str(), 0), 0);
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(ModuleCalls().empty());
    for (const GUID& type : FixedTypes())
        EXPECT_NE(manager->GetInfoByType(type, false, false), nullptr);
}

}  // namespace
