// The session items of a work area: the item map (item id to item) and its lock. Creating,
// persisting and comparing items come with the session items; what is here is what the task's
// initialisation calls.
#pragma once

#include <map>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqexport.h>
#include <tqcom/tqlock.h>

struct IvxwCodeGenerationItem;
struct IvxwEBlock;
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

    // After the engine rebuilt the execution clusters: every item hears of it (items then
    // register their stage dependencies again).
    void NotifyExecutionClustersRebuilt();

    // ---- what a run tells the items that hear of runs (IvxwRunNotificationItem), on the run's
    // thread with the task locked; each walks a copy of the map taken under the lock.
    // 0, or the first item's refusal (the later items are not asked).
    HRESULT NotifyPreExecuteQuery(uint32_t reasons);
    HRESULT NotifyBlockPreExecuteQuery(uint32_t reasons, IUnknown* block);
    // Every item is told; the first negative result is the answer, else S_OK.
    HRESULT NotifyPreExecute(uint32_t reasons);
    void NotifyExecutePass(uint32_t reasons);
    void NotifyExecutionStarting(uint32_t reasons);
    void NotifyExecutionStopped(uint32_t reasons);

    // ---- code generation: the items that take part (IvxwCodeGenerationItem), copied under the
    // lock in the manager's order, and the block order of one cluster handed to each in turn.
    std::vector<CtqComPtr<IvxwCodeGenerationItem>> GetCodeGenerationItems();
    // The first negative answer stops the walk and is the result; else S_OK.
    HRESULT ForwardCodeGeneration(IvxwEBlock** blocks, ULONG count);
};
