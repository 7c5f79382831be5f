// File mappings on the paging file and their views. An unnamed mapping is a memory file of this
// process; a named one is a file beside the arena, shared by every process that opens the name,
// and removed when no process holds it any more.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include <windows.h>

#include "syncobjects.h"

namespace tqplat {

namespace {

// View offsets must be multiples of this, 65536, which is the platform's allocation granularity.
// It is also a multiple of the usual host page sizes, so an offset that passes the check can go to
// mmap as it is.
constexpr uint64_t kGranularity = 64 * 1024;

// Owns the descriptor and closes it in the destructor body, before m_Arena is destroyed. The
// shorter constructor is for unnamed mappings and leaves m_Arena without an entry; the longer one
// ties the object to its arena entry.
class MappingObject : public HandleObject {
public:
    MappingObject(int fd, uint64_t size, DWORD protect) : HandleObject(HandleKind::FileMapping), m_Fd(fd), m_Size(size), m_Protect(protect)
    {
    }
    MappingObject(int fd, uint64_t size, DWORD protect, int arenaIndex, uint32_t serial)
        : HandleObject(HandleKind::FileMapping), m_Fd(fd), m_Size(size), m_Protect(protect), m_Arena(arenaIndex, serial)
    {
    }
    ~MappingObject() override { close(m_Fd); }

