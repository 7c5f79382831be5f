// The second process of the tests of named objects. Commands:
//   echo MAPPING REPLY       reads the text in the named mapping, writes it back reversed after
//                            it and sets the named event REPLY
//   hold LOCK TAKEN READY    takes the named events LOCK (marked as a process lock) and TAKEN
//                            (waiting for each), sets READY and then waits for ever, holding both
//   own MUTEX READY          takes the named mutex, sets READY and waits for ever
//   leave EVENT MAPPING      creates a named event and a named mapping and ends without closing
//                            them
//   count PREFIX N ROUNDS    one of N processes that meet at a barrier, then each add ROUNDS to
//                            a counter in a named mapping under a named mutex; the last to finish
//                            checks the total (exit 5 when it is wrong)
//   take EVENT READY HOW     opens the named event (marking it as a process lock when HOW starts
//                            with "mark"), takes it and sets READY; ends at once when HOW ends in
//                            "exit", else waits for ever
//   set EVENT                sets the named event
//   nofilespace              with file allocation failing, named objects fail with
//                            ERROR_DISK_FULL and unnamed ones work; once it works again, so do
//                            named ones
//   expect-fail CODE         named objects fail with the Win32 code CODE; unnamed ones work
//   bigmapping BYTES         a named event works, a named mapping of BYTES fails with
//                            ERROR_DISK_FULL, a small one works to its last byte
//   tmpfs SIZE DIR CMD...    in a mount namespace of its own, mounts a tmpfs of SIZE on DIR and
//                            runs CMD in the sandbox DIR/sandbox; 77 where that is refused
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <tq/processlock.h>
#include <tqsim/kernel.h>

namespace {

tq::wstring W(const char* s)
{
    return tq::FromUtf8(s);
}

int Echo(const char* mappingName, const char* replyName)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, W(mappingName).c_str());
    HANDLE reply = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(replyName).c_str());
    if (!mapping || !reply)
        return 2;
    auto* text = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    if (!text)
        return 3;
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < n; ++i)
        text[n + 1 + i] = text[n - 1 - i];
    text[2 * n + 1] = 0;
    SetEvent(reply);
    UnmapViewOfFile(text);
    return 0;
}

int Hold(const char* lockName, const char* takenName, const char* readyName)
{
    HANDLE lock = CreateEventW(nullptr, FALSE, TRUE, W(lockName).c_str());
    HANDLE taken = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(takenName).c_str());
    HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(readyName).c_str());
    if (!lock || !taken || !ready || !tqMarkProcessLock(lock))
        return 2;
    if (WaitForSingleObject(lock, INFINITE) != WAIT_OBJECT_0 || WaitForSingleObject(taken, INFINITE) != WAIT_OBJECT_0)
        return 3;
    SetEvent(ready);
    Sleep(INFINITE);
    return 0;
}

int Own(const char* mutexName, const char* readyName)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, W(mutexName).c_str());
    HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(readyName).c_str());
    if (!mutex || !ready || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0)
        return 2;
    SetEvent(ready);
    Sleep(INFINITE);
    return 0;
}

int Leave(const char* eventName, const char* mappingName)
{
    HANDLE e = CreateEventW(nullptr, TRUE, TRUE, W(eventName).c_str());
    HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, W(mappingName).c_str());
    return e && m ? 0 : 2;
}

// Real time for the other processes to do their part; only reached when something is broken.
constexpr DWORD kPatience = 20000;

struct Tally {
    DWORD arrived;
    DWORD finished;
    DWORD counter;
};

int Count(const std::string& prefix, DWORD n, DWORD rounds)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, W((prefix + ":mutex").c_str()).c_str());
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, W((prefix + ":event").c_str()).c_str());
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, W((prefix + ":go").c_str()).c_str());
    HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, W((prefix + ":block").c_str()).c_str());
    if (!mutex || !event || !go || !block) {
        std::fprintf(stderr, "count: a named object failed (%u)\n", static_cast<unsigned>(GetLastError()));
        return 2;
    }
    auto* tally = static_cast<volatile Tally*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!tally)
        return 2;
    auto lock = [&] { return WaitForSingleObject(mutex, kPatience) == WAIT_OBJECT_0; };
    if (!lock())
        return 3;
    if (++tally->arrived == n)
        SetEvent(go);
    ReleaseMutex(mutex);
    if (WaitForSingleObject(go, kPatience) != WAIT_OBJECT_0)
        return 3;
    for (DWORD i = 0; i < rounds; ++i) {
        if (!lock())
            return 3;
        // Read, give way, write: without exclusion other processes' additions get lost.
        const DWORD seen = tally->counter;
        Sleep(0);
        tally->counter = seen + 1;
        ReleaseMutex(mutex);
    }
    if (!lock())
        return 3;
    const bool last = ++tally->finished == n;
    const DWORD total = tally->counter;
    ReleaseMutex(mutex);
    if (last && total != n * rounds) {
        std::fprintf(stderr, "count: %u, not %u\n", static_cast<unsigned>(total), static_cast<unsigned>(n * rounds));
        return 5;
    }
    return 0;
}

int Take(const char* eventName, const char* readyName, const std::string& how)
{
    HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(eventName).c_str());
    HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(readyName).c_str());
    if (!e || !ready)
        return 2;
    if (how.rfind("mark", 0) == 0 && !tqMarkProcessLock(e))
        return 2;
    if (WaitForSingleObject(e, kPatience) != WAIT_OBJECT_0)
        return 3;
    SetEvent(ready);
    if (how.size() >= 4 && how.compare(how.size() - 4, 4, "exit") == 0)
        return 0;
    Sleep(INFINITE);
    return 0;
}

