// The task object against the kit's styles: a new task, Init twice, the run-project-on-load
// option, the type of a sub-style's task, NeedToExecute, the cleanup's report, the final release
// on another thread, and what the menus and the in-use list read of a real task.
#include "../menus/menutest.h"

#include <thread>

#include <Task/Data/OfflineDataManager.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/HostMenus.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "kit/engine.h"

using namespace menutest;

namespace {

// SetOption stores vxwRunProjectOnLoad under this group; the application's GUID, this group and
// the name together address one value.
constexpr GUID kOptionGroup = tq::MakeGuid("47C113E0-7FF0-4EE6-8E9B-9F6FDA3C5D8A");

class TaskObject : public MenuTest {
protected:
    void TearDown() override
    {
        // Released before the base class tears down. Left to the member's destructor, the task's
        // end, which shuts its style down, would run after MenuTest::TearDown.
        task = nullptr;
        MenuTest::TearDown();
    }
    void NewTask()
    {
        // Attach takes over the reference of the created object without adding one, so setting the
        // pointer to null is the last release that the Shutdown counts rest on.
        task.Attach(tqCreateObject<CvxwTask>());
        ASSERT_TRUE(task);
    }
    // A style of the type for the task, made active (the task keeps the only reference).
    CvxwEStyle* Activate(const GUID& type, bool climb)
    {
        // With climb set, a type that has a parent yields the parent's style with the wanted one
        // among its sub-styles, so the returned style can be of another type than the one asked
        // for.
        CvxwEStyle* style = Mgr()->CreateStyle(task.get(), type, climb);
        EXPECT_NE(style, nullptr);
        task->SetActiveStyle(style);
        // Drops the reference from CreateStyle, after the task has taken its own; the other way
        // round the style could be gone before it became active. The returned pointer is borrowed
        // and holds while the task keeps the style.
        static_cast<IvxwEStyle7*>(style)->Release();
        return style;
    }
    void SetOption(const GUID& application, ULONG value)
    {
        BSTR name = SysAllocString(u"vxwRunProjectOnLoad");
        EXPECT_EQ(Mgr()->SetPreferenceUInt(&application, &kOptionGroup, name, value), S_OK);
        SysFreeString(name);
    }

