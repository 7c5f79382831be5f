// The task's run and playback commands: the run and stop buttons as run/stop toggles, the start
// commands, running from the current block, the playback of logged data and its rate, animated
// execution, the view update mode of the active work area and the choice of the active work
// area; and the icon of the run command. They run on the user-interface thread while a run may
// be in progress on its own thread: what the run reads is changed under the engine's lock, and
// the host is told only after that lock is left.
#include <Task/Commands/TaskCommandsDetail.h>

#include <Task/Data/OfflineDataManager.h>
#include <Task/Elements/EBlock.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkAreaManager.h>

namespace {

using Engine = CvxwExecutionEngine;

// What the host hears when a run's state changed.
constexpr DWORD kHostChangeExecution = 0xC00;
// The feature that makes every run a continuous one, whatever the run configuration says.
constexpr uint32_t kContinuousRunFeature = 3;
// The run icons of the resource module.
constexpr uint32_t kIconContinuousRun = 4010;
constexpr uint32_t kIconSingleRun = 4009;
constexpr uint32_t kIconIterations = 610;
constexpr uint32_t kIconConfiguredRun = 611;
// The block's execution state that asks for its execution.
constexpr uint32_t kBlockAwaitsExecution = 2;

// The playback rates of CMDID_PlaybackRate, by id 1 to 11.
constexpr double kPlaybackRates[] = {0.001, 0.01, 0.1, 0.5, 1.0, 2.0, 5.0, 10.0, 100.0, 1000.0, 0.0};
constexpr uint32_t kPlaybackRateCount = sizeof kPlaybackRates / sizeof kPlaybackRates[0];

// An id outside the table gives 0.0.
double PlaybackRateOf(uint32_t id)
{
    return id >= 1 && id <= kPlaybackRateCount ? kPlaybackRates[id - 1] : 0.0;
}

// The id of the rate by exact equality; 0 for a rate the table does not hold.
uint32_t PlaybackRateIdOf(double rate)
{
    for (uint32_t i = 0; i < kPlaybackRateCount; ++i)
        if (kPlaybackRates[i] == rate)
            return i + 1;
    return 0;
}

// A run that a user command started and the run configuration does not shape.
bool IsUserRun(DWORD reasons)
{
    return (reasons & Engine::kReasonRequested) && !(reasons & Engine::kReasonRunConfiguration);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Runs and stops

void CvxwTask::OnRun()
{
    const vxwcmd::ActiveArea active(this);
    Engine* engine = active.engine;
    if (vxwcmd::IsRunning(engine)) {
        // Another kind of run (a configured one, one no user started) is not this button's.
        if (IsUserRun(vxwcmd::RunReasons(engine)))
            engine->StopWithGrace();
        return;
    }
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Run);
    if (!lock)
        return;
    if (engine)
        engine->ExecuteContinuous();
}

void CvxwTask::OnRunOnce()
{
    const vxwcmd::ActiveArea active(this);
    Engine* engine = active.engine;
    if (vxwcmd::IsExecuting(engine) && !(vxwcmd::RunReasons(engine) & Engine::kReasonRequested))
        return;
    if (vxwcmd::IsRunning(engine)) {
        if (engine->IsContinuousRun()) {
            // The run finishes the pass in progress and ends. The host hears of it once the
            // engine's lock is left: it may call straight back into the task and the engine.
            if (engine->EndContinuousRunAfterPass())
                NotifyHostChanged(kHostChangeExecution);
            return;
        }
        // A single run that a user command started: where the standard run button is offered, it
        // is the one that stops this run.
        const CtqComPtr<CvxwEStyle> style = GetActiveStyle();
        if (style && style->UsesDataIdentity() != 0 && style->ExcludeCommand(&CMDID_Run) == S_OK)
            return;
        engine->SetStopFlag();
        return;
    }
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Run);
}

void CvxwTask::OnRunByConfiguration()
{
    const vxwcmd::ActiveArea active(this);
    Engine* engine = active.engine;
    if (vxwcmd::IsRunning(engine)) {
        if (vxwcmd::RunReasons(engine) & Engine::kReasonRequested)
            engine->StopWithGrace();
        return;
    }
    // The run configuration decides whether the run repeats.
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::ConfiguredRun);
}

void CvxwTask::OnStartSingleRun()
{
    const vxwcmd::ActiveArea active(this);
    if (vxwcmd::IsRunning(active.engine))
        return;
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Run);
}

void CvxwTask::OnStartContinuousRun()
{
    const vxwcmd::ActiveArea active(this);
    if (vxwcmd::IsRunning(active.engine))
        return;
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Run);
    if (lock && active.engine)
        active.engine->ExecuteContinuous();
}

void CvxwTask::OnStartConfiguredRun()
{
    const vxwcmd::ActiveArea active(this);
    if (vxwcmd::IsRunning(active.engine))
        return;
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::ConfiguredRun);
}

