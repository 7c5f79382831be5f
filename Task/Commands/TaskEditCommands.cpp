// (being written)
#include <Task/Commands/TaskCommandsDetail.h>

void CvxwTask::OnInsertBlock(uint32_t)
{
}

void CvxwTask::OnInsertBlocklet(uint32_t)
{
}

void CvxwTask::OnDeleteBlock()
{
}

void CvxwTask::OnDeleteAllBlocks()
{
}

void CvxwTask::OnDeleteBlocklet()
{
}

void CvxwTask::OnCutBlock()
{
}

void CvxwTask::OnCutBlocklet()
{
}

void CvxwTask::OnCopyBlock()
{
}

void CvxwTask::OnCopyBlocklet()
{
}

void CvxwTask::OnPasteAfter()
{
}

void CvxwTask::OnPasteBefore()
{
}

void CvxwTask::OnUndo()
{
}

void CvxwTask::OnRedo()
{
}

void CvxwTask::OnApply()
{
}

void CvxwTask::OnViewToolbar()
{
}

void CvxwTask::OnUpdateEnableIfIdleRanged(vxCommandStateHolder*, uint32_t)
{
}

void CvxwTask::OnUpdateEnableIfIdle(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateBlockCommand(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateBlockletCommand(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateDeleteAllBlocks(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdatePasteAfter(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdatePasteBefore(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateUndo(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateRedo(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateApply(vxCommandStateHolder*)
{
}

void CvxwTask::OnUpdateViewToolbar(vxCommandStateHolder*)
{
}
