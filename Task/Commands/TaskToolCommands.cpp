// The task's tool, project, layout and debugging commands. Their bodies come with those commands;
// until then each does nothing, and each state handler leaves the command enabled as the dispatch
// marked it.
#include <Task/Commands/TaskCommandsDetail.h>

void CvxwTask::OnViewTool(uint32_t)
{
}

void CvxwTask::OnActivateTool(uint32_t)
{
}

void CvxwTask::OnCommitTask()
{
}

void CvxwTask::OnRevertTask()
{
}

void CvxwTask::OnRefresh()
{
}

void CvxwTask::OnSaveLayoutAsDefault()
{
}

void CvxwTask::OnRestoreDefaultLayout()
{
}

void CvxwTask::OnResetLayout()
{
}

void CvxwTask::OnNetManager()
{
}

void CvxwTask::vxwImpRunEventTracer()
{
}

void CvxwTask::OnTraceBlockStages()
{
}

void CvxwTask::OnTraceBlockDependencies()
{
}

void CvxwTask::OnTraceRunnableBlocks()
{
}

void CvxwTask::OnResetClusterIterations()
{
}

void CvxwTask::OnDumpUILayout()
{
}

void CvxwTask::OnClearUndoHistory()
{
}

void CvxwTask::OnUpdateCommitTask(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateRevertTask(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateTraceBlockStages(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateTraceBlockDependencies(vxCommandStateHolder*)
{
}

// The placeholder commands: found in the table, so that the host sees them handled, and nothing
// else.
void CvxwTask::OnEmptyCommand()
{
}
