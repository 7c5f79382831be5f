// (being written)
#include <Task/Commands/TaskCommandsDetail.h>

void CvxwTask::OnRun()
{
}

void CvxwTask::OnRunOnce()
{
}

void CvxwTask::OnRunByConfiguration()
{
}

void CvxwTask::OnStartSingleRun()
{
}

void CvxwTask::OnStartContinuousRun()
{
}

void CvxwTask::OnStartConfiguredRun()
{
}

void CvxwTask::OnStop()
{
}

void CvxwTask::OnStopRun()
{
}

void CvxwTask::OnRunCurrentBlock()
{
}

void CvxwTask::OnPlaybackPrevious()
{
}

void CvxwTask::OnPlaybackResume()
{
}

void CvxwTask::OnPlaybackNext()
{
}

void CvxwTask::OnPlaybackRate(uint32_t)
{
}

void CvxwTask::OnAnimateExecution()
{
}

void CvxwTask::OnViewUpdateMode0()
{
}

void CvxwTask::OnViewUpdateMode1()
{
}

void CvxwTask::OnViewUpdateMode2()
{
}

void CvxwTask::OnViewUpdateModeToggle()
{
}

void CvxwTask::OnActivateWorkArea(uint32_t)
{
}

void CvxwTask::OnUpdateRun(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateRunOnce(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateRunByConfiguration(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateWhenNotExecuting(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateWhenExecuting(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateStop(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateRunCurrentBlock(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdatePlayback(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdatePlaybackRate(vxCommandStateHolder*, uint32_t)
{
}

void CvxwTask::OnUpdateAnimateExecution(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateViewUpdateMode0(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateViewUpdateMode1(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateViewUpdateMode2(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateViewUpdateModeToggle(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateActivateWorkArea(vxCommandStateHolder*, uint32_t)
{
}

uint32_t CvxwTask::GetRunCommandBitmap()
{
    return 4010;
}
