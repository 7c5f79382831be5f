// Folder searches, file times, the current folder, short path forms and the wide C runtime path
// functions.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <tq/paths.h>

namespace {

// Narrow strings are compared instead of wide ones because gtest prints them readably when a check
// fails.
std::string U8(const tq::wstring& s)
{
    return tq::ToUtf8(s);
}

// A fresh folder under the sandbox's Temp folder, Windows form, no trailing backslash.
tq::wstring NewFolder(const char16_t* name)
{
    char16_t buf[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, buf);
    const tq::wstring folder = tq::wstring(buf, n) + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// The default text is a single byte, and the size check of a search entry relies on that.
// CREATE_ALWAYS empties a file that is already there.
void MakeFile(const tq::wstring& path, const char* text = "x")
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, text, static_cast<DWORD>(std::char_traits<char>::length(text)), &written, nullptr);
    CloseHandle(h);
}

// Lists the matches in the order the search gives them, with "/" added to folders. The error, if
// asked for, is that of the failed first call, or the one that ended the listing. An empty list
// therefore means the search could not start.
std::vector<std::string> Find(const tq::wstring& pattern, DWORD* error = nullptr)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return names;
    }
    do {
        names.push_back(U8(data.cFileName) + ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "/" : ""));
    } while (FindNextFileW(h, &data));
    // Read before FindClose, which is another API call and could replace the value left by the
    // last FindNextFileW.
    if (error)
        *error = GetLastError();
    EXPECT_TRUE(FindClose(h));
    return names;
}

