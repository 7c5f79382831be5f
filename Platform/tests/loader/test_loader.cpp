/*
 * Checks how module files are found, opened, counted, described and unloaded, by loading small
 * test libraries and asking them who they are. A test turns a host path into Windows form, loads
 * it, and compares the handle, the last error, the reported file name and whether the dynamic
 * linker still holds the file. Modules are shared by the whole process, so a reference left over
 * in one test can change what a later one sees; tests that replace or pin files work on copies in
 * the sandbox. The search tests also change the host folder or the current directory, which their
 * fixture puts back.
 */
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include <windows.h>
#include <tqsim/loader.h>

#include "loadertest.h"

using namespace loadertest;

namespace {

using WhoFn = int (*)();
using HandleFn = HMODULE (*)();

// Tells the copies of the exports module apart by the number built into each; -1 means that the
// module has no Who.
int WhoOf(HMODULE h)
{
    auto who = Export<WhoFn>(h, "Who");
    return who ? who() : -1;
}

bool EndsWith(const tq::wstring& s, const tq::wstring& tail)
{
    // The size check must come first: with a tail longer than s the subtraction would wrap around.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Restores the host folder and the current directory a test changed.
class LoaderSearch : public ::testing::Test {
protected:
    void TearDown() override
    {
        tqsim::SetHostExecutableFolder(nullptr);
        // Empty when the test never called EnterFolder; there is then no directory to go back to.
        if (!m_Cwd.empty()) {
            EXPECT_EQ(chdir(m_Cwd.c_str()), 0);
        }
    }
    void EnterFolder(const std::string& folder)
    {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_Cwd = cwd;
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }

private:
    std::string m_Cwd;
};

TEST_F(LoaderSearch, AFullPathOpensExactlyThatFileAndTheAliasOnlyWhenItIsMissing)
{
    // The pair folder holds both names, so each opens its own file (1 and 2). The alias folder
    // holds just libtqpair.so, so tqpair.dll falls back to it (3), in any case of letters, and the
    // reported name is that of the file opened, not the one asked for.
    const struct {
        const char* path;
        int who;
        const char16_t* reported;  // the end of GetModuleFileNameW
    } cases[] = {
        {"pair/tqpair.dll", 1, u"\\pair\\tqpair.dll"},
        {"pair/libtqpair.so", 2, u"\\pair\\libtqpair.so"},
        {"alias/tqpair.dll", 3, u"\\alias\\libtqpair.so"},
        {"alias/TQPAIR.DLL", 3, u"\\alias\\libtqpair.so"},
        {"alias/tqpair", 3, u"\\alias\\libtqpair.so"},  // ".dll" is added to a name without extension
    };
    for (const auto& c : cases) {
        HMODULE h = LoadLibraryW(Win(Module(c.path)).c_str());
        ASSERT_NE(h, nullptr) << c.path << ": " << tq::ToUtf8(tqsim::LastLoadFailureText());
        EXPECT_EQ(WhoOf(h), c.who) << c.path;
        const tq::wstring name = FileNameOf(h);
        EXPECT_TRUE(EndsWith(name, c.reported)) << tq::ToUtf8(name);
        EXPECT_EQ(name.compare(0, 3, u"C:\\"), 0) << tq::ToUtf8(name);
        EXPECT_TRUE(FreeLibrary(h));
    }
    // A trailing dot means "no extension": "tqpair" itself does not exist.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(Win(Module("alias/tqpair.")).c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // The alias maps NAME.dll only.
    EXPECT_EQ(LoadLibraryW(Win(Module("alias/tqpair.vxw")).c_str()), nullptr);
}

TEST_F(LoaderSearch, BareNamesSearchTheHostFolderThenTheFrameworkFolder)
{
    const std::string root = Folder("search");
    const std::string host = root + "/host", fw = root + "/fw";
    std::filesystem::create_directories(host);
    std::filesystem::create_directories(fw);
    // Both copies answer Who alike, so the reported path, not the number, shows below which folder
    // won.
    Copy(Module("tqexports.dll"), host + "/tqsearch.dll");
    Copy(Module("tqexports.dll"), fw + "/tqsearch.dll");
    Copy(Module("tqexports.dll"), fw + "/libtqfwonly.so");
    Copy(Module("fw/libvxwTask.so"), fw + "/libvxwTask.so");
    tqsim::SetHostExecutableFolder(Win(host).c_str());

    // Without the framework library loaded, only the host folder is searched.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"tqfwonly.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    // From here on the framework's folder is searched too; the failed load above must therefore
    // come before this one.
    HMODULE framework = LoadLibraryW(Win(fw + "/libvxwTask.so").c_str());
    ASSERT_NE(framework, nullptr);
    HMODULE first = LoadLibraryW(u"tqsearch.dll");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FileNameOf(first), Win(host + "/tqsearch.dll"));
    HMODULE fwOnly = LoadLibraryW(u"tqfwonly");  // with ".dll" added, then the alias
    ASSERT_NE(fwOnly, nullptr);
    EXPECT_EQ(FileNameOf(fwOnly), Win(fw + "/libtqfwonly.so"));

    // A module already loaded answers its file name wherever it lies.
    EXPECT_TRUE(FreeLibrary(framework));
    // The framework is freed, so this name is answered by the loaded module, through the alias and
    // without regard to case. The load counts a second reference on fwOnly, hence the two frees
    // below.
    HMODULE again = LoadLibraryW(u"TQFWONLY.DLL");
    EXPECT_EQ(again, fwOnly);
    EXPECT_EQ(GetModuleHandleW(u"tqfwonly.dll"), fwOnly);
    EXPECT_EQ(GetModuleHandleW(u"libtqfwonly.so"), fwOnly);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(fwOnly));
    // With the last reference gone the same name fails, though the file is still in its folder.
    EXPECT_EQ(GetModuleHandleW(u"tqfwonly.dll"), nullptr);
    EXPECT_EQ(LoadLibraryW(u"tqfwonly.dll"), nullptr);
    EXPECT_TRUE(FreeLibrary(first));
}

