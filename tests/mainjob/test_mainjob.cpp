// The main job end to end: vxwinstall records the staged folder, vxwinfo loads the framework,
// which finds the demo assistant in its Assistants folder, round-trips a task of its style
// through a file, runs a task of three of its blocks on the engine, and shows a task's menus and
// drives it by their commands; run twice, the second start is served from the plug-in cache the
// first one wrote. Both runs must print the same report.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"

using mainjob::RunStaged;
using mainjob::Section;

namespace {

TEST(MainJob, ReportsTheDemoAssistantsPackagesTypesAndInsertBlockMenu)
{
    int code = 0;
    RunStaged("vxwinstall", &code);
    ASSERT_EQ(code, 0);

    const std::string first = RunStaged("vxwinfo", &code);
    ASSERT_EQ(code, 0) << first;
    EXPECT_NE(first.find("Language: ENG"), std::string::npos) << first;
    EXPECT_NE(Section(first, "Packages:").find("Demo Measurements            1.2.0"), std::string::npos) << first;

    const std::string types = Section(first, "Types:");
    for (const char* line : {"block    Voltage", "block    Current", "block    Mean", "block    Filter",
                             "block    Report", "tool     Signal Monitor", "style    Demo style"})
        EXPECT_NE(types.find(line), std::string::npos) << line << "\n" << first;

    // Folders by weight (Acquire 10, Analysis 0, Output -400), the separator the Filter path asks
    // for, and the My Steps sub-menu after the plug-ins' entries.
    EXPECT_EQ(Section(first, "Insert-block menu:"),
              "Insert-block menu:\n"
              "  Insert/\n"
              "    Acquire/\n"
              "      Voltage  (command 1)\n"
              "      Current  (command 2)\n"
              "    Analysis/\n"
              "      Mean  (command 3)\n"
              "      ----\n"
              "      Filter  (command 4)\n"
              "    Output/\n"
              "      Report  (command 5)\n"
              "    My Steps/\n"
              "      Manage My Steps...  (command 0)\n"
              "      ----\n")
        << first;

    // The task made through the task interface, written to the data folder and read into a
    // second task: its name, style and blocks (renamed, in insertion order) come back from the file.
    EXPECT_EQ(Section(first, "Task round trip:"),
              "Task round trip:\n"
              "  Demo task (Demo style): 5 blocks written to \"Demo task.tsk\", 5 read back\n"
              "   1  Step 1               Voltage\n"
              "   2  Step 2               Current\n"
              "   3  Step 3               Mean\n"
              "   4  Step 4               Filter\n"
              "   5  Step 5               Report\n")
        << first;
    // Voltage makes 0.5 per iteration, Filter twice that plus 0.5, and Report logs what it gets:
    // five iterations by the run configuration, each block once in each, in the order of the
    // signal's flow; the user's run logs its start and its stop around them.
    EXPECT_EQ(Section(first, "Task run:"),
              "Task run:\n"
              "  Voltage -> Filter -> Report, 5 iterations: 7 events logged\n"
              "  Run: Run started\n"
              "  Report: iteration 1: received 1.5\n"
              "  Report: iteration 2: received 2.5\n"
              "  Report: iteration 3: received 3.5\n"
              "  Report: iteration 4: received 4.5\n"
              "  Report: iteration 5: received 5.5\n"
              "  Run: Run stopped\n")
        << first;
    struct stat file {};
    const std::string saved = std::string(std::getenv("TQ_SANDBOX")) + "/ProgramData/Quorvane/Assistants/Demo task.tsk";
    ASSERT_EQ(stat(saved.c_str(), &file), 0) << saved;
    EXPECT_GT(file.st_size, 0);

    const std::string second = RunStaged("vxwinfo", &code);
    ASSERT_EQ(code, 0) << second;
    EXPECT_EQ(second, first);
}

// The task's menus through the explorer host's sinks, in the framework's texts: the menu bar (the
// edit menu's palette filled with the insert-block items, as the host does for a task of no
// standalone application), the pop-up menu and the toolbar with the run drop-down; then the task
// driven by the commands a user gives.
TEST(MainJob, ShowsATasksMenusAndDrivesItByTheirCommands)
{
    int code = 0;
    RunStaged("vxwinstall", &code);
    ASSERT_EQ(code, 0);
    const std::string out = RunStaged("vxwinfo", &code);
    ASSERT_EQ(code, 0) << out;

    const std::string menus = Section(out, "Task menus:");
    const struct {
        const char* part;
        const char* next;                // the heading that ends it
        std::vector<const char*> lines;  // in this order, each a whole line
    } parts[] = {
        {"  Menu bar:\n", "  Pop-up menu:\n",
         {"    Task/", "    Edit/", "      Insert/", "        Acquire/", "          Voltage  (command 1)",
          "          Current  (command 2)", "        Output/", "          Report  (command 5)", "      ----",
          "      Undo  (command 0)", "      Redo  (command 0)", "    Run/", "      Run  (command 0)",
          "      Run Once  (command 0)", "      Stop  (command 0)"}},
        {"  Pop-up menu:\n", "  Toolbar:\n",
         {"    ----", "    Run Once  (command 0)", "    Run  (command 0)", "    ----", "    Undo  (command 0)",
          "    Redo  (command 0)"}},
        {"  Toolbar:\n", "  Commands:\n",
         {"    Run", "      Run Once  (command 0)", "      Stop  (command 0)", "    ----"}},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.part);
        const size_t begin = menus.find(p.part);
        ASSERT_NE(begin, std::string::npos) << out;
        const size_t end = menus.find(p.next, begin);
        const std::string tree = "\n" + menus.substr(begin, end == std::string::npos ? end : end - begin);
        size_t at = 0;
        for (const char* line : p.lines) {
            const size_t found = tree.find("\n" + std::string(line) + "\n", at);
            EXPECT_NE(found, std::string::npos) << "missing or out of order: \"" << line << "\"\n" << tree;
            if (found != std::string::npos)
                at = found + 1;
        }
    }
    // The task of the demo style driven by the commands a user gives: the menu bar's first
    // insert-block item adds a Voltage block, run once leaves it, undo takes it away, redo brings it
    // back.
    EXPECT_EQ(Section(out, "  Commands:"),
              "  Commands:\n"
              "    Insert: Voltage (command {59167DDD-EF8C-4F14-BE66-2AFEFD25FE19}.1): S_OK, 1 block\n"
              "     1  Voltage              Voltage\n"
              "    Run once (command {B5437A1C-84BA-4D00-B966-72C5E83219B7}.0): S_OK, 1 block\n"
              "     1  Voltage              Voltage\n"
              "    Undo (command {564AD5B3-3566-49CC-81F4-B0C0655BBD13}.0): S_OK, 0 blocks\n"
              "    Redo (command {9D8A11AA-B328-4EA0-B2D2-AB5CDBBD8778}.0): S_OK, 1 block\n"
              "     1  Voltage              Voltage\n")
        << out;
}

