// The tools of a task or of a work area: the tool map (tool id to tool), the list of active tools
// and the owner. Creating, showing, persisting and refreshing tools come with the tools; what is
// here is what the task's life and its lock call.
#pragma once

#include <map>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqexport.h>
#include <tqcom/tqlock.h>

class CvxwTask;
class CvxwWorkArea;

// What a tool is created with: show it once made, let it announce itself to the host once shown,
// and the caller's reserved word, value and object.
struct VXW_INTERNAL vxwToolCreateOptions {
    ULONG reserved = 0;
    bool show = false;
    bool announce = false;
    ULONG_PTR value = 0;
    IUnknown* object = nullptr;
};

class VXW_INTERNAL CvxwToolManager {
public:
    // The task's manager has no work area; a work area's names itself.
    explicit CvxwToolManager(CvxwTask* task, CvxwWorkArea* workArea = nullptr);
    ~CvxwToolManager();
    CvxwToolManager(const CvxwToolManager&) = delete;
    CvxwToolManager& operator=(const CvxwToolManager&) = delete;

    bool HasActiveTools();
    // Every tool leaves the map and the active list; each is released outside the lock (a tool's
    // last release runs plug-in code).
    void RemoveAllTools();
    // A modification of the task starts: active tools hand in their pending edits once they
    // exist. Nothing while there are none.
    void NotifyModifyEnter(CvxwTask* task);
    size_t GetToolCount();
    // Making, showing and announcing tools come with the tools: until then no tool is made (false
    // with null), none is shown, and an announcement tells nobody.
    bool CreateTool(const GUID& type, const vxwToolCreateOptions& options, CtqComPtr<IUnknown>& tool);
    bool ShowTool(IUnknown* tool, bool activate, bool flag);
    void AnnounceTool(IUnknown* tool);
    // The plug-in manager's tool descriptors (IvxwToolInfo), all of them or the one of a type, in
    // a COM task allocator array (null and 0 when none). S_OK, E_POINTER for a null out pointer.
    HRESULT GetToolInfos(const GUID* type, IUnknown*** infos, ULONG* count);
    // The newest active tool, referenced; null when none is active.
    CtqComPtr<IUnknown> GetActiveTool(ULONG reason);
    // The tools in the map, referenced, in a COM task allocator array (null and 0 when none);
    // with a type other than GUID_NULL the tools whose IvxwETool answers that type.
    HRESULT GetTools(const GUID* type, IUnknown*** tools, ULONG* count);
    // The tool in the map whose IvxwETool answers that instance GUID, referenced; null when none.
    CtqComPtr<IUnknown> FindTool(const GUID& id);
    // Takes the tool out of the map and the active list; false when the manager does not hold it.
    // The tool is released outside the lock.
    bool DestroyTool(IUnknown* tool);

    // ---- what a run tells the tools that hear of runs (IvxwRunNotificationItem), on the run's
    // thread with the task locked; each walks a copy of the map taken under the lock.
    // 0, or the first tool's refusal (the later tools are not asked).
    HRESULT NotifyPreExecuteQuery(uint32_t reasons);
    void NotifyPreExecute(uint32_t reasons);
    void NotifyExecutePass(uint32_t reasons);
    void NotifyExecutionStarting(uint32_t reasons);
    void NotifyExecutionStopped(uint32_t reasons);
    // An iteration of the cluster completed.
    void NotifyLoopComplete(uint32_t cluster);

    Bramble::CtqCS m_Lock;
    CvxwTask* m_Task;
    CvxwWorkArea* m_WorkArea;
    int32_t m_StreamIndex = -1;
    std::map<uint32_t, CtqComPtr<IUnknown>> m_Tools;
    std::vector<CtqComPtr<IUnknown>> m_ActiveTools;
};
