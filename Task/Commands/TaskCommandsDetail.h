// What the task's command handlers share: the active work area with its engine and session
// manager held for the time of a handler, the engine's predicates (executing, running, the run
// reasons), and the bits a state handler sets in the host's record.
#pragma once

#include <cstdint>

#include <windows.h>
#include <tqcom/tqcomtl.h>
#include <tqcom/tqexport.h>

#include <Hosts/Include/vxItemUI.h>
#include <Task/Commands/TaskCommandIds.h>
#include <Task/Commands/TaskCommandLock.h>
#include <Task/Execution/ExecutionEngine.h>
#include <Task/Model/Task.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Workspace/WorkArea.h>
#include <vxProvider/vxCommand.h>

// The task's class-wide tables (null before the start-up table built them and after it destroyed
// them); what the tests read the rows from.
VXW_INTERNAL const CvxCommandTables<CvxwTask>* vxwGetTaskCommandTables();

namespace vxwcmd {

// The task's active work area, read under the work-area manager's lock and referenced, with what
// it owns: its execution engine and its session manager (referenced). Empty parts without a
// manager or an active work area. Holding it keeps the engine and the session manager alive
// while a command that a session item runs removes the work area.
struct VXW_INTERNAL ActiveArea {
    explicit ActiveArea(CvxwTask* task);
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    CtqComPtr<CTQComObject<CvxwSessionManager>> sessionManager;
    CvxwExecutionEngine* engine = nullptr;
};

// Executing: a run is reserved or in progress. Running: a run is in progress. False without an
// engine.
VXW_INTERNAL bool IsExecuting(CvxwExecutionEngine* engine);
VXW_INTERNAL bool IsRunning(CvxwExecutionEngine* engine);
// The current and pending execute reasons while the engine is executing, else 0 (under the
// engine's lock); 0 without an engine.
VXW_INTERNAL DWORD RunReasons(CvxwExecutionEngine* engine);

// The thread of the window of the task's server site; 0 without a site or a window.
VXW_INTERNAL uint32_t SiteWindowThread(CvxwTask* task);

// The state bits the task's handlers set or clear; every other bit of the record stays.
VXW_INTERNAL void SetEnabled(vxCommandStateHolder* holder, bool enabled);
VXW_INTERNAL void SetChecked(vxCommandStateHolder* holder, bool checked);
VXW_INTERNAL void SetRadioMark(vxCommandStateHolder* holder, bool marked);

}  // namespace vxwcmd
