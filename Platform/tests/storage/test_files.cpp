/*
 * Runs the Win32 file calls against a sandboxed folder tree on a POSIX host and checks two sides
 * of each result: what the caller sees through return values and GetLastError, and what lies on
 * the host through stat, lstat, chmod and symlink. The tests build their paths on the folder
 * GetTempPathW returns, open them through one CreateFileW wrapper and read contents back by name.
 * GetLastError is compared straight after the call it belongs to, since later calls may overwrite
 * it. Tests that use CREATE_NEW need a folder in which that name is not yet taken.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include <windows.h>
#include <tq/files.h>
#include <tq/paths.h>
#include <tqsim/tqsim.h>

namespace {

// GetTempPathW returns the length without the terminator, so exactly n characters are taken from
// the buffer. The result ends in a backslash, which is why callers append a file name to it
// directly.
tq::wstring TempFolder()
{
    char16_t buf[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, buf);
    return tq::wstring(buf, n);
}

// Asks the host directly, past the file calls under test. stat follows links, so a link whose
// target is gone counts as not existing here.
bool HostExists(const tq::wstring& path)
{
    std::string host;
    tq::WindowsPathToHost(path, &host);
    struct stat st;
    return ::stat(host.c_str(), &st) == 0;
}

// A failed open hands back INVALID_HANDLE_VALUE and leaves the last error for the caller to read.
// Share modes, not only access, decide whether a second open of the same path works, so each test
// has to pass them explicitly.
HANDLE Open(const tq::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL)
{
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// The function returns void because gtest's ASSERT macros need that. A failure here leaves only
// this helper: the calling test is marked as failed but goes on with its next line.
void WriteAll(HANDLE h, const char* text)
{
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr));
    ASSERT_EQ(written, std::strlen(text));
}

// Sharing reading, writing and deletion lets this open succeed beside handles that are still open
// for writing or marked delete on close, as long as those share reading. Any failed open gives
// "<missing>", not only an absent file.
std::string ReadAll(const tq::wstring& path)
{
    HANDLE h = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string out;
    char buf[256];
    DWORD n = 0;
    // The end of the file is a TRUE return with zero bytes, so both the result and n must be
    // tested. With the result alone the loop would never end.
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n)
        out.append(buf, n);
    CloseHandle(h);
    return out;
}

TEST(TempPath, IsTheSandboxTempFolderInWindowsForm)
{
    const tq::wstring temp = TempFolder();
    // Fatal, because the substr and back calls below need a string that is long enough.
    ASSERT_GE(temp.size(), 4u);
    EXPECT_EQ(temp.substr(0, 3), u"C:\\");
    EXPECT_EQ(temp.back(), u'\\');
    // The converted host folder carries no trailing backslash while GetTempPathW's form does, so
    // one is added before comparing.
    EXPECT_EQ(tq::HostPathToWindows(tq::SandboxFolder("Temp")) + u"\\", temp);
    char16_t tiny[2];
    EXPECT_EQ(GetTempPathW(2, tiny), temp.size() + 1);  // the size needed, terminator included
    // The attribute value must be the directory bit alone, and a path with a trailing backslash is
    // accepted.
    EXPECT_EQ(GetFileAttributesW(temp.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

// Follows one file pointer through the whole test: 11 after the write, 6 after the seek, 11 after
// the read, still 11 after the refused move, then 5, where the file is cut.
TEST(Files, ReadWriteSeekAndSize)
{
    const tq::wstring path = TempFolder() + u"data.bin";
    HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Win32 handles keep to 32 significant bits even in a 64-bit process, so code may store one in
    // a 32-bit field and widen it again.
    EXPECT_LE(reinterpret_cast<uintptr_t>(h), 0xFFFFFFFFu);
    WriteAll(h, "hello world");
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 11);

    LARGE_INTEGER to{}, at{};
    // Offset 6 is the "w" of "hello world". The read asks for 16 bytes and gets the 5 that are
    // left, which puts the pointer at 11.
    to.QuadPart = 6;
    ASSERT_TRUE(SetFilePointerEx(h, to, &at, FILE_BEGIN));
    EXPECT_EQ(at.QuadPart, 6);
    char buf[16] = {};
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // short at the end, still TRUE
    EXPECT_EQ(std::string(buf, n), "world");
    // A read that starts at the end is no failure: it returns TRUE with a count of zero, which is
    // what ReadAll's loop stops on.
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);

    // From 11, a move of -20 would land on -9, before the start of the file, so it must be
    // refused.
    to.QuadPart = -20;
    EXPECT_FALSE(SetFilePointerEx(h, to, &at, FILE_CURRENT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 11u);  // unchanged by the failed move
    // The end is at 11, so -6 gives 5. SetEndOfFile cuts at the current pointer, so this seek
    // decides that "hello" is what stays.
    EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_END), 5u);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    // The second close must fail because the value no longer names an open handle. No handle may
    // be opened between the two closes, or it could receive the same value.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(ReadAll(path), "hello");
    EXPECT_EQ(GetFileAttributesW(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(HostExists(path));
}

// The table's order matters. The cases share disp.txt, and each one starts with what the case
// before it left: "first" up to the CREATE_ALWAYS case, which empties the file. A case that
// expects "first" cannot be moved below that one.
TEST(Files, Dispositions)
{
    const tq::wstring path = TempFolder() + u"disp.txt";
    const tq::wstring missing = TempFolder() + u"nofolder\\x.txt";
    HANDLE h = Open(path, GENERIC_WRITE, 0, CREATE_NEW);
    WriteAll(h, "first");
    CloseHandle(h);

    // The after field is what disp.txt must hold once the case is done, whichever path the case
    // itself opened. A null after means the contents are not looked at.
    const struct {
        const char* name;
        tq::wstring path;
        DWORD access, disposition;
        DWORD error;  // of a failure, or the last error of a success
        bool opens;
        const char* after;
    } cases[] = {
        {"create new, exists", path, GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS, false, "first"},
        {"open always keeps", path, GENERIC_WRITE, OPEN_ALWAYS, ERROR_ALREADY_EXISTS, true, "first"},
        {"truncate needs write", path, GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER, false, "first"},
        {"bad disposition", path, GENERIC_READ, 9, ERROR_INVALID_PARAMETER, false, "first"},
        {"create always empties", path, GENERIC_WRITE, CREATE_ALWAYS, ERROR_ALREADY_EXISTS, true, ""},
        {"open missing file", TempFolder() + u"none.txt", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND, false, nullptr},
        {"missing folder", missing, GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND, false, nullptr},
        {"other drive", u"D:\\x.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND, false, nullptr},
        {"a folder", TempFolder(), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED, false, nullptr},
        {"empty name", u"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful open must write the last error as well, for example ERROR_ALREADY_EXISTS
        // when OPEN_ALWAYS finds the file. The marker 777 shows up if a call leaves the value
        // alone.
        SetLastError(777);
        HANDLE f = Open(c.path, c.access, 0, c.disposition);
        EXPECT_EQ(f != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(GetLastError(), c.error);
        if (f != INVALID_HANDLE_VALUE)
            CloseHandle(f);
        // Reads the shared file, not c.path. This comes after the GetLastError check because
        // ReadAll makes file calls of its own.
        if (c.after) {
            EXPECT_EQ(ReadAll(path), c.after);
        }
    }
    // CREATE_ALWAYS tells its two kinds of success apart by the last error: zero when it made the
    // file, ERROR_ALREADY_EXISTS when it emptied an old one. The name must therefore be unused
    // before this line.
    h = Open(TempFolder() + u"fresh.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(h);
}

TEST(Files, AccessIsEnforced)
{
    const tq::wstring path = TempFolder() + u"access.txt";
    // The writer shares reading, so the reader below can open. The reader in turn has to share
    // writing, because a handle with write access already exists.
    HANDLE w = Open(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    char buf[4];
    DWORD n = 0;
    EXPECT_FALSE(ReadFile(w, buf, 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    WriteAll(w, "abc");
    HANDLE r = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Cutting and flushing change or commit data, so both need write access, which this handle was
    // not opened with.
    EXPECT_FALSE(SetEndOfFile(r));
    EXPECT_FALSE(FlushFileBuffers(r));
    // Each handle has its own file pointer.
    ASSERT_TRUE(ReadFile(r, buf, 4, &n, nullptr));
    // Four bytes were asked for and three came. The reader starts at 0 although the writer's
    // pointer already stands at 3.
    EXPECT_EQ(std::string(buf, n), "abc");
    CloseHandle(r);
    CloseHandle(w);

    // Both handles are closed by now, so the old value must be reported as invalid rather than
    // reach some file.
    EXPECT_FALSE(ReadFile(r, buf, 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Two opens can live together only if each one's access is allowed by the other's share mode. The
// check runs both ways, so the second open can fail for what it wants or for what it would forbid.
TEST(Files, SharingRulesAmongOpens)
{
    const tq::wstring path = TempFolder() + u"share.txt";
    // Closed again before the table starts, since an open handle with share mode 0 would make the
    // data opens below fail.
    HANDLE seed = Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    WriteAll(seed, "keep");
    CloseHandle(seed);

    const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
    // The first pair is the open that is held, the second pair the open tried against it, and the
    // flag says whether that second open succeeds.
    const struct {
        DWORD access1, share1, access2, share2;
        bool second;
    } cases[] = {
        {R, SR, R, SR, true},
        {R, 0, R, SR, false},         // the first lets nobody read
        {R, SR, R, 0, false},         // the second would forbid the first's reading
        {R, SR, W, SR, false},        // writing needs the first to share writing
        {R, SR | SW, W, SR, true},
        {W, SR, R, SR, false},        // the second must share writing with the first
        {W, SR, R, SR | SW, true},
        {R | W, SR | SW, R | W, SR | SW, true},
        {0, 0, R | W, SR | SW, true},  // an open without data access takes no part in sharing
    };
    for (const auto& c : cases) {
        // The values print in hex, so the row {R, SR, W, SR} reads "80000000/1 then 40000000/1".
        SCOPED_TRACE(testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/"
                                        << c.share2);
        HANDLE a = Open(path, c.access1, c.share1, OPEN_EXISTING);
        // The first open has nothing to conflict with, as both handles of the previous row are
        // closed at the end of each round.
        ASSERT_NE(a, INVALID_HANDLE_VALUE);
        HANDLE b = Open(path, c.access2, c.share2, OPEN_EXISTING);
        EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.second);
        if (b == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        } else {
            CloseHandle(b);
        }
        CloseHandle(a);
    }
    // A refused CREATE_ALWAYS leaves the file as it was.
    HANDLE a = Open(path, R, SR, OPEN_EXISTING);
    // The sharing check has to come before the file is emptied. Otherwise a refused open would
    // already have destroyed the contents.
    EXPECT_EQ(Open(path, W, SR, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    CloseHandle(a);
    EXPECT_EQ(ReadAll(path), "keep");
}

// Covers the two ways a file goes: by a handle marked delete on close, and by name. In both,
// FILE_SHARE_DELETE on the handles involved decides whether the call is allowed.
TEST(Files, DeleteOnCloseAndDeleteFile)
{
    const tq::wstring path = TempFolder() + u"doc.tmp";
    HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS,
                    FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    WriteAll(h, "scratch");
    // Later opens must share deletion with it.
    EXPECT_EQ(Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    // The refused open shared reading and writing but not deletion. A delete-on-close handle
    // counts as one with delete access, so that omission alone is a conflict.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // ReadAll shares deletion and so gets in. Closing its handle must not remove the file, because
    // only the handle above carries the flag; the next line checks that.
    EXPECT_EQ(ReadAll(path), "scratch");
    EXPECT_TRUE(HostExists(path));
    CloseHandle(h);
    EXPECT_FALSE(HostExists(path));

    const tq::wstring kept = TempFolder() + u"kept.txt";
    h = Open(kept, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    // The handle shares reading only, so deleting by name conflicts with it and the file stays.
    EXPECT_FALSE(DeleteFileW(kept.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
    h = Open(kept, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    // This time the open handle shares deletion, so the call succeeds while the handle is still
    // open. The name is tried again only after the close, when nothing holds the file any more.
    EXPECT_TRUE(DeleteFileW(kept.c_str()));
    CloseHandle(h);
    EXPECT_FALSE(DeleteFileW(kept.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // DeleteFileW is for files. A folder is refused with ERROR_ACCESS_DENIED, not reported as
    // missing.
    EXPECT_FALSE(DeleteFileW(TempFolder().c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(Files, DeleteOnCloseFilesGoWhenTheProcessEnds)
{
    const tq::wstring path = TempFolder() + u"leftopen.tmp";
    const tq::wstring mine = TempFolder() + u"mine.tmp";
    // Opened before the fork on purpose, so that the child inherits a copy of this process's
    // open-file state and could wrongly clean up this file as well.
    HANDLE h = Open(mine, GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status, since gtest failures recorded in its own copy of
    // the process would not reach the parent. std::exit runs exit handlers and static destructors,
    // which _exit would skip.
    if (child == 0) {
        HANDLE h = Open(path, GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE);
        std::exit(h == INVALID_HANDLE_VALUE || !HostExists(path) ? 1 : 0);  // the handle is never closed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so this is checked before
    // WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(HostExists(path));
    // The child's end removed only its own file, not the one it inherited a handle to.
    EXPECT_TRUE(HostExists(mine));
    CloseHandle(h);
    EXPECT_FALSE(HostExists(mine));
}

TEST(Files, TemporaryFileNames)
{
    const tq::wstring folder = TempFolder();
    std::set<tq::wstring> names;
    for (int i = 0; i < 20; ++i) {
        char16_t name[MAX_PATH];
        // Number 0 asks the call to choose a number itself and to create the file. Only three
        // characters of the prefix count, so "TQSX" appears as "TQS" in the name.
        const UINT number = GetTempFileNameW(folder.c_str(), u"TQSX", 0, name);
        ASSERT_NE(number, 0u);
        const tq::wstring n(name);
        EXPECT_EQ(n.substr(0, folder.size() + 3), folder + u"TQS");
        EXPECT_EQ(n.substr(n.size() - 4), u".TMP");
        EXPECT_TRUE(HostExists(n));  // made, so that nobody else takes it
        names.insert(n);
    }
    // A set drops duplicates, so 20 entries after 20 rounds means no name was handed out twice.
    EXPECT_EQ(names.size(), 20u);

    char16_t name[MAX_PATH];
    // Without its trailing backslash the folder must still give the same path, so the call has to
    // add the separator itself.
    const tq::wstring noSlash = folder.substr(0, folder.size() - 1);
    EXPECT_EQ(GetTempFileNameW(noSlash.c_str(), u"ab", 0x1A2B, name), 0x1A2Bu);
    // The number is written in upper-case hex between prefix and extension: "ab", then 1A2B, then
    // ".TMP".
    EXPECT_EQ(tq::wstring(name), folder + u"ab1A2B.TMP");
    EXPECT_FALSE(HostExists(name));  // a given number only makes the name
    // Zero is the failure value here, and a missing folder is reported as ERROR_DIRECTORY rather
    // than as a path that was not found.
    EXPECT_EQ(GetTempFileNameW((folder + u"missing").c_str(), u"TQS", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST(Folders, CreateAndRemove)
{
    const tq::wstring dir = TempFolder() + u"sub";
    EXPECT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(dir.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // CreateDirectoryW makes one level only. The parent "sub\a" does not exist, so the call fails
    // and creates nothing.
    EXPECT_FALSE(CreateDirectoryW((dir + u"\\a\\b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // This file is what makes the folder non-empty, so the removal below must fail until the file
    // is deleted.
    HANDLE h = Open(dir + u"\\f.txt", GENERIC_WRITE, 0, CREATE_NEW);
    CloseHandle(h);
    EXPECT_FALSE(RemoveDirectoryW(dir.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // Existing names are found case-insensitively.
    EXPECT_EQ(GetFileAttributesW((TempFolder() + u"SUB\\F.TXT").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    // Deletes f.txt under a differently cased name, which leaves the folder empty so that it can
    // be removed.
    EXPECT_TRUE(DeleteFileW((dir + u"\\F.txt").c_str()));
    EXPECT_TRUE(RemoveDirectoryW(dir.c_str()));
    EXPECT_EQ(GetFileAttributesW(dir.c_str()), INVALID_FILE_ATTRIBUTES);
    // The parent still exists and only the last part is missing, which gives ERROR_FILE_NOT_FOUND
    // and not ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Files, ReadCountersSeeWhatWasRead)
{
    const tq::wstring path = TempFolder() + u"count.bin";
    HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    WriteAll(h, "0123456789");
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    // Reset after the write and the seek, so the counts below come from the two reads alone: 4 + 4
    // = 8 bytes in 2 calls, although the file holds 10.
    tqsim::ResetFileCounters();
    char buf[4];
    DWORD n = 0;
    ReadFile(h, buf, 4, &n, nullptr);
    ReadFile(h, buf, 4, &n, nullptr);
    EXPECT_EQ(tqsim::FileBytesRead(), 8u);
    EXPECT_EQ(tqsim::FileReadCalls(), 2u);
    CloseHandle(h);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening without following a final link, the kind of an open file, and its mode set on the handle.

struct HostFile {
    std::string path;
    // Only translates the name. The file need not exist, which lets a link be pointed at a path
    // where there is nothing.
    explicit HostFile(const tq::wstring& windows) { tq::WindowsPathToHost(windows, &path); }
    // Uses lstat, so for a link it describes the link and not its target. Only the permission bits
    // are returned, and 0 also stands for a path that could not be looked up.
    mode_t Mode() const
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
};

// With FILE_FLAG_OPEN_REPARSE_POINT the link itself is opened. Each case runs on a link with a
// target and on a dangling one, and the end of the test checks that the target's contents and mode
// are unchanged and that the dangling target was not created.
TEST(Files, AFinalLinkIsOpenedAsItselfAndNothingReachesItsTarget)
{
    const tq::wstring outside = TempFolder() + u"outside.txt";
    const tq::wstring link = TempFolder() + u"link.txt";
    const tq::wstring dangling = TempFolder() + u"dangling.txt";
    const tq::wstring nowhere = TempFolder() + u"nowhere.txt";
    HANDLE h = Open(outside, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    WriteAll(h, "outside");
    CloseHandle(h);
    const HostFile target(outside);
    // A known mode to compare with at the end: sharing the file through the link would have turned
    // 0600 into something wider.
    ASSERT_EQ(::chmod(target.path.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(target.path.c_str(), HostFile(link).path.c_str()), 0);
    ASSERT_EQ(::symlink(HostFile(nowhere).path.c_str(), HostFile(dangling).path.c_str()), 0);

    struct Case {
        DWORD access;
        DWORD disposition;
        DWORD error;  // 0: the link itself opens
    };
    // CREATE_NEW fails because the link already occupies the name, even when it leads nowhere. The
    // two dispositions that empty a file are refused, since through a link they could empty its
    // target.
    const Case cases[] = {
        {GENERIC_READ, OPEN_EXISTING, 0},
        {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, 0},
        {0, OPEN_EXISTING, 0},
        {GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
        {GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {GENERIC_WRITE, TRUNCATE_EXISTING, ERROR_ACCESS_DENIED},
    };
    for (const tq::wstring& path : {link, dangling}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (path == link ? "link" : "dangling") << " disposition " << c.disposition);
            h = Open(path, c.access, FILE_SHARE_READ, c.disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
            if (c.error) {
                EXPECT_EQ(h, INVALID_HANDLE_VALUE);
                EXPECT_EQ(GetLastError(), c.error);
                // A refused open gave no handle, so the checks on the handle below are skipped.
                continue;
            }
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetFileType(h), FILE_TYPE_DISK);
            BY_HANDLE_FILE_INFORMATION info{};
            ASSERT_TRUE(GetFileInformationByHandle(h, &info));
            // The link's own attribute must stand alone, with nothing taken over from the file it
            // points to.
            EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
            char buffer[16];
            DWORD n = 0;
            // Reading and writing fail even in the cases that asked for that access, because the
            // handle stands for the link and not for the data behind it.
            EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
            EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
            EXPECT_FALSE(tq::ShareFileWithEveryUser(h));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
            CloseHandle(h);
        }
    }
    EXPECT_EQ(ReadAll(outside), "outside");
    EXPECT_EQ(target.Mode(), 0600u);
    // A followed OPEN_ALWAYS on the dangling link would have created this file.
    EXPECT_FALSE(HostExists(nowhere));

    // Without the flag the link is followed, as before.
    EXPECT_EQ(ReadAll(link), "outside");
}

TEST(Files, TheKindOfAnOpenFileAndItsModeSetOnTheHandle)
{
    const tq::wstring file = TempFolder() + u"shared.bin";
    // Recording is on for this single open, so the list compared below must hold exactly one host
    // path. A second open behind the scenes would show up as an extra entry.
    tqsim::RecordFileOpens(true);
    HANDLE h = Open(file, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    tqsim::RecordFileOpens(false);
    EXPECT_EQ(tqsim::FileOpens(), std::vector<std::string>{HostFile(file).path});
    WriteAll(h, "12345");
    EXPECT_EQ(GetFileType(h), FILE_TYPE_DISK);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(info.nFileSizeLow, 5u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    const HostFile host(file);
    // Narrowed first, so that the 0666 seen afterwards can only come from the call on the handle
    // and not from the mode the file was created with.
    ASSERT_EQ(::chmod(host.path.c_str(), 0600), 0);
    EXPECT_TRUE(tq::ShareFileWithEveryUser(h));
    EXPECT_EQ(host.Mode(), 0666u);
    FILETIME written{};
    // Taken after the last write and before the close, so it must equal the write time found by
    // name further down. Changing the mode does not touch the write time.
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    CloseHandle(h);

    // The same time and size by name, without an open.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, written.dwLowDateTime);
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, written.dwHighDateTime);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_FALSE(GetFileAttributesExW((TempFolder() + u"absent.bin").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // A folder is of the disk too, but no regular file: its mode is not changed.
    h = Open(TempFolder(), 0, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    // Only the directory bit is checked, so the folder may carry other attributes as well.
    EXPECT_EQ(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(tq::ShareFileWithEveryUser(h));
    CloseHandle(h);
    // A null handle must be refused by both calls: one returns FALSE, the other reports an unknown
    // type.
    EXPECT_FALSE(tq::ShareFileWithEveryUser(nullptr));
    EXPECT_EQ(GetFileType(nullptr), FILE_TYPE_UNKNOWN);
}
