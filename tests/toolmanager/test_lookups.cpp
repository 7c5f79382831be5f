// Finding and listing tools: hidden tools are passed over, the task's manager reaches the tools
// of the active work area, and the shown-tools listing filters by parent and task mode.
#include "common.h"

#include <Task/Styles/TaskItemLookup.h>

namespace toolmanager {
namespace {

// Two shared tools and one of the work area have the same type. Hiding them step by step shows
// which calls respect the hidden flag and which ignore it.
TEST_F(ToolManagerTest, LookupsPassOverHiddenToolsThatCreationStillReturns)
{
    const Tool hidden = Create(kAlpha), visible = Create(kAlpha), later = Create(kAlpha, false);
    ASSERT_TRUE(hidden && visible && later);
    hidden->SetHidden(1);

    CvxwETool* found = nullptr;
    // The first shared tool is hidden, so the second one is answered. The visible work-area tool
    // is not chosen, since this look-up prefers the task's own tools.
    Shared().FindToolByType(&kAlpha, &found);
    EXPECT_EQ(Take(found).get(), visible.get());
    EXPECT_TRUE(Shared().HasToolOfType(&kAlpha));
    // With alwaysNew false, creation reuses the first tool of the type even though it is hidden.
    EXPECT_EQ(Create(kAlpha, true, false).get(), hidden.get());

    IvxwETool** tools = nullptr;
    ULONG count = 0;
    // GUID_NULL asks for tools of all types. Three were made and one is hidden, which leaves two.
    ASSERT_EQ(Shared().GetTools(&GUID_NULL, &tools, &count), S_OK);
    ASSERT_EQ(count, 2u);
    // The work area's tools come first among equal types.
    EXPECT_EQ(CvxwETool::FromUnknown(tools[0]).get(), later.get());
    EXPECT_EQ(CvxwETool::FromUnknown(tools[1]).get(), visible.get());
    // The caller owns a reference on each listed tool as well as the array, so the tools are
    // released before the array is freed.
    for (ULONG i = 0; i < count; ++i)
        tools[i]->Release();
    CoTaskMemFree(tools);

    visible->SetHidden(1);
    later->SetHidden(1);
    found = nullptr;
    Shared().FindToolByType(&kAlpha, &found);
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(Shared().HasToolOfType(&kAlpha));
    // Starts as a non-null marker, so the check below proves that an empty result writes null. In
    // the same way count still holds 2 from the first listing.
    tools = reinterpret_cast<IvxwETool**>(1);
    EXPECT_EQ(Shared().GetTools(&kAlpha, &tools, &count), S_OK);
    EXPECT_EQ(tools, nullptr);
    EXPECT_EQ(count, 0u);
}

// One table drives both the manager's look-up and the task's item look-up, so the two cannot drift
// apart unnoticed.
TEST_F(ToolManagerTest, FindingByIdentityReachesTheWorkAreaAndThePreviousIdentity)
{
    const Tool shared = Create(kAlpha), local = Create(kBeta, false);
    ASSERT_TRUE(shared && local);
    const GUID before = {0x70013699, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // As a read of a copy leaves it: a new identity, the stored one kept.
    local->m_PreviousID = before;
    // Differs from the previous identity in the first field alone, so a match on part of the GUID
    // would show up.
    const GUID missing = {0x70013698, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    struct Case {
        const char* name;
        GUID id;
        CvxwETool* expected;
    };
    const Case cases[] = {
        {"a shared tool", shared->GetID(), shared.get()},
        {"a work area's tool", local->GetID(), local.get()},
        {"the identity before the copy", before, local.get()},
        {"no tool", missing, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CvxwETool* found = nullptr;
        Shared().FindTool(&c.id, &found);
        EXPECT_EQ(Take(found).get(), c.expected);
        // The task's look-up finds the same.
        const CtqComPtr<IvxwTaskItemLookup> lookup = task->GetItemLookup();
        ASSERT_TRUE(lookup);
        IUnknown* looked = nullptr;
        // A missing tool answers S_FALSE, which is a success code. Callers therefore have to test
        // the pointer and not just SUCCEEDED.
        EXPECT_EQ(lookup->FindTool(&c.id, &looked), c.expected ? S_OK : S_FALSE);
        // Compared before the release below, while the reference from the look-up is still held.
        EXPECT_EQ(CvxwETool::FromUnknown(looked).get(), c.expected);
        if (looked)
            looked->Release();
    }
}

// Activation puts a tool in the shown list, and ShowTool with false keeps the entry there.
// HasActiveTools therefore remains true after hiding.
TEST_F(ToolManagerTest, ShownToolsAreFoundByNumberAndStayCountedWhenHidden)
{
    const Tool local = Create(kAlpha, false);
    ASSERT_TRUE(local);
    EXPECT_FALSE(Shared().HasActiveTools());
    const uint32_t number = Shared().ActivateTool(local.get());
    CvxwETool* found = nullptr;
    Shared().GetActiveTool(number, &found);
    EXPECT_EQ(Take(found).get(), local.get());
    Shared().ShowTool(local.get(), false);
    EXPECT_TRUE(Shared().HasActiveTools());
    found = nullptr;
    // The test activates a single tool, so the next number belongs to no entry and the look-up
    // must leave null.
    Shared().GetActiveTool(number + 1, &found);
    EXPECT_EQ(found, nullptr);
}

TEST_F(ToolManagerTest, ShownToolInfosFollowParentAndModes)
{
    // The sub-tool lives in the work area while its parent is shared, so the listing by parent has
    // to cross from one manager to the other.
    const Tool top = Create(kAlpha), parent = Create(kAlpha), sub = Create(kBeta, false), off = Create(kBeta);
    ASSERT_TRUE(top && parent && sub && off);
    ASSERT_EQ(parent->AddSubTool(sub->GetUnknown()), S_OK);
    const uint32_t numberOfTop = Shared().ActivateTool(top.get());
    Shared().ActivateTool(parent.get());
    const uint32_t numberOfSub = Shared().ActivateTool(sub.get());
    Shared().ActivateTool(off.get());
    // This tool has no parent and its type is offered, so being not shown is all that keeps it out
    // of the top-level case.
    Shared().ShowTool(off.get(), false);

    struct Case {
        const char* name;
        CvxwETool* parent;
        uint32_t betaModes;
        std::vector<CvxwETool*> expected;
    };
    // Setting the Beta modes to 0 empties the sub-tool listing although that tool is still shown,
    // which separates the mode filter from the parent filter.
    const std::vector<Case> cases = {
        {"the top-level shown tools", nullptr, 0xFF, {top.get(), parent.get()}},
        {"the shown sub-tools of a tool", parent.get(), 0xFF, {sub.get()}},
        {"a type not offered in the task's mode", parent.get(), 0, {}},
        {"none of a tool without sub-tools", top.get(), 0xFF, {}},
    };
    CvxwEToolInfo* beta = dynamic_cast<CvxwEToolInfo*>(Manager()->GetInfoByType(kBeta, false, false));
    ASSERT_NE(beta, nullptr);
    // The descriptor belongs to the plug-in manager and the cases edit it in place, so the old
    // modes are kept for putting back after the loop.
    const uint32_t savedModes = beta->m_Modes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        beta->m_Modes = c.betaModes;
        ActiveToolInfo* infos = nullptr;
        // A marker value that has to be overwritten, with 0 in the cases that list nothing.
        ULONG count = 99;
        // Null asks for the tools without a parent. The cast goes through IvxwETool4 to name the
        // base by which the tool is passed.
        IvxwETool* asked = c.parent ? static_cast<IvxwETool4*>(c.parent) : nullptr;
        ASSERT_EQ(Shared().GetActiveToolInfos(asked, &infos, &count), S_OK);
        // Allocated also when empty.
        ASSERT_NE(infos, nullptr);
        std::vector<CvxwETool*> listed;
        for (ULONG i = 0; i < count; ++i) {
            EXPECT_EQ(infos[i].Size, 64u);
            CvxwETool* tool = nullptr;
            // Each entry carries a number instead of a tool pointer, so the number is resolved
            // back to its tool. That also checks that listed numbers are usable in GetActiveTool.
            Shared().GetActiveTool(infos[i].ActivationNumber, &tool);
            listed.push_back(Take(tool).get());
            ASSERT_NE(infos[i].Name, nullptr);
            BSTR name = nullptr;
            listed.back()->GetName(&name);
            EXPECT_EQ(tq::wstring(infos[i].Name), tq::wstring(name));
            SysFreeString(name);
            // The caller owns each name as a BSTR and frees it before the array that points to it.
            SysFreeString(infos[i].Name);
            EXPECT_TRUE(IsEqualGUID(infos[i].TypeID, listed.back()->m_Info->m_Type));
        }
        CoTaskMemFree(infos);
        EXPECT_EQ(listed, c.expected);
    }
    beta->m_Modes = savedModes;
    EXPECT_NE(numberOfTop, numberOfSub);
}

}  // namespace
}  // namespace toolmanager
