// Each test runs in a process of its own (ctest runs them one by one): the helper's folders and the
// records it binds are process-wide.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <tq/paths.h>
#include <tqdelay/tqdelayed.h>
#include <tqsim/loader.h>

// The test's own records: the module in three folders, and one found nowhere.
#define TARGET_IMPORTS(X, m)                                \
    X(m, int, Who, (), ())                                  \
    X(m, int, Add, (int a, int b), (a, b))                  \
    X(m, int, PostLoadCount, (), ())                        \
    X(m, int, Missing, (), ())
// The tests read the state of this record directly: tqDelayImports_Target::g_Module is the bound
// module, g_Slots holds the resolved functions, and k_Who or k_Missing picks the slot of an
// import.
TQ_DELAYLOAD_RECORD(Target, "tqdltarget.dll", TARGET_IMPORTS)
namespace target {
// The thunks get a namespace of their own, because target::Who and nowhere::Who have the same name
// but belong to different records.
TARGET_IMPORTS(TQ_DELAYLOAD_THUNK, Target)
}

// One import is enough here: it lands in g_Slots[0], which the failure tests check.
#define NOWHERE_IMPORTS(X, m) X(m, int, Who, (), ())
TQ_DELAYLOAD_RECORD(Nowhere, "tqdlnowhere.dll", NOWHERE_IMPORTS)
namespace nowhere {
NOWHERE_IMPORTS(TQ_DELAYLOAD_THUNK, Nowhere)
}