TEST_F(LoaderSearch, TheCurrentDirectoryAndPathAreNeverSearched)
{
    const std::string root = Folder("cwd");
    std::filesystem::create_directories(root + "/sub");
    Copy(Module("tqexports.dll"), root + "/tqcwd.dll");
    Copy(Module("tqexports.dll"), root + "/sub/tqcwd.dll");
    EnterFolder(root);
    const char* oldPath = std::getenv("PATH");
    // Copied, because the pointer from getenv may not survive the setenv below.
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (root + "/sub").c_str(), 1);
    // One copy lies in the current directory and one in the folder that PATH names, so a search of
    // either would find a file. The list covers bare names, relative paths and a drive without a
    // root.
    for (const char16_t* name : {u"tqcwd.dll", u"tqcwd", u".\\tqcwd.dll", u"sub\\tqcwd.dll", u"C:tqcwd.dll"}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(name), nullptr) << tq::ToUtf8(name);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << tq::ToUtf8(name);
    }
    setenv("PATH", saved.c_str(), 1);
    // The same file by its full path loads.
    HMODULE h = LoadLibraryW(Win(root + "/tqcwd.dll").c_str());
    EXPECT_NE(h, nullptr);
    EXPECT_TRUE(FreeLibrary(h));
}

TEST(Loader, SystemModulesAreServedByTheStandIn)
{
    HMODULE kernel = LoadLibraryW(u"kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(GetModuleHandleW(u"KERNEL32"), kernel);
    EXPECT_EQ(GetModuleHandleW(u"Kernel32.DLL"), kernel);
    // The export must be the very function this program is linked to, so the addresses are
    // compared.
    EXPECT_EQ(Export<DWORD (*)()>(kernel, "GetLastError"), &GetLastError);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(kernel, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(kernel, "malloc"), nullptr);  // the C library's, not the stand-in's
    EXPECT_TRUE(EndsWith(FileNameOf(kernel), u"\\libtqplat.so"));

    const char16_t* names[] = {u"user32.dll", u"advapi32.dll", u"ole32.dll", u"oleaut32.dll",
                               u"shell32.dll", u"comctl32.dll", u"GdiPlus.dll"};
    for (const char16_t* name : names) {
        HMODULE h = LoadLibraryExW(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(h, nullptr) << tq::ToUtf8(name);
        EXPECT_NE(h, kernel);
        EXPECT_EQ(GetModuleHandleW(name), h);
        EXPECT_TRUE(FreeLibrary(h));
        EXPECT_TRUE(FreeLibrary(h));  // never unloaded
        EXPECT_EQ(GetModuleHandleW(name), h);
    }
    // Only the bare name is a system module.
    EXPECT_EQ(LoadLibraryW(u"C:\\nowhere\\kernel32.dll"), nullptr);
    EXPECT_EQ(LoadLibraryW(u"kernel33.dll"), nullptr);
}

TEST(Loader, OneFileIsOneModuleCountedUntilItsLastFree)
{
    const std::string path = Module("tqexports.dll");
    HMODULE h = LoadLibraryW(Win(path).c_str());
    ASSERT_NE(h, nullptr);
    // Other spellings of the same file, and a link to it.
    const std::string links = Folder("links");
    std::filesystem::create_symlink(path, links + "/link.dll");
    tq::wstring upper = Win(path);
    for (auto& c : upper)
        c = tq::ToUpper(c);
    // Upper case, a path through a parent folder, a missing extension and a symbolic link: each
    // must lead to the same file, and so to the same handle.
    const tq::wstring spellings[] = {
        upper,
        Win(Module("pair/../tqexports.dll")),
        Win(Module("./tqexports")),
        Win(links + "/link.dll"),
    };
    for (const auto& s : spellings)
        EXPECT_EQ(LoadLibraryW(s.c_str()), h) << tq::ToUtf8(s);
    // GetModuleHandleW takes no reference, so the count stays at 5: the first load and the four
    // spellings.
    EXPECT_EQ(GetModuleHandleW(Win(path).c_str()), h);
    EXPECT_EQ(GetModuleHandleW(u"tqexports.dll"), h);
    EXPECT_EQ(GetModuleHandleW(u"tqexports"), h);

    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(WhoOf(h), 0);  // one reference left
    EXPECT_TRUE(InProcess(path));
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_FALSE(InProcess(path));

    SetLastError(0);
    // The handle is stale from here on. The calls must recognise that and fail rather than follow
    // it.
    EXPECT_FALSE(FreeLibrary(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(h, "Who"), nullptr);
    EXPECT_EQ(GetModuleFileNameW(h, nullptr, 0), 0u);
    EXPECT_EQ(GetModuleHandleW(u"tqexports.dll"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));

    // A module loaded again gets a handle of its own; CloseHandle does not close modules.
    HMODULE again = LoadLibraryW(Win(path).c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(CloseHandle(again));
    EXPECT_EQ(WhoOf(again), 0);
    EXPECT_TRUE(FreeLibrary(again));
}

TEST(Loader, GetModuleHandleExCountsUnlessAskedNotTo)
{
    const std::string path = Module("tqexports.dll");
    const tq::wstring win = Win(path);
    HMODULE h = LoadLibraryW(win.c_str());
    ASSERT_NE(h, nullptr);
    HMODULE found = nullptr;
    // Takes no reference, so the count stays at 1; the call with flags 0 below raises it to 2.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, win.c_str(), &found));
    EXPECT_EQ(found, h);
    ASSERT_TRUE(GetModuleHandleExW(0, u"tqexports.dll", &found));
    EXPECT_EQ(found, h);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_TRUE(InProcess(path));  // the counted GetModuleHandleExW keeps it
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_FALSE(InProcess(path));

    // Bad arguments, and names nothing answers.
    SetLastError(0);
    // A value that is not null, so the check below shows that the failed call cleared it.
    found = reinterpret_cast<HMODULE>(1);
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr, &found));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(GetModuleHandleExW(0, nullptr, nullptr));
    EXPECT_FALSE(GetModuleHandleExW(0x80, nullptr, &found));
    SetLastError(0);
    // The last reference went above, so the name that worked before finds nothing now.
    EXPECT_FALSE(GetModuleHandleExW(0, u"tqexports.dll", &found));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    int onTheStack = 0;
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&onTheStack), &found));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Loader, APinnedModuleStaysLoaded)
{
    // A copy of its own, because a pinned module stays for the rest of the process: pinning
    // tqexports.dll itself would break the tests that expect it to be unloaded.
    const std::string copy = Folder("pinned") + "/tqpinned.dll";
    Copy(Module("tqexports.dll"), copy);
    HMODULE h = LoadLibraryW(Win(copy).c_str());
    ASSERT_NE(h, nullptr);
    HMODULE pinned = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, Win(copy).c_str(), &pinned));
    EXPECT_EQ(pinned, h);
    EXPECT_TRUE(FreeLibrary(h));
    // One load and two frees: the second would fail on a module that is not pinned.
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_TRUE(InProcess(copy));
    EXPECT_EQ(WhoOf(h), 0);
}

