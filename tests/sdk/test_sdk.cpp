// The plug-in author's package as the README gives it: the shell blocks of its section "Writing
// an assistant plug-in" run as they stand, with the build under test, a package prefix, a build
// folder and a copy of the stage in the test's sandbox. They install this build, build the sample
// assistant against the package alone and a one-file plug-in with the pkg-config flags, put both
// in the copy's Assistants folder and run the main job there, whose report must show them, and the
// sample's blocks inserted into a task, saved and read back.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../mainjob/run.h"

namespace {

const std::string kSource = TQ_SDK_SOURCE_DIR;
const std::string kBuild = TQ_SDK_BUILD_DIR;

std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

using mainjob::Shell;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The bodies of the ```sh blocks of a README section, in order, joined.
std::string ShellBlocks(const std::string& readme, const std::string& heading)
{
    const size_t start = readme.find("\n## " + heading + "\n");
    if (start == std::string::npos)
        return {};
    const size_t end = readme.find("\n## ", start + 1);
    const std::string section = readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string script;
    size_t at = 0;
    while ((at = section.find("```sh\n", at)) != std::string::npos) {
        at += 6;
        const size_t close = section.find("```", at);
        if (close == std::string::npos)
            break;
        script += section.substr(at, close - at);
        at = close + 3;
    }
    return script;
}

// The lines of the report from the one that starts with `first` up to the next empty line.
std::string Section(const std::string& report, const std::string& first)
{
    const size_t at = report.find("\n" + first);
    if (at == std::string::npos)
        return {};
    const size_t end = report.find("\n\n", at + 1);
    return report.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
}

class Sdk : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* sandbox = std::getenv("TQ_SANDBOX");
        ASSERT_TRUE(sandbox && *sandbox) << "runs in a sandbox (scripts/sandbox)";
        m_Work = std::string(sandbox) + "/sdk";
        ASSERT_EQ(mkdir(m_Work.c_str(), 0700), 0);
    }

    // A command line that runs `script` from the checkout with the README's variables set to the
    // build under test and to folders of the test.
    std::string InCheckout(const std::string& script) const
    {
        return "cd " + Quoted(kSource) + " && BUILD=" + Quoted(kBuild) + " SDK=" + Quoted(m_Work + "/sdk") +
               " SAMPLE=" + Quoted(m_Work + "/sample") + " STAGE=" + Quoted(m_Work + "/stage") +
               " bash -euo pipefail -c " + Quoted(script);
    }

    // Runs the README's commands from a copy of the stage (so that the build's own stays as it
    // is) and gives the main job's report.
    void RunReadme(std::string* report) const
    {
        const std::string script = ShellBlocks(ReadFile(kSource + "/README.md"), "Writing an assistant plug-in");
        ASSERT_NE(script.find("cmake --install"), std::string::npos) << script;
        ASSERT_NE(script.find("vxwinfo"), std::string::npos) << script;
        int code = 0;
        const std::string copied = Shell("cp -a " + Quoted(kBuild + "/stage") + " " + Quoted(m_Work + "/stage"), &code);
        ASSERT_EQ(code, 0) << copied;
        *report = Shell(InCheckout(script), &code);
        ASSERT_EQ(code, 0) << *report;
    }

    std::string m_Work;
};

