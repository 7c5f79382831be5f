// Creating, showing and removing tools through the task's manager and a work area's.
#include <climits>

#include "common.h"

namespace toolmanager {
namespace {

// Each round runs against a manager that is still empty: the first fills the task's, the second
// the work area's. That is why the same list of two tools is expected both times.
TEST_F(ToolManagerTest, CreationFindsOrMakesToolsInTheScopeAsked)
{
    struct Case {
        const char* name;
        bool shared;
        CvxwToolManager* holder;
        bool forAllWorkAreas;
    };
    const Case cases[] = {
        {"a shared tool stays with the task", true, &Shared(), true},
        {"another goes to the active work area", false, &Local(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.Clear();
        const Tool one = Create(kAlpha, c.shared);
        ASSERT_TRUE(one);
        CvxwToolManager& holder = *c.holder;
        EXPECT_EQ(one->m_ToolManager, &holder);
        // The first tool of the type, hidden or not, without a new hint; alwaysNew makes a second
        // one behind it.
        EXPECT_EQ(one->SetHidden(1), S_OK);
        // Drops the hint of the first creation and whatever hiding the tool sent, so the next
        // check sees the reuse alone.
        listener.Clear();
        // Asking without alwaysNew gives back the existing tool even while it is hidden.
        EXPECT_EQ(Create(kAlpha, c.shared, false).get(), one.get());
        EXPECT_TRUE(ToolHints().empty());
        const Tool two = Create(kAlpha, c.shared, true);
        ASSERT_TRUE(two);
        EXPECT_NE(two.get(), one.get());
        std::vector<CvxwETool*> order;
        // Tools of equal type keep their order of creation in the map, so the older one stays the
        // one that reuse finds.
        for (const auto& entry : holder.m_Tools)
            order.push_back(entry.second.Element);
        EXPECT_EQ(order, (std::vector<CvxwETool*>{one.get(), two.get()}));
        ASSERT_EQ(ToolHints().size(), 1u);
        EXPECT_EQ(ToolHints()[0], std::make_pair('+', two.get()));
        // A shared tool concerns all work areas, so its hint says so. A work-area tool's hint does
        // not.
        EXPECT_EQ(listener.Hints().back()->m_ForAllWorkAreas, c.forAllWorkAreas);
        // The inactive work area must stay empty in both rounds.
        EXPECT_EQ(second->GetToolManager()->GetToolCount(), 0u);
    }
}

// The two cases fail at different stages: one type has a descriptor but its object is refused, the
// other has no descriptor. Both must leave the tool count at 0 and send no tool hint.
TEST_F(ToolManagerTest, ATypeThatMakesNoToolLeavesNothingBehind)
{
    struct Case {
        const char* name;
        GUID type;
        const char16_t* report;
    };
    const Case cases[] = {
        {"a refused plug-in object", kRefused, u"Failed to create tool."},
        {"a type without a tool descriptor", kUnregistered, u"Could not get tool info"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.Clear();
        EXPECT_FALSE(Create(c.type));
        EXPECT_TRUE(Reported(c.report));
        EXPECT_EQ(Shared().GetToolCount(), 0u);
        EXPECT_TRUE(ToolHints().empty());
    }
}

TEST_F(ToolManagerTest, WithoutAnActiveWorkAreaOnlySharedToolsAreMade)
{
    // The fixture still holds the first work area after this, so Local() stays usable for the
    // count at the end.
    task->GetWorkAreaManager()->Clear();
    ASSERT_FALSE(task->GetActiveWorkArea());
    EXPECT_FALSE(Create(kAlpha, false));
    // The look-up also has to cope with there being no active work area to continue into.
    EXPECT_FALSE(Shared().HasToolOfType(&kAlpha));
    EXPECT_TRUE(Create(kAlpha, true));
    EXPECT_EQ(Local().GetToolCount(), 0u);
}

// Showing a1, b, a2 gives the order a1, a2, b, so a newly shown tool is placed after the others of
// its type and not at the end of the list.
TEST_F(ToolManagerTest, ShownToolsStayTogetherByTypeAndKeepTheirNumbers)
{
    const Tool a1 = Create(kAlpha), b = Create(kBeta), a2 = Create(kAlpha);
    ASSERT_TRUE(a1 && b && a2);
    for (CvxwETool* tool : {a1.get(), b.get(), a2.get()})
        EXPECT_TRUE(Shared().ShowTool(tool, true));
    EXPECT_EQ(Shown(Shared()), (std::vector<CvxwETool*>{a1.get(), a2.get(), b.get()}));

    const uint32_t number = Shared().ActivateTool(a2.get());
    EXPECT_NE(number, 0xFFFFFFFFu);
    // Hiding keeps the entry and its number. Activating again therefore answers the same number
    // and the list stays at three entries.
    Shared().ShowTool(a2.get(), false);
    EXPECT_FALSE(Shared().IsToolActive(a2.get()));
    EXPECT_EQ(Shared().ActivateTool(a2.get()), number);
    EXPECT_TRUE(Shared().IsToolActive(a2.get()));
    EXPECT_EQ(Shown(Shared()).size(), 3u);

    // A hidden tool is never shown and has no number.
    const Tool hidden = Create(kBeta);
    ASSERT_TRUE(hidden);
    hidden->SetHidden(1);
    // 0xFFFFFFFF is the answer for a tool without a number. No entry is added either.
    EXPECT_EQ(Shared().ActivateTool(hidden.get()), 0xFFFFFFFFu);
    EXPECT_EQ(Shown(Shared()).size(), 3u);
}

TEST_F(ToolManagerTest, TheTaskManagerShowsAndActivatesTheWorkAreaTools)
{
    const Tool local = Create(kAlpha, false);
    ASSERT_TRUE(local);
    // Either call may run first. One of them shows the tool and draws the number, the other finds
    // the entry and answers the same number.
    EXPECT_EQ(Shared().ActivateTool(local.get()), Local().ActivateTool(local.get()));
    EXPECT_TRUE(Shared().IsToolActive(local.get()));
    // The entry is kept by the manager that holds the tool, even when the request came through the
    // task's manager.
    EXPECT_TRUE(Shown(Shared()).empty());
    // The element's own activation goes through the task's manager.
    EXPECT_EQ(local->IsActive(), S_OK);
    // Answers true because a tool of the type was found, also when the request is to hide it.
    EXPECT_TRUE(Shared().ShowToolOfType(&kAlpha, false));
    EXPECT_EQ(local->IsActive(), S_FALSE);
    EXPECT_EQ(local->Activate(), S_OK);
    EXPECT_EQ(local->IsActive(), S_OK);
}

// The replacement remembers the type and activation number of the tool it took over from.
// Activating the old tool afterwards must answer that same number.
TEST_F(ToolManagerTest, ReplacingASubToolRecordsTheNumberOfTheOldOne)
{
    const Tool parent = Create(kAlpha), before = Create(kBeta), after = Create(kBeta);
    ASSERT_TRUE(parent && before && after);
    ASSERT_EQ(parent->AddSubTool(before->GetUnknown()), S_OK);
    EXPECT_EQ(parent->ReplaceSubTool(before->GetUnknown(), after->GetUnknown()), S_OK);
    GUID type = GUID_NULL;
    ULONG number = 0;
    EXPECT_EQ(after->GetReplacedTool(&type, &number), S_OK);
    EXPECT_TRUE(IsEqualGUID(type, kBeta));
    EXPECT_EQ(number, Shared().ActivateTool(before.get()));
}

TEST_F(ToolManagerTest, RemovingAToolSendsOneHintPerToolSubToolsFirst)
{
    const Tool parent = Create(kAlpha), sub1 = Create(kBeta), sub2 = Create(kBeta), other = Create(kAlpha);
    ASSERT_TRUE(parent && sub1 && sub2 && other);
    ASSERT_EQ(parent->AddSubTool(sub1->GetUnknown()), S_OK);
    ASSERT_EQ(parent->AddSubTool(sub2->GetUnknown()), S_OK);
    Shared().ShowTool(parent.get(), true);
    Shared().ShowTool(sub1.get(), true);
    listener.Clear();

    // Destroying a parent takes its sub-tools along, so three hints come from one call and just
    // the unrelated fourth tool is left.
    Shared().DestroyTool(parent.get());
    const auto hints = ToolHints();
    ASSERT_EQ(hints.size(), 3u);
    EXPECT_EQ(hints[2], std::make_pair('-', parent.get()));
    // The hints of the two sub-tools may come in either order, so they are compared as a set. The
    // parent's hint has to be the last.
    std::set<CvxwETool*> subs{hints[0].second, hints[1].second};
    EXPECT_EQ(subs, (std::set<CvxwETool*>{sub1.get(), sub2.get()}));
    EXPECT_EQ(hints[0].first, '-');
    EXPECT_EQ(hints[1].first, '-');
    EXPECT_EQ(Shared().GetToolCount(), 1u);
    EXPECT_TRUE(Shown(Shared()).empty());
    EXPECT_TRUE(parent->IsShutDown() && sub1->IsShutDown() && sub2->IsShutDown());

    // Tools no manager holds, and none at all, change nothing.
    listener.Clear();
    // The test's own holder keeps the object alive after its removal, so the pointer may still be
    // passed.
    Shared().DestroyTool(parent.get());
    // The cast gives the null a type so that the overload for tools is chosen.
    Shared().DestroyTool(static_cast<CvxwETool*>(nullptr));
    Shared().RemoveTool(sub1.get());
    EXPECT_TRUE(ToolHints().empty());
    EXPECT_EQ(Shared().GetToolCount(), 1u);
}

TEST_F(ToolManagerTest, RemovingEveryToolShutsThemDownWithoutHints)
{
    const Tool shared = Create(kAlpha), local = Create(kBeta, false);
    ASSERT_TRUE(shared && local);
    Shared().ShowTool(local.get(), true);
    listener.Clear();
    // Cleaning up the work area shuts its tools down without hints, unlike DestroyTool, and does
    // not touch the task's tools.
    first->Cleanup();
    EXPECT_EQ(Local().GetToolCount(), 0u);
    EXPECT_TRUE(Shown(Local()).empty());
    EXPECT_TRUE(local->IsShutDown());
    EXPECT_FALSE(shared->IsShutDown());
    EXPECT_TRUE(ToolHints().empty());
}

TEST_F(ToolManagerTest, TheCounterWrapsAndIsRaisedBySignedComparison)
{
    // The counter is shared by all managers, so the test puts the old value back at the end.
    const uint32_t saved = vxwPeekToolActivationNumber();
    struct Case {
        const char* name;
        uint32_t counter;
        uint32_t read;
        uint32_t after;
    };
    // The counter moves to read + 1 unless read is smaller as a signed number. 0x80000000 is the
    // lowest signed value, so 5 passes it and gives 6. 0xFFFFFFF0 is -16, so a counter of 5 stays.
    const Case cases[] = {
        {"a smaller number leaves it", 10, 4, 10},
        {"an equal number moves it past", 10, 10, 11},
        {"a larger number moves it past", 10, 99, 100},
        {"a positive number passes a negative counter", 0x80000000u, 5, 6},
        {"a negative number stays below a positive counter", 5, 0xFFFFFFF0u, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxwSetToolActivationNumber(c.counter);
        vxwRaiseToolActivationNumber(c.read);
        EXPECT_EQ(vxwPeekToolActivationNumber(), c.after);
    }
    // Next answers the current value and then adds one. After 0x7FFFFFFF it goes on to 0x80000000,
    // so the step across the sign boundary does not restart the counter.
    vxwSetToolActivationNumber(0x7FFFFFFFu);
    EXPECT_EQ(vxwNextToolActivationNumber(), 0x7FFFFFFFu);
    EXPECT_EQ(vxwNextToolActivationNumber(), 0x80000000u);
    vxwSetToolActivationNumber(saved);
}

}  // namespace
}  // namespace toolmanager
