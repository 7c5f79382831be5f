// The task's pop-up menu: the leading separator, the task's commands of a standard style by the
// task's storage and busy state, the style's own items added at the top level with the sink's
// default parent put back, and a sink without the menu insertion point.
#include "common.h"

using namespace taskmenus;

namespace {

constexpr vxwCommandKey kElsewhere{{0x7A5C3E05, 0x0001, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x01}}, 4};

class TaskPopupTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        if (HasFatalFailure())
            return;
        StyleItems(true, false);
    }
    // The labels in the order the sink received them.
    static std::vector<std::string> Arrived(const Build& build) { return build.sink->Texts(); }
    static size_t StyleAsked(const std::string& what)
    {
        size_t n = 0;
        for (const tqkit::Call& call : tqkit::Calls())
            n += call.module == taskmenukit::kModule && call.what == what;
        return n;
    }
};

TEST_F(TaskPopupTest, AStandardStyleGivesTheTasksCommandsAfterTheLeadingSeparatorAndThenItsOwn)
{
    const Build build = Popup();
    EXPECT_EQ(build.result, S_OK);
    // The host orders by position: the style's item, which gives none, comes first.
    EXPECT_EQ(build.tree, R"(Menu popup  [key=StyleItem.0 pos=0 mask=0x3]
-  [key=null.0 pos=1 mask=0x4C]
#82 ?#84 icon=1013  [key=CommitTask.0 pos=5 mask=0xDF]
#83 ?#85 icon=null  [key=RevertTask.0 pos=9 mask=0xDF]
-  [key=null.0 pos=13 mask=0x4C]
#1 ?#5 icon=4009  [key=RunOnce.0 pos=17 mask=0xDF]
#6 ?#7 icon=4010  [key=Run.0 pos=21 mask=0xDF]
-  [key=null.0 pos=25 mask=0x4C]
#2 ?#11 icon=4016  [key=Undo.0 pos=29 mask=0xDF]
#3 ?#12 icon=4017  [key=Redo.0 pos=33 mask=0xDF]
)");
    ExpectHandlers(build.sink);
}

TEST_F(TaskPopupTest, TheItemsFollowTheStorageTheBusyStateAndTheStyle)
{
    using Labels = std::vector<std::string>;
    const struct {
        const char* name;
        bool standaloneStorage, busy, standard, style;
        Labels labels;  // in the order of arrival
    } cases[] = {
        {"a project of the standalone application", true, false, true, true,
         {"-", "#1", "#6", "-", "#2", "#3", "Menu popup"}},
        {"busy", false, true, true, true, {"-", "#82", "#83", "-", "#1", "#6", "-", "Menu popup"}},
        {"not standard", false, false, false, true, {"-", "Menu popup"}},
        {"no style", false, false, true, false, {"-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForeignStorage(!c.standaloneStorage);
        Busy(c.busy);
        Standard(c.standard);
        if (!c.style)
            NoStyle();
        const Build build = Popup();
        EXPECT_EQ(Arrived(build), c.labels) << build.tree;
        Busy(false);
        ExpectHandlers(build.sink);
    }
}

TEST_F(TaskPopupTest, TheStylesItemsComeAtTheTopLevelWithTheContributedBitAndTheParentPutBack)
{
    tqexplorer::RecordingSink sink;
    sink->SetDefaultParent(kElsewhere);
    tqkit::ClearCalls();
    ASSERT_EQ(task->PopupMenuAddItems(0x1, sink.Unknown()), S_OK);
    EXPECT_EQ(StyleAsked("PopupMenuAddItems(0x9)"), 1u);
    const std::optional<tqexplorer::RecordedItem> item = sink->Find("Menu popup");
    ASSERT_TRUE(item);
    EXPECT_EQ(Name(item->current), "null.0");
    EXPECT_EQ(Name(sink->Current()), Name(kElsewhere));
    // The task's own items are placed by their records, at the top level, before the style's.
    EXPECT_EQ(sink->Items().back().text, "Menu popup");
}

TEST_F(TaskPopupTest, WithoutTheMenuInsertionPointTheTasksItemsStillComeAndTheStyleIsNotAsked)
{
    tqkit::ClearCalls();
    const Build build = Popup(tqexplorer::kToolbarScope);
    EXPECT_EQ(StyleAsked("PopupMenuAddItems(0x8)"), 0u);
    EXPECT_EQ(Arrived(build), (std::vector<std::string>{"-", "#82", "#83", "-", "#1", "#6", "-", "#2", "#3"}));
}

}  // namespace