void CvxwTask::OnStop()
{
    // Also when nothing runs: the next run's start clears the flag and the event.
    const vxwcmd::ActiveArea active(this);
    if (active.engine)
        active.engine->SetStopFlag();
}

void CvxwTask::OnStopRun()
{
    const vxwcmd::ActiveArea active(this);
    Engine* engine = active.engine;
    if (!vxwcmd::IsRunning(engine))
        return;
    if (!engine->IsContinuousRun()) {
        engine->SetStopFlag();
        return;
    }
    // The request comes with its grace period, and at once the shorter limit of a second press.
    engine->StopExecution(1000, 0, Engine::kStopCommand);
    engine->StopWithGrace();
}

void CvxwTask::OnRunCurrentBlock()
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Plain);
    if (!lock)
        return;
    const CtqComPtr<CvxwEBlock> block = CurrentBlock();
    if (!block)
        return;
    NeedToExecute(block->GetElementIdentity(), 0, 0);
    block->m_ExecutionState = kBlockAwaitsExecution;
    // The run that leaving the lock starts applies with the default semantics, whatever the
    // style would choose.
    m_DefaultApply = true;
}

// ---------------------------------------------------------------------------------------------
// Playback of logged data: the task interface's own operations, which lock as they need.

void CvxwTask::OnPlaybackPrevious()
{
    double position = 0.0;
    m_TaskInterface.GetMaxPrevIterationTime(&position);
    m_TaskInterface.SetPlaybackPosition(position, 0);
    m_TaskInterface.ExecuteTask(0);
}

void CvxwTask::OnPlaybackResume()
{
    // The engine's elapsed time, read under its lock.
    double position = 0.0;
    m_TaskInterface.GetExecuteTime(&position);
    m_TaskInterface.SetPlaybackPosition(position, 0);
    m_TaskInterface.RunContinuously();
}

void CvxwTask::OnPlaybackNext()
{
    double position = 0.0;
    m_TaskInterface.GetMinNextIterationTime(&position);
    m_TaskInterface.SetPlaybackPosition(position, 0);
    m_TaskInterface.ExecuteTask(0);
}

void CvxwTask::OnPlaybackRate(uint32_t id)
{
    if (m_OfflineDataManager)
        m_OfflineDataManager->SetPlaybackRate(PlaybackRateOf(id));
}

// ---------------------------------------------------------------------------------------------
// Animated execution, the view update mode, the active work area

void CvxwTask::OnAnimateExecution()
{
    const vxwcmd::ActiveArea active(this);
    Engine* engine = active.engine;
    if (!engine)
        return;
    // The engine changes its pending reasons with the flag, which asks for the task lock's
    // owner. The lock is taken as the run takes it between its steps - without waiting for the
    // run and without handing the engine anything when left - so that animation can be switched
    // while a run is in progress; the run reads the flag at the start of each pass.
    Engine::TaskLockScope lock(this);
    engine->SetAnimatedExecution(!engine->IsAnimatedExecution());
}

// The mode is a lone value that the run reads without a lock; the work area is held while it is
// changed.
void CvxwTask::OnViewUpdateMode0()
{
    const vxwcmd::ActiveArea active(this);
    if (active.area)
        active.area->SetViewUpdateMode(0);
}

void CvxwTask::OnViewUpdateMode1()
{
    const vxwcmd::ActiveArea active(this);
    if (active.area)
        active.area->SetViewUpdateMode(1);
}

void CvxwTask::OnViewUpdateMode2()
{
    const vxwcmd::ActiveArea active(this);
    if (active.area)
        active.area->SetViewUpdateMode(2);
}

void CvxwTask::OnViewUpdateModeToggle()
{
    const vxwcmd::ActiveArea active(this);
    if (active.area)
        active.area->SetViewUpdateMode(active.area->GetViewUpdateMode() == 0 ? 1 : 2);
}

void CvxwTask::OnActivateWorkArea(uint32_t id)
{
    // An index past the list is the manager's to report.
    if (m_WorkAreaManager)
        m_WorkAreaManager->ActivateWorkAreaByIndex(id);
}

// ---------------------------------------------------------------------------------------------
// State handlers (the dispatch has set the enabled bit)

void CvxwTask::OnUpdateRun(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    Engine* engine = active.engine;
    const DWORD reasons = vxwcmd::RunReasons(engine);
    if (reasons & Engine::kReasonRunConfiguration) {
        vxwcmd::SetEnabled(holder, false);
        vxwcmd::SetChecked(holder, false);
        return;
    }
    if (vxwcmd::IsExecuting(engine)) {
        if (!(reasons & Engine::kReasonRequested)) {
            vxwcmd::SetEnabled(holder, true);
            vxwcmd::SetChecked(holder, false);
            return;
        }
        // The run may have ended since: its reasons are gone then.
        vxwcmd::SetEnabled(holder, (vxwcmd::RunReasons(engine) & Engine::kReasonRequested) != 0);
    } else {
        vxwcmd::SetEnabled(holder, true);
    }
    vxwcmd::SetChecked(holder, engine && engine->IsContinuousRun());
}

