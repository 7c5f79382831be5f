// The task's work areas: they are kept in order, one of them is active (the one the editor shows
// and runs), and data are found in the active one first. Creation on request, activation with
// undo and persistence complete it later. Hints reach the views through the manager's listener hub
// and the work areas' own.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <Hosts/Include/vxItemUI.h>
#include <Task/Execution/ListenerHub.h>

class CvxwTask;
class CvxwWorkArea;
class CvxwEBlock;
class CvxwUpdateHint;

// The manager is an explorer item of the task: it adds its menu to the task's menu bar. It lives as
// long as its task, so its references are the task's.
class VXW_INTERNAL CvxwWorkAreaManager : public IvxMenu {
public:
    explicit CvxwWorkAreaManager(CvxwTask* task) : m_Task(task) {}
    virtual ~CvxwWorkAreaManager();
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
    // Every page's run still in progress is told to stop; returns once they have returned.
    void EndRuns();
    // Binds the manager to the task and makes the first work area when there is none.
    void Init(CvxwTask* task);
    // Empties the manager for a reset of the task (every work area emptied and released); the
    // final release passes final.
    void Cleanup(bool first, bool final);

    // ---- the explorer item: IUnknown and IvxMenu (the task's count and identity stay the task's)
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    IUnknown* GetUnknown() { return static_cast<IvxMenu*>(this); }
    // With a standard style that keeps several work areas: a top-level menu holding a sub-menu
    // with one item per work area, which activates it (its index as the command's id); filtered
    // and customised by the style. Always 1, so that the caller goes on.
    STDMETHOD(MenuAddItems)(uint32_t flags, IUnknown* sink) override;

    // The active work area, referenced; null when there is none.
    CtqComPtr<CTQComObject<CvxwWorkArea>> GetActiveWorkArea();
    // Makes the listed work area active: S_OK (also when it already is), E_FAIL for null,
    // E_INVALIDARG when it is not one of this manager's, 0x80040101 while the active work area's
    // engine runs (nothing changes then).
    HRESULT SetActiveWorkArea(CvxwWorkArea* workArea);
    // The work area at the index becomes active (nothing for an index past the list); when a run
    // refuses the change the person is told so in a message box.
    void ActivateWorkAreaByIndex(uint32_t index);
    // The active work area's current block (null when none), read under the manager's lock.
    CvxwEBlock* GetActiveBlock();
    size_t GetWorkAreaCount();
    CtqComPtr<CTQComObject<CvxwWorkArea>> GetWorkArea(size_t index);
    // The task's primary work area: the first of the list, referenced; null when there is none.
    CtqComPtr<CTQComObject<CvxwWorkArea>> GetPrimaryWorkArea() { return GetWorkArea(0); }
    // Applies the active work area's layout (its kept one, or the style's default) to the host
    // frame of the task (null: the manager's): with withLayout, the frame's own part through the
    // site's layout operation. Never fails: whatever goes wrong leaves the frame as it is.
    void ReadUILayout(CvxwTask* task, bool withLayout);

    // The data of that id: in the active work area first, then in the others in order;
    // referenced, null when none.
    CtqComPtr<IUnknown> FindData(REFGUID id);
    // Every work area's tools whose type is gone leave it; the last work area's result (0 for
    // none).
    HRESULT RefreshTools();

    // The work area hints are meant for; null means the active one. A hint sent to the task
    // while its active work area is another one is dropped.
    CtqComPtr<CTQComObject<CvxwWorkArea>> GetTargetWorkArea();
    void SetTargetWorkArea(CvxwWorkArea* workArea);
    // Delivers the hint: to the manager's hub, then to the active work area's hub, or, for a hint
    // for all work areas, to every work area's hub in order. A hint for the active work area alone
    // is not delivered while that work area suppresses hints.
    void ForEachWorkAreaRun(CvxwUpdateHint* hint);
    // The task-level hub: its listeners hear of every hint the task delivers.
    CvxwListenerHub& GetListenerHub() { return m_ListenerHub; }
    // A listener of the task: on the task-level hub, or on the active work area's hub (nothing when
    // there is no active work area). Removing takes it off the task-level hub and every work area's.
    void AddListener(IUnknown* listener, bool taskLevel);
    void RemoveListener(IUnknown* listener);

    Bramble::CtqCS m_Lock;

private:
    CvxwListenerHub m_ListenerHub;
    CtqComPtr<CTQComObject<CvxwWorkArea>> m_TargetWorkArea;
    CvxwTask* m_Task;
    std::vector<CtqComPtr<CTQComObject<CvxwWorkArea>>> m_WorkAreas;
    CvxwWorkArea* m_ActiveWorkArea = nullptr;
};
