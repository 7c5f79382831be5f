// The main job as a plug-in author's tool, over an installation of its own: a copy of the stage
// whose Assistants folder holds broken plug-ins beside the demo assistant. --verbose says how each
// module fared and why, and where the registry, the data folder and the plug-in cache are;
// --rescan loads again a module the cache holds; --trace and VXWINFO_TRACE print the framework's
// trace lines.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"

using mainjob::RunIn;
using mainjob::Section;

namespace {

namespace fs = std::filesystem;

class Diagnostics : public ::testing::Test {
protected:
    // <sandbox>/install: the stage's files as links, but the two programs copied (each finds its
    // installation by its own path) and an Assistants folder of its own; installed.
    void SetUp() override
    {
        m_Sandbox = std::getenv("TQ_SANDBOX");
        m_Install = m_Sandbox + "/install";
        fs::create_directory(m_Install);
        for (const fs::directory_entry& entry : fs::directory_iterator(TQ_MAINJOB_STAGE_DIR)) {
            const std::string name = entry.path().filename();
            if (name == "vxwinfo" || name == "vxwinstall")
                fs::copy_file(entry.path(), m_Install + "/" + name);
            else if (name != "Assistants")
                fs::create_symlink(entry.path(), m_Install + "/" + name);
        }
        fs::create_directory(Assistants());
        const std::string assistants = std::string(TQ_MAINJOB_STAGE_DIR) + "/Assistants";
        for (const fs::directory_entry& entry : fs::directory_iterator(assistants))
            fs::create_symlink(entry.path(), Assistants() + "/" + entry.path().filename().string());
        int code = 0;
        const std::string out = RunIn(m_Install, "vxwinstall", &code);
        ASSERT_EQ(code, 0) << out;
    }

    std::string Assistants() const { return m_Install + "/Assistants"; }
    std::string DataFolder() const { return m_Sandbox + "/ProgramData/Quorvane/Assistants"; }
    std::string Cache() const { return DataFolder() + "/vxwCacheENG.vxc"; }

    // A broken module built beside the tests, or a file of that text.
    void AddPlugin(const std::string& name, const char* text = nullptr)
    {
        if (text)
            std::ofstream(Assistants() + "/" + name) << text;
        else
            fs::copy_file(std::string(TQ_MAINJOB_MODULE_DIR) + "/" + name, Assistants() + "/" + name);
    }

    std::string Vxwinfo(const std::string& arguments, int* code, const std::string& env = std::string())
    {
        return RunIn(m_Install, "vxwinfo " + arguments, code, env);
    }

    // The verbose report's line of a module: what follows its name.
    static std::string ModuleLine(const std::string& report, const std::string& name)
    {
        const std::string modules = Section(report, "Modules in ");
        const size_t at = modules.find("\n  " + name + " ");
        if (at == std::string::npos)
            return {};
        const size_t end = modules.find('\n', at + 1);
        const std::string line = modules.substr(at + 3, end - at - 3);
        return line.substr(line.find_first_not_of(' ', name.size()));
    }