void CvxwTask::OnUpdateRunOnce(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    Engine* engine = active.engine;
    const DWORD reasons = vxwcmd::IsExecuting(engine) ? vxwcmd::RunReasons(engine) : 0;
    if (!(reasons & Engine::kReasonRequested)) {
        vxwcmd::SetEnabled(holder, true);
        vxwcmd::SetChecked(holder, false);
    } else if (engine->IsContinuousRun()) {
        vxwcmd::SetEnabled(holder, !(reasons & Engine::kReasonRunConfiguration));
        vxwcmd::SetChecked(holder, false);
    } else if (engine->IsStopRequested()) {
        vxwcmd::SetEnabled(holder, false);
        vxwcmd::SetChecked(holder, false);
    } else {
        vxwcmd::SetEnabled(holder, true);
        vxwcmd::SetChecked(holder, true);
    }
}

void CvxwTask::OnUpdateRunByConfiguration(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    Engine* engine = active.engine;
    if (!vxwcmd::IsExecuting(engine)) {
        vxwcmd::SetEnabled(holder, true);
        return;
    }
    if (!(vxwcmd::RunReasons(engine) & Engine::kReasonRequested)) {
        vxwcmd::SetEnabled(holder, true);
        vxwcmd::SetChecked(holder, false);
        return;
    }
    vxwcmd::SetEnabled(holder, (vxwcmd::RunReasons(engine) & Engine::kReasonRequested) != 0);
}

void CvxwTask::OnUpdateWhenNotExecuting(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    vxwcmd::SetEnabled(holder, !vxwcmd::IsRunning(active.engine));
}

void CvxwTask::OnUpdateWhenExecuting(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    vxwcmd::SetEnabled(holder, vxwcmd::IsRunning(active.engine));
}

void CvxwTask::OnUpdateStop(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    vxwcmd::SetChecked(holder, active.engine && active.engine->IsStopping());
    vxwcmd::SetEnabled(holder, vxwcmd::IsRunning(active.engine));
}

void CvxwTask::OnUpdateRunCurrentBlock(vxCommandStateHolder* holder)
{
    vxwcmd::SetEnabled(holder, CurrentBlock() && IsIdle(true));
}

void CvxwTask::OnUpdatePlayback(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    vxwcmd::SetEnabled(holder, !vxwcmd::IsExecuting(active.engine));
}

void CvxwTask::OnUpdatePlaybackRate(vxCommandStateHolder* holder, uint32_t id)
{
    double rate = 1.0;
    const bool known = m_OfflineDataManager && m_OfflineDataManager->GetPlaybackRate(&rate) == S_OK;
    const uint32_t current = known ? PlaybackRateIdOf(rate) : 0;
    vxwcmd::SetRadioMark(holder, current != 0 && current == id);
}

void CvxwTask::OnUpdateAnimateExecution(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    vxwcmd::SetChecked(holder, active.engine && active.engine->IsAnimatedExecution());
}

void CvxwTask::OnUpdateViewUpdateMode0(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    vxwcmd::SetRadioMark(holder, active.area && active.area->GetViewUpdateMode() == 0);
}

void CvxwTask::OnUpdateViewUpdateMode1(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    vxwcmd::SetRadioMark(holder, active.area && active.area->GetViewUpdateMode() == 1);
}

void CvxwTask::OnUpdateViewUpdateMode2(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    vxwcmd::SetRadioMark(holder, active.area && active.area->GetViewUpdateMode() == 2);
}

void CvxwTask::OnUpdateViewUpdateModeToggle(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    vxwcmd::SetChecked(holder, active.area && active.area->GetViewUpdateMode() == 0);
}

void CvxwTask::OnUpdateActivateWorkArea(vxCommandStateHolder* holder, uint32_t id)
{
    bool checked = false;
    if (m_WorkAreaManager) {
        CtqSingleLock lock(m_WorkAreaManager->m_Lock);
        if (id < m_WorkAreaManager->GetWorkAreaCount()) {
            const auto area = m_WorkAreaManager->GetWorkArea(id);
            checked = area && area == m_WorkAreaManager->GetActiveWorkArea();
        }
    }
    vxwcmd::SetChecked(holder, checked);
}

// ---------------------------------------------------------------------------------------------

uint32_t CvxwTask::GetRunCommandBitmap()
{
    if (HasFeature(kContinuousRunFeature))
        return kIconContinuousRun;
    IvxwBlockEngine* engine = GetActiveExecutionEngine();
    const vxwRunConfiguration configuration = engine ? engine->GetRunConfiguration() : vxwDefaultRunConfiguration();
    switch (configuration.mode) {
    case 0:
        return configuration.iterations == 1 ? kIconSingleRun : kIconIterations;
    case 1:
        return kIconConfiguredRun;
    default:
        return kIconContinuousRun;
    }
}
