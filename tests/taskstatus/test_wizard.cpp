// The host's modify wizard over a task: the container it is handed and takes back, the host's
// modeless windows around the run, the changes the run keeps or cancels, and a second wizard.
#include "common.h"

#include <PluginInterface/vxwModifyWizard.h>

using namespace taskstatus;

namespace {

// A failing answer, with the top bit set. S_FALSE is tried beside it because it is a success code
// and yet must cancel too.
constexpr HRESULT kCancelled = static_cast<HRESULT>(0x80040111);

// A wizard that records the containers it is handed ("container" or "none").
class TestWizard : public IvxwModifyWizard {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IvxwModifyWizard))
            return E_NOINTERFACE;
        *out = static_cast<IvxwModifyWizard*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Counts without deleting, because the wizards live on the test's stack. A count back at 1
    // afterwards shows that the task gave up every reference it took.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(SetContainer)(IUnknown* container) override
    {
        // Notes only whether a container was passed and keeps no reference to it, so the wizard
        // cannot prolong the container's life.
        handed.push_back(container ? "container" : "none");
        return S_OK;
    }
    ULONG refs = 1;
    std::vector<std::string> handed;
};

}  // namespace

// Host is not called here, so the task has no server site from the test. The run still succeeds
// and the wizard gets its container and loses it again.
TEST_F(StatusTest, ModifyWizardWithoutAHost)
{
    TestWizard wizard;
    const Bstr name(u"Modify");
    EXPECT_EQ(api().RunModifyTaskWizard(&wizard, name), S_OK);
    EXPECT_EQ(wizard.handed, (std::vector<std::string>{"container", "none"}));
    EXPECT_EQ(wizard.refs, 1u);
    // Non-null at the start, so the null below must come from the call.
    IUnknown* active = &wizard;
    EXPECT_EQ(api().GetActiveModifyWizard(&active), S_FALSE);
    EXPECT_EQ(active, nullptr);
    EXPECT_EQ(api().RunModifyTaskWizard(nullptr, name), E_POINTER);
    // Neither the run nor the refused null wizard may leave a transaction or the task lock behind.
    EXPECT_FALSE(task->IsTransactionOpen());
    EXPECT_FALSE(task->InCommand());
}

TEST_F(StatusTest, ModifyWizardRunsWithTheHostsModelessWindowsDisabled)
{
    struct Case {
        const char* name;
        // Used twice: as the answer the host is set to give, and as the result RunModifyTaskWizard
        // must pass on.
        HRESULT answer;
        std::vector<tq::wstring> order;
    };
    // The callback inserts a block in every row, so the order shows what became of it: Step stays
    // after S_OK and is rolled back after any other answer, leaving A, B, C.
    const Case cases[] = {
        {"zero keeps the changes", S_OK, {u"A", u"B", u"C", u"Step"}},
        {"a failure cancels them", kCancelled, {u"A", u"B", u"C"}},
        {"S_FALSE cancels them", S_FALSE, {u"A", u"B", u"C"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh task for each row; the Step kept by the first would otherwise turn up in the
        // orders of the next two.
        TearDown();
        SetUp();
        TestWizard wizard;
        IUnknown* activeDuringRun = nullptr;
        tqhost::HostOptions options;
        options.modifyWizardResult = row.answer;
        // Captures the locals by reference, which works because it is called while
        // RunModifyTaskWizard is still on the stack. It has to be in the options before Host
        // receives them.
        options.duringModifyWizard = [&](const TQIM* record) -> HRESULT {
            EXPECT_TRUE(record && record->cbSize == sizeof(TQIM));
            EXPECT_EQ(api().GetActiveModifyWizard(&activeDuringRun), S_OK);
            // The wizard changes the task through its interface, without the task lock held.
            IvxwEBlock* made = nullptr;
            EXPECT_EQ(api().InsertBlock(&taskediting::kFull, 0, Api(c), TRUE, &made), S_OK);
            if (made) {
                // The name makes the new block recognizable in Order() after the run.
                CvxwEBlock::FromUnknown(made)->SetNameRaw(u"Step");
                made->Release();
            }
            return S_OK;
        };
        Host(options);
        const Bstr name(u"Modify");
        EXPECT_EQ(api().RunModifyTaskWizard(&wizard, name), row.answer);
        EXPECT_EQ(activeDuringRun, static_cast<IUnknown*>(&wizard));
        // The reference was taken inside the callback and must go before the wizard's count is
        // compared with 1.
        if (activeDuringRun)
            activeDuringRun->Release();
        EXPECT_EQ(Order(), row.order);
        EXPECT_EQ(wizard.handed, (std::vector<std::string>{"container", "none"}));
        std::vector<std::string> run = SiteCallsStarting("DisableModeless");
        const std::vector<std::string> wizardRuns = SiteCallsStarting("RunModifyWizard");
        EXPECT_EQ(run, (std::vector<std::string>{"DisableModeless(1)", "DisableModeless(0)"}));
        EXPECT_EQ(wizardRuns, (std::vector<std::string>{"RunModifyWizard({D49D14A8-8D7B-41EE-9CFD-84511BD4AD29},"
                                                        "{C643C1FC-4863-4D10-9626-5C0D4D9795C0})"}));
        // The run lies between the two switches.
        const auto calls = tqhost::SiteCalls();
        // A call that was not recorded gets the position past the end. If the run were missing,
        // the second comparison would fail, as nothing lies beyond that position.
        const auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
        EXPECT_LT(at("DisableModeless(1)"), at(wizardRuns.empty() ? "" : wizardRuns[0]));
        EXPECT_LT(at(wizardRuns.empty() ? "" : wizardRuns[0]), at("DisableModeless(0)"));
        EXPECT_EQ(wizard.refs, 1u);
        EXPECT_FALSE(task->IsTransactionOpen());
        EXPECT_FALSE(task->InCommand());
    }
}

// The second wizard is started from inside the first one's run, so the two calls are nested and
// the second ends before the first returns.
TEST_F(StatusTest, ASecondModifyWizardReplacesTheFirst)
{
    TestWizard first;
    TestWizard second;
    std::vector<IUnknown*> active;
    int runs = 0;
    tqhost::HostOptions options;
    options.duringModifyWizard = [&](const TQIM*) -> HRESULT {
        IUnknown* now = nullptr;
        api().GetActiveModifyWizard(&now);
        active.push_back(now);
        // The pointer is kept for comparison only; both wizards outlive the list because they
        // stand on the same stack frame.
        if (now)
            now->Release();
        // The callback serves both runs, and the counter ends the nesting: run 1 starts the second
        // wizard, run 2 starts nothing.
        if (++runs == 1) {
            const Bstr name(u"Second");
            EXPECT_EQ(api().RunModifyTaskWizard(&second, name), S_OK);
        }
        return S_OK;
    };
    Host(options);
    const Bstr name(u"First");
    EXPECT_EQ(api().RunModifyTaskWizard(&first, name), S_OK);
    // The first entry is noted before the nested run begins and the second inside it, so this
    // order proves the replacement.
    EXPECT_EQ(active, (std::vector<IUnknown*>{&first, &second}));
    EXPECT_TRUE(Reported(u"Already running a modify wizard."));
    EXPECT_EQ(first.handed, (std::vector<std::string>{"container", "none"}));
    EXPECT_EQ(second.handed, (std::vector<std::string>{"container", "none"}));
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 1u);
    IUnknown* left = nullptr;
    // Once both have returned no wizard is active; the first does not come back when the second
    // ends.
    EXPECT_EQ(api().GetActiveModifyWizard(&left), S_FALSE);
    EXPECT_FALSE(task->IsTransactionOpen());
}
