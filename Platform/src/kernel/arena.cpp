#include "arena.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <windows.h>
#include <tq/paths.h>
#include <tqsim/kernel.h>

#include "engine.h"

namespace tqplat::arena {

namespace {

// A new layout gets a new file name, so that processes of different builds never share one.
constexpr char kMagic[8] = {'t', 'q', 'k', 'o', 'b', 'j', '0', '1'};

struct ProcessSlot {
    int32_t pid;  // 0: free
    uint32_t reserved;
    uint64_t startTime;
};

struct Entry {
    uint32_t kind;
    uint32_t serial;
    uint32_t nameLength;
    char16_t name[kMaxName + 1];
    uint16_t opens[kMaxProcesses];
    EventState event;
    MutexState mutex;
    SemaphoreState semaphore;
    MappingState mapping;
};

struct Header {
    char magic[8];
    uint32_t size;
    uint32_t nextSerial;
    pthread_mutex_t lock;
    alignas(8) uint32_t generation;
    uint32_t reserved;
    ProcessSlot processes[kMaxProcesses];
    Entry entries[kMaxObjects];
};

struct Attachment {
    std::once_flag once;
    DWORD error = ERROR_SUCCESS;
    Header* header = nullptr;
    std::string path;
    std::string folder;
    int slot = -1;
    uint64_t lastSweepNs = 0;
};

Attachment& State()
{
    static Attachment* a = new Attachment;  // used by threads that outlive static destruction
    return *a;
}

Header* H()
{
    return State().header;
}

std::string UserSuffix()
{
    return std::to_string(static_cast<unsigned>(getuid()));
}

// The start time of a live process (clock ticks since boot), or 0 when it ended or is a zombie.
uint64_t ProcessStartTime(int pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    char buffer[1024];
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // The command name may hold blanks and parentheses; the fields after the last ')' do not.
    const char* p = std::strrchr(buffer, ')');
    if (!p)
        return 0;
    ++p;
    char state = 0;
    uint64_t start = 0;
    int field = 2;
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        ++field;
        if (field == 3)
            state = *p;
        if (field == 22) {
            start = std::strtoull(p, nullptr, 10);
            break;
        }
        while (*p && *p != ' ')
            ++p;
    }
    if (state == 'Z' || state == 'X' || state == 0)
        return 0;
    return start ? start : 1;
}

bool SafeFolder(const std::string& folder)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

void LockHeader()
{
    const int rc = pthread_mutex_lock(&H()->lock);
    // The previous holder died inside a change. Every change leaves the records consistent at
    // each step that matters to a reader, so the lock is made usable again.
    if (rc == EOWNERDEAD)
        pthread_mutex_consistent(&H()->lock);
}

void UnlockHeader()
{
    pthread_mutex_unlock(&H()->lock);
}

long Futex(uint32_t* word, int op, uint32_t value, const timespec* timeout)
{
    return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

void FreeEntry(Entry& e, int index)
{
    if (e.kind == static_cast<uint32_t>(Kind::Mapping))
        unlink(MappingFile(index).c_str());
    std::memset(&e, 0, sizeof e);
}

uint32_t TotalOpens(const Entry& e)
{
    uint32_t total = 0;
    for (uint16_t n : e.opens)
        total += n;
    return total;
}

// Under the guard.
void CleanUpSlot(int slot)
{
    Header* h = H();
    for (int i = 0; i < kMaxObjects; ++i) {
        Entry& e = h->entries[i];
        if (e.kind == static_cast<uint32_t>(Kind::Free))
            continue;
        e.opens[slot] = 0;
        if (e.kind == static_cast<uint32_t>(Kind::Event) && e.event.lockStyle && e.event.takenBy == slot) {
            e.event.takenBy = -1;
            e.event.signalled = 1;
        }
        if (e.kind == static_cast<uint32_t>(Kind::Mutex) && e.mutex.ownerTid && e.mutex.ownerSlot == slot) {
            e.mutex.ownerTid = 0;
            e.mutex.ownerSlot = -1;
            e.mutex.recursion = 0;
            e.mutex.abandoned = 1;
        }
        if (TotalOpens(e) == 0)
            FreeEntry(e, i);
    }
    h->processes[slot] = ProcessSlot{};
}

// Under the guard; true when something changed.
bool SweepLocked()
{
    Header* h = H();
    bool changed = false;
    for (int s = 0; s < kMaxProcesses; ++s) {
        const ProcessSlot& p = h->processes[s];
        if (p.pid == 0 || s == State().slot)
            continue;
        if (ProcessStartTime(p.pid) != p.startTime) {
            CleanUpSlot(s);
            changed = true;
        }
    }
    return changed;
}

// Turns changes in the arena into wake-ups of this process's waits, and notices dead processes
// while this process waits for arena objects.
void WatchArena()
{
    Header* h = H();
    for (;;) {
        const uint32_t seen = __atomic_load_n(&h->generation, __ATOMIC_ACQUIRE);
        {
            EngineGuard g(EngineLock());
            if (HaveSharedWaiters()) {
                SweepDeadProcesses(false);
                WakeSharedWaiters();
            }
        }
        timespec timeout{0, 100 * 1000 * 1000};
        Futex(&h->generation, FUTEX_WAIT, seen, &timeout);
    }
}

void Attach()
{
    Attachment& a = State();
    const std::string root = tq::SandboxRoot();
    a.path = root + "/.tqkernel-" + std::string(kMagic + 6, 2) + "-" + UserSuffix();
    a.folder = a.path + ".d";
    if (!SafeFolder(a.folder)) {
        a.error = ERROR_ACCESS_DENIED;
        return;
    }
    const int fd = open(a.path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        a.error = ERROR_ACCESS_DENIED;
        return;
    }
    flock(fd, LOCK_EX);
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = fchmod(fd, 0600) == 0;
    const bool fresh = ok && st.st_size == 0;
    if (fresh)
        ok = ftruncate(fd, sizeof(Header)) == 0;
    else if (ok)
        ok = static_cast<size_t>(st.st_size) == sizeof(Header);
    void* view = ok ? mmap(nullptr, sizeof(Header), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (view == MAP_FAILED) {
        flock(fd, LOCK_UN);
        close(fd);
        a.error = ok ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED;
        return;
    }
    Header* h = static_cast<Header*>(view);
    if (fresh) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(&h->lock, &attr);
        pthread_mutexattr_destroy(&attr);
        h->size = sizeof(Header);
        h->nextSerial = 1;
        std::memcpy(h->magic, kMagic, sizeof kMagic);
    } else if (std::memcmp(h->magic, kMagic, sizeof kMagic) != 0 || h->size != sizeof(Header)) {
        munmap(view, sizeof(Header));
        flock(fd, LOCK_UN);
        close(fd);
        a.error = ERROR_INVALID_DATA;
        return;
    }
    flock(fd, LOCK_UN);
    close(fd);
    a.header = h;

    // Take a slot; a slot left by an earlier process with our pid is that process's and is dead.
    const int pid = static_cast<int>(getpid());
    const uint64_t start = ProcessStartTime(pid);
    LockHeader();
    SweepLocked();
    for (int s = 0; s < kMaxProcesses && a.slot < 0; ++s) {
        if (h->processes[s].pid == pid)
            CleanUpSlot(s);
        if (h->processes[s].pid == 0) {
            h->processes[s].pid = pid;
            h->processes[s].startTime = start;
            a.slot = s;
        }
    }
    UnlockHeader();
    if (a.slot < 0) {
        a.header = nullptr;
        a.error = ERROR_NOT_ENOUGH_MEMORY;
        return;
    }
    Publish();
    std::thread(WatchArena).detach();
}

Entry& E(int index)
{
    return H()->entries[index];
}

}  // namespace

bool Available(DWORD* error)
{
    Attachment& a = State();
    std::call_once(a.once, Attach);
    if (!a.header && error)
        *error = a.error;
    return a.header != nullptr;
}

std::string Path()
{
    Available(nullptr);
    return State().path;
}

Guard::Guard(bool take) : m_Held(take && H() != nullptr)
{
    if (m_Held)
        LockHeader();
}

Guard::~Guard()
{
    if (m_Held)
        UnlockHeader();
}

int MySlot()
{
    return State().slot;
}

int Find(tq::wstring_view name, Kind* kind)
{
    for (int i = 0; i < kMaxObjects; ++i) {
        const Entry& e = E(i);
        if (e.kind != static_cast<uint32_t>(Kind::Free) && e.nameLength == name.size() &&
            std::memcmp(e.name, name.data(), name.size() * sizeof(char16_t)) == 0) {
            *kind = static_cast<Kind>(e.kind);
            return i;
        }
    }
    return -1;
}

int Create(Kind kind, tq::wstring_view name)
{
    if (name.size() > static_cast<size_t>(kMaxName))
        return -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (int i = 0; i < kMaxObjects; ++i) {
            Entry& e = E(i);
            if (e.kind != static_cast<uint32_t>(Kind::Free))
                continue;
            std::memset(&e, 0, sizeof e);
            e.kind = static_cast<uint32_t>(kind);
            e.serial = H()->nextSerial++;
            e.nameLength = static_cast<uint32_t>(name.size());
            std::memcpy(e.name, name.data(), name.size() * sizeof(char16_t));
            e.opens[MySlot()] = 1;
            e.event.takenBy = -1;
            e.mutex.ownerSlot = -1;
            return i;
        }
        // Full: entries of processes that ended may still be there.
        if (!SweepLocked())
            break;
    }
    return -1;
}

