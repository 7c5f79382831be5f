// The task's command tables: the class-wide execute and state tables with their one chain to the
// active style, the task's overrides of the host's command and item calls (each goes on to the
// active work area's session manager), the lock helper of the handlers and the predicates they
// share.
#include <Task/Commands/TaskCommandsDetail.h>

#include <Hosts/Include/vxServerSite.h>
#include <Task/Core/StaticTables.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// Constant-initialised; the start-up table builds and destroys the tables.
CvxwStatic<CvxCommandTables<CvxwTask>> s_TaskTables;

// Only PlainHolder is filled; the rest of the entry keeps its defaults. A handler wrapped here
// gets the state record alone, so it cannot tell which id was asked about.
VexStateEntry<CvxwTask> Holder(void (CvxwTask::*handler)(vxCommandStateHolder*))
{
    VexStateEntry<CvxwTask> entry;
    entry.PlainHolder = handler;
    return entry;
}
// Counterpart for handlers that also need the command id. In InitCommandTables its entries go in
// with true as the third AddState argument, while the Holder entries leave that argument at its
// default.
VexStateEntry<CvxwTask> RangedHolder(void (CvxwTask::*handler)(vxCommandStateHolder*, uint32_t))
{
    VexStateEntry<CvxwTask> entry;
    entry.RangedHolder = handler;
    return entry;
}

// A code a handler or the style threw, as the dispatch answers it: never 1, which would send the
// command on.
HRESULT ReportThrown(const char16_t* what, HRESULT code)
{
    // Logged with the code as it was thrown, before the line below may replace it, so the report
    // still shows a thrown 0 or 1.
    VXW_FAILURE_FMT(u"A task command failed in its %s (0x%08X).", what, static_cast<uint32_t>(code));
    // A thrown S_OK must not pass for success, nor a thrown S_FALSE for "not mine", which Execute
    // would take as leave to ask the session manager. Both become E_FAIL; an error such as
    // 0x80070057 comes back unchanged.
    return (code == S_OK || code == S_FALSE) ? E_FAIL : code;
}

