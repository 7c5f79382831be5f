// The task's command table and its routing: every row of the execute and state tables with its
// handlers, the per-object command flags, a ranged id at the top of its range, what the task does
// not handle going to the active style and then to the active work area's session items (which
// also see every state call after the task), the calls without a work area or session manager,
// the work area held while a session item removes it, and a handler's thrown code answered to the
// host with the task unlocked.
#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <objbase.h>
#include <Hosts/Include/vxExplorerUI.h>
#include <Task/Commands/TaskCommandsDetail.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/SessionManager.h>

#include "common.h"
#include "kit/kitsessionitem.h"
#include "../stylecommands/stylecommandkit.h"

namespace {

using PlainExecute = void (CvxwTask::*)();
using RangedExecute = void (CvxwTask::*)(uint32_t);
using PlainState = void (CvxwTask::*)(vxCommandStateHolder*);
using RangedState = void (CvxwTask::*)(vxCommandStateHolder*, uint32_t);

// One command as the task's table is to hold it: its identity in text form (so that the constant
// of the ids header is checked too), its handlers, and whether its entries cover the dynamic ids.
struct Row {
    const char* name;
    const char16_t* guid;
    const GUID& id;
    PlainExecute execute;
    RangedExecute rangedExecute;
    PlainState state;
    RangedState rangedState;