    int m_Fd;
    // The limit every view is checked against. For a named mapping it is the smaller of the
    // recorded size and the real file size, so it may be less than the creator asked for.
    uint64_t m_Size;
    DWORD m_Protect;
    ArenaBinding m_Arena;
};

struct View {
    size_t length;
    std::shared_ptr<MappingObject> mapping;  // a view keeps its mapping alive
};

// Views by start address. The map is ordered because FlushViewOfFile accepts an address inside a
// view and has to find the nearest start at or below it.
struct Views {
    std::mutex lock;
    std::map<const void*, View> views;
};

Views& TheViews()
{
    // Never deleted, so views can still be unmapped while static destructors run.
    static Views* v = new Views;
    return *v;
}

// Both callbacks run inside OpenNamedObject under the arena lock, so no other process can find the
// entry between its creation and that of its file. OpenNamedObject sets *existed before it calls
// the second callback, which reads it to choose between creating the file and opening it.
std::shared_ptr<HandleObject> NamedMapping(LPCWSTR name, bool create, uint64_t size, DWORD protect, bool* existed)
{
    return OpenNamedObject(
        arena::Kind::Mapping, name, create,
        [&](int index) {
            // Runs for a new entry only. Whoever opens the name later gets the first creator's
            // size and protection, whatever it asked for.
            arena::MappingState* s = arena::Mapping(index);
            s->size = size;
            s->protect = protect;
        },
        [&](int index, uint32_t serial) -> std::shared_ptr<HandleObject> {
            const arena::MappingState* s = arena::Mapping(index);
            const std::string path = arena::MappingFile(index);
            const bool fresh = !*existed;
            // O_EXCL makes a leftover file show up as EEXIST instead of being reused with its old
            // contents.
            const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (fresh ? O_CREAT | O_EXCL : 0);
            int fd = open(path.c_str(), flags, 0600);
            if (fd < 0 && fresh && errno == EEXIST) {
                // Left by a process that ended before anyone cleaned up after it: the entry is
                // new, so nobody else can be using the file under this name.
                unlink(path.c_str());
                fd = open(path.c_str(), flags, 0600);
            }
            if (fd < 0) {
                SetLastError(errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
                return nullptr;
            }
            // Its blocks now, not a sparse file: a view's page that the file system cannot give
            // later would kill the process.
            if (fresh) {
                if (const int rc = arena::ReserveFile(fd, s->size); rc != 0) {
                    close(fd);
                    // The file goes too, so a failed creation leaves nothing under this name;
                    // OpenNamedObject then gives up the new entry.
                    unlink(path.c_str());
                    SetLastError(arena::ErrorFromErrno(rc));
                    return nullptr;
                }
            }
            // Views never reach past the bytes the file really has.
            struct stat st;
            const uint64_t size = fstat(fd, &st) == 0 ? std::min<uint64_t>(s->size, static_cast<uint64_t>(st.st_size)) : 0;
            if (size == 0) {
                close(fd);
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            // From here the object owns fd; every failure path above closes it by hand.
            return std::make_shared<MappingObject>(fd, size, s->protect, index, serial);
        },
        existed);
}

}  // namespace

}  // namespace tqplat

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name)
{
    // Only the low byte holds the page protection. Section flags above it, such as SEC_COMMIT, are
    // dropped, so PAGE_READWRITE | SEC_COMMIT is treated as PAGE_READWRITE.
    const DWORD page = protect & 0xFF;
    if (file != INVALID_HANDLE_VALUE) {
        // Mappings of files are not part of this stand-in.
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    // Zero is refused because there is no file to take a size from. The upper bound is 1 TiB
    // inclusive (high 256, low 0), which keeps the later casts to off_t positive.
    if ((page != PAGE_READONLY && page != PAGE_READWRITE && page != PAGE_WRITECOPY) || size == 0 ||
        size > (uint64_t(1) << 40)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    std::shared_ptr<tqplat::HandleObject> object;
    if (name && *name) {
        object = tqplat::NamedMapping(name, true, size, page, &existed);
    } else {
        const int fd = memfd_create("tqmapping", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
            if (fd >= 0)
                close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        object = std::make_shared<tqplat::MappingObject>(fd, size, page);
    }
    if (!object)
        return nullptr;
    HANDLE h = tqplat::NewHandle(std::move(object));
    // A name that was already there still gives a valid handle; the last error is how the caller
    // tells the two cases apart.
    if (h)
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = true;
    // The zero size and protection are never stored: with create false no entry is made, and the
    // real values come from the arena.
    auto object = tqplat::NamedMapping(name, false, 0, 0, &existed);
    if (!object)
        return nullptr;
    HANDLE h = tqplat::NewHandle(std::move(object));
    if (h)
        SetLastError(ERROR_SUCCESS);
    return h;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes)
{
    auto m = std::dynamic_pointer_cast<tqplat::MappingObject>(tqplat::LookupHandle(tqplat::HandleValue(mapping)));
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    if (offset % tqplat::kGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // The offset is tested first so that the subtraction cannot wrap. With a size of 100000 and an
    // offset of 65536, 34464 bytes remain: a request for 40000 fails, and a request for 0 maps all
    // 34464.
    if (offset >= m->m_Size || (bytes != 0 && bytes > m->m_Size - offset)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const size_t length = bytes ? bytes : static_cast<size_t>(m->m_Size - offset);
    // FILE_MAP_ALL_ACCESS contains the FILE_MAP_COPY bit, so it is compared as a whole; otherwise
    // a full-access view would become a private copy and its writes would not be shared.
    const bool copy = (access & FILE_MAP_COPY) != 0 && access != FILE_MAP_ALL_ACCESS;
    const bool write = (access & FILE_MAP_WRITE) != 0;
    // A copy view may be written even on a read-only mapping, since MAP_PRIVATE keeps the writes
    // out of the file.
    if (write && !copy && m->m_Protect != PAGE_READWRITE) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const int prot = PROT_READ | (write || copy ? PROT_WRITE : 0);
    void* base = mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, m->m_Fd, static_cast<off_t>(offset));
    if (base == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto& v = tqplat::TheViews();
    std::lock_guard<std::mutex> g(v.lock);
    v.views[base] = tqplat::View{length, std::move(m)};
    return base;
}

BOOL UnmapViewOfFile(LPCVOID base)
{
    std::shared_ptr<tqplat::MappingObject> mapping;  // released after the lock, outside it
    {
        auto& v = tqplat::TheViews();
        std::lock_guard<std::mutex> g(v.lock);
        auto it = v.views.find(base);
        if (it == v.views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        // Unmapped under the lock: the kernel may hand this address to another thread at once, and
        // that thread's MapViewOfFile must not record its view until the old entry is erased.
        munmap(const_cast<void*>(base), it->second.length);
        mapping = std::move(it->second.mapping);
        v.views.erase(it);
    }
    return TRUE;
}

BOOL FlushViewOfFile(LPCVOID base, SIZE_T bytes)
{
    auto& v = tqplat::TheViews();
    std::lock_guard<std::mutex> g(v.lock);
    // upper_bound gives the first view that starts after base, so the one before it is the only
    // candidate. If there is none before it, the address lies below all views.
    auto it = v.views.upper_bound(base);
    if (it == v.views.begin()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    --it;
    const auto* start = static_cast<const char*>(it->first);
    const auto* p = static_cast<const char*>(base);
    if (p >= start + it->second.length) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    const size_t length = bytes ? bytes : it->second.length - static_cast<size_t>(p - start);
    // msync needs a page-aligned address, so the flush begins at the view's start. For an address
    // 5000 bytes in and a request for 100, it covers the first 5100 bytes.
    msync(const_cast<char*>(start), static_cast<size_t>(p - start) + length, MS_SYNC);
    return TRUE;
}