namespace {

// TQ_DELAY_MODULES is a string given by the build; each folder below it holds its own copy of a
// module.
std::string Host(const std::string& folder)
{
    return std::string(TQ_DELAY_MODULES) + "/" + folder;
}

tq::wstring Win(const std::string& folder)
{
    return tq::HostPathToWindows(Host(folder));
}

// Makes the folder of the anchor module there the library's folder.
void LibraryFolderIs(const std::string& folder)
{
    // Loaded by full path, so that the copy in exactly this folder gives the handle. It is not
    // freed here. The ASSERT macros also need the helper to return void.
    HMODULE anchor = LoadLibraryW((Win(folder) + u"\\tqdlanchor.dll").c_str());
    ASSERT_NE(anchor, nullptr);
    tqInitModuleDirectory(anchor);
    ASSERT_EQ(tqGetModuleDirectory(), Win(folder));
}

// Only the host folder is put back after a test. Registered search folders and bound records stay,
// so two of these tests in one process would disturb each other.
class DelayLoad : public ::testing::Test {
protected:
    void TearDown() override { tqsim::SetHostExecutableFolder(nullptr); }
};

TEST_F(DelayLoad, TheLibrarysFolderComesBeforeTheRegisteredFoldersAndTheLoadersSearch)
{
    LibraryFolderIs("lib");
    // The folders extra and host hold copies of the module too, answering 2 and 3. A result of 1
    // therefore proves that lib was searched before both.
    tqAddDelayLoadSearchPath(Win("extra").c_str());
    tqsim::SetHostExecutableFolder(Win("host").c_str());

    // Nothing is loaded until the first call through a thunk.
    EXPECT_EQ(tqDelayImports_Target::g_Module, nullptr);
    EXPECT_EQ(target::Who(), 1);
    // Looked up by full path: the bare name would not tell the copies apart.
    const HMODULE loaded = GetModuleHandleW((Win("lib") + u"\\tqdltarget.dll").c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(tqDelayImports_Target::g_Module, loaded);
    EXPECT_EQ(GetModuleHandleW((Win("host") + u"\\tqdltarget.dll").c_str()), nullptr);

    // The post-load hook ran once, with the load; later calls and other imports load nothing.
    EXPECT_EQ(target::PostLoadCount(), 1);
    // 2 + 3 + 100 * 1 = 105: the copy in lib answered.
    EXPECT_EQ(target::Add(2, 3), 105);
    EXPECT_EQ(target::Who(), 1);
    EXPECT_EQ(target::PostLoadCount(), 1);
    // A slot is filled by the first call of its own import. Missing was not called, so its slot is
    // still null although the module is bound.
    EXPECT_NE(tqDelayImports_Target::g_Slots[tqDelayImports_Target::k_Who], nullptr);
    EXPECT_EQ(tqDelayImports_Target::g_Slots[tqDelayImports_Target::k_Missing], nullptr);
}

TEST_F(DelayLoad, RegisteredFoldersAreSearchedInOrderAndEmptyOnesSkipped)
{
    // This folder has an anchor module but no target, so the search has to go on to the registered
    // folders.
    LibraryFolderIs("empty");
    // None of the next four entries leads to a module, and none of them may end the search: empty,
    // null, a folder that does not exist and a relative one.
    tqAddDelayLoadSearchPath(u"");
    tqAddDelayLoadSearchPath(nullptr);
    tqAddDelayLoadSearchPath((Win("nothing-here")).c_str());
    tqAddDelayLoadSearchPath(u"relative\\folder");
    // Both extra and lib hold the module. Extra was registered first, so the answer is 2 and not
    // 1; the host folder's 3 would come later still.
    tqAddDelayLoadSearchPath(Win("extra").c_str());
    tqAddDelayLoadSearchPath(Win("lib").c_str());
    tqsim::SetHostExecutableFolder(Win("host").c_str());

    EXPECT_EQ(target::Who(), 2);
    EXPECT_EQ(target::PostLoadCount(), 0);  // this copy has no hook: nothing is called
}

TEST_F(DelayLoad, TheLoadersSearchForTheBareNameComesLast)
{
    tqInitModuleDirectory(nullptr);  // the test executable's folder: no such module there
    tqAddDelayLoadSearchPath(Win("empty").c_str());
    tqsim::SetHostExecutableFolder(Win("host").c_str());
    // The host folder was never registered with the helper: 3 shows that the loader found it by
    // the bare file name. The post-load hook runs for a module found this way as well.
    EXPECT_EQ(target::Who(), 3);
    EXPECT_EQ(target::PostLoadCount(), 1);
}

TEST_F(DelayLoad, AModuleFoundNowhereRaisesTheModuleCodeOnEveryCall)
{
    LibraryFolderIs("lib");
    tqAddDelayLoadSearchPath(Win("extra").c_str());
    // The second attempt shows that a failure is not remembered as a binding: the call goes
    // through the helper again and raises the same exception.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            nowhere::Who();
            ADD_FAILURE() << "no exception";
        } catch (const CtqDelayLoadException& e) {
            // The low word is 0x7E, or 126, the value of ERROR_MOD_NOT_FOUND, which dwLastError
            // below carries as well.
            EXPECT_EQ(e.GetCode(), 0xC06D007Eu);
            const DelayLoadInfo& info = e.GetInfo();
            // The size of the structure with 8-byte pointers, so this number holds for 64-bit
            // builds.
            EXPECT_EQ(info.cb, 72u);
            EXPECT_EQ(info.pidd, &tqDelayImports_Nowhere::g_Descriptor);
            EXPECT_EQ(info.ppfn, &tqDelayImports_Nowhere::g_Slots[0]);
            EXPECT_STREQ(info.szDll, "tqdlnowhere.dll");
            EXPECT_TRUE(info.dlp.fImportByName);
            EXPECT_STREQ(info.dlp.szProcName, "Who");
            EXPECT_EQ(info.hmodCur, nullptr);
            EXPECT_EQ(info.dwLastError, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
        }
    }
    // Module and slot are still null after both failures, which is what sends a later call back to
    // the helper.
    EXPECT_EQ(tqDelayImports_Nowhere::g_Module, nullptr);
    EXPECT_EQ(tqDelayImports_Nowhere::g_Slots[0], nullptr);
}

TEST_F(DelayLoad, AMissingExportRaisesTheProcedureCodeAndLeavesTheModuleBound)
{
    LibraryFolderIs("lib");
    try {
        target::Missing();
        ADD_FAILURE() << "no exception";
    } catch (const CtqDelayLoadException& e) {
        // The low word is 0x7F, or 127, the value of ERROR_PROC_NOT_FOUND.
        EXPECT_EQ(e.GetCode(), 0xC06D007Fu);
        EXPECT_STREQ(e.GetInfo().dlp.szProcName, "Missing");
        // The load succeeded before the export was looked up, so the exception carries the
        // module's handle, not null as for a module found nowhere.
        EXPECT_EQ(e.GetInfo().hmodCur, tqDelayImports_Target::g_Module);
        EXPECT_EQ(e.GetInfo().dwLastError, static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    EXPECT_NE(tqDelayImports_Target::g_Module, nullptr);
    // Other imports of the record go on working. The count of 1 shows that the hook ran with the
    // load the failed call made, and not again for Who.
    EXPECT_EQ(target::Who(), 1);
    EXPECT_EQ(target::PostLoadCount(), 1);
}

// The hooks of the scheme, which the library itself never installs.
std::vector<unsigned> g_Notes;
HMODULE g_Supplied = nullptr;

// Returning null leaves each step to the helper; this hook only records the order of the notes.
FARPROC Notify(unsigned note, PDelayLoadInfo)
{
    g_Notes.push_back(note);
    return nullptr;
}

// Failure notes are logged with 100 added, so that both hooks can share one list and still be told
// apart.
FARPROC Failure(unsigned note, PDelayLoadInfo info)
{
    g_Notes.push_back(100 + note);
    // The hook has one return type for both kinds of failure, so a module handle has to travel as
    // a FARPROC.
    if (note == dliFailLoadLib)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(g_Supplied));
    if (note == dliFailGetProc && info->hmodCur == g_Supplied)
        return GetProcAddress(g_Supplied, "PostLoadCount");
    return nullptr;
}

TEST_F(DelayLoad, AFailureHookMaySupplyTheModuleAndTheFunction)
{
    // The test loads this copy itself with a plain LoadLibraryW, which does not call the module's
    // post-load hook.
    g_Supplied = LoadLibraryW((Win("host") + u"\\tqdltarget.dll").c_str());
    ASSERT_NE(g_Supplied, nullptr);
    g_tqDliNotifyHook = Notify;
    g_tqDliFailureHook = Failure;
    EXPECT_EQ(nowhere::Who(), 3);
    EXPECT_EQ(tqDelayImports_Nowhere::g_Module, g_Supplied);
    // The load fails and the hook supplies the module, then Who is looked up in it. No failure
    // note follows for the function, because the supplied module exports Who.
    EXPECT_EQ(g_Notes, (std::vector<unsigned>{dliStartProcessing, dliNotePreLoadLibrary, 100 + dliFailLoadLib,
                                              dliNotePreGetProcAddress, dliNoteEndProcessing}));
    // A module a failure hook gave is not one the helper loaded: its post-load hook is not run.
    EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(g_Supplied, "PostLoadCount"))(), 0);

