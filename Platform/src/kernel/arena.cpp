#include "arena.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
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
constexpr char kMagic[8] = {'t', 'q', 'k', 'o', 'b', 'j', '0', '2'};
constexpr uint32_t kVersion = 2;
constexpr uint32_t kSlotGrowth = 64;
// A capacity beyond this is damage: it is more than the processes a system can have.
constexpr uint32_t kMaxSlots = 1u << 22;

struct ProcessSlot {
    int32_t pid;  // 0: free
    uint32_t reserved;
    uint64_t startTime;
    uint16_t opens[kMaxObjects];  // this process's opens of each entry
};

struct Entry {
    uint32_t kind;
    uint32_t serial;
    uint32_t nameLength;
    uint32_t opens;  // by every process
    char16_t name[kMaxName + 1];
    EventState event;
    MutexState mutex;
    SemaphoreState semaphore;
    MappingState mapping;
};

struct Header {
    char magic[8];
    uint32_t version;
    uint32_t headerSize;
    uint32_t slotSize;
    uint32_t slotCapacity;  // process slots after the header; only grows
    uint32_t nextSerial;
    uint32_t reserved0;
    pthread_mutex_t lock;
    alignas(8) uint32_t generation;
    uint32_t reserved1;
    uint64_t lastSweepNs;  // the host's monotonic clock when a process last looked for dead ones
    Entry entries[kMaxObjects];
};

// The slots start on a boundary that suits every page size, so they can be mapped on their own.
constexpr uint64_t kSlotsOffset = (sizeof(Header) + 0xFFFF) & ~uint64_t(0xFFFF);

constexpr uint64_t FileSize(uint32_t capacity)
{
    return kSlotsOffset + uint64_t(capacity) * sizeof(ProcessSlot);
}

struct Attachment {
    std::mutex attachLock;
    std::atomic<bool> ready{false};  // attached, with a slot; the fields below are set before
    Header* header = nullptr;
    DWORD error = ERROR_SUCCESS;
    int fd = -1;
    // The process slots as this process maps them; changed under the arena lock only.
    ProcessSlot* slots = nullptr;
    uint32_t mappedSlots = 0;
    std::string path;
    std::string folder;
    int slot = -1;
    uint64_t lastSweepNs = 0;
};

std::atomic<bool> g_FailAllocation{false};

Attachment& State()
{
    static Attachment* a = new Attachment;  // used by threads that outlive static destruction
    return *a;
}

Header* H()
{
    return State().header;
}

bool Ready()
{
    return State().ready.load(std::memory_order_acquire);
}

ProcessSlot& Slot(int s)
{
    return State().slots[s];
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

// ERROR_SUCCESS or why the folder cannot be had.
DWORD SafeFolder(const std::string& folder)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return ERROR_ACCESS_DENIED;
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Opens (or makes) a file of ours: a regular file of this user, mode 0600; -1 with *error set.
int OpenOwnFile(const std::string& path, int flags, DWORD* error)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | flags, 0600);
    if (fd < 0) {
        *error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno);
        return -1;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = fchmod(fd, 0600) == 0;
    if (!ok) {
        close(fd);
        *error = ERROR_ACCESS_DENIED;
        return -1;
    }
    return fd;
}

// Maps the process slots anew when another process grew the table. Under the arena lock. A
// capacity that the file does not back is not mapped: a page past its end would fault.
void MapSlots(uint32_t capacity)
{
    Attachment& a = State();
    struct stat st;
    if (capacity == 0 || capacity > kMaxSlots || fstat(a.fd, &st) != 0 ||
        static_cast<uint64_t>(st.st_size) < FileSize(capacity))
        return;
    const size_t length = static_cast<size_t>(capacity) * sizeof(ProcessSlot);
    void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, a.fd, static_cast<off_t>(kSlotsOffset));
    if (view == MAP_FAILED)
        return;
    if (a.slots)
        munmap(a.slots, static_cast<size_t>(a.mappedSlots) * sizeof(ProcessSlot));
    a.slots = static_cast<ProcessSlot*>(view);
    a.mappedSlots = capacity;
}

