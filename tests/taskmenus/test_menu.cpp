// The task's menu bar as the explorer host receives it: one tree per situation (the hosting, the
// style, the busy state, the work area's data, the run in progress, the debug switch, the style's
// exclusions and texts, the site, the undo entries, the work areas), the sink without the menu
// insertion point, the keys of a rebuild, and every command item of every tree executed through
// the host's command driver, reaching the handler its GUID belongs to.
#include <map>

#include "common.h"

using namespace taskmenus;

namespace {

// A standard, idle task stored outside the standalone application's projects, on a work area of
// live data without feature 3, with the recording site.
const std::string kBase = R"(#35 place=3,0/  [key=new.0 pos=0 mask=0x1CF]
  #82 ?#84 icon=1013  [key=CommitTask.0 pos=1 mask=0xFF]
  #83 ?#85  [key=RevertTask.0 pos=2 mask=0xEF]
  -  [key=null.0 pos=3 mask=0x6C]
Tools ?Opens a tool icon=null place=0,0/  [key=new.0 pos=0 mask=0x11DF]
#4/  [key=MenuEdit.0 pos=1 mask=0xCF]
  #71/  [key=MenuInsert.0 pos=1 mask=0xEF]
  -  [key=null.0 pos=2 mask=0x6C]
  #2 ?#11 icon=4016  [key=Undo.0 pos=3 mask=0xFF]
  #3 ?#12 icon=4017  [key=Redo.0 pos=4 mask=0xFF]
#68 place=3,-200/  [key=new.0 pos=2 mask=0x1CF]
  #1184 place=3,1/  [key=new.0 pos=1 mask=0x1EF]
    #1180 ?#1181 icon=164  [key=SaveLayoutAsDefault.0 pos=0 mask=0xFF]
    #1182 ?#656 icon=164  [key=RestoreDefaultLayout.0 pos=1 mask=0xFF]
    -  [key=null.0 pos=2 mask=0x6C]
    #1185 ?#656 icon=164  [key=ResetLayout.0 pos=3 mask=0xFF]
#634 place=3,-500/  [key=new.0 pos=3 mask=0x1CF]
  #6 ?#618 icon=4010  [key=RunByConfiguration.0 pos=1 mask=0xFF]
  #619 icon=625  [key=RunSettings.0 pos=2 mask=0xFF]
  -  [key=null.0 pos=3 mask=0x6C]
  #623 ?#7 icon=4010  [key=Run.0 pos=4 mask=0xFF]
  #204 ?#205 icon=174  [key=RunOnce.0 pos=5 mask=0xFF]
  #208 ?#209 icon=178  [key=Stop.0 pos=6 mask=0xFF]
  -  [key=null.0 pos=7 mask=0x6C]
  #560/  [key=new.0 pos=8 mask=0xEF]
    #562 icon=null  [key=ViewUpdateMode1.0 pos=0 mask=0x7F]
    #561 icon=null  [key=ViewUpdateMode0.0 pos=1 mask=0x7F]
    #563 icon=null  [key=ViewUpdateMode2.0 pos=2 mask=0x7F]
    -  [key=null.0 pos=3 mask=0x6C]
    #650 icon=null  [key=ViewUpdateSettings.0 pos=4 mask=0x7F]
#41 place=3,-300/  [key=new.0 pos=4 mask=0x1CF]
  -  [key=null.0 pos=1 mask=0x6C]
  -  [key=null.0 pos=2 mask=0x6C]
)";