TEST(Loader, ALibraryFindsItsOwnHandleAlsoWhileItStarts)
{
    HMODULE h = LoadLibraryW(Win(Module("tqexports.dll")).c_str());
    ASSERT_NE(h, nullptr);
    // HandleAtLoad returns what the library's constructor looked up, so the handle must be
    // registered before LoadLibraryW returns; OwnHandle asks again after the load.
    EXPECT_EQ(Export<HandleFn>(h, "HandleAtLoad")(), h);
    EXPECT_EQ(Export<HandleFn>(h, "OwnHandle")(), h);
    EXPECT_TRUE(FreeLibrary(h));

    // The executable and the stand-in by an address inside them.
    HMODULE exe = nullptr, plat = nullptr, plat2 = nullptr;
    // Static, so that its address lies in the executable's image and not on the stack.
    static int inTheExecutable;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&inTheExecutable), &exe));
    EXPECT_EQ(exe, GetModuleHandleW(nullptr));
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&GetLastError), &plat));
    // Neither this call nor the one above asks for an unchanged count, so they take two
    // references; the four frees below are more than that and still succeed.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&SetLastError), &plat2));
    EXPECT_EQ(plat, plat2);
    EXPECT_TRUE(EndsWith(FileNameOf(plat), u"\\libtqplat.so"));
    EXPECT_EQ(GetModuleHandleW(u"libtqplat.so"), plat);
    EXPECT_NE(plat, GetModuleHandleW(u"kernel32.dll"));
    // A library the process linked is never unloaded.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(FreeLibrary(plat));
    EXPECT_EQ(Export<DWORD (*)()>(plat, "GetLastError"), &GetLastError);
}