// Without the installation record (never installed, or a registry that cannot be read) the job
// stops before it loads the framework, says how to install and exits with 2; vxwinstall then
// mends it.
TEST(MainJob, WithoutTheInstallationRecordSaysHowToInstall)
{
    const struct {
        const char* what;
        const char* registry;  // the bytes of registry.sqlite, or null for none
        const char* message;
        const char* arguments;  // the options change nothing of it
    } cases[] = {
        {"never installed", nullptr, "not installed", ""},
        {"damaged registry", "this is not a database, only some bytes in its place ........", "cannot be read", ""},
        {"damaged registry, diagnostics asked for", "this is not a database either ..........................",
         "cannot be read", " --verbose --rescan --trace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string sandbox = std::string(std::getenv("TQ_SANDBOX")) + "/jobXXXXXX";
        ASSERT_NE(mkdtemp(sandbox.data()), nullptr);
        if (c.registry) {
            const int fd = open((sandbox + "/registry.sqlite").c_str(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(fd, 0);
            const std::string bytes = std::string(c.registry) + std::string(4096, 'x');
            ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            close(fd);
        }
        int code = 0;
        const std::string out = RunStaged(std::string("vxwinfo") + c.arguments, &code, sandbox);
        EXPECT_EQ(code, 2) << out;
        EXPECT_EQ(out.find("Framework library:"), std::string::npos) << out;  // stopped before loading it
        for (const std::string& part : {std::string(c.message), sandbox + "/registry.sqlite",
                                        std::string("Software\\Quorvane\\Assistants value \"Path\""),
                                        std::string("./scripts/run"), std::string(TQ_MAINJOB_STAGE_DIR) + "/vxwinstall"})
            EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
        if (c.registry)
            continue;
        RunStaged("vxwinstall", &code, sandbox);
        ASSERT_EQ(code, 0);
        const std::string installed = RunStaged("vxwinfo", &code, sandbox);
        EXPECT_EQ(code, 0) << installed;
        EXPECT_NE(installed.find("Demo Measurements"), std::string::npos) << installed;
    }
}

}  // namespace
