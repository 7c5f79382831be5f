// The apply helper through the task interface: a tool's or session item's views applied as one
// undoable change, a caller's action on the element's plug-in object, the text-state rule, the
// dirty mark inside and outside an apply, and the pairs an apply opens when it throws.
#include <atomic>
#include <memory>

#include <PluginInterface/vxwElementInterfaces.h>
#include <Task/Elements/EBase.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/ApplyHelper.h>
#include <Task/Styles/ApplyFeature.h>

#include "../blockloops/common.h"

using namespace blockloops;

namespace {

constexpr HRESULT kNothingApplied = 0x00040204;

// A tool's plug-in object, aggregated in its element as plug-ins are: its IvxwBase passes the
// IUnknown calls to the element, the inner unknown is the element's own reference. One setting,
// written and read raw by Serialize.
class ToolPlugin : public IvxwBase {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override
    {
        ULONG done = 0;
        if (flags & kvxwStreamWriting)
            return stream->Write(&m_Setting, sizeof m_Setting, &done);
        const HRESULT hr = stream->Read(&m_Setting, sizeof m_Setting, &done);
        return FAILED(hr) || done != sizeof m_Setting ? E_FAIL : S_OK;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }

    struct Inner : IUnknown {
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override
        {
            if (IsEqualGUID(iid, tq::uuidof<IvxwBase>())) {
                *out = static_cast<IvxwBase*>(plugin);
                plugin->AddRef();
                return S_OK;
            }
            *out = IsEqualGUID(iid, IID_IUnknown) ? this : nullptr;
            if (!*out)
                return E_NOINTERFACE;
            AddRef();
            return S_OK;
        }
        STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
        STDMETHOD_(ULONG, Release)() override { return --refs; }
        ToolPlugin* plugin = nullptr;
        std::atomic<ULONG> refs{1};
    };

    IUnknown* m_Outer = nullptr;
    Inner m_Inner;
    int32_t m_Setting = 1;
};

enum class Kind { Tool, SessionItem };

// A tool or session item on the element base: answers its kind's interface, and the text-state
// interface when told; counts its view refreshes.
class TestTool : public CvxwEBase, public IvxwElementViewRefresh {
public:
    TQ_BEGIN_INTERFACE_MAP(TestTool)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBase5, IvxwEBase5)
        TQ_INTERFACE_ENTRY_FUNC(kvxwToolElementIid, 0, AnswerIf)
        TQ_INTERFACE_ENTRY_FUNC(kvxwSessionItemElementIid, 1, AnswerIf)
        TQ_INTERFACE_ENTRY_FUNC(kvxwAppliesInTextStateIid, 2, AnswerIf)
        TQ_INTERFACE_ENTRY(IvxwElementViewRefresh)
        TQ_INTERFACE_ENTRY_FUNC(IID_IvxwBase, 0, AnswerBase)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBase)
    TQ_END_INTERFACE_MAP()

    void Init(ToolPlugin* plugin, CvxwTask* task, Kind kind, bool appliesInTextState)
    {
        m_Plugin = plugin;
        m_Kind = kind;
        m_AppliesInTextState = appliesInTextState;
        plugin->m_Outer = GetUnknown();
        plugin->m_Inner.plugin = plugin;
        InitBase(&plugin->m_Inner, nullptr, task, u"Probe");
    }
    IUnknown* GetElementIdentity() noexcept override { return GetUnknown(); }
    STDMETHOD(GetWorkArea)(CtqComPtr<IUnknown>& workArea) override
    {
        workArea = nullptr;
        return S_OK;
    }
    STDMETHOD(GetOwnWorkArea)(CtqComPtr<IUnknown>& workArea) override
    {
        workArea = nullptr;
        return S_OK;
    }
    STDMETHOD(GetTypeName)(BSTR* name) override
    {
        *name = SysAllocString(u"Probe");
        return S_OK;
    }
    STDMETHOD(RefreshElementViews)() override
    {
        ++m_Refreshes;
        return S_OK;
    }

    static HRESULT AnswerIf(void* self, REFIID, void** out, DWORD_PTR which)
    {
        auto* tool = static_cast<TestTool*>(self);
        const bool answers = which == 2 ? tool->m_AppliesInTextState
                                        : tool->m_Kind == (which == 0 ? Kind::Tool : Kind::SessionItem);
        if (!answers)
            return E_NOINTERFACE;
        IvxwEBase5* base = tool;
        base->AddRef();
        *out = base;
        return S_OK;
    }
    static HRESULT AnswerBase(void* self, REFIID, void** out, DWORD_PTR)
    {
        auto* tool = static_cast<TestTool*>(self);
        tool->m_Plugin->AddRef();
        *out = static_cast<IvxwBase*>(tool->m_Plugin);
        return S_OK;
    }

    ToolPlugin* m_Plugin = nullptr;
    Kind m_Kind = Kind::Tool;
    bool m_AppliesInTextState = false;
    int m_Refreshes = 0;
};

