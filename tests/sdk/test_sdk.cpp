// The plug-in author's package as the README gives it: the shell blocks of its section "Writing
// an assistant plug-in" run as they stand, with the build under test, a package prefix, a build
// folder and a copy of the stage in the test's sandbox. They install this build, build the sample
// assistant against the package alone and a one-file plug-in with the pkg-config flags, put both
// in the copy's Assistants folder and run the main job there, whose report must show them.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// Runs a shell command and returns what it printed (standard output and error); the exit status
// goes to *code.
std::string Shell(const std::string& command, int* code)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        *code = -1;
        return {};
    }
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    *code = pclose(pipe);
    return out;
}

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

    std::string m_Work;
};

TEST_F(Sdk, ReadmeCommandsBuildPlugInsThatTheMainJobReports)
{
    const std::string script = ShellBlocks(ReadFile(kSource + "/README.md"), "Writing an assistant plug-in");
    ASSERT_NE(script.find("cmake --install"), std::string::npos) << script;
    ASSERT_NE(script.find("vxwinfo"), std::string::npos) << script;

    // The main job runs from a copy of the stage, so that the build's own stays as it is.
    int code = 0;
    const std::string copied = Shell("cp -a " + Quoted(kBuild + "/stage") + " " + Quoted(m_Work + "/stage"), &code);
    ASSERT_EQ(code, 0) << copied;

    const std::string report = Shell(InCheckout(script), &code);
    ASSERT_EQ(code, 0) << report;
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
    // Each type is named with its package.
    for (const char* line : {"Sine Source", "Threshold", "Sample style"}) {
        const size_t at = types.find(line);
        ASSERT_NE(at, std::string::npos) << types;
        const std::string typeLine = types.substr(at, types.find('\n', at) - at);
        EXPECT_NE(typeLine.find("package Sample Assistant"), std::string::npos) << typeLine;
    }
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
