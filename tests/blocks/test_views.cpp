// The block's views when its plug-in gives no view, and the current views a caller names: the
// creation counter always comes down, nothing is kept, and only the block's own views can become
// current.
#include "common.h"

using namespace blocks;

namespace {

// An object that answers the views interface's identity without being views of any block.
class ForeignViews : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !(m_AnswerViews && IsEqualGUID(iid, IID_IvxwEBlockViews)))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    bool m_AnswerViews = true;
    std::atomic<ULONG> m_Refs{1};
};

}  // namespace

TEST_F(BlockTest, WithoutAViewFromThePlugInNoViewsAreKeptAndTheCounterComesDown)
{
    Block block = Make(kFull);
    ASSERT_TRUE(block);
    for (const GUID& type : {GUID_NULL, kUnknown}) {
        IUnknown* views = reinterpret_cast<IUnknown*>(0x1);
        // The kit's block object gives no view of either kind: its own answer comes back.
        EXPECT_EQ(block->CreateViews(&type, TRUE, &views), E_NOTIMPL);
        EXPECT_EQ(views, nullptr);
        EXPECT_EQ(task->m_ViewsCreationCount.load(), 0u);
        EXPECT_TRUE(block->m_Views.empty());
        EXPECT_EQ(block->m_CurrentViews, nullptr);
    }
    // Without views the apply-feature call answers 0 and the test passes.
    EXPECT_EQ(block->ViewsApplyFeatureCall(nullptr), S_OK);
    EXPECT_TRUE(block->ViewsApplyFeatureTest(nullptr));
    block->NotifyViews();
    block->SendViewMessage(1, 2);
}

TEST_F(BlockTest, OnlyTheBlocksOwnViewsCanBecomeCurrent)
{
    Block block = Make(kFull);
    ASSERT_TRUE(block);
    ForeignViews foreign;
    EXPECT_EQ(block->SetCurrentViews(&foreign), E_INVALIDARG);
    foreign.m_AnswerViews = false;
    EXPECT_EQ(block->SetCurrentViews(&foreign), E_NOINTERFACE);
    EXPECT_EQ(block->m_CurrentViews, nullptr);
    EXPECT_EQ(block->SetCurrentViews(nullptr), S_OK);
    EXPECT_EQ(foreign.m_Refs.load(), 1u);
}

TEST_F(BlockTest, MadeViewsAreKeptUntilTheirLastReleaseAndReachThePlugInsViews)
{
    Block block = Make(kWithViews);
    ASSERT_TRUE(block);
    IUnknown* views = nullptr;
    ASSERT_EQ(block->CreateViews(&GUID_NULL, TRUE, &views), S_OK);
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(task->m_ViewsCreationCount.load(), 0u);
    ASSERT_EQ(block->m_Views.size(), 1u);
    ASSERT_NE(block->m_CurrentViews, nullptr);
    // Calls reach the plug-in's views on the view thread.
    EXPECT_TRUE(block->m_CurrentViews->BindViewThread());
    block->NotifyViews();
    block->SendViewMessage(7, 9);
    EXPECT_EQ(tqkit::Count("view:element:V", "OnViewNotification(4)"), 1u);
    EXPECT_EQ(tqkit::Count("view:element:V", "OnViewMessage(7,9)"), 1u);

    // Naming them current again changes nothing; clearing and naming them back works.
    EXPECT_EQ(block->SetCurrentViews(views), S_OK);
    EXPECT_EQ(block->SetCurrentViews(nullptr), S_OK);
    EXPECT_EQ(block->m_CurrentViews, nullptr);
    EXPECT_EQ(block->SetCurrentViews(views), S_OK);
    EXPECT_NE(block->m_CurrentViews, nullptr);

    // The last release takes them out of the block and gives the plug-in's views back.
    views->Release();
    EXPECT_TRUE(block->m_Views.empty());
    EXPECT_EQ(block->m_CurrentViews, nullptr);
    EXPECT_EQ(tqkit::Count("view:element:V", "destroyed"), 1u);
}
