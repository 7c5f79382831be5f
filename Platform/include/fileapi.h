// Files, temporary files and folders. Paths are in Windows form ("C:\..." is the host root, see
// tq/paths.h); file handles come from the one handle table and are closed with CloseHandle.
#pragma once

#include <windef.h>
#include <winerror.h>

// Only pointers to these are taken here; security descriptors and overlapped I/O do not exist
// in the stand-in (a non-null OVERLAPPED is refused).
struct _SECURITY_ATTRIBUTES;
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct _OVERLAPPED;
typedef struct _OVERLAPPED* LPOVERLAPPED;

// Access rights.
#define DELETE 0x00010000u
#define SYNCHRONIZE 0x00100000u
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_EA 0x0008u
#define FILE_WRITE_EA 0x0010u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u

// Sharing: what later opens of the same file may do while this one is open.
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

// Creation dispositions.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

// Attributes and flags.
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

// Move methods.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// Opens or creates a file. The access, sharing and disposition rules are the platform's among the
// opens of this process: an open that the sharing of another open of the same file forbids (or
// whose own sharing forbids what another open already does) fails with ERROR_SHARING_VIOLATION,
// before anything happens to the file. A file opened with FILE_FLAG_DELETE_ON_CLOSE is removed
// when that handle is closed, or when the process ends. ERROR_ALREADY_EXISTS is set on success
// when CREATE_ALWAYS or OPEN_ALWAYS found the file. A folder opens only as an existing one with
// FILE_FLAG_BACKUP_SEMANTICS and without write access (ERROR_ACCESS_DENIED otherwise); such a
// handle, and one of an existing file opened with no access at all, serves GetFileTime and
// GetFileSizeEx but reads and writes nothing. With FILE_FLAG_OPEN_REPARSE_POINT a final symbolic
// link is never followed: an existing link opens as itself (OPEN_EXISTING, OPEN_ALWAYS) for its
// attributes only, reading and writing nothing (GetFileInformationByHandle shows
// FILE_ATTRIBUTE_REPARSE_POINT); CREATE_NEW fails with ERROR_FILE_EXISTS, CREATE_ALWAYS and
// TRUNCATE_EXISTING with ERROR_ACCESS_DENIED, as does a link that appears during the open; a pipe
// in the file's place does not hold such an open until a writer comes. Links in the folders of
// the path are followed as usual.
TQ_EXTERN_C TQPLAT_API HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// TRUE with fewer bytes than asked at the end of the file.
TQ_EXTERN_C TQPLAT_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
TQ_EXTERN_C TQPLAT_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
TQ_EXTERN_C TQPLAT_API BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                             DWORD dwMoveMethod);
TQ_EXTERN_C TQPLAT_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                            DWORD dwMoveMethod);
TQ_EXTERN_C TQPLAT_API BOOL SetEndOfFile(HANDLE hFile);
TQ_EXTERN_C TQPLAT_API BOOL FlushFileBuffers(HANDLE hFile);
TQ_EXTERN_C TQPLAT_API BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
TQ_EXTERN_C TQPLAT_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);

// The kind of an open handle's file: FILE_TYPE_DISK for a file, folder or link on a disk,
// FILE_TYPE_CHAR for a character device, FILE_TYPE_PIPE for a pipe or socket; FILE_TYPE_UNKNOWN
// (with ERROR_INVALID_HANDLE for a handle that is no file) otherwise.
#define FILE_TYPE_UNKNOWN 0x0000u
#define FILE_TYPE_DISK 0x0001u
#define FILE_TYPE_CHAR 0x0002u
#define FILE_TYPE_PIPE 0x0003u
TQ_EXTERN_C TQPLAT_API DWORD GetFileType(HANDLE hFile);
// What the handle's file is: its attributes (FILE_ATTRIBUTE_DIRECTORY for a folder,
// FILE_ATTRIBUTE_REPARSE_POINT for a link opened as itself, FILE_ATTRIBUTE_NORMAL for a plain
// file), times, device as the volume serial number, size, number of names (hard links) and inode
// as the file index.
typedef struct _BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *PBY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;
TQ_EXTERN_C TQPLAT_API BOOL GetFileInformationByHandle(HANDLE hFile,
                                                       LPBY_HANDLE_FILE_INFORMATION lpFileInformation);

