// The manager's pages and their activation: the first pages of a task, activation and its refusals
// with their hints, undo and host notification, silent pages, the searches, the list read by a
// plug-in and the task's clean-up.
#include <functional>

#include <objbase.h>

#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Plugins/InUseInfoList.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>

#include "common.h"
#include "kit/kitstyle.h"

namespace {

using wam::Area;

// KitScenario registers this style and the next under their GUIDs, and the tests create them by
// these through the plug-in manager.
constexpr GUID kPagesStyle = {0x5A1E0001, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 0x77}};
// A style whose preparation of a new page throws.
constexpr GUID kThrowingStyle = {0x5A1E0002, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 0x78}};

// Adds two styles to the fixture: one whose answers a test can set, and one that fails while it
// prepares a page.
class ManagerCoreTest : public wam::ManagerTest {
protected:
    tqkit::Scenario KitScenario() override
    {
        tqkit::Scenario scenario = wam::ManagerTest::KitScenario();
        tqkit::TypeDesc style;
        style.tag = "Y";
        style.kind = tqkit::Kind::Style;
        style.type = kPagesStyle;
        style.name = u"Pages";
        scenario.Type(style);
        // The same description serves for the second style: the kind stays, while tag, type and
        // name are replaced. The failure is added after the first style was registered.
        style.tag = "Z";
        style.type = kThrowingStyle;
        style.name = u"Throwing";
        style.failing = {"NewTask:throw"};
        scenario.Type(style);
        return scenario;
    }
    void TearDown() override
    {
        // The style is detached while the task still exists, before the base class takes the
        // fixture down. The check covers a set-up that ended without a task.
        if (task)
            task->SetActiveStyle(nullptr);
        wam::ManagerTest::TearDown();
    }
};

TEST_F(ManagerCoreTest, ANewTaskHasOneActivePageAndAWorkAreaStyleASecondLoggedOne)
{
    const Area first = M()->GetActiveWorkArea();
    ASSERT_TRUE(first);
    EXPECT_EQ(M()->GetWorkAreaCount(), 1u);
    EXPECT_EQ(first->m_NameResourceID, 147u);
    EXPECT_EQ(first->m_DescriptionResourceID, 496u);
    EXPECT_EQ(M()->GetPrimaryWorkArea(), first);

    // The same initialisation under a style that keeps work areas adds the logged-data page.
    CvxwEStyle* made = Manager()->CreateStyle(task.get(), kPagesStyle, false);
    ASSERT_NE(made, nullptr);
    task->SetActiveStyle(made);
    CtqComPtr<IvxwKitStyleControl> control;
    // The control interface lets the test set what the style answers. It is fetched before the
    // reference from CreateStyle is given back.
    made->m_PluginObject->QueryInterface(IID_IvxwKitStyleControl, reinterpret_cast<void**>(&control));
    // The task holds the style as its active one from here on. The cast names the interface whose
    // Release is meant.
    static_cast<IvxwEStyle7*>(made)->Release();
    ASSERT_TRUE(control);
    // Without the style's answer one page stays one page.
    M()->Init(task.get());
    EXPECT_EQ(M()->GetWorkAreaCount(), 1u);
    // This answer is what makes Init add the second page; the same call without it has just left
    // one.
    ASSERT_EQ(control->SetAnswer("UsesUniqueDataNames", S_OK), S_OK);
    M()->Init(task.get());
    ASSERT_EQ(M()->GetWorkAreaCount(), 2u);
    const Area second = M()->GetWorkArea(1);
    EXPECT_EQ(M()->GetActiveWorkArea(), first);
    EXPECT_EQ(second->m_NameResourceID, 145u);
    EXPECT_EQ(second->m_DescriptionResourceID, 497u);
    EXPECT_EQ(second->GetProcessesLoggedData(), S_OK);
    // The added page is listed but not yet set up in full; that waits for its first activation.
    EXPECT_TRUE(second->m_PendingFirstActivation);
    // Initialised once more it keeps its two pages.
    M()->Init(task.get());
    // Init tops the list up and does not append blindly: a repeated call finds both pages and adds
    // no third.
    EXPECT_EQ(M()->GetWorkAreaCount(), 2u);

    // A task that keeps several pages names the framework's package among the ones it uses.
    CvxwInUseInfoList used(nullptr);
    M()->GetInUseInfo(used);
    EXPECT_EQ(used.m_PackageMap.count(tq::MakeGuid("4050B054-25D9-42C8-9B8D-A1C218F78A2B")), 1u);
    EXPECT_TRUE(Problems().empty());
}