// The framework views of a tool or session item as far as the helper goes: the apply feature
// first, the item-view interface, and the views interface of its kind. Its apply stores the
// pending setting in the plug-in object; what it answers is the test's.
class TestViews : public CvxwApplyFeature,
                  public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                  public IvxwItemView {
public:
    TQ_BEGIN_INTERFACE_MAP(TestViews)
        TQ_INTERFACE_ENTRY(IvxwItemView)
        TQ_INTERFACE_ENTRY_FUNC(kvxwToolViewsIid, 0, AnswerViews)
        TQ_INTERFACE_ENTRY_FUNC(kvxwSessionItemViewsIid, 1, AnswerViews)
        VXW_APPLY_FEATURE_ENTRY()
    TQ_END_INTERFACE_MAP()

    HRESULT ApplyFeatureCall0() override
    {
        ++applies;
        nestingSeen = task->m_ApplyNestingCount;
        if (throws)
            tq::ThrowHr(E_OUTOFMEMORY);
        if (result != kNothingApplied)
            plugin->m_Setting = pending;
        return result;
    }
    HRESULT ApplyFeatureCall1() override
    {
        ++handOvers;
        return S_OK;
    }
    STDMETHOD(ItemViewCall)(void*) override { return S_OK; }

    static HRESULT AnswerViews(void* self, REFIID, void** out, DWORD_PTR which)
    {
        auto* views = static_cast<TestViews*>(self);
        if (views->kind != (which == 0 ? Kind::Tool : Kind::SessionItem))
            return E_NOINTERFACE;
        IvxwItemView* item = views;
        item->AddRef();
        *out = item;
        return S_OK;
    }

    CvxwTask* task = nullptr;
    ToolPlugin* plugin = nullptr;
    Kind kind = Kind::Tool;
    int32_t pending = 7;
    HRESULT result = S_OK;
    bool throws = false;
    int applies = 0;
    int handOvers = 0;
    uint32_t nestingSeen = 0;
};

// A caller's change of the element: the plug-in object it is handed gets the setting.
class SettingAction : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwBaseAction {
public:
    TQ_BEGIN_INTERFACE_MAP(SettingAction)
        TQ_INTERFACE_ENTRY(IvxwBaseAction)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(PerformAction)(IvxwBase* base) override
    {
        ++performed;
        handed = base;
        if (base)
            static_cast<ToolPlugin*>(base)->m_Setting = setting;
        return S_OK;
    }
    int32_t setting = 9;
    int performed = 0;
    IvxwBase* handed = nullptr;
};

class ApplyHelperTest : public LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        MakeTool(Kind::Tool, false);
    }
    void TearDown() override
    {
        task->m_InTextState = false;
        views = nullptr;
        tool = nullptr;
        LoopTest::TearDown();
    }
    void MakeTool(Kind kind, bool appliesInTextState)
    {
        tool = tqCreateObject<TestTool>();
        tool->Release();  // the holder's reference is the one
        tool->Init(&plugin, task, kind, appliesInTextState);
        views = tqCreateObject<TestViews>();
        views->Release();
        views->task = task;
        views->plugin = &plugin;
        views->kind = kind;
    }
    IvxwTask12* Chain() { return task->GetTaskInterface(); }
    IUnknown* ToolUnknown() { return tool->GetUnknown(); }
    IUnknown* ViewsUnknown() { return static_cast<IvxwItemView*>(views.get()); }
    size_t Entries() { return task->GetUndoStack()->GetCount(); }
    // The depth of the task lock's owner: every level an operation enters it leaves again.
    uint32_t LockDepth() { return task->m_CurrentCommandCount.load(); }

    ToolPlugin plugin;
    CtqComPtr<CTQComObject<TestTool>> tool;
    CtqComPtr<CTQComObject<TestViews>> views;
};