// The rest of a host call, for what the task did not answer: the active work area's session
// manager, held with its work area for the call (a session item's command may remove both); 1
// without one.
template <class Call>
HRESULT ToSessionManager(CvxwTask* task, Call&& call)
{
    // A named local on purpose: its destructor runs after the call below has returned. A temporary
    // would let go of the work area and its session manager before the command had finished with
    // them.
    const vxwcmd::ActiveArea active(task);
    // One test covers every gap in the chain: no work area manager, no active area, or an area
    // without a session manager. ActiveArea stops at the first missing link.
    if (!active.sessionManager)
        return S_FALSE;
    return call(*active.sessionManager);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The tables

void CvxwTask::InitCommandTables()
{
    // Filled once for the class and shared by all tasks. The entries hold member pointers, and the
    // dispatch calls supply the task, so nothing that belongs to one task may be stored here.
    CvxCommandTables<CvxwTask>& tables = s_TaskTables.Construct();
    // A ranged command is one GUID standing for a family of items told apart by id. Its handler
    // takes that id; for CMDID_GenerateCode, for example, the id selects the code generator.
    tables.AddRangedExecute(CMDID_InsertBlock, &CvxwTask::OnInsertBlock);
    tables.AddRangedExecute(CMDID_InsertBlocklet, &CvxwTask::OnInsertBlocklet);
    tables.AddExecute(CMDID_DeleteBlock, &CvxwTask::OnDeleteBlock);
    tables.AddExecute(CMDID_DeleteAllBlocks, &CvxwTask::OnDeleteAllBlocks);
    tables.AddExecute(CMDID_DeleteBlocklet, &CvxwTask::OnDeleteBlocklet);
    tables.AddExecute(CMDID_CutBlock, &CvxwTask::OnCutBlock);
    tables.AddExecute(CMDID_CutBlocklet, &CvxwTask::OnCutBlocklet);
    tables.AddExecute(CMDID_CopyBlock, &CvxwTask::OnCopyBlock);
    tables.AddExecute(CMDID_CopyBlocklet, &CvxwTask::OnCopyBlocklet);
    tables.AddExecute(CMDID_PasteAfter, &CvxwTask::OnPasteAfter);
    tables.AddExecute(CMDID_PasteBefore, &CvxwTask::OnPasteBefore);
    tables.AddExecute(CMDID_Undo, &CvxwTask::OnUndo);
    tables.AddExecute(CMDID_Redo, &CvxwTask::OnRedo);
    tables.AddExecute(CMDID_Apply, &CvxwTask::OnApply);
    tables.AddExecute(CMDID_ViewToolbar, &CvxwTask::OnViewToolbar);
    tables.AddExecute(CMDID_Run, &CvxwTask::OnRun);
    tables.AddExecute(CMDID_RunOnce, &CvxwTask::OnRunOnce);
    tables.AddExecute(CMDID_RunByConfiguration, &CvxwTask::OnRunByConfiguration);
    tables.AddExecute(CMDID_StartSingleRun, &CvxwTask::OnStartSingleRun);
    tables.AddExecute(CMDID_StartContinuousRun, &CvxwTask::OnStartContinuousRun);
    tables.AddExecute(CMDID_StartConfiguredRun, &CvxwTask::OnStartConfiguredRun);
    tables.AddExecute(CMDID_Stop, &CvxwTask::OnStop);
    tables.AddExecute(CMDID_StopRun, &CvxwTask::OnStopRun);
    tables.AddExecute(CMDID_RunCurrentBlock, &CvxwTask::OnRunCurrentBlock);
    tables.AddExecute(CMDID_PlaybackPrevious, &CvxwTask::OnPlaybackPrevious);
    tables.AddExecute(CMDID_PlaybackResume, &CvxwTask::OnPlaybackResume);
    tables.AddExecute(CMDID_PlaybackNext, &CvxwTask::OnPlaybackNext);
    tables.AddRangedExecute(CMDID_PlaybackRate, &CvxwTask::OnPlaybackRate);
    tables.AddExecute(CMDID_AnimateExecution, &CvxwTask::OnAnimateExecution);
    tables.AddExecute(CMDID_ViewUpdateMode0, &CvxwTask::OnViewUpdateMode0);
    tables.AddExecute(CMDID_ViewUpdateMode1, &CvxwTask::OnViewUpdateMode1);
    tables.AddExecute(CMDID_ViewUpdateMode2, &CvxwTask::OnViewUpdateMode2);
    tables.AddExecute(CMDID_ViewUpdateModeToggle, &CvxwTask::OnViewUpdateModeToggle);
    tables.AddRangedExecute(CMDID_ActivateWorkArea, &CvxwTask::OnActivateWorkArea);
    tables.AddRangedExecute(CMDID_ViewTool, &CvxwTask::OnViewTool);
    tables.AddRangedExecute(CMDID_ActivateTool, &CvxwTask::OnActivateTool);
    tables.AddExecute(CMDID_CommitTask, &CvxwTask::OnCommitTask);
    tables.AddExecute(CMDID_RevertTask, &CvxwTask::OnRevertTask);
    tables.AddExecute(CMDID_Refresh, &CvxwTask::OnRefresh);
    tables.AddExecute(CMDID_SaveLayoutAsDefault, &CvxwTask::OnSaveLayoutAsDefault);
    tables.AddExecute(CMDID_RestoreDefaultLayout, &CvxwTask::OnRestoreDefaultLayout);
    tables.AddExecute(CMDID_ResetLayout, &CvxwTask::OnResetLayout);
    // A second key for the same handler, as with CMDID_TraceRunnableBlocksAlt below. A change to
    // OnResetLayout therefore shows under both keys.
    tables.AddExecute(CMDID_ResetLayoutAlt, &CvxwTask::OnResetLayout);
    tables.AddExecute(CMDID_NetManager, &CvxwTask::OnNetManager);
    tables.AddExecute(CMDID_RunEventTracer, &CvxwTask::vxwImpRunEventTracer);
    tables.AddExecute(CMDID_TraceBlockStages, &CvxwTask::OnTraceBlockStages);
    tables.AddExecute(CMDID_TraceBlockDependencies, &CvxwTask::OnTraceBlockDependencies);
    tables.AddExecute(CMDID_TraceRunnableBlocks, &CvxwTask::OnTraceRunnableBlocks);
    tables.AddExecute(CMDID_TraceRunnableBlocksAlt, &CvxwTask::OnTraceRunnableBlocks);
    tables.AddExecute(CMDID_ResetClusterIterations, &CvxwTask::OnResetClusterIterations);
    tables.AddExecute(CMDID_DumpUILayout, &CvxwTask::OnDumpUILayout);
    tables.AddExecute(CMDID_ClearUndoHistory, &CvxwTask::OnClearUndoHistory);
    tables.AddExecute(CMDID_DebugPlaceholder, &CvxwTask::OnEmptyCommand);
    tables.AddExecute(CMDID_Placeholder, &CvxwTask::OnEmptyCommand);
    tables.AddRangedExecute(CMDID_GenerateCode, &CvxwTask::OnGenerateCode);
    // Each command added with AddRangedExecute has its state added here as a RangedHolder with
    // true. Keep the two in step when adding one. Some execute commands, such as
    // CMDID_StartConfiguredRun and CMDID_DumpUILayout, have no state entry of their own in this
    // table.
    tables.AddState(CMDID_InsertBlock, RangedHolder(&CvxwTask::OnUpdateEnableIfIdleRanged), true);
    tables.AddState(CMDID_InsertBlocklet, RangedHolder(&CvxwTask::OnUpdateEnableIfIdleRanged), true);
    // Delete, cut and copy of a block share one state handler, and the three blocklet commands
    // share another. Within each trio the handler is not told which command is asked about through
    // an id argument, so a rule meant for one of them needs a handler of its own.
    tables.AddState(CMDID_DeleteBlock, Holder(&CvxwTask::OnUpdateBlockCommand));
    tables.AddState(CMDID_DeleteAllBlocks, Holder(&CvxwTask::OnUpdateDeleteAllBlocks));
    tables.AddState(CMDID_DeleteBlocklet, Holder(&CvxwTask::OnUpdateBlockletCommand));
    tables.AddState(CMDID_CutBlock, Holder(&CvxwTask::OnUpdateBlockCommand));
    tables.AddState(CMDID_CutBlocklet, Holder(&CvxwTask::OnUpdateBlockletCommand));
    tables.AddState(CMDID_CopyBlock, Holder(&CvxwTask::OnUpdateBlockCommand));
    tables.AddState(CMDID_CopyBlocklet, Holder(&CvxwTask::OnUpdateBlockletCommand));
    tables.AddState(CMDID_PasteAfter, Holder(&CvxwTask::OnUpdatePasteAfter));
    tables.AddState(CMDID_PasteBefore, Holder(&CvxwTask::OnUpdatePasteBefore));
    tables.AddState(CMDID_Undo, Holder(&CvxwTask::OnUpdateUndo));
    tables.AddState(CMDID_Redo, Holder(&CvxwTask::OnUpdateRedo));
    tables.AddState(CMDID_Apply, Holder(&CvxwTask::OnUpdateApply));
    tables.AddState(CMDID_ViewToolbar, Holder(&CvxwTask::OnUpdateViewToolbar));
    tables.AddState(CMDID_Run, Holder(&CvxwTask::OnUpdateRun));
    tables.AddState(CMDID_RunOnce, Holder(&CvxwTask::OnUpdateRunOnce));
    tables.AddState(CMDID_RunByConfiguration, Holder(&CvxwTask::OnUpdateRunByConfiguration));
    tables.AddState(CMDID_StartSingleRun, Holder(&CvxwTask::OnUpdateWhenNotExecuting));
    tables.AddState(CMDID_StartContinuousRun, Holder(&CvxwTask::OnUpdateWhenNotExecuting));
    tables.AddState(CMDID_Stop, Holder(&CvxwTask::OnUpdateStop));
    tables.AddState(CMDID_StopRun, Holder(&CvxwTask::OnUpdateWhenExecuting));
    tables.AddState(CMDID_RunCurrentBlock, Holder(&CvxwTask::OnUpdateRunCurrentBlock));
    tables.AddState(CMDID_PlaybackPrevious, Holder(&CvxwTask::OnUpdatePlayback));
    tables.AddState(CMDID_PlaybackResume, Holder(&CvxwTask::OnUpdatePlayback));
    tables.AddState(CMDID_PlaybackNext, Holder(&CvxwTask::OnUpdatePlayback));
    tables.AddState(CMDID_PlaybackRate, RangedHolder(&CvxwTask::OnUpdatePlaybackRate), true);
    tables.AddState(CMDID_AnimateExecution, Holder(&CvxwTask::OnUpdateAnimateExecution));
    tables.AddState(CMDID_ViewUpdateMode0, Holder(&CvxwTask::OnUpdateViewUpdateMode0));
    tables.AddState(CMDID_ViewUpdateMode1, Holder(&CvxwTask::OnUpdateViewUpdateMode1));
    tables.AddState(CMDID_ViewUpdateMode2, Holder(&CvxwTask::OnUpdateViewUpdateMode2));
    tables.AddState(CMDID_ViewUpdateModeToggle, Holder(&CvxwTask::OnUpdateViewUpdateModeToggle));
    tables.AddState(CMDID_ActivateWorkArea, RangedHolder(&CvxwTask::OnUpdateActivateWorkArea), true);
    tables.AddState(CMDID_ViewTool, RangedHolder(&CvxwTask::OnUpdateEnableIfIdleRanged), true);
    tables.AddState(CMDID_ActivateTool, RangedHolder(&CvxwTask::OnUpdateEnableIfIdleRanged), true);
    tables.AddState(CMDID_CommitTask, Holder(&CvxwTask::OnUpdateCommitTask));
    tables.AddState(CMDID_RevertTask, Holder(&CvxwTask::OnUpdateRevertTask));
    tables.AddState(CMDID_Refresh, Holder(&CvxwTask::OnUpdateEnableIfIdle));
    tables.AddState(CMDID_TraceBlockStages, Holder(&CvxwTask::OnUpdateTraceBlockStages));
    tables.AddState(CMDID_TraceBlockDependencies, Holder(&CvxwTask::OnUpdateTraceBlockDependencies));
    tables.AddState(CMDID_GenerateCode, RangedHolder(&CvxwTask::OnUpdateGenerateCode), true);
    // Whatever the task does not know goes to its active style (and its sub-styles).
    tables.AddChain(&CvxwTask::m_ActiveStyle);
}

// Afterwards the calls below fall back to their IsBuilt branches, so a late host call gets an
// answer without touching a table.
void CvxwTask::DestroyCommandTables()
{
    s_TaskTables.Destroy();
}

void vxwInitTaskCommandTables()
{
    CvxwTask::InitCommandTables();
}

void vxwDestroyTaskCommandTables()
{
    CvxwTask::DestroyCommandTables();
}

// The pointer is valid only until DestroyCommandTables runs, so callers should fetch it again
// rather than keep it.
const CvxCommandTables<CvxwTask>* vxwGetTaskCommandTables()
{
    return s_TaskTables.IsBuilt() ? &s_TaskTables.Get() : nullptr;
}

// Runs the key through the table and keeps exceptions from reaching the host, which calls in
// through a COM interface and expects an HRESULT. The result is the dispatch's own answer, "not
// handled" before the tables exist, or the code ReportThrown makes of an exception.
HRESULT CvxwTask::ExecuteFromTable(vxwCommandKey key)
{
    if (!s_TaskTables.IsBuilt())
        return CvxCommand::NotHandled();
    try {
        return s_TaskTables->DispatchExecute(this, key);
    } catch (HRESULT code) {
        return ReportThrown(u"execute handler", code);
    } catch (...) {
        // An exception that is not an HRESULT carries no code to pass on, so E_UNEXPECTED stands
        // in for it. This clause must stay after the typed one.
        return ReportThrown(u"execute handler", E_UNEXPECTED);
    }
}

// Same barrier as ExecuteFromTable. The null check comes first, so a null record gets E_POINTER
// even while the tables are not built.
HRESULT CvxwTask::UpdateStateFromTable(vxCommandState* state)
{
    if (!state)
        return E_POINTER;
    if (!s_TaskTables.IsBuilt())
        return CvxCommand::NotHandled();
    try {
        return s_TaskTables->DispatchState(this, state);
    } catch (HRESULT code) {
        return ReportThrown(u"state handler", code);
    } catch (...) {
        return ReportThrown(u"state handler", E_UNEXPECTED);
    }
}

// ---------------------------------------------------------------------------------------------
// The host's calls

STDMETHODIMP CvxwTask::Execute(vxwCommandKey key)
{
    const HRESULT own = ExecuteFromTable(key);
    // Only exactly 1 goes on. A task handler that fails returns its error here, and the session
    // manager is not given the same command to try again.
    if (own != S_FALSE)
        return own;
    return ToSessionManager(this, [&](CvxwSessionManager& manager) { return manager.Execute(key); });
}

STDMETHODIMP CvxwTask::UpdateState(vxCommandState* state)
{
    // The own table answers 1 to the host also when its handler set the record, so the session
    // items are asked for every command and may change the record after the task.
    const HRESULT own = CvxCommand::UpdateState(state);
    // An error ends the call here too, so the session items are asked only after a plain 1.
    if (own != S_FALSE)
        return own;
    return ToSessionManager(this, [&](CvxwSessionManager& manager) { return manager.UpdateState(state); });
}

STDMETHODIMP CvxwTask::QueryCommand(vxwCommandKey key, uint32_t* flags)
{
    if (!flags)
        return E_POINTER;
    // The tables tell which keys the task knows, while the flags themselves are kept per task in
    // m_CommandFlags. A key the tables do not answer with S_OK falls through to the base class.
    if (s_TaskTables.IsBuilt() && s_TaskTables->QueryFlags(m_CommandFlags, key, flags) == S_OK)
        return S_OK;
    return CvxCommand::QueryCommand(key, flags);
}

STDMETHODIMP CvxwTask::QueryCommandInfo(vxwCommandKey key, uint32_t flags, uint32_t* previous)
{
    // The old flags are always handed back, so previous is required even from a caller that has no
    // use for them.
    if (!previous)
        return E_POINTER;
    if (s_TaskTables.IsBuilt() && s_TaskTables->ReplaceFlags(m_CommandFlags, key, flags, previous) == S_OK)
        return S_OK;
    return CvxCommand::QueryCommandInfo(key, flags, previous);
}

STDMETHODIMP CvxwTask::RouteCommandRequest(void* argument)
{
    const HRESULT own = CvxCommand::RouteCommandRequest(argument);
    // Looser than Execute: anything but S_OK goes on, failures included. If the task's own routing
    // fails, the session manager still gets the request and its answer replaces the error.
    if (own == S_OK)
        return own;
    return ToSessionManager(this, [&](CvxwSessionManager& manager) { return manager.RouteCommandRequest(argument); });
}

STDMETHODIMP CvxwTask::RouteKeyState(vxwCommandKey* key)
{
    const HRESULT own = CvxCommand::RouteKeyState(key);
    if (own == S_OK)
        return own;
    return ToSessionManager(this, [&](CvxwSessionManager& manager) { return manager.RouteKeyState(key); });
}

STDMETHODIMP CvxwTask::MenuAddItems(uint32_t flags, IUnknown* sink)
{
    // The task's own items go in before the session manager's. The base call's result is dropped,
    // so the value returned is the session manager's, or 1 without one, even when the task did add
    // items.
    CvxItemUISimple::MenuAddItems(flags, sink);
    // An option that cannot be made leaves the flag down, so the next menu build tries again; the
    // menu is built all the same.
    try {
        RegisterUserOptions();
    } catch (...) {
        VXW_FAILURE(u"The user options could not be registered.");
    }
    return ToSessionManager(this, [&](CvxwSessionManager& manager) { return manager.MenuAddItems(flags, sink); });
}

STDMETHODIMP CvxwTask::PopupMenuAddItems(uint32_t flags, IUnknown* sink)
{
    // As in MenuAddItems, the result of this step is dropped and the session items follow, but no
    // user options are registered here.
    CvxItemUISimple::PopupMenuAddItems(flags, sink);
    return ToSessionManager(this, [&](CvxwSessionManager& manager) { return manager.PopupMenuAddItems(flags, sink); });
}

STDMETHODIMP CvxwTask::ToolbarAddItems(uint32_t flags, IUnknown* sink)
{
    CvxItemUISimple::ToolbarAddItems(flags, sink);
    return ToSessionManager(this, [&](CvxwSessionManager& manager) { return manager.ToolbarAddItems(flags, sink); });
}

// ---------------------------------------------------------------------------------------------
// The lock helper

namespace {

// Filled by position from the braced lists in ArgumentsOf. Most members are bools, so reordering
// them would still compile and silently change what each profile means.
struct EnterArguments {
    bool validate;
    bool resetErrorState;
    DWORD timeout;
    bool validateArgument;
    bool waitForEngine;
    bool allowReentry;
    bool waitFlag;
};
struct ExitArguments {
    DWORD applySemantics;
    DWORD hintFlags;
    bool runIfNeeded;
};

// For example, OnGenerateCode takes Edit, which becomes DoModifyEnter(true, true, 250, true, true,
// false, 0, true). The seventh argument is the fixed 0 the constructor passes for every profile.
EnterArguments ArgumentsOf(CvxwLockProfile profile)
{
    switch (profile) {
    case CvxwLockProfile::Copy:
        return {true, false, 250, true, true, false, true};
    case CvxwLockProfile::Refresh:
        return {false, false, 250, true, true, false, true};
    case CvxwLockProfile::Setting:
        // The one profile with no time limit: its caller waits as long as it takes, where the
        // others give up after 250 ms. It is also the only one that allows re-entry.
        return {true, true, INFINITE, false, true, true, true};
    case CvxwLockProfile::Edit:
    default:
        return {true, true, 250, true, true, false, true};
    }
}

// Every kind passes true for runIfNeeded; the kinds differ in the semantics and the hint flags
// alone. Generating code leaves with Plain, so DoModifyExit gets (4, 0, true).
ExitArguments ArgumentsOf(CvxwExitKind kind)
{
    switch (kind) {
    case CvxwExitKind::Structural:
        return {4, 0x400, true};
    case CvxwExitKind::Run:
        return {2, 0, true};
    case CvxwExitKind::ConfiguredRun:
        // 0x40002 is the 2 of a plain run with bit 0x40000 added.
        return {0x40002, 0, true};
    case CvxwExitKind::Setting:
        return {0, 0, true};
    case CvxwExitKind::Plain:
    default:
        return {4, 0, true};
    }
}

}  // namespace

// The task is kept as a bare pointer without a reference, so the caller must keep it alive until
// the lock object is gone. A null task leaves the lock not entered, and handlers that test it then
// return.
CvxwTaskCommandLock::CvxwTaskCommandLock(CvxwTask* task, CvxwLockProfile profile, CvxwExitKind exit)
    : m_Task(task), m_Exit(exit)
{
    if (!m_Task)
        return;
    const EnterArguments a = ArgumentsOf(profile);
    // If DoModifyEnter throws, the object was never fully constructed and its destructor does not
    // run, so no exit is made for an enter that did not complete.
    m_Entered = m_Task->DoModifyEnter(a.validate, a.resetErrorState, a.timeout, a.validateArgument, a.waitForEngine,
                                      a.allowReentry, 0, a.waitFlag);
}

CvxwTaskCommandLock::~CvxwTaskCommandLock()
{
    // An exit without a matching enter would unbalance the task's modification lock.
    if (!m_Entered)
        return;
    const ExitArguments a = ArgumentsOf(m_Exit);
    // The destructor also runs while a handler's exception unwinds. An exception escaping from
    // here would end the process, so both kinds are caught and only reported; the handler does not
    // learn that the exit failed.
    try {
        m_Task->DoModifyExit(a.applySemantics, a.hintFlags, a.runIfNeeded);
    } catch (HRESULT code) {
        VXW_FAILURE_FMT(u"Leaving the task lock after a command failed (0x%08X).", static_cast<uint32_t>(code));
    } catch (...) {
        VXW_FAILURE(u"Leaving the task lock after a command failed.");
    }
}

// ---------------------------------------------------------------------------------------------
// The shared predicates

namespace vxwcmd {

// A snapshot of the area active at construction; a later switch to another area is not followed.
// The engine is fetched whether or not there is a session manager, so users must test each member
// they need.
ActiveArea::ActiveArea(CvxwTask* task)
{
    CvxwWorkAreaManager* manager = task ? task->GetWorkAreaManager() : nullptr;
    if (!manager)
        return;
    area = manager->GetActiveWorkArea();
    if (!area)
        return;
    sessionManager = area->GetSessionManagerObject();
    engine = area->GetExecutionEngine();
}

// Differs from IsRunning only in the argument given to the engine, so the two can disagree at the
// same moment. Without an engine both answer false, and OnUpdateGenerateCode then does not hold
// its item back.
bool IsExecuting(CvxwExecutionEngine* engine)
{
    return engine && engine->IsCurrentlyExecuting(true);
}

bool IsRunning(CvxwExecutionEngine* engine)
{
    return engine && engine->IsCurrentlyExecuting(false);
}

DWORD RunReasons(CvxwExecutionEngine* engine)
{
    return engine ? engine->GetActiveExecuteReasons() : 0;
}

uint32_t SiteWindowThread(CvxwTask* task)
{
    return task ? task->GetHostWindowThread() : 0;
}

// Writes the bit both ways, so a value left from an earlier update cannot linger, and leaves the
// other bits alone: disabling a checked item keeps its check mark. The holder and its State must
// not be null.
void SetEnabled(vxCommandStateHolder* holder, bool enabled)
{
    if (enabled)
        holder->State->StateFlags |= VX_STATE_ENABLED;
    else
        holder->State->StateFlags &= ~VX_STATE_ENABLED;
}

void SetChecked(vxCommandStateHolder* holder, bool checked)
{
    if (checked)
        holder->State->StateFlags |= VX_STATE_CHECKED;
    else
        holder->State->StateFlags &= ~VX_STATE_CHECKED;
}

// Touches this record only. Marking one command of a group does not unmark the others; each of
// them needs its own state update for that.
void SetRadioMark(vxCommandStateHolder* holder, bool marked)
{
    if (marked)
        holder->State->StateFlags |= VX_STATE_RADIO;
    else
        holder->State->StateFlags &= ~VX_STATE_RADIO;
}

}  // namespace vxwcmd