    CtqComPtr<CTQComObject<CvxwTask>> task;
};

TEST_F(TaskObject, ANewTaskHasOneWorkAreaAnEmptyUndoStackAGuidAndThePlaceholderStyle)
{
    // The placeholder is an ordinary registered type whose GUID is GUID_NULL, which is what a new
    // task's style is looked up by.
    TypeDesc placeholder = StyleDesc("P", 0);
    placeholder.type = GUID_NULL;
    Register(placeholder);
    Load();
    // Checks the premise first: without a type found under GUID_NULL the task would have no style
    // and the checks on it would say nothing.
    ASSERT_TRUE(dynamic_cast<CvxwEStyleInfo*>(Mgr()->GetInfoByType(GUID_NULL, true, true)));
    NewTask();

    EXPECT_EQ(task->GetWorkAreaManager()->GetWorkAreaCount(), 1u);
    ASSERT_NE(task->GetActiveWorkAreaObject(), nullptr);
    EXPECT_EQ(task->GetActiveExecutionEngine(), task->GetActiveWorkAreaObject()->GetExecutionEngine());
    EXPECT_FALSE(task->GetUndoStack()->CanUndo());
    EXPECT_EQ(task->GetCurrentActionStack(), task->GetUndoStack());
    EXPECT_FALSE(IsEqualGUID(task->m_TaskGuid, GUID_NULL));
    EXPECT_FALSE(task->IsModified());
    EXPECT_TRUE(task->GetRunProjectOnLoad());
    EXPECT_FALSE(task->IsLocked());
    const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
    ASSERT_TRUE(style);
    EXPECT_TRUE(IsEqualGUID(style->GetTypeGuid(), GUID_NULL));
    // The style was handed the task's interface.
    EXPECT_EQ(CallsOf("element:P").front(), task->GetTaskInterface() ? "SetTask(set)" : "SetTask(null)");
    // Starts from another GUID, so that GUID_NULL afterwards shows the call wrote its result.
    GUID type = Type(9);
    task->GetTaskTypeID(&type);
    EXPECT_TRUE(IsEqualGUID(type, GUID_NULL));
    EXPECT_TRUE(Problems().empty());

    // The last release shuts the style down once.
    task = nullptr;
    // The local style pointer still holds the object here, so this one Shutdown comes from the
    // task's end and not from the style's own last release.
    EXPECT_EQ(Count("element:P", "Shutdown"), 1u);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(TaskObject, WithoutAPlaceholderTypeATaskHasNoStyleAndNothingIsReported)
{
    Load();
    NewTask();
    EXPECT_FALSE(task->GetActiveStyle());
    EXPECT_EQ(task->GetWorkAreaManager()->GetWorkAreaCount(), 1u);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(TaskObject, InitTwiceKeepsTablesStackAndManagersButGivesANewGuidAndOfflineDataManager)
{
    Load();
    NewTask();
    CvxwSymbolTable* table = task->GetSymbolTable();
    CvxwSymbolTable* table2 = task->GetSymbolTable2();
    CvxwActionStack* undo = task->GetUndoStack();
    CvxwWorkAreaManager* areas = task->GetWorkAreaManager();
    CvxwCommandManager* commands = task->GetCommandManager();
    ASSERT_TRUE(table && table2 && undo && areas && commands);
    EXPECT_EQ(commands->m_Task, task.get());
    // Held, so that a new manager cannot take the old one's address.
    CtqComPtr<IvxwOfflineDataManager> offline(static_cast<IvxwOfflineDataManager*>(task->GetOfflineDataManager()));
    // Taken once and not renewed in the loop: both calls of Init are compared with the GUID the
    // task was created with.
    const GUID guid = task->m_TaskGuid;

    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        EXPECT_EQ(task->Init(full), S_OK);
        EXPECT_EQ(task->GetSymbolTable(), table);
        EXPECT_EQ(task->GetSymbolTable2(), table2);
        EXPECT_EQ(task->GetUndoStack(), undo);
        EXPECT_EQ(task->GetWorkAreaManager(), areas);
        EXPECT_EQ(task->GetCommandManager(), commands);
        EXPECT_EQ(areas->GetWorkAreaCount(), 1u);
        EXPECT_FALSE(IsEqualGUID(task->m_TaskGuid, guid));
        EXPECT_NE(static_cast<IvxwOfflineDataManager*>(task->GetOfflineDataManager()), offline.get());
        // Moves on to the manager just made, so the next turn compares with its direct predecessor
        // and holds that one's address in use.
        offline = static_cast<IvxwOfflineDataManager*>(task->GetOfflineDataManager());
        EXPECT_FALSE(task->IsLocked());
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(TaskObject, RunProjectOnLoadFollowsTheStoredOptionOfTheStylesApplication)
{
    AddStyle("R", 1);
    Load();
    struct Case {
        const char* name;
        bool store;
        ULONG value;
        bool expected;
    };
    // The order matters, as a stored value stays for the later cases: "none" has to run before
    // anything is stored. Then 0 gives false and 7 gives true, so the option counts as set for a
    // value other than 1 too.
    for (const Case& c : {Case{"none", false, 0, true}, Case{"zero", true, 0, false}, Case{"seven", true, 7, true}}) {
        SCOPED_TRACE(c.name);
        if (c.store)
            SetOption(Type(1), c.value);
        NewTask();
        Activate(Type(1), true);
        // A new task already answers true before it has this style. Init has to come after
        // Activate, so that the style's application is known when the option is read.
        EXPECT_EQ(task->Init(false), S_OK);
        EXPECT_EQ(task->GetRunProjectOnLoad(), c.expected);
        task = nullptr;
    }
}

TEST_F(TaskObject, TheTaskTypeOfASubStyleIsItsParentsApplication)
{
    AddStyle("R", 1);
    AddStyle("C", 2, Type(1));
    Load();
    NewTask();
    // Type 2 has type 1 as its parent, so the climb returns the style of R, with that of C as its
    // single sub-style.
    CvxwEStyle* root = Activate(Type(2), true);
    ASSERT_EQ(root->m_SubStyles.size(), 1u);
    GUID type = GUID_NULL;
    task->GetTaskTypeID(&type);
    // The root was asked for the child's type: that is its application ID.
    EXPECT_TRUE(IsEqualGUID(type, Type(2)));

    CvxwEStyle* child = root->m_SubStyles[0];
    // Both styles get a reference of the test's own first. Making the child active takes the
    // task's reference from the root, which was the last one, and the root's end could take the
    // child with it.
    static_cast<IvxwEStyle7*>(child)->AddRef();
    static_cast<IvxwEStyle7*>(root)->AddRef();
    task->SetActiveStyle(child);
    task->GetTaskTypeID(&type);
    EXPECT_TRUE(IsEqualGUID(type, Type(2)));
    // The task lets go of the child before the test's references are given back.
    task->SetActiveStyle(nullptr);
    static_cast<IvxwEStyle7*>(child)->Release();
    static_cast<IvxwEStyle7*>(root)->Release();
}

TEST_F(TaskObject, NeedToExecuteReachesTheActiveEngineAndWithoutAWorkAreaIsReported)
{
    Load();
    NewTask();
    CvxwWorkArea* area = task->GetActiveWorkAreaObject();
    ASSERT_NE(area, nullptr);
    tqkit::QuietEngine engine;
    area->SetExecutionEngine(&engine);
    task->NeedToExecute(nullptr, 8, 0);
    {
        // The engine's list of changes is read under its lock; the block ends the lock before the
        // engine is taken off the work area.
        CtqSingleLock lock(engine.lock);
        ASSERT_EQ(engine.changes.size(), 1u);
        EXPECT_EQ(engine.changes[0].change, 8u);
    }
    // Null puts the work area back on its own engine, which the next part uses. It also keeps the
    // area from pointing at the local engine, which ends with the test while the task lives until
    // TearDown.
    area->SetExecutionEngine(nullptr);

    // The task is entered for the calls below and left by DoModifyExit at the end, so the own
    // engine finds it locked.
    ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false));
    // The page's own engine records a change without a block: noted, changed, reason 4.
    CvxwExecutionEngine* own = area->GetExecutionEngine();
    ASSERT_NE(own, nullptr);
    task->NeedToExecute(nullptr, 8, 0);
    EXPECT_TRUE(own->HasChangedBlocks());
    EXPECT_EQ(own->m_ChangedBlocks.count(nullptr), 1u);
    ASSERT_EQ(own->m_NotedChanges.count(nullptr), 1u);
    EXPECT_EQ(own->m_NotedChanges.find(nullptr)->second.description, nullptr);
    EXPECT_EQ(own->m_PendingReasons, 4u);
    EXPECT_FALSE(Reported(u"Task not locked."));
    // The task's clean-up keeps its first page; only the task's end leaves it without one.
    task->GetWorkAreaManager()->Clear();
    // With no work area there is no engine to pass the change to, and the call reports that
    // instead.
    task->NeedToExecute(nullptr, 4, 0);
    EXPECT_TRUE(Reported(u"No Work Area."));
    task->DoModifyExit(0, 0, false);
}

TEST_F(TaskObject, CleanupReportsOutstandingInvalidDataUsersAndEmptiesThem)
{
    Load();
    NewTask();
    // The test keeps its own reference, so the object outlives the emptying of the task's list.
    CtqComPtr<IUnknown> user = PlainObject(m_Alpha, "user");
    ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false));
    task->AddInvalidDataUser(user);
    task->Cleanup(false, false);
    EXPECT_TRUE(task->m_InvalidDataUsers.empty());
    // The first page stays, emptied.
    EXPECT_EQ(task->GetWorkAreaManager()->GetWorkAreaCount(), 1u);
    // Init after a cleanup finds the kept page and adds no second one: the count is 1 before and
    // after.
    EXPECT_EQ(task->Init(true), S_OK);
    task->DoModifyExit(0, 0, false);
    EXPECT_TRUE(Reported(u"It seems like we are cleaning up with outstanding actions side effects."));
    EXPECT_FALSE(Reported(u"Task not locked"));
    EXPECT_EQ(task->GetWorkAreaManager()->GetWorkAreaCount(), 1u);
}

