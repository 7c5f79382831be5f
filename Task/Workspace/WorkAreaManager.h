// The task's work areas: they are kept in order, one of them is active (the one the editor shows
// and runs), and data are found in the active one first. Creation on request, activation with
// undo, persistence and the listener hub complete it later.
#pragma once

#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

class CvxwTask;
class CvxwWorkArea;
class CvxwEBlock;

class VXW_INTERNAL CvxwWorkAreaManager {
public:
    explicit CvxwWorkAreaManager(CvxwTask* task) : m_Task(task) {}
    ~CvxwWorkAreaManager();
    CvxwWorkAreaManager(const CvxwWorkAreaManager&) = delete;
    CvxwWorkAreaManager& operator=(const CvxwWorkAreaManager&) = delete;

    // A new work area at the end, initialised for the task; the first one becomes active, a later
    // one when activate is set. pendingFirstActivation leaves its set-up to its first activation.
    CtqComPtr<CTQComObject<CvxwWorkArea>> AddWorkArea(const tq::wstring& name, const tq::wstring& description,
                                                      bool processesLoggedData, bool pendingFirstActivation = false,
                                                      bool activate = false);
    // Every work area whose active log is the group takes the offline data manager's last logged
    // group (none when there is none) instead.
    void SetActiveLogs(IUnknown* group);
    // Every work area emptied and released.
    void Clear();

    // The active work area, referenced; null when there is none.
    CtqComPtr<CTQComObject<CvxwWorkArea>> GetActiveWorkArea();
    void SetActiveWorkArea(CvxwWorkArea* workArea);
    // The active work area's current block (null when none), read under the manager's lock.
    CvxwEBlock* GetActiveBlock();
    size_t GetWorkAreaCount();
    CtqComPtr<CTQComObject<CvxwWorkArea>> GetWorkArea(size_t index);

    // The data of that id: in the active work area first, then in the others in order;
    // referenced, null when none.
    CtqComPtr<IUnknown> FindData(REFGUID id);

    Bramble::CtqCS m_Lock;

private:
    CvxwTask* m_Task;
    std::vector<CtqComPtr<CTQComObject<CvxwWorkArea>>> m_WorkAreas;
    CvxwWorkArea* m_ActiveWorkArea = nullptr;
};
