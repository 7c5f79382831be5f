// The shared arena: named events, mutexes, semaphores and file mappings of every process of the
// same sandbox and user live in one file under the sandbox root (mode 0600), mapped by each
// process. Its lock is a robust process-shared mutex, so a process that dies holding it does not
// block the others; a generation word, bumped by every change, wakes the other processes' waits.
//
// Every process has a slot, which counts its opens of each entry. The slots follow the entries in
// the file; when none is free (after the slots of ended processes are reclaimed) the process that
// needs one grows the file, and every process maps the longer table when it sees the new
// capacity. A process whose slot is found dead (it ended, or is a zombie) is cleaned up: its open
// counts are dropped, a mutex it owned becomes abandoned, and a named auto-reset event marked as
// a process lock that it took and did not set again is set again, so the next waiter gets it.
//
// Every byte of the file is given its blocks when the file is made or grown, so a full file
// system fails an attach or a creation with ERROR_DISK_FULL instead of faulting a page in later.
// A damaged arena file (wrong magic, version or size) is rebuilt by the first process that finds
// it, under a lock file beside it; the others wait for that and attach to the new file.
#pragma once

#include <cstdint>
#include <string>

#include <windef.h>
#include <tq/wstring.h>

namespace tqplat::arena {

constexpr int kMaxObjects = 1024;
constexpr int kMaxName = 260;

enum class Kind : uint32_t { Free = 0, Event = 1, Mutex = 2, Semaphore = 3, Mapping = 4 };

// Object states. The process-local objects keep the same records in their own memory.
struct EventState {
    uint32_t signalled;
    uint32_t manualReset;
    uint32_t processLock;  // marked as a lock between processes (auto-reset only)
    int32_t takenBy;       // the slot that took it and has not set it again, or -1
};
struct MutexState {
    uint32_t ownerTid;  // 0 when free
    int32_t ownerSlot;
    uint32_t recursion;
    uint32_t abandoned;
};
struct SemaphoreState {
    int32_t count;
    int32_t maximum;
};
struct MappingState {
    uint64_t size;
    uint32_t protect;
    uint32_t reserved;
};

// Whether the arena can be used; attaches on first call, and tries again on a later call after a
// failure. On failure *error is a Win32 code.
bool Available(DWORD* error);
std::string Path();

// The arena lock. Engine lock first, when both are taken.
class Guard {
public:
    explicit Guard(bool take = true);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    bool m_Held;
};

// Under the guard.
int MySlot();
// The entry of a name, or -1; *kind is its kind.
int Find(tq::wstring_view name, Kind* kind);
// A new entry (state zeroed, opened once by this process), or -1 when the table is full.
int Create(Kind kind, tq::wstring_view name);
uint32_t Serial(int index);
void AddOpen(int index);
// Drops one open of this process; frees the entry when no process has it open.
void DropOpen(int index, uint32_t serial);
EventState* Event(int index);
MutexState* Mutex(int index);
SemaphoreState* Semaphore(int index);
MappingState* Mapping(int index);
// The file that holds a mapping's bytes.
std::string MappingFile(int index);
// Wakes the waits of the other processes after a change.
void Publish();
// Cleans up after processes that ended, so that what only they held is gone; publishes a change.
void SweepUnderGuard();

// This process's hold on an entry: released (and the entry freed when no process holds it any
// more) when the object that owns the membership goes.
class Membership {
public:
    Membership(int index, uint32_t serial) : m_Index(index), m_Serial(serial) {}
    ~Membership();
    Membership(const Membership&) = delete;
    Membership& operator=(const Membership&) = delete;
    int Index() const { return m_Index; }
    uint32_t SerialNumber() const { return m_Serial; }

private:
    int m_Index;
    uint32_t m_Serial;
};

// Gives the first bytes of a new file its blocks (posix_fallocate), so that no page of a mapping of
// it can fault for want of room; 0 or an errno value.
int ReserveFile(int fd, uint64_t size);
// The Win32 code for a failed file operation's errno.
DWORD ErrorFromErrno(int error);

// Looks for processes that ended and cleans up after them; at most every few milliseconds unless
// forced. Call with the engine lock held and without the arena guard.
void SweepDeadProcesses(bool force);

}  // namespace tqplat::arena
