// Files over host file descriptors, with the platform's sharing rules among the opens of this
// process, delete-on-close, temporary file names and the few folder functions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include <windows.h>
#include <tq/files.h>
#include <tq/paths.h>
#include <tqsim/storage.h>

#include "fileobject.h"

namespace tqplat {

namespace {

// Totals of what ReadFile delivered. They are atomics outside the open-files lock, and relaxed
// order is enough because no other data is published through them.
std::atomic<uint64_t> g_BytesRead{0};
std::atomic<uint64_t> g_ReadCalls{0};

// Every open file of the process by device and inode: the sharing rules compare against them,
// and delete-on-close files still open at exit are removed then.
struct OpenFiles {
    // Guards the other members. It is not recursive and ~FileObject takes it, so the last
    // reference to a FileObject must not be dropped while it is held.
    std::mutex lock;
    // The pointers do not own their objects. CreateFileW adds one and ~FileObject takes it out
    // again, finding the list by the device and inode stored in the object, so those two fields
    // must not change while it is listed.
    std::map<std::pair<dev_t, ino_t>, std::vector<FileObject*>> byFile;
    // Set once RemovePendingDeletes is registered with atexit, so that it is registered a single
    // time.
    bool exitHook = false;
    bool recording = false;  // the test control's list of opened paths
    std::vector<std::string> opened;
};

OpenFiles& Opens()
{
    // Allocated once and not freed, so the table outlives static objects whose destructors close
    // files during exit.
    static OpenFiles* opens = new OpenFiles;  // used by destructors that run at exit
    return *opens;
}

// Removes the name only if it still leads to the file that was opened. If the file was moved away
// and another one now has its path, the inode differs and the newcomer stays. lstat keeps a link
// at that path from being taken for its target.
void RemoveIfSame(const std::string& path, dev_t device, ino_t inode)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
        ::unlink(path.c_str());
}

// Handles still open at exit are closed by the system, and delete-on-close files go with them.
void RemovePendingDeletes()
{
    OpenFiles& o = Opens();
    std::lock_guard<std::mutex> guard(o.lock);
    // Objects are left in the table and their descriptors open; just the names are removed. The
    // process check keeps a forked child, which inherits both the table and the exit hook, from
    // removing its parent's files.
    for (auto& entry : o.byFile)
        for (FileObject* f : entry.second)
            if (f->deleteOnClose && f->opener == ::getpid())
                RemoveIfSame(f->hostPath, f->device, f->inode);
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The text before the last slash: /a/b gives /a, /b gives / and a bare name gives the current
// folder.
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Turns an errno into a Win32 code. Pass errno by value as soon as the call has failed, since the
// folder check made here for ENOENT can itself change errno.
DWORD ErrorFromErrno(int e, const std::string& path)
{
    switch (e) {
    case ENOENT:
        // The host has one code for both cases, so the parent decides: for /a/b.txt the answer is
        // ERROR_FILE_NOT_FOUND when /a is a folder and ERROR_PATH_NOT_FOUND when it is not.
        return IsFolder(ParentOf(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:  // a final link met where none may be followed
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// Builds the attributes from the mode bits. Read-only means that the owner's write bit is off, and
// it is not reported for folders: a file of mode 0444 is READONLY, one of mode 0644 is NORMAL.
// NORMAL is returned only when no other attribute is set.
DWORD AttributesOf(const struct stat& st)
{
    // Reached for a handle opened on the link itself; the functions that take a path use stat,
    // which follows links.
    if (S_ISLNK(st.st_mode))
        return FILE_ATTRIBUTE_REPARSE_POINT;
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!(st.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// The host path of a Windows-form path; false with the last error set when it has none.
bool HostPath(LPCWSTR path, std::string* host)
{
    if (!path || !*path)
        return Fail(ERROR_PATH_NOT_FOUND);
    const DWORD r = tq::WindowsPathToHost(path, host);
    if (r != ERROR_SUCCESS)
        return Fail(r);
    return true;
}

// Reduces a request to the four bits that sharing and the later access checks use. GENERIC_ALL
// becomes read, write and delete, while a request for attributes alone, such as
// FILE_READ_ATTRIBUTES, becomes 0.
DWORD NormaliseAccess(DWORD access)
{
    DWORD out = 0;
    if (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA))
        out |= FILE_READ_DATA;
    if (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA))
        out |= FILE_WRITE_DATA;
    if (access & FILE_APPEND_DATA)
        out |= FILE_APPEND_DATA;
    if (access & (DELETE | GENERIC_ALL))
        out |= DELETE;
    return out;
}

// Whether an open with (access, share) may coexist with an existing one.
bool Compatible(DWORD access, DWORD share, const FileObject& other)
{
    const auto conflicts = [](DWORD a, DWORD s) {
        if ((a & FILE_READ_DATA) && !(s & FILE_SHARE_READ))
            return true;
        if ((a & (FILE_WRITE_DATA | FILE_APPEND_DATA)) && !(s & FILE_SHARE_WRITE))
            return true;
        if ((a & DELETE) && !(s & FILE_SHARE_DELETE))
            return true;
        return false;
    };
    // Both directions must hold. If the first open reads and shares only reading, a second open
    // for writing fails even if it shares everything, because the first did not allow writers. A
    // second open that reads but does not share reading fails too, because the first is already a
    // reader.
    return !conflicts(access, other.share) && !conflicts(other.access, share);
}

// Opens without data or delete access (attributes only) take no part in sharing, as on the
// platform.
bool SharingAllows(const OpenFiles& o, dev_t device, ino_t inode, DWORD access, DWORD share)
{
    // The caller must hold the lock of o, and must keep it until its own open is listed or its
    // change to the file is done.
    if (!access)
        return true;
    auto it = o.byFile.find({device, inode});
    if (it == o.byFile.end())
        return true;
    for (const FileObject* f : it->second)
        if (f->access && !Compatible(access, share, *f))
            return false;
    return true;
}

}  // namespace

FileObject::~FileObject()
{
    {
        // Taken out of the table before the descriptor is closed: while it is open the inode
        // cannot be reused, so another file cannot appear under the same key in between.
        OpenFiles& o = Opens();
        std::lock_guard<std::mutex> guard(o.lock);
        auto it = o.byFile.find({device, inode});
        if (it != o.byFile.end()) {
            auto& list = it->second;
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i] == this) {
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            }
            // Empty lists are dropped, so the map holds only files that are open now.
            if (list.empty())
                o.byFile.erase(it);
        }
        // The name goes as soon as this object does, even if other handles to the file remain;
        // they can go on using it through their descriptors. The process check keeps a forked
        // child's copy from deleting the parent's file.
        if (deleteOnClose && opener == ::getpid())
            RemoveIfSame(hostPath, device, inode);
    }
    // The descriptor is -1 until CreateFileW has stored one.
    if (fd >= 0)
        ::close(fd);
}

std::shared_ptr<FileObject> FileOf(HANDLE handle)
{
    // The shared pointer keeps the object, and so its descriptor, alive for the length of the
    // caller's operation even if another thread closes the handle meanwhile.
    auto f = LookupAs<FileObject>(handle, HandleKind::File);
    if (!f)
        SetLastError(ERROR_INVALID_HANDLE);
    return f;
}

}  // namespace tqplat

using tqplat::FileObject;
using tqplat::FileOf;

// ---------------------------------------------------------------------------------------------

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    std::string path;
    if (!tqplat::HostPath(lpFileName, &path))
        return INVALID_HANDLE_VALUE;
    const bool deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    DWORD access = tqplat::NormaliseAccess(dwDesiredAccess);
    // Deleting on close counts as delete access, so the open is refused while another handle does
    // not share deletion, and later opens must share it.
    if (deleteOnClose)
        access |= DELETE;
    const DWORD share = dwShareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    const bool writes = (access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;

    int flags = O_CLOEXEC;
    if ((access & FILE_READ_DATA) && writes)
        flags |= O_RDWR;
    else if (writes)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    // Append access without write access puts each write at the end of the file, wherever the
    // pointer is. With FILE_WRITE_DATA as well, writes follow the pointer.
    if ((access & FILE_APPEND_DATA) && !(access & FILE_WRITE_DATA))
        flags |= O_APPEND;
    switch (dwCreationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
        // Truncating needs real write access; append access alone is not enough.
        if (!(access & FILE_WRITE_DATA)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // The mode matters only if this call creates the file, and the process umask still applies. A
    // file created as 0444 can be written through this handle, since the host checks the mode at
    // later opens.
    const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    // The final component is never followed through a link: the link itself is what is opened.
    const bool ownLink = (dwFlagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    if (ownLink)
        flags |= O_NOFOLLOW;

    tqplat::OpenFiles& o = tqplat::Opens();
    // Held from the look at the file until the new open is listed. Otherwise two threads could
    // both pass the sharing check before either was in the table.
    std::unique_lock<std::mutex> guard(o.lock);
    struct stat before;
    // The look follows a final link exactly when the open will, so before describes the object
    // that is about to be opened and sharing is checked against the right inode.
    const bool existed = (ownLink ? ::lstat(path.c_str(), &before) : ::stat(path.c_str(), &before)) == 0;
    if (existed && S_ISLNK(before.st_mode)) {
        // Only its attributes: nothing is read from, written to or created through the link.
        if (dwCreationDisposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        if (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != OPEN_ALWAYS) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // Replaces the flags gathered so far, dropping any O_CREAT. O_PATH gives a descriptor that
        // fstat accepts but read and write do not, and an access of 0 makes ReadFile and WriteFile
        // refuse the handle themselves.
        flags = O_CLOEXEC | O_PATH | O_NOFOLLOW;
        access = 0;
    } else if (existed) {
        if (S_ISDIR(before.st_mode)) {
            // A folder opens only for its attributes and times, as backup semantics allow.
            if (!(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || writes || deleteOnClose ||
                (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != OPEN_ALWAYS)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return INVALID_HANDLE_VALUE;
            }
            // O_DIRECTORY makes the open fail if something else has taken the folder's place since
            // the look above. Without read access O_PATH is enough, and the folder need not be
            // readable.
            flags = O_CLOEXEC | O_DIRECTORY | ((access & FILE_READ_DATA) ? O_RDONLY : O_PATH) | (ownLink ? O_NOFOLLOW : 0);
        } else if (access == 0 && dwCreationDisposition == OPEN_EXISTING) {
            // No access asked: the file need not be readable to be timed and measured.
            flags = O_CLOEXEC | O_PATH | (ownLink ? O_NOFOLLOW : 0);
        }
        // Sharing is decided before the open may truncate the file.
        if (!tqplat::SharingAllows(o, before.st_dev, before.st_ino, access, share)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        // Comes after the sharing check, so CREATE_NEW on a file that is open with conflicting
        // sharing reports ERROR_SHARING_VIOLATION rather than ERROR_FILE_EXISTS.
        if (dwCreationDisposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
    }
    // O_PATH opens are left out because they do not wait for the other end of a pipe.
    if (ownLink && !(flags & O_PATH))
        flags |= O_NONBLOCK;
    int fd;
    // A signal may interrupt the open before it has done anything, so it is simply tried again.
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetLastError(tqplat::ErrorFromErrno(errno, path));
        return INVALID_HANDLE_VALUE;
    }
    // Opened without waiting, so that a pipe put in a file's place cannot hold the open; reads
    // and writes wait again as usual.
    if ((flags & O_NONBLOCK) && !(flags & O_PATH))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The identity is read from the descriptor, not from the earlier look: a file just created had
    // none then, and the path may lead elsewhere by now.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        SetLastError(tqplat::ErrorFromErrno(errno, path));
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    file->access = access;
    file->share = share;
    file->deleteOnClose = deleteOnClose;
    file->hostPath = path;
    file->device = st.st_dev;
    file->inode = st.st_ino;
    // Compared with getpid when the file is closed and at exit, so that a process forked later
    // leaves the file alone.
    file->opener = ::getpid();
    const uint32_t handle = tqplat::InsertHandle(file);
    if (!handle) {
        // With no handle the open counts as failed, so the destructor must not delete the file.
        // The object is not in the table yet, and the destructor's search for it finds nothing.
        file->deleteOnClose = false;
        guard.unlock();  // the object's destructor takes the lock
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    // From here on the open takes part in sharing. The handle table keeps the object alive, and
    // this list has just its address.
    o.byFile[{st.st_dev, st.st_ino}].push_back(file.get());
    // Host paths of successful opens only, in the order in which they happened.
    if (o.recording)
        o.opened.push_back(path);
    if (deleteOnClose && !o.exitHook) {
        o.exitHook = true;
        std::atexit(tqplat::RemovePendingDeletes);
    }
    // Success can still carry ERROR_ALREADY_EXISTS: CREATE_ALWAYS and OPEN_ALWAYS tell the caller
    // in this way whether the file was there before. In other successful cases the last error is
    // cleared.
    const bool reportExisting =
        existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return tqplat::ToHandle(handle);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped)
{
    // Cleared before any check, so a call that fails early reports 0 bytes.
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    auto f = FileOf(hFile);
    if (!f)
        return FALSE;
    // Overlapped calls are refused, as reads here are synchronous. A null buffer is accepted only
    // for a length of 0.
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(f->access & FILE_READ_DATA)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    // Reads on until the request is filled or the file ends, as the host may deliver less at a
    // time. With 10 bytes left and 16 asked for, one read gives 10, the next gives 0, and the call
    // succeeds with a count of 10. At the end of the file it succeeds with 0.
    while (done < nNumberOfBytesToRead) {
        const ssize_t n = ::read(f->fd, static_cast<char*>(lpBuffer) + done, nNumberOfBytesToRead - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetLastError(ERROR_READ_FAULT);
            if (lpNumberOfBytesRead)
                *lpNumberOfBytesRead = done;
            return FALSE;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    // Only calls that succeed are counted, including those that return 0 bytes.
    tqplat::g_ReadCalls.fetch_add(1, std::memory_order_relaxed);
    tqplat::g_BytesRead.fetch_add(done, std::memory_order_relaxed);
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    auto f = FileOf(hFile);
    if (!f)
        return FALSE;
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Either kind of write access will do; whether data lands at the pointer or at the end was
    // settled by O_APPEND at the open.
    if (!(f->access & (FILE_WRITE_DATA | FILE_APPEND_DATA))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    // A short write is continued from where it stopped. If a later part fails, the count tells the
    // caller how much was already written.
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = ::write(f->fd, static_cast<const char*>(lpBuffer) + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A full disk and a used-up quota are kept apart from other write errors, so the
            // caller can tell lack of space from a fault.
            SetLastError(errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
            if (lpNumberOfBytesWritten)
                *lpNumberOfBytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = done;
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod)
{
    auto f = FileOf(hFile);
    if (!f)
        return FALSE;
    int whence;
    switch (dwMoveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    // The target is computed first, so that a negative one leaves the pointer where it was.
    off_t base = 0;
    // Reading the current position fails on a pipe or an O_PATH descriptor; base is then -1 and
    // the call ends with ERROR_SEEK.
    if (whence == SEEK_CUR) {
        base = ::lseek(f->fd, 0, SEEK_CUR);
    } else if (whence == SEEK_END) {
        struct stat st;
        base = ::fstat(f->fd, &st) == 0 ? st.st_size : -1;
    }
    if (base < 0) {
        SetLastError(ERROR_SEEK);
        return FALSE;
    }
    const int64_t distance = liDistanceToMove.QuadPart;
    // In a file of 100 bytes, FILE_END with -30 gives 70, while -130 would land before the start
    // and is refused. Moving past the end is allowed and does not change the size.
    if (distance < 0 && -distance > base) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return FALSE;
    }
    // Compared by subtraction, because the sum itself could overflow.
    if (distance > 0 && distance > INT64_MAX - base) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const off_t target = ::lseek(f->fd, static_cast<off_t>(base + distance), SEEK_SET);
    if (target < 0) {
        SetLastError(ERROR_SEEK);
        return FALSE;
    }
    if (lpNewFilePointer)
        lpNewFilePointer->QuadPart = target;
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    LARGE_INTEGER distance;
    // With a high part the two halves form one signed 64-bit distance. The low half goes through
    // uint32_t so that its top bit is not extended over the high half: high 1 and low 0x80000000
    // give 0x180000000. Without a high part the low value is signed by itself, and -10 moves back
    // ten bytes.
    if (lpDistanceToMoveHigh)
        distance.QuadPart = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                                 static_cast<uint32_t>(lDistanceToMove));
    else
        distance.QuadPart = lDistanceToMove;
    LARGE_INTEGER moved;
    if (!SetFilePointerEx(hFile, distance, &moved, dwMoveMethod))
        return INVALID_SET_FILE_POINTER;
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = moved.u.HighPart;
    else if (moved.QuadPart > 0xFFFFFFFFLL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // A low half of 0xFFFFFFFF can be a valid position and equals INVALID_SET_FILE_POINTER.
    // Callers tell the two apart by the last error, so it has to be cleared on success.
    SetLastError(NO_ERROR);
    return moved.u.LowPart;
}

BOOL SetEndOfFile(HANDLE hFile)
{
    auto f = FileOf(hFile);
    if (!f)
        return FALSE;
    // Append access does not suffice here, because the call can discard existing data.
    if (!(f->access & FILE_WRITE_DATA)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The current pointer becomes the file's size. At 40 in a file of 100 bytes the last 60 are
    // lost; at 150 the file grows by 50 zero bytes.
    const off_t at = ::lseek(f->fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(f->fd, at) != 0) {
        SetLastError(tqplat::ErrorFromErrno(errno, f->hostPath));
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    auto f = FileOf(hFile);
    if (!f)
        return FALSE;
    if (!(f->access & (FILE_WRITE_DATA | FILE_APPEND_DATA))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // EINVAL means that the descriptor is of a kind that cannot be synchronised, such as a pipe,
    // and counts as success.
    if (::fdatasync(f->fd) != 0 && errno != EINVAL) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize)
{
    auto f = FileOf(hFile);
    if (!f)
        return FALSE;
    struct stat st;
    if (!lpFileSize || ::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileType(HANDLE hFile)
{
    auto f = FileOf(hFile);
    if (!f)
        return FILE_TYPE_UNKNOWN;
    struct stat st;
    if (::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FILE_TYPE_UNKNOWN;
    }
    // FILE_TYPE_UNKNOWN is both a failure and a possible answer; the cleared last error marks it
    // as an answer.
    SetLastError(NO_ERROR);
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(st.st_mode))
        return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation)
{
    auto f = FileOf(hFile);
    if (!f)
        return FALSE;
    struct stat st;
    if (!lpFileInformation || ::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BY_HANDLE_FILE_INFORMATION& info = *lpFileInformation;
    info.dwFileAttributes = tqplat::AttributesOf(st);
    // The creation time is filled from the host's status change time, which also moves when the
    // mode or the number of links changes.
    info.ftCreationTime = tqplat::ToFileTime(st.st_ctim);
    info.ftLastAccessTime = tqplat::ToFileTime(st.st_atim);
    info.ftLastWriteTime = tqplat::ToFileTime(st.st_mtim);
    info.dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
    // Only regular files report a size; folders and links give 0. A size of 0x100000005 is split
    // into high 1 and low 5.
    const uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    info.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    info.nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    // The volume number and this index come from the same device and inode pair that the sharing
    // table uses, so two handles to one file report the same values.
    const uint64_t index = static_cast<uint64_t>(st.st_ino);
    info.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    info.nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size))
        return INVALID_FILE_SIZE;
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(size.u.HighPart);
    // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE; the cleared last error
    // tells the caller that it is a real size.
    SetLastError(NO_ERROR);
    return size.u.LowPart;
}

BOOL DeleteFileW(LPCWSTR lpFileName)
{
    std::string path;
    if (!tqplat::HostPath(lpFileName, &path))
        return FALSE;
    tqplat::OpenFiles& o = tqplat::Opens();
    // Held through the unlink, so no open in this process can slip in between the sharing check
    // and the removal.
    std::lock_guard<std::mutex> guard(o.lock);
    struct stat st;
    // lstat, so that a link is judged and removed itself and its target is left alone.
    if (::lstat(path.c_str(), &st) != 0) {
        SetLastError(tqplat::ErrorFromErrno(errno, path));
        return FALSE;
    }
    // The host would let a read-only file be removed if its folder is writable, so the refusal has
    // to be made here.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Deletion is checked like an open that asks for DELETE and shares everything: only a handle
    // that was opened without FILE_SHARE_DELETE can stand in its way.
    if (!tqplat::SharingAllows(o, st.st_dev, st.st_ino, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0) {
        SetLastError(tqplat::ErrorFromErrno(errno, path));
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags)
{
    std::string from;
    std::string to;
    if (!tqplat::HostPath(lpExistingFileName, &from) || !tqplat::HostPath(lpNewFileName, &to))
        return FALSE;
    tqplat::OpenFiles& o = tqplat::Opens();
    std::lock_guard<std::mutex> guard(o.lock);
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) {
        SetLastError(tqplat::ErrorFromErrno(errno, from));
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Moving takes the old name away, so it needs the same consent of open handles as deleting.
    // The file being replaced is checked in the same way below.
    if (!tqplat::SharingAllows(o, st.st_dev, st.st_ino, DELETE, shareAll)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    struct stat target;
    if (::lstat(to.c_str(), &target) == 0) {
        // rename replaces an existing target without asking, so this test is what protects it when
        // the caller did not allow replacement.
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (S_ISDIR(target.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (!tqplat::SharingAllows(o, target.st_dev, target.st_ino, DELETE, shareAll)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // The source was found a moment ago, so ENOENT is judged by the target's folder.
        SetLastError(tqplat::ErrorFromErrno(errno, to));
        return FALSE;
    }
    if (dwFlags & MOVEFILE_WRITE_THROUGH) {
        // The rename is an entry of the folder: it is durable once the folder is.
        const int folder = ::open(tqplat::ParentOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName)
{
    std::string path;
    if (!tqplat::HostPath(lpFileName, &path))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        SetLastError(tqplat::ErrorFromErrno(errno, path));
        return INVALID_FILE_ATTRIBUTES;
    }
    return tqplat::AttributesOf(st);
}

BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation)
{
    // The arguments are checked before the path is looked at, and only the standard level is
    // served.
    if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path;
    if (!tqplat::HostPath(lpFileName, &path))
        return FALSE;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        SetLastError(tqplat::ErrorFromErrno(errno, path));
        return FALSE;
    }
    auto& data = *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
    data.dwFileAttributes = tqplat::AttributesOf(st);
    data.ftCreationTime = tqplat::ToFileTime(st.st_ctim);
    data.ftLastAccessTime = tqplat::ToFileTime(st.st_atim);
    data.ftLastWriteTime = tqplat::ToFileTime(st.st_mtim);
    const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    std::string path;
    if (!tqplat::HostPath(lpPathName, &path))
        return FALSE;
    if (::mkdir(path.c_str(), 0777) != 0) {
        // An existing name is ERROR_ALREADY_EXISTS here, unlike the ERROR_FILE_EXISTS that
        // ErrorFromErrno gives. ENOENT can only concern a parent folder, as the last name is the
        // one being created.
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS
                                     : (errno == ENOENT ? ERROR_PATH_NOT_FOUND : tqplat::ErrorFromErrno(errno, path)));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName)
{
    std::string path;
    if (!tqplat::HostPath(lpPathName, &path))
        return FALSE;
    if (::rmdir(path.c_str()) != 0) {
        // ENOTDIR is taken to mean that the path names something other than a folder. A folder
        // with entries in it gives ERROR_DIR_NOT_EMPTY through ErrorFromErrno.
        SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : tqplat::ErrorFromErrno(errno, path));
        return FALSE;
    }
    return TRUE;
}

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    tq::wstring path = tq::HostPathToWindows(tq::SandboxFolder("Temp"));
    if (path.empty() || path.back() != u'\\')
        path += u'\\';
    const DWORD length = static_cast<DWORD>(path.size());
    // The two results differ by the terminating null. For a path of 20 characters a buffer of 20
    // is too small and the answer is 21, the size needed; a buffer of 21 is filled and the answer
    // is 20.
    if (!lpBuffer || nBufferLength < length + 1)
        return length + 1;
    path.copy(lpBuffer, length);
    lpBuffer[length] = 0;
    return length;
}

UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName)
{
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string folder;
    if (!tqplat::HostPath(lpPathName, &folder))
        return 0;
    if (!tqplat::IsFolder(folder)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    tq::wstring base = lpPathName;
    // back() needs a non-empty string, which HostPath has ensured by refusing an empty path.
    if (base.back() != u'\\' && base.back() != u'/')
        base += u'\\';
    // At most three characters of the prefix are used; a null or empty prefix adds nothing.
    for (int i = 0; i < 3 && lpPrefixString && lpPrefixString[i]; ++i)
        base += lpPrefixString[i];
    // Writes the number in hexadecimal without leading zeros, lowest digit first and each next one
    // in front: 0x1A3 gives 3, A3, 1A3.
    const auto nameFor = [&base](UINT number) {
        static const char16_t digits[] = u"0123456789ABCDEF";
        tq::wstring hex;
        do {
            hex.insert(hex.begin(), digits[number & 0xF]);
            number >>= 4;
        } while (number);
        return base + hex + u".TMP";
    };
    const auto deliver = [lpTempFileName](const tq::wstring& name) {
        // MAX_PATH includes the terminating null, so the longest name that fits has 259
        // characters.
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        name.copy(lpTempFileName, name.size());
        lpTempFileName[name.size()] = 0;
        return true;
    };
    // With a number given by the caller the name is only composed: no file is created and nothing
    // checks whether one exists.
    if (uUnique != 0) {
        const UINT number = uUnique & 0xFFFF;
        return deliver(nameFor(number)) ? number : 0;
    }
    // A free number is found by creating the file; the start varies so that processes sharing a
    // folder do not walk the same sequence.
    static std::atomic<UINT> s_Next{0};
    UINT start = (static_cast<UINT>(::getpid()) * 2654435761u + s_Next.fetch_add(7919)) & 0xFFFF;
    // Walks the 16-bit numbers once around from start. 0 is replaced by 1, since a result of 0
    // means failure: from 0xFFFF the numbers are 0xFFFF, 1, 1, 2 and so on, and the repeated 1
    // merely meets a taken name again.
    for (UINT i = 0; i < 0x10000; ++i) {
        const UINT number = ((start + i) & 0xFFFF) ? ((start + i) & 0xFFFF) : 1;
        const tq::wstring name = nameFor(number);
        // Checked before the file is created, so a name that cannot be delivered leaves no file
        // behind.
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        std::string host;
        if (!tqplat::HostPath(name.c_str(), &host))
            return 0;
        // O_EXCL tests for the name and takes it in one step, so two processes cannot be given the
        // same file. The empty file stays and keeps the name reserved for the caller.
        const int fd = ::open(host.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            deliver(name);
            return number;
        }
        // Only a taken name is worth another number; a missing folder or lack of rights would fail
        // in the same way each time.
        if (errno != EEXIST) {
            SetLastError(tqplat::ErrorFromErrno(errno, host));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

// ---------------------------------------------------------------------------------------------

namespace tq {

BOOL ShareFileWithEveryUser(HANDLE file)
{
    auto f = FileOf(file);
    if (!f)
        return FALSE;
    struct stat st;
    // Restricted to regular files, so the mode of a folder or device is not changed through this
    // call.
    if (::fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // fchmod sets the mode as given, whereas the 0666 used when creating a file is reduced by the
    // umask. It acts on the open file, so a change of its path does not matter.
    if (::fchmod(f->fd, 0666) != 0) {
        SetLastError(tqplat::ErrorFromErrno(errno, f->hostPath));
        return FALSE;
    }
    return TRUE;
}

}  // namespace tq

// ---------------------------------------------------------------------------------------------

namespace tqsim {

uint64_t FileBytesRead()
{
    return tqplat::g_BytesRead.load(std::memory_order_relaxed);
}

uint64_t FileReadCalls()
{
    return tqplat::g_ReadCalls.load(std::memory_order_relaxed);
}

void ResetFileCounters()
{
    // The two counters are cleared one after the other, so a read on another thread can fall
    // between them.
    tqplat::g_BytesRead.store(0, std::memory_order_relaxed);
    tqplat::g_ReadCalls.store(0, std::memory_order_relaxed);
}

void RecordFileOpens(bool on)
{
    tqplat::OpenFiles& o = tqplat::Opens();
    std::lock_guard<std::mutex> guard(o.lock);
    // Starting clears the earlier list, while stopping keeps it, so FileOpens can still be asked
    // afterwards.
    if (on)
        o.opened.clear();
    o.recording = on;
}

std::vector<std::string> FileOpens()
{
    tqplat::OpenFiles& o = tqplat::Opens();
    std::lock_guard<std::mutex> guard(o.lock);
    // The copy is made before the guard is released, so the caller can use it while other threads
    // go on opening files.
    return o.opened;
}

}  // namespace tqsim