    bool Ranged() const { return rangedExecute != nullptr; }
    bool HasState() const { return state || rangedState; }
};

#define PLAIN(name, guid, execute, state) {#name, guid, name, execute, nullptr, state, nullptr}
#define RANGED(name, guid, execute, state) {#name, guid, name, nullptr, execute, nullptr, state}

const Row kRows[] = {
    RANGED(CMDID_InsertBlock, u"{59167DDD-EF8C-4F14-BE66-2AFEFD25FE19}", &CvxwTask::OnInsertBlock,
           &CvxwTask::OnUpdateEnableIfIdleRanged),
    RANGED(CMDID_InsertBlocklet, u"{F57796C1-1084-4C45-8048-21D589076B54}", &CvxwTask::OnInsertBlocklet,
           &CvxwTask::OnUpdateEnableIfIdleRanged),
    PLAIN(CMDID_DeleteBlock, u"{03465F26-8490-4333-9202-16FCF9428600}", &CvxwTask::OnDeleteBlock,
          &CvxwTask::OnUpdateBlockCommand),
    PLAIN(CMDID_DeleteAllBlocks, u"{9DCC6C78-6DBB-4EE3-812A-E6A4FBC02C83}", &CvxwTask::OnDeleteAllBlocks,
          &CvxwTask::OnUpdateDeleteAllBlocks),
    PLAIN(CMDID_DeleteBlocklet, u"{B4B98D60-65FD-41AE-B7F6-3918B6C57A27}", &CvxwTask::OnDeleteBlocklet,
          &CvxwTask::OnUpdateBlockletCommand),
    PLAIN(CMDID_CutBlock, u"{7DDDE4FE-7C4C-4AC3-985B-1B09E49C73DD}", &CvxwTask::OnCutBlock,
          &CvxwTask::OnUpdateBlockCommand),
    PLAIN(CMDID_CutBlocklet, u"{2ED650C0-16E7-4AF8-87FC-15225EC6C894}", &CvxwTask::OnCutBlocklet,
          &CvxwTask::OnUpdateBlockletCommand),
    PLAIN(CMDID_CopyBlock, u"{D24DA067-C3F7-4873-ACB6-BF7B84DD4AE3}", &CvxwTask::OnCopyBlock,
          &CvxwTask::OnUpdateBlockCommand),
    PLAIN(CMDID_CopyBlocklet, u"{0F1D8BEF-4F90-481F-9BB9-E8AA421242C1}", &CvxwTask::OnCopyBlocklet,
          &CvxwTask::OnUpdateBlockletCommand),
    PLAIN(CMDID_PasteAfter, u"{7735DA2E-5AF6-4B8F-A97F-AEF5F0F90291}", &CvxwTask::OnPasteAfter,
          &CvxwTask::OnUpdatePasteAfter),
    PLAIN(CMDID_PasteBefore, u"{F9C6FC99-FCC0-4D71-AEC5-009C66FC12EB}", &CvxwTask::OnPasteBefore,
          &CvxwTask::OnUpdatePasteBefore),
    PLAIN(CMDID_Undo, u"{564AD5B3-3566-49CC-81F4-B0C0655BBD13}", &CvxwTask::OnUndo, &CvxwTask::OnUpdateUndo),
    PLAIN(CMDID_Redo, u"{9D8A11AA-B328-4EA0-B2D2-AB5CDBBD8778}", &CvxwTask::OnRedo, &CvxwTask::OnUpdateRedo),
    PLAIN(CMDID_Apply, u"{AB8D076C-074B-4B06-9462-83AC86D47015}", &CvxwTask::OnApply, &CvxwTask::OnUpdateApply),
    PLAIN(CMDID_ViewToolbar, u"{EC3C0E0F-D735-4D0B-9D31-ED9EC896DE24}", &CvxwTask::OnViewToolbar,
          &CvxwTask::OnUpdateViewToolbar),
    PLAIN(CMDID_Run, u"{2340E2D7-C93E-463E-A384-0CF40DD0A1F4}", &CvxwTask::OnRun, &CvxwTask::OnUpdateRun),
    PLAIN(CMDID_RunOnce, u"{B5437A1C-84BA-4D00-B966-72C5E83219B7}", &CvxwTask::OnRunOnce,
          &CvxwTask::OnUpdateRunOnce),
    PLAIN(CMDID_RunByConfiguration, u"{35341C8C-BC70-438E-8875-FBFEF0CC979D}", &CvxwTask::OnRunByConfiguration,
          &CvxwTask::OnUpdateRunByConfiguration),
    PLAIN(CMDID_StartSingleRun, u"{A956EA54-3476-472D-8270-83605363DD38}", &CvxwTask::OnStartSingleRun,
          &CvxwTask::OnUpdateWhenNotExecuting),
    PLAIN(CMDID_StartContinuousRun, u"{A59B4C99-A672-42E5-926B-0E7130C9DCCA}", &CvxwTask::OnStartContinuousRun,
          &CvxwTask::OnUpdateWhenNotExecuting),
    PLAIN(CMDID_StartConfiguredRun, u"{BA6EDF29-9C2E-4551-8CE9-8BE99CEB044D}", &CvxwTask::OnStartConfiguredRun,
          nullptr),
    PLAIN(CMDID_Stop, u"{239D5149-8420-4813-80E3-2E6C0DD06CDA}", &CvxwTask::OnStop, &CvxwTask::OnUpdateStop),
    PLAIN(CMDID_StopRun, u"{F67221E5-6C7D-40F0-A2A1-77A446E949A9}", &CvxwTask::OnStopRun,
          &CvxwTask::OnUpdateWhenExecuting),
    PLAIN(CMDID_RunCurrentBlock, u"{DF5ECF69-BBDD-4A69-91F8-9B96F36A51A0}", &CvxwTask::OnRunCurrentBlock,
          &CvxwTask::OnUpdateRunCurrentBlock),
    PLAIN(CMDID_PlaybackPrevious, u"{34AD5254-CFA7-4371-AA7F-DCC4B9BD23BB}", &CvxwTask::OnPlaybackPrevious,
          &CvxwTask::OnUpdatePlayback),
    PLAIN(CMDID_PlaybackResume, u"{0EF05306-3833-441B-996D-4C1CE0FFFB7F}", &CvxwTask::OnPlaybackResume,
          &CvxwTask::OnUpdatePlayback),
    PLAIN(CMDID_PlaybackNext, u"{E4075BD2-4A9C-4AB7-ACD0-85AF803A75FF}", &CvxwTask::OnPlaybackNext,
          &CvxwTask::OnUpdatePlayback),
    RANGED(CMDID_PlaybackRate, u"{30076D8B-BD45-4893-AB2D-B0E5F1046596}", &CvxwTask::OnPlaybackRate,
           &CvxwTask::OnUpdatePlaybackRate),
    PLAIN(CMDID_AnimateExecution, u"{53CF40E7-2B31-4668-B847-8B1B7AC37CC5}", &CvxwTask::OnAnimateExecution,
          &CvxwTask::OnUpdateAnimateExecution),
    PLAIN(CMDID_ViewUpdateMode0, u"{A8453CCD-B6AC-4B99-8782-B0A62FFF9BDE}", &CvxwTask::OnViewUpdateMode0,
          &CvxwTask::OnUpdateViewUpdateMode0),
    PLAIN(CMDID_ViewUpdateMode1, u"{D22D9FBE-2C28-40CF-A713-D50A8586A740}", &CvxwTask::OnViewUpdateMode1,
          &CvxwTask::OnUpdateViewUpdateMode1),
    PLAIN(CMDID_ViewUpdateMode2, u"{3580AB0D-0061-4268-9560-C04CCFAB8681}", &CvxwTask::OnViewUpdateMode2,
          &CvxwTask::OnUpdateViewUpdateMode2),
    PLAIN(CMDID_ViewUpdateModeToggle, u"{409438C5-073B-4C4A-B4C7-B380A9D4CC1C}", &CvxwTask::OnViewUpdateModeToggle,
          &CvxwTask::OnUpdateViewUpdateModeToggle),
    RANGED(CMDID_ActivateWorkArea, u"{C472C66A-5E4D-4F27-AAAD-796ECF4E4080}", &CvxwTask::OnActivateWorkArea,
           &CvxwTask::OnUpdateActivateWorkArea),
    RANGED(CMDID_ViewTool, u"{6BA19368-BE41-4606-AB33-922B72A60E38}", &CvxwTask::OnViewTool,
           &CvxwTask::OnUpdateEnableIfIdleRanged),
    RANGED(CMDID_ActivateTool, u"{7BA5890D-E314-4FC2-918E-2D84DF8D59A7}", &CvxwTask::OnActivateTool,
           &CvxwTask::OnUpdateEnableIfIdleRanged),
    PLAIN(CMDID_CommitTask, u"{C0507217-62CF-49A7-9082-5016C8332E50}", &CvxwTask::OnCommitTask,
          &CvxwTask::OnUpdateCommitTask),
    PLAIN(CMDID_RevertTask, u"{E5ADE22E-A63E-437D-9341-CA1BA2FC9572}", &CvxwTask::OnRevertTask,
          &CvxwTask::OnUpdateRevertTask),
    PLAIN(CMDID_Refresh, u"{71D60601-D246-4D3F-9C13-6DC47C8C5F48}", &CvxwTask::OnRefresh,
          &CvxwTask::OnUpdateEnableIfIdle),
    PLAIN(CMDID_SaveLayoutAsDefault, u"{568D87B8-CFBF-40B7-8662-4B08F2EF5511}", &CvxwTask::OnSaveLayoutAsDefault,
          nullptr),
    PLAIN(CMDID_RestoreDefaultLayout, u"{8B7078EA-01E3-4828-92FA-CF4856167AF0}", &CvxwTask::OnRestoreDefaultLayout,
          nullptr),
    PLAIN(CMDID_ResetLayout, u"{1625ECD1-5E12-497A-9BE0-76727BC7CC92}", &CvxwTask::OnResetLayout, nullptr),
    PLAIN(CMDID_ResetLayoutAlt, u"{BCB8DC2B-F366-4640-9AEC-1647271DB99D}", &CvxwTask::OnResetLayout, nullptr),
    PLAIN(CMDID_NetManager, u"{337C71F1-659B-43F0-BB47-FDACA3F43FEA}", &CvxwTask::OnNetManager, nullptr),
    PLAIN(CMDID_RunEventTracer, u"{6C640210-1E7E-42CE-9CDE-21786ED95DF3}", &CvxwTask::vxwImpRunEventTracer,
          nullptr),
    PLAIN(CMDID_TraceBlockStages, u"{F2021010-37FD-4423-A2B8-5A5E747497FE}", &CvxwTask::OnTraceBlockStages,
          &CvxwTask::OnUpdateTraceBlockStages),
    PLAIN(CMDID_TraceBlockDependencies, u"{3AAAC21E-399F-4DAC-9B4A-9D0DFBD28738}",
          &CvxwTask::OnTraceBlockDependencies, &CvxwTask::OnUpdateTraceBlockDependencies),
    PLAIN(CMDID_TraceRunnableBlocks, u"{B459F020-B865-405A-8808-FB5C6E20DB8D}", &CvxwTask::OnTraceRunnableBlocks,
          nullptr),
    PLAIN(CMDID_TraceRunnableBlocksAlt, u"{171072B2-7DC6-42E4-B1D0-492511359784}", &CvxwTask::OnTraceRunnableBlocks,
          nullptr),
    PLAIN(CMDID_ResetClusterIterations, u"{46630E7F-EA37-4CA7-A60C-C7DB4425C764}",
          &CvxwTask::OnResetClusterIterations, nullptr),
    PLAIN(CMDID_DumpUILayout, u"{5D8EC601-AEF9-4511-82C5-137B4E629471}", &CvxwTask::OnDumpUILayout, nullptr),
    PLAIN(CMDID_ClearUndoHistory, u"{53341C8C-BC70-438E-8875-FBFEF0CC979D}", &CvxwTask::OnClearUndoHistory,
          nullptr),
    PLAIN(CMDID_DebugPlaceholder, u"{02729104-9996-4070-B57B-AFEA03927FD5}", &CvxwTask::OnEmptyCommand, nullptr),
    PLAIN(CMDID_Placeholder, u"{E6F3E8CE-D04B-478C-8136-E4B573CFBF2B}", &CvxwTask::OnEmptyCommand, nullptr),
    RANGED(CMDID_GenerateCode, u"{D939B69D-6093-40B9-BB15-F5D6A490B735}", &CvxwTask::OnGenerateCode,
           &CvxwTask::OnUpdateGenerateCode),
};

#undef PLAIN
#undef RANGED

constexpr size_t kExecuteEntries = 55;
constexpr size_t kStateEntries = 41;

// A command no table, style or session item knows of itself.
constexpr GUID kForeign = {0x7AB1E000, 0x0001, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
// The kit session item type the tests put into the active work area.
constexpr GUID kItemType = {0x7AB1E000, 0x0002, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr const char* kItemSource = "element:TBL";
constexpr const char* kStyleModule = "StyleCommandKit.vxw";

// An undoable step whose reverting and performing both throw a code, as a failing change would.
constexpr HRESULT kThrown = static_cast<HRESULT>(0x80041B07);
class ThrowingAction : public CtqAction {
public:
    ThrowingAction() : CtqAction(u"Throwing step") {}
    void Do(bool) override { throw kThrown; }
};

// The execute entry of the key, or null.
const VexCmdEntry<CvxwTask>* ExecuteEntry(const CvxCommandTables<CvxwTask>& tables, const GUID& guid, uint32_t id,
                                          const CvxCommandTableKey** key = nullptr)
{
    const auto found = tables.ExecuteTable().find(CvxCommandTableKey::Lookup({guid, id}));
    if (found == tables.ExecuteTable().end())
        return nullptr;
    if (key)
        *key = &found->first;
    return &found->second;
}
const VexStateEntry<CvxwTask>* StateEntry(const CvxCommandTables<CvxwTask>& tables, const GUID& guid, uint32_t id,
                                          const CvxCommandTableKey** key = nullptr)
{
    const auto found = tables.StateTable().find(CvxCommandTableKey::Lookup({guid, id}));
    if (found == tables.StateTable().end())
        return nullptr;
    if (key)
        *key = &found->first;
    return &found->second;
}

class TableTest : public taskcommands::CommandTest {
protected:
    // The block types and one session item type of the kit.
    tqkit::Scenario KitScenario() override
    {
        tqkit::Scenario scenario = blocks::KitBlockTypes();
        tqkit::TypeDesc item;
        item.tag = "TBL";
        item.kind = tqkit::Kind::SessionItem;
        item.type = kItemType;
        scenario.Type(item);
        return scenario;
    }
    void TearDown() override
    {
        if (configure)
            configure("Root", nullptr);
        CommandTest::TearDown();
        // The styles of the module went with the task and the plug-in manager.
        if (styleModule)
            FreeLibrary(styleModule);
    }

    // A kit session item in the session manager of the page (the active one by default), with its
    // set-up interface.
    CtqComPtr<IvxwKitSessionItemControl> AddItem(CvxwWorkArea* page = nullptr)
    {
        CvxwSessionManager* sessions = (page ? page : area.get())->GetSessionManager();
        CtqComPtr<IvxwKitSessionItemControl> control;
        EXPECT_NE(sessions, nullptr);
        if (!sessions)
            return control;
        const CtqComPtr<CvxwESessionItem> item = sessions->GetSessionItem(nullptr, true, &kItemType, true, false);
        EXPECT_TRUE(item);
        if (item)
            item->GetUnknown()->QueryInterface(IID_IvxwKitSessionItemControl, reinterpret_cast<void**>(&control.p));
        EXPECT_TRUE(control);
        tqkit::ClearCalls();
        return control;
    }

    // The commanding root style of StyleCommandKit.vxw made the task's active style, answering
    // IvxCommand2 and handling the one command given (GUID_NULL: none).
    void UseCommandStyle(const GUID& handles = GUID_NULL)
    {
        if (!styleModule) {
            const tq::wstring path = InstallPlugin(u"StyleCommandKit.vxw");
            {
                CtqSingleLock lock(Manager()->m_Lock);
                Manager()->GetModuleInfo(path);
            }
            styleModule = LoadPlugin(path);
            ASSERT_NE(styleModule, nullptr);
            configure = reinterpret_cast<stylecommandkit::ConfigureFn>(GetProcAddress(styleModule, "scConfigure"));
            ASSERT_NE(configure, nullptr);
            ASSERT_NE(ActivateStyle(task, stylecommandkit::kRoot), nullptr);
        }
        Handle(handles);
    }
    void Handle(const GUID& handles)
    {
        stylecommandkit::Behaviour behaviour;
        behaviour.offers = stylecommandkit::kCommand2;
        behaviour.handles = handles;
        configure("Root", &behaviour);
        tqkit::ClearCalls();
    }

    // The command calls the style and the session items heard, in order.
    static std::vector<std::string> Heard()
    {
        std::vector<std::string> out;
        for (const tqkit::Call& call : tqkit::Calls()) {
            const bool fromStyle = call.module == kStyleModule && call.object == "Root";
            const bool fromItem = call.object == kItemSource &&
                                  (call.what.rfind("Command", 0) == 0 || call.what.rfind("Route", 0) == 0 ||
                                   call.what.rfind("MenuAddItems", 0) == 0);
            if (fromStyle || fromItem)
                out.push_back(call.object + " " + call.what);
        }
        return out;
    }
    bool ReportedText(const std::u16string& text)
    {
        for (const tq::wstring& line : Problems())
            if (line.find(text) != tq::wstring::npos)
                return true;
        return false;
    }

    HMODULE styleModule = nullptr;
    stylecommandkit::ConfigureFn configure = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The tables

TEST_F(TableTest, TheTablesHoldEveryTaskCommandWithItsHandlersAndRange)
{
    const CvxCommandTables<CvxwTask>* tables = vxwGetTaskCommandTables();
    ASSERT_NE(tables, nullptr);
    ASSERT_EQ(std::size(kRows), kExecuteEntries);
    EXPECT_EQ(tables->ExecuteTable().size(), kExecuteEntries);
    EXPECT_EQ(tables->StateTable().size(), kStateEntries);
    EXPECT_EQ(tables->Chains().size(), 1u);

    size_t withState = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        GUID parsed = GUID_NULL;
        ASSERT_EQ(CLSIDFromString(reinterpret_cast<LPCOLESTR>(row.guid), &parsed), S_OK);
        EXPECT_TRUE(IsEqualGUID(parsed, row.id)) << tqkit::U8(tq::GuidToString(row.id));

        const uint32_t last = row.Ranged() ? VX_CMD_LAST_ID : 0u;
        const CvxCommandTableKey* key = nullptr;
        const VexCmdEntry<CvxwTask>* execute = ExecuteEntry(*tables, row.id, last, &key);
        ASSERT_NE(execute, nullptr);
        EXPECT_EQ(key->FirstID, 0u);
        EXPECT_EQ(key->LastID, last);
        EXPECT_EQ(key->Flags, VX_CMD_EXECUTE_FLAGS);
        EXPECT_TRUE(execute->Plain == row.execute);
        EXPECT_TRUE(execute->Ranged == row.rangedExecute);
        // Past the range, or any id but 0 of a plain command, is not the task's.
        EXPECT_EQ(ExecuteEntry(*tables, row.id, last + 1), nullptr);

        const VexStateEntry<CvxwTask>* state = StateEntry(*tables, row.id, last, &key);
        if (!row.HasState()) {
            EXPECT_EQ(state, nullptr);
            continue;
        }
        ++withState;
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(key->FirstID, 0u);
        EXPECT_EQ(key->LastID, last);
        EXPECT_EQ(key->Flags, 0u);
        // Only the holder forms, so that the dispatch marks the record enabled first.
        EXPECT_TRUE(state->Plain == nullptr && state->Ranged == nullptr);
        EXPECT_TRUE(state->PlainHolder == row.state);
        EXPECT_TRUE(state->RangedHolder == row.rangedState);
        EXPECT_EQ(StateEntry(*tables, row.id, last + 1), nullptr);
    }
    EXPECT_EQ(withState, kStateEntries);

    // Every state entry belongs to a command of the execute table.
    for (const auto& entry : tables->StateTable())
        EXPECT_NE(ExecuteEntry(*tables, entry.first.Guid, entry.first.FirstID), nullptr)
            << tqkit::U8(tq::GuidToString(entry.first.Guid));

    // Two commands whose identities differ in their first byte alone.
    const VexCmdEntry<CvxwTask>* clear = ExecuteEntry(*tables, CMDID_ClearUndoHistory, 0);
    const VexCmdEntry<CvxwTask>* configured = ExecuteEntry(*tables, CMDID_RunByConfiguration, 0);
    ASSERT_TRUE(clear && configured);
    EXPECT_NE(clear, configured);
    EXPECT_TRUE(clear->Plain == &CvxwTask::OnClearUndoHistory);
    EXPECT_TRUE(configured->Plain == &CvxwTask::OnRunByConfiguration);
    EXPECT_EQ(StateEntry(*tables, CMDID_ClearUndoHistory, 0), nullptr);
    EXPECT_NE(StateEntry(*tables, CMDID_RunByConfiguration, 0), nullptr);
}

TEST_F(TableTest, QueryCommandAnswersTheExecuteFlagsOfEveryTaskCommandPerTask)
{
    const CtqComPtr<CTQComObject<CvxwTask>> other(tqCreateObject<CvxwTask>());
    other->Release();  // the holder's reference is the one the creation gave
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        for (const uint32_t id : {0u, row.Ranged() ? VX_CMD_LAST_ID : 0u}) {
            uint32_t flags = 0;
            EXPECT_EQ(task->QueryCommand(vxwCommandKey{row.id, id}, &flags), S_OK);
            EXPECT_EQ(flags, VX_CMD_EXECUTE_FLAGS);
        }
    }
    // A task's flags are its own: a change on one task leaves the other's as they were.
    uint32_t previous = 0;
    EXPECT_EQ(task->QueryCommandInfo(vxwCommandKey{CMDID_Run, 0}, 6, &previous), S_OK);
    EXPECT_EQ(previous, VX_CMD_EXECUTE_FLAGS);
    uint32_t flags = 0;
    EXPECT_EQ(task->QueryCommand(vxwCommandKey{CMDID_Run, 0}, &flags), S_OK);
    EXPECT_EQ(flags, 6u);
    EXPECT_EQ(other->QueryCommand(vxwCommandKey{CMDID_Run, 0}, &flags), S_OK);
    EXPECT_EQ(flags, VX_CMD_EXECUTE_FLAGS);
    // A command that is not the task's: not handled, no flags.
    flags = 9;
    EXPECT_EQ(task->QueryCommand(vxwCommandKey{kForeign, 0}, &flags), S_FALSE);
    EXPECT_EQ(flags, 0u);
}

// ---------------------------------------------------------------------------------------------
// Routing

TEST_F(TableTest, ARangedCommandReachesItsHandlerWithTheLastIdOfItsRange)
{
    UseSite();
    Append(taskcommands::kFull);
    const size_t blocks = list->m_Blocks.size();
    const auto control = AddItem();
    tqhost::ClearSiteCalls();

    // The insertion handler asks the plug-in manager for a type of that index, which it does not
    // have; the task's lock is entered and left structurally all the same.
    EXPECT_EQ(Exec(CMDID_InsertBlock, VX_CMD_LAST_ID), S_OK);
    EXPECT_TRUE(ReportedText(u"Invalid plugin info ID: 2147483647"));
    EXPECT_EQ(list->m_Blocks.size(), blocks);
    EXPECT_FALSE(task->IsLocked());
    const std::vector<DWORD> changes = tqhost::ChangeFlags();
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [](DWORD flags) { return (flags & 0x400u) != 0; }));
    EXPECT_TRUE(Heard().empty());

