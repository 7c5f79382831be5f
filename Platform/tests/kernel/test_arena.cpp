// The named-object arena on hostile machines: more processes than it first has room for, a
// damaged arena file, a full file system, and which named events count as process locks.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <tq/paths.h>
#include <tq/processlock.h>
#include <tqsim/tqsim.h>

extern char** environ;

namespace {

// Real time for the other processes to do their part; only reached when something is broken.
constexpr DWORD kPatience = 20000;

// A peer process, in this test's sandbox or in another one; killed if the test leaves it running.
class Child {
public:
    explicit Child(std::vector<std::string> args, const std::string& sandbox = std::string())
    {
        args.insert(args.begin(), TQ_KERNEL_PEER);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (sandbox.empty() || std::strncmp(*e, "TQ_SANDBOX=", 11) != 0)
                env.push_back(*e);
        if (!sandbox.empty())
            env.push_back("TQ_SANDBOX=" + sandbox);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_Pid, TQ_KERNEL_PEER, nullptr, nullptr, argv.data(), envp.data()) != 0)
            m_Pid = -1;
    }
    ~Child()
    {
        if (m_Pid > 0) {
            kill(m_Pid, SIGKILL);
            Reap();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return m_Pid; }
    // The exit code, or 128 + the signal that ended it.
    int Reap()
    {
        int status = 0;
        if (m_Pid <= 0 || waitpid(m_Pid, &status, 0) != m_Pid)
            return -1;
        m_Pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_Pid = -1;
};

std::string FreshFolder(const std::string& name)
{
    const std::string folder = tq::SandboxRoot() + "/" + name;
    mkdir(folder.c_str(), 0700);
    return folder;
}

// Where the arena of another sandbox lives: the same name as this process's, under that root.
std::string ArenaIn(const std::string& sandbox)
{
    const std::string mine = tqsim::NamedObjectArenaPath();
    return sandbox + mine.substr(mine.rfind('/'));
}

std::string ReadHead(const std::string& path, size_t n)
{
    std::string bytes(n, '\0');
    const int fd = open(path.c_str(), O_RDONLY);
    const ssize_t got = fd >= 0 ? pread(fd, bytes.data(), n, 0) : -1;
    if (fd >= 0)
        close(fd);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

// Runs n peers of "count" at once in the sandbox; every one must end well.
void CountTogether(const std::string& sandbox, const std::string& prefix, int n, int rounds)
{
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < n; ++i) {
        children.push_back(std::make_unique<Child>(
            std::vector<std::string>{"count", prefix, std::to_string(n), std::to_string(rounds)}, sandbox));
        ASSERT_GT(children.back()->Pid(), 0);
    }
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(children[i]->Reap(), 0) << "process " << i << " of " << n;
}

TEST(Arena, MoreLiveProcessesThanItFirstHoldsAllGetNamedObjectsThatExclude)
{
    // Every one of them attached and holding its objects before any goes on; then every one
    // adds to one counter under the named mutex, and the last checks that nothing was lost.
    CountTogether(FreshFolder("eighty"), "TQ:test:eighty", 80, 20);
}

TEST(Arena, ADamagedArenaFileIsRebuiltAndTheNextProcessesWork)
{
    struct Case {
        const char* what;
        void (*damage)(int fd);
    } cases[] = {
        {"wrong magic", [](int fd) { ASSERT_EQ(pwrite(fd, "garbage!", 8, 0), 8); }},
        // The word after the magic is the layout's version.
        {"wrong version", [](int fd) { ASSERT_EQ(pwrite(fd, "\xff\xff\xff\xff", 4, 8), 4); }},
        {"truncated in its header", [](int fd) { ASSERT_EQ(ftruncate(fd, 100), 0); }},
        {"truncated among its records", [](int fd) { ASSERT_EQ(ftruncate(fd, 300 * 1024), 0); }},
        {"empty", [](int fd) { ASSERT_EQ(ftruncate(fd, 0), 0); }},
        {"longer than it needs, as while it grows", [](int fd) {
             struct stat st;
             ASSERT_EQ(fstat(fd, &st), 0);
             ASSERT_EQ(ftruncate(fd, st.st_size + 1), 0);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sandbox = FreshFolder("damaged" + std::to_string(n++));
        CountTogether(sandbox, "TQ:test:first", 1, 1);
        const std::string arena = ArenaIn(sandbox);
        const std::string head = ReadHead(arena, 16);
        ASSERT_EQ(head.size(), 16u);
        const int fd = open(arena.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        c.damage(fd);
        close(fd);
        // Several find it damaged at once; one rebuilds it and all of them meet in the new one.
        CountTogether(sandbox, "TQ:test:after", 6, 20);
        EXPECT_EQ(ReadHead(arena, 16), head);
        CountTogether(sandbox, "TQ:test:later", 2, 5);
    }
}

TEST(Arena, ANamedObjectThatCannotBeHadIsAFailureNotAHandle)
{
    struct Case {
        const char* what;
        void (*block)(const std::string& arena);
        std::vector<std::string> command;
    } cases[] = {
        {"a folder where the arena file goes", [](const std::string& arena) { ASSERT_EQ(mkdir(arena.c_str(), 0700), 0); },
         {"expect-fail", std::to_string(ERROR_ACCESS_DENIED)}},
        {"a link where the arena file goes",
         [](const std::string& arena) { ASSERT_EQ(symlink((arena + ".elsewhere").c_str(), arena.c_str()), 0); },
         {"expect-fail", std::to_string(ERROR_ACCESS_DENIED)}},
        {"a file where the arena's folder goes",
         [](const std::string& arena) {
             const int fd = open((arena + ".d").c_str(), O_CREAT | O_WRONLY, 0600);
             ASSERT_GE(fd, 0);
             close(fd);
         },
         {"expect-fail", std::to_string(ERROR_ACCESS_DENIED)}},
        // The file system has no room; then it has again.
        {"no room for the arena", [](const std::string&) {}, {"nofilespace"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sandbox = FreshFolder("blocked" + std::to_string(n++));
        c.block(ArenaIn(sandbox));
        Child child(c.command, sandbox);
        ASSERT_GT(child.Pid(), 0);
        EXPECT_EQ(child.Reap(), 0);
    }
}

TEST(Arena, ANamedMappingWithoutRoomFailsAndLeavesNoName)
{
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"TQ:test:attached");
    ASSERT_TRUE(e);
    tqsim::FailFileAllocation(true);
    SetLastError(0);
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64 * 1024, u"TQ:test:roomless"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"TQ:test:roomless"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Objects that need no new room still work.
    HANDLE other = CreateEventW(nullptr, TRUE, TRUE, u"TQ:test:other");
    EXPECT_TRUE(other);
    tqsim::FailFileAllocation(false);
    HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64 * 1024, u"TQ:test:roomless");
    ASSERT_TRUE(m);
    auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_TRUE(p);
    std::memset(p, 7, 64 * 1024);
    UnmapViewOfFile(p);
    CloseHandle(m);
    CloseHandle(other);
    CloseHandle(e);
}

TEST(Arena, AFullFileSystemFailsNamedObjectsAndKillsNoProcess)
{
    // A small tmpfs of the child's own, in a mount namespace of its own: every page a sparse
    // file would fault in later is a page the file system may not have.
    struct Case {
        const char* size;
        std::vector<std::string> command;
    } cases[] = {
        {"256k", {"expect-fail", std::to_string(ERROR_DISK_FULL)}},  // no room for the arena
        {"1m", {"bigmapping", std::to_string(1024 * 1024)}},         // room for it, not for more
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string dir = FreshFolder("small" + std::to_string(n++));
        std::vector<std::string> args{"tmpfs", c.size, dir};
        args.insert(args.end(), c.command.begin(), c.command.end());
        Child child(args);
        ASSERT_GT(child.Pid(), 0);
        const int rc = child.Reap();
        if (rc == 77)
            GTEST_SKIP() << "this machine refuses a mount namespace or a tmpfs mount; the seam tests cover it";
        EXPECT_EQ(rc, 0) << (rc > 128 ? "killed by signal " + std::to_string(rc - 128) : "exit code");
    }
}

TEST(ProcessLocks, OnlyAMarkedLockIsGivenBackWhenItsTakerEnds)
{
    struct Case {
        const char* how;
        bool kill;
        bool givenBack;
    } cases[] = {
        {"mark-exit", false, true},
        {"mark-stay", true, true},
        {"plain-exit", false, false},
        {"plain-stay", true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const tq::wstring name = u"TQ:test:taken" + tq::FromUtf8(std::to_string(n++));
        // Auto-reset and created signalled: what decides is the mark alone.
        HANDLE e = CreateEventW(nullptr, FALSE, TRUE, name.c_str());
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"TQ:test:taken-ready");
        ASSERT_TRUE(e && ready);
        ResetEvent(ready);
        Child taker({"take", tq::ToUtf8(name), "TQ:test:taken-ready", c.how});
        ASSERT_GT(taker.Pid(), 0);
        ASSERT_EQ(WaitForSingleObject(ready, kPatience), WAIT_OBJECT_0);
        if (c.kill)
            kill(taker.Pid(), SIGKILL);
        const int rc = taker.Reap();
        EXPECT_EQ(rc, c.kill ? 128 + SIGKILL : 0);
        // Opening a name cleans up after processes that ended.
        CloseHandle(OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()));
        if (c.givenBack) {
            EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
        } else {
            EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "an unmarked event stays taken";
            // It waits for the process that is to give it back.
            Child giver({"set", tq::ToUtf8(name)});
            EXPECT_EQ(giver.Reap(), 0);
            EXPECT_EQ(WaitForSingleObject(e, kPatience), WAIT_OBJECT_0);
        }
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "auto-reset";
        CloseHandle(e);
        CloseHandle(ready);
    }
}

TEST(ProcessLocks, OnlyANamedAutoResetEventCanBeMarked)
{
    HANDLE named = CreateEventW(nullptr, FALSE, FALSE, u"TQ:test:markable");
    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, u"TQ:test:manual");
    HANDLE unnamed = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"TQ:test:not-an-event");
    ASSERT_TRUE(named && manual && unnamed && mutex);
    struct Case {
        HANDLE handle;
        DWORD error;
    } cases[] = {
        {named, ERROR_SUCCESS},
        {named, ERROR_SUCCESS},  // marking twice is marking once
        {manual, ERROR_INVALID_PARAMETER},
        {unnamed, ERROR_INVALID_PARAMETER},
        {mutex, ERROR_INVALID_HANDLE},
        {nullptr, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(tqMarkProcessLock(c.handle), c.error == ERROR_SUCCESS ? TRUE : FALSE) << c.error;
        EXPECT_EQ(GetLastError(), c.error);
    }
    for (HANDLE h : {named, manual, unnamed, mutex})
        CloseHandle(h);
}

}  // namespace
