// What the menus handed to the host read of a task: its interface (the state flags and the tools
// of a type) and what the task object keeps: its active style element, its application
// personality and the mode flag of its active work area. The task fills one when it builds a menu.
#pragma once

#include <tqcom/tqexport.h>

#include <PluginInterface/vxwPlugin.h>

class CvxwEAppPersonality;
class CvxwTask;

struct VXW_INTERNAL vxwMenuTask {
    IvxwTask12* Task = nullptr;                   // null: no state flags, no tools
    IvxwEStyle7* ActiveStyle = nullptr;           // null: nothing is filtered by a style
    CvxwEAppPersonality* Personality = nullptr;  // null: the plain insert-block menu
    bool HasActiveWorkArea = false;
    bool WorkAreaMode = false;  // the active work area's mode flag (mode mask 2, else 1)
};

// The menu view of a task: its interface, active style, personality and the mode of its active
// work area; false when there is no task.
VXW_INTERNAL bool vxwGetMenuTask(CvxwTask* task, vxwMenuTask& out);
