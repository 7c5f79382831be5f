// The object behind a file handle, for the other areas of the stand-in that work on open files
// (file mappings take the descriptor of the file they map).
#pragma once

#include <sys/types.h>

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

// The open file behind a handle, or null (ERROR_INVALID_HANDLE is then set).
std::shared_ptr<FileObject> FileOf(HANDLE handle);

}  // namespace tqplat