    std::string m_Sandbox;
    std::string m_Install;
};

TEST_F(Diagnostics, VerboseSaysHowEachModuleFaredAndWhy)
{
    const struct {
        const char* name;
        const char* text;  // a file of this text; null: the module built of that name
        std::vector<std::string> says;
    } cases[] = {
        {"DemoAssistant.vxw", nullptr, {"loaded (its registration ran)"}},
        {"Throws.vxw",
         nullptr,
         {"failed: its registration (vxwInitialize or vxwRegister) threw: the sample refuses to register"}},
        {"NotAModule.vxw", "These are notes, not a module.\n",
         {"failed: the system loader refused it: ", "NotAModule.vxw", "(error "}},
        {"Unresolved.vxw", nullptr,
         {"failed: the system loader refused it: ", "undefined symbol: tqMainJobSymbolNobodyDefines", "(error "}},
        {"NoRegister.vxw", nullptr, {"failed: it has no vxwRegister export"}},
    };
    for (const auto& c : cases)
        if (std::string(c.name) != "DemoAssistant.vxw")
            AddPlugin(c.name, c.text);

    int code = 0;
    const std::string out = Vxwinfo("--verbose", &code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("\nRegistry: " + m_Sandbox + "/registry.sqlite\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nData folder: " + DataFolder() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nPlug-in cache: " + Cache() + " (none yet: every module is loaded)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\nModules in " + Assistants() + "/:\n"), std::string::npos) << out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = ModuleLine(out, c.name);
        for (const std::string& part : c.says)
            EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << out;
    }
    // The broken modules cost the report nothing else.
    EXPECT_NE(Section(out, "Packages:").find("Demo Measurements"), std::string::npos) << out;
    EXPECT_NE(Section(out, "Task run:").find("7 events logged"), std::string::npos) << out;
    EXPECT_EQ(out.find("Other reports"), std::string::npos) << out;
}

// The cache the first start writes serves the demo assistant to the next (until the task part
// uses one of its types); --rescan loads it again and leaves the cache of its own start for the
// one after. A module that fails is tried at every start.
TEST_F(Diagnostics, RescanLoadsAgainWhatTheCacheHolds)
{
    AddPlugin("Throws.vxw");
    const std::string loaded = "loaded (its registration ran)";
    const std::string cached = "served from the plug-in cache (not loaded at the start)";
    const std::string present = "present: modules it holds and that did not change are not loaded";
    const struct {
        const char* arguments;
        std::string cache;  // what the report says of the cache
        std::string demo;   // and of the demo assistant
    } runs[] = {
        {"--verbose", "none yet: every module is loaded", loaded},
        {"--verbose", present, cached},
        {"--verbose --rescan", "moved aside for this start (--rescan): every module is loaded", loaded},
        {"--verbose", present, cached},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.arguments);
        int code = 0;
        const std::string out = Vxwinfo(run.arguments, &code);
        ASSERT_EQ(code, 0) << out;
        EXPECT_NE(out.find("\nPlug-in cache: " + Cache() + " (" + run.cache + ")\n"), std::string::npos) << out;
        EXPECT_EQ(ModuleLine(out, "DemoAssistant.vxw"), run.demo) << out;
        // Served from the cache, it is loaded when the task part first makes one of its blocks.
        EXPECT_EQ(Section(out, "Modules loaded after the start:"),
                  run.demo == cached ? "Modules loaded after the start:\n  DemoAssistant.vxw        loaded on demand "
                                       "(a type of its cache records was used)\n"
                                     : "")
            << out;
        EXPECT_EQ(ModuleLine(out, "Throws.vxw").rfind("failed: ", 0), 0u) << out;
        EXPECT_TRUE(fs::exists(Cache()));
        EXPECT_FALSE(fs::exists(Cache() + ".rescan"));
    }
    // Without --verbose a rescan prints the report a start from the cache prints.
    int code = 0;
    const std::string fromCache = Vxwinfo("", &code);
    ASSERT_EQ(code, 0) << fromCache;
    EXPECT_EQ(Vxwinfo("--rescan", &code), fromCache);
    EXPECT_EQ(code, 0);
}

TEST_F(Diagnostics, TraceLinesAreAskedForOnTheCommandLineOrInTheEnvironment)
{
    const std::string loaderLine = " - Searching for assistant plugins in: ";
    const struct {
        const char* arguments;
        const char* env;
        int code;
        bool traced;
    } cases[] = {
        {"", "", 0, false},
        {"--trace", "", 0, true},
        {"--trace=2", "", 0, true},
        {"", "VXWINFO_TRACE=1", 0, true},
        {"--trace=0", "VXWINFO_TRACE=1", 0, false},
        {"--trace=some", "", 1, false},
        {"", "VXWINFO_TRACE=on", 1, false},
        {"--tracing", "", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.env) + " vxwinfo " + c.arguments);
        int code = 0;
        const std::string out = Vxwinfo(c.arguments, &code, c.env);
        ASSERT_EQ(code, c.code) << out;
        EXPECT_EQ(out.find("trace: ") != std::string::npos && out.find(loaderLine) != std::string::npos, c.traced)
            << out;
        if (c.code != 0)
            EXPECT_NE(out.find("usage: vxwinfo"), std::string::npos) << out;
        else
            EXPECT_NE(Section(out, "Task run:").find("7 events logged"), std::string::npos) << out;
    }
}

// --run names the chain of the task run: the demo's Voltage alone logs nothing, Voltage and
// Report give what Report received of Voltage's values, a name no type has is said, and a list
// with an empty name is a usage error.
TEST_F(Diagnostics, TheRunsChainIsNamedOnTheCommandLine)
{
    const struct {
        const char* arguments;
        int code;
        const char* run;  // the start of the run section, or the message
    } cases[] = {
        {"--run=Voltage", 0, "Task run:\n  Voltage, 5 iterations: 2 events logged\n  Run: Run started\n  Run: Run stopped\n"},
        {"--run=Voltage,Report", 0,
         "Task run:\n  Voltage -> Report, 5 iterations: 7 events logged\n  Run: Run started\n  Report: iteration 1: received 0.5\n"},
        {"--run=Voltage,Sampler", 0, "Task run:\n  (not available: there is no Sampler block)\n"},
        {"--run=Voltage,,Report", 1, "a block type's name is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        int code = 0;
        const std::string out = Vxwinfo(c.arguments, &code);
        ASSERT_EQ(code, c.code) << out;
        if (c.code == 0)
            EXPECT_EQ(Section(out, "Task run:").rfind(c.run, 0), 0u) << out;
        else
            EXPECT_NE(out.find(c.run), std::string::npos) << out;
    }
}

}  // namespace