void LockHeader()
{
    Header* h = H();
    const int rc = pthread_mutex_lock(&h->lock);
    // The previous holder died inside a change. Every change leaves the records consistent at
    // each step that matters to a reader, so the lock is made usable again.
    if (rc == EOWNERDEAD)
        pthread_mutex_consistent(&h->lock);
    // Another process grew the table; it never shrinks.
    if (h->slotCapacity > State().mappedSlots)
        MapSlots(h->slotCapacity);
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
    // Counts left behind by a process that died inside a change must not reach the next entry.
    Attachment& a = State();
    for (uint32_t s = 0; s < a.mappedSlots; ++s)
        a.slots[s].opens[index] = 0;
}

// Under the guard.
void CleanUpSlot(int slot)
{
    Header* h = H();
    ProcessSlot& p = Slot(slot);
    for (int i = 0; i < kMaxObjects; ++i) {
        Entry& e = h->entries[i];
        if (e.kind == static_cast<uint32_t>(Kind::Free))
            continue;
        const uint32_t mine = p.opens[i];
        p.opens[i] = 0;
        e.opens -= std::min(mine, e.opens);
        if (e.kind == static_cast<uint32_t>(Kind::Event) && e.event.processLock && e.event.takenBy == slot) {
            e.event.takenBy = -1;
            e.event.signalled = 1;
        }
        if (e.kind == static_cast<uint32_t>(Kind::Mutex) && e.mutex.ownerTid && e.mutex.ownerSlot == slot) {
            e.mutex.ownerTid = 0;
            e.mutex.ownerSlot = -1;
            e.mutex.recursion = 0;
            e.mutex.abandoned = 1;
        }
        if (e.opens == 0)
            FreeEntry(e, i);
    }
    std::memset(&p, 0, sizeof p);
}