// The round trip of the main job's report makes a block of every type, saves the task and reads
// it back: the sample's blocks are among those read back (position, the name given before saving,
// the type); the one-file plug-in's type makes no element, which is named.
void ExpectExamplesInRoundTrip(const std::string& trip)
{
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(trip, counts, std::regex(R"(: (\d+) blocks written to "[^"]+", (\d+) read back)")))
        << trip;
    EXPECT_EQ(counts[1].str(), counts[2].str()) << trip;
    const struct {
        const char* type;
        bool made;
    } blocks[] = {{"Sine Source", true}, {"Threshold", true}, {"Minimal Block", false}};
    for (const auto& b : blocks) {
        const std::regex line(std::string(R"(\n +\d+  Step \d+ +)") + b.type + "\n");
        const bool readBack = std::regex_search(trip, line);
        const std::string refusal = std::string("(no block of type ") + b.type + " could be made";
        const bool refused = trip.find(refusal) != std::string::npos;
        EXPECT_EQ(readBack, b.made) << b.type << ":\n" << trip;
        EXPECT_EQ(refused, !b.made) << b.type << ":\n" << trip;
    }
}

TEST_F(Sdk, ReadmeCommandsBuildPlugInsThatTheMainJobReports)
{
    std::string report;
    ASSERT_NO_FATAL_FAILURE(RunReadme(&report));
    EXPECT_FALSE(Exists(kBuild + "/stage/Assistants/SampleAssistant.vxw"));

    // The sample was configured with the package alone: its cache names no folder of the tree
    // other than its own.
    const std::string cache = ReadFile(m_Work + "/sample/CMakeCache.txt");
    EXPECT_NE(cache.find("Quorvane_DIR:PATH=" + m_Work + "/sdk/lib/cmake/Quorvane"), std::string::npos) << cache;

    const std::string packages = Section(report, "Packages:");
    const std::string types = Section(report, "Types:");
    const std::string menu = Section(report, "Insert-block menu:");
    struct Expected {
        const std::string* part;
        const char* where;
        const char* text;
    };
    const Expected expected[] = {
        {&packages, "packages", "Sample Assistant             1.0.0"},
        {&packages, "packages", "Minimal Assistant            1.0.0"},
        {&types, "types", "block    Sine Source"},
        {&types, "types", "block    Threshold"},
        {&types, "types", "block    Minimal Block"},
        {&types, "types", "style    Sample style"},
        {&menu, "menu", "  Sample Signals/\n"},
        {&menu, "menu", "    Sine Source  (command"},
        {&menu, "menu", "    Threshold  (command"},
        {&menu, "menu", "  Minimal Block  (command"},
    };
    for (const Expected& e : expected)
        EXPECT_NE(e.part->find(e.text), std::string::npos) << e.where << " lack \"" << e.text << "\":\n" << report;
    ExpectExamplesInRoundTrip(Section(report, "Task round trip:"));
    // Each type is named with its package.
    for (const char* line : {"Sine Source", "Threshold", "Sample style"}) {
        const size_t at = types.find(line);
        ASSERT_NE(at, std::string::npos) << types;
        const std::string typeLine = types.substr(at, types.find('\n', at) - at);
        EXPECT_NE(typeLine.find("package Sample Assistant"), std::string::npos) << typeLine;
    }
}

// The README's run of the sample's chain: the Sine Source's samples, sin(2 pi n / 8), reach the
// Threshold as its input, which logs in each of the five iterations whether the latest is above
// its level of 0.5.
TEST_F(Sdk, SampleBlocksPassTheirSignalWhenTheMainJobRunsThem)
{
    std::string report;
    ASSERT_NO_FATAL_FAILURE(RunReadme(&report));
    const size_t run = report.find("\nTask run:\n  Sine Source -> Threshold");
    ASSERT_NE(run, std::string::npos) << report;
    EXPECT_EQ(Section(report.substr(run), "Task run:"),
              "Task run:\n"
              "  Sine Source -> Threshold, 5 iterations: 7 events logged\n"
              "  Run: Run started\n"
              "  Threshold: iteration 1: 0.707 is above 0.5\n"
              "  Threshold: iteration 2: 1.000 is above 0.5\n"
              "  Threshold: iteration 3: 0.707 is above 0.5\n"
              "  Threshold: iteration 4: 0.000 is below 0.5\n"
              "  Threshold: iteration 5: -0.707 is below 0.5\n"
              "  Run: Run stopped\n")
        << report;
}

// Without the demo assistant the sample's style is the only one: the round trip makes it the
// task's active style (a style element around the sample's style object), and the task read back
// has it and the sample's blocks.
TEST_F(Sdk, SampleStyleIsTheActiveStyleOfTheRoundTripWithoutTheDemo)
{
    std::string first;
    ASSERT_NO_FATAL_FAILURE(RunReadme(&first));
    ASSERT_EQ(std::remove((m_Work + "/stage/Assistants/DemoAssistant.vxw").c_str()), 0);

    int code = 0;
    const std::string report = Shell(InCheckout("\"$STAGE/vxwinfo\""), &code);
    ASSERT_EQ(code, 0) << report;
    EXPECT_EQ(Section(report, "Types:").find("Demo style"), std::string::npos) << report;
    const std::string trip = Section(report, "Task round trip:");
    EXPECT_NE(trip.find("Demo task (Sample style): 2 blocks written"), std::string::npos) << report;
    ExpectExamplesInRoundTrip(trip);
}

// Every header of the plug-in interface compiles with the package's include folder alone.
TEST_F(Sdk, PluginInterfaceCompilesAgainstTheInstalledHeadersAlone)
{
    const std::string prefix = m_Work + "/sdk";
    int code = 0;
    const std::string installed = Shell("cmake --install " + Quoted(kBuild) + " --prefix " + Quoted(prefix), &code);
    ASSERT_EQ(code, 0) << installed;

    const std::string listed =
        Shell("cd " + Quoted(prefix + "/include") + " && ls PluginInterface/*.h", &code);
    ASSERT_EQ(code, 0) << listed;
    std::string unit;
    std::istringstream lines(listed);
    for (std::string header; std::getline(lines, header);)
        unit += "#include <" + header + ">\n";
    ASSERT_NE(unit.find("PluginInterface/vxwPlugin.h"), std::string::npos) << unit;
    ASSERT_NE(unit.find("PluginInterface/vxwRegistration.h"), std::string::npos) << unit;
    std::ofstream(m_Work + "/all.cpp") << unit;

    const std::string compiled = Shell("g++ -std=c++17 -Wall -Wextra -Werror -Wno-unused-parameter -fsyntax-only -I" +
                                         Quoted(prefix + "/include") + " " + Quoted(m_Work + "/all.cpp"),
                                     &code);
    EXPECT_EQ(code, 0) << compiled;
    // Nothing of the framework's own folders beyond the records the interface includes.
    EXPECT_FALSE(Exists(prefix + "/include/Task"));
    EXPECT_TRUE(Exists(prefix + "/include/Utility/vxwRecords.h"));
    EXPECT_FALSE(Exists(prefix + "/include/tqsim"));
}

}  // namespace