// The run menu on logged data, from its first line to its stop item; the rest is the base's.
const std::string kLoggedRuns = R"(#634 place=3,-500/  [key=new.0 pos=3 mask=0x1CF]
  #235/  [key=new.0 pos=1 mask=0xEF]
    #237 ?#308  [key=PlaybackRate.1 pos=0 mask=0xEF]
    #239 ?#309  [key=PlaybackRate.2 pos=1 mask=0xEF]
    #241 ?#329  [key=PlaybackRate.3 pos=2 mask=0xEF]
    #243 ?#331  [key=PlaybackRate.4 pos=3 mask=0xEF]
    #245 ?#332  [key=PlaybackRate.5 pos=4 mask=0xEF]
    #247 ?#333  [key=PlaybackRate.6 pos=5 mask=0xEF]
    #249 ?#335  [key=PlaybackRate.7 pos=6 mask=0xEF]
    #250 ?#337  [key=PlaybackRate.8 pos=7 mask=0xEF]
    #252 ?#338  [key=PlaybackRate.9 pos=8 mask=0xEF]
    #253 ?#346  [key=PlaybackRate.10 pos=9 mask=0xEF]
    -  [key=null.0 pos=10 mask=0x6C]
    #255 ?#347  [key=PlaybackRate.11 pos=11 mask=0xEF]
  -  [key=null.0 pos=2 mask=0x6C]
  #6 ?#618 icon=4010  [key=Run.0 pos=3 mask=0xFF]
  #646 icon=586  [key=PlaybackPrevious.0 pos=4 mask=0xFF]
  #648 icon=347  [key=PlaybackResume.0 pos=5 mask=0xFF]
  #647 icon=587  [key=PlaybackNext.0 pos=6 mask=0xFF]
  #208 ?#209 icon=178  [key=Stop.0 pos=7 mask=0xFF]
  -  [key=null.0 pos=8 mask=0x6C]
  #560/  [key=new.0 pos=9 mask=0xEF]
    #562 icon=null  [key=ViewUpdateMode1.0 pos=0 mask=0x7F]
    #561 icon=null  [key=ViewUpdateMode0.0 pos=1 mask=0x7F]
    #563 icon=null  [key=ViewUpdateMode2.0 pos=2 mask=0x7F]
    -  [key=null.0 pos=3 mask=0x6C]
    #650 icon=null  [key=ViewUpdateSettings.0 pos=4 mask=0x7F]
)";

// Adds the check of the handlers to the fixture's menu builds. In the expected trees each level is
// indented by two spaces, a slash ends the name of a sub-menu, a lone dash is a separator, and the
// brackets hold the key, position and field mask. An item that is left out takes no position, so a
// missing item shows twice: by its absence and by the lower positions after it.
class TaskMenuTest : public MenuTest {
protected:
    // The menu's tree, after which every command item it holds is executed as the host does.
    std::string MenuTree()
    {
        // A failed build is reported without ending the test, so the caller's comparison still
        // shows the tree that came out.
        const Build build = Menu();
        EXPECT_EQ(build.result, S_OK);
        // The tree in the build was taken before any command runs, so whatever the commands do to
        // the task cannot change the text returned below.
        ExpectHandlers(build.sink);
        return build.tree;
    }
};

// Makes no settings of its own, so it pins the fixture's starting situation. Other tests cut their
// expectations out of kBase; a change to that text therefore moves them too.
TEST_F(TaskMenuTest, AStandardIdleTaskShowsItsMenusInOrderWithTheirIdsPositionsAndPlacements)
{
    EXPECT_EQ(MenuTree(), kBase);
}

