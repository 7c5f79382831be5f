// The task's look-up of its tools and session items (IvxwTaskItemLookup): the element containers
// and the task interface reach the managers through it. Tools come from the task's tool manager;
// session items from the session manager of the work area named (the active one by default).
#pragma once

#include <tqcom/tqcom.h>
#include <tqcom/tqexport.h>

#include <Task/Model/TaskServices.h>

class CvxwTask;

// A new look-up for the task (not counted by the look-up: the task owns it).
VXW_INTERNAL CtqComPtr<IvxwTaskItemLookup> vxwCreateTaskItemLookup(CvxwTask* task);
