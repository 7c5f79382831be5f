// The process's register of tasks in its least form: the name each task is known by, the copy
// that a commit keeps of a task that lives in no configuration store, and the counter of new task
// names. Tasks are keyed by their object; a task leaves the register when it is destroyed.
#pragma once

#include <cstdint>

#include <windows.h>
#include <oleauto.h>
#include <tq/wstring.h>
#include <tqcom/tqexport.h>
#include <PluginInterface/vxwPluginTypes.h>

class CvxwTask;

class VXW_INTERNAL CvxwTaskManager {
public:
    // The name under which the task is known, as a new BSTR into *name (null when none); S_OK.
    static HRESULT GetTaskName(CvxwTask* task, BSTR* name);
    static tq::wstring GetTaskName(CvxwTask* task);
    // Changes the name kept for the task.
    static void SetTaskName(CvxwTask* task, const tq::wstring& name);
    // Saves the task into the copy kept for it (the task lives in no store); true when it was
    // written. force writes even a task that has no changes.
    static bool CommitTask(CvxwTask* task, const TQIM& identity, bool force);
    // Reads the task back from its committed copy, committing it first when there is none.
    static void RevertTask(CvxwTask* task, const TQIM& identity);
    // Gives the task a new identity record (a copy of the record's fields).
    static void ChangeTaskTQIM(CvxwTask* task, const TQIM& identity);
    // Forgets the task (its name and committed copy); called when the task is destroyed.
    static void ReleaseTask(CvxwTask* task);
};

// The process-wide counter of new task names: 1 on the first call, then one more each call.
// Shared by the creation of new tasks and by the reset of a task.
VXW_INTERNAL uint32_t vxwNextNewTaskNumber();

// Frees the record's name and path and resets it to size 72 with every other field zero.
VXW_EXTERN_C VXW_API void vxwClearTQIM(TQIM* record);