TEST_F(TaskMenuTest, AStandaloneTaskHasTheInsertMenuTheEditingSubMenusAndTheCodeGenerators)
{
    // Hosting and storage are two separate switches, and both must leave the starting situation
    // here: kBase belongs to a task stored outside the application's own projects.
    Standalone();
    ForeignStorage(false);
    const std::string tree = MenuTree();
    // TopLevel keeps the menu bar's own items without their children. The insert menu enters at
    // position 1 and pushes the later ones up by one, #4 from 1 to 2 and #41 from 4 to 5, while
    // Tools keeps its separate position 0.
    EXPECT_EQ(TopLevel(tree), R"(#35 place=3,0/  [key=new.0 pos=0 mask=0x1CF]
Tools ?Opens a tool icon=null place=0,0/  [key=new.0 pos=0 mask=0x11DF]
#71 place=3,-400/  [key=MenuInsert.0 pos=1 mask=0x1CF]
#4/  [key=MenuEdit.0 pos=2 mask=0xCF]
#68 place=3,-200/  [key=new.0 pos=3 mask=0x1CF]
#634 place=3,-500/  [key=new.0 pos=4 mask=0x1CF]
#41 place=3,-300/  [key=new.0 pos=5 mask=0x1CF]
)");
    // The editing menu: the insert sub-menu moved to the menu bar, the clipboard sub-menus and
    // the delete items took its place.
    EXPECT_EQ(Branch(tree, "#4/"), R"(#4/  [key=MenuEdit.0 pos=2 mask=0xCF]
  #56/  [key=new.0 pos=1 mask=0xEF]
    #44 ?#60  [key=CutBlock.0 pos=0 mask=0xEF]
  #57/  [key=new.0 pos=2 mask=0xEF]
    #45 ?#61  [key=CopyBlock.0 pos=0 mask=0xEF]
  #59/  [key=new.0 pos=3 mask=0xEF]
    #53 ?#66  [key=PasteBefore.0 pos=0 mask=0xEF]
    #54 ?#67  [key=PasteAfter.0 pos=1 mask=0xEF]
  #46 ?#62 icon=1011  [key=DeleteBlock.0 pos=4 mask=0xFF]
  #706 ?#707 icon=1011  [key=DeleteAllBlocks.0 pos=5 mask=0xFF]
  -  [key=null.0 pos=6 mask=0x6C]
  #2 ?#11 icon=4016  [key=Undo.0 pos=7 mask=0xFF]
  #3 ?#12 icon=4017  [key=Redo.0 pos=8 mask=0xFF]
)");
    // A task of the application's own projects has nothing to commit: menu A stays, empty.
    EXPECT_EQ(Branch(tree, "#35 "), "#35 place=3,0/  [key=new.0 pos=0 mask=0x1CF]\n");
    // The insert menu holds the palette; the code-generator sub-menu sits between the
    // separators of its menu.
    EXPECT_NE(Branch(tree, "#71 ").find("Menu Step"), std::string::npos) << tree;
    // Only the start and the end of this menu are compared. The code generators listed between
    // them are left open, so the test does not depend on which ones there are.
    const std::string tools = Branch(tree, "#41 ");
    const std::string head = "#41 place=3,-300/  [key=new.0 pos=5 mask=0x1CF]\n"
                             "  -  [key=null.0 pos=1 mask=0x6C]\n"
                             "  #36/  [key=new.0 pos=2 mask=0xEF]\n";
    // The sub-menu takes position 2, so the second separator, at 2 in kBase, is expected at 3.
    const std::string tail = "  -  [key=null.0 pos=3 mask=0x6C]\n";
    EXPECT_EQ(tools.substr(0, head.size()), head) << tools;
    // Has to stop the test: with a shorter text the subtraction below would wrap around as an
    // unsigned value and substr would throw.
    ASSERT_GE(tools.size(), tail.size());
    EXPECT_EQ(tools.substr(tools.size() - tail.size()), tail) << tools;
}

TEST_F(TaskMenuTest, AStyleThatIsNotStandardKeepsTheStructureAndTheRunMenuOfLoggedData)
{
    // Logged data is set as well because it brings the playback rate sub-menu, which shows what a
    // plain style keeps of the run menu.
    Standard(false);
    Logged(true);
    const std::string tree = MenuTree();
    // The same lines as the top level of kBase: the style's kind empties menus but removes none
    // from the bar.
    EXPECT_EQ(TopLevel(tree), R"(#35 place=3,0/  [key=new.0 pos=0 mask=0x1CF]
Tools ?Opens a tool icon=null place=0,0/  [key=new.0 pos=0 mask=0x11DF]
#4/  [key=MenuEdit.0 pos=1 mask=0xCF]
#68 place=3,-200/  [key=new.0 pos=2 mask=0x1CF]
#634 place=3,-500/  [key=new.0 pos=3 mask=0x1CF]
#41 place=3,-300/  [key=new.0 pos=4 mask=0x1CF]
)");
    // The insert sub-menu, the separator, undo and redo are all gone, and only the menu's own line
    // is left. The slash is part of the search text because "#4" also begins #41 and #44.
    EXPECT_EQ(Branch(tree, "#4/"), "#4/  [key=MenuEdit.0 pos=1 mask=0xCF]\n");
    // The commit items and the layout sub-menu ask nothing of the style's kind.
    EXPECT_EQ(Branch(tree, "#35 "), Branch(kBase, "#35 "));
    EXPECT_EQ(Branch(tree, "#68 "), Branch(kBase, "#68 "));
    // Cutting before the "  #6 " line leaves the menu, the rate sub-menu with its items and the
    // separator at position 2. The run items, the stop and the view sub-menu are not expected.
    EXPECT_EQ(Branch(tree, "#634 "), kLoggedRuns.substr(0, kLoggedRuns.find("  #6 ")));
    EXPECT_EQ(Branch(tree, "#41 "), Branch(kBase, "#41 "));
}