// Fails with ERROR_SHARING_VIOLATION while an open of the file does not share deletion, and with
// ERROR_ACCESS_DENIED for a folder or a read-only file.
TQ_EXTERN_C TQPLAT_API BOOL DeleteFileW(LPCWSTR lpFileName);
TQ_EXTERN_C TQPLAT_API DWORD GetFileAttributesW(LPCWSTR lpFileName);
// A file's attributes, times and size by its name, without opening it (one look at the file).
// Links are followed, as GetFileAttributesW does. FALSE with ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND when there is no such file.
typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;
typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;
TQ_EXTERN_C TQPLAT_API BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                                 LPVOID lpFileInformation);
// Renames a file (not a folder) in one step: readers see the old file or the new one, never a
// mix. MOVEFILE_REPLACE_EXISTING replaces an existing target (else ERROR_ALREADY_EXISTS);
// MOVEFILE_WRITE_THROUGH returns only once the rename is on disk. Fails with
// ERROR_SHARING_VIOLATION while an open of the source or target does not share deletion.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_WRITE_THROUGH 0x00000008
TQ_EXTERN_C TQPLAT_API BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
TQ_EXTERN_C TQPLAT_API BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
TQ_EXTERN_C TQPLAT_API BOOL RemoveDirectoryW(LPCWSTR lpPathName);

// The sandbox's Temp folder in Windows form, with a trailing backslash. The length without the
// terminator; when the buffer is too small, the size it needs (with the terminator).
TQ_EXTERN_C TQPLAT_API DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// "<path>\<up to 3 characters of prefix><hex number>.TMP" into a buffer of MAX_PATH characters.
// With uUnique 0 a free number is chosen and the empty file is created; otherwise only the name is
// made. The number used; 0 on failure (ERROR_DIRECTORY when the folder does not exist).
TQ_EXTERN_C TQPLAT_API UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                             LPWSTR lpTempFileName);

// File times: 100-nanosecond intervals since 1 January 1601 (UTC). GetFileTime gives the last
// status change as the creation time (the host keeps no other); any pointer may be null.
// SetFileTime changes the last access and write times (null leaves one as it is); the creation
// time cannot be set and is ignored.
TQ_EXTERN_C TQPLAT_API BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                                        LPFILETIME lpLastWriteTime);
TQ_EXTERN_C TQPLAT_API BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                                        const FILETIME* lpLastWriteTime);

// Searching a folder. The name is a folder part and a last component that may hold the wildcards
// "*" (any run of characters) and "?" (one character); names compare without regard to case ("*.*"
// is every name). The matches are taken when the search starts and are handed out sorted without
// regard to case, "." and ".." first (they exist in every folder but the root); folders match as
// files do. A folder part that does not exist fails with ERROR_PATH_NOT_FOUND, no match with
// ERROR_FILE_NOT_FOUND; the end of the matches is ERROR_NO_MORE_FILES. The search handle is closed
// with FindClose.
typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
TQ_EXTERN_C TQPLAT_API HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
TQ_EXTERN_C TQPLAT_API BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
TQ_EXTERN_C TQPLAT_API BOOL FindClose(HANDLE hFindFile);

// The process's current folder in Windows form ("C:\a\b", the root as "C:\"): the length without
// the terminator, or the size the buffer needs with it. SetCurrentDirectoryW changes it for the
// whole process (ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY for a file).
TQ_EXTERN_C TQPLAT_API DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
TQ_EXTERN_C TQPLAT_API BOOL SetCurrentDirectoryW(LPCWSTR lpPathName);

// The short form of an existing file's path. The host has no 8.3 names: the short form is the
// path with each component as the folder holds it (its letter case), "/" as "\" and repeated
// separators and "." components dropped, so two names of one file give one short form. The
// length without the terminator, or the size the buffer needs with it; 0 with
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when the file does not exist.
TQ_EXTERN_C TQPLAT_API DWORD GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer);

// The C runtime's wide forms. _wfullpath: GetFullPathNameW into absPath (maxLength units with the
// terminator; null when it does not fit) or, with absPath null, into a buffer from malloc that the
// caller frees; an empty or null name gives the current folder. _waccess: 0 when the file or
// folder exists (mode 0) and is readable (4), writable (2) or both (6), else -1.
TQ_EXTERN_C TQPLAT_API WCHAR* _wfullpath(WCHAR* absPath, const WCHAR* relPath, size_t maxLength);
TQ_EXTERN_C TQPLAT_API int _waccess(const WCHAR* path, int mode);

// The full Windows-form path of a name: relative names are taken from the process's current
// folder (its drive is "C:"), "/" becomes "\", repeated separators, "." and ".." are resolved (".."
// never climbs above the root), trailing dots and spaces of the last component are dropped, and a
// trailing separator is kept. The length without the terminator; when the buffer is too small, the
// size it needs with the terminator. *lpFilePart, when given, points at the last component in the
// buffer (null when the path ends with a separator). 0 with ERROR_INVALID_NAME for an empty name.
TQ_EXTERN_C TQPLAT_API DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer,
                                              LPWSTR* lpFilePart);
