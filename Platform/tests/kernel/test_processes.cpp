// Named objects shared between processes, and a process that dies holding a named lock.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <tqsim/tqsim.h>

extern char** environ;

namespace {

// Real time for the other process to do its part; only reached when something is broken.
constexpr DWORD kPatience = 20000;

struct Peer {
    explicit Peer(std::vector<std::string> args)
    {
        args.insert(args.begin(), TQ_KERNEL_PEER);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, TQ_KERNEL_PEER, nullptr, nullptr, argv.data(), environ) != 0)
            pid = -1;
    }
    ~Peer()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            Reap();
        }
    }
    int Reap()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t pid = -1;
};

TEST(Processes, TwoProcessesShareANamedEventAndANamedMapping)
{
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"TQ:test:echo-block");
    HANDLE reply = CreateEventW(nullptr, FALSE, FALSE, u"TQ:test:echo-reply");
    ASSERT_TRUE(mapping && reply);
    auto* text = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    std::strcpy(text, "ping");
    Peer peer({"echo", "TQ:test:echo-block", "TQ:test:echo-reply"});
    ASSERT_GT(peer.pid, 0);
    ASSERT_EQ(WaitForSingleObject(reply, kPatience), WAIT_OBJECT_0);
    EXPECT_STREQ(text + 5, "gnip");
    EXPECT_EQ(peer.Reap(), 0);
    UnmapViewOfFile(text);
    CloseHandle(mapping);
    CloseHandle(reply);
}

TEST(Processes, ANamedLockHeldByAProcessThatIsKilledIsGivenBack)
{
    // The lock: an auto-reset event that starts signalled, which the other process marks as a
    // process lock. The other event is a plain signal, and a dead taker does not give it back.
    HANDLE lock = CreateEventW(nullptr, FALSE, TRUE, u"TQ:test:lock");
    HANDLE request = CreateEventW(nullptr, FALSE, FALSE, u"TQ:test:request");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"TQ:test:ready");
    ASSERT_TRUE(lock && request && ready);
    SetEvent(request);

    Peer peer({"hold", "TQ:test:lock", "TQ:test:request", "TQ:test:ready"});
    ASSERT_GT(peer.pid, 0);
    ASSERT_EQ(WaitForSingleObject(ready, kPatience), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(lock, 0), WAIT_TIMEOUT) << "the other process holds it";

    // Killed while holding it, and not reaped yet: a zombie is dead too.
    kill(peer.pid, SIGKILL);
    EXPECT_EQ(WaitForSingleObject(lock, kPatience), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(request, 0), WAIT_TIMEOUT);
    SetEvent(lock);
    peer.Reap();
    CloseHandle(lock);
    CloseHandle(request);
    CloseHandle(ready);
}

TEST(Processes, ANamedMutexOfAKilledProcessIsAbandoned)
{
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"TQ:test:mutex-ready");
    Peer peer({"own", "TQ:test:mutex", "TQ:test:mutex-ready"});
    ASSERT_GT(peer.pid, 0);
    ASSERT_EQ(WaitForSingleObject(ready, kPatience), WAIT_OBJECT_0);
    HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"TQ:test:mutex");
    ASSERT_TRUE(mutex);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
    kill(peer.pid, SIGKILL);
    peer.Reap();
    EXPECT_EQ(WaitForSingleObject(mutex, kPatience), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
    CloseHandle(ready);
}

TEST(Processes, NamesGoWithTheLastProcessThatHeldThem)
{
    // Attached before the other process runs, so that only the creation can notice its end.
    HANDLE mine = CreateEventW(nullptr, TRUE, FALSE, u"TQ:test:mine");
    Peer peer({"leave", "TQ:test:left-event", "TQ:test:left-block"});
    ASSERT_GT(peer.pid, 0);
    ASSERT_EQ(peer.Reap(), 0);
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"TQ:test:left-event");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "a new event, not the one left behind";
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"TQ:test:left-block"), nullptr);
    CloseHandle(e);
    CloseHandle(mine);
}

TEST(Processes, TheArenaIsPrivateToItsUser)
{
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"TQ:test:any");
    ASSERT_TRUE(e);
    struct stat st;
    ASSERT_EQ(stat(tqsim::NamedObjectArenaPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());
    CloseHandle(e);
}

}  // namespace
