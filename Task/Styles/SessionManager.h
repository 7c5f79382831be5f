// The session items of a work area: the item map (item id to item) and its lock. Creating,
// persisting and comparing items come with the session items; what is here is what the task's
// initialisation calls.
#pragma once

#include <map>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqexport.h>
#include <tqcom/tqlock.h>

class CvxwTask;
class CvxwWorkArea;

class VXW_INTERNAL CvxwSessionManager {
public:
    CvxwSessionManager(CvxwTask* task, CvxwWorkArea* workArea) : m_Task(task), m_WorkArea(workArea) {}
    ~CvxwSessionManager();
    CvxwSessionManager(const CvxwSessionManager&) = delete;
    CvxwSessionManager& operator=(const CvxwSessionManager&) = delete;

    // Shuts the session items down: each leaves the map and is released outside the lock.
    void ShutdownItems();
    size_t GetItemCount();

    Bramble::CtqCS m_Lock;
    CvxwTask* m_Task;
    CvxwWorkArea* m_WorkArea;
    std::map<uint32_t, CtqComPtr<IUnknown>> m_Items;
};
