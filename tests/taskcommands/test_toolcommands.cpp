// The task's tool, project and debug commands on a task with the kit's tools and blocks: viewing
// and activating tools in the manager that holds them, committing and reverting the task, the
// refresh hint, the network manager's call, the trace switches and their items, clearing the undo
// history, and the library's two debug exports.
#include <dlfcn.h>

#include <atomic>
#include <string>
#include <vector>

#include <PluginInterface/vxwTaskInterfaces.h>
#include <Hosts/Include/vxNetManager.h>
#include <Task/Core/ServiceExports.h>
#include <Task/Execution/ExecutionTrace.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/ToolManager.h>

#include "common.h"

namespace toolcommands {
namespace {

// A tool type whose tools belong to the active work area, and one whose tools are the task's own
// (its shared flag set).
constexpr GUID kAreaTool = {0x70013611, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 0x11}};
constexpr GUID kSharedTool = {0x70013612, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 0x12}};

// State bits of a command item. The tests pass them as the starting value of a State call as well
// as compare them with its result, so a bit that the command has to clear can be set beforehand.
constexpr uint32_t kChecked = 0x1;
constexpr uint32_t kEnabled = 0x2;
// What a tool tells the host when it makes itself the active tool.
constexpr DWORD kToolActivated = 0x8;

// The shared flag goes into toolFlagA, the one field in which the two registered tool types differ
// in behaviour. Fields not set here keep the defaults of TypeDesc.
tqkit::TypeDesc ToolType(const char* tag, const GUID& type, const char16_t* name, bool shared)
{
    tqkit::TypeDesc desc;
    desc.tag = tag;
    desc.kind = tqkit::Kind::Tool;
    desc.type = type;
    desc.name = name;
    desc.toolFlagA = shared;
    return desc;
}

using Tool = CtqComPtr<CvxwETool>;

// Fixture for every test below. It adds the two tool types to the base scenario and gives short
// access to the two managers that can hold a tool: the task's own and the active work area's.
class ToolCommandTest : public taskcommands::CommandTest {
protected:
    tqkit::Scenario KitScenario() override
    {
        tqkit::Scenario scenario = taskcommands::CommandTest::KitScenario();
        scenario.Type(ToolType("AT", kAreaTool, u"Area Tool", false))
            .Type(ToolType("ST", kSharedTool, u"Shared Tool", true));
        return scenario;
    }
    void SetUp() override
    {
        taskcommands::CommandTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // asked for here before the steps below use what the base should have made.
        if (HasFatalFailure())
            return;
        UseKitStyle();
        UseSite();
        // Calls recorded during set-up are dropped, so that Activations counts from zero in each
        // test.
        tqhost::ClearSiteCalls();
    }
    void TearDown() override
    {
        // The process-wide switches start off for the next test.
        g_TraceExecutionFlow = false;
        g_TraceExecutionReadiness = false;
        // The task and the area can be null when SetUp stopped early. Both managers are emptied,
        // since each holds its own tools, and this comes before the base TearDown while the task
        // can still be reached.
        if (task) {
            task->GetToolManager().RemoveAllTools();
            if (area && area->GetToolManager())
                area->GetToolManager()->RemoveAllTools();
        }
        taskcommands::CommandTest::TearDown();
    }

    static uint32_t IdOf(const GUID& type) { return Manager()->GetIDFromType(type); }
    CvxwToolManager& Shared() { return task->GetToolManager(); }
    CvxwToolManager& Local() { return *area->GetToolManager(); }
    // The first visible tool of the type, wherever it is held.
    Tool Find(const GUID& type)
    {
        CvxwETool* found = nullptr;
        // The search starts at the task's manager for both types, yet the tests also expect it to
        // find a tool that the work area's manager holds.
        Shared().FindToolByType(&type, &found);
        Tool tool;
        if (found) {
            // The smart pointer takes hold of the tool before the reference handed out by the
            // search is released. In the other order the tool could go away in between.
            tool = found;
            found->GetUnknown()->Release();
        }
        return tool;
    }
    // How often the host heard that a tool of the type made itself the active tool.
    static size_t Activations(const GUID& type)
    {
        // The commas on both sides make the match cover the whole view field and not a part of
        // some other field.
        const std::string view = ",view=" + tqkit::U8(tq::GuidToString(type)) + ",";
        size_t n = 0;
        for (const std::string& line : tqhost::SiteCalls()) {
            static const std::string kPrefix = "NotifyTaskChanged(flags=";
            // Searching backwards from position 0 can only match at the start of the line, so this
            // is a "starts with" test.
            if (line.rfind(kPrefix, 0) != 0 || line.find(view) == std::string::npos)
                continue;
            // The flags are read as hexadecimal up to the first character that is no hex digit.
            // Other bits may be set too: 18 contains the bit 0x8 and counts, 10 does not.
            if (std::stoul(line.substr(kPrefix.size()), nullptr, 16) & kToolActivated)
                ++n;
        }
        return n;
    }
    size_t ReportsFrom(const char16_t* function, const tq::wstring& text)
    {
        // The two lists run in parallel: entry i of the functions names the source of line i. A
        // line counts only if the function is equal and the text occurs anywhere in it.
        const std::vector<tq::wstring> lines = Reports();
        const std::vector<tq::wstring> functions = Monitor().Functions();
        size_t n = 0;
        for (size_t i = 0; i < lines.size() && i < functions.size(); ++i)
            if (functions[i] == function && lines[i].find(text) != tq::wstring::npos)
                ++n;
        return n;
    }
    size_t BlockCount()
    {
        // A task without a current block list counts as having no blocks.
        CvxwBlockList* current = task->GetCurrentBlockList();
        return current ? current->GetCount() : 0;
    }
};

