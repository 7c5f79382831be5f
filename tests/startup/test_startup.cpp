/*
 * Checks the framework's start-up from two sides. The loading cases write machine values to the
 * registry, run the host in a child process that shares that registry, and compare the lines it
 * prints; the values have to be written first, because the framework reads them while it loads.
 * The other cases look at the statics, registered messages and stream version of this process,
 * where the linked framework had already started before main.
 */
#include <sys/stat.h>

#include <set>

#include "startuptest.h"

#include <tqcom/tqcomimpl.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Core/StaticTables.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwEntryState.h>
#include <Utility/vxwHelpers.h>

using namespace startuptest;

namespace {

std::string U8(const tq::wstring& s)
{
    return tq::ToUtf8(s);
}

// Table position of a static, looked up by its exact name. An unknown name is reported without
// stopping the case and gives count, one past the last entry, so the result may be compared but
// not used as an index.
size_t IndexOf(const char16_t* name)
{
    size_t count = 0;
    const vxwStaticEntry* table = vxwGetStaticTable(&count);
    for (size_t i = 0; i < count; ++i)
        if (tq::wstring(table[i].name) == name)
            return i;
    ADD_FAILURE() << "no static " << U8(name);
    return count;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading the framework for real, in a child process.

class Loading : public ::testing::Test {
protected:
    MachineValues m_Values;
};

TEST_F(Loading, WithoutRegistryValuesEverySwitchIsOffAndOneEmptyDelayLoadFolderIsKept)
{
    const HostReport r = RunHost();
    // The host ends with another code if the framework, the probe or an export is missing. Below,
    // a key that was not printed reads as a marker text, which keeps it apart from an empty value.
    ASSERT_EQ(0, r.exitCode) << r.text;
    EXPECT_EQ("1", r["loaded"]);
    EXPECT_EQ("", r["unbuilt"]);
    // Thirteen CtqCS locks and one plain critical section.
    EXPECT_EQ("14", r["locksTaken"]);
    EXPECT_EQ("0", r["traceLevel"]);
    EXPECT_EQ("0", r["suppressed"]);
    EXPECT_EQ("0", r["logAsserts"]);
    EXPECT_EQ("0", r["debugCommands"]);
    EXPECT_EQ("1", r["delayFolders"]);
    // One folder with an empty text, which is not the same as no folder: Values would then return
    // an empty list.
    EXPECT_EQ(std::vector<std::string>{""}, r.Values("delayFolder"));
    // The library's folder, without its backslash, comes first in the delay-load search.
    tq::wstring folder = vxwGetFrameworkFolder();
    folder.pop_back();
    EXPECT_EQ(U8(folder), r["moduleDirectory"]);
    EXPECT_EQ("7.0.30", r["streamVersion"]);
    // Distinct names, not registrations; some names are registered two or three times.
    EXPECT_EQ("22", r["messageNames"]);
    EXPECT_EQ("", r["messagesDiffering"]);
    EXPECT_EQ("0", r["startupAssertTraced"]);
    EXPECT_EQ("1", r["unloaded"]);
}

TEST_F(Loading, SwitchesAndTheBrokerFolderComeFromTheRegistryBeforeTheFirstCall)
{
    // Each row sets every value anew, so nothing carries over. In the second, 7 must count as on
    // and print 1. In the third, no level from 0 to 16 passes despite the 5, so the host's
    // starting value of -1 remains.
    const struct {
        DWORD suppress, log, level, debugCommands;
        const char* broker;
        const char* traceLevel;
        const char* suppressed;
        const char* logAsserts;
        const char* debugOn;
    } cases[] = {
        {0, 0, 3, 0, "C:\\Broker\\bin", "3", "0", "0", "0"},
        {0, 1, 0, 7, "", "0", "0", "1", "1"},
        // Suppression closes every level.
        {1, 0, 5, 0, "", "-1", "1", "0", "0"},
    };
    for (const auto& c : cases) {
        m_Values.SetDword(u"Assistants", u"vxwSuppressAsserts", c.suppress);
        m_Values.SetDword(u"Assistants", u"vxwLogAsserts", c.log);
        m_Values.SetDword(u"Assistants", u"vxwTraceLevel", c.level);
        m_Values.SetDword(u"Assistants", u"vxwEnableDebugCommands", c.debugCommands);
        m_Values.SetString(u"Flowbench Broker", u"Path", tq::FromUtf8(c.broker));
        const HostReport r = RunHost();
        ASSERT_EQ(0, r.exitCode) << r.text;
        SCOPED_TRACE(c.level);
        EXPECT_EQ(c.traceLevel, r["traceLevel"]);
        EXPECT_EQ(c.suppressed, r["suppressed"]);
        EXPECT_EQ(c.logAsserts, r["logAsserts"]);
        EXPECT_EQ(c.debugOn, r["debugCommands"]);
        EXPECT_EQ(std::vector<std::string>{c.broker}, r.Values("delayFolder"));
    }
}

TEST_F(Loading, AnAssertionWhileTheStaticsAreBuiltIsTracedOnly)
{
    // With every message number taken, the registrations made after the switches were read fail
    // their check; logging is on, so a report would land in the log.
    m_Values.SetDword(u"Assistants", u"vxwTraceLevel", 1);
    m_Values.SetDword(u"Assistants", u"vxwLogAsserts", 1);
    // The host uses up the numbers before it loads the framework, so it is the framework's own
    // registrations that get 0.
    const HostReport r = RunHost({"--fill-atoms"});
    ASSERT_EQ(0, r.exitCode) << r.text;
    EXPECT_EQ("1", r["startupAssertTraced"]);
    // Nothing in the log although logging is on: the failure showed up in the debug output alone.
    EXPECT_EQ("0", r["assertLog"]);
    EXPECT_EQ("", r["unbuilt"]);
    EXPECT_EQ("1", r["unloaded"]);
}

TEST_F(Loading, TheResourceModuleFollowsTheLanguage)
{
    m_Values.SetString(u"Assistants", u"Path", Win(TQ_INSTALL_DIR));

    // The locale is set before the load; the mask is applied after the first report, and the
    // second report puts the prefix "after." before its keys. 0x1D lacks German's bit 0x02.
    HostReport r = RunHost({"--locale=0x0407", "--supported=0x1D"});
    ASSERT_EQ(0, r.exitCode) << r.text;
    EXPECT_EQ("7", r["language"]);
    EXPECT_EQ("DEU", r["languageCode"]);
    EXPECT_EQ("vxwRCDeu.dll", r["resourceModule"]);
    EXPECT_EQ("Einfügen", r["text71"]);
    EXPECT_EQ("1", r["imageModuleSame"]);
    EXPECT_EQ("1", r["moduleInfoSame"]);
    // German no longer supported: English, loaded anew.
    EXPECT_EQ("ENG", r["after.languageCode"]);
    EXPECT_EQ("vxwRCEng.dll", r["after.resourceModule"]);
    EXPECT_EQ("Insert", r["after.text71"]);
    EXPECT_EQ("1", r["after.moduleInfoSame"]);

    r = RunHost({"--locale=0x0409"});
    ASSERT_EQ(0, r.exitCode) << r.text;
    EXPECT_EQ("9", r["language"]);
    EXPECT_EQ("vxwRCEng.dll", r["resourceModule"]);
    EXPECT_EQ("Insert", r["text71"]);
}

TEST_F(Loading, WithoutItsResourceModuleTheFrameworkWorksWithEmptyTexts)
{
    // An assistants folder that holds the English module only, for a German user.
    const std::string folder = tq::SandboxFolder("Temp") + "/english-only";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    ASSERT_EQ(0, symlink(TQ_INSTALL_DIR "/vxwRCEng.dll", (folder + "/vxwRCEng.dll").c_str()));
    m_Values.SetString(u"Assistants", u"Path", Win(folder));
    HostReport r = RunHost({"--locale=0x0407"});
    ASSERT_EQ(0, r.exitCode) << r.text;
    EXPECT_EQ("7", r["language"]);
    // No fallback to English here: the language stays 7, and its missing module leaves none
    // loaded, although the English one lies in the folder.
    EXPECT_EQ("", r["resourceModule"]);
    EXPECT_EQ("", r["text71"]);
    EXPECT_EQ("7.0.30", r["streamVersion"]);
    EXPECT_EQ("1", r["unloaded"]);

    // No assistants folder at all.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane");
    r = RunHost();
    ASSERT_EQ(0, r.exitCode) << r.text;
    EXPECT_EQ("", r["resourceModule"]);
    EXPECT_EQ("", r["text71"]);
    EXPECT_EQ("1", r["unloaded"]);
}

// ---------------------------------------------------------------------------------------------
// The statics of this process (the test links the framework, so its start-up ran before main).

TEST(Statics, EveryStaticWithCodeIsBuiltAndTheEntryPointHasEnded)
{
    EXPECT_FALSE(g_InDllEntry);
    size_t count = 0;
    const vxwStaticEntry* table = vxwGetStaticTable(&count);
    std::set<tq::wstring> names;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(names.insert(table[i].name).second) << U8(table[i].name);
        // An entry with neither a build nor a destroy function has nothing to run and must not be
        // marked as built.
        if (table[i].build || table[i].destroy)
            EXPECT_TRUE(vxwIsStaticBuilt(i)) << U8(table[i].name);
        else
            EXPECT_FALSE(vxwIsStaticBuilt(i)) << U8(table[i].name);
    }
    EXPECT_TRUE(g_DebugLock.IsBuilt());
    EXPECT_TRUE(g_DebugMonitors.IsBuilt());
    EXPECT_TRUE(g_AssertLog.IsBuilt());
    EXPECT_TRUE(g_DebugDialogLock.IsBuilt());
    EXPECT_EQ(g_vxwModuleInstance, vxwGetFrameworkModule());
    EXPECT_EQ(vxwGetFrameworkModule(), g_vxwModule->GetModuleInstance());
    EXPECT_FALSE(g_vxwModuleStartupFailed);
    ASSERT_NE(g_tqModuleRecord, nullptr);
    EXPECT_EQ(g_tqModuleRecord->hInstance, vxwGetFrameworkModule());
    ASSERT_NE(g_tqModuleRecord->pModuleLock, nullptr);
    EXPECT_TRUE(g_tqModuleRecord->pModuleLock->Lock());
    g_tqModuleRecord->pModuleLock->Unlock();
    // The stand-in's counter runs at 10 MHz.
    EXPECT_EQ(1e7, g_PerformanceFrequency);
    EXPECT_GT(vxwGetTimeSeconds(), 0.0);
}

TEST(Statics, TheReportersStaticsOutliveTheTaskManager)
{
    // Only positions in the table are compared and nothing is torn down here, so what this case
    // catches is a change to the table's order.
    const size_t taskManager = IndexOf(u"task manager");
    for (const char16_t* name : {u"g_DebugLock", u"g_DebugMonitors", u"g_AssertLog", u"g_DebugDialogLock",
                                 u"diagnostic switches"})
        EXPECT_LT(IndexOf(name), taskManager) << U8(name);
    // The switches are read once their lock exists.
    EXPECT_LT(IndexOf(u"g_DebugLock"), IndexOf(u"diagnostic switches"));
}

TEST(Statics, EveryRegistrationOfAMessageNameGivesItsOneNumber)
{
    size_t count = 0;
    const vxwRegisteredMessage* messages = vxwGetRegisteredMessages(&count);
    std::map<tq::wstring, std::vector<UINT>> numbers;
    for (size_t i = 0; i < count; ++i)
        numbers[messages[i].name].push_back(*messages[i].value);
    EXPECT_EQ(22u, numbers.size());
    for (const auto& [name, values] : numbers) {
        // Registering a known name again gives the number it already has, so this call supplies
        // the value to compare with; registered messages lie from 0xC000 up.
        const UINT number = RegisterWindowMessageW(name.c_str());
        EXPECT_GE(number, 0xC000u) << U8(name);
        for (UINT v : values)
            EXPECT_EQ(number, v) << U8(name);
    }
    const std::pair<const char16_t*, size_t> repeated[] = {
        {u"TQ:VEX:CustomClose", 3},  {u"TQ:VEX:RootDispatchMsg", 2},          {u"TQ:VXW:GetTaskHandle", 2},
        {u"TQVexPretranslateMsg", 2}, {u"TQ:FLOWBENCH:SpecialWindowQuery", 2},
    };
    // A name missing from the table is inserted here with an empty list, so it fails as 0 against
    // the expected count.
    for (const auto& [name, times] : repeated)
        EXPECT_EQ(times, numbers[name].size()) << U8(name);
    EXPECT_EQ(g_tqCustomCloseMsg, g_CloseAsyncEditorMsg);
    EXPECT_EQ(g_tqRootDispatchMsg, g_RootDispatchMsg);
}

TEST(Statics, NewOutputStreamsWriteTheFrameworksVersion)
{
    DWORD major = 0, minor = 0, build = 0;
    // The version a new stream starts from; the first loading case reads the same 7.0.30 back from
    // a header actually written.
    CtqStreamBase::GetStreamVersion(&major, &minor, &build);
    EXPECT_EQ(7u, major);
    EXPECT_EQ(0u, minor);
    EXPECT_EQ(30u, build);
}
