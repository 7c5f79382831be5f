// The object behind a file handle, for the other areas of the stand-in that work on open files
// (file mappings take the descriptor of the file they map).
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>

#include <string>

#include "../core/handletable.h"

namespace tqplat {

class FileObject : public HandleObject {
public:
    FileObject() : HandleObject(HandleKind::File) {}
    ~FileObject() override;

    int fd = -1;
    DWORD access = 0;  // the normalised access: FILE_READ_DATA, FILE_WRITE_DATA, FILE_APPEND_DATA, DELETE
    DWORD share = 0;
    bool deleteOnClose = false;
    std::string hostPath;
    dev_t device = 0;
    ino_t inode = 0;
    pid_t opener = 0;  // a process forked from the opener does not delete the opener's file
};

// Seconds between 1 January 1601 and 1 January 1970.
constexpr uint64_t kEpochDifference = 11644473600ull;

// A host time as a file time (times before 1601 become 0).
inline FILETIME ToFileTime(const struct timespec& t)
{
    const int64_t seconds = static_cast<int64_t>(t.tv_sec) + static_cast<int64_t>(kEpochDifference);
    const uint64_t ticks =
        seconds < 0 ? 0 : static_cast<uint64_t>(seconds) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// The open file behind a handle, or null (ERROR_INVALID_HANDLE is then set).
std::shared_ptr<FileObject> FileOf(HANDLE handle);

}  // namespace tqplat