int Set(const char* eventName)
{
    HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(eventName).c_str());
    return e && SetEvent(e) ? 0 : 2;
}

// 0 when every named object fails with the code and an unnamed event still works.
int NamedObjectsFail(DWORD code)
{
    struct Attempt {
        const char* what;
        HANDLE (*make)();
    } attempts[] = {
        {"event", [] { return CreateEventW(nullptr, FALSE, TRUE, u"TQ:test:fail-event"); }},
        {"mutex", [] { return CreateMutexW(nullptr, FALSE, u"TQ:test:fail-mutex"); }},
        {"semaphore", [] { return CreateSemaphoreW(nullptr, 1, 1, u"TQ:test:fail-semaphore"); }},
        {"mapping", [] { return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"TQ:test:fail-block"); }},
    };
    for (const Attempt& a : attempts) {
        SetLastError(0);
        HANDLE h = a.make();
        const DWORD error = GetLastError();
        if (h || error != code) {
            std::fprintf(stderr, "%s: %s, error %u\n", a.what, h ? "a handle" : "null", static_cast<unsigned>(error));
            return 4;
        }
    }
    HANDLE plain = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    if (!plain || WaitForSingleObject(plain, 0) != WAIT_OBJECT_0)
        return 4;
    CloseHandle(plain);
    return 0;
}

int NoFileSpace()
{
    tqsim::FailFileAllocation(true);
    const int rc = NamedObjectsFail(ERROR_DISK_FULL);
    if (rc != 0)
        return rc;
    tqsim::FailFileAllocation(false);
    HANDLE e = CreateEventW(nullptr, FALSE, TRUE, u"TQ:test:fail-event");
    return e && WaitForSingleObject(e, 0) == WAIT_OBJECT_0 ? 0 : 6;
}

int BigMapping(unsigned long long bytes)
{
    HANDLE e = CreateEventW(nullptr, FALSE, TRUE, u"TQ:test:event");
    if (!e || WaitForSingleObject(e, 0) != WAIT_OBJECT_0)
        return 2;
    SetLastError(0);
    HANDLE big = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(bytes >> 32),
                                    static_cast<DWORD>(bytes), u"TQ:test:big-block");
    if (big) {
        // Writing every page shows whether the room was really there.
        auto* p = static_cast<char*>(MapViewOfFile(big, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        for (unsigned long long i = 0; p && i < bytes; i += 4096)
            p[i] = 1;
        std::fprintf(stderr, "bigmapping: a handle\n");
        return 4;
    }
    if (GetLastError() != ERROR_DISK_FULL) {
        std::fprintf(stderr, "bigmapping: error %u\n", static_cast<unsigned>(GetLastError()));
        return 4;
    }
    HANDLE small = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, u"TQ:test:small-block");
    auto* p = small ? static_cast<char*>(MapViewOfFile(small, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    if (!p)
        return 5;
    std::memset(p, 1, 8192);
    return 0;
}

bool WriteFile(const char* path, const std::string& text)
{
    FILE* f = std::fopen(path, "w");
    if (!f)
        return false;
    const bool ok = std::fputs(text.c_str(), f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// A mount namespace of its own: as root, or else as the same user in a user namespace of its
// own. Nothing of the stand-in has run yet; the command runs in a new image of this program.
int InTmpfs(char* self, const char* size, const char* dir, char** command)
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return 77;
        if (!WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return 77;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return 77;
    const std::string options = std::string("size=") + size + ",mode=0700";
    if (mount("tmpfs", dir, "tmpfs", 0, options.c_str()) != 0)
        return 77;
    const std::string sandbox = std::string(dir) + "/sandbox";
    setenv("TQ_SANDBOX", sandbox.c_str(), 1);
    std::vector<char*> args{self};
    for (char** c = command; *c; ++c)
        args.push_back(*c);
    args.push_back(nullptr);
    execv("/proc/self/exe", args.data());
    return 78;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "echo" && argc == 4)
        return Echo(argv[2], argv[3]);
    if (command == "hold" && argc == 5)
        return Hold(argv[2], argv[3], argv[4]);
    if (command == "own" && argc == 4)
        return Own(argv[2], argv[3]);
    if (command == "leave" && argc == 4)
        return Leave(argv[2], argv[3]);
    if (command == "count" && argc == 5)
        return Count(argv[2], static_cast<DWORD>(std::atoi(argv[3])), static_cast<DWORD>(std::atoi(argv[4])));
    if (command == "take" && argc == 5)
        return Take(argv[2], argv[3], argv[4]);
    if (command == "set" && argc == 3)
        return Set(argv[2]);
    if (command == "nofilespace" && argc == 2)
        return NoFileSpace();
    if (command == "expect-fail" && argc == 3)
        return NamedObjectsFail(static_cast<DWORD>(std::atoi(argv[2])));
    if (command == "bigmapping" && argc == 3)
        return BigMapping(std::strtoull(argv[2], nullptr, 10));
    if (command == "tmpfs" && argc >= 5)
        return InTmpfs(argv[0], argv[2], argv[3], argv + 4);
    std::fprintf(stderr, "usage: %s echo|hold|own|leave|count|take|set|nofilespace|expect-fail|bigmapping|tmpfs ...\n", argv[0]);
    return 1;
}