TEST_F(TaskObject, TheLastReleaseOnAnotherThreadPassesTheOwnershipChecks)
{
    AddStyle("R", 1);
    Load();
    NewTask();
    Activate(Type(1), true);
    // Detach gives the pointer up without a release, so raw carries the single reference and the
    // thread's Release is the last. TearDown then finds the pointer empty.
    CTQComObject<CvxwTask>* raw = task.Detach();
    std::thread releaser([raw] { raw->Release(); });
    // Joined before the checks, so the Shutdown has been recorded and nothing is read while the
    // task is still ending.
    releaser.join();
    EXPECT_FALSE(Reported(u"Task not locked"));
    EXPECT_EQ(Count("element:R", "Shutdown"), 1u);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(TaskObject, MenusAndTheInUseListReadTheRealTask)
{
    AddStyle("R", 1);
    Load();
    NewTask();
    CvxwEStyle* style = Activate(Type(1), true);

    vxwMenuTask menu;
    ASSERT_TRUE(vxwGetMenuTask(task.get(), menu));
    EXPECT_EQ(menu.Task, task->GetTaskInterface());
    EXPECT_EQ(menu.ActiveStyle, static_cast<IvxwEStyle7*>(style));
    EXPECT_EQ(menu.Personality, nullptr);
    EXPECT_TRUE(menu.HasActiveWorkArea);
    EXPECT_FALSE(menu.WorkAreaMode);
    EXPECT_FALSE(vxwGetMenuTask(nullptr, menu));

    // The in-use list sees the task through this interface, which the task itself implements; the
    // pointer adds no reference.
    IvxwInUseTaskSite* site = task.get();
    EXPECT_EQ(site->GetActiveStyleName(), style->GetNameText());
    GUID package = Type(9);
    EXPECT_TRUE(site->GetActiveStylePackage(&package));
    EXPECT_TRUE(IsEqualGUID(package, style->m_TypeInfo->m_Package));
    GUID taskType = GUID_NULL;
    EXPECT_TRUE(site->GetActiveStyleTaskType(&taskType));
    EXPECT_TRUE(IsEqualGUID(taskType, Type(1)));
    tq::wstring message = u"broken", caption;
    // The report is kept in the task's error state, where its message is read back.
    site->ReportError(Type(5), E_FAIL, 5, message, 0, caption, 1, true);
    EXPECT_EQ(task->m_ErrorState->m_Phase, 3u);
    EXPECT_EQ(vxwTaskDetail::BstrText(task->m_ErrorState->m_Message.message), u"broken");

    // The message boxes' caption is the style's.
    BSTR text = nullptr;
    EXPECT_EQ(task->GetActiveStyleCaption(&text), S_OK);
    EXPECT_EQ(tq::wstring(text, SysStringLen(text)), style->GetNameText());
    // The caption comes back as a string the caller owns, so it is freed here.
    SysFreeString(text);

    // Without a style the package and type getters return false and the name is empty, so a caller
    // has to test the result before using the GUID.
    task->SetActiveStyle(nullptr);
    EXPECT_FALSE(site->GetActiveStylePackage(&package));
    EXPECT_FALSE(site->GetActiveStyleTaskType(&taskType));
    EXPECT_TRUE(site->GetActiveStyleName().empty());
}

}  // namespace
