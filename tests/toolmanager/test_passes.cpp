// The passes of the managers over all tools: the run notifications in both scopes with their
// orders and the refusal rule, the post-load call, the in-use list and the pop-up menu.
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <Task/Plugins/InUseInfoList.h>
#include <Task/Plugins/PluginManager.h>

#include "common.h"

namespace toolmanager {
namespace {

// Who heard an operation, by the names the test gives its tools.
struct PassLog {
    // The context of one callback. It carries the log as well, because the kit calls a plain
    // function with a single pointer.
    struct Name {
        PassLog* log;
        std::string name;
    };
    // Guards the heard list, since a callback may run on another thread than the test.
    std::mutex lock;
    std::vector<std::string> heard;
    // Held by pointer so that the addresses given to the kit stay valid when the vector grows.
    std::vector<std::unique_ptr<Name>> names;

    static void Hear(void* context)
    {
        auto* name = static_cast<Name*>(context);
        std::lock_guard<std::mutex> guard(name->log->lock);
        name->log->heard.push_back(name->name);
    }
    void Listen(const CtqComPtr<IvxwKitToolControl>& control, const std::string& name,
                std::initializer_list<const char*> operations)
    {
        // Stored before the callbacks are set, because they are given its address.
        names.push_back(std::make_unique<Name>(Name{this, name}));
        ASSERT_TRUE(control);
        for (const char* operation : operations)
            control->SetCallback(operation, &Hear, names.back().get());
    }
    // Hands out what was heard and leaves the list empty, so it also serves to discard earlier
    // entries before a case.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(heard, {});
    }
};

// Set-up and tear-down walk this same list, so a callback that is set here is also removed again.
constexpr std::initializer_list<const char*> kRunOperations = {
    "NotifyPreExecuteQuery", "NotifyPreExecute", "NotifyExecutePass", "NotifyLoopComplete",
    "NotifyExecutionStarting", "NotifyExecutionStopped", "PostLoadFromStorage2"};

class PassTest : public ToolManagerTest {
protected:
    void SetUp() override
    {
        ToolManagerTest::SetUp();
        // A fatal failure in the base set-up does not stop this function by itself, and the task
        // could be missing.
        if (HasFatalFailure())
            return;
        // Shared B made before shared A: the passes go by type, not by creation.
        sharedB = Create(kBeta);
        sharedA = Create(kAlpha);
        localA = Create(kAlpha, false);
        // Made through the second work area's own manager, since the task's manager would place it
        // in the active one. It stays silent until that work area becomes active.
        otherA = second->GetToolManager()->CreateTool(&kAlpha, false, true, false, nullptr);
        ASSERT_TRUE(sharedA && sharedB && localA && otherA);
        // The first letter gives the scope: S for the task, L for the active work area, X for the
        // other one. The second letter gives the type.
        log.Listen(Control(sharedA.get()), "SA", kRunOperations);
        log.Listen(Control(sharedB.get()), "SB", kRunOperations);
        log.Listen(Control(localA.get()), "LA", kRunOperations);
        log.Listen(Control(otherA.get()), "XA", kRunOperations);
    }
    // The callbacks point into the log, so they are removed before it goes away. Control gives an
    // empty holder for a tool that set-up did not make, and the loop skips it.
    void TearDown() override
    {
        for (const Tool& tool : {sharedA, sharedB, localA, otherA})
            if (const auto control = Control(tool.get()))
                for (const char* operation : kRunOperations)
                    control->SetCallback(operation, nullptr, nullptr);
        sharedA = sharedB = localA = otherA = nullptr;
        ToolManagerTest::TearDown();
    }