// Under the guard; true when something changed.
bool SweepLocked()
{
    Attachment& a = State();
    bool changed = false;
    for (uint32_t s = 0; s < a.mappedSlots; ++s) {
        const ProcessSlot& p = a.slots[s];
        if (p.pid == 0 || static_cast<int>(s) == a.slot)
            continue;
        if (ProcessStartTime(p.pid) != p.startTime) {
            CleanUpSlot(static_cast<int>(s));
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

// The words at the head of the file that say whether this build can use it.
struct Prefix {
    char magic[8];
    uint32_t version;
    uint32_t headerSize;
    uint32_t slotSize;
    uint32_t slotCapacity;
};
static_assert(offsetof(Header, slotCapacity) == offsetof(Prefix, slotCapacity), "the prefix heads the header");

// Whether the arena file is one this build can use as it stands; read, not mapped, so that a
// damaged or sparse file cannot fault. Under the file lock, so nobody rebuilds it meanwhile.
// *capacity is its slot capacity.
bool Sound(int fd, uint32_t* capacity)
{
    struct stat st;
    Prefix p{};
    if (fstat(fd, &st) != 0 || pread(fd, &p, sizeof p, 0) != static_cast<ssize_t>(sizeof p))
        return false;
    *capacity = p.slotCapacity;
    // A file longer than its capacity is one whose growth is in progress; shorter is damage.
    return std::memcmp(p.magic, kMagic, sizeof kMagic) == 0 && p.version == kVersion && p.headerSize == sizeof(Header) &&
           p.slotSize == sizeof(ProcessSlot) && p.slotCapacity > 0 && p.slotCapacity <= kMaxSlots &&
           static_cast<uint64_t>(st.st_size) >= FileSize(p.slotCapacity);
}

// Maps a sound arena file; null with *error set when it cannot be had as it is.
Header* MapSound(int fd, uint32_t capacity, DWORD* error)
{
    // A sparse file (from anywhere) would fault on a page the file system cannot give.
    if (fallocate(fd, 0, 0, static_cast<off_t>(FileSize(capacity))) != 0 && errno != EOPNOTSUPP) {
        *error = ErrorFromErrno(errno);
        return nullptr;
    }
    void* view = mmap(nullptr, kSlotsOffset, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    return static_cast<Header*>(view);
}

// Makes a new arena beside the path and puts it in place of what is there: processes that still
// map a damaged file keep their mapping of it and never see a page vanish. Under the file lock.
// The new file's descriptor, or -1 with *error set.
int Build(const std::string& path, DWORD* error)
{
    const std::string fresh = path + ".new";
    unlink(fresh.c_str());
    const int fd = OpenOwnFile(fresh, O_CREAT | O_EXCL, error);
    if (fd < 0)
        return -1;
    auto fail = [&](DWORD code) {
        close(fd);
        unlink(fresh.c_str());
        *error = code;
        return -1;
    };
    if (const int rc = ReserveFile(fd, FileSize(kSlotGrowth)); rc != 0)
        return fail(ErrorFromErrno(rc));
    void* view = mmap(nullptr, kSlotsOffset, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    auto* h = static_cast<Header*>(view);
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&h->lock, &attr);
    pthread_mutexattr_destroy(&attr);
    h->version = kVersion;
    h->headerSize = sizeof(Header);
    h->slotSize = sizeof(ProcessSlot);
    h->slotCapacity = kSlotGrowth;
    h->nextSerial = 1;
    std::memcpy(h->magic, kMagic, sizeof kMagic);
    munmap(view, kSlotsOffset);
    if (rename(fresh.c_str(), path.c_str()) != 0)
        return fail(ERROR_ACCESS_DENIED);
    // The files of the old arena's mappings: the new one would hand out their names again.
    // Processes that still have one open keep its bytes.
    if (DIR* d = opendir(State().folder.c_str())) {
        while (dirent* entry = readdir(d))
            if (entry->d_name[0] == 'm')
                unlinkat(dirfd(d), entry->d_name, 0);
        closedir(d);
    }
    return fd;
}

// Takes a free slot, growing the table when there is none. Under the arena lock; false with
// *error set when the file cannot grow.
bool TakeSlot(DWORD* error)
{
    Attachment& a = State();
    Header* h = H();
    // A slot left by an earlier process with our pid is that process's and is dead.
    const int pid = static_cast<int>(getpid());
    const uint64_t start = ProcessStartTime(pid);
    SweepLocked();
    for (uint32_t s = 0; s < a.mappedSlots; ++s)
        if (a.slots[s].pid == pid)
            CleanUpSlot(static_cast<int>(s));
    uint32_t free = a.mappedSlots;
    for (uint32_t s = 0; s < a.mappedSlots && free == a.mappedSlots; ++s)
        if (a.slots[s].pid == 0)
            free = s;
    if (free == a.mappedSlots) {
        if (a.mappedSlots != h->slotCapacity || a.mappedSlots > kMaxSlots - kSlotGrowth) {
            *error = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        const uint32_t capacity = a.mappedSlots + kSlotGrowth;
        if (const int rc = ReserveFile(a.fd, FileSize(capacity)); rc != 0) {
            *error = ErrorFromErrno(rc);
            return false;
        }
        MapSlots(capacity);
        if (a.mappedSlots != capacity) {
            *error = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        // Published only once the file has the room: a process attaching meanwhile sees a
        // longer file, never a capacity the file does not back.
        h->slotCapacity = capacity;
    }
    a.slots[free].pid = pid;
    a.slots[free].startTime = start;
    a.slot = static_cast<int>(free);
    return true;
}

void Detach(Attachment& a)
{
    if (a.slots)
        munmap(a.slots, static_cast<size_t>(a.mappedSlots) * sizeof(ProcessSlot));
    a.slots = nullptr;
    a.mappedSlots = 0;
    if (a.fd >= 0)
        close(a.fd);
    a.fd = -1;
}

// ERROR_SUCCESS once attached.
DWORD Attach()
{
    Attachment& a = State();
    const std::string root = tq::SandboxRoot();
    a.path = root + "/.tqkernel-" + std::string(kMagic + 6, 2) + "-" + UserSuffix();
    a.folder = a.path + ".d";
    if (const DWORD e = SafeFolder(a.folder); e != ERROR_SUCCESS)
        return e;
    DWORD error = ERROR_SUCCESS;
    const int lockFd = OpenOwnFile(a.path + ".lock", O_CREAT, &error);
    if (lockFd < 0)
        return error;
    // Whoever finds the file missing or damaged makes it anew while the others wait here.
    while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    a.fd = OpenOwnFile(a.path, 0, &error);
    if (a.fd < 0 && error != ERROR_FILE_NOT_FOUND) {
        close(lockFd);
        return error;  // not a file of ours: never replaced
    }
    uint32_t capacity = 0;
    if (a.fd >= 0 && !Sound(a.fd, &capacity))
        Detach(a);  // damaged: made anew
    if (a.fd < 0) {
        a.fd = Build(a.path, &error);
        if (a.fd >= 0 && !Sound(a.fd, &capacity)) {
            Detach(a);
            error = ERROR_INVALID_DATA;
        }
    }
    Header* h = a.fd >= 0 ? MapSound(a.fd, capacity, &error) : nullptr;
    if (!h)
        Detach(a);
    close(lockFd);  // releases the file lock
    if (!h)
        return error;

    a.header = h;
    LockHeader();
    const bool taken = a.mappedSlots > 0 && TakeSlot(&error);
    if (a.mappedSlots == 0)
        error = ERROR_NOT_ENOUGH_MEMORY;
    UnlockHeader();
    if (!taken) {
        a.header = nullptr;
        munmap(h, kSlotsOffset);
        Detach(a);
        return error;
    }
    a.ready.store(true, std::memory_order_release);
    Publish();
    std::thread(WatchArena).detach();
    return ERROR_SUCCESS;
}

Entry& E(int index)
{
    return H()->entries[index];
}

}  // namespace

bool Available(DWORD* error)
{
    Attachment& a = State();
    if (Ready())
        return true;
    std::lock_guard<std::mutex> g(a.attachLock);
    // A failed attach is tried again: the room or the file may be there now.
    if (!Ready())
        a.error = Attach();
    if (!Ready() && error)
        *error = a.error;
    return Ready();
}

std::string Path()
{
    Available(nullptr);
    std::lock_guard<std::mutex> g(State().attachLock);
    return State().path;
}

int ReserveFile(int fd, uint64_t size)
{
    if (g_FailAllocation.load())
        return ENOSPC;
    int rc;
    while ((rc = posix_fallocate(fd, 0, static_cast<off_t>(size))) == EINTR) {
    }
    return rc;
}

DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

Guard::Guard(bool take) : m_Held(take && Ready())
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
            e.opens = 1;
            Slot(MySlot()).opens[i] = 1;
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
    ++E(index).opens;
    ++Slot(MySlot()).opens[index];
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
    if (!Ready())
        return;
    Header* h = H();
    __atomic_add_fetch(&h->generation, 1, __ATOMIC_RELEASE);
    Futex(&h->generation, FUTEX_WAKE, INT_MAX, nullptr);
}

void DropOpen(int index, uint32_t serial)
{
    Entry& e = E(index);
    if (e.kind == static_cast<uint32_t>(Kind::Free) || e.serial != serial)
        return;
    uint16_t& mine = Slot(MySlot()).opens[index];
    if (mine > 0 && e.opens > 0) {
        --mine;
        --e.opens;
    }
    if (e.opens == 0)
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
    if (!Ready())
        return;
    constexpr uint64_t kInterval = 20u * 1000 * 1000;
    const uint64_t now = ClockNs();
    if (!force && now - a.lastSweepNs < kInterval)
        return;
    a.lastSweepNs = now;
    if (!force) {
        // One look per interval for all the processes, not one for each: every look reads the
        // state of every process with a slot, under the arena lock.
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const uint64_t real = uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
        uint64_t last = __atomic_load_n(&H()->lastSweepNs, __ATOMIC_RELAXED);
        if (real - last < kInterval ||
            !__atomic_compare_exchange_n(&H()->lastSweepNs, &last, real, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
            return;
    }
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

void FailFileAllocation(bool fail)
{
    tqplat::arena::g_FailAllocation.store(fail);
}

}  // namespace tqsim
