// Windows-form paths and the host's: framework code sees backslashes and a drive letter, because
// it cuts and joins paths textually; the stand-in maps them to host paths and back. "C:" is the
// host root ("C:\home\a\b.vxw" is "/home/a/b.vxw"); other drives and UNC names do not exist.
#pragma once

#include <string>

#include <windef.h>
#include <tq/wstring.h>

namespace tq {

// The host path of a Windows-form path; "\" and "/" both separate. ERROR_SUCCESS, or
// ERROR_PATH_NOT_FOUND for another drive or a UNC name. An existing file is found by its exact name
// first, then case-insensitively per component; a part that does not exist stays as written.
TQPLAT_API DWORD WindowsPathToHost(wstring_view path, std::string* host);
// The Windows form of a host path: absolute paths get "C:", "/" becomes "\".
TQPLAT_API wstring HostPathToWindows(std::string_view host);

// The root of everything that would be machine state: TQ_SANDBOX, or else
// ${XDG_STATE_HOME:-$HOME/.local/state}/quorvane. Created when missing.
TQPLAT_API std::string SandboxRoot();
// A folder under the root ("ProgramData", "AppData", "Documents", "Temp"), created when missing.
TQPLAT_API std::string SandboxFolder(std::string_view name);

}  // namespace tq
