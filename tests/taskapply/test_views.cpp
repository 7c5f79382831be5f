#include <string>
#include <vector>

#include <Task/Styles/EBlockViews.h>

#include "../blockloops/common.h"

using namespace blockloops;

namespace {

constexpr HRESULT kInTextState = static_cast<HRESULT>(0x80040117);

// A plug-in's block views: the two apply operations answer what the test sets and are counted;
// every other slot does nothing.
class PluginViews : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwBlockViews {
public:
    TQ_BEGIN_INTERFACE_MAP(PluginViews)
        TQ_INTERFACE_ENTRY(IvxwBlockViews)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(Reserved3)() override { return S_OK; }
    STDMETHOD(Reserved4)() override { return S_OK; }
    STDMETHOD(DestroyParametersView)() override { return S_OK; }
    STDMETHOD(DestroyPreviewView)() override { return S_OK; }
    STDMETHOD(CreateParametersView)(HWND, HWND*) override { return S_OK; }
    STDMETHOD(CreatePreviewView)(HWND, HWND*) override { return S_OK; }
    STDMETHOD(Reserved9)() override { return S_OK; }
    STDMETHOD(ApplyFeatureCall1)() override
    {
        ++handOvers;
        return handOverResult;
    }
    STDMETHOD(ApplyFeatureCall0)() override
    {
        ++applies;
        return S_OK;
    }
    STDMETHOD(OnViewNotification)(DWORD) override { return S_OK; }
    STDMETHOD(OnViewNotification2)(DWORD) override { return S_OK; }
    STDMETHOD(Reserved14)() override { return S_OK; }
    STDMETHOD(UpdateView)() override { return S_OK; }
    STDMETHOD(Reserved16)() override { return S_OK; }
    STDMETHOD(OnViewMessage)(DWORD, LONGLONG) override { return S_OK; }
    STDMETHOD(Reserved18)(void*) override { return S_OK; }
    STDMETHOD(Reserved19)() override { return S_OK; }

    HRESULT handOverResult = S_OK;
    int handOvers = 0;
    int applies = 0;
};

class ViewsApplyTest : public LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        CTQComObject<PluginViews>* made = nullptr;
        ASSERT_EQ(CTQComObject<PluginViews>::CreateInstance(&made), S_OK);
        made->AddRef();  // the reference Init takes over
        plugin = made;
        CTQComObject<CvxwEBlockViews>* object = nullptr;
        ASSERT_EQ(CTQComObject<CvxwEBlockViews>::CreateInstance(&object), S_OK);
        views = object;
        ASSERT_EQ(views->Init(static_cast<IvxwBlockViews*>(made), nullptr, nullptr, task, nullptr), S_OK);
        // Bound to this thread, as the views' windows bind them when they are made.
        views->m_ViewThreadID = GetCurrentThreadId();
        block = Add("A");
    }
    void TearDown() override
    {
        views = nullptr;
        LoopTest::TearDown();
    }
    HRESULT Apply(bool applyNow, bool ignoreTextState = false)
    {
        return task->DoValidateForApply(applyNow, block->GetElementIdentity(),
                                        static_cast<IvxwEBlockViews4*>(views.get()), nullptr, ignoreTextState);
    }
    size_t Entries() { return task->GetUndoStack()->GetCount(); }

    PluginViews* plugin = nullptr;
    CtqComPtr<CTQComObject<CvxwEBlockViews>> views;
    CvxwEBlock* block = nullptr;
};

}  // namespace

TEST_F(ViewsApplyTest, CleanViewsApplyNothingAndDirtyViewsMakeOneEntry)
{
    const size_t before = Entries();
    EXPECT_EQ(Apply(false), S_OK);
    EXPECT_EQ(plugin->applies, 0);
    EXPECT_EQ(Entries(), before);
    views->m_ApplyEnabled = 1;
    EXPECT_EQ(Apply(false), S_OK);
    EXPECT_EQ(plugin->applies, 1);
    EXPECT_EQ(views->m_ApplyEnabled, 0);
    EXPECT_EQ(Entries(), before + 1);
}

TEST_F(ViewsApplyTest, AViewThatRefusesToHandOverGivesSFalseAndStaysDirty)
{
    views->m_ApplyEnabled = 1;
    plugin->handOverResult = E_FAIL;
    const size_t before = Entries();
    EXPECT_EQ(Apply(true), S_FALSE);
    EXPECT_EQ(plugin->handOvers, 1);
    EXPECT_EQ(plugin->applies, 0);
    EXPECT_EQ(task->m_ApplyTest, 0);
    EXPECT_EQ(views->m_ApplyEnabled, 1);
    EXPECT_FALSE(task->IsTransactionOpen());
    EXPECT_EQ(Entries(), before);
    plugin->handOverResult = S_OK;
    EXPECT_EQ(Apply(true), S_OK);
    EXPECT_EQ(plugin->applies, 1);
}

TEST_F(ViewsApplyTest, TheTextStateDropsTheViewsEditsUnlessIgnored)
{
    task->m_InTextState = true;
    views->m_ApplyEnabled = 1;
    EXPECT_EQ(Apply(false), kInTextState);
    EXPECT_EQ(views->m_ApplyEnabled, 0);
    EXPECT_EQ(plugin->applies, 0);
    views->m_ApplyEnabled = 1;
    EXPECT_EQ(Apply(false, true), S_OK);
    EXPECT_EQ(plugin->applies, 1);
    task->m_InTextState = false;
}

// The block's own views object through the task interface: the report marks it dirty, the apply
// is the block's parameter change; clean views make no entry.
TEST_F(ViewsApplyTest, TheBlockViewsApplyThroughTheChain)
{
    IvxwTask12* chain = task->GetTaskInterface();
    IUnknown* item = static_cast<IvxwItemView*>(views.get());
    const size_t before = Entries();
    EXPECT_EQ(chain->ApplyChanges4(block->GetElementIdentity(), item, 0, 0), S_OK);
    EXPECT_EQ(plugin->applies, 0);
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(chain->EnableApply2(block->GetElementIdentity(), item, 1, 0), S_OK);
    EXPECT_EQ(views->m_ApplyEnabled, 1);
    EXPECT_EQ(chain->ApplyChanges4(block->GetElementIdentity(), item, 0, 0), S_OK);
    EXPECT_EQ(plugin->applies, 1);
    EXPECT_EQ(views->m_ApplyEnabled, 0);
    EXPECT_EQ(Entries(), before + 1);
    EXPECT_FALSE(task->IsTransactionOpen());
}