uint32_t Serial(int index)
{
    return E(index).serial;
}

void AddOpen(int index)
{
    ++E(index).opens[MySlot()];
}

EventState* Event(int index)
{
    return &E(index).event;
}

MutexState* Mutex(int index)
{
    return &E(index).mutex;
}

SemaphoreState* Semaphore(int index)
{
    return &E(index).semaphore;
}

MappingState* Mapping(int index)
{
    return &E(index).mapping;
}

std::string MappingFile(int index)
{
    return State().folder + "/m" + std::to_string(index) + "-" + std::to_string(E(index).serial);
}

void Publish()
{
    Header* h = H();
    if (!h)
        return;
    __atomic_add_fetch(&h->generation, 1, __ATOMIC_RELEASE);
    Futex(&h->generation, FUTEX_WAKE, INT_MAX, nullptr);
}

void DropOpen(int index, uint32_t serial)
{
    Entry& e = E(index);
    if (e.kind == static_cast<uint32_t>(Kind::Free) || e.serial != serial)
        return;
    uint16_t& mine = e.opens[MySlot()];
    if (mine > 0)
        --mine;
    if (TotalOpens(e) == 0)
        FreeEntry(e, index);
}

void SweepUnderGuard()
{
    if (SweepLocked())
        Publish();
}

Membership::~Membership()
{
    Guard g;
    DropOpen(m_Index, m_Serial);
}

void SweepDeadProcesses(bool force)
{
    Attachment& a = State();
    if (!a.header)
        return;
    const uint64_t now = ClockNs();
    if (!force && now - a.lastSweepNs < 20u * 1000 * 1000)
        return;
    a.lastSweepNs = now;
    bool changed;
    {
        Guard g;
        changed = SweepLocked();
    }
    if (changed) {
        Publish();
        WakeSharedWaiters();
    }
}

}  // namespace tqplat::arena

namespace tqsim {

std::string NamedObjectArenaPath()
{
    return tqplat::arena::Path();
}

}  // namespace tqsim