    Tool sharedA, sharedB, localA, otherA;
    PassLog log;
};

TEST_F(PassTest, EachNotificationReachesTheTaskAndTheActiveWorkAreaInItsOrder)
{
    // Within the task's tools Alpha comes before Beta although Beta was made first. The work
    // area's tools are called as one group after or before them, depending on the notification.
    const std::vector<std::string> taskFirst = {"SA", "SB", "LA"};
    const std::vector<std::string> areaFirst = {"LA", "SA", "SB"};
    const struct {
        const char* name;
        std::function<void()> pass;
        std::vector<std::string> heard;
    } cases[] = {
        {"pre-execute query", [&] { EXPECT_EQ(Shared().NotifyPreExecuteQuery(2), S_OK); }, taskFirst},
        {"pre-execute", [&] { EXPECT_EQ(Shared().NotifyPreExecute(2), S_OK); }, taskFirst},
        {"execute pass", [&] { EXPECT_EQ(Shared().NotifyExecutePass(2), S_OK); }, taskFirst},
        {"loop complete", [&] { EXPECT_EQ(Shared().NotifyLoopComplete(7), S_OK); }, taskFirst},
        {"execution starting", [&] { Shared().NotifyExecutionStarting(2); }, areaFirst},
        {"execution stopped", [&] { Shared().NotifyExecutionStopped(2); }, areaFirst},
        // The work area's own manager reaches only its tools.
        {"a work area's pass", [&] { Local().NotifyExecutePass(2); }, {"LA"}},
        // Post-load goes to the manager's own tools only.
        {"post-load", [&] { EXPECT_EQ(Shared().PostLoadFromStorage(1, nullptr, 0), S_OK); }, {"SA", "SB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Throws away anything heard between the cases, such as calls caused by set-up.
        log.Take();
        c.pass();
        EXPECT_EQ(log.Take(), c.heard);
    }
    // The arguments are passed on unchanged.
    tqkit::ClearCalls();
    // There is a single Beta tool, so exactly one recorded call with the argument 7 is expected.
    Shared().NotifyLoopComplete(7);
    EXPECT_EQ(tqkit::Count("element:B", "NotifyLoopComplete(7)"), 1u);
    // Another work area made active: its tools hear it in place of the first one's.
    task->GetWorkAreaManager()->SetActiveWorkArea(second.get());
    log.Take();
    Shared().NotifyExecutionStarting(2);
    // The pass looks up the active work area when it runs, so XA takes the place of LA without any
    // new registration.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"XA", "SA", "SB"}));
}

// A failure from a task-level tool ends the pass at once and is returned unchanged. A failure from
// a work-area tool is ignored.
TEST_F(PassTest, OnlyATaskLevelToolCanRefuseARun)
{
    // With SB failing, SA and SB have heard the query but LA has not. 0x00040213 has no failure
    // bit, so the pass goes on and answers plain S_OK instead of that code.
    const struct {
        const char* name;
        CvxwETool* refuser;
        HRESULT answer;
        HRESULT result;
        std::vector<std::string> heard;
    } cases[] = {
        {"the first shared tool", sharedA.get(), E_FAIL, E_FAIL, {"SA"}},
        {"the second shared tool", sharedB.get(), static_cast<HRESULT>(0x80040101), static_cast<HRESULT>(0x80040101), {"SA", "SB"}},
        {"a work area's tool", localA.get(), E_FAIL, S_OK, {"SA", "SB", "LA"}},
        {"a positive answer", sharedA.get(), static_cast<HRESULT>(0x00040213), S_OK, {"SA", "SB", "LA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Control(c.refuser)->SetResult("NotifyPreExecuteQuery", c.answer);
        log.Take();
        EXPECT_EQ(Shared().NotifyPreExecuteQuery(4), c.result);
        EXPECT_EQ(log.Take(), c.heard);
        // Put back so that one case's refusal does not end the next case's pass early.
        Control(c.refuser)->SetResult("NotifyPreExecuteQuery", S_OK);
    }
}

// All tools of the manager are called whatever they answer, and a later S_OK does not erase an
// earlier result. S_FALSE followed by E_FAIL gives E_FAIL, and E_FAIL followed by S_OK still gives
// E_FAIL.
TEST_F(PassTest, PostLoadAnswersTheLastNonzeroResult)
{
    const struct {
        HRESULT a, b, result;
    } cases[] = {
        {S_OK, S_OK, S_OK},
        {static_cast<HRESULT>(0x00040210), S_OK, static_cast<HRESULT>(0x00040210)},
        {S_FALSE, E_FAIL, E_FAIL},
        {E_FAIL, S_OK, E_FAIL},
    };
    for (const auto& c : cases) {
        Control(sharedA.get())->SetResult("PostLoadFromStorage2", c.a);
        Control(sharedB.get())->SetResult("PostLoadFromStorage2", c.b);
        // A work area's tool is not this manager's.
        Control(localA.get())->SetResult("PostLoadFromStorage2", static_cast<HRESULT>(0x80040102));
        EXPECT_EQ(Shared().PostLoadFromStorage(2, nullptr, 0), c.result);
    }
    // With no tools left there is no result to keep, so the answer is S_OK.
    Shared().RemoveAllTools();
    EXPECT_EQ(Shared().PostLoadFromStorage(1, nullptr, 0), S_OK);
}

TEST_F(PassTest, PopupMenusComeFromTheTasksToolsThenTheWorkAreas)
{
    // Update hints serve here just as handy COM objects with separate identities. The local names
    // first and second hide the fixture's work areas in this test.
    const auto first = vxwCreateUpdateHint();
    const auto second = vxwCreateUpdateHint();
    const auto refused = vxwCreateUpdateHint();
    Control(sharedB.get())->SetPopupMenu(first->GetUnknown());
    Control(localA.get())->SetPopupMenu(second->GetUnknown());
    // An interface that comes back with a failure adds nothing, and is released.
    Control(sharedA.get())->SetPopupMenu(refused->GetUnknown());
    // SA is asked before SB, so adding its interface despite the failure would put it at index 0
    // and make the count three.
    Control(sharedA.get())->SetResult("GetPopupMenu", E_FAIL);
    std::vector<CtqComPtr<IUnknown>> contributors;
    Shared().GetPopupMenuContributors(contributors, task->GetUnknown());
    ASSERT_EQ(contributors.size(), 2u);
    EXPECT_EQ(contributors[0].get(), first->GetUnknown());
    EXPECT_EQ(contributors[1].get(), second->GetUnknown());
    // The kit objects let go of their menus before the count below is read.
    for (const Tool& tool : {sharedA, sharedB, localA})
        Control(tool.get())->SetPopupMenu(nullptr);
    contributors.clear();
    // AddRef answers the new count. 2 means that the test's own holder was the sole owner before,
    // so the interface that came with the failure was released. The next line takes this extra
    // reference back.
    EXPECT_EQ(refused->GetUnknown()->AddRef(), 2u);
    refused->GetUnknown()->Release();
}

TEST_F(ToolManagerTest, ToolsOfAnInUseTypeMarkTheTaskAndAreListed)
{
    // Cleared before each step, so a set flag can be traced to that one step.
    task->m_Modified = false;
    const Tool plain = Create(kAlpha);
    EXPECT_FALSE(task->IsModified());
    // Creating the tool already marks the task as modified, and showing it below marks it again.
    // The plain tool does neither.
    const Tool used = Create(kInUse);
    ASSERT_TRUE(used);
    EXPECT_TRUE(task->IsModified());
    task->m_Modified = false;
    Shared().ShowTool(used.get(), true);
    EXPECT_TRUE(task->IsModified());
    task->m_Modified = false;
    Shared().ShowTool(plain.get(), true);
    EXPECT_FALSE(task->IsModified());

    CvxwInUseInfoList list(nullptr);
    // The list is keyed by type, and the plain tool's type must not appear in it.
    Shared().GetInUseInfo(list);
    EXPECT_EQ(list.m_ItemMap.size(), 1u);
    EXPECT_EQ(list.m_ItemMap.count(kInUse), 1u);
    // A work area's manager lists its own tools only.
    CvxwInUseInfoList local(nullptr);
    Local().GetInUseInfo(local);
    EXPECT_TRUE(local.m_ItemMap.empty());
}

// Deactivating removes the shown entry, while ShowTool with false keeps it. The number is lost
// with the entry, so a second call answers 0xFFFFFFFF.
TEST_F(ToolManagerTest, DeactivatingDropsTheShownEntryAndAnswersItsNumber)
{
    const Tool shared = Create(kAlpha);
    const Tool local = Create(kBeta, false);
    const uint32_t sharedNumber = Shared().ActivateTool(shared.get());
    const uint32_t localNumber = Shared().ActivateTool(local.get());
    EXPECT_EQ(Shared().DeactivateTool(shared.get()), sharedNumber);
    // Through the task's manager to the work area's.
    EXPECT_EQ(Shared().DeactivateTool(local.get()), localNumber);
    EXPECT_FALSE(Shared().IsToolActive(shared.get()));
    EXPECT_FALSE(Shared().IsToolActive(local.get()));
    EXPECT_TRUE(Shown(Shared()).empty() && Shown(Local()).empty());
    EXPECT_EQ(Shared().DeactivateTool(shared.get()), 0xFFFFFFFFu);
    // Shown again, it draws a new number.
    EXPECT_NE(Shared().ActivateTool(shared.get()), sharedNumber);
}

TEST_F(ToolManagerTest, RefreshingRemovesTheToolsWhoseTypeIsGone)
{
    const Tool shared = Create(kAlpha);
    const Tool sharedBeta = Create(kBeta);
    const Tool local = Create(kAlpha, false);
    // While the types are registered, refreshing removes nothing, and both shared tools remain.
    EXPECT_EQ(Shared().RefreshTools(), S_OK);
    EXPECT_EQ(Shared().GetToolCount(), 2u);
    // The type's registration goes away (its descriptor stays with the tools that hold it).
    CvxwPluginManager* plugins = Manager();
    uint32_t id = 0;
    {
        // The map belongs to the plug-in manager, so it is changed under that manager's lock. The
        // identifier is kept to restore the registration later.
        CtqSingleLock lock(plugins->m_Lock);
        id = plugins->m_TypeIDMap.at(kAlpha);
        plugins->m_TypeIDMap.erase(kAlpha);
    }
    listener.Clear();
    // The task's manager refreshes its own tools: the Alpha tool goes and the Beta tool stays. The
    // work area's tool is left until the work-area manager refreshes.
    EXPECT_EQ(Shared().RefreshTools(), S_OK);
    EXPECT_EQ(Shared().GetToolCount(), 1u);
    EXPECT_EQ(Local().GetToolCount(), 1u);
    EXPECT_EQ(task->GetWorkAreaManager()->RefreshTools(), S_OK);
    EXPECT_EQ(Local().GetToolCount(), 0u);
    {
        CtqSingleLock lock(plugins->m_Lock);
        // Restored before tear-down so that the plug-in manager finds its registration complete
        // again.
        plugins->m_TypeIDMap[kAlpha] = id;
    }
    // Each removal sends a hint, unlike RemoveAllTools, and the order follows the two refresh
    // calls.
    EXPECT_EQ(ToolHints(), (std::vector<std::pair<char, CvxwETool*>>{{'-', shared.get()}, {'-', local.get()}}));
}

}  // namespace
}  // namespace toolmanager