    g_tqDliFailureHook = nullptr;
    g_tqDliNotifyHook = nullptr;
}

TEST_F(DelayLoad, ARecordWithAnUnloadTableIsListedOnItsFirstLoad)
{
    // All parts of the record are static, because the unload list keeps the record's address.
    static HMODULE module = nullptr;
    static FARPROC slots[2] = {};
    static FARPROC unload[2] = {};
    static const LPCSTR names[2] = {"Who", nullptr};
    // The sixth member is the unload table; having one is what gets the record listed. The null
    // before it means there is no bound table.
    static const ImgDelayDescr record = {"tqdltarget.dll", &module, slots, names, nullptr, unload, 0};
    LibraryFolderIs("lib");
    ASSERT_EQ(g_tqDelayUnloadHead, nullptr);
    // Called the way a thunk would call it, with the record and the address of the slot to fill.
    ASSERT_NE(tqDelayLoadHelper2(&record, &slots[0]), nullptr);
    ASSERT_NE(g_tqDelayUnloadHead, nullptr);
    EXPECT_EQ(g_tqDelayUnloadHead->pidd, &record);
    EXPECT_EQ(g_tqDelayUnloadHead->puiNext, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(slots[0])(), 1);
}

TEST_F(DelayLoad, TheModuleFolderIsThatOfTheModulesFileOrEmpty)
{
    // Gives the directory a value first, so that the empty result below proves it was replaced.
    LibraryFolderIs("lib");
    tqInitModuleDirectory(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7FFFFFF0)));  // no such module
    EXPECT_EQ(tqGetModuleDirectory(), u"");
}

TEST_F(DelayLoad, TheLibrarysOwnRecordsBindThroughTheSystemModules)
{
    HKEY key = nullptr;
    // Creates DelayTest and Inner in one call. The subkey makes the deletion below a recursive
    // one.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\DelayTest\\Inner", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(tqdelay::RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quorvane\\DelayTest"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\DelayTest", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // The call to tqdelay::RegDeleteTreeW bound this record, and to the system module already in
    // the process, not to a second copy.
    EXPECT_EQ(tqDelayImports_advapi32::g_Module, GetModuleHandleW(u"advapi32.dll"));
    // The other records are in place, each with its file name and nothing bound yet.
    EXPECT_STREQ(tqDelayImports_ZEZudade::g_Descriptor.szName, "ZEZudade.dll");
    EXPECT_STREQ(tqDelayImports_gdiplus::g_Descriptor.szName, "gdiplus.dll");
    EXPECT_STREQ(tqDelayImports_tqveximp::g_Descriptor.szName, "tqveximp.dll");
    EXPECT_EQ(tqDelayImports_tqveximp::kImportCount, 6u);
    EXPECT_EQ(tqDelayImports_tqveximp::g_Module, nullptr);
}

}  // namespace
