// The task's code-generation command. Its body comes with code generation from the editor; until
// then it does nothing, and its state handler leaves the command enabled as the dispatch marked
// it.
#include <Task/Commands/TaskCommandsDetail.h>

void CvxwTask::OnGenerateCode(uint32_t)
{
}

void CvxwTask::OnUpdateGenerateCode(vxCommandStateHolder*, uint32_t)
{
}