// What SetActiveWorkArea answers for each kind of argument, and whether anything changed.
TEST_F(ManagerCoreTest, ActivationAnswersAndChangesOnlyForAnotherListedPageOutsideARun)
{
    const Area first = M()->GetActiveWorkArea();
    const Area second = Create(u"B");
    CtqComPtr<CTQComObject<CvxwTask>> other = tqkit::NewRegisteredTask();
    const Area foreign = other->GetWorkAreaManager()->GetActiveWorkArea();
    const Area removed = Create(u"C");
    // The page leaves the list, but the test still holds it, so the case below can offer a real
    // page that is no longer listed.
    ASSERT_EQ(M()->RemoveWorkArea(removed->GetUnknown()), S_OK);
    // An object that answers IUnknown but is not a page.
    tqkit::RecordingListener plugin;

    struct Case {
        const char* name;
        std::function<IUnknown*()> argument;
        bool running;
        HRESULT expected;
        const char* pages;
    };
    // The last case is the one that changes the active page. It has to stay last, because the
    // others expect to start from "Page* B".
    const Case cases[] = {
        {"null", [] { return static_cast<IUnknown*>(nullptr); }, false, E_FAIL, "Page* B"},
        {"the active page", [&] { return first->GetUnknown(); }, false, S_OK, "Page* B"},
        {"a page of another task", [&] { return foreign->GetUnknown(); }, false, E_INVALIDARG, "Page* B"},
        {"a removed page", [&] { return removed->GetUnknown(); }, false, E_INVALIDARG, "Page* B"},
        {"a plug-in's object", [&] { return static_cast<IUnknown*>(&plugin); }, false, E_INVALIDARG, "Page* B"},
        {"another page during a run", [&] { return second->GetUnknown(); }, true, HRESULT(0x80040101), "Page* B"},
        {"another page", [&] { return second->GetUnknown(); }, false, S_OK, "Page B*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.running)
            Run(first);
        const size_t actions = Actions();
        const size_t notices = task->HostNotifications().size();
        listener.Clear();
        // The call goes through the interface because its argument may be any IUnknown, even one
        // that is not a page.
        EXPECT_EQ(static_cast<IvxwWorkAreaManager2*>(M())->SetActiveWorkArea(c.argument()), c.expected);
        EXPECT_EQ(Pages(), c.pages);
        // S_OK alone does not mean a change: the page already active also answers S_OK, with the
        // list still "Page* B". Of the seven cases just the last one, with "Page B*", counts as
        // changed.
        const bool changed = c.expected == S_OK && std::string(c.pages) != "Page* B";
        EXPECT_EQ(Actions(), actions + (changed ? 1 : 0));
        EXPECT_EQ(listener.Hints().empty(), !changed);
        // Asks for at least one new notification, not for an exact number, whereas the undo count
        // above must match exactly.
        EXPECT_EQ(task->HostNotifications().size() > notices, changed);
        if (c.running) {
            running.EndRun();
            // Takes the test's engine off the page, so the next case activates without a run.
            first->SetExecutionEngine(nullptr);
        }
    }
    // The host heard of the page shown with the activation's flags.
    ASSERT_FALSE(task->HostNotifications().empty());
    // All three bits of the mask (0x800, 0x400 and 0x10) must be set; other bits are not looked
    // at.
    EXPECT_EQ(task->HostNotifications().back() & 0xC10u, 0xC10u);
    other = nullptr;
}

TEST_F(ManagerCoreTest, ActivationByIndexStopsAtTheListsEndAndIsRefusedDuringARun)
{
    Create(u"B");
    // With two pages the valid indexes are 0 and 1, so 2 is the first one past the end and must be
    // ignored.
    M()->ActivateWorkAreaByIndex(2);
    EXPECT_EQ(Pages(), "Page* B");
    Run(M()->GetActiveWorkArea());
    M()->ActivateWorkAreaByIndex(1);
    EXPECT_EQ(Pages(), "Page* B");
    running.EndRun();
    // The same call that was refused a moment ago succeeds, so it was the run and not the index
    // that stopped it.
    M()->ActivateWorkAreaByIndex(1);
    EXPECT_EQ(Pages(), "Page B*");
}

TEST_F(ManagerCoreTest, UndoAndRedoOfAnActivationSendTheSameKindsOfHints)
{
    const Area second = Create(u"B");
    // Drops the "added" hint of the create, which would otherwise be counted with the activation.
    listener.Clear();
    ASSERT_EQ(M()->SetActiveWorkArea(second.get()), S_OK);
    // The hints of the first activation become the yardstick for undo and redo, their order
    // included.
    const std::vector<std::string> done = HintKinds();
    EXPECT_EQ(done, (std::vector<std::string>{"active", "block"}));
    listener.Clear();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Pages(), "Page* B");
    EXPECT_EQ(HintKinds(), done);
    listener.Clear();
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Pages(), "Page B*");
    EXPECT_EQ(HintKinds(), done);
}

