// Undo and redo of a task's latest entry as the tests' commands run them: inside the task lock,
// taken without validation, waiting without limit and re-entrant.
#pragma once

#include <Task/Model/Task.h>

namespace tqkit {

// Undoes (redo: redoes) the latest entry of the task's undo stack inside the task lock; false,
// and nothing done, when the lock was not had.
inline bool UndoInLock(CvxwTask& task, bool redo = false)
{
    if (!task.DoModifyEnter(false, false, INFINITE, false, true, true, 0, false))
        return false;
    if (redo)
        task.GetUndoStack()->Redo();
    else
        task.GetUndoStack()->Undo();
    task.DoModifyExit(0, 0, true);
    return true;
}

}  // namespace tqkit