// FILETIME splits a 64-bit count of 100 ns units into two halves. High 1 and low 5 give 4294967296
// + 5 = 4294967301.
uint64_t Ticks(const FILETIME& t)
{
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

TEST(Find, WildcardsMatchWithoutCaseAndListSortedWithTheDotsFirst)
{
    const tq::wstring folder = NewFolder(u"find1");
    // The files are made out of alphabetical order and in mixed case, so a sorted listing cannot
    // simply be the order of creation.
    MakeFile(folder + u"\\beta.vxw");
    MakeFile(folder + u"\\Alpha.VXW");
    MakeFile(folder + u"\\gamma.vxwx");
    MakeFile(folder + u"\\notes.txt");
    CreateDirectoryW((folder + u"\\dir.vxw").c_str(), nullptr);

    DWORD error = 0;
    // The extension has to match to its end, so gamma.vxwx stays out. Folders match by name just
    // as files do.
    EXPECT_EQ(Find(folder + u"\\*.vxw", &error),
              (std::vector<std::string>{"Alpha.VXW", "beta.vxw", "dir.vxw/"}));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_EQ(Find(folder + u"\\*"),
              (std::vector<std::string>{"./", "../", "Alpha.VXW", "beta.vxw", "dir.vxw/", "gamma.vxwx", "notes.txt"}));
    // Gives the same seven entries as "*": the two dots and the five names made above.
    EXPECT_EQ(Find(folder + u"\\*.*").size(), 7u);
    // The question mark stands for one character, here the "b" of beta.vxw.
    EXPECT_EQ(Find(folder + u"\\?eta.*"), (std::vector<std::string>{"beta.vxw"}));
    // A forward slash works as separator, and the name comes back as it is stored, not as it was
    // typed.
    EXPECT_EQ(Find(folder + u"/NOTES.TXT"), (std::vector<std::string>{"notes.txt"}));

    // The error tells what was missing: ERROR_FILE_NOT_FOUND if the folder is there but nothing
    // matches, ERROR_PATH_NOT_FOUND if the folder itself is absent. A pattern that ends in a
    // backslash names no entry and counts as no match.
    Find(folder + u"\\*.dll", &error);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    Find(folder + u"\\missing\\*", &error);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    Find(folder + u"\\", &error);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // A search entry gives the file's size and times.
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((folder + u"\\notes.txt").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 1u);
    EXPECT_NE(Ticks(data.ftLastWriteTime), 0u);
    FindClose(h);
    // A search handle closes once; the second close must report it as invalid.
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(FileTimes, FilesAndFoldersAreTimedThroughHandlesWithoutAccess)
{
    const tq::wstring folder = NewFolder(u"times");
    const tq::wstring file = folder + u"\\a.bin";
    MakeFile(file);
    std::string host;
    tq::WindowsPathToHost(file, &host);
    ASSERT_EQ(::chmod(host.c_str(), 0), 0);  // unreadable: still timed

    HANDLE h = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Access 0 asks for no data, so the open must work even though the host mode forbids reading.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME written{};
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    struct stat st;
    ::stat(host.c_str(), &st);
    // Unix time counts from 1970 and FILETIME from 1601, which is 11644473600 seconds earlier.
    // Seconds become ticks by 10000000 and nanoseconds by dividing by 100: 1 s and 250 ns give
    // 116444736010000002.
    EXPECT_EQ(Ticks(written), (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                                  static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100);
    char byte = 0;
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(h, &byte, 1, &read, nullptr));

    // A new write time, set through the handle, is what the file then has.
    FILETIME later{written.dwLowDateTime, written.dwHighDateTime + 1};
    // One more in the high half is 2^32 ticks, about 429 seconds, so the new time clearly differs
    // from the old. This handle has no data access, yet setting the time through it succeeds.
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &later));
    FILETIME again{};
    GetFileTime(h, nullptr, nullptr, &again);
    EXPECT_EQ(Ticks(again), Ticks(later));
    CloseHandle(h);
    ::chmod(host.c_str(), 0600);

    // Folders open only with backup semantics, and only to be looked at.
    EXPECT_EQ(CreateFileW(folder.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Backup semantics alone is not enough: asking for write access to a folder is still refused.
    EXPECT_EQ(CreateFileW(folder.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr),
              INVALID_HANDLE_VALUE);
    h = CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    EXPECT_NE(Ticks(written), 0u);
    CloseHandle(h);
}

// The current folder belongs to the whole process, so the old one is saved first and set again at
// the end. Otherwise later tests would resolve relative names against this folder.
TEST(CurrentFolder, IsTheProcesssAndRelativeNamesFollowIt)
{
    WCHAR saved[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    const tq::wstring folder = NewFolder(u"cwd");
    MakeFile(folder + u"\\here.txt");

    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    WCHAR now[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, now);
    EXPECT_EQ(U8(tq::wstring(now, n)), U8(folder));
    // Success returns the length without the terminator, a buffer that is too small returns the
    // size with it, hence n + 1.
    EXPECT_EQ(GetCurrentDirectoryW(3, now), n + 1);  // too small: the size needed
    EXPECT_EQ(Find(u"*.txt"), (std::vector<std::string>{"here.txt"}));
    // Mode 0 asks only whether the file exists.
    EXPECT_EQ(_waccess(u"here.txt", 0), 0);
    EXPECT_EQ(_waccess(u"there.txt", 0), -1);
    // With a null buffer the function allocates the result and the caller frees it. The "sub\.."
    // part is resolved as text, as no folder of that name is made here.
    WCHAR* full = _wfullpath(nullptr, u"sub\\..\\here.txt", 0);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(U8(full), U8(folder + u"\\here.txt"));
    std::free(full);
    WCHAR small[8];
    // Even "C:\here.txt" has 11 characters, so the full path cannot fit into 8 and null is
    // returned.
    EXPECT_EQ(_wfullpath(small, u"here.txt", 8), nullptr);

    // A path that exists but is a file gives ERROR_DIRECTORY, one that does not exist gives
    // ERROR_PATH_NOT_FOUND. Neither changes the current folder.
    EXPECT_FALSE(SetCurrentDirectoryW((folder + u"\\here.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_FALSE(SetCurrentDirectoryW((folder + u"\\none").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    ASSERT_TRUE(SetCurrentDirectoryW(saved));
}

// Spells one file in three ways: as made, in upper case with forward slashes, and with a "." part
// and a doubled backslash. All three must give the same short form, so that form can be compared
// to tell whether two names mean one file.
TEST(ShortPaths, OneFormForEveryNameOfAnExistingFile)
{
    const tq::wstring folder = NewFolder(u"Short");
    MakeFile(folder + u"\\Module.vxw");
    WCHAR a[MAX_PATH] = {};
    WCHAR b[MAX_PATH] = {};
    const DWORD n = GetShortPathNameW((folder + u"\\Module.vxw").c_str(), a, MAX_PATH);
    ASSERT_GT(n, 0u);
    tq::wstring upper = folder + u"\\MODULE.VXW";
    // Each backslash is replaced, the one after the drive colon included.
    for (auto& c : upper)
        if (c == u'\\')
            c = u'/';
    ASSERT_GT(GetShortPathNameW(upper.c_str(), b, MAX_PATH), 0u);
    EXPECT_EQ(U8(a), U8(b));
    ASSERT_GT(GetShortPathNameW((folder + u"\\.\\\\module.vxw").c_str(), b, MAX_PATH), 0u);
    EXPECT_EQ(U8(a), U8(b));
    // Too small a buffer returns the length plus one for the terminator, the same rule as for the
    // current folder.
    EXPECT_EQ(GetShortPathNameW((folder + u"\\Module.vxw").c_str(), b, 4), n + 1);

    // A short form is given only for a file that exists; for a missing one the result is 0.
    EXPECT_EQ(GetShortPathNameW((folder + u"\\Other.vxw").c_str(), b, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
