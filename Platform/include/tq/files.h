// Files shared by every user of the machine. On the platform a file is opened to everyone by the
// access control list set on its handle; here that is the file's mode, and it is set on the open
// file, never by name, so that a link put in the file's place cannot redirect it.
#pragma once

#include <windef.h>

namespace tq {

// Lets every user read, replace and delete the open file (mode 0666). Only a regular file is
// changed: FALSE with ERROR_ACCESS_DENIED for a folder, a device or a link opened as itself, and
// ERROR_INVALID_HANDLE for a handle that is no file.
TQPLAT_API BOOL ShareFileWithEveryUser(HANDLE file);

}  // namespace tq