TEST(Loader, DecoratedNamesFindThePlainExport)
{
    HMODULE h = LoadLibraryW(Win(Module("tqexports.dll")).c_str());
    ASSERT_NE(h, nullptr);
    const FARPROC plain = GetProcAddress(h, "vxwDisableCaching");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(plain)(1), 101);
    // A leading _ or @ and an @ with digits at the end are taken off. The digits are not compared
    // with anything: @4 and @16 find the same function.
    for (const char* name : {"_vxwDisableCaching@4", "vxwDisableCaching@4", "@vxwDisableCaching@4", "_vxwDisableCaching@16"})
        EXPECT_EQ(GetProcAddress(h, name), plain) << name;
    // Near misses: no digits after the @, a letter after them, an underscore without the suffix, a
    // doubled @. They must fail and not settle for the nearest name.
    for (const char* name : {"_vxwDisableCaching@", "_vxwDisableCaching@4x", "_vxwDisableCaching", "vxwDisableCaching@@4",
                             "@4", "_NoSuch@4", ""}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(h, name), nullptr) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << name;
    }
    // No ordinals; and only the module's own exports, not those of the libraries it needs.
    EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(h, "GetLastError"), nullptr);
    EXPECT_TRUE(FreeLibrary(h));
}

TEST(Loader, GetModuleFileNameWCutsAndTerminatesAsThePlatform)
{
    HMODULE h = LoadLibraryW(Win(Module("tqexports.dll")).c_str());
    ASSERT_NE(h, nullptr);
    const tq::wstring full = Win(Module("tqexports.dll"));
    const DWORD len = static_cast<DWORD>(full.size());
    // A buffer of len + 1 holds the path and its terminator. One of len gets len - 1 characters
    // and the terminator, returns its own size and sets the error; size 5 likewise copies 4
    // characters and returns 5. A result equal to the size therefore means a cut path.
    const struct {
        DWORD size;
        DWORD result;
        size_t copied;
        DWORD error;  // 0: not set
    } cases[] = {
        {len + 10, len, len, 0},
        {len + 1, len, len, 0},
        {len, len, len - 1, ERROR_INSUFFICIENT_BUFFER},
        {5, 5, 4, ERROR_INSUFFICIENT_BUFFER},
        {1, 1, 0, ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& c : cases) {
        // Filled with # so that the terminator checked at c.copied must have been written by the
        // call. The buffer is longer than the largest c.size, len + 10.
        std::u16string buffer(len + 16, u'#');
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameW(h, buffer.data(), c.size), c.result) << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.size;
        EXPECT_EQ(buffer.substr(0, c.copied), full.substr(0, c.copied)) << c.size;
        EXPECT_EQ(buffer[c.copied], u'\0') << c.size;
    }
    // With size 0 there is no room even for a terminator, so nothing may be written.
    WCHAR untouched[2] = {u'#', u'#'};
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(h, untouched, 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(untouched[0], u'#');
    EXPECT_TRUE(FreeLibrary(h));

    // The host executable, in Windows form; a test can put it in a folder of its own.
    char exe[PATH_MAX];
    // readlink adds no terminator; the string below is built from the length it returns.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::string exePath(exe, static_cast<size_t>(n));
    EXPECT_EQ(FileNameOf(nullptr), Win(exePath));
    EXPECT_EQ(FileNameOf(GetModuleHandleW(nullptr)), Win(exePath));
    tqsim::SetHostExecutableFolder(u"C:\\opt\\host");
    // The set folder replaces the real one and the file name stays: /x/y/app would be reported as
    // C:\opt\host\app.
    EXPECT_EQ(FileNameOf(nullptr), u"C:\\opt\\host\\" + tq::FromUtf8(exePath.substr(exePath.rfind('/') + 1)));
    tqsim::SetHostExecutableFolder(nullptr);
    EXPECT_EQ(FileNameOf(nullptr), Win(exePath));
}

TEST(Loader, FilesThatAreNoModulesOfThisMachineAreRefused)
{
    const std::string root = Folder("bad");
    std::ofstream(root + "/text.dll") << "this is not a shared object";
    std::ofstream(root + "/empty.dll");
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    Copy(std::string(exe, static_cast<size_t>(n)), root + "/program.dll");  // an executable, not a library
    std::filesystem::create_directories(root + "/folder.dll");

    // The error tells the causes apart: a file with the wrong content is a bad format, a missing
    // file, a folder or a missing needed library is not found, an undefined symbol is a missing
    // procedure, and flags that are not accepted are a bad parameter, even on a good module.
    const struct {
        std::string path;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {root + "/text.dll", 0, ERROR_BAD_EXE_FORMAT},
        {root + "/text.dll", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
        {root + "/empty.dll", 0, ERROR_BAD_EXE_FORMAT},
        {root + "/empty.dll", LOAD_LIBRARY_AS_IMAGE_RESOURCE, ERROR_BAD_EXE_FORMAT},
        {root + "/program.dll", 0, ERROR_BAD_EXE_FORMAT},
        {root + "/folder.dll", 0, ERROR_MOD_NOT_FOUND},
        {root + "/missing.dll", 0, ERROR_MOD_NOT_FOUND},
        {Module("tqundefined.dll"), 0, ERROR_PROC_NOT_FOUND},
        {Module("altered/tqneedsdep.dll"), 0, ERROR_MOD_NOT_FOUND},
        {Module("tqexports.dll"), DONT_RESOLVE_DLL_REFERENCES, ERROR_INVALID_PARAMETER},
        {Module("tqexports.dll"), 0x00000100, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExW(Win(c.path).c_str(), nullptr, c.flags), nullptr) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    // The last two cases were refused for their flags and left the failure text alone, so it still
    // names the library that altered/tqneedsdep.dll missed.
    EXPECT_NE(tqsim::LastLoadFailureText().find(u"libtqdep.so"), tq::wstring::npos);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(Win(Module("tqexports.dll")).c_str(), reinterpret_cast<HANDLE>(8), 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    for (const char16_t* name : {u"", u"C:\\", u"D:\\tqexports.dll", u"\\\\server\\share\\x.dll"}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(name), nullptr) << tq::ToUtf8(name);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << tq::ToUtf8(name);
    }
}

// Inserts are ignored, so a %1 in the system text stays as it is. A failed call gives a visible
// mark, which no expected text equals.
tq::wstring SystemText(DWORD code)
{
    WCHAR buffer[1024];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                                   1024, nullptr);
    return n ? tq::wstring(buffer, n) : tq::wstring(u"<failed>");
}

// Right after a failed load, the system text of its code carries the loader's own message; the
// message belongs to that failure only.
TEST(Loader, TheSystemTextOfAFailedLoadCarriesTheLoadersMessage)
{
    const std::string root = Folder("why");
    std::ofstream(root + "/text.dll") << "this is not a shared object";
    const struct {
        std::string path;
        DWORD error;
        const char16_t* plain;  // the system text alone
        const char16_t* cause;  // a piece of the loader's message
    } cases[] = {
        {root + "/missing.dll", ERROR_MOD_NOT_FOUND, u"The specified module could not be found.", u"missing.dll"},
        {Module("altered/tqneedsdep.dll"), ERROR_MOD_NOT_FOUND, u"The specified module could not be found.",
         u"libtqdep.so: cannot open shared object file"},
        {Module("tqundefined.dll"), ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found.",
         u"undefined symbol"},
        {root + "/text.dll", ERROR_BAD_EXE_FORMAT, u"%1 is not a valid Win32 application.", u"text.dll"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(LoadLibraryW(Win(c.path).c_str()), nullptr) << c.path;
        const DWORD error = GetLastError();
        ASSERT_EQ(error, c.error) << c.path;
        const tq::wstring loader = tqsim::LastLoadFailureText();
        EXPECT_NE(loader.find(c.cause), tq::wstring::npos) << tq::ToUtf8(loader);
        const tq::wstring text = SystemText(error);
        // The loader's message goes in brackets between the plain text and the line end.
        EXPECT_EQ(tq::ToUtf8(text), tq::ToUtf8(tq::wstring(c.plain) + u" (" + loader + u")\r\n"));
        EXPECT_EQ(SystemText(error), text);  // asking again changes nothing

        // Another code, another thread, or a later error of the same code: the plain text.
        EXPECT_EQ(SystemText(ERROR_FILE_NOT_FOUND), u"The system cannot find the file specified.\r\n");
        tq::wstring elsewhere;
        // The failure belongs to the thread that loaded; the join makes elsewhere ready to read.
        std::thread([&] { elsewhere = SystemText(error); }).join();
        EXPECT_EQ(tq::ToUtf8(elsewhere), tq::ToUtf8(tq::wstring(c.plain) + u"\r\n"));
        // Setting even the same code counts as a new error and drops the loader's message, so this
        // check comes last.
        SetLastError(error);
        EXPECT_EQ(tq::ToUtf8(SystemText(error)), tq::ToUtf8(tq::wstring(c.plain) + u"\r\n"));
    }
}

TEST(Loader, TheAlteredSearchPathTakesNeededLibrariesFromTheModulesFolder)
{
    const std::string path = Module("altered/tqneedsdep.dll");
    const tq::wstring win = Win(path);
    // Shows that the library is not found without the flag; otherwise the load below would prove
    // nothing.
    EXPECT_EQ(LoadLibraryW(win.c_str()), nullptr);
    HMODULE h = LoadLibraryExW(win.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(h, nullptr) << tq::ToUtf8(tqsim::LastLoadFailureText());
    EXPECT_EQ(Export<int (*)()>(h, "NeedsDep")(), 42);
    // The needed library belongs to the module and goes with it.
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_FALSE(InProcess(Module("altered/libtqdep.so")));
    EXPECT_EQ(LoadLibraryW(win.c_str()), nullptr);
}

TEST(Loader, ADataFileNeverRunsAndServesOnlyResources)
{
    // The module's initialiser counts its runs in this variable, so a value from before must go
    // first.
    unsetenv("TQ_LOADER_PLUGIN_RUNS");
    const std::string path = Module("tqplugin.vxw");
    const tq::wstring win = Win(path);
    HMODULE data = LoadLibraryExW(win.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::getenv("TQ_LOADER_PLUGIN_RUNS"), nullptr);
    EXPECT_FALSE(InProcess(path));
    WCHAR text[64];
    // LoadStringW returns the characters without the terminator: the text has 12.
    EXPECT_EQ(LoadStringW(data, 1, text, 64), 12);
    EXPECT_EQ(tq::wstring(text), u"plug-in text");
    tq::IconImage icon;
    EXPECT_TRUE(tq::FindIconImage(data, MAKEINTRESOURCEW(11000), 16, 16, false, &icon));

    // A data file is in no module list.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(data, "PluginValue"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(GetModuleFileNameW(data, text, 64), 0u);
    EXPECT_EQ(GetModuleHandleW(win.c_str()), nullptr);
    // The same data handle again, counted a second time; it is freed twice at the end.
    EXPECT_EQ(LoadLibraryExW(win.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE), data);

    // Loaded as code it is a module of its own; asked for as data then, the code module answers.
    HMODULE code = LoadLibraryW(win.c_str());
    ASSERT_NE(code, nullptr);
    EXPECT_NE(code, data);
    ASSERT_NE(std::getenv("TQ_LOADER_PLUGIN_RUNS"), nullptr);
    EXPECT_STREQ(std::getenv("TQ_LOADER_PLUGIN_RUNS"), "1");
    EXPECT_EQ(Export<int (*)()>(code, "PluginValue")(), 7);
    // This adds a reference to the code module, which therefore needs two frees.
    EXPECT_EQ(LoadLibraryExW(win.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), code);
    EXPECT_EQ(LoadStringW(code, 1, text, 64), 12);
    EXPECT_TRUE(FreeLibrary(code));
    EXPECT_TRUE(FreeLibrary(code));
    EXPECT_FALSE(InProcess(path));

    // Unloading the code leaves the data handle working, since the two are counted apart.
    EXPECT_EQ(LoadStringW(data, 1, text, 64), 12);
    EXPECT_TRUE(FreeLibrary(data));
    EXPECT_TRUE(FreeLibrary(data));
    SetLastError(0);
    EXPECT_EQ(LoadStringW(data, 1, text, 64), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_STREQ(std::getenv("TQ_LOADER_PLUGIN_RUNS"), "1");
}

// New files at the paths of loaded and freed modules, several times, so that a new file takes the
// identity of a freed one: a module whose file was replaced while loaded stays the module of its
// path under its handle; a path whose module was freed loads the file now there.
TEST(Loader, AFileReplacedAtTheSamePathKeepsTheLoadedModuleAndLoadsAnewOnceFreed)
{
    const std::string folder = Folder("replaced");
    const std::string kept = folder + "/kept.dll", freed = folder + "/freed.dll";
    // The index is the number that the copy's Who returns, so a check can name its source.
    const std::string sources[] = {Module("tqexports.dll"), Module("pair/tqpair.dll"), Module("pair/libtqpair.so"),
                                   Module("alias/libtqpair.so")};
    Copy(sources[0], kept);
    HMODULE held = LoadLibraryW(Win(kept).c_str());
    ASSERT_NE(held, nullptr);
    // Kept from the first load: the same address later shows that the image was not mapped anew.
    auto who = reinterpret_cast<void*>(GetProcAddress(held, "Who"));
    int last = 0;
    // fresh runs through 1, 2, 3 and last through 1, 2, 3, 0, so the twelve rounds meet each
    // pairing of the two once. fresh is never 0, the number of the held module, so the two cannot
    // be mixed up.
    for (int round = 0; round < 12; ++round) {
        const int fresh = 1 + round % 3;
        std::filesystem::remove(freed);
        Copy(sources[fresh], freed);
        HMODULE h = LoadLibraryW(Win(freed).c_str());
        ASSERT_NE(h, nullptr) << round;
        EXPECT_EQ(WhoOf(h), fresh) << round;
        EXPECT_TRUE(FreeLibrary(h));
        // The round goes on only if the file is really released; while it is held, its identity
        // cannot pass to a new file.
        ASSERT_FALSE(InProcess(freed)) << round;

        // Both files anew, the freed one's gone first so that its identity is free to pass on.
        std::filesystem::remove(freed);
        std::filesystem::remove(kept);
        for (int i = 0; i < 4; ++i) {
            std::ofstream(folder + "/churn") << i;
            std::filesystem::remove(folder + "/churn");
        }
        last = (round + 1) % 4;
        Copy(sources[last], kept);
        Copy(sources[fresh], freed);

        // A new file lies at this path now, but the loaded module answers for it; the load adds a
        // reference, freed at the end of the round.
        HMODULE again = LoadLibraryW(Win(kept).c_str());
        EXPECT_EQ(again, held) << round;
        EXPECT_EQ(WhoOf(held), 0) << round;
        EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(held, "Who")), who) << round;
        EXPECT_EQ(GetModuleHandleW(Win(kept).c_str()), held) << round;
        HMODULE owner = nullptr;
        EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                       reinterpret_cast<LPCWSTR>(who), &owner));
        EXPECT_EQ(owner, held) << round;
        if (again) {
            EXPECT_TRUE(FreeLibrary(again));
        }
    }
    EXPECT_TRUE(FreeLibrary(held));
    EXPECT_FALSE(InProcess(kept));
    HMODULE now = LoadLibraryW(Win(kept).c_str());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(WhoOf(now), last);
    EXPECT_TRUE(FreeLibrary(now));
    std::filesystem::remove(freed);
}

// A module file written over in place (as a copy onto an existing file does) loses the loaded
// image; the loader refuses it then rather than read symbol tables that are no longer there. Run
// apart, since the damaged module could not even be unloaded.
TEST(Loader, AModuleFileWrittenOverInPlaceIsRefusedNotRead)
{
    const std::string path = Folder("overwritten") + "/tqover.dll";
    Copy(Module("tqexports.dll"), path);
    // The block runs in a child process, and its checks reach the test through the exit code: 0
    // when the load worked and both the lookup and the second load were refused, else 1. _exit
    // ends the child without destructors or exit handlers, so nothing tries to unload the damaged
    // module.
    EXPECT_EXIT(
        {
            HMODULE h = LoadLibraryW(Win(path).c_str());
            const bool loaded = h && WhoOf(h) == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a time stamp of its own
            Copy(Module("pair/tqpair.dll"), path);
            SetLastError(0);
            const bool noExport = GetProcAddress(h, "Who") == nullptr && GetLastError() == ERROR_BAD_EXE_FORMAT;
            const bool noLoad = LoadLibraryW(Win(path).c_str()) == nullptr && GetLastError() == ERROR_BAD_EXE_FORMAT;
            _exit(loaded && noExport && noLoad ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
