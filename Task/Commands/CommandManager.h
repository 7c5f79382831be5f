// The task's command manager: the commands the task answers for the explorer, by command id.
// The command tables, menus and the run, undo and debugging commands come with the commands;
// what is here is the binding the task's initialisation does.
#pragma once

#include <map>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqexport.h>
#include <tqcom/tqlock.h>

class CvxwTask;

class VXW_INTERNAL CvxwCommandManager {
public:
    CvxwCommandManager() = default;
    CvxwCommandManager(const CvxwCommandManager&) = delete;
    CvxwCommandManager& operator=(const CvxwCommandManager&) = delete;

    // Binds the manager to the task and empties its command map.
    void Init(CvxwTask* task);
    CvxwTask* GetTask();
    size_t GetCommandCount();

    Bramble::CtqCS m_Lock;
    CvxwTask* m_Task = nullptr;
    std::map<uint32_t, CtqComPtr<IUnknown>> m_Commands;
};