TEST_F(ManagerCoreTest, ASilentActivePageDropsHintsMeantForItButGetsHintsForAll)
{
    CtqComPtr<IvxwWorkArea> made;
    ASSERT_EQ(M()->CreateSilentWorkArea(0, 0, 1, &made), S_OK);
    // A silent page is active as soon as it is created, without a separate activation.
    const Area silent = M()->GetActiveWorkArea();
    ASSERT_TRUE(tqIsSameComObject(made, silent->GetUnknown()));
    tqkit::RecordingListener onPage;
    silent->m_ListenerHub.AddListener(&onPage);
    struct Case {
        bool forAll;
        size_t heard;
    };
    // Both listeners, the fixture's and the one on the page's own hub, must agree: 0 hints for the
    // first case and 1 for the second.
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.forAll ? "for all" : "for the active page");
        listener.Clear();
        onPage.Clear();
        const auto hint = vxwCreateUpdateHint();
        hint->m_Changed = true;
        hint->m_ForAllWorkAreas = c.forAll;
        M()->DispatchUpdateHint(hint.get());
        EXPECT_EQ(onPage.Hints().size(), c.heard);
        EXPECT_EQ(listener.Hints().size(), c.heard);
    }
    // The listener lives on this test's stack while the page outlives the test body, so the hub
    // must not keep a pointer to it.
    silent->m_ListenerHub.RemoveListener(&onPage);
}