// ---------------------------------------------------------------------------------------------
// Tools

TEST_F(ToolCommandTest, ViewToolCreatesAMissingToolWhereItsTypeBelongsShownAndActivated)
{
    const struct {
        const char* name;
        GUID type;
        bool shared;
    } rows[] = {
        {"a work area's tool type", kAreaTool, false},
        {"a shared tool type", kSharedTool, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so the single activation expected below belongs to this row's
        // command.
        tqhost::ClearSiteCalls();
        EXPECT_EQ(Exec(CMDID_ViewTool, IdOf(row.type)), S_OK);
        const Tool tool = Find(row.type);
        ASSERT_TRUE(tool);
        // Held by the manager its type registers for, and by that one only.
        EXPECT_EQ(Shared().GetToolCount(), row.shared ? 1u : 0u);
        EXPECT_EQ(Local().GetToolCount(), row.shared ? 0u : 1u);
        // The task's manager is asked in both rows, so it must also answer for a tool that the
        // work area's manager holds.
        EXPECT_TRUE(Shared().IsToolActive(tool.get()));
        EXPECT_EQ(Activations(row.type), 1u);
        // A second press finds the tool: no second one is made.
        EXPECT_EQ(Exec(CMDID_ViewTool, IdOf(row.type)), S_OK);
        // The sum fits both rows, whichever manager holds the tool: 0 + 1 or 1 + 0. A second tool
        // would make it 2.
        EXPECT_EQ(Shared().GetToolCount() + Local().GetToolCount(), 1u);
        // Both managers are emptied so that the next row's counts start at zero again.
        Shared().RemoveAllTools();
        Local().RemoveAllTools();
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ToolCommandTest, ViewToolShowsAHiddenToolAndActivatesItOnlyWithNoCommandOpen)
{
    const struct {
        const char* name;
        bool commandOpen;
        size_t activations;
    } rows[] = {
        {"no command open", false, 1},
        {"a command open", true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Tool tool = Local().CreateTool(&kAreaTool, false, true, true, nullptr);
        ASSERT_TRUE(tool);
        // Hiding the tool is what makes IsToolActive false, which the next line makes sure of
        // before the command runs.
        ASSERT_TRUE(Local().ShowTool(tool.get(), false));
        ASSERT_FALSE(Local().IsToolActive(tool.get()));
        // This comes after the tool was made and hidden, so notifications from those steps are not
        // counted as the command's.
        tqhost::ClearSiteCalls();
        // Holding the task's lock stands for an open command. It is taken just before the command
        // and given back right after it, so the checks run unlocked in both rows.
        if (row.commandOpen) {
            ASSERT_TRUE(Lock());
        }
        EXPECT_EQ(Exec(CMDID_ViewTool, IdOf(kAreaTool)), S_OK);
        if (row.commandOpen)
            Unlock();
        // True in both rows, although only the first one activates. IsToolActive therefore can't
        // tell showing from activating; the host's notification count on the next line does.
        EXPECT_TRUE(Local().IsToolActive(tool.get()));
        EXPECT_EQ(Activations(kAreaTool), row.activations);
        EXPECT_EQ(Local().GetToolCount(), 1u) << "the hidden tool is shown, no new one made";
        Local().RemoveAllTools();
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ToolCommandTest, ViewToolWithoutAToolTypeInfoReportsItAndStillAsksForTheTool)
{
    // A block type has an id in the plugin manager but is no tool type, so the id resolves to a
    // type while the tool info does not.
    const GUID blockType = taskcommands::kFull;
    const tq::wstring report = u"Could not get tool info: " + tq::GuidToString(blockType);
    EXPECT_EQ(Exec(CMDID_ViewTool, IdOf(blockType)), S_OK);
    // Both functions report the same text, here with "toolInfo - " in front. The longer line
    // contains the shorter one, so in the second check only the function name keeps it from being
    // counted as well.
    EXPECT_EQ(ReportsFrom(u"CvxwTask::OnViewTool", u"toolInfo - " + report), 1u);
    // The creation was still asked for, of the active work area's manager (not shared), which
    // reports what it cannot make.
    EXPECT_EQ(ReportsFrom(u"CvxwToolManager::MakeTool", report), 1u);
    EXPECT_EQ(Shared().GetToolCount() + Local().GetToolCount(), 0u);
}

TEST_F(ToolCommandTest, ActivateToolActivatesTheToolItsIdNamesAndNothingForAnotherId)
{
    const Tool tool = Local().CreateTool(&kAreaTool, false, true, false, nullptr);
    ASSERT_TRUE(tool);
    constexpr uint32_t kCommand = 41007;
    CvxwPluginManager* plugins = Manager();
    {
        // The lock guards the map of tool commands. The inner scope ends it before the commands
        // below run, so they are not executed while the test holds it.
        CtqSingleLock lock(plugins->m_ToolInstanceLock);
        // The index operator makes the entry if the tool has none yet.
        plugins->m_ToolInstanceCommands[tool->GetID()].CommandID = kCommand;
    }
    // 41008 is a number this test assigned to no tool. The command still succeeds; it just
    // activates nothing.
    EXPECT_EQ(Exec(CMDID_ActivateTool, kCommand + 1), S_OK);
    EXPECT_FALSE(Local().IsToolActive(tool.get()));
    EXPECT_EQ(Activations(kAreaTool), 0u);

    EXPECT_EQ(Exec(CMDID_ActivateTool, kCommand), S_OK);
    EXPECT_TRUE(Local().IsToolActive(tool.get()));
    EXPECT_EQ(Activations(kAreaTool), 1u);
    {
        // The entry is keyed by the tool's id and is taken out again under the lock, so the
        // manager does not keep a command for a tool of this test.
        CtqSingleLock lock(plugins->m_ToolInstanceLock);
        plugins->m_ToolInstanceCommands.erase(tool->GetID());
    }
    EXPECT_TRUE(Problems().empty());
}

// ---------------------------------------------------------------------------------------------
// The project

TEST_F(ToolCommandTest, CommitKeepsTheTaskThatRevertReadsBack)
{
    Append();
    task->SetModified();
    EXPECT_EQ(State(CMDID_CommitTask) & kEnabled, kEnabled);
    EXPECT_EQ(State(CMDID_RevertTask) & kEnabled, kEnabled);
    EXPECT_EQ(Exec(CMDID_CommitTask), S_OK);
    EXPECT_FALSE(task->IsModified()) << "the commit saved the task";
    // The call starts with the enabled bit set, so a result of 0 shows that the command cleared
    // it. Starting from 0 would pass even if the command did nothing.
    EXPECT_EQ(State(CMDID_CommitTask, 0, kEnabled) & kEnabled, 0u);
    EXPECT_EQ(State(CMDID_RevertTask, 0, kEnabled) & kEnabled, 0u);

    Append();
    task->SetModified();
    // One committed block and one added since. Reverting must drop only the second, which leaves
    // 1.
    ASSERT_EQ(BlockCount(), 2u);
    EXPECT_EQ(Exec(CMDID_RevertTask), S_OK);
    EXPECT_EQ(BlockCount(), 1u) << "the committed task was read back";
    EXPECT_FALSE(task->IsLocked());
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ToolCommandTest, RevertIsDisabledInTheTextStateWhereCommitIsNot)
{
    task->SetModified();
    // The state is set directly on the task and put back at the end. Only the revert item reacts
    // to it; the task is modified, so commit stays enabled.
    task->m_InTextState = true;
    EXPECT_EQ(State(CMDID_CommitTask) & kEnabled, kEnabled);
    EXPECT_EQ(State(CMDID_RevertTask) & kEnabled, 0u);
    task->m_InTextState = false;
}

TEST_F(ToolCommandTest, RefreshSendsAChangedHintWithTheRefreshMarkWhenTheCommandEnds)
{
    // Hints from set-up are dropped. Other hints may still arrive with the command, so the loop
    // counts only those that carry the refresh mark.
    listener.Clear();
    EXPECT_EQ(Exec(CMDID_Refresh), S_OK);
    size_t refreshes = 0;
    for (const auto& hint : listener.Hints())
        if (hint->m_Refresh) {
            ++refreshes;
            EXPECT_TRUE(hint->m_Changed);
            EXPECT_EQ(hint->IsRefresh(), S_OK);
        }
    EXPECT_EQ(refreshes, 1u);
    EXPECT_FALSE(task->IsLocked());
}

// ---------------------------------------------------------------------------------------------
// The network manager

class RecordingNetManager : public IvxNetUIManager {
public:
    // Answers for IUnknown and for the network manager's interface, and adds a reference for each
    // pointer it hands out, as COM requires.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, tq::uuidof<IvxNetUIManager>())) {
            *out = static_cast<IvxNetUIManager*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts never delete the object, because the test keeps it on the stack. They start at 1
    // for the test's own reference, so a final 1 means that all others were given back.
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(ManageTask)(IUnknown* task) override
    {
        m_Tasks.push_back(task);
        return S_OK;
    }
    std::atomic<ULONG> m_Refs{1};
    // Kept without a reference, and only to compare addresses.
    std::vector<IUnknown*> m_Tasks;
};

// An object the host registered that is no network manager: it is never called.
class OtherObject : public IUnknown {
public:
    // The out pointer is cleared first, so it is null on refusal. Only IUnknown is answered, which
    // makes a query for the network manager's interface fail.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    std::atomic<ULONG> m_Refs{1};
};

TEST_F(ToolCommandTest, TheNetworkManagerReceivesTheTaskInterfaceOnce)
{
    // None registered: nothing.
    EXPECT_EQ(Exec(CMDID_NetManager), S_OK);

    RecordingNetManager manager;
    CvxwPluginManager::StaticSetNetManager(&manager);
    EXPECT_EQ(Exec(CMDID_NetManager), S_OK);
    ASSERT_EQ(manager.m_Tasks.size(), 1u);
    // An object with several interfaces can have several IUnknown addresses. The casts pick the
    // one reached through IvxwTask, which is the pointer the command must pass.
    EXPECT_EQ(manager.m_Tasks[0], static_cast<IUnknown*>(static_cast<IvxwTask*>(task->GetTaskInterface())));
    // Unregistered before the count is read, so a reference held by the registration would not
    // disturb it, and before the stack object goes out of scope.
    CvxwPluginManager::StaticSetNetManager(nullptr);
    EXPECT_EQ(manager.m_Refs.load(), 1u) << "the command gave back the reference it took";

    OtherObject other;
    CvxwPluginManager::StaticSetNetManager(&other);
    EXPECT_EQ(Exec(CMDID_NetManager), S_OK);
    CvxwPluginManager::StaticSetNetManager(nullptr);
    EXPECT_EQ(other.m_Refs.load(), 1u);
    EXPECT_TRUE(Problems().empty());
}

// ---------------------------------------------------------------------------------------------
// Debugging

TEST_F(ToolCommandTest, EachTracePressFlipsItsSwitchAndTheItemIsCheckedAfterAnOddNumber)
{
    // Each row names the switch its command must flip and the one it must leave alone.
    const struct {
        const char* name;
        GUID command;
        bool (*on)();
        bool (*other)();
    } rows[] = {
        {"block stages", CMDID_TraceBlockStages, vxwTraceExecutionFlow, vxwTraceExecutionReadiness},
        {"block dependencies", CMDID_TraceBlockDependencies, vxwTraceExecutionReadiness, vxwTraceExecutionFlow},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The checked bit is set going in and must be gone coming out, so the item clears a stale
        // mark and does not merely leave it unset.
        EXPECT_EQ(State(row.command, 0, kChecked), kEnabled) << "off at first; the enabled bit stays";
        for (int press = 1; press <= 3; ++press) {
            SCOPED_TRACE(press);
            EXPECT_EQ(Exec(row.command), S_OK);
            const bool odd = press % 2 == 1;
            EXPECT_EQ(row.on(), odd);
            EXPECT_FALSE(row.other());
            // The starting value is the opposite of the expected mark. After press 1 it starts at
            // 0 and must come back checked; after press 2 it starts checked and must come back
            // unchecked.
            EXPECT_EQ(State(row.command, 0, odd ? 0 : kChecked), odd ? kEnabled | kChecked : kEnabled);
        }
        // Three presses leave the switch on. This fourth one turns it off, because the next row
        // expects it off as its other switch.
        Exec(row.command);
        ASSERT_FALSE(row.on());
    }
}

TEST_F(ToolCommandTest, ClearUndoHistoryEmptiesTheUndoStackAndTheOpenTransactionsActions)
{
    // Two entries to undo, one of them also to redo.
    Exec(CMDID_ViewToolbar);
    Exec(CMDID_ViewToolbar);
    Exec(CMDID_Undo);
    ASSERT_TRUE(task->GetUndoStack()->CanUndo() && task->GetUndoStack()->CanRedo());
    // An open transaction that holds an action of its own, in a change that holds the lock.
    ASSERT_TRUE(Lock());
    ASSERT_TRUE(task->StartActionTransaction(u"Edit"));
    // The value is chosen to differ from the present one, so the setter has a real change to
    // record in the transaction.
    task->DoSetViewToolbar(task->m_ViewToolbarSetting ? 0 : 1);
    CtqActionStack* open = task->GetCurrentActionStack();
    // While a transaction is open the current stack is a separate one. The command therefore has
    // two stacks to empty, and both are checked after it.
    ASSERT_NE(open, task->GetUndoStack());
    ASSERT_FALSE(open->IsEmpty());

    EXPECT_EQ(Exec(CMDID_ClearUndoHistory), S_OK);
    EXPECT_TRUE(task->GetUndoStack()->IsEmpty());
    EXPECT_TRUE(open->IsEmpty());
    // The transaction is ended before the lock is given back, in reverse order of how the two were
    // opened.
    task->EndActionTransaction(false);
    Unlock();
    EXPECT_FALSE(task->GetUndoStack()->CanUndo()) << "the emptied transaction leaves nothing to undo";

    // Without a transaction the undo stack is the only one.
    Exec(CMDID_ViewToolbar);
    ASSERT_TRUE(task->GetUndoStack()->CanUndo());
    EXPECT_EQ(Exec(CMDID_ClearUndoHistory), S_OK);
    EXPECT_TRUE(task->GetUndoStack()->IsEmpty());
    // Each problem becomes a failure of its own, so its text shows in the test output.
    for (const auto& line : Problems())
        ADD_FAILURE() << tqkit::U8(line);
}

TEST_F(ToolCommandTest, ResetClusterIterationsClearsThePeriodStatisticsUnderTheTaskLock)
{
    Append();
    Append();
    // The clusters are rebuilt and their statistics written under the task's lock. It is given
    // back before the command, so that the command has to take and leave it by itself.
    ASSERT_TRUE(Lock());
    Engine()->RebuildExecutionClusters();
    ASSERT_FALSE(Engine()->Clusters().empty());
    for (CvxwExecutionCluster* cluster : Engine()->Clusters()) {
        // Both fields get values that are not empty, with the sum matching the window: 1.0 + 1.5 =
        // 2.5. Without them the checks after the reset would prove nothing.
        cluster->m_PeriodSum = 2.5;
        cluster->m_SampleWindow.assign({1.0, 1.5});
    }
    Unlock();
    EXPECT_EQ(Exec(CMDID_ResetClusterIterations), S_OK);
    for (CvxwExecutionCluster* cluster : Engine()->Clusters()) {
        EXPECT_EQ(cluster->m_PeriodSum, 0.0);
        EXPECT_TRUE(cluster->m_SampleWindow.empty());
    }
    EXPECT_FALSE(task->IsLocked()) << "the lock the engine took is left";
    for (const auto& line : Problems())
        ADD_FAILURE() << tqkit::U8(line);
}

TEST_F(ToolCommandTest, TheDebugExportsAreTheLibrarysAndHarmlessWithoutAnEventTracer)
{
    // The lookup goes by plain name through the libraries loaded globally in the process, so it
    // succeeds only if the functions are exported under exactly these names.
    for (const char* name : {"vxwImpRunEventTracer", "vxwImpRegisterFBCallChain"})
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
    EXPECT_EQ(vxwImpRegisterFBCallChain(), S_OK);
    // No event tracer beside the library: nothing is started, nothing fails.
    EXPECT_EQ(vxwImpRunEventTracer(), S_OK);
    // The command is checked as well as the direct call, and must succeed in the same way without
    // leaving a report.
    EXPECT_EQ(Exec(CMDID_RunEventTracer), S_OK);
    EXPECT_TRUE(Problems().empty());
}

}  // namespace
}  // namespace toolcommands
