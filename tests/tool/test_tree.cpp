// The tree of tools: adding, removing and replacing sub-tools, objects that are not framework
// tools, re-parenting, cycles, a parent that goes before its child, Destroy handing its sub-tools
// to the manager, and the sub-tools read from a stream, resolved at the first post-load.
#include <algorithm>
#include <functional>

#include "common.h"

using namespace tooltest;
using tqkit::CallsOf;

namespace {

std::vector<CvxwETool*> SubToolsOf(CvxwETool* tool)
{
    IvxwETool** array = nullptr;
    ULONG count = 0;
    EXPECT_EQ(tool->GetSubTools(&array, &count), S_OK);
    std::vector<CvxwETool*> out;
    for (ULONG i = 0; i < count; ++i) {
        out.push_back(CvxwETool::FromUnknown(array[i]).get());
        array[i]->Release();
    }
    CoTaskMemFree(array);
    return out;
}

CvxwETool* ParentOf(CvxwETool* tool)
{
    IvxwETool* parent = nullptr;
    EXPECT_EQ(tool->GetParentTool(&parent), S_OK);
    CvxwETool* out = CvxwETool::FromUnknown(parent).get();
    if (parent)
        parent->Release();
    return out;
}

}  // namespace

TEST_F(ToolTest, SubToolsAreLinkedBothWaysAndEachToolHasOneParent)
{
    Tool a = Make(kFull), b = Make(kFull), c = Make(kMinimal);
    ASSERT_TRUE(a && b && c);
    struct Step {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
        std::vector<CvxwETool*> subsOfA, subsOfB;
        CvxwETool* parentOfC;
    };
    const auto sorted = [](std::vector<CvxwETool*> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // Steps in order, each on the state the one before left.
    const std::vector<Step> steps = {
        {"add", [&] { return a->AddSubTool(As<IvxwETool>(c->GetUnknown()).get()); }, S_OK, {c.get()}, {}, a.get()},
        {"add again", [&] { return a->AddSubTool(c->GetUnknown()); }, S_OK, {c.get()}, {}, a.get()},
        {"not a framework tool", [&] { return a->AddSubTool(task->GetUnknown()); }, S_OK, {c.get()}, {}, a.get()},
        {"the plug-in object's own unknown", [&] { return a->AddSubTool(c->m_PluginObject); }, S_OK, {c.get()}, {},
         a.get()},
        {"re-parent: the old parent lets it go", [&] { return b->AddSubTool(c->GetUnknown()); }, S_OK, {}, {c.get()},
         b.get()},
        {"b under a", [&] { return a->AddSubTool(b->GetUnknown()); }, S_OK, {b.get()}, {c.get()}, b.get()},
        {"a tool its own sub-tool", [&] { return a->AddSubTool(a->GetUnknown()); }, E_INVALIDARG, {b.get()}, {c.get()},
         b.get()},
        {"a under its grandchild", [&] { return c->AddSubTool(a->GetUnknown()); }, E_INVALIDARG, {b.get()},
         {c.get()}, b.get()},
        {"a under its child", [&] { return b->AddSubTool(a->GetUnknown()); }, E_INVALIDARG, {b.get()}, {c.get()},
         b.get()},
        {"remove from a tool that does not hold it", [&] { return a->RemoveSubTool(c->GetUnknown()); }, S_OK,
         {b.get()}, {c.get()}, b.get()},
        {"remove no tool", [&] { return b->RemoveSubTool(nullptr); }, S_OK, {b.get()}, {c.get()}, b.get()},
        {"remove", [&] { return b->RemoveSubTool(c->GetUnknown()); }, S_OK, {b.get()}, {}, nullptr},
        {"replace b by c", [&] { return a->ReplaceSubTool(b->GetUnknown(), c->GetUnknown()); }, S_OK, {c.get()}, {},
         a.get()},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.call(), s.result);
        EXPECT_EQ(sorted(SubToolsOf(a.get())), sorted(s.subsOfA));
        EXPECT_EQ(sorted(SubToolsOf(b.get())), sorted(s.subsOfB));
        EXPECT_EQ(ParentOf(c.get()), s.parentOfC);
    }
    EXPECT_EQ(ParentOf(b.get()), nullptr);
    // The replacing tool learned whose place it took.
    GUID type = GUID_NULL;
    ULONG activation = 9;
    c->GetReplacedTool(&type, &activation);
    EXPECT_TRUE(IsEqualGUID(type, kFull));
}