TEST_F(ManagerCoreTest, TheListReadsAndTheCleanUpLeaveTheFirstPageActive)
{
    Create(u"B");
    const Area third = Create(u"C", true);
    ULONG count = 0;
    // A null array asks for the count alone.
    EXPECT_EQ(M()->GetWorkAreas(nullptr, &count), S_OK);
    EXPECT_EQ(count, 3u);
    IvxwWorkArea** array = nullptr;
    ASSERT_EQ(M()->GetWorkAreas(&array, &count), S_OK);
    ASSERT_NE(array, nullptr);
    for (ULONG i = 0; i < count; ++i) {
        EXPECT_TRUE(tqIsSameComObject(array[i], M()->GetWorkArea(i)->GetUnknown()));
        // The caller owns a reference to each page returned, and the array itself, which goes back
        // through CoTaskMemFree.
        array[i]->Release();
    }
    CoTaskMemFree(array);
    CtqComPtr<IvxwWorkArea> found;
    EXPECT_EQ(M()->FindWorkArea(third->GetID(), &found), S_OK);
    EXPECT_TRUE(tqIsSameComObject(found, third->GetUnknown()));
    // Emptied first, so that the check after the failed search cannot be met or missed because of
    // the earlier result.
    found = nullptr;
    EXPECT_EQ(M()->FindWorkArea(GUID_NULL, &found), S_FALSE);
    EXPECT_FALSE(found);

    ASSERT_TRUE(Enter());
    // Starts from "Page B C*" inside the task lock: the clean-up must drop two pages, the active
    // one among them, and hand the active mark back to the first.
    M()->Cleanup(false, false);
    Exit();
    EXPECT_EQ(Pages(), "Page*");

    // An empty list: the count 0 and no array.
    M()->Clear();
    // A deliberately wrong non-null value, never followed: the null found afterwards proves that
    // the call wrote the pointer.
    array = reinterpret_cast<IvxwWorkArea**>(&count);
    EXPECT_EQ(M()->GetWorkAreas(&array, &count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(array, nullptr);
    // Gives the emptied manager a page again before the fixture is taken down.
    M()->Init(task.get());
}

TEST_F(ManagerCoreTest, DataOfAnInactivePageIsFoundTheActivePageFirst)
{
    ASSERT_TRUE(Enter());
    CvxwEData* data = Output(Append(), u"P");
    Exit();
    ASSERT_NE(data, nullptr);
    // The data was made on the first page, which becomes inactive here, so a search of the active
    // page alone would miss it.
    const Area second = Create(u"B", true);
    EXPECT_EQ(Pages(), "Page B*");
    const CtqComPtr<IUnknown> found = M()->FindData(data->m_Id);
    EXPECT_TRUE(tqIsSameComObject(found, data->GetElementIdentity()));
    GUID none = GUID_NULL;
    // A fresh GUID belongs to no data, so the search has to go through the pages and come back
    // empty.
    CoCreateGuid(&none);
    EXPECT_FALSE(M()->FindData(none));
}

TEST_F(ManagerCoreTest, TheManagerAnswersItsTwoIdentitiesAndItsItemInterfaces)
{
    IUnknown* unknown = M()->GetUnknown();
    static const GUID kFirst = {0x93781C71, 0x9F55, 0x4FBE, {0xA1, 0x46, 0x7D, 0xEE, 0x3B, 0xDD, 0xD8, 0x80}};
    static const GUID kSecondId = {0x726D0919, 0x058D, 0x4D4A, {0x94, 0xF6, 0x63, 0xEF, 0xDE, 0x5C, 0x1F, 0x50}};
    // Each of the four ids must lead to the same COM object, not to a helper with an identity of
    // its own.
    for (const GUID* iid : {&kFirst, &kSecondId, &tq::uuidof<IvxMenu>(), &tq::uuidof<IvxToolbar>()}) {
        CtqComPtr<IUnknown> answered;
        EXPECT_EQ(unknown->QueryInterface(*iid, reinterpret_cast<void**>(&answered)), S_OK);
        EXPECT_TRUE(tqIsSameComObject(answered, unknown));
    }
    CtqComPtr<IUnknown> owner;
    EXPECT_EQ(M()->GetTask(&owner), S_OK);
    EXPECT_TRUE(tqIsSameComObject(owner, task->GetUnknown()));
}

// The activation that completes a new page's set-up under a style whose preparation of the page
// throws leaves the task lock, the host's batch and the hints as they were before it.
TEST_F(ManagerCoreTest, AFirstActivationThatThrowsLeavesTheLockTheBatchAndTheHintsAsTheyWere)
{
    CvxwEStyle* made = Manager()->CreateStyle(task.get(), kThrowingStyle, false);
    ASSERT_NE(made, nullptr);
    task->SetActiveStyle(made);
    static_cast<IvxwEStyle7*>(made)->Release();
    // The fourth argument is true here, unlike in the fixture's Create. The page must still be
    // pending, as its set-up is what runs into the failing style.
    const Area page = M()->CreateWorkArea(u"B", u"", false, true, false);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->m_PendingFirstActivation);
    bool thrown = false;
    try {
        M()->SetActiveWorkArea(page.get());
    } catch (long) {
        // The failure arrives as a long; an exception of another type would not be caught here and
        // would fail the test.
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    // A lock, batch or saved page that was taken before the throw and not given back would show in
    // these three checks.
    EXPECT_FALSE(task->IsLocked());
    EXPECT_EQ(task->m_HostBatchDepth, 0u);
    EXPECT_FALSE(M()->GetSavedActiveWorkArea());
    // Hints are delivered again, for the active page as for all.
    for (const bool forAll : {false, true}) {
        listener.Clear();
        const auto hint = vxwCreateUpdateHint();
        hint->m_Changed = true;
        hint->m_ForAllWorkAreas = forAll;
        task->SendUpdateHint(hint.get());
        EXPECT_EQ(listener.Hints().size(), 1u) << forAll;
    }
}

// A page whose active log carries the group's state flag comes up without an active log.
TEST_F(ManagerCoreTest, APageWhoseActiveLogIsMarkedComesUpWithoutIt)
{
    const Area second = Create(u"B");
    CtqComPtr<IvxwLoggedDataGroup> made;
    ASSERT_EQ(task->GetOfflineDataManager()->CreateLoggedGroup(nullptr, nullptr, 0, &made), S_OK);
    CtqComPtr<IvxwOfflineDataGroup> log;
    made->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&log));
    ASSERT_TRUE(log);
    {
        // The log is put straight into the page's field under the page's lock. The braces end the
        // lock before any activation.
        CtqSingleLock lock(second->m_Lock);
        second->m_ActiveLog = log;
    }
    // A new log re-arms the playback of the page it joins; an activation waits for no run.
    const auto idle = [&] { return M()->GetActiveWorkArea()->GetExecutionEngine()->WaitForExecuteComplete(10000); };
    // The order matters: with 0 the page keeps its log, which the round with 1 then needs in order
    // to lose it.
    for (const uint8_t flag : {0, 1}) {
        SCOPED_TRACE(flag);
        CvxwOfflineDataGroup::FromUnknown(log)->m_Flagged = flag;
        ASSERT_TRUE(idle());
        ASSERT_EQ(M()->SetActiveWorkArea(second.get()), S_OK);
        EXPECT_EQ(second->GetActiveLog().get() != nullptr, flag == 0);
        ASSERT_TRUE(idle());
        // Goes back to the first page, so the next round activates the second one anew and does
        // not find it active already.
        ASSERT_EQ(M()->SetActiveWorkArea(M()->GetWorkArea(0).get()), S_OK);
    }
    EXPECT_FALSE(task->IsLocked());
}

}  // namespace
