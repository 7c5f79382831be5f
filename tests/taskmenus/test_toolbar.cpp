// The task's toolbar: the commit button outside the standalone application, the undo and redo
// buttons of its dialog frames, the run drop-down by the work area's data, feature 3, the busy
// state and a run of reason 2 with and without a stop asked for, the closing separator of a
// standard style, the style's own buttons through the toolbar insertion point, and sinks without
// one insertion point or the other.
#include "common.h"

using namespace taskmenus;

namespace {

constexpr vxwCommandKey kElsewhere{{0x7A5C3E05, 0x0002, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x02}}, 5};

// A standard, idle task stored outside the application's projects, without an application, on
// a work area of live data without feature 3.
const std::string kBase = R"(Menu toolbar  [key=StyleItem.0 pos=0 mask=0x3 toolbar]
#82 ?#84 icon=1013  [key=CommitTask.0 pos=1 mask=0xDF]
-  [key=null.0 pos=5 mask=0x4C]
#358 ?#618 icon=4010 kind=3  [key=RunByConfiguration.0 pos=9 mask=0xDF]
  #619 icon=625  [key=RunSettings.0 pos=0 mask=0xFF]
  -  [key=null.0 pos=1 mask=0x6C]
  #620 ?#7 icon=4010  [key=Run.0 pos=2 mask=0xFF]
  #633 ?#205 icon=174  [key=RunOnce.0 pos=3 mask=0xFF]
  -  [key=null.0 pos=4 mask=0x6C]
  #360 ?#209 icon=178  [key=Stop.0 pos=5 mask=0xFF]
-  [key=null.0 pos=13 mask=0x4C]
)";

class TaskToolbarTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        if (HasFatalFailure())
            return;
        StyleItems(false, true);
    }
    // The toolbar from its run button on (the commit button and its separator left out).
    std::string Runs(const std::string& tree) { return tree.substr(tree.find("\n-  [key=null.0 pos=5") + 33); }
    static size_t StyleAsked(const std::string& what)
    {
        size_t n = 0;
        for (const tqkit::Call& call : tqkit::Calls())
            n += call.module == taskmenukit::kModule && call.what == what;
        return n;
    }
};

TEST_F(TaskToolbarTest, AStandardIdleTaskGetsTheCommitButtonTheConfiguredRunDropDownAndAClosingSeparator)
{
    const Build build = Toolbar();
    EXPECT_EQ(build.result, S_OK);
    EXPECT_EQ(build.tree, kBase);
    ExpectHandlers(build.sink);
}

TEST_F(TaskToolbarTest, TheRunButtonsFollowTheWorkAreasDataFeature3AndTheBusyState)
{
    const struct {
        const char* name;
        bool logged, feature3, busy;
        std::string runs;
    } cases[] = {
        {"logged", true, false, false, R"(#358 ?#618 icon=4010 kind=3  [key=Run.0 pos=9 mask=0xDF]
  #360 ?#209 icon=178  [key=Stop.0 pos=0 mask=0xFF]
-  [key=null.0 pos=13 mask=0x4C]
)"},
        {"live with feature 3", false, true, false, R"(#358 ?#618 icon=4010 kind=3  [key=Run.0 pos=9 mask=0xDF]
  #360 ?#209 icon=178  [key=Stop.0 pos=0 mask=0xFF]
#357 ?#205 icon=174  [key=RunOnce.0 pos=13 mask=0xDF]
-  [key=null.0 pos=17 mask=0x4C]
)"},
        {"live without feature 3", false, false, false, kBase.substr(kBase.find("#358 "))},
        {"live without feature 3, busy", false, false, true,
         R"(#358 ?#618 icon=4010 kind=3  [key=RunByConfiguration.0 pos=9 mask=0xDF]
  #360 ?#209 icon=178  [key=Stop.0 pos=0 mask=0xFF]
-  [key=null.0 pos=13 mask=0x4C]
)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Logged(c.logged);
        Feature3(c.feature3);
        Busy(c.busy);
        const Build build = Toolbar();
        EXPECT_EQ(Runs(build.tree), c.runs);
        Busy(false);
        ExpectHandlers(build.sink);
    }
}

TEST_F(TaskToolbarTest, ARunOfReason2ShowsTheStopTextOnceAStopIsAsked)
{
    Feature3(true);
    RunningByReason2();
    const std::string running = "#359 ?#207 icon=177 kind=3  [key=Run.0 pos=9 mask=0xDF]\n";
    EXPECT_EQ(Runs(Toolbar().tree).substr(0, running.size()), running);
    engine->RequestStop();
    ASSERT_TRUE(engine->IsStopRequested());
    const std::string stopping = "#360 ?#209 icon=178 kind=3  [key=Run.0 pos=9 mask=0xDF]\n";
    EXPECT_EQ(Runs(Toolbar().tree).substr(0, stopping.size()), stopping);
    EndHeldRun();
}

TEST_F(TaskToolbarTest, AStyleThatIsNotStandardGetsOnlyItsOwnButtons)
{
    Standard(false);
    EXPECT_EQ(Toolbar().tree, "Menu toolbar  [key=StyleItem.0 pos=0 mask=0x3 toolbar]\n");
}

TEST_F(TaskToolbarTest, TheApplicationsDialogFrameGetsUndoAndRedoAndItsFramesNoCommitButton)
{
    const struct {
        const char* name;
        bool dialog;
        std::string head;  // the buttons before the run drop-down
    } cases[] = {
        {"dialog", true, R"(#355 ?#11 icon=4016  [key=Undo.0 pos=1 mask=0xDF]
#356 ?#12 icon=4017  [key=Redo.0 pos=5 mask=0xDF]
-  [key=null.0 pos=9 mask=0x4C]
)"},
        {"plain window", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Standalone(c.dialog);
        const Build build = Toolbar();
        const std::string tree = build.tree.substr(build.tree.find('\n') + 1);
        EXPECT_EQ(tree.substr(0, tree.find("#358 ")), c.head);
        ExpectHandlers(build.sink);
    }
}

TEST_F(TaskToolbarTest, TheStylesButtonsComeThroughTheToolbarInsertionPointWithTheParentPutBack)
{
    tqexplorer::RecordingSink sink(tqexplorer::kToolbarScope);
    sink->SetDefaultParent(kElsewhere);
    tqkit::ClearCalls();
    ASSERT_EQ(task->ToolbarAddItems(0x1, sink.Unknown()), S_OK);
    EXPECT_EQ(StyleAsked("ToolbarAddItems(0x9)"), 1u);
    const std::optional<tqexplorer::RecordedItem> item = sink->Find("Menu toolbar");
    ASSERT_TRUE(item);
    EXPECT_EQ(Name(item->current), "null.0");
    EXPECT_EQ(Name(sink->Current()), Name(kElsewhere));
    // The task's buttons came through the same insertion point.
    EXPECT_EQ(sink->Count(), 11u);
}

TEST_F(TaskToolbarTest, WithoutTheToolbarInsertionPointTheButtonsStillComeAndTheStyleIsNotAsked)
{
    tqkit::ClearCalls();
    const Build build = Toolbar(tqexplorer::kMenuScope);
    EXPECT_EQ(StyleAsked("ToolbarAddItems(0x8)"), 0u);
    EXPECT_EQ(build.tree, kBase.substr(kBase.find('\n') + 1));
}

}  // namespace