TEST_F(ToolTest, AToolThatGoesFirstLeavesNoLinkBehind)
{
    // A parent released before its child, and a child released before its parent.
    Tool child = Make(kMinimal, false);
    {
        Tool parent = Make(kFull, false);
        ASSERT_EQ(parent->AddSubTool(child->GetUnknown()), S_OK);
        EXPECT_EQ(ParentOf(child.get()), parent.get());
    }
    EXPECT_EQ(ParentOf(child.get()), nullptr);
    EXPECT_EQ(child->AddSubTool(nullptr), S_OK);
    Tool parent = Make(kFull, false);
    {
        Tool second = Make(kMinimal, false);
        ASSERT_EQ(parent->AddSubTool(second->GetUnknown()), S_OK);
        ASSERT_EQ(parent->AddSubTool(child->GetUnknown()), S_OK);
    }
    EXPECT_EQ(SubToolsOf(parent.get()), std::vector<CvxwETool*>{child.get()});
    // A shut-down parent holds nothing and is nobody's.
    parent->Shutdown();
    EXPECT_TRUE(SubToolsOf(parent.get()).empty());
    EXPECT_EQ(ParentOf(child.get()), nullptr);
}

TEST_F(ToolTest, DestroyRemovesTheSubToolsThroughTheManager)
{
    Tool parent = Make(kFull), child = Make(kMinimal), grandchild = Make(kMinimal);
    ASSERT_EQ(parent->AddSubTool(child->GetUnknown()), S_OK);
    ASSERT_EQ(child->AddSubTool(grandchild->GetUnknown()), S_OK);
    Drop(parent.get());
    tqkit::ClearCalls();
    parent->Destroy();
    EXPECT_TRUE(parent->IsShutDown() && child->IsShutDown() && grandchild->IsShutDown());
    EXPECT_EQ(task->GetToolManager().GetToolCount(), 0u);
    EXPECT_EQ(CallsOf("element:M"), (std::vector<std::string>{"Shutdown", "Shutdown"}));
    EXPECT_EQ(ParentOf(grandchild.get()), nullptr);
    // Each is told once: the last releases do not repeat it.
    child = nullptr;
    grandchild = nullptr;
    EXPECT_EQ(CallsOf("element:M"), (std::vector<std::string>{"Shutdown", "Shutdown", "released", "released"}));
}

TEST_F(ToolTest, StoredSubToolsAreResolvedAtTheFirstPostLoadAndKeptByLaterOnes)
{
    Tool parent = Make(kFull), first = Make(kMinimal), second = Make(kMinimal);
    ASSERT_EQ(parent->AddSubTool(first->GetUnknown()), S_OK);
    ASSERT_EQ(parent->AddSubTool(second->GetUnknown()), S_OK);
    const Bytes bytes = Written(parent.get());
    Tool unknown = Make(kMinimal, false);

    Tool read = Make(kFull);
    // A link made before the load is replaced by the stored ones.
    ASSERT_EQ(read->AddSubTool(unknown->GetUnknown()), S_OK);
    EXPECT_EQ(ReadInto(read.get(), bytes), S_OK);
    EXPECT_EQ(read->m_PendingSubToolIDs.size(), 2u);
    EXPECT_EQ(SubToolsOf(read.get()), std::vector<CvxwETool*>{unknown.get()});
    // The stored parent lets its sub-tools go to the tool read; a stored identity that the
    // manager does not know is passed over.
    parent->Shutdown();
    Drop(second.get());
    EXPECT_EQ(read->PostLoadFromStorage2(0, nullptr, 0), S_OK);
    EXPECT_EQ(SubToolsOf(read.get()), std::vector<CvxwETool*>{first.get()});
    EXPECT_EQ(ParentOf(unknown.get()), nullptr);
    EXPECT_TRUE(read->m_PendingSubToolIDs.empty());
    // A later pass finds nothing pending and keeps them, even when the manager lost the tool.
    Drop(first.get());
    EXPECT_EQ(read->PostLoadFromStorage2(1, nullptr, 0), S_OK);
    EXPECT_EQ(SubToolsOf(read.get()), std::vector<CvxwETool*>{first.get()});
}
