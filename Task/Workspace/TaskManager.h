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

struct IvxsObject;
// Completes an incomplete record (ItemType GUID_NULL) from a store object: the kind (offline
// when its location text names an offline store), the object's identity, its containers nearest
// first, and the location text unless it is a plain local address (the local configuration is
// named by a null location; a real-time part of the local system keeps its text). A record of a
// kind already set is left as it is (S_OK). A failing query, a location text that cannot be read,
// or a container path that meets a container again or runs deeper than 64 levels (E_FAIL) leaves
// the record as it was given.
VXW_EXTERN_C VXW_API HRESULT vxwTQIMFromVXSObject(TQIM* record, IvxsObject* object);