TEST_F(TaskMenuTest, WithoutAStyleEveryFilteredItemIsLeftOutAndTheStructureStays)
{
    // With no style there is nobody to ask about a command, and the task leaves the filtered items
    // out instead of showing them all.
    NoStyle();
    Logged(true);
    // Separators are not filtered and close up to the start of their menus: the one in #35 moves
    // from 3 to 1 and the one among the playback rates from 10 to 0. The view sub-menu is missing
    // altogether.
    EXPECT_EQ(MenuTree(), R"(#35 place=3,0/  [key=new.0 pos=0 mask=0x1CF]
  -  [key=null.0 pos=1 mask=0x6C]
Tools ?Opens a tool icon=null place=0,0/  [key=new.0 pos=0 mask=0x11DF]
#4/  [key=MenuEdit.0 pos=1 mask=0xCF]
#68 place=3,-200/  [key=new.0 pos=2 mask=0x1CF]
  #1184 place=3,1/  [key=new.0 pos=1 mask=0x1EF]
    -  [key=null.0 pos=0 mask=0x6C]
#634 place=3,-500/  [key=new.0 pos=3 mask=0x1CF]
  #235/  [key=new.0 pos=1 mask=0xEF]
    -  [key=null.0 pos=0 mask=0x6C]
  -  [key=null.0 pos=2 mask=0x6C]
#41 place=3,-300/  [key=new.0 pos=4 mask=0x1CF]
  -  [key=null.0 pos=1 mask=0x6C]
  -  [key=null.0 pos=2 mask=0x6C]
)");
}

TEST_F(TaskMenuTest, ABusyTaskLosesTheInsertAndToolsMenusTheEditingItemsAndTheRunsItCannotStart)
{
    // The task is standalone so that there is something to lose: the insert menu on the bar, the
    // clipboard sub-menus and the delete items exist only in that hosting.
    Standalone();
    ForeignStorage(false);
    Busy(true);
    const std::string tree = MenuTree();
    // Compared with the idle standalone task, #71, Tools and #41 are missing, so #68 moves from 3
    // to 2 and #634 from 4 to 3.
    EXPECT_EQ(TopLevel(tree), R"(#35 place=3,0/  [key=new.0 pos=0 mask=0x1CF]
#4/  [key=MenuEdit.0 pos=1 mask=0xCF]
#68 place=3,-200/  [key=new.0 pos=2 mask=0x1CF]
#634 place=3,-500/  [key=new.0 pos=3 mask=0x1CF]
)");
    // The three clipboard sub-menus stay as empty shells. The delete items at 4 and 5 are gone, so
    // the separator moves from 6 to 4, and undo and redo no longer follow it.
    EXPECT_EQ(Branch(tree, "#4/"), R"(#4/  [key=MenuEdit.0 pos=1 mask=0xCF]
  #56/  [key=new.0 pos=1 mask=0xEF]
  #57/  [key=new.0 pos=2 mask=0xEF]
  #59/  [key=new.0 pos=3 mask=0xEF]
  -  [key=null.0 pos=4 mask=0x6C]
)");
    // The plug-in manager's tool menu is not offered to a busy task either.
    EXPECT_EQ(Branch(tree, "#68 "), "#68 place=3,-200/  [key=new.0 pos=2 mask=0x1CF]\n");
    // Of the live run menu the configured run and the stop remain. The settings, the run, the
    // single run and the view sub-menu are left out, which brings the separator from 3 to 2 and
    // the stop from 6 to 3.
    EXPECT_EQ(Branch(tree, "#634 "), R"(#634 place=3,-500/  [key=new.0 pos=3 mask=0x1CF]
  #6 ?#618 icon=4010  [key=RunByConfiguration.0 pos=1 mask=0xFF]
  -  [key=null.0 pos=2 mask=0x6C]
  #208 ?#209 icon=178  [key=Stop.0 pos=3 mask=0xFF]
)");
}

TEST_F(TaskMenuTest, TheRunMenuFollowsTheWorkAreasDataAndFeature3)
{
    // Two rows share one expectation because feature 3 changes nothing on logged data. On live
    // data it replaces the configured run, its settings and the separator with the plain run, so
    // the stop is at 3 instead of 6. The other expectations are cut from the two constants, so
    // they stay in step with them.
    const struct {
        const char* name;
        bool logged, feature3;
        std::string runs;  // the run menu up to the separator before the view sub-menu
    } cases[] = {
        {"logged", true, false, kLoggedRuns.substr(0, kLoggedRuns.find("  -  [key=null.0 pos=8"))},
        {"logged with feature 3", true, true, kLoggedRuns.substr(0, kLoggedRuns.find("  -  [key=null.0 pos=8"))},
        {"live with feature 3", false, true, R"(#634 place=3,-500/  [key=new.0 pos=3 mask=0x1CF]
  #6 ?#618 icon=4010  [key=Run.0 pos=1 mask=0xFF]
  #204 ?#205 icon=174  [key=RunOnce.0 pos=2 mask=0xFF]
  #208 ?#209 icon=178  [key=Stop.0 pos=3 mask=0xFF]
)"},
        {"live without feature 3", false, false,
         kBase.substr(kBase.find("#634 "), kBase.find("  -  [key=null.0 pos=7") - kBase.find("#634 "))},
    };
    // Each pass sets both switches, so no case depends on the one before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Logged(c.logged);
        Feature3(c.feature3);
        const std::string runs = Branch(MenuTree(), "#634 ");
        // Compares only as many characters as the case lists. A menu that ends too early still
        // fails, because substr then gives the shorter text.
        EXPECT_EQ(runs.substr(0, c.runs.size()), c.runs);
    }
}