    // One past the range is no task command: it goes on to the session item.
    tqhost::ClearSiteCalls();
    EXPECT_EQ(Exec(CMDID_InsertBlock, VX_CMD_LAST_ID + 1), S_OK);
    EXPECT_TRUE(tqhost::ChangeFlags().empty());
    EXPECT_EQ(Heard(), std::vector<std::string>{"element:TBL Command(2147483648)"});
}

TEST_F(TableTest, AnIdOutsideAPlainCommandGoesToTheStyleThenToTheSessionItems)
{
    UseCommandStyle();
    const auto control = AddItem();

    // Neither takes it: both are asked, the style first; the item's answer is the host's.
    control->SetResult("Command", S_FALSE);
    EXPECT_EQ(Exec(CMDID_Undo, 1), S_FALSE);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Root Execute(1)", "element:TBL Command(1)"}));

    tqkit::ClearCalls();
    control->SetResult("Command", S_OK);
    EXPECT_EQ(Exec(CMDID_Undo, 1), S_OK);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Root Execute(1)", "element:TBL Command(1)"}));

    // The style takes it: the session items are not asked.
    Handle(CMDID_Undo);
    EXPECT_EQ(Exec(CMDID_Undo, 1), S_OK);
    EXPECT_EQ(Heard(), std::vector<std::string>{"Root Execute(1)"});

    // Id 0 is the task's own: neither hears of it.
    tqkit::ClearCalls();
    EXPECT_EQ(Exec(CMDID_Undo, 0), S_OK);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(TableTest, ACommandWithoutStateEntryTakesItsStateFromTheStyleOrTheSessionItems)
{
    UseCommandStyle();
    const auto control = AddItem();
    constexpr uint32_t kHost = 0x30;  // bits the host set before it asked
    // The host hears 1 whoever set the state (a session item's answer is 1 also when its plug-in
    // object set it): the record alone tells.
    const struct {
        const char* name;
        bool styleTakes;
        HRESULT itemAnswer;
        uint32_t itemSets;
        uint32_t flags;
    } cases[] = {
        // Nobody answers: the host's record as it was.
        {"nobody", false, S_FALSE, 0, kHost},
        // The style marks it checked; the items are asked all the same.
        {"style", true, S_FALSE, 0, kHost | VX_STATE_CHECKED},
        // A session item gives the state.
        {"item", false, S_OK, VX_STATE_RADIO, kHost | VX_STATE_RADIO},
        {"both", true, S_OK, VX_STATE_RADIO, kHost | VX_STATE_CHECKED | VX_STATE_RADIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Handle(c.styleTakes ? CMDID_StartConfiguredRun : GUID_NULL);
        control->SetResult("CommandState", c.itemAnswer);
        control->SetStateBits(c.itemSets, 0);
        HRESULT answer = E_FAIL;
        EXPECT_EQ(State(CMDID_StartConfiguredRun, 0, kHost, &answer), c.flags);
        EXPECT_EQ(answer, S_FALSE);
        EXPECT_EQ(Heard(), (std::vector<std::string>{"Root UpdateState(0)", "element:TBL CommandState(0)"}));
    }
}

TEST_F(TableTest, TheSessionItemsChangeTheRecordAfterTheTasksOwnStateHandler)
{
    UseCommandStyle();
    const auto control = AddItem();
    // The item takes back the enabled bit the dispatch set before the task's handler ran, and
    // marks the record.
    control->SetStateBits(VX_STATE_RADIO, VX_STATE_ENABLED);
    for (const Row& row : kRows) {
        if (!row.HasState())
            continue;
        SCOPED_TRACE(row.name);
        tqkit::ClearCalls();
        const uint32_t id = row.Ranged() ? 3u : 0u;
        HRESULT answer = E_FAIL;
        const uint32_t flags = State(row.id, id, 0, &answer);
        EXPECT_EQ(flags & (VX_STATE_ENABLED | VX_STATE_RADIO), VX_STATE_RADIO);
        EXPECT_EQ(answer, S_FALSE);
        // The style is not asked for a command of the task's own table.
        EXPECT_EQ(Heard(), std::vector<std::string>{"element:TBL CommandState(" + std::to_string(id) + ")"});
    }
}

// ---------------------------------------------------------------------------------------------
// Without a work area or a session manager

TEST_F(TableTest, WithoutStyleAndSessionManagerTheTaskAnswersNotHandled)
{
    CvxwWorkAreaManager* const areas = task->GetWorkAreaManager();
    CTQComObject<CvxwSessionManager>* const sessions = area->m_SessionManager;
    // Each situation made by setting a part aside, and put back after; the last one for good.
    const struct {
        const char* name;
        std::function<void()> remove;
        std::function<void()> restore;
    } cases[] = {
        {"no work-area manager", [&] { task->m_WorkAreaManager = nullptr; },
         [&] { task->m_WorkAreaManager = areas; }},
        {"no session manager", [&] { area->m_SessionManager = nullptr; },
         [&] { area->m_SessionManager = sessions; }},
        {"no active work area", [&] { areas->Clear(); }, [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.remove();
        EXPECT_EQ(Exec(kForeign), S_FALSE);
        EXPECT_EQ(Exec(CMDID_InsertBlock, VX_CMD_LAST_ID + 1), S_FALSE);
        // A task command is still the task's.
        EXPECT_EQ(Exec(CMDID_Placeholder), S_OK);
        HRESULT answer = E_FAIL;
        EXPECT_EQ(State(kForeign, 0, 0x30, &answer), 0x30u);
        EXPECT_EQ(answer, S_FALSE);
        EXPECT_EQ(State(CMDID_StartConfiguredRun, 0, 0x30, &answer), 0x30u);
        EXPECT_EQ(answer, S_FALSE);
        EXPECT_EQ(task->RouteCommandRequest(nullptr), S_FALSE);
        vxwCommandKey key{kForeign, 4};
        EXPECT_EQ(task->RouteKeyState(&key), S_FALSE);
        tqexplorer::RecordingSink sink;
        EXPECT_EQ(task->MenuAddItems(0, sink.Unknown()), S_FALSE);
        EXPECT_EQ(task->PopupMenuAddItems(0, sink.Unknown()), S_FALSE);
        EXPECT_EQ(task->ToolbarAddItems(0, sink.Unknown()), S_FALSE);
        c.restore();
    }
}

// What a session item's call does to the task: it empties the work-area manager, and notes
// whether the page is still alive (in the valid-object registry) once the manager let go of it.
struct Removal {
    CvxwWorkAreaManager* areas;
    tqkit::RecordingMonitor* monitor;
    IUnknown* page;  // compared only
    bool aliveAfterClear = false;

    bool PageGone()
    {
        const std::vector<IUnknown*> removed = monitor->Removed();
        return std::find(removed.begin(), removed.end(), page) != removed.end();
    }
    static void Run(void* context)
    {
        auto* self = static_cast<Removal*>(context);
        self->areas->Clear();
        self->aliveAfterClear = !self->PageGone();
    }
};

TEST_F(TableTest, TheCallsHoldTheWorkAreaWhileASessionItemRemovesIt)
{
    CvxwWorkAreaManager* const areas = task->GetWorkAreaManager();
    // The fixture lets go of its page: the work-area manager holds the only reference.
    list = nullptr;
    area = nullptr;
    const struct {
        const char* operation;
        std::function<HRESULT()> call;
        const char* heard;
        HRESULT answer;
    } cases[] = {
        {"Command", [&] { return Exec(kForeign, 7); }, "Command(7)", S_OK},
        {"CommandState",
         [&] {
             HRESULT answer = E_FAIL;
             State(kForeign, 8, 0, &answer);
             return answer;
         },
         "CommandState(8)", S_FALSE},
        {"RouteCommandRequest", [&] { return task->RouteCommandRequest(nullptr); }, "RouteCommandRequest", S_OK},
        {"RouteKeyState",
         [&] {
             vxwCommandKey key{kForeign, 9};
             return task->RouteKeyState(&key);
         },
         "RouteKeyState(9)", S_OK},
        {"MenuAddItems",
         [&] {
             tqexplorer::RecordingSink sink(tqexplorer::kMenuScope);
             sink.Get()->SetDefaultParent({GUID_NULL, 5});
             return task->MenuAddItems(1, sink.Unknown());
         },
         nullptr, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        CtqComPtr<IvxwKitSessionItemControl> control;
        Removal removal{areas, &Monitor(), nullptr};
        {
            const auto page = areas->CreateWorkArea(u"Page", u"", false, false, true);
            ASSERT_TRUE(page);
            ASSERT_EQ(areas->GetActiveWorkArea().get(), page.get());
            removal.page = page->GetUnknown();
            // The create's undo entry and the hints heard hold the page too: without them the
            // manager's is the only one.
            task->GetUndoStack()->Clear();
            listener.Clear();
            control = AddItem(page.get());
            ASSERT_TRUE(control);
        }
        control->SetCallback(c.operation, &Removal::Run, &removal);
        // The page of an earlier case may have left from the same address.
        Monitor().Clear();
        EXPECT_EQ(c.call(), c.answer);
        EXPECT_EQ(areas->GetWorkAreaCount(), 0u);
        // The call held the page until it returned.
        EXPECT_TRUE(removal.aliveAfterClear);
        EXPECT_TRUE(removal.PageGone());
        bool heard = false;
        for (const std::string& line : Heard())
            heard = heard || (c.heard ? line == std::string(kItemSource) + " " + c.heard
                                      : line.rfind(std::string(kItemSource) + " MenuAddItems", 0) == 0);
        EXPECT_TRUE(heard);
        control->SetCallback(c.operation, nullptr, nullptr);
        control = nullptr;
        EXPECT_EQ(Exec(kForeign, 7), S_FALSE);
    }
}

// ---------------------------------------------------------------------------------------------
// A handler that throws

TEST_F(TableTest, ACodeAHandlersOperationThrowsIsTheAnswerAndTheTaskIsLeftUnlocked)
{
    const auto control = AddItem();
    auto* action = new ThrowingAction;
    action->SetDoneFlag(true);
    ASSERT_TRUE(Enter());
    task->GetUndoStack()->AddAction(action);
    Exit();
    ASSERT_TRUE(task->GetUndoStack()->CanUndo());

    // The code ends the search as a handled command would: the session item is not asked.
    EXPECT_EQ(Exec(CMDID_Undo), kThrown);
    EXPECT_FALSE(task->IsLocked());
    EXPECT_TRUE(Heard().empty());
    EXPECT_TRUE(ReportedText(u"0x80041B07"));

    // The lock is free for the next command and the next edit.
    EXPECT_TRUE(Enter());
    Exit();
    EXPECT_EQ(Exec(CMDID_Placeholder), S_OK);
}

}  // namespace
