// The playback rate, the view update mode and the animated flag, activation by index and the
// standalone application's answers, each on a real task.
#include <cstdint>
#include <string>
#include <vector>

#include <Task/Core/Language.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Hosting/StandaloneApp.h>
#include <Task/Plugins/PluginManager.h>

#include "../engine/common.h"

using enginetest::EngineTest;

namespace {

// Adds two readers to the engine fixture that turn recorded hints and recorded site calls into
// plain vectors, so a test compares a whole sequence at once.
class NeighboursTest : public EngineTest {
protected:
    // Gathers the rates from every hint since the last listener.Clear(), in the listener's order.
    // Hints without m_OfflineValueChanged are skipped, so hints about other things cannot upset
    // the comparison.
    std::vector<double> RateHints()
    {
        std::vector<double> out;
        for (const auto& hint : listener.Hints())
            if (hint->m_OfflineValueChanged)
                out.push_back(hint->m_OfflineValue);
        return out;
    }
    // rfind with position 0 can match only at the start of the string, which makes it a prefix
    // test. Other site calls are left out.
    static std::vector<std::string> MessageBoxes()
    {
        std::vector<std::string> out;
        for (const auto& call : tqhost::SiteCalls())
            if (call.rfind("ShowMessageBox", 0) == 0)
                out.push_back(call);
        return out;
    }
};

TEST_F(NeighboursTest, ThePlaybackRateStartsAtOneAndHintsOnlyOnAChange)
{
    CvxwOfflineDataManager* manager = task->GetOfflineDataManager();
    ASSERT_NE(manager, nullptr);
    double rate = 0;
    ASSERT_EQ(manager->GetPlaybackRate(&rate), S_OK);
    EXPECT_EQ(rate, 1.0);
    EXPECT_EQ(manager->GetPlaybackRate(nullptr), E_POINTER);

    // Drops the hints of the set-up, because RateHints reads the whole list and must start as
    // empty as expected does.
    listener.Clear();
    struct Row {
        double set;
        bool hinted;
    };
    // Each row starts from the rate the previous row left. The first sets 1.0 over the initial 1.0
    // and gives no hint; at the end the hints are 0.001, 0.0 and 1000.0.
    const Row rows[] = {{1.0, false}, {0.001, true}, {0.001, false}, {0.0, true}, {1000.0, true}, {1000.0, false}};
    std::vector<double> expected;
    for (const auto& row : rows) {
        EXPECT_EQ(manager->SetPlaybackRate(row.set), S_OK);
        if (row.hinted)
            expected.push_back(row.set);
        EXPECT_EQ(RateHints(), expected) << "after " << row.set;
        ASSERT_EQ(manager->GetPlaybackRate(&rate), S_OK);
        EXPECT_EQ(rate, row.set);
    }
}

TEST_F(NeighboursTest, TheViewUpdateModeTakesZeroToTwoAndTheEngineReadsIt)
{
    EXPECT_EQ(area->GetViewUpdateMode(), 1u);
    struct Row {
        uint32_t set;
        HRESULT result;
        uint32_t after;
    };
    // A refused value keeps the mode of the row before: 3 and 0xFFFFFFFF both leave the 2 set by
    // the second row. The last row returns to the initial 1.
    const Row rows[] = {{0, S_OK, 0}, {2, S_OK, 2}, {3, E_INVALIDARG, 2}, {0xFFFFFFFFu, E_INVALIDARG, 2}, {1, S_OK, 1}};
    for (const auto& row : rows) {
        EXPECT_EQ(area->SetViewUpdateMode(row.set), row.result) << row.set;
        EXPECT_EQ(area->GetViewUpdateMode(), row.after) << row.set;
        EXPECT_EQ(Engine()->ViewUpdateMode(), row.after) << row.set;
    }
    // The flag is changed only between Lock and Unlock. The loop ends on true, so it is set back
    // to false before the lock is given up.
    ASSERT_TRUE(Lock());
    for (bool animated : {true, false, true}) {
        Engine()->SetAnimatedExecution(animated);
        EXPECT_EQ(Engine()->IsAnimatedExecution(), animated);
    }
    Engine()->SetAnimatedExecution(false);
    Unlock();
}

TEST_F(NeighboursTest, ActivationByIndexChangesOnlyForAListedIndexAndNotDuringARun)
{
    // Messages go to the explorer's server site.
    const CtqComPtr<IUnknown> site = tqhost::CreateHostSite();
    CtqComPtr<IvxServerSite> server;
    ASSERT_EQ(site->QueryInterface(IID_IvxServerSite, reinterpret_cast<void**>(&server)), S_OK);
    CvxwPluginManager::StaticSetServerSite(server.get());
    // The server site is static and would outlast this test. The destructor clears it even when an
    // ASSERT leaves the test early, and it runs before server and site are released because it is
    // declared after them.
    struct SiteReset {
        ~SiteReset() { CvxwPluginManager::StaticSetServerSite(nullptr); }
    } siteReset;
    CvxwWorkAreaManager* manager = task->GetWorkAreaManager();
    const auto second = manager->CreateWorkArea(u"Second", u"", false);
    ASSERT_EQ(manager->GetWorkAreaCount(), 2u);
    // Creating the second work area may have reached the site too; from here on, only calls made
    // by the activations count.
    tqhost::ClearSiteCalls();

    struct Row {
        uint32_t index;
        size_t active;
    };
    // Equal to and above the list size leave the active one.
    const Row rows[] = {{1, 1}, {2, 1}, {7, 1}, {0, 0}, {0xFFFFFFFFu, 0}, {1, 1}, {1, 1}};
    // The rows build on each other: 1 activates the second area, 2 and 7 leave it active, 0 goes
    // back to the first, and 0xFFFFFFFF leaves that one. The last two rows activate 1 and then
    // repeat it.
    for (const auto& row : rows) {
        manager->ActivateWorkAreaByIndex(row.index);
        EXPECT_EQ(manager->GetActiveWorkArea().get(), manager->GetWorkArea(row.active).get()) << row.index;
    }
    EXPECT_TRUE(MessageBoxes().empty());

    // A run of the active work area refuses the change, and the person is told so.
    CvxwExecutionEngine* running = second->GetExecutionEngine();
    // No run is started. An execute-complete event that is not signalled is enough for the manager
    // to treat the area as running.
    ASSERT_TRUE(ResetEvent(running->GetExecuteCompleteEvent()));
    EXPECT_EQ(manager->SetActiveWorkArea(area.get()), static_cast<HRESULT>(0x80040101));
    manager->ActivateWorkAreaByIndex(0);
    EXPECT_EQ(manager->GetActiveWorkArea().get(), second.get());
    manager->ActivateWorkAreaByIndex(2);
    // Signalled again before the next ASSERT can leave the test, so the engine does not go into
    // tear-down looking busy.
    SetEvent(running->GetExecuteCompleteEvent());
    const std::vector<std::string> shown = MessageBoxes();
    ASSERT_EQ(shown.size(), 1u) << "one refusal, none for the index past the list";
    const std::string text = ",text=" + tq::ToUtf8(vxwLoadResourceString(432)) + ")";
    EXPECT_EQ(shown[0].rfind("ShowMessageBox(style=0x10,", 0), 0u) << shown[0];
    // With an empty resource string the expected ending would shrink to ",text=)" and a message
    // without text would pass.
    EXPECT_NE(vxwLoadResourceString(432), u"");
    // The min keeps the start position from wrapping below zero when the record is shorter than
    // the expected ending: a record of 10 characters against 20 is then compared from position 0
    // and simply fails.
    EXPECT_EQ(shown[0].substr(shown[0].size() - std::min(shown[0].size(), text.size())), text);

    // Once the run ended the change goes through; null and a stranger are refused.
    manager->ActivateWorkAreaByIndex(0);
    EXPECT_EQ(manager->GetActiveWorkArea().get(), area.get());
    EXPECT_EQ(manager->SetActiveWorkArea(nullptr), E_FAIL);
    CtqComPtr<CTQComObject<CvxwWorkArea>> stranger;
    // Attach takes over the reference that tqCreateObject returns without adding one. The area was
    // never put into this manager's list, hence E_INVALIDARG, while null gives E_FAIL.
    stranger.Attach(tqCreateObject<CvxwWorkArea>());
    EXPECT_EQ(manager->SetActiveWorkArea(stranger.get()), E_INVALIDARG);
    EXPECT_EQ(manager->GetActiveWorkArea().get(), area.get());
    EXPECT_EQ(MessageBoxes().size(), 1u);
}

TEST_F(NeighboursTest, TheStandaloneQueriesAnswerOneWithoutAnApplicationAndByContextWithOne)
{
    IUnknown* own = task->GetTaskInterface();
    CtqComPtr<CTQComObject<CvxwTask>> other;
    other.Attach(tqCreateObject<CvxwTask>());
    IUnknown* stranger = other->GetTaskInterface();
    ASSERT_EQ(CvxwStandaloneApp::Get(), nullptr);

    CvxwStandaloneApp app;
    app.RegisterContext(11, own, false, false);  // plain window
    app.RegisterContext(12, own, true, false);   // dialog of its caller
    app.RegisterContext(13, own, false, true);   // child of its caller's window
    app.RegisterContext(14, stranger, true, true);
    app.RegisterContext(15, own, true, false);
    app.RemoveContext(15);

    struct Row {
        uint32_t thread;
        IUnknown* task;
        HRESULT dialog, ownThread, plain;  // with the application installed
    };
    // The thread alone decides ownThread, while the other two answers also need the matching task.
    // Thread 14 belongs to stranger, so asking with own gives S_OK only for ownThread. Thread 15
    // was removed and 99 never registered, so both answer S_FALSE throughout.
    const Row rows[] = {
        {11, own, S_FALSE, S_OK, S_OK},          {12, own, S_OK, S_OK, S_FALSE},
        {13, own, S_FALSE, S_OK, S_FALSE},       {14, own, S_FALSE, S_OK, S_FALSE},
        {14, stranger, S_OK, S_OK, S_FALSE},     {11, stranger, S_FALSE, S_OK, S_FALSE},
        {15, own, S_FALSE, S_FALSE, S_FALSE},    {99, own, S_FALSE, S_FALSE, S_FALSE},
        {11, nullptr, S_FALSE, S_OK, S_FALSE},
    };
    // The last pass checks that removing the application restores the S_FALSE answers, and it also
    // leaves no static pointer to the local app behind.
    for (bool installed : {false, true, false}) {
        CvxwStandaloneApp::Install(installed ? &app : nullptr);
        for (const auto& row : rows) {
            const std::string at = std::to_string(row.thread) + (installed ? " installed" : " none");
            EXPECT_EQ(CvxwStandaloneApp::IsDialogModeOnThread(row.task, row.thread), installed ? row.dialog : S_FALSE)
                << at;
            EXPECT_EQ(CvxwStandaloneApp::IsOwnThread(row.thread), installed ? row.ownThread : S_FALSE) << at;
            EXPECT_EQ(CvxwStandaloneApp::IsPlainWindowOnThread(row.task, row.thread), installed ? row.plain : S_FALSE)
                << at;
        }
    }
    // Another interface of the same task is the same task.
    CtqComPtr<IUnknown> identity;
    // The IUnknown pointer may have another value than own, so contexts must be matched by object
    // identity and not by comparing raw pointers. The queries go to app directly because it is no
    // longer installed.
    ASSERT_EQ(own->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(app.IsPlainWindowContext(identity.get(), 11), S_OK);
    EXPECT_EQ(app.IsDialogContext(identity.get(), 12), S_OK);
}

}  // namespace