TEST_F(TaskMenuTest, TheRunIconFollowsTheRunConfigurationUnlessFeature3IsOn)
{
    // In mode 0 the iteration count decides: 1 gives icon 4009 and 5 gives 610. Mode 1 gives 611,
    // and mode 2 gives 4010, as does 7, which stands for a mode without an icon of its own. The
    // last row repeats the first with feature 3 on and gets 4010, so the configuration no longer
    // counts.
    const struct {
        uint32_t mode, iterations;
        bool feature3;
        const char* icon;
    } cases[] = {
        {0, 1, false, "icon=4009"}, {0, 5, false, "icon=610"},  {1, 1, false, "icon=611"},
        {2, 1, false, "icon=4010"}, {7, 1, false, "icon=4010"}, {0, 1, true, "icon=4010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.iterations) + (c.feature3 ? " f3" : ""));
        SetRunConfiguration(c.mode, c.iterations);
        Feature3(c.feature3);
        // The live work area's first run item: the configured run without feature 3, the run
        // with it.
        const std::string runs = Branch(Menu().tree, "#634 ");
        // Skips the menu's own line, so that the text starts at its first item.
        const std::string first = runs.substr(runs.find('\n') + 1);
        // Cut before the bracket because the key differs between the cases, RunByConfiguration
        // without feature 3 and Run with it, while the text and the help text are the same.
        EXPECT_EQ(first.substr(0, first.find("  [")), std::string("  #6 ?#618 ") + c.icon);
    }
}

TEST_F(TaskMenuTest, ARunOfReason2ShowsTheRunningTexts)
{
    // With feature 3 the plain run is the first item on live data, and this is the item whose
    // texts are compared below.
    Feature3(true);
    // The run has to be in progress before the menu is built, since the texts are chosen during
    // the build.
    RunningByReason2();
    const Build build = Menu();
    const std::string runs = Branch(build.tree, "#634 ");
    // Takes exactly what lies between the menu's own line and the single run, so an extra item
    // beside the run would fail as well.
    EXPECT_EQ(runs.substr(runs.find('\n') + 1, runs.find("  #204") - runs.find('\n') - 1),
              "  #206 ?#207 icon=177  [key=Run.0 pos=1 mask=0xFF]\n");
    // The held run is ended before the commands are executed, so that they meet an idle task. This
    // is why the test uses Menu and calls ExpectHandlers itself instead of taking MenuTree.
    EndHeldRun();
    ExpectHandlers(build.sink);
}

TEST_F(TaskMenuTest, TheDebugMenuShowsOnlyWithDebugCommandsOn)
{
    // Branch gives an empty text for a menu that is not in the tree, which is how its absence is
    // checked.
    EXPECT_EQ(Branch(Menu().tree, "#97 "), "");
    Debug(true);
    const std::string tree = MenuTree();
    // The debug menu is added after the last menu, at position 5, and moves none of the others.
    EXPECT_EQ(TopLevel(tree), TopLevel(kBase) + "#97 place=3,-999/  [key=new.0 pos=5 mask=0x1CF]\n");
    // The item for runnable blocks carries TraceRunnableBlocks, while the key chord Ctrl+Shift+F9
    // in test_keys.cpp answers TraceRunnableBlocksAlt: the two are different commands and must not
    // be merged here.
    EXPECT_EQ(Branch(tree, "#97 "), R"(#97 place=3,-999/  [key=new.0 pos=5 mask=0x1CF]
  #157/  [key=new.0 pos=1 mask=0xEF]
    #149  [key=RunEventTracer.0 pos=0 mask=0x6F]
    -  [key=null.0 pos=1 mask=0x6C]
    #151  [key=DebugPlaceholder.0 pos=2 mask=0x6F]
    #233  [key=ResetClusterIterations.0 pos=3 mask=0x6F]
    #153  [key=TraceBlockStages.0 pos=4 mask=0x6F]
    #155  [key=TraceBlockDependencies.0 pos=5 mask=0x6F]
    #69  [key=AnimateExecution.0 pos=6 mask=0x6F]
    -  [key=null.0 pos=7 mask=0x6C]
    #156  [key=TraceRunnableBlocks.0 pos=8 mask=0x6F]
    #653  [key=DumpUILayout.0 pos=9 mask=0x6F]
    #740  [key=ClearUndoHistory.0 pos=10 mask=0x6F]
)");
}

TEST_F(TaskMenuTest, AStyleThatTakesTheRunAwayLeavesTheSingleRunAndTheStop)
{
    // Excluding this one command takes more than its own item: the configured run, the settings,
    // both separators and the view sub-menu go with it. The single run changes its look as well,
    // from #204 with icon 174 to #1 with icon 4009.
    Exclude(CMDID_Run);
    const std::string tree = MenuTree();
    EXPECT_EQ(Branch(tree, "#634 "), R"(#634 place=3,-500/  [key=new.0 pos=3 mask=0x1CF]
  #1 ?#5 icon=4009  [key=RunOnce.0 pos=1 mask=0xFF]
  #208 ?#209 icon=178  [key=Stop.0 pos=2 mask=0xFF]
)");
    // Without the single run as well, the run menu is empty.
    Exclude(CMDID_RunOnce);
    // The exclusions add up, so Run is still taken away here. The stop disappears too, although
    // the style never excluded it.
    EXPECT_EQ(Branch(Menu().tree, "#634 "), "#634 place=3,-500/  [key=new.0 pos=3 mask=0x1CF]\n");
}

TEST_F(TaskMenuTest, AStyleThatTakesThePlaybackRateAwayLeavesItsSubMenuWithItsSeparatorsOnly)
{
    // The rate sub-menu is built only for logged data; on live data there would be nothing to
    // exclude.
    Logged(true);
    // The style is asked about a GUID without an id, so this single exclusion removes all eleven
    // rates.
    Exclude(CMDID_PlaybackRate);
    const std::string runs = Branch(MenuTree(), "#634 ");
    // Its separator is no item of the style's: it stays, alone.
    EXPECT_EQ(runs.substr(0, runs.find("  #6 ")), R"(#634 place=3,-500/  [key=new.0 pos=3 mask=0x1CF]
  #235/  [key=new.0 pos=1 mask=0xEF]
    -  [key=null.0 pos=0 mask=0x6C]
  -  [key=null.0 pos=2 mask=0x6C]
)");
}

TEST_F(TaskMenuTest, AStyleThatTakesDeleteAwayLeavesDeleteAll)
{
    // The delete items belong to the standalone task's editing menu; kBase has none.
    Standalone();
    Exclude(CMDID_DeleteBlock);
    const std::string edit = Branch(MenuTree(), "#4/");
    // Looks for the key's name, which does not occur inside "DeleteAllBlocks.0", so the item that
    // remains cannot cause a false hit.
    EXPECT_EQ(edit.find("DeleteBlock.0"), std::string::npos) << edit;
    // Delete all takes the position of the missing item, 4 instead of 5.
    EXPECT_NE(edit.find("  #706 ?#707 icon=1011  [key=DeleteAllBlocks.0 pos=4 mask=0xFF]\n"), std::string::npos)
        << edit;
}

TEST_F(TaskMenuTest, TheStylesTextsAndIconReplaceTheTablesUnlessItFails)
{
    // Needed for the playback rates, which one of the overrides below applies to.
    Logged(true);
    taskmenukit::CommandUI commit;
    commit.command = CMDID_CommitTask;
    // Copies the five letters without a closing zero; the rest of the array is already zero from
    // CommandUI's initialiser. A text may therefore have at most 47 characters.
    std::copy_n(u"Store", 5, commit.text);
    std::copy_n(u"Stores it", 9, commit.help);
    commit.icon = true;
    // The empty text makes the plug-in give a null string for it, and the task must then keep its
    // own text, #83, beside the new help text.
    taskmenukit::CommandUI revert;  // help text alone
    revert.command = CMDID_RevertTask;
    std::copy_n(u"Back", 4, revert.help);
    // GetCommandUI gets no id, so the style cannot tell the rates apart and one entry answers for
    // all of them.
    taskmenukit::CommandUI rate;  // one override for every rate
    rate.command = CMDID_PlaybackRate;
    std::copy_n(u"Rate", 4, rate.text);
    // The plug-in fills in the texts and the icon even though it returns the failure, so the task
    // has to judge by the result and not by whether the outputs are set.
    taskmenukit::CommandUI stop;  // handed out with a failure: not used
    stop.command = CMDID_Stop;
    std::copy_n(u"Halt", 4, stop.text);
    std::copy_n(u"Halts", 5, stop.help);
    stop.icon = true;
    stop.result = E_FAIL;
    for (const auto& ui : {commit, revert, rate, stop})
        CommandUI(ui);
    const std::string tree = MenuTree();
    // The first item takes the text, help text and icon from the style, the second only the help
    // text. Keys and positions stay as in kBase: an override changes the look of an item, not its
    // command.
    EXPECT_EQ(Branch(tree, "#35 "), R"(#35 place=3,0/  [key=new.0 pos=0 mask=0x1CF]
  Store ?Stores it icon=style  [key=CommitTask.0 pos=1 mask=0xFF]
  #83 ?Back  [key=RevertTask.0 pos=2 mask=0xEF]
  -  [key=null.0 pos=3 mask=0x6C]
)");
    const std::string runs = Branch(tree, "#634 ");
    size_t rates = 0;
    // The four spaces match items inside the sub-menu, and "?#" shows that each help text still
    // comes from the task's table, as the override gives none.
    for (size_t at = runs.find("    Rate ?#"); at != std::string::npos; at = runs.find("    Rate ?#", at + 1))
        ++rates;
    // One for each of the ids 1 to 11.
    EXPECT_EQ(rates, 11u) << runs;
    // The first rate's own text must be gone, not merely joined by the new one.
    EXPECT_EQ(runs.find("#237"), std::string::npos) << runs;
    // The stop keeps its text, help text and icon from the table, so nothing of the failed
    // override was used.
    EXPECT_NE(runs.find("  #208 ?#209 icon=178  [key=Stop.0"), std::string::npos) << runs;
}

TEST_F(TaskMenuTest, TheLayoutSubMenuNeedsASiteWithTheLayoutInterface)
{
    // Two ways to lack the layout interface are tried in turn: a site that does not offer it, and
    // no site at all. In both the menu #68 stays on the bar, empty.
    tqhost::HostOptions options;
    options.hasFrameSite = false;
    UseSite(options);
    EXPECT_EQ(Branch(MenuTree(), "#68 "), "#68 place=3,-200/  [key=new.0 pos=2 mask=0x1CF]\n");
    task->SetServerSite(nullptr);
    EXPECT_EQ(Branch(Menu().tree, "#68 "), "#68 place=3,-200/  [key=new.0 pos=2 mask=0x1CF]\n");
}

TEST_F(TaskMenuTest, TheUndoAndRedoItemsNameTheEntriesAndOverrideTheStylesText)
{
    // Only undo gets a text from the style, so redo serves as the comparison that keeps the
    // table's text.
    taskmenukit::CommandUI undo;
    undo.command = CMDID_Undo;
    std::copy_n(u"Back", 4, undo.text);
    CommandUI(undo);
    // With no entry to undo, the style's text stands. Help text and icon come from the table.
    const std::string kEmpty = "  Back ?#11 icon=4016  [key=Undo.0 pos=3 mask=0xFF]\n"
                               "  #3 ?#12 icon=4017  [key=Redo.0 pos=4 mask=0xFF]\n";
    // Once there is an entry, the text that names it wins over the style's "Back". Only the text
    // changes; help text, icon, key and position are the same as before.
    const std::string kNamed = "  #557(Move) ?#11 icon=4016  [key=Undo.0 pos=3 mask=0xFF]\n"
                               "  #558(Rename) ?#12 icon=4017  [key=Redo.0 pos=4 mask=0xFF]\n";
    std::string edit = Branch(Menu().tree, "#4/");
    // Takes the rest of the menu from the undo item on, which also checks that undo and redo are
    // its last two items.
    EXPECT_EQ(edit.substr(edit.find("  Back")), kEmpty);
    UndoEntries(u"Move", u"Rename");
    edit = Branch(MenuTree(), "#4/");
    EXPECT_EQ(edit.substr(edit.find("  #557")), kNamed);
}

TEST_F(TaskMenuTest, ASinkWithoutTheMenuInsertionPointGetsTheFailureAndNothingOfTheTasksOrTheWorkAreas)
{
    // With a second work area there is a work-area menu that could be added by mistake. With one
    // area, as in kBase, its absence would prove nothing.
    SecondWorkArea();
    // The sink offers the insertion points for toolbars and block menus but not the one for the
    // menu bar.
    tqexplorer::RecordingSink sink(tqexplorer::kToolbarScope | tqexplorer::kBlockMenuScope);
    uint32_t counter = 0;
    // Called on the task directly, so that its own failure is seen; through the host's call the
    // session items' answer comes back instead.
    EXPECT_EQ(task->BuildMenu(0, sink.Unknown(), &counter), E_NOINTERFACE);
    EXPECT_EQ(sink->Count(), 0u) << sink->Tree();
    // The position counter must not have moved either, or whatever is built next would start with
    // a gap.
    EXPECT_EQ(counter, 0u);
    // Through the host's call the task answers the session items' answer.
    EXPECT_EQ(Menu(tqexplorer::kToolbarScope).tree, "");
}

TEST_F(TaskMenuTest, TwoWorkAreasOfAStyleThatKeepsSeveralGetTheWorkAreaMenuBeforeTheTasks)
{
    // This needs a style that keeps several work areas at once, and it is what makes the list of
    // areas appear.
    SecondWorkArea();
    const Build build = Menu();
    // The work-area manager's menu is the first top-level item, its sub-menu holds one item per
    // work area with the area's name and index, and a separator after the list and after the sub-menu;
    // the task's menus follow.
    EXPECT_EQ(build.tree.substr(0, build.tree.find("#35 ")), R"(#68 place=3,-200/  [key=new.0 pos=0 mask=0x1CF]
  #326/  [key=new.0 pos=1 mask=0xEF]
    Page icon=null  [key=ActivateWorkArea.0 pos=0 mask=0xFF]
    Second icon=null  [key=ActivateWorkArea.1 pos=1 mask=0xFF]
    -  [key=null.0 pos=2 mask=0x6C]
  -  [key=null.0 pos=2 mask=0x6C]
)");
    // The task's part equals kBase to the last character, positions included: its menus start
    // again at 0 and do not count on from the work-area menu.
    EXPECT_EQ(build.tree.substr(build.tree.find("#35 ")), kBase) << build.tree;
    // Called here because the test needs the whole build. The commands it runs now include the two
    // that activate a work area.
    ExpectHandlers(build.sink);
}

TEST_F(TaskMenuTest, SubMenuKeysAreNewOnEachBuildAndTheInsertAndEditKeysStay)
{
    // Together the three switches put every sub-menu named below into one build: standalone
    // hosting brings the insert menu, the clipboard sub-menus and the code generators, debugging
    // brings #97 and #157, and logged data brings #235.
    Standalone();
    Debug(true);
    Logged(true);
    // Every sub-menu by its text, with its key.
    const auto keys = [](const Build& build) {
        // Maps the plain text of each sub-menu to its real key. The texts have no slash here,
        // since that belongs to the printed tree, and emplace keeps the first of two equal texts.
        std::map<std::string, std::string> out;
        for (const auto& item : build.sink->Items())
            if (item.record.Kind == VXW_MENU_KIND_SUBMENU)
                out.emplace(item.text, tqexplorer::KeyText(item.record.Key));
        return out;
    };
    // Both builds come from the same task in the same state, so a difference between their keys
    // can only come from building again.
    const Build one = Menu(), two = Menu();
    std::map<std::string, std::string> first = keys(one), second = keys(two);
    for (const char* fresh : {"#35", "#56", "#57", "#59", "#68", "#1184", "#634", "#235", "#560", "#41", "#36",
                              "#97", "#157"}) {
        SCOPED_TRACE(fresh);
        // Checked first because operator[] adds an empty key for a missing text, which would hide
        // that the sub-menu itself was absent.
        ASSERT_TRUE(first.count(fresh) && second.count(fresh)) << one.tree;
        // Compares the real keys. The printed trees could not show a difference, because a GUID
        // that is not a known command is always printed as "new".
        EXPECT_NE(first[fresh], second[fresh]);
        EXPECT_EQ(Names(first[fresh]), "new.0");
    }
    // These two menus keep a fixed GUID in both builds, so they can be found again by key after a
    // rebuild.
    EXPECT_EQ(Names(first["#71"]), "MenuInsert.0");
    EXPECT_EQ(Names(second["#71"]), "MenuInsert.0");
    EXPECT_EQ(Names(first["#4"]), "MenuEdit.0");
    EXPECT_EQ(Names(second["#4"]), "MenuEdit.0");
}

}  // namespace
