// The links of tools changed from several threads at once: each tool keeps at most one parent,
// and the parents' sets agree with it.
#include <algorithm>
#include <thread>

#include "common.h"

using namespace tooltest;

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

TEST_F(ToolTest, LinksChangeSafelyFromSeveralThreads)
{
    Tool a = Make(kFull, false), b = Make(kFull, false);
    std::vector<Tool> children;
    for (int i = 0; i < 8; ++i)
        children.push_back(Make(kMinimal, false));
    std::thread one([&] {
        for (int round = 0; round < 200; ++round)
            for (const Tool& child : children)
                a->AddSubTool(child->GetUnknown());
    });
    std::thread two([&] {
        for (int round = 0; round < 200; ++round)
            for (const Tool& child : children) {
                b->AddSubTool(child->GetUnknown());
                b->RemoveSubTool(child->GetUnknown());
            }
    });
    one.join();
    two.join();
    // Every child has at most one parent, and the parents' sets agree with it.
    const std::vector<CvxwETool*> ofA = SubToolsOf(a.get()), ofB = SubToolsOf(b.get());
    for (const Tool& child : children) {
        CvxwETool* parent = ParentOf(child.get());
        const bool inA = std::count(ofA.begin(), ofA.end(), child.get()) == 1;
        const bool inB = std::count(ofB.begin(), ofB.end(), child.get()) == 1;
        EXPECT_EQ(parent == a.get(), inA);
        EXPECT_EQ(parent == b.get(), inB);
        EXPECT_FALSE(inA && inB);
    }
}