class ApplyHelperKinds : public ApplyHelperTest, public ::testing::WithParamInterface<Kind> {};

}  // namespace

TEST_P(ApplyHelperKinds, AViewApplyIsOneEntryWhoseUndoAndRedoRestoreTheElement)
{
    MakeTool(GetParam(), false);
    const size_t before = Entries();
    // The element's plug-in base and the item view, as a views container hands them in.
    IvxwBase* base = &plugin;
    ASSERT_EQ(Chain()->EnableApply(base, ViewsUnknown(), 1, 0), S_OK);
    EXPECT_EQ(views->m_ApplyEnabled, 1);
    ASSERT_EQ(Chain()->ApplyChanges(base, ViewsUnknown()), S_OK);
    EXPECT_EQ(views->applies, 1);
    EXPECT_EQ(views->nestingSeen, 1u);
    EXPECT_EQ(task->m_ApplyNestingCount, 0u);
    EXPECT_EQ(views->m_ApplyEnabled, 0);
    EXPECT_EQ(plugin.m_Setting, 7);
    ASSERT_EQ(Entries(), before + 1);
    EXPECT_EQ(task->GetUndoDescription(), u"Change Probe");
    EXPECT_FALSE(task->IsTransactionOpen());

    // The entry keeps the element: the views and the test let it go, undo and redo still reach it.
    CTQComObject<TestTool>* element = tool.get();
    tool = nullptr;
    views = nullptr;
    task->GetUndoStack()->Undo();
    EXPECT_EQ(plugin.m_Setting, 1);
    task->GetUndoStack()->Redo();
    EXPECT_EQ(plugin.m_Setting, 7);
    EXPECT_EQ(element->m_Refreshes, 0);
}

INSTANTIATE_TEST_SUITE_P(ToolAndSessionItem, ApplyHelperKinds, ::testing::Values(Kind::Tool, Kind::SessionItem));

TEST_F(ApplyHelperTest, CleanViewsAndViewsWithNothingToApplyLeaveNoEntry)
{
    const size_t before = Entries();
    EXPECT_EQ(Chain()->ApplyChanges4(ToolUnknown(), ViewsUnknown(), 0, 0), S_OK);
    EXPECT_EQ(views->applies, 0);
    EXPECT_EQ(Entries(), before);

    views->m_ApplyEnabled = 1;
    views->result = kNothingApplied;
    EXPECT_EQ(Chain()->ApplyChanges4(ToolUnknown(), ViewsUnknown(), 0, 0), S_OK);
    EXPECT_EQ(views->applies, 1);
    EXPECT_EQ(Entries(), before);
    EXPECT_FALSE(task->IsTransactionOpen());
    EXPECT_EQ(plugin.m_Setting, 1);
}

TEST_F(ApplyHelperTest, ApplyNowHandsTheEditsOverFirst)
{
    views->m_ApplyEnabled = 1;
    EXPECT_EQ(Chain()->ApplyChanges4(ToolUnknown(), ViewsUnknown(), 1, 0), S_OK);
    EXPECT_EQ(views->handOvers, 1);
    EXPECT_EQ(views->applies, 1);
}

// In the text state only an element that accepts applies there is changed; for any other the
// edits are dropped and its views show it as it is.
TEST_F(ApplyHelperTest, TheTextStateAppliesOnlyToElementsThatAcceptIt)
{
    const struct {
        bool accepts;
        int32_t setting;
        size_t entries;
        int refreshes;
    } cases[] = {
        {false, 1, 0, 1},
        {true, 7, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accepts);
        plugin.m_Setting = 1;
        MakeTool(Kind::Tool, c.accepts);
        task->m_InTextState = true;
        const size_t before = Entries();
        views->m_ApplyEnabled = 1;
        EXPECT_EQ(Chain()->ApplyChanges4(ToolUnknown(), ViewsUnknown(), 0, 0), S_OK);
        EXPECT_EQ(views->m_ApplyEnabled, 0);
        EXPECT_EQ(plugin.m_Setting, c.setting);
        EXPECT_EQ(Entries(), before + c.entries);
        EXPECT_EQ(tool->m_Refreshes, c.refreshes);
        EXPECT_FALSE(task->IsTransactionOpen());
        task->m_InTextState = false;
    }
}

