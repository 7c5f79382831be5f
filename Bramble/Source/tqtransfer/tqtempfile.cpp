/*
 * Creates a uniquely named temporary file in the given or the system's temp folder and returns its
 * path, or an empty string on failure.
 */
#include <tqtransfer/tqtransfer.h>

tq::wstring tqGetTempFileName(const tq::wstring& prefix, const tq::wstring& folder)
{
    WCHAR path[MAX_PATH] = {};
    if (folder.empty()) {
        const DWORD n = GetTempPathW(MAX_PATH, path);
        if (n == 0 || n >= MAX_PATH)
            return tq::wstring();
    } else if (folder.size() >= MAX_PATH) {
        return tq::wstring();
    } else {
        std::copy(folder.begin(), folder.end(), path);
    }
    WCHAR name[MAX_PATH] = {};
    // The 0 makes the system choose the number and create the file.
    if (GetTempFileNameW(path, prefix.c_str(), 0, name) == 0)
        return tq::wstring();
    return name;
}