// Outside an apply the views' report sets the mark; inside one only a forced report changes it;
// while the views hand their edits over they stay dirty whatever they report.
TEST_F(ApplyHelperTest, EnableApplyInsideAndOutsideAnApply)
{
    const struct {
        bool nested;
        bool handOver;
        LONG enable;
        LONG force;
        BYTE start;
        BYTE expected;
    } cases[] = {
        {false, false, 1, 0, 0, 1}, {false, false, 0, 0, 1, 0}, {true, false, 0, 0, 1, 1},
        {true, false, 1, 0, 0, 0},  {true, false, 0, 1, 1, 0},  {false, true, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nested << c.handOver << c.enable << c.force << int(c.start));
        views->m_ApplyEnabled = c.start;
        task->m_Modified = false;
        task->m_ApplyTest = c.handOver ? 1 : 0;
        {
            std::unique_ptr<CvxwApplyNesting> nesting(c.nested ? new CvxwApplyNesting(task) : nullptr);
            EXPECT_EQ(Chain()->EnableApply2(ToolUnknown(), ViewsUnknown(), c.enable, c.force), S_OK);
        }
        task->m_ApplyTest = 0;
        EXPECT_EQ(views->m_ApplyEnabled, c.expected);
        EXPECT_TRUE(task->IsModified());
    }
    // In the text state the task is not marked modified.
    task->m_InTextState = true;
    task->m_Modified = false;
    EXPECT_EQ(Chain()->EnableApply2(ToolUnknown(), ViewsUnknown(), 1, 0), S_OK);
    EXPECT_FALSE(task->IsModified());
}

TEST_F(ApplyHelperTest, AnApplyThatThrowsLeavesTheLockTheTransactionAndTheNestingClosed)
{
    const uint32_t depth = LockDepth();
    views->m_ApplyEnabled = 1;
    views->throws = true;
    EXPECT_EQ(Chain()->ApplyChanges4(ToolUnknown(), ViewsUnknown(), 0, 0), E_OUTOFMEMORY);
    EXPECT_EQ(views->applies, 1);
    EXPECT_EQ(task->m_ApplyNestingCount, 0u);
    EXPECT_FALSE(task->IsTransactionOpen());
    EXPECT_EQ(LockDepth(), depth);
}

TEST_F(ApplyHelperTest, AnActionOnTheBaseIsOneEntryAndOtherElementsAreLeftAlone)
{
    CtqComPtr<CTQComObject<SettingAction>> action = tqCreateObject<SettingAction>();
    action->Release();
    IUnknown* actionUnknown = static_cast<IvxwBaseAction*>(action.get());
    const size_t before = Entries();
    EXPECT_EQ(Chain()->PerformActionOnBase(ToolUnknown(), actionUnknown, 0), S_OK);
    EXPECT_EQ(action->performed, 1);
    EXPECT_EQ(action->handed, static_cast<IvxwBase*>(&plugin));
    EXPECT_EQ(plugin.m_Setting, 9);
    EXPECT_EQ(tool->m_Refreshes, 1);
    ASSERT_EQ(Entries(), before + 1);
    task->GetUndoStack()->Undo();
    EXPECT_EQ(plugin.m_Setting, 1);
    task->GetUndoStack()->Redo();
    EXPECT_EQ(plugin.m_Setting, 9);

    // A block is no element the action runs on: done, nothing recorded.
    CvxwEBlock* block = Add("A");
    const size_t now = Entries();
    EXPECT_EQ(Chain()->PerformActionOnBase(block->GetElementIdentity(), actionUnknown, 1), S_OK);
    EXPECT_EQ(action->performed, 1);
    EXPECT_EQ(Entries(), now);
}

TEST_F(ApplyHelperTest, SetViewAppliesAtOnceForACallerThatHoldsTheLock)
{
    views->m_ApplyEnabled = 1;
    const size_t before = Entries();
    EXPECT_EQ(task->m_ApplyHelper.DoSetView(ToolUnknown(), ViewsUnknown()), S_OK);
    EXPECT_EQ(views->handOvers, 1);
    EXPECT_EQ(plugin.m_Setting, 7);
    EXPECT_EQ(Entries(), before + 1);
    // Without an element the helper does nothing.
    EXPECT_FALSE(task->m_ApplyHelper.ApplyElementChanges(nullptr, views.get(), true, nullptr));
}
